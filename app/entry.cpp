// The one exported entry of data/app.so.
#include "shell/ui/app_entry.h"

#include <engine/app_context.h>

#include <cstdio>
#include <exception>

namespace {

// Nothing awaits the entry; it keeps itself alive until it completes and reports what would
// otherwise vanish with it.
QCoro::Task<> startApp(engine::AppContext& context) {
    try {
        co_await corvalin::shell::runAppEntry(context, corvalin::shell::defaultAppEntrySeams());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[AppEntry] start-up failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "[AppEntry] start-up failed\n");
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
corvalin_app_entry(engine::AppContext* context) {
    if (!context)
        return;
    startApp(*context);
}
