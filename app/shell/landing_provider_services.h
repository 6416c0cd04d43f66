#pragma once

#include "shell/landing_stages.h"

#include <memory>

class QObject;

namespace corvalin::shell {

// The landing's services over the app-wide objects found from `place` (the ApiProvider, the
// CacheStore and the provider's tunnel controller). Objects that are missing, or gone by the
// time background work reaches them, answer "no" and do nothing.
std::shared_ptr<LandingServices> providerLandingServices(const QObject* place);

} // namespace corvalin::shell
