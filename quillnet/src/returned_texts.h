#pragma once

#include <cstdint>
#include <string_view>

namespace quillnet {

// Texts handed to the caller are tracked until FreeString takes them back, so tests can
// check that every text is released exactly once.
char* handOutText(std::string_view text);
// False when the pointer is not an outstanding text of ours (it is then left alone).
bool takeBackText(char* text);
int64_t outstandingTextCount();
int64_t foreignFreeCount();

} // namespace quillnet
