#include "platform/developer_log.h"

#include <corvalin/outside_text.h>

#include <cstdio>
#include <utility>

namespace corvalin::platform {

namespace {
void writeToStandardError(const DeveloperLogRecord& record) {
    std::string line;
    line.reserve(record.logger.size() + record.message.size() + 4);
    line.append("[").append(record.logger).append("] ").append(record.message).append("\n");
    // One write per line, so lines of other writers never land inside it.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

DeveloperLogSink& currentSink() {
    static DeveloperLogSink sink = writeToStandardError;
    return sink;
}
} // namespace

void writeDeveloperLog(std::string_view logger, std::string_view message) {
    // A record is one line, whatever outside text its message carries.
    currentSink()(
        DeveloperLogRecord{std::string(logger), outside::escapeControlCharacters(message)});
}

ScopedDeveloperLogSink::ScopedDeveloperLogSink(DeveloperLogSink sink)
    : previous_(std::exchange(currentSink(), std::move(sink))) {}

ScopedDeveloperLogSink::~ScopedDeveloperLogSink() {
    currentSink() = std::move(previous_);
}

} // namespace corvalin::platform
