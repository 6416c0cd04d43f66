/*
 * Reduces the controller's status to one yes-or-no attention state and acts when it flips: a rise
 * starts the delay timer, a fall cancels it and closes the dialog. When the timer fires the state
 * is read again, and the dialog opens if the app is resumed; otherwise a shorter retry timer runs.
 * Whether this attempt had its dialog is kept per watcher, while the open flag is shared by the
 * process. evaluate() has no effect before listenTo() gives a controller or after dispose().
 */
#include "connection/dashboard/connection_attention.h"

#include "connection/bridge/kwt_provider.h"

namespace corvalin::connection {
namespace {
bool& dialogOpenFlag() {
    static bool open = false;
    return open;
}
} // namespace

bool attentionDialogOpen() {
    return dialogOpenFlag();
}

bool needsConnectionAttention(const std::string& status, bool busy, bool connectPending) {
    if (status == tunnel_status::kStarted || status == tunnel_status::kStopping)
        return false;
    if (connectPending || status == tunnel_status::kStarting)
        return true;
    if (!busy)
        return false;
    return status == tunnel_status::kStopped || status == tunnel_status::kInvalid;
}

ConnectionAttentionWatcher::ConnectionAttentionWatcher(platform::Timers& timers,
                                                       platform::AppLifecycleSource& lifecycle,
                                                       AttentionDialogHost* dialogs,
                                                       std::function<bool()> connectPending,
                                                       QObject* parent)
    : QObject(parent), timers_(timers), lifecycle_(lifecycle), dialogs_(dialogs),
      connectPending_(std::move(connectPending)) {}

ConnectionAttentionWatcher::~ConnectionAttentionWatcher() {
    dispose();
}

void ConnectionAttentionWatcher::listenTo(KwtProvider* controller) {
    // Drops the earlier connection first, else changes of the old controller would still run
    // evaluate() against the new one.
    disconnect(controllerConnection_);
    controller_ = controller;
    if (controller != nullptr)
        controllerConnection_ =
            connect(controller, &KwtProvider::changed, this, [this] { evaluate(); });
}

bool ConnectionAttentionWatcher::needsAttentionNow() const {
    return controller_ &&
           needsConnectionAttention(controller_->tunnelStatus(), controller_->serviceBusy(),
                                    connectPending_ && connectPending_());
}

void ConnectionAttentionWatcher::evaluate() {
    if (disposed_ || !controller_)
        return;
    const bool needed = needsAttentionNow();
    // Further changes within one attempt stop here and do not restart the delay: with a rise at 0
    // ms and another change at 3000 ms, the timer still fires at 5000 ms.
    if (needed == lastAttention_)
        return;
    lastAttention_ = needed;
    if (!needed) {
        timer_.cancel();
        timer_ = {};
        dialogShown_ = false;
        if (dialogs_ != nullptr)
            dialogs_->close();
        return;
    }
    if (!dialogShown_)
        startTimer(kAttentionDelay);
}

void ConnectionAttentionWatcher::startTimer(std::chrono::milliseconds delay) {
    timer_.cancel();
    timer_ = timers_.schedule(delay, [this] { onAttentionTimer(); });
}

void ConnectionAttentionWatcher::onAttentionTimer() {
    timer_ = {};
    if (disposed_ || !controller_)
        return;
    // The attempt may have ended, or another watcher's dialog may be up; no timer is armed again
    // in either case.
    if (!needsAttentionNow() || attentionDialogOpen())
        return;
    if (lifecycle_.state() == platform::AppLifecycleState::resumed)
        showConnectionAttentionDialog();
    else
        startTimer(kRetryDelay); // wait for the app to be in front again
}

void ConnectionAttentionWatcher::retryAttentionLater() {
    if (!disposed_)
        startTimer(kRetryDelay);
}

void ConnectionAttentionWatcher::showConnectionAttentionDialog() {
    if (dialogs_ == nullptr) {
        retryAttentionLater();
        return;
    }
    dialogShown_ = true;
    // Set before open(), because a `closed` call made inside open() would otherwise be overwritten
    // with true and block later dialogs.
    dialogOpenFlag() = true;
    // The flag belongs to the process, so the dialog's end clears it even after this watcher.
    const bool opened = dialogs_->open([] { dialogOpenFlag() = false; });
    if (!opened) {
        dialogShown_ = false;
        dialogOpenFlag() = false;
        retryAttentionLater();
    }
}

void ConnectionAttentionWatcher::dispose() {
    if (disposed_)
        return;
    disposed_ = true;
    timer_.cancel();
    timer_ = {};
    disconnect(controllerConnection_);
    controller_.clear();
}

} // namespace corvalin::connection
