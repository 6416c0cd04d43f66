#pragma once

#include "api/discovery_failure_texts.h"
#include "api/provider_core.h"
#include "api/service_result.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace corvalin::api {

class ApiProvider;

// What a verification-code request tells the screen: whether a code is on its way, and the
// service's message or the reason it is not.
struct CodeRequestOutcome {
    bool success = false;
    std::string message;
};

// The optional parts of a registration: a username account needs no e-mail and no code; an
// e-mail account is registered with the code the service mailed.
struct RegistrationExtras {
    std::optional<std::string> username;
    std::optional<std::string> code;
    std::optional<std::string> referrer;
};

// The provider's account operations: sign-in, registration, the silent guest account, the
// session checks, password reset, account deletion and logout, with the clean-up of every
// area's state that ends a session. Answers are plain; the reason of a failure is the
// provider's last error.
class ProviderAccount {
public:
    static constexpr int kTunnelStopPolls = 10;

    explicit ProviderAccount(ApiProvider& provider);

    QCoro::Task<bool> login(std::string identifier, std::string password,
                            std::optional<std::string> discoveringMessage,
                            DiscoveryFailureTexts failureTexts);
    QCoro::Task<bool> registerAccount(std::optional<std::string> email, std::string password,
                                      RegistrationExtras extras);
    QCoro::Task<bool> sendRegistrationCode(std::string email, std::string password);
    QCoro::Task<bool> bootstrapGuestAccount();
    QCoro::Task<> stopTunnelBeforeAuth();
    QCoro::Task<bool> verifyAuthentication(bool quick);
    QCoro::Task<> refreshSession();

    QCoro::Task<CodeRequestOutcome> sendPasswordResetCode(std::string email,
                                                          std::string newPassword);
    QCoro::Task<bool> resetPassword(std::string email, std::string code, std::string newPassword);
    QCoro::Task<CodeRequestOutcome> sendAccountDeletionCode(std::string password);
    QCoro::Task<bool> deleteAccount(std::string code, std::string password);
    QCoro::Task<bool> deleteUsernameAccount(std::string password);
    QCoro::Task<ResultMap> logout(bool localOnly);
    // Every area back to what a signed-out provider shows; does not notify.
    void resetState();

private:
    // The cache store's device descriptor, or a fresh one when it has none.
    Json deviceDescriptor() const;
    // The parts that run inside the busy wrapper.
    QCoro::Task<bool> loginCall(std::string identifier, std::string password,
                                DiscoveryFailureTexts failureTexts);
    QCoro::Task<bool> registerCall(std::optional<std::string> email, std::string password,
                                   RegistrationExtras extras);
    QCoro::Task<bool> registrationCodeCall(std::string email, std::string password);
    QCoro::Task<bool> verifyCall(bool quick);
    QCoro::Task<bool> resetPasswordCall(std::string email, std::string code,
                                        std::string newPassword);
    // The rest of the busy wrapper for a call made after the flag was raised: a failure of
    // the wrapper becomes the last error; notifies; false when there is no answer.
    QCoro::Task<bool> finishBusyAnswer(QCoro::Task<bool> call);
    // The rest of a deletion made after the flag was raised: a confirmed one ends the session.
    QCoro::Task<bool> finishDeletion(QCoro::Task<ResultMap> call);
    // Sets the last error and notifies; answers false.
    bool fail(std::string reason);
    // A code request's answer through the busy wrapper as the screen sees it.
    CodeRequestOutcome codeRequestOutcome(const backend::ApiResult<ResultMap>& result);
    // The clean-up after the service ended the session: every area, then the cache store's
    // user data.
    void endSession();

    ApiProvider& provider_;
    ProviderCore& core_;
};

} // namespace corvalin::api
