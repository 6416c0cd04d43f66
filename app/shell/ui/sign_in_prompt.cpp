/*
 * Covers a window with a modal overlay that asks the user to sign in again. The constructor builds
 * the whole card from small self-painting widgets, ties each button to close() with its own
 * outcome, then places, shows and focuses the overlay. Buttons, Escape and presses beside the card
 * all end in close(), which acts once, hides the overlay, schedules its deletion and then runs the
 * callbacks. Painted parts read the theme at each paint, while label colours are copied from it
 * during construction. An event filter on the covered window keeps the overlay at that window's
 * size.
 */
#include "shell/ui/sign_in_prompt.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/line_height_text.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shell_nav_button.h"
#include "shell/ui/theme.h"
#include "texts/localization_scope.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalin::shell {
namespace {

constexpr int kCardMaxWidth = 340;

// The length is passed explicitly because a string_view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The card: rounded, white or #1A1A1A, with the header band's error-tinted gradient on top.
class PromptCard : public QWidget {
public:
    explicit PromptCard(QWidget* parent) : QWidget(parent) {}
    QWidget* header = nullptr; // the band behind it is as high as this part

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = themeOf(this);
        const ThemeColors& c = theme.colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        const double radius = theme.shapes().radii.dialog;
        card.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(card, c.dialogSurface);
        // The clip keeps the band, filled as a plain rectangle, from showing square corners
        // outside the card's rounded top.
        painter.setClipPath(card);
        QColor from = c.error;
        from.setAlphaF(0.15);
        QColor to = c.error;
        to.setAlphaF(0.05);
        // QRect::bottom() is the last row inside the rectangle, so a header at the top and 180
        // high gives 179 + 1 = 180. Without a header the band has no height and nothing is tinted.
        const int headerHeight = header != nullptr ? header->geometry().bottom() + 1 : 0;
        QLinearGradient band(0, 0, width(), headerHeight);
        band.setColorAt(0, from);
        band.setColorAt(1, to);
        painter.fillRect(QRect(0, 0, width(), headerHeight), band);
    }
};

// The clock-with-lock in its tinted circle.
class PromptBadge : public QWidget {
public:
    // The fixed square size is what makes drawEllipse(rect()) a circle.
    explicit PromptBadge(QWidget* parent) : QWidget(parent) { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeColors& c = themeOf(this).colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = c.error;
        tint.setAlphaF(0.15);
        painter.setBrush(tint);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(rect());
        painter.setPen(c.error);
        painter.setFont(shellIconFont(36));
        // The icon font draws this ligature name as a single glyph; in an ordinary font the word
        // itself would appear.
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("lock_clock"));
    }
};

// A full-width button of the card, painted from the theme.
class PromptButton : public QAbstractButton {
public:
    enum class Kind { primary, secondary, skip };
    PromptButton(Kind kind, const QString& label, QWidget* parent)
        : QAbstractButton(parent), kind_(kind) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Only the height is fixed here; the width is left to the button column's layout.
        setFixedHeight(kind == Kind::primary ? 52 : kind == Kind::secondary ? 48 : 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = themeOf(this);
        const ThemeColors& c = theme.colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont label = font();
        QColor ink = c.onSurface;
        if (kind_ == Kind::primary) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(rect()), 16, 16);
            painter.fillPath(fill, c.primary);
            ink = c.onPrimary;
            label.setPixelSize(16);
            label.setWeight(QFont::DemiBold);
        } else if (kind_ == Kind::secondary) {
            QPainterPath outline;
            // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke
            // inside the widget. At a width of 300 the path runs from 0.5 to 299.5 and the stroke
            // fills the first and the last pixel column.
            outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
            painter.setPen(QPen(c.outline, 1));
            painter.drawPath(outline);
            ink = c.primary;
            label.setPixelSize(15);
            label.setWeight(QFont::Medium);
        } else {
            ink = c.mutedText;
            ink.setAlphaF(0.7);
            label.setPixelSize(14);
            label.setWeight(QFont::Normal);
        }
        painter.setPen(ink);
        if (kind_ == Kind::primary) {
            const QFontMetricsF metrics(label);
            // Icon (20), gap (8) and label are centred as one group. In a button 292 wide with a
            // label of 84, the content is 112 and x is 90, so the icon takes 90 to 110 and the
            // label starts at 118.
            const double content = 20 + 8 + metrics.horizontalAdvance(text());
            const double x = (width() - content) / 2;
            painter.setFont(shellIconFont(20));
            painter.drawText(QRectF(x, 0, 20, height()), Qt::AlignCenter, QStringLiteral("login"));
            painter.setFont(label);
            // 28 is the icon plus the gap; the one extra pixel leaves room for rounding in the
            // measured text width.
            painter.drawText(QRectF(x + 28, 0, content - 28 + 1, height()),
                             Qt::AlignVCenter | Qt::AlignLeft, text());
            return;
        }
        painter.setFont(label);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    Kind kind_;
};

// The info note's rounded box.
class InfoNoteBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(box, themeOf(this).colors().surfaceVariant);
    }
};

// Changes only the text role in a copy of the widget's palette and sets that copy back, so the
// other roles keep their colours.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The parent owns the label. Word wrap makes its height depend on its width, which is why
// layoutCard() asks the layout for heightForWidth().
QLabel* makeText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

// `overlaidWindow` must not be null: it is the parent that owns the overlay, the place the theme
// is looked up from and the widget whose size is followed. Constructing the prompt is enough to
// show it.
SignInPrompt::SignInPrompt(PromptDialog dialog, QWidget* overlaidWindow)
    : QWidget(overlaidWindow), dialog_(std::move(dialog)) {
    setObjectName(QStringLiteral("sign-in-prompt"));
    setFocusPolicy(Qt::StrongFocus);
    updateResponsiveMetrics(this);
    const texts::AppLocalizations* texts = texts::appTexts(this);
    // Takes a pointer to the text's getter so that one lambda serves every string, and falls back
    // to the English wording when no localization is found.
    const auto message = [texts](std::string_view (texts::AppLocalizations::*read)() const,
                                 const char* english) {
        return texts != nullptr ? qs((texts->*read)()) : QString::fromUtf8(english);
    };
    const ThemeColors& c = themeOf(overlaidWindow).colors();

    auto* card = new PromptCard(this);
    card_ = card;
    card_->setObjectName(QStringLiteral("sign-in-prompt-card"));
    auto* column = new QVBoxLayout(card_);
    // No side margins here, so the header's tinted band can reach both card edges; each section
    // brings its own 24 px.
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);

    // Header band.
    auto* header = new QWidget(card_);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 28, 24, 20);
    headerColumn->setSpacing(16);
    headerColumn->addWidget(new PromptBadge(header), 0, Qt::AlignHCenter);
    QLabel* title =
        makeText(message(&texts::AppLocalizations::sessionExpired, "Session Expired"), header);
    title->setObjectName(QStringLiteral("prompt-title"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    // setPixelSize() takes whole pixels and the cast cuts the fraction off, so a scaled size of
    // 24.8 becomes 24.
    titleFont.setPixelSize(static_cast<int>(scaleFontSize(22)));
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    setTextColor(title, c.onSurface);
    headerColumn->addWidget(title);
    column->addWidget(header);

    // Body.
    auto* body = new QWidget(card_);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(24, 20, 24, 20);
    bodyColumn->setSpacing(8);
    QLabel* text = makeText(message(&texts::AppLocalizations::sessionHasExpiredLogAgain,
                                    "Your session has expired. Please log in again to continue."),
                            body);
    text->setObjectName(QStringLiteral("prompt-message"));
    setTextWithLineHeight(text, text->text(), 150);
    text->setAlignment(Qt::AlignCenter);
    QFont textFont = text->font();
    textFont.setPixelSize(static_cast<int>(scaleFontSize(14)));
    text->setFont(textFont);
    setTextColor(text, c.mutedText);
    bodyColumn->addWidget(text);

    auto* note = new InfoNoteBox(body);
    note->setObjectName(QStringLiteral("prompt-info-note"));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 8, 12, 8);
    noteRow->setSpacing(8);
    auto* info = new QLabel(QStringLiteral("info_outline"), note);
    info->setFont(shellIconFont(16));
    setTextColor(info, c.mutedText);
    // Aligned to the top so that the icon stays beside the first line when the note wraps.
    noteRow->addWidget(info, 0, Qt::AlignTop);
    QLabel* noteText =
        makeText(message(&texts::AppLocalizations::securityReasonsSessionsExpireAfter,
                         "For security reasons, sessions expire after a period of inactivity."),
                 note);
    QFont noteFont = noteText->font();
    noteFont.setPixelSize(12);
    noteText->setFont(noteFont);
    setTextColor(noteText, c.mutedText);
    // The stretch of 1 gives the text all the width the icon leaves.
    noteRow->addWidget(noteText, 1);
    bodyColumn->addWidget(note);
    column->addWidget(body);

    // Buttons.
    auto* buttons = new QWidget(card_);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(24, 0, 24, 0);
    buttonColumn->setSpacing(0);
    auto* primary =
        new PromptButton(PromptButton::Kind::primary,
                         message(&texts::AppLocalizations::loginAgain, "Login Again"), buttons);
    primary->setObjectName(QStringLiteral("prompt-login-again"));
    buttonColumn->addWidget(primary);
    connect(primary, &QAbstractButton::clicked, this, [this] { close(Outcome::primary); });
    // Without this flag neither the button nor the 12 px gap above it exists, so no click can
    // produce Outcome::secondary.
    if (dialog_.showSecondary) {
        buttonColumn->addSpacing(12);
        auto* secondary =
            new PromptButton(PromptButton::Kind::secondary,
                             message(&texts::AppLocalizations::cancel, "Cancel"), buttons);
        secondary->setObjectName(QStringLiteral("prompt-cancel"));
        buttonColumn->addWidget(secondary);
        connect(secondary, &QAbstractButton::clicked, this, [this] { close(Outcome::secondary); });
    }
    buttonColumn->addSpacing(8);
    // "Skip" is the same word in every language.
    auto* skip = new PromptButton(PromptButton::Kind::skip, QStringLiteral("Skip"), buttons);
    skip->setObjectName(QStringLiteral("prompt-skip"));
    buttonColumn->addWidget(skip);
    // Counts as a dismissal, like Escape or a press on the barrier: onClosed runs but neither
    // action does.
    connect(skip, &QAbstractButton::clicked, this, [this] { close(Outcome::dismissed); });
    column->addWidget(buttons);

    // Set before show(), so the first paint already knows the header. The card reads its geometry
    // at each paint, and the band therefore follows a header that grows with wrapped text.
    card->header = header;
    // The overlay sits in no layout of the window, so it learns of size changes only through this
    // filter. Qt drops the filter when the overlay is destroyed.
    overlaidWindow->installEventFilter(this);
    // Must come before layoutCard(), which measures the overlay itself.
    setGeometry(overlaidWindow->rect());
    layoutCard();
    show();
    raise();
    // Keyboard focus has to move here from the covered window, or Escape would not reach
    // keyPressEvent().
    setFocus();
}

void SignInPrompt::layoutCard() {
    // Leaves 16 px on each side until the maximum is reached: an overlay 360 wide gives a card of
    // 328, one 800 wide gives 340. The inner max() keeps the width from going negative in a window
    // narrower than 32.
    const int width = std::min(kCardMaxWidth, std::max(0, this->width() - 32));
    card_->setFixedWidth(width);
    // The wrapped labels need more height as the card narrows, so the height is asked for this
    // exact width. A layout without such a dependency answers -1, and the size hint is used
    // instead.
    const int height = card_->layout()->heightForWidth(width) > 0
                           ? card_->layout()->heightForWidth(width)
                           : card_->sizeHint().height();
    // Centred both ways, but never closer than 16 px to the top: a 420 high card in a 400 high
    // overlay would start at -10 and is placed at 16.
    card_->setGeometry((this->width() - width) / 2, std::max(16, (this->height() - height) / 2),
                       width, height);
}

bool SignInPrompt::eventFilter(QObject* watched, QEvent* event) {
    // The window already has its new size when the resize event is sent, so its rect() can be used
    // at once.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutCard();
    }
    // The base class returns false, which lets the window handle its own resize; returning true
    // would swallow the event.
    return QWidget::eventFilter(watched, event);
}

// The single way out for every outcome. It takes an Outcome and hides QWidget::close(), which does
// none of this.
void SignInPrompt::close(Outcome outcome) {
    if (closed_) {
        return;
    }
    // Set before any callback runs, because the object lives on until the event loop deletes it: a
    // second click or a callback that closes again must not run the actions twice.
    closed_ = true;
    hide();
    // Deletion has to wait for the event loop: this call may come from a click signal of a child
    // button, and the callbacks below still live in dialog_.
    deleteLater();
    // On closed runs as the dialog goes, so prompt pending is clear before any action runs.
    if (dialog_.onClosed) {
        dialog_.onClosed();
    }
    // An empty std::function would throw when called, so each action is tested first. A dismissal
    // matches neither branch.
    if (outcome == Outcome::primary && dialog_.primaryAction) {
        dialog_.primaryAction();
    } else if (outcome == Outcome::secondary && dialog_.secondaryAction) {
        dialog_.secondaryAction();
    }
}

void SignInPrompt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), themeOf(this).colors().barrier);
}

void SignInPrompt::mousePressEvent(QMouseEvent* event) {
    // Presses that the card's plain parts ignore travel up to this widget, so the position decides
    // whether the barrier was meant. The base class is not called, as it would ignore the press
    // and pass it on to the covered window.
    if (!card_->geometry().contains(event->position().toPoint())) {
        close(Outcome::dismissed);
    }
}

void SignInPrompt::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close(Outcome::dismissed);
        return;
    }
    // Other keys get the default handling, while the return above ends Escape here. A focused
    // button passes on an Escape it does not use, so that arrives here as well.
    QWidget::keyPressEvent(event);
}

} // namespace corvalin::shell
