/*
 * Fetches the user's referral code, statistics, downline and commissions and keeps them in the
 * shared community state, the cache store, or both. Each load method wraps a fetch coroutine that
 * makes the request and stores a good answer; the load method then handles a failed run through
 * the last error and notifies. The downline and commission loads first fill empty state from the
 * cache store, so there is something to show while the request runs. The tier stored by the code's
 * fetch is the argument of the downline's, so the code should be loaded first. The two count
 * methods read only the held downline.
 */
#include "api/referral_supply.h"

#include "api/json_reading.h"
#include "api/time_text.h"
#include "backend/cache_store.h"

#include <chrono>
#include <stdexcept>

namespace corvalin::api {

namespace {

// The levels of a downline tree: its "downline" list, else none.
const Json* levelsOf(const Json& downline) {
    const Json* levels = presentMember(downline, "downline");
    return levels && levels->is_array() ? levels : nullptr;
}

} // namespace

std::optional<std::string> ReferralSupply::userReferralCode() const {
    // The user map is a shared pointer that is empty when nobody is signed in, so it is tested
    // before it is dereferenced.
    const UserMap& user = core_.user();
    if (!user)
        return std::nullopt;
    const Json* code = presentMember(*user, "referral_code");
    if (!code)
        return std::nullopt;
    return textForm(*code);
}

std::string ReferralSupply::referralCode() const {
    // An empty held code means that none has been loaded yet.
    if (!community_.referralCode.empty())
        return community_.referralCode;
    if (auto code = userReferralCode())
        return *code;
    return core_.isLoading() ? "..." : "";
}

// --- referral code ------------------------------------------------------------------------------

QCoro::Task<bool> ReferralSupply::fetchReferralCode() {
    ResultMap answer = co_await core_.services().getReferralCode();
    // This reference points into answer, which therefore has to stay alive and unchanged while
    // data is read.
    const Json& data = resultData(answer);
    // A nonzero code, or data that is no object, goes on to the fallback at the end. A successful
    // answer with a faulty member throws instead and does not try the fallback here.
    if (resultCode(answer) == 0 && data.is_object()) {
        // All four members are checked first because operator[] on a const JSON object must not be
        // given a missing key.
        for (const char* key : {"code", "tier", "total_count", "total_commission"}) {
            if (!presentMember(data, key))
                throw std::runtime_error(std::string("API missing: ") + key);
        }
        const Json& code = data["code"];
        if (!code.is_string())
            throw std::runtime_error("The referral code is a " + kindName(code) + ", not a text");
        const std::int64_t tier = integerOf(data["tier"], "tier");
        // The totals are not kept; these calls matter only for integerOf's own checks. They stand
        // before the first assignment, so a throw leaves the held code and tier as they were.
        integerOf(data["total_count"], "total_count");
        integerOf(data["total_commission"], "total_commission");
        community_.referralCode = code.get<std::string>();
        community_.referralTier = tier;
        co_return true;
    }
    // The user's own code stands in for a refused answer. The tier is left alone and keeps its
    // last value.
    if (auto own = userReferralCode()) {
        community_.referralCode = *own;
        co_return true;
    }
    throw std::runtime_error("Failed to load referral code");
}

QCoro::Task<> ReferralSupply::loadReferralCode() {
    // The fetch either returns true or throws, so only ok is looked at and the bool is ignored.
    backend::ApiResult<bool> result = co_await core_.runApiCallWithBusyFlag<bool>(
        fetchReferralCode(), {}, BusySetter::ordinary, false);
    if (result.ok)
        co_return;
    // The user's own code hides the error. For example, an answer without "tier" throws "API
    // missing: tier", but that text becomes the last error only when the user has no code of their
    // own.
    if (auto own = userReferralCode())
        community_.referralCode = *own;
    else
        core_.setLastError(result.error);
    core_.notify();
}

// --- referral statistics and downline -------------------------------------------------------

QCoro::Task<bool> ReferralSupply::fetchReferralStats() {
    // Clears an error left by an earlier call, since a refused answer sets none of its own.
    core_.setLastError(std::nullopt);
    ResultMap answer = co_await core_.services().getReferralStatsResult();
    if (resultCode(answer) != 0 || !resultData(answer).is_object())
        co_return false;
    // The cache store is the only place the statistics go; with no store bound they are dropped,
    // and the fetch still returns true.
    if (backend::CacheStore* store = core_.cacheStore())
        store->saveReferralStats(resultData(answer));
    co_return true;
}

QCoro::Task<> ReferralSupply::loadReferralStats() {
    backend::ApiResult<bool> result =
        co_await backend::callWithTimeout<bool>(fetchReferralStats(), {}, false, core_.timers());
    if (!result.ok)
        core_.setLastError(result.error);
    core_.notify();
}

QCoro::Task<bool> ReferralSupply::fetchDownline() {
    core_.setLastError(std::nullopt);
    // The tier comes from the community state, so it is only as current as the last successful
    // fetchReferralCode.
    ResultMap answer = co_await core_.services().getDownlineResult(community_.referralTier);
    if (resultCode(answer) != 0 || !resultData(answer).is_object())
        co_return false;
    community_.downlineData = resultData(answer);
    if (backend::CacheStore* store = core_.cacheStore())
        store->saveDownline(community_.downlineData);
    co_return true;
}

QCoro::Task<> ReferralSupply::loadDownline() {
    backend::CacheStore* store = core_.cacheStore();
    // The stored tree fills only an empty state, so that an older copy cannot replace a tree
    // fetched earlier. The request below is made in either case.
    if (store && store->downline() && store->downline()->is_object() &&
        community_.downlineData.empty()) {
        community_.downlineData = *store->downline();
        core_.notify();
    }
    backend::ApiResult<bool> result =
        co_await backend::callWithTimeout<bool>(fetchDownline(), {}, false, core_.timers());
    if (!result.ok)
        core_.setLastError(result.error);
    core_.notify();
}

// --- commissions ----------------------------------------------------------------------------

QCoro::Task<bool> ReferralSupply::fetchCommissions(bool force) {
    // Becomes true when at least one of the two requests gives a usable answer. They are judged
    // separately, so a refused one keeps its old value and does not hold back the other.
    bool stored = false;
    ResultMap stats = co_await core_.services().getCommissionStatsResult(force);
    if (resultCode(stats) == 0 && resultData(stats).is_object()) {
        community_.commissionStats = resultData(stats);
        if (backend::CacheStore* store = core_.cacheStore())
            store->saveCommissionStats(community_.commissionStats);
        stored = true;
    }
    // The statistics are already stored at this point, so an error in this second request does not
    // undo them.
    ResultMap history = co_await core_.services().getCommissionHistoryResult(force);
    if (resultCode(history) == 0 && resultData(history).is_object()) {
        // Starting from a new array means that a successful answer without a "commissions" list
        // empties the held history instead of keeping the old one.
        Json list = Json::array();
        if (const Json* commissions = presentMember(resultData(history), "commissions");
            commissions && commissions->is_array()) {
            for (const Json& entry : *commissions)
                list.push_back(entry);
        }
        community_.commissionHistory = std::move(list);
        if (backend::CacheStore* store = core_.cacheStore())
            store->saveCommissionHistory(community_.commissionHistory);
        stored = true;
    }
    co_return stored;
}

QCoro::Task<> ReferralSupply::loadCommissionHistory(bool force) {
    backend::CacheStore* store = core_.cacheStore();
    // A forced load skips the stored copies, and the flag is also passed on to both service
    // requests.
    if (!force && store) {
        if (store->commissionStats() && store->commissionStats()->is_object() &&
            community_.commissionStats.empty()) {
            community_.commissionStats = *store->commissionStats();
            core_.notify();
        }
        // An empty stored list is passed over, as it would cause a notification without changing
        // what is held.
        if (store->commissionHistory() && store->commissionHistory()->is_array() &&
            !store->commissionHistory()->empty() && community_.commissionHistory.empty()) {
            community_.commissionHistory = *store->commissionHistory();
            core_.notify();
        }
    }
    backend::ApiResult<bool> result =
        co_await backend::callWithTimeout<bool>(fetchCommissions(force), {}, false, core_.timers());
    if (!result.ok)
        core_.setLastError(result.error);
    core_.notify();
}

// --- downline counts ------------------------------------------------------------------------

std::map<std::int64_t, std::int64_t> ReferralSupply::downlineCountsByLevel() const {
    std::map<std::int64_t, std::int64_t> counts;
    // Without a usable list the result is an empty map, not a map of zeros.
    const Json* levels = levelsOf(community_.downlineData);
    if (!levels)
        return counts;
    for (std::size_t j = 0; j < levels->size(); ++j) {
        const Json& level = (*levels)[j];
        // The position in the list is the key, so levels of 3 and 0 members give {0: 3, 1: 0}. A
        // level that is an object counts its members, and another kind counts as 0, so no level is
        // left out.
        counts[static_cast<std::int64_t>(j)] =
            level.is_array() || level.is_object() ? static_cast<std::int64_t>(level.size()) : 0;
    }
    return counts;
}

std::map<std::int64_t, std::int64_t> ReferralSupply::downlineCountsInPeriod() const {
    using namespace std::chrono;
    std::map<std::int64_t, std::int64_t> counts;
    const Json* levels = levelsOf(community_.downlineData);
    if (!levels)
        return counts;
    // Flooring to days drops the time of day in UTC: 17 May 14:30 becomes 17 May, and the month
    // start below is then 1 May 00:00.
    const year_month_day today{floor<days>(core_.timers().wallNow())};
    const sys_days monthStart{today.year() / today.month() / day{1}};
    const Microseconds start = time_point_cast<microseconds>(sys_time<microseconds>(monthStart));
    for (std::size_t j = 0; j < levels->size(); ++j) {
        std::int64_t count = 0;
        const Json& level = (*levels)[j];
        if (level.is_array()) {
            for (const Json& joined : level) {
                const Json* created = presentMember(joined, "created_at");
                // An entry without a date text is skipped before parsing, and one whose text
                // cannot be parsed is left out below; neither stops the count.
                if (!created || !created->is_string() || created->get<std::string>().empty())
                    continue;
                const auto at = tryParseServerTime(created->get<std::string>());
                // The bound is inclusive and there is no upper one: with a start of 1 May 00:00, a
                // member who joined at exactly that time counts, and 30 April 23:59 does not.
                if (at && at->wall >= start)
                    ++count;
            }
        }
        // Written for a level that is no list too, so the keys match those of
        // downlineCountsByLevel.
        counts[static_cast<std::int64_t>(j)] = count;
    }
    return counts;
}

} // namespace corvalin::api
