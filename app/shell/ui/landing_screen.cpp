#include "shell/ui/landing_screen.h"

#include "backend/cache_store.h"
#include "shell/app_providers.h"
#include "shell/landing_provider_services.h"
#include "shell/router.h"
#include "shell/startup_trace.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/app_root.h"
#include "shell/ui/fade_veil.h"
#include "shell/ui/landing_check_panel.h"
#include "shell/ui/loading_scene.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/theme.h"
#include "texts/localization_scope.h"

#include <engine/allocator.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvalin::shell {
namespace {

constexpr int kFadeMs = 420;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The cache store the root made at its first build. Unlike `findCacheStore`, which goes through
// the innermost scope first, this makes no provider: the ApiProvider is made when the stages
// first look it up, after the first frame, so its making does not hold that frame back.
backend::CacheStore* builtCacheStore(const QObject* place) {
    AppProviders* layer = findAppProviders(place);
    return layer != nullptr
               ? qobject_cast<backend::CacheStore*>(layer->existing(AppObjectKind::cacheStore))
               : nullptr;
}

} // namespace

LandingScreen::LandingScreen(QWidget* parent) : LandingScreen(Options{}, parent) {}

LandingScreen::LandingScreen(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("landing-screen"));
    if (!options_.services)
        options_.services = providerLandingServices;
    if (options_.timers == nullptr)
        options_.timers = &platform::systemTimers();

    updateResponsiveMetrics(this);
    panel_ = new LandingCheckPanel();
    scene_ = new LoadingScene(panel_, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scene_);
    veil_ = new FadeVeil(this);

    fadeOut_ = new QVariantAnimation(this);
    fadeOut_->setDuration(kFadeMs);
    fadeOut_->setStartValue(0.0);
    fadeOut_->setEndValue(1.0);
    connect(fadeOut_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fade_ = value.toDouble();
        veil_->setStrength(fade_);
    });
    connect(fadeOut_, &QVariantAnimation::finished, this, &LandingScreen::enterDashboard);
    refreshTexts();
}

LandingScreen::~LandingScreen() {
    // The landing shows once per run: what it freed goes back to the system, not to a heap kept
    // for reuse (see `engine::keepLargeBlocksForReuse`).
    QTimer::singleShot(0, qApp, [] { engine::returnFreeMemory(); });
}

void LandingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scene_->refreshColors();
    refreshTexts();
    refreshVersion();
    if (firstFrameAsked_)
        return;
    firstFrameAsked_ = true;
    // Follows the cache store's changes for the version label.
    if (backend::CacheStore* store = builtCacheStore(this))
        connect(store, &backend::CacheStore::changed, this, &LandingScreen::refreshVersion);
    if (Theme* theme = findTheme(this))
        connect(theme, &Theme::changed, scene_, &LoadingScene::refreshColors);
    if (!options_.runStages)
        return;
    runAfterNextFrame(this, [self = QPointer<LandingScreen>(this)] {
        if (self)
            self->afterFirstFrame();
    });
}

void LandingScreen::afterFirstFrame() {
    markStartup(startup_stage::kLandingFirstFrame);
    progress_ =
        new LandingProgress(options_.services(this), *options_.timers, options_.waits, this);
    connect(progress_, &LandingProgress::checkDone, this,
            [this](LandingCheckId id) { showCheckDone(id); });
    connect(progress_, &LandingProgress::dashboardEntryDue, this, [this] {
        fadeOut_->stop();
        if (!animationsEnabled()) {
            fadeOut_->setCurrentTime(kFadeMs);
            fade_ = 1;
            veil_->setStrength(fade_);
            enterDashboard();
            return;
        }
        fadeOut_->start();
    });
    progress_->start();
}

void LandingScreen::enterDashboard() {
    // Faded out, the scene shows no more: its pictures go before the next page is built.
    scene_->releasePictures();
    // Only while the landing is the page shown: once the router has left "/", a landing that
    // is still on its way out moves nobody.
    Router* router = findRouter(this);
    if (router == nullptr || router->location().path != kFirstLocation)
        return;
    router->go("/dashboard");
}

void LandingScreen::showCheckDone(LandingCheckId id, bool animate) {
    panel_->badge(id)->setDone(animate);
}

void LandingScreen::resizeEvent(QResizeEvent* event) {
    updateResponsiveMetrics(this);
    QWidget::resizeEvent(event);
    panel_->refresh();
}

void LandingScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refreshTexts();
}

void LandingScreen::refreshTexts() {
    const texts::AppLocalizations* texts = texts::appTexts(this);
    const QString title = texts != nullptr ? qs(texts->appName()) : QStringLiteral("Corvalin");
    const QString slogan = texts != nullptr ? qs(texts->brandSlogan()) : QString();
    scene_->card().setTexts(title, slogan);
}

void LandingScreen::refreshVersion() {
    const backend::CacheStore* store = builtCacheStore(this);
    scene_->card().setVersionLabel(store != nullptr ? qs(store->appVersionLabel()) : QString());
}

} // namespace corvalin::shell
