/*
 * Puts the app's ApiProvider behind the account page's AccountDetailsPort interface. Getters read
 * the provider at the moment of the call and nothing is cached here, so a page reads them again
 * after each changed signal. The actions are coroutines that await the matching provider operation
 * and pass its result on, in one case translated into the account layer's own answer type. Pages
 * get hold of the port through findAccountDetailsPort, which reuses an existing view before making
 * one.
 */
#include "account/provider_account_details_port.h"

#include "account/provider_view.h"
#include "api/api_provider.h"

namespace corvalin::account {

// The provider is handed on twice: as the parent that owns this port, and as the reference the
// calls go through.
ProviderAccountDetailsPort::ProviderAccountDetailsPort(api::ApiProvider& provider)
    : AccountDetailsPort(&provider), provider_(provider) {
    // Signal to signal, so the provider's change comes out as this port's own. The full
    // ApiProvider type is needed for this, which the header only declares.
    connect(&provider_, &api::ApiProvider::changed, this, &AccountDetailsPort::changed);
}

bool ProviderAccountDetailsPort::isAuthenticated() const {
    return provider_.isAuthenticated();
}
bool ProviderAccountDetailsPort::isGuest() const {
    return provider_.isGuest();
}
std::string ProviderAccountDetailsPort::displayName() const {
    return provider_.displayName();
}
bool ProviderAccountDetailsPort::hasUsername() const {
    return provider_.hasUsername();
}
std::optional<std::string> ProviderAccountDetailsPort::username() const {
    return provider_.username();
}
std::optional<std::string> ProviderAccountDetailsPort::email() const {
    return provider_.email();
}
std::string ProviderAccountDetailsPort::accountKey() const {
    return provider_.accountKey();
}
std::string ProviderAccountDetailsPort::referralCode() const {
    return provider_.referralCode();
}
std::optional<Json> ProviderAccountDetailsPort::membership() const {
    return provider_.membership();
}
std::optional<std::string> ProviderAccountDetailsPort::registrationDate() const {
    return provider_.registrationDate();
}
bool ProviderAccountDetailsPort::isLoading() const {
    return provider_.isLoading();
}
std::optional<std::string> ProviderAccountDetailsPort::lastError() const {
    return provider_.lastError();
}

QCoro::Task<> ProviderAccountDetailsPort::logoutLocally() {
    co_await provider_.logout(true);
}

// The password is taken by value so that it lives in the coroutine's frame and outlasts the
// caller's string across the suspension.
QCoro::Task<bool> ProviderAccountDetailsPort::deleteUsernameAccount(std::string password) {
    const bool deleted = co_await provider_.deleteUsernameAccount(std::move(password));
    co_return deleted;
}

QCoro::Task<CodeRequestAnswer>
ProviderAccountDetailsPort::sendAccountDeletionCode(std::string password) {
    const api::CodeRequestOutcome outcome =
        co_await provider_.sendAccountDeletionCode(std::move(password));
    // Copies the API layer's outcome into the page's type. An empty message is not assigned, so
    // answer.message then keeps its default value.
    CodeRequestAnswer answer;
    answer.success = outcome.success;
    if (!outcome.message.empty())
        answer.message = outcome.message;
    co_return answer;
}

QCoro::Task<bool> ProviderAccountDetailsPort::deleteAccount(std::string password,
                                                            std::string code) {
    // The order of the arguments turns round here: the port takes password then code, the provider
    // code then password. Both are strings, so the compiler would not notice a swap.
    const bool deleted = co_await provider_.deleteAccount(std::move(code), std::move(password));
    co_return deleted;
}

// Answers null if no provider is found from the place, or if it is neither a view, nor a holder of
// one, nor an ApiProvider.
AccountDetailsPort* findAccountDetailsPort(const QObject* place) {
    return findProviderView<AccountDetailsPort, ProviderAccountDetailsPort>(place);
}

} // namespace corvalin::account
