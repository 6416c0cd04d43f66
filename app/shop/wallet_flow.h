#pragma once

// The wallet's steps that talk to the service, without widgets: the reload of the wallet and
// the payout rules, the checks before the withdrawal sheet opens, and the withdrawal request.
// Screens show what these answer.

#include "api/wallet_records.h"
#include "platform/json.h"
#include "platform/timers.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace corvalin::shop {

class WalletSupply;

// Reloads the wallet and the payout rules at once, each under the 30-second limit, and shows
// nothing; failures leave the figures as they were. Nothing without a session.
QCoro::Task<> loadWalletAndRules(QPointer<WalletSupply> supply, platform::Timers& timers);

enum class WithdrawalStart {
    notSignedIn,      // no supply or no session
    rulesUnavailable, // no payout rules after one load
    belowMinimum,     // the available balance is under the minimum
    open,             // the sheet may open with `rules`
    abandoned,        // the place went away while the rules loaded
};

struct WithdrawalStartOutcome {
    WithdrawalStart step = WithdrawalStart::notSignedIn;
    Json rules;
    std::int64_t minimum = 0;
};

// Checks the session, loads the payout rules once when none are held, and compares the
// available balance with the minimum.
QCoro::Task<WithdrawalStartOutcome> prepareWithdrawal(QPointer<WalletSupply> supply,
                                                      std::int64_t available,
                                                      QPointer<QObject> place,
                                                      platform::Timers& timers);

enum class WithdrawalSend {
    serviceUnavailable, // no supply
    notSignedIn,        // no token
    accepted,           // code 0
    refused,            // another code: `message` is the service's, when it gave one
    failed,             // time-out or failure: `message` is its user text
};

struct WithdrawalSendOutcome {
    WithdrawalSend step = WithdrawalSend::failed;
    std::optional<std::string> message;
};

// Sends the withdrawal once under the 30-second limit and shows nothing: the sheet says how it
// went while it is still open.
QCoro::Task<WithdrawalSendOutcome> sendWithdrawal(QPointer<WalletSupply> supply,
                                                  api::WithdrawalRequest request,
                                                  platform::Timers& timers);

} // namespace corvalin::shop
