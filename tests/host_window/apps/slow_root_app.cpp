// A test app that sets its root only after a while, so that a window shown before the
// app's first frame would be seen.
#include <engine/app_context.h>

#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <memory>

extern "C" __attribute__((visibility("default"))) void
corvalin_app_entry(engine::AppContext* context) {
    QTimer::singleShot(1500, [context] {
        auto root = std::make_unique<QLabel>("slow root");
        std::fprintf(stderr, "[test-app] root set\n");
        context->setRootWidget(std::move(root));
    });
}
