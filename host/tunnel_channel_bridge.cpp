#include "tunnel_channel_bridge.h"

#include "console_lines.h"
#include "debug_log.h"
#include "host_folders.h"

#include <thread>
#include <utility>

namespace corvalin::host {

using engine::MethodResult;
using engine::Value;

namespace {

namespace protocol = tunnel_protocol;
using protocol::status::kStopped;

Value statusEvent(const std::string& status) {
    return Value(engine::Map{{Value(protocol::kEventTypeKey), Value(protocol::kStatusEventType)},
                             {Value(protocol::kEventDataKey), Value(status)}});
}

void sendResult(engine::MethodReply& reply, const MethodResult& result) {
    if (result.isSuccess()) {
        reply.success(result.value());
    } else if (result.isError()) {
        const engine::MethodError& error = result.errorInfo();
        reply.error(error.code, error.message, error.details);
    } else {
        reply.notImplemented();
    }
}

void writeAdminCheckLine(bool admin) {
    writeConsoleLine(std::string("Check permission - Running as admin: ") + (admin ? "Yes" : "No"));
}

} // namespace

// What the bridge shares with its workers and with the link's status callback. It owns
// neither the bridge nor the link, so whoever holds it last may drop it anywhere.
struct TunnelChannelBridge::Shared {
    std::shared_ptr<PlatformPoster> poster;

    // The bridge lock: guards only the last status and its sequence number.
    std::mutex statusLock;
    std::string lastStatus = kStopped;
    std::uint64_t statusSequence = 0;

    // Held by a start worker for its whole start; shutdown takes it to close, so no start
    // begins after shutdown and shutdown waits for one in progress.
    std::mutex startGate;
    bool closed = false;
};

TunnelChannelBridge::TunnelChannelBridge(std::shared_ptr<TunnelServiceLink> link,
                                         platform::Privileges& privileges)
    : shared_(std::make_shared<Shared>()), privileges_(privileges), link_(std::move(link)) {
    shared_->poster = platformThread_.poster();
    link_->setStatusCallback([shared = shared_, self = this](const std::string& status) {
        onServiceStatus(shared, self, status);
    });
}

TunnelChannelBridge::~TunnelChannelBridge() {
    shutdownBridge();
    // The service stops what a worker may still have started and ends.
    link_->close();
}

void TunnelChannelBridge::registerChannels(engine::BinaryMessenger& messenger) {
    platformThread_.runAndWait([this, &messenger] {
        QObject* context = platformThread_.context();
        coreChannel_ =
            std::make_unique<engine::MethodChannel>(messenger, kCoreChannelName, context);
        coreChannel_->setMethodCallHandler(
            [this](const engine::MethodCall& call, engine::MethodReply reply) {
                handleCoreCall(call, std::move(reply));
            });
        statusChannel_ =
            std::make_unique<engine::EventChannel>(messenger, kStatusChannelName, context);
        statusChannel_->setStreamHandler(engine::StreamHandler{
            [this](const Value& argument, std::unique_ptr<engine::EventSink> sink) {
                return onStatusListen(argument, std::move(sink));
            },
            [this](const Value& argument) { return onStatusCancel(argument); }});
    });
}

void TunnelChannelBridge::shutdownBridge() {
    platformThread_.runAndWait([this] {
        {
            std::lock_guard gate(shared_->startGate);
            shared_->closed = true;
        }
        link_->stopTunnel();
        sink_.reset();
        statusChannel_.reset();
        coreChannel_.reset();
    });
    // Drops the status events and worker results still on their way. The replies that never
    // got their result go with the bridge (as empty replies, which the engine's end closes off
    // before they arrive): the app is going away with the window.
    platformThread_.stop();
}

void TunnelChannelBridge::handleCoreCall(const engine::MethodCall& call,
                                         engine::MethodReply reply) {
    const std::string& method = call.method;
    platform::Privileges& privileges = privileges_;
    if (method == protocol::kCheckKwtPermission) {
        // This process's check is computed once, on a worker (the system's answer may take a
        // while); the app asks before every start, and a known answer needs no worker. The
        // service's answer is known here: it came with its welcome.
        if (const std::optional<bool> known = privileges.knownAdminResult()) {
            const bool held = *known || link_->serviceHasRights();
            writeAdminCheckLine(held);
            reply.success(held);
            return;
        }
        runOnWorker(std::move(reply), [&privileges, link = link_](const auto& finish) {
            const bool held = privileges.isRunningAsAdmin() || link->serviceHasRights();
            writeAdminCheckLine(held);
            finish(MethodResult::success(held));
        });
    } else if (method == protocol::kIsUACEnabled) {
        runOnWorker(std::move(reply), [&privileges](const auto& finish) {
            finish(MethodResult::success(privileges.isUacEnabled()));
        });
    } else if (method == protocol::kRequestKwtPermission) {
        writeConsoleLine("Request permission called");
        runOnWorker(std::move(reply), [&privileges, link = link_](const auto& finish) {
            finish(MethodResult::success(privileges.requestElevation(*link)));
        });
    } else if (method == protocol::kStartKwt) {
        handleStartKwt(call.argument, std::move(reply));
    } else if (method == protocol::kStopKwt) {
        handleStopKwt(std::move(reply));
    } else if (method == protocol::kGetKwtStatus) {
        replyStatus(std::move(reply));
    } else if (method == protocol::kGetLogFilePath) {
        replyLogFilePath(std::move(reply));
    } else if (method == protocol::kGetRuleSetDir) {
        replyRuleSetDir(std::move(reply));
    } else {
        reply.notImplemented();
    }
}

void TunnelChannelBridge::replyStatus(engine::MethodReply reply) {
    // The service's own status: it waits for a start or stop in progress.
    reply.success(link_->currentStatus());
}

void TunnelChannelBridge::handleStartKwt(const Value& argument, engine::MethodReply reply) {
    if (!argument.isMap())
        return reply.error(protocol::kInvalidArgs, "Arguments must be a map");
    const Value* config = argument.find(protocol::kConfigKey);
    if (!config)
        return reply.error(protocol::kInvalidConfig, "Configuration is required");
    if (!config->isText())
        return reply.error(protocol::kInvalidConfig, "Configuration must be a string");
    if (link_->currentStatus() != kStopped)
        return reply.error(protocol::kAlreadyRunning, "Service is already running");

    std::string configuration = *config->text();
    writeConsoleLine("Starting Windows service with config (length: " +
                     std::to_string(configuration.size()) + ")");
    platform::Privileges& privileges = privileges_;
    runOnWorker(std::move(reply), [link = link_, shared = shared_, &privileges,
                                   configuration = std::move(configuration)](const auto& finish) {
        bool started = false;
        {
            std::lock_guard gate(shared->startGate);
            if (shared->closed)
                return; // the bridge shut down before this start began
            // Without a service, one is started with the window's own rights when that is
            // all the prompt could give; otherwise only the permission request starts one.
            const bool ownRightsSuffice =
                privileges.isRunningAsAdmin() || !privileges.isUacEnabled();
            if (!link->ensureService(ownRightsSuffice)) {
                finish(MethodResult::error(protocol::kNoService, "Service not initialized"));
                return;
            }
            started = link->startTunnel(configuration);
        }
        // The start's status events were handed to the platform thread before its reply came.
        finish(started ? MethodResult::success(true)
                       : MethodResult::error(protocol::kStartFailed, "Failed to start service"));
    });
}

void TunnelChannelBridge::handleStopKwt(engine::MethodReply reply) {
    if (link_->currentStatus() == kStopped)
        return reply.success(true);
    writeConsoleLine("Stopping Windows service");
    const bool stopped = link_->stopTunnel();
    // The stop's events are already queued for this thread: the reply goes after them.
    replyAfterEvents(std::move(reply), stopped ? MethodResult::success(true)
                                               : MethodResult::error(protocol::kStopFailed,
                                                                     "Failed to stop service"));
}

void TunnelChannelBridge::replyLogFilePath(engine::MethodReply reply) {
    initDebugLog();
    const std::string path = debugLogPath();
    reply.success(path.empty() ? std::string("debug.log") : path);
}

void TunnelChannelBridge::replyRuleSetDir(engine::MethodReply reply) {
    const std::string path = ruleSetFolderPath();
    reply.success(path.empty() ? Value() : Value(path));
}

void TunnelChannelBridge::runOnWorker(engine::MethodReply reply,
                                      std::function<void(std::function<void(WorkerResult)>)> work) {
    const std::uint64_t id = nextReplyId_++;
    pendingReplies_.emplace(id, std::move(reply));
    // The worker never touches the bridge: its result goes through the poster, and the task
    // runs on the platform thread only while the bridge is there.
    std::function<void(WorkerResult)> finish = [poster = shared_->poster, self = this,
                                                id](WorkerResult result) {
        poster->post([self, id, result = std::move(result)] { self->finishReply(id, result); });
    };
    std::thread([work = std::move(work), finish = std::move(finish)] { work(finish); }).detach();
}

void TunnelChannelBridge::replyAfterEvents(engine::MethodReply reply, WorkerResult result) {
    const std::uint64_t id = nextReplyId_++;
    pendingReplies_.emplace(id, std::move(reply));
    shared_->poster->post(
        [self = this, id, result = std::move(result)] { self->finishReply(id, result); });
}

void TunnelChannelBridge::finishReply(std::uint64_t id, const WorkerResult& result) {
    const auto pending = pendingReplies_.find(id);
    // Without the core channel the bridge has shut down: the result is dropped.
    if (!coreChannel_ || pending == pendingReplies_.end())
        return;
    engine::MethodReply reply = std::move(pending->second);
    pendingReplies_.erase(pending);
    sendResult(reply, result);
}

std::optional<engine::MethodError>
TunnelChannelBridge::onStatusListen(const Value&, std::unique_ptr<engine::EventSink> sink) {
    sink_ = std::move(sink);
    std::string status;
    {
        std::lock_guard lock(shared_->statusLock);
        status = shared_->lastStatus;
        sinkSequence_ = shared_->statusSequence;
    }
    sink_->success(statusEvent(status));
    return std::nullopt;
}

std::optional<engine::MethodError> TunnelChannelBridge::onStatusCancel(const Value&) {
    sink_.reset();
    return std::nullopt;
}

void TunnelChannelBridge::onServiceStatus(const std::shared_ptr<Shared>& shared,
                                          TunnelChannelBridge* self, const std::string& status) {
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(shared->statusLock);
        shared->lastStatus = status;
        sequence = ++shared->statusSequence;
    }
    shared->poster->post([self, status, sequence] { self->sendStatusEvent(status, sequence); });
}

void TunnelChannelBridge::sendStatusEvent(const std::string& status, std::uint64_t sequence) {
    // A listener that joined after this change already got it (or a later one) at its listen.
    if (!sink_ || sequence <= sinkSequence_)
        return;
    sink_->success(statusEvent(status));
}

} // namespace corvalin::host
