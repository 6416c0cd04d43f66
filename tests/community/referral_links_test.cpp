// The referral links, the share texts and templates, and the names of shared images.
#include "community/referral_links.h"
#include "community/share_templates.h"
#include "english_texts.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::community;

namespace {

// Pins down the exact strings that the referral link, share text and file name helpers produce.
// The tests are plain input and output checks without a fixture. They start with the two link
// builders, go on to the poster link and share message that combine them, and end with the small
// text helpers and the share templates. This address is the web host used wherever a test does not
// vary it.
constexpr const char* kWeb = "https://corvalin.test";

} // namespace

TEST(ReferralLinks, WebLinkTable) {
    struct Case {
        const char* code;
        const char* address;
        const char* link;
    };
    // An empty code or the "..." placeholder gives the bare address, while an empty address gives
    // no link. Codes are percent-encoded as UTF-8 bytes, so "é" becomes %C3%A9. Surplus slashes
    // are collapsed, the path goes in front of an existing query, and the fragment is dropped.
    const Case cases[] = {
        {"AB12", kWeb, "https://corvalin.test/r/AB12"},
        {"...", kWeb, "https://corvalin.test"},
        {"", kWeb, "https://corvalin.test"},
        {"a b/c?", kWeb, "https://corvalin.test/r/a%20b%2Fc%3F"},
        {"Zé", kWeb, "https://corvalin.test/r/Z%C3%A9"},
        {"AB12", "https://corvalin.test/", "https://corvalin.test/r/AB12"},
        {"AB12", "https://corvalin.test//base/", "https://corvalin.test/base/r/AB12"},
        {"AB12", "https://corvalin.test:8443?lang=en#top",
         "https://corvalin.test:8443/r/AB12?lang=en"},
        {"AB12", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildReferralWebLink(c.code, c.address), c.link) << c.code << " " << c.address;
}

TEST(ReferralLinks, ShortLinkTable) {
    struct Case {
        const char* code;
        const char* domain;
        const char* link;
    };
    // Only the host of the domain entry survives: scheme, path, query and fragment are removed,
    // upper case is lowered, and the link is https even for an http entry. Unlike the web link, a
    // missing code gives an empty string, as does an entry without a host.
    const Case cases[] = {
        {"AB12", "go.corvalin.test", "https://go.corvalin.test/01090712/AB12"},
        {"AB12", "HTTPS://Go.Corvalin.Test/path?q=1#f", "https://go.corvalin.test/01090712/AB12"},
        {"AB12", "http://go.corvalin.test#x", "https://go.corvalin.test/01090712/AB12"},
        {"AB12", "https://", ""},
        {"AB12", "/only/a/path", ""},
        {"...", "go.corvalin.test", ""},
        {"", "go.corvalin.test", ""},
        {"a/b", "go.corvalin.test", "https://go.corvalin.test/01090712/a%2Fb"},
        // An "@" can never turn the domain into user information.
        {"AB12", "evil.test@go.corvalin.test",
         "https://evil.test%40go.corvalin.test/01090712/AB12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildReferralPromoLink(c.code, c.domain), c.link) << c.code << " " << c.domain;
}

TEST(ReferralLinks, FirstDomainSkipsBlankAndForeignEntries) {
    EXPECT_EQ(firstReferralDomain(Json::array()), std::nullopt);
    // Blank strings, numbers, null and objects whose domain is not a string are all passed over,
    // which leaves nothing here.
    EXPECT_EQ(firstReferralDomain(Json::array({"  ", 7, nullptr, Json{{"domain", 3}}})),
              std::nullopt);
    // An entry may be a string or an object with a domain. The blank one is skipped, and " a.test
    // " is trimmed and wins over the later "b.test".
    EXPECT_EQ(firstReferralDomain(Json::array({" ", Json{{"domain", " a.test "}}, "b.test"})),
              "a.test");
    EXPECT_EQ(firstReferralDomain(Json{{"domain", "a.test"}}), std::nullopt) << "not a list";
}

TEST(ReferralLinks, PosterLinkFallsBackToTheWebLink) {
    const Json domains = Json::array({"go.corvalin.test"});
    EXPECT_EQ(referralPosterLink("AB12", domains, kWeb), "https://go.corvalin.test/01090712/AB12");
    // Without a code the short link is empty, and the web link used instead is just the address.
    EXPECT_EQ(referralPosterLink("...", domains, kWeb), kWeb);
    EXPECT_EQ(referralPosterLink("AB12", Json::array({" "}), kWeb), "https://corvalin.test/r/AB12");
    // The first non-blank entry decides, even when it leaves no host.
    EXPECT_EQ(referralPosterLink("AB12", Json::array({"https://", "go.corvalin.test"}), kWeb),
              "https://corvalin.test/r/AB12");
}

TEST(ReferralLinks, ShareMessageNamesTheLinksThereAre) {
    const auto both = buildReferralShareLinks("AB12", Json::array({"go.corvalin.test"}), kWeb);
    // The short link is preferred when both exist; the web link is used only when there is no
    // short one.
    EXPECT_EQ(preferredShareLink(both), "https://go.corvalin.test/01090712/AB12");
    EXPECT_EQ(buildShareMessage(english(), both),
              "Use my referral code AB12: download directly from "
              "https://go.corvalin.test/01090712/AB12 or check official website "
              "https://corvalin.test/r/AB12");
    const auto webOnly = buildReferralShareLinks("AB12", Json::array(), kWeb);
    EXPECT_EQ(preferredShareLink(webOnly), "https://corvalin.test/r/AB12");
    EXPECT_EQ(buildShareMessage(english(), webOnly),
              "Use my referral code AB12: check official website https://corvalin.test/r/AB12");
    // With an empty web address the short link takes the website's place in the sentence, so the
    // text never contains an empty link.
    const auto shortOnly = buildReferralShareLinks("AB12", Json::array({"go.corvalin.test"}), "");
    EXPECT_EQ(buildShareMessage(english(), shortOnly),
              "Use my referral code AB12: check official website "
              "https://go.corvalin.test/01090712/AB12")
        << "without a product web host the short link stands alone";
    EXPECT_EQ(referralShareText(english(), "AB12", "https://x.test/r/AB12"),
              "Referral Code: AB12\nhttps://x.test/r/AB12");
}

TEST(ReferralLinks, CodeTextsRewardDaysAndFileNames) {
    // Null and the placeholder both count as no code, while a number is accepted and turned into
    // text.
    EXPECT_EQ(normalizeCodeText(Json()), "");
    EXPECT_EQ(normalizeCodeText("..."), "");
    EXPECT_EQ(normalizeCodeText("AB12"), "AB12");
    EXPECT_EQ(normalizeCodeText(1234), "1234");

    // One day is the default, both without an offer and for an offer that has no days.
    EXPECT_EQ(referralRewardDays(Json::array()), 1);
    EXPECT_EQ(referralRewardDays(Json::array({Json{{"name", "refer_bonus"}}})), 1);
    // The bare string is not an offer object and is skipped; fractional days are kept.
    EXPECT_EQ(referralRewardDays(
                  Json::array({"refer_bonus", Json{{"name", "refer_bonus"}, {"days", 7.5}}})),
              7.5);
    // Zero is a real value: it neither falls back to 1 nor lets the search go on to the 9.
    EXPECT_EQ(referralRewardDays(Json::array({Json{{"name", "refer_bonus"}, {"days", 0}},
                                              Json{{"name", "refer_bonus"}, {"days", 9}}})),
              0)
        << "the first matching offer decides";

    EXPECT_EQ(referralImageFileName("AB12"), "corvalin_referral_AB12.png");
    // Only ASCII letters, digits, "_" and "-" are kept, so dots, slashes, the space and "é"
    // disappear. A code therefore cannot lead out of the target folder.
    EXPECT_EQ(referralImageFileName("../a b/é_-X"), "corvalin_referral_ab_-X.png");
    EXPECT_EQ(referralGalleryName("A/B", 1700000000123), "corvalin_referral_AB_1700000000123");
}

TEST(ShareTemplates, PlaceholdersAreFilledAsEncodedComponents) {
    const auto telegram = shareTargetTemplate("telegram");
    ASSERT_TRUE(telegram.has_value());
    // The link is encoded as a whole, so its own %20 becomes %2520 and decodes back to the
    // original link. Parentheses and "!" stay as they are. A value without a placeholder in the
    // template is ignored.
    EXPECT_EQ(fillShareTemplate(telegram->urlTemplate, "Hi there: (ok)!",
                                "https://go.test/01090712/A%20B", "unused"),
              "https://t.me/share/url?url=https%3A%2F%2Fgo.test%2F01090712%2FA%2520B"
              "&text=Hi%20there%3A%20(ok)!");
    const auto reddit = shareTargetTemplate("reddit");
    ASSERT_TRUE(reddit.has_value());
    EXPECT_EQ(fillShareTemplate(reddit->urlTemplate, "m", "u", shareTitle("Corvalin")),
              "https://www.reddit.com/submit?url=u&title=Join%20Corvalin%20with%20my%20referral"
              "%20code!");
    const auto whatsapp = shareTargetTemplate("whatsapp");
    ASSERT_TRUE(whatsapp.has_value());
    // The message itself contains placeholder names. They must come out as encoded text, not
    // replaced by "U" and "T".
    EXPECT_EQ(fillShareTemplate(whatsapp->urlTemplate, "{url} & {title}", "U", "T"),
              "https://wa.me/?text=%7Burl%7D%20%26%20%7Btitle%7D")
        << "a value is never filled twice";
    EXPECT_EQ(shareTargetTemplates().size(), 6u);
    // An unknown name gives an empty optional, which is why the lookups above are asserted before
    // use.
    EXPECT_FALSE(shareTargetTemplate("mastodon").has_value());
    EXPECT_EQ(shareTargetTemplate("twitter")->errorName, "X");
}
