#pragma once

#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "fake_transport.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace backend_test {

using corvalin::Json;
using namespace corvalin::backend;
using namespace std::chrono_literals;

// A client over the scripted service, in virtual time, with the base "https://api.test/v1".
class ApiClientFixture : public ::testing::Test {
protected:
    corvalin::platform::ManualTimers timers;
    FakeService service{timers};
    HttpClientPool pool{service.factory()};
    std::shared_ptr<FixedEndpointSource> endpoints =
        std::make_shared<FixedEndpointSource>("https://api.test/v1");
    ApiClient client{endpoints, pool, timers, std::string(44, 'R')};
    int unauthorizedCalls = 0;

    void SetUp() override {
        client.setOnUnauthorized([this] { ++unauthorizedCalls; });
    }

    // Lets every request still running end (their time limits pass), so none is left hanging.
    void TearDown() override {
        for (int i = 0; i < 1000 && timers.advanceToNextTimer(); ++i)
            settle();
        settle();
    }

    ApiResponse<Json> send(const std::string& path, const std::string& method = "GET",
                           SendOptions options = {}) {
        auto result = runVirtual(client.sendRequest(path, method, std::move(options)), timers);
        return result.value_or(ApiResponse<Json>{-999, "did not finish", std::nullopt});
    }

    // Starts a request and leaves it running in the background.
    std::shared_ptr<std::optional<ApiResponse<Json>>>
    start(const std::string& path, const std::string& method = "GET", SendOptions options = {}) {
        auto result = std::make_shared<std::optional<ApiResponse<Json>>>();
        startTask(client.sendRequest(path, method, std::move(options)), result);
        settle();
        return result;
    }

    std::chrono::seconds sinceFirstExchange(std::size_t index) const {
        return std::chrono::duration_cast<std::chrono::seconds>(service.exchanges.at(index).sentAt -
                                                                service.exchanges.at(0).sentAt);
    }
};

} // namespace backend_test
