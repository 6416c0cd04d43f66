#pragma once

// Small helpers the profile page's parts share: the texts in force (English outside an app
// root), rounding to pixels, plain-text and icon labels, text colours.

#include "texts/app_localizations.h"

#include <QColor>
#include <QString>

#include <string_view>

class QLabel;
class QObject;
class QWidget;

namespace corvalin::account {

const texts::AppLocalizations& profileTexts(const QObject* place);
QString qs(std::string_view text);
int px(double value);
// A label that shows its text as plain text.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* key = nullptr);
// A Material icon by name at a design size.
QLabel* iconLabel(const QString& icon, double size, QWidget* parent);
void setTextColour(QWidget* widget, QColor colour);

} // namespace corvalin::account
