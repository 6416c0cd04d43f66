#include "control_file.h"

#include <corvalin/outside_json.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace quillnet {
namespace {

constexpr const char* kControlFileName = "quillnet-control.json";

std::filesystem::path controlFilePath(const std::filesystem::path& workingFolder) {
    const char* named = std::getenv("QUILLNET_CONTROL");
    if (named && *named)
        return named;
    return workingFolder / kControlFileName;
}

void reportIgnored(const std::filesystem::path& path, const std::string& reason) {
    std::fprintf(stderr, "[quillnet] control file %s: %s; ignored\n", path.c_str(), reason.c_str());
}

constexpr std::size_t kMaxControlBytes = 64 * 1024;

// The calling thread's effective set (capabilities are a thread's own).
bool hasNetworkAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

// Opened without blocking and read only when it is a regular file of sensible size: a fifo, a
// device or an endless file at the path must not hang or flood a call of the library.
bool readSmallRegularFile(const std::filesystem::path& path, std::string& content) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info {};
    bool fine = ::fstat(descriptor, &info) == 0;
    if (fine && !S_ISREG(info.st_mode)) {
        reportIgnored(path, "not a regular file");
        fine = false;
    } else if (fine && static_cast<std::uint64_t>(info.st_size) > kMaxControlBytes) {
        reportIgnored(path, "larger than 64 KiB");
        fine = false;
    }
    while (fine && content.size() <= kMaxControlBytes) {
        char chunk[4096];
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            fine = got == 0;
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    if (content.size() > kMaxControlBytes) {
        reportIgnored(path, "larger than 64 KiB");
        return false;
    }
    return fine;
}

} // namespace

CallControl readCallControl(const std::string& function,
                            const std::filesystem::path& workingFolder) {
    const auto path = controlFilePath(workingFolder);
    std::string content;
    if (!readSmallRegularFile(path, content))
        return {};
    const auto document = corvalin::outside::readJson<nlohmann::json>(content);
    if (document.is_discarded() || !document.is_object()) {
        reportIgnored(path, "not a JSON object");
        return {};
    }
    const auto entry = document.find(function);
    if (entry == document.end())
        return {};
    if (!entry->is_object()) {
        reportIgnored(path, "entry \"" + function + "\" is not an object");
        return {};
    }
    CallControl control;
    if (const auto fail = entry->find("fail"); fail != entry->end()) {
        if (!fail->is_string()) {
            reportIgnored(path, "\"fail\" of \"" + function + "\" is not a text");
            return {};
        }
        control.failure = fail->get<std::string>();
    }
    if (const auto delay = entry->find("delay_ms"); delay != entry->end()) {
        if (!delay->is_number_unsigned()) {
            reportIgnored(path, "\"delay_ms\" of \"" + function + "\" is not a whole number >= 0");
            return {};
        }
        control.delay = std::chrono::milliseconds(delay->get<uint64_t>());
    }
    if (const auto needs = entry->find("needs_network_admin"); needs != entry->end()) {
        if (!needs->is_boolean()) {
            reportIgnored(path,
                          "\"needs_network_admin\" of \"" + function + "\" is not true or false");
            return {};
        }
        control.needsNetworkAdmin = needs->get<bool>();
    }
    return control;
}

std::optional<std::string> applyCallControl(const std::string& function,
                                            const std::filesystem::path& workingFolder) {
    const auto control = readCallControl(function, workingFolder);
    if (control.delay.count() > 0)
        std::this_thread::sleep_for(control.delay);
    if (!control.failure && control.needsNetworkAdmin && !hasNetworkAdmin())
        return "operation not permitted: the tunnel device needs network administration rights";
    return control.failure;
}

} // namespace quillnet
