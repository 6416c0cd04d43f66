/*
 * Helpers for sheet content: one closes the sheet around a widget by walking up its parents, the
 * other wraps content in a vertical scroll view.
 */
#include "shop/ui/shop_sheets.h"

#include "shell/ui/mirrored_scroll_bar.h"
#include "shell/ui/titled_sheet.h"

#include <QFrame>
#include <QScrollArea>

namespace corvalin::shop {

void closeSheetWith(QWidget* inside, QVariant result) {
    // The search starts at `inside` itself and stops at the nearest sheet; without one, nothing
    // happens.
    for (QWidget* place = inside; place != nullptr; place = place->parentWidget()) {
        if (auto* sheet = qobject_cast<shell::TitledSheet*>(place)) {
            sheet->close(std::move(result));
            return;
        }
    }
}

QWidget* scrollingSheetContent(QWidget* content) {
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Right to left, the bar sits at the sheet's left as it does at the right.
    scroll->setVerticalScrollBar(new shell::MirroredScrollBar());
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll area owns the content from here.
    scroll->setWidget(content);
    return scroll;
}

} // namespace corvalin::shop
