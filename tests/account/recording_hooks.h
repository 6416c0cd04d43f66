#pragma once

// The account flows' page side as the tests see it: messages, navigation and the code cells,
// recorded.

#include "account/account_screen_hooks.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RecordingHooks final : corvalin::account::AccountScreenHooks {
    struct Message {
        std::string kind;
        std::string text;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages;
    std::vector<std::string> locations;
    std::vector<std::optional<bool>> pops;
    bool poppable = false;
    std::string cells;
    int clears = 0;
    int focuses = 0;
    int forwards = 0;
    std::function<void()> pendingBackward;

    void showError(const std::string& text) override { messages.push_back({"error", text}); }
    void showSuccess(const std::string& text) override { messages.push_back({"success", text}); }
    void showInfo(const std::string& text) override { messages.push_back({"info", text}); }
    void go(std::string_view location) override { locations.emplace_back(location); }
    bool canPop() const override { return poppable; }
    void pop(std::optional<bool> result) override { pops.push_back(result); }
    std::string code() const override { return cells; }
    void clearCode() override {
        cells.clear();
        ++clears;
    }
    void focusCode() override { ++focuses; }
    void playForward() override { ++forwards; }
    void playBackward(std::function<void()> done) override { pendingBackward = std::move(done); }
    // The backward transition reaches its start.
    void finishBackward() {
        if (auto done = std::exchange(pendingBackward, nullptr))
            done();
    }
};
