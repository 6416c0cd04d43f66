#pragma once

// corvalin-standin from the build's output folder, running for a whole test suite, with an
// API client over the real HTTPS transport and its throw-away CA.
#include "standin_process.h"
#include "test_helpers.h"

#include "api/endpoint_groups_account.h"
#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/timers.h"

#include <gtest/gtest.h>

namespace api_tests {

using namespace std::chrono_literals;
using corvalin::Json;

inline const Json kPc{{"name", "Test PC"}, {"serial", "e2e-serial-1"}, {"system", "linux"}};

using namespace corvalin;
using namespace corvalin::api;

// Runs corvalin-standin from the build's output folder for the whole test suite.
class RunningStandin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = std::make_unique<testing_support::StandinProcess>(); }
    static void TearDownTestSuite() { standin_.reset(); }

    // A stand-in that did not start fails every test (a failed suite set-up alone would only
    // skip them).
    void SetUp() override {
        ASSERT_TRUE(standin_ && standin_->started()) << "the stand-in did not start";
        pool_ = standin_->makePool();
        client_ = std::make_unique<backend::ApiClient>(
            std::make_shared<backend::FixedEndpointSource>(standin_->apiBase()), *pool_,
            platform::systemTimers(), standin_->roomId());
        client_->installRoomId();
    }

    // Calls a control route of the stand-in (plain HTTP on loopback).
    Json control(const std::string& path, const std::string& method = "GET",
                 std::optional<Json> body = std::nullopt) {
        return standin_->control(method, path, body);
    }

    std::string signUp(const std::string& email) {
        AuthApi auth(client());
        const auto asked = testing_support::runTask(
            auth.registerAccount(kPc, email, std::nullopt, "secret-1", std::nullopt, std::nullopt));
        EXPECT_EQ(asked->code, 401);
        const std::string code = control("/control/codes?to=" + email)["data"]["code"];
        const auto made = testing_support::runTask(
            auth.registerAccount(kPc, email, std::nullopt, "secret-1", code, std::nullopt));
        EXPECT_EQ(made->code, 0) << made->message;
        return made->data ? made->data->token : std::string();
    }

    static inline std::unique_ptr<testing_support::StandinProcess> standin_;
    std::unique_ptr<backend::HttpClientPool> pool_;
    std::unique_ptr<backend::ApiClient> client_;
    backend::ApiClient& client() { return *client_; }
};

} // namespace api_tests
