#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace corvalin::host::platform {
namespace {

constexpr int kAppendFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr mode_t kNewFileMode = 0600;

// Closes a descriptor at the end of a scope unless it was released.
struct DescriptorGuard {
    int descriptor = -1;
    ~DescriptorGuard() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int release() { return std::exchange(descriptor, -1); }
};

// O_NOFOLLOW refuses a symbolic link at the name; O_NONBLOCK keeps a fifo planted there from
// blocking the open forever (the type check below then refuses it).
int openChecked(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DescriptorGuard folderDescriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    struct stat folderInfo {};
    if (folderDescriptor.descriptor < 0 || ::fstat(folderDescriptor.descriptor, &folderInfo) != 0)
        return -1;
    DescriptorGuard file{
        ::openat(folderDescriptor.descriptor, name.c_str(), kAppendFlags | O_CREAT, kNewFileMode)};
    struct stat fileInfo {};
    if (file.descriptor < 0 || ::fstat(file.descriptor, &fileInfo) != 0)
        return -1;
    const bool trustedOwner =
        fileInfo.st_uid == ::geteuid() || fileInfo.st_uid == folderInfo.st_uid;
    if (!S_ISREG(fileInfo.st_mode) || fileInfo.st_nlink != 1 || !trustedOwner)
        return -1;
    return file.release();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "[YYYY-MM-DD HH:MM:SS] " or the rotation marker: how every log this writer made begins.
bool startsLikeALog(std::string_view start) {
    if (start.starts_with("[log rotated: "))
        return true;
    constexpr std::string_view kShape = "[0000-00-00 00:00:00] ";
    if (start.size() < kShape.size())
        return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == '0' ? !isDigit(start[i]) : start[i] != kShape[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<LogFile> LogFile::open(const std::string& path, Start start) {
    const int descriptor = openChecked(path);
    if (descriptor < 0)
        return std::nullopt;
    LogFile file(descriptor);
    if (start == Start::Truncated && !file.truncate())
        return std::nullopt;
    return file;
}

LogFile::LogFile(LogFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

LogFile::~LogFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::optional<std::uint64_t> LogFile::size() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool LogFile::truncate() {
    char start[32];
    const ssize_t read = ::pread(descriptor_, start, sizeof start, 0);
    if (read < 0)
        return false;
    if (read > 0 && !startsLikeALog(std::string_view(start, static_cast<std::size_t>(read))))
        return false;
    return ::ftruncate(descriptor_, 0) == 0;
}

bool LogFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace corvalin::host::platform
