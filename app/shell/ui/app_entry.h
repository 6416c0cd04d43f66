#pragma once

#include "shell/app_startup.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

namespace engine {
class AppContext;
}
namespace corvalin::connection {
class KwtBridge;
}

namespace corvalin::shell {

class ProcessObjects;

// Decoded images kept in memory at most (Qt's pixmap cache).
inline constexpr int kDecodedImageCacheLimitBytes = 41'943'040;

// What the entry builds on. The defaults are the steps over the app's long-lived objects;
// tests replace the storage, session and root steps with theirs.
struct AppEntrySeams {
    // The process's one bridge, made at its first use (after the engine is bound).
    std::function<connection::KwtBridge&()> obtainBridge;
    std::function<QCoro::Task<>()> initStorage = StartupSeams{}.initStorage;
    std::function<void()> refreshSessionIfStale = StartupSeams{}.refreshSessionIfStale;
    // The root of the UI tree, holding the bridge: the app root with its shell.
    std::function<std::unique_ptr<QWidget>(connection::KwtBridge&)> buildAppRoot;
};

// The app's steps over `objects`, which must outlive everything the entry starts: the bridge
// and the service come from them, and the app root is made over them.
AppEntrySeams defaultAppEntrySeams(ProcessObjects& objects);

// The app's start: trace, engine bindings, image cache limit, the tunnel permission's questions
// (settling in the background), storage, "storage ready", the background session refresh,
// and the app root handed to the engine.
QCoro::Task<> runAppEntry(engine::AppContext& context, AppEntrySeams seams);

} // namespace corvalin::shell
