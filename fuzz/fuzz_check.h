#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is a crash to the fuzzer: it keeps the input that did it.
#define FUZZ_CHECK(condition)                                                    \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition,   \
                         __FILE__, __LINE__);                                    \
            std::abort();                                                        \
        }                                                                        \
    } while (false)
