#include "control_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

} // namespace

CallControl readCallControl(const std::string& function,
                            const std::filesystem::path& workingFolder) {
    const auto path = controlFilePath(workingFolder);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::stringstream content;
    content << in.rdbuf();
    const auto document = nlohmann::json::parse(content.str(), nullptr, false);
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
    return control;
}

std::optional<std::string> applyCallControl(const std::string& function,
                                            const std::filesystem::path& workingFolder) {
    const auto control = readCallControl(function, workingFolder);
    if (control.delay.count() > 0)
        std::this_thread::sleep_for(control.delay);
    return control.failure;
}

} // namespace quillnet
