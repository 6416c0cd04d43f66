#pragma once

// What the X11 window manager lets a client ask of its frame beyond Qt's own hints: a fixed
// aspect ratio while the user resizes (ICCCM WM_NORMAL_HINTS aspect fields) and the dark
// variant of the title bar (the _GTK_THEME_VARIANT property that GNOME-style window
// managers read). Both do nothing outside X11: Wayland's shell protocol has neither.

class QWindow;

namespace corvalin::host::platform {

// Asks the window manager to keep width : height = numerator : denominator. Qt rewrites the
// size hints when it changes the minimum size or the geometry, so call it after those.
void requestAspectRatio(QWindow* window, unsigned numerator, unsigned denominator);

void requestDarkTitleBar(QWindow* window, bool dark);

} // namespace corvalin::host::platform
