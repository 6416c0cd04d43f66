#pragma once

#include "api/json_reading.h"
#include "api/time_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

struct Wallet {
    std::string id;
    std::int64_t balance = 0;
    std::int64_t clearingBalance = 0;
    std::int64_t availableBalance = 0;
    std::optional<ServiceTime> nextAvailableAt;
    std::string currency;
    std::string status;

    static Wallet fromJson(const Json& json);
};

struct WalletTransactions {
    std::vector<Json> transactions; // each kept as the service's object
    std::string walletId;
    std::int64_t balance = 0;
    std::string currency;

    static WalletTransactions fromJson(const Json& json);
};

struct WithdrawalRequest {
    std::optional<std::string> name, account, address, city, post, targetCurrency;
    Json toJson() const;
};

} // namespace corvalin::api
