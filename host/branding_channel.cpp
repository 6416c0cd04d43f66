/*
 * Answers "setTitle" calls on the branding channel by checking the title's bytes and passing the
 * decoded text to the setter. The setter runs before the success reply is sent. Other methods are
 * answered as not implemented.
 */
#include "branding_channel.h"

#include <QStringDecoder>

namespace corvalin::host {

namespace {

// Strict UTF-8 (no overlong forms, surrogates, truncated sequences or code points above
// U+10FFFF); a leading byte order mark stays part of the title.
std::optional<QString> decodeStrictUtf8(const std::string& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    // Assigning to a QString runs the conversion, so hasError means something only after this
    // line.
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

BrandingChannel::BrandingChannel(engine::BinaryMessenger& messenger, QObject* context,
                                 TitleSetter setTitle)
    : setTitle_(std::move(setTitle)),
      channel_(std::make_unique<engine::MethodChannel>(messenger, kBrandingChannelName, context)) {
    // Capturing this relies on member order: channel_ is declared last, so it is destroyed first
    // and unregisters the handler while setTitle_ still exists.
    channel_->setMethodCallHandler(
        [this](const engine::MethodCall& call, engine::MethodReply reply) {
            handleBrandingCall(call, std::move(reply));
        });
}

void BrandingChannel::handleBrandingCall(const engine::MethodCall& call,
                                         engine::MethodReply reply) {
    if (call.method != "setTitle")
        return reply.notImplemented();
    const std::string* bytes = call.argument.text();
    if (!bytes || bytes->empty())
        return reply.error("invalid_title", "A title is required");
    const std::optional<QString> title = decodeStrictUtf8(*bytes);
    if (!title)
        return reply.error("invalid_title", "Invalid UTF-8 title");
    if (setTitle_)
        setTitle_(*title);
    reply.success();
}

} // namespace corvalin::host
