#pragma once

#include "engine/messenger.h"

#include <QObject>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

// Lifecycle events of the app's window, delivered on the GUI thread.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    AppLifecycleState state() const { return state_; }
    void setState(AppLifecycleState state); // emits stateChanged when it differs

signals:
    void stateChanged(engine::AppLifecycleState state);

private:
    AppLifecycleState state_ = AppLifecycleState::Resumed;
};

// What the engine hands the app's entry function. Lives as long as the engine.
class AppContext {
public:
    virtual ~AppContext() = default;

    // The app's end of the messenger; method and event channels are created on it.
    virtual BinaryMessenger& messenger() = 0;
    // The entry arguments as UTF-8 (an argument that was not valid UTF-8 is an empty text).
    virtual const std::vector<std::string>& entryArguments() const = 0;
    // Replaces the root widget the view shows; the engine owns it from here on.
    virtual void setRootWidget(std::unique_ptr<QWidget> root) = 0;
    virtual QWidget* rootWidget() const = 0;
    // Runs once after the next frame has been laid out and rendered with a root.
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    virtual AppLifecycle& lifecycle() = 0;
    virtual std::filesystem::path assetsPath() const = 0;
};

} // namespace engine

// The one exported entry of data/app.so. Called once, on the GUI thread, after the
// engine has started; the app keeps whatever asynchronous work it starts alive itself.
#define CORVALIN_APP_ENTRY_SYMBOL "corvalin_app_entry"
extern "C" {
using CorvalinAppEntry = void (*)(engine::AppContext* context);
}
