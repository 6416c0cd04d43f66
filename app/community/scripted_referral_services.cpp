#include "community/scripted_referral_services.h"

#include <algorithm>

namespace corvalin::community {

void ScriptedReferralServices::record(const std::string& call) {
    if (onLoad)
        onLoad(call);
    calls.push_back(call);
    emit changed();
}

int ScriptedReferralServices::callCount(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

LevelCounts ScriptedReferralServices::downlineCountsByLevel() const {
    LevelCounts counts;
    if (!downline.is_object())
        return counts;
    const auto levels = downline.find("downline");
    if (levels == downline.end() || !levels->is_array())
        return counts;
    for (std::size_t i = 0; i < levels->size(); ++i) {
        const Json& level = (*levels)[i];
        counts[static_cast<std::int64_t>(i)] =
            level.is_array() ? static_cast<std::int64_t>(level.size()) : 0;
    }
    return counts;
}

QCoro::Task<> ScriptedReferralServices::loadReferralCode() {
    record("loadReferralCode");
    co_return;
}
QCoro::Task<> ScriptedReferralServices::loadReferralDomains() {
    record("loadReferralDomains");
    co_return;
}
QCoro::Task<> ScriptedReferralServices::loadReferralRules() {
    record("loadReferralRules");
    co_return;
}
QCoro::Task<> ScriptedReferralServices::loadDownline() {
    record("loadDownline");
    co_return;
}
QCoro::Task<> ScriptedReferralServices::loadCommissionHistory(bool forceRefresh) {
    record(forceRefresh ? "loadCommissionHistory(force)" : "loadCommissionHistory");
    co_return;
}
QCoro::Task<bool> ScriptedReferralServices::claimBonus(std::string name) {
    claimed.push_back(name);
    record("claimBonus");
    co_return claimAnswer;
}

namespace {

Json sampleTiers() {
    Json tiers = Json::array();
    const char* names[] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond"};
    const int members[] = {0, 10, 30, 80, 200};
    const int commissions[] = {0, 20000, 100000, 300000, 1000000};
    for (int i = 0; i < 5; ++i) {
        tiers.push_back(
            Json{{"name", names[i]},
                 {"direct_commission", 10},
                 {"indirect_commission", Json::array({5, 3, 2, 1})},
                 {"threshold", Json{{"member", members[i]}, {"commission", commissions[i]}}}});
    }
    return tiers;
}

Json member(std::int64_t commission, std::int64_t count, const char* created) {
    return Json{{"commission", commission}, {"count", count}, {"created_at", created}};
}

} // namespace

void ScriptedReferralServices::fillSample(ScriptedReferralServices& services) {
    services.signedIn = true;
    services.code = "CORV42";
    services.userMap = Json{{"id", 7}, {"email", "member@example.test"}};
    services.tier = 2;
    services.tiers = sampleTiers();
    services.ratePercent = 20;
    services.stats = Json{{"total_earned", 128450},
                          {"this_month", 12990},
                          {"by_distance", Json{{"1", 98000}, {"2", 30450}}}};
    services.history = Json::array();
    const char* dates[] = {"2025-03-05T09:12:00Z", "2025-02-27T18:40:00Z", "2025-02-11T08:05:00Z",
                           "2025-01-30T21:15:00Z", "2025-01-02T10:00:00Z"};
    const std::int64_t amounts[] = {2990, 1500, 990, 4500, 700};
    const std::int64_t levels[] = {1, 2, 1, 3, 7};
    for (int i = 0; i < 5; ++i)
        services.history.push_back(Json{{"id", i + 1},
                                        {"amount", amounts[i]},
                                        {"distance", levels[i]},
                                        {"created_at", dates[i]}});
    services.downline =
        Json{{"downline", Json::array({Json::array({member(42000, 3, "2025-03-02T00:00:00Z"),
                                                    member(18000, 1, "2025-01-12T00:00:00Z"),
                                                    member(9000, 2, "2024-12-01T00:00:00Z")}),
                                       Json::array({member(12500, 1, "2025-03-04T00:00:00Z"),
                                                    member(6000, 0, "2024-11-20T00:00:00Z")}),
                                       Json::array({member(3000, 0, "2025-02-14T00:00:00Z")})})},
             {"levels", 3}};
    services.countsInPeriod = {{0, 1}, {1, 1}};
    services.domains = Json::array({"go.corvalin.test", "alt.corvalin.test"});
    services.bonusList = Json::array({Json{{"name", "refer_bonus"}, {"days", 7}}});
}

void ScriptedReferralServices::fillLarge(ScriptedReferralServices& services, int members,
                                         int records) {
    fillSample(services);
    Json levels =
        Json::array({Json::array(), Json::array(), Json::array(), Json::array(), Json::array()});
    for (int i = 0; i < members; ++i) {
        levels[static_cast<std::size_t>(i % 5)].push_back(
            member((i * 7919) % 100000, i % 9, "2025-03-01T00:00:00Z"));
    }
    services.downline = Json{{"downline", levels}, {"levels", 5}};
    services.history = Json::array();
    for (int i = 0; i < records; ++i)
        services.history.push_back(Json{{"id", i + 1},
                                        {"amount", 100 + (i * 37) % 5000},
                                        {"distance", 1 + i % 5},
                                        {"created_at", "2025-02-11T08:05:00Z"}});
}

} // namespace corvalin::community
