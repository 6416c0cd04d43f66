#pragma once

#include "service_types.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

// What the control endpoint can make a route do.
struct Fault {
    enum class Action { fail, slow, rateLimit, oddBody };
    std::string method; // "*" for any
    std::string path;   // a route pattern such as "/order/{id}", or a concrete path
    Action action = Action::fail;
    int status = 500;
    int code = 500;
    std::string message = "Internal server error";
    std::string body = "<html><body>Service unavailable</body></html>";
    std::string contentType = "text/html";
    std::chrono::milliseconds delay{0};
    int remaining = -1; // answers left; -1 until cleared

    static Fault fromJson(const Json& json); // throws ServiceFailure(400) for bad input
};

// How POST /bootstrap behaves: as an endpoint without the batched route (404), or answering
// without some sections, so clients can be seen falling back to single requests.
struct BootstrapSwitch {
    bool unsupported = false;
    std::set<std::string> dropped; // section names left out of the answer

    static BootstrapSwitch fromJson(const Json& json); // throws ServiceFailure(400) for bad input
};

// The test and demo controls: faults per route, the verification codes the service "mailed",
// and the request log. Thread-safe.
class Control {
public:
    void addFault(Fault fault);
    void clearFaults();
    // The fault that applies to this call, consuming one of its answers.
    std::optional<Fault> takeFault(const std::string& method, const std::string& pattern,
                                   const std::string& path);

    void recordCode(const std::string& recipient, const std::string& purpose,
                    const std::string& code);
    std::optional<Json> lastCode(const std::string& recipient) const;

    struct LogEntry {
        std::uint64_t seq;
        std::string method, path;
        std::map<std::string, std::string> headers;
        int status, code;
    };
    void setBootstrapSwitch(BootstrapSwitch value);
    BootstrapSwitch bootstrapSwitch() const;

    void log(const Call& call, int status, int code);
    Json requestsSince(std::uint64_t seq) const;
    void clearLog();

private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    std::atomic<bool> anyFaults_{false}; // lets every request skip the lock while none is set
    std::map<std::string, Json> codes_;
    BootstrapSwitch bootstrap_;

    // The request log: every request appends to it from its own connection thread, so it
    // takes no lock all of them share. Entry `seq` lives in slot `seq % kLogSlots` (the log
    // keeps the latest kLogSlots entries); a slot's lock is only ever shared by a writer and
    // a reader of the log, or by two writers a whole ring apart.
    static constexpr std::size_t kLogSlots = 5000;
    struct LogSlot {
        std::mutex mutex;
        LogEntry entry{0, {}, {}, {}, 0, 0}; // seq 0: never written
    };
    std::unique_ptr<LogSlot[]> log_ = std::make_unique<LogSlot[]>(kLogSlots);
    std::atomic<std::uint64_t> nextSeq_{1};
    std::atomic<std::uint64_t> clearedThrough_{0}; // entries up to here were cleared
};

} // namespace standin
