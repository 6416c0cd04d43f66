#include "platform/share_facility.h"

#include "plugins/channel_names.h"

namespace corvalin::platform {

std::optional<ShareResult> shareResultFromText(const std::string& text) {
    if (text == plugins::kShareSuccess)
        return ShareResult::Success;
    if (text == plugins::kShareDismissed)
        return ShareResult::Dismissed;
    if (text == plugins::kShareUnavailable)
        return ShareResult::Unavailable;
    return std::nullopt;
}

ChannelShareFacility::ChannelShareFacility(engine::BinaryMessenger& messenger, QObject* context)
    : method_(messenger, plugins::kShareChannel, context) {}

QCoro::Task<ShareResult> ChannelShareFacility::share(ShareRequest request) {
    engine::Map argument;
    argument.emplace(plugins::kArgText, std::move(request.text));
    if (request.image) {
        argument.emplace(plugins::kArgImage, engine::Bytes{std::move(*request.image)});
        argument.emplace(plugins::kArgImageName, std::move(request.imageName));
    }
    const auto result =
        co_await method_.invoke(plugins::kShareMethod, engine::Value(std::move(argument)));
    const engine::Value& answer = successValueOf(result, plugins::kShareMethod);
    const auto shareResult = answer.text() ? shareResultFromText(*answer.text()) : std::nullopt;
    // An answer we do not know is no proof of a share.
    if (!shareResult)
        throw PlatformCallError(kUnexpectedAnswer,
                                "the share answered " + engine::toDebugString(answer));
    co_return *shareResult;
}

QCoro::Task<ShareResult> FakeShareFacility::share(ShareRequest request) {
    requests_.push_back(std::move(request));
    if (failure_)
        throw *failure_;
    co_return ShareResult(result_);
}

} // namespace corvalin::platform
