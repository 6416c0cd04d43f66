#pragma once

#include "platform/async_broadcast.h"

#include <corvalin/tunnel_protocol.h>
#include <engine/channels.h>
#include <engine/messenger.h>

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <optional>
#include <string>

namespace corvalin::connection {

// The channel names come from the protocol header the host uses as well.
inline constexpr const char* kCoreChannelName = tunnel_protocol::kCoreChannel;
inline constexpr const char* kStatusChannelName = tunnel_protocol::kStatusChannel;

// Tunnel status texts as the host sends them, and the app's own "INVALID".
namespace tunnel_status {
using tunnel_protocol::status::kStarted;
using tunnel_protocol::status::kStarting;
using tunnel_protocol::status::kStopped;
using tunnel_protocol::status::kStopping;
inline constexpr const char* kInvalid = "INVALID";
} // namespace tunnel_status

// Waits of the bridge that decide behaviour; tests shorten them.
struct KwtBridgeTimings {
    std::chrono::milliseconds resubscribeDelay{300};
};

// The app's only access to the host's tunnel service, over the core method channel and the
// status event channel. Every operation turns the host's answer into a plain result and never
// fails: a null answer, an error reply, a missing handler or an exception on the way becomes
// the operation's fixed default. The host's status events become a broadcast of status texts.
// Lives on the UI thread, for the life of the process.
class KwtBridge : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxResubscriptions = 10;
    static constexpr const char* kSplitGroupTag = "DomesticSplit";

    using StatusStream = platform::AsyncBroadcast<std::string>::View;
    using StatusSubscription = platform::AsyncBroadcast<std::string>::Subscription;

    // Subscribes to the status channel at once.
    explicit KwtBridge(engine::BinaryMessenger& messenger, KwtBridgeTimings timings = {},
                       QObject* parent = nullptr);
    ~KwtBridge() override;

    QCoro::Task<bool> checkKwtPermission();   // false on null or failure
    QCoro::Task<bool> requestKwtPermission(); // false on null or failure
    // Whether the system would prompt for elevation: a null answer and any failure count as
    // true, as a prompting system is the usual case.
    QCoro::Task<bool> isUACEnabled();
    // Decodes the encoded configuration (base64 of UTF-8 JSON) and hands the JSON text to the
    // host. False on null or failure; false without asking the host when it does not decode.
    QCoro::Task<bool> startKwt(std::string encodedConfig);
    QCoro::Task<bool> stopKwt();                               // false on null or failure
    QCoro::Task<std::string> getKwtStatus();                   // "STOPPED" on null or failure
    QCoro::Task<bool> selectOutbound(std::string outboundTag); // false on null or failure
    QCoro::Task<std::optional<std::string>> getLogFilePath();  // none on null or failure
    QCoro::Task<std::optional<std::string>> getRuleSetDir();   // none on null or failure

    // The status texts in the order the host sends them, from the moment of listening on.
    // Carries no errors.
    StatusStream statusStream() const { return statuses_.view(); }
    // Ends the broadcast for every listener; the channel subscription stays.
    void closeStatusStream();

    int resubscriptionCount() const { return resubscriptions_; }

private:
    QCoro::Task<engine::MethodResult> invokeCore(std::string method, engine::Value argument = {});
    QCoro::Task<bool> invokeForBool(std::string method, engine::Value argument = {},
                                    bool fallback = false);
    QCoro::Task<std::optional<std::string>> invokeForText(std::string method);

    void subscribeToStatus();
    void onStatusEvent(const engine::Value& event);
    void onStatusError(const engine::MethodError& error);

    KwtBridgeTimings timings_;
    engine::MethodChannel core_;
    engine::EventChannel statusChannel_;
    platform::AsyncBroadcast<std::string> statuses_;
    int resubscriptions_ = 0;
    // Tells the current subscription's callbacks from those of a cancelled one.
    int subscriptionGeneration_ = 0;
};

// The host's rule-set folder, asked of a bridge once and then kept. A failed first answer is
// kept as none. Questions made while the first is still open ask the host as well.
class RuleSetDirCache {
public:
    QCoro::Task<std::optional<std::string>> get(KwtBridge& bridge);

private:
    bool answered_ = false;
    std::optional<std::string> answer_;
};

} // namespace corvalin::connection
