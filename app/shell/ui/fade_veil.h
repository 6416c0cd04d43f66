#pragma once

#include <QColor>
#include <QWidget>

namespace corvalin::shell {

// Fades the widgets under it out to what shows behind them: it covers its parent and paints the
// background colour of the nearest ancestor that fills its own, at the given strength (0 shows
// nothing, 1 covers them). Over a plain background that is what lowering their opacity shows,
// without the opacity effect's off-screen copy of the whole page (some 3 MiB at window size).
class FadeVeil : public QWidget {
    Q_OBJECT

public:
    explicit FadeVeil(QWidget* parent);

    void setStrength(double strength);
    double strength() const { return strength_; }

    // The colour behind `widget`: the background of its nearest ancestor that fills it.
    static QColor colourBehind(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double strength_ = 0;
};

} // namespace corvalin::shell
