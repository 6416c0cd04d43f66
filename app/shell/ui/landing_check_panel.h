#pragma once

// The landing's status panel: the four readiness checks as circles on a dark plate, each
// moving from "waiting" to "ready" over 220 ms.

#include "shell/landing_checks.h"

#include <QWidget>

#include <array>

class QVariantAnimation;

namespace corvalin::shell {

// One check: a circle around its icon, key "landing-check-<id>". Its accessible name is its
// label and its accessible description "ready" or "waiting".
class LandingCheckBadge : public QWidget {
    Q_OBJECT

public:
    explicit LandingCheckBadge(const LandingCheck& check, QWidget* parent = nullptr);

    LandingCheckId id() const { return id_; }
    bool isDone() const { return done_; }
    // Moves to done (animated unless animations are off); a done check stays done.
    void setDone(bool animate);
    void setLabel(const QString& label);
    // 0 while waiting, 1 when done; in between during the change.
    double readiness() const { return readiness_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LandingCheckId id_;
    QString icon_;
    bool done_ = false;
    double readiness_ = 0;
    QVariantAnimation* change_ = nullptr;
};

// The wrapping, centred row of the four checks on the status plate (key "landing-icon-status").
class LandingCheckPanel : public QWidget {
    Q_OBJECT

public:
    explicit LandingCheckPanel(QWidget* parent = nullptr);

    LandingCheckBadge* badge(LandingCheckId id) const {
        return badges_[static_cast<std::size_t>(id)];
    }
    // Sizes from the responsive metrics and labels from the app texts, read again.
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Metrics {
        int circle;
        int gap;
        int lineGap;
        int padLeft;
        int padRight;
        int padTop;
        int padBottom;
        int margin; // left and right, outside the plate
        double radius;
    };
    Metrics metrics() const;
    // How many checks fit on one line of a panel `width` wide.
    int perLine(int width) const;
    void placeBadges();

    std::array<LandingCheckBadge*, 4> badges_{};
};

} // namespace corvalin::shell
