#include "community/referral_services.h"

namespace corvalin::community {

ReferralServices::~ReferralServices() = default;

} // namespace corvalin::community
