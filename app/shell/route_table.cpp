#include "shell/route_table.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace corvalin::shell {
namespace {

constexpr int kPageTransitionMs = 300;

constexpr std::array<RouteSpec, 14> kRoutes{{
    {"/", "landing", RouteTransition::fade, kPageTransitionMs, false, ""},
    {"/about", "about", RouteTransition::none, 0, false, "/dashboard"},
    {"/login", "login", RouteTransition::fade, kPageTransitionMs, false, ""},
    {"/register", "register", RouteTransition::fade, kPageTransitionMs, false, ""},
    {"/wallet", "wallet", RouteTransition::slide, kPageTransitionMs, false, ""},
    {"/order", "order", RouteTransition::slide, kPageTransitionMs, false, ""},
    {"/device", "device", RouteTransition::slide, kPageTransitionMs, false, ""},
    {"/referral", "referral", RouteTransition::slide, kPageTransitionMs, false, ""},
    {"/notices", "notices", RouteTransition::slide, kPageTransitionMs, false, ""},
    {"/support", "support", RouteTransition::slide, kPageTransitionMs, false, ""},
    {"/user", "user", RouteTransition::slide, kPageTransitionMs, false, ""},
    {"/dashboard", "dashboard", RouteTransition::none, 0, true, ""},
    {"/shop", "shop", RouteTransition::none, 0, true, ""},
    {"/profile", "profile", RouteTransition::none, 0, true, ""},
}};

constexpr std::array<std::string_view, 7> kOpenPaths{"/",          "/login", "/register", "/about",
                                                     "/dashboard", "/shop",  "/profile"};

constexpr std::array<std::string_view, 3> kShellRoutes{"/dashboard", "/shop", "/profile"};

} // namespace

std::span<const RouteSpec> appRoutes() {
    return kRoutes;
}

const RouteSpec* findRoute(std::string_view path) {
    const auto* found = std::find_if(kRoutes.begin(), kRoutes.end(),
                                     [path](const RouteSpec& route) { return route.path == path; });
    return found == kRoutes.end() ? nullptr : found;
}

bool isOpenPath(std::string_view path) {
    return std::find(kOpenPaths.begin(), kOpenPaths.end(), path) != kOpenPaths.end();
}

std::span<const std::string_view> shellRoutes() {
    return kShellRoutes;
}

int shellIndexForPath(std::string_view path) {
    if (path.starts_with("/shop")) {
        return 1;
    }
    if (path.starts_with("/profile")) {
        return 2;
    }
    return 0;
}

Location Location::parse(std::string_view text) {
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    Location location;
    const QString path = url.path(QUrl::FullyDecoded);
    location.path = path.isEmpty() ? std::string("/") : path.toStdString();
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // The first value of a repeated key wins, as a single-valued query map keeps it.
        location.query.emplace(key.toStdString(), value.toStdString());
    }
    return location;
}

std::string Location::text() const {
    if (query.empty()) {
        return path;
    }
    QUrlQuery q;
    for (const auto& [key, value] : query) {
        q.addQueryItem(QString::fromStdString(key), QString::fromStdString(value));
    }
    return path + "?" + q.toString(QUrl::FullyEncoded).toStdString();
}

bool Location::flag(std::string_view key, std::string_view expected) const {
    const auto found = query.find(std::string(key));
    return found != query.end() && found->second == expected;
}

GuardVerdict redirectGuard(std::string_view path, std::optional<bool> authenticated) {
    if (isOpenPath(path)) {
        return GuardVerdict::allow;
    }
    return authenticated.value_or(false) ? GuardVerdict::allow : GuardVerdict::redirectToLogin;
}

} // namespace corvalin::shell
