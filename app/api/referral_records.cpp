#include "api/referral_records.h"

#include "backend/api_errors.h"

namespace corvalin::api {

AffiliateInfo AffiliateInfo::fromJson(const Json& json) {
    const MemberReader r(json, "AffiliateInfo");
    for (const char* key :
         {"id", "code", "tier", "total_count", "total_commission", "status", "created_at"}) {
        if (!r.has(key))
            throw backend::AppException(std::string("API missing required field: ") + key);
    }
    AffiliateInfo info;
    info.id = r.integer("id");
    info.code = r.text("code");
    info.tier = r.integer("tier");
    info.totalCount = r.integer("total_count");
    info.totalCommission = r.money("total_commission");
    info.status = r.text("status");
    info.createdAt = parseServerTime(r.optionalText("created_at"));
    return info;
}

Json AffiliateInfo::toJson() const {
    return Json{{"id", id},
                {"code", code},
                {"tier", tier},
                {"total_count", totalCount},
                {"total_commission", totalCommission},
                {"status", status},
                {"created_at", writeTime(createdAt)}};
}

ReferralMember ReferralMember::fromJson(const Json& json) {
    const MemberReader r(json, "ReferralMember");
    ReferralMember member;
    member.id = r.integer("id");
    member.code = r.text("code");
    member.userId = r.textForm("user_id");
    member.referrerId = r.optionalTextForm("referrer_id");
    member.count = r.integer("count");
    member.commission = r.money("commission");
    member.status = r.text("status", "active");
    member.createdAt = parseServerTime(r.optionalTextForm("created_at"));
    member.updatedAt = parseServerTime(r.optionalTextForm("updated_at"));
    return member;
}

Json ReferralMember::toJson() const {
    Json json{{"id", id}, {"code", code}, {"user_id", userId}};
    if (referrerId)
        json["referrer_id"] = *referrerId;
    json["count"] = count;
    json["commission"] = commission;
    json["status"] = status;
    json["created_at"] = writeTime(createdAt);
    json["updated_at"] = writeTime(updatedAt);
    return json;
}

DownlineTree DownlineTree::fromJson(const Json& json) {
    const MemberReader r(json, "DownlineTree");
    DownlineTree tree;
    if (const Json* levels = r.array("downline")) {
        for (const Json& level : *levels) {
            auto& members = tree.downline.emplace_back();
            if (level.is_null())
                continue;
            if (!level.is_array()) {
                throw backend::AppException("DownlineTree level must be an array, not " +
                                            kindName(level));
            }
            for (const Json& entry : level)
                members.push_back(ReferralMember::fromJson(entry));
        }
    }
    tree.levels = r.integer("levels");
    return tree;
}

Json DownlineTree::toJson() const {
    Json levelsJson = Json::array();
    for (const auto& level : downline) {
        Json members = Json::array();
        for (const auto& member : level)
            members.push_back(member.toJson());
        levelsJson.push_back(std::move(members));
    }
    return Json{{"levels", levels}, {"downline", std::move(levelsJson)}};
}

Json DownlineRequest::toJson() const {
    Json json = Json::object();
    if (depth)
        json["depth"] = *depth;
    return json;
}

Commission Commission::fromJson(const Json& json) {
    const MemberReader r(json, "Commission");
    return Commission{r.integer("id"),       r.integer("aff_id"),
                      r.integer("src_id"),   r.money("amount"),
                      r.integer("distance"), parseServerTime(r.optionalTextForm("created_at"))};
}

Json Commission::toJson() const {
    return Json{{"id", id},         {"aff_id", affId},      {"src_id", srcId},
                {"amount", amount}, {"distance", distance}, {"created_at", writeTime(createdAt)}};
}

CommissionHistory CommissionHistory::fromJson(const Json& json) {
    const MemberReader r(json, "CommissionHistory");
    CommissionHistory history;
    if (const Json* commissions = r.array("commissions")) {
        for (const Json& entry : *commissions)
            history.commissions.push_back(Commission::fromJson(entry));
    }
    history.total = r.integer("total");
    return history;
}

Json CommissionHistory::toJson() const {
    Json commissionsJson = Json::array();
    for (const auto& commission : commissions)
        commissionsJson.push_back(commission.toJson());
    return Json{{"total", total}, {"commissions", std::move(commissionsJson)}};
}

CommissionStats CommissionStats::fromJson(const Json& json) {
    const MemberReader r(json, "CommissionStats");
    CommissionStats stats;
    stats.totalEarned = r.money("total_earned");
    stats.thisMonth = r.money("this_month");
    stats.totalCount = r.integer("total_count");
    stats.totalCommission = r.money("total_commission");
    if (const Json* byDistance = r.object("by_distance")) {
        for (const auto& [key, value] : byDistance->items()) {
            const auto distance = parseDecimalInteger(key);
            if (!distance)
                throw backend::FormatException("Invalid commission distance " + key);
            const auto count =
                value.is_null() ? 0 : integerOf(value, "CommissionStats count of distance " + key);
            stats.byDistance.emplace_back(*distance, count);
        }
    }
    return stats;
}

Json CommissionStats::toJson() const {
    Json byDistanceJson = Json::object();
    for (const auto& [distance, count] : byDistance)
        byDistanceJson[std::to_string(distance)] = count;
    return Json{{"total_earned", totalEarned},
                {"this_month", thisMonth},
                {"total_count", totalCount},
                {"total_commission", totalCommission},
                {"by_distance", std::move(byDistanceJson)}};
}

} // namespace corvalin::api
