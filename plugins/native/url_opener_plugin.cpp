#include "url_opener_plugin.h"

#include "plugin_values.h"
#include "plugins/channel_names.h"

#include <QDesktopServices>

#include <iostream>

namespace corvalin::plugins {

UrlOpenerPlugin::UrlOpenerPlugin(engine::BinaryMessenger& messenger, QObject* context,
                                 Opener opener)
    : opener_(std::move(opener)), method_(messenger, kUrlOpenerChannel, context) {
    method_.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodReply reply) {
        handleCall(call, std::move(reply));
    });
}

UrlOpenerPlugin::~UrlOpenerPlugin() {
    method_.setMethodCallHandler({});
}

UrlOpenerPlugin::Opener UrlOpenerPlugin::desktopOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void UrlOpenerPlugin::handleCall(const engine::MethodCall& call, engine::MethodReply reply) {
    if (call.method != kUrlCanLaunch && call.method != kUrlLaunch) {
        reply.notImplemented();
        return;
    }
    const auto text = textMember(call.argument, kArgUrl);
    if (!text) {
        reply.error(kInvalidArgs, "A text \"url\" is required");
        return;
    }
    const auto url = openableUrl(*text);
    if (!url) {
        reply.success(false);
        return;
    }
    if (call.method == kUrlCanLaunch) {
        reply.success(true);
        return;
    }
    const bool opened = opener_(*url);
    if (!opened)
        std::cerr << "[UrlOpener] The desktop did not open a " << url->scheme().toStdString()
                  << " link\n";
    reply.success(opened);
}

} // namespace corvalin::plugins
