/*
 * Turns a widget's place in the app into its texts and makes labels, conversions and colours the
 * same way for the profile page's parts.
 */
#include "account/ui/profile_ui_helpers.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "texts/localization_scope.h"

#include <QLabel>

#include <cmath>

namespace corvalin::account {

const texts::AppLocalizations& profileTexts(const QObject* place) {
    if (const texts::AppLocalizations* table = texts::appTexts(place))
        return *table;
    // Built on the first call that finds no table and kept in a static, so the returned reference
    // stays valid after the call.
    static const auto english = texts::AppLocalizations::forTable("en");
    return *english;
}

// Takes the length from the view, so the text needs no terminating zero.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int px(double value) {
    return static_cast<int>(std::lround(value));
}

QLabel* plainLabel(const QString& text, QWidget* parent, const char* key) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Without a key the label keeps its empty object name.
    if (key != nullptr)
        label->setObjectName(QString::fromLatin1(key));
    return label;
}

QLabel* iconLabel(const QString& icon, double size, QWidget* parent) {
    auto* label = new QLabel(icon, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(shell::materialIconFont(shell::scaleIconSize(size)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setTextColour(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    // Both roles: inside a scroll area's viewport a label draws with the text role.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace corvalin::account
