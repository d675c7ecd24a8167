#pragma once
// The command line of korval-sim.
#include <string>
#include <vector>

#include "device/host.h"
#include "sim/script.h"
#include "sim/sim_host.h"

namespace korval::sim {

struct SimOptions {
    LocalTime start; // the wall clock at the start
    std::vector<ScriptKey> keys;
    Ext seconds = 60; // virtual time limit
    std::string dir; // the program's current directory; empty keeps ours
    std::string png, text, colors; // end-of-run dumps; empty: none, "-": standard output
    std::string framesDir; // with every > 0: a PNG and a text dump every `every` s
    Ext every = 0;
    std::vector<ClockStep> clockSteps; // changes of the wall clock during the run
    // For callers in the same process, no command line sets it: with every > 0 each
    // frame goes here instead of to framesDir, so frames that are only looked at need
    // no files. A sink returning false ends the run as a frame that cannot be written.
    SimHost::FrameSink frameSink;
};

struct CommandLine {
    SimOptions options;
    bool help = false;
    bool version = false;
    std::string error; // one line; empty when the command line was good
    bool ok() const { return error.empty(); }
};

// args excludes the program name. realNow supplies whatever of the date and time the
// command line leaves out, so parsing itself never reads a clock.
CommandLine parseCommandLine(const std::vector<std::string>& args, const LocalTime& realNow);

const char* usageText();

// The local date and time of day now, cut to the hundredth of a second: the program
// reads its clock in hundredths, and a start on one reads exactly.
LocalTime realLocalNow();

} // namespace korval::sim
