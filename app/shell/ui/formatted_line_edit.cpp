#include "shell/ui/formatted_line_edit.h"

#include <QLineEdit>

#include <memory>

namespace corvalin::shell {

namespace {
TextValue valueOf(const QLineEdit* field) {
    TextValue value;
    value.text = field->text().toStdString();
    const QString before = field->text().left(field->cursorPosition());
    value.selectionStart = value.selectionEnd = static_cast<int>(before.toStdString().size());
    return value;
}
} // namespace

void formatEdits(QLineEdit* field, TextFormatter formatter) {
    // The value after the last formatted edit is what the formatter sees as the old one.
    auto previous = std::make_shared<TextValue>(valueOf(field));
    QObject::connect(
        field, &QLineEdit::textEdited, field, [field, previous, formatter](const QString&) {
            const TextValue formatted = formatter(*previous, valueOf(field));
            const QString text = QString::fromStdString(formatted.text);
            if (text != field->text())
                field->setText(text);
            const int caret = static_cast<int>(
                QString::fromStdString(formatted.text.substr(0, static_cast<std::size_t>(std::max(
                                                                    0, formatted.selectionEnd))))
                    .size());
            field->setCursorPosition(caret);
            *previous = valueOf(field);
        });
}

} // namespace corvalin::shell
