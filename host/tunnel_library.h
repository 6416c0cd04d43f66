#pragma once

#include <quillnet/libquillnet.h>

#include <cstdint>
#include <optional>
#include <string>

namespace corvalin::host {

// The tunnel library's functions that the host calls. The program uses the linked library;
// tests may put a fake behind the same table.
struct TunnelLibrary {
    char* (*setup)(const char* baseFolder, const char* workingFolder, const char* temporaryFolder,
                   int64_t, int64_t);
    void (*setMemoryLimit)(int64_t);
    int64_t (*newService)(const char* configuration, int32_t, const QuillnetOptions* options);
    char* (*getLastError)();
    char* (*serviceStart)(int64_t handle);
    char* (*serviceClose)(int64_t handle);
    void (*freeString)(char* text);
};

// libquillnet as linked into the program.
const TunnelLibrary& linkedTunnelLibrary();

// Copies a text the library returned and releases it at once; none for a null text.
std::optional<std::string> takeLibraryText(const TunnelLibrary& library, char* text);

// The log callback handed to the library: forwards each text unchanged to the debug log.
extern "C" void libraryLogSink(const char* text);

} // namespace corvalin::host
