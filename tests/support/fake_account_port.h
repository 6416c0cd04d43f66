#pragma once

// A scripted stand-in of the provider as the account screens see it: each operation records
// its arguments, raises the busy flag, optionally waits until the test releases it, then
// answers what the test set.

#include "account/account_port.h"
#include "platform/one_shot.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class FakeAccountPort final : public corvalin::account::AccountPort {
public:
    struct Call {
        std::string operation;
        std::vector<std::optional<std::string>> arguments;
    };

    // --- what the next calls answer --------------------------------------------------------
    bool answer = true;
    corvalin::account::CodeRequestAnswer codeAnswer{true, std::nullopt};
    std::optional<std::string> errorOnFailure;
    // While set, every operation waits for `release()`.
    bool hold = false;

    std::vector<Call> calls;
    std::optional<corvalin::Json> bonusList;
    std::optional<std::string> error;
    bool loading = false;
    corvalin::api::DiscoveryFailureTexts lastFailureTexts;
    std::string lastConnectingText;

    bool isLoading() const override { return loading; }
    std::optional<std::string> lastError() const override { return error; }
    const corvalin::Json* bonuses() const override { return bonusList ? &*bonusList : nullptr; }

    void release() {
        auto gate = std::exchange(gate_, nullptr);
        if (gate)
            gate->complete(true);
    }
    bool waiting() const { return gate_ != nullptr; }

    QCoro::Task<bool> login(std::string identifier, std::string password,
                            std::string connectingText,
                            corvalin::api::DiscoveryFailureTexts failureTexts) override {
        lastConnectingText = connectingText;
        lastFailureTexts = failureTexts;
        calls.push_back({"login", {identifier, password}});
        co_return co_await run();
    }
    QCoro::Task<corvalin::account::CodeRequestAnswer>
    sendPasswordResetCode(std::string email, std::string newPassword) override {
        calls.push_back({"sendPasswordResetCode", {email, newPassword}});
        const bool ok = co_await run(codeAnswer.success);
        co_return corvalin::account::CodeRequestAnswer{ok, codeAnswer.message};
    }
    QCoro::Task<bool> resetPassword(std::string email, std::string newPassword,
                                    std::string code) override {
        calls.push_back({"resetPassword", {email, newPassword, code}});
        co_return co_await run();
    }
    QCoro::Task<bool> sendRegistrationCode(std::string email, std::string password) override {
        calls.push_back({"sendRegistrationCode", {email, password}});
        co_return co_await run();
    }
    QCoro::Task<bool> registerAccount(std::optional<std::string> email, std::string password,
                                      std::optional<std::string> username,
                                      std::optional<std::string> code,
                                      std::optional<std::string> referrer) override {
        calls.push_back({"register", {email, password, username, code, referrer}});
        co_return co_await run();
    }

    std::size_t count(const std::string& operation) const {
        std::size_t n = 0;
        for (const auto& call : calls)
            n += call.operation == operation ? 1 : 0;
        return n;
    }

private:
    QCoro::Task<bool> run(std::optional<bool> result = std::nullopt) {
        const bool ok = result.value_or(answer);
        loading = true;
        error.reset();
        emit changed();
        if (hold) {
            gate_ = std::make_shared<corvalin::platform::OneShot<bool>>();
            auto gate = gate_;
            (void)co_await gate->wait();
        }
        loading = false;
        if (!ok)
            error = errorOnFailure;
        emit changed();
        co_return ok;
    }

    std::shared_ptr<corvalin::platform::OneShot<bool>> gate_;
};

} // namespace testing_support
