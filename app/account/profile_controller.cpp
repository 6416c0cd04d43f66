#include "account/profile_controller.h"

#include "backend/cache_store.h"
#include "platform/coroutines.h"
#include "platform/logging.h"
#include "platform/one_shot.h"
#include "platform/timers.h"

#include <chrono>
#include <exception>

namespace corvalin::account {

namespace {
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}
} // namespace

ProfileController::ProfileController(ProfileServices* services, backend::CacheStore* store,
                                     platform::Timers& timers, QObject* parent)
    : QObject(parent), services_(services), store_(store), timers_(timers) {}

QCoro::Task<> ProfileController::refresh() {
    platform::OwnerGuard guard(this);
    if (!services_)
        co_return;
    ProfileServices* services = services_;
    co_await guard(services->verifyAuthentication());
    if (services_ && services_->isAuthenticated()) {
        co_await guard(services_->refreshMembership());
        co_await guard(services_->loadDevices());
        co_await guard(services_->loadReferralCode());
        co_await guard(services_->loadReferralStats());
    }
    if (!services_)
        co_return;
    co_await guard(services_->refreshTunnelConfig());

    // The ticket cache feeds the support entry's unread dot; a failure here costs nothing
    // more than a stale dot.
    std::exception_ptr failure;
    try {
        if (services_ && services_->isAuthenticated()) {
            Json tickets = co_await guard(services_->loadSupportTickets());
            if (tickets.is_array() && store_)
                store_->saveSupportTickets(tickets);
        }
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        platform::log::warn(platform::log::profileScreen(),
                            "Support ticket cache refresh skipped: ", describe(failure));
}

QCoro::Task<std::optional<Json>> ProfileController::chooseLegalDocument() {
    platform::OwnerGuard guard(this);
    std::optional<Json> entry = co_await guard(account::chooseLegalDocument(services_, store_));
    co_return entry;
}

QCoro::Task<ProfileController::LogoutOutcome> ProfileController::logout(bool guest) {
    platform::OwnerGuard guard(this);
    if (!services_)
        co_return LogoutOutcome{false, "Logout failed"};
    const LogoutAnswer answer = co_await guard(services_->logout(guest));
    if (answer.code == 0)
        co_return LogoutOutcome{true, {}};
    co_return LogoutOutcome{false, answer.message.value_or("Logout failed")};
}

QCoro::Task<> ProfileController::pauseAfterLogout() {
    platform::OwnerGuard guard(this);
    co_await platform::sleepFor(timers_, std::chrono::milliseconds(100));
    co_await guard;
}

QCoro::Task<ProfileController::HomepageOutcome>
ProfileController::openHomepage(WebsiteSetting website) {
    platform::OwnerGuard guard(this);
    if (isPlaceholderWebsite(website.url, website.placeholderSuffix))
        co_return HomepageOutcome::placeholder;
    if (!services_)
        co_return HomepageOutcome::failed;
    bool failed = false;
    bool opened = false;
    try {
        opened = co_await guard(services_->openUrl(website.url));
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        failed = true;
    }
    if (failed)
        co_return HomepageOutcome::failed;
    co_return opened ? HomepageOutcome::opened : HomepageOutcome::notOpened;
}

bool ProfileController::registerAboutTap() {
    if (!store_)
        return false;
    store_->registerServiceLogTap();
    return store_->serviceLogTapCount() == 5 && store_->showServiceLogs();
}

void ProfileController::toggleAboutSection() {
    if (expanded_ == "about")
        expanded_.reset();
    else
        expanded_ = "about";
}

QCoro::Task<std::optional<Json>> chooseLegalDocument(QPointer<ProfileServices> services,
                                                     QPointer<backend::CacheStore> store) {
    std::exception_ptr failure;
    if (services) {
        try {
            Json documents = co_await services->loadLegalDocuments();
            std::optional<Json> complete = completeLegalDocuments(documents);
            if (complete && !complete->empty())
                co_return Json(complete->front());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        platform::log::warn(
            platform::log::profileScreen(),
            "Failed to synchronize legal document for display: ", describe(failure));
    if (!store)
        co_return std::nullopt;
    try {
        const std::optional<Json> cached = store->loadLegalDocuments();
        const std::optional<Json> complete =
            cached ? completeLegalDocuments(*cached) : std::nullopt;
        if (complete && !complete->empty())
            co_return Json(complete->front());
    } catch (const std::exception& e) {
        platform::log::warn(platform::log::profileScreen(),
                            "Failed to load cached legal document: ", e.what());
    }
    co_return std::nullopt;
}

} // namespace corvalin::account
