#pragma once

#include <array>
#include <string_view>

// The start-up handshake between a host process and the elevated copy it starts: the copy
// gets a private socket path and a one-time token on its command line, connects at its start
// and sends the confirmation line; only then does the starter count the elevation as done.
namespace corvalin::host::platform::elevation_handshake {

inline constexpr std::string_view kSocketArgument = "--corvalin-elevated-handshake=";
inline constexpr std::string_view kTokenArgument = "--corvalin-elevated-token=";
// One per variable: "--corvalin-invoker-env=NAME=VALUE".
inline constexpr std::string_view kInvokerEnvArgument = "--corvalin-invoker-env=";
// Sent by the elevated copy, followed by the token and a line feed.
inline constexpr std::string_view kConfirmationPrefix = "CORVALIN-ELEVATED ";
// The starter's answer once it has counted the elevation as done. A copy that does not get
// it ends itself: the starter may have given up and told the user elevation failed, and its
// kill cannot reach a copy running as root.
inline constexpr std::string_view kAcknowledgement = "CORVALIN-ELEVATED-ACK\n";

// What the elevated copy takes over from the invoking user: the display and session it shows
// on, the user's folders and the host's own settings. Nothing that changes which code runs.
inline constexpr std::array<std::string_view, 18> kInvokerEnvironment = {
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "QT_QPA_PLATFORM",
    "XAUTHORITY",
    "XDG_RUNTIME_DIR",
    "XDG_SESSION_TYPE",
    "XDG_CURRENT_DESKTOP",
    "DBUS_SESSION_BUS_ADDRESS",
    "HOME",
    "XDG_DATA_HOME",
    "XDG_CONFIG_HOME",
    "XDG_CACHE_HOME",
    "LANG",
    "LANGUAGE",
    "LC_ALL",
    "LC_MESSAGES",
    "CORVALIN_SETTINGS",
    "ORVENDEL_VERBOSE_LOG",
};

inline bool isInvokerEnvironmentName(std::string_view name) {
    for (std::string_view allowed : kInvokerEnvironment)
        if (allowed == name)
            return true;
    return false;
}

} // namespace corvalin::host::platform::elevation_handshake
