#pragma once

#include "platform/json.h"

namespace corvalin::backend {

// An answer to GET /ed25519.pub that shows the endpoint is the service: HTTP 200 and an
// envelope with code 0, a message and data holding a non-null "id" and "key".
inline bool isKeyReply(int status, const Json& body) {
    if (status != 200 || !body.is_object())
        return false;
    const auto code = body.find("code");
    if (code == body.end() || !code->is_number_integer() || code->get<std::int64_t>() != 0)
        return false;
    if (!body.contains("message"))
        return false;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        return false;
    const auto id = data->find("id");
    const auto key = data->find("key");
    return id != data->end() && !id->is_null() && key != data->end() && !key->is_null();
}

} // namespace corvalin::backend
