#pragma once

// The core method channel and the status event channel between the host and the app: channel
// and method names, argument and event keys, status texts and error codes. Both sides use
// these names only; the contract test drives the app's client against the host's bridge.

namespace corvalin::tunnel_protocol {

inline constexpr const char* kCoreChannel = "com.orvendel.corvalin/core";
inline constexpr const char* kStatusChannel = "com.orvendel.corvalin/status";

// Core methods. Permission questions answer a bool; "startKwt" takes {"config": <JSON text>};
// "selectOutbound" takes {"groupTag", "outboundTag"}; the status and path questions answer text.
inline constexpr const char* kCheckKwtPermission = "checkKwtPermission";
inline constexpr const char* kRequestKwtPermission = "requestKwtPermission";
inline constexpr const char* kIsUACEnabled = "isUACEnabled";
inline constexpr const char* kStartKwt = "startKwt";
inline constexpr const char* kStopKwt = "stopKwt";
inline constexpr const char* kGetKwtStatus = "getKwtStatus";
inline constexpr const char* kSelectOutbound = "selectOutbound";
inline constexpr const char* kGetLogFilePath = "getLogFilePath";
inline constexpr const char* kGetRuleSetDir = "getRuleSetDir";

inline constexpr const char* kConfigKey = "config";
inline constexpr const char* kGroupTagKey = "groupTag";
inline constexpr const char* kOutboundTagKey = "outboundTag";

// A status event is {"type": "status", "data": <status text>}.
inline constexpr const char* kEventTypeKey = "type";
inline constexpr const char* kEventDataKey = "data";
inline constexpr const char* kStatusEventType = "status";

namespace status {
inline constexpr const char* kStarting = "STARTING";
inline constexpr const char* kStarted = "STARTED";
inline constexpr const char* kStopping = "STOPPING";
inline constexpr const char* kStopped = "STOPPED";
} // namespace status

// Error codes of the core channel.
inline constexpr const char* kInvalidArgs = "INVALID_ARGS";
inline constexpr const char* kInvalidConfig = "INVALID_CONFIG";
inline constexpr const char* kNoService = "NO_SERVICE";
inline constexpr const char* kAlreadyRunning = "ALREADY_RUNNING";
inline constexpr const char* kStartFailed = "START_FAILED";
inline constexpr const char* kStopFailed = "STOP_FAILED";

} // namespace corvalin::tunnel_protocol
