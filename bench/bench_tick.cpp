// What one tick of the live loop costs, and what a simulated hour of korval-sim costs
// in all. A tick must fit well inside the 0.1 s wait for the shown debt to keep pace;
// the hour is what every scenario test and acceptance run pays for a long replay.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/startup.h"
#include "common/disk_storage.h"
#include "clock/cars.h"
#include "clock/panels.h"
#include "device/arith.h"
#include "graphics/chart.h"
#include "program.h"
#include "sim/options.h"
#include "sim/run.h"
#include "sim/sim_host.h"
#include "temp_dir.h"

using namespace korval;
namespace fs = std::filesystem;

namespace {

// Thrown out of the first idle of the live loop: start-up, the figures and the main
// screen's build are done, and the program's state is the first tick's.
struct MainScreenBuilt {};

class StopInTheLiveLoop : public Host {
public:
    StopInTheLiveLoop() : inner_({1993, 3, 15, 43200}, {}, 1'000'000'000) {}
    LocalTime now() override { return inner_.now(); }
    std::optional<KeyPress> takeKey() override { return inner_.takeKey(); }
    void present(const Framebuffer& fb) override { inner_.present(fb); }
    void idleUntil(LocalTime deadline) override {
        if (program && program->autosMode == 1 && !stopped) {
            stopped = true;
            throw MainScreenBuilt{};
        }
        inner_.idleUntil(deadline);
    }
    Program* program = nullptr;
    bool stopped = false;

private:
    sim::SimHost inner_;
};

struct BuiltMainScreen {
    BuiltMainScreen() {
        // An empty directory: no figures file, so the defaults.
        program = std::make_unique<Program>(host, storage, dir / FIGURES_FILE);
        host.program = program.get();
        try {
            startUp(*program);
        } catch (const MainScreenBuilt&) {}
        if (!host.stopped) throw std::runtime_error("the program never reached its live loop");
    }
    test::TempDir dir{"korval-bench"};
    host::DiskStorage storage;
    StopInTheLiveLoop host;
    std::unique_ptr<Program> program;
};

// The tick's work as the loop does it after its wait: the increment, the two pictured
// figures, the marker and the car step. With a car due at every tick, every 20th tick
// also clears the panel and every 20th after the first prints the statistics; a real
// tick draws a car only every ninth time.
void BM_Tick(benchmark::State& state) {
    const bool carEveryTick = state.range(0) != 0;
    BuiltMainScreen built;
    Program& p = *built.program;
    for (auto _ : state) {
        p.currentDebt = storeDouble(Ext(p.currentDebt) + Ext(p.tickIncrement));
        printLiveFigures(p);
        stepDebtMarker(p);
        if (carEveryTick) p.nextCarThreshold = p.currentDebt - 1;
        advanceCars(p);
        p.pendingKey.clear();
        benchmark::DoNotOptimize(p.dev.screen.fb.data());
    }
    state.SetLabel(carEveryTick ? "a car at every tick" : "no car due");
}
BENCHMARK(BM_Tick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One virtual hour of the default figures: about 32,700 ticks, 1,800 screenfuls of
// cars, and the homes screen after every second screenful.
void BM_SimulatedHour(benchmark::State& state) {
    for (auto _ : state) {
        test::TempDir dir{"korval-bench"};
        const auto cl = sim::parseCommandLine(
            {"--date", "03-15-1993", "--time", "12:00:00", "--seconds", "3600", "--dir", dir.str()},
            sim::realLocalNow());
        const auto r = sim::runSimulation(cl.options);
        if (r.status != 0) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.fb.data());
    }
}
BENCHMARK(BM_SimulatedHour)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
