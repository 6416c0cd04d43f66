#include "community/ui/notice_overlay.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvalin::community {
namespace {

// The panel: the theme's page background with rounded corners (only the upper ones for a
// sheet); its children are clipped to it.
class OverlayPanel : public QWidget {
public:
    OverlayPanel(bool sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
        shell::followTheme(this);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = shell::scaleLength(sheet_ ? 24 : 20);
        const shell::CornerRadii radii =
            sheet_ ? shell::CornerRadii{r, r, 0, 0} : shell::CornerRadii{r, r, r, r};
        p.fillPath(shell::roundedPath(QRectF(rect()), radii),
                   shell::themeOf(this).colors().background);
    }

private:
    bool sheet_;
};

int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

QWidget* overlayWindowOf(QWidget* context) {
    return context != nullptr ? context->window() : nullptr;
}

OverlayDialog::OverlayDialog(Placement placement, QWidget* window)
    : QDialog(window, Qt::Widget), placement_(placement), window_(window),
      panel_(new OverlayPanel(placement == Placement::bottomSheet, this)) {
    // QDialog makes itself a window unless told otherwise: this one lives inside the window.
    setWindowFlags(Qt::Widget);
    setModal(false); // an in-window panel: the barrier takes the taps outside it
    setAttribute(Qt::WA_DeleteOnClose, false);
    shell::followTheme(this);
    if (window_ != nullptr)
        window_->installEventFilter(this);
    connect(this, &QDialog::finished, this, [this](int result) {
        if (closed_)
            closed_->complete(result);
        hide();
        deleteLater();
    });
}

OverlayDialog::~OverlayDialog() {
    // Gone with its window: whoever waits still learns that it closed.
    if (closed_)
        closed_->complete(QDialog::Rejected);
}

void OverlayDialog::setCardLimits(double maxWidth, double maxHeightShare) {
    maxWidth_ = maxWidth;
    maxHeightShare_ = maxHeightShare;
}

std::shared_ptr<platform::OneShot<int>> OverlayDialog::openOverlay() {
    closed_ = std::make_shared<platform::OneShot<int>>();
    auto shot = closed_;
    show();
    raise();
    setFocus();
    return shot;
}

void OverlayDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    place();
}

void OverlayDialog::place() {
    if (window_ == nullptr)
        return;
    setGeometry(window_->rect());
    const int margin = rounded(shell::scaleLength(24));
    if (placement_ == Placement::bottomSheet) {
        const int width = std::min(window_->width(), rounded(shell::scaleLength(640)));
        const int height = panel_->layout() != nullptr && panel_->layout()->hasHeightForWidth()
                               ? panel_->layout()->heightForWidth(width)
                               : panel_->sizeHint().height();
        const int shown = std::min(height, window_->height() - margin);
        panel_->setGeometry((this->width() - width) / 2, this->height() - shown, width, shown);
        return;
    }
    const int width = std::max(
        0, std::min(rounded(shell::scaleLength(maxWidth_)), window_->width() - 2 * margin));
    const int wanted = panel_->layout() != nullptr && panel_->layout()->hasHeightForWidth()
                           ? panel_->layout()->heightForWidth(width)
                           : panel_->sizeHint().height();
    const int limit =
        std::min(rounded(window_->height() * maxHeightShare_), window_->height() - 2 * margin);
    const int height = std::max(0, std::min(wanted, limit));
    panel_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void OverlayDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), shell::themeOf(this).colors().barrier);
}

void OverlayDialog::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint()))
        reject();
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        place();
    return QDialog::eventFilter(watched, event);
}

} // namespace corvalin::community
