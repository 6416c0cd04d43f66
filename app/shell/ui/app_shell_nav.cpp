#include "shell/ui/app_shell_nav.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/route_table.h"
#include "shell/router.h"
#include "shell/ui/brand_logo.h"
#include "shell/ui/elided_label.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shell_nav_button.h"
#include "shell/ui/theme.h"
#include "texts/localization_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace corvalin::shell {
namespace {

// Icons by ligature of the Material icon font, in shell order.
const std::array<QString, 3> kShellIcons{QStringLiteral("power_settings_new"),
                                         QStringLiteral("shopping_bag"),
                                         QStringLiteral("person_outline")};
const std::array<const char*, 3> kButtonKeys{"nav-dashboard", "nav-shop", "nav-profile"};

constexpr int kHeaderMargin = 16;  // clear of the window's top, left and right edges
constexpr int kHeaderPadding = 12; // inside the band
constexpr int kLogoSize = 44;
constexpr int kHeaderHeight = kLogoSize + 2 * kHeaderPadding;

// The band behind the header row: the primary container colour with rounded corners.
class HeaderBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath band;
        band.addRoundedRect(QRectF(rect()), theme.shapes().radii.card + 4,
                            theme.shapes().radii.card + 4);
        painter.fillPath(band, theme.colors().primaryContainer);
    }
};

// The bar behind the narrow layout's destinations, with a hairline on top.
class BottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeColors& colors = themeOf(this).colors();
        QPainter painter(this);
        painter.fillRect(rect(), colors.navigationBar);
        painter.fillRect(QRect(0, 0, width(), 1), colors.divider);
    }
};

} // namespace

AppShellNav::AppShellNav(Router& router, QWidget* parent) : QWidget(parent), router_(&router) {
    setObjectName(QStringLiteral("app-shell-nav"));

    header_ = new HeaderBand(this);
    header_->setObjectName(QStringLiteral("shell-header-band"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    row->setSpacing(0);
    logo_ = new BrandLogo(kLogoSize, header_);
    row->addWidget(logo_);
    row->addSpacing(12);

    auto* brand = new QWidget(header_);
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(14);
    brandName_ = new ElidedLabel(brand);
    brandName_->setObjectName(QStringLiteral("brand-name"));
    brandName_->setPixelSize(18);
    brandName_->setBold(true);
    brandName_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    tagline_ = new ElidedLabel(brand);
    tagline_->setObjectName(QStringLiteral("brand-tagline"));
    tagline_->setPixelSize(12);
    tagline_->setMuted(true);
    brandRow->addWidget(brandName_);
    brandRow->addWidget(tagline_, 1);
    row->addWidget(brand, 3);
    row->addSpacing(24);

    bottomBar_ = new BottomBar(this);
    bottomBar_->setObjectName(QStringLiteral("shell-bottom-bar"));
    auto* barRow = new QHBoxLayout(bottomBar_);
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->setSpacing(0);

    for (int i = 0; i < 3; ++i) {
        auto* headerButton =
            new ShellNavButton(ShellNavButton::Style::headerPill, kShellIcons[i], header_);
        headerButton->setObjectName(QString::fromLatin1(kButtonKeys[i]));
        headerButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        if (i > 0) {
            row->addSpacing(8);
        }
        row->addWidget(headerButton, 1);
        headerButtons_[i] = headerButton;

        auto* barButton =
            new ShellNavButton(ShellNavButton::Style::barDestination, kShellIcons[i], bottomBar_);
        barButton->setObjectName(QString::fromLatin1(kButtonKeys[i]) + QStringLiteral("-bar"));
        barRow->addWidget(barButton, 1);
        barButtons_[i] = barButton;

        connect(headerButton, &QAbstractButton::clicked, this, [this, i] { select(i); });
        connect(barButton, &QAbstractButton::clicked, this, [this, i] { select(i); });
    }

    connect(&router, &Router::locationChanged, this, [this] { refreshSelection(); });
    refreshTexts();
    refreshSelection();
    relayout();
}

AppShellNav::~AppShellNav() = default;

void AppShellNav::setPage(std::unique_ptr<QWidget> page) {
    if (page_ != nullptr) {
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    if (page) {
        page_ = page.release();
        page_->setParent(this);
        page_->lower();
        page_->show();
    }
    refreshSelection();
    relayout();
}

int AppShellNav::currentIndex() const {
    return router_ ? shellIndexForPath(router_->location().path) : 0;
}

bool AppShellNav::isWide() const {
    return window()->width() >= kWideMinWidth;
}

void AppShellNav::select(int index) {
    if (index < 0 || index >= 3 || index == currentIndex() || !router_) {
        return;
    }
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    router_->go(shellRoutes()[static_cast<std::size_t>(index)]);
}

void AppShellNav::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void AppShellNav::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The texts come from the language scope above: refresh them when it changes and when the
    // frame is put into the tree (it is made before it has a parent).
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) {
        refreshTexts();
    }
}

void AppShellNav::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), themeOf(this).colors().background);
}

void AppShellNav::relayout() {
    updateResponsiveMetrics(this);
    const bool wide = isWide();
    header_->setVisible(wide);
    bottomBar_->setVisible(!wide);
    QRect pageArea = rect();
    if (wide) {
        header_->setGeometry(kHeaderMargin, kHeaderMargin, width() - 2 * kHeaderMargin,
                             kHeaderHeight);
        pageArea.setTop(kHeaderMargin + kHeaderHeight);
    } else {
        bottomBar_->setGeometry(0, height() - kBottomBarHeight, width(), kBottomBarHeight);
        pageArea.setBottom(height() - kBottomBarHeight - 1);
    }
    if (page_ != nullptr) {
        page_->setGeometry(pageArea);
    }
}

void AppShellNav::refreshTexts() {
    const texts::AppLocalizations* texts = texts::appTexts(this);
    const auto text = [texts](auto read, const char* fallback) {
        return texts != nullptr ? QString::fromUtf8((texts->*read)().data(),
                                                    static_cast<qsizetype>((texts->*read)().size()))
                                : QString::fromUtf8(fallback);
    };
    const std::array<QString, 3> labels{text(&texts::AppLocalizations::dashboard, "Dashboard"),
                                        text(&texts::AppLocalizations::shop, "Shop"),
                                        text(&texts::AppLocalizations::profile, "Profile")};
    for (int i = 0; i < 3; ++i) {
        headerButtons_[i]->setText(labels[i]);
        barButtons_[i]->setText(labels[i]);
    }
    brandName_->setText(text(&texts::AppLocalizations::appName, "Corvalin"));
    const QString slogan = text(&texts::AppLocalizations::brandSlogan, "");
    tagline_->setText(slogan);
    tagline_->setToolTip(slogan);
}

void AppShellNav::refreshSelection() {
    const int index = currentIndex();
    for (int i = 0; i < 3; ++i) {
        headerButtons_[i]->setCurrent(i == index);
        barButtons_[i]->setCurrent(i == index);
    }
}

} // namespace corvalin::shell
