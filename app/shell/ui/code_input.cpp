/*
 * Shows a code held by a model as a row of line edits that never edit their own text. Keys, pastes
 * and input-method text go from a cell to the model, and refreshCells then copies the model's
 * cells back to the screen. The model reports changes, completion and focus moves through
 * callbacks set in the constructor, and the first two are passed on to the caller. Cell positions
 * are computed by hand on each resize, so the row can shrink to fit a narrow window.
 */
#include "shell/ui/code_input.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace corvalin::shell {

namespace {
int px(double value) {
    return static_cast<int>(std::lround(value));
}

class CodeSeparator : public QWidget {
public:
    explicit CodeSeparator(QWidget* parent) : QWidget(parent) {
        // The strip has no action of its own, so clicks on it go to the parent widget.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // At scale 1 in a strip 56 high, the bar is centred at 25.76 instead of 28.
        const double barWidth = scaleLength(20);
        const double barHeight = scaleLength(3);
        // Slightly above the middle of the strip.
        const QRectF bar((width() - barWidth) / 2, height() * 0.46 - barHeight / 2, barWidth,
                         barHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(themeOf(this).colors().onSurface, 0.3));
        p.drawRoundedRect(bar, barHeight / 2, barHeight / 2);
    }
};
} // namespace

// One cell: keys and pastes go to the model, never straight into the text.
class CodeCell : public QLineEdit {
public:
    CodeCell(CodeInput* owner, int index) : QLineEdit(owner), owner_(owner), index_(index) {
        setObjectName(QStringLiteral("code-cell-%1").arg(index));
        setAlignment(Qt::AlignCenter);
        // The built-in menu and text drops would change the line edit directly, leaving it out of
        // step with the model, so both are turned off.
        setContextMenuPolicy(Qt::NoContextMenu);
        setAcceptDrops(false);
        // Just a hint for on-screen keyboards; other characters can still arrive and are passed to
        // the model.
        setInputMethodHints(Qt::ImhDigitsOnly);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        auto& model = owner_->model_;
        // Paste is tested first so that its key combination is not taken for typed text. Apart
        // from Tab and Backtab, which go to QLineEdit, the keys end up accepted even when they do
        // nothing: an arrow key has no text, so the model isn't told and no caret moves.
        if (event->matches(QKeySequence::Paste)) {
            model.paste(index_, QApplication::clipboard()->text().toStdString());
        } else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            model.erase(index_);
        } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            model.submit(index_);
        } else if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
            QLineEdit::keyPressEvent(event);
            return;
        } else if (!event->text().isEmpty()) {
            model.type(index_, event->text().toStdString());
        }
        // Runs whatever the model made of the key, so the cells show its contents even if it
        // reported no change.
        owner_->refreshCells();
        event->accept();
    }
    // On-screen keyboards and other input methods may deliver text here instead of as key presses.
    // Text still being composed is dropped, and the base class isn't called because it would
    // insert the text itself.
    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!event->commitString().isEmpty()) {
            owner_->model_.type(index_, event->commitString().toStdString());
            owner_->refreshCells();
        }
        event->accept();
    }
    void focusInEvent(QFocusEvent* event) override {
        // Tells the model about focus gained by a click or Tab, so it knows the current cell.
        // Focus moves asked for by the model come through here as well, by way of setFocus.
        owner_->model_.setFocused(index_);
        QLineEdit::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        update();
    }
    // Replaces QLineEdit's painting completely, so no caret, selection or frame appears; the
    // border alone marks the focused cell.
    void paintEvent(QPaintEvent*) override {
        const auto& colors = themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        const QColor accent = owner_->options_.accentColor.value_or(colors.primary);
        double border = 1;
        QColor borderColour = withOpacity(colors.outline, 0.2);
        if (owner_->options_.hasError) {
            border = scaleLength(2);
            borderColour = colors.error;
        }
        // Tested after the error, so the focused cell shows the accent colour even while the
        // others show the error.
        if (focused) {
            border = scaleLength(2);
            borderColour = accent;
        }
        const QRectF box =
            QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        const double radius = themeOf(this).shapes().radii.button;
        p.setBrush(withOpacity(colors.surface, 0.8));
        p.setPen(QPen(borderColour, border));
        p.drawRoundedRect(box, radius, radius);
        p.setPen(colors.onSurface);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // The owner is also the Qt parent, which deletes its cells, so the pointer needs no ownership
    // here.
    CodeInput* owner_;
    int index_;
};

CodeInput::CodeInput(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("code-input"));
    model_.onChanged = [this](const std::string& code) {
        // The cells are refreshed before the caller is told, so a caller that reads them sees the
        // new code.
        refreshCells();
        if (options_.onChanged)
            options_.onChanged(code);
    };
    model_.onCompleted = [this](const std::string& code) {
        if (options_.onCompleted)
            options_.onCompleted(code);
    };
    model_.onFocus = [this](int index) {
        // The callbacks are set before the cells are made, so a slot can still be null here.
        if (auto* target = cells_[static_cast<std::size_t>(index)])
            target->setFocus(Qt::OtherFocusReason);
    };
    updateResponsiveMetrics(this);
    // Qt's default Tab order follows creation, so making the cells in index order lets Tab walk
    // through the code from first to last.
    for (int i = 0; i < CodeInputModel::kCells; ++i)
        cells_[static_cast<std::size_t>(i)] = new CodeCell(this, i);
    separator_ = new CodeSeparator(this);
    setMinimumHeight(px(scaleLength(56)));
    followTheme(this);
}

QLineEdit* CodeInput::cell(int index) const {
    // at() checks the range: an index past the end throws std::out_of_range, and so does a
    // negative one, which the cast turns into a huge number.
    return cells_.at(static_cast<std::size_t>(index));
}

void CodeInput::clear() {
    model_.clear();
    refreshCells();
}

void CodeInput::focusFirst() {
    model_.focusFirst();
}

// The cells read the flag while painting, so a repaint is enough. The entered digits stay.
void CodeInput::setHasError(bool hasError) {
    options_.hasError = hasError;
    for (auto* c : cells_)
        c->update();
}

void CodeInput::refreshCells() {
    for (int i = 0; i < CodeInputModel::kCells; ++i) {
        auto* c = cells_[static_cast<std::size_t>(i)];
        const QString text = QString::fromStdString(model_.cell(i));
        // Text that already matches is left alone, but the repaint below is unconditional.
        if (c->text() != text)
            c->setText(text);
        c->update();
    }
}

void CodeInput::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCells();
}

// Places the row from left to right in either layout direction, so the code's order on screen
// doesn't change in a right-to-left language.
void CodeInput::layoutCells() {
    updateResponsiveMetrics(this);
    const double cellWidth = scaleLength(42);
    const double cellHeight = scaleLength(56);
    const double gap = scaleLength(2);
    const double separatorSide = scaleLength(8);
    const double separatorWidth = scaleLength(20) + 2 * separatorSide;
    const double padding = scaleLength(16);
    // Each group of three has two gaps, and the separator stands in for the one between the
    // groups. At scale 1 this is 252 + 8 + 36 = 296.
    const double natural = 6 * cellWidth + 4 * gap + separatorWidth;
    // Scaled down to fit a narrow window.
    const double available = std::max(1.0, width() - 2 * padding);
    // Never enlarges the row. At scale 1 a width of 180 leaves 148, so the factor is 0.5 and the
    // cells are 21 by 28. The floor of 1 above keeps the factor positive when the padding is wider
    // than the window.
    const double factor = std::min(1.0, available / natural);
    const double rowWidth = natural * factor;
    double x = (width() - rowWidth) / 2;
    const double y = (height() - cellHeight * factor) / 2;
    // The digits shrink by the same factor, so they keep their proportion to the cells.
    QFont digits = sizedFont(this, ResponsiveMetrics::scaledTextSize(24, 1.3) * factor, 700);
    for (int i = 0; i < CodeInputModel::kCells; ++i) {
        // At scale 1 and a width of 328, the first group starts at 16, 60 and 104, the separator
        // at 146, and the second group at 182, 226 and 270.
        if (i == 3) {
            separator_->setGeometry(px(x), px(y), px(separatorWidth * factor),
                                    px(cellHeight * factor));
            x += separatorWidth * factor;
        } else if (i != 0) {
            x += gap * factor;
        }
        auto* c = cells_[static_cast<std::size_t>(i)];
        c->setFont(digits);
        // Rounding happens here and not in x, so the errors don't add up along the row.
        c->setGeometry(px(x), px(y), px(cellWidth * factor), px(cellHeight * factor));
        x += cellWidth * factor;
    }
}

} // namespace corvalin::shell
