#include "connection/ui/route_mode_sheet.h"

#include "platform/coroutines.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace corvalin::connection {
namespace {

using shop::qs;

int px(double length) {
    return static_cast<int>(length);
}

QLabel* tinted(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

RouteModeOption::RouteModeOption(const char* key, const QString& title, const QString& description,
                                 bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QString::fromLatin1(key));
    setProperty("selected", selected);
    setCursor(Qt::PointingHandCursor);
    shell::followTheme(this);
    const auto& colors = shell::themeOf(this).colors();
    auto* row = new QHBoxLayout(this);
    const int pad = px(shell::scaleLength(14));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(shell::scaleLength(12)));
    auto* radio = new QLabel(selected ? QStringLiteral("radio_button_checked")
                                      : QStringLiteral("radio_button_unchecked"),
                             this);
    radio->setObjectName(QStringLiteral("route-mode-radio"));
    radio->setFont(shell::materialIconFont(shell::scaleIconSize(20)));
    tinted(radio, selected ? colors.primary : shell::withOpacity(colors.onSurface, 0.4));
    row->addWidget(radio, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(px(shell::scaleLength(4)));
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(shell::sizedFont(titleLabel, shell::scaleFontSize(15), 600));
    auto* descriptionLabel = new QLabel(description, this);
    descriptionLabel->setTextFormat(Qt::PlainText);
    descriptionLabel->setWordWrap(true);
    tinted(descriptionLabel, shell::withOpacity(colors.onSurface, 0.7));
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);
    row->addLayout(texts, 1);
}

void RouteModeOption::tap() {
    if (onTap_)
        onTap_();
}

void RouteModeOption::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? shell::withOpacity(colors.primary, 0.12)
                         : shell::withOpacity(colors.surface, 0.5));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

void RouteModeOption::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void openRouteModeSheet(QWidget* context, bool global, std::function<void(bool)> choose) {
    const auto& t = shop::shopTexts(context);
    auto* body = new QWidget(context);
    body->setObjectName(QStringLiteral("route-mode-sheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(shell::scaleLength(8)));
    auto option = [&](bool value, const QString& title, const QString& description,
                      const char* key) {
        column->addWidget(new RouteModeOption(
            key, title, description, value == global,
            [body, choose, value] {
                // Copied first: closing may delete this.
                const auto run = choose;
                const bool chosen = value;
                shell::closeSheet(body);
                if (run)
                    run(chosen);
            },
            body));
    };
    option(false, qs(t.smartRouting()), qs(t.trafficSitesOwnCountryGoes()), "route-mode-smart");
    option(true, qs(t.globalRouting()), qs(t.everythingGoesThroughTunnelOwn()),
           "route-mode-global");
    shell::SheetAction close{qs(t.close()), [body] { shell::closeSheet(body); }, {}, true};
    platform::launch(context,
                     [](QWidget* body, QWidget* context, shell::SheetAction close,
                        QString title) -> QCoro::Task<> {
                         co_await shell::showTitledSheet(body, context, close,
                                                         QStringLiteral("star"), title);
                     }(body, context, close, qs(t.routingMode())));
}

} // namespace corvalin::connection
