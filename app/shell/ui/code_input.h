#pragma once

// The six-digit verification-code entry: six single-digit cells in two groups of three. Focus
// follows typing and deleting, and a paste fills the cells at once. The rules live in
// `CodeInputModel`; the cells only forward keys and pastes and show the model.

#include "shell/code_input_model.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;

namespace corvalin::shell {

class CodeCell;

class CodeInput : public QWidget {
public:
    struct Options {
        std::function<void(const std::string&)> onCompleted;
        std::function<void(const std::string&)> onChanged;
        std::optional<QColor> accentColor; // the theme's primary colour when absent
        bool hasError = false;
    };

    explicit CodeInput(Options options, QWidget* parent = nullptr);

    // The six cells' texts joined (fewer than six characters while cells are empty).
    std::string codeText() const { return model_.codeText(); }
    std::string code() const { return model_.code(); }
    // Empties the cells and puts the focus into the first one.
    void clear();
    void focusFirst();
    void setHasError(bool hasError);

    // Spreads pasted digits over the cells from the first one.
    void spreadPastedCode(const std::string& digits) { model_.spreadPastedCode(digits); }

    const CodeInputModel& model() const { return model_; }
    QLineEdit* cell(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CodeCell;
    void refreshCells();
    void layoutCells();

    Options options_;
    CodeInputModel model_;
    std::array<CodeCell*, CodeInputModel::kCells> cells_{};
    QWidget* separator_ = nullptr;
    QWidget* row_ = nullptr;
};

} // namespace corvalin::shell
