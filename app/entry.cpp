// The one exported entry of data/app.so.
#include "platform/logging.h"
#include "shell/ui/app_entry.h"

#include <engine/app_context.h>

#include <exception>

namespace {

// Nothing awaits the entry; it keeps itself alive until it completes and reports what would
// otherwise vanish with it.
QCoro::Task<> startApp(engine::AppContext& context) {
    try {
        co_await corvalin::shell::runAppEntry(context, corvalin::shell::defaultAppEntrySeams());
    } catch (const std::exception& error) {
        corvalin::platform::log::warn(corvalin::platform::log::appEntry(),
                                      "start-up failed: ", error.what());
    } catch (...) {
        corvalin::platform::log::warn(corvalin::platform::log::appEntry(), "start-up failed");
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
corvalin_app_entry(engine::AppContext* context) {
    if (!context)
        return;
    startApp(*context);
}
