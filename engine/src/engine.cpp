#include "engine/engine.h"

#include "engine_impl.h"

#include <QCoreApplication>
#include <QImage>
#include <QLayout>

#include <sys/mman.h>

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

// An image for one hidden frame, in pages of its own that go back to the system with it. From
// the heap (large blocks are served from it and its free part is kept, see allocator.h) the
// some 3 MiB of a window-sized frame would stay resident for good after this one use.
QImage throwawayFrame(QSize size) {
    size = size.expandedTo(QSize(1, 1));
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return QImage(size, QImage::Format_ARGB32_Premultiplied);
    struct Mapping {
        void* pages;
        std::size_t bytes;
    };
    return QImage(
        static_cast<uchar*>(pages), size.width(), size.height(), bytesPerLine,
        QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            auto* mapping = static_cast<Mapping*>(info);
            munmap(mapping->pages, mapping->bytes);
            delete mapping;
        },
        new Mapping{pages, bytes});
}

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
// host shows its window only after the first frame) it is rendered into an image that is
// thrown away; once shown, it is painted on screen and nowhere else, so an animation frame
// costs one paint, not two. Callbacks wait for a frame with a root and run after its paint.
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
    if (view->isVisible()) {
        view->repaint();
    } else {
        QImage frame = throwawayFrame(view->size());
        frame.fill(Qt::transparent);
        view->render(&frame);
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
