#include "shell/code_input_model.h"

#include "platform/haptics.h"
#include "shell/input_formatters.h"

namespace corvalin::shell {

using platform::HapticFeedback;
using platform::playHaptic;

std::string CodeInputModel::codeText() const {
    std::string code;
    for (const auto& text : cells_)
        code += text;
    return code;
}

void CodeInputModel::type(int index, const std::string& text) {
    if (index < 0 || index >= kCells)
        return;
    const std::string digits = digitsOf(text);
    if (digits.size() > 1) {
        spreadPastedCode(digits);
        return;
    }
    if (digits.empty() || cells_[static_cast<std::size_t>(index)] == digits)
        return;
    cells_[static_cast<std::size_t>(index)] = digits;
    cellChanged(index);
}

void CodeInputModel::paste(int index, const std::string& text) {
    const std::string digits = digitsOf(text);
    if (digits.size() == 1)
        type(index, digits);
    else if (!digits.empty())
        spreadPastedCode(digits);
}

void CodeInputModel::erase(int index) {
    if (index < 0 || index >= kCells || cells_[static_cast<std::size_t>(index)].empty())
        return;
    cells_[static_cast<std::size_t>(index)].clear();
    cellChanged(index);
}

void CodeInputModel::submit(int index) {
    if (index >= 0 && index < kCells - 1)
        moveFocus(index + 1);
}

void CodeInputModel::cellChanged(int index) {
    if (pasting_)
        return;
    playHaptic(HapticFeedback::selectionClick);
    const bool filled = !cells_[static_cast<std::size_t>(index)].empty();
    if (filled && index < kCells - 1)
        moveFocus(index + 1);
    else if (!filled && index > 0)
        moveFocus(index - 1);
    const std::string code = codeText();
    if (onChanged)
        onChanged(code);
    if (index == kCells - 1 && filled && code.size() == kCells && onCompleted)
        onCompleted(code);
}

void CodeInputModel::spreadPastedCode(const std::string& digits) {
    pasting_ = true;
    playHaptic(HapticFeedback::selectionClick);
    const std::size_t n = digits.size();
    for (std::size_t j = 0; j < kCells && j < n; ++j)
        cells_[j] = digits.substr(j, 1);
    moveFocus(n >= kCells ? kCells - 1 : static_cast<int>(n));
    const std::string code = codeText();
    if (onChanged)
        onChanged(code);
    if (n >= kCells && code.size() == kCells && onCompleted)
        onCompleted(code);
    pasting_ = false;
}

void CodeInputModel::clear() {
    for (auto& text : cells_)
        text.clear();
    moveFocus(0);
}

void CodeInputModel::moveFocus(int index) {
    focused_ = index;
    if (onFocus)
        onFocus(index);
}

} // namespace corvalin::shell
