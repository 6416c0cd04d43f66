#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvalin::shell {

enum class RouteTransition { fade, slide, none };

// One row of the app's route table. Pages are attached in the page table (ui/route_pages.cpp).
struct RouteSpec {
    std::string_view path;
    std::string_view name;
    RouteTransition transition;
    int durationMs;              // in and out
    bool inShell;                // framed by the navigation shell
    std::string_view redirectTo; // empty: the route shows a page of its own
};

// Every route of the app, top level, in table order.
std::span<const RouteSpec> appRoutes();
// The route of a path (without query); none for an unknown path.
const RouteSpec* findRoute(std::string_view path);

// The paths anyone may open, signed in or not.
bool isOpenPath(std::string_view path);

// The shell's pages, in navigation order (index 0, 1, 2).
std::span<const std::string_view> shellRoutes();
// The shell index of a location path: 1 when it starts with "/shop", 2 when it starts with
// "/profile", else 0 (a prefix test, so "/shopping" selects the shop too).
int shellIndexForPath(std::string_view path);

// A location text split into its path and query ("/register?from=purchase").
struct Location {
    std::string path = "/";
    std::map<std::string, std::string> query;

    static Location parse(std::string_view text);
    std::string text() const;
    // True only when the query holds the key with exactly that value.
    bool flag(std::string_view key, std::string_view expected) const;
    bool operator==(const Location&) const = default;
};

enum class GuardVerdict { allow, redirectToLogin };

// The sign-in guard. `authenticated` is the ApiProvider's answer, none when no ApiProvider
// could be found (counts as signed out).
GuardVerdict redirectGuard(std::string_view path, std::optional<bool> authenticated);

// The path a blocked navigation goes to instead.
inline constexpr std::string_view kLoginPath = "/login";
inline constexpr std::string_view kFirstLocation = "/";

} // namespace corvalin::shell
