#include "shell/input_formatters.h"

#include <QList>
#include <QString>

namespace corvalin::shell {

std::string digitsOf(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

TextValue codeDigitFormatter(const TextValue&, const TextValue& newValue,
                             const std::function<void(const std::string&)>& spread) {
    const QString text = QString::fromStdString(newValue.text);
    const auto characters = text.toUcs4();
    if (characters.size() < 2)
        return newValue;
    const std::string digits = digitsOf(newValue.text);
    if (!digits.empty()) {
        if (spread)
            spread(digits);
        return TextValue{digits.substr(0, 1), 1, 1, false};
    }
    const char32_t last = characters.back();
    return TextValue{QString::fromUcs4(&last, 1).toStdString(), 1, 1, false};
}

TextValue upperCaseFormatter(const TextValue&, const TextValue& newValue) {
    TextValue upper = newValue;
    upper.text = QString::fromStdString(newValue.text).toUpper().toStdString();
    upper.composing = false;
    return upper;
}

} // namespace corvalin::shell
