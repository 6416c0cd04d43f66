#pragma once

// The pure rules of endpoint discovery: what a seed line is, how a seed list becomes the
// persisted pool, how a label becomes an API base URL, what counts as the service's key
// reply, and the two choices that run while answers arrive (first seed source in list order,
// first verified candidate in list order).

#include "platform/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::backend {

// Every outside body discovery reads (seed file, trace page, key reply) stays below this.
inline constexpr std::size_t kDiscoveryBodyLimit = 64 * 1024;
// The persisted pool keeps at most this many labels and this many bytes (line + "\n").
inline constexpr std::size_t kSeedPoolMaxLines = 64;
inline constexpr std::size_t kSeedPoolMaxBytes = 4096;

// The content split at "\n" (a "\r" before it goes with the trimming), each line trimmed,
// empty lines dropped, in file order.
std::vector<std::string> splitTrimmedLines(std::string_view content);

// The decoded text of a base64 seed label (standard alphabet, padded, UTF-8), or none.
std::optional<std::string> decodeSeedLabel(std::string_view label);
// A plain DNS label: 1 to 63 of A-Z, a-z, 0-9 and "-".
bool isDnsLabel(std::string_view text);
// A line that, trimmed, decodes to a plain DNS label.
bool isSeedLine(std::string_view line);
// True when at least one line is a seed line.
bool looksLikeSeedPool(std::string_view content);
// The seed lines of the content, the last ones that fit the pool's bounds, in file order,
// joined by "\n"; none when no line is kept.
std::optional<std::string> filterEndpointList(std::string_view content);

// "https://api." + decoded label + "." + suffix + "/v1"; none when the label does not decode
// to a plain DNS label or the suffix is empty (a label never becomes anything but that host).
std::optional<std::string> endpointFromSeed(std::string_view label, std::string_view suffix);

// The explicitly configured endpoint after its checks: the URL (one trailing "/" removed,
// "/v1" appended unless present), or the rejection's log line, or neither when unset.
struct ConfiguredEndpoint {
    std::optional<std::string> url;
    std::optional<std::string> rejection;
};
ConfiguredEndpoint validateApiEndpoint(const std::optional<std::string>& configured);

// The service's answer to "/ed25519.pub": status 200, an object whose "code" is the number 0,
// "message" present and not null, "data" an object with non-null "id" and "key".
bool isKeyReply(int status, const Json& body);

// "a.b.c.*" for a dotted quad, "<first group>:*" for IPv6, "***" otherwise.
std::string maskAddressForLog(std::string_view address);
// The short result of a CDN trace page: "loc (colo)", else "IP: <masked>", else "OK".
std::string describeCdnTrace(std::string_view body);

// The display name of the proxy mirror at a position of the settings' list (0-based).
std::string proxyMirrorName(std::size_t position, std::string_view base);

// The choice among the seed sources: the first source in list order that holds content,
// once no earlier source is still running or the grace time has passed.
class SeedSourceChoice {
public:
    enum class Step { wait, startGrace, decided };

    explicit SeedSourceChoice(std::size_t sources) : content_(sources), done_(sources, false) {}
    // A source finished: its content when it answered with a seed list, else none.
    Step finish(std::size_t source, std::optional<std::string> content);
    Step graceElapsed();
    // After `decided`: the winning source, or none when every source failed.
    std::optional<std::size_t> winner() const { return winner_; }
    const std::optional<std::string>& content(std::size_t source) const { return content_[source]; }
    bool decided() const { return decided_; }

private:
    Step decide();

    std::vector<std::optional<std::string>> content_;
    std::vector<bool> done_;
    bool graceStarted_ = false;
    bool graceElapsed_ = false;
    bool decided_ = false;
    std::optional<std::size_t> winner_;
};

// The choice among candidates verified at the same time: the first in list order that
// verified, known once every earlier one has failed.
class OrderedChoice {
public:
    explicit OrderedChoice(std::size_t candidates) : slots_(candidates) {}
    // Records a result; true once the choice is decided (then `winner()` holds it).
    bool record(std::size_t candidate, bool verified);
    std::optional<std::size_t> winner() const { return winner_; }
    bool decided() const { return decided_; }

private:
    std::vector<std::optional<bool>> slots_;
    bool decided_ = false;
    std::optional<std::size_t> winner_;
};

} // namespace corvalin::backend
