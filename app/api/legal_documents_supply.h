#pragma once

#include "api/provider_core.h"
#include "api/provider_lists.h"
#include "platform/one_shot.h"

#include <QCoroTask>

#include <exception>
#include <memory>

namespace corvalin::api {

// The user agreement and privacy policy: shown from the cache store's copy at once and kept
// in step with the service. Only a service answer whose every entry holds both texts replaces
// the copy, so a good copy is never overwritten by a bad answer. Calls made while a load runs
// share it.
class LegalDocumentsSupply {
public:
    LegalDocumentsSupply(ProviderCore& core, CommunityState& community)
        : core_(core), community_(community) {}

    // The complete documents (possibly none); never fails in ordinary use.
    QCoro::Task<Json> loadLegalDocuments();
    bool loadRunning() const { return load_ != nullptr; }

private:
    struct Outcome {
        Json documents;
        std::exception_ptr error;
    };
    QCoro::Task<> runLoad(std::shared_ptr<platform::OneShot<Outcome>> load);
    // The service's complete documents, else the fallback; the reason is logged.
    QCoro::Task<Json> syncLegalDocuments(Json fallback);

    ProviderCore& core_;
    CommunityState& community_;
    std::shared_ptr<platform::OneShot<Outcome>> load_;
};

} // namespace corvalin::api
