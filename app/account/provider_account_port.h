#pragma once

// The app's ApiProvider as the account screens see it: the port forwards to the provider's
// account operations and passes its change notifications on.

#include "account/account_port.h"

namespace corvalin::api {
class ApiProvider;
}

namespace corvalin::account {

class ProviderAccountPort final : public AccountPort {
    Q_OBJECT

public:
    // Lives as the provider's child (`findAccountPort` makes it at the first lookup).
    explicit ProviderAccountPort(api::ApiProvider& provider);

    bool isLoading() const override;
    std::optional<std::string> lastError() const override;
    const Json* bonuses() const override;

    QCoro::Task<bool> login(std::string identifier, std::string password,
                            std::string connectingText,
                            api::DiscoveryFailureTexts failureTexts) override;
    QCoro::Task<CodeRequestAnswer> sendPasswordResetCode(std::string email,
                                                         std::string newPassword) override;
    QCoro::Task<bool> resetPassword(std::string email, std::string newPassword,
                                    std::string code) override;
    QCoro::Task<bool> sendRegistrationCode(std::string email, std::string password) override;
    QCoro::Task<bool> registerAccount(std::optional<std::string> email, std::string password,
                                      std::optional<std::string> username,
                                      std::optional<std::string> code,
                                      std::optional<std::string> referrer) override;

private:
    api::ApiProvider& provider_;
};

} // namespace corvalin::account
