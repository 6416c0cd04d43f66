#pragma once

// What the profile page needs of the provider (and of the platform, for the one link it
// opens): the account's getters, the reloads of its refresh, the legal documents, logout.
// The app's `ApiProvider` serves it through `ApiProfileServices`; tests and the snapshot
// tool put a fake in the provider's place or beside it.

#include "platform/json.h"

#include <QObject>

#include <QCoroTask>

#include <cstddef>
#include <optional>
#include <string>

namespace corvalin::account {

// The answer of a logout: "code" 0 when the local sign-in is gone, and the message.
struct LogoutAnswer {
    std::int64_t code = 0;
    std::optional<std::string> message;
};

class ProfileServices : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ProfileServices() override;

    virtual bool isAuthenticated() const = 0;
    virtual bool isGuest() const = 0;
    virtual std::string displayName() const = 0;
    virtual bool hasUsername() const = 0;
    virtual std::optional<std::string> username() const = 0;
    virtual std::optional<std::string> email() const = 0;
    virtual std::string accountKey() const = 0;
    virtual std::optional<Json> membership() const = 0;
    virtual bool membershipLoading() const = 0;
    virtual std::optional<std::string> registrationDate() const = 0;
    virtual std::size_t deviceCount() const = 0;

    // The refresh's reloads, each awaited in turn by the page.
    virtual QCoro::Task<> verifyAuthentication() = 0;
    virtual QCoro::Task<> refreshMembership() = 0;
    virtual QCoro::Task<> loadDevices() = 0;
    virtual QCoro::Task<> loadReferralCode() = 0;
    virtual QCoro::Task<> loadReferralStats() = 0;
    virtual QCoro::Task<> refreshTunnelConfig() = 0;
    // The account's support tickets (a list of maps).
    virtual QCoro::Task<Json> loadSupportTickets() = 0;

    // The service's legal-document list, or the cached one.
    virtual QCoro::Task<Json> loadLegalDocuments() = 0;
    // localOnly: the sign-in is not revoked on the service (a guest account).
    virtual QCoro::Task<LogoutAnswer> logout(bool localOnly) = 0;
    // Hands the address to the desktop's browser; throws when the platform refuses.
    virtual QCoro::Task<bool> openUrl(std::string url) = 0;

signals:
    // After every change of what the getters answer.
    void changed();
};

// The services above the place: the provider layer's ApiProvider seen through them, or
// services the layer holds in its place or as the provider's child (tests, the snapshot tool).
// None without a provider.
ProfileServices* findProfileServices(const QObject* place);

} // namespace corvalin::account
