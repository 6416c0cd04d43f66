#pragma once

#include "platform/privileges.h"
#include "platform_thread.h"
#include "tunnel_service_link.h"

#include <corvalin/tunnel_protocol.h>

#include <engine/channels.h>
#include <engine/messenger.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace corvalin::host {

// The names live in the shared protocol header; these spellings stay for the host's callers.
inline constexpr const char* kCoreChannelName = tunnel_protocol::kCoreChannel;
inline constexpr const char* kStatusChannelName = tunnel_protocol::kStatusChannel;

// The app's way to the tunnel: the core method channel (permissions and elevation, tunnel
// start and stop, status, the debug-log path and the rule-set folder) and the status event
// channel, both on a platform thread of their own. The tunnel itself runs in the tunnel
// service (service/tunnel_service.h), reached through the link: the window never holds or
// asks for raised rights itself. "checkKwtPermission" is true when this process or the
// service has the rights, "requestKwtPermission" starts the service through the prompt, and
// a start with no service running starts one with the window's own rights when that is all
// a prompt could give (the window holds the rights, or no prompt exists).
//
// Threads: every reply and status event is sent on the platform thread, which alone touches
// the channels and the sink. Starts and permission checks run on detached workers that hand
// their results back to it; a worker that outlives the bridge keeps only what it shares with
// it (the link, the hand-over to the platform thread), never the bridge itself, and its
// result is dropped. Status changes reach the app in the order made, and those of a start or
// stop before its reply.
class TunnelChannelBridge {
public:
    // `privileges` must outlive every worker (the process-wide instance does).
    explicit TunnelChannelBridge(
        std::shared_ptr<TunnelServiceLink> link = makeProcessTunnelServiceLink(),
        platform::Privileges& privileges = platform::processPrivileges());
    // Shuts down first when that has not happened yet, then closes the link: the service stops
    // what still runs and ends.
    ~TunnelChannelBridge();
    TunnelChannelBridge(const TunnelChannelBridge&) = delete;
    TunnelChannelBridge& operator=(const TunnelChannelBridge&) = delete;

    // Creates the core and status channels on the messenger (from any thread but the
    // platform thread; returns when they are in place).
    void registerChannels(engine::BinaryMessenger& messenger);

    // Stops the tunnel (waiting for a start in progress), then releases the sink and both
    // channels. Results and events still on their way are discarded; nothing is sent after
    // this returns. Called once from the window's destruction, not from the platform thread.
    void shutdownBridge();

private:
    struct Shared;

    void handleCoreCall(const engine::MethodCall& call, engine::MethodReply reply);
    void replyStatus(engine::MethodReply reply);
    void handleStartKwt(const engine::Value& argument, engine::MethodReply reply);
    void handleStopKwt(engine::MethodReply reply);
    void replyLogFilePath(engine::MethodReply reply);
    void replyRuleSetDir(engine::MethodReply reply);

    // Keeps the reply on the platform thread and runs `work` on a detached worker; the
    // worker's result becomes the reply.
    using WorkerResult = engine::MethodResult;
    void runOnWorker(engine::MethodReply reply,
                     std::function<void(std::function<void(WorkerResult)> finish)> work);
    void finishReply(std::uint64_t id, const WorkerResult& result);
    // Sends `result` from the platform thread's queue, after the status events posted so far.
    void replyAfterEvents(engine::MethodReply reply, WorkerResult result);

    std::optional<engine::MethodError> onStatusListen(const engine::Value& argument,
                                                      std::unique_ptr<engine::EventSink> sink);
    std::optional<engine::MethodError> onStatusCancel(const engine::Value& argument);
    // The link's status callback (on the service connection's reading thread); see Shared.
    static void onServiceStatus(const std::shared_ptr<Shared>& shared, TunnelChannelBridge* self,
                                const std::string& status);
    void sendStatusEvent(const std::string& status, std::uint64_t sequence);

    PlatformThread platformThread_;
    std::shared_ptr<Shared> shared_;
    platform::Privileges& privileges_;

    // Platform thread only.
    std::unique_ptr<engine::MethodChannel> coreChannel_;
    std::unique_ptr<engine::EventChannel> statusChannel_;
    std::unique_ptr<engine::EventSink> sink_;
    std::uint64_t sinkSequence_ = 0; // status changes up to this one went to the sink at listen
    std::map<std::uint64_t, engine::MethodReply> pendingReplies_;
    std::uint64_t nextReplyId_ = 1;

    // Shared with workers that may outlive the bridge.
    std::shared_ptr<TunnelServiceLink> link_;
};

} // namespace corvalin::host
