// The stand-in library's own promises, called directly through its C interface.
#include "test_helpers.h"

#include <quillnet/libquillnet.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Copies and releases a returned text.
std::optional<std::string> take(char* text) {
    if (!text)
        return std::nullopt;
    std::string copy(text);
    FreeString(text);
    return copy;
}

std::mutex linesLock;
std::vector<std::string> lines;

void collectLine(const char* text) {
    std::lock_guard guard(linesLock);
    lines.emplace_back(text);
}

class QuillnetStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("QUILLNET_CONTROL");
        ASSERT_EQ(take(::Setup(folder_.path().c_str(), folder_.path().c_str(), "", 0, 0)),
                  std::nullopt);
        options_.log_callback = &collectLine;
        std::lock_guard guard(linesLock);
        lines.clear();
    }
    void TearDown() override { EXPECT_EQ(QuillnetOutstandingTexts(), 0); }

    int64_t create(
        const std::string& configuration = R"({"outbounds":[{"type":"direct","tag":"direct"}]})") {
        return NewService(configuration.c_str(), -1, &options_);
    }
    void control(const std::string& content) {
        std::ofstream(folder_.path() + "/quillnet-control.json") << content;
    }

    testing_support::TempDir folder_;
    QuillnetOptions options_{};
};

TEST_F(QuillnetStandinTest, AcceptsEmptyFolderTexts) {
    EXPECT_EQ(take(::Setup("", "", "", 0, 0)), std::nullopt);
    const int64_t handle = create();
    EXPECT_GT(handle, 0);
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
}

TEST_F(QuillnetStandinTest, HandlesAreNonZeroAndNeverReused) {
    const int64_t first = create();
    EXPECT_EQ(take(ServiceClose(first)), std::nullopt);
    const int64_t second = create();
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(take(ServiceClose(second)), std::nullopt);
}

TEST_F(QuillnetStandinTest, RefusesUnknownOrRepeatedUse) {
    const int64_t handle = create();
    EXPECT_EQ(take(ServiceStart(handle)), std::nullopt);
    EXPECT_TRUE(take(ServiceStart(handle)).has_value()) << "started twice";
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
    EXPECT_TRUE(take(ServiceClose(handle)).has_value()) << "the handle is gone";
    EXPECT_TRUE(take(ServiceStart(handle)).has_value());
}

TEST_F(QuillnetStandinTest, LastErrorExplainsTheRefusalAndIsClearedBySuccess) {
    EXPECT_EQ(NewService("[]", -1, &options_), -1);
    EXPECT_EQ(take(LibquillnetGetLastError()),
              "invalid configuration: configuration is not a JSON object");
    EXPECT_EQ(NewService(nullptr, -1, &options_), -1);
    EXPECT_EQ(take(LibquillnetGetLastError()), "no configuration given");
    const int64_t handle = create();
    EXPECT_EQ(take(LibquillnetGetLastError()), std::nullopt);
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
}

TEST_F(QuillnetStandinTest, LogsFromItsOwnThreadAndNeverTheConfiguration) {
    const auto before = std::vector<fs::path>(fs::directory_iterator(folder_.path()), {});
    const int64_t handle = create(R"({"outbounds":[{"type":"trojan","tag":"n","server":"192.0.2.1",
        "server_port":443,"password":"do-not-leak"}]})");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(take(ServiceStart(handle)), std::nullopt);
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
    std::lock_guard guard(linesLock);
    ASSERT_GE(lines.size(), 4u);
    bool coloured = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("do-not-leak"), std::string::npos) << line;
        coloured = coloured || line.starts_with("\x1b[");
    }
    EXPECT_TRUE(coloured);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder_.path()), {}), before)
        << "nothing is written to the working folder";
}

TEST_F(QuillnetStandinTest, ControlFileFailsChosenCalls) {
    control(R"({"NewService": {"fail": "no"}, "ServiceClose": {"fail": "stuck"}})");
    EXPECT_EQ(create(), -1);
    EXPECT_EQ(take(LibquillnetGetLastError()), "no");
    control(R"({"ServiceClose": {"fail": "stuck"}})");
    const int64_t handle = create();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(take(ServiceClose(handle)), "stuck");
    fs::remove(folder_.path() + "/quillnet-control.json");
    EXPECT_TRUE(take(ServiceClose(handle)).has_value()) << "closed even though the call failed";
}

TEST_F(QuillnetStandinTest, EnvironmentNamesTheControlFile) {
    const std::string elsewhere = folder_.path() + "/elsewhere.json";
    std::ofstream(elsewhere) << R"({"Setup": {"fail": "refused"}})";
    setenv("QUILLNET_CONTROL", elsewhere.c_str(), 1);
    EXPECT_EQ(take(::Setup("", "", "", 0, 0)), "refused");
    unsetenv("QUILLNET_CONTROL");
}

TEST_F(QuillnetStandinTest, MalformedControlFileIsIgnored) {
    for (const char* content :
         {"not json", "[1]", R"({"NewService": 3})", R"({"NewService": {"fail": 7}})",
          R"({"NewService": {"delay_ms": -1}})"}) {
        control(content);
        const int64_t handle = create();
        EXPECT_GT(handle, 0) << content;
        EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
    }
}

TEST_F(QuillnetStandinTest, CountsForeignFrees) {
    const int64_t before = QuillnetForeignFrees();
    char* error = ServiceStart(-5);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(QuillnetOutstandingTexts(), 1);
    FreeString(error);
    char notOurs[] = "not ours";
    FreeString(notOurs);
    EXPECT_EQ(QuillnetForeignFrees(), before + 1);
}

} // namespace
