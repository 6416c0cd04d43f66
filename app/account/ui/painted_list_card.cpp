/*
 * Lays out and paints a whole list card from one content record. measure turns a width into the
 * boxes of the parts, heightForWidth and sizeHint report the height that follows from them, and
 * paintEvent draws into the same boxes, so the reserved height and the painted card agree. The
 * boxes are worked out left to right and mirrored while painting. The fonts are chosen once in the
 * constructor and serve both measuring and painting; a part painted in another font than it was
 * measured in would no longer fit its box.
 */
#include "account/ui/painted_list_card.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace corvalin::account {

using shell::scaleLength;

// Where the parts go at one width, left to right; mirrored when painting right to left.
struct PaintedListCard::Metrics {
    double pad = 0;
    double icon = 0;
    double gap = 0;
    QRectF iconBox;
    QRectF title;
    // Shares the end of the title's line with the badge; measure keeps the title clear of the
    // wider of the two.
    QRectF note;
    QRectF badge;
    QRectF subtitle;
    double dividerY = 0;
    // The whole inner width; paintEvent divides it among the chip or caption, the figure and the
    // chevron.
    QRectF bottom;
    double height = 0;
};

PaintedListCard::PaintedListCard(ListCardContent content, std::function<void()> onTap,
                                 QWidget* parent)
    : QWidget(parent), content_(std::move(content)), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    titleFont_ = shell::sizedFont(this, shell::scaleFontSize(16), 600);
    noteFont_ = shell::sizedFont(this, shell::scaleFontSize(12), 400);
    subtitleFont_ =
        content_.subtitleMonospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font();
    // Qt accepts only pixel sizes above 0, so the rounded size is held at 1 or more.
    subtitleFont_.setPixelSize(std::max(1, int(std::lround(shell::scaleFontSize(13)))));
    chipFont_ = shell::sizedFont(this, shell::scaleFontSize(12), 600);
    figureFont_ = shell::sizedFont(this, shell::scaleFontSize(16), 700);
}

// Works from the top down, as each box starts where the one above ends. With scaleLength leaving
// its values unchanged and a width of 360, the text starts at 16 + 48 + 14 = 78 and is 360 - 16 -
// 78 = 266 wide.
PaintedListCard::Metrics PaintedListCard::measure(int width) const {
    Metrics m;
    m.pad = scaleLength(16);
    m.icon = scaleLength(48);
    m.gap = scaleLength(14);
    // Held at 0, like the text and title widths below, so a very narrow card gives empty boxes
    // instead of negative widths.
    const double inner = std::max(0.0, width - 2 * m.pad);
    m.iconBox = QRectF(m.pad, m.pad, m.icon, m.icon);
    const double textLeft = m.pad + m.icon + m.gap;
    const double textWidth = std::max(0.0, width - m.pad - textLeft);
    const QFontMetricsF noteMetrics(noteFont_);
    const double noteWidth =
        content_.titleNote.isEmpty() ? 0 : noteMetrics.horizontalAdvance(content_.titleNote) + 2;
    const QFontMetricsF chipMetrics(chipFont_);
    const double badgeWidth = content_.badge.isEmpty()
                                  ? 0
                                  : chipMetrics.horizontalAdvance(content_.badge) + scaleLength(16);
    const double reserved = std::max(noteWidth, badgeWidth);
    // Only the wider of note and badge is set aside, plus 8 pixels of space: with 266 for the text
    // and 90 reserved, the title gets 168. With neither, it has the full width.
    const double titleWidth = std::max(0.0, textWidth - (reserved > 0 ? reserved + 8 : 0));
    const QFontMetricsF titleMetrics(titleFont_);
    // At most two lines, cut with an ellipsis.
    const QRectF wrapped =
        titleMetrics.boundingRect(QRectF(0, 0, titleWidth, 1e6), Qt::TextWordWrap, content_.title);
    // The wrapped height over the line spacing is the number of lines, held between 1 and 2: a
    // title that wraps to four lines gets room for two, and an empty one still keeps one line.
    const double lines =
        std::clamp(std::round(wrapped.height() / titleMetrics.lineSpacing()), 1.0, 2.0);
    m.title = QRectF(textLeft, m.pad, titleWidth, lines * titleMetrics.lineSpacing());
    m.note = QRectF(width - m.pad - noteWidth, m.pad + 2, noteWidth, noteMetrics.height());
    m.badge = QRectF(width - m.pad - badgeWidth, m.pad, badgeWidth, chipMetrics.height() + 6);
    const QFontMetricsF subtitleMetrics(subtitleFont_);
    m.subtitle =
        QRectF(textLeft, m.title.bottom() + scaleLength(6), textWidth, subtitleMetrics.height());
    // The divider goes below whichever ends lower, the icon's box or the subtitle, so a long title
    // pushes it down and a short one leaves the icon to decide.
    const double topEnd = std::max(m.iconBox.bottom(), m.subtitle.bottom());
    m.dividerY = topEnd + scaleLength(12);
    // Chip, figure and chevron share this row, so it is as high as the taller of the padded chip
    // and the figure.
    const double rowHeight =
        std::max(chipMetrics.height() + scaleLength(8), QFontMetricsF(figureFont_).height());
    m.bottom = QRectF(m.pad, m.dividerY + scaleLength(12), inner, rowHeight);
    m.height = m.bottom.bottom() + scaleLength(12);
    return m;
}

int PaintedListCard::heightForWidth(int width) const {
    // Rounded up, so a fractional height does not cut off the card's last pixel row.
    return int(std::ceil(measure(width).height));
}

QSize PaintedListCard::sizeHint() const {
    // A hint asked for while the card is still narrow assumes at least 320 scaled pixels;
    // otherwise the title would wrap and the hint come out too high.
    const int width = std::max(this->width(), int(scaleLength(320)));
    return {width, heightForWidth(width)};
}

void PaintedListCard::paintEvent(QPaintEvent*) {
    const auto& theme = shell::themeOf(this);
    const auto& c = theme.colors();
    const Metrics m = measure(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors a box about the card's middle: at a width of 360, a box from 16 to 64 moves to 360 -
    // 64 = 296 and ends at 344. It works on a copy, so the measured box stays as it was.
    const auto place = [&](QRectF box) {
        if (rtl)
            box.moveLeft(width() - box.right());
        return box;
    };
    const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = scaleLength(16);
    const QColor border = content_.border.value_or(shell::withOpacity(c.outline, 0.10));
    p.setPen(QPen(border, content_.border ? 1.5 : 1));
    p.setBrush(c.surface);
    // Inset by one pixel, because half of the pen lies outside the outline: up to 0.75 for the 1.5
    // pen, which the widget's edge would otherwise clip.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);

    // The icon in its tinted box.
    p.setPen(Qt::NoPen);
    p.setBrush(content_.iconFill);
    p.drawRoundedRect(place(m.iconBox), scaleLength(12), scaleLength(12));
    p.setPen(content_.iconInk);
    p.setFont(shell::materialIconFont(shell::scaleIconSize(24)));
    // The icon is drawn as text: the Material icon font turns the icon's name into its glyph.
    p.drawText(place(m.iconBox), Qt::AlignCenter, content_.icon);

    // The title (two lines at most), its note or badge at the end.
    p.setFont(titleFont_);
    p.setPen(c.onSurface);
    const QFontMetricsF titleMetrics(titleFont_);
    QString title = content_.title;
    // The title's box is one or two line spacings high, so 1.5 tells the cases apart without an
    // exact comparison of doubles. For two lines, the cut is made on the unwrapped length: a box
    // 168 wide allows 168 * 2 - 8 = 328.
    if (m.title.height() > titleMetrics.lineSpacing() * 1.5) {
        // Two lines: cut what does not fit on them.
        title = titleMetrics.elidedText(title, Qt::ElideRight, m.title.width() * 2 - 8);
    } else {
        title = titleMetrics.elidedText(title, Qt::ElideRight, m.title.width());
    }
    p.drawText(place(m.title), Qt::TextWordWrap | (rtl ? Qt::AlignRight : Qt::AlignLeft), title);
    if (!content_.titleNote.isEmpty()) {
        p.setFont(noteFont_);
        p.setPen(shell::withOpacity(c.onSurface, 0.5));
        p.drawText(place(m.note), Qt::AlignTop | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                   content_.titleNote);
    }
    if (!content_.badge.isEmpty()) {
        const QRectF badge = place(m.badge);
        p.setPen(Qt::NoPen);
        p.setBrush(shell::withOpacity(c.primary, 0.10));
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.setFont(chipFont_);
        p.setPen(c.primary);
        p.drawText(badge, Qt::AlignCenter, content_.badge);
    }

    // The subtitle with its small icon.
    QRectF subtitle = m.subtitle;
    if (!content_.subtitleIcon.isEmpty()) {
        const double iconSize = scaleLength(16);
        p.setFont(shell::materialIconFont(shell::scaleIconSize(14)));
        p.setPen(shell::withOpacity(c.onSurface, 0.5));
        p.drawText(place(QRectF(subtitle.left(), subtitle.top(), iconSize, subtitle.height())),
                   Qt::AlignCenter, content_.subtitleIcon);
        // setLeft keeps the right edge, so the text's box shrinks by the icon and its gap. This
        // happens before place, which then mirrors the reduced box.
        subtitle.setLeft(subtitle.left() + iconSize + scaleLength(6));
    }
    p.setFont(subtitleFont_);
    p.setPen(shell::withOpacity(c.onSurface, 0.5));
    p.drawText(place(subtitle), start,
               QFontMetricsF(subtitleFont_)
                   .elidedText(content_.subtitle, Qt::ElideRight, subtitle.width()));

    // The divider and the bottom row.
    p.setPen(QPen(shell::withOpacity(c.outline, 0.10), 1));
    // The line has the same padding on both sides, so it needs no mirroring.
    p.drawLine(QPointF(m.pad, m.dividerY), QPointF(width() - m.pad, m.dividerY));
    const QRectF bottom = m.bottom;
    if (!content_.chip.isEmpty()) {
        const QFontMetricsF chipMetrics(chipFont_);
        // As wide as its text plus 20 scaled pixels, which centring splits into 10 on each side.
        const QRectF chip(bottom.left(), bottom.top(),
                          chipMetrics.horizontalAdvance(content_.chip) + scaleLength(20),
                          bottom.height());
        p.setPen(Qt::NoPen);
        p.setBrush(shell::withOpacity(content_.chipColour, 0.10));
        p.drawRoundedRect(place(chip), chip.height() / 2, chip.height() / 2);
        p.setFont(chipFont_);
        p.setPen(content_.chipColour);
        p.drawText(place(chip), Qt::AlignCenter, content_.chip);
    } else if (!content_.caption.isEmpty()) {
        p.setFont(subtitleFont_);
        p.setPen(shell::withOpacity(c.onSurface, 0.6));
        p.drawText(place(bottom), start, content_.caption);
    }
    const double chevron = scaleLength(20);
    // The chevron has its place at the row's end even when there is no figure beside it.
    const QRectF chevronBox(bottom.right() - chevron, bottom.top(), chevron, bottom.height());
    p.setFont(shell::materialIconFont(shell::scaleIconSize(20)));
    p.setPen(shell::withOpacity(c.onSurface, 0.3));
    p.drawText(place(chevronBox), Qt::AlignCenter,
               rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"));
    if (!content_.figure.isEmpty()) {
        p.setFont(figureFont_);
        p.setPen(c.primary);
        // Runs from the row's start to 4 pixels before the chevron, with the text aligned to its
        // end: a row 328 wide and a chevron of 20 leave 304.
        const QRectF figure(bottom.left(), bottom.top(), bottom.width() - chevron - 4,
                            bottom.height());
        p.drawText(place(figure), end, content_.figure);
    }
}

void PaintedListCard::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // sliding off the card before letting go cancels the tap.
    if (!rect().contains(event->position().toPoint()) || !onTap_)
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    // Called last, so nothing here touches the card after the callback has run.
    onTap_();
}

} // namespace corvalin::account
