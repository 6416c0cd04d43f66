#pragma once

// Small building blocks of the referral screen's cards: fixed-colour labels, a tinted circle
// holding an icon or a short text, a rounded chip, the card frame with a themed border, a
// progress bar, and the language table and money texts the tabs share.

#include "shop/ui/shop_paint.h"

#include <QStringList>

#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::community {

using shop::ColourOf;
using shop::ThemedBox;

// The language table above the place, or the English one for a part shown alone.
const texts::AppLocalizations& referralTexts(const QObject* place);
// A UTF-8 text for a widget.
QString qtext(std::string_view text);
// A money text of integer cents.
QString moneyText(double cents);

// The theme's text colour at an opacity (0..1).
ColourOf onSurfaceAt(double opacity);

// A plain-text label that keeps one colour whatever the theme (the programme's own colours).
QLabel* fixedColourLabel(const QString& text, QColor colour, double fontSize, int weight,
                         QWidget* parent);
// A label whose colour follows the theme, inside a themed box that tints it at paint time.
QLabel* themedLabel(ThemedBox* box, const QString& text, ColourOf colour, double fontSize,
                    int weight, QWidget* parent);

// The programme's darker greens lifted towards white on the dark surface, so they stay
// readable; unchanged on the light one.
QColor readableOn(const shell::ThemeColors& colors, QColor colour);

// A circle of `diameter` filled with the colour at 10 % and the icon (Material name) or the
// short text in the colour.
QWidget* tintedCircle(const QString& content, bool isIcon, QColor colour, double diameter,
                      QWidget* parent);
// A rounded chip: the text on the fill, corner radius `radius`.
QWidget* chipLabel(const QString& text, QColor textColour, QColor fill, double radius,
                   double fontSize, QWidget* parent);

// A card of the referral tabs: the theme's surface with a border (by default the primary at
// 10 %), corner radius 16, padded 16.
ThemedBox* referralCard(QWidget* parent, ColourOf border = {}, double borderWidth = 1);

// The deep green of codes and links; on the dark surface the lighter level-4 teal, so the
// text stays readable.
QColor referralInk(const shell::ThemeColors& colors);

// Text that breaks anywhere (a link has no blanks to break at), at most `maxLines` lines, the
// last one cut with an ellipsis; its colour follows the theme.
class WrappedText : public QWidget {
public:
    WrappedText(const QString& text, const QFont& font, ColourOf colour, int maxLines,
                QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString text_;
    ColourOf colour_;
    int maxLines_;
};

// A progress bar 8 high with corner radius 4: the fraction of the bar in `bar` over `track`.
class ProgressStrip : public QWidget {
public:
    ProgressStrip(double fraction, ColourOf track, ColourOf bar, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    ColourOf track_;
    ColourOf bar_;
};

} // namespace corvalin::community
