#include "platform/url_launcher.h"

#include "plugins/channel_names.h"

namespace corvalin::platform {

QCoro::Task<bool> openExternalUrl(UrlLauncher& launcher, QUrl url) {
    co_return co_await launcher.launch(std::move(url));
}

ChannelUrlLauncher::ChannelUrlLauncher(engine::BinaryMessenger& messenger, QObject* context)
    : method_(messenger, plugins::kUrlOpenerChannel, context) {}

QCoro::Task<bool> ChannelUrlLauncher::canLaunch(QUrl url) {
    co_return co_await call(plugins::kUrlCanLaunch, std::move(url));
}

QCoro::Task<bool> ChannelUrlLauncher::launch(QUrl url) {
    co_return co_await call(plugins::kUrlLaunch, std::move(url));
}

QCoro::Task<bool> ChannelUrlLauncher::call(const char* method, QUrl url) {
    engine::Map argument;
    argument.emplace(plugins::kArgUrl, url.toString(QUrl::FullyEncoded).toStdString());
    const auto result = co_await method_.invoke(method, engine::Value(std::move(argument)));
    co_return boolAnswerOf(result, method);
}

QCoro::Task<bool> RecordingUrlLauncher::canLaunch(QUrl url) {
    asked_.push_back(std::move(url));
    if (failure_)
        throw *failure_;
    co_return bool(canLaunch_);
}

QCoro::Task<bool> RecordingUrlLauncher::launch(QUrl url) {
    if (failure_)
        throw *failure_;
    launched_.push_back(std::move(url));
    co_return bool(launchAnswer_);
}

} // namespace corvalin::platform
