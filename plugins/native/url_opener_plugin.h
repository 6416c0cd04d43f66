#pragma once

// Native side of the URL-opening plug-in: hands web and mail addresses to the desktop's
// opener. Only http, https and mailto are opened; an address that could start a local
// program or open a local file (file:, custom schemes) is refused.

#include "url_policy.h"

#include <engine/channels.h>

#include <QObject>
#include <QUrl>

#include <functional>

namespace corvalin::plugins {

class UrlOpenerPlugin : public QObject {
    Q_OBJECT
public:
    // Answers whether the desktop took the URL (QDesktopServices::openUrl by default).
    using Opener = std::function<bool(const QUrl&)>;

    UrlOpenerPlugin(engine::BinaryMessenger& messenger, QObject* context, Opener opener);
    ~UrlOpenerPlugin() override;

    static Opener desktopOpener();

private:
    void handleCall(const engine::MethodCall& call, engine::MethodReply reply);

    Opener opener_;
    engine::MethodChannel method_;
};

} // namespace corvalin::plugins
