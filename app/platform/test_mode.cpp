#include "platform/test_mode.h"

#include <cstdlib>
#include <cstring>

namespace corvalin::platform {

bool animationsOff() {
    const char* value = std::getenv("CORVALIN_TEST_MODE");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

} // namespace corvalin::platform
