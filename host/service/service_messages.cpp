#include "service/service_messages.h"

#include <corvalin/tunnel_protocol.h>

#include <algorithm>
#include <initializer_list>

namespace corvalin::host::service {
namespace {

using engine::Map;
using engine::Value;

namespace keys {
constexpr const char* kSocketFolder = "socketFolder";
constexpr const char* kToken = "token";
constexpr const char* kBaseFolder = "baseFolder";
constexpr const char* kTemporaryFolder = "temporaryFolder";
constexpr const char* kListening = "listening";
constexpr const char* kKind = "kind";
constexpr const char* kRights = "rights";
constexpr const char* kId = "id";
constexpr const char* kMethod = "method";
constexpr const char* kConfig = "config";
constexpr const char* kData = "data";
constexpr const char* kText = "text";
constexpr const char* kSucceeded = "succeeded";
constexpr const char* kStatus = "status";
} // namespace keys

namespace kinds {
constexpr const char* kWelcome = "welcome";
constexpr const char* kStatus = "status";
constexpr const char* kLog = "log";
constexpr const char* kReply = "reply";
} // namespace kinds

namespace methods {
constexpr const char* kStart = "start";
constexpr const char* kStop = "stop";
constexpr const char* kStatus = "status";
} // namespace methods

bool hasExactly(const Map& message, std::initializer_list<const char*> names) {
    if (message.size() != names.size())
        return false;
    return std::all_of(names.begin(), names.end(),
                       [&](const char* name) { return message.count(Value(name)) == 1; });
}

const std::string* textAt(const Map& message, const char* name) {
    const auto found = message.find(Value(name));
    return found == message.end() ? nullptr : found->second.text();
}

std::optional<bool> boolAt(const Map& message, const char* name) {
    const auto found = message.find(Value(name));
    return found == message.end() ? std::nullopt : found->second.toBool();
}

std::optional<std::int64_t> idAt(const Map& message) {
    const auto found = message.find(Value(keys::kId));
    if (found == message.end())
        return std::nullopt;
    const auto id = found->second.toInt();
    return id && *id > 0 ? id : std::nullopt;
}

bool isText(const std::string* text, std::size_t maxLength) {
    return text && text->size() <= maxLength && text->find('\0') == std::string::npos;
}

bool isAbsoluteFolder(const std::string* text, std::size_t maxLength) {
    return isText(text, maxLength) && !text->empty() && text->front() == '/';
}

bool isAbsoluteOrEmpty(const std::string* text) {
    return isText(text, kMaxFolderLength) && (text->empty() || text->front() == '/');
}

bool isToken(const std::string* text) {
    return text && text->size() == kTokenLength &&
           std::all_of(text->begin(), text->end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

bool isTunnelStatus(std::string_view text) {
    namespace status = tunnel_protocol::status;
    return text == status::kStarting || text == status::kStarted || text == status::kStopping ||
           text == status::kStopped;
}

Value encodeStartMessage(const StartMessage& start) {
    return Value(Map{{Value(keys::kSocketFolder), Value(start.socketFolder)},
                     {Value(keys::kToken), Value(start.token)},
                     {Value(keys::kBaseFolder), Value(start.baseFolder)},
                     {Value(keys::kTemporaryFolder), Value(start.temporaryFolder)}});
}

std::optional<StartMessage> parseStartMessage(const Map& message) {
    if (!hasExactly(message,
                    {keys::kSocketFolder, keys::kToken, keys::kBaseFolder, keys::kTemporaryFolder}))
        return std::nullopt;
    const std::string* socketFolder = textAt(message, keys::kSocketFolder);
    const std::string* token = textAt(message, keys::kToken);
    const std::string* baseFolder = textAt(message, keys::kBaseFolder);
    const std::string* temporaryFolder = textAt(message, keys::kTemporaryFolder);
    if (!isAbsoluteFolder(socketFolder, kMaxSocketFolderLength) || !isToken(token) ||
        !isAbsoluteOrEmpty(baseFolder) || !isAbsoluteOrEmpty(temporaryFolder))
        return std::nullopt;
    return StartMessage{*socketFolder, *token, *baseFolder, *temporaryFolder};
}

Value encodeListening() {
    return Value(Map{{Value(keys::kListening), Value(true)}});
}

bool isListening(const Map& message) {
    return hasExactly(message, {keys::kListening}) &&
           boolAt(message, keys::kListening) == std::optional<bool>(true);
}

Value encodeHello(const std::string& token) {
    return Value(Map{{Value(keys::kToken), Value(token)}});
}

std::optional<std::string> parseHello(const Map& message) {
    const std::string* token = textAt(message, keys::kToken);
    if (!hasExactly(message, {keys::kToken}) || !isToken(token))
        return std::nullopt;
    return *token;
}

Value encodeWelcome(bool rights) {
    return Value(
        Map{{Value(keys::kKind), Value(kinds::kWelcome)}, {Value(keys::kRights), Value(rights)}});
}

std::optional<bool> parseWelcome(const Map& message) {
    const std::string* kind = textAt(message, keys::kKind);
    if (!hasExactly(message, {keys::kKind, keys::kRights}) || !kind || *kind != kinds::kWelcome)
        return std::nullopt;
    return boolAt(message, keys::kRights);
}

Value encodeRequest(const Request& request) {
    const char* method = request.method == Method::Start  ? methods::kStart
                         : request.method == Method::Stop ? methods::kStop
                                                          : methods::kStatus;
    Map message{{Value(keys::kId), Value(request.id)}, {Value(keys::kMethod), Value(method)}};
    if (request.method == Method::Start)
        message.emplace(Value(keys::kConfig), Value(request.configuration));
    return Value(std::move(message));
}

std::optional<Request> parseRequest(const Map& message) {
    const auto id = idAt(message);
    const std::string* method = textAt(message, keys::kMethod);
    if (!id || !method)
        return std::nullopt;
    if (*method == methods::kStart) {
        const std::string* config = textAt(message, keys::kConfig);
        if (!hasExactly(message, {keys::kId, keys::kMethod, keys::kConfig}) || !config ||
            config->size() > kMaxConfigurationBytes)
            return std::nullopt;
        return Request{*id, Method::Start, *config};
    }
    if (!hasExactly(message, {keys::kId, keys::kMethod}))
        return std::nullopt;
    if (*method == methods::kStop)
        return Request{*id, Method::Stop, {}};
    if (*method == methods::kStatus)
        return Request{*id, Method::Status, {}};
    return std::nullopt;
}

Value encodeStatus(const std::string& status) {
    return Value(
        Map{{Value(keys::kKind), Value(kinds::kStatus)}, {Value(keys::kData), Value(status)}});
}

Value encodeLog(std::string_view text) {
    const std::string_view kept = text.substr(0, kMaxLogTextBytes);
    return Value(Map{{Value(keys::kKind), Value(kinds::kLog)},
                     {Value(keys::kText), Value(std::string(kept))}});
}

Value encodeReply(std::int64_t id, bool succeeded) {
    return Value(Map{{Value(keys::kKind), Value(kinds::kReply)},
                     {Value(keys::kId), Value(id)},
                     {Value(keys::kSucceeded), Value(succeeded)}});
}

Value encodeStatusReply(std::int64_t id, const std::string& status) {
    return Value(Map{{Value(keys::kKind), Value(kinds::kReply)},
                     {Value(keys::kId), Value(id)},
                     {Value(keys::kStatus), Value(status)}});
}

std::optional<ServiceMessage> parseServiceMessage(const Map& message) {
    const std::string* kind = textAt(message, keys::kKind);
    if (!kind)
        return std::nullopt;
    if (*kind == kinds::kStatus) {
        const std::string* status = textAt(message, keys::kData);
        if (!hasExactly(message, {keys::kKind, keys::kData}) || !status || !isTunnelStatus(*status))
            return std::nullopt;
        return ServiceMessage{ServiceMessage::Kind::Status, *status, 0, std::nullopt};
    }
    if (*kind == kinds::kLog) {
        const std::string* text = textAt(message, keys::kText);
        if (!hasExactly(message, {keys::kKind, keys::kText}) || !text ||
            text->size() > kMaxLogTextBytes)
            return std::nullopt;
        return ServiceMessage{ServiceMessage::Kind::Log, *text, 0, std::nullopt};
    }
    if (*kind != kinds::kReply)
        return std::nullopt;
    const auto id = idAt(message);
    if (!id)
        return std::nullopt;
    if (hasExactly(message, {keys::kKind, keys::kId, keys::kSucceeded})) {
        const auto succeeded = boolAt(message, keys::kSucceeded);
        if (!succeeded)
            return std::nullopt;
        return ServiceMessage{ServiceMessage::Kind::Reply, {}, *id, succeeded};
    }
    const std::string* status = textAt(message, keys::kStatus);
    if (!hasExactly(message, {keys::kKind, keys::kId, keys::kStatus}) || !status ||
        !isTunnelStatus(*status))
        return std::nullopt;
    return ServiceMessage{ServiceMessage::Kind::Reply, *status, *id, std::nullopt};
}

} // namespace corvalin::host::service
