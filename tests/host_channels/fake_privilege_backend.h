#pragma once

#include "platform/privilege_backend.h"

#include <atomic>
#include <functional>

// A privilege backend whose answers the test sets; counts how often it was asked.
class FakePrivilegeBackend : public corvalin::host::platform::PrivilegeBackend {
public:
    struct State {
        std::atomic<bool> admin = false;
        std::atomic<bool> promptAvailable = true;
        std::atomic<int> adminQueries = 0;
        std::atomic<int> promptQueries = 0;
        // Runs inside every administrator query (set before the first one), e.g. to hold it.
        std::function<void()> duringAdminQuery;
    };

    explicit FakePrivilegeBackend(State& state) : state_(state) {}

    bool hasAdministratorRights() override {
        ++state_.adminQueries;
        if (state_.duringAdminQuery)
            state_.duringAdminQuery();
        return state_.admin;
    }
    bool elevationPromptAvailable() override {
        ++state_.promptQueries;
        return state_.promptAvailable;
    }

private:
    State& state_;
};
