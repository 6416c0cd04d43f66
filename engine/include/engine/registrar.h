#pragma once

#include "engine/messenger.h"

#include <QObject>

#include <string>

namespace engine {

// What a native plug-in gets to register itself: the platform end of the messenger and the
// context object whose thread its channels run on.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual const std::string& pluginName() const = 0;
    virtual BinaryMessenger& messenger() = 0;
    virtual QObject* context() = 0;
    // Plug-ins that need a window (share dialog) parent it here; null without a view.
    virtual QWidget* view() = 0;
};

} // namespace engine
