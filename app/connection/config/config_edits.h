#pragma once

#include "platform/json.h"

#include <optional>
#include <string>

namespace corvalin::connection {

// The plain edits of a decoded configuration document. Each gives false, and leaves the
// document exactly as it was, when the document is not of the shape the edit needs; the text
// operations of `ConfigHelper` then give their input text back unchanged.

// Sets "default" of the first outbound tagged "Proxy" of type "selector" to `chosenTag` ("auto"
// when none or empty; the tag is not checked against the members). A document without
// "outbounds" is left alone and succeeds; "outbounds" that is not a list, or an entry before
// the selector that is not an object, fails.
bool applyProxyDefault(Json& document, const std::optional<std::string>& chosenTag);

// Sets "enabled" of "experimental" "cache_file" to false where both levels are objects. A
// missing or null level adds nothing and succeeds; a level of another kind fails.
bool applyCacheFileOff(Json& document);

} // namespace corvalin::connection
