// The control switch that sets an account's wallet: its balance and the part still held, so
// the demo and the tests can reach a withdrawal without a referral history behind it.
#include "json_access.h"
#include "route_context.h"
#include "service.h"

namespace standin {

bool Service::setWalletSwitch(const std::string& account, const Json& change) {
    std::lock_guard lock(mutex_);
    Json* user = state_.userByAccount(account);
    if (!user)
        return false;
    Json& wallet = walletOf(*user);
    Json next = wallet;
    for (const char* key : {"balance", "held"}) {
        if (auto it = change.find(key); it != change.end()) {
            if (!it->is_number_integer() || it->get<std::int64_t>() < 0)
                throw ServiceFailure(400, std::string("\"") + key +
                                              "\" must be a whole number of cents, not below 0");
            next[key] = *it;
        }
    }
    if (intMember(next, "held") > intMember(next, "balance"))
        throw ServiceFailure(400, "\"held\" must not exceed \"balance\"");
    wallet = std::move(next);
    state_.save();
    return true;
}

} // namespace standin
