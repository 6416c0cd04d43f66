/*
 * Shows a panel over a dimmed window and turns its closing into the result of a coroutine.
 * showTitledSheet builds a SheetPanel around the content, while showModalSheet takes a finished
 * panel; both wrap it in a TitledSheet that covers the window, then suspend in awaitSheet. A press
 * outside the panel, Escape, a close() call or destruction along with the window ends the sheet,
 * and closing_ lets only the first of these report. The result travels through a SheetOutcome
 * owned by the waiting coroutine rather than by the sheet, so it still arrives when the sheet is
 * destroyed.
 */
#include "shell/ui/titled_sheet.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/line_height_text.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"
#include "texts/localization_scope.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <QCoroSignal>

#include <cmath>
#include <memory>

namespace corvalin::shell {

namespace {
int px(double value) {
    return static_cast<int>(std::lround(value));
}

// The view need not end in a null byte, so its length is passed along.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The sheet's body: rounded top corners, the handle, the title row, a rule, the content and
// the footer with its hairline.
class SheetPanel : public QWidget {
public:
    SheetPanel(QWidget* content, const SheetAction& action, const QString& icon,
               const QString& title, QColor accent, QWidget* parent)
        : QWidget(parent), accent_(accent) {
        setObjectName(QStringLiteral("titled-sheet"));
        updateResponsiveMetrics(parent);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, px(scaleLength(12)), 0, 0);
        column->setSpacing(0);
        auto* handle = new QWidget(this);
        handle->setObjectName(QStringLiteral("titled-sheet-handle"));
        handle->setFixedSize(px(scaleLength(40)), px(scaleLength(4)));
        column->addWidget(handle, 0, Qt::AlignHCenter);
        handle_ = handle;

        auto* titleRow = new QHBoxLayout();
        const int side = px(scaleLength(24));
        titleRow->setContentsMargins(side, px(scaleLength(16)), side, px(scaleLength(12)));
        titleRow->setSpacing(px(scaleLength(12)));
        auto* iconLabel = new QLabel(icon, this);
        iconLabel->setObjectName(QStringLiteral("titled-sheet-icon"));
        iconLabel->setFont(materialIconFont(scaleIconSize(24)));
        colour(iconLabel, accent_);
        titleRow->addWidget(iconLabel);
        auto* titleLabel = new QLabel(this);
        titleLabel->setObjectName(QStringLiteral("titled-sheet-title"));
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setFont(sizedFont(this, scaleFontSize(22), 700));
        titleLabel->setText(title);
        // With the Ignored policy and this tiny minimum a long title cannot force the panel wider
        // than the window; paintEvent shortens the text to whatever width the row leaves.
        titleLabel->setMinimumWidth(1);
        titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titleRow->addWidget(titleLabel, 1);
        title_ = titleLabel;
        column->addLayout(titleRow);
        ruleY_ = 0;
        rule_ = new QWidget(this);
        rule_->setFixedHeight(1);
        column->addWidget(rule_);
        // The layout makes the panel the parent of `content`, so it is deleted with the sheet. It
        // alone has a stretch factor and takes the height left over by the title row and footer.
        column->addWidget(content, 1);
        footer_ = new QWidget(this);
        auto* footerLayout = new QVBoxLayout(footer_);
        footerLayout->setContentsMargins(side, px(scaleLength(12)), side, px(scaleLength(16)));
        footerLayout->addWidget(makeSheetActionButton(action, footer_));
        column->addWidget(footer_);
    }

protected:
    // The handle and the rule are bare child widgets that only reserve space in the layout; their
    // colours are painted here, on the panel beneath them, at the places the layout gave them. The
    // theme is read on each paint, so these colours follow it, unlike the icon's and the button's,
    // which are fixed at construction.
    void paintEvent(QPaintEvent*) override {
        const auto& colors = themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = scaleLength(24);
        p.fillPath(roundedPath(QRectF(rect()), CornerRadii{r, r, 0, 0}), colors.surface);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent_, 0.3));
        p.drawRoundedRect(QRectF(handle_->geometry()), handle_->height() / 2.0,
                          handle_->height() / 2.0);
        p.fillRect(rule_->geometry(), withOpacity(accent_, 0.15));
        p.fillRect(QRect(0, footer_->y(), width(), 1), colors.divider);
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText, colors.onSurface);
        title_->setPalette(palette);
        // One line with an ellipsis.
        const QString full = title_->property("fullTitle").toString();
        // The first paint saves the whole title before the label's text is replaced by a shortened
        // one. Later paints shorten that saved copy, so a sheet that grows wider gets its words
        // back instead of cutting an already cut title.
        if (full.isEmpty())
            title_->setProperty("fullTitle", title_->text());
        const QString text = title_->property("fullTitle").toString();
        title_->setText(title_->fontMetrics().elidedText(text, Qt::ElideRight, title_->width()));
    }

private:
    static void colour(QWidget* widget, QColor c) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, c);
        widget->setPalette(palette);
    }

    QColor accent_;
    QWidget* handle_ = nullptr;
    QWidget* rule_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* title_ = nullptr;
    int ruleY_ = 0;
};

// Looks for the texts that apply at `place` and falls back to the English table, which is built
// once and kept for the life of the process, so the returned reference stays valid.
const texts::AppLocalizations& textsFor(const QObject* place) {
    if (const auto* found = texts::appTexts(place))
        return *found;
    static const auto english = texts::AppLocalizations::forTable("en");
    return *english;
}
} // namespace

// A destructive action wins over a primary one when both flags are set. `action.color` replaces
// only the background of those two styles; the tonal style does not read it. A press runs the
// callback and nothing else, so a callback that should end the sheet has to close it itself, as
// the one in showInfoSheet does.
QWidget* makeSheetActionButton(const SheetAction& action, QWidget* parent) {
    auto* button = new QPushButton(action.label, parent);
    button->setObjectName(QStringLiteral("sheet-action"));
    button->setCursor(Qt::PointingHandCursor);
    const auto& colors = themeOf(parent).colors();
    QColor background = colors.surfaceVariant;
    QColor foreground = colors.onSurface;
    if (action.destructive) {
        background = action.color.value_or(withOpacity(colors.error, 0.1));
        foreground = colors.error;
    } else if (action.primary) {
        background = action.color.value_or(colors.primary);
        foreground = colors.onPrimary;
    } else {
        background = withOpacity(colors.primary, 0.12); // the tonal style
        foreground = colors.primary;
    }
    button->setFixedHeight(px(scaleLength(52)));
    button->setFont(sizedFont(button, scaleFontSize(16), 700));
    // HexArgb keeps the alpha channel, which the translucent backgrounds need; a plain #RRGGBB
    // name would make them opaque.
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: none; border-radius: %3px; }")
            .arg(background.name(QColor::HexArgb), foreground.name(QColor::HexArgb))
            .arg(px(scaleLength(12))));
    // `action` is a reference that may be gone by the time of the click, so the handler keeps its
    // own copy of the callback.
    auto pressed = action.onPressed;
    QObject::connect(button, &QPushButton::clicked, button, [pressed] {
        if (pressed)
            pressed();
    });
    return button;
}

QWidget* makeTitledSheetPanel(QWidget* content, const SheetAction& action, const QString& icon,
                              const QString& title, std::optional<QColor> accent, QWidget* parent) {
    return new SheetPanel(content, action, icon, title,
                          accent.value_or(themeOf(parent).colors().primary), parent);
}

TitledSheet::TitledSheet(QWidget* content, const SheetAction& action, const QString& icon,
                         const QString& title, std::optional<QColor> accent, QWidget* window)
    : QWidget(window), window_(window) {
    panel_ = makeTitledSheetPanel(content, action, icon, title, accent, this);
    open();
}

TitledSheet::TitledSheet(QWidget* panel, double heightShare, QWidget* window)
    : QWidget(window), window_(window), heightShare_(heightShare) {
    // Changing a widget's parent hides it, hence the explicit show() that follows.
    panel->setParent(this);
    panel->show();
    panel_ = panel;
    open();
}

void TitledSheet::open() {
    setObjectName(QStringLiteral("titled-sheet-barrier"));
    // The sheet is a plain child outside any layout of the window, so it has to watch the window's
    // resizes to keep covering it.
    window_->installEventFilter(this);
    place();
    show();
    raise();
    // Key events go to the focused widget first and then up through its parents; without focus
    // inside the sheet, Escape would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
}

TitledSheet::~TitledSheet() {
    // Gone with its window: whoever awaits the sheet still hears that it closed.
    if (!closing_) {
        // Set before the signals, so that a listener calling close() in response returns at once.
        // After an ordinary close() the flag is already set and nothing is reported twice.
        closing_ = true;
        emit closed(QVariant());
        if (outcome_)
            emit outcome_->finished(QVariant());
    }
}

// Centres the panel on the bottom edge, at most 720 wide. In a 1000 x 800 window with a share of
// 0.7 it is 720 x 560 at (140, 240); in a window 400 wide it fills the whole width.
void TitledSheet::place() {
    setGeometry(window_->rect());
    const int height = static_cast<int>(std::lround(window_->height() * heightShare_));
    const int width = std::min(window_->width(), 720);
    panel_->setGeometry((window_->width() - width) / 2, window_->height() - height, width, height);
}

// The window already has its new size when the resize event arrives, so place() can read it
// directly. The event is passed on, not consumed, because the window still needs it.
bool TitledSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void TitledSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).colors().barrier);
}

void TitledSheet::keyPressEvent(QKeyEvent* event) {
    // The desktop's way of dragging a sheet down: Escape dismisses it.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Presses that the panel's widgets do not accept travel up to the sheet as well, so the position
// has to be tested before it counts as a press outside.
void TitledSheet::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint()))
        close();
}

// Hides the sheet at once, then reports the result to listeners of closed() and to the waiting
// coroutine. Calls after the first are ignored along with their result.
void TitledSheet::close(QVariant result) {
    if (closing_)
        return;
    closing_ = true;
    hide();
    emit closed(result);
    if (outcome_)
        emit outcome_->finished(result);
    // Deletion waits for the event loop because close() is often called from the sheet's own mouse
    // or key handler, or from a button inside it, and that code still has to return through these
    // objects.
    deleteLater();
}

namespace {
// Must be called before control returns to the event loop, so that the sheet cannot close before
// its outcome is set. The sheet holds the outcome through a QPointer, which turns null if this
// coroutine's frame goes first.
QCoro::Task<QVariant> awaitSheet(TitledSheet* sheet) {
    const auto outcome = std::make_unique<SheetOutcome>();
    sheet->setOutcome(outcome.get());
    const auto result = co_await qCoro(outcome.get(), &SheetOutcome::finished);
    co_return result;
}
} // namespace

QCoro::Task<QVariant> showTitledSheet(QWidget* content, QWidget* context, SheetAction action,
                                      QString icon, QString title, std::optional<QColor> accent) {
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr) {
        // The function owns `content` from the call on, so without a window to show it in, it is
        // deleted here and the caller gets an invalid QVariant, the same as for a dismissed sheet.
        delete content;
        co_return QVariant();
    }
    auto* sheet = new TitledSheet(content, action, icon, title, accent, window);
    auto result = co_await awaitSheet(sheet);
    co_return result;
}

QCoro::Task<QVariant> showModalSheet(QWidget* panel, QWidget* context, double heightShare) {
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr) {
        delete panel;
        co_return QVariant();
    }
    auto* sheet = new TitledSheet(panel, heightShare, window);
    auto result = co_await awaitSheet(sheet);
    co_return result;
}

QCoro::Task<QVariant> showInfoSheet(QWidget* context, QString message, QString title) {
    updateResponsiveMetrics(context);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("info-sheet-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* label = new QLabel();
    label->setObjectName(QStringLiteral("info-sheet-message"));
    setTextWithLineHeight(label, message, 150);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    label->setFont(sizedFont(label, scaleFontSize(14)));
    const auto pad = ResponsiveMetrics::scaledPaddingOnly(24, 16, 24, 16);
    label->setContentsMargins(px(pad.left), px(pad.top), px(pad.right), px(pad.bottom));
    scroll->setWidget(label);
    // The callback closes from inside the sheet, starting at its own scroll area rather than at
    // the caller's `context`. The QPointer makes the callback do nothing once that area has been
    // deleted.
    QPointer<QWidget> content(scroll);
    SheetAction close{fromView(textsFor(context).close()),
                      [content] {
                          if (content)
                              closeSheet(content);
                      },
                      std::nullopt, true, false};
    auto result = co_await showTitledSheet(scroll, context, close, QStringLiteral("info"), title);
    co_return result;
}

// No result can be passed this way; code that has one to deliver calls TitledSheet::close with it.
void closeSheet(QWidget* context) {
    popCurrentRoute(context);
}

} // namespace corvalin::shell
