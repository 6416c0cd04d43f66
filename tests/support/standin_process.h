#pragma once

#include "backend/pooled_http_client.h"
#include "platform/json.h"
#include "test_helpers.h"

#include <QProcess>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// corvalin-standin from the build's output folder, running for as long as this object lives,
// with its throw-away CA, its room id and its control endpoint.
class StandinProcess {
public:
    // Starts it with `arguments` added; `started()` tells whether it came up.
    explicit StandinProcess(std::vector<std::string> arguments = {"--rate-limit", "0"});
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    bool started() const { return info_.is_object(); }
    // apiBase, controlUrl, caFile, roomId.
    const corvalin::Json& info() const { return info_; }
    std::string apiBase() const { return info_.value("apiBase", ""); }
    std::string roomId() const { return info_.value("roomId", ""); }
    std::string caFile() const { return info_.value("caFile", ""); }
    const std::string& folder() const { return folder_.path(); }

    // A pool of real HTTPS transports that trust the stand-in's CA.
    std::unique_ptr<corvalin::backend::HttpClientPool> makePool() const;
    // Calls a control route (plain HTTP on loopback); the decoded answer, null when none came.
    corvalin::Json control(const std::string& method, const std::string& path,
                           const std::optional<corvalin::Json>& body = std::nullopt) const;
    // The request log of the API after `since`.
    corvalin::Json requests(std::uint64_t since = 0) const;

private:
    TempDir folder_;
    std::unique_ptr<QProcess> process_;
    corvalin::Json info_;
};

} // namespace testing_support
