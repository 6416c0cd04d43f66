#pragma once

// Notices a connection attempt that takes long: 5 seconds into an attempt without "STARTED"
// it opens a dialog that explains that a first connection can take a while, and closes it as
// soon as the attempt ends either way. One slow attempt opens it at most once. The dialog
// itself is the UI's (`AttentionDialogHost`).

#include "platform/app_lifecycle.h"
#include "platform/timers.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace corvalin::connection {

class KwtProvider;

// Opens and closes the attention dialog on the app's navigator.
class AttentionDialogHost {
public:
    virtual ~AttentionDialogHost() = default;
    // Opens the modal dialog and calls `closed` once it has ended in any way (close button,
    // outside tap, back, or `close`). False when it cannot open now (no navigator or texts).
    virtual bool open(std::function<void()> closed) = 0;
    // Closes the open dialog, if any, without touching what lies above it.
    virtual void close() = 0;
};

// Whether an attention dialog is on screen, for the whole process (a second dashboard must
// not open another).
bool attentionDialogOpen();

// The attention rule: "STARTED" and "STOPPING" never; a pending connect press or "STARTING"
// always; otherwise only a busy controller on "STOPPED" or "INVALID" (a start being prepared).
bool needsConnectionAttention(const std::string& status, bool busy, bool connectPending);

class ConnectionAttentionWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAttentionDelay{5000};
    static constexpr std::chrono::milliseconds kRetryDelay{1000};

    ConnectionAttentionWatcher(platform::Timers& timers, platform::AppLifecycleSource& lifecycle,
                               AttentionDialogHost* dialogs, std::function<bool()> connectPending,
                               QObject* parent = nullptr);
    ~ConnectionAttentionWatcher() override;

    // Watches the controller's changes (none stops watching).
    void listenTo(KwtProvider* controller);
    // Runs on every controller change, after the first frame and after each change of the
    // connect flow's pending flag.
    void evaluate();
    // Cancels the timer and stops listening; the process-wide dialog state stays.
    void dispose();

    bool attentionDialogShown() const { return dialogShown_; }
    bool timerPending() const { return timer_.active(); }

private:
    bool needsAttentionNow() const;
    void onAttentionTimer();
    void retryAttentionLater();
    void showConnectionAttentionDialog();
    void startTimer(std::chrono::milliseconds delay);

    platform::Timers& timers_;
    platform::AppLifecycleSource& lifecycle_;
    AttentionDialogHost* dialogs_;
    std::function<bool()> connectPending_;
    QPointer<KwtProvider> controller_;
    QMetaObject::Connection controllerConnection_;
    platform::TimerHandle timer_;
    bool dialogShown_ = false;
    bool lastAttention_ = false;
    bool disposed_ = false;
};

} // namespace corvalin::connection
