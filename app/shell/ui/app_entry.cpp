#include "shell/ui/app_entry.h"

#include "api/api_service.h"
#include "backend/startup_marks.h"
#include "connection/kwt_bridge.h"
#include "platform/app_lifecycle.h"
#include "platform/coroutines.h"
#include "platform/engine_bindings.h"
#include "platform/secret_protector.h"
#include "platform/ui/desktop_lifecycle.h"
#include "platform/ui/engine_context.h"
#include "shell/core_permission_host.h"
#include "shell/process_objects.h"
#include "shell/startup_trace.h"
#include "shell/ui/app_composition.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/loading_scene.h"

#include <engine/app_context.h>

#include <QApplication>
#include <QPixmapCache>
#include <QTimer>
#include <QWidget>

namespace corvalin::shell {
namespace {

// The secrets' key is fetched once, asynchronously, before storage is read and "storage
// ready" is marked.
QCoro::Task<> initStorage(ProcessObjects& objects) {
    co_await objects.secrets().prepare();
    co_await objects.apiService().initStorage();
}

// The host sizes its window before it starts the app and shows it after the first frame, which
// is the landing's, drawn at that size. The landing's pictures start rendering now, on a
// worker, while storage, the root and the landing are made on this thread.
void prepareFirstFramePictures() {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->size().isEmpty()) {
            prepareLandingPictures(window->size(), window->devicePixelRatioF());
            return;
        }
    }
}

} // namespace

AppEntrySeams defaultAppEntrySeams(ProcessObjects& objects) {
    AppEntrySeams seams;
    seams.obtainBridge = [&objects]() -> connection::KwtBridge& { return objects.kwtBridge(); };
    seams.initStorage = [&objects] { return initStorage(objects); };
    // The sequence runs on by itself (it never raises); the entry does not wait for it.
    // Its first steps (the stored token, the TLS set-up of the first request) take some
    // 100 ms before it first waits. Started here they would hold back the first frame, so it
    // starts on the event loop's turn after the first frame and its callbacks (the landing's
    // among them): the window shows at once and the landing waits for the sequence itself.
    seams.refreshSessionIfStale = [&objects] {
        auto start = [&objects] {
            platform::launch(nullptr, objects.apiService().refreshSessionIfStale());
        };
        if (platform::engineBound())
            platform::engineContext().addPostFrameCallback(
                [start] { QTimer::singleShot(0, qApp, start); });
        else
            start();
    };
    // The bridge handed in is the one `obtainBridge` answered: the objects' own.
    seams.buildAppRoot = [&objects](connection::KwtBridge&) { return makeAppRoot(objects); };
    return seams;
}

QCoro::Task<> runAppEntry(engine::AppContext& context, AppEntrySeams seams) {
    startStartupTrace();
    // The request routine marks its first request and response on the same trace.
    backend::setStartupMarkHook(
        [](const std::string& label, const std::optional<std::string>& detail) {
            markStartup(label, detail ? std::optional<std::string_view>(*detail) : std::nullopt);
        });
    platform::bindEngine(context);
    platform::bindDesktopLifecycle(context, platform::appLifecycle());
    QPixmapCache::setCacheLimit(kDecodedImageCacheLimitBytes / 1024);
    prepareFirstFramePictures();
    preferUncompressedIconFont();
    // A desktop window has no system bars to draw behind, so there is no edge-to-edge mode
    // to ask the platform for.

    connection::KwtBridge& bridge = seams.obtainBridge();
    auto permissions = std::make_shared<CorePermissionHost>(bridge);

    StartupSeams startup;
    startup.initStorage = std::move(seams.initStorage);
    startup.refreshSessionIfStale = std::move(seams.refreshSessionIfStale);
    startup.showAppRoot = [&context, &bridge, build = std::move(seams.buildAppRoot)] {
        context.setRootWidget(build(bridge));
    };
    co_await runStartupOrder(std::move(permissions), std::move(startup));
}

} // namespace corvalin::shell
