#pragma once

#include <QVariant>
#include <QWidget>

namespace corvalin::shop {

// Closes the titled sheet that `inside` sits in, with a result.
void closeSheetWith(QWidget* inside, QVariant result);

// A scroll view around sheet content that is taller than the sheet.
QWidget* scrollingSheetContent(QWidget* content);

} // namespace corvalin::shop
