#pragma once

#include "engine/app_context.h"
#include "engine/engine.h"

#include <QStringDecoder>

namespace engine::detail {

// The context the app's entry gets: the app end of the messenger and the engine's services.
class AppContextImpl : public AppContext {
public:
    AppContextImpl(Engine& engine, BinaryMessenger& appEnd, std::vector<std::string> arguments,
                   std::filesystem::path assets)
        : engine_(engine), messenger_(appEnd), arguments_(validUtf8(std::move(arguments))),
          assets_(std::move(assets)) {}

    BinaryMessenger& messenger() override { return messenger_; }
    const std::vector<std::string>& entryArguments() const override { return arguments_; }
    void setRootWidget(std::unique_ptr<QWidget> root) override {
        if (View* view = engine_.view())
            view->setRoot(std::move(root));
    }
    QWidget* rootWidget() const override {
        View* view = engine_.view();
        return view ? view->root() : nullptr;
    }
    void addPostFrameCallback(std::function<void()> callback) override {
        engine_.addNextFrameCallback(std::move(callback));
    }
    AppLifecycle& lifecycle() override { return engine_.lifecycle(); }
    std::filesystem::path assetsPath() const override { return assets_; }

private:
    // An argument that is not valid UTF-8 reaches the app as an empty text, in its place.
    static std::vector<std::string> validUtf8(std::vector<std::string> arguments) {
        for (auto& argument : arguments) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded =
                decoder(QByteArrayView(argument.data(), qsizetype(argument.size())));
            if (decoder.hasError())
                argument.clear();
        }
        return arguments;
    }

    Engine& engine_;
    BinaryMessenger& messenger_;
    std::vector<std::string> arguments_;
    std::filesystem::path assets_;
};

} // namespace engine::detail
