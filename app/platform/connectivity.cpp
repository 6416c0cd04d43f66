#include "platform/connectivity.h"

#include "plugins/channel_names.h"

#include <QTimer>

#include <utility>

namespace corvalin::platform {

Connectivity::Connectivity() {
    broadcast_.setActivityHook([this](bool active) {
        if (active) {
            startStream();
        } else {
            broadcast_.forgetLatest(); // a new stream starts with the kinds it finds
            stopStream();
        }
    });
}

Connectivity::~Connectivity() {
    broadcast_.setActivityHook({});
}

ConnectivityBroadcast::Subscription Connectivity::subscribe(Listener listener) {
    return broadcast_.view().listen(&context_,
                                    {std::move(listener.onKinds), {}, std::move(listener.onError)});
}

void Connectivity::publishKinds(const ConnectionKinds& kinds) {
    if (listenerCount() == 0)
        return; // no stream runs; the next one starts with what it finds
    broadcast_.add(kinds);
}

void Connectivity::publishError(const PlatformCallError& error) {
    broadcast_.addError(error);
}

std::size_t Connectivity::listenerCount() const {
    return broadcast_.listenerCount();
}

const std::optional<ConnectionKinds>& Connectivity::lastKinds() const {
    return broadcast_.latest();
}

std::optional<ConnectionKinds> connectionKindsFromValue(const engine::Value& value) {
    const engine::List* list = value.list();
    if (!list)
        return std::nullopt;
    ConnectionKinds kinds;
    for (const auto& item : *list) {
        if (!item.text())
            return std::nullopt;
        kinds.push_back(*item.text());
    }
    return kinds;
}

ChannelConnectivity::ChannelConnectivity(engine::BinaryMessenger& messenger, QObject* context)
    : method_(messenger, plugins::kConnectivityChannel, context),
      events_(messenger, plugins::kConnectivityChangesChannel, context) {}

ChannelConnectivity::~ChannelConnectivity() {
    if (listenerCount() > 0)
        events_.cancel();
}

QCoro::Task<ConnectionKinds> ChannelConnectivity::checkConnectivity() {
    const auto result = co_await method_.invoke(plugins::kConnectivityCheck);
    const auto kinds =
        connectionKindsFromValue(successValueOf(result, plugins::kConnectivityCheck));
    if (!kinds)
        throw PlatformCallError(kUnexpectedAnswer,
                                "the connectivity check answered no list of kinds");
    co_return *kinds;
}

void ChannelConnectivity::startStream() {
    events_.listen(
        {}, engine::EventChannel::Listener{
                [this](const engine::Value& event) {
                    if (auto kinds = connectionKindsFromValue(event)) {
                        publishKinds(*kinds);
                    } else {
                        publishError(PlatformCallError(
                            kUnexpectedAnswer, "a connectivity event held no list of kinds"));
                    }
                },
                [this](const engine::MethodError& error) {
                    publishError(PlatformCallError(error.code, error.message));
                },
                {}});
}

void ChannelConnectivity::stopStream() {
    events_.cancel();
}

FakeConnectivity::FakeConnectivity(ConnectionKinds kinds) : kinds_(std::move(kinds)) {}

QCoro::Task<ConnectionKinds> FakeConnectivity::checkConnectivity() {
    ++checks_;
    if (failure_)
        throw PlatformCallError(plugins::kConnectivityCheckFailed, *failure_);
    // A copy: GCC 12 moves from a member named in co_return, which emptied the fake.
    ConnectionKinds kinds = kinds_;
    co_return kinds;
}

void FakeConnectivity::emitError(const std::string& message) {
    publishError(PlatformCallError(plugins::kConnectivityCheckFailed, message));
}

void FakeConnectivity::startStream() {
    streaming_ = true;
    // Like the host: a new stream starts with the current kinds.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired() || !streaming_)
            return;
        if (failure_) {
            emitError(*failure_);
        } else {
            publishKinds(kinds_);
        }
    });
}

} // namespace corvalin::platform
