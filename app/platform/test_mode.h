#pragma once

namespace corvalin::platform {

// True when the process runs under the toolkit's test mode (CORVALIN_TEST_MODE set and not
// "0"): animations then finish at once and still run their end actions.
bool animationsOff();

} // namespace corvalin::platform
