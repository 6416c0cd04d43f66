#include "gallery_store.h"
#include "plugins/channel_names.h"
#include "test_helpers.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <fstream>

namespace {

using testing_support::pngBytes;

using namespace corvalin::plugins;
namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CleanFileName, KeepsNamesInsideTheirFolder) {
    const std::pair<const char*, std::optional<std::string>> probes[] = {
        {"corvalin_referral_AB12_1700000000000", "corvalin_referral_AB12_1700000000000"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {".hidden", "hidden"},
        {"line\nbreak\x7f", "line_break_"},
        {"  spaced name  ", "spaced name"},
        {"二维码", "二维码"},
    };
    for (const auto& [name, expected] : probes)
        EXPECT_EQ(cleanFileName(name), expected) << name;
}

TEST(CleanFileName, CutsOverlongNamesAtACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 100; ++i)
        name += "码"; // 3 bytes each
    const auto cleaned = cleanFileName(name);
    ASSERT_TRUE(cleaned);
    EXPECT_LE(cleaned->size(), 200u);
    EXPECT_EQ(cleaned->size() % 3, 0u);
}

TEST(ImageExtension, TellsImagesByTheirSignature) {
    EXPECT_EQ(imageExtension(pngBytes()), ".png");
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 0};
    EXPECT_EQ(imageExtension(jpeg), ".jpg");
    const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(imageExtension(text), std::nullopt);
    EXPECT_EQ(imageExtension({}), std::nullopt);
}

class GalleryStoreTest : public testing::Test {
protected:
    testing_support::TempDir dir;
    fs::path pictures = fs::path(dir.path()) / "Pictures";
    GalleryStore store{pictures};
};

TEST_F(GalleryStoreTest, SavesIntoTheAlbumWithTheImagesExtension) {
    const auto bytes = pngBytes();
    const auto path = store.saveImage(bytes, "Corvalin", "corvalin_referral_AB12_1700");
    EXPECT_EQ(path, pictures / "Corvalin" / "corvalin_referral_AB12_1700.png");
    EXPECT_EQ(readFile(path), bytes);
}

TEST_F(GalleryStoreTest, NeverOverwritesAndLeavesNoTemporaryFiles) {
    const auto bytes = pngBytes();
    const auto first = store.saveImage(bytes, "Corvalin", "code.png");
    const auto second = store.saveImage(bytes, "Corvalin", "code.png");
    const auto third = store.saveImage(bytes, "Corvalin", "code");
    EXPECT_EQ(first.filename(), "code.png");
    EXPECT_EQ(second.filename(), "code (1).png");
    EXPECT_EQ(third.filename(), "code (2).png");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(pictures / "Corvalin")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 3);
}

TEST_F(GalleryStoreTest, PathTricksInAlbumAndNameStayInsideThePicturesFolder) {
    const auto path = store.saveImage(pngBytes(), "../outside", "../../escape");
    EXPECT_EQ(path.parent_path().parent_path(), pictures);
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "outside"));
}

TEST_F(GalleryStoreTest, RefusesBadInputWithClearCodes) {
    const auto bytes = pngBytes();
    const std::vector<std::uint8_t> notAnImage{'<', 'h', 't', 'm', 'l', '>'};
    auto codeOf = [&](auto&& call) -> std::string {
        try {
            call();
        } catch (const GalleryError& error) {
            return error.code();
        }
        return "no error";
    };
    EXPECT_EQ(codeOf([&] { store.saveImage(notAnImage, "Corvalin", "x"); }), kGalleryInvalidImage);
    EXPECT_EQ(codeOf([&] { store.saveImage(bytes, "Corvalin", ".."); }), kInvalidArgs);
    EXPECT_EQ(codeOf([&] { store.saveImage(bytes, "/", "x"); }), "no error"); // "_" album
    EXPECT_EQ(codeOf([&] { store.saveImage(bytes, "..", "x"); }), kInvalidArgs);
}

TEST_F(GalleryStoreTest, AccessFollowsWhetherTheFolderCanBeMade) {
    EXPECT_TRUE(store.hasAccess()); // does not exist yet, but its parent is writable
    const fs::path blocker = fs::path(dir.path()) / "file";
    std::ofstream(blocker) << "x";
    GalleryStore blocked(blocker / "Pictures");
    EXPECT_FALSE(blocked.hasAccess());
    try {
        blocked.saveImage(pngBytes(), "Corvalin", "x");
        FAIL() << "saved below a file";
    } catch (const GalleryError& error) {
        EXPECT_EQ(error.code(), kGalleryAccessDenied);
    }
}

TEST_F(GalleryStoreTest, SavesIntoThePicturesFolderWithoutAlbum) {
    const auto path = store.saveImage(pngBytes(), "", "plain");
    EXPECT_EQ(path, pictures / "plain.png");
}

} // namespace
