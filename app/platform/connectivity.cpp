#include "platform/connectivity.h"

#include "plugins/channel_names.h"

#include <QTimer>

namespace corvalin::platform {

struct Connectivity::Listeners {
    std::map<int, Listener> byId;
    int nextId = 0;
    std::optional<ConnectionKinds> last;
    Connectivity* owner = nullptr;
};

Connectivity::Connectivity() : listeners_(std::make_shared<Listeners>()) {
    listeners_->owner = this;
}

Connectivity::~Connectivity() {
    listeners_->owner = nullptr;
}

Subscription Connectivity::subscribe(Listener listener) {
    const int id = listeners_->nextId++;
    const bool first = listeners_->byId.empty();
    listeners_->byId.emplace(id, std::move(listener));
    if (first) {
        startStream();
    } else if (listeners_->last) {
        // The stream is already running: give the newcomer the current kinds as it would
        // have got them from a fresh stream.
        std::weak_ptr<Listeners> weak = listeners_;
        QTimer::singleShot(0, [weak, id, kinds = *listeners_->last] {
            if (auto state = weak.lock()) {
                auto it = state->byId.find(id);
                if (it != state->byId.end() && it->second.onKinds)
                    it->second.onKinds(kinds);
            }
        });
    }
    std::weak_ptr<Listeners> weak = listeners_;
    return Subscription([weak, id] {
        auto state = weak.lock();
        if (!state || state->byId.erase(id) == 0)
            return;
        if (state->byId.empty()) {
            state->last.reset();
            if (state->owner)
                state->owner->stopStream();
        }
    });
}

void Connectivity::publishKinds(const ConnectionKinds& kinds) {
    listeners_->last = kinds;
    // Copy first: a listener may subscribe or cancel while we deliver.
    const auto listeners = listeners_->byId;
    for (const auto& [id, listener] : listeners) {
        if (listeners_->byId.count(id) && listener.onKinds)
            listener.onKinds(kinds);
    }
}

void Connectivity::publishError(const PlatformCallError& error) {
    const auto listeners = listeners_->byId;
    for (const auto& [id, listener] : listeners) {
        if (listeners_->byId.count(id) && listener.onError)
            listener.onError(error);
    }
}

std::size_t Connectivity::listenerCount() const {
    return listeners_->byId.size();
}

const std::optional<ConnectionKinds>& Connectivity::lastKinds() const {
    return listeners_->last;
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
