/*
 * Turns the service's membership and bonus Json into values the shop's cards can show.
 * membershipView picks a face by checking sign-in, then the record's presence, then its expiry,
 * and fills in title, dates and remaining time only as far as that face needs them.
 * shopBonusOffers filters and orders the offers, and bonusCardModel makes one card from each. The
 * Json helpers treat a missing key and a wrong type alike, so odd service data leads to fallback
 * texts. Nothing is stored between calls.
 */
#include "shop/shop_card_rules.h"

#include "api/catalog_records.h"
#include "api/remaining_time_text.h"
#include "api/time_text.h"
#include "shop/product_helper.h"
#include "texts/app_localizations.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

namespace corvalin::shop {
namespace {

// The language table's remaining-time messages for the record's shared text rule.
class TableRemainingTexts final : public api::RemainingTimeMessages {
public:
    // Keeps only a reference, so the language table must outlive this object.
    explicit TableRemainingTexts(const texts::AppLocalizations& texts) : texts_(texts) {}
    std::string daysRemaining(std::int64_t count) const override {
        return texts_.daysRemaining(count);
    }
    std::string hoursRemaining(std::int64_t hours) const override {
        return texts_.hoursRemaining(hours);
    }
    std::string minutesRemaining(std::int64_t minutes) const override {
        return texts_.minutesRemaining(minutes);
    }

private:
    const texts::AppLocalizations& texts_;
};

std::string lower(std::string text) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // have for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Gives no value for a number or null under the key, so callers need only one fallback.
std::optional<std::string> textAt(const Json& map, const char* key) {
    if (!map.is_object())
        return std::nullopt;
    const auto found = map.find(key);
    if (found == map.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

bool flagAt(const Json& map, const char* key) {
    if (!map.is_object())
        return false;
    const auto found = map.find(key);
    // Only a real boolean true counts; 1 or "true" reads as false.
    return found != map.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

std::string membershipStatusLabel(const texts::AppLocalizations& texts, const std::string& status) {
    const std::string key = lower(status);
    if (key == "active")
        return std::string(texts.active());
    if (key == "expired")
        return std::string(texts.expired());
    if (key == "trial")
        return std::string(texts.trial());
    // A status outside the three known ones is shown as the service wrote it, in its original
    // letter case.
    return status;
}

std::string membershipStatusIcon(const std::string& status) {
    const std::string key = lower(status);
    if (key == "active")
        return "check_circle";
    if (key == "trial")
        return "history";
    return "workspace_premium";
}

std::string statusLabelOf(const texts::AppLocalizations& texts, const Json& membership) {
    // The raw status comes first because it can be translated; status_label is used only when
    // status is missing or not text.
    auto status = textAt(membership, "status");
    if (!status)
        status = textAt(membership, "status_label");
    if (!status)
        return std::string(texts.membershipStatus());
    return membershipStatusLabel(texts, *status) + " " + std::string(texts.membership());
}

std::string formatShortDate(const api::ServiceTime& date) {
    using namespace std::chrono;
    // Drops the time of day, since a calendar date needs whole days. Day and month get no leading
    // zero: 2030-06-30 becomes "30/6/2030".
    const year_month_day day{floor<days>(date.wall)};
    return std::to_string(unsigned(day.day())) + "/" + std::to_string(unsigned(day.month())) + "/" +
           std::to_string(int(day.year()));
}

RemainingTone remainingTone(std::int64_t remainingDays) {
    // The limits are inclusive: 7 days or fewer, zero and below included, is urgent, 8 to 14 is
    // soon, and 15 is calm.
    if (remainingDays <= 7)
        return RemainingTone::urgent;
    if (remainingDays <= 14)
        return RemainingTone::soon;
    return RemainingTone::calm;
}

MembershipView membershipView(const texts::AppLocalizations& texts, bool signedIn,
                              const std::optional<Json>& membership) {
    MembershipView view;
    if (!signedIn) {
        view.face = MembershipFace::signedOut;
        return view;
    }
    // A Json null counts as no membership, the same as an empty optional.
    if (!membership || membership->is_null()) {
        view.face = MembershipFace::none;
        return view;
    }
    view.title = statusLabelOf(texts, *membership);
    api::Membership record;
    bool readable = true;
    // Asks for the expiry here only to make a bad date fail inside the try. The later expiresAt()
    // calls stand outside it and rely on this check.
    try {
        record = api::Membership::fromJson(*membership);
        (void)record.expiresAt();
    } catch (const std::exception&) {
        readable = false; // an unreadable expiry counts as expired
    }
    // The order matters: isExpired() is not called on a record that could not be read.
    if (!readable || record.isExpired()) {
        view.face = MembershipFace::expired;
        // An unreadable date is shown as raw text. If fromJson itself threw, record is still a
        // default one, so the text is that default's.
        view.dateLine =
            texts.expiredOn(readable ? formatShortDate(record.expiresAt()) : record.expiredAt);
        return view;
    }
    const bool trial = record.isActiveTrial();
    view.face = trial ? MembershipFace::trial : MembershipFace::active;
    // Taken from the face, not from the raw status, so the icon agrees with the face. The subtitle
    // still prefers the service's own status_label.
    const std::string shown = trial ? "trial" : "active";
    const auto label = textAt(*membership, "status_label");
    view.subtitle = label ? *label : membershipStatusLabel(texts, shown);
    view.statusIcon = membershipStatusIcon(shown);
    // A failure here, such as over updatedAt, which was not checked above, costs only the progress
    // value; the rest of the card is still filled.
    try {
        view.progress = api::remainingFraction(record.updatedAt, record.expiredAt);
    } catch (const std::exception&) {
        view.progress = 0;
    }
    view.dateLine = texts.expiresOn(formatShortDate(record.expiresAt()));
    // With none of the counts above zero, the remaining text and the tone keep their defaults.
    // Otherwise the tone depends on days alone, so a few hours left is urgent.
    if (record.remainingDays() > 0 || record.remainingHours() > 0 ||
        record.remainingMinutes() > 0) {
        view.remaining = api::membershipRemainingText(record, TableRemainingTexts(texts));
        view.tone = remainingTone(record.remainingDays());
    }
    return view;
}

std::vector<Json> shopBonusOffers(const Json& bonuses) {
    std::vector<Json> share, others;
    if (!bonuses.is_array())
        return share;
    for (const Json& offer : bonuses) {
        // An offer without a usable name gets an empty one and is kept among the others.
        const auto name = textAt(offer, "name").value_or("");
        if (name == "refer_bonus")
            continue;
        (name == "share_bonus" ? share : others).push_back(offer);
    }
    // Share offers lead and the rest follow, each group in the service's order; refer_bonus is
    // left out altogether.
    share.insert(share.end(), others.begin(), others.end());
    return share;
}

std::string titleCaseWords(const std::string& text) {
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::string result, word;
    // Ends a word: "first_payment" becomes "First Payment". Empty words are skipped, so repeated
    // or outer underscores add no extra spaces.
    const auto flush = [&] {
        if (word.empty())
            return;
        if (!result.empty())
            result += ' ';
        result += char(std::toupper(static_cast<unsigned char>(word[0])));
        for (std::size_t i = 1; i < word.size(); ++i)
            result += char(std::tolower(static_cast<unsigned char>(word[i])));
        word.clear();
    };
    for (const char c : spaced) {
        if (c == ' ')
            flush();
        else
            word += c;
    }
    // The last word has no space after it to end it, so it would be lost without this call.
    flush();
    return result;
}

std::string bonusTitle(const texts::AppLocalizations& texts, const std::string& name) {
    if (name == "welcome_bonus")
        return std::string(texts.dailyBonus());
    if (name == "share_bonus")
        return std::string(texts.shareBonus());
    return titleCaseWords(name);
}

std::string bonusDurationText(const texts::AppLocalizations& texts, double days) {
    // NaN fails both comparisons below and would come out as hours, so it and the infinities
    // become 0, which is shown in minutes.
    if (!std::isfinite(days))
        days = 0;
    if (days >= 1)
        return texts.daysShort(oneDecimalText(days));
    // Picks the largest unit that gives at least 1: 2 stays in days, 0.5 becomes 12 hours, and
    // 0.02 is 0.48 hours and so 28.8 minutes before rounding.
    const double hours = days * 24;
    if (hours < 1)
        return texts.minutesCount(roundHalfAway(hours * 60));
    return texts.hoursShort(oneDecimalText(hours));
}

BonusCardModel bonusCardModel(const texts::AppLocalizations& texts, const Json& offer) {
    BonusCardModel model;
    model.name = textAt(offer, "name").value_or("");
    model.kind = model.name == "welcome_bonus" ? BonusKind::welcome
                 : model.name == "share_bonus" ? BonusKind::share
                                               : BonusKind::other;
    model.title = bonusTitle(texts, model.name);
    model.accent = model.kind == BonusKind::welcome ? 0xFF009688 : 0xFF9C27B0;
    model.days = numberOr(offer, "days", 0);
    // Available is tested first, so an offer with both flags true can still be claimed. With
    // neither flag true it is locked.
    model.state = flagAt(offer, "available") ? BonusState::available
                  : flagAt(offer, "claimed") ? BonusState::claimed
                                             : BonusState::locked;
    model.pill = "+" + bonusDurationText(texts, model.days) + " " + std::string(texts.freeBadge());
    return model;
}

// Takes no plan, so every package gets the same texts in this order.
std::vector<std::string> packageFeatureTexts(const texts::AppLocalizations& texts) {
    return {std::string(texts.unlimitedBandwidth()),
            std::string(texts.accessToAllPremiumServers()),
            std::string(texts.priorityCustomerSupport()),
            std::string(texts.noSpeedLimits()),
            std::string(texts.multipleDeviceSupport()),
            std::string(texts.advancedSecurityFeatures())};
}

} // namespace corvalin::shop
