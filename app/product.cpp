#include "product.h"

namespace corvalin {
const char* productName() {
    return kProductName;
}
} // namespace corvalin
