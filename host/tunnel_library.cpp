#include "tunnel_library.h"

#include "debug_log.h"

#include <cstddef>

namespace corvalin::host {

// The record exchanged with the library: its layout is fixed by the library's interface.
static_assert(sizeof(QuillnetOptions) == 104, "the options record is 104 bytes");
static_assert(offsetof(QuillnetOptions, log_callback) == 16, "the log callback sits at offset 16");

const TunnelLibrary& linkedTunnelLibrary() {
    static const TunnelLibrary library{
        &::Setup,        &::SetMemoryLimit, &::NewService, &::LibquillnetGetLastError,
        &::ServiceStart, &::ServiceClose,   &::FreeString};
    return library;
}

std::optional<std::string> takeLibraryText(const TunnelLibrary& library, char* text) {
    if (!text)
        return std::nullopt;
    std::string copy(text);
    library.freeString(text);
    return copy;
}

extern "C" void libraryLogSink(const char* text) {
    if (text)
        writeDebugLog(text);
}

} // namespace corvalin::host
