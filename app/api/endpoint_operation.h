#pragma once

#include "backend/api_client.h"
#include "backend/path_segment.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvalin::api {

template <typename T> using Response = backend::ApiResponse<T>;
// The result of an operation whose answer carries nothing the caller reads.
using NoData = std::monostate;

// One REST call as an endpoint group makes it: verb, path below the API base and the options
// of the request routine (session, quick, retry, body).
struct Operation {
    std::string method;
    std::string path;
    backend::SendOptions options;
};

// Builds an operation. `auth` sets requiresAuth; a body of none sends no body.
Operation operation(std::string method, std::string path, bool auth,
                    std::optional<Json> body = std::nullopt);
// A read that travels as POST: repeating it after a lost answer is harmless.
Operation postRead(std::string path, bool auth, std::optional<Json> body = std::nullopt);

// A path made of a fixed prefix, one parameter as exactly one encoded path segment, and a
// fixed suffix, so "/" or "?" in an id never names another resource.
std::string pathWith(std::string_view prefix, std::string_view parameter,
                     std::string_view suffix = {});

// Sees every operation as a group sends it (tests of the operation table).
class ScopedOperationObserver {
public:
    explicit ScopedOperationObserver(std::function<void(const Operation&)> observer);
    ~ScopedOperationObserver();
    ScopedOperationObserver(const ScopedOperationObserver&) = delete;
    ScopedOperationObserver& operator=(const ScopedOperationObserver&) = delete;

private:
    std::function<void(const Operation&)> previous_;
};

void notifyOperationObserver(const Operation& operation);

// Sends one operation; the envelope comes back unchanged.
template <typename T>
QCoro::Task<Response<T>> perform(backend::ApiClient& client, Operation op,
                                 backend::Converter<T> decoder) {
    notifyOperationObserver(op);
    co_return co_await client.sendRequest<T>(std::move(op.path), std::move(decoder),
                                             std::move(op.method), std::move(op.options));
}

// Builds the operation inside the task, so a request that cannot be built fails the task
// rather than the call.
template <typename T>
QCoro::Task<Response<T>> performBuilt(backend::ApiClient& client, std::function<Operation()> build,
                                      backend::Converter<T> decoder) {
    Operation op = build();
    co_return co_await perform<T>(client, std::move(op), std::move(decoder));
}

// Sends one operation whose data is not read: the result never carries data.
QCoro::Task<Response<NoData>> performWithoutData(backend::ApiClient& client, Operation op);

} // namespace corvalin::api
