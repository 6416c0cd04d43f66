#include "api/endpoint_decoders.h"

namespace corvalin::api {

backend::Converter<Json> objectDecoder() {
    return [](const Json& data) { return requireObject(data, "answer data"); };
}

backend::Converter<std::string> configTextDecoder() {
    return [](const Json& data) {
        const MemberReader reader(data, "configuration answer");
        return reader.text("config");
    };
}

} // namespace corvalin::api
