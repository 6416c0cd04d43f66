#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quillnet {

// What the control file asks of one call (see the library header for the file's format).
struct CallControl {
    std::optional<std::string> failure;
    std::chrono::milliseconds delay{0};
    // The call fails, as the real library's would, in a thread without the network-admin
    // capability in its effective set.
    bool needsNetworkAdmin = false;
};

// Reads the control file for `function`; the working folder locates it unless
// QUILLNET_CONTROL names one. A missing file asks nothing.
CallControl readCallControl(const std::string& function,
                            const std::filesystem::path& workingFolder);

// Sleeps for the asked delay; the failure text when one is asked (or the rights it asks for
// are missing).
std::optional<std::string> applyCallControl(const std::string& function,
                                            const std::filesystem::path& workingFolder);

} // namespace quillnet
