#pragma once

// The calling thread's CPU time, for the measured runs that count one thread's work.

#include <ctime>
#include <sys/resource.h>
#include <utility>

namespace bench {

// All of it, in ms.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Its user and kernel parts, in ms (split by the kernel's tick sampling, so coarser).
inline std::pair<double, double> threadUserSystemMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {ms(usage.ru_utime), ms(usage.ru_stime)};
}

} // namespace bench
