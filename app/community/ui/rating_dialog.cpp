#include "community/ui/rating_dialog.h"

#include "community/notice_support_port.h"
#include "community/rating_state.h"
#include "community/ui/notice_overlay.h"
#include "platform/coroutines.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shop::px;
using shop::qs;

constexpr std::uint32_t kAmber = 0xFFFFC107;

// The grab handle: a 40 x 4 bar in the primary colour at 30 %.
class GrabHandle : public QWidget {
public:
    explicit GrabHandle(QWidget* parent) : QWidget(parent) {
        setFixedSize(px(scaleLength(40)), px(scaleLength(4)));
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(shell::withOpacity(shell::themeOf(this).colors().primary, 0.3));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

// An indeterminate bar while the rating is sent.
class ProgressBar : public QWidget {
public:
    explicit ProgressBar(QWidget* parent) : QWidget(parent) {
        setFixedHeight(px(scaleLength(4)));
        turn_ = shell::makeProgressTurn(this);
        shell::followTheme(this);
    }

protected:
    void showEvent(QShowEvent*) override { turn_->start(); }
    void hideEvent(QHideEvent*) override { turn_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor primary = shell::themeOf(this).colors().primary;
        p.fillRect(rect(), shell::withOpacity(primary, 0.2));
        const double t = shell::progressTurnPhase(turn_);
        const double w = width() * 0.35;
        p.fillRect(QRectF(-w + (width() + w) * t, 0, w, height()), primary);
    }

private:
    QVariantAnimation* turn_;
};

QToolButton* starButton(int n, QWidget* parent) {
    auto* star = new QToolButton(parent);
    star->setObjectName(QStringLiteral("rating-star-%1").arg(n));
    star->setAutoRaise(true);
    star->setCursor(Qt::PointingHandCursor);
    star->setFont(shell::materialIconFont(shell::scaleIconSize(40)));
    return star;
}

} // namespace

RatingDialog::RatingDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rating-dialog"));
    build();
}

RatingDialog::~RatingDialog() = default;

void RatingDialog::build() {
    shell::updateResponsiveMetrics(this);
    const auto& t = shop::shopTexts(this);
    NoticeSupportPort* port = findNoticeSupportPort(this, ownedPort_);
    state_ = new RatingState(port, t, this, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, px(scaleLength(12)), 0, 0);
    column->setSpacing(0);
    column->addWidget(new GrabHandle(this), 0, Qt::AlignHCenter);
    column->addSpacing(px(scaleLength(20)));

    auto* header = new QHBoxLayout();
    header->setContentsMargins(px(scaleLength(24)), 0, px(scaleLength(24)), 0);
    header->setSpacing(px(scaleLength(12)));
    auto* gauge = shop::iconLabel(QStringLiteral("speed"), this, 24);
    header->addWidget(gauge);
    auto* title = shop::plainLabel(qs(t.rateTheSpeed()), this, 22, 600);
    title->setObjectName(QStringLiteral("rating-title"));
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("rating-close-button"));
    close->setAutoRaise(true);
    close->setFont(shell::iconGlyphFont(shell::scaleIconSize(18)));
    close->setText(shell::glyphText(0xF00D));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [this] { shell::dismissDialog(this); });
    close_ = close;
    header->addWidget(close);
    column->addLayout(header);
    column->addSpacing(px(scaleLength(24)));

    auto* spinner = new shell::LoadingSpinner(24, std::nullopt, 3, this);
    spinner->setObjectName(QStringLiteral("rating-loading"));
    spinner->setContentsMargins(24, 24, 24, 24);
    spinner->setMinimumHeight(px(scaleLength(72)));
    loading_ = spinner;
    column->addWidget(spinner);

    stars_ = new QWidget(this);
    stars_->setObjectName(QStringLiteral("rating-stars"));
    auto* row = new QHBoxLayout(stars_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    for (int n = 1; n <= 5; ++n) {
        auto* star = starButton(n, stars_);
        connect(star, &QToolButton::clicked, this,
                [this, n] { platform::launch(state_, state_->submitStars(n)); });
        row->addWidget(star);
    }
    row->addStretch();
    column->addWidget(stars_);
    column->addSpacing(px(scaleLength(16)));

    progress_ = new ProgressBar(this);
    progress_->setObjectName(QStringLiteral("rating-progress"));
    auto* progressBox = new QVBoxLayout();
    progressBox->setContentsMargins(px(scaleLength(24)), 0, px(scaleLength(24)),
                                    px(scaleLength(16)));
    progressBox->addWidget(progress_);
    column->addLayout(progressBox);
    column->addSpacing(px(scaleLength(24)));

    connect(state_, &RatingState::changed, this, &RatingDialog::refresh);
    connect(state_, &RatingState::closeRequested, this, [this] { shell::dismissDialog(this); });
    shell::followTheme(this);
    refresh();
}

void RatingDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    if (started_)
        return;
    started_ = true;
    // After the first frame: the stored rating.
    QTimer::singleShot(0, state_,
                       [state = state_] { platform::launch(state, state->loadRating()); });
}

void RatingDialog::refresh() {
    const auto& colors = shell::themeOf(this).colors();
    loading_->setVisible(state_->loading());
    stars_->setVisible(!state_->loading());
    progress_->setVisible(state_->submitting());
    close_->setEnabled(!state_->submitting());
    QPalette closePalette = close_->palette();
    closePalette.setColor(QPalette::ButtonText, shell::withOpacity(colors.onSurface, 0.5));
    close_->setPalette(closePalette);
    for (int n = 1; n <= 5; ++n) {
        auto* star = stars_->findChild<QToolButton*>(QStringLiteral("rating-star-%1").arg(n));
        const bool filled = n <= state_->stars();
        star->setText(filled ? QStringLiteral("star") : QStringLiteral("star_border"));
        star->setProperty("filled", filled);
        QPalette palette = star->palette();
        palette.setColor(QPalette::ButtonText,
                         filled ? shop::argb(kAmber) : shell::withOpacity(colors.onSurface, 0.4));
        star->setPalette(palette);
        star->setEnabled(!state_->submitting());
    }
}

void openRatingDialog(QWidget* context) {
    QWidget* window = overlayWindowOf(context);
    if (window == nullptr)
        return;
    auto* overlay = new OverlayDialog(OverlayDialog::Placement::bottomSheet, window);
    overlay->setObjectName(QStringLiteral("rating-sheet"));
    auto* layout = new QVBoxLayout(overlay->panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RatingDialog(overlay->panel()));
    overlay->openOverlay();
}

} // namespace corvalin::community
