#pragma once

#include "engine/app_context.h"
#include "engine/messenger.h"
#include "engine/project.h"
#include "engine/registrar.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace engine {

class Engine;

// The widget the engine draws the app's root into.
class View : public QWidget {
    Q_OBJECT
public:
    explicit View(Engine& engine, QWidget* parent = nullptr);
    void setRoot(std::unique_ptr<QWidget> root);
    QWidget* root() const;

private:
    Engine& engine_;
};

// The running engine: the app library, the messenger pair, the post-frame queue.
class Engine : public QObject {
    Q_OBJECT
public:
    ~Engine() override;

    // Platform end of the messenger; host channels are created on it.
    BinaryMessenger& messenger();
    std::unique_ptr<PluginRegistrar> registrarForPlugin(const std::string& name, QObject* context);
    // Runs once after the next frame that had a root has been laid out and rendered.
    void addNextFrameCallback(std::function<void()> callback);
    void forceRedraw();
    void reloadSystemFonts();
    AppLifecycle& lifecycle();
    View* view() const;

private:
    friend class ViewController;
    friend class View;
    Engine();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Creates and owns the engine and its view for a size and a project. When the app library
// is missing, not loadable or lacks the entry symbol, engine() and view() are null and a
// clear line went to standard error.
class ViewController {
public:
    static std::unique_ptr<ViewController> create(int width, int height, const EngineProject& project);
    ~ViewController();

    Engine* engine() const;
    View* view() const;  // owned by the controller until reparented into a window

private:
    ViewController();
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<View> view_;
};

} // namespace engine
