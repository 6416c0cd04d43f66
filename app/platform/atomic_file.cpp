#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>
#include <vector>

namespace corvalin::platform {

namespace {

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The owner files written into `folder` must have. An elevated copy of the app (root) works
// in the invoking user's folders; a file it left owned by root could no longer be read by the
// user's own runs (settings and session lost, the key file refused), so such files go to the
// folder's owner. None when nothing is to change.
std::optional<std::pair<uid_t, gid_t>> ownerFor(const std::filesystem::path& folder) {
    if (::geteuid() != 0)
        return std::nullopt;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid == 0)
        return std::nullopt;
    return std::pair{info.st_uid, info.st_gid};
}

// Creates the missing folders of `folder` (mode 0700), owned like the nearest existing one.
std::optional<std::string> createFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    auto existing = folder;
    while (!existing.empty() && !std::filesystem::exists(existing, ec)) {
        missing.push_back(existing);
        if (!existing.has_parent_path() || existing.parent_path() == existing)
            break;
        existing = existing.parent_path();
    }
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return "cannot create " + folder.string() + ": " + ec.message();
    const auto owner = ownerFor(existing);
    for (const auto& created : missing) {
        ::chmod(created.c_str(), 0700);
        if (owner)
            (void)::chown(created.c_str(), owner->first, owner->second);
    }
    return std::nullopt;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes `content` into `temporary` (opened with `openFlags`), flushes it to disk and renames
// it onto `path`; on failure the temporary file is removed and `path` is untouched.
std::optional<std::string> writeThenRename(const std::filesystem::path& path,
                                           const std::string& temporary, int openFlags,
                                           std::string_view content, unsigned mode) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const int fd = ::open(temporary.c_str(), openFlags, static_cast<mode_t>(mode));
    if (fd < 0)
        return errnoText("cannot create the temporary file");
    // The creation mode is filtered by the umask; set it exactly.
    // Handing the file to the folder's owner is best effort: an elevated copy that already
    // writes with the user's file-system identity may not change the group, and a file that
    // stays root's is still better than a setting that is lost.
    if (const auto owner = ownerFor(folder))
        (void)::fchown(fd, owner->first, owner->second);
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || !writeAll(fd, content) ||
        ::fsync(fd) != 0) {
        const std::string error = errnoText("cannot write the temporary file");
        ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    }
    if (::close(fd) != 0) {
        const std::string error = errnoText("cannot close the temporary file");
        ::unlink(temporary.c_str());
        return error;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = errnoText("cannot replace the file");
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(folder);
    return std::nullopt;
}

} // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view content, unsigned mode) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        if (auto error = createFolders(folder))
            return error;
    }
    static std::atomic<unsigned> counter{0};
    const auto temporary =
        path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return writeThenRename(path, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, content, mode);
}

std::optional<std::string> replaceFileThrough(const std::filesystem::path& path,
                                              std::string_view suffix, std::string_view content,
                                              unsigned mode) {
    // A leftover of an interrupted write is truncated; a link planted under the temporary
    // name is not followed.
    return writeThenRename(path, path.string() + std::string(suffix),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, content, mode);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return content.str();
}

} // namespace corvalin::platform
