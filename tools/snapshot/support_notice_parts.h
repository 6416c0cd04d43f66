#pragma once

// The support, notice and rating parts of the snapshot tool, over a scripted port.

#include "snapshot_parts.h"

namespace corvalin::snapshot {

// "support-list", "support-form", "support-thread", "notices-list", "notices-empty",
// "notices-admin", "notice-popup", "notice-composer", "rating-dialog".
void addSupportNoticeParts(std::map<std::string, PartFactory>& parts);

} // namespace corvalin::snapshot
