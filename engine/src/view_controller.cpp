#include "engine/engine.h"

#include "app_library.h"
#include "engine_impl.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace engine {

namespace {

void runEntry(CorvalinAppEntry entry, AppContext* context) {
    try {
        entry(context);
        return;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[engine] the app's entry failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[engine] the app's entry failed\n");
    }
    // An app that failed to start has nothing to show: end the program as a failed start.
    QCoreApplication::exit(1);
}

} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // The view (and with it the app's root) goes first, wherever it was put; then the engine.
    delete view_.data();
    engine_.reset();
}

std::unique_ptr<ViewController> ViewController::create(int width, int height,
                                                       const EngineProject& project) {
    std::unique_ptr<ViewController> controller(new ViewController());
    const auto dataFolder = resolveAgainstProgram(project.dataFolder);
    const std::string entrySymbol =
        project.entryPoint.empty() ? std::string(CORVALIN_APP_ENTRY_SYMBOL) : project.entryPoint;
    auto loaded = detail::loadAppEntry(dataFolder / "app.so", entrySymbol);
    if (auto* reason = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "[engine] cannot start: %s\n", reason->c_str());
        return controller;
    }
    const CorvalinAppEntry entry = std::get<CorvalinAppEntry>(loaded);

    std::unique_ptr<Engine> engine(new Engine());
    auto* view = new View(*engine); // owned by the controller, see ~ViewController
    view->resize(width, height);
    engine->impl_->view = view;
    engine->impl_->appContext = std::make_unique<detail::AppContextImpl>(
        *engine, engine->impl_->messengers.appEnd(), project.entryArguments, dataFolder / "assets");

    AppContext* context = engine->impl_->appContext.get();
    QMetaObject::invokeMethod(
        engine.get(), [entry, context] { runEntry(entry, context); }, Qt::QueuedConnection);

    controller->engine_ = std::move(engine);
    controller->view_ = view;
    return controller;
}

Engine* ViewController::engine() const {
    return engine_.get();
}

View* ViewController::view() const {
    return view_.data();
}

} // namespace engine
