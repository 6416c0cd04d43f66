#pragma once

// The body of the method choice: one tile per method the order allows and, for one-time
// orders, the promo section under them. Element keys: "checkout-method-<id>" per tile (its
// "selected" property tells the look), "checkout-method-list".

#include "shell/ui/theme.h"
#include "shop/payment_methods.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QSpacerItem;
class QVariantAnimation;
class QVBoxLayout;

namespace corvalin::shop {

class CheckoutController;
class PromoSection;

// A method's icon as text in a font: a Material name, an icon-font glyph or a bold letter.
struct MethodIconFace {
    QFont font;
    QString text;
};
MethodIconFace methodIconFace(const MethodIcon& icon, double size, const QWidget* context);
// The icon as a label.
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
    // Where the scheme marks stand, from the leading side of their row.
    std::vector<QRectF> brandMarkRects() const;

    QColor colour_;
    std::function<void()> onTap_;
    bool selected_ = false;
    double look_ = 0; // 0 plain .. 1 selected
    // The icon, the scheme marks and the radio mark are painted by the tile in the places the
    // layout keeps for them: only the texts are labels.
    MethodIconFace icon_;
    QSpacerItem* iconSlot_ = nullptr;
    QSpacerItem* brandRow_ = nullptr; // none: the tile shows no scheme marks
    QSpacerItem* markSlot_ = nullptr;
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
