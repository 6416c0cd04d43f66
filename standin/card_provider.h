#pragma once

#include "service_types.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace standin {

// The card payment provider's token endpoint, on a host name of its own and told apart by
// the Host header: POST /v1/tokens with a form body of the card answers a single-use token,
// or the provider's error shape for the test cards that decline. No card data is logged or
// kept (the service's request log never sees these calls); only a count of issued tokens.
//
// Test cards: 4000000000000002 declines, 4000000000000119 answers a body that is not JSON,
// any other number that passes the Luhn check gets a token.
class CardProvider {
public:
    static constexpr const char* kHost = "cards.corvalin.test";

    std::optional<Reply> handle(const Call& call);
    // The client's settings for it: the token address and the host mapping to the listener.
    static Json clientSettings(const std::string& listenerAddress);
    int issuedCount() const;

private:
    mutable std::mutex mutex_;
    int issued_ = 0;
};

// The process's provider.
CardProvider& cardProvider();

} // namespace standin
