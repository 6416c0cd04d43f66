#pragma once

#include <string>
#include <string_view>

namespace corvalin::backend {

// Encodes a path parameter (order, device, payment, ticket or notice id) as exactly one path
// segment: every byte except letters, digits and - _ . ! ~ * ' ( ) is percent-encoded as UTF-8,
// so "/" or "?" in an id can never change which resource a request names. A segment made only
// of dots ("." or "..") is encoded in full; the request routine still refuses such a path,
// because the URL parser turns "%2E" back into "." on the wire.
std::string encodePathSegment(std::string_view value);

} // namespace corvalin::backend
