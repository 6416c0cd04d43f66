#include "debug_log.h"

#include "host_folders.h"
#include "host_test_hooks.h"
#include "platform/log_file.h"
#include "platform/user_folders.h"

#include <corvalin/version.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

namespace corvalin::host {
namespace {

using platform::LogFile;

constexpr std::uint64_t kRotationLimit = 8388608;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kRotationMarker = "[log rotated: previous 8388608 bytes discarded]";
constexpr std::string_view kBlank = " \t\r\n";

struct LogState {
    std::mutex lock;
    bool ready = false;
    std::string path;
    std::optional<bool> verbose;
    std::shared_ptr<const std::function<void(std::string_view)>> forward;
};

LogState& logState() {
    static LogState state;
    return state;
}

std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

void appendEntry(std::string& out, const std::string& stamp, std::string_view line) {
    out.append("[").append(stamp).append("] ").append(line).append(kLineEnd);
}

void initialiseLocked(LogState& state) {
    if (state.ready)
        return;
    std::string path = debugLogPath();
    if (path.empty())
        return;
    platform::createFolderWithParents(path.substr(0, path.find_last_of('/')));
    state.path = std::move(path);
    state.ready = true;
    auto file = LogFile::open(state.path, LogFile::Start::Truncated);
    if (!file)
        return; // later writes try again in append mode
    const std::string stamp = localTimeStamp();
    std::string header;
    appendEntry(header, stamp, std::string("App version: ") + kVersionNumber);
    appendEntry(header, stamp, "Log file initialized");
    file->append(header);
}

bool isVerbose(LogState& state) {
    if (!state.verbose)
        state.verbose = std::getenv("ORVENDEL_VERBOSE_LOG") != nullptr;
    return *state.verbose;
}

// The level word is looked for at the start, or right after a leading colour escape.
bool isTraceOrDebug(std::string_view text) {
    std::string_view looked = text;
    if (looked.starts_with("\x1b[")) {
        const auto end = looked.find('m');
        looked = end == std::string_view::npos ? std::string_view() : looked.substr(end + 1);
    }
    return looked.starts_with("TRACE") || looked.starts_with("DEBUG");
}

std::string_view trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    const auto last = line.find_last_not_of(kBlank);
    return line.substr(first, last - first + 1);
}

} // namespace

void initDebugLog() {
    LogState& state = logState();
    std::lock_guard guard(state.lock);
    if (!state.forward)
        initialiseLocked(state);
}

void forwardDebugLog(std::function<void(std::string_view)> forward) {
    LogState& state = logState();
    std::lock_guard guard(state.lock);
    state.forward = std::make_shared<const std::function<void(std::string_view)>>(
        forward ? std::move(forward) : [](std::string_view) {});
}

void writeDebugLog(std::string_view text) {
    LogState& state = logState();
    std::unique_lock guard(state.lock);
    if (state.forward) {
        const auto forward = state.forward;
        guard.unlock();
        (*forward)(text);
        return;
    }
    // Any write starts the log, also one that then has nothing to write.
    initialiseLocked(state);
    if (state.path.empty() || text.empty())
        return;
    if (!isVerbose(state) && isTraceOrDebug(text))
        return;

    auto file = LogFile::open(state.path, LogFile::Start::AtEnd);
    if (!file)
        return;
    std::string out;
    if (file->size().value_or(0) > kRotationLimit) {
        if (!file->truncate())
            return;
        out.append(kRotationMarker).append(kLineEnd);
    }
    const std::string stripped = stripAnsiSequences(text);
    const std::string stamp = localTimeStamp();
    std::string_view rest = stripped;
    while (!rest.empty()) {
        const auto lineFeed = rest.find('\n');
        const auto line = trimmed(rest.substr(0, lineFeed));
        if (!line.empty())
            appendEntry(out, stamp, line);
        rest = lineFeed == std::string_view::npos ? std::string_view() : rest.substr(lineFeed + 1);
    }
    // One write for all lines, so a reader never sees part of this call's output.
    if (!out.empty())
        file->append(out);
}

std::string stripAnsiSequences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\x1b' || i + 1 >= text.size() || text[i + 1] != '[') {
            out += text[i++];
            continue;
        }
        // A control sequence: parameter and intermediate bytes, then one final byte.
        std::size_t end = i + 2;
        while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x3f)
            ++end;
        if (end >= text.size())
            break; // cut off at the end: nothing of it is text
        // A whole sequence (a colour, or any other such as erasing a line) goes and the text
        // after it stays; a broken one loses only its escape.
        i = text[end] >= 0x40 && text[end] <= 0x7e ? end + 1 : i + 1;
    }
    return out;
}

namespace test_hooks {

void restartDebugLog() {
    LogState& state = logState();
    std::lock_guard guard(state.lock);
    state.ready = false;
    state.path.clear();
    state.verbose.reset();
    state.forward.reset();
}

} // namespace test_hooks
} // namespace corvalin::host
