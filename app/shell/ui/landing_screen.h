#pragma once

#include "shell/landing_stages.h"

#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace corvalin::shell {

class FadeVeil;
class LandingCheckPanel;
class LoadingScene;

// The page of "/": the brand scene with the four readiness checks. After its first frame it
// marks "landing first frame" and runs the landing stages; when they are done it fades out
// over 420 ms and goes to "/dashboard" (only while it is still shown).
class LandingScreen : public QWidget {
    Q_OBJECT

public:
    // Makes the stages' services from the screen's place once it sits in the app's tree.
    using ServicesFactory = std::function<std::shared_ptr<LandingServices>(const QObject* place)>;

    struct Options {
        ServicesFactory services;           // default: the app-wide objects above the screen
        platform::Timers* timers = nullptr; // default: the process's real timers
        LandingWaits waits;
        bool runStages = true; // false shows the scene only (snapshots)
    };

    explicit LandingScreen(QWidget* parent = nullptr);
    explicit LandingScreen(Options options, QWidget* parent = nullptr);
    ~LandingScreen() override;

    // None until the first frame.
    LandingProgress* progress() const { return progress_; }
    LoadingScene& scene() const { return *scene_; }
    LandingCheckPanel& checks() const { return *panel_; }
    // The fade's value: 0 before it starts, 1 at its end.
    double fade() const { return fade_; }

    // Marks a check done (shown at once, without the progress; snapshots use it).
    void showCheckDone(LandingCheckId id, bool animate = true);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void afterFirstFrame();
    void enterDashboard();
    void refreshTexts();
    void refreshVersion();

    Options options_;
    LandingCheckPanel* panel_ = nullptr;
    LoadingScene* scene_ = nullptr;
    LandingProgress* progress_ = nullptr;
    QVariantAnimation* fadeOut_ = nullptr;
    FadeVeil* veil_ = nullptr; // the fade-out, over the scene
    double fade_ = 0;
    bool firstFrameAsked_ = false;
};

} // namespace corvalin::shell
