#include "platform/x11_window_hints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace corvalin::host::platform {
namespace {

// WM_SIZE_HINTS: flags, 4 obsolete fields, min w/h, max w/h, increments w/h,
// min aspect num/den, max aspect num/den, base w/h, gravity.
constexpr std::size_t kSizeHintsFields = 18;
constexpr std::uint32_t kAspectFlag = 1u << 7; // PAspect
constexpr std::size_t kMinAspect = 11;
constexpr std::size_t kMaxAspect = 13;

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

void requestAspectRatio(QWindow* window, unsigned numerator, unsigned denominator) {
    xcb_connection_t* c = connection();
    if (!c || !window || denominator == 0)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    std::array<std::uint32_t, kSizeHintsFields> hints{};
    auto cookie = xcb_get_property(c, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0,
                                   kSizeHintsFields);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
        std::memcpy(hints.data(), xcb_get_property_value(reply), std::min(length, sizeof(hints)));
        std::free(reply);
    }
    hints[0] |= kAspectFlag;
    hints[kMinAspect] = hints[kMaxAspect] = numerator;
    hints[kMinAspect + 1] = hints[kMaxAspect + 1] = denominator;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, kSizeHintsFields, hints.data());
    xcb_flush(c);
}

void requestDarkTitleBar(QWindow* window, bool dark) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_atom_t variant = internAtom(c, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const std::string_view value = dark ? "dark" : "light";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        variant, utf8, 8, static_cast<std::uint32_t>(value.size()), value.data());
    xcb_flush(c);
}

} // namespace corvalin::host::platform
