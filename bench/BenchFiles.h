// Benchmark helpers: the corpus folder, whole files, and the fastest of several timed runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

/// The corpus folder: MORVANE_BENCH_CORPUS when set, else the one the build was configured with.
inline std::string CorpusFolder() {
    const char* folder = std::getenv("MORVANE_BENCH_CORPUS");
    return folder && *folder ? folder : MORVANE_BENCH_CORPUS_DIR;
}

/// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

/// The shortest of the runs: the machine may be busy with other work, which only ever adds time.
template <class F> double FastestMilliseconds(int runs, F f) {
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        fastest = std::min(
            fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
}
