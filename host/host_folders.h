#pragma once

#include <string>

namespace corvalin::host {

// The host keeps its files in one folder of the user's application data:
//   <data>/com.orvendel.corvalin          tunnel library base and working folder
//   <data>/com.orvendel.corvalin/rules    rule-set files the app writes
//   <data>/com.orvendel.corvalin/debug.log
// Every path is UTF-8 and the empty text when the user's data folder cannot be had.

// The host data folder; creates nothing.
std::string hostDataFolderPath();

// The debug log's path; creates nothing.
std::string debugLogPath();

// The rule-set folder, created (with the host data folder) when missing; worked out anew at
// each call. Empty also when it cannot be created or something other than a folder holds
// its name.
std::string ruleSetFolderPath();

// The temporary folder handed to the tunnel library.
std::string temporaryFolderPath();

} // namespace corvalin::host
