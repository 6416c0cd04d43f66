#pragma once

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace corvalin::backend {

class ApiClient;
class NoBootstrapMemory;

struct BootstrapResult {
    bool verified = false;
};

// One start-up batch: asks POST /bootstrap for the section resources the session can use,
// puts each section answered with status 200 into the client's shared entries and prefetches
// the rest one by one in the background. With `verify` the same run checks the endpoint by
// its public-key record; an unverified run resets the response caches. Never throws.
QCoro::Task<BootstrapResult> fetchBootstrap(ApiClient& client, NoBootstrapMemory& memory,
                                            bool verify);

// Starts one background request per section key that has no live shared entry yet, each
// filling its key's shared entry. Token-bound keys are skipped unless the client still holds
// `token`. Does not wait for the requests.
void prefetchSections(ApiClient& client, const std::vector<std::string>& keys,
                      const std::optional<std::string>& token);

} // namespace corvalin::backend
