// A test app that starts the tunnel as soon as it runs, so that closing the window has a
// tunnel to stop.
#include <engine/app_context.h>
#include <engine/channels.h>

#include <QLabel>

#include <cstdio>
#include <memory>

namespace {

class TunnelStarter : public QObject {
public:
    TunnelStarter(engine::BinaryMessenger& messenger, QObject* parent)
        : QObject(parent), core_(messenger, "com.orvendel.corvalin/core", this) {
        const engine::Value argument(
            engine::Map{{engine::Value("config"),
                         engine::Value(R"({"outbounds":[{"type":"direct","tag":"direct"}]})")}});
        core_.invokeMethod("startKwt", argument, [](engine::MethodResult result) {
            std::fprintf(stderr, "[test-app] startKwt %s\n",
                         result.isSuccess() ? "succeeded" : result.errorInfo().message.c_str());
        });
    }

private:
    engine::MethodChannel core_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void
corvalin_app_entry(engine::AppContext* context) {
    auto root = std::make_unique<QLabel>("tunnel");
    new TunnelStarter(context->messenger(), root.get());
    context->setRootWidget(std::move(root));
}
