/*
 * Declares the account page's port over the API provider, a thin adapter that holds nothing but a
 * reference to it. Being the provider's child, it is found again by later lookups, and its changed
 * signal repeats the provider's.
 */
#pragma once

// The app's ApiProvider as the account page sees it.

#include "account/account_details_port.h"

namespace corvalin::api {
class ApiProvider;
}

namespace corvalin::account {

class ProviderAccountDetailsPort final : public AccountDetailsPort {
    Q_OBJECT

public:
    // Lives as the provider's child.
    explicit ProviderAccountDetailsPort(api::ApiProvider& provider);

    bool isAuthenticated() const override;
    bool isGuest() const override;
    std::string displayName() const override;
    bool hasUsername() const override;
    std::optional<std::string> username() const override;
    std::optional<std::string> email() const override;
    std::string accountKey() const override;
    std::string referralCode() const override;
    std::optional<Json> membership() const override;
    std::optional<std::string> registrationDate() const override;
    bool isLoading() const override;
    std::optional<std::string> lastError() const override;

    QCoro::Task<> logoutLocally() override;
    QCoro::Task<bool> deleteUsernameAccount(std::string password) override;
    QCoro::Task<CodeRequestAnswer> sendAccountDeletionCode(std::string password) override;
    QCoro::Task<bool> deleteAccount(std::string password, std::string code) override;

private:
    // Not owned. Qt deletes children in ~QObject, after ApiProvider's own destructor has run, so a
    // destructor added to this class must not call through it.
    api::ApiProvider& provider_;
};

} // namespace corvalin::account
