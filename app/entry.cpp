// The one exported entry of data/app.so.
#include "platform/logging.h"
#include "shell/process_objects.h"
#include "shell/ui/app_entry.h"

#include <engine/app_context.h>

#include <exception>

namespace {

// Nothing awaits the entry; it keeps itself alive until it completes and reports what would
// otherwise vanish with it.
QCoro::Task<> startApp(engine::AppContext& context) {
    using corvalin::shell::ProcessObjectMakers;
    using corvalin::shell::ProcessObjects;
    // The app's long-lived objects, each made at its first use. Never destroyed: requests may
    // still run while the process ends, and the engine's messenger, on which the bridge holds
    // its status subscription, is gone before static objects are torn down.
    static ProcessObjects* const objects = new ProcessObjects(ProcessObjectMakers::forProcess());
    try {
        co_await corvalin::shell::runAppEntry(context,
                                              corvalin::shell::defaultAppEntrySeams(*objects));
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
