#pragma once

#include <QString>

class QLabel;

namespace corvalin::shell {

// Shows text as plain text with a line height (in percent of the font's), which a label in
// plain-text mode cannot set: the text is escaped, so any markup in it stays visible text,
// and laid out as one block of that height. The text given is kept in the label's
// "plainText" property for copying and for tests.
void setTextWithLineHeight(QLabel* label, const QString& plainText, int percent);

} // namespace corvalin::shell
