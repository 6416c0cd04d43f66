/*
 * Plain value records for the referral programme's JSON: the user's own standing, the members
 * below them, and the commissions with their statistics. The larger records nest the smaller ones,
 * so a DownlineTree holds ReferralMember lists and a CommissionHistory holds Commission entries.
 * Most convert both ways, while DownlineRequest can only be written to JSON.
 */
#pragma once

#include "api/json_reading.h"
#include "api/time_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvalin::api {

// The user's standing in the referral programme; every member is required.
struct AffiliateInfo {
    std::int64_t id = 0;
    std::string code;
    std::int64_t tier = 0;
    std::int64_t totalCount = 0;
    std::int64_t totalCommission = 0;
    std::string status;
    ServiceTime createdAt;

    static AffiliateInfo fromJson(const Json& json);
    Json toJson() const;
};

struct ReferralMember {
    std::int64_t id = 0;
    std::string code;
    std::string userId;
    std::optional<std::string> referrerId;
    std::int64_t count = 0;
    std::int64_t commission = 0;
    std::string status = "active";
    ServiceTime createdAt, updatedAt;

    static ReferralMember fromJson(const Json& json);
    Json toJson() const;
};

struct DownlineTree {
    // The outer index is the level, so downline[0][2] is the third member of the first level.
    // Nothing here ties levels to downline.size().
    std::vector<std::vector<ReferralMember>> downline; // one list per level
    std::int64_t levels = 0;

    static DownlineTree fromJson(const Json& json);
    Json toJson() const;
};

struct DownlineRequest {
    // None is distinct from a depth of 0.
    std::optional<std::int64_t> depth;
    Json toJson() const;
};

struct Commission {
    std::int64_t id = 0;
    std::int64_t affId = 0;
    std::int64_t srcId = 0;
    std::int64_t amount = 0;
    std::int64_t distance = 0;
    ServiceTime createdAt;

    static Commission fromJson(const Json& json);
    Json toJson() const;
};

struct CommissionHistory {
    std::vector<Commission> commissions;
    std::int64_t total = 0;

    static CommissionHistory fromJson(const Json& json);
    Json toJson() const;
};

struct CommissionStats {
    std::int64_t totalEarned = 0;
    std::int64_t thisMonth = 0;
    std::int64_t totalCount = 0;
    std::int64_t totalCommission = 0;
    // Pairs in a vector keep their order and would admit a repeated distance, which a map would
    // not; finding one distance means scanning.
    std::vector<std::pair<std::int64_t, std::int64_t>> byDistance; // distance -> count, in order

    static CommissionStats fromJson(const Json& json);
    Json toJson() const;
};

} // namespace corvalin::api
