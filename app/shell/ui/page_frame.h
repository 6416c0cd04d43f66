#pragma once

// The full page of the account, shop and community screens: the branded background (a soft
// diagonal tint, a watermark of rings and a shield in the top right corner, a ring on the left)
// behind the page body.

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace corvalin::shell {

class PageFrame : public QWidget {
public:
    // `background`: the theme's page background when absent.
    explicit PageFrame(QWidget* body, std::optional<QColor> background = std::nullopt,
                       QWidget* parent = nullptr);

    QWidget* body() const { return body_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* body_;
    std::optional<QColor> background_;
    // The decorated background as last drawn: a scrolling page repaints what lies under its
    // content on every frame, and copying that is far cheaper than drawing the gradient and
    // the rings again. Dropped while the page is hidden.
    struct DrawnLook {
        QSize size;
        qreal pixelRatio;
        QRgb background, primary, secondary;
        bool dark;
        double scale;
        bool operator==(const DrawnLook&) const = default;
    };
    QPixmap drawn_;
    std::optional<DrawnLook> drawnLook_;
};

// The decorated background alone, for a painter that draws a page of its own.
void paintPageBackground(QPainter& painter, const QRectF& page, QColor background, QColor primary,
                         QColor secondary, bool dark);

} // namespace corvalin::shell
