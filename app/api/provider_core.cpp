#include "api/provider_core.h"

namespace corvalin::api {

ProviderCore::ProviderCore(ServiceSession& session, EndpointServices& services,
                           std::function<void()> notify)
    : session_(session), services_(services), notify_(std::move(notify)) {}

std::optional<std::string> ProviderCore::tunnelStatus() const {
    if (!tunnel_)
        return std::nullopt;
    return tunnel_->status();
}

void ProviderCore::setBusy(BusySetter setter, bool busy) {
    switch (setter) {
    case BusySetter::ordinary:
        isLoading_ = busy;
        if (busy)
            lastError_.reset();
        break;
    case BusySetter::busyOnly:
        isLoading_ = busy;
        break;
    case BusySetter::notifyOnly:
        break;
    case BusySetter::membership:
        membershipLoading_ = busy;
        break;
    }
    notify();
}

} // namespace corvalin::api
