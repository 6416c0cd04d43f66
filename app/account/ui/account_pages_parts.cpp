/*
 * Builds widget trees for list pages and detail sheets, and drives the entrance of list rows. The
 * make functions assemble a finished tree under the given parent and keep no handle to it, so a
 * change of state or text means building the part again. Page states start from one column helper
 * and must close it with a stretch of their own. The entrance object holds a single progress
 * value: attach gives a row an effect at the current progress, start begins the run once, and
 * apply passes each change on to the rows and drops those that have arrived.
 */
#include "account/ui/account_pages_parts.h"

#include "account/list_entrance.h"
#include "account/ui/profile_ui_helpers.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/buttons.h"
#include "shell/ui/cards.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvalin::account {

using shell::scaleLength;

// Sizes are passed in design units and scaled here, so a caller that scales first would scale
// twice. The label has to exist before its font is set, because the font is derived from the label
// itself.
QLabel* toneLabel(const QString& text, double size, int weight, QColor colour, QWidget* parent,
                  const char* key) {
    QLabel* label = plainLabel(text, parent, key);
    label->setFont(shell::sizedFont(label, shell::scaleFontSize(size), weight));
    setTextColour(label, colour);
    return label;
}

// --- PillLabel ----------------------------------------------------------------------------------

PillLabel::PillLabel(const QString& text, QColor colour, QWidget* parent, const char* key)
    : QLabel(text, parent), colour_(colour) {
    if (key != nullptr)
        setObjectName(QString::fromLatin1(key));
    setTextFormat(Qt::PlainText);
    setFont(shell::sizedFont(this, shell::scaleFontSize(12), 600));
    setTextColour(this, colour);
    // These margins are the room between the text and the pill's edge; the label's size hint
    // includes them. With the fixed size policy below, a layout can't stretch the pill beyond its
    // text.
    setContentsMargins(px(scaleLength(10)), px(scaleLength(4)), px(scaleLength(10)),
                       px(scaleLength(4)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Paints the pill first and lets QLabel draw the text over it. The inner scope ends the painter
// before the base class opens its own, since a widget can have one active painter at a time. Half
// the height as radius gives fully round ends: a pill 24 high gets a radius of 12.
void PillLabel::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shell::withOpacity(colour_, 0.10));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QLabel::paintEvent(event);
}

// --- TintedIconBox --------------------------------------------------------------------------

TintedIconBox::TintedIconBox(const QString& icon, double boxSize, double iconSize, QColor ink,
                             QColor fill, bool round, QWidget* parent)
    : QWidget(parent), icon_(icon), iconSize_(iconSize), ink_(ink), fill_(fill), round_(round) {
    const int side = px(scaleLength(boxSize));
    setFixedSize(side, side);
}

// The width is used as given, without scaling, unlike the box and icon sizes. Until this is called
// the border is unset and no outline is drawn.
void TintedIconBox::setBorder(QColor colour, double width) {
    border_ = colour;
    borderWidth_ = width;
    update();
}

void TintedIconBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the shape shrinks by half the border width to keep the
    // stroke inside the widget. A border of 2 insets each side by 1; without this the outer half
    // would be clipped.
    const double inset = border_ ? borderWidth_ / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(border_ ? QPen(*border_, borderWidth_) : QPen(Qt::NoPen));
    painter.setBrush(fill_);
    // The radius comes from the inset box, not the widget, so a round box stays a true circle with
    // a border too.
    const double radius = round_ ? box.width() / 2 : scaleLength(12);
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(ink_);
    painter.setFont(shell::materialIconFont(shell::scaleIconSize(iconSize_)));
    // The icon is a text string that the Material font turns into a glyph. It is centred in the
    // full widget rectangle, so a border doesn't shift it.
    painter.drawText(rect(), Qt::AlignCenter, icon_);
}

// --- header and states -------------------------------------------------------------------------

QWidget* makeListPageHeader(const QString& title, bool busy, const QString& refreshTooltip,
                            std::function<void()> onBack, std::function<void()> onRefresh,
                            QWidget* parent, const char* keyPrefix) {
    const auto& c = shell::themeOf(parent).colors();
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(scaleLength(12)));
    auto* back = new shell::RoundBackButton(std::move(onBack), header);
    back->setObjectName(QString::fromLatin1(keyPrefix) + QStringLiteral("-back"));
    row->addWidget(back);
    QLabel* heading = toneLabel(title, 22, 700, c.onSurface, header);
    heading->setObjectName(QString::fromLatin1(keyPrefix) + QStringLiteral("-title"));
    // The stretch factor hands all spare width to the title, which pushes the ring or the button
    // to the far end.
    row->addWidget(heading, 1);
    // The choice is made once, at creation: a busy header has no refresh button and drops the
    // refresh callback. Leaving the busy state takes a new header.
    if (busy) {
        auto* ring = new shell::LoadingSpinner(scaleLength(16), c.primary, 2, header);
        ring->setObjectName(QString::fromLatin1(keyPrefix) + QStringLiteral("-loading"));
        row->addWidget(ring);
    } else {
        auto* refresh = new QToolButton(header);
        refresh->setObjectName(QString::fromLatin1(keyPrefix) + QStringLiteral("-refresh"));
        refresh->setAutoRaise(true);
        refresh->setCursor(Qt::PointingHandCursor);
        refresh->setToolTip(refreshTooltip);
        refresh->setText(QStringLiteral("refresh"));
        refresh->setFont(shell::materialIconFont(shell::scaleIconSize(24)));
        setTextColour(refresh, c.primary);
        // The palette is copied after the text colour is set, so that any change made there is
        // kept. ButtonText is the role a tool button draws its text with.
        QPalette ink = refresh->palette();
        ink.setColor(QPalette::ButtonText, c.primary);
        refresh->setPalette(ink);
        // The callback is moved into the connection and called without a check, so a header that
        // isn't busy needs a non-empty one. With the header as context, the connection ends when
        // the header is destroyed.
        QObject::connect(refresh, &QToolButton::clicked, header,
                         [onRefresh = std::move(onRefresh)] { onRefresh(); });
        row->addWidget(refresh);
    }
    return header;
}

namespace {

// Opens with a stretch above the content. Callers add a matching stretch after their last widget,
// and the two equal stretches centre the content vertically. The layout must stay a QVBoxLayout,
// because callers cast it back without a check.
QWidget* stateColumn(QWidget* parent, const char* key) {
    auto* state = new QWidget(parent);
    state->setObjectName(QString::fromLatin1(key));
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(px(scaleLength(24)), px(scaleLength(32)), px(scaleLength(24)),
                               px(scaleLength(32)));
    column->setSpacing(px(scaleLength(12)));
    column->addStretch(1);
    return state;
}

// Equal stretches on both sides let the child keep its own width while the row fills the column.
// The child moves under the row, so it may be created without a parent and is deleted with the
// row.
QWidget* centred(QWidget* child, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    child->setParent(row);
    layout->addWidget(child);
    layout->addStretch(1);
    return row;
}

QLabel* centredText(const QString& text, double size, int weight, QColor colour, QWidget* parent) {
    QLabel* label = toneLabel(text, size, weight, colour, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The object names of the text and the button are built from the key: a key of "list" gives
// "list-text" and "list-retry". The key itself names the whole state.
QWidget* makeListErrorState(const QString& title, const QString& error, const QString& retry,
                            std::function<void()> onRetry, QWidget* parent, const char* key) {
    const auto& c = shell::themeOf(parent).colors();
    QWidget* state = stateColumn(parent, key);
    auto* column = static_cast<QVBoxLayout*>(state->layout());
    column->addWidget(centred(new TintedIconBox(QStringLiteral("error_outline"), 88, 48, c.error,
                                                shell::withOpacity(c.error, 0.10), true),
                              state));
    column->addWidget(centredText(title, 18, 600, c.onSurface, state));
    QLabel* text = centredText(error, 14, 400, shell::withOpacity(c.onSurface, 0.6), state);
    text->setObjectName(QString::fromLatin1(key) + QStringLiteral("-text"));
    column->addWidget(text);
    auto* button = new shell::BusyButton(retry, std::move(onRetry), false,
                                         QStringLiteral("refresh"), 48, state);
    button->setObjectName(QString::fromLatin1(key) + QStringLiteral("-retry"));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A fixed width keeps the button the same size whatever the length of the retry text.
    button->setFixedWidth(px(scaleLength(160)));
    column->addWidget(centred(button, state));
    column->addStretch(1);
    return state;
}

QWidget* makeListEmptyState(const QString& icon, const QString& title, const QString& line,
                            QWidget* parent, const char* key) {
    const auto& c = shell::themeOf(parent).colors();
    QWidget* state = stateColumn(parent, key);
    auto* column = static_cast<QVBoxLayout*>(state->layout());
    column->addWidget(centred(new TintedIconBox(icon, 120, 48, shell::withOpacity(c.primary, 0.3),
                                                shell::withOpacity(c.primary, 0.05), true),
                              state));
    QLabel* heading = centredText(title, 18, 600, c.onSurface, state);
    heading->setObjectName(QString::fromLatin1(key) + QStringLiteral("-title"));
    column->addWidget(heading);
    QLabel* text = centredText(line, 14, 400, shell::withOpacity(c.onSurface, 0.5), state);
    text->setObjectName(QString::fromLatin1(key) + QStringLiteral("-text"));
    column->addWidget(text);
    column->addStretch(1);
    return state;
}

QWidget* makeServiceUnavailable(const QString& message, QWidget* parent, const char* key) {
    const auto& c = shell::themeOf(parent).colors();
    QWidget* state = stateColumn(parent, key);
    auto* column = static_cast<QVBoxLayout*>(state->layout());
    // The transparent fill leaves just the glyph visible, while the box of 56 still reserves its
    // space in the column.
    column->addWidget(
        centred(new TintedIconBox(QStringLiteral("error_outline"), 56, 48,
                                  shell::withOpacity(c.onSurface, 0.3), Qt::transparent, true),
                state));
    column->addWidget(centredText(message, 15, 400, shell::withOpacity(c.onSurface, 0.5), state));
    column->addStretch(1);
    return state;
}

// --- sheet rows --------------------------------------------------------------------------------

QWidget* makeSheetRow(const QString& label, const QString& value, QWidget* parent,
                      QWidget* valueView, const char* key) {
    auto* row = new shell::InfoRow(label, value, valueView, parent);
    if (key != nullptr)
        row->setObjectName(QString::fromLatin1(key));
    return row;
}

// The section becomes the parent of the rows and deletes them with itself. They appear in vector
// order, and none may be null, as each is used directly.
QWidget* makeSheetSection(const QString& title, const std::vector<QWidget*>& rows,
                          QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(scaleLength(8)));
    column->addWidget(new shell::SectionHeader(title, section));
    for (QWidget* row : rows) {
        row->setParent(section);
        column->addWidget(row);
    }
    return section;
}

// --- StaggeredEntrance -------------------------------------------------------------------------

namespace {

// Draws its widget faded and lowered by the row's entrance value.
class EntranceEffect : public QGraphicsEffect {
public:
    explicit EntranceEffect(QObject* parent) : QGraphicsEffect(parent) {}
    void setValue(double value) {
        value_ = value;
        update();
    }

protected:
    // Multiplies the painter's opacity instead of replacing it, so an opacity already in force
    // still counts. At a value of 0.25 the row shows at a quarter of its opacity and sits 20 x
    // 0.75 = 15 design units low; at 1 it is drawn unchanged. Save and restore keep both changes
    // from leaking out.
    void draw(QPainter* painter) override {
        painter->save();
        painter->setOpacity(painter->opacity() * value_);
        painter->translate(0, scaleLength(20) * (1 - value_));
        drawSource(painter);
        painter->restore();
    }

private:
    double value_ = 0;
};

} // namespace

// The run goes evenly from 0 to 1, and each row's own timing is worked out from that shared
// progress. The finished handler sets exactly 1.0, the value attach tests to tell that the run is
// over.
StaggeredEntrance::StaggeredEntrance(int durationMs, QObject* parent) : QObject(parent) {
    run_ = new QVariantAnimation(this);
    run_->setDuration(durationMs);
    run_->setStartValue(0.0);
    run_->setEndValue(1.0);
    connect(run_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        apply();
    });
    connect(run_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1.0;
        apply();
    });
}

// Later calls do nothing, so the entrance plays once per object. With animations off, progress
// jumps to the end and the rows already attached are settled at once. Rows attached earlier wait
// at their opening value until this is called.
void StaggeredEntrance::start() {
    if (started_)
        return;
    started_ = true;
    if (!shell::animationsEnabled()) {
        progress_ = 1.0;
        apply();
        return;
    }
    run_->start();
}

// Works before and during the run: a row added midway joins at the current progress. After the end
// it returns early, and the row shows normally without an effect.
void StaggeredEntrance::attach(QWidget* row, int index) {
    if (started_ && progress_ >= 1.0)
        return;
    auto* effect = new EntranceEffect(row);
    // The value is set before the effect is installed, so the first paint already shows the right
    // state. The row then owns the effect.
    effect->setValue(staggeredRowValue(index, progress_));
    row->setGraphicsEffect(effect);
    rows_.emplace_back(row, index);
}

void StaggeredEntrance::apply() {
    // The list holds guarded pointers, so a row deleted during the run reads as null here and is
    // skipped.
    for (auto& [row, index] : rows_) {
        if (row.isNull())
            continue;
        const double value = staggeredRowValue(index, progress_);
        if (value >= 1.0) {
            // Clearing the effect deletes it and returns the row to normal painting. The next line
            // nulls the list's pointer, not the widget, which marks the entry for removal. Rows
            // can finish at different times, so this happens row by row.
            row->setGraphicsEffect(nullptr);
            row = nullptr;
        } else if (auto* effect = dynamic_cast<EntranceEffect*>(row->graphicsEffect())) {
            // The cast gives null when the row has no effect or one of another kind, and such a
            // row is left alone.
            effect->setValue(value);
        }
    }
    // Entries are removed after the loop because erasing inside it would invalidate the iteration.
    // This clears both arrived and deleted rows.
    std::erase_if(rows_, [](const auto& entry) { return entry.first.isNull(); });
}

} // namespace corvalin::account
