#pragma once

// Scripted twins of the account page's and the list pages' ports, for tests, the snapshot tool
// and the benchmark: the getters answer public fields, each operation is recorded by name with
// its arguments and answers what the caller set, and the samples fill a plausible account.

#include "account/account_details_port.h"
#include "account/account_lists_port.h"

#include <string>
#include <vector>

namespace corvalin::account {

struct ScriptedCall {
    std::string operation;
    std::vector<std::string> arguments;
    bool operator==(const ScriptedCall&) const = default;
};

class ScriptedAccountDetails final : public AccountDetailsPort {
    Q_OBJECT

public:
    using AccountDetailsPort::AccountDetailsPort;

    bool authenticated = true;
    bool guest = false;
    std::string name = "User";
    std::optional<std::string> usernameValue;
    std::optional<std::string> emailValue;
    std::string key;
    std::string referral;
    std::optional<Json> membershipValue;
    std::optional<std::string> registered;
    bool loading = false;
    std::optional<std::string> error;

    // What the operations answer; a failed one leaves `failureError` as the last error.
    bool deleteAnswer = true;
    CodeRequestAnswer codeAnswer{true, std::string("Verification code sent")};
    std::optional<std::string> failureError;
    std::vector<ScriptedCall> calls;

    // An e-mail member with a referral code and an active membership.
    void fillSampleMember();
    // Notifies the page as the provider would after a change.
    void notify() { emit changed(); }

    bool isAuthenticated() const override { return authenticated; }
    bool isGuest() const override { return guest; }
    std::string displayName() const override { return name; }
    bool hasUsername() const override { return usernameValue && !usernameValue->empty(); }
    std::optional<std::string> username() const override { return usernameValue; }
    std::optional<std::string> email() const override { return emailValue; }
    std::string accountKey() const override { return key; }
    std::string referralCode() const override { return referral; }
    std::optional<Json> membership() const override { return membershipValue; }
    std::optional<std::string> registrationDate() const override { return registered; }
    bool isLoading() const override { return loading; }
    std::optional<std::string> lastError() const override { return error; }

    QCoro::Task<> logoutLocally() override;
    QCoro::Task<bool> deleteUsernameAccount(std::string password) override;
    QCoro::Task<CodeRequestAnswer> sendAccountDeletionCode(std::string password) override;
    QCoro::Task<bool> deleteAccount(std::string password, std::string code) override;

private:
    // A successful deletion signs out and notifies before it answers, as the provider does.
    bool finishDeletion();
};

class ScriptedAccountLists final : public AccountListsPort {
    Q_OBJECT

public:
    using AccountListsPort::AccountListsPort;

    bool authenticated = true;
    bool loading = false;
    std::optional<std::string> error;
    Json deviceList = Json::array();
    std::int64_t limit = 10;
    Json orderList = Json::array();
    std::string filter = "all";
    Json productList = Json::array();

    // What the operations answer; a failed one leaves `failureError` as the last error.
    bool changeAnswer = true;
    std::optional<std::string> failureError;
    std::vector<ScriptedCall> calls;

    // `count` devices, the first one this computer's; `count` orders over the sample plans,
    // created one hour apart before `now`.
    void fillSampleDevices(int count);
    void fillSampleOrders(int count, std::chrono::system_clock::time_point now);
    void fillSampleProducts();
    void notify() { emit changed(); }

    bool isAuthenticated() const override { return authenticated; }
    bool isLoading() const override { return loading; }
    std::optional<std::string> lastError() const override { return error; }
    const Json& devices() const override { return deviceList; }
    std::int64_t deviceLimit() const override { return limit; }
    const Json& orders() const override { return orderList; }
    std::string orderStatusFilter() const override { return filter; }
    void setOrderStatusFilter(const std::string& value) override;
    const Json& products() const override { return productList; }

    QCoro::Task<> loadDevices() override;
    QCoro::Task<bool> removeDevice(std::string serial) override;
    QCoro::Task<> loadOrders() override;
    QCoro::Task<bool> cancelOrder(std::string id) override;
};

} // namespace corvalin::account
