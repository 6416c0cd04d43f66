#pragma once

#include "app_context_impl.h"
#include "engine/engine.h"
#include "first_frame_cover.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace engine {

// What a running engine holds; shared by the engine and the view controller that wires it.
struct Engine::Impl {
    MessengerPair messengers;
    AppLifecycle lifecycle;
    QPointer<View> view;
    // The last frame drawn while the view was hidden, until the window's first paint.
    QPointer<FirstFrameCover> firstFrameCover;
    bool coverRedrawnWhileShown = false;
    std::vector<std::function<void()>> nextFrameCallbacks;
    bool frameScheduled = false;
    std::unique_ptr<detail::AppContextImpl> appContext;
};

} // namespace engine
