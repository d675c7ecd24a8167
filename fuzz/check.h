#pragma once
// The fuzz targets' invariant check.
#include <cstdio>
#include <cstdlib>

// A broken invariant names itself before it aborts, so the fuzzer's report says which.
#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "invariant broken at line %d: %s\n", __LINE__, #condition);                           \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
