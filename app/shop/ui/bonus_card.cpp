#include "shop/ui/bonus_card.h"

#include "shell/responsive_metrics.h"
#include "shop/shop_card_rules.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;
using shell::withOpacity;

QString kindIcon(BonusKind kind) {
    switch (kind) {
    case BonusKind::welcome:
        return "spa";
    case BonusKind::share:
        return "share";
    case BonusKind::other:
        break;
    }
    return "local_florist";
}

struct StateLook {
    double chipOpacity, fillOpacity, borderOpacity, contentOpacity;
};

StateLook stateLook(BonusState state) {
    switch (state) {
    case BonusState::available:
        return {1.0, 0.15, 0.5, 1.0};
    case BonusState::claimed:
        return {0.7, 0.08, 0.3, 0.7};
    case BonusState::locked:
        break;
    }
    return {0.5, 0.06, 0.2, 0.5};
}

// The chip in the card's top corner: a small white icon and a bold white label.
QWidget* chip(const QString& icon, const QString& label, QColor colour, QWidget* parent) {
    auto* box = new ThemedBox({[colour](const ThemeColors&) { return colour; },
                               {},
                               {},
                               1,
                               {0, shell::scaleLength(15), 0, shell::scaleLength(8)}},
                              parent);
    box->setObjectName("bonus-chip");
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(px(shell::scaleLength(10)), px(shell::scaleLength(4)),
                            px(shell::scaleLength(12)), px(shell::scaleLength(4)));
    row->setSpacing(px(shell::scaleLength(4)));
    auto* glyph = iconLabel(icon, box, 14);
    auto* text = plainLabel(label, box, 11, 700);
    text->setObjectName("bonus-chip-label");
    box->tint(glyph, [](const ThemeColors&) { return QColor(Qt::white); });
    box->tint(text, [](const ThemeColors&) { return QColor(Qt::white); });
    row->addWidget(glyph);
    row->addWidget(text);
    return box;
}

} // namespace

QWidget* makeBonusCard(const Json& offer, bool signedIn, std::function<void()> onTap,
                       QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const BonusCardModel model = bonusCardModel(texts, offer);
    const QColor accent = argb(model.accent);
    const StateLook state = signedIn ? stateLook(model.state) : StateLook{1.0, 0.15, 0.54, 1.0};
    const bool share = model.kind == BonusKind::share;
    const bool reacts = !signedIn || model.state == BonusState::available;

    const double r = shell::scaleLength(16);
    ThemedBox::Look look;
    const double startOpacity = state.fillOpacity;
    const double endOpacity = signedIn ? startOpacity * 0.3 : 0.05;
    look.brush = [accent, startOpacity, endOpacity](const ThemeColors& c, const QRectF& box) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, shell::blendOver(accent, startOpacity, c.surface));
        gradient.setColorAt(1, shell::blendOver(accent, endOpacity, c.surface));
        return QBrush(gradient);
    };
    const double borderOpacity = state.borderOpacity;
    look.border = [accent, borderOpacity](const ThemeColors& c) {
        return withOpacity(shell::mixColors(accent, c.secondary, 0.38), borderOpacity);
    };
    look.borderWidth = shell::scaleLength(1.25);
    look.radii = {r, 0.72 * r, r, 0.72 * r};
    auto* card = new ThemedBox(look, parent);
    card->setObjectName(QString::fromStdString("bonus-card-" + model.name));
    card->setProperty("bonusState", int(model.state));
    if (reacts)
        card->setOnTap(onTap);

    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QString chipIcon, chipText;
    if (!signedIn) {
        chipIcon = model.kind == BonusKind::welcome ? "auto_awesome" : "share";
        chipText =
            model.kind == BonusKind::welcome ? qs(texts.instantOnSignup()) : qs(texts.share());
    } else if (model.state == BonusState::available) {
        chipIcon = share ? "share" : "redeem";
        chipText = share ? qs(texts.share()) : qs(texts.claimNow());
    } else if (model.state == BonusState::claimed) {
        chipIcon = "check_circle";
        chipText = qs(texts.claimed());
    } else {
        chipIcon = "lock";
        chipText = qs(texts.notAvailable());
    }
    outer->addWidget(chip(chipIcon, chipText, withOpacity(accent, state.chipOpacity), card), 0,
                     Qt::AlignTrailing);

    auto* body = new QVBoxLayout();
    const int pad = px(shell::scaleLength(14));
    body->setContentsMargins(pad, 0, pad, pad);
    body->setSpacing(px(shell::scaleLength(10)));
    auto* row = new QHBoxLayout();
    row->setSpacing(px(shell::scaleLength(12)));

    const int circleSide = px(shell::scaleLength(48));
    auto* circle =
        new ThemedBox({[accent](const ThemeColors&) { return withOpacity(accent, 0.2); },
                       {},
                       {},
                       1,
                       {circleSide / 2.0, circleSide / 2.0, circleSide / 2.0, circleSide / 2.0}},
                      card);
    circle->setFixedSize(circleSide, circleSide);
    if (!signedIn || model.state == BonusState::available) {
        auto* shadow = new QGraphicsDropShadowEffect(circle);
        shadow->setColor(withOpacity(accent, 0.3));
        shadow->setOffset(0, 2);
        shadow->setBlurRadius(8);
        circle->setGraphicsEffect(shadow);
    }
    auto* circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    const QString icon =
        signedIn && model.state == BonusState::claimed ? "check_circle" : kindIcon(model.kind);
    auto* glyph = iconLabel(icon, circle, 24);
    const double contentOpacity = state.contentOpacity;
    circle->tint(glyph, [accent, contentOpacity](const ThemeColors&) {
        return withOpacity(accent, contentOpacity);
    });
    circleLayout->addWidget(glyph);
    row->addWidget(circle);

    auto* words = new QVBoxLayout();
    words->setSpacing(px(shell::scaleLength(6)));
    auto* title = plainLabel(QString::fromStdString(model.title), card, 15, 700);
    title->setObjectName("bonus-title");
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    card->tint(title, [contentOpacity](const ThemeColors& c) {
        return withOpacity(c.onSurface, contentOpacity);
    });
    words->addWidget(title);
    auto* pill = new ThemedBox({[accent](const ThemeColors&) { return withOpacity(accent, 0.15); },
                                {},
                                {},
                                1,
                                {shell::scaleLength(10), shell::scaleLength(10),
                                 shell::scaleLength(10), shell::scaleLength(10)}},
                               card);
    auto* pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(px(shell::scaleLength(8)), px(shell::scaleLength(2)),
                                   px(shell::scaleLength(8)), px(shell::scaleLength(2)));
    auto* pillText = plainLabel(QString::fromStdString(model.pill), pill, 12, 700);
    pillText->setObjectName("bonus-pill");
    pill->tint(pillText, [accent, contentOpacity](const ThemeColors&) {
        return withOpacity(accent, contentOpacity);
    });
    pillLayout->addWidget(pillText);
    words->addWidget(pill, 0, Qt::AlignLeading);
    row->addLayout(words, 1);
    if (signedIn && model.state == BonusState::available) {
        auto* go = iconLabel(share ? "share" : "arrow_forward", card, 20);
        card->tint(go, [accent](const ThemeColors&) { return accent; });
        row->addWidget(go);
    }
    body->addLayout(row);

    if (!signedIn) {
        auto* description = plainLabel(
            qs(share ? texts.signUpShareClaimBonus() : texts.signUpNowGetBonus()), card, 13);
        description->setWordWrap(true);
        card->tint(description, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.7); });
        body->addWidget(description);
        auto* bar =
            new ShopButton(qs(texts.getStartedFree()), share ? "share" : "arrow_circle_right",
                           ShopButton::Style::gradient, {}, onTap, card);
        bar->setObjectName("bonus-get-started");
        bar->setGradient(accent, accent);
        body->addWidget(bar);
    }
    outer->addLayout(body);
    return card;
}

} // namespace corvalin::shop
