#pragma once

// The support page's first tab: a spinner while the list loads, the ticket cards
// ("support-ticket-card-<id>", with "support-ticket-unread-<id>" for an unread support answer)
// in a pull-to-refresh list ("support-ticket-list"), or the empty panel
// ("support-empty-state" with "support-empty-new-ticket").

#include "community/support_rules.h"
#include "platform/json.h"

#include <QLabel>
#include <QWidget>

#include <functional>

namespace corvalin::shell {
class LazyList;
}

namespace corvalin::community {

class SupportDesk;

// A ticket status as a chip: the status icon and label in the status colour on a 10 % fill.
class TicketStatusChip : public QWidget {
public:
    TicketStatusChip(const std::string& status, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

// One ticket as a card; a tap runs `onOpen`.
class TicketCard : public QWidget {
public:
    TicketCard(const Json& ticket, bool unread, std::function<void()> onOpen, QWidget* parent);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onOpen_;
    std::vector<std::pair<QLabel*, double>> muted_; // labels at an opacity of on-surface
};

class SupportTicketList : public QWidget {
public:
    // `onNewTicket` switches to the form tab.
    SupportTicketList(SupportDesk& desk, std::function<void()> onNewTicket, QWidget* parent);
    // Shows the desk's state: spinner, cards or the empty panel.
    void refresh();
    shell::LazyList* list() const { return list_; }

private:
    SupportDesk& desk_;
    std::function<void()> onNewTicket_;
    QWidget* spinner_;
    QWidget* listFrame_;
    shell::LazyList* list_;
    QWidget* empty_;
    Json shown_ = Json::array();
    SeenTimes seen_;
};

} // namespace corvalin::community
