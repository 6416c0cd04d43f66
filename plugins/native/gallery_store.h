#pragma once

// Saves images into the user's pictures folder: in an album folder, under a cleaned name,
// never over an existing file, and atomically (a reader sees the whole image or nothing).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvalin::plugins {

class GalleryError : public std::runtime_error {
public:
    GalleryError(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// A file or folder name made safe: path separators and control characters become "_",
// surrounding blanks and leading dots go (no hidden files, no "." or ".."), and overlong
// names are cut at a character boundary. None when nothing usable remains.
std::optional<std::string> cleanFileName(std::string_view name);

// The file extension for image bytes by their signature (".png", ".jpg", ".gif", ".webp",
// ".bmp"); none when the bytes are no image of these kinds.
std::optional<std::string> imageExtension(std::span<const std::uint8_t> bytes);

class GalleryStore {
public:
    explicit GalleryStore(std::filesystem::path picturesFolder);

    // The desktop's pictures folder (XDG_PICTURES_DIR, else ~/Pictures).
    static std::filesystem::path defaultPicturesFolder();

    const std::filesystem::path& picturesFolder() const { return picturesFolder_; }

    // Whether images can be saved: the pictures folder, or the nearest folder above it
    // that exists, is writable by this user.
    bool hasAccess() const;

    // Saves the image as "<album>/<name><ext>" and answers the path; when that exists,
    // "<name> (1)<ext>" and so on. An empty album saves into the pictures folder itself.
    // Throws GalleryError with the channel's error codes.
    std::filesystem::path saveImage(std::span<const std::uint8_t> bytes, std::string_view album,
                                    std::string_view name) const;

private:
    std::filesystem::path picturesFolder_;
};

} // namespace corvalin::plugins
