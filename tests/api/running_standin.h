#pragma once

// corvalin-standin from the build's output folder, running for a whole test suite, with an
// API client over the real HTTPS transport and its throw-away CA.
#include "test_helpers.h"

#include "api/endpoint_groups_account.h"
#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/qt_http_transport.h"
#include "platform/timers.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace api_tests {

using namespace std::chrono_literals;
using corvalin::Json;

inline const Json kPc{{"name", "Test PC"}, {"serial", "e2e-serial-1"}, {"system", "linux"}};

using namespace corvalin;
using namespace corvalin::api;

// Runs corvalin-standin from the build's output folder for the whole test suite.
class RunningStandin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<testing_support::TempDir>();
        const std::string info = folder_->path() + "/info.json";
        const char* out = std::getenv("CORVALIN_OUT_DIR");
        const std::string program =
            out ? std::string(out) + "/corvalin-standin" : CORVALIN_STANDIN_PROGRAM;
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start(QString::fromStdString(program),
                        {"--info-out", QString::fromStdString(info), "--ca-out",
                         QString::fromStdString(folder_->path() + "/ca.pem"), "--rate-limit", "0"});
        ASSERT_TRUE(process_->waitForStarted(10000));
        ASSERT_TRUE(testing_support::waitFor(
            [&] { return QFile::exists(QString::fromStdString(info)); }, 20s));
        std::stringstream text;
        text << std::ifstream(info).rdbuf();
        info_ = Json::parse(text.str());
    }

    static void TearDownTestSuite() {
        if (process_) {
            process_->terminate();
            process_->waitForFinished(10000);
        }
        process_.reset();
        folder_.reset();
    }

    // A stand-in that did not start fails every test (a failed suite set-up alone would only
    // skip them).
    void SetUp() override {
        ASSERT_TRUE(info_.is_object()) << "the stand-in did not start";
        pool_ = std::make_unique<backend::HttpClientPool>([] {
            platform::QtHttpTransportOptions options;
            options.extraCaFile = info_["caFile"].get<std::string>();
            return std::make_unique<platform::QtHttpTransport>(options);
        });
        client_ = std::make_unique<backend::ApiClient>(
            std::make_shared<backend::FixedEndpointSource>(info_["apiBase"].get<std::string>()),
            *pool_, platform::systemTimers(), info_["roomId"].get<std::string>());
        client_->installRoomId();
    }

    // Calls a control route of the stand-in (plain HTTP on loopback).
    Json control(const std::string& path, const std::string& method = "GET",
                 std::optional<Json> body = std::nullopt) {
        platform::QtHttpTransport transport({});
        platform::HttpRequest request{
            method,
            QUrl(QString::fromStdString(info_["controlUrl"].get<std::string>() + path)),
            {},
            body ? std::optional<std::string>(body->dump()) : std::nullopt};
        if (body)
            request.headers.push_back({"Content-Type", "application/json"});
        const auto outcome = testing_support::runTask(
            transport.send(request, std::make_shared<platform::ExchangeMonitor>()));
        const auto* response = outcome ? std::get_if<platform::HttpResponse>(&*outcome) : nullptr;
        return response ? Json::parse(response->body, nullptr, false) : Json();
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

    static inline std::unique_ptr<testing_support::TempDir> folder_;
    static inline std::unique_ptr<QProcess> process_;
    static inline Json info_;
    std::unique_ptr<backend::HttpClientPool> pool_;
    std::unique_ptr<backend::ApiClient> client_;
    backend::ApiClient& client() { return *client_; }
};

} // namespace api_tests
