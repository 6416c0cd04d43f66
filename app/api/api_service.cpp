#include "api/api_service.h"

namespace corvalin::api {

ApiService::ApiService(backend::SessionDependencies dependencies)
    : backend::ApiSession(std::move(dependencies)) {}

} // namespace corvalin::api
