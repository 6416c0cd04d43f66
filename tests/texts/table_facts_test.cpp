// What the product fixes about particular language tables: where a table puts its
// arguments, separators and digits, and the messages that keep one text (usually the English
// one) across tables. The texts themselves are the files' (table_files_test compares them).
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using corvalin::texts::AppLocalizations;
using corvalin::texts::languageTableCodes;
using corvalin::texts::MessageArgument;
using corvalin::texts::MessageId;
using corvalin::texts::messageInfo;
using corvalin::texts::messageInfos;
using corvalin::texts::ParameterType;
using M = MessageId;
using Tables = std::set<std::string_view>;
using namespace std::string_view_literals;

// Checks facts about the wording of every language table by building messages and looking at the
// resulting UTF-8 strings. Most tests loop over languageTableCodes(), build a message through
// text(), and compare it with the English text, a literal or an expected position. The text()
// helper fetches the table, formats the message and reports a missing table as a test failure with
// an empty result, so the loop can go on. Expectations are mostly sets of table codes, often
// checked both ways: listed tables must show the trait and the others must not. A new table
// therefore has to be placed in these sets as well.
std::string text(std::string_view table, MessageId id, std::vector<MessageArgument> args = {}) {
    const auto texts = AppLocalizations::forTable(table);
    if (texts == nullptr) {
        ADD_FAILURE() << "no table " << table;
        return {};
    }
    return texts->format(id, args);
}

// Gives the message's key as an owned string, so that failure output can name the message and the
// key can be joined to other text.
std::string keyOf(MessageId id) {
    return std::string(messageInfo(id).key);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.starts_with(prefix);
}

// Like startsWith, this compares UTF-8 bytes, so a multi-byte suffix such as the full-width colon
// works without decoding.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.ends_with(suffix);
}

// The last three fields are the full texts expected for the counts 0, 1 and 100.
struct ServerCountTexts {
    std::string_view table;
    std::string_view none;
    std::string_view one;
    std::string_view hundred;
};

// Every table's texts for no server, exactly one, and any other count.
TEST(TableFacts, ServersAvailableInEveryTable) {
    // The text for one is not the general text with 1 inserted. In bn, fa, km and my it carries
    // the language's own digit and in ar a word, while 100 appears in ASCII digits in every row.
    const ServerCountTexts cases[] = {
        {"ar", "لا توجد خوادم", "خادم واحد متاح", "100 خادم متاح"},
        {"bn", "কোনো সার্ভার নেই", "১টি সার্ভার উপলব্ধ", "100টি সার্ভার উপলব্ধ"},
        {"de", "Keine Server", "1 Server verfügbar", "100 Server verfügbar"},
        {"en", "No servers", "1 server available", "100 servers available"},
        {"es", "Sin servidores", "1 servidor disponible", "100 servidores disponibles"},
        {"fa", "سروری وجود ندارد", "۱ سرور موجود است", "100 سرور موجود است"},
        {"fil", "Walang server", "1 server na available", "100 server na available"},
        {"fr", "Aucun serveur", "1 serveur disponible", "100 serveurs disponibles"},
        {"hi", "कोई सर्वर नहीं", "1 सर्वर उपलब्ध", "100 सर्वर उपलब्ध"},
        {"id", "Tidak ada server", "1 server tersedia", "100 server tersedia"},
        {"it", "Nessun server", "1 server disponibile", "100 server disponibili"},
        {"ja", "サーバーなし", "1台のサーバーが利用可能", "100台のサーバーが利用可能"},
        {"jv", "Ora ana server", "1 server kasedhiya", "100 server kasedhiya"},
        {"km", "គ្មានម៉ាស៊ីនមេ", "ម៉ាស៊ីនមេ ១ មាន", "ម៉ាស៊ីនមេ 100 មាន"},
        {"ko", "서버 없음", "1개 서버 사용 가능", "100개 서버 사용 가능"},
        {"ms", "Tiada pelayan", "1 pelayan tersedia", "100 pelayan tersedia"},
        {"my", "ဆာဗာမရှိပါ", "ဆာဗာ ၁ ခု ရရှိနိုင်သည်", "ဆာဗာ 100 ခု ရရှိနိုင်သည်"},
        {"pt", "Nenhum servidor", "1 servidor disponível", "100 servidores disponíveis"},
        {"ru", "Нет серверов", "1 сервер доступен", "100 серверов доступно"},
        {"ta", "சர்வர்கள் இல்லை", "1 சர்வர் கிடைக்கிறது", "100 சர்வர்கள் கிடைக்கின்றன"},
        {"te", "సర్వర్లు లేవు", "1 సర్వర్ అందుబాటులో ఉంది", "100 సర్వర్లు అందుబాటులో ఉన్నాయి"},
        {"th", "ไม่มีเซิร์ฟเวอร์", "มี 1 เซิร์ฟเวอร์", "มี 100 เซิร์ฟเวอร์"},
        {"tr", "Sunucu yok", "1 sunucu mevcut", "100 sunucu mevcut"},
        {"ur", "کوئی سرور نہیں", "1 سرور دستیاب", "100 سرورز دستیاب"},
        {"vi", "Không có máy chủ", "1 máy chủ khả dụng", "100 máy chủ khả dụng"},
        {"zh_SG", "暂无服务器", "1个可用服务器", "100个可用服务器"},
        {"zh", "沒有可用伺服器", "1個可用伺服器", "100個可用伺服器"},
    };
    // Adding a language without adding a row here fails at once, before the loop could pass over
    // it silently.
    ASSERT_EQ(std::size(cases), languageTableCodes().size());
    for (const auto& c : cases) {
        const auto texts = AppLocalizations::forTable(c.table);
        ASSERT_NE(texts, nullptr) << c.table;
        EXPECT_EQ(texts->serversAvailable(0), c.none) << c.table;
        EXPECT_EQ(texts->serversAvailable(1), c.one) << c.table;
        EXPECT_EQ(texts->serversAvailable(100), c.hundred) << c.table;
    }
}

// Every integer argument appears in ASCII digits without grouping and every
// text argument unchanged, in every table, wherever the English text shows it.
TEST(TableFacts, BuildersInsertAsciiDigitsAndTextsUnchangedInEveryTable) {
    // The characters <, &, { and } would reveal escaping, markup handling or a second round of
    // placeholder replacement, since the text must come out unchanged.
    const std::string kText = "<a&{b}>";
    for (std::size_t i = 0; i < messageInfos().size(); ++i) {
        const auto& info = messageInfos()[i];
        // The index in messageInfos() serves as the numeric value of MessageId, so the list must
        // stay in the order of the enum.
        const auto id = static_cast<MessageId>(i);
        std::vector<MessageArgument> args;
        std::vector<std::string> expected;
        for (std::size_t p = 0; p < info.parameterCount; ++p) {
            if (info.parameters[p].type == ParameterType::integer) {
                // Each position gets its own seven-digit value: 1234567 for the first parameter,
                // 2345678 for the second. Seven digits are long enough for a thousands separator
                // to show up and break the search below.
                const std::int64_t value = 1234567 + static_cast<std::int64_t>(p) * 1111111;
                args.emplace_back(value);
                expected.push_back(std::to_string(value));
            } else {
                // The argument is made from a view of kText, which is declared outside the loops
                // and so outlives every args vector.
                args.emplace_back(std::string_view(kText));
                expected.push_back(kText);
            }
        }
        // The English result decides which arguments a message shows at all; the other tables are
        // held only to those.
        const std::string english = text("en", id, args);
        for (std::string_view table : languageTableCodes()) {
            const std::string built = text(table, id, args);
            for (const auto& argument : expected) {
                if (english.find(argument) == std::string::npos)
                    continue; // a message that does not show this argument
                EXPECT_NE(built.find(argument), std::string::npos)
                    << table << ' ' << info.key << ": " << built;
            }
        }
    }
}

TEST(TableFacts, FixedNumbersAreWrittenInTheTableText) {
    for (std::string_view table : languageTableCodes()) {
        // The message accepts a number but does not print it. Passing 0 and 9 must give the same
        // text, and the 5 comes from the table's own wording.
        const std::string subject = text(table, M::subjectMustLeast5Characters, {0});
        EXPECT_EQ(subject, text(table, M::subjectMustLeast5Characters, {9})) << table;
        EXPECT_NE(subject.find('5'), std::string::npos) << table;
        EXPECT_NE(text(table, M::eG2000).find("2000"), std::string::npos) << table;
        // The whole text is the number, with no word or blank around it in any table.
        EXPECT_EQ(text(table, M::countOnly, {42}), "42") << table;

        // Three paragraphs; the second ends with the three list lines.
        const std::string commission = text(table, M::commissionAddedWalletSoonSomeone);
        SCOPED_TRACE(std::string(table) + ": " + commission);
        const auto firstBreak = commission.find("\n\n");
        // The search resumes two characters on, past the first break. If there is no break at all,
        // firstBreak is npos and adding 2 wraps round to 1; that search finds nothing either, and
        // the assertion below stops the test before the offsets are used.
        const auto secondBreak = commission.find("\n\n", firstBreak + 2);
        ASSERT_NE(secondBreak, std::string::npos);
        EXPECT_EQ(commission.find("\n\n", secondBreak + 2), std::string::npos);
        // Cuts out the text between the two breaks. With breaks at 40 and 100 it starts at 42 and
        // is 100 - 40 - 2 = 58 bytes long.
        const std::string second = commission.substr(firstBreak + 2, secondBreak - firstBreak - 2);
        // Two paragraph breaks give four newlines and the three list lines add one each, making
        // seven. The first and last paragraphs therefore contain none.
        EXPECT_EQ(std::count(commission.begin(), commission.end(), '\n'), 7);
        EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3);
        for (std::size_t at = second.find('\n'); at != std::string::npos;
             at = second.find('\n', at + 1)) {
            // The bullet takes three bytes in UTF-8 and the blank one, hence the length of 4.
            // Every newline inside the second paragraph must be followed directly by this pair.
            EXPECT_EQ(second.compare(at + 1, 4, "• "), 0);
        }
        for (const char* number : {"99", "125", "30", "500"})
            EXPECT_NE(commission.find(number), std::string::npos) << number;
    }
}

// One message with its arguments, and the text of the argument to look for at the start of the
// result.
struct Placement {
    MessageId id;
    std::vector<MessageArgument> args;
    std::string_view argument;
    Tables first; // these tables begin with the argument, the others do not
};

TEST(TableFacts, TablesThatPutTheArgumentFirst) {
    // In these nine tables both the about title and the "expired on" text open with the argument.
    const Tables verbLast = {"bn", "hi", "ja", "ko", "my", "ta", "te", "tr", "ur"};
    // Built by removal: every table but ar, de, es and fr begins the "days ago" text with the
    // number. A newly added language thus lands in this set by default and must be taken out if a
    // word comes first.
    const Tables notLeadingWord = [] {
        Tables all(languageTableCodes().begin(), languageTableCodes().end());
        for (std::string_view leading : {"ar", "de", "es", "fr"})
            all.erase(leading);
        return all;
    }();
    const Placement cases[] = {
        {M::aboutApp, {std::string_view("Xyz")}, "Xyz", verbLast},
        {M::expiredOn, {std::string_view("2030-01-02")}, "2030-01-02", verbLast},
        {M::expiresOn, {std::string_view("2030-01-02")}, "2030-01-02", {"hi", "tr"}},
        {M::daysAgo, {7}, "7", notLeadingWord},
    };
    for (const auto& c : cases) {
        for (std::string_view table : languageTableCodes()) {
            const std::string built = text(table, c.id, c.args);
            // Equality of the two booleans covers both cases: an unlisted table that begins with
            // the argument fails too.
            EXPECT_EQ(startsWith(built, std::string(c.argument)), c.first.contains(table))
                << table << ' ' << keyOf(c.id) << ": " << built;
        }
    }
    // Traditional and Simplified Chinese put the date between two words.
    for (std::string_view table : {"zh_SG", "zh"}) {
        const std::string built = text(table, M::expiredOn, {std::string_view("D")});
        // The date must be neither first nor last, which leaves it inside the sentence.
        EXPECT_FALSE(startsWith(built, "D") || endsWith(built, "D")) << built;
    }
}

TEST(TableFacts, AboutDescriptionFollowsTheNameWithTheTableSeparator) {
    // Only the tables that put something other than a plain blank after the name are listed. For
    // ru the lead becomes "Xyz —", which is stricter than the default "Xyz " that it would also
    // satisfy.
    const std::map<std::string_view, std::string> after = {
        {"hi", ","}, {"tr", ","}, {"ur", "،"}, {"ru", " —"}};
    for (std::string_view table : languageTableCodes()) {
        const std::string built = text(table, M::aboutDescription, {std::string_view("Xyz")});
        std::string lead = "Xyz ";
        // fil puts an article before the name, so its lead replaces the default as a whole.
        if (table == "fil")
            lead = "Ang Xyz ";
        else if (after.contains(table))
            lead = "Xyz" + after.at(table);
        if (table == "ja" || table == "ko") {
            // In ja and ko the sentence goes on right after the name without a blank. The name is
            // three bytes long, so built[3] is the first byte after it; lead is not used for these
            // two.
            EXPECT_TRUE(startsWith(built, "Xyz") && built[3] != ' ') << table << ": " << built;
        } else {
            EXPECT_TRUE(startsWith(built, lead)) << table << ": " << built;
        }
        // Only the current description leaves out the maker's name.
        const bool current = table == "en" || table == "zh_SG" || table == "zh";
        EXPECT_EQ(built.find("Orvendel") == std::string::npos, current) << table;
    }
}

TEST(TableFacts, ReferralShareTextsKeepTheOrderOfTheirArguments) {
    // In these nine tables words follow the website address; in the others the address must be the
    // very end of the text.
    const Tables verbAfterWebsite = {"bn", "fa", "hi", "ja", "ko", "my", "ta", "te", "ur"};
    const std::string code = "C0D3";
    // Neither address is contained in the other, so each find() below can only hit its own
    // argument.
    const std::string download = "https://d.example/app";
    const std::string website = "https://w.example";
    for (std::string_view table : languageTableCodes()) {
        SCOPED_TRACE(table);
        const std::string websiteOnly = text(table, M::shareTextWebsiteOnly,
                                             {std::string_view(code), std::string_view(website)});
        // A code missing from the text gives npos, the greatest possible value, and so fails the
        // comparison as well.
        EXPECT_LT(websiteOnly.find(code), websiteOnly.find(website));
        EXPECT_EQ(endsWith(websiteOnly, website), !verbAfterWebsite.contains(table)) << websiteOnly;
        // Only tr opens with the code; any other table that does so fails.
        EXPECT_EQ(startsWith(websiteOnly, code), table == "tr") << websiteOnly;

        const std::string withDownload =
            text(table, M::shareTextWithDownload,
                 {std::string_view(code), std::string_view(download), std::string_view(website)});
        // Code, download address and website must appear in this order in every table, whatever
        // the word order around them. The two address checks chain through the download position.
        EXPECT_LT(withDownload.find(code), withDownload.find(download));
        EXPECT_LT(withDownload.find(download), withDownload.find(website));
        EXPECT_EQ(startsWith(withDownload, code), table == "tr") << withDownload;

        // The same order holds for a text and a number: the code comes first, then the percentage.
        const std::string promo = text(table, M::promoApplied, {std::string_view(code), 15});
        EXPECT_LT(promo.find(code), promo.find("15"));
    }
}

TEST(TableFacts, PercentSigns) {
    const MessageId percentMessages[] = {M::promoApplied, M::percentCreditedBack,
                                         M::earnUpToPercent};
    for (MessageId id : percentMessages) {
        for (std::string_view table : languageTableCodes()) {
            std::vector<MessageArgument> args;
            // This message takes the code before the percentage, while the other two take the
            // percentage alone, so the argument list has to be built per message.
            if (id == M::promoApplied)
                args.emplace_back(std::string_view("C0D3"));
            args.emplace_back(std::int64_t{15});
            const std::string built = text(table, id, args);
            SCOPED_TRACE(std::string(table) + ' ' + keyOf(id) + ": " + built);
            // These two tables use the Arabic percent sign after the number, and the ASCII sign
            // must not appear anywhere in the text.
            if (table == "ar" || table == "fa") {
                EXPECT_NE(built.find("15٪"), std::string::npos);
                EXPECT_EQ(built.find('%'), std::string::npos);
            } else if (table == "tr") {
                // Turkish writes the sign before the number, so 15 percent reads "%15".
                EXPECT_NE(built.find("%15"), std::string::npos);
            } else if (table == "fr") { // a blank before the sign, as French writes it
                EXPECT_NE(built.find("15 %"), std::string::npos);
            } else {
                EXPECT_NE(built.find("15%"), std::string::npos);
            }
        }
    }
}

TEST(TableFacts, NumbersAfterAColonOrInsideTheSentence) {
    // In these eight tables the unread text ends with a colon, a blank and the number; in the
    // others it must not. The value 12345 also has to appear without a thousands separator.
    const Tables numberLast = {"ar", "de", "es", "fr", "hi", "it", "pt", "ru"};
    for (std::string_view table : languageTableCodes()) {
        const std::string unread = text(table, M::moreUnreadInInbox, {12345});
        EXPECT_EQ(endsWith(unread, ": 12345"), numberLast.contains(table))
            << table << ": " << unread;
        const std::string minutes = text(table, M::minutesCount, {45});
        // The unit follows the number without a blank. The size test comes before the index, so a
        // text that is just "45" fails instead of being read past its digits.
        EXPECT_TRUE(startsWith(minutes, "45") && minutes.size() > 2 && minutes[2] != ' ')
            << table << ": " << minutes;
    }
    for (std::string_view table : {"km", "my"}) {
        const std::string entries = text(table, M::logEntriesCount, {12345});
        // The count must stand inside the sentence, with words on both sides of it.
        EXPECT_FALSE(startsWith(entries, "12345") || endsWith(entries, "12345")) << entries;
    }
}

TEST(TableFacts, SupportContactMessagesEndWithTheAddressAfterTheColon) {
    const MessageId contactMessages[] = {M::connectionFailedDueUnknownError,
                                         M::serverCurrentlyUnreachableTryAgain,
                                         M::networkRestrictedContentDeliveryServices};
    for (MessageId id : contactMessages) {
        for (std::string_view table : languageTableCodes()) {
            const std::string built = text(table, id, {std::string_view("a@b.c")});
            // ja and both Chinese tables use the full-width colon, which takes no blank after it.
            // The others need the ASCII colon and one blank. In each case the address must be the
            // last thing in the text.
            const bool fullWidth = table == "ja" || table == "zh_SG" || table == "zh";
            EXPECT_TRUE(endsWith(built, fullWidth ? "：a@b.c" : ": a@b.c"))
                << table << ' ' << keyOf(id) << ": " << built;
        }
    }
    // Here the colon itself ends the text, and no argument follows it.
    EXPECT_TRUE(endsWith(text("tr", M::weveSent6DigitCode), ":"));
}

TEST(TableFacts, LabelsWrittenInCapitals) {
    // The second condition rejects text without letter case: digits or Chinese characters equal
    // their own upper-case form, but they also equal their lower-case form. Decoding to QString is
    // needed because ru and tr have letters outside ASCII, which cannot be converted byte by byte.
    const auto isUpperCase = [](const std::string& text) {
        const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return value.toUpper() == value && value.toLower() != value;
    };
    for (std::string_view table : {"en", "id", "ms", "ru", "tr"})
        EXPECT_TRUE(isUpperCase(text(table, M::freeBadge))) << table;
    // English is left out here, so its capitals are checked for the badge only.
    for (std::string_view table : {"id", "ms", "ru", "tr"})
        EXPECT_TRUE(isUpperCase(text(table, M::current))) << table;
}

// One message and the tables whose text must differ from the English one.
struct TranslatedOnlyIn {
    MessageId id;
    Tables tables;
};

// Messages that most tables leave in English: every table but the listed ones
// returns the English text.
TEST(TableFacts, MessagesTranslatedOnlyInSomeTables) {
    const Tables chinese = {"zh_SG", "zh"};
    const TranslatedOnlyIn cases[] = {
        {M::appReady, chinese},
        {M::accountService, chinese},
        {M::connectionEngine, chinese},
        {M::publicConfiguration, chinese},
        {M::oneTimePayment, chinese},
        {M::linkCopied, chinese},
        {M::yourReferralLink, chinese},
        {M::blockingResistantReferralShortLink, chinese},
        {M::permanentOfficialWebsiteLink, chinese},
        {M::sameReferralLinkSpareDomain, chinese},
        {M::alipay, chinese},
        {M::wechatPay, chinese},
        {M::abaRouting, {"ja", "ko", "zh_SG", "zh"}},
        {M::transitNumber, {"es", "fr", "ja", "zh_SG", "zh"}},
        {M::institutionNumber, {"es", "fr", "ja", "zh_SG", "zh"}},
        {M::sortCode, {"de", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh_SG", "zh"}},
        {M::appName, {"ar", "ja", "ko", "ru", "zh_SG", "zh"}},
        {M::aud, {"ar", "bn", "fa", "hi", "ja", "km", "ko", "my", "ta", "te", "ur", "zh_SG", "zh"}},
        {M::usd,
         {"ar", "bn", "fa", "fil", "hi", "ja", "km", "ko", "ms", "my", "ta", "te", "th", "ur", "vi",
          "zh_SG", "zh"}},
    };
    for (const auto& c : cases) {
        const std::string english = text("en", c.id);
        for (std::string_view table : languageTableCodes()) {
            // English is the reference, so comparing it with itself would tell nothing.
            if (table == "en")
                continue;
            EXPECT_EQ(text(table, c.id) != english, c.tables.contains(table))
                << table << ' ' << keyOf(c.id);
        }
    }
}

// Bank-field hints, code examples and labels that read the same in every table.
TEST(TableFacts, OneTextForEveryTable) {
    // clang-format off
    const MessageId sameEverywhere[] = {
        M::bankFieldsHintBdt, M::bankFieldsHintIdr, M::bankFieldsHintPhp, M::bankFieldsHintSgd,
        M::bankFieldsHintThb, M::bankFieldsHintVnd, M::enter11CharacterIfscCode,
        M::enter18DigitClabeMexican, M::enter3DigitInstitutionNumber, M::enter9DigitAbaRouting,
        M::enterBankCode4Digits, M::enterBanksSwiftBicCode, M::enterNewZealandAccountNumber,
        M::enterUk6DigitSort, M::ibanHintPakistani, M::ibanHintSepa, M::ibanHintTurkish,
        M::ibanHintUae, M::eG040004, M::eGDe89370400440532013000, M::eGHdfc0001234,
        M::eGMbbemykl, M::n9DigitRoutingNumber, M::n18DigitClabe, M::n5DigitCode,
        M::institutionNumberHint, M::branchCodeField, M::iban, M::ifscCode, M::swiftBic,
        M::clabe, M::bonus, M::d1Label, M::d2Label, M::d3Label,
    };
    // clang-format on
    for (MessageId id : sameEverywhere) {
        // Changing one of these texts in a single table fails here, so an edit has to be made in
        // every table together.
        const std::string english = text("en", id);
        for (std::string_view table : languageTableCodes())
            EXPECT_EQ(text(table, id), english) << table << ' ' << keyOf(id);
    }
    // The loop above shows only that the tables agree with each other. This literal also fixes
    // what they say, including the Japanese word that stays in the text of every language.
    EXPECT_EQ(text("ko", M::enterBankCode4Digits),
              "Enter your bank code (4 digits), branch code (3 digits), and account number. "
              "Account type defaults to CURRENT (普通).");
}

// Each message in ids must read as in English in each table of the group.
struct EnglishWordsIn {
    Tables tables;
    std::vector<MessageId> ids;
};

// Short labels some tables borrow from English.
TEST(TableFacts, TablesThatUseTheEnglishWord) {
    // This list works one way only: the named tables must match English, but nothing is claimed
    // about tables left out. A group covers every pairing, so homepage is checked in both fil and
    // it.
    const EnglishWordsIn cases[] = {
        {{"fil"},
         {M::username,      M::wallet,         M::profile,       M::membership,  M::error,
          M::branchCode,    M::order,          M::orderId,       M::productId,   M::serialNumber,
          M::accountNumber, M::alipayAccount,  M::bankCode,      M::bsbNumber,   M::conversionFee,
          M::postalCode,    M::processingFee,  M::streetAddress, M::silver,      M::gold,
          M::shareBonus,    M::referralReward, M::creditCard,    M::availableAlt}},
        {{"ms"}, {M::diamond, M::platinum, M::deposit}},
        {{"pt"}, {M::status, M::bronze}},
        {{"vi"}, {M::email}},
        {{"jv"}, {M::server}},
        {{"fr"}, {M::message}},
        {{"fil", "it"}, {M::homepage}},
        {{"de", "fil", "id", "it", "jv", "ms", "pt"}, {M::desktop}},
    };
    for (const auto& c : cases) {
        for (MessageId id : c.ids) {
            for (std::string_view table : c.tables)
                EXPECT_EQ(text(table, id), text("en", id)) << table << ' ' << keyOf(id);
        }
    }
}

// Two messages and the tables in which their texts must differ; everywhere else the texts must be
// equal.
struct TwinMessages {
    MessageId first;
    MessageId second;
    Tables differIn;
};

// Messages that share their English text and differ only in the listed tables.
TEST(TableFacts, MessagesWithOneEnglishTextDifferOnlyWhereTheProductSays) {
    // English is in none of the sets, so the loop also proves that each pair shares its English
    // text. Rewording one message of a pair in an unlisted table fails unless its twin gets the
    // same wording.
    const TwinMessages cases[] = {
        {M::name, M::nameAlt, {"tr"}},
        {M::system, M::systemLabel, {"ta"}},
        // de names the support staff in the ticket conversation.
        {M::support, M::assistance, {"de", "fil", "fr", "ko", "th", "vi", "zh_SG", "zh"}},
        {M::passwordsDoNotMatch, M::passwordsDoNotMatchShort, {"zh_SG", "zh"}},
        {M::message, M::messageAlt, {"vi", "zh_SG", "zh"}},
        {M::available, M::availableAlt, {"ar", "fa", "km", "my", "ta", "te", "th", "tr"}},
    };
    for (const auto& c : cases) {
        for (std::string_view table : languageTableCodes()) {
            EXPECT_EQ(text(table, c.first) != text(table, c.second), c.differIn.contains(table))
                << table << ' ' << keyOf(c.first) << '/' << keyOf(c.second);
        }
    }
    // Unlike the pairs above, this checks only that the long and short forms differ in the listed
    // tables; the others may do either.
    for (std::string_view table : {"ar", "bn", "fa", "hi", "km", "ms", "my", "ru", "zh"}) {
        EXPECT_NE(text(table, M::passwordMinLength), text(table, M::passwordMinLengthShort))
            << table;
    }
    // The e-mail messages follow the same one-way rule, for three tables.
    for (std::string_view table : {"bn", "km", "my"}) {
        EXPECT_NE(text(table, M::pleaseEnterAValidEmail), text(table, M::enterValidEmailShort))
            << table;
    }
}

TEST(TableFacts, ProductNameInTheTeamAnnouncements) {
    for (std::string_view table : languageTableCodes()) {
        const std::string built = text(table, M::announcementsFromTeam);
        // Each Chinese table has its own spelling in its own script, and the expected string
        // includes the word for team. The other tables must contain the Latin spelling, even those
        // with a different alphabet.
        const std::string name = table == "zh_SG" ? "柯瓦林团队"
                                 : table == "zh"  ? "柯瓦霖團隊"
                                                  : "Corvalin";
        EXPECT_NE(built.find(name), std::string::npos) << table << ": " << built;
    }
}

TEST(TableFacts, ChinesePackageNames) {
    // All seven package lengths must end in the same word within a table, and that word differs
    // between the simplified and the traditional table.
    const MessageId packages[] = {M::dailyPackage,     M::weeklyPackage,     M::monthlyPackage,
                                  M::quarterlyPackage, M::semiAnnualPackage, M::annualPackage,
                                  M::n2YearPackage};
    for (MessageId id : packages) {
        EXPECT_TRUE(endsWith(text("zh_SG", id), "套餐")) << keyOf(id);
        EXPECT_TRUE(endsWith(text("zh", id), "方案")) << keyOf(id);
    }
}

} // namespace
