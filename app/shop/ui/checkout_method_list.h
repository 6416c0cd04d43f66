#pragma once

// The body of the method choice: one tile per method the order allows and, for one-time
// orders, the promo section under them. Element keys: "checkout-method-<id>" per tile (its
// "selected" property tells the look), "checkout-method-list".

#include "shell/ui/theme.h"
#include "shop/payment_methods.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QVariantAnimation;
class QVBoxLayout;

namespace corvalin::shop {

class CheckoutController;
class PromoSection;

// A method's icon as a label (Material name, icon-font glyph or bold letter).
QWidget* makeMethodIcon(const MethodIcon& icon, QColor colour, double size, QWidget* parent);

class MethodTileView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected)

public:
    MethodTileView(const MethodTile& tile, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void tintIcon(const shell::ThemeColors& colors);

    QColor colour_;
    std::function<void()> onTap_;
    bool selected_ = false;
    double look_ = 0; // 0 plain .. 1 selected
    QWidget* iconBox_ = nullptr;
    QWidget* icon_ = nullptr;
    std::vector<QWidget*> brandMarks_; // keep their schemes' colours, on a plate when dark
    QWidget* mark_ = nullptr;
    QVariantAnimation* change_ = nullptr;
};

class MethodListBody : public QWidget {
public:
    MethodListBody(CheckoutController& controller, QWidget* parent = nullptr);
    void refresh();

private:
    CheckoutController& controller_;
    QVBoxLayout* tiles_ = nullptr;
    std::vector<std::string> shownIds_;
    std::vector<MethodTileView*> tileViews_;
    PromoSection* promo_ = nullptr;
};

} // namespace corvalin::shop
