#pragma once

// The service log: the host's debug log as lines. `ServiceLogLines` turns appended text into
// lines (the unfinished last line waits for the next text, blank lines are dropped, the newest
// 7000 are kept) and builds the export text; `ServiceLogTail` reads the bytes appended to the
// file since the last read, follows the host emptying or rotating it, and keeps an incomplete
// UTF-8 sequence at the end of a read for the next read, so a character whose bytes straddle
// two reads is decoded whole.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::connection {

class ServiceLogLines {
public:
    static constexpr std::size_t kMaxLines = 7000;
    static constexpr std::size_t kMaxExported = 1000;

    // Adds the text after the pending line and splits at "\n". Lines are kept as read (a
    // "\r" before the "\n" stays). True when at least one line was added.
    bool append(const std::string& text);
    void clear();

    std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }
    std::size_t size() const { return lines_.size(); }
    const std::string& pendingLine() const { return pending_; }

    // "=== Service Logs ===", "Exported at: <local ISO time>", "Total entries: N", the
    // "(showing last 1000 of N entries)" line when more are held, an empty line, then the
    // newest 1000 lines, each ended by "\n".
    std::string exportText(std::chrono::system_clock::time_point now) const;

private:
    std::deque<std::string> lines_;
    std::string pending_;
};

// Local time in ISO 8601 without a zone: date, "T", time with milliseconds, and the
// microseconds only when they are not zero.
std::string localIsoTimestamp(std::chrono::system_clock::time_point when);

// The length of the complete UTF-8 text at the start of `bytes`: everything but a trailing
// sequence that is the valid beginning of a longer character. Malformed bytes count as
// complete (they decode to U+FFFD).
std::size_t completeUtf8Prefix(const std::string& bytes);

// Reads what was appended to a file since the last read.
class ServiceLogTail {
public:
    struct Read {
        bool restarted = false; // the file became shorter: held lines must go
        std::string text;       // decoded text, malformed bytes as U+FFFD
    };

    explicit ServiceLogTail(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t readOffset() const { return readOffset_; }

    // None when the file does not exist or nothing was appended. Throws on a read error.
    std::optional<Read> readAppended();
    // Empties the file at `path` when it exists; throws on failure. Blocks on the file system
    // and touches no tail, so a worker may run it; `reset()` the tail afterwards.
    static void emptyFile(const std::filesystem::path& path);
    // Forgets the read position and the undecoded bytes.
    void reset();

private:
    std::filesystem::path path_;
    std::uint64_t readOffset_ = 0;
    std::string undecoded_; // an incomplete UTF-8 sequence from the end of the last read
};

} // namespace corvalin::connection
