/*
 * Lets the page depend on the ProfileServices interface while the data stays in the ApiProvider.
 * Apart from the lazily made launcher the class has no state, so there is nothing to keep in step
 * with the provider.
 */
#pragma once

// The profile page's services over the app's `ApiProvider`: its getters and operations under
// the page's names, and the URL-opening plug-in for the homepage link.

#include "account/profile_services.h"

#include <QPointer>

#include <memory>

namespace corvalin::api {
class ApiProvider;
}
namespace corvalin::platform {
class UrlLauncher;
}

namespace corvalin::account {

class ApiProfileServices final : public ProfileServices {
    Q_OBJECT

public:
    // The provider is borrowed, not owned, and must outlive every call; passing it as `parent` too
    // ties both lifetimes together, as findProfileServices does.
    explicit ApiProfileServices(api::ApiProvider& provider, QObject* parent = nullptr);
    // Defined in the .cpp because UrlLauncher is only declared here, and unique_ptr needs the
    // complete type to delete it.
    ~ApiProfileServices() override;

    bool isAuthenticated() const override;
    bool isGuest() const override;
    std::string displayName() const override;
    bool hasUsername() const override;
    std::optional<std::string> username() const override;
    std::optional<std::string> email() const override;
    std::string accountKey() const override;
    std::optional<Json> membership() const override;
    bool membershipLoading() const override;
    std::optional<std::string> registrationDate() const override;
    std::size_t deviceCount() const override;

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

private:
    api::ApiProvider& provider_;
    std::unique_ptr<platform::UrlLauncher> launcher_; // made at the first link
};

} // namespace corvalin::account
