// The Chinese syllable tables: the Mandarin and Cantonese rows (shape, round
// trips, codes, hand-written anchors and the kana sounds), bad arguments, the
// surname and Taiwan readings against their pinyin, and the generator's rows
// against the committed ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_syllables.h"
#include "tools/tablegen/gen_cn_syllables.h"

namespace {

// Uses the length the speller returns, not a terminator, so buf needs no clearing. A row past the
// table writes nothing and returns 0, which gives an empty string. Callers rely on this when they
// pass (code >> 4) - 1u: a code with number 0 wraps to 0xFFFFFFFF and compares as "" instead of
// matching some row.
std::string spellMandarin(uint32_t row)
{
    char buf[SY_CN_FORM_BYTES];
    const uint32_t n = sySyl_SpellMandarin(row, buf);
    return std::string(buf, n);
}

uint32_t findMandarin(const std::string &form)
{
    return sySyl_FindMandarin(form.data(), static_cast<uint32_t>(form.size()));
}

uint32_t findCantonese(const std::string &form)
{
    return sySyl_FindCantonese(form.data(), static_cast<uint32_t>(form.size()));
}

// The 0xEE defaults show an output the decoder never wrote. For Mandarin the value lies above the
// initials, finals and tones checked here, and it also differs from the 0 expected for an empty
// reading.
struct Phones {
    uint8_t initial = 0xEE, final_ = 0xEE, tone = 0xEE;
};

Phones decodeMandarin(uint16_t code)
{
    Phones p;
    sySyl_DecodeMandarin(code, &p.initial, &p.final_, &p.tone);
    return p;
}

Phones decodeCantonese(uint16_t code)
{
    Phones p;
    sySyl_DecodeCantonese(code, &p.initial, &p.final_, &p.tone);
    return p;
}

// Packs a reading the way the tables store it: the row number plus one from bit 4 up, the digit in
// the low 4 bits. Row 0 with digit 1 is 0x11, and row 695 with digit 3 is 696 << 4 | 3 = 0x2B83.
// The plus one keeps number 0 free for the empty reading. The digit must stay below 16 or it would
// spill into the row number.
uint16_t codeOf(uint32_t row, uint32_t digit)
{
    return static_cast<uint16_t>((row + 1u) << 4 | digit);
}

// Two-byte GBK code of one UTF-8 character, through ICU.
uint16_t gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    char out[8];
    const int32_t n = ucnv_convert("GBK", "UTF-8", out, sizeof out, utf8.data(), static_cast<int32_t>(utf8.size()),
                                   &status);
    // Only a two-byte result counts: an ASCII character converts to one byte and a longer string
    // to more than two, and both give 0 like a failed conversion.
    if (U_FAILURE(status) || n != 2)
        return 0;
    // The bytes go through uint8_t first because char may be signed; a lead byte such as 0xA8
    // would otherwise be negative and spread ones over the upper bits. Bytes A8 BA become 0xA8BA,
    // lead byte high.
    return static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
}

// Opened in binary so that the text compares byte for byte with what the generator returns,
// without newline translation. A file that cannot be opened yields an empty string, not an error.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A reading "pinyin<digit>" split.
void splitReading(const std::string &reading, std::string *form, uint32_t *digit)
{
    *form = reading.substr(0, reading.size() - 1);
    *digit = static_cast<uint32_t>(reading.back() - '0');
}

// Walks the whole Mandarin table once: spelling, finding and decoding must agree for the same row,
// and the order and uniqueness of the forms are checked along the way. The literal 421 is where
// the r-forms begin, so it has to change with the tables if the inventory grows.
TEST(SyCnSyllables, MandarinRowsRoundTripWithValidCodes)
{
    std::set<std::string> forms;
    for (uint32_t row = 0; row < SY_CN_MANDARIN_ROWS; ++row) {
        const std::string form = spellMandarin(row);
        ASSERT_GT(form.size(), 0u) << row;
        // Strictly less, so a form leaves at least one byte of the buffer unused.
        ASSERT_LT(form.size(), SY_CN_FORM_BYTES) << row;
        EXPECT_TRUE(forms.insert(form).second) << "twice: " << form;
        EXPECT_EQ(findMandarin(form), row) << form;

        // Digit 1 is an arbitrary choice: the loop below shows that the digit changes the tone
        // code and leaves the initial and final alone.
        const Phones p = decodeMandarin(codeOf(row, 1));
        EXPECT_LE(p.initial, 21u) << form;
        EXPECT_GE(p.final_, 22u) << form;
        EXPECT_LE(p.final_, 80u) << form;
        for (uint32_t digit = 0; digit <= 9; ++digit) {
            const Phones q = decodeMandarin(codeOf(row, digit));
            EXPECT_EQ(q.initial, p.initial);
            EXPECT_EQ(q.final_, p.final_);
            // Digits 1 to 9 give tone codes 5 to 13, so digit 4 gives 8. Digit 0 would give 4 by
            // that sum, but reads as 5, the same as digit 1.
            EXPECT_EQ(q.tone, digit == 0 ? 5u : digit + 4u) << form << digit;
        }
        // Different spellings may share one initial and final, and the reverse lookup returns a
        // single row. The row it returns may therefore be an earlier one, but never a later one,
        // and it must decode to the same pair.
        const uint32_t first = sySyl_ByPhonesMandarin(p.initial, p.final_);
        ASSERT_LE(first, row) << form;
        const Phones f = decodeMandarin(codeOf(first, 1));
        EXPECT_TRUE(f.initial == p.initial && f.final_ == p.final_) << form;

        // The inventory's syllables, then the r-forms: each an inventory
        // syllable plus "r"; each run ascends by bytes.
        if (row >= 421) {
            // "er" also ends in r but belongs to the inventory below row 421, so this ending is
            // tested in one direction only. For "dianr" the next check strips the r and expects
            // "dian" among the first 421 rows.
            EXPECT_EQ(form.back(), 'r') << form;
            EXPECT_LT(findMandarin(form.substr(0, form.size() - 1)), 421u) << form;
        }
        // Rows 0 and 421 open the two sorted runs and have no predecessor within their run to
        // compare with.
        if (row != 0 && row != 421) {
            EXPECT_LT(spellMandarin(row - 1), form) << row;
        }
    }
    // 421 inventory rows plus 275 r-forms.
    EXPECT_EQ(forms.size(), 696u);
    // The last inventory row is two raw bytes, not letters. std::string compares characters as
    // unsigned, so 0xA8 sorts after 'z' and the ascending check above holds for this row too.
    EXPECT_EQ(spellMandarin(420), "\xA8\xBA");
}

// Takes the engine's own syllable names, applies the respellings, and requires an inventory row
// for the result, not an r-form.
TEST(SyCnSyllables, EveryNameLabellingWritesIsARow)
{
    // The user spellings labelling turns into engine names.
    const std::pair<const char *, const char *> pairs[] = {{"lue", "lve"}, {"nue", "nve"}, {"ng", "fng"},
                                                           {"n", "fn"},    {"io", "yo"},   {"m", "fm"}};
    for (uint32_t id = 0; id < SY_SYLLABLE_COUNT; ++id) {
        std::string name = sySyllable_Name(id);
        // The loop goes on after a replacement, which works because no right-hand name is also a
        // left-hand one. A new pair that broke this could rename a syllable twice.
        for (const auto &pair : pairs) {
            if (name == pair.first)
                name = pair.second;
        }
        EXPECT_LT(findMandarin(name), 421u) << name;
    }
    // Checks the right-hand names by themselves, so a pair is covered even when no engine name
    // triggers it.
    for (const auto &pair : pairs)
        EXPECT_NE(findMandarin(pair.second), SY_CN_NONE) << pair.second;
}

TEST(SyCnSyllables, HandWrittenPhonesAndTheFixedRows)
{
    struct Case {
        const char *form;
        uint8_t initial, final_;
    };
    // Initial and final codes written from the pinyin scheme.
    const Case cases[] = {
        {"lie", 21, 36},   {"zhi", 4, 57},    {"zi", 1, 55},     {"ri", 10, 57},    {"si", 3, 55},
        {"jue", 7, 59},    {"qu", 8, 28},     {"xuan", 9, 53},   {"jun", 7, 54},    {"lv", 21, 28},
        {"nve", 20, 59},   {"liu", 21, 34},   {"gui", 16, 31},   {"dun", 14, 50},   {"yong", 0, 47},
        {"bo", 11, 32},    {"lo", 21, 32},    {"er", 0, 25},     {"hm", 18, 61},    {"hng", 18, 63},
        {"fm", 0, 61},     {"fn", 0, 62},     {"fng", 0, 63},    {"you", 0, 34},    {"yo", 0, 64},
        {"wei", 0, 31},    {"yu", 0, 28},     {"yue", 0, 59},    {"yuan", 0, 53},   {"yun", 0, 54},
        {"wo", 0, 24},     {"zhuang", 4, 51}, {"chong", 5, 41},  {"shei", 6, 30},   {"ka", 17, 22},
        {"a", 0, 22},      {"o", 0, 32},      {"e", 0, 23},      {"\xA8\xBA", 0, 60},
        // r-forms: the base's initial, the r-final of its final.
        {"dianr", 14, 66}, {"huar", 18, 67},  {"nar", 20, 65},   {"zher", 4, 73},   {"shir", 6, 73},
        {"huir", 18, 77},  {"ger", 16, 73},   {"yingr", 0, 80},  {"kongr", 17, 80}, {"quer", 8, 78},
        {"mor", 19, 75},   {"wanr", 0, 67},   {"tour", 15, 71},  {"niaor", 20, 70}, {"tur", 15, 76},
    };
    for (const Case &c : cases) {
        const uint32_t row = findMandarin(c.form);
        // Must stop the test here: a code built from the not-found value would decode as something
        // unrelated. The same guard stands before the decoding in the tests below.
        ASSERT_NE(row, SY_CN_NONE) << c.form;
        const Phones p = decodeMandarin(codeOf(row, 4));
        EXPECT_EQ(p.initial, c.initial) << c.form;
        EXPECT_EQ(p.final_, c.final_) << c.form;
        EXPECT_EQ(p.tone, 8u) << c.form;
    }
    // The rows the engine's numbering fixes.
    EXPECT_EQ(findMandarin("lie"), 185u);
    // The reverse lookup gives 185 as well, so no earlier row shares the sounds of "lie".
    EXPECT_EQ(sySyl_ByPhonesMandarin(21, 36), 185u);
    EXPECT_EQ(spellMandarin(0), "a");
    // Rows 81 and 189 are numbers 82 and 190, the two that the surname unpacking skips. If "e" or
    // "lo" moved, packed surname codes would come out as other syllables.
    EXPECT_EQ(spellMandarin(81), "e");
    EXPECT_EQ(spellMandarin(82), "ei");
    EXPECT_EQ(spellMandarin(189), "lo");
    EXPECT_EQ(spellMandarin(190), "long");
}

TEST(SyCnSyllables, KanaSoundsAreTheirSyllables)
{
    // Kana (initial, final) codes and the Mandarin syllable each sounds as.
    struct Kana {
        uint8_t initial, final_;
        const char *form;
    };
    const Kana kana[] = {
        {0, 22, "a"},   {0, 26, "yi"},  {0, 27, "wu"},  {0, 60, "\xA8\xBA"}, {0, 32, "o"},  {17, 22, "ka"},
        {16, 22, "ga"}, {3, 22, "sa"},  {1, 22, "za"},  {15, 22, "ta"},      {14, 22, "da"}, {20, 22, "na"},
        {18, 22, "ha"}, {11, 22, "ba"}, {12, 22, "pa"}, {19, 22, "ma"},      {10, 27, "ru"}, {0, 56, "ya"},
        {0, 34, "you"}, {0, 64, "yo"},  {0, 58, "wa"},  {0, 31, "wei"},      {0, 59, "yue"}, {0, 24, "wo"},
        {0, 62, "fn"},  {0, 28, "yu"},  {19, 26, "mi"}, {20, 26, "ni"},      {15, 27, "tu"}, {11, 27, "bu"},
        {12, 26, "pi"}, {18, 27, "hu"}, {14, 26, "di"},
    };
    for (const Kana &k : kana) {
        const uint32_t row = findMandarin(k.form);
        ASSERT_NE(row, SY_CN_NONE) << k.form;
        const Phones p = decodeMandarin(codeOf(row, 5));
        EXPECT_EQ(p.initial, k.initial) << k.form;
        EXPECT_EQ(p.final_, k.final_) << k.form;
        // Stricter than the check over the whole table: here the lookup starts from the kana's
        // codes, so it must land on exactly this row and not on another spelling of the same
        // sounds.
        EXPECT_EQ(sySyl_ByPhonesMandarin(k.initial, k.final_), row) << k.form;
    }
}

TEST(SyCnSyllables, BadArgumentsGiveNone)
{
    // The length is given separately from the text so that a case can stop early ("a" with 0) or
    // include a zero byte ("a\0" with 2).
    struct Miss {
        const char *form;
        uint32_t len;
    };
    // These cover empty input, upper case, a lone initial, a doubled r, half of the two-byte form,
    // and spellings from elsewhere: "ng" is a user spelling whose row is "fng", and "aa" is a
    // Cantonese form.
    const Miss misses[] = {{"", 0},         {"a", 0},        {"zhuangrr", 8}, {"zhuangx", 7}, {"a\0", 2},
                           {"A", 1},        {"b", 1},        {"fngr", 4},     {"ng", 2},      {"\xA8", 1},
                           {"zuorr", 5},    {"\xA8\xBAr", 3}, {"aa", 2}};
    for (const Miss &m : misses)
        EXPECT_EQ(sySyl_FindMandarin(m.form, m.len), SY_CN_NONE) << m.form;
    EXPECT_EQ(sySyl_FindMandarin(nullptr, 2), SY_CN_NONE);
    EXPECT_EQ(sySyl_FindCantonese(nullptr, 2), SY_CN_NONE);
    EXPECT_EQ(sySyl_FindCantonese("jyutt", 5), SY_CN_NONE);
    EXPECT_EQ(sySyl_FindCantonese("a", 0), SY_CN_NONE);
    EXPECT_EQ(sySyl_FindCantonese("gwongzz", 8), SY_CN_NONE);
    // Found on exactly the given bytes.
    EXPECT_EQ(sySyl_FindMandarin("zhuang", 3), findMandarin("zhu"));

    // Filled with x so that the check after both loops can tell that a refused row left the start
    // of the buffer alone.
    char buf[SY_CN_FORM_BYTES] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // 696 is the first row past the table. 0xFFFFFFFF is the row computed from a code with number
    // 0, and adding one to it wraps to 0, so a bound check written that way would let it through.
    for (uint32_t row : {696u, 697u, 0xFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(sySyl_SpellMandarin(row, buf), 0u) << row;
    for (uint32_t row : {694u, 695u, 0xFFFFFFFFu})
        EXPECT_EQ(sySyl_SpellCantonese(row, buf), 0u) << row;
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(sySyl_SpellMandarin(0, nullptr), 0u);
    EXPECT_EQ(sySyl_SpellCantonese(0, nullptr), 0u);

    // Numbers 0 and past the table give the empty reading; bit 15 is not
    // part of the number.
    for (uint16_t code : {0x0000, 0x0003, 697 << 4 | 1, 0x7FF << 4 | 2, 0xFFFF}) {
        // Number 697 stands for row 696, the first one missing. 0xFFFF loses bit 15 and leaves
        // number 0x7FF, also past the table. Only the initial and final are expected to be 0; the
        // tone is not checked.
        const Phones p = decodeMandarin(static_cast<uint16_t>(code));
        EXPECT_EQ(p.initial, 0u) << code;
        EXPECT_EQ(p.final_, 0u) << code;
    }
    // The Cantonese table is two rows shorter, so number 695, row 694, is already past its end.
    for (uint16_t code : {0x0000, 695 << 4 | 1, 0x7FF << 4}) {
        const Phones p = decodeCantonese(static_cast<uint16_t>(code));
        EXPECT_EQ(p.initial, 0u) << code;
        EXPECT_EQ(p.final_, 0u) << code;
    }
    // 0x8011 reads as 0x0011, row 0 "a", whose final is 22.
    EXPECT_EQ(decodeMandarin(0x8000 | codeOf(0, 1)).final_, 22u);
    EXPECT_EQ(decodeMandarin(codeOf(695, 3)).final_, decodeMandarin(codeOf(695, 1)).final_);
    // Needed beside the line above, which would also hold if the last row wrongly decoded as empty
    // for both digits.
    EXPECT_NE(decodeMandarin(codeOf(695, 3)).final_, 0u);
    // Unused digits read as the neutral tone, never past the tone codes.
    EXPECT_EQ(decodeMandarin(codeOf(3, 15)).tone, 5u);
    // Row 0 with digit 12. Cantonese gives tone 0 for an unused digit, the same as for digit 0,
    // where Mandarin falls back to 5.
    EXPECT_EQ(decodeCantonese(static_cast<uint16_t>(1u << 4 | 12u)).tone, 0u);
    // The outputs are optional, so a caller may ask for the tone alone. Nothing is compared here;
    // returning without a crash is the test.
    sySyl_DecodeMandarin(codeOf(3, 1), nullptr, nullptr, nullptr);
    sySyl_DecodeCantonese(codeOf(3, 1), nullptr, nullptr, nullptr);

    // The pair (0, 0) is what an empty reading decodes to, so it must not lead back to a row.
    // Final 81 below is one past the highest Mandarin final.
    EXPECT_EQ(sySyl_ByPhonesMandarin(0, 0), SY_CN_NONE);
    EXPECT_EQ(sySyl_ByPhonesMandarin(21, 81), SY_CN_NONE);
    EXPECT_EQ(sySyl_ByPhonesCantonese(0, 0), SY_CN_NONE);
    EXPECT_EQ(sySyl_ByPhonesCantonese(255, 255), SY_CN_NONE);
}

// The same round trip for Cantonese, whose nonzero initials (128 to 146) and finals (147 to 242)
// lie above the Mandarin ones, so the two sets of sounds share no code but the 0 for no initial.
// No sort order is checked for these rows.
TEST(SyCnSyllables, CantoneseRowsRoundTripInTheirCodeRanges)
{
    std::set<std::string> forms;
    for (uint32_t row = 0; row < SY_CN_CANTONESE_ROWS; ++row) {
        char buf[SY_CN_FORM_BYTES];
        const uint32_t n = sySyl_SpellCantonese(row, buf);
        ASSERT_GT(n, 0u) << row;
        ASSERT_LT(n, SY_CN_FORM_BYTES);
        const std::string form(buf, n);
        EXPECT_TRUE(forms.insert(form).second) << form;
        EXPECT_EQ(findCantonese(form), row) << form;
        const Phones p = decodeCantonese(codeOf(row, 1));
        EXPECT_TRUE(p.initial == 0 || (p.initial >= 128 && p.initial <= 146)) << form;
        EXPECT_GE(p.final_, 147u) << form;
        EXPECT_LE(p.final_, 242u) << form;
        EXPECT_LE(sySyl_ByPhonesCantonese(p.initial, p.final_), row) << form;
        // Digits 1 to 9 give tones 14 to 22, so digit 6 gives 19; digit 0 gives 0, no tone.
        for (uint32_t digit = 0; digit <= 9; ++digit)
            EXPECT_EQ(decodeCantonese(codeOf(row, digit)).tone, digit == 0 ? 0u : 13u + digit);
    }
    EXPECT_EQ(forms.size(), 694u);
    // The table's first rows, and initials by the scheme's order from 128
    // (b p m f d t n l g k ng h gw kw w z c s j).
    const char *const firstRows[] = {"aa", "aai", "aak"};
    for (uint32_t row = 0; row < 3; ++row) {
        char buf[SY_CN_FORM_BYTES];
        const uint32_t n = sySyl_SpellCantonese(row, buf);
        EXPECT_EQ(std::string(buf, n), firstRows[row]);
    }
    // Finals are checked by comparing two syllables instead of by number: "gwong" must have the
    // final of "ong". Initials are numbers counted along the scheme's order: gw is the 13th, so
    // 128 + 12 = 140.
    struct Case {
        const char *form;
        uint8_t initial;
        const char *sameFinal;  // a syllable with the same final
    };
    const Case cases[] = {{"baa", 128, "aa"},    {"gwong", 140, "ong"}, {"kwok", 141, "ok"}, {"ngo", 138, "o"},
                          {"hm", 139, "m"},      {"m", 0, "m"},         {"ng", 0, "ng"},     {"jyut", 146, "syut"},
                          {"zoeng", 143, "loeng"}, {"syu", 145, "jyu"}, {"wu", 142, "fu"},   {"ceoi", 144, "heoi"}};
    for (const Case &c : cases) {
        const uint32_t row = findCantonese(c.form);
        const uint32_t other = findCantonese(c.sameFinal);
        ASSERT_NE(row, SY_CN_NONE) << c.form;
        ASSERT_NE(other, SY_CN_NONE) << c.sameFinal;
        const Phones p = decodeCantonese(codeOf(row, 1));
        EXPECT_EQ(p.initial, c.initial) << c.form;
        EXPECT_EQ(p.final_, decodeCantonese(codeOf(other, 1)).final_) << c.form;
    }
    // "aa" takes the lowest final code, and the check after it keeps "a" a separate final.
    EXPECT_EQ(decodeCantonese(codeOf(findCantonese("aa"), 1)).final_, 147u);
    EXPECT_NE(decodeCantonese(codeOf(findCantonese("aa"), 1)).final_,
              decodeCantonese(codeOf(findCantonese("a"), 1)).final_);
}

TEST(SyCnSyllables, SurnamesDecodeToTheirReadings)
{
    // The surname readings as the table lists them, in its order.
    const std::pair<const char *, const char *> surnames[] = {
        {"薄", "bo2"},    {"查", "zha1"},  {"仇", "qiu2"},   {"单", "shan4"},  {"干", "gan1"},   {"更", "geng1"},
        {"过", "guo1"},   {"华", "hua4"},  {"贾", "jia3"},   {"俱", "ju1"},    {"令", "ling2"},  {"呢", "ni2"},
        {"宁", "ning4"},  {"朴", "piao2"}, {"区", "ou1"},    {"曲", "qu1"},    {"任", "ren2"},   {"为", "wei2"},
        {"相", "xiang1"}, {"肖", "xiao1"}, {"燕", "yan1"},   {"应", "ying1"},  {"载", "zai4"},   {"占", "zhan1"},
        {"折", "she2"},   {"正", "zheng1"}, {"缪", "miao4"}, {"颉", "xie2"},   {"訾", "zi1"},    {"曾", "zeng1"},
        {"解", "xie4"},   {"翟", "zhai2"}, {"柏", "bai3"},   {"都", "du1"},    {"乐", "yue4"},   {"盛", "sheng4"},
        {"洗", "xian3"},  {"繁", "po2"},   {"观", "guan4"},  {"降", "jiang4"}, {"那", "na1"},    {"要", "yao1"},
        {"尉", "yu4"},    {"长", "zhang3"}, {"员", "yun4"},  {"粘", "nian3"},  {"种", "chong2"}, {"勒", "le4"},
        {"得", "de2"},    {"卡", "ka3"},   {"拓", "tuo4"},   {"夹", "jia2"},   {"召", "shao4"}};
    // The loop indexes both arrays with one counter, so the counts must match first, and a new
    // surname has to be added at the same position in both.
    ASSERT_EQ(sizeof surnames / sizeof surnames[0], SY_CN_SURNAMES);
    for (uint32_t i = 0; i < SY_CN_SURNAMES; ++i) {
        std::string form;
        uint32_t digit = 0;
        splitReading(surnames[i].second, &form, &digit);
        EXPECT_EQ(sySyl_Surnames[i].gbk, gbk(surnames[i].first)) << surnames[i].first;
        // The table stores a packed form, not a reading code. Unpacking gives the usual layout,
        // number from bit 4 and digit below, which the next two checks take apart.
        const uint16_t code = sySyl_SurnameCode(sySyl_Surnames[i].packed);
        EXPECT_EQ(spellMandarin((code >> 4) - 1u), form) << surnames[i].first;
        EXPECT_EQ(code & 0xFu, digit) << surnames[i].first;
        // Rows the packing cannot reach hold no surname's syllable.
        for (uint32_t row : {0u, 81u, 82u, 189u, 190u})
            EXPECT_NE(findMandarin(form), row) << form;
    }
    // The unpacking: n + 1, one more above 80, one more again when that
    // sum minus 1 is above 188 - so numbers 82 and 190 never come out.
    struct Unpack {
        uint16_t n;
        uint16_t number;
    };
    // The low nine bits hold n and bits 9 to 11 the digit, here 3. Traced: 81 gives 82, then 83;
    // 188 gives 189, 190, then 191; 187 stops at 189 because 188 is not above 188. The pairs sit
    // on both sides of each step, and 511 is the largest n.
    for (const Unpack u : {Unpack{0, 1}, Unpack{80, 81}, Unpack{81, 83}, Unpack{187, 189}, Unpack{188, 191},
                           Unpack{511, 514}})
        EXPECT_EQ(sySyl_SurnameCode(static_cast<uint16_t>(u.n | 3u << 9)), u.number << 4 | 3u) << u.n;
    // n is 5 and the digit bits are 0, so the result is number 6 with digit 0.
    EXPECT_EQ(sySyl_SurnameCode(0xF000 | 5u), 6u << 4);  // bits above 11 ignored
}

TEST(SyCnSyllables, TaiwanRowsDecodeToTheirText)
{
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/speech/engine/data/taiwan.txt");
    ASSERT_TRUE(in);
    std::string line;
    uint32_t i = 0;
    std::set<uint16_t> seen;
    while (std::getline(in, line)) {
        // Without a '#', find returns npos and substr keeps the whole line. Blank and comment-only
        // lines then yield no two words and are skipped without advancing i.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string character, reading;
        if (!(words >> character >> reading))
            continue;
        // Checked before the table is indexed, so an extra line in the text fails the test instead
        // of reading past the array. The count after the loop catches missing lines.
        ASSERT_LT(i, SY_CN_TAIWAN_ROWS_MODE1);
        std::string form;
        uint32_t digit = 0;
        splitReading(reading, &form, &digit);
        // Rows are matched by position, so the text file and the table must keep the same order.
        const syCnTaiwanRow &row = sySyl_Taiwan[i++];
        EXPECT_EQ(row.gbk, gbk(character)) << character;
        // A character may appear only once, which also makes the search by character further down
        // unambiguous.
        EXPECT_TRUE(seen.insert(row.gbk).second) << character;
        EXPECT_EQ(spellMandarin((row.code >> 4) - 1u), form) << character;
        EXPECT_EQ(row.code & 0xFu, digit) << character;
    }
    EXPECT_EQ(i, SY_CN_TAIWAN_ROWS_MODE1);

    // The readings every Taiwan table carries: three in the rows that always
    // apply, 一 中 为 (which would fix 一's sandhi and 为's polyphony) only
    // under user mode 1.
    struct Expect {
        const char *character;
        const char *form;
        uint32_t digit;
        bool always;
    };
    const Expect expects[] = {{"企", "qi", 4, true},  {"垃", "la", 1, true},     {"着", "zhe", 5, true},
                              {"一", "yi", 4, false}, {"中", "zhong", 1, false}, {"为", "wei", 2, false}};
    for (const Expect &e : expects) {
        // The row count serves as the not-found value, so the assertion after the search fails
        // when no row matched.
        uint32_t at = SY_CN_TAIWAN_ROWS_MODE1;
        for (uint32_t r = 0; r < SY_CN_TAIWAN_ROWS_MODE1; ++r) {
            if (sySyl_Taiwan[r].gbk == gbk(e.character))
                at = r;
        }
        ASSERT_LT(at, SY_CN_TAIWAN_ROWS_MODE1) << e.character;
        // Position decides when a row applies: those below SY_CN_TAIWAN_ROWS always do, those from
        // there on only under user mode 1. Moving a row across that boundary changes behaviour
        // even if its contents stay the same.
        EXPECT_EQ(at < SY_CN_TAIWAN_ROWS, e.always) << e.character;
        EXPECT_EQ(sySyl_Taiwan[at].code, codeOf(findMandarin(e.form), e.digit)) << e.character;
    }
}

TEST(SyCnSyllables, GeneratorGivesTheCommittedRowsAndRefusesBadLists)
{
    const std::string dir = std::string(NAVI_SOURCE_DIR) + "/speech/engine/data";
    std::string source, error;
    ASSERT_TRUE(navi::tablegen::cnSyllableSource(dir + "/rforms.txt", dir + "/jyutping.txt", &source, &error))
        << error;
    // Any difference fails, including whitespace, so the committed rows must be regenerated after
    // a change to either list or to the generator.
    EXPECT_EQ(source, readFile(dir + "/sy_cn_syllables_rows.inc"))
        << "regenerate with tablegen --cn-syllables --out speech/engine/data/sy_cn_syllables_rows.inc";

    const std::string scratch = ::testing::TempDir() + "/cn_syllables_list.txt";
    // Writes the text to the scratch file, overwriting the previous case, and runs one of the two
    // list readers on it. A refusal counts only if it comes with a message.
    auto refused = [&](const std::string &text, bool rforms) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the generator opens it.
        std::ofstream(scratch, std::ios::trunc) << text;
        std::vector<navi::tablegen::CnRow> rows;
        std::string why;
        const bool ok = rforms ? navi::tablegen::mandarinRows(scratch, &rows, &why)
                               : navi::tablegen::cantoneseRows(scratch, &rows, &why);
        return !ok && !why.empty();
    };
    // r-forms: not an r-form, twice, of a syllable without one, already a
    // syllable ("e" + "r"), too long.
    for (const char *bad : {"dian\n", "dianr\ndianr\n", "yor\n", "fmr\n", "err\n", "er\n", "zhuangrr\n", "qxr\n"})
        EXPECT_TRUE(refused(bad, true)) << bad;
    EXPECT_FALSE(refused("# none chosen: the rule gives all 275\n", true));
    // Jyutping: too few, twice, no such final, too long.
    EXPECT_TRUE(refused("aa aai\n", false));
    const std::string all = readFile(dir + "/jyutping.txt");
    // The control case: the unchanged list passes through the same scratch file, so the refusals
    // after it come from the edits and not from the copying.
    EXPECT_FALSE(refused(all, false));
    EXPECT_TRUE(refused(all + "aa\n", false));
    // Replaces the tail after the last space instead of appending, so the bad syllable takes the
    // place of an existing entry.
    EXPECT_TRUE(refused(all.substr(0, all.rfind(' ')) + " bx\n", false));
    EXPECT_TRUE(refused(all.substr(0, all.rfind(' ')) + " gwongzzz\n", false));
    EXPECT_FALSE(navi::tablegen::cnSyllableSource(dir + "/none.txt", dir + "/jyutping.txt", &source, &error));
}

}  // namespace
