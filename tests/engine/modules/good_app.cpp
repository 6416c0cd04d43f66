// A test app: shows its root only when asked over "test/app", so that tests can see what
// happens before and after a root exists. The root counts its paints.
#include <engine/app_context.h>
#include <engine/channels.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {

class CountingRoot : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        setProperty("paintCount", property("paintCount").toInt() + 1);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) void
corvalin_app_entry(engine::AppContext* context) {
    // Lives as long as the lifecycle object, which lives as long as the engine.
    auto* holder = new QObject(&context->lifecycle());
    auto* channel = new engine::MethodChannel(context->messenger(), "test/app", holder);
    QObject::connect(holder, &QObject::destroyed, [channel] { delete channel; });
    channel->setMethodCallHandler(
        [context](const engine::MethodCall& call, engine::MethodReply reply) {
            if (call.method == "arguments") {
                engine::List arguments;
                for (const auto& a : context->entryArguments())
                    arguments.emplace_back(a);
                reply.success(engine::Value(std::move(arguments)));
            } else if (call.method == "showRoot") {
                auto root = std::make_unique<CountingRoot>();
                root->setObjectName("testRoot");
                auto* layout = new QVBoxLayout(root.get());
                layout->addWidget(new QLabel("test app"));
                context->setRootWidget(std::move(root));
                reply.success();
            } else if (call.method == "assets") {
                reply.success(engine::Value(context->assetsPath().string()));
            } else {
                reply.notImplemented();
            }
        });
}
