#pragma once

// Pull-to-refresh around a scrolling view: the user pulls the content down from its top, an
// indicator opens above it, and releasing far enough runs the page's refresh while the
// content stays shifted. The rules live in `PullRefreshModel`; this widget feeds it pointer
// and scroll events, runs its animations and paints the indicator.

#include "shell/pull_refresh_model.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <vector>

class QAbstractScrollArea;
class QVariantAnimation;

namespace corvalin::shell {

class PullToRefresh : public QWidget {
public:
    // `logo`: the app's own indicator (the logo with a glow and a short text) in a strip that
    // opens above the shifted content. `progressArc`: the standard indicator of the main
    // pages, a small disc with a progress arc (displacement 40, stroke 2.5) over the content.
    enum class Indicator { logo, progressArc };

    PullToRefresh(QAbstractScrollArea* child, std::function<QCoro::Task<>()> onRefresh,
                  QString logoAsset, Indicator indicator = Indicator::logo,
                  QWidget* parent = nullptr);
    ~PullToRefresh() override;

    const PullRefreshModel& model() const { return model_; }
    QAbstractScrollArea* child() const { return child_; }

    // The refresh run: marks refreshing, holds the offset at 100 and spins until onRefresh
    // completes or fails, then collapses. A failure reaches the awaiting caller after the
    // reset; a run started by a release is not awaited, so its failure is only logged.
    QCoro::Task<> runPullRefresh();

    // Animates the offset to `target` (at once in test mode) and runs `done` when the
    // animation finished, unless the widget is gone.
    void animatePullOffset(double target, std::function<void()> done = {});

    // Shows the indicator as it looks at that offset mid-pull (the gallery and benchmarks).
    void showPullAt(double offset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PullIndicatorOverlay;
    void setOffset(double offset);
    void placeChild();
    void startRunFromRelease();
    void finishAnimations();
    void resetAfterRefresh(std::function<void()> done);

    PullRefreshModel model_;
    QAbstractScrollArea* child_;
    std::function<QCoro::Task<>()> onRefresh_;
    QString logoAsset_;
    Indicator indicator_;
    QWidget* overlay_ = nullptr;
    QVariantAnimation* offsetAnimation_ = nullptr;
    QVariantAnimation* spinAnimation_ = nullptr;
    double animationStart_ = 0;
    double animationTarget_ = 0;
    std::vector<std::function<void()>> animationDone_;
};

} // namespace corvalin::shell
