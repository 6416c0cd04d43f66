#include "platform/local_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalin::platform {

namespace {
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

LocalFileRead readLocalFile(const std::filesystem::path& path, LocalFileOptions options) {
    LocalFileRead result;
    // Non-blocking, so that opening a FIFO without a writer does not wait for one.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!options.followSymlinks)
        flags |= O_NOFOLLOW;
    FileDescriptor file{::open(path.c_str(), flags)};
    if (file.fd < 0) {
        result.problem = errno == ENOENT   ? LocalFileProblem::Missing
                         : errno == EISDIR ? LocalFileProblem::Folder
                         : errno == ENXIO  ? LocalFileProblem::NotRegular
                                           : LocalFileProblem::Unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        result.problem = LocalFileProblem::Unreadable;
        return result;
    }
    result.owner = info.st_uid;
    result.mode = info.st_mode;
    if (S_ISDIR(info.st_mode)) {
        result.problem = LocalFileProblem::Folder;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.problem = LocalFileProblem::NotRegular;
        return result;
    }
    if (static_cast<std::size_t>(info.st_size) > options.maxBytes) {
        result.problem = LocalFileProblem::TooLarge;
        return result;
    }
    // The file may grow while we read: never take more than the cap.
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.problem = LocalFileProblem::Unreadable;
            return result;
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > options.maxBytes) {
            result.problem = LocalFileProblem::TooLarge;
            return result;
        }
    }
    result.content = std::move(content);
    return result;
}

std::string describeProblem(LocalFileProblem problem, std::size_t maxBytes) {
    switch (problem) {
    case LocalFileProblem::None:
        return "can be read";
    case LocalFileProblem::Missing:
        return "does not exist";
    case LocalFileProblem::Folder:
        return "is a folder, not a file";
    case LocalFileProblem::NotRegular:
        return "is no regular file (a pipe, socket or device)";
    case LocalFileProblem::TooLarge:
        return "is larger than " + std::to_string(maxBytes) + " bytes";
    case LocalFileProblem::Unreadable:
        break;
    }
    return "cannot be read";
}

} // namespace corvalin::platform
