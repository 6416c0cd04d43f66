#include "api/legal_documents_supply.h"

#include "api/legal_records.h"
#include "backend/cache_store.h"
#include "platform/coroutines.h"
#include "platform/logging.h"

#include <stdexcept>

namespace corvalin::api {

namespace {

Json listOf(const std::vector<Json>& entries) {
    Json out = Json::array();
    for (const Json& entry : entries)
        out.push_back(entry);
    return out;
}

} // namespace

QCoro::Task<Json> LegalDocumentsSupply::loadLegalDocuments() {
    std::shared_ptr<platform::OneShot<Outcome>> load = load_;
    if (!load) {
        load = std::make_shared<platform::OneShot<Outcome>>();
        load_ = load;
        platform::launch(core_.owner(), runLoad(load));
    }
    std::optional<Outcome> outcome = co_await load->wait();
    if (!outcome)
        co_return Json::array();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return Json(outcome->documents);
}

QCoro::Task<> LegalDocumentsSupply::runLoad(std::shared_ptr<platform::OneShot<Outcome>> load) {
    Outcome outcome;
    try {
        backend::CacheStore* store = core_.cacheStore();
        const std::optional<Json> stored = store ? store->loadLegalDocuments() : std::nullopt;
        Json fallback = listOf(filterCompleteLegalDocuments(stored ? *stored : Json()));
        core_.notify();
        Json synced = co_await syncLegalDocuments(std::move(fallback));
        community_.legalDocuments = std::move(synced);
        outcome.documents = community_.legalDocuments;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    core_.notify();
    if (load_ == load)
        load_.reset();
    load->complete(std::move(outcome));
}

QCoro::Task<Json> LegalDocumentsSupply::syncLegalDocuments(Json fallback) {
    std::string failure;
    try {
        ResultMap answer = co_await core_.services().getLegalDocuments();
        const Json& data = resultData(answer);
        Json candidates = Json::array();
        if (data.is_object()) {
            auto legals = data.find("legals");
            if (legals != data.end())
                candidates = listOf(filterCompleteLegalDocuments(*legals));
        }
        if (resultCode(answer) == 0 && !candidates.empty()) {
            if (backend::CacheStore* store = core_.cacheStore())
                store->saveLegalDocuments(candidates);
            co_return candidates;
        }
        const std::string message = resultMessage(answer);
        throw std::runtime_error(message.empty() ? "Invalid legal response" : message);
    } catch (...) {
        failure = currentErrorText();
    }
    platform::log::warn(platform::log::apiProvider(), "Failed to sync legal documents: ", failure);
    co_return Json(fallback);
}

} // namespace corvalin::api
