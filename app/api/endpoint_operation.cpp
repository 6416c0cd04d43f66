/*
 * Builds the operations the endpoint groups send and holds the one process-wide observer that
 * perform notifies before sending. Observers nest: each scope saves the previous one and puts it
 * back.
 */
#include "api/endpoint_operation.h"

#include <utility>

namespace corvalin::api {
namespace {
// A function-local static is constructed on first use, so the slot is ready even for code that
// runs during static initialization.
std::function<void(const Operation&)>& observerSlot() {
    static std::function<void(const Operation&)> slot;
    return slot;
}
} // namespace

Operation operation(std::string method, std::string path, bool auth, std::optional<Json> body) {
    Operation op{std::move(method), std::move(path), {}};
    op.options.requiresAuth = auth;
    op.options.body = std::move(body);
    return op;
}

Operation postRead(std::string path, bool auth, std::optional<Json> body) {
    Operation op = operation("POST", std::move(path), auth, std::move(body));
    op.options.repeatable = true;
    return op;
}

std::string pathWith(std::string_view prefix, std::string_view parameter, std::string_view suffix) {
    return std::string(prefix) + backend::encodePathSegment(parameter) + std::string(suffix);
}

ScopedOperationObserver::ScopedOperationObserver(std::function<void(const Operation&)> observer)
    : previous_(std::exchange(observerSlot(), std::move(observer))) {}

// Scopes must end in reverse order of creation, or an older observer is put back over a newer one.
ScopedOperationObserver::~ScopedOperationObserver() {
    observerSlot() = std::move(previous_);
}

void notifyOperationObserver(const Operation& operation) {
    if (observerSlot())
        observerSlot()(operation);
}

QCoro::Task<Response<NoData>> performWithoutData(backend::ApiClient& client, Operation op) {
    auto response =
        co_await perform<NoData>(client, std::move(op), [](const Json&) { return NoData{}; });
    // Clears even the empty NoData value, so callers judge by the code alone.
    response.data.reset();
    co_return response;
}

} // namespace corvalin::api
