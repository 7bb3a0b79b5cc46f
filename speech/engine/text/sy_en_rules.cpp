// English reading rules: the recogniser chain over the preprocessor's token
// window, the output routine that sends numbers through the English number
// readers, and the preprocessor's entry for an English token group
// (readEnglishGroup). Marks arrive as the GBK codes the single-byte rule
// gives the ASCII marks (full stop A3 AE and so on); a blank is the
// ideographic space A1 A1 or the newline code DC 87. Letter comparisons
// ignore case unless a comment says otherwise.
#include "speech/engine/text/sy_en_rules.h"

#include <cstring>

#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/text/sy_numbers.h"
#include "speech/engine/text/sy_prep_private.h"

namespace {

// ---- Marks ----
constexpr uint16_t kFullStop = 0xA3AE;   // "．"
constexpr uint16_t kComma = 0xA3AC;      // "，"
constexpr uint16_t kHyphen = 0xA3AD;     // "－"
constexpr uint16_t kSlash = 0xA3AF;      // "／"
constexpr uint16_t kApostrophe = 0xA3A7; // "＇"
constexpr uint16_t kColon = 0xA3BA;      // "："
constexpr uint16_t kRatio = 0xA1C3;      // "∶"
constexpr uint16_t kEquals = 0xA3BD;     // "＝"
constexpr uint16_t kSpace = 0xA1A1;      // "　"
constexpr uint16_t kNewline = 0xDC87;    // the newline code
constexpr uint16_t kEmDash = 0xA1AA;     // "—"
constexpr uint16_t kBar = 0xA844;        // "―"
constexpr uint16_t kTilde = 0xA1AB;      // "～"
constexpr uint16_t kYuan = 0xA3A4;       // "￥"
constexpr uint16_t kDollar = 0xA1E7;     // "＄"
constexpr uint16_t kPound = 0xA1EA;      // "￡"
constexpr uint16_t kEuro = 0xA2E3;       // "€"

// The same code as kComma, laid out as text bytes with the high byte first. The date rules feed it
// between the day and the year, also where the text has only a blank there.
const uint8_t kCommaBytes[2] = {0xA3, 0xAC};

// ---- Word tables ----
constexpr const char *kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// The length of "September", the longest name; month() turns away a longer letter token before it
// compares anything.
constexpr uint32_t kMonthMaxLetters = 9;
// Indexed by the tens digit of the decade: "1990s" takes entry 9, "nineties", and "1900s" takes
// entry 0, so it comes out as 19 and "hundreds".
constexpr const char *kDecades[10] = {"hundreds", "tens",    "twenties",  "thirties", "forties",
                                      "fifties",  "sixties", "seventies", "eighties", "nineties"};
// currency() also accepts the beginning of one of these words. The four start with different
// letters, so even a one-letter short form fits a single scale; a new entry that shares a first
// letter would make the order matter.
constexpr const char *kScales[4] = {"hundred", "thousand", "million", "billion"};

struct Pair {
    // Win::word lowers the letters of the text but not of this field, so an entry with a capital
    // in it would never match.
    const char *word;  // lower case
    const char *reading;
};
// Words read out in full before a full stop (matched whole). "st" and "dr"
// depend on the word before them (roadType below).
constexpr Pair kAbbreviations[] = {
    {"corp", "Corporation"}, {"dr", "Doctor"},    {"judg", "Judge"},    {"ken", "Ken"},     {"lab", "Lab"},
    {"ltd", "Limited"},      {"mgr", "Manager"},  {"mr", "Mister"},     {"mrs", "Mistress"}, {"ms", "Miss"},
    {"oxon", "Oxon"},        {"prof", "Professor"}, {"st", "Saint"},    {"tex", "Tex"},     {"viz", "Viz"},
    {"pres", "President"},   {"yd", "Yard"},      {"jan", "January"},   {"feb", "February"}, {"mar", "March"},
    {"apr", "April"},        {"may", "May"},      {"jun", "June"},      {"jul", "July"},    {"aug", "August"},
    {"sep", "September"},    {"oct", "October"},  {"nov", "November"},  {"dec", "December"},
};
// The length of the longest entries, such as "corp". It has to grow with the table, since longer
// tokens are not looked up.
constexpr uint32_t kAbbreviationMax = 4;
// After a capitalised word "st" and "dr" name the road type.
constexpr Pair kRoadTypes[] = {{"st", "Street"}, {"dr", "Drive"}};

// Domain words spelled letter by letter (besides any part of two letters
// or fewer).
constexpr const char *kSpelledDomains[] = {"edu", "xml", "asp", "htm", "bbs", "tens", "html", "shtml"};
constexpr uint32_t kSpelledMax = 2;
// The length of "shtml", the longest listed word; Out::part does not search the list for anything
// longer.
constexpr uint32_t kSpelledDomainMax = 5;
// Letters of a part the web-address rules look at.
constexpr uint32_t kWebPartMax = 4;

// Units after a number: the letters, the singular and the plural reading
// (null: the unit has no plural form and keeps the singular; a null
// singular: the unit is only read after a plural number).
struct Unit {
    const char *letters;
    const char *one;
    const char *many;
};
// Entries are compared with the whole token, so "m" cannot catch "mm" or "min" and the order of
// the table has no effect.
constexpr Unit kUnits[] = {
    {"g", "gram", "grams"},
    {"h", "hour", "hours"},
    {"l", "liter", "liters"},
    {"m", "meter", "meters"},
    {"n", "newton", nullptr},
    {"v", "volt", nullptr},
    {"w", "watt", nullptr},
    {"kg", "kilogram", "kilograms"},
    {"mg", "milligram", "milligrams"},
    {"cm", "centimeter", "centimeters"},
    {"dm", "decimeter", "decimeters"},
    {"km", "kilometer", "kilometers"},
    {"mm", "millimeter", "millimeters"},
    {"ml", "milliliter", "milliliters"},
    {"kl", "kiloliter", "kiloliters"},
    {"kv", "kilovolt", nullptr},
    {"kw", "kilowatt", nullptr},
    {"pa", "Pascal", nullptr},
    {"hz", "Hertz", nullptr},
    {"oz", "Ounce", nullptr},
    {"pt", "Pint", nullptr},
    {"in", "inch", "inches"},
    {"ft", "foot", "feet"},
    {"qt", "quart", nullptr},
    {"mol", "mol", nullptr},
    {"atm", "atmosphere", nullptr},
    {"min", "minute", "minutes"},
    {"sec", "second", "seconds"},
    {"cal", "calorie", "calories"},
    {"gal", "gallon", "gallons"},
    {"secs", nullptr, "seconds"},
};

// Limits of the forms.
constexpr uint32_t kYearLow = 1900;
constexpr uint32_t kYearHigh = 2100;
constexpr uint32_t kYearWordHigh = 2050;     // "in 1999" and the like
constexpr uint32_t kGroupedMax = 23;         // collected characters after which grouping stops
constexpr uint32_t kGroupedDecimalMax = 31;  // collected characters a decimal group may bring it to
// Room for the worst case: a group is taken only while at most 23 characters are collected, so
// three more digits make 26 at the most, and a closing decimal group may not pass 31.
constexpr uint32_t kGroupedBuffer = 48;
// Nine digits give at most 999999999, which fits in 32 bits; ten digits could overflow the sum in
// Win::value.
constexpr uint32_t kValueDigitsMax = 9;      // digits whose value is worked out

// ---- The window ----
const uint8_t kNothing[1] = {0};

// Read access to the token window, where token 0 is the next one to read. An index past the window
// gives type SY_TOKEN_NONE, length 0 and an empty text, so the recognisers look ahead without
// checking the count first. The empty text has a single byte, so a length or type test must come
// before any indexing into it.
struct Win {
    const syTokenView *v;

    bool in(uint32_t i) const { return i < v->count; }
    uint8_t type(uint32_t i) const { return in(i) ? v->types[i] : SY_TOKEN_NONE; }
    uint32_t len(uint32_t i) const { return in(i) ? v->lengths[i] : 0; }
    // The bytes of token i; an empty text past the window.
    const uint8_t *text(uint32_t i) const { return in(i) ? v->text + v->offsets[i] : kNothing; }

    bool symbol(uint32_t i, uint16_t code) const
    {
        // Codes are two bytes, high byte first: A3 AE compares as 0xA3AE. A mark that arrives as a
        // single ASCII byte therefore never matches here; wordDateMark tests for those itself.
        if (type(i) != SY_TOKEN_SYMBOL || len(i) != 2)
            return false;
        const uint8_t *t = text(i);
        return ((static_cast<uint16_t>(t[0]) << 8) | t[1]) == code;
    }
    bool anySymbol(uint32_t i) const { return type(i) == SY_TOKEN_SYMBOL && len(i) > 0; }
    bool blank(uint32_t i) const { return symbol(i, kSpace) || symbol(i, kNewline); }
    bool letters(uint32_t i) const { return type(i) == SY_TOKEN_LETTERS && len(i) > 0; }
    bool digits(uint32_t i) const { return type(i) == SY_TOKEN_DIGITS && len(i) > 0; }
    bool digitsUpTo(uint32_t i, uint32_t n) const { return digits(i) && len(i) <= n; }
    bool decimal(uint32_t i) const { return type(i) == SY_TOKEN_DECIMAL && len(i) > 0; }
    bool number(uint32_t i) const { return digits(i) || decimal(i); }

    // Whether letter token i spells word (lower case), ignoring case.
    bool word(uint32_t i, const char *w) const
    {
        if (!letters(i))
            return false;
        const uint8_t *t = text(i);
        const uint32_t n = len(i);
        uint32_t k = 0;
        for (; k < n && w[k] != 0; ++k)
            if (lower(t[k]) != static_cast<uint8_t>(w[k]))
                return false;
        // Both must end together, so "st" matches neither "s" nor "str".
        return k == n && w[k] == 0;
    }
    // Whether letter token i spells w exactly (case counts).
    bool exact(uint32_t i, const char *w) const
    {
        if (!letters(i))
            return false;
        const uint32_t n = len(i);
        return std::strlen(w) == n && std::memcmp(text(i), w, n) == 0;
    }
    // The value of a digits token of at most kValueDigitsMax digits; false
    // for anything else.
    bool value(uint32_t i, uint32_t *out) const
    {
        if (!digits(i) || len(i) > kValueDigitsMax)
            return false;
        uint32_t v2 = 0;
        const uint8_t *t = text(i);
        for (uint32_t k = 0; k < len(i); ++k)
            v2 = v2 * 10u + static_cast<uint32_t>(t[k] - '0');
        *out = v2;
        return true;
    }
    bool valueIn(uint32_t i, uint32_t low, uint32_t high, uint32_t *out) const
    {
        uint32_t x = 0;
        if (!value(i, &x) || x < low || x > high)
            return false;
        if (out != nullptr)
            *out = x;
        return true;
    }
    // The month (1-12) a letter token names: at most 9 letters, a full
    // name or its first three letters; 0 when none.
    uint32_t month(uint32_t i) const
    {
        if (!letters(i) || len(i) > kMonthMaxLetters)
            return 0;
        const uint8_t *t = text(i);
        const uint32_t n = len(i);
        for (uint32_t m = 0; m < 12; ++m) {
            const char *name = kMonths[m];
            const uint32_t full = static_cast<uint32_t>(std::strlen(name));
            // Only the full length or exactly three letters will do: "Sep" and "September" name
            // month 9, "Sept" names none. The first three letters differ for all twelve months, so
            // the first hit is the only one.
            if (n != full && n != 3)
                continue;
            uint32_t k = 0;
            while (k < n && lower(t[k]) == lower(static_cast<uint8_t>(name[k])))
                ++k;
            if (k == n)
                return m + 1;
        }
        return 0;
    }
    // The first blank-free token from i on.
    uint32_t skipBlanks(uint32_t i) const
    {
        // Ends at the window's edge at the latest, because a token past it is no symbol and so not
        // blank. The result may then be the count itself, which the callers' next test rejects.
        while (blank(i))
            ++i;
        return i;
    }

    static uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c; }
};

// ---- Output ----
struct Out {
    syEnReader *r;
    const Win &w;

    // What is fed here goes out at once and cannot be taken back. A recogniser therefore settles
    // its whole form before the first call: if it spoke and then returned 0, a later rule or the
    // default reading would read the same tokens again.
    void chunk(uint32_t type, const uint8_t *text, uint32_t length) const { emitReading(r, type, text, length); }
    void say(const char *word) const
    {
        chunk(SY_CHUNK_LATIN, reinterpret_cast<const uint8_t *>(word), static_cast<uint32_t>(std::strlen(word)));
    }
    // The chunk type picks the reader in emitReading: SY_CHUNK_DIGITS goes to the decimal number
    // reader, SY_CHUNK_8 to the ordinal one. The token's text is handed over unchanged in both
    // cases.
    void value(const uint8_t *text, uint32_t length) const { chunk(SY_CHUNK_DIGITS, text, length); }
    void valueOf(uint32_t i) const { value(w.text(i), w.len(i)); }
    void ordinalOf(uint32_t i) const { chunk(SY_CHUNK_8, w.text(i), w.len(i)); }
    void tokenAs(uint32_t i, uint32_t type) const { chunk(type, w.text(i), w.len(i)); }
    // Each letter its own chunk.
    void spell(uint32_t i) const
    {
        for (uint32_t k = 0; k < w.len(i); ++k)
            chunk(SY_CHUNK_LATIN, w.text(i) + k, 1);
    }
    // A web-address part: spelled when short or a listed domain word,
    // else read as a word.
    void part(uint32_t i) const
    {
        const uint32_t n = w.len(i);
        bool spelled = n <= kSpelledMax;
        if (!spelled && n <= kSpelledDomainMax) {
            for (const char *d : kSpelledDomains)
                spelled = spelled || w.word(i, d);
        }
        if (spelled)
            spell(i);
        else
            tokenAs(i, SY_CHUNK_LATIN);
    }
    // The year reading of token i: two-digit halves, "hundred" for "00",
    // "O" and the digit for "0x"; a year with a 0 as its second digit, and
    // anything else, is read as one number.
    void year(uint32_t i) const
    {
        const uint8_t *t = w.text(i);
        // 1987 is read as 19 and 87, 1900 as 19 and "hundred", 1905 as 19, "O" and 5, while 2003
        // has a 0 in second place and goes out as one number. The length test comes before t[1] so
        // that short tokens are not indexed past their end.
        if (w.digits(i) && w.len(i) >= 4 && t[1] != '0') {
            value(t, 2);
            if (t[2] == '0' && t[3] == '0') {
                say("hundred");
            } else if (t[2] == '0') {
                say("O");
                value(t + 3, 1);
            } else {
                value(t + 2, 2);
            }
            return;
        }
        valueOf(i);
    }
    // m must be 1 to 12; the 0 that Win::month returns for no month would index before the table,
    // so callers test for it first.
    void monthName(uint32_t m) const { say(kMonths[m - 1]); }
};

// ---- Recognisers: each returns the tokens read, 0 when its form is not there ----

// Whether letter token s is the ordinal suffix that fits the digits token d.
bool ordinalSuffix(const Win &w, uint32_t d, uint32_t s)
{
    if (!w.digits(d) || !w.letters(s))
        return false;
    const uint8_t *t = w.text(d);
    const uint32_t n = w.len(d);
    if (n == 0)  // a digits token always has one; a window past the text has none
        return false;
    const uint8_t last = t[n - 1];
    // A 1 before the last digit lets 11, 12 and 13 take "th" although they end in 1, 2 and 3;
    // "112th" passes the same way.
    const bool teen = n >= 2 && t[n - 2] == '1';
    if (w.word(s, "st"))
        return last == '1';
    if (w.word(s, "nd"))
        return last == '2';
    if (w.word(s, "rd"))
        return last == '3';
    if (w.word(s, "th"))
        return teen || last == '0' || last >= '4';
    return false;
}

// 1: "IEEE", months with years, "p. 5", day ranges, A.D. year ranges.
uint32_t leadingForms(const Out &o, const Win &w)
{
    if (w.letters(0) && w.len(0) >= 4) {
        const uint8_t *t = w.text(0);
        if (Win::lower(t[0]) == 'i' && Win::lower(t[1]) == 'e' && Win::lower(t[2]) == 'e' &&
            Win::lower(t[3]) == 'e') {
            o.say("I");
            o.say("triple");
            o.say("E");
            return 1;
        }
    }
    const uint32_t m = w.month(0);
    // "May 2003" is read with an "of" that the text does not have. Exactly four digits are asked
    // for, so that a one- or two-digit number after the month stays free for the day forms here
    // and in dates().
    if (m != 0 && w.blank(1) && w.digits(2) && w.len(2) == 4) {
        o.monthName(m);
        o.say("of");
        o.year(2);
        return 3;
    }
    if (m != 0 && w.blank(1) && w.word(2, "of") && w.blank(3) && w.digitsUpTo(4, 4)) {
        o.monthName(m);
        o.say("of");
        o.year(4);
        return 5;
    }
    if (w.word(0, "p") && w.symbol(1, kFullStop) && w.blank(2) && w.digits(3)) {
        o.say("page");
        o.valueOf(3);
        return 4;
    }
    // "May 7-9, 2003" becomes "May", 7th, "to", "May", 9th, a comma and the year. This has to run
    // before dates(), which would take "May 7" alone and leave "-9" behind. Without a year none of
    // it is read here.
    if (m != 0 && w.blank(1) && w.digitsUpTo(2, 2) && w.symbol(3, kHyphen) && w.digitsUpTo(4, 2)) {
        uint32_t yearAt = 0;
        if ((w.symbol(5, kComma) || w.blank(5)) && w.digitsUpTo(6, 4))
            yearAt = 6;
        else if (w.symbol(5, kComma) && w.blank(6) && w.digitsUpTo(7, 4))
            yearAt = 7;
        if (yearAt != 0) {
            o.monthName(m);
            o.ordinalOf(2);
            o.say("to");
            o.monthName(m);
            o.ordinalOf(4);
            o.chunk(SY_CHUNK_SYMBOL, kCommaBytes, 2);
            o.year(yearAt);
            return yearAt + 1;
        }
    }
    // "A.D. 25-220" is eight tokens. Tried later, its first four would be spelled as single
    // letters by abbreviations().
    if (w.word(0, "a") && w.symbol(1, kFullStop) && w.word(2, "d") && w.symbol(3, kFullStop) && w.blank(4) &&
        w.digitsUpTo(5, 4) && w.symbol(6, kHyphen) && w.digitsUpTo(7, 4)) {
        o.say("Anno");
        o.say("Domini");
        o.year(5);
        o.say("to");
        o.year(7);
        return 8;
    }
    return 0;
}

// 2: money after a currency sign.
uint32_t currency(const Out &o, const Win &w)
{
    const char *one = nullptr;
    const char *many = nullptr;
    // The token where the amount starts: 1 after a plain sign, 2 after "US" and the dollar sign.
    uint32_t i = 1;
    bool us = false;
    if (w.symbol(0, kYuan)) {
        one = many = "yuan";
    } else if (w.symbol(0, kDollar)) {
        one = "dollar";
        many = "dollars";
    } else if (w.symbol(0, kPound)) {
        one = "pound";
        many = "pounds";
    } else if (w.symbol(0, kEuro)) {
        one = "euro";
        many = "euros";
    } else if (w.word(0, "us") && w.symbol(1, kDollar)) {
        one = "dollar";
        many = "dollars";
        us = true;
        i = 2;
    } else {
        return 0;
    }
    bool plural = false;
    // With no number behind it the sign is still read, in the singular, and only the sign (with
    // its "US") is taken.
    if (w.number(i)) {
        // A grouped amount is left to the grouped-number rule.
        if (w.digits(i) && w.symbol(i + 1, kComma) && w.number(i + 2))
            return 0;
        const uint8_t *t = w.text(i);
        // Among whole numbers only "1" is singular, so "0" gives "dollars". A decimal goes by its
        // first digit: 0.5 gives "dollar", 1.5 gives "dollars".
        plural = w.digits(i) ? !(w.len(i) == 1 && t[0] == '1') : t[0] != '0';
        o.valueOf(i);
        ++i;
        if (w.blank(i) && w.letters(i + 1)) {
            const uint8_t *s = w.text(i + 1);
            const uint32_t n = w.len(i + 1);
            for (const char *scale : kScales) {
                // A token longer than the scale cannot be its beginning. Any beginning counts, so
                // "$5 m" and "$5 mil" both read as 5, "million", "dollars"; the blank and the word
                // are then taken too, four tokens in all.
                if (n > std::strlen(scale))
                    continue;
                uint32_t k = 0;
                while (k < n && Win::lower(s[k]) == static_cast<uint8_t>(scale[k]))
                    ++k;
                if (k == n) {
                    o.say(scale);
                    plural = true;
                    i += 2;
                    break;
                }
            }
        }
    }
    // The currency is spoken after the amount and its scale although it is written before them:
    // "US$5" gives 5, "U", "S", "dollars".
    if (us) {
        o.say("U");
        o.say("S");
    }
    o.say(plural ? many : one);
    return i;
}

// 3: decades ("1990s", "1990's", "'90s").
uint32_t decades(const Out &o, const Win &w)
{
    if (w.digits(0) && (w.len(0) == 3 || w.len(0) == 4) && w.text(0)[w.len(0) - 1] == '0') {
        uint32_t n = 0;
        if (w.word(1, "s"))
            n = 2;
        else if (w.symbol(1, kApostrophe) && w.word(2, "s"))
            n = 3;
        if (n != 0) {
            // For "1990s" the first two digits are read as 19 and the next to last digit, 9, picks
            // "nineties". The apostrophe form differs only in taking one token more.
            o.value(w.text(0), 2);
            o.say(kDecades[w.text(0)[w.len(0) - 2] - '0']);
            return n;
        }
    }
    if (w.anySymbol(0) && w.digits(1) && w.len(1) == 2 && w.text(1)[1] == '0' && w.word(2, "s")) {
        o.say(kDecades[w.text(1)[0] - '0']);
        return 3;
    }
    return 0;
}

// 4: a number with its ordinal suffix.
uint32_t ordinal(const Out &o, const Win &w)
{
    if (!ordinalSuffix(w, 0, 1))
        return 0;
    o.ordinalOf(0);
    return 2;
}

// 5: dates.
bool dateMark(const Win &w, uint32_t i)
{
    // dates() also requires the second mark to equal the first, so "2003-5/7" is not read as a
    // numeric date.
    return w.symbol(i, kFullStop) || w.symbol(i, kSlash) || w.symbol(i, kEmDash) || w.symbol(i, kHyphen) ||
           w.symbol(i, kBar);
}

bool sameToken(const Win &w, uint32_t a, uint32_t b)
{
    // Length and type are compared first, so memcmp reads no more bytes than both tokens have; a
    // token past the window has no type in common with a real mark.
    return w.len(a) == w.len(b) && w.type(a) == w.type(b) && std::memcmp(w.text(a), w.text(b), w.len(a)) == 0;
}

// The separators of a month written as a word ("May 7, 2003", "May.7.2003").
bool wordDateMark(const Win &w, uint32_t i)
{
    if (w.symbol(i, kComma) || w.symbol(i, kSpace))
        return true;
    return w.type(i) == SY_TOKEN_SYMBOL && w.len(i) == 1 && (w.text(i)[0] == '.' || w.text(i)[0] == ',');
}

uint32_t dates(const Out &o, const Win &w)
{
    // Either the year leads, as in "2003-5-7", or the month does, as in "5/7/2003", which is May
    // the 7th. The two cannot both fit, since no year from 1900 to 2100 is also a month from 1 to
    // 12.
    if (w.digits(0) && dateMark(w, 1) && w.digits(2) && sameToken(w, 1, 3) && w.digits(4)) {
        uint32_t month = 0;
        if (w.valueIn(0, kYearLow, kYearHigh, nullptr) && w.valueIn(2, 1, 12, &month) && w.valueIn(4, 1, 31, nullptr)) {
            o.year(0);
            o.monthName(month);
            o.say("the");
            o.ordinalOf(4);
            return 5;
        }
        if (w.valueIn(0, 1, 12, &month) && w.valueIn(2, 1, 31, nullptr) && w.valueIn(4, kYearLow, kYearHigh, nullptr)) {
            o.monthName(month);
            o.say("the");
            o.ordinalOf(2);
            o.year(4);
            return 5;
        }
    }
    const uint32_t m = w.month(0);
    if (m == 0)
        return 0;
    // The tight form with one separator used twice, such as "May 7 2003". "May 7, 2003" has a
    // blank first and a comma second, fails sameToken and goes on to the looser form below.
    if (wordDateMark(w, 1) && w.valueIn(2, 1, 31, nullptr) && sameToken(w, 1, 3) &&
        w.valueIn(4, kYearLow, kYearHigh, nullptr)) {
        o.monthName(m);
        o.say("the");
        o.ordinalOf(2);
        o.year(4);
        return 5;
    }
    // After the month come an optional full stop, an optional comma and any number of blanks, in
    // that order, so "Jan. 7" and "Jan 7" both lead to the day.
    uint32_t i = 1;
    if (w.symbol(i, kFullStop))
        ++i;
    if (w.symbol(i, kComma))
        ++i;
    i = w.skipBlanks(i);
    if (!w.digitsUpTo(i, 2))
        return 0;
    const uint32_t day = i++;
    if (ordinalSuffix(w, day, i))
        ++i;
    // j looks ahead for a year while i stays just behind the day. In "May 7, 2003" the day is
    // token 2, i is 3 and j reaches 5, so six tokens are taken. When no year follows, i is
    // returned and the comma and blanks are left for the next call.
    uint32_t j = i;
    if (w.symbol(j, kComma))
        ++j;
    j = w.skipBlanks(j);
    o.monthName(m);
    o.say("the");
    o.ordinalOf(day);
    if (w.digitsUpTo(j, 4)) {
        o.chunk(SY_CHUNK_SYMBOL, kCommaBytes, 2);
        o.year(j);
        return j + 1;
    }
    return i;
}

// 6: times, alone or as a range.
struct Time {
    // Zero can stand for "none" because the hours come first: seconds are at token 4 or later and
    // "am" or "pm" at token 3 or later.
    uint32_t hours, minutes, seconds;  // token positions; seconds 0: none
    uint32_t meridiem;                 // token of "am"/"pm"; 0: none
    uint32_t end;                      // token after the time
};

bool timeMark(const Win &w, uint32_t i)
{
    return w.symbol(i, kColon) || w.symbol(i, kRatio);
}

bool rangeMark(const Win &w, uint32_t i)
{
    return w.symbol(i, kEmDash) || w.symbol(i, kHyphen) || w.symbol(i, kBar) || w.symbol(i, kTilde);
}

bool parseTime(const Win &w, uint32_t at, Time *t)
{
    // Hours may have one or two digits, minutes exactly two; only the lengths are looked at, not
    // the values. *t is written only after this test, so on failure it keeps what the caller put
    // there.
    if (!w.digitsUpTo(at, 2) || !timeMark(w, at + 1) || !w.digits(at + 2) || w.len(at + 2) != 2)
        return false;
    t->hours = at;
    t->minutes = at + 2;
    t->seconds = 0;
    t->meridiem = 0;
    t->end = at + 3;
    // Seconds need the same mark as the one before the minutes; otherwise the time ends after the
    // minutes and the rest is left unread.
    if (sameToken(w, at + 1, at + 3) && w.digits(at + 4) && w.len(at + 4) == 2) {
        t->seconds = at + 4;
        t->end = at + 5;
    }
    // Blanks before "am" or "pm" are taken only together with it. "9:30 pm" ends at token 5; "9:30
    // to" ends at token 3, with the blank left over.
    const uint32_t m = w.skipBlanks(t->end);
    if (w.letters(m) && w.len(m) == 2) {
        const uint8_t *s = w.text(m);
        if ((Win::lower(s[0]) == 'a' || Win::lower(s[0]) == 'p') && Win::lower(s[1]) == 'm') {
            t->meridiem = m;
            t->end = m + 1;
        }
    }
    return true;
}

bool zeros(const Win &w, uint32_t i)
{
    return w.len(i) == 2 && w.text(i)[0] == '0' && w.text(i)[1] == '0';
}

void readTime(const Out &o, const Win &w, const Time &t)
{
    o.valueOf(t.hours);
    // "9:00" and "9:00:00" both give 9 and "o'clock"; "9:00:15" has seconds to tell and is read
    // number by number.
    if (zeros(w, t.minutes) && (t.seconds == 0 || zeros(w, t.seconds))) {
        o.say("o'clock");
    } else {
        o.valueOf(t.minutes);
        if (t.seconds != 0)
            o.valueOf(t.seconds);
    }
    if (t.meridiem != 0) {
        // "am" and "pm" go out as two chunks, the text's own first letter and then "m", so they
        // are not taken as one word.
        o.chunk(SY_CHUNK_LATIN, w.text(t.meridiem), 1);
        o.say("m");
    }
}

uint32_t times(const Out &o, const Win &w)
{
    Time first{};
    if (!parseTime(w, 0, &first))
        return 0;
    const uint32_t mark = w.skipBlanks(first.end);
    Time second{};
    // The range counts only if a full second time follows the mark: "9:00-10:30" is read "from" 9
    // "o'clock" "to" 10 30. Otherwise just the first time is read and its end returned, leaving
    // the mark for the next call.
    if (rangeMark(w, mark) && parseTime(w, w.skipBlanks(mark + 1), &second)) {
        o.say("from");
        readTime(o, w, first);
        o.say("to");
        readTime(o, w, second);
        return second.end;
    }
    readTime(o, w, first);
    return first.end;
}

// 7: abbreviations (letters followed by a symbol).
uint32_t abbreviations(const Out &o, const Win &w, uint32_t afterCapital)
{
    // A blank is a symbol token too, which is what lets "sq m" past this test.
    if (!w.letters(0) || !w.anySymbol(1))
        return 0;
    // Single letters each with a full stop.
    uint32_t i = 0;
    // i moves two tokens per letter and stop, so 4 or more means at least two letters: "U.S.A."
    // gives 6 and is spelled U, S, A without its stops.
    while (w.letters(i) && w.len(i) == 1 && w.symbol(i + 1, kFullStop))
        i += 2;
    if (i >= 4) {
        for (uint32_t k = 0; k < i; k += 2)
            o.spell(k);
        return i;
    }
    // A single initial, as in "J. Smith", is spelled only with a blank behind it; the blank itself
    // is not taken.
    if (i == 2 && w.blank(2)) {
        o.spell(0);
        return 2;
    }
    if (w.word(0, "no") && w.symbol(1, kFullStop)) {
        // "No." becomes "number" only before digits. Otherwise it falls through, so that the
        // ordinary word at the end of a sentence is not changed.
        const uint32_t d = w.skipBlanks(2);
        if (w.digits(d)) {
            o.say("number");
            o.valueOf(d);
            return d + 1;
        }
    }
    if (w.word(0, "co") && w.symbol(1, kFullStop)) {
        // "Co., Ltd." needs the comma straight after the stop. The stop after "Ltd" is taken if it
        // is there, so the written form with a blank is six tokens; without "Ltd" only "Co." is
        // taken and read "company".
        if (w.symbol(2, kComma)) {
            const uint32_t l = w.skipBlanks(3);
            if (w.word(l, "ltd")) {
                o.say("corporation");
                o.say("limited");
                return w.symbol(l + 1, kFullStop) ? l + 2 : l + 1;
            }
        }
        o.say("company");
        return 2;
    }
    if (w.len(0) <= kAbbreviationMax && w.symbol(1, kFullStop)) {
        // The road types are tried first because "st" and "dr" are in the general table as well:
        // "Main St." gives "Street", while "St." after a word in small letters gives "Saint". The
        // flag comes from syEnRules_Track and describes the last token already read that was not
        // blank.
        if (afterCapital != 0) {
            for (const Pair &p : kRoadTypes) {
                if (w.word(0, p.word)) {
                    o.say(p.reading);
                    return 2;
                }
            }
        }
        for (const Pair &p : kAbbreviations) {
            if (w.word(0, p.word)) {
                o.say(p.reading);
                return 2;
            }
        }
    }
    if (w.word(0, "int") && w.symbol(1, kApostrophe) && w.word(2, "l")) {
        o.say("international");
        return 3;
    }
    if (w.word(0, "n") && w.symbol(1, kSlash) && w.word(2, "a")) {
        o.say("Not");
        o.say("Available");
        return 3;
    }
    if (w.word(0, "sq") && (w.symbol(1, kSpace) || w.symbol(1, kFullStop)) && w.word(2, "m")) {
        o.say("square");
        o.say("meter");
        return 3;
    }
    return 0;
}

// 8: minus, ranges and scores.
// The score reading of a number: "nil" for zero.
void score(const Out &o, const Win &w, uint32_t i)
{
    uint32_t v = 0;
    if (w.value(i, &v) && v == 0)
        o.say("nil");
    else
        o.valueOf(i);
}

uint32_t ranges(const Out &o, const Win &w)
{
    // Only the hyphen is taken. The number becomes token 0 of the next call, where it can still
    // match with its unit or its groups.
    if (w.symbol(0, kHyphen) && w.number(1)) {
        o.say("minus");
        return 1;
    }
    // An equals sign after the second number, as in "5-3=2", means a sum, which is neither a range
    // nor a score.
    if (!w.symbol(1, kHyphen) || w.symbol(3, kEquals))
        return 0;
    // The first decimal and the hyphen are taken and the second decimal is left, so that
    // "1.5-2.5kg" still gets its unit on the next call.
    if (w.decimal(0) && w.decimal(2)) {
        o.valueOf(0);
        o.say("to");
        return 2;
    }
    if (!w.digits(0) || !w.digits(2))
        return 0;
    // Four digits starting with 1 or 2 count as a year in this rule; the callers have already made
    // sure that both tokens are digits.
    const auto year = [&w](uint32_t i) {
        return w.len(i) == 4 && (w.text(i)[0] == '1' || w.text(i)[0] == '2');
    };
    if (year(0) && year(2)) {
        o.year(0);
        o.say("to");
        o.year(2);
        return 3;
    }
    uint32_t month = 0;
    // Reached only when the second number is not a year: "2003-05" reads as the year and "May". In
    // "1998-99" the 99 is no month, and the form is left to the other rules.
    if (year(0) && w.len(2) <= 2 && w.valueIn(2, 1, 12, &month)) {
        o.year(0);
        o.monthName(month);
        return 3;
    }
    // At most three digits each, so both values can be worked out and the two reads below cannot
    // fail. "3-3" becomes 3 "all", "2-0" becomes 2 "to" "nil".
    if (w.len(0) <= 3 && w.len(2) <= 3) {
        uint32_t a = 0;
        uint32_t b = 0;
        w.value(0, &a);
        w.value(2, &b);
        if (a == b) {
            score(o, w, 0);
            o.say("all");
        } else {
            score(o, w, 0);
            o.say("to");
            score(o, w, 2);
        }
        return 3;
    }
    return 0;
}

// 9: grouped numbers and units.
const Unit *unitOf(const Win &w, uint32_t i)
{
    if (!w.letters(i))
        return nullptr;
    for (const Unit &u : kUnits)
        if (w.word(i, u.letters))
            return &u;
    return nullptr;
}

uint32_t numbersAndUnits(const Out &o, const Win &w)
{
    uint8_t collected[kGroupedBuffer];
    uint32_t chars = 0;
    uint32_t next = 0;  // token after the grouped number; 0: none
    // Joins a number written with commas into one digit string and then looks for a unit behind
    // it. "1,234,567.89" is five tokens: 1, 234 and 567.89 are collected as "1234567.89" and next
    // becomes 5. Without groups, token 0 is the number and the unit has to be token 1, as in
    // "5kg".
    if (w.digitsUpTo(0, 3) && w.symbol(1, kComma) && w.number(2)) {
        std::memcpy(collected, w.text(0), w.len(0));
        chars = w.len(0);
        uint32_t i = 1;
        bool failed = false;
        while (chars <= kGroupedMax && w.symbol(i, kComma) && i + 1 < w.v->count && w.number(i + 1)) {
            const uint32_t g = i + 1;
            const uint8_t *t = w.text(g);
            const uint32_t n = w.len(g);
            // A whole group must have exactly three digits. One wrong group gives up the entire
            // form, so "1,234,56" is not joined in part.
            if (w.digits(g)) {
                if (n != 3) {
                    failed = true;
                    break;
                }
            } else {
                // A decimal group needs three digits before its point, hence the point at index 3
                // and at least four characters. It also ends the number, since nothing can be
                // grouped after a fraction.
                if (n < 4 || t[3] != '.' || chars + n > kGroupedDecimalMax) {
                    failed = true;
                    break;
                }
            }
            std::memcpy(collected + chars, t, n);
            chars += n;
            i = g + 1;
            if (w.decimal(g))
                break;
        }
        // The loop has run at least once by now, because the outer test already saw the comma and
        // the number after it; next is therefore never 0 for a grouped number.
        if (!failed)
            next = i;
    }
    const bool grouped = next != 0;
    if (grouped)
        o.value(collected, chars);
    const uint32_t number = grouped ? next - 1 : 0;
    const uint32_t u = grouped ? next : 1;
    const Unit *unit = nullptr;
    if (grouped || w.number(0)) {
        unit = unitOf(w, u);
        if (grouped && !w.in(u + 1))
            unit = nullptr;
    }
    // A grouped number is always plural. Otherwise "1" and whatever starts with 0 take the
    // singular: "0.5kg" gives "kilogram", "1.5kg" gives "kilograms".
    bool plural = true;
    if (unit != nullptr && !grouped) {
        const uint8_t *t = w.text(0);
        plural = !(t[0] == '0' || (w.len(0) == 1 && t[0] == '1'));
    }
    // "secs" has no singular, so "1secs" is no unit form. This is settled before the number is
    // spoken, because an ungrouped number without a unit returns 0 and must not have been read
    // yet.
    if (unit != nullptr && unit->one == nullptr && !plural)
        unit = nullptr;
    if (unit == nullptr)
        return grouped ? next : 0;
    if (!grouped)
        o.valueOf(number);
    uint32_t end = u + 1;
    // "5m2" reads as 5, "square", "meters": the power is a digits token of its own behind the
    // unit, spoken before it and taken along with it.
    if (w.word(u, "m") && w.digits(u + 1) && w.len(u + 1) == 1 &&
        (w.text(u + 1)[0] == '2' || w.text(u + 1)[0] == '3')) {
        o.say(w.text(u + 1)[0] == '2' ? "square" : "cubic");
        ++end;
    }
    o.say(plural && unit->many != nullptr ? unit->many : unit->one);
    return end;
}

// 10: parts of web addresses.
uint32_t webParts(const Out &o, const Win &w)
{
    if (w.letters(0) && w.len(0) <= kWebPartMax && w.anySymbol(1)) {
        // "http" is spelled and the mark after it is handed on as a Latin chunk. The other two
        // forms in this block take only the letters and leave the full stop, which the next call
        // needs for its "dot" form.
        if (w.word(0, "http")) {
            o.spell(0);
            o.tokenAs(1, SY_CHUNK_LATIN);
            return 2;
        }
        if (w.word(0, "www")) {
            o.say("triple");
            o.say("w");
            return 1;
        }
        if (w.symbol(1, kFullStop) && w.letters(2)) {
            o.part(0);
            return 1;
        }
    }
    if (w.symbol(0, kFullStop) && w.letters(1) &&
        (w.exact(1, "com") || w.exact(1, "Net") || w.exact(1, "cn") || w.symbol(2, kFullStop))) {
        o.say("dot");
        o.part(1);
        return 2;
    }
    return 0;
}

// 11: "in", "the" or "since" before a year.
uint32_t yearAfterWord(const Out &o, const Win &w)
{
    // The "s" test keeps "the 1990s" out: "the" is then read alone, and the decade rule gets its
    // number once that is token 0.
    if (!(w.word(0, "in") || w.word(0, "the") || w.word(0, "since")) || !w.blank(1) || !w.digits(2) ||
        w.len(2) != 4 || !w.valueIn(2, kYearLow, kYearWordHigh, nullptr) || w.exact(3, "s"))
        return 0;
    o.tokenAs(0, SY_CHUNK_LATIN);
    o.year(2);
    return 3;
}

// The number readers' words: chunk 4, or 14 when the word begins a phrase.
void numberWord(void *user, const char *word, int32_t len)
{
    auto *r = static_cast<syEnReader *>(user);
    // The readers call back once for each word. A negative len is their sign for a word that
    // begins a phrase, so it must not be cast to a length.
    if (r->feed == nullptr || word == nullptr)
        return;
    // A word that begins a phrase goes as a NUL-terminated chunk (length
    // all ones: up to the NUL).
    if (len < 0)
        r->feed(r->user, SY_CHUNK_14, reinterpret_cast<const uint8_t *>(word), UINT32_MAX);
    else
        r->feed(r->user, SY_CHUNK_LATIN, reinterpret_cast<const uint8_t *>(word), static_cast<uint32_t>(len));
}

}  // namespace

extern "C" {

// The single way out for recognised forms and for the default reading. Three chunk types go
// through a number reader, which comes back through numberWord with words; any other type is
// passed to the feed as it is. A null text is accepted only with length 0.
void emitReading(syEnReader *reader, uint32_t type, const uint8_t *text, uint32_t length)
{
    if (reader == nullptr || reader->feed == nullptr || (text == nullptr && length != 0))
        return;
    switch (type) {
    case SY_CHUNK_5:
        // The reader's flag is the reverse of zeroAsO: it gets 1 when zeroAsO is 0, and 0
        // otherwise.
        readDigitsEnglish(text, reader->zeroAsO == 0 ? 1u : 0u, length, numberWord, reader);
        return;
    case SY_CHUNK_DIGITS:
        readDecimalEnglish(text, length, numberWord, reader);
        return;
    case SY_CHUNK_8:
        readOrdinalEnglish(text, length, numberWord, reader);
        return;
    default:
        reader->feed(reader->user, type, text, length);
        return;
    }
}

uint32_t syEnRules_Match(syEnReader *reader, const syTokenView *view)
{
    if (reader == nullptr || view == nullptr || view->count == 0)
        return 0;
    const Win w{view};
    const Out o{reader, w};
    // The rules are tried in a fixed order and the first that returns a count wins, so the order
    // is part of the behaviour: special forms stand before the general ones that would take only a
    // piece of them.
    uint32_t n = leadingForms(o, w);
    if (n == 0)
        n = currency(o, w);
    if (n == 0)
        n = decades(o, w);
    if (n == 0)
        n = ordinal(o, w);
    if (n == 0)
        n = dates(o, w);
    if (n == 0)
        n = times(o, w);
    if (n == 0)
        n = abbreviations(o, w, reader->afterCapital);
    if (n == 0)
        n = ranges(o, w);
    if (n == 0)
        n = numbersAndUnits(o, w);
    if (n == 0)
        n = webParts(o, w);
    if (n == 0)
        n = yearAfterWord(o, w);
    // Caps the result, so that a caller moving on by it stays inside the window.
    return n < view->count ? n : view->count;
}

void syEnRules_Track(syEnReader *reader, const syTokenView *view, uint32_t n)
{
    if (reader == nullptr || view == nullptr)
        return;
    const Win w{view};
    // Blanks leave the flag alone, so after "Main" and a blank it is still 1 when "St." comes up.
    // A digit, a mark or a word in small letters sets it back to 0.
    for (uint32_t i = 0; i < n && i < view->count; ++i) {
        if (w.blank(i))
            continue;
        reader->afterCapital = w.letters(i) && w.text(i)[0] >= 'A' && w.text(i)[0] <= 'Z' ? 1u : 0u;
    }
}

}  // extern "C"

namespace {

// The user pointer is the SyPrep that readEnglishGroup stored in the reader; the chunks go on to
// its sink.
int32_t feedRouter(void *user, uint32_t type, const uint8_t *text, uint32_t length)
{
    auto *p = static_cast<SyPrep *>(user);
    return p->sink->ops->feed(p->sink, type, text, length);
}

}  // namespace

// Reads one form from the front of the window and returns how many tokens it used. Only an empty
// window gives 0; otherwise at least one token is used, so a caller that repeats the call always
// moves on.
uint32_t readEnglishGroup(SyPrep *p)
{
    if (p->count == 0)
        return 0;
    syEnReader reader;
    reader.feed = feedRouter;
    reader.user = p;
    reader.zeroAsO = p->englishZero;
    reader.afterCapital = p->enAfterCapital;
    const syTokenView view = syPrep_View(p);
    uint32_t n = syEnRules_Match(&reader, &view);
    if (n == 0) {
        // No form: the first token by its type's default.
        if (p->onDefaultFeed != nullptr)
            p->onDefaultFeed(p->onDefaultFeedUser, 1);
        const uint32_t type = syPrep_DefaultChunk(p);
        // A default type of 0 feeds nothing, but the token still counts as read below. The
        // callback gets 1 before this and 0 after it in either case.
        if (type != 0)
            emitReading(&reader, type, view.text + view.offsets[0], view.lengths[0]);
        if (p->onDefaultFeed != nullptr)
            p->onDefaultFeed(p->onDefaultFeedUser, 0);
        n = 1;
    }
    // Runs after the reading, since the match must still see the flag left by the tokens before
    // this group. The new value is then stored in the preprocessor, because the reader lives only
    // for this call.
    syEnRules_Track(&reader, &view, n);
    p->enAfterCapital = static_cast<uint8_t>(reader.afterCapital);
    return n;
}
