/*
 * Builds the landing's picture scene: a background, a portrait and an info card, arranged in a
 * wide or a narrow form by the space available. LoadingScene owns the widgets, and relayout()
 * rearranges the same ones at each resize instead of making new ones. The pictures are rendered
 * while painting, at a width derived from the box and the pixel ratio. prepareLandingPictures()
 * asks for the same sizes ahead of time through the same helper functions, so it belongs before
 * the first paint. Once the scene is no longer needed, releasePictures() hides it and drops its
 * background and portrait images.
 */
#include "shell/ui/loading_scene.h"

#include "shell/ui/brand_assets.h"
#include "shell/ui/brand_logo.h"
#include "shell/ui/layout_side_text.h"
#include "shell/ui/line_height_text.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvalin::shell {
namespace {

const QString kSceneAsset = QStringLiteral("assets/loading-scene.webp");
const QString kPortraitAsset = QStringLiteral("assets/loading-portrait.webp");
constexpr int kSceneFullWidth = 6688;
constexpr int kSceneFullHeight = 3764;
constexpr int kPortraitFullWidth = 5016;
constexpr int kPortraitFullHeight = 5016;
constexpr int kLandingLogoSize = 40;

// The picture's own aspect (height over width), from its header.
double assetAspect(const QString& name) {
    // An empty size counts as square, which also avoids dividing by a zero width.
    const QSize natural = brandAssetSize(name);
    return natural.isEmpty() ? 1.0 : static_cast<double>(natural.height()) / natural.width();
}

QSize sceneImageSize(int width) {
    // Height follows the full picture's proportions: width 1672 gives 941. At least 1, so that a
    // tiny width does not produce an empty size.
    return {width, std::max(1, static_cast<int>(std::lround(width * double(kSceneFullHeight) /
                                                            kSceneFullWidth)))};
}

// The width a size not rendered yet is first drawn from.
int firstSceneImageWidth(int decodeWidth) {
    return std::max(1, decodeWidth / 4);
}

// The portrait at a decode width, at its own aspect (fixed, like the background's, so that
// no header is read on the first frame).
QSize portraitImageSize(int width) {
    return {width, std::max(1, static_cast<int>(std::lround(width * double(kPortraitFullHeight) /
                                                            kPortraitFullWidth)))};
}

// The portrait's box in the wide layout, and its width in the narrow one.
QRect widePortraitBox(QSize scene) {
    // A scene of 1280 x 800 gives int(614.4 - 24) = 590, so the box starts at x = 666 and is 752
    // high, with 24 left free at the top, right and bottom.
    const int width = int(scene.width() * 0.48 - 24);
    return {scene.width() - 24 - width, 24, width, scene.height() - 48};
}

int narrowColumnWidth(QSize scene) {
    // At most 520 of content plus the 16 margin on either side that relayout() sets.
    return std::min(scene.width(), 520 + 32);
}

// Where a picture of that size covers an area anchored at the centre of its right edge.
QRectF coverTarget(QSize picture, QSize area) {
    // The larger of the two ratios leaves no part of the area bare; what sticks out is cut off at
    // the left, and equally at top and bottom. A 355 x 200 picture in 1280 x 800 is scaled by 4 to
    // 1420 x 800 and starts at x = -140.
    const double scale =
        std::max(double(area.width()) / picture.width(), double(area.height()) / picture.height());
    const QSizeF shown(picture.width() * scale, picture.height() * scale);
    return {area.width() - shown.width(), (area.height() - shown.height()) / 2, shown.width(),
            shown.height()};
}

// The same in whole pixels, for a picture already scaled to it.
QRect wholeCoverTarget(QSize picture, QSize area) {
    // Rounded to whole pixels because the result is used as the size of a ready-scaled image,
    // which is then drawn at the top left corner without further scaling.
    const QRectF exact = coverTarget(picture, area);
    const int width = static_cast<int>(std::lround(exact.width()));
    const int height = static_cast<int>(std::lround(exact.height()));
    return {area.width() - width, (area.height() - height) / 2, width, height};
}

QSize devicePixels(QSize logical, double pixelRatio) {
    return (QSizeF(logical) * pixelRatio).toSize();
}

} // namespace

// The background picture: covers the scene, anchored at the centre of its right edge.
// Rendering it at full width costs some 10 ms, which would hold back the first frame; so a
// size not rendered yet is first drawn from a quarter-width rendering scaled up, and the full
// one follows on the next turn of the event loop. For the landing's first frame a worker has
// scaled it already (see `prepareLandingPictures`): that frame draws it without a transform.
class SceneBackdrop : public QWidget {
public:
    explicit SceneBackdrop(int* decodedWidth, QWidget* parent)
        : QWidget(parent), decodedWidth_(decodedWidth) {
        setObjectName(QStringLiteral("landing-scene-image"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // It covers the scene with an opaque picture, so the scene's own background is not
        // filled under it (a full-window fill on every frame).
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Frees the backdrop's own copy; images obtained through brandAssetImage() are dropped
    // separately by LoadingScene::releasePictures().
    void releasePictures() { firstImage_ = QImage(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QSize page = window() != nullptr ? window()->size() : size();
        const double pixelRatio = devicePixelRatioF();
        // The larger of window and widget decides, so the picture is not rendered too small when
        // the two differ.
        const int width = sceneImageDecodeWidth(page.expandedTo(size()), pixelRatio);
        *decodedWidth_ = width;
        QPainter painter(this);
        // renderedWidth_ starts at 0 and a decode width is at least 1, so the first paint takes
        // the quarter-width path below. A later change of size or pixel ratio that alters the
        // width does the same.
        if (width == renderedWidth_) {
            firstImage_ = QImage();
            drawCovering(painter, brandAssetImage(kSceneAsset, sceneImageSize(width)));
            return;
        }
        const QSize small = sceneImageSize(firstSceneImageWidth(width));
        const QRect target = wholeCoverTarget(small, size());
        const QSize shown = devicePixels(target.size(), pixelRatio);
        // Both sizes are in device pixels. A null image never matches a visible target, so while
        // nothing prepared is available the request is repeated at the next paint.
        if (firstImage_.size() != shown)
            firstImage_ =
                preparedScaledBrandAssetImage(kSceneAsset, small, shown).value_or(QImage());
        // One timer at a time, however many paints arrive before it fires. It records the width
        // seen here; if the size has changed by then, the next paint finds a mismatch and starts
        // another round.
        if (!fullPending_) {
            fullPending_ = true;
            QTimer::singleShot(0, this, [this, width] {
                fullPending_ = false;
                renderedWidth_ = width;
                update();
            });
        }
        // Without a ready-scaled image, the small rendering is stretched while painting.
        if (firstImage_.isNull()) {
            drawCovering(painter, brandAssetImage(kSceneAsset, small));
            return;
        }
        // The image holds device pixels; with the ratio set, it takes up the logical size of the
        // target when drawn at its corner.
        firstImage_.setDevicePixelRatio(pixelRatio);
        painter.drawImage(target.topLeft(), firstImage_);
    }

private:
    void drawCovering(QPainter& painter, const QImage& image) {
        // The widget is marked as painting itself opaquely, so it has to fill its area even when
        // the picture cannot be had.
        if (image.isNull()) {
            painter.fillRect(rect(), palette().window());
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(coverTarget(image.size(), size()), image);
    }

    // Not owned: points at the scene's sceneImageWidth_, which each paint overwrites with the
    // width chosen.
    int* decodedWidth_;
    int renderedWidth_ = 0;
    bool fullPending_ = false;
    QImage firstImage_; // the quarter-width rendering at the size shown, until the full one
};

namespace {

QLabel* sceneLabel(QWidget* parent, const char* key) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(key));
    // Plain text by default, so that markup in a text is shown rather than interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void setTextColor(QLabel* label, QColor colour) {
    // Works on a copy of the label's palette, so the other colour roles keep their values.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

int sceneImageDecodeWidth(QSize page, double pixelRatio) {
    // The width at which the picture covers the page in both directions. For 1280 x 800 at ratio 1
    // the height decides: 800 * 6688 / 3764 is about 1421.5, so 1422.
    const double wanted =
        std::max(double(page.width()), page.height() * double(kSceneFullWidth) / kSceneFullHeight) *
        pixelRatio;
    // The tiny subtraction keeps a floating-point error just above a whole number from adding a
    // pixel. The upper bound avoids rendering beyond the picture's full width.
    return std::clamp(static_cast<int>(std::ceil(wanted - 1e-9)), 1, kSceneFullWidth);
}

int portraitDecodeWidth(double boxWidth, double pixelRatio) {
    return std::clamp(static_cast<int>(std::ceil(boxWidth * pixelRatio - 1e-9)), 1,
                      kPortraitFullWidth);
}

bool loadingSceneIsWide(QSize space) {
    // Both limits must hold: 720 x 440 is wide, while 1280 x 430 is laid out as narrow.
    return space.width() >= 720 && space.height() >= 440;
}

void prepareLandingPictures(QSize window, double pixelRatio) {
    if (window.isEmpty())
        return;
    // Must give the width relayout() later gives the portrait, otherwise the size prepared is not
    // the size painted. In a window 400 wide and narrow this is 400 - 32 = 368.
    const int boxWidth = loadingSceneIsWide(window) ? widePortraitBox(window).width()
                                                    : std::max(0, narrowColumnWidth(window) - 32);
    const int logoSide = static_cast<int>(std::ceil(kLandingLogoSize * pixelRatio));
    // The background fills the window; two workers, the background first on its own.
    const QSize small =
        sceneImageSize(firstSceneImageWidth(sceneImageDecodeWidth(window, pixelRatio)));
    // Uses the quarter-width size and the whole-pixel target of the backdrop's first paint, which
    // looks the image up by exactly these two sizes.
    prepareBrandAssetImages(
        {{kSceneAsset, small, devicePixels(wholeCoverTarget(small, window).size(), pixelRatio)}});
    prepareBrandAssetImages({
        {kPortraitAsset, portraitImageSize(portraitDecodeWidth(boxWidth, pixelRatio))},
        {kLogoAsset, QSize(logoSide, logoSide)},
    });
}

ScenePicture::ScenePicture(QString assetName, int maxDecodeWidth, QWidget* parent)
    : QWidget(parent), assetName_(std::move(assetName)), maxDecodeWidth_(maxDecodeWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScenePicture::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0)
        return;
    // Stored before the image is fetched, so it holds the width asked for even if no image comes
    // back.
    decodedWidth_ = std::min(portraitDecodeWidth(width(), devicePixelRatioF()), maxDecodeWidth_);
    const QImage image = brandAssetImage(
        assetName_,
        assetName_ == kPortraitAsset
            ? portraitImageSize(decodedWidth_)
            : QSize(decodedWidth_, std::max(1, static_cast<int>(std::lround(
                                                   decodedWidth_ * assetAspect(assetName_))))));
    if (image.isNull())
        return;
    // Fitted inside the box, aligned to its bottom centre.
    const double scale =
        std::min(double(width()) / image.width(), double(height()) / image.height());
    const QSizeF shown(image.width() * scale, image.height() * scale);
    const QRectF target((width() - shown.width()) / 2, height() - shown.height(), shown.width(),
                        shown.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

LandingInfoCard::LandingInfoCard(QWidget* statusPanel, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("landing-card"));
    column_ = new QVBoxLayout(this);
    column_->setSpacing(0);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(12);
    logo_ = new BrandLogo(kLandingLogoSize, this, 12.0);
    logo_->setObjectName(QStringLiteral("landing-logo"));
    title_ = sceneLabel(this, "landing-title");
    heading->addWidget(logo_, 0, Qt::AlignVCenter);
    heading->addWidget(title_, 1, Qt::AlignVCenter);
    column_->addLayout(heading);
    column_->addSpacing(14);

    subtitle_ = sceneLabel(this, "landing-subtitle");
    // Rich text only for the line height; the text itself is escaped.
    subtitle_->setTextFormat(Qt::RichText);
    column_->addWidget(subtitle_);
    column_->addSpacing(18);

    // The card becomes the panel's parent and so its owner; the panel must not be null.
    statusPanel->setParent(this);
    column_->addWidget(statusPanel);

    version_ = sceneLabel(this, "landing-version");
    // The version goes to the start of the card like the title, whatever its own script.
    version_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Called after setAlignment(), since the helper takes the alignment it finds as the leading
    // side to keep.
    alignToLayoutSide(version_);
    version_->setVisible(false);
    // This gap and the label must stay the last two items, because setVersionLabel() finds the gap
    // by counting from the end.
    column_->addSpacing(14);
    column_->addWidget(version_);
    // Needs all three labels, as it sets their fonts along with the margins.
    setWideForm(true);
}

void LandingInfoCard::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitleText_ = subtitle;
    setTextWithLineHeight(subtitle_, subtitle, 160);
}

void LandingInfoCard::setVersionLabel(const QString& label) {
    version_->setText(label);
    version_->setVisible(!label.isEmpty());
    // The gap before the label goes with it.
    column_->itemAt(column_->count() - 2)->spacerItem()->changeSize(0, label.isEmpty() ? 0 : 14);
    // Resizing a spacer already in a layout does not make the layout recompute, so it is told to.
    column_->invalidate();
}

void LandingInfoCard::setWideForm(bool wide) {
    wide_ = wide;
    const int pad = wide ? 22 : 18;
    column_->setContentsMargins(pad, pad, pad, pad);
    applyFonts();
}

void LandingInfoCard::setSceneColors(QColor background, QColor text) {
    background_ = background;
    text_ = text;
    setTextColor(title_, text);
    setTextColor(subtitle_, withOpacity(text, 0.82));
    setTextColor(version_, withOpacity(text, 0.72));
    // The labels repaint through their palettes; the card's own background is drawn in
    // paintEvent() and needs this request.
    update();
}

void LandingInfoCard::applyFonts() {
    title_->setFont(sizedFont(this, wide_ ? 25 : 22, 700));
    subtitle_->setFont(sizedFont(this, 13));
    version_->setFont(sizedFont(this, 11));
}

void LandingInfoCard::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(theme.colors().primary, 0.40), 1));
    painter.setBrush(withOpacity(background_, 0.96));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

LoadingScene::LoadingScene(QWidget* statusPanel, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("landing-scene"));
    setAutoFillBackground(true);
    // Made first, so it lies beneath its siblings; later calls raise just the portrait and the
    // scroll area.
    backdrop_ = new SceneBackdrop(&sceneImageWidth_, this);

    widePortrait_ = new ScenePicture(kPortraitAsset, kPortraitFullWidth, this);
    narrowPortrait_ = new ScenePicture(kPortraitAsset, kPortraitFullWidth, this);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("landing-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);

    content_ = new QWidget();
    content_->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content_);
    centring->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(content_);
    centring->addWidget(column_, 0, Qt::AlignHCenter);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setSpacing(0);
    card_ = new LandingInfoCard(statusPanel, column_);
    scroll_->setWidget(content_);
    // Repeated because setWidget() turns the background fill on.
    content_->setAutoFillBackground(false); // the scene shows through the scrollable area

    // Both calls reach into the card, and relayout() into the column as well, so they come last.
    refreshColors();
    relayout();
}

void LoadingScene::refreshColors() {
    const Theme& theme = themeOf(this);
    const SceneColors& scene = theme.shapes().scene;
    // The same colour goes to the scene's palette and the card; the backdrop falls back on the
    // window colour when its picture is null.
    background_ = theme.isDark() ? scene.darkBackground : theme.colors().surface;
    const QColor text = theme.isDark() ? scene.darkText : theme.colors().onSurface;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background_);
    setPalette(palette);
    card_->setSceneColors(background_, text);
    update();
}

void LoadingScene::releasePictures() {
    hide(); // a paint after this would render them again
    backdrop_->releasePictures();
    forgetBrandAssetImages(kSceneAsset);
    forgetBrandAssetImages(kPortraitAsset);
}

void LoadingScene::relayout() {
    const int w = width();
    const int h = height();
    wide_ = loadingSceneIsWide(size());
    card_->setWideForm(wide_);
    backdrop_->setGeometry(rect());

    // Deletes the layout items only; the card and the portrait are children of widgets and live on
    // to be added again below.
    while (columnLayout_->count() > 0)
        delete columnLayout_->takeAt(0);
    if (wide_) {
        narrowPortrait_->hide();
        widePortrait_->show();
        widePortrait_->setGeometry(widePortraitBox(size()));
        // At 1280 wide, 614 is cut to 560; at 1000 the column takes 480.
        const int columnWidth = std::min(int(w * 0.48), 560);
        scroll_->setGeometry(0, 0, columnWidth, h);
        column_->setFixedWidth(columnWidth);
        columnLayout_->setContentsMargins(24, 24, 24, 24);
        // Equal stretches above and below centre the card vertically; the narrow form has one at
        // the end, so its content starts at the top.
        columnLayout_->addStretch(1);
        columnLayout_->addWidget(card_);
        columnLayout_->addStretch(1);
    } else {
        widePortrait_->hide();
        scroll_->setGeometry(rect());
        const int columnWidth = narrowColumnWidth(size());
        column_->setFixedWidth(columnWidth);
        columnLayout_->setContentsMargins(16, 16, 16, 16);
        // Moving a widget to a new parent hides it, so show() has to follow. In the narrow form
        // the portrait scrolls with the card.
        narrowPortrait_->setParent(column_);
        // The height is 46 percent of the scene, at most 360: a height of 700 gives 322.
        narrowPortrait_->setFixedSize(std::max(0, columnWidth - 32),
                                      int(std::min(h * 0.46, 360.0)));
        narrowPortrait_->show();
        columnLayout_->addWidget(narrowPortrait_);
        columnLayout_->addSpacing(16);
        columnLayout_->addWidget(card_);
        columnLayout_->addStretch(1);
    }
    if (wide_)
        widePortrait_->setObjectName(QStringLiteral("landing-hero-image"));
    // After these steps just the portrait in use carries the name, so a lookup by name finds the
    // one on show.
    narrowPortrait_->setObjectName(wide_ ? QString() : QStringLiteral("landing-hero-image"));
    if (!wide_)
        widePortrait_->setObjectName(QString());
    widePortrait_->raise();
    // Raised last, so the scroll area with the card lies above the portrait.
    scroll_->raise();
}

void LoadingScene::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}

void LoadingScene::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void LoadingScene::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The card's labels have fonts set explicitly, so they are set again here, with the form
    // unchanged.
    if (event->type() == QEvent::FontChange)
        card_->setWideForm(wide_);
}

} // namespace corvalin::shell
