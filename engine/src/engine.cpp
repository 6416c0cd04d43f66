#include "engine/engine.h"

#include "engine/page_image.h"
#include "engine_impl.h"

#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QWindow>

#include <cstdio>
#include <exception>

namespace engine {

void AppLifecycle::setState(AppLifecycleState state) {
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged(state);
}

namespace {

class Registrar : public PluginRegistrar {
public:
    Registrar(std::string name, BinaryMessenger& messenger, QObject* context, View* view)
        : name_(std::move(name)), messenger_(messenger), context_(context), view_(view) {}

    const std::string& pluginName() const override { return name_; }
    BinaryMessenger& messenger() override { return messenger_; }
    QObject* context() override { return context_.data(); }
    QWidget* view() override { return view_.data(); }

private:
    std::string name_;
    BinaryMessenger& messenger_;
    QPointer<QObject> context_;
    QPointer<View> view_;
};

} // namespace

Engine::Engine() : impl_(std::make_unique<Impl>()) {}

Engine::~Engine() {
    impl_->lifecycle.setState(AppLifecycleState::Detached);
    // Nothing reaches either side any more, whatever is still queued.
    impl_->messengers.close();
}

BinaryMessenger& Engine::messenger() {
    return impl_->messengers.platformEnd();
}

std::unique_ptr<PluginRegistrar> Engine::registrarForPlugin(const std::string& name,
                                                            QObject* context) {
    return std::make_unique<Registrar>(name, messenger(), context ? context : this, view());
}

void Engine::addNextFrameCallback(std::function<void()> callback) {
    if (!callback)
        return;
    impl_->nextFrameCallbacks.push_back(std::move(callback));
    scheduleFrame();
}

void Engine::forceRedraw() {
    if (impl_->view)
        impl_->view->update();
    scheduleFrame();
}

// Qt's font database follows fontconfig; what the engine owes is a frame with the new fonts.
void Engine::reloadSystemFonts() {
    forceRedraw();
}

AppLifecycle& Engine::lifecycle() {
    return impl_->lifecycle;
}

View* Engine::view() const {
    return impl_->view.data();
}

void Engine::scheduleFrame() {
    if (impl_->frameScheduled)
        return;
    impl_->frameScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { drawFrame(); }, Qt::QueuedConnection);
}

// One frame: lay the root out at the view's size and paint it. While the view is hidden (the
// host shows its window only after the first frame) it is rendered into an image, which the
// window's first paint shows instead of painting the tree again; once that paint is done, a
// frame is painted on screen and nowhere else, so an animation frame costs one paint, not
// two. Callbacks wait for a frame with a root and run after its paint.
void Engine::drawFrame() {
    impl_->frameScheduled = false;
    View* view = impl_->view.data();
    QWidget* root = view ? view->root() : nullptr;
    if (!root)
        return;
    if (view->layout())
        view->layout()->activate();
    root->ensurePolished();
    if (root->layout())
        root->layout()->activate();
    // The first frame after the window was shown (its first resize, say) comes before its
    // first paint when the window system is slow to expose it: it is drawn for the cover, so
    // that paint shows what is current. Only one: a window that stays unexposed (minimised at
    // start) must not draw every animation frame off screen.
    FirstFrameCover* cover = impl_->firstFrameCover.data();
    if (cover && cover->hasLeft())
        cover = nullptr;
    bool forCover = !view->isVisible();
    if (!forCover && cover && !impl_->coverRedrawnWhileShown) {
        const QWindow* window = view->window()->windowHandle();
        forCover = !(window && window->isExposed());
        impl_->coverRedrawnWhileShown = forCover;
    }
    if (!forCover) {
        if (cover)
            cover->leave();
        view->repaint();
    } else {
        // In pages of its own: from the heap the some 3 MiB of a window-sized frame would stay
        // resident for good after this one use.
        QImage frame = imageInOwnPages(view->size());
        if (cover)
            cover->hide(); // not part of what is drawn
        view->render(&frame);
        if (cover)
            cover->setFrame(std::move(frame));
        else
            impl_->firstFrameCover = new FirstFrameCover(std::move(frame), view);
    }

    auto callbacks = std::move(impl_->nextFrameCallbacks);
    impl_->nextFrameCallbacks.clear();
    for (auto& callback : callbacks) {
        try {
            callback();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[engine] a next-frame callback failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "[engine] a next-frame callback failed\n");
        }
    }
}

} // namespace engine
