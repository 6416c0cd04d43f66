#pragma once

// One notice as a card ("notice-card-<id>"): a bell tile, the title with an "Unread" chip
// ("notice-unread-<id>") while unread, the whole content and the date line. Read and unread
// notices differ in fill, border, icon, weight and colour. A tap runs `onTap`.

#include "platform/json.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace corvalin::community {

class NoticeCard : public QWidget {
public:
    NoticeCard(const Json& notice, std::function<void()> onTap, QWidget* parent = nullptr);
    bool isUnread() const { return unread_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool unread_;
    std::function<void()> onTap_;
    QLabel* bell_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* content_ = nullptr;
    QLabel* date_ = nullptr;
};

// "<local date> · <time of day>" of a notice's "created_at", as the notices screen and the
// pop-up show it; the time in 24-hour form when the platform asks for it, else in the
// locale's own form.
QString noticeDateLine(const Json& notice, const QObject* place);
// The hour and minute in the locale's time-of-day form, or in 24-hour form.
QString formatNoticeTime(int hour, int minute, const QObject* place);
// The platform's "always use the 24-hour format" setting (off unless set).
bool alwaysUse24HourFormat();
void setAlwaysUse24HourFormat(bool on);

} // namespace corvalin::community
