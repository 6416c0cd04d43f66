#pragma once

// One notice as a card ("notice-card-<id>"): a bell tile, the title with an "Unread" chip
// ("notice-unread-<id>") while unread, the whole content and the date line. Read and unread
// notices differ in fill, border, icon, weight and colour. A tap runs `onTap`.

#include "platform/json.h"

#include <QFont>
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
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the parts go at a width; the card lays out and paints its texts itself, so a
    // list of a thousand builds its rows cheaply.
    struct Geometry {
        double tile = 0, textLeft = 0, textWidth = 0;
        double titleHeight = 0, contentHeight = 0, dateHeight = 0, total = 0;
    };
    Geometry measure(int width) const;

    bool unread_;
    std::function<void()> onTap_;
    QString title_, content_, date_;
    QFont titleFont_, contentFont_, dateFont_, iconFont_;
    QLabel* chip_ = nullptr;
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
