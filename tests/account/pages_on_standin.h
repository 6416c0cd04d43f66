#pragma once

// The account pages' window against the running stand-in: the real service and provider in
// the window's provider layer, a router, and the environment each page runs on.

#include "../api/service_on_standin.h"

#include "account/account_screen_hooks.h"
#include "api/api_provider.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/tap_debouncer.h"

#include <QVBoxLayout>
#include <QWidget>

namespace account_tests {

class PagesOnStandin : public api_tests::ServiceOnStandin {
protected:
    // The stand-in tells devices apart by serial: each suite passes its own.
    void startPages(const std::string& deviceSerial) {
        startService(deviceSerial);
        if (HasFatalFailure())
            return;
        corvalin::shell::AppProviders::Factories factories;
        factories.createApiProvider = [this](corvalin::shell::AppProviders&) {
            auto made = makeProvider();
            provider = made.get();
            return corvalin::shell::ProvidedObject{std::move(made), {}};
        };
        new corvalin::shell::AppProviders(std::move(factories), &window);
        router = new corvalin::shell::Router(&window);
        new QVBoxLayout(&window);
        window.resize(420, 900);
        window.show();
    }

    // Each page gets a tap table of its own, so taps of one page never wait for another's.
    corvalin::account::AccountEnvironment env() {
        taps = std::make_unique<corvalin::shell::TapDebouncer>(corvalin::platform::systemTimers());
        return corvalin::account::AccountEnvironment::forPlace(&window).withClock(
            corvalin::platform::systemTimers(), *taps);
    }

    corvalin::api::ApiProvider* provider = nullptr;
    QWidget window;
    corvalin::shell::Router* router = nullptr;
    std::unique_ptr<corvalin::shell::TapDebouncer> taps;
};

} // namespace account_tests
