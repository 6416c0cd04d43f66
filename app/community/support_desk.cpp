#include "community/support_desk.h"

#include "api/time_text.h"
#include "backend/api_result.h"
#include "platform/ascii_text.h"
#include "platform/coroutines.h"
#include "platform/logging.h"
#include "shell/tap_debouncer.h"
#include "shell/user_messages.h"
#include "texts/app_localizations.h"

#include <corvalin/outside_text.h>

namespace corvalin::community {
namespace {

Json member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? Json() : *found;
}

bool sameMessage(const Json& a, const Json& b) {
    return member(a, "txt") == member(b, "txt") && member(a, "from") == member(b, "from") &&
           member(a, "time") == member(b, "time");
}

// The ticket list as the screen keeps it: the service's items copied into a new list; an
// absent answer or any failure inside is an empty list.
QCoro::Task<Json> fetchTicketList(QPointer<NoticeSupportPort> port) {
    Json list = Json::array();
    try {
        if (!port)
            co_return list;
        Json answer = co_await port->loadSupportTickets();
        if (answer.is_array())
            for (const Json& item : answer)
                list.push_back(item);
    } catch (...) {
        list = Json::array();
    }
    co_return list;
}

} // namespace

SupportDesk::SupportDesk(NoticeSupportPort* port, const texts::AppLocalizations& texts,
                         platform::Timers& timers, QObject* messageContext, QObject* parent)
    : QObject(parent), port_(port), texts_(&texts), timers_(timers),
      messageContext_(messageContext) {}

SupportDesk::~SupportDesk() {
    stopAutoRefresh();
}

void SupportDesk::change() {
    emit changed();
}

void SupportDesk::showError(const std::string& text) {
    shell::showUserError(messageContext_.data(), text);
}

SeenTimes SupportDesk::ticketSeenTimes() const {
    try {
        return port_ ? port_->ticketSeenTimes() : SeenTimes();
    } catch (...) {
        return {};
    }
}

QCoro::Task<> SupportDesk::loadTickets() {
    platform::OwnerGuard guard(this);
    if (!port_) {
        loadingList_ = false;
        change();
        co_return;
    }
    loadingList_ = true;
    change();
    std::optional<Json> loaded = co_await guard(
        platform::waitAtMost(timers_, backend::kCallTimeout, fetchTicketList(port_)));
    loadingList_ = false;
    change();
    if (!loaded) {
        // Only the time limit keeps the list that is shown.
        showError(backend::kCallTimedOutText);
        co_return;
    }
    tickets_ = std::move(*loaded);
    change();
    if (port_)
        port_->saveSupportTickets(tickets_);
}

QCoro::Task<> SupportDesk::submitTicket(std::string subjectText, std::string contentText) {
    platform::OwnerGuard guard(this);
    const bool allowed = taps_ != nullptr
                             ? taps_->allowTap("support_submit", std::chrono::seconds(1))
                             : shell::allowTap("support_submit", std::chrono::seconds(1));
    if (!allowed)
        co_return;
    const std::string subject = platform::trimmed(subjectText);
    const std::string content = platform::trimmed(contentText);
    if (subject.empty() || content.empty()) {
        showError(std::string(texts_->fillAllRequiredFields()));
        co_return;
    }
    if (characterCount(subject) < kSubjectMin) {
        showError(texts_->subjectMustLeast5Characters(static_cast<std::int64_t>(kSubjectMin)));
        co_return;
    }
    submitting_ = true;
    change();
    std::optional<std::string> error;
    try {
        if (!port_)
            throw std::runtime_error("Service unavailable");
        auto call = port_->submitSupportTicket(subject, content);
        std::optional<std::optional<Json>> answer =
            co_await guard(platform::waitAtMost(timers_, backend::kCallTimeout, std::move(call)));
        if (!answer) {
            error = backend::kCallTimedOutText;
        } else {
            shell::showUserMessage(
                {messageContext_.data(), std::string(texts_->supportRequestHasBeenSubmitted()),
                 shell::KwtMessengerType::success, shell::message_duration::kDefault});
            if (*answer && (*answer)->is_object()) {
                emit formSubmitted();
                tickets_.insert(tickets_.begin(), **answer);
                change();
                if (port_)
                    port_->saveSupportTickets(tickets_);
                emit tabRequested(0);
            }
        }
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        error = backend::friendlyErrorMessage(backend::errorText(std::current_exception()));
    }
    if (error)
        showTicketError(*error);
    submitting_ = false;
    change();
}

void SupportDesk::showTicketError(const std::string& error) {
    if (isTicketRateLimited(error)) {
        showError(ticketRateLimitText(error, *texts_));
    } else if (isTicketLengthError(error)) {
        showError(ticketServerMessage(error).value_or(std::string(texts_->somethingWentWrong())));
    } else {
        showError(std::string(texts_->somethingWentWrong()));
    }
}

void SupportDesk::openTicketView(const Json& ticket) {
    openTicket_ = ticket;
    loadingThread_ = true;
    change();
    messages_ = parseTicketMessages(ticket, true);
    loadingThread_ = false;
    change();
    markTicketSeen(ticket);
    startAutoRefresh();
    emit threadScrollRequested();
}

void SupportDesk::closeTicketView() {
    stopAutoRefresh();
    openTicket_.reset();
    messages_ = Json::array();
    change();
}

QCoro::Task<> SupportDesk::sendReply(std::string raw) {
    platform::OwnerGuard guard(this);
    const std::string text = platform::trimmed(raw);
    if (text.empty() || !openTicket_)
        co_return;
    if (platform::asciiLower(ticketStatusText(*openTicket_)) == "closed") {
        showError(std::string(texts_->ticketClosedOpenNewOne()));
        co_return;
    }
    sendingReply_ = true;
    change();
    if (port_) {
        const Json idValue = member(*openTicket_, "id");
        const std::int64_t id = idValue.is_number_integer() ? idValue.get<std::int64_t>() : 0;
        bool success = false;
        std::optional<std::string> error;
        try {
            Json answer = co_await guard(port_->replyToTicket(id, text));
            if (answer.is_boolean()) {
                success = answer.get<bool>();
            } else if (answer.is_object()) {
                success = member(answer, "success") == Json(true);
                if (const Json reason = member(answer, "error"); reason.is_string())
                    error = reason.get<std::string>();
            }
        } catch (const platform::OwnerGone&) {
            throw;
        } catch (...) {
            success = false;
        }
        if (success) {
            Json message = Json::object();
            message["from"] = "user";
            message["time"] = api::writeTime(api::utcNow());
            message["txt"] = text;
            messages_.push_back(message);
            const std::string openId = ticketIdText(*openTicket_);
            for (Json& ticket : tickets_) {
                if (ticketIdText(ticket) != openId)
                    continue;
                Json responses = parseTicketResponses(ticket);
                responses.push_back(message);
                ticket["responses"] = std::move(responses);
                openTicket_ = ticket;
                break;
            }
            change();
            if (port_)
                port_->saveSupportTickets(tickets_);
            emit replySent();
            emit threadScrollRequested();
        } else if (error && isTicketRateLimited(*error)) {
            showError(ticketRateLimitText(*error, *texts_));
        } else if (error && platform::asciiLower(*error).find("closed") != std::string::npos) {
            showError(std::string(texts_->ticketClosedOpenNewOne()));
        } else {
            showError(std::string(texts_->somethingWentWrong()));
        }
    }
    sendingReply_ = false;
    change();
}

void SupportDesk::startAutoRefresh() {
    stopAutoRefresh();
    scheduleRefresh();
}

void SupportDesk::scheduleRefresh() {
    refreshTimer_ = timers_.schedule(kRefreshEvery, [this] {
        // The next tick is due 10 seconds after this one, whether or not this refresh ends.
        scheduleRefresh();
        platform::launch(this, refreshOpenTicket(false));
    });
}

void SupportDesk::stopAutoRefresh() {
    refreshTimer_.cancel();
    refreshTimer_ = {};
}

QCoro::Task<> SupportDesk::refreshOpenTicket(bool showSpinner) {
    platform::OwnerGuard guard(this);
    if (!openTicket_ || !port_)
        co_return;
    const std::string openId = ticketIdText(*openTicket_);
    if (showSpinner) {
        refreshing_ = true;
        change();
    }
    try {
        Json list = co_await guard(port_->loadSupportTickets());
        if (list.is_array()) {
            for (const Json& ticket : list) {
                if (ticketIdText(ticket) != openId)
                    continue;
                const Json found = ticket;
                tickets_ = std::move(list);
                change();
                if (port_)
                    port_->saveSupportTickets(tickets_);
                applyRefreshedTicket(found);
                break;
            }
        }
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        qCDebug(platform::log::supportDebug).noquote()
            << "Error refreshing ticket:"
            << QString::fromStdString(
                   outside::escapeControlCharacters(backend::errorText(std::current_exception())));
    }
    if (showSpinner) {
        refreshing_ = false;
        change();
    }
}

void SupportDesk::applyRefreshedTicket(const Json& ticket) {
    Json next = parseTicketMessages(ticket);
    if (next.size() == messages_.size()) {
        if (next.empty())
            return;
        if (sameMessage(next.back(), messages_.back()))
            return;
    }
    const std::size_t oldCount = messages_.size();
    openTicket_ = ticket;
    messages_ = std::move(next);
    change();
    markTicketSeen(ticket);
    if (messages_.size() > oldCount)
        emit threadScrollRequested();
}

void SupportDesk::markTicketSeen(const Json& ticket) {
    const std::string id = ticketIdText(ticket);
    if (id.empty() || !port_ || !port_->hasTicketCache())
        return;
    const api::ServiceTime time = latestAdminReplyTime(ticket).value_or(api::utcNow());
    port_->markTicketSeen(id, api::writeTime(time));
}

} // namespace corvalin::community
