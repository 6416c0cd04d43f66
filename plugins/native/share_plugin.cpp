#include "share_plugin.h"

#include "plugin_values.h"
#include "plugins/channel_names.h"

namespace corvalin::plugins {
namespace {
constexpr const char* kDefaultImageName = "corvalin_shared_image";
}

ShareSheetPlugin::ShareSheetPlugin(engine::BinaryMessenger& messenger, QObject* context,
                                   NamedImageSaver saver, ParentProvider parent)
    : saver_(std::move(saver)), parent_(std::move(parent)),
      method_(messenger, kShareChannel, context) {
    method_.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodReply reply) {
        handleCall(call, std::move(reply));
    });
}

ShareSheetPlugin::~ShareSheetPlugin() {
    method_.setMethodCallHandler({});
    if (dialog_) {
        dialog_->disconnect(this);
        delete dialog_.data();
    }
    if (pending_.pending())
        pending_.success(kShareDismissed);
}

void ShareSheetPlugin::handleCall(const engine::MethodCall& call, engine::MethodReply reply) {
    if (call.method != kShareMethod) {
        reply.notImplemented();
        return;
    }
    if (dialog_) {
        reply.error(kShareBusy, "A share dialog is already open");
        return;
    }
    ShareContent content;
    const engine::Value* text = call.argument.find(kArgText);
    const engine::Value* image = call.argument.find(kArgImage);
    const engine::Value* imageName = call.argument.find(kArgImageName);
    const bool textOk = !text || text->isNull() || text->text();
    const bool imageOk = !image || image->isNull() || image->bytes();
    const bool nameOk = !imageName || imageName->isNull() || imageName->text();
    if (!call.argument.isMap() || !textOk || !imageOk || !nameOk) {
        reply.error(kInvalidArgs, "share needs a map with a text \"text\" and/or bytes \"image\"");
        return;
    }
    if (text && text->text())
        content.text = *text->text();
    if (image && image->bytes())
        content.image = image->bytes()->data;
    if (content.text.empty() && !content.image) {
        reply.error(kInvalidArgs, "There is nothing to share");
        return;
    }
    std::string name = imageName && imageName->text() ? *imageName->text() : kDefaultImageName;
    // The app names the file with its extension; the saver adds the one the bytes call for.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);

    pending_ = std::move(reply);
    auto saveImage = [saver = saver_, name](const std::vector<std::uint8_t>& bytes) {
        return saver(bytes, name);
    };
    dialog_ =
        new ShareDialog(std::move(content), std::move(saveImage), parent_ ? parent_() : nullptr);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &ShareDialog::shareFinished, this, &ShareSheetPlugin::finish);
    dialog_->open();
}

void ShareSheetPlugin::finish(ShareDialog::Outcome outcome) {
    if (!pending_.pending())
        return;
    pending_.success(outcome == ShareDialog::Outcome::Dismissed ? kShareDismissed : kShareSuccess);
}

} // namespace corvalin::plugins
