#include "platform/gallery.h"

#include "plugins/channel_names.h"

namespace corvalin::platform {

ChannelGallery::ChannelGallery(engine::BinaryMessenger& messenger, QObject* context)
    : method_(messenger, plugins::kGalleryChannel, context) {}

QCoro::Task<bool> ChannelGallery::hasAccess() {
    co_return boolAnswerOf(co_await method_.invoke(plugins::kGalleryHasAccess),
                           plugins::kGalleryHasAccess);
}

QCoro::Task<bool> ChannelGallery::requestAccess() {
    co_return boolAnswerOf(co_await method_.invoke(plugins::kGalleryRequestAccess),
                           plugins::kGalleryRequestAccess);
}

QCoro::Task<std::string> ChannelGallery::saveImage(std::vector<std::uint8_t> bytes,
                                                   std::string album, std::string name) {
    engine::Map argument;
    argument.emplace(plugins::kArgBytes, engine::Bytes{std::move(bytes)});
    argument.emplace(plugins::kArgAlbum, std::move(album));
    argument.emplace(plugins::kArgName, std::move(name));
    const auto result =
        co_await method_.invoke(plugins::kGallerySaveImage, engine::Value(std::move(argument)));
    const engine::Value& path = successValueOf(result, plugins::kGallerySaveImage);
    if (!path.text())
        throw PlatformCallError(kUnexpectedAnswer, "saveImage answered no path");
    co_return *path.text();
}

QCoro::Task<bool> FakeGallery::hasAccess() {
    co_return bool(access_);
}

QCoro::Task<bool> FakeGallery::requestAccess() {
    ++requests_;
    if (grantOnRequest_)
        access_ = true;
    co_return bool(access_);
}

QCoro::Task<std::string> FakeGallery::saveImage(std::vector<std::uint8_t> bytes, std::string album,
                                                std::string name) {
    if (failure_)
        throw *failure_;
    if (!access_)
        throw PlatformCallError(plugins::kGalleryAccessDenied, "no access to the pictures folder");
    std::string path = album + "/" + name + ".png";
    saved_.push_back({std::move(bytes), std::move(album), std::move(name)});
    co_return path;
}

} // namespace corvalin::platform
