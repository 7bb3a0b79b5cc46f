// The syllable inventory: its shape (421 zero-padded entries, ascending,
// "ê" last), the lookup by name, and its content against ICU's pinyin
// readings of the CJK ideographs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "speech/engine/data/sy_syllables.h"

namespace {

// Copies entries 0 to 419 in id order, so a position in the result is also the id. The final "ê"
// entry is left out because its two bytes are not letters a to z.
std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (uint32_t id = 0; id < SY_SYLLABLE_E_CIRCUMFLEX; ++id)
        out.emplace_back(sySyllable_Name(id));
    return out;
}

TEST(SySyllables, ShapeCountOrderAndAnchors)
{
    // Fatal on purpose: the loop below reads sySyllable_Names directly up to index 420, so a
    // different count must stop the test first.
    ASSERT_EQ(sySyllable_Count(), 421u);
    EXPECT_STREQ(sySyllable_Name(420), "\xA8\xBA");
    EXPECT_EQ(sySyllable_Name(421), nullptr);
    // The largest id would become -1 if the bounds check were done on a signed value, and would
    // then slip under the upper limit.
    EXPECT_EQ(sySyllable_Name(0xFFFFFFFFu), nullptr);

    const std::vector<std::string> list = names();
    ASSERT_EQ(list.size(), 420u);
    for (uint32_t id = 0; id < 421; ++id) {
        const char *entry = sySyllable_Names[id];
        // The bounded length keeps an unterminated entry from running into its neighbour; such an
        // entry yields SY_SYLLABLE_BYTES and fails the next check.
        const size_t length = strnlen(entry, SY_SYLLABLE_BYTES);
        ASSERT_LT(length, SY_SYLLABLE_BYTES) << id;
        ASSERT_GT(length, 0u) << id;
        for (size_t i = length; i < SY_SYLLABLE_BYTES; ++i)
            EXPECT_EQ(entry[i], '\0') << "padding of " << id;
        for (size_t i = 0; id < 420 && i < length; ++i)
            EXPECT_TRUE(entry[i] >= 'a' && entry[i] <= 'z') << entry;
        if (id > 0) {
            // The whole padded field is compared as unsigned bytes. "a" sorts before "ai" because
            // 0 is below 'i', and 0xA8 is above 'z', which puts "ê" last. A strict less-than also
            // rules out duplicates.
            EXPECT_LT(std::memcmp(sySyllable_Names[id - 1], entry, SY_SYLLABLE_BYTES), 0) << "order at " << id;
        }
    }

    const std::vector<std::string> first = {"a", "ai", "an", "ang", "ao", "ba"};
    const std::vector<std::string> last = {"zui", "zun", "zuo"};
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 6), first);
    EXPECT_EQ(std::vector<std::string>(list.end() - 3, list.end()), last);
    const std::set<std::string> all(list.begin(), list.end());
    // "ü" is spelled "v" after l and n, but plain "u" after j, q, x and y.
    for (const char *s : {"hm", "hng", "m", "n", "ng", "lv", "lve", "nv", "nve", "jue", "que", "xue", "yue"})
        EXPECT_EQ(all.count(s), 1u) << s;
}

TEST(SySyllables, FindByName)
{
    for (uint32_t id = 0; id < 421; ++id) {
        const char *name = sySyllable_Name(id);
        EXPECT_EQ(sySyllable_Find(name, static_cast<uint32_t>(std::strlen(name))), static_cast<int32_t>(id)) << name;
    }
    // Prefixes and extensions of real names, other cases, bad lengths.
    struct Miss {
        const char *letters;
        uint32_t len;
    };
    // "a\0" with length 2 would match if the zero padding were compared as part of the name, "zuo"
    // with length 0 must not match as an empty prefix, and "{" is the byte just after 'z'.
    const Miss misses[] = {
        {"b", 1},  {"chuangg", 7}, {"zz", 2},   {"A", 1},   {"a\0", 2}, {"zuo", 0},
        {"zhuangzh", 8}, {"ab", 2}, {"\xA8", 1}, {"zuoo", 4}, {"{", 1},    {"\xA8\xBA\xA8", 3},
    };
    for (const Miss &miss : misses) {
        EXPECT_EQ(sySyllable_Find(miss.letters, miss.len), -1) << std::string(miss.letters, miss.len);
    }
    EXPECT_EQ(sySyllable_Find(nullptr, 2), -1);
    // Found on exactly the given bytes, whatever follows them.
    const int32_t zhua = sySyllable_Find("zhuang", 4);
    ASSERT_GE(zhua, 0);
    EXPECT_STREQ(sySyllable_Name(static_cast<uint32_t>(zhua)), "zhua");
    EXPECT_EQ(sySyllable_Find("\xA8\xBAx", 2), 420);
}

// ICU's first readings of every CJK ideograph, toneless, "ü" as "v".
std::set<std::string> icuSyllables()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> pinyin(
        icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
    // An empty set makes the size assertion in the calling test fail.
    if (U_FAILURE(status) || !pinyin)
        return {};
    std::set<std::string> out;
    const UChar32 ranges[][2] = {{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x2FFFF}};
    for (const auto &range : ranges) {
        for (UChar32 c = range[0]; c <= range[1]; ++c) {
            icu::UnicodeString text(c);
            pinyin->transliterate(text);
            // Text that comes back unchanged has no reading and is skipped.
            if (text == icu::UnicodeString(c))
                continue;
            // This must come before the letter filter, which rejects the bytes of "ü": "nüe4"
            // becomes "nve4", then "nve".
            text.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0xFC)), icu::UnicodeString("v"));
            text.toLower();
            std::string utf8, letters;
            text.toUTF8String(utf8);
            // Tone digits are dropped, but any other byte outside a to z discards the whole
            // reading.
            bool plain = true;
            for (char ch : utf8) {
                if (ch >= 'a' && ch <= 'z')
                    letters += ch;
                else if (ch < '0' || ch > '9')
                    plain = false;
            }
            if (plain && !letters.empty())
                out.insert(letters);
        }
    }
    return out;
}

TEST(SySyllables, ListIsIcusReadingsPlusTheKeptExtras)
{
    std::set<std::string> expected = icuSyllables();
    // Checked before the extras are added, so they cannot make up for missing ICU readings.
    ASSERT_GT(expected.size(), 400u) << "ICU without its pinyin data";
    // Every inventory carries the nasal syllables and the u-umlaut forms;
    // three more come from second readings ICU does not give first:
    // 得 děi, 嗲 diǎ, 这 zhèi.
    for (const char *s : {"hm", "hng", "m", "n", "ng", "lv", "lve", "nv", "dei", "dia", "zhei"})
        expected.insert(s);
    const std::vector<std::string> list = names();
    // Set equality fails both on a missing syllable and on one too many.
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()), expected);
}

}  // namespace
