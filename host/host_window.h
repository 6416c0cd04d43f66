#pragma once

// The main window: hosts the engine's view, registers the native plug-ins, owns the branding
// channel and the tunnel bridge, shows itself once the app's first frame exists, and on closing
// shuts the tunnel down under a watchdog that ends the process at the latest kShutdownWatchdogDelay
// later.

#include "window_rules.h"

#include <engine/engine.h>

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvalin::desktop {
class DesktopColorScheme;
enum class ColorSchemePreference;
} // namespace corvalin::desktop

namespace corvalin::host {

class BrandingChannel;
class TunnelChannelBridge;

class HostWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds watchdogDelay = kShutdownWatchdogDelay;
        // Ends the process at once with an exit code (no clean-up, workers or not).
        std::function<void(int)> terminateProcess;
    };

    explicit HostWindow(engine::EngineProject project);
    HostWindow(engine::EngineProject project, Options options);
    ~HostWindow() override;

    // Places the window by the window rules (the fallback origin and size only when no screen can
    // be asked), creates the engine's view, the plug-ins and the channels. False when the engine or
    // its view cannot be created; the window is never shown then.
    bool openWindow(const QString& title, PixelPoint fallbackOrigin = kFallbackOrigin,
                    PixelSize fallbackSize = kFallbackSize);

    // When set, closing the window ends the event loop.
    void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }

    engine::Engine* engine() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool onCreate();
    void onDestroy();
    void showMainWindow();
    void registerPlugins(engine::Engine& engine);
    void applySizeRules();
    void applyTitleBarTheme(std::optional<desktop::ColorSchemePreference> preference);

    engine::EngineProject project_;
    Options options_;
    bool quitOnClose_ = false;
    bool destroyed_ = false;
    std::unique_ptr<engine::ViewController> viewController_;
    std::vector<std::unique_ptr<engine::PluginRegistrar>> registrars_;
    std::vector<std::unique_ptr<QObject>> plugins_;
    std::unique_ptr<BrandingChannel> branding_;
    std::unique_ptr<TunnelChannelBridge> bridge_;
    desktop::DesktopColorScheme* colorScheme_ = nullptr;
    std::optional<bool> darkTitleBar_;
};

} // namespace corvalin::host
