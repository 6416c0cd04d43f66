#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>

namespace corvalin::snapshot {

// Builds a part inside `stage` (a themed widget below the app root, filling the window) and
// returns the widget to render; nullptr renders the stage.
using PartFactory = std::function<QWidget*(QWidget& stage)>;

// The parts the tool can render by name, one line each in snapshot_parts.cpp.
const std::map<std::string, PartFactory>& snapshotParts();

} // namespace corvalin::snapshot
