/*
 * Sets up the widget tree that referral widgets look up their surroundings in, with the scripted
 * services in place of the real API provider. SetUp hangs the provider layer, the localization
 * scope and the router under one host window, which owns them. Tests change the scripted services
 * through a raw pointer and read the results back through message() and labelText().
 */
#pragma once

// A host window with a provider layer whose ApiProvider is a scripted referral services
// object, the English texts, a router and virtual time: what the referral screen and the
// share sheet tests open their parts in.

#include "community/scripted_referral_services.h"
#include "platform/settings.h"
#include "platform/timers.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/root_navigator_key.h"
#include "test_helpers.h"
#include "texts/localization_scope.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace corvalin::community {

class ReferralFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedReferralServices::fillSample(*services);
        host.resize(1280, 900);
        shell::AppProviders::Factories factories;
        factories.createApiProvider = [this](shell::AppProviders&) {
            // Ownership moves to the provider layer, but the object stays where it is, so the raw
            // services pointer remains usable. The factory can supply the object only once.
            return shell::ProvidedObject{std::move(ownedServices), {}};
        };
        new shell::AppProviders(std::move(factories), &host);
        auto* scope = new texts::LocalizationScope(&host);
        scope->setLocale(texts::AppLocale("en"));
        router = new shell::Router(&host);
        // The probe reads signedIn at each call, so a test can sign in or out after the set-up.
        router->setSessionProbe([this] { return std::optional<bool>(services->signedIn); });
        shell::RootNavigatorKey::set(&host);
        platform::AppSettings settings = platform::builtInSettings();
        // Only the domain differs from the built-in settings. They apply beyond this fixture,
        // which is why TearDown puts the built-in ones back.
        settings.serviceDomain = "corvalin.test";
        platform::setAppSettingsForTesting(settings);
    }
    void TearDown() override { platform::setAppSettingsForTesting(platform::builtInSettings()); }

    std::optional<std::string> message() {
        const auto& current = shell::KwtMessenger::of(&host).board().current();
        return current ? std::optional(current->text) : std::nullopt;
    }
    QString labelText(QObject* root, const char* key) {
        // A missing label yields a text with its key, so a comparison fails with a readable
        // message instead of dereferencing null.
        auto* label = testing_support::findByName<QLabel>(root, key);
        return label != nullptr ? label->text() : QString("<missing %1>").arg(key);
    }

    platform::ManualTimers timers;
    std::unique_ptr<ScriptedReferralServices> ownedServices =
        std::make_unique<ScriptedReferralServices>();
    // Must be declared after ownedServices, from which it is initialised.
    ScriptedReferralServices* services = ownedServices.get();
    // Declared after the timers and the services, so the window and its children are destroyed
    // first, while those members still exist.
    QWidget host;
    shell::Router* router = nullptr;
};

} // namespace corvalin::community
