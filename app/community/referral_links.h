#pragma once

// The two forms of a referral link (the web link on the product's web address and the short
// link on a referral domain the service names), the texts that carry them and the names of
// the images made from the share card. Pure functions, so every rule is tested on its own.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::community {

// The provider's text for a code that is still loading.
inline constexpr std::string_view kLoadingCodePlaceholder = "...";

// A code the links can carry: not empty and not the loading placeholder.
bool isUsableReferralCode(std::string_view code);

// The first entry that yields a domain text: a text trimmed of white space, or a map's text
// "domain" trimmed; any other entry counts as empty. None when no entry yields one.
std::optional<std::string> firstReferralDomain(const Json& domains);

// The product's web address ("https://" and the service domain setting), or the empty text
// when the setting is absent.
std::string productWebAddress();

// The web address with the path segments "r" and the code appended (each percent-encoded as
// a path segment); the bare address for a code that is not usable. User information, port
// and query of the address are kept, a fragment is not. Empty for an empty address.
std::string buildReferralWebLink(std::string_view code, std::string_view webAddress);

// "https://<domain>/01090712/<code>" with the domain lower-cased and cut to its host (no
// scheme, nothing from the first "/", "?" or "#"); "" when that leaves nothing or the code is
// not usable.
std::string buildReferralPromoLink(std::string_view code, std::string_view domain);

// What the poster's QR code carries: the short link when there is one, else the web link.
std::string referralPosterLink(std::string_view code, const Json& domains,
                               std::string_view webAddress);

struct ReferralShareLinks {
    std::string code;
    std::string promoLink; // "" when there is no short link
    std::string webLink;
    bool operator==(const ReferralShareLinks&) const = default;
};

ReferralShareLinks buildReferralShareLinks(std::string_view code, const Json& domains,
                                           std::string_view webAddress);
// The short link when there is one, else the web link.
const std::string& preferredShareLink(const ReferralShareLinks& links);
// The invitation text: both links when there are both, else the one there is.
std::string buildShareMessage(const texts::AppLocalizations& texts,
                              const ReferralShareLinks& links);
// The text of a link row's share: the "Referral Code:" label, the code, a line feed, the link.
std::string referralShareText(const texts::AppLocalizations& texts, std::string_view code,
                              std::string_view link);

// A code value as the share sheet reads it: "" for null and for the loading placeholder, a
// text as it is, any other value as its JSON text.
std::string normalizeCodeText(const Json& value);

// The days the "refer_bonus" offer gives (a fraction is allowed); 1 when no offer of that
// name is a map or it names no number of days.
double referralRewardDays(const Json& bonuses);

// The code with every character other than ASCII letters, digits, "_" and "-" left out, so
// a code from the service can never name a path or an odd file.
std::string fileSafeCode(std::string_view code);
// "corvalin_referral_<code>.png": the shared image's file name.
std::string referralImageFileName(std::string_view code);
// "corvalin_referral_<code>_<milliseconds>": the gallery picture's name (no extension).
std::string referralGalleryName(std::string_view code, std::int64_t millisecondsSinceEpoch);

} // namespace corvalin::community
