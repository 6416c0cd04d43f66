#pragma once

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace host_tunnel_testing {

// Every test gets its own data home, so the host folders and the debug log are fresh, and
// the debug log and library set-up start over as in a new process.
class HostFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string hostFolder() const;
    std::string logPath() const;
    std::string readLog() const;
    // The log's lines without their CR LF ends (the test fails on a line without one).
    std::vector<std::string> logLines() const;
    // The texts of the entries, without header lines, time stamps or rotation markers.
    std::vector<std::string> entryTexts() const;
    int countEntries(const std::string& text) const;

    testing_support::TempDir scratch_;
};

// The status changes a callback received, in order.
class StatusRecorder {
public:
    void record(const std::string& status);
    // Waits (with a generous guard against hangs) until `count` changes arrived.
    std::vector<std::string> waitForCount(std::size_t count);
    std::vector<std::string> received();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> statuses_;
};

// "[YYYY-MM-DD HH:MM:SS] text" -> text; none for any other line.
std::optional<std::string> entryText(const std::string& line);

void writeFile(const std::string& path, const std::string& content);

} // namespace host_tunnel_testing
