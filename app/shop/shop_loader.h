#pragma once

// When the shop asks the service for fresh data: after its first frame, when the user comes
// back to "/shop", when the app returns to the foreground and on an explicit refresh. Kept
// apart from the widgets so the decisions are tested against a scripted supply in virtual time.

#include "platform/json.h"
#include "platform/timers.h"
#include "shop/shop_supply.h"

#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvalin::shop {

// Set by the share sheet after a share that counts; the shop's next resume clears it and
// reloads the bonuses. One flag for the whole run.
bool& shareBonusPending();

// The signed-in user's identity: the first present of "id", "uuid" and "email" as text, else
// "authenticated".
std::string userIdentity(const Json& user);
// True when some element is a map whose "period" is a number equal to 730.
bool hasTwoYearPlan(const Json& products);
// The entry with the highest price; of several with that price, the last.
std::optional<Json> highestPricedEntry(const Json& entries);

class ShopLoader {
public:
    enum class ResumeAction { nothing, reloadBonuses, loadShopData };

    explicit ShopLoader(const platform::Timers& clock) : clock_(clock) {}

    // Refreshes what is missing or stale; true when it sent requests (the page then rebuilds).
    // An unforced load with both lists filled, the same user and a two-year plan sends none;
    // one with an empty list alone runs at most once every 30 seconds. A load outlives the
    // page that started it: its state is shared and the supply is held weakly.
    QCoro::Task<bool> loadShopData(ShopSupply* supply, bool force = false);

    // The first frame's load has started: the resume and route hooks act from now on.
    void markFirstLoadDone() { firstLoadDone_ = true; }
    bool firstLoadDone() const { return firstLoadDone_; }

    // What a return to the foreground does (clears the share flag when it acts on it).
    ResumeAction onResume();
    // Records the location; true when the user came back to "/shop" from elsewhere.
    bool onRouteChanged(const std::string& location);

    const std::optional<std::string>& lastIdentity() const { return state_->lastIdentity; }

    static constexpr std::chrono::seconds kEmptyListRetry{30};

private:
    struct LoadState {
        std::optional<std::string> lastIdentity;
        std::optional<std::chrono::steady_clock::time_point> lastLoadStartedAt;
    };
    static QCoro::Task<bool> runLoad(std::shared_ptr<LoadState> state, QPointer<ShopSupply> supply,
                                     std::chrono::steady_clock::time_point now, bool force);

    const platform::Timers& clock_;
    bool firstLoadDone_ = false;
    std::shared_ptr<LoadState> state_ = std::make_shared<LoadState>();
    std::optional<std::string> lastLocation_;
};

} // namespace corvalin::shop
