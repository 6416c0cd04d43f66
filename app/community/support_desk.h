#pragma once

// The support screen's state without widgets: the ticket list, the new-ticket form's send,
// the open ticket's conversation with its replies, its 10-second refresh and its seen marks.
// The page shows this state and forwards the user's actions; tests drive it directly in
// virtual time. Messages go through the user-message sink with the page as their context.

#include "community/notice_support_port.h"
#include "platform/json.h"
#include "platform/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>
#include <string>

namespace corvalin::texts {
class AppLocalizations;
}
namespace corvalin::shell {
class TapDebouncer;
}

namespace corvalin::community {

class SupportDesk : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kRefreshEvery{10};
    static constexpr std::size_t kSubjectMax = 100, kContentMax = 1000, kReplyMax = 500;
    static constexpr std::size_t kSubjectMin = 5;

    // `port` may be none (no provider above the page); `messageContext` is the page.
    SupportDesk(NoticeSupportPort* port, const texts::AppLocalizations& texts,
                platform::Timers& timers, QObject* messageContext, QObject* parent = nullptr);
    ~SupportDesk() override;

    // Under test the send button's double-tap guard runs on the test's clock.
    void setTapDebouncer(shell::TapDebouncer* taps) { taps_ = taps; }
    void setTexts(const texts::AppLocalizations& texts) { texts_ = &texts; }

    const Json& tickets() const { return tickets_; }
    bool loadingList() const { return loadingList_; }
    const std::optional<Json>& openTicket() const { return openTicket_; }
    const Json& messages() const { return messages_; }
    bool loadingThread() const { return loadingThread_; }
    bool refreshing() const { return refreshing_; }
    bool submitting() const { return submitting_; }
    bool sendingReply() const { return sendingReply_; }
    bool autoRefreshRunning() const { return refreshTimer_.active(); }
    // The seen times of the cache store (empty without one).
    SeenTimes ticketSeenTimes() const;

    QCoro::Task<> loadTickets();
    // The form's texts as typed; trimmed and checked here.
    QCoro::Task<> submitTicket(std::string subject, std::string content);
    void openTicketView(const Json& ticket);
    // The header's back button with a ticket open.
    void closeTicketView();
    QCoro::Task<> sendReply(std::string text);
    QCoro::Task<> refreshOpenTicket(bool showSpinner = false);
    void applyRefreshedTicket(const Json& ticket);
    void startAutoRefresh();
    void stopAutoRefresh();
    void markTicketSeen(const Json& ticket);

signals:
    void changed();
    // The page moves to a tab (0: the list, 1: the form), animated.
    void tabRequested(int index);
    // A ticket was created: the form's fields are emptied.
    void formSubmitted();
    // A reply was sent: the reply field is emptied.
    void replySent();
    // The conversation grew: the page scrolls it to its end after the next frame.
    void threadScrollRequested();

private:
    void change();
    void showError(const std::string& text);
    void showTicketError(const std::string& error);
    void scheduleRefresh();

    QPointer<NoticeSupportPort> port_;
    const texts::AppLocalizations* texts_;
    platform::Timers& timers_;
    QPointer<QObject> messageContext_;
    shell::TapDebouncer* taps_ = nullptr;

    Json tickets_ = Json::array();
    bool loadingList_ = true;
    std::optional<Json> openTicket_;
    Json messages_ = Json::array();
    bool loadingThread_ = false;
    bool refreshing_ = false;
    bool submitting_ = false;
    bool sendingReply_ = false;
    platform::TimerHandle refreshTimer_;
};

} // namespace corvalin::community
