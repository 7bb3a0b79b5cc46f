// Number readings: Chinese readings compared with texts written by hand in
// UTF-8 and converted to GBK by ICU (so the engine's GBK codes are checked
// against a converter that does not share them), telephone grouping, English
// word lists, output sizes and refused input.
#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/text/sy_numbers.h"
#include "tests/speech/engine/codepage_rig.h"

namespace {

using Bytes = std::vector<uint8_t>;

// GBK by ICU, every character required to have a code.
Bytes gbk(const std::string &utf8)
{
    const std::optional<Bytes> b = navi::speechtest::encodeExactly("GBK", utf8);
    EXPECT_TRUE(b.has_value()) << utf8;
    return b.value_or(Bytes{});
}

std::string utf8(const Bytes &g)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *from = ucnv_open("GBK", &status);
    UConverter *to = ucnv_open("UTF-8", &status);
    std::vector<char> out(g.size() * 3 + 8);
    char *target = out.data();
    const char *source = reinterpret_cast<const char *>(g.data());
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, source + g.size(), nullptr, nullptr, nullptr,
                   nullptr, true, true, &status);
    ucnv_close(from);
    ucnv_close(to);
    return U_SUCCESS(status) ? std::string(out.data(), target) : std::string("<not GBK>");
}

Bytes ascii(const std::string &s) { return Bytes(s.begin(), s.end()); }

enum class Cn { Digits, Telephone, Integer, Decimal };

// Runs one Chinese reader over input with an output of exactly cap bytes (a
// heap block of that size, so the sanitizer sees any byte past it). Returns
// the result; out holds the written bytes on success, the whole block (to
// check it is untouched) otherwise.
int32_t readCn(Cn kind, const Bytes &input, uint32_t cap, Bytes &out)
{
    std::vector<uint8_t> block(cap, 0xEE);
    uint8_t *base = cap ? block.data() : nullptr;
    uint8_t sink = 0;
    if (!base) base = &sink;  // a valid pointer with no room
    uint32_t len = cap;
    int32_t result = 0;
    switch (kind) {
    case Cn::Digits:
    case Cn::Telephone:
        result = readDigitsChinese(input.data(), static_cast<uint32_t>(input.size()), base, &len,
                                   kind == Cn::Telephone ? 1u : 0u);
        break;
    case Cn::Decimal:
        result = readDecimalChinese(input.data(), static_cast<uint32_t>(input.size()), base, &len);
        break;
    case Cn::Integer: {
        uint8_t *cursor = base;
        result = readIntegerChinese(input.data(), static_cast<uint32_t>(input.size()), &cursor, cap);
        len = result ? static_cast<uint32_t>(cursor - base) : (cursor == base ? cap : 0xFFFFFFFFu);
        break;
    }
    }
    if (result) {
        out.assign(block.begin(), block.begin() + (len <= cap ? len : cap));
        if (len > cap) ADD_FAILURE() << "reported " << len << " bytes for a capacity of " << cap;
    } else {
        // A refused call leaves the length (or cursor) as it was.
        EXPECT_EQ(len, cap);
        out = block;
    }
    return result;
}

// Capacity each reader is promised to need at most for n input bytes.
uint32_t roomFor(Cn kind, size_t n)
{
    return static_cast<uint32_t>((kind == Cn::Digits || kind == Cn::Telephone ? 2 : 4) * n);
}

struct CnCase {
    Cn kind;
    const char *input;
    const char *reading;  // UTF-8
};

// Place values, zeros inside and between groups, 两 and 十 at the front,
// 万 and 亿 (hand-worked), decimals and digit-by-digit readings.
const CnCase kChinese[] = {
    {Cn::Integer, "10", "十"},
    {Cn::Integer, "12", "十二"},
    {Cn::Integer, "13", "十三"},
    {Cn::Integer, "21", "二十一"},
    {Cn::Integer, "22", "二十二"},
    {Cn::Integer, "110", "一百一十"},
    {Cn::Integer, "20", "二十"},
    {Cn::Integer, "200", "两百"},
    {Cn::Integer, "202", "两百零二"},
    {Cn::Integer, "1200", "一千二百"},
    {Cn::Integer, "12345", "一万两千三百四十五"},
    {Cn::Integer, "22000", "两万两千"},
    {Cn::Integer, "120000", "十二万"},
    {Cn::Integer, "150000", "十五万"},
    {Cn::Integer, "100000000", "一亿"},
    {Cn::Integer, "10010", "一万零一十"},
    {Cn::Integer, "0", "零"},
    {Cn::Integer, "000", "零"},
    {Cn::Integer, "007", "七"},
    {Cn::Integer, "", ""},
    {Cn::Integer, "2", "二"},
    {Cn::Integer, "2000", "两千"},
    {Cn::Integer, "20002", "两万零二"},
    {Cn::Integer, "100010000", "一亿零一万"},
    {Cn::Integer, "100001000", "一亿零一千"},
    // A group ending in zeros puts 零 before the next group's first digit.
    {Cn::Integer, "10001000", "一千万零一千"},
    // 13 digits: 1|2345|6789|0123; 12 digits to come after "1" (万), 8 after
    // 2345 (亿), 4 after 6789 (万), then 零 for the leading zero of 0123.
    {Cn::Integer, "1234567890123", "一万两千三百四十五亿六千七百八十九万零一百二十三"},
    {Cn::Integer, "1000000000000", "一万亿"},
    // 28 digits, seven groups: after them 24, 20, 16, 12, 8, 4 digits to come
    // give 亿 万 亿 万 亿 万; 9012 has a zero inside, 7890 ends in one (so
    // 零 before the next group).
    {Cn::Integer, "1234567890123456789012345678",
     "一千二百三十四亿五千六百七十八万九千零一十二亿三千四百五十六万七千八百九十亿零一千二百三十四万五千六百七十八"},
    // 28 digits with zero groups: 万 is left out after them, 亿 never.
    {Cn::Integer, "2000000000000000000000000002", "两千亿亿亿零二"},
    {Cn::Decimal, "3.14", "三点一四"},
    {Cn::Decimal, ".5", "零点五"},
    {Cn::Decimal, "7.", "七"},
    {Cn::Decimal, "0.5", "零点五"},
    {Cn::Decimal, "2.5", "二点五"},
    {Cn::Decimal, "12.05", "十二点零五"},
    {Cn::Decimal, "20.2", "二十点二"},
    {Cn::Decimal, "100.01", "一百点零一"},
    {Cn::Decimal, "1.1", "一点一"},
    {Cn::Decimal, ".", "点"},
    {Cn::Decimal, "1.2.3", "一点二点三"},
    {Cn::Decimal, "20002", "两万零二"},
    {Cn::Telephone, "110", "幺幺零"},
    {Cn::Telephone, "1.1", "幺点幺"},
    {Cn::Digits, "110", "一一零"},
    {Cn::Digits, "0123456789.", "零一二三四五六七八九点"},
    {Cn::Digits, "", ""},
};

const char *kindName(Cn kind)
{
    switch (kind) {
    case Cn::Digits: return "digits";
    case Cn::Telephone: return "telephone";
    case Cn::Integer: return "integer";
    case Cn::Decimal: return "decimal";
    }
    return "?";
}

TEST(NumberReadingsChinese, ReadingsMatchHandWrittenTexts)
{
    for (const CnCase &c : kChinese) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " \"" + c.input + "\"");
        Bytes input = ascii(c.input);
        Bytes expected = gbk(c.reading);
        Bytes out;
        // With the room the reader promises to need, and with room to spare.
        for (uint32_t cap : {roomFor(c.kind, input.size()), roomFor(c.kind, input.size()) + 16}) {
            ASSERT_EQ(readCn(c.kind, input, cap, out), -1) << "capacity " << cap;
            EXPECT_EQ(out, expected) << utf8(out) << " instead of " << c.reading;
        }
        if (c.kind == Cn::Integer) {
            // The integer reader needs only the reading's own size.
            ASSERT_EQ(readCn(c.kind, input, static_cast<uint32_t>(expected.size()), out), -1);
            EXPECT_EQ(out, expected);
        }
    }
}

TEST(NumberReadingsChinese, OutputOneByteTooSmallIsRefusedUntouched)
{
    for (const CnCase &c : kChinese) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " \"" + c.input + "\"");
        Bytes input = ascii(c.input);
        if (input.empty()) continue;
        uint32_t need =
            c.kind == Cn::Integer ? static_cast<uint32_t>(gbk(c.reading).size()) : roomFor(c.kind, input.size());
        Bytes out;
        EXPECT_EQ(readCn(c.kind, input, need - 1, out), 0);
        EXPECT_EQ(out, Bytes(need - 1, 0xEE)) << "written into a refused output";
    }
}

TEST(NumberReadingsChinese, BytesOtherThanDigitsAreRefused)
{
    // ':' and the like would otherwise be read by their low four bits.
    const std::pair<Cn, const char *> bad[] = {
        {Cn::Digits, ":"},      {Cn::Digits, "1a2"},    {Cn::Telephone, "1 1"}, {Cn::Digits, "\xB1\xBB"},
        {Cn::Decimal, "1-2"},   {Cn::Decimal, "3,14"},  {Cn::Decimal, "\x35\xFF"},
        {Cn::Integer, "1.5"},   {Cn::Integer, "12:"},   {Cn::Integer, "-3"},
    };
    for (const auto &[kind, text] : bad) {
        SCOPED_TRACE(std::string(kindName(kind)) + " \"" + text + "\"");
        Bytes out;
        EXPECT_EQ(readCn(kind, ascii(text), 64, out), 0);
        EXPECT_EQ(out, Bytes(64, 0xEE));
    }
}

TEST(NumberReadingsChinese, FourBytesPerDigitAlwaysHoldTheReading)
{
    // Every string of 0, 1 and 2 up to 9 digits (zeros between, before and
    // after groups; 十 and 两 at the front), and long runs of the patterns
    // that write the most, up to 28 digits.
    std::vector<std::string> inputs;
    for (int n = 1; n <= 9; ++n) {
        int total = 1;
        for (int i = 0; i < n; ++i) total *= 3;
        for (int v = 0; v < total; ++v) {
            std::string s;
            for (int i = 0, x = v; i < n; ++i, x /= 3) s += static_cast<char>('0' + x % 3);
            inputs.push_back(s);
        }
    }
    for (const char *unit : {"10", "1", "01", "1001", "0001", "9"}) {
        std::string s;
        while (s.size() < 28) s += unit;
        for (size_t n = 1; n <= 28; ++n) inputs.push_back(s.substr(0, n));
    }
    for (const std::string &s : inputs) {
        Bytes out;
        ASSERT_EQ(readCn(Cn::Integer, ascii(s), roomFor(Cn::Integer, s.size()), out), -1) << s;
        std::string dotted = s.substr(0, s.size() / 2) + "." + s.substr(s.size() / 2);
        ASSERT_EQ(readCn(Cn::Decimal, ascii(dotted), roomFor(Cn::Decimal, dotted.size()), out), -1) << dotted;
    }
}

TEST(NumberReadingsChinese, NumeralAndUnitCharactersAreRecognised)
{
    struct Class {
        const char *character;
        int32_t digit, unit, group;
    };
    const Class table[] = {
        {"零", -1, 0, 0},  {"一", -1, 0, 0},  {"二", -1, 0, 0}, {"三", -1, 0, 0}, {"四", -1, 0, 0},
        {"五", -1, 0, 0},  {"六", -1, 0, 0},  {"七", -1, 0, 0}, {"八", -1, 0, 0}, {"九", -1, 0, 0},
        {"两", -1, 0, 0},  {"十", 0, -1, 0},  {"百", 0, -1, 0}, {"千", 0, -1, 0}, {"万", 0, -1, -1},
        {"亿", 0, -1, -1}, {"点", 0, -1, 0},  {"幺", 0, 0, 0},  {"〇", 0, 0, 0},  {"个", 0, 0, 0},
        {"第", 0, 0, 0},   {"拾", 0, 0, 0},
    };
    for (const Class &c : table) {
        Bytes g = gbk(c.character);
        ASSERT_EQ(g.size(), 2u) << c.character;
        EXPECT_EQ(isChineseDigit(g.data()), c.digit) << c.character;
        EXPECT_EQ(isChineseUnit(g.data()), c.unit) << c.character;
        EXPECT_EQ(isGroupUnit(g.data()), c.group) << c.character;
    }
}

TEST(NumberReadingsTelephone, NumbersSplitIntoSpokenGroups)
{
    struct Case {
        const char *numerals;  // UTF-8
        std::vector<uint8_t> groups;
    };
    const Case table[] = {
        {"一三八零零一三八零零零", {3, 4, 4}},      // 11 numerals, 13...
        {"零一零六二五四三二一零", {3, 4, 4}},      // 010...
        {"四零零八八八八八八八", {3, 3, 4}},        // 10 numerals, 400...
        {"八七六五四三二一", {4, 4}},               // no prefix
        {"一三八六五四三", {3, 4}},                 // 7 numerals: no prefix looked for
        {"一二三四五", {2, 3}},
        {"零八二八一二三四五六七八", {2, 3, 3, 4}},  // a first group of 5
        {"零七五五八八八八八八八八", {4, 4, 4}},    // 0755...
        {"零三一一二三四五六七八", {4, 3, 4}},      // "0" alone
        {"幺两八四五六七八", {3, 2, 3}},            // 幺 and 两 count as 1 and 2: 128...
        {"九八七六五四三二一", {2, 4, 3}},          // 9: 4 + 5 cannot be split, so 3 + 6
        {"九九九九九九九九九九九九九", {2, 4, 3, 4}},
        {"九九九九九九", {2, 4}},
        {"九", {1}},
        {"九九九九", {4}},
    };
    for (const Case &c : table) {
        Bytes g = gbk(c.numerals);
        std::vector<uint8_t> groups(SY_NUM_TELEPHONE_GROUPS, 0xEE);
        uint32_t n = splitTelephoneNumber(g.data(), static_cast<uint32_t>(g.size()), groups.data());
        groups.resize(n);
        EXPECT_EQ(groups, c.groups) << c.numerals;
        uint32_t sum = 0;
        for (uint8_t x : groups) sum += x;
        EXPECT_EQ(sum, g.size() / 2) << c.numerals;
    }
}

TEST(NumberReadingsTelephone, UngroupableOrBadStringsGiveNoGroups)
{
    std::vector<uint8_t> groups(SY_NUM_TELEPHONE_GROUPS, 0xEE);
    auto split = [&](const Bytes &g) {
        std::fill(groups.begin(), groups.end(), 0xEE);
        return splitTelephoneNumber(g.data(), static_cast<uint32_t>(g.size()), groups.data());
    };
    Bytes nine = gbk("九");
    Bytes many;
    for (int i = 0; i < 112; ++i) many.insert(many.end(), nine.begin(), nine.end());
    // 112 numerals make the most groups the list holds: 28 of 4.
    ASSERT_EQ(split(many), SY_NUM_TELEPHONE_GROUPS);
    EXPECT_EQ(groups, std::vector<uint8_t>(SY_NUM_TELEPHONE_GROUPS, 4));
    // One more numeral would need a 29th group.
    many.insert(many.end(), nine.begin(), nine.end());
    EXPECT_EQ(split(many), 0u);
    Bytes odd = gbk("一三八零零一三八零零零");
    odd.pop_back();
    const Bytes bad[] = {Bytes{}, odd, gbk("一二点三四"), ascii("13800138000"), gbk("一二十三四五六七八")};
    for (const Bytes &b : bad) {
        EXPECT_EQ(split(b), 0u) << utf8(b);
        EXPECT_EQ(groups, std::vector<uint8_t>(SY_NUM_TELEPHONE_GROUPS, 0xEE));
    }
}

// English words as one string, a word that starts a phrase (length -1)
// written "^word".
struct Words {
    std::string text;
    static void emit(void *user, const char *word, int32_t len)
    {
        auto *self = static_cast<Words *>(user);
        if (!self->text.empty()) self->text += ' ';
        if (len == -1) {
            self->text += '^';
            self->text += word;  // words are NUL-terminated in the table
        } else {
            self->text.append(word, static_cast<size_t>(len));
        }
    }
};

enum class En { Integer, Ordinal, Digits, DigitsZero, Decimal };

struct EnCase {
    En kind;
    const char *input;
    const char *words;
};

const EnCase kEnglish[] = {
    {En::Integer, "105", "one hundred and five"},
    {En::Integer, "1005", "one thousand and five"},
    {En::Integer, "1000000000", "one billion"},
    {En::Ordinal, "21", "twenty first"},
    {En::Integer, "12", "twelve"},
    {En::Ordinal, "12", "twelfth"},
    {En::Integer, "10", "ten"},
    {En::Ordinal, "20", "twentieth"},
    {En::Integer, "110", "one hundred and ten"},
    {En::Integer, "1013", "one thousand and thirteen"},
    {En::Integer, "1050", "one thousand and fifty"},
    {En::Integer, "1234567", "one million two hundred and thirty four thousand five hundred and sixty seven"},
    {En::Integer, "1000001", "one million and one"},
    {En::Ordinal, "100", "one hundredth"},
    {En::Ordinal, "1000000", "one millionth"},
    {En::Ordinal, "3000", "three thousandth"},
    {En::Integer, "2000000000000", "two thousand billion"},
    {En::Integer, "1000000000000000000", "one billion billion"},
    {En::Integer, "007", "seven"},
    {En::Integer, "", "zero"},
    {En::Ordinal, "", "zeroth"},
    {En::Integer, "0", "zero"},
    {En::Ordinal, "000", "zeroth"},
    {En::Integer, "12a", ""},
    {En::Digits, "007", "O O seven"},
    {En::DigitsZero, "007", "zero zero seven"},
    {En::Digits, "123", "one two three"},
    {En::Digits, "1234", "one two three four"},
    {En::Digits, "123456", "one two three ^four five six"},
    {En::Digits, "1234567", "one two three ^four five six seven"},
    {En::Digits, "12345678", "one two three ^four five six seven eight"},
    {En::Digits, "1234567890", "one two three ^four five six ^seven eight nine O"},
    {En::Digits, "12:", ""},
    {En::Decimal, "0.5", "zero point five"},
    {En::Decimal, ".5", "zero point five"},
    {En::Decimal, "3.14", "three point one four"},
    {En::Decimal, "007.05", "seven point zero five"},
    {En::Decimal, "12", "twelve"},
    {En::Decimal, "0", "zero"},
    {En::Decimal, "5.", "five"},
    {En::Decimal, "1.2.3", "one point two"},
    {En::Decimal, "0.1234567", "zero point one two three ^four five six seven"},
};

TEST(NumberReadingsEnglish, WordsMatchHandWrittenLists)
{
    for (const EnCase &c : kEnglish) {
        Bytes input = ascii(c.input);
        uint32_t len = static_cast<uint32_t>(input.size());
        Words w;
        switch (c.kind) {
        case En::Integer: readIntegerEnglish(input.data(), len, Words::emit, &w, 0); break;
        case En::Ordinal: readOrdinalEnglish(input.data(), len, Words::emit, &w); break;
        case En::Digits: readDigitsEnglish(input.data(), 0, len, Words::emit, &w); break;
        case En::DigitsZero: readDigitsEnglish(input.data(), 1, len, Words::emit, &w); break;
        case En::Decimal: readDecimalEnglish(input.data(), len, Words::emit, &w); break;
        }
        EXPECT_EQ(w.text, c.words) << "\"" << c.input << "\" kind " << static_cast<int>(c.kind);
    }
}

TEST(NumberReadingsEnglish, DecimalReportsTheBytesItRead)
{
    const std::pair<const char *, uint32_t> table[] = {
        {"0.5", 3}, {".5", 2}, {"3.14", 4}, {"007.05", 6}, {"12", 2}, {"0", 1},
        {"5.", 1},  {"1.2.3", 3}, {"12 apples", 2}, {"", 0},
    };
    for (const auto &[text, read] : table) {
        Bytes input = ascii(text);
        Words w;
        EXPECT_EQ(readDecimalEnglish(input.data(), static_cast<uint32_t>(input.size()), Words::emit, &w), read)
            << "\"" << text << "\"";
    }
}

}  // namespace
