#pragma once

// The messages between the window's host and its tunnel service, and their limits. Every
// message is a map with exactly the keys listed here; a parse answers none for anything else
// (a missing or extra key, a wrong type, a text out of its range), and whoever receives such
// a message closes the channel.
//
// Start channel (the service's standard input):
//   window  -> service  start message: socket folder, one-time token, the host's folders
//   service -> window   {"listening": true} once the socket accepts connections
// Connection (the socket in the private folder):
//   window  -> service  hello {"token"}, then requests {"id", "method"[, "config"]}
//   service -> window   welcome {"kind": "welcome", "rights"}, then status, log and reply
//                       messages; the status and log messages of a request come before its
//                       reply

#include <engine/value.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::host::service {

// The program's service mode: its only argument.
inline constexpr std::string_view kServiceModeArgument = "--tunnel-service";
// The socket's name inside the private folder.
inline constexpr std::string_view kSocketName = "tunnel.sock";

inline constexpr std::size_t kMaxStartMessageBytes = 4096;
inline constexpr std::size_t kMaxHelloBytes = 256;
inline constexpr std::size_t kMaxConfigurationBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxRequestBytes = kMaxConfigurationBytes + 256;
inline constexpr std::size_t kMaxServiceMessageBytes = 256 * 1024;
// A longer log text is cut to this length (the service never sends a frame above its limit).
inline constexpr std::size_t kMaxLogTextBytes = 64 * 1024;
// The token: 32 random bytes as lower-case hexadecimal.
inline constexpr std::size_t kTokenLength = 64;
// Folder paths that fit a socket address with the socket's name.
inline constexpr std::size_t kMaxSocketFolderLength = 90;
inline constexpr std::size_t kMaxFolderLength = 4096;

struct StartMessage {
    std::string socketFolder;    // absolute; the user's private folder for the socket
    std::string token;           // kTokenLength hexadecimal digits
    std::string baseFolder;      // absolute or empty: the tunnel library's base folder
    std::string temporaryFolder; // absolute or empty
};
engine::Value encodeStartMessage(const StartMessage& start);
std::optional<StartMessage> parseStartMessage(const engine::Map& message);

engine::Value encodeListening();
bool isListening(const engine::Map& message);

engine::Value encodeHello(const std::string& token);
std::optional<std::string> parseHello(const engine::Map& message);

// `rights`: the service may configure the network.
engine::Value encodeWelcome(bool rights);
std::optional<bool> parseWelcome(const engine::Map& message);

enum class Method { Start, Stop, Status };

struct Request {
    std::int64_t id = 0; // above 0
    Method method = Method::Status;
    std::string configuration; // "start" only; at most kMaxConfigurationBytes
};
engine::Value encodeRequest(const Request& request);
std::optional<Request> parseRequest(const engine::Map& message);

struct ServiceMessage {
    enum class Kind { Status, Log, Reply };
    Kind kind = Kind::Status;
    std::string text;              // the status text, the log text, or a status reply
    std::int64_t id = 0;           // Reply
    std::optional<bool> succeeded; // Reply to "start" or "stop"
};
engine::Value encodeStatus(const std::string& status);
// Cuts the text to kMaxLogTextBytes.
engine::Value encodeLog(std::string_view text);
engine::Value encodeReply(std::int64_t id, bool succeeded);
engine::Value encodeStatusReply(std::int64_t id, const std::string& status);
std::optional<ServiceMessage> parseServiceMessage(const engine::Map& message);

// One of "STARTING", "STARTED", "STOPPING", "STOPPED".
bool isTunnelStatus(std::string_view text);

} // namespace corvalin::host::service
