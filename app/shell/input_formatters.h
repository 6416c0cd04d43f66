#pragma once

// Text-input formatters of the shared layer, over a plain value of a text field.

#include <functional>
#include <string>

namespace corvalin::shell {

// A text field's value: UTF-8 text, selection as character offsets, and whether an input
// method is composing.
struct TextValue {
    std::string text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool composing = false;

    bool operator==(const TextValue&) const = default;
};

// The digits 0-9 of the text, in order.
std::string digitsOf(const std::string& text);

// The paste detector of a code cell: a value of two or more characters hands its digits to
// `spread` and keeps only the first digit in the cell; one without digits keeps the last
// character. Shorter values pass unchanged.
TextValue codeDigitFormatter(const TextValue& oldValue, const TextValue& newValue,
                             const std::function<void(const std::string&)>& spread);

// The whole text in upper case (digits and signs as they are), with the
// selection kept and no composing range.
TextValue upperCaseFormatter(const TextValue& oldValue, const TextValue& newValue);

} // namespace corvalin::shell
