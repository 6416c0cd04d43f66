#pragma once

// The six-cell verification-code entry without a widget: cell texts, the focused cell, and
// the rules for typing, deleting, pasting and submitting. The widget forwards key presses
// and pastes and shows the cells and the focus.

#include <array>
#include <functional>
#include <string>

namespace corvalin::shell {

class CodeInputModel {
public:
    static constexpr int kCells = 6;

    std::function<void(const std::string&)> onChanged;   // after every change of a cell
    std::function<void(const std::string&)> onCompleted; // when the code becomes complete
    std::function<void(int)> onFocus;                    // the focus moved to a cell

    // The cells' texts joined, without separators (fewer than six while cells are empty).
    std::string codeText() const;
    std::string code() const { return codeText(); }
    const std::string& cell(int index) const { return cells_.at(static_cast<std::size_t>(index)); }
    int focused() const { return focused_; }

    // Characters typed into a cell (one key or one input-method commit). Non-digits never
    // reach a cell; one digit replaces the cell's text and counts as typing, also when the
    // cell already holds a digit; several digits at once are handled as a paste.
    void type(int index, const std::string& text);
    // A paste into a cell: two or more digits spread over the cells from the first one; a
    // single digit is typed into the cell; text without digits changes nothing.
    void paste(int index, const std::string& text);
    // Backspace in a cell: a filled cell is emptied and the focus moves back; an empty cell
    // changes nothing.
    void erase(int index);
    // Enter in a cell: the focus moves on, except from the last cell.
    void submit(int index);

    // Fills the cells from pasted digits, from cell 0; digits beyond the sixth are dropped.
    void spreadPastedCode(const std::string& digits);
    // Empties all cells and focuses the first.
    void clear();
    void focusFirst() { moveFocus(0); }
    // The user put the focus into a cell (a click).
    void setFocused(int index) { focused_ = index; }

private:
    void cellChanged(int index);
    void moveFocus(int index);

    std::array<std::string, kCells> cells_;
    int focused_ = 0;
    bool pasting_ = false;
};

} // namespace corvalin::shell
