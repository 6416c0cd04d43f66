#include "api/catalog_rules.h"

#include "api/json_reading.h"
#include "backend/cache_store.h"
#include "platform/ascii_text.h"
#include "platform/coroutines.h"
#include "platform/logging.h"

#include <cmath>
#include <stdexcept>

namespace corvalin::api {

namespace {

// The rule map inside a rule answer's data: its "rule" map, else the data itself.
const Json& ruleOf(const Json& data) {
    const Json* rule = presentMember(data, "rule");
    return rule && rule->is_object() ? *rule : data;
}

std::vector<double> numbersOf(const Json& list, const char* what) {
    if (!list.is_array())
        throw std::runtime_error(std::string(what) + " is not a list");
    std::vector<double> out;
    for (const Json& entry : list) {
        if (!entry.is_number())
            throw std::runtime_error(std::string(what) + " holds a " + kindName(entry));
        out.push_back(entry.get<double>());
    }
    return out;
}

std::int64_t percent(double rate) {
    return std::llround(rate * 100.0);
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? "\n" : "") + texts[i];
    return out;
}

} // namespace

// --- pure pieces ---------------------------------------------------------------------------

Json extractBonusList(const Json& data) {
    const Json* list = nullptr;
    if (data.is_array()) {
        list = &data;
    } else if (const Json* bonuses = presentMember(data, "bonuses")) {
        if (!bonuses->is_array())
            throw std::runtime_error("bonuses is not a list");
        list = bonuses;
    }
    Json out = Json::array();
    if (!list)
        return out;
    for (const Json& entry : *list)
        out.push_back(entry.is_object() ? entry : Json::object());
    return out;
}

Json buildReferralTiers(const std::vector<double>& rates, const std::vector<std::int64_t>& members,
                        const std::vector<double>& revenues) {
    static const char* const kNames[] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond"};
    Json tiers = Json::array();
    if (rates.empty())
        return tiers;
    Json indirect = Json::array();
    for (std::size_t i = 1; i < rates.size(); ++i)
        indirect.push_back(percent(rates[i]));
    for (std::size_t j = 0; j < rates.size() && j < CatalogRules::kMaxTiers; ++j) {
        Json tier = Json::object();
        tier["name"] = kNames[j];
        tier["direct_commission"] = percent(rates[0]);
        tier["indirect_commission"] = indirect;
        Json threshold = Json::object();
        threshold["member"] = j < members.size() ? members[j] : 0;
        threshold["commission"] =
            j < revenues.size() ? static_cast<std::int64_t>(std::trunc(revenues[j])) : 0;
        tier["threshold"] = std::move(threshold);
        tiers.push_back(std::move(tier));
    }
    return tiers;
}

std::vector<std::string> parseReferralDomains(const Json& rule) {
    std::vector<std::string> out;
    const Json* list = presentMember(rule, "referral_short_domains");
    if (!list || !list->is_array())
        return out;
    for (const Json& entry : *list) {
        const Json* value = &entry;
        if (entry.is_object()) {
            value = presentMember(entry, "domain");
            if (!value)
                continue;
        }
        if (!value->is_string())
            continue;
        std::string text = platform::trimmed(value->get<std::string>());
        if (!text.empty())
            out.push_back(std::move(text));
    }
    return out;
}

std::optional<std::int64_t> CatalogRules::commissionRatePercent() const {
    if (commissionRates_.empty())
        return std::nullopt;
    return percent(commissionRates_.front());
}

void CatalogRules::clearCatalog() {
    products_ = Json::array();
    bonuses_ = Json::array();
    referralTiers_ = Json::array();
    commissionRates_.clear();
    serviceRules_ = Json::object();
    serverCountOffset_ = kDefaultServerCountOffset;
}

// --- bonuses and the catalog -----------------------------------------------------------------

QCoro::Task<> CatalogRules::loadBonuses(bool /*force*/) {
    bonusesLoading_ = true;
    core_.notify();
    try {
        ResultMap answer = co_await core_.services().getBonuses();
        const Json& data = resultData(answer);
        if (resultCode(answer) != 0 || data.is_null()) {
            bonuses_ = Json::array();
        } else {
            bonuses_ = extractBonusList(data);
            backend::CacheStore* store = core_.cacheStore();
            // Only the public list is kept: a user's own offers are not shown to the next one.
            if (store && !bonuses_.empty() && !core_.isSignedIn())
                store->saveBonuses(bonuses_);
        }
    } catch (...) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error loading bonuses: ", currentErrorText());
        bonuses_ = Json::array();
    }
    bonusesLoading_ = false;
    core_.notify();
}

QCoro::Task<> CatalogRules::loadProducts() {
    try {
        ResultMap answer = co_await core_.services().getShopProducts();
        if (resultCode(answer) != 0)
            co_return;
        const Json& data = resultData(answer);
        Json list = Json::array();
        if (data.is_array()) {
            for (const Json& entry : data)
                list.push_back(entry.is_object() ? entry : Json::object());
        }
        products_ = list;
        if (backend::CacheStore* store = core_.cacheStore(); store && !products_.empty())
            store->saveProducts(products_);
        core_.notify();
    } catch (...) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error loading products: ", currentErrorText());
    }
}

QCoro::Task<> CatalogRules::loadCatalogBonuses() {
    try {
        ResultMap answer = co_await core_.services().getBonuses();
        const Json& data = resultData(answer);
        if (resultCode(answer) != 0 || data.is_null())
            co_return;
        bonuses_ = extractBonusList(data);
        if (backend::CacheStore* store = core_.cacheStore(); store && !bonuses_.empty())
            store->saveBonuses(bonuses_);
        core_.notify();
    } catch (...) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error loading bonuses: ", currentErrorText());
    }
}

QCoro::Task<> CatalogRules::loadCatalog(bool force) {
    if (auto running = catalogLoad_) {
        co_await running->wait();
        if (!force)
            co_return;
    }
    const auto now = core_.timers().wallNow();
    if (!force && catalogLoadedAt_ && now - *catalogLoadedAt_ < kCatalogWindow)
        co_return;
    auto load = std::make_shared<platform::OneShot<bool>>();
    catalogLoad_ = load;
    auto products = loadProducts();
    auto bonuses = loadCatalogBonuses();
    co_await std::move(products);
    co_await std::move(bonuses);
    catalogLoadedAt_ = core_.timers().wallNow();
    if (catalogLoad_ == load)
        catalogLoad_.reset();
    load->complete(true);
}

QCoro::Task<> CatalogRules::refreshCatalog() {
    bool shown = false;
    bool needProducts = false;
    bool needBonuses = false;
    backend::CacheStore* store = core_.cacheStore();
    if (!products_.empty()) {
        shown = true;
    } else if (store && store->products() && store->products()->is_array() &&
               !store->products()->empty()) {
        products_ = *store->products();
        core_.notify();
        shown = true;
    } else {
        needProducts = true;
    }
    if (!bonuses_.empty()) {
        shown = true;
    } else if (store && store->bonuses() && store->bonuses()->is_array() &&
               !store->bonuses()->empty()) {
        bonuses_ = *store->bonuses();
        core_.notify();
        shown = true;
    } else {
        needBonuses = true;
    }
    if (needProducts || needBonuses) {
        std::optional<QCoro::Task<>> productLoad, bonusLoad;
        if (needProducts)
            productLoad.emplace(loadProducts());
        if (needBonuses)
            bonusLoad.emplace(loadCatalogBonuses());
        if (productLoad)
            co_await std::move(*productLoad);
        if (bonusLoad)
            co_await std::move(*bonusLoad);
    }
    if (!shown)
        co_return;
    bool hasTwoYearProduct = false;
    for (const Json& product : products_) {
        const Json* period = presentMember(product, "period");
        if (period && period->is_number() && period->get<double>() == 730)
            hasTwoYearProduct = true;
    }
    // A catalog without the two-year offer is incomplete: wait for the fresh one.
    if (!products_.empty() && !hasTwoYearProduct)
        co_await loadCatalog(false);
    else
        platform::launch(core_.owner(), loadCatalog(false));
}

QCoro::Task<bool> CatalogRules::claimBonus(std::string name) {
    if (!core_.isSignedIn())
        co_return false;
    bool accepted = false;
    try {
        ResultMap answer = co_await core_.services().claimBonus(name);
        accepted = resultCode(answer) == 0;
    } catch (...) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error claiming bonus: ", currentErrorText());
    }
    co_await loadBonuses();
    co_await membership_.refreshMembership();
    co_return accepted;
}

// --- rules ---------------------------------------------------------------------------------------

QCoro::Task<> CatalogRules::loadServiceRules() {
    try {
        co_await core_.services().getRule();
    } catch (...) {
    }
}

void CatalogRules::applyCachedReferralRules(const Json& rules) {
    const Json* rewards = presentMember(rules, "rewards");
    referralTiers_ = rewards && rewards->is_array() ? *rewards : Json::array();
    const Json* payout = presentMember(rules, "payout");
    serviceRules_ = payout && payout->is_object() ? *payout : Json::object();
    commissionRates_.clear();
    if (const Json* rates = presentMember(rules, "first_commission_rates");
        rates && rates->is_array()) {
        for (const Json& rate : *rates) {
            if (rate.is_number())
                commissionRates_.push_back(rate.get<double>());
        }
    }
    const Json* offset = presentMember(rules, "server_count_offset");
    serverCountOffset_ = offset && offset->is_number()
                             ? static_cast<std::int64_t>(std::trunc(offset->get<double>()))
                             : kDefaultServerCountOffset;
}

QCoro::Task<bool> CatalogRules::fetchReferralRules() {
    ResultMap answer = co_await core_.services().getRule();
    const Json& data = resultData(answer);
    if (resultCode(answer) != 0 || data.is_null())
        co_return false;
    const Json& rule = ruleOf(data);
    for (const char* key :
         {"default_commission_rates", "referral_requirements", "revenue_requirements"}) {
        if (!presentMember(rule, key))
            throw std::runtime_error(std::string("API missing: ") + key);
    }
    const std::vector<double> rates = numbersOf(rule["default_commission_rates"], "rates");
    std::vector<std::int64_t> members;
    const Json& requirements = rule["referral_requirements"];
    if (!requirements.is_array())
        throw std::runtime_error("referral_requirements is not a list");
    for (const Json& entry : requirements)
        members.push_back(integerOf(entry, "referral requirement"));
    const std::vector<double> revenues = numbersOf(rule["revenue_requirements"], "revenues");

    const Json* first = presentMember(rule, "first_commission_rates");
    commissionRates_ = first && first->is_array() ? numbersOf(*first, "first rates") : rates;

    Json payout = Json::object();
    const Json* minimum = presentMember(rule, "min_withdraw_config");
    payout["min_withdraw_config"] = minimum ? *minimum : Json(50000);
    const Json* fee = presentMember(rule, "withdrawal_fee_config");
    payout["withdrawal_fee_config"] = fee ? *fee : Json(200);
    const Json* rateFees = presentMember(rule, "rate_fee_config");
    payout["rate_fee_config"] = rateFees && rateFees->is_object() ? *rateFees : Json::object();
    Json currencies = Json::array();
    if (const Json* listed = presentMember(rule, "supported_currencies");
        listed && listed->is_array()) {
        for (const Json& entry : *listed)
            currencies.push_back(textForm(entry));
    } else {
        currencies = Json::array({"HKD", "AUD", "CNY"});
    }
    payout["supported_currencies"] = std::move(currencies);
    serviceRules_ = std::move(payout);

    const Json* offset = presentMember(rule, "server_count_per_region_offset");
    serverCountOffset_ = offset && offset->is_number()
                             ? static_cast<std::int64_t>(std::trunc(offset->get<double>()))
                             : kDefaultServerCountOffset;
    referralTiers_ = buildReferralTiers(rates, members, revenues);

    if (backend::CacheStore* store = core_.cacheStore(); store && !referralTiers_.empty()) {
        Json cached = Json::object();
        cached["rewards"] = referralTiers_;
        cached["payout"] = serviceRules_;
        cached["first_commission_rates"] = commissionRates_;
        cached["server_count_offset"] = serverCountOffset_;
        store->saveReferralRules(cached);
    }
    co_return true;
}

QCoro::Task<> CatalogRules::loadReferralRules() {
    backend::CacheStore* store = core_.cacheStore();
    if (store && store->referralRules() && store->referralRules()->is_object()) {
        applyCachedReferralRules(*store->referralRules());
    } else {
        backend::ApiResult<bool> result = co_await backend::callWithTimeout<bool>(
            fetchReferralRules(), {}, false, core_.timers());
        if (!result.ok)
            core_.setLastError(result.error);
    }
    ResultMap stats = co_await core_.services().getCommissionStatsResult(false);
    if (resultCode(stats) == 0 && !resultData(stats).is_null())
        commissionStats_ = resultData(stats);
    core_.notify();
}

QCoro::Task<> CatalogRules::loadReferralDomains() {
    try {
        ResultMap answer = co_await core_.services().getRule();
        const Json& data = resultData(answer);
        if (resultCode(answer) != 0 || data.is_null())
            co_return;
        std::vector<std::string> domains = parseReferralDomains(ruleOf(data));
        if (joined(domains) != joined(referralDomains_)) {
            referralDomains_ = std::move(domains);
            core_.notify();
        }
    } catch (...) {
    }
}

} // namespace corvalin::api
