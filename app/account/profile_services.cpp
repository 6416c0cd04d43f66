#include "account/profile_services.h"

namespace corvalin::account {

ProfileServices::~ProfileServices() = default;

} // namespace corvalin::account
