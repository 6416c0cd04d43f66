#include "control.h"

#include "json_access.h"

#include <algorithm>

namespace standin {
namespace {

// Headers that carry secrets are logged by presence only.
std::string loggedHeaderValue(const std::string& name, const std::string& value) {
    if (name == "authorization")
        return value.rfind("Bearer ", 0) == 0 ? "Bearer <hidden>" : "<hidden>";
    if (name == "cookie")
        return "<hidden>";
    return value;
}
} // namespace

Fault Fault::fromJson(const Json& json) {
    if (!json.is_object())
        throw ServiceFailure(400, "A fault is a JSON object");
    Fault fault;
    fault.method = textMember(json, "method", "*");
    fault.path = textMember(json, "path");
    if (fault.path.empty() || fault.path.front() != '/') {
        throw ServiceFailure(400, "A fault needs a \"path\" that begins with /");
    }
    const std::string action = textMember(json, "action", "fail");
    if (action == "fail") {
        fault.action = Action::fail;
    } else if (action == "slow") {
        fault.action = Action::slow;
    } else if (action == "rate_limit") {
        fault.action = Action::rateLimit;
    } else if (action == "odd_body") {
        fault.action = Action::oddBody;
    } else {
        throw ServiceFailure(400, "Unknown fault action " + action);
    }
    fault.status = static_cast<int>(
        std::clamp<std::int64_t>(intMember(json, "status", fault.status), 100, 599));
    fault.code = static_cast<int>(intMember(json, "code", fault.status));
    fault.message = textMember(json, "message", fault.message);
    fault.body = textMember(json, "body", fault.body);
    fault.contentType = textMember(json, "content_type", fault.contentType);
    // The content type becomes a response header line: a line break would add headers.
    if (fault.contentType.empty() ||
        std::any_of(fault.contentType.begin(), fault.contentType.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        throw ServiceFailure(400, "\"content_type\" must be one line of printable text");
    }
    fault.delay = std::chrono::milliseconds(
        std::clamp<std::int64_t>(intMember(json, "delay_ms", 0), 0, 120000));
    fault.remaining = static_cast<int>(intMember(json, "times", -1));
    return fault;
}

BootstrapSwitch BootstrapSwitch::fromJson(const Json& json) {
    if (!json.is_object())
        throw ServiceFailure(400, "The bootstrap switch is a JSON object");
    BootstrapSwitch value;
    if (const auto unsupported = json.find("unsupported"); unsupported != json.end()) {
        if (!unsupported->is_boolean())
            throw ServiceFailure(400, "\"unsupported\" must be true or false");
        value.unsupported = unsupported->get<bool>();
    }
    if (const auto dropped = json.find("drop"); dropped != json.end()) {
        if (!dropped->is_array())
            throw ServiceFailure(400, "\"drop\" must be a list of section names");
        for (const Json& name : *dropped) {
            if (!name.is_string())
                throw ServiceFailure(400, "\"drop\" must be a list of section names");
            value.dropped.insert(name.get<std::string>());
        }
    }
    return value;
}

void Control::setBootstrapSwitch(BootstrapSwitch value) {
    std::lock_guard lock(mutex_);
    bootstrap_ = std::move(value);
}

BootstrapSwitch Control::bootstrapSwitch() const {
    std::lock_guard lock(mutex_);
    return bootstrap_;
}

void Control::addFault(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
    anyFaults_ = true;
}

void Control::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    anyFaults_ = false;
}

std::optional<Fault> Control::takeFault(const std::string& method, const std::string& pattern,
                                        const std::string& path) {
    if (!anyFaults_)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if ((it->method != "*" && it->method != method) ||
            (it->path != pattern && it->path != path)) {
            continue;
        }
        Fault fault = *it;
        if (it->remaining > 0 && --it->remaining == 0) {
            faults_.erase(it);
            anyFaults_ = !faults_.empty();
        }
        return fault;
    }
    return std::nullopt;
}

void Control::recordCode(const std::string& recipient, const std::string& purpose,
                         const std::string& code) {
    std::lock_guard lock(mutex_);
    Json entry = Json::object();
    entry["to"] = recipient;
    entry["purpose"] = purpose;
    entry["code"] = code;
    codes_[recipient] = std::move(entry);
}

std::optional<Json> Control::lastCode(const std::string& recipient) const {
    std::lock_guard lock(mutex_);
    const auto it = codes_.find(recipient);
    if (it == codes_.end())
        return std::nullopt;
    return it->second;
}

void Control::log(const Call& call, int status, int code) {
    LogEntry entry{0, call.method, call.target, {}, status, code};
    for (const auto& [name, value] : call.headers)
        entry.headers[name] = loggedHeaderValue(name, value);
    // Numbered only once it is ready, so a reader rarely finds the number's slot not yet written.
    const std::uint64_t seq = entry.seq = nextSeq_.fetch_add(1);
    LogSlot& slot = log_[seq % kLogSlots];
    std::lock_guard lock(slot.mutex);
    // A slot a whole ring ahead may already hold a later entry (this thread was held up for
    // that long): the later one stays.
    if (slot.entry.seq < seq)
        std::swap(slot.entry, entry); // the entry it replaces is freed after the lock
}

Json Control::requestsSince(std::uint64_t seq) const {
    const std::uint64_t last = nextSeq_.load() - 1;
    std::uint64_t from = std::max(seq, clearedThrough_.load()) + 1;
    if (last >= kLogSlots)
        from = std::max(from, last - kLogSlots + 1);
    Json list = Json::array();
    std::uint64_t next = last;
    for (std::uint64_t wanted = from; wanted <= last; ++wanted) {
        LogSlot& slot = log_[wanted % kLogSlots];
        std::lock_guard lock(slot.mutex);
        const LogEntry& entry = slot.entry;
        if (entry.seq > wanted)
            continue; // overwritten while this list was read
        if (entry.seq < wanted) {
            // Numbered but not written yet: stop before it, so that asking again from "next"
            // still finds it.
            next = wanted - 1;
            break;
        }
        Json item = Json::object();
        item["seq"] = entry.seq;
        item["method"] = entry.method;
        item["path"] = entry.path;
        item["headers"] = entry.headers;
        item["status"] = entry.status;
        item["code"] = entry.code;
        list.push_back(std::move(item));
    }
    Json result = Json::object();
    result["requests"] = std::move(list);
    result["next"] = next;
    return result;
}

void Control::clearLog() {
    clearedThrough_.store(nextSeq_.load() - 1);
}

} // namespace standin
