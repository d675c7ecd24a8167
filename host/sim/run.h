#pragma once
// One whole simulated run in process: the program on a SimHost from the options'
// start to its end, then the dumps. The scenario tests call this directly.
#include <string>
#include <vector>

#include "device/framebuffer.h"
#include "sim/options.h"

namespace korval::sim {

struct SimResult {
    int status = 0; // the process exit status this run stands for
    std::string error; // one line when the run or a dump failed
    bool endedByProgram = false; // the program ended (Q, or after a fatal report)
    Ext endSeconds = 0; // virtual seconds from the start to the end
    std::size_t keysTaken = 0; // scripted keys the program read
    std::vector<std::string> text; // decodeText of the final screen
    std::vector<std::string> colors; // decodeColors of the final screen
    Framebuffer fb; // the final screen
};

// The program's figures file lives in options.dir; the process's current directory is
// never changed, so relative output paths are taken from the directory current at the call.
SimResult runSimulation(const SimOptions& options);

} // namespace korval::sim
