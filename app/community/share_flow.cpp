#include "community/share_flow.h"

#include "community/referral_palette.h"
#include "community/referral_services.h"
#include "community/share_templates.h"
#include "platform/haptics.h"
#include "platform/share_facility.h"
#include "platform/url_launcher.h"
#include "shop/shop_loader.h"
#include "texts/app_localizations.h"

#include <QUrl>

namespace corvalin::community {
namespace {

// Texts that are the same in every language.
constexpr std::string_view kCouldNotOpen = "Could not open ";
constexpr std::string_view kNoCode = "Could not load your referral code. Please try again.";

constexpr std::array<ShareTarget, 3> kTargets{{
    {"", "", "share", kShareAccent},
    {"whatsapp", "WhatsApp", "chat", 0xFF25D366},
    {"telegram", "Telegram", "send", 0xFF0088CC},
}};

std::shared_ptr<const texts::AppLocalizations> ownCopy(const texts::AppLocalizations& texts) {
    std::shared_ptr<const texts::AppLocalizations> copy =
        texts::AppLocalizations::forTable(texts.localeName());
    if (!copy)
        copy = texts::AppLocalizations::forTable("en");
    return copy;
}

std::string userCode(const Json& user) {
    if (!user.is_object())
        return {};
    for (const char* key : {"code", "referral_code"}) {
        const auto found = user.find(key);
        if (found == user.end())
            continue;
        std::string code = normalizeCodeText(*found);
        if (!code.empty())
            return code;
    }
    return {};
}

} // namespace

const std::array<ShareTarget, 3>& shareTargets() {
    return kTargets;
}

std::string shareTargetName(const texts::AppLocalizations& texts, int target) {
    if (target <= 0 || target >= static_cast<int>(kTargets.size()))
        return std::string(texts.system());
    return std::string(kTargets[static_cast<std::size_t>(target)].name);
}

std::string shareBonusName(const Json& offer) {
    if (offer.is_object()) {
        const auto name = offer.find("name");
        if (name != offer.end() && name->is_string())
            return name->get<std::string>();
    }
    return "share_bonus";
}

QCoro::Task<std::string> loadReferralCodeForShare(QPointer<ReferralServices> services) {
    if (!services)
        co_return std::string();
    try {
        auto refresh = services->loadReferralCode();
        co_await std::move(refresh);
    } catch (const std::exception&) {
        // The refresh is a courtesy: the code held before it serves as well.
    }
    if (!services)
        co_return std::string();
    std::string code = normalizeCodeText(Json(services->referralCode()));
    if (code.empty())
        code = userCode(services->user());
    co_return code;
}

QCoro::Task<ReferralShareLinks> loadReferralShareLinks(QPointer<ReferralServices> services,
                                                       std::string code, std::string webAddress) {
    Json domains = Json::array();
    if (services) {
        try {
            auto refresh = services->loadReferralDomains();
            co_await std::move(refresh);
        } catch (const std::exception&) {
            // Without fresh domains the held ones (or none) are used.
        }
        if (services)
            domains = services->referralDomains();
    }
    if (!domains.is_array())
        domains = Json::array();
    co_return buildReferralShareLinks(code, domains, webAddress);
}

QCoro::Task<> shareToTarget(QPointer<ReferralServices> services,
                            const texts::AppLocalizations& sheetTexts, Json offer, int target,
                            ShareSheetHooks hooks, std::string webAddress) {
    const std::shared_ptr<const texts::AppLocalizations> texts = ownCopy(sheetTexts);
    const std::string bonusName = shareBonusName(offer);

    auto codeLoad = loadReferralCodeForShare(services);
    const std::string code = co_await std::move(codeLoad);
    if (!hooks.mounted())
        co_return;
    if (code.empty()) {
        hooks.closeSheet();
        hooks.showError(std::string(kNoCode));
        co_return;
    }
    auto linksLoad = loadReferralShareLinks(services, code, webAddress);
    const ReferralShareLinks links = co_await std::move(linksLoad);
    if (!hooks.mounted())
        co_return;
    const std::string link = preferredShareLink(links);
    const std::string message = buildShareMessage(*texts, links);

    hooks.closeSheet();
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    if (!services)
        co_return;

    if (target == 0) {
        bool shared = false;
        try {
            auto share = services->shareFacility().share({message, std::nullopt, {}});
            // Only a share the user carried out counts: the desktop's share facility offers
            // copy and save, so it never has to answer "unavailable" to let a share through.
            shared = co_await std::move(share) == platform::ShareResult::Success;
        } catch (const std::exception&) {
            hooks.showError(std::string(kCouldNotOpen) + std::string(texts->system()));
            co_return;
        }
        if (!shared)
            co_return;
    } else {
        if (target >= static_cast<int>(kTargets.size()))
            co_return;
        const auto entry =
            shareTargetTemplate(kTargets[static_cast<std::size_t>(target)].templateKey);
        if (!entry)
            co_return;
        const std::string url =
            fillShareTemplate(entry->urlTemplate, message, link, shareTitle(texts->appName()));
        const QUrl uri(QString::fromStdString(url), QUrl::StrictMode);
        bool opened = false;
        try {
            auto ask = services->urlLauncher().canLaunch(uri);
            const bool canOpen = co_await std::move(ask);
            if (canOpen && services) {
                auto open = platform::openExternalUrl(services->urlLauncher(), uri);
                opened = co_await std::move(open);
            }
        } catch (const std::exception&) {
            opened = false;
        }
        if (!opened) {
            hooks.showError(std::string(kCouldNotOpen) + std::string(entry->errorName));
            co_return;
        }
    }
    shop::shareBonusPending() = true;
    co_await claimShareBonus(services, texts, bonusName, hooks);
}

QCoro::Task<> claimShareBonus(QPointer<ReferralServices> services,
                              std::shared_ptr<const texts::AppLocalizations> texts,
                              std::string bonusName, ShareSheetHooks hooks) {
    bool claimed = false;
    if (services) {
        try {
            auto claim = services->claimBonus(bonusName);
            claimed = co_await std::move(claim);
        } catch (const std::exception&) {
            claimed = false;
        }
    }
    if (claimed) {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        hooks.showSuccess(std::string(texts->bonusClaimedSuccessfully()));
    } else {
        hooks.showError(std::string(texts->failedClaimBonusTryAgain()));
    }
}

} // namespace corvalin::community
