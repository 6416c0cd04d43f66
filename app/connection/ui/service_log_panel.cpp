/*
 * Builds the dashboard's log section and keeps it in step with the lines it is given. The
 * constructor makes two faces, a fallback row and an expandable tile, and setControllerAvailable
 * shows one while hiding the other. setLines stores the lines and then tells the list their count;
 * the list's row callback reads them back by index. A row works out its tone once from the line's
 * text but looks up the colour at each paint. Clicks go to the supplied actions, and the panel's
 * own open flag changes only in setOpen.
 */
#include "connection/ui/service_log_panel.h"

#include "connection/dashboard/dashboard_view_rules.h"
#include "connection/ui/dashboard_parts.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/expandable_tile.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_texts.h"
#include "texts/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalin::connection {
namespace {

using shop::qs;

// Drops the fraction instead of rounding, so 15.9 becomes 15.
int px(double length) {
    return static_cast<int>(length);
}

QColor toneColour(const QWidget* place, LogLineTone tone) {
    const auto& theme = shell::themeOf(place);
    const auto& c = theme.shapes().connection;
    switch (tone) {
    case LogLineTone::error:
        return c.logError;
    case LogLineTone::warning:
        return c.logWarning;
    case LogLineTone::debug:
        return c.logDebug;
    // Leaves the switch for the shared return below; without a default label, compilers can warn
    // when a new tone has no case.
    case LogLineTone::plain:
        break;
    }
    return shell::withOpacity(theme.colors().onSurface, 0.8);
}

const char* toneName(LogLineTone tone) {
    switch (tone) {
    case LogLineTone::error:
        return "error";
    case LogLineTone::warning:
        return "warning";
    case LogLineTone::debug:
        return "debug";
    case LogLineTone::plain:
        break;
    }
    return "plain";
}

// One log line in the monospace face, in its level's colour, cut with an ellipsis on its first
// line when it is wider than the list.
class LogLineView : public QWidget {
public:
    // The row keeps its own copy of the text, so it stays valid after setLines replaces the
    // panel's lines.
    LogLineView(const std::string& line, QWidget* parent)
        : QWidget(parent), text_(QString::fromStdString(line)), tone_(logLineTone(line)) {
        setObjectName(QStringLiteral("service-log-line"));
        setProperty("tone", QString::fromLatin1(toneName(tone_)));
        font_ = QFont(QStringLiteral("monospace"));
        // The hint makes Qt look for another fixed-width font when no family matches the name.
        font_.setStyleHint(QFont::Monospace);
        font_.setPixelSize(px(shell::ResponsiveMetrics::scaledTextSize(11, 1.3)));
        // The ignored horizontal policy keeps a long line from widening the list; the text is cut
        // to the given width when painted.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    const QString& text() const { return text_; }
    QColor colour() const { return toneColour(this, tone_); }
    QSize sizeHint() const override {
        // A font height of 13 gives 18.2, cut to 18; the scaled gap of 4 is then added below as
        // space between rows.
        const int lineHeight = static_cast<int>(QFontMetricsF(font_).height() * 1.4);
        return {QFontMetrics(font_).horizontalAdvance(text_),
                lineHeight + px(shell::scaleLength(4))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(colour());
        const QString shown = QFontMetrics(font_).elidedText(text_, Qt::ElideRight, width());
        // Leaves out the gap that sizeHint added, so the text is centred in its line height and
        // not in the whole row.
        p.drawText(QRect(0, 0, width(), height() - px(shell::scaleLength(4))),
                   Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_;
    LogLineTone tone_;
    QFont font_;
};

// The box behind the lines: black in the dark theme, light grey in the light one.
class LogBox : public QWidget {
public:
    explicit LogBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("service-log-box"));
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& theme = shell::themeOf(this);
        const auto& c = theme.shapes().connection;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(theme.isDark() ? c.logBackgroundDark : c.logBackgroundLight);
        p.setPen(QPen(shell::withOpacity(theme.colors().outline, 0.2), 1));
        const double r = shell::scaleLength(8);
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside
        // the widget: at width 100 it runs from 0.5 to 99.5 and covers 0 to 100. Without the inset
        // its outer half would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// Changes only the text colour role in a copy of the widget's palette, leaving its other colours
// as they were.
void dim(QWidget* widget, double opacity) {
    const auto& theme = shell::themeOf(widget);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, shell::withOpacity(theme.colors().onSurface, opacity));
    widget->setPalette(palette);
}

} // namespace

// The texts are held by reference and read again in setLines, so they must outlive the panel.
ServiceLogPanel::ServiceLogPanel(const texts::AppLocalizations& t, Actions actions, QWidget* parent)
    : QWidget(parent), texts_(t) {
    setObjectName(QStringLiteral("dashboard-service-logs"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    fallback_ = new QWidget(this);
    fallback_->setObjectName(QStringLiteral("dashboard-service-logs-unavailable"));
    auto* fallbackRow = new QHBoxLayout(fallback_);
    const int pad = px(shell::scaleLength(16));
    fallbackRow->setContentsMargins(pad, pad, pad, pad);
    fallbackRow->setSpacing(px(shell::scaleLength(12)));
    // The icon font draws this word as a single glyph; in an ordinary font the word itself would
    // show.
    auto* terminal = new QLabel(QStringLiteral("terminal"), fallback_);
    terminal->setFont(shell::materialIconFont(shell::scaleIconSize(15)));
    dim(terminal, 0.5);
    fallbackRow->addWidget(terminal);
    // A developer's note, not a translated text.
    auto* note = new QLabel(QStringLiteral("Service Logs (Provider not available)"), fallback_);
    dim(note, 0.5);
    fallbackRow->addWidget(note, 1);
    column->addWidget(fallback_);

    auto* copy = new GlyphButton(QStringLiteral("content_copy"), shell::scaleIconSize(15));
    copy->setObjectName(QStringLiteral("dashboard-service-logs-copy"));
    copy->setToolTip(qs(t.copyLogs()));
    copy->setColour(shell::themeOf(this).colors().primary);
    // The lambda holds its own copy of the action, since the parameter is gone once the
    // constructor returns. Calling an empty std::function throws, hence the check.
    connect(copy, &QPushButton::clicked, this, [copyAction = actions.copy] {
        if (copyAction)
            copyAction();
    });

    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("service-log-body"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, px(shell::scaleLength(4)), 0, 0);
    bodyColumn->setSpacing(px(shell::scaleLength(8)));
    auto* box = new LogBox(body);
    box->setFixedHeight(px(shell::scaleLength(300)));
    auto* boxLayout = new QVBoxLayout(box);
    // Keeps the children off the one-pixel outline that LogBox paints.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    const int inner = px(shell::scaleLength(12));
    // The callback indexes lines_ without a range check, so the item count must never exceed its
    // size; it starts at 0 to match the empty vector.
    list_ = new shell::LazyList(
        [this](int index, QWidget* parent) -> QWidget* {
            return new LogLineView(lines_[static_cast<std::size_t>(index)], parent);
        },
        0, QMargins(inner, inner, inner, inner), box);
    list_->setObjectName(QStringLiteral("service-log-list"));
    boxLayout->addWidget(list_);
    empty_ = new QLabel(qs(t.noLogsYet()), box);
    empty_->setObjectName(QStringLiteral("service-log-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    dim(empty_, 0.5);
    // The message shares the layout with the list; setLines shows just one of them, and a hidden
    // widget takes no space, so the visible one fills the box.
    boxLayout->addWidget(empty_);
    bodyColumn->addWidget(box);
    count_ = new QLabel(body);
    count_->setObjectName(QStringLiteral("service-log-count"));
    count_->setFont(shell::sizedFont(count_, shell::ResponsiveMetrics::scaledTextSize(10, 1.2)));
    dim(count_, 0.5);
    bodyColumn->addWidget(count_);

    shell::ExpandableTile::Options options;
    options.icon = QStringLiteral("terminal");
    options.title = qs(t.serviceLogs());
    options.onTap = actions.toggle;
    options.content = body;
    options.trailing = copy;
    tile_ = new shell::ExpandableTile(std::move(options), this);
    tile_->setObjectName(QStringLiteral("dashboard-service-logs-toggle"));
    column->addWidget(tile_);

    // Has to come after the list, the empty message and the count label exist, because setLines
    // uses all three.
    setLines({});
    setControllerAvailable(true);
}

void ServiceLogPanel::setControllerAvailable(bool available) {
    fallback_->setVisible(!available);
    tile_->setVisible(available);
}

// Does not call the toggle action, so an owner can call this from that action without a loop.
void ServiceLogPanel::setOpen(bool open) {
    open_ = open;
    tile_->setExpanded(open);
}

void ServiceLogPanel::setLines(std::vector<std::string> lines) {
    // Unchanged lines skip the update. In the constructor's call both vectors are empty and would
    // compare equal, so the still blank count label is what lets that first call through.
    if (lines == lines_ && count_->text().size() > 0)
        return;
    // The lines must be in place before setItemCount: going from 3 lines to 5, a row built for
    // index 4 would otherwise read past the old vector.
    lines_ = std::move(lines);
    const int count = static_cast<int>(lines_.size());
    list_->setVisible(count > 0);
    empty_->setVisible(count == 0);
    list_->setItemCount(count);
    count_->setText(QString::fromStdString(texts_.logEntriesCount(count)));
}

} // namespace corvalin::connection
