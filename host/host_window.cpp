#include "host_window.h"

#include "branding_channel.h"
#include "desktop/color_scheme.h"
#include "desktop/desktop_color_scheme.h"
#include "first_paint.h"
#include "native_plugins.h"
#include "platform/x11_window_hints.h"
#include "shutdown_watchdog.h"
#include "tunnel_channel_bridge.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace corvalin::host {
namespace {

// The golden ratio as the window manager's aspect hint takes it (a fraction of integers).
constexpr unsigned kAspectNumerator = 161803;
constexpr unsigned kAspectDenominator = 100000;

// A screen's geometry in physical pixels relative to its own top-left corner, its scale and the way
// back to Qt's logical coordinates.
struct ScreenPixels {
    MonitorGeometry geometry;
    double devicePixelRatio = 1.0;
    double scale = 1.0;
    QPoint logicalOrigin;
};

ScreenPixels screenPixels(const QScreen& screen) {
    const double ratio = screen.devicePixelRatio();
    const QRect whole = screen.geometry();
    const QRect work = screen.availableGeometry();
    auto physical = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    ScreenPixels pixels;
    pixels.geometry.monitor = {0, 0, physical(whole.width()), physical(whole.height())};
    pixels.geometry.workArea = {physical(work.x() - whole.x()), physical(work.y() - whole.y()),
                                physical(work.width()), physical(work.height())};
    pixels.devicePixelRatio = ratio;
    pixels.scale = ratio * screen.logicalDotsPerInch() / kBaseDpi;
    pixels.logicalOrigin = whole.topLeft();
    return pixels;
}

QSize logicalSize(PixelSize size, double ratio) {
    return QSize(static_cast<int>(std::ceil(size.width / ratio)),
                 static_cast<int>(std::ceil(size.height / ratio)));
}

} // namespace

HostWindow::HostWindow(engine::EngineProject project) : HostWindow(std::move(project), Options()) {}

HostWindow::HostWindow(engine::EngineProject project, Options options)
    : project_(std::move(project)), options_(std::move(options)) {
    if (!options_.terminateProcess)
        options_.terminateProcess = terminateProcessNow;
    setObjectName("host-window");
    // No maximize button: minimise, move and resize are the window's only changes.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HostWindow::~HostWindow() {
    // Release in the order: bridge, branding channel, plug-ins, view controller.
    bridge_.reset();
    branding_.reset();
    plugins_.clear();
    registrars_.clear();
    viewController_.reset();
}

engine::Engine* HostWindow::engine() const {
    return viewController_ ? viewController_->engine() : nullptr;
}

bool HostWindow::openWindow(const QString& title, PixelPoint fallbackOrigin,
                            PixelSize fallbackSize) {
    setWindowTitle(title);
    QScreen* screen = QGuiApplication::screenAt(QPoint(fallbackOrigin.x, fallbackOrigin.y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const ScreenPixels pixels = screenPixels(*screen);
        const PixelRect rect = computeInitialWindowRect(pixels.geometry, pixels.scale);
        const double ratio = pixels.devicePixelRatio;
        setGeometry(QRect(pixels.logicalOrigin + QPoint(static_cast<int>(rect.x / ratio),
                                                        static_cast<int>(rect.y / ratio)),
                          logicalSize({rect.width, rect.height}, ratio)));
    } else {
        const PixelRect rect =
            computeInitialWindowRect(std::nullopt, 1.0, fallbackOrigin, fallbackSize);
        setGeometry(rect.x, rect.y, rect.width, rect.height);
    }
    applySizeRules();
    if (!onCreate())
        return false;

    colorScheme_ = new desktop::DesktopColorScheme(this);
    connect(colorScheme_, &desktop::DesktopColorScheme::changed, this,
            &HostWindow::applyTitleBarTheme);
    colorScheme_->start();
    return true;
}

bool HostWindow::onCreate() {
    viewController_ = engine::ViewController::create(width(), height(), project_);
    if (!viewController_ || !viewController_->engine() || !viewController_->view()) {
        viewController_.reset();
        return false;
    }
    engine::Engine& engine = *viewController_->engine();
    registerPlugins(engine);
    branding_ = std::make_unique<BrandingChannel>(
        engine.messenger(), this, [this](const QString& title) { setWindowTitle(title); });

    // The view fills the window and takes the keyboard focus.
    engine::View* view = viewController_->view();
    layout()->addWidget(view);
    view->setFocus();

    bridge_ = std::make_unique<TunnelChannelBridge>();
    bridge_->registerChannels(engine.messenger());

    QPointer<HostWindow> self(this);
    engine.addNextFrameCallback([self] {
        if (self)
            self->showMainWindow();
    });
    engine.forceRedraw();
    return true;
}

void HostWindow::registerPlugins(engine::Engine& engine) {
    for (const auto& plugin : plugins::nativePlugins()) {
        auto registrar = engine.registrarForPlugin(plugin.name, this);
        if (!registrar) {
            std::cerr << "[HostWindow] No registrar for " << plugin.name << "\n";
            continue;
        }
        plugins_.push_back(plugin.registerWith(*registrar));
        registrars_.push_back(std::move(registrar));
    }
}

void HostWindow::showMainWindow() {
    if (destroyed_)
        return;
    // Reported once the first frame is on screen, not when the map was merely asked for.
    afterFirstPaint(this, [] { std::fprintf(stderr, "[host] main window shown\n"); });
    showNormal();
    // Qt rewrites the size hints when it maps the window; the aspect hint goes on top.
    platform::requestAspectRatio(windowHandle(), kAspectNumerator, kAspectDenominator);
    if (darkTitleBar_)
        platform::requestDarkTitleBar(windowHandle(), *darkTitleBar_);
}

void HostWindow::applySizeRules() {
    QScreen* current = screen();
    if (!current) {
        const PixelSize minimum = computeMinTrackSize(std::nullopt, 1.0);
        setMinimumSize(minimum.width, minimum.height);
        return;
    }
    const ScreenPixels pixels = screenPixels(*current);
    setMinimumSize(logicalSize(computeMinTrackSize(pixels.geometry.workArea, pixels.scale),
                               pixels.devicePixelRatio));
    if (isVisible())
        platform::requestAspectRatio(windowHandle(), kAspectNumerator, kAspectDenominator);
}

void HostWindow::applyTitleBarTheme(std::optional<desktop::ColorSchemePreference> preference) {
    const auto dark = desktop::prefersDark(preference);
    if (!dark)
        return; // unreadable: the title bar keeps the desktop's default
    darkTitleBar_ = dark;
    if (isVisible())
        platform::requestDarkTitleBar(windowHandle(), *dark);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    onDestroy();
    if (quitOnClose_)
        QCoreApplication::quit();
}

void HostWindow::onDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    branding_.reset();
    if (viewController_ || bridge_)
        startShutdownWatchdog(options_.watchdogDelay, options_.terminateProcess);
    if (bridge_) {
        bridge_->shutdownBridge();
        bridge_.reset();
    }
    // The plug-ins' channels must go before the messenger they were made on.
    plugins_.clear();
    registrars_.clear();
    viewController_.reset();
}

bool HostWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
        if (auto* e = engine())
            e->reloadSystemFonts();
        break;
    case QEvent::ScreenChangeInternal:
        applySizeRules();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace corvalin::host
