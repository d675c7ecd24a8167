// The cost of one operation of the software extended type, beside the hardware's
// long double where that is the x87 format. The operands cycle through a small table
// of the program's own kind of values, so no result is known in advance.
#include <benchmark/benchmark.h>

#include <array>

#include "device/hard_ext.h"
#include "device/soft_ext.h"

namespace {

template <class T>
std::array<T, 8> values() {
    return {T(4217332692117.0), T(112492216.0f), T(483000000000.0), T(31536000),
            T(0.11f),           T(43200.5),      T(248709872.0f),   T(1684.7412389684666)};
}

template <class T, class Op>
void run(benchmark::State& state, Op op) {
    const auto v = values<T>();
    std::size_t i = 0;
    for (auto _ : state) {
        T r = op(v[i & 7], v[(i + 3) & 7]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

template <class T>
void BM_Add(benchmark::State& s) {
    run<T>(s, [](T a, T b) { return a + b; });
}
template <class T>
void BM_Multiply(benchmark::State& s) {
    run<T>(s, [](T a, T b) { return a * b; });
}
template <class T>
void BM_Divide(benchmark::State& s) {
    run<T>(s, [](T a, T b) { return a / b; });
}
template <class T>
void BM_ToDouble(benchmark::State& s) {
    run<T>(s, [](T a, T) { return T(a.toDouble()); });
}
template <class T>
void BM_Floor(benchmark::State& s) {
    run<T>(s, [](T a, T b) { return (a / b).floor(); });
}

} // namespace

BENCHMARK(BM_Add<korval::SoftExt>);
BENCHMARK(BM_Add<korval::HardExt>);
BENCHMARK(BM_Multiply<korval::SoftExt>);
BENCHMARK(BM_Multiply<korval::HardExt>);
BENCHMARK(BM_Divide<korval::SoftExt>);
BENCHMARK(BM_Divide<korval::HardExt>);
BENCHMARK(BM_ToDouble<korval::SoftExt>);
BENCHMARK(BM_ToDouble<korval::HardExt>);
BENCHMARK(BM_Floor<korval::SoftExt>);
BENCHMARK(BM_Floor<korval::HardExt>);
BENCHMARK_MAIN();
