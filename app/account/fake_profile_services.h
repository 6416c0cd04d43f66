#pragma once

// A scripted twin of the profile page's services for tests and the snapshot tool: the getters
// answer the public fields, every operation is recorded by name in `calls`, and the answers of
// the legal documents, tickets, logout and links are set by the caller.

#include "account/profile_services.h"

#include <functional>
#include <vector>

namespace corvalin::account {

class FakeProfileServices final : public ProfileServices {
    Q_OBJECT

public:
    using ProfileServices::ProfileServices;

    bool authenticated = false;
    bool guest = false;
    std::string name = "User";
    std::optional<std::string> usernameValue;
    std::optional<std::string> emailValue;
    std::string key;
    std::optional<Json> membershipValue;
    bool membershipIsLoading = false;
    std::optional<std::string> registered;
    std::size_t devices = 0;

    Json legalDocuments = Json::array();
    bool legalDocumentsThrow = false;
    Json supportTickets = Json::array();
    bool supportTicketsThrow = false;
    bool verifyThrows = false;
    LogoutAnswer logoutAnswer;
    // Runs inside verifyAuthentication (a test signs the account in or out there).
    std::function<void()> onVerify;
    bool openUrlAnswer = true;
    bool openUrlThrows = false;
    std::vector<std::string> openedUrls;
    std::vector<std::string> calls;

    // A signed-in member with a full account, for pictures of the page.
    void fillDemoMember();
    // Signs the account out as a real logout would, then notifies.
    void signOut();

    bool isAuthenticated() const override { return authenticated; }
    bool isGuest() const override { return guest; }
    std::string displayName() const override { return name; }
    bool hasUsername() const override { return usernameValue && !usernameValue->empty(); }
    std::optional<std::string> username() const override { return usernameValue; }
    std::optional<std::string> email() const override { return emailValue; }
    std::string accountKey() const override { return key; }
    std::optional<Json> membership() const override { return membershipValue; }
    bool membershipLoading() const override { return membershipIsLoading; }
    std::optional<std::string> registrationDate() const override { return registered; }
    std::size_t deviceCount() const override { return devices; }

    QCoro::Task<> verifyAuthentication() override;
    QCoro::Task<> refreshMembership() override;
    QCoro::Task<> loadDevices() override;
    QCoro::Task<> loadReferralCode() override;
    QCoro::Task<> loadReferralStats() override;
    QCoro::Task<> refreshTunnelConfig() override;
    QCoro::Task<Json> loadSupportTickets() override;
    QCoro::Task<Json> loadLegalDocuments() override;
    QCoro::Task<LogoutAnswer> logout(bool localOnly) override;
    QCoro::Task<bool> openUrl(std::string url) override;
};

} // namespace corvalin::account
