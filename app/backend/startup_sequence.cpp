// The start-up sequence of ApiService: endpoint, bootstrap batch, session check.
#include "backend/api_client.h"
#include "backend/api_session.h"
#include "backend/bootstrap_batch.h"
#include "backend/startup_marks.h"
#include "platform/timers.h"

#include "platform/logging.h"

namespace corvalin::backend {

QCoro::Task<> ApiSession::refreshSessionIfStale(bool force) {
    auto run = sessionRefresh_;
    if (!run) {
        if (!force && lastSessionRefresh_ && !client_.needsDiscovery()) {
            const auto age = timers_.monotonicNow() - *lastSessionRefresh_;
            if (age >= std::chrono::steady_clock::duration::zero() && age < kSessionRefreshInterval)
                co_return;
        }
        run = std::make_shared<platform::OneShot<bool>>();
        sessionRefresh_ = run;
        runSharedStartup(run);
    }
    co_await run->wait();
}

QCoro::Task<> ApiSession::runSharedStartup(std::shared_ptr<platform::OneShot<bool>> run) {
    // Every caller waits for `run`; the sequence itself never raises.
    co_await runStartupSequence();
    if (sessionRefresh_ == run)
        sessionRefresh_.reset();
    run->complete(true);
}

QCoro::Task<> ApiSession::runStartupSequence() {
    markStartupStage("start-up sequence begin");
    try {
        ensureSessionLoaded();
        syncClientToken();
        client_.beginStartup();
        batchAlreadyRan_ = false;
        co_await dependencies_.discoverWithProbe(
            [this](std::string baseUrl) { return bootstrapProbe(std::move(baseUrl)); });
        if (dependencies_.endpointSettled()) {
            if (!batchAlreadyRan_) {
                BootstrapResult batch =
                    co_await fetchBootstrap(client_, *noBootstrapMemory_, false);
                (void)batch;
            }
            markStartupStage("endpoint settled");
            client_.releaseStartupGate();
            ResultMap check = co_await checkSession(true);
            (void)check;
            markStartupStage("session refreshed");
            if (dependencies_.endpointSettled())
                lastSessionRefresh_ = timers_.monotonicNow();
        }
    } catch (const std::exception& error) {
        platform::log::warn(platform::log::apiService(), "Start-up sequence error: ", error.what());
    } catch (...) {
        platform::log::warn(platform::log::apiService(), "Start-up sequence error: unknown error");
    }
    client_.endStartup();
}

QCoro::Task<bool> ApiSession::bootstrapProbe(std::string /*baseUrl*/) {
    // The batch goes to the endpoint the client holds, which is the one discovery probes.
    BootstrapResult batch = co_await fetchBootstrap(client_, *noBootstrapMemory_, true);
    batchAlreadyRan_ = batch.verified;
    co_return batch.verified;
}

} // namespace corvalin::backend
