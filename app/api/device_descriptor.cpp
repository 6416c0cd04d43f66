#include "api/device_descriptor.h"

#include "platform/ascii_text.h"
#include "platform/crypto.h"

#include <fstream>
#include <map>
#include <optional>

namespace corvalin::api {
namespace {

// KEY=value lines; values may be quoted.
std::optional<std::map<std::string, std::string>> readOsRelease(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.front() == '#')
            continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        values[line.substr(0, equals)] = value;
    }
    return values;
}

// The machine id is a stable secret of this computer: only a hash keyed by it and scoped to
// this app leaves the machine, so the service cannot link the id to other software.
std::string appSpecificSerial(const std::string& machineId) {
    static constexpr char kScope[] = "com.orvendel.corvalin device serial";
    const auto digest =
        platform::hmacSha256(machineId, std::string_view(kScope, sizeof kScope - 1));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string serial;
    for (std::size_t i = 0; i < 16; ++i) {
        serial += kHex[digest[i] >> 4];
        serial += kHex[digest[i] & 0x0F];
    }
    return serial;
}

} // namespace

Json deviceDescriptor(const DeviceDescriptorSources& sources) {
    try {
        const auto release = readOsRelease(sources.osRelease);
        std::ifstream idFile(sources.machineId);
        std::string machineId;
        std::getline(idFile, machineId);
        if (!release && machineId.empty())
            throw std::runtime_error("no device information");
        const auto value = [&](const char* key) {
            if (!release)
                return std::string();
            const auto it = release->find(key);
            return it == release->end() ? std::string() : it->second;
        };
        Json descriptor = Json::object();
        descriptor["name"] = value("PRETTY_NAME");
        descriptor["serial"] = machineId.empty() ? std::string() : appSpecificSerial(machineId);
        descriptor["system"] = "linux " + value("VERSION_ID");
        return descriptor;
    } catch (const std::exception&) {
        return Json{{"name", "Unknown Device"}, {"serial", "unknown"}, {"system", "unknown"}};
    }
}

bool namesADevice(const Json& descriptor) {
    if (!descriptor.is_object())
        return false;
    const auto serial = descriptor.find("serial");
    return serial != descriptor.end() && serial->is_string() &&
           !platform::trimmed(serial->get_ref<const std::string&>()).empty();
}

} // namespace corvalin::api
