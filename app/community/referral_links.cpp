#include "community/referral_links.h"

#include "backend/path_segment.h"
#include "platform/ascii_text.h"
#include "platform/settings.h"
#include "texts/app_localizations.h"

#include <QUrl>

#include <vector>

namespace corvalin::community {
namespace {

std::string domainTextOf(const Json& entry) {
    if (entry.is_string())
        return platform::trimmed(entry.get<std::string>());
    if (entry.is_object()) {
        const auto found = entry.find("domain");
        if (found != entry.end() && found->is_string())
            return platform::trimmed(found->get<std::string>());
    }
    return {};
}

std::string qtText(const QString& text) {
    return text.toStdString();
}

// A host as it may stand in a link: characters a host name cannot hold are percent-encoded,
// so a domain entry like "a.test@b.test" can never turn into user information.
std::string encodedHost(std::string_view host) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : host) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                          ch == '.' || ch == '-' || ch == '_' || ch == '~' || ch == ':' ||
                          ch == '[' || ch == ']';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace

bool isUsableReferralCode(std::string_view code) {
    return !code.empty() && code != kLoadingCodePlaceholder;
}

std::optional<std::string> firstReferralDomain(const Json& domains) {
    if (!domains.is_array())
        return std::nullopt;
    for (const Json& entry : domains) {
        std::string text = domainTextOf(entry);
        if (!text.empty())
            return text;
    }
    return std::nullopt;
}

std::string productWebAddress() {
    const auto& domain = platform::appSettings().serviceDomain;
    if (!domain || platform::trimmed(*domain).empty())
        return {};
    const std::string host = platform::trimmed(*domain);
    if (host.starts_with("https://") || host.starts_with("http://"))
        return host;
    return "https://" + host;
}

std::string buildReferralWebLink(std::string_view code, std::string_view webAddress) {
    const QUrl address(
        QString::fromUtf8(webAddress.data(), static_cast<qsizetype>(webAddress.size())));
    if (webAddress.empty() || !address.isValid() || address.host().isEmpty())
        return {};
    std::vector<std::string> segments;
    for (const QString& segment : address.path(QUrl::FullyDecoded).split('/')) {
        if (!segment.isEmpty())
            segments.push_back(qtText(segment));
    }
    if (isUsableReferralCode(code)) {
        segments.emplace_back("r");
        segments.emplace_back(code);
    }
    std::string link = qtText(address.scheme()) + "://";
    if (!address.userInfo().isEmpty())
        link += qtText(address.userInfo(QUrl::FullyEncoded)) + "@";
    link += qtText(address.host(QUrl::FullyEncoded));
    if (address.port() != -1)
        link += ":" + std::to_string(address.port());
    for (const std::string& segment : segments)
        link += "/" + backend::encodePathSegment(segment);
    if (address.hasQuery() && !address.query().isEmpty())
        link += "?" + qtText(address.query(QUrl::FullyEncoded));
    return link;
}

std::string buildReferralPromoLink(std::string_view code, std::string_view domain) {
    std::string host = platform::asciiLower(domain);
    if (host.starts_with("https://"))
        host.erase(0, 8);
    else if (host.starts_with("http://"))
        host.erase(0, 7);
    const auto cut = host.find_first_of("/?#");
    if (cut != std::string::npos)
        host.erase(cut);
    if (host.empty() || !isUsableReferralCode(code))
        return {};
    return "https://" + encodedHost(host) + "/01090712/" + backend::encodePathSegment(code);
}

std::string referralPosterLink(std::string_view code, const Json& domains,
                               std::string_view webAddress) {
    if (isUsableReferralCode(code)) {
        if (const auto domain = firstReferralDomain(domains)) {
            std::string promo = buildReferralPromoLink(code, *domain);
            if (!promo.empty())
                return promo;
        }
    }
    return buildReferralWebLink(code, webAddress);
}

ReferralShareLinks buildReferralShareLinks(std::string_view code, const Json& domains,
                                           std::string_view webAddress) {
    ReferralShareLinks links;
    links.code = std::string(code);
    if (const auto domain = firstReferralDomain(domains))
        links.promoLink = buildReferralPromoLink(code, *domain);
    links.webLink = buildReferralWebLink(code, webAddress);
    return links;
}

const std::string& preferredShareLink(const ReferralShareLinks& links) {
    return links.promoLink.empty() ? links.webLink : links.promoLink;
}

std::string buildShareMessage(const texts::AppLocalizations& texts,
                              const ReferralShareLinks& links) {
    if (!links.promoLink.empty() && !links.webLink.empty())
        return texts.shareTextWithDownload(links.code, links.promoLink, links.webLink);
    // Without a product web host the short link is the one address there is.
    return texts.shareTextWebsiteOnly(links.code, preferredShareLink(links));
}

std::string referralShareText(const texts::AppLocalizations& texts, std::string_view code,
                              std::string_view link) {
    std::string text(texts.referralCode());
    text += ' ';
    text += code;
    text += '\n';
    text += link;
    return text;
}

std::string normalizeCodeText(const Json& value) {
    if (value.is_null())
        return {};
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text == kLoadingCodePlaceholder ? std::string() : text;
    }
    return value.dump();
}

double referralRewardDays(const Json& bonuses) {
    if (!bonuses.is_array())
        return 1;
    for (const Json& offer : bonuses) {
        if (!offer.is_object() || offer.value("name", Json()) != "refer_bonus")
            continue;
        const auto days = offer.find("days");
        if (days != offer.end() && days->is_number())
            return days->get<double>();
        return 1;
    }
    return 1;
}

std::string fileSafeCode(std::string_view code) {
    std::string out;
    for (const char ch : code) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || ch == '_' || ch == '-')
            out += ch;
    }
    return out;
}

std::string referralImageFileName(std::string_view code) {
    return "corvalin_referral_" + fileSafeCode(code) + ".png";
}

std::string referralGalleryName(std::string_view code, std::int64_t millisecondsSinceEpoch) {
    return "corvalin_referral_" + fileSafeCode(code) + "_" + std::to_string(millisecondsSinceEpoch);
}

} // namespace corvalin::community
