#include "standin_options.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace standin {
namespace {

std::optional<long> integerOf(const std::string& text, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::string absolutePath(const std::string& path) {
    if (path.empty())
        return path;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string usageText() {
    return "usage: corvalin-standin [--host ADDR] [--port N] [--control-port N] [--name HOST]...\n"
           "         [--ca-out FILE] [--settings-out FILE] [--info-out FILE] [--state FILE]\n"
           "         [--room-id TEXT] [--rate-limit PER_SECOND] [--rate-burst N]\n"
           "         [--device-limit N] [--platform NAME]...\n";
}

std::optional<StandinOptions> parseOptions(int argc, char** argv, std::string& error) {
    StandinOptions options;
    using Setter = std::function<bool(const std::string&)>;
    const auto port = [](int& target) {
        return [&target](const std::string& value) {
            const auto number = integerOf(value, 0, 65535);
            if (number)
                target = static_cast<int>(*number);
            return number.has_value();
        };
    };
    const auto text = [](std::optional<std::string>& target) {
        return [&target](const std::string& value) {
            target = value;
            return !value.empty();
        };
    };
    const std::map<std::string, Setter> setters{
        {"--host",
         [&](const std::string& v) {
             options.host = v;
             return !v.empty();
         }},
        {"--port", port(options.port)},
        {"--control-port", port(options.controlPort)},
        {"--name",
         [&](const std::string& v) {
             options.names.push_back(v);
             return !v.empty();
         }},
        {"--ca-out", text(options.caOut)},
        {"--settings-out", text(options.settingsOut)},
        {"--info-out", text(options.infoOut)},
        {"--state", text(options.stateFile)},
        {"--room-id", text(options.roomId)},
        {"--rate-limit",
         [&](const std::string& v) {
             const auto n = integerOf(v, 0, 1000000);
             if (n)
                 options.ratePerSecond = static_cast<double>(*n);
             return n.has_value();
         }},
        {"--rate-burst",
         [&](const std::string& v) {
             const auto n = integerOf(v, 1, 1000000);
             if (n)
                 options.rateBurst = static_cast<double>(*n);
             return n.has_value();
         }},
        {"--device-limit",
         [&](const std::string& v) {
             const auto n = integerOf(v, 1, 1000);
             if (n)
                 options.deviceLimit = *n;
             return n.has_value();
         }},
        {"--platform",
         [&](const std::string& v) {
             options.platforms.push_back(v);
             return !v.empty();
         }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const auto it = setters.find(name);
        if (it == setters.end()) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (i + 1 >= argc || !it->second(argv[i + 1])) {
            error = "bad or missing value for " + name;
            return std::nullopt;
        }
        ++i;
    }
    if (options.platforms.empty())
        options.platforms.push_back("windows");
    return options;
}

} // namespace standin
