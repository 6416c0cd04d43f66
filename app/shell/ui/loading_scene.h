#pragma once

// The brand scene of the landing: the background picture, the portrait, and the information
// card with logo, title, subtitle, status panel and version label, in a wide or narrow layout.

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvalin::shell {

class BrandLogo;
class SceneBackdrop;

// Decode widths of the scene's pictures (device pixels), as the layout asks for them.
// The background: the larger of the page's width and its height times the picture's aspect,
// between 1 and 6688.
int sceneImageDecodeWidth(QSize page, double pixelRatio);
// The portrait: its box width, between 1 and 5016.
int portraitDecodeWidth(double boxWidth, double pixelRatio);
// Wide when the space is at least 720 by 440 logical pixels.
bool loadingSceneIsWide(QSize space);

// Starts rendering the pictures the landing's first frame draws in a window of this size, on
// a worker thread, while the app makes its storage, root and landing (see
// `prepareBrandAssetImages`). A size the frame does not ask for costs a wasted rendering only.
void prepareLandingPictures(QSize window, double pixelRatio);

// A picture of the app's assets fitted inside the widget and aligned to its bottom centre
// (the portrait, key "landing-hero-image").
class ScenePicture : public QWidget {
    Q_OBJECT

public:
    ScenePicture(QString assetName, int maxDecodeWidth, QWidget* parent = nullptr);
    // The width the picture was last decoded at (device pixels); 0 before the first paint.
    int decodedWidth() const { return decodedWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString assetName_;
    int maxDecodeWidth_;
    int decodedWidth_ = 0;
};

// The card: logo, title, subtitle, the status panel and, when there is one, the version label.
class LandingInfoCard : public QWidget {
    Q_OBJECT

public:
    LandingInfoCard(QWidget* statusPanel, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    // Hidden while empty (key "landing-version").
    void setVersionLabel(const QString& label);
    // The wide form pads 22 and sets the title at 25; the narrow one pads 18 and sets it at 22.
    void setWideForm(bool wide);
    // Text colour of the scene (the card paints its own background and border).
    void setSceneColors(QColor background, QColor text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFonts();

    QVBoxLayout* column_ = nullptr;
    BrandLogo* logo_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* version_ = nullptr;
    QString subtitleText_;
    QColor background_;
    QColor text_;
    bool wide_ = true;
};

// The scene as a whole. Key of the background picture: "landing-scene-image" (painted by the
// scene itself; `sceneImageWidth()` tells its decode width).
class LoadingScene : public QWidget {
    Q_OBJECT

public:
    LoadingScene(QWidget* statusPanel, QWidget* parent = nullptr);

    LandingInfoCard& card() const { return *card_; }
    bool isWide() const { return wide_; }
    int sceneImageWidth() const { return sceneImageWidth_; }
    // Colours from the theme above (dark scene colours in the dark theme).
    void refreshColors();
    // Hides the scene and drops its rendered pictures (some 4 MiB at window size), once it is
    // covered for good.
    void releasePictures();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    ScenePicture* widePortrait_ = nullptr;
    ScenePicture* narrowPortrait_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    LandingInfoCard* card_ = nullptr;
    SceneBackdrop* backdrop_ = nullptr;
    QColor background_;
    int sceneImageWidth_ = 0;
    bool wide_ = true;
};

} // namespace corvalin::shell
