// Plural selection: the forms for exactly 0, 1 and 2 first, then the CLDR
// category of the count in the table's language.
#include "texts/app_localizations.h"
#include "texts/plural_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvalin::texts::AppLocalizations;
using corvalin::texts::PluralCategory;
using corvalin::texts::pluralCategoryOf;

// One row of a test table: the text expected from `table` for `count`.
struct PluralCase {
    std::string_view table;
    std::int64_t count;
    std::string_view expected;
};

// Fills an expected pattern; 7 is the length of "{count}". The pattern must contain the
// placeholder, because otherwise `find` returns npos and `replace` throws.
std::string withCount(std::string_view pattern, std::int64_t count) {
    std::string out(pattern);
    out.replace(out.find("{count}"), 7, std::to_string(count));
    return out;
}

TEST(PluralRules, CategoriesComeFromTheLanguageOfTheLocaleName) {
    // Russian goes by the last digits: 21 ends in 1 and is "one", 22 ends in 2 and is "few". 111
    // ends in 11, which is an exception, so it is "many".
    EXPECT_EQ(pluralCategoryOf("ru", 21), PluralCategory::one);
    EXPECT_EQ(pluralCategoryOf("ru", 22), PluralCategory::few);
    EXPECT_EQ(pluralCategoryOf("ru", 111), PluralCategory::many);
    // Arabic looks at the remainder by 100: 103 leaves 3, within 3 to 10, and is "few"; 111 leaves
    // 11, within 11 to 99, and is "many". 102 leaves 2 but is "other", since "two" is for exactly
    // 2.
    EXPECT_EQ(pluralCategoryOf("ar", 103), PluralCategory::few);
    EXPECT_EQ(pluralCategoryOf("ar", 111), PluralCategory::many);
    EXPECT_EQ(pluralCategoryOf("ar", 102), PluralCategory::other);
    // In Filipino, 1, 2 and 3 are all "one", as is any whole number that does not end in 4, 6 or
    // 9.
    EXPECT_EQ(pluralCategoryOf("fil", 2), PluralCategory::one);
    // The region is dropped before the rule is chosen. Chinese and Javanese have a single
    // category, so even 1 is "other".
    EXPECT_EQ(pluralCategoryOf("zh_SG", 1), PluralCategory::other);
    EXPECT_EQ(pluralCategoryOf("jv", 1), PluralCategory::other);
    // Counts beyond 32 bits keep their last digits: 10^12 + 21 is "one" in Russian.
    EXPECT_EQ(pluralCategoryOf("ru", 1'000'000'000'021), PluralCategory::one);
    // The sign is ignored: -22 is judged as 22.
    EXPECT_EQ(pluralCategoryOf("ru", -22), PluralCategory::few);
}

TEST(Plural, DaysRemaining) {
    // The Bengali row for 1 has a Bengali digit because that form is a fixed text, while 7 is
    // inserted and stays ASCII. In Filipino, 3 and 5 are "one" by category but must still show
    // their own number and not the 1 of the one form.
    const PluralCase cases[] = {
        {"en", 0, "Expired"},
        {"en", 1, "1 day remaining"},
        {"en", 2, "2 days remaining"},
        {"en", 1000, "1000 days remaining"},
        {"bn", 1, "১ দিন বাকি"},
        {"bn", 7, "7 দিন বাকি"},
        {"fil", 1, "1 araw na natitira"},
        {"fil", 2, "2 araw na natitira"},
        {"fil", 3, "3 araw na natitira"},
        {"fil", 5, "5 araw na natitira"},
        {"zh_SG", 0, "已过期"},
        {"zh_SG", 1, "剩余 1 天"},
        {"zh_SG", 2, "剩余 2 天"},
        {"zh_SG", 21, "剩余 21 天"},
    };
    // `forTable` is dereferenced directly here, so each row must name an existing table.
    for (const auto& c : cases) {
        EXPECT_EQ(AppLocalizations::forTable(c.table)->daysRemaining(c.count), c.expected)
            << c.table << ' ' << c.count;
    }
}

TEST(Plural, DaysRemainingInArabicFollowsItsSixCategories) {
    const auto ar = AppLocalizations::forTable("ar");
    const std::string two = ar->daysRemaining(2);
    const std::string few = ar->daysRemaining(3);
    const std::string many = ar->daysRemaining(11);
    const std::string other = ar->daysRemaining(100);
    EXPECT_EQ(two.find('2'), std::string::npos) << "the two form states the number in words";
    // The remainders by 100 are 3, 4, 10 and 3, all "few".
    for (std::int64_t count : {3, 4, 10, 103})
        EXPECT_EQ(ar->daysRemaining(count), withCount("{count} أيام متبقية", count));
    // The remainders are 11, 50, 99 and 11, all "many".
    for (std::int64_t count : {11, 50, 99, 111})
        EXPECT_EQ(ar->daysRemaining(count), withCount("{count} يومًا متبقيًا", count));
    // The remainders 0, 1 and 2 fall to "other": 101 and 102 do not reuse the forms for exactly 1
    // and 2.
    for (std::int64_t count : {100, 101, 102})
        EXPECT_EQ(ar->daysRemaining(count), withCount("{count} يوم متبقٍ", count));
    EXPECT_NE(few, many);
    EXPECT_NE(many, other);
}

TEST(Plural, DaysRemainingInRussianKeepsItsOneFormForTheCountOne) {
    const auto ru = AppLocalizations::forTable("ru");
    EXPECT_EQ(ru->daysRemaining(1), "Остался 1 день");
    // Numbers ending in 2, 3 or 4 take this form, except those ending in 12 to 14.
    for (std::int64_t count : {2, 3, 4, 22})
        EXPECT_EQ(ru->daysRemaining(count), withCount("Осталось {count} дня", count));
    // Endings 0 and 5 to 9 are "many", and so are 11 and 111, although their last digit is 1.
    for (std::int64_t count : {5, 11, 20, 25, 111}) {
        EXPECT_EQ(ru->daysRemaining(count), withCount("Осталось {count} дней", count));
    }
    // 21 and 31 are "one" in Russian, but the one form names the number 1: they take the
    // other form, which Russian integers reach only from that category.
    for (std::int64_t count : {21, 31})
        EXPECT_EQ(ru->daysRemaining(count), withCount("Остался {count} день", count));
}

TEST(Plural, ServersAvailable) {
    // Zero has its own text, even in Portuguese, where the category of 0 would be "one". Arabic 2
    // is a dual without a digit, whereas 103 takes the form of 3 with its own number. A million in
    // Portuguese must read like any other plural, though CLDR puts it in a category of its own.
    const PluralCase cases[] = {
        {"en", 0, "No servers"},
        {"ru", 0, "Нет серверов"},
        {"ja", 0, "サーバーなし"},
        {"ja", 1, "1台のサーバーが利用可能"},
        {"zh", 1, "1個可用伺服器"},
        {"bn", 1, "১টি সার্ভার উপলব্ধ"},
        {"en", 2, "2 servers available"},
        {"fil", 2, "2 server na available"},
        {"fil", 7, "7 server na available"},
        {"ru", 2, "2 сервера доступно"},
        {"ar", 2, "خادمان متاحان"},
        {"ar", 3, "3 خوادم متاحة"},
        {"ar", 103, "103 خوادم متاحة"},
        {"ar", 11, "11 خادماً متاحاً"},
        {"ar", 100, "100 خادم متاح"},
        {"ru", 5, "5 серверов доступно"},
        {"ru", 111, "111 серверов доступно"},
        {"ru", 22, "22 сервера доступно"},
        // 21, 51, 101 are "one" in Russian, but the one form names the number 1: they take
        // the other form, which reads right for them.
        {"ru", 21, "21 сервер доступен"},
        {"ru", 51, "51 сервер доступен"},
        {"ru", 101, "101 сервер доступен"},
        {"pt", 0, "Nenhum servidor"},
        {"pt", 1, "1 servidor disponível"},
        {"pt", 2, "2 servidores disponíveis"},
        {"pt", 1000000, "1000000 servidores disponíveis"},
        {"en", 1000, "1000 servers available"},
        {"fa", 5, "5 سرور موجود است"},
        {"bn", 12, "12টি সার্ভার উপলব্ধ"},
        {"km", 12, "ម៉ាស៊ីនមេ 12 មាន"},
        {"th", 5, "มี 5 เซิร์ฟเวอร์"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLocalizations::forTable(c.table)->serversAvailable(c.count), c.expected)
            << c.table << ' ' << c.count;
    }
}

TEST(Plural, UnitWordsWithoutTheCountTakeTheOneFormForTheWholeCategory) {
    const auto en = AppLocalizations::forTable("en");
    EXPECT_EQ(en->daysUnit(1), "day");
    // Zero has no special text here, unlike in `daysRemaining`, because the unit follows a number
    // that is shown separately.
    EXPECT_EQ(en->daysUnit(0), "days");
    EXPECT_EQ(en->hoursUnit(2), "hours");
    EXPECT_EQ(en->minutesUnit(1), "minute");
    // Neither English form shows the count, so Russian 21 (category one) reads the one form.
    EXPECT_EQ(AppLocalizations::forTable("ru")->daysUnit(21),
              AppLocalizations::forTable("ru")->daysUnit(1));
}

// One row holds all three unit words for a count, so that they are checked against the same plural
// category.
struct UnitCase {
    std::string_view table;
    std::int64_t count;
    std::string_view days;
    std::string_view hours;
    std::string_view minutes;
};

// A duration reads the number, a blank and the unit word, so each word agrees
// with the number before it: singular after 1 where the language inflects the
// noun, and in Arabic the dual for 2 and the counted forms after it.
TEST(Plural, UnitWordsAgreeWithTheNumberBeforeThem) {
    // Russian 21 shares the words of 1, while 12 is "many" despite its last digit 2. In Arabic, 3
    // is "few", 11 is "many" and 100 is "other"; the hour and minute words for the last two look
    // like the singular, and only the day word tells them apart. Hindi and Urdu change just the
    // hour word, and Turkish changes none.
    const UnitCase cases[] = {
        {"de", 1, "Tag", "Stunde", "Minute"},  {"de", 2, "Tage", "Stunden", "Minuten"},
        {"fr", 1, "jour", "heure", "minute"},  {"fr", 30, "jours", "heures", "minutes"},
        {"es", 1, "día", "hora", "minuto"},    {"es", 30, "días", "horas", "minutos"},
        {"it", 1, "giorno", "ora", "minuto"},  {"it", 12, "giorni", "ore", "minuti"},
        {"pt", 1, "dia", "hora", "minuto"},    {"pt", 14, "dias", "horas", "minutos"},
        {"te", 1, "రోజు", "గంట", "నిమిషం"},       {"te", 7, "రోజులు", "గంటలు", "నిమిషాలు"},
        {"ta", 1, "நாள்", "மணிநேரம்", "நிமிடம்"}, {"ta", 7, "நாட்கள்", "மணிநேரங்கள்", "நிமிடங்கள்"},
        {"hi", 1, "दिन", "घंटा", "मिनट"},       {"hi", 7, "दिन", "घंटे", "मिनट"},
        {"ur", 1, "دن", "گھنٹہ", "منٹ"},       {"ur", 7, "دن", "گھنٹے", "منٹ"},
        {"ru", 1, "день", "час", "минута"},    {"ru", 21, "день", "час", "минута"},
        {"ru", 3, "дня", "часа", "минуты"},    {"ru", 12, "дней", "часов", "минут"},
        {"ar", 1, "يوم", "ساعة", "دقيقة"},     {"ar", 2, "يومان", "ساعتان", "دقيقتان"},
        {"ar", 3, "أيام", "ساعات", "دقائق"},   {"ar", 11, "يومًا", "ساعة", "دقيقة"},
        {"ar", 100, "يوم", "ساعة", "دقيقة"},   {"tr", 1, "gün", "saat", "dakika"},
        {"tr", 30, "gün", "saat", "dakika"},   {"fil", 2, "araw", "oras", "minuto"},
        {"ja", 30, "日間", "時間", "分"},      {"zh_SG", 1, "天", "小时", "分钟"},
    };
    for (const auto& c : cases) {
        const auto texts = AppLocalizations::forTable(c.table);
        // Three separate EXPECTs let one run report every wrong unit of a row instead of stopping
        // at the first.
        EXPECT_EQ(texts->daysUnit(c.count), c.days) << c.table << ' ' << c.count;
        EXPECT_EQ(texts->hoursUnit(c.count), c.hours) << c.table << ' ' << c.count;
        EXPECT_EQ(texts->minutesUnit(c.count), c.minutes) << c.table << ' ' << c.count;
    }
}

} // namespace
