// The exported C functions: call control, configuration check and text ownership around the
// service registry.
#include "quillnet/libquillnet.h"

#include "config_check.h"
#include "control_file.h"
#include "returned_texts.h"
#include "services.h"

#include <corvalin/outside_text.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace {

struct LibraryState {
    std::mutex lock;
    std::filesystem::path workingFolder; // empty: the current folder
    std::optional<std::string> lastError;
};

LibraryState& state() {
    static auto* instance = new LibraryState; // never destroyed: see services.cpp
    return *instance;
}

std::filesystem::path folderOrCurrent(const char* folder) {
    if (!folder || !*folder)
        return std::filesystem::path(".");
    return folder;
}

std::filesystem::path workingFolder() {
    std::lock_guard guard(state().lock);
    return state().workingFolder.empty() ? std::filesystem::path(".") : state().workingFolder;
}

void setLastError(std::optional<std::string> text) {
    std::lock_guard guard(state().lock);
    state().lastError = std::move(text);
}

char* resultText(const std::optional<std::string>& error) {
    return error ? quillnet::handOutText(*error) : nullptr;
}

std::string describe(const quillnet::ConfigurationSummary& summary) {
    std::string text = std::to_string(summary.outbounds) + " outbounds, " +
                       std::to_string(summary.endpoints) + " endpoints, " +
                       std::to_string(summary.ruleSets) + " rule sets";
    // Which member each selector starts on: what a zone choice changes.
    // The names come from the configuration: escaped, so that none breaks the log line.
    for (const auto& [selector, member] : summary.selectorDefaults)
        text += ", selector " + corvalin::outside::escapeControlCharacters(selector) +
                " starts on " + corvalin::outside::escapeControlCharacters(member);
    return text;
}

} // namespace

extern "C" {

QUILLNET_API char* Setup(const char* /*base_folder*/, const char* working_folder,
                         const char* /*temporary_folder*/, int64_t, int64_t) {
    const auto folder = folderOrCurrent(working_folder);
    {
        // Taken also when the call is made to fail: the host goes on after a failed Setup.
        std::lock_guard guard(state().lock);
        state().workingFolder = folder;
    }
    return resultText(quillnet::applyCallControl("Setup", folder));
}

QUILLNET_API void SetMemoryLimit(int64_t) {}

QUILLNET_API int64_t NewService(const char* configuration, int32_t,
                                const QuillnetOptions* options) {
    setLastError(std::nullopt);
    const auto folder = workingFolder();
    if (auto failure = quillnet::applyCallControl("NewService", folder)) {
        setLastError(std::move(failure));
        return -1;
    }
    if (!configuration) {
        setLastError("no configuration given");
        return -1;
    }
    const auto check = quillnet::checkConfiguration(configuration, folder);
    if (!check.summary) {
        setLastError("invalid configuration: " + check.refusal);
        return -1;
    }
    const QuillnetLogCallback log = options ? options->log_callback : nullptr;
    const std::string summary = describe(*check.summary);
    if (log)
        log(("\x1b[90mDEBUG\x1b[0m[0000] configuration checked: " + summary).c_str());
    return quillnet::Services::create(log, summary);
}

QUILLNET_API char* LibquillnetGetLastError(void) {
    std::lock_guard guard(state().lock);
    return resultText(state().lastError);
}

QUILLNET_API char* ServiceStart(int64_t handle) {
    if (auto failure = quillnet::applyCallControl("ServiceStart", workingFolder())) {
        return resultText(failure);
    }
    return resultText(quillnet::Services::start(handle));
}

QUILLNET_API char* ServiceClose(int64_t handle) {
    const auto failure = quillnet::applyCallControl("ServiceClose", workingFolder());
    const auto closed = quillnet::Services::close(handle); // invalid afterwards in both cases
    return resultText(failure ? failure : closed);
}

QUILLNET_API void FreeString(char* text) {
    if (text)
        quillnet::takeBackText(text);
}

QUILLNET_API int64_t QuillnetOutstandingTexts(void) {
    return quillnet::outstandingTextCount();
}

QUILLNET_API int64_t QuillnetForeignFrees(void) {
    return quillnet::foreignFreeCount();
}

} // extern "C"
