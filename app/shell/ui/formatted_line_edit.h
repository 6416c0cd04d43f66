#pragma once

// Runs a text formatter of the shared layer on every edit the user makes in a line edit.

#include "shell/input_formatters.h"

#include <functional>

class QLineEdit;

namespace corvalin::shell {

using TextFormatter =
    std::function<TextValue(const TextValue& oldValue, const TextValue& newValue)>;

// After each user edit the field takes the formatter's value (text and caret). Changes made
// by the program (setText) are not formatted.
void formatEdits(QLineEdit* field, TextFormatter formatter);

} // namespace corvalin::shell
