#include "gallery_plugin.h"

#include "plugin_values.h"
#include "plugins/channel_names.h"

namespace corvalin::plugins {

GalleryPlugin::GalleryPlugin(engine::BinaryMessenger& messenger, QObject* context,
                             GalleryStore store)
    : store_(std::move(store)), method_(messenger, kGalleryChannel, context) {
    method_.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodReply reply) {
        handleCall(call, std::move(reply));
    });
}

GalleryPlugin::~GalleryPlugin() {
    method_.setMethodCallHandler({});
}

void GalleryPlugin::handleCall(const engine::MethodCall& call, engine::MethodReply reply) {
    // There is no permission prompt for the pictures folder: asking for access is the same
    // as testing it.
    if (call.method == kGalleryHasAccess || call.method == kGalleryRequestAccess) {
        reply.success(store_.hasAccess());
        return;
    }
    if (call.method != kGallerySaveImage) {
        reply.notImplemented();
        return;
    }
    const engine::Bytes* bytes = bytesMember(call.argument, kArgBytes);
    const auto name = textMember(call.argument, kArgName);
    const engine::Value* album = call.argument.find(kArgAlbum);
    if (!bytes || !name || (album && !album->isNull() && !album->text())) {
        reply.error(kInvalidArgs,
                    "saveImage needs \"bytes\", a text \"name\" and optionally a text \"album\"");
        return;
    }
    try {
        const auto path =
            store_.saveImage(bytes->data, album && album->text() ? *album->text() : "", *name);
        reply.success(path.string());
    } catch (const GalleryError& error) {
        reply.error(error.code(), error.what());
    }
}

} // namespace corvalin::plugins
