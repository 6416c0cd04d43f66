#pragma once

// What the account page ("/user") and its deletion steps need of the app's provider: the
// account's getters, the busy flag and last error, the local sign-out of a guest and the three
// deletion operations. The app's ApiProvider serves it through `ProviderAccountDetailsPort`;
// tests, the snapshot tool and the benchmark put a scripted one in its place.

#include "account/account_port.h"
#include "platform/json.h"

#include <QObject>

#include <QCoroTask>

#include <optional>
#include <string>

namespace corvalin::account {

class AccountDetailsPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AccountDetailsPort() override;

    virtual bool isAuthenticated() const = 0;
    virtual bool isGuest() const = 0;
    virtual std::string displayName() const = 0;
    virtual bool hasUsername() const = 0;
    virtual std::optional<std::string> username() const = 0;
    virtual std::optional<std::string> email() const = 0;
    virtual std::string accountKey() const = 0;
    virtual std::string referralCode() const = 0;
    virtual std::optional<Json> membership() const = 0;
    virtual std::optional<std::string> registrationDate() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::optional<std::string> lastError() const = 0;

    // Drops the sign-in on this device without asking the service to revoke it.
    virtual QCoro::Task<> logoutLocally() = 0;
    // The one-step deletion of an account registered with a user name.
    virtual QCoro::Task<bool> deleteUsernameAccount(std::string password) = 0;
    // Asks for the e-mailed code that confirms the deletion.
    virtual QCoro::Task<CodeRequestAnswer> sendAccountDeletionCode(std::string password) = 0;
    virtual QCoro::Task<bool> deleteAccount(std::string password, std::string code) = 0;

signals:
    // After every change of what the getters answer.
    void changed();
};

// The port above the place: the provider layer's ApiProvider seen through it, or a port the
// layer holds in its place or as the provider's child. None without a provider.
AccountDetailsPort* findAccountDetailsPort(const QObject* place);

} // namespace corvalin::account
