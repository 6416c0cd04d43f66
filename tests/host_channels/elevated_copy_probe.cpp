// Stands in for the program started elevated: runs the elevated copy's side of the start-up
// handshake and reports what it received into "$XDG_DATA_HOME/probe-report.txt".
#include "platform/elevated_start.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    // Lets a test send a wrong token.
    if (std::getenv("PROBE_CORRUPT_TOKEN")) {
        for (int index = 1; index < argc; ++index)
            if (std::strncmp(argv[index], "--corvalin-elevated-token=", 26) == 0)
                argv[index][std::strlen(argv[index]) - 1] ^= 1;
    }
    using corvalin::host::platform::ElevatedStart;
    const char* wait = std::getenv("PROBE_ACK_WAIT_MS");
    const ElevatedStart elevated = corvalin::host::platform::acceptElevatedStart(
        argc, argv, std::chrono::milliseconds(wait ? std::atoi(wait) : 10000));
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (!dataHome)
        return 2;
    std::ofstream report(std::string(dataHome) + "/probe-report.txt");
    report << "elevated=" << static_cast<int>(elevated) << "\n";
    report << "arguments=" << (argc - 1) << "\n";
    for (int index = 1; index < argc; ++index)
        report << "argument=" << argv[index] << "\n";
    for (const char* name : {"DISPLAY", "QT_PLUGIN_PATH"}) {
        const char* value = std::getenv(name);
        report << name << "=" << (value ? value : "") << "\n";
    }
    // As the program's main does: an unacknowledged copy ends at once.
    return elevated == ElevatedStart::Unconfirmed ? 3 : 0;
}
