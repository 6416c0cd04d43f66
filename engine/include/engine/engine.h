#pragma once

#include "engine/app_context.h"
#include "engine/messenger.h"
#include "engine/project.h"
#include "engine/registrar.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace engine {

class Engine;

// The widget the engine draws the app's root into. The root fills the view; setting a new
// root retires the old one (deleted later, so an app may replace its root from its own code).
class View : public QWidget {
    Q_OBJECT
public:
    explicit View(Engine& engine, QWidget* parent = nullptr);
    void setRoot(std::unique_ptr<QWidget> root);
    QWidget* root() const;

protected:
    bool event(QEvent* event) override;

private:
    Engine& engine_;
    QPointer<QWidget> root_;
};

// The running engine: the app library, the messenger pair, the post-frame queue.
class Engine : public QObject {
    Q_OBJECT
public:
    ~Engine() override;

    // Platform end of the messenger; host channels are created on it.
    BinaryMessenger& messenger();
    std::unique_ptr<PluginRegistrar> registrarForPlugin(const std::string& name, QObject* context);
    // Runs once after the next frame that had a root has been laid out and painted (adding
    // one asks for that frame). Frames are drawn whether or not the view is shown: offscreen
    // while it is hidden, on screen once it is shown.
    void addNextFrameCallback(std::function<void()> callback);
    void forceRedraw();
    void reloadSystemFonts();
    AppLifecycle& lifecycle();
    View* view() const;

private:
    friend class ViewController;
    friend class View;
    Engine();
    void scheduleFrame();
    void drawFrame();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Creates and owns the engine and its view for a size and a project. When the app library
// is missing, not loadable or lacks the entry symbol, engine() and view() are null and a
// clear line went to standard error. The app's entry runs on the event loop's next turn, so
// the host registers its plug-ins and channels first.
class ViewController {
public:
    static std::unique_ptr<ViewController> create(int width, int height,
                                                  const EngineProject& project);
    ~ViewController();

    Engine* engine() const;
    // The view may be put into a window. The controller deletes it at its end when it still
    // exists (also out of the window); when the window deleted it first, view() is null.
    View* view() const;

private:
    ViewController();
    std::unique_ptr<Engine> engine_;
    QPointer<View> view_;
};

} // namespace engine
