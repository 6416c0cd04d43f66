#pragma once

// What the sign-in and registration screens need of the app's provider: the busy flag, the
// last error, the bonus list and the account operations. The app's ApiProvider serves it
// through `ProviderAccountPort`; tests put a fake in its place.

#include "api/discovery_failure_texts.h"
#include "platform/json.h"

#include <QObject>

#include <QCoroTask>

#include <optional>
#include <string>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

class AccountScreenHooks;

// A verification-code request's outcome: whether a code is on its way, and the service's
// message or the reason it is not.
struct CodeRequestAnswer {
    bool success = false;
    std::optional<std::string> message;
};

class AccountPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isLoading() const = 0;
    virtual std::optional<std::string> lastError() const = 0;
    // The bonus list, none while it is not loaded.
    virtual const Json* bonuses() const = 0;

    // True when signed in; otherwise the reason is `lastError()`.
    virtual QCoro::Task<bool> login(std::string identifier, std::string password,
                                    std::string connectingText,
                                    api::DiscoveryFailureTexts failureTexts) = 0;
    virtual QCoro::Task<CodeRequestAnswer> sendPasswordResetCode(std::string email,
                                                                 std::string newPassword) = 0;
    virtual QCoro::Task<bool> resetPassword(std::string email, std::string newPassword,
                                            std::string code) = 0;
    virtual QCoro::Task<bool> sendRegistrationCode(std::string email, std::string password) = 0;
    // An e-mail account with its code, or a user-name account (no e-mail, no code).
    virtual QCoro::Task<bool> registerAccount(std::optional<std::string> email,
                                              std::string password,
                                              std::optional<std::string> username,
                                              std::optional<std::string> code,
                                              std::optional<std::string> referrer) = 0;

signals:
    // Any of the state above changed.
    void changed();
};

// The port's last error; none without a port.
std::optional<std::string> lastErrorOf(const AccountPort* port);

// The port about to be called, or none after telling the page that the service is unavailable.
AccountPort* portOrUnavailable(AccountPort* port, AccountScreenHooks& hooks,
                               const texts::AppLocalizations& texts);

// The port above the place: the provider layer's ApiProvider seen through its port, or a port
// the layer holds in its place (tests). None without a provider.
AccountPort* findAccountPort(const QObject* place);

} // namespace corvalin::account
