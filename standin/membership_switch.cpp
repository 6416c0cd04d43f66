// The control switch that changes an account's membership: over quota with its allowed
// countries, an ended membership, and a new tunnel configuration.
#include "json_access.h"
#include "route_context.h"
#include "service.h"

#include <algorithm>
#include <chrono>

namespace standin {

// Applies only the keys present in the change; an absent key leaves its setting as it is. An
// unknown account gives false before anything is written, and a value of an unsuitable type throws
// a 400. The lock is held from the lookup to the save.
bool Service::setMembershipSwitch(const std::string& account, const Json& change) {
    std::lock_guard lock(mutex_);
    Json* user = state_.userByAccount(account);
    if (!user)
        return false;
    Json& membership = membershipOf(*user);
    // Null and false differ here: false is stored as a forced value, while null removes the key so
    // that nothing is forced.
    if (auto it = change.find("over_quota"); it != change.end()) {
        if (it->is_null())
            membership.erase("force_over_quota");
        else if (it->is_boolean())
            membership["force_over_quota"] = *it;
        else
            throw ServiceFailure(400, "\"over_quota\" must be true, false or null");
    }
    // The all_of test holds for an empty array too, so an empty list is stored as given; only null
    // removes the key.
    if (auto it = change.find("allowed_countries"); it != change.end()) {
        if (it->is_null()) {
            membership.erase("allowed_countries");
        } else if (it->is_array() && std::all_of(it->begin(), it->end(),
                                                 [](const Json& c) { return c.is_string(); })) {
            membership["allowed_countries"] = *it;
        } else {
            throw ServiceFailure(400, "\"allowed_countries\" must be a list of texts or null");
        }
    }
    if (auto it = change.find("expired"); it != change.end()) {
        if (!it->is_boolean())
            throw ServiceFailure(400, "\"expired\" must be true or false");
        // The expiry is whole seconds since the epoch, set one second back so that it has already
        // passed: at second 1000 it becomes 999. False leaves expires_s untouched.
        if (it->get<bool>())
            membership["expires_s"] = std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count() -
                                      1;
    }
    if (auto it = change.find("config_revision"); it != change.end()) {
        if (!it->is_number_integer())
            throw ServiceFailure(400, "\"config_revision\" must be an integer");
        membership["config_revision"] = *it;
    }
    state_.save();
    return true;
}

} // namespace standin
