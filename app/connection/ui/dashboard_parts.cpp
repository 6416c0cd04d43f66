/*
 * Builds the dashboard's parts from a few label helpers and paints the panels, the glyph button
 * and the banner by hand. The status card, server card and usage line start out without content
 * and get it through show, which can be called again at any time. Painted surfaces read the theme
 * on each paint, while label colours are written into palettes when they are set. Taps run
 * callbacks handed over at construction, and an empty callback is checked for before the call.
 */
#include "connection/ui/dashboard_parts.h"

#include "connection/ui/connection_hero.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/brand_assets.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/layout_side_text.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_texts.h"
#include "texts/app_localizations.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalin::connection {
namespace {

using shop::qs;

// Makes a wrapping label whose key becomes its object name and whose size is scaled here, so
// callers pass the unscaled number. Plain text format keeps a server name with angle brackets from
// being read as markup.
QLabel* textLabel(const QString& text, const char* key, double size, int weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(key));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(shell::sizedFont(label, shell::scaleFontSize(size), weight));
    shell::alignToLayoutSide(label); // Latin server names start at the layout's side
    return label;
}

// The glyph is an icon name such as expand_more; the icon font draws the whole word as one
// picture, so the label must keep that font.
QLabel* iconLabel(const QString& glyph, double size, const char* key, QWidget* parent) {
    auto* icon = new QLabel(glyph, parent);
    icon->setObjectName(QString::fromLatin1(key));
    icon->setFont(shell::materialIconFont(shell::scaleIconSize(size)));
    return icon;
}

// Sets both roles because labels draw with WindowText and buttons with ButtonText. The colour
// stays as given until the next call.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

} // namespace

// The square leaves 4 pixels around the glyph on each side: a size of 15 gives a button of 23 by
// 23. The size is used as passed, so a caller that wants scaling does it first.
GlyphButton::GlyphButton(const QString& glyph, double size, QWidget* parent)
    : QPushButton(glyph, parent), size_(size) {
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    const int side = static_cast<int>(size + 8);
    setFixedSize(side, side);
    shell::followTheme(this);
}

void GlyphButton::setColour(std::optional<QColor> colour) {
    colour_ = colour;
    update();
}

// Replaces the push button's own drawing entirely, so no style frame appears. A disabled button
// gets the faded glyph and no hover tint, even with the mouse over it.
void GlyphButton::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    QPainter p(this);
    QColor colour = colour_.value_or(colors.onSurface);
    if (!isEnabled())
        colour = shell::withOpacity(colour, 0.38);
    else if (underMouse())
        p.fillRect(rect(), shell::withOpacity(colour, 0.08));
    p.setPen(colour);
    p.setFont(shell::materialIconFont(size_));
    p.drawText(rect(), Qt::AlignCenter, text());
}

// The callback is fixed here and decides whether the panel reacts at all: without one it takes no
// keyboard focus and keeps the normal cursor.
DashboardPanel::DashboardPanel(const char* key, Fill fill, std::function<void()> onTap,
                               QWidget* parent)
    : QWidget(parent), fill_(fill), onTap_(std::move(onTap)) {
    setObjectName(QString::fromLatin1(key));
    shell::followTheme(this);
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

// Space, Return and Enter act like a click and end here; other keys go to the base class, which
// lets them travel on to the parent.
void DashboardPanel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (onTap_ && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DashboardPanel::setFill(Fill fill) {
    if (fill_ == fill)
        return;
    fill_ = fill;
    update();
}

void DashboardPanel::setRadii(shell::CornerRadii radii) {
    if (radii_ == radii)
        return;
    radii_ = radii;
    update();
}

void DashboardPanel::paintEvent(QPaintEvent*) {
    const auto& theme = shell::themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half pixel inset puts the one pixel border on pixel centres, so it stays sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = shell::roundedPath(box, radii_);
    if (fill_ == Fill::scene) {
        // The picture covers the box, centred, cropped at its edges.
        const QSize own = shell::brandAssetSize(QStringLiteral("assets/brand-scene.png"));
        const double ratio = devicePixelRatioF();
        // A picture of 1600 by 900 in a panel of 800 by 300 gives a cover of 800 by 450, drawn
        // from y = -75 so that 75 pixels are lost above and below. At a pixel ratio of 2 the image
        // is requested at 1600 by 900 to stay sharp. A picture without a size falls back to the
        // panel's own.
        QSizeF cover = own.isEmpty() ? QSizeF(size())
                                     : QSizeF(own).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QImage scene = shell::brandAssetImage(QStringLiteral("assets/brand-scene.png"),
                                                    (cover * ratio).toSize());
        // The clip holds for the picture only. Left in place, it would cut off the outer half of
        // the border drawn at the end.
        p.save();
        p.setClipPath(shape);
        // Shows when the picture can't be loaded, so the panel is never left unpainted.
        p.fillPath(shape, theme.colors().surface);
        if (!scene.isNull())
            p.drawImage(
                QRectF(QPointF((width() - cover.width()) / 2, (height() - cover.height()) / 2),
                       cover),
                scene);
        p.restore();
    } else {
        // An unset primaryContainer is an invalid colour, and primary takes its place.
        const QColor container = theme.colors().primaryContainer.isValid()
                                     ? theme.colors().primaryContainer
                                     : theme.colors().primary;
        p.fillPath(shape, fill_ == Fill::primaryContainer ? container : theme.colors().surface);
    }
    // A focused tappable panel shows it with a primary border.
    p.setPen(hasFocus() ? QPen(theme.colors().primary, 2) : QPen(theme.colors().outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// Acts on release, and only inside the panel, so dragging out before letting go cancels the tap.
void DashboardPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        onTap_();
}

StatusCardTexts::StatusCardTexts(const texts::AppLocalizations& t, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard-status-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* caption = textLabel(qs(t.status()), "dashboard-status-caption", 11, 400, this);
    // The label's font is read-only from outside, so a copy gets the spacing and is set back.
    QFont spaced = caption->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    caption->setFont(spaced);
    value_ = textLabel({}, "dashboard-status-value", 25, 600, this);
    label_ = textLabel({}, "dashboard-status-label", 12, 400, this);
    column->addWidget(caption);
    column->addWidget(value_);
    column->addWidget(label_);
}

void StatusCardTexts::show(const std::string& value, const std::string& label) {
    value_->setText(QString::fromStdString(value));
    label_->setText(QString::fromStdString(label));
}

ServerCardRow::ServerCardRow(const texts::AppLocalizations& t, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    flag_ = textLabel({}, "dashboard-server-flag", 24, 400, this);
    flag_->setWordWrap(false);
    row->addWidget(flag_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(textLabel(qs(t.server()), "dashboard-server-caption", 12, 400, this));
    name_ = textLabel({}, "dashboard-server-name", 14, 600, this);
    texts->addWidget(name_);
    badge_ = new LatencyBadge(std::nullopt, this);
    badge_->setObjectName(QStringLiteral("dashboard-server-latency"));
    texts->addWidget(badge_, 0, Qt::AlignLeft);
    // The stretch gives the texts all spare width, which pushes the chevron to the far end of the
    // row.
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(QStringLiteral("expand_more"), 18, "dashboard-server-chevron", this));
}

// One label serves as both sparkle icon and flag, so font, text and colour change together in each
// branch. With the text font left on, the automatic choice would show the word auto_awesome
// instead of the icon. The badge takes the progress in both cases but is visible only for the
// automatic choice.
void ServerCardRow::show(bool automatic, const std::string& flag, const std::string& name,
                         const std::optional<CountryProbeProgress>& progress) {
    const auto& theme = shell::themeOf(this);
    if (automatic) {
        flag_->setFont(shell::materialIconFont(shell::scaleIconSize(24)));
        flag_->setText(QStringLiteral("auto_awesome"));
        setTextColour(flag_, theme.colors().primary);
    } else {
        flag_->setFont(shell::sizedFont(flag_, 24));
        flag_->setText(QString::fromStdString(flag));
        setTextColour(flag_, theme.colors().onSurface);
    }
    name_->setText(QString::fromStdString(name));
    badge_->setVisible(automatic);
    badge_->setProgress(progress);
}

UsageLimitLine::UsageLimitLine(std::function<void()> onInfo, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard-usage-line"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, static_cast<int>(shell::scaleLength(8)),
                            static_cast<int>(shell::scaleLength(4)), 0);
    row->setSpacing(static_cast<int>(shell::scaleLength(2)));
    text_ = textLabel({}, "dashboard-usage-text", 12, 600, this);
    text_->setWordWrap(false);
    row->addWidget(text_);
    info_ = new GlyphButton(QStringLiteral("error_outline"), shell::scaleIconSize(15), this);
    info_->setObjectName(QStringLiteral("dashboard-usage-info"));
    // Calling an empty std::function throws, hence the check inside the handler.
    connect(info_, &QPushButton::clicked, this, [onInfo = std::move(onInfo)] {
        if (onInfo)
            onInfo();
    });
    row->addWidget(info_);
    row->addStretch(1);
    // Hidden explicitly, so showing the parent doesn't reveal an empty line; show makes it visible
    // once there is text.
    setVisible(false);
}

// Without text the line hides and returns, leaving the old text and colours untouched until the
// next value. Otherwise the text and the info icon share one tone.
void UsageLimitLine::show(std::optional<std::string> text, bool overQuota) {
    setVisible(text.has_value());
    if (!text)
        return;
    text_->setText(QString::fromStdString(*text));
    setProperty("overQuota", overQuota);
    const auto& colors = shell::themeOf(this).colors();
    const QColor tone = overQuota ? colors.error : shell::withOpacity(colors.onSurface, 0.7);
    setTextColour(text_, tone);
    info_->setColour(tone);
}

GuestBanner::GuestBanner(const texts::AppLocalizations& t, std::function<void()> onRegister,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard-guest-banner"));
    shell::followTheme(this);
    const auto& c = shell::themeOf(this).shapes().connection;
    auto* row = new QHBoxLayout(this);
    const int pad = static_cast<int>(shell::scaleLength(12));
    // Room for the shadow below the rounded box (see paintEvent).
    row->setContentsMargins(pad + 4, pad + 2, pad + 4, pad + 8);
    row->setSpacing(static_cast<int>(shell::scaleLength(10)));
    auto* icon = iconLabel(QStringLiteral("warning"), 18, "dashboard-guest-icon", this);
    setTextColour(icon, c.white);
    row->addWidget(icon);
    // The size of 0 never shows: the next statement sets the real font, scaled by the banner's own
    // rule instead of the one in textLabel.
    auto* note =
        textLabel(qs(t.youreUsingTemporaryGuestAccount()), "dashboard-guest-text", 0, 500, this);
    note->setFont(shell::sizedFont(note, shell::ResponsiveMetrics::scaledTextSize(12, 1.2), 500));
    setTextColour(note, c.white);
    row->addWidget(note, 1);
    auto* pill = new QPushButton(qs(t.createAccountNow()), this);
    pill->setObjectName(QStringLiteral("dashboard-guest-register"));
    pill->setCursor(Qt::PointingHandCursor);
    pill->setFont(shell::sizedFont(pill, shell::ResponsiveMetrics::scaledTextSize(11, 1.1), 600));
    // The first arg call fills %1 and %2 together, and the second one fills the remaining %3 with
    // the scaled corner radius.
    pill->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;"
                                       "border-radius:%3px;padding:4px 10px;}")
                            .arg(c.white.name(), c.deepBlue.name())
                            .arg(static_cast<int>(shell::scaleLength(6))));
    connect(pill, &QPushButton::clicked, this, [onRegister = std::move(onRegister)] {
        if (onRegister)
            onRegister();
    });
    row->addWidget(pill, 0, Qt::AlignVCenter);
}

void GuestBanner::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).shapes().connection;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = shell::scaleLength(10);
    // These insets match the 4, 2, 4 and 8 added to the margins in the constructor, so the content
    // keeps its padding inside the box; change both together.
    const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -8);
    // Painted first, so the gradient box covers the inner part and only the soft rim remains
    // visible.
    shell::paintSoftShadow(p, box, radius, shell::withOpacity(c.deepBlue, 0.2), 8, 2);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, c.brandBlue);
    gradient.setColorAt(1, c.deepBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(box, radius, radius);
}

} // namespace corvalin::connection
