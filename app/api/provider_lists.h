#pragma once

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

// The positions in `orders` that the order filter lets through: every one for "all", else
// those whose "status" equals the filter text exactly.
std::vector<std::size_t> filteredOrderPositions(const Json& orders, const std::string& filter);

// The provider's account-side lists and wallet (devices, orders, wallet), with their initial
// values. The device and order lists mirror the service's change streams; the operations that
// fill the rest live with the account, device, order and wallet operations.
struct AccountLists {
    static constexpr std::int64_t kDefaultDeviceLimit = 10;

    Json devices = Json::array();
    std::optional<std::int64_t> deviceLimit;
    Json orders = Json::array();
    std::string orderStatusFilter = "all";
    std::int64_t walletBalance = 0;
    std::int64_t clearingBalance = 0;
    std::int64_t availableBalance = 0;
    std::string walletId;
    Json walletTransactions = Json::array();

    // `orders` itself for "all", else the orders whose "status" equals the filter.
    Json filteredOrders() const;
};

// The provider's referral, notice and legal-document state, with its initial values.
struct CommunityState {
    std::string referralCode;
    Json referralRecords = Json::array(); // no operation fills it
    Json downlineData = Json::object();
    Json commissionStats = Json::object();
    Json commissionHistory = Json::array();
    std::int64_t referralTier = 1;
    Json notices = Json::array();
    std::int64_t unreadNoticeCount = 0;
    bool noticesLoading = false;
    Json legalDocuments = Json::array();
};

} // namespace corvalin::api
