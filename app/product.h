#pragma once

namespace corvalin {
// The product name as the brand shows it everywhere before texts are loaded.
inline constexpr const char* kProductName = "Corvalin";
const char* productName();
} // namespace corvalin
