#pragma once

// The support page ("/support"): the header ("support-back-button", "support-title",
// "support-subject-line", "support-refresh-button"), then either the two tabs
// ("support-tab-bar": the ticket list and the new-ticket form) or, with a ticket open, that
// ticket's conversation. The state lives in `SupportDesk`; this page shows it.

#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;
class QTabBar;

namespace corvalin::platform {
class Timers;
}
namespace corvalin::shell {
class ElidedLabel;
}

namespace corvalin::community {

class NoticeSupportPort;
class SupportDesk;
class SupportThreadView;
class SupportTicketForm;
class SupportTicketList;

class SupportScreen : public QWidget {
    Q_OBJECT

public:
    explicit SupportScreen(QWidget* parent = nullptr);
    ~SupportScreen() override;

    // The timers every support page made from now on uses (tests pass virtual time); none:
    // the system's.
    static void setTimers(platform::Timers* timers);

    SupportDesk* desk() const { return desk_; }
    SupportTicketForm* form() const { return form_; }
    SupportThreadView* threadView() const { return thread_; }
    // Switches tabs (0: the list, 1: the form).
    void showTab(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows a tab's page, sliding in from its side over 300 ms (at once with animations off).
    void slideToTab(int index);
    void build();
    void scheduleRefresh();
    void refresh();
    void onBack();
    void onRefreshButton();

    std::unique_ptr<NoticeSupportPort> ownedPort_;
    SupportDesk* desk_ = nullptr;
    QWidget* back_ = nullptr;
    QLabel* title_ = nullptr;
    shell::ElidedLabel* subjectLine_ = nullptr;
    QWidget* refreshButton_ = nullptr;
    QWidget* refreshSpinner_ = nullptr;
    QStackedWidget* faces_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* tabPages_ = nullptr;
    SupportTicketList* list_ = nullptr;
    SupportTicketForm* form_ = nullptr;
    SupportThreadView* thread_ = nullptr;
    bool built_ = false;
    bool refreshPending_ = false;
};

} // namespace corvalin::community
