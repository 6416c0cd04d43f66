/*
 * Builds a row of self-painted buttons inside a sideways scroll area and reports each click as an
 * index. A click only runs the callback; the highlight moves when setCurrent is called, so the
 * owner decides what is selected. The selected flag lives in each button, and setCurrent rewrites
 * it across the whole row, which keeps at most one tab lit.
 */
#include "community/ui/referral_tab_bar.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace corvalin::community {

using shop::px;

ReferralTabButton::ReferralTabButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    shell::followTheme(this);
}

void ReferralTabButton::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize ReferralTabButton::sizeHint() const {
    // Measured at weight 600 even though an unselected tab is drawn at 500, so selecting a tab
    // doesn't change its width and push its neighbours along.
    const QFont font = shell::sizedFont(this, shell::scaleFontSize(14), 600);
    const int width = QFontMetrics(font).horizontalAdvance(text()) + px(shell::scaleLength(32));
    return {width, px(shell::scaleLength(40))};
}

void ReferralTabButton::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        const double r = shell::scaleLength(8);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.primary);
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    p.setFont(shell::sizedFont(this, shell::scaleFontSize(14), selected_ ? 600 : 500));
    p.setPen(selected_ ? QColor(Qt::white) : shell::withOpacity(colors.onSurface, 0.6));
    p.drawText(rect(), Qt::AlignCenter, text());
}

ReferralTabBar::ReferralTabBar(const QStringList& labels, std::function<void(int)> onSelect,
                               QWidget* parent)
    : QScrollArea(parent) {
    setObjectName("referral-tab-bar");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the wheel still scrolls it
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget();
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(shell::scaleLength(6)));
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new ReferralTabButton(labels[i], strip);
        tab->setObjectName(QStringLiteral("referral-tab-%1").arg(i));
        // Each button holds its own copy of the callback and its index; with an empty callback a
        // tap does nothing.
        connect(tab, &QAbstractButton::clicked, tab, [onSelect, i] {
            if (onSelect)
                onSelect(i);
        });
        row->addWidget(tab);
        tabs_.push_back(tab);
    }
    // The stretch takes the spare width, so the tabs keep their own size at the start of the row.
    row->addStretch(1);
    setWidget(strip);
    strip->setAutoFillBackground(false); // setWidget turns it on; the page shows through
    setFixedHeight(px(shell::scaleLength(40)) + 2);
    // Lights the first tab without running the callback.
    setCurrent(0);
}

// An index outside the row leaves every tab unlit.
void ReferralTabBar::setCurrent(int index) {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        tabs_[i]->setSelected(static_cast<int>(i) == index);
}

} // namespace corvalin::community
