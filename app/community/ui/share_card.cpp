/*
 * Draws the referral card, with its texts and a QR code of the link, both on screen and as an
 * image to export. paintPanel does the drawing for both: paintEvent runs it into a cached pixmap
 * with rounded corners, renderImage into an image with square ones. Gaps and the code's size are
 * fractions of the width, and heightForWidth adds up the same ones, so a change to one must be
 * made in the other. A left press starts a timer that runs the callback unless the button is
 * released first.
 */
#include "community/ui/share_card.h"

#include "community/referral_palette.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/brand_assets.h"
#include "shell/ui/qr_image.h"
#include "shell/ui/shared_paint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace corvalin::community {
namespace {

QColor colour(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

QFont cardFont(const QWidget* widget, double size, int weight, double spacing,
               bool monospace = false) {
    QFont font = shell::sizedFont(widget, shell::scaleFontSize(size), weight);
    if (monospace) {
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        font.setStyleHint(QFont::TypeWriter);
    }
    // The spacing is absolute, in pixels, so it stays the same when the font size is scaled.
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

struct CardFonts {
    QFont title, slogan, label, code, rewardText, rewardNumber;
};

// Measuring and painting both take their fonts from here, which keeps the row heights equal in the
// two. The order must match the members of CardFonts.
CardFonts fontsOf(const QWidget* widget) {
    return {cardFont(widget, 22, 900, 1.5), cardFont(widget, 10, 600, 0.8),
            cardFont(widget, 13, 600, 0),   cardFont(widget, 15, 900, 1.5, true),
            cardFont(widget, 11, 600, 0),   cardFont(widget, 13, 900, 0)};
}

double lineHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

// A line of runs, each in its own font and colour, centred in `box` on its own row.
struct Run {
    QString text;
    QFont font;
    QColor colour;
};

// Needs at least one run, because the first one's font sets the vertical centring.
void paintCentredRuns(QPainter& p, const QRectF& row, std::vector<Run> runs, bool rightToLeft) {
    // The runs stand in reading order: from the right in a right-to-left language.
    if (rightToLeft)
        std::reverse(runs.begin(), runs.end());
    double width = 0;
    double ascent = 0;
    for (const Run& run : runs) {
        const QFontMetricsF metrics(run.font);
        width += metrics.horizontalAdvance(run.text);
        ascent = std::max(ascent, metrics.ascent());
    }
    // The runs are centred as one line. In a row from 0 to 300, runs 80 and 60 wide start at 150 -
    // 70 = 80, and the second follows at 160.
    double x = row.center().x() - width / 2;
    // All runs share one baseline, taken from the largest ascent, so texts of different sizes
    // stand level.
    const double baseline = row.top() + (row.height() - lineHeight(runs.front().font)) / 2 + ascent;
    for (const Run& run : runs) {
        p.setFont(run.font);
        p.setPen(run.colour);
        p.drawText(QPointF(x, baseline), run.text);
        x += QFontMetricsF(run.font).horizontalAdvance(run.text);
    }
}

} // namespace

ShareCard::ShareCard(ShareCardContent content, std::function<void()> onLongPress,
                     platform::Timers* timers, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), onLongPress_(std::move(onLongPress)),
      timers_(timers != nullptr ? timers : &platform::systemTimers()) {
    setObjectName("referral-share-card");
    // Encoded once here, as the link doesn't depend on the size; painting only scales the result.
    qr_ = platform::QrCode::encode(content_.link.toStdString(), platform::QrErrorCorrection::high);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth and would give the card a height
    // that doesn't follow its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Follows paintPanel from top to bottom. The fractions add up to 0.728 of the width, so at 320
// they give 232.96, plus 1 for the divider and the four text rows, rounded up so that nothing is
// cut off.
int ShareCard::heightForWidth(int width) const {
    const double w = width;
    const CardFonts fonts = fontsOf(this);
    const double height = 0.05 * w + lineHeight(fonts.title) + 0.005 * w +
                          lineHeight(fonts.slogan) + 0.02 * w + 1 + 0.02 * w +
                          std::max(lineHeight(fonts.label), lineHeight(fonts.code)) + 0.008 * w +
                          std::max(lineHeight(fonts.rewardText), lineHeight(fonts.rewardNumber)) +
                          0.025 * w + 0.55 * w + 0.05 * w;
    return static_cast<int>(std::ceil(height));
}

QSize ShareCard::sizeHint() const {
    const int width = static_cast<int>(shell::scaleLength(320));
    return {width, heightForWidth(width)};
}

void ShareCard::paintPanel(QPainter& p, const QRectF& panel, bool rounded) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = panel.width();
    if (rounded) {
        QPainterPath shape;
        shape.addRoundedRect(panel, shell::scaleLength(14), shell::scaleLength(14));
        p.fillPath(shape, colour(kWhite));
    } else {
        p.fillRect(panel, colour(kWhite));
    }
    const CardFonts fonts = fontsOf(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor green = colour(kBrandGreen);
    const QColor grey = colour(kCardGreyText);
    double y = panel.top() + 0.05 * w;
    const double left = panel.left() + 0.05 * w;
    const double inner = w - 0.1 * w;
    // Hands out the next full-width row and moves y below it, so the order of the calls is the
    // order on the card.
    auto row = [&](double height) {
        const QRectF box(left, y, inner, height);
        y += height;
        return box;
    };

    paintCentredRuns(p, row(lineHeight(fonts.title)), {{content_.appName, fonts.title, green}},
                     rtl);
    y += 0.005 * w;
    paintCentredRuns(p, row(lineHeight(fonts.slogan)), {{content_.slogan, fonts.slogan, grey}},
                     rtl);
    y += 0.02 * w;
    QColor dividerColour = green;
    dividerColour.setAlphaF(0.2);
    p.fillRect(QRectF(panel.left() + 0.05 * w, y, w - 0.1 * w, 1), dividerColour);
    y += 1 + 0.02 * w;
    // The space belongs to the label's run, since the runs are measured and drawn one by one with
    // no gap between them.
    paintCentredRuns(p, row(std::max(lineHeight(fonts.label), lineHeight(fonts.code))),
                     {{content_.codeLabel + ' ', fonts.label, colour(kCardLabelText)},
                      {content_.code, fonts.code, green}},
                     rtl);
    y += 0.008 * w;
    paintCentredRuns(p, row(std::max(lineHeight(fonts.rewardText), lineHeight(fonts.rewardNumber))),
                     {{content_.rewardBefore + ' ', fonts.rewardText, grey},
                      {content_.rewardNumber, fonts.rewardNumber, green},
                      {' ' + content_.rewardAfter, fonts.rewardText, grey}},
                     rtl);
    y += 0.025 * w;

    const double side = 0.55 * w;
    const QRectF qrArea(panel.center().x() - side / 2, y, side, side);
    // If encoding gave no symbol, the area stays white but keeps its height, and the logo is still
    // drawn.
    if (qr_) {
        shell::QrDrawStyle style;
        style.ink = green;
        style.paper = colour(kWhite);
        style.shape = shell::QrModuleShape::circle;
        shell::paintQrCode(p, qrArea, *qr_, style);
    }
    // The logo on a small white box over the symbol's centre (level H leaves room for it).
    const double logo = 0.1 * w;
    // At a width of 320 the logo is 32 and the margin 4.8, so the box is 41.6 wide on a symbol of
    // 176, covering about 6 % of its area.
    const double margin = 0.015 * w;
    const QRectF logoBox(qrArea.center().x() - logo / 2 - margin,
                         qrArea.center().y() - logo / 2 - margin, logo + 2 * margin,
                         logo + 2 * margin);
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.12);
    shell::paintSoftShadow(p, logoBox, shell::scaleLength(8), shadow, shell::scaleLength(6), 1);
    QPainterPath box;
    box.addRoundedRect(logoBox, shell::scaleLength(8), shell::scaleLength(8));
    p.fillPath(box, colour(kWhite));
    const QRectF logoRect = logoBox.adjusted(margin, margin, -margin, -margin);
    const QImage image = shell::brandAssetImage(shell::kLogoAsset, QSize(512, 512));
    if (!image.isNull()) {
        p.save();
        QPainterPath clip;
        // Scales the corner radius with the logo: 12 at a size of 48 becomes 8 at 32.
        clip.addRoundedRect(logoRect, shell::scaleLength(12) * logo / 48,
                            shell::scaleLength(12) * logo / 48);
        p.setClipPath(clip);
        p.drawImage(logoRect, image);
        p.restore();
    }
}

// A card that has no size yet gives a null image. At 320 by 500 and a ratio of 3 the image has 960
// by 1500 pixels.
QImage ShareCard::renderImage(double pixelRatio) const {
    if (width() <= 0 || height() <= 0)
        return {};
    QImage image(QSize(static_cast<int>(std::ceil(width() * pixelRatio)),
                       static_cast<int>(std::ceil(height() * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that paintPanel works in the widget's own units and the
    // layout matches the screen.
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPanel(painter, QRectF(0, 0, width(), height()), false);
    return image;
}

void ShareCard::paintEvent(QPaintEvent*) {
    // A thousand round modules are costly to draw: the panel is drawn once per size and the
    // frames while the page scrolls copy it.
    const qreal ratio = devicePixelRatioF();
    // Sizes are compared in logical units and rounded, because a fractional ratio doesn't divide
    // evenly: 321 at 1.25 is stored as 401 pixels, which reads back as 320.8 and rounds to 321.
    if (cache_.isNull() || cache_.deviceIndependentSize().toSize() != size() ||
        cache_.devicePixelRatio() != ratio) {
        cache_ = QPixmap((QSizeF(size()) * ratio).toSize());
        cache_.setDevicePixelRatio(ratio);
        // Lets the page show through outside the rounded corners.
        cache_.fill(Qt::transparent);
        QPainter painter(&cache_);
        paintPanel(painter, QRectF(rect()), true);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
}

void ShareCard::mousePressEvent(QMouseEvent* event) {
    // A left press with a callback isn't passed on to QWidget, which would ignore it; the card
    // keeps the press and so receives the release that cancels the timer.
    if (event->button() != Qt::LeftButton || !onLongPress_)
        return QWidget::mousePressEvent(event);
    pressTimer_.cancel();
    // The timer can outlast the card, so the callback checks a guarded pointer before touching it.
    QPointer<ShareCard> self(this);
    pressTimer_ = timers_->schedule(std::chrono::milliseconds(kLongPressMs), [self] {
        if (!self)
            return;
        platform::playHaptic(platform::HapticFeedback::heavyImpact);
        self->onLongPress_();
    });
}

// A release before kLongPressMs has passed stops the callback; after that it has already run,
// while the button was still down.
void ShareCard::mouseReleaseEvent(QMouseEvent* event) {
    pressTimer_.cancel();
    QWidget::mouseReleaseEvent(event);
}

} // namespace corvalin::community
