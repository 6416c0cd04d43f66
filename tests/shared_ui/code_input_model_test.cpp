/*
 * Exercises the six-cell code entry logic without widgets, along with the text formatters for
 * digits and upper case. Typing, erasing and pasting change the model's cells, and its callbacks
 * report the new code, completion and focus moves to vectors in Recorded. Several tests fill the
 * cells first and then clear those vectors, so that the assertions see only the step under test.
 * Typing acts on one cell, while a paste of several digits is laid out from the first cell.
 */
#include "platform/haptics.h"
#include "shell/code_input_model.h"
#include "shell/input_formatters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvalin::shell {
namespace {

// A model with recorded callbacks.
struct Recorded {
    CodeInputModel model;
    std::vector<std::string> changed;
    std::vector<std::string> completed;
    std::vector<int> focus;
    // The callbacks capture this, so a copied Recorded would still write into the original's
    // vectors. Use each instance where it was built.
    Recorded() {
        model.onChanged = [this](const std::string& code) { changed.push_back(code); };
        model.onCompleted = [this](const std::string& code) { completed.push_back(code); };
        model.onFocus = [this](int cell) { focus.push_back(cell); };
    }
};

TEST(CodeInputModel, TypingForwardMovesFocusAndCompletesOnce) {
    Recorded r;
    const std::string digits = "482913";
    for (int i = 0; i < 6; ++i)
        r.model.type(i, digits.substr(static_cast<std::size_t>(i), 1));
    EXPECT_EQ(r.changed, (std::vector<std::string>{"4", "48", "482", "4829", "48291", "482913"}));
    EXPECT_EQ(r.completed, std::vector<std::string>{"482913"});
    // Six digits give five focus moves, because the last cell has no next one.
    EXPECT_EQ(r.focus, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.model.code(), "482913");
}

TEST(CodeInputModel, DeletingBackMovesFocusAndAnEmptyCellChangesNothing) {
    Recorded r;
    r.model.spreadPastedCode("1234");
    r.changed.clear();
    r.focus.clear();
    // Erasing cell 3 empties it and steps focus back to cell 2. The second call below finds the
    // same cell already empty and adds neither a focus entry nor a change.
    r.model.erase(3);
    EXPECT_EQ(r.model.codeText(), "123");
    EXPECT_EQ(r.focus, std::vector<int>{2});
    r.model.erase(3);
    EXPECT_EQ(r.focus, std::vector<int>{2}) << "backspace in an empty cell moves nothing";
    EXPECT_EQ(r.changed, std::vector<std::string>{"123"});
}

TEST(CodeInputModel, ADigitTypedOverAnotherReplacesItAndCountsAsTyping) {
    Recorded r;
    r.model.spreadPastedCode("123456");
    r.changed.clear();
    r.completed.clear();
    // The code is already full here, yet replacing a middle digit does not complete it again. Only
    // the later entry in cell 5 does, turning 129456 into 129450.
    r.model.type(2, "9");
    EXPECT_EQ(r.model.codeText(), "129456") << "only that cell changes; no spread from cell 0";
    EXPECT_EQ(r.changed, std::vector<std::string>{"129456"});
    EXPECT_TRUE(r.completed.empty()) << "completion comes from the last cell only";
    r.model.type(5, "0");
    EXPECT_EQ(r.completed, std::vector<std::string>{"129450"});
}

TEST(CodeInputModel, LettersNeverReachACell) {
    Recorded r;
    r.model.type(0, "a");
    // With the letters and the dash removed nothing is left, so the paste ends without a change
    // callback.
    r.model.paste(0, "abc-");
    EXPECT_EQ(r.model.codeText(), "");
    EXPECT_TRUE(r.changed.empty());
}

TEST(CodeInputModel, PastesSpreadOnceWithoutTypingCallbacks) {
    struct Case {
        const char* name;
        int cell;
        std::string pasted;
        std::string code;
        int focus;
        bool completes;
    };
    // Focus lands on the cell after the last digit, capped at 5: three digits give 3, six or more
    // give 5. The last row pastes into cell 4, yet its digits start at cell 0.
    const std::vector<Case> cases{
        {"separators", 0, "12-3 456", "123456", 5, true},
        {"longer than six", 0, "12345678", "123456", 5, true},
        {"three digits", 0, "987", "987", 3, false},
        {"into a later cell", 4, "654321", "654321", 5, true},
    };
    for (const auto& c : cases) {
        Recorded r;
        std::vector<platform::HapticFeedback> haptics;
        // The sink refers to this iteration's vector, so it is replaced by an empty one before the
        // vector goes out of scope.
        platform::setHapticSink([&](platform::HapticFeedback h) { haptics.push_back(h); });
        r.model.paste(c.cell, c.pasted);
        platform::setHapticSink({});
        EXPECT_EQ(r.model.codeText(), c.code) << c.name;
        EXPECT_EQ(r.model.focused(), c.focus) << c.name;
        EXPECT_EQ(r.changed, std::vector<std::string>{c.code}) << c.name << ": one change";
        EXPECT_EQ(r.completed.size(), c.completes ? 1u : 0u) << c.name;
        // Even a paste that completes the code gives one haptic event, not one for each digit or
        // an extra one for completion.
        EXPECT_EQ(haptics.size(), 1u) << c.name << ": the spread's click only";
    }
}

TEST(CodeInputModel, APasteKeepsTheSpreadInThePastedIntoCellAndLaterCells) {
    Recorded r;
    r.model.spreadPastedCode("000000");
    // The spread writes 1 and 2 to cells 0 and 1, and cell 4 still holds 0. Writing the paste's
    // first digit there as well would give 120010.
    r.model.paste(4, "12");
    EXPECT_EQ(r.model.codeText(), "120000")
        << "the pasted-into cell keeps its own digit, not the paste's first";
    r.model.paste(3, "7");
    EXPECT_EQ(r.model.codeText(), "120700") << "a one-digit paste types into its cell";
}

TEST(CodeInputModel, ClearEmptiesAndFocusesTheFirstCellAndSubmitMovesOn) {
    Recorded r;
    r.model.spreadPastedCode("123456");
    r.changed.clear();
    r.model.clear();
    EXPECT_EQ(r.model.codeText(), "");
    EXPECT_EQ(r.model.focused(), 0);
    // Submitting moves to the cell after the given one, whatever was focused before: 2 leads to 3,
    // while 5 has no successor and leaves focus at 3.
    r.model.submit(2);
    EXPECT_EQ(r.model.focused(), 3);
    r.model.submit(5);
    EXPECT_EQ(r.model.focused(), 3) << "Enter in the last cell does nothing";
    r.model.focusFirst();
    EXPECT_EQ(r.model.focused(), 0);
}

TEST(InputFormatters, CodeDigitFormatterSpreadsMultiCharacterInput) {
    std::string spread;
    const auto keep = [&](const std::string& digits) { spread = digits; };
    // A single digit passes through without calling the spread callback, so the string stays
    // empty. Several digits go to the callback together and the field keeps just the first, with
    // the caret at 1. Input without digits comes down to its last character, here "b".
    EXPECT_EQ(codeDigitFormatter({}, {"7", 1, 1, false}, keep).text, "7");
    EXPECT_EQ(spread, "");
    const auto value = codeDigitFormatter({}, {"1-2 3", 5, 5, true}, keep);
    EXPECT_EQ(spread, "123");
    EXPECT_EQ(value, (TextValue{"1", 1, 1, false}));
    EXPECT_EQ(codeDigitFormatter({}, {"ab", 2, 2, false}, keep).text, "b");
}

TEST(InputFormatters, UpperCaseKeepsDigitsDashesAndTheCaret) {
    // Changing case keeps the length, so both caret positions stay at 3, while the final flag
    // comes back false.
    const auto value = upperCaseFormatter({}, {"ab-12cd", 3, 3, true});
    EXPECT_EQ(value, (TextValue{"AB-12CD", 3, 3, false}));
}

} // namespace
} // namespace corvalin::shell
