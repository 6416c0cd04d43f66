#include "shell/ui/line_height_text.h"

#include <QLabel>

namespace corvalin::shell {

void setTextWithLineHeight(QLabel* label, const QString& plainText, int percent) {
    label->setTextFormat(Qt::RichText);
    label->setProperty("plainText", plainText);
    // Line breaks survive as breaks; everything else is shown as written.
    QString escaped = plainText.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    label->setText(QStringLiteral("<div style=\"line-height:%1%\">").arg(percent) + escaped +
                   QStringLiteral("</div>"));
}

} // namespace corvalin::shell
