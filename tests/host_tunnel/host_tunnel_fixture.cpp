#include "host_tunnel_fixture.h"

#include "host_folders.h"
#include "host_test_hooks.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace host_tunnel_testing {

void HostFolderTest::SetUp() {
    setenv("XDG_DATA_HOME", (scratch_.path() + "/data").c_str(), 1);
    unsetenv("ORVENDEL_VERBOSE_LOG");
    unsetenv("QUILLNET_CONTROL");
    corvalin::host::test_hooks::restartDebugLog();
    corvalin::host::test_hooks::forgetTunnelLibrarySetup();
}

void HostFolderTest::TearDown() {
    corvalin::host::test_hooks::restartDebugLog();
    unsetenv("XDG_DATA_HOME");
    unsetenv("ORVENDEL_VERBOSE_LOG");
    unsetenv("QUILLNET_CONTROL");
}

std::string HostFolderTest::hostFolder() const {
    return scratch_.path() + "/data/com.orvendel.corvalin";
}

std::string HostFolderTest::logPath() const {
    return hostFolder() + "/debug.log";
}

std::string HostFolderTest::readLog() const {
    std::ifstream in(logPath(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> HostFolderTest::logLines() const {
    const std::string content = readLog();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const auto end = content.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF: " << content.substr(start);
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> HostFolderTest::entryTexts() const {
    std::vector<std::string> texts;
    for (const auto& line : logLines()) {
        const auto text = entryText(line);
        if (text && !text->starts_with("App version: ") && *text != "Log file initialized") {
            texts.push_back(*text);
        }
    }
    return texts;
}

int HostFolderTest::countEntries(const std::string& text) const {
    int count = 0;
    for (const auto& entry : entryTexts())
        count += entry == text ? 1 : 0;
    return count;
}

void StatusRecorder::record(const std::string& status) {
    std::lock_guard guard(lock_);
    statuses_.push_back(status);
    changed_.notify_all();
}

std::vector<std::string> StatusRecorder::waitForCount(std::size_t count) {
    std::unique_lock guard(lock_);
    const bool arrived = changed_.wait_for(guard, std::chrono::seconds(20),
                                           [&] { return statuses_.size() >= count; });
    EXPECT_TRUE(arrived) << "only " << statuses_.size() << " of " << count
                         << " status changes arrived";
    return statuses_;
}

std::vector<std::string> StatusRecorder::received() {
    std::lock_guard guard(lock_);
    return statuses_;
}

std::optional<std::string> entryText(const std::string& line) {
    static const std::regex entry(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] (.*)$)");
    std::smatch match;
    if (!std::regex_match(line, match, entry))
        return std::nullopt;
    return match[1].str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace host_tunnel_testing
