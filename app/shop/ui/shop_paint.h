#pragma once

// Small painted building blocks of the shop's parts: a box whose fill and border come from the
// theme at paint time (labels inside follow the theme too), a painted button in filled,
// outlined, text or gradient style, and plain-text labels.

#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <vector>

namespace corvalin::shop {

using ColourOf = std::function<QColor(const shell::ThemeColors&)>;

// A plain-text label (service texts are never read as markup).
QLabel* plainLabel(const QString& text, QWidget* parent, double fontSize, int weight = 400);
// Gives a label made elsewhere (a subclass) the same plain-text look.
QLabel* asPlainLabel(QLabel* label, const QString& text, double fontSize, int weight = 400);
// A Material icon by ligature name.
QLabel* iconLabel(const QString& name, QWidget* parent, double size);
int px(double value);
QColor argb(std::uint32_t value);

class ThemedBox : public QWidget {
public:
    struct Look {
        ColourOf fill;                                                         // none: transparent
        std::function<QBrush(const shell::ThemeColors&, const QRectF&)> brush; // wins over fill
        ColourOf border;                                                       // none: no border
        double borderWidth = 1;
        shell::CornerRadii radii;
        // The colour under the box, when known: translucent fills and borders are then mixed
        // over it ahead of painting (the same look, at a fraction of the painter's cost).
        ColourOf backdrop;
    };
    explicit ThemedBox(Look look, QWidget* parent = nullptr);
    // The label's text colour follows the theme.
    void tint(QWidget* widget, ColourOf colour);
    // The whole box reacts to a click (pointing-hand cursor).
    void setOnTap(std::function<void()> onTap);
    void setLook(Look look);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Look look_;
    std::vector<std::pair<QWidget*, ColourOf>> tints_;
    std::function<void()> onTap_;
};

// A round disc of `side` design pixels filled with `fill`, holding an icon in `ink`.
ThemedBox* iconDisc(const QString& icon, double side, double iconSize, ColourOf fill, ColourOf ink,
                    QWidget* parent);

class ShopButton : public QAbstractButton {
public:
    enum class Style { filled, outlined, text, gradient };
    ShopButton(const QString& label, const QString& icon, Style style, ColourOf accent,
               std::function<void()> onPressed, QWidget* parent = nullptr);
    void setGradient(QColor from, QColor to) { from_ = from, to_ = to; }
    void setDesignHeight(double height) { height_ = height; }
    void setButtonStyle(Style style) {
        style_ = style;
        update();
    }
    void setFontSize(double size) { fontSize_ = size; }
    // The colour under the button, when it is known: translucent shades are then mixed over
    // it ahead of painting. The look is the same, and the painter fills a translucent shape
    // on several threads at a cost far above an opaque one. The button then fills its corners
    // with it too and counts as opaque, so a new label repaints the button alone rather than
    // everything under it.
    void setBackdrop(ColourOf backdrop);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    Style style_;
    ColourOf accent_;
    ColourOf backdrop_;
    QColor from_, to_;
    double height_ = 44;
    double fontSize_ = 14;
};

} // namespace corvalin::shop
