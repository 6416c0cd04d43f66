#include "connection/kwt_bridge.h"

#include "connection/config_text.h"

#include <QTimer>

#include <exception>

namespace corvalin::connection {

using engine::MethodResult;
using engine::Value;
namespace protocol = tunnel_protocol;

namespace {

// Errors that the engine makes itself (an event that does not decode, a channel without a
// stream handler) are no reports of the host's event sink; resubscribing cannot help them.
bool isPlatformError(const engine::MethodError& error) {
    return error.code != "decode_error" && error.code != "no_handler";
}

// Built outside the coroutines: GCC 12 miscompiles braced maps with literal keys there.
Value startArgument(std::string configJson) {
    return Value(engine::Map{{Value(protocol::kConfigKey), Value(std::move(configJson))}});
}

Value selectOutboundArgument(std::string outboundTag) {
    return Value(engine::Map{{Value(protocol::kGroupTagKey), Value(KwtBridge::kSplitGroupTag)},
                             {Value(protocol::kOutboundTagKey), Value(std::move(outboundTag))}});
}

} // namespace

KwtBridge::KwtBridge(engine::BinaryMessenger& messenger, KwtBridgeTimings timings, QObject* parent)
    : QObject(parent), timings_(timings), core_(messenger, kCoreChannelName, this),
      statusChannel_(messenger, kStatusChannelName, this) {
    subscribeToStatus();
}

KwtBridge::~KwtBridge() = default;

QCoro::Task<MethodResult> KwtBridge::invokeCore(std::string method, Value argument) {
    try {
        MethodResult result = co_await core_.invoke(std::move(method), std::move(argument));
        co_return result;
    } catch (const std::exception& error) {
        co_return MethodResult::error("exception", error.what());
    } catch (...) {
        co_return MethodResult::error("exception", "unknown failure");
    }
}

QCoro::Task<bool> KwtBridge::invokeForBool(std::string method, Value argument, bool fallback) {
    const MethodResult result = co_await invokeCore(std::move(method), std::move(argument));
    if (!result.isSuccess())
        co_return fallback;
    // Null, and an answer of another kind, give the fallback as well.
    co_return result.value().toBool().value_or(fallback);
}

QCoro::Task<std::optional<std::string>> KwtBridge::invokeForText(std::string method) {
    const MethodResult result = co_await invokeCore(std::move(method));
    if (!result.isSuccess() || !result.value().text())
        co_return std::nullopt;
    co_return *result.value().text();
}

QCoro::Task<bool> KwtBridge::checkKwtPermission() {
    const bool answer = co_await invokeForBool(protocol::kCheckKwtPermission);
    co_return answer;
}

QCoro::Task<bool> KwtBridge::requestKwtPermission() {
    const bool answer = co_await invokeForBool(protocol::kRequestKwtPermission);
    co_return answer;
}

QCoro::Task<bool> KwtBridge::isUACEnabled() {
    const bool answer = co_await invokeForBool(protocol::kIsUACEnabled, {}, /*fallback=*/true);
    co_return answer;
}

QCoro::Task<bool> KwtBridge::startKwt(std::string encodedConfig) {
    std::optional<std::string> configJson = decodeConfigText(encodedConfig);
    if (!configJson)
        co_return false;
    Value argument = startArgument(std::move(*configJson));
    const bool answer = co_await invokeForBool(protocol::kStartKwt, std::move(argument));
    co_return answer;
}

QCoro::Task<bool> KwtBridge::stopKwt() {
    const bool answer = co_await invokeForBool(protocol::kStopKwt);
    co_return answer;
}

QCoro::Task<std::string> KwtBridge::getKwtStatus() {
    std::optional<std::string> status = co_await invokeForText(protocol::kGetKwtStatus);
    co_return status.value_or(tunnel_status::kStopped);
}

QCoro::Task<bool> KwtBridge::selectOutbound(std::string outboundTag) {
    Value argument = selectOutboundArgument(std::move(outboundTag));
    const bool answer = co_await invokeForBool(protocol::kSelectOutbound, std::move(argument));
    co_return answer;
}

QCoro::Task<std::optional<std::string>> KwtBridge::getLogFilePath() {
    std::optional<std::string> path = co_await invokeForText(protocol::kGetLogFilePath);
    co_return path;
}

QCoro::Task<std::optional<std::string>> KwtBridge::getRuleSetDir() {
    std::optional<std::string> path = co_await invokeForText(protocol::kGetRuleSetDir);
    co_return path;
}

void KwtBridge::closeStatusStream() {
    statuses_.close();
}

void KwtBridge::subscribeToStatus() {
    const int generation = ++subscriptionGeneration_;
    engine::EventChannel::Listener listener;
    listener.onEvent = [this, generation](const Value& event) {
        if (generation == subscriptionGeneration_)
            onStatusEvent(event);
    };
    listener.onError = [this, generation](const engine::MethodError& error) {
        if (generation == subscriptionGeneration_)
            onStatusError(error);
    };
    statusChannel_.listen(Value(), std::move(listener));
}

void KwtBridge::onStatusEvent(const Value& event) {
    // Only {"type": "status", "data": <text>} counts; any other shape changes nothing.
    const Value* type = event.find(protocol::kEventTypeKey);
    if (!type || !type->text() || *type->text() != protocol::kStatusEventType)
        return;
    const Value* data = event.find(protocol::kEventDataKey);
    if (!data || !data->text())
        return;
    statuses_.add(*data->text());
}

void KwtBridge::onStatusError(const engine::MethodError& error) {
    // The count is never reset: a process resubscribes at most ten times.
    if (!isPlatformError(error) || resubscriptions_ >= kMaxResubscriptions) {
        return;
    }
    ++resubscriptions_;
    // Whatever the cancelled subscription still sends is ignored, and until the new one
    // exists no callback is current, so no second resubscription can start meanwhile.
    ++subscriptionGeneration_;
    statusChannel_.cancel();
    QTimer::singleShot(timings_.resubscribeDelay, this, [this] { subscribeToStatus(); });
}

QCoro::Task<std::optional<std::string>> RuleSetDirCache::get(KwtBridge& bridge) {
    if (answered_)
        co_return std::optional<std::string>(answer_); // a copy: `co_return member_` moves it
    std::optional<std::string> answer = co_await bridge.getRuleSetDir();
    answer_ = answer;
    answered_ = true;
    co_return answer;
}

} // namespace corvalin::connection
