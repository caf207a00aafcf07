#pragma once
// What the benchmarks share: the CPU time this process used, and the size a run works at.

#include <cstdlib>
#include <sys/resource.h>

namespace bench {

// User and system CPU seconds of this process so far.
inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A smoke run (KORVO_BENCH_SMOKE set, as `make test` does it) only shows that the bench
// still runs to its end: the smallest size, and its figures mean nothing.
inline bool smoke() {
    const char* v = std::getenv("KORVO_BENCH_SMOKE");
    return v && *v && *v != '0';
}

template <typename T> T size(T full, T smallest) {
    return smoke() ? smallest : full;
}

} // namespace bench
