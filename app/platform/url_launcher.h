#pragma once

// The app's view of the URL-opening plug-in, and `openExternalUrl`, which screens use to
// open a link in the desktop's browser or mail program.

#include "platform/platform_call_error.h"

#include <engine/channels.h>

#include <QCoroTask>
#include <QUrl>

#include <optional>
#include <vector>

namespace corvalin::platform {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Whether the URL can be opened (http, https and mailto only).
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // True when the URL was handed to an application. Throws PlatformCallError on failure.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

// Opens the URL in an external application and answers whether it was handed over; a
// failure of the opener reaches the caller, which shows its own message.
QCoro::Task<bool> openExternalUrl(UrlLauncher& launcher, QUrl url);

class ChannelUrlLauncher : public UrlLauncher {
public:
    ChannelUrlLauncher(engine::BinaryMessenger& messenger, QObject* context);
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;

private:
    QCoro::Task<bool> call(const char* method, QUrl url);
    engine::MethodChannel method_;
};

// For tests: records what was opened.
class RecordingUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;

    void setCanLaunch(bool answer) { canLaunch_ = answer; }
    void setLaunchAnswer(bool answer) { launchAnswer_ = answer; }
    void setFailure(std::optional<PlatformCallError> failure) { failure_ = std::move(failure); }
    const std::vector<QUrl>& launched() const { return launched_; }
    const std::vector<QUrl>& asked() const { return asked_; }

private:
    bool canLaunch_ = true;
    bool launchAnswer_ = true;
    std::optional<PlatformCallError> failure_;
    std::vector<QUrl> launched_;
    std::vector<QUrl> asked_;
};

} // namespace corvalin::platform
