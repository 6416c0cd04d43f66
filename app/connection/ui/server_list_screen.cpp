#include "connection/ui/server_list_screen.h"

#include "api/api_provider.h"
#include "connection/dashboard/dashboard_view_rules.h"
#include "connection/ui/connection_hero.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "platform/settings.h"
#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/layout_side_text.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"
#include "shop/ui/shop_texts.h"
#include "texts/country_names.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace corvalin::connection {
namespace {

using shop::qs;

// An emoji (a flag) drawn once per text and size: colour emoji glyphs are compressed bitmaps
// that would otherwise be unpacked again for every row of every opening.
const QPixmap& emojiPixmap(const QString& text, int pixelSize, qreal ratio) {
    static QHash<QString, QPixmap> cache;
    const QString key = text + QLatin1Char('@') + QString::number(pixelSize) + QLatin1Char('@') +
                        QString::number(ratio);
    auto found = cache.find(key);
    if (found != cache.end())
        return *found;
    QFont font;
    font.setPixelSize(pixelSize);
    const QSize box(pixelSize * 3 / 2, pixelSize * 3 / 2);
    QPixmap picture(box * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setFont(font);
    p.drawText(QRect(QPoint(0, 0), box), Qt::AlignCenter, text);
    p.end();
    return *cache.insert(key, picture);
}

// The round mark before a row's texts: a tinted circle with a flag or an icon.
class RowMark : public QWidget {
public:
    struct Look {
        QString text;
        bool icon = false; // a Material icon name, else an emoji
        QColor tint;
        QColor ink;
    };
    RowMark(Look look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
        setObjectName(QStringLiteral("server-row-leading"));
        const int side = static_cast<int>(shell::scaleLength(40));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(look_.tint);
        p.drawEllipse(QRectF(rect()));
        if (look_.icon) {
            p.setPen(look_.ink);
            p.setFont(shell::materialIconFont(shell::scaleIconSize(15)));
            p.drawText(rect(), Qt::AlignCenter, look_.text);
            return;
        }
        const QPixmap& flag = emojiPixmap(look_.text, static_cast<int>(shell::scaleFontSize(24)),
                                          devicePixelRatioF());
        const QSizeF drawn = QSizeF(flag.size()) / flag.devicePixelRatio();
        p.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), flag);
    }

private:
    Look look_;
};

// A tappable list row: the round mark, title and subtitle, trailing widgets.
class ServerRow : public QWidget {
public:
    ServerRow(RowMark::Look leading, const QString& title, const QString& subtitle, bool bold,
              std::vector<QWidget*> trailing, std::function<void()> onTap)
        : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Keyboard use: Space or Enter chooses, the arrows move between the rows.
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        const int pad = static_cast<int>(shell::scaleLength(20));
        row->setContentsMargins(pad, 8, pad, 8);
        row->addWidget(new RowMark(std::move(leading), this));
        auto* texts = new QVBoxLayout();
        auto* titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("server-row-title"));
        titleLabel->setTextFormat(Qt::PlainText);
        QFont font = titleLabel->font();
        font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
        titleLabel->setFont(font);
        auto* subtitleLabel = new QLabel(subtitle, this);
        subtitleLabel->setObjectName(QStringLiteral("server-row-subtitle"));
        subtitleLabel->setTextFormat(Qt::PlainText);
        // Server names are mostly Latin: they start at the layout's side in any language.
        shell::alignToLayoutSide(titleLabel);
        shell::alignToLayoutSide(subtitleLabel);
        texts->addWidget(titleLabel);
        texts->addWidget(subtitleLabel);
        row->addLayout(texts, 1);
        for (QWidget* widget : trailing) {
            widget->setParent(this);
            row->addWidget(widget, 0, Qt::AlignVCenter);
        }
    }
    void tap() {
        if (onTap_)
            onTap_();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap();
    }
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            tap();
            return;
        case Qt::Key_Down:
            moveFocus(1);
            return;
        case Qt::Key_Up:
            moveFocus(-1);
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }
    // To the row above or below in the list (the rows are their parent's children in order).
    void moveFocus(int step) {
        QList<QWidget*> rows;
        for (QWidget* sibling :
             parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (sibling->focusPolicy() == Qt::StrongFocus)
                rows.push_back(sibling);
        const auto at = std::find(rows.begin(), rows.end(), this) - rows.begin();
        const auto next = at + step;
        if (next < 0 || next >= rows.size())
            return;
        rows[next]->setFocus(Qt::TabFocusReason);
        for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(rows[next]);
                break;
            }
    }
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus() && !underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(
            shell::withOpacity(shell::themeOf(this).colors().primary, hasFocus() ? 0.12 : 0.06));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    std::function<void()> onTap_;
};

QLabel* checkMark(bool selected, QColor colour) {
    auto* mark = new QLabel(selected ? QStringLiteral("check_circle")
                                     : QStringLiteral("radio_button_unchecked"));
    mark->setObjectName(selected ? QStringLiteral("server-row-selected")
                                 : QStringLiteral("server-row-unselected"));
    mark->setFont(shell::materialIconFont(shell::scaleIconSize(24)));
    QPalette palette = mark->palette();
    palette.setColor(QPalette::WindowText, colour);
    mark->setPalette(palette);
    return mark;
}

std::string localeTagOf(const texts::AppLocalizations& t) {
    std::string tag = t.localeName();
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

} // namespace

ServerProbe defaultServerProbe() {
    return [](std::vector<Json> servers, CancelSignalPtr signal,
              ServerProbeCallback onResult) -> QCoro::Task<> {
        const std::string domain = platform::appSettings().serviceDomain.value_or("");
        co_await probeServerLatencies(std::move(servers), std::move(signal), std::move(onResult),
                                      domain);
    };
}

QCoro::Task<> showUsageLimitInfo(QWidget* context) {
    const auto& t = shop::shopTexts(context);
    co_await shell::showInfoSheet(context, qs(t.monthlyUsageUsedUpResets()),
                                  qs(t.monthlyUsageLimitTitle()));
}

ServerListScreen::ServerListScreen(ZoneChosen onZoneChosen, ServerProbe probe, QWidget* parent)
    : QWidget(parent), onZoneChosen_(std::move(onZoneChosen)),
      probe_(probe ? std::move(probe) : defaultServerProbe()), signal_(makeCancelSignal()),
      // Found while the list still sits under the screen that made it: the sheet it moves
      // into belongs to the window, above the app's objects and texts.
      origin_(parent), api_(shell::findApiProvider(parent ? static_cast<QObject*>(parent) : this)) {
    setObjectName(QStringLiteral("server-list-screen"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    build();
}

ServerListScreen::~ServerListScreen() {
    signal_->fireCancel();
}

void ServerListScreen::build() {
    api::ApiProvider* api = api_.data();
    while (auto* item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    badges_.clear();
    if (api == nullptr)
        return;
    const auto& t = shop::shopTexts(origin_ ? origin_.data() : this);
    const auto& theme = shell::themeOf(this);
    const Json servers = api->servers();
    std::vector<Json> copy;
    if (servers.is_array())
        copy.assign(servers.begin(), servers.end());
    if (!probeStarted_ && !copy.empty())
        QTimer::singleShot(0, this, [this, copy] { startProbe(copy); });

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("server-list-rows"));
    auto* rows = new QVBoxLayout(column);
    const int side = static_cast<int>(shell::scaleLength(24));
    rows->setContentsMargins(side, 0, side, static_cast<int>(shell::scaleLength(20)));
    std::vector<QWidget*> autoTrailing;
    if (api->autoZoneSelected())
        autoTrailing.push_back(checkMark(true, theme.shapes().connection.good));
    const QColor green = theme.shapes().connection.good;
    auto* autoRow = new ServerRow(
        {QStringLiteral("auto_fix_high"), true, shell::withOpacity(green, 0.1), green},
        qs(t.smartSelection()), qs(t.automaticallyChooseTheBestServer()), false, autoTrailing,
        [this] { platform::launch(this, selectAutoZone()); });
    autoRow->setObjectName(QStringLiteral("server-list-auto"));
    rows->addWidget(autoRow);
    // The keyboard starts on the automatic choice.
    QTimer::singleShot(0, autoRow, [autoRow] { autoRow->setFocus(Qt::OtherFocusReason); });
    auto* divider = new QWidget();
    divider->setObjectName(QStringLiteral("server-list-divider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, theme.colors().divider);
    divider->setPalette(line);
    auto* dividerRow = new QHBoxLayout();
    const int indent = static_cast<int>(shell::scaleLength(20));
    dividerRow->setContentsMargins(indent, 0, indent, 0);
    dividerRow->addWidget(divider);
    rows->addLayout(dividerRow);
    const QColor container = theme.colors().primaryContainer.isValid()
                                 ? theme.colors().primaryContainer
                                 : theme.colors().primary;
    const QColor flagTint = shell::withOpacity(container, 0.3);
    for (const auto& group : countryGroupsByName(servers, localeTagOf(t))) {
        const bool restricted = api->isCountryRestricted(group.country);
        const bool selected = api->selectedCountry() == group.country && !api->autoZoneSelected();
        std::optional<CountryProbeProgress> progress;
        if (auto found = progress_.find(group.country); found != progress_.end())
            progress = found->second;
        auto* badge = new LatencyBadge(progress);
        badges_[group.country] = badge;
        auto* row = new ServerRow(
            {QString::fromStdString(texts::countryFlagEmoji(group.country)), false, flagTint, {}},
            QString::fromStdString(texts::localizedCountryName(group.country, localeTagOf(t))),
            QString::fromStdString(t.serversAvailable(
                static_cast<std::int64_t>(group.servers.size()) + api->serverCountOffset())),
            selected,
            {badge,
             checkMark(selected, selected ? theme.colors().primary
                                          : shell::withOpacity(theme.colors().outline, 0.3))},
            [this, country = group.country, restricted] {
                platform::launch(this, selectZoneAndRestart(country, restricted));
            });
        row->setObjectName(QStringLiteral("server-list-country-") +
                           QString::fromStdString(group.country));
        row->setProperty("restricted", restricted);
        if (restricted) {
            auto* dim = new QGraphicsOpacityEffect(row);
            dim->setOpacity(0.4);
            row->setGraphicsEffect(dim);
        }
        rows->addWidget(row);
    }
    rows->addStretch(1);
    // Eighty countries are taller than any sheet: the rows scroll inside it.
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("server-list-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet's own surface shows through.
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false); // after setWidget, which turns it on
    layout()->addWidget(scroll);
}

void ServerListScreen::startProbe(std::vector<Json> servers) {
    if (probeStarted_)
        return;
    probeStarted_ = true;
    for (const auto& group : countryGroupsByName(Json(servers), "en"))
        progress_[group.country] = {static_cast<int>(group.servers.size()), 0, std::nullopt};
    for (auto& [country, badge] : badges_)
        badge->setProgress(progress_[country]);
    QPointer<ServerListScreen> self(this);
    platform::launch(this, probe_(std::move(servers), signal_,
                                  [self](const Json& server, std::optional<std::int64_t> ms) {
                                      if (self)
                                          self->onProbeResult(server, ms);
                                  }));
}

void ServerListScreen::onProbeResult(const Json& server, std::optional<std::int64_t> latency) {
    const auto found = progress_.find(serverCountry(server));
    if (found == progress_.end())
        return;
    found->second.countProbeResult(latency);
    if (auto badge = badges_.find(found->first); badge != badges_.end())
        badge->second->setProgress(found->second);
}

QCoro::Task<> ServerListScreen::selectZoneAndRestart(std::string country, bool restricted) {
    platform::playHaptic(platform::HapticFeedback::selectionClick);
    if (restricted) {
        co_await showUsageLimitInfo(origin_ ? origin_.data() : this);
        co_return;
    }
    api::ApiProvider* api = api_.data();
    if (api == nullptr)
        co_return;
    api->setSelectedCountry(country);
    api->selectZone(country);
    auto chosen = onZoneChosen_;
    shell::closeSheet(this);
    if (chosen)
        co_await chosen(country);
}

QCoro::Task<> ServerListScreen::selectAutoZone() {
    platform::playHaptic(platform::HapticFeedback::selectionClick);
    api::ApiProvider* api = api_.data();
    if (api == nullptr)
        co_return;
    api->selectZone("Smart");
    api->setSelectedCountry("Auto");
    auto chosen = onZoneChosen_;
    shell::closeSheet(this);
    if (chosen)
        co_await chosen(std::nullopt);
}

} // namespace corvalin::connection
