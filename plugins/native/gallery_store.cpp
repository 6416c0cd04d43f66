#include "gallery_store.h"

#include "plugins/channel_names.h"

#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalin::plugins {
namespace {

namespace fs = std::filesystem;

// Leaves room for " (999)" and an extension within the usual 255-byte name limit.
constexpr std::size_t kMaxNameBytes = 200;
constexpr int kMaxNameTries = 1000;

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix,
                std::size_t offset = 0) {
    if (bytes.size() < offset + prefix.size())
        return false;
    std::size_t i = offset;
    for (auto b : prefix) {
        if (bytes[i++] != b)
            return false;
    }
    return true;
}

std::string cutAtCharacterBoundary(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Writes the bytes into a hidden temporary file in `folder`; answers its path.
fs::path writeTemporary(const fs::path& folder, std::span<const std::uint8_t> bytes) {
    std::string pattern = (folder / ".corvalin-save-XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw GalleryError(kGallerySaveFailed,
                           errnoText("cannot create a file in " + folder.string()));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const auto message = errnoText("cannot write the image");
            ::close(fd);
            ::unlink(pattern.c_str());
            throw GalleryError(kGallerySaveFailed, message);
        }
        written += static_cast<std::size_t>(n);
    }
    ::fchmod(fd, 0644);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const auto message = errnoText("cannot write the image");
        ::unlink(pattern.c_str());
        throw GalleryError(kGallerySaveFailed, message);
    }
    return pattern;
}

// Gives the temporary file its final name unless that name is taken. False when taken.
bool publishWithoutOverwrite(const fs::path& temporary, const fs::path& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw GalleryError(kGallerySaveFailed, errnoText("cannot save " + target.string()));
    // File systems without an exclusive rename: a hard link fails on an existing name too.
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    throw GalleryError(kGallerySaveFailed, errnoText("cannot save " + target.string()));
}

} // namespace

std::optional<std::string> cleanFileName(std::string_view name) {
    std::string cleaned;
    cleaned.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        cleaned.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c);
    }
    const auto first = cleaned.find_first_not_of(" \t.");
    if (first == std::string::npos)
        return std::nullopt;
    cleaned.erase(0, first);
    cleaned.erase(cleaned.find_last_not_of(" \t") + 1);
    cleaned = cutAtCharacterBoundary(std::move(cleaned), kMaxNameBytes);
    if (cleaned.empty())
        return std::nullopt;
    return cleaned;
}

std::optional<std::string> imageExtension(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return ".png";
    if (startsWith(bytes, {0xFF, 0xD8, 0xFF}))
        return ".jpg";
    if (startsWith(bytes, {'G', 'I', 'F', '8'}))
        return ".gif";
    if (startsWith(bytes, {'R', 'I', 'F', 'F'}) && startsWith(bytes, {'W', 'E', 'B', 'P'}, 8))
        return ".webp";
    if (startsWith(bytes, {'B', 'M'}) && bytes.size() > 14)
        return ".bmp";
    return std::nullopt;
}

GalleryStore::GalleryStore(std::filesystem::path picturesFolder)
    : picturesFolder_(std::move(picturesFolder)) {}

std::filesystem::path GalleryStore::defaultPicturesFolder() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!location.isEmpty())
        return fs::path(location.toStdString());
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString()) /
           "Pictures";
}

bool GalleryStore::hasAccess() const {
    fs::path folder = picturesFolder_;
    std::error_code ec;
    while (!folder.empty() && !fs::exists(folder, ec)) {
        if (folder == folder.parent_path())
            break;
        folder = folder.parent_path();
    }
    return !folder.empty() && fs::is_directory(folder, ec) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path GalleryStore::saveImage(std::span<const std::uint8_t> bytes,
                                              std::string_view album, std::string_view name) const {
    const auto extension = imageExtension(bytes);
    if (!extension)
        throw GalleryError(kGalleryInvalidImage,
                           "The data is not a PNG, JPEG, GIF, WebP or BMP image");
    const auto cleanName = cleanFileName(name);
    if (!cleanName)
        throw GalleryError(kInvalidArgs, "The image name is empty");
    fs::path folder = picturesFolder_;
    if (!album.empty()) {
        const auto cleanAlbum = cleanFileName(album);
        if (!cleanAlbum)
            throw GalleryError(kInvalidArgs, "The album name is empty");
        folder /= *cleanAlbum;
    }
    if (!hasAccess())
        throw GalleryError(kGalleryAccessDenied,
                           "The pictures folder " + picturesFolder_.string() + " is not writable");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw GalleryError(kGallerySaveFailed, "cannot create the folder " + folder.string());

    // A name that already ends in the right extension keeps it once.
    std::string stem = *cleanName;
    if (stem.size() > extension->size() &&
        stem.compare(stem.size() - extension->size(), extension->size(), *extension) == 0)
        stem.resize(stem.size() - extension->size());

    const fs::path temporary = writeTemporary(folder, bytes);
    try {
        for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
            const std::string fileName =
                attempt == 0 ? stem + *extension
                             : stem + " (" + std::to_string(attempt) + ")" + *extension;
            const fs::path target = folder / fileName;
            if (publishWithoutOverwrite(temporary, target))
                return target;
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    ::unlink(temporary.c_str());
    throw GalleryError(kGallerySaveFailed,
                       "too many images named " + stem + " in " + folder.string());
}

} // namespace corvalin::plugins
