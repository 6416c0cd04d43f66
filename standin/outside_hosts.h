#pragma once

#include "service_types.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace standin {

// How a virtual host answers: normally, not at all (the connection is closed), late, or
// with an answer of the wrong kind; "huge" answers a body far beyond any sane bound.
enum class HostMode { up, down, slow, wrong, huge };

// The discovery sources outside the service, served on the API's TLS listener and told
// apart by the Host header: the short link, the raw-file host, the CDN mirror, five proxy
// mirrors, the CDN trace page, and the API itself under "api.<label>.<suffix>" for a fixed
// set of labels. The control endpoint switches each host and label and sets the seed file.
class OutsideHosts {
public:
    static constexpr const char* kSuffix = "corvalin.test";

    OutsideHosts();

    // The answer of an outside host, or none when the call is for the plain API (an API label
    // that is up, or a host that is not virtual): the service answers then.
    std::optional<Reply> handle(const Call& call);

    // Every virtual host name, for the server certificate.
    static std::vector<std::string> hostNames();
    // The API labels: the seed file lists the first ones, the last three are the fallbacks.
    static const std::vector<std::string>& seedLabels();
    static const std::vector<std::string>& fallbackLabels();
    // The discovery part of the client's settings, with every host mapped to the listener.
    static Json clientSettings(const std::string& listenerAddress);

    // Control: switch a host (its name or kind: "shortLink", "raw", "cdnMirror", "trace",
    // "proxy1".."proxy5") or an API label; set the seed file or the short link's location;
    // put everything back.
    void setHostMode(const std::string& hostOrKind, HostMode mode, std::chrono::milliseconds delay);
    void setLabelMode(const std::string& label, HostMode mode, std::chrono::milliseconds delay);
    void setSeedContent(std::string content);
    void setShortLinkLocation(std::optional<std::string> location);
    void reset();
    // Requests served per host since the last reset.
    std::map<std::string, int> hits() const;

    void registerControl(httplib::Server& server);

private:
    struct HostState {
        HostMode mode = HostMode::up;
        std::chrono::milliseconds delay{0};
    };
    std::optional<Reply> answerFor(const std::string& host, const std::string& path,
                                   const HostState& state, const std::string& seedContent,
                                   const std::optional<std::string>& location);

    mutable std::mutex mutex_;
    std::map<std::string, HostState> hosts_;  // by host name
    std::map<std::string, HostState> labels_; // by API label
    std::string seedContent_;
    std::optional<std::string> shortLinkLocation_;
    std::map<std::string, int> hits_;
};

HostMode hostModeFromText(const std::string& text);

} // namespace standin
