/*
 * Maps route paths to functions that build their pages. A lookup only hands back the factory; the
 * page itself is created when the caller runs it with a location, so each run gives a new widget
 * that the caller owns. Paths missing from the table yield an empty factory, and a separate
 * function builds the page for unknown paths.
 */
#include "shell/ui/route_pages.h"

#include "account/ui/account_screen.h"
#include "account/ui/devices_screen.h"
#include "account/ui/login_screen.h"
#include "account/ui/orders_screen.h"
#include "account/ui/profile_screen.h"
#include "account/ui/register_screen.h"
#include "community/ui/notices_screen.h"
#include "community/ui/referral_screen.h"
#include "community/ui/support_screen.h"
#include "connection/ui/dashboard_screen.h"
#include "shell/ui/landing_screen.h"
#include "shell/ui/placeholder_page.h"
#include "shop/ui/shop_screen.h"
#include "shop/ui/wallet_screen.h"

#include <map>
#include <string>

namespace corvalin::shell {
namespace {

// The one table of pages, by path; page arguments come from the location
// (`location.flag("from", "purchase")`).
const std::map<std::string_view, PageFactory>& pageTable() {
    // Built on the first call and kept for the life of the process. The keys are views of string
    // literals, so they stay valid; a key made from a temporary string would dangle.
    static const std::map<std::string_view, PageFactory> table{
        {"/", [](const Location&) { return std::make_unique<LandingScreen>(); }},
        {"/login", [](const Location&) { return std::make_unique<account::LoginScreen>(); }},
        {"/register",
         [](const Location& location) {
             // The flag is read once, while the page is being constructed.
             return std::make_unique<account::RegisterScreen>(location.flag("from", "purchase"));
         }},
        {"/wallet", [](const Location&) { return std::make_unique<shop::WalletScreen>(); }},
        {"/order", [](const Location&) { return std::make_unique<account::OrdersScreen>(); }},
        {"/device", [](const Location&) { return std::make_unique<account::DevicesScreen>(); }},
        {"/referral",
         [](const Location&) { return std::make_unique<community::ReferralScreen>(); }},
        {"/notices", [](const Location&) { return std::make_unique<community::NoticesScreen>(); }},
        {"/support", [](const Location&) { return std::make_unique<community::SupportScreen>(); }},
        {"/user", [](const Location&) { return std::make_unique<account::AccountScreen>(); }},
        {"/dashboard",
         [](const Location&) { return std::make_unique<connection::DashboardScreen>(); }},
        {"/shop", [](const Location&) { return std::make_unique<shop::ShopScreen>(); }},
        {"/profile",
         [](const Location& location) -> std::unique_ptr<QWidget> {
             return std::make_unique<account::ProfileScreen>(
                 location.flag("showLoginGuide", "true"));
         }},
    };
    return table;
}

} // namespace

// The match is exact: "/shop" is found, "/shop/" is not. Test the result before calling it,
// because calling an empty std::function throws.
PageFactory pageFactoryFor(std::string_view path) {
    const auto& table = pageTable();
    const auto found = table.find(path);
    return found == table.end() ? PageFactory() : found->second;
}

std::unique_ptr<QWidget> makeUnknownPathPage(const Location& location) {
    auto page = std::make_unique<PlaceholderPage>("Page not found", location.text());
    // The object name tells this page apart from other placeholder pages.
    page->setObjectName(QStringLiteral("unknown-path-page"));
    return page;
}

} // namespace corvalin::shell
