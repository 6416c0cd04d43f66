#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace corvalin::host::platform {
namespace {

constexpr int kAppendFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK;
constexpr mode_t kNewFileMode = 0644;

// Closes a descriptor at the end of a scope unless it was released.
struct DescriptorGuard {
    int descriptor = -1;
    ~DescriptorGuard() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int release() { return std::exchange(descriptor, -1); }
};

int openGuarded(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DescriptorGuard folderDescriptor{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    struct stat folderInfo {};
    if (folderDescriptor.descriptor < 0 || ::fstat(folderDescriptor.descriptor, &folderInfo) != 0)
        return -1;
    DescriptorGuard file{::openat(folderDescriptor.descriptor, name.c_str(),
                                  kAppendFlags | O_NOFOLLOW, kNewFileMode)};
    struct stat fileInfo {};
    if (file.descriptor < 0 || ::fstat(file.descriptor, &fileInfo) != 0)
        return -1;
    const bool trustedOwner =
        fileInfo.st_uid == ::geteuid() || fileInfo.st_uid == folderInfo.st_uid;
    if (!S_ISREG(fileInfo.st_mode) || fileInfo.st_nlink != 1 || !trustedOwner)
        return -1;
    return file.release();
}

} // namespace

std::optional<LogFile> LogFile::open(const std::string& path, Start start, bool guarded) {
    // O_NONBLOCK keeps a fifo planted at the path from blocking the open forever.
    const int descriptor =
        guarded ? openGuarded(path)
                : ::open(path.c_str(), kAppendFlags | (start == Start::Truncated ? O_TRUNC : 0),
                         kNewFileMode);
    if (descriptor < 0)
        return std::nullopt;
    LogFile file(descriptor);
    if (guarded && start == Start::Truncated && !file.truncate())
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
