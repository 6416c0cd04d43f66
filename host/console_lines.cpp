/*
 * Writes whole lines to standard output and standard error under one shared mutex, so lines from
 * different threads do not mix, and flushes after each line so that it appears at once.
 */
#include "console_lines.h"

#include <cstdio>
#include <mutex>

namespace corvalin::host {
namespace {

std::mutex& consoleMutex() {
    static std::mutex mutex;
    return mutex;
}

void writeLine(std::FILE* stream, std::string_view line) {
    std::lock_guard lock(consoleMutex());
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void writeConsoleLine(std::string_view line) {
    writeLine(stdout, line);
}

void writeConsoleErrorLine(std::string_view line) {
    writeLine(stderr, line);
}

} // namespace corvalin::host
