#pragma once

// The app's view of the network connectivity plug-in: the current list of connection kinds
// ("wifi", "ethernet", "mobile", "vpn", "bluetooth", "other", "none") and a stream of such
// lists on change.

#include "platform/async_broadcast.h"
#include "platform/platform_call_error.h"

#include <engine/channels.h>

#include <QObject>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::platform {

using ConnectionKinds = std::vector<std::string>;
using ConnectivityBroadcast = AsyncBroadcast<ConnectionKinds, PlatformCallError>;

class Connectivity {
public:
    struct Listener {
        std::function<void(const ConnectionKinds&)> onKinds;
        std::function<void(const PlatformCallError&)> onError; // optional
    };

    Connectivity();
    virtual ~Connectivity();

    // The current kinds; throws PlatformCallError when the host could not tell.
    virtual QCoro::Task<ConnectionKinds> checkConnectivity() = 0;

    // Follows changes. A listener first gets the current kinds, then each changed list, in
    // order, later on the app's thread. Listeners may subscribe and cancel from inside a
    // delivery. The stream runs while anyone listens.
    ConnectivityBroadcast::Subscription subscribe(Listener listener);

protected:
    void publishKinds(const ConnectionKinds& kinds);
    void publishError(const PlatformCallError& error);
    std::size_t listenerCount() const;
    // The last kinds published, which a late listener gets first.
    const std::optional<ConnectionKinds>& lastKinds() const;

    // Start and stop the underlying stream.
    virtual void startStream() {}
    virtual void stopStream() {}

private:
    QObject context_; // deliveries run on the thread that made this object
    ConnectivityBroadcast broadcast_{ConnectivityBroadcast::Replay::Latest};
};

// Over the host's connectivity channels.
class ChannelConnectivity : public Connectivity {
public:
    ChannelConnectivity(engine::BinaryMessenger& messenger, QObject* context);
    ~ChannelConnectivity() override;

    QCoro::Task<ConnectionKinds> checkConnectivity() override;

private:
    void startStream() override;
    void stopStream() override;

    engine::MethodChannel method_;
    engine::EventChannel events_;
};

// For tests: answers what it was told and publishes changes on request.
class FakeConnectivity : public Connectivity {
public:
    explicit FakeConnectivity(ConnectionKinds kinds = {"wifi"});

    QCoro::Task<ConnectionKinds> checkConnectivity() override;

    void setKinds(ConnectionKinds kinds) { kinds_ = std::move(kinds); }
    // Makes checks fail with this message until cleared.
    void setCheckFailure(std::optional<std::string> message) { failure_ = std::move(message); }
    void emitKinds(const ConnectionKinds& kinds) { publishKinds(kinds); }
    void emitError(const std::string& message);

    int checkCount() const { return checks_; }
    bool streaming() const { return streaming_; }
    std::size_t subscribers() const { return listenerCount(); }

private:
    void startStream() override;
    void stopStream() override { streaming_ = false; }

    ConnectionKinds kinds_;
    std::optional<std::string> failure_;
    int checks_ = 0;
    bool streaming_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Reads a channel value as a list of connection kinds; none when it is no list of texts.
std::optional<ConnectionKinds> connectionKindsFromValue(const engine::Value& value);

} // namespace corvalin::platform
