/*
 * Carries the sign-in, password reset and registration screens' requests to the app's ApiProvider.
 * Each action moves its arguments into a provider coroutine, awaits it and returns the result, so
 * the strings are handed over and not used again here. Failures come back as false or as an
 * unsuccessful answer, with the text to be read from lastError() or the answer's message. Some
 * parameters are reordered or bundled on the way to fit the provider's signatures.
 */
#include "account/provider_account_port.h"

#include "api/api_provider.h"

namespace corvalin::account {

ProviderAccountPort::ProviderAccountPort(api::ApiProvider& provider)
    : AccountPort(&provider), provider_(provider) {
    // Screens listen to the port alone, so without this link they would miss changes to the
    // loading state and the last error.
    connect(&provider_, &api::ApiProvider::changed, this, &AccountPort::changed);
}

bool ProviderAccountPort::isLoading() const {
    return provider_.isLoading();
}

std::optional<std::string> ProviderAccountPort::lastError() const {
    return provider_.lastError();
}

// Null stands for "no list": if the provider's value is anything but a JSON array, callers get
// nullptr and need no type check of their own. An empty array is still a list and yields a
// pointer.
const Json* ProviderAccountPort::bonuses() const {
    const Json& list = provider_.bonuses();
    return list.is_array() ? &list : nullptr;
}

QCoro::Task<bool> ProviderAccountPort::login(std::string identifier, std::string password,
                                             std::string connectingText,
                                             api::DiscoveryFailureTexts failureTexts) {
    const bool signedIn = co_await provider_.login(std::move(identifier), std::move(password),
                                                   std::move(connectingText),
                                                   std::move(failureTexts));
    co_return signedIn;
}

QCoro::Task<CodeRequestAnswer> ProviderAccountPort::sendPasswordResetCode(std::string email,
                                                                          std::string newPassword) {
    const api::CodeRequestOutcome outcome =
        co_await provider_.sendPasswordResetCode(std::move(email), std::move(newPassword));
    // The message is assigned only when there is text, so an empty one from the API leaves the
    // answer's default in place.
    CodeRequestAnswer answer;
    answer.success = outcome.success;
    if (!outcome.message.empty())
        answer.message = outcome.message;
    co_return answer;
}

QCoro::Task<bool> ProviderAccountPort::resetPassword(std::string email, std::string newPassword,
                                                     std::string code) {
    // The provider wants the code before the new password, the reverse of this method's order. All
    // three arguments are strings, so a mix-up would compile.
    const bool done = co_await provider_.resetPassword(std::move(email), std::move(code),
                                                       std::move(newPassword));
    co_return done;
}

QCoro::Task<bool> ProviderAccountPort::sendRegistrationCode(std::string email,
                                                            std::string password) {
    const bool sent =
        co_await provider_.sendRegistrationCode(std::move(email), std::move(password));
    co_return sent;
}

QCoro::Task<bool> ProviderAccountPort::registerAccount(std::optional<std::string> email,
                                                       std::string password,
                                                       std::optional<std::string> username,
                                                       std::optional<std::string> code,
                                                       std::optional<std::string> referrer) {
    // The three optional values travel in one struct. Each stays empty if the caller gave none, as
    // when user-name registration passes no code.
    api::RegistrationExtras extras;
    extras.username = std::move(username);
    extras.code = std::move(code);
    extras.referrer = std::move(referrer);
    const bool registered =
        co_await provider_.registerAccount(std::move(email), std::move(password), std::move(extras));
    co_return registered;
}

} // namespace corvalin::account
