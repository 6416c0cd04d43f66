#pragma once

// The share card of the referral poster: a white panel with the app's name and slogan, the
// referral code, the reward line and a QR code of the link with the logo over its centre.
// It is the image users pass on: the capture paints the same panel into an image.

#include "platform/qr_code.h"
#include "platform/timers.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvalin::community {

struct ShareCardContent {
    QString appName;
    QString slogan;
    QString codeLabel; // "Referral Code:"
    QString code;
    QString rewardBefore; // "Using Code for Extra"
    QString rewardNumber; // the whole reward days
    QString rewardAfter;  // "Days Free"
    QString link;         // what the QR code carries
};

class ShareCard : public QWidget {
public:
    // `onLongPress` runs after a press held for half a second (the save to the gallery).
    ShareCard(ShareCardContent content, std::function<void()> onLongPress,
              platform::Timers* timers = nullptr, QWidget* parent = nullptr);

    const ShareCardContent& content() const { return content_; }
    // The QR symbol of the link (error correction level H); none when the link is too long.
    const std::optional<platform::QrCode>& qrCode() const { return qr_; }
    // The panel as an image at `pixelRatio` image pixels per logical pixel: the white panel
    // alone, without the card's frame around it on screen. Null when not laid out yet.
    QImage renderImage(double pixelRatio) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kLongPressMs = 500;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintPanel(QPainter& painter, const QRectF& panel, bool rounded) const;

    ShareCardContent content_;
    std::optional<platform::QrCode> qr_;
    std::function<void()> onLongPress_;
    platform::Timers* timers_;
    platform::TimerHandle pressTimer_;
    QPixmap cache_; // the panel as last drawn on screen
};

} // namespace corvalin::community
