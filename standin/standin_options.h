#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

struct StandinOptions {
    std::string host = "127.0.0.1";
    int port = 0;                   // 0: any free port
    int controlPort = 0;            // 0: any free port
    std::vector<std::string> names; // extra certificate names besides localhost and 127.0.0.1
    std::optional<std::string> caOut;
    std::optional<std::string> settingsOut;
    std::optional<std::string> infoOut;
    std::optional<std::string> stateFile;
    std::optional<std::string> roomId;
    double ratePerSecond = 50;
    double rateBurst = 100;
    long deviceLimit = 3;
    std::vector<std::string> platforms;
};

// Parses the command line; on a bad or missing value returns none and sets `error`.
std::optional<StandinOptions> parseOptions(int argc, char** argv, std::string& error);
std::string usageText();
// `path` made absolute against the current folder; empty stays empty.
std::string absolutePath(const std::string& path);

} // namespace standin
