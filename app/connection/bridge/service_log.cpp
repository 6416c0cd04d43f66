#include "connection/bridge/service_log.h"

#include <QString>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace corvalin::connection {
namespace {

bool isBlank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    });
}

// Malformed sequences become U+FFFD.
std::string decodeLossy(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

int sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0; // ASCII, a continuation byte or a byte that never starts a character
}

} // namespace

bool ServiceLogLines::append(const std::string& text) {
    std::string joined = pending_ + text;
    bool added = false;
    std::size_t start = 0;
    for (std::size_t end = joined.find('\n'); end != std::string::npos;
         end = joined.find('\n', start)) {
        std::string line = joined.substr(start, end - start);
        start = end + 1;
        if (isBlank(line))
            continue;
        lines_.push_back(std::move(line));
        added = true;
    }
    pending_ = joined.substr(start);
    while (lines_.size() > kMaxLines)
        lines_.pop_front();
    return added;
}

void ServiceLogLines::clear() {
    lines_.clear();
    pending_.clear();
}

std::string ServiceLogLines::exportText(std::chrono::system_clock::time_point now) const {
    std::string out = "=== Service Logs ===\n";
    out += "Exported at: " + localIsoTimestamp(now) + "\n";
    out += "Total entries: " + std::to_string(lines_.size()) + "\n";
    if (lines_.size() > kMaxExported)
        out += "(showing last " + std::to_string(kMaxExported) + " of " +
               std::to_string(lines_.size()) + " entries)\n";
    out += "\n";
    const std::size_t first = lines_.size() > kMaxExported ? lines_.size() - kMaxExported : 0;
    for (std::size_t i = first; i < lines_.size(); ++i)
        out += lines_[i] + "\n";
    return out;
}

std::string localIsoTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    auto seconds = micros / 1'000'000;
    auto fraction = micros % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    std::ostringstream out;
    out << std::put_time(&local, "%Y-%m-%dT%H:%M:%S") << '.' << std::setfill('0') << std::setw(3)
        << fraction / 1000;
    if (fraction % 1000 != 0)
        out << std::setw(3) << fraction % 1000;
    return out.str();
}

std::size_t completeUtf8Prefix(const std::string& bytes) {
    const std::size_t size = bytes.size();
    // A character is at most 4 bytes, so only the last 3 can start an unfinished one.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: the lead lies further back
        const int needed = sequenceLength(byte);
        return needed > static_cast<int>(back) ? size - back : size;
    }
    return size;
}

std::optional<ServiceLogTail::Read> ServiceLogTail::readAppended() {
    std::error_code error;
    if (!std::filesystem::exists(path_, error))
        return std::nullopt;
    const std::uint64_t length = std::filesystem::file_size(path_, error);
    if (error)
        throw std::runtime_error(error.message());
    Read read;
    if (length < readOffset_) {
        // The host emptied or rotated the file: start again from its beginning.
        reset();
        read.restarted = true;
    }
    if (length == readOffset_)
        return read.restarted ? std::optional<Read>(std::move(read)) : std::nullopt;

    std::ifstream file(path_, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open " + path_.string());
    file.seekg(static_cast<std::streamoff>(readOffset_));
    std::string bytes(static_cast<std::size_t>(length - readOffset_), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    readOffset_ += bytes.size();

    bytes.insert(0, undecoded_);
    const std::size_t complete = completeUtf8Prefix(bytes);
    undecoded_ = bytes.substr(complete);
    bytes.resize(complete);
    read.text = decodeLossy(bytes);
    return read;
}

void ServiceLogTail::emptyFile(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        std::filesystem::resize_file(path, 0, error);
        if (error)
            throw std::runtime_error(error.message());
    }
}

void ServiceLogTail::reset() {
    readOffset_ = 0;
    undecoded_.clear();
}

} // namespace corvalin::connection
