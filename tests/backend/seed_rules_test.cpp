/*
 * Pins down the rules by which seed text becomes an API endpoint, and the choices made between
 * competing sources. Seed lines are checked singly, then as a pool limited in lines and bytes,
 * then as the host built from one label. Further tables cover a configured endpoint, the shape of
 * a key reply and the summary of a CDN trace. The last two tests feed results to the choice
 * objects in a set order, because the order of arrival decides what each call returns.
 */
#include "backend/seed_rules.h"
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace corvalin::backend;
using corvalin::Json;
using corvalin::platform::encodeBase64;

// Lets the tables show the plain label instead of its encoded form.
std::string b64(const std::string& text) {
    return encodeBase64(text);
}

// A line counts when, after trimming, it decodes to a single DNS label. The limit is 63
// characters, so 63 pass and 64 fail, and an underscore or a letter outside ASCII is refused even
// if the decoding itself succeeds.
TEST(SeedLines, LineRulesOnATableOfInputs) {
    struct Case {
        std::string line;
        bool seed;
    };
    const Case cases[] = {
        {b64("alpha-1"), true},
        {"  " + b64("alpha") + " \r", true}, // blanks around the line
        {b64("a.b"), false},                 // a label with a dot is no DNS label
        {b64(std::string(63, 'x')), true},
        {b64(std::string(64, 'x')), false},
        {b64("\xff\xfe"), false}, // decodes, but not to UTF-8
        {"not base64!", false},   // undecodable
        {b64("bad_label"), false},
        {"YWxwaGE", false}, // padding missing
        {"", false},
        {b64("é"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSeedLine(c.line), c.seed) << "line: " << c.line;
}

TEST(SeedLines, PoolKeepsTheLastLinesWithinBothBoundsInFileOrder) {
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += b64("host" + std::to_string(i)) + "\n";
    const auto pool = filterEndpointList(hundred);
    ASSERT_TRUE(pool);
    const auto lines = splitTrimmedLines(*pool);
    ASSERT_EQ(lines.size(), 64u);
    // The bound of 64 lines drops from the front: of host0 to host99 the first 36 go, and the
    // order of the rest is unchanged.
    EXPECT_EQ(lines.front(), b64("host36"));
    EXPECT_EQ(lines.back(), b64("host99"));

    // Long labels hit the byte bound first: 84 + 1 bytes each, so 48 fit in 4096.
    std::string longLines;
    for (int i = 0; i < 60; ++i)
        longLines += b64(std::string(60, 'a') + std::to_string(i + 10)) + "\r\n";
    const auto bounded = filterEndpointList(longLines);
    ASSERT_TRUE(bounded);
    // The pool has no line break after its last line, so one byte is added to count it as a stored
    // line.
    EXPECT_LE(bounded->size() + 1, kSeedPoolMaxBytes);
    EXPECT_EQ(splitTrimmedLines(*bounded).size(), 48u);

    const std::string mixed = "junk\n\n " + b64("one") + " \n\x01\x02\n" + b64("two") + "\n";
    EXPECT_EQ(filterEndpointList(mixed), b64("one") + "\n" + b64("two"));
    // When no line qualifies the result is no value, not an empty string.
    EXPECT_FALSE(filterEndpointList("junk\n\x89PNG\r\n"));
    // The length is given explicitly because the two zero bytes would otherwise end the string
    // early.
    EXPECT_FALSE(looksLikeSeedPool(std::string("\x89PNG\r\n\x1a\n\0\0", 10)));
}

// The seed supplies one label and nothing else: scheme, "api." prefix, suffix and path are fixed
// around it. A decoded text with a dot or slash could name another host, so it yields no endpoint,
// and neither does an empty suffix.
TEST(SeedLines, LabelsBecomeOnlyTheApiHostUnderTheSuffix) {
    EXPECT_EQ(endpointFromSeed(b64("edge-7"), "corvalin.test"),
              "https://api.edge-7.corvalin.test/v1");
    EXPECT_FALSE(endpointFromSeed(b64("evil.com/x?"), "corvalin.test"));
    EXPECT_FALSE(endpointFromSeed(b64("a.b"), "corvalin.test"));
    EXPECT_FALSE(endpointFromSeed("%%%", "corvalin.test"));
    EXPECT_FALSE(endpointFromSeed(b64("edge"), ""));
}

// There are three outcomes. Absent or blank text gives neither URL nor rejection, a usable one
// gives a URL ending in /v1 without a trailing slash, and a bad one gives a rejection and no URL.
TEST(ConfiguredEndpoint, ChecksAndNormalisation) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> url;
        bool rejected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {"   ", std::nullopt, false},
        {"https://api.x.test", "https://api.x.test/v1", false},
        {" https://api.x.test/ ", "https://api.x.test/v1", false},
        {"https://api.x.test/v1/", "https://api.x.test/v1", false},
        {"https://api.x.test/v1", "https://api.x.test/v1", false},
        {"http://api.x.test/v1", std::nullopt, true},
        {"https://user@api.x.test/v1", std::nullopt, true},
        {"https://api.x.test/v1?x=1", std::nullopt, true},
        {"https://api.x.test/v1#f", std::nullopt, true},
        {"api.x.test/v1", std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto result = validateApiEndpoint(c.text);
        EXPECT_EQ(result.url, c.url) << c.text.value_or("<none>");
        EXPECT_EQ(result.rejection.has_value(), c.rejected) << c.text.value_or("<none>");
    }
    EXPECT_EQ(validateApiEndpoint(std::string("http://a.test")).rejection,
              "Rejected insecure Corvalin API endpoint; HTTPS is required outside local debug "
              "development");
}

TEST(KeyReply, ShapeRules) {
    const auto parse = [](const char* text) { return Json::parse(text); };
    // The types of id and key are left open: 0 and a number pass, as long as both fields are
    // there. The code must be a number, though, so the string "0" in the next case fails.
    EXPECT_TRUE(isKeyReply(200, parse(R"({"code":0,"message":"ok","data":{"id":0,"key":1}})")));
    EXPECT_FALSE(
        isKeyReply(200, parse(R"({"code":"0","message":"ok","data":{"id":1,"key":"k"}})")));
    EXPECT_FALSE(isKeyReply(500, parse(R"({"code":0,"message":"ok","data":{"id":1,"key":"k"}})")));
    EXPECT_FALSE(isKeyReply(200, parse(R"({"code":0,"message":null,"data":{"id":1,"key":"k"}})")));
    EXPECT_FALSE(isKeyReply(200, parse(R"({"code":0,"message":"ok","data":{"id":1}})")));
    EXPECT_FALSE(isKeyReply(200, parse(R"({"code":0,"message":"ok","data":[1,2]})")));
    EXPECT_FALSE(isKeyReply(200, parse(R"([0])")));
}

// Masking keeps the first three parts of an IPv4 address or the first group of an IPv6 one, and
// hides other text entirely. The place is shown when both loc and colo are present; with loc alone
// the masked address is used, and with none of these the summary is "OK".
TEST(CdnTrace, ResultAndMasking) {
    EXPECT_EQ(maskAddressForLog("203.0.113.42"), "203.0.113.*");
    EXPECT_EQ(maskAddressForLog("2001:db8::1"), "2001:*");
    EXPECT_EQ(maskAddressForLog("somewhere"), "***");
    EXPECT_EQ(describeCdnTrace("fl=1\nip=203.0.113.42\nloc=DE\ncolo=FRA\n"), "DE (FRA)");
    EXPECT_EQ(describeCdnTrace("loc=DE\nip=203.0.113.42\n"), "IP: 203.0.113.*");
    EXPECT_EQ(describeCdnTrace("h=x\n"), "OK");
}

// Sources 0..3; the choice as answers arrive.
TEST(SeedSourceChoiceTest, GraceRule) {
    using Step = SeedSourceChoice::Step;
    { // A later source first: grace starts; an earlier one within it wins.
        SeedSourceChoice choice(4);
        // A lower index is preferred. Sources 0 to 2 are still open, so this answer is held for
        // the grace time instead of winning at once.
        EXPECT_EQ(choice.finish(3, "three"), Step::startGrace);
        EXPECT_EQ(choice.finish(0, std::nullopt), Step::wait);
        // Source 0 has failed, so nothing better than 1 is pending. Source 2 is still open but
        // ranks lower and is not awaited.
        EXPECT_EQ(choice.finish(1, "one"), Step::decided);
        EXPECT_EQ(choice.winner(), 1u);
    }
    { // Nothing earlier answers: the grace time decides for the later source.
        SeedSourceChoice choice(4);
        EXPECT_EQ(choice.finish(3, "three"), Step::startGrace);
        EXPECT_EQ(choice.graceElapsed(), Step::decided);
        EXPECT_EQ(choice.winner(), 3u);
        EXPECT_EQ(choice.finish(0, "zero"), Step::decided); // too late, changes nothing
        EXPECT_EQ(choice.winner(), 3u);
    }
    { // Earlier ones failed: no grace.
        SeedSourceChoice choice(4);
        EXPECT_EQ(choice.finish(0, std::nullopt), Step::wait);
        EXPECT_EQ(choice.finish(1, std::nullopt), Step::wait);
        EXPECT_EQ(choice.finish(2, "two"), Step::decided);
        EXPECT_EQ(choice.winner(), 2u);
    }
    { // Everything fails: none once the last is done.
        SeedSourceChoice choice(2);
        EXPECT_EQ(choice.finish(1, std::nullopt), Step::wait);
        // Decided means that no more waiting is needed, not that there is a winner, so callers
        // have to check winner() as well.
        EXPECT_EQ(choice.finish(0, std::nullopt), Step::decided);
        EXPECT_FALSE(choice.winner());
    }
}

// The same preference by index, but without a grace time: record returns true once the outcome is
// settled. The success of 2 is held until 1 and 0 have failed, so here it is a failure that
// completes the choice.
TEST(OrderedChoiceTest, FirstInListOrderOnceEarlierOnesFailed) {
    OrderedChoice choice(3);
    EXPECT_FALSE(choice.record(2, true));
    EXPECT_FALSE(choice.record(1, false));
    EXPECT_TRUE(choice.record(0, false));
    EXPECT_EQ(choice.winner(), 2u);

    OrderedChoice early(3);
    EXPECT_TRUE(early.record(0, true)); // later ones are not awaited
    EXPECT_EQ(early.winner(), 0u);

    OrderedChoice none(2);
    EXPECT_FALSE(none.record(1, false));
    // The last failure settles the choice too, this time with no winner.
    EXPECT_TRUE(none.record(0, false));
    EXPECT_FALSE(none.winner());
}

} // namespace
