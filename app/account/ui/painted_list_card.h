#pragma once

// The card of one row of the devices and orders lists, painted in one pass rather than built
// from a dozen child widgets, so that long lists build and scroll within a frame: an icon in a
// tinted box, a title of up to two lines with a note at its end, a subtitle line, a thin
// divider, and a bottom row with a chip or caption at the start and a figure and chevron at
// the end. Right to left it is mirrored.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvalin::account {

struct ListCardContent {
    QString icon; // Material icon name
    QColor iconInk;
    QColor iconFill;
    QString title;
    QString titleNote; // at the title's end ("• 2 hours ago"); empty for none
    QString badge;     // a pill after the title ("Current"); empty for none
    QString subtitleIcon;
    QString subtitle;
    bool subtitleMonospace = false;
    QString chip; // the bottom row's pill at the start; empty for a caption
    QColor chipColour;
    QString caption;              // the bottom row's plain text at the start, when there is no chip
    QString figure;               // the bottom row's bold figure at the end; empty for none
    std::optional<QColor> border; // the card's border; the outline at 10 % when none
};

class PaintedListCard : public QWidget {
public:
    PaintedListCard(ListCardContent content, std::function<void()> onTap,
                    QWidget* parent = nullptr);
    const ListCardContent& content() const { return content_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Metrics;
    Metrics measure(int width) const;

    ListCardContent content_;
    std::function<void()> onTap_;
    QFont titleFont_;
    QFont noteFont_;
    QFont subtitleFont_;
    QFont chipFont_;
    QFont figureFont_;
};

} // namespace corvalin::account
