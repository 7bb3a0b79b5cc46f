// English phone symbols and syllables: every symbol of the ISO 8859-1 phone
// notation, utterances built from phone symbols (layout, stress marks, the
// 768-phone and 288-syllable cuts, empty input), inline phone tags, the
// onset shift's rules, and the syllabifier on dictionary words whose
// syllables the pronouncing dictionary gives (each worked through the
// syllabifier's steps by hand).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/english/sy_en_phones.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

struct Env {
    syEnv env{};
    Env() { env.status = 1; }
};

std::unique_ptr<syEnUtt> newUtt() { return std::make_unique<syEnUtt>(); }

// Each real syllable's phones.
std::vector<Bytes> syllablePhones(const syEnUtt &u)
{
    std::vector<Bytes> out;
    for (int32_t s = 3; s < u.syllableCount - 3; ++s)
        out.emplace_back(u.phones + u.syllables[s].firstPhone, u.phones + u.syllables[s + 1].firstPhone);
    return out;
}

TEST(EnPhoneSymbols, EveryTableSymbolDecodesToItsCodes)
{
    struct Row {
        std::string sym;
        Bytes codes;
    };
    // The notation's table: 13 two-byte symbols, 34 single ones, 2 that
    // stand for two phones.
    const std::vector<Row> rows = {
        {"a\xCF", {28}}, {"\xC3\xCF", {34}}, {"au", {30}}, {"ai", {31}}, {"e\xCF", {41}},
        {"ei", {37}}, {"i\xCF", {44}}, {"\xC1u", {40}}, {"\xC3i", {33}}, {"u\xCF", {47}},
        {"t\xC5", {2}}, {"\xC1\xCF", {41}}, {"d\xC7", {16}},
        {"\xC3", {28}}, {"\xE6", {35}}, {"\xC6", {29}}, {"\xC1", {39}}, {"\xC4", {35}},
        {"a", {28}}, {"e", {36}}, {"i", {42}}, {"u", {45}}, {"o", {40}},
        {"\xF0", {14}}, {"\xC9", {16}}, {"\xC0", {24}}, {"b", {18}}, {"g", {20}},
        {"n", {22}}, {"j", {25}}, {"s", {1}}, {"\xCB", {2}}, {"\xC5", {3}},
        {"\xCC", {4}}, {"f", {5}}, {"p", {6}}, {"t", {7}}, {"k", {8}},
        {"h", {9}}, {"r", {10}}, {"\xC7", {13}}, {"z", {15}}, {"v", {17}},
        {"d", {19}}, {"m", {21}}, {"l", {23}}, {"w", {26}},
        {"\xCA", {7, 1}}, {"\xC8", {19, 15}},
    };
    ASSERT_EQ(rows.size(), 13u + 34u + 2u);
    for (const Row &r : rows) {
        const Bytes in = bytesOf(r.sym);
        uint8_t codes[2] = {};
        int32_t count = 0;
        EXPECT_EQ(syEnPhone_Symbol(in.data(), static_cast<int32_t>(in.size()), codes, &count),
                  static_cast<int32_t>(in.size()))
            << r.sym;
        ASSERT_EQ(count, static_cast<int32_t>(r.codes.size())) << r.sym;
        EXPECT_EQ(Bytes(codes, codes + count), r.codes) << r.sym;
    }
    // Bytes that start no symbol, and a two-byte symbol cut short.
    for (uint8_t b : {uint8_t('x'), uint8_t('q'), uint8_t('1'), uint8_t(0xCD), uint8_t(0)}) {
        uint8_t codes[2];
        int32_t count = 7;
        EXPECT_EQ(syEnPhone_Symbol(&b, 1, codes, &count), 0) << int(b);
        EXPECT_EQ(count, 0);
    }
    const Bytes ai = bytesOf("ai");
    uint8_t codes[2];
    int32_t count = 0;
    EXPECT_EQ(syEnPhone_Symbol(ai.data(), 1, codes, &count), 1); // only "a" is readable
    EXPECT_EQ(codes[0], 28);
}

TEST(EnFromPhones, LaysOutSentinelsMapsAndStressMarks)
{
    Env e;
    auto u = newUtt();
    // secondary stress on "he", primary on "lou": h e | l ou
    const Bytes in = bytesOf("\xCEhe\xCDl\xC1u");
    EXPECT_EQ(syEnUtt_FromPhones(&e.env, u.get(), in.data(), static_cast<int32_t>(in.size())),
              static_cast<int32_t>(in.size()));
    ASSERT_EQ(u->phoneCount, 8);
    EXPECT_EQ(Bytes(u->phones, u->phones + 8), (Bytes{0, 252, 9, 36, 23, 40, 253, 0}));
    ASSERT_EQ(u->syllableCount, 8);
    EXPECT_EQ(syllablePhones(*u), (std::vector<Bytes>{{9, 36}, {23, 40}}));
    for (int s : {0, 1, 2, 5, 6, 7})
        EXPECT_EQ(u->syllables[s].stress, SY_EN_STRESS_SENTINEL) << s;
    EXPECT_EQ(u->syllables[3].stress, SY_EN_STRESS_SECOND);
    EXPECT_EQ(u->syllables[4].stress, SY_EN_STRESS_PRIMARY);
    EXPECT_EQ(u->syllables[2].breakAfter, SY_EN_BREAK_EDGE);
    EXPECT_EQ(u->syllables[3].breakAfter, 1);
    EXPECT_EQ(u->syllables[4].breakAfter, SY_EN_BREAK_EDGE);
    EXPECT_EQ(u->pwordCount, 1);
    EXPECT_EQ(u->pwordStarts[0], 3);
    EXPECT_EQ(u->pwordStarts[1], 5);
    const std::vector<uint16_t> map(u->phoneToSyllable, u->phoneToSyllable + 8);
    EXPECT_EQ(map, (std::vector<uint16_t>{255, 2, 3, 3, 4, 4, 5, 255}));
}

TEST(EnFromPhones, EmptyOrUnreadableInputBuildsNothing)
{
    Env e;
    for (const std::string &s : {std::string(), std::string("123 ?!"), std::string("\xCD\xCE")}) {
        auto u = newUtt();
        u->syllableCount = 9;
        u->phoneCount = 9;
        const Bytes in = bytesOf(s);
        EXPECT_EQ(syEnUtt_FromPhones(&e.env, u.get(), in.data(), static_cast<int32_t>(in.size())),
                  static_cast<int32_t>(in.size()));
        EXPECT_EQ(u->syllableCount, 0) << s;
        EXPECT_EQ(u->phoneCount, 0) << s;
    }
    // A failed environment does nothing.
    syEnv failed{};
    auto u = newUtt();
    const Bytes in = bytesOf("ha");
    EXPECT_EQ(syEnUtt_FromPhones(&failed, u.get(), in.data(), 2), 0);
    EXPECT_EQ(u->phoneCount, 0);
}

TEST(EnFromPhones, LongInputIsCutAt768PhonesOr288Syllables)
{
    Env e;
    {
        // s t r a: four phones and one vowel a group; 1,000 phones given.
        // Each 16-phone window cuts as s t r a s | t r a s | t r a s | t r a.
        std::string s;
        for (int i = 0; i < 250; ++i)
            s += "stra";
        auto u = newUtt();
        const Bytes in = bytesOf(s);
        syEnUtt_FromPhones(&e.env, u.get(), in.data(), static_cast<int32_t>(in.size()));
        EXPECT_EQ(u->phoneCount, 768 + 4);
        EXPECT_EQ(u->syllableCount, 192 + 6);
        const auto syl = syllablePhones(*u);
        EXPECT_EQ(syl[0], (Bytes{1, 7, 10, 28, 1}));
        EXPECT_EQ(syl[1], (Bytes{7, 10, 28, 1}));
        EXPECT_EQ(syl[3], (Bytes{7, 10, 28}));
        EXPECT_EQ(u->phoneToSyllable[u->phoneCount - 2], u->syllableCount - 3);
        EXPECT_EQ(u->phones[u->phoneCount - 2], SY_EN_PHONE_END);
    }
    {
        // t a: 400 syllables given, 288 kept.
        std::string s;
        for (int i = 0; i < 400; ++i)
            s += "ta";
        auto u = newUtt();
        const Bytes in = bytesOf(s);
        syEnUtt_FromPhones(&e.env, u.get(), in.data(), static_cast<int32_t>(in.size()));
        EXPECT_EQ(u->syllableCount, 288 + 6);
        EXPECT_EQ(u->phoneCount, 576 + 4);
        EXPECT_EQ(u->pwordStarts[1], 3 + 288);
    }
}

// A started sentence holding one word of one syllable "k a".
std::unique_ptr<syEnUtt> uttWithOneWord()
{
    auto u = newUtt();
    const uint8_t phones[] = {0, 252, 8, 28};
    std::copy(phones, phones + 4, u->phones);
    u->phoneCount = 4;
    for (int s = 0; s < 3; ++s)
        u->syllables[s].stress = SY_EN_STRESS_SENTINEL;
    u->syllables[2].firstPhone = 1;
    u->syllables[3].firstPhone = 2;
    u->syllables[3].stress = SY_EN_STRESS_ONESYL;
    u->syllables[3].breakAfter = 2;
    u->syllableCount = 4;
    u->wordCount = 1;
    u->words[0].firstSyllable = 3;
    u->words[0].syllables = 1;
    return u;
}

TEST(EnPhoneTag, AppendsSyllablesToTheCurrentWord)
{
    auto u = uttWithOneWord();
    const std::string tag = "[=\xCDha\xCEl\xC1un] rest";
    const int32_t used = syEnUtt_ParsePhoneTag(u.get(), reinterpret_cast<const uint8_t *>(tag.c_str()));
    EXPECT_EQ(used, static_cast<int32_t>(tag.find(']') + 1));
    ASSERT_EQ(u->syllableCount, 6);
    EXPECT_EQ(u->words[0].syllables, 3);
    EXPECT_EQ(Bytes(u->phones + 2, u->phones + u->phoneCount), (Bytes{8, 28, 9, 28, 23, 40, 22}));
    EXPECT_EQ(u->syllables[4].firstPhone, 4);
    EXPECT_EQ(u->syllables[5].firstPhone, 6); // the n after the last vowel stays with it
    EXPECT_EQ(u->syllables[4].stress, SY_EN_STRESS_PRIMARY);
    EXPECT_EQ(u->syllables[5].stress, SY_EN_STRESS_SECOND);
    EXPECT_EQ(u->syllables[3].breakAfter, 1);
    EXPECT_EQ(u->syllables[5].breakAfter, 2);
    const std::vector<uint16_t> map(u->phoneToSyllable + 4, u->phoneToSyllable + 9);
    EXPECT_EQ(map, (std::vector<uint16_t>{4, 4, 5, 5, 5}));
}

TEST(EnPhoneTag, NonTagsAndUnterminatedTags)
{
    auto u = uttWithOneWord();
    const uint8_t notTag[] = "[x]";
    EXPECT_EQ(syEnUtt_ParsePhoneTag(u.get(), notTag), 1);
    EXPECT_EQ(u->syllableCount, 4);
    const uint8_t open[] = "[=ta";
    EXPECT_EQ(syEnUtt_ParsePhoneTag(u.get(), open), 4);
    EXPECT_EQ(u->syllableCount, 5);
    EXPECT_EQ(u->phoneCount, 6);
    const uint8_t empty[] = "[=]";
    EXPECT_EQ(syEnUtt_ParsePhoneTag(u.get(), empty), 3);
    EXPECT_EQ(u->syllableCount, 5);
}

TEST(EnPhoneTag, StopsAtTheRecordsRoom)
{
    auto u = uttWithOneWord();
    std::string tag = "[=";
    for (int i = 0; i < 1000; ++i)
        tag += "ta";
    tag += "]";
    const int32_t used = syEnUtt_ParsePhoneTag(u.get(), reinterpret_cast<const uint8_t *>(tag.c_str()));
    EXPECT_EQ(used, static_cast<int32_t>(tag.size()));
    EXPECT_LE(u->phoneCount, SY_EN_MAX_PHONES - 3);
    EXPECT_LE(u->syllableCount, SY_EN_MAX_SYLLABLES - 4);
    EXPECT_LE(u->words[0].syllables, 255);
}

TEST(EnShiftOnset, MovesTheOnsetByTheRules)
{
    struct Case {
        uint8_t before; // last phone of syllable s - 1
        uint8_t at;     // first phone of syllable s
        bool moves;
    };
    const Case cases[] = {
        {7, 36, true},   // consonant before a vowel
        {23, 28, true},  // l before a vowel
        {28, 36, false}, // a vowel before the boundary
        {24, 36, false}, // ng never moves
        {7, 25, true},   // t before j
        {19, 25, true},  // d before j
        {8, 25, false},  // k before j
        {7, 23, false},  // consonant before consonant
        {25, 36, true},  // j is not a vowel
    };
    for (const Case &c : cases) {
        auto u = newUtt();
        // syllables 3: [8 28 before], 4: [at 22]
        const uint8_t phones[] = {0, 252, 8, 28, c.before, c.at, 22, 253, 0};
        std::copy(phones, phones + 9, u->phones);
        u->phoneCount = 9;
        u->syllables[3].firstPhone = 2;
        u->syllables[3].breakAfter = 7;
        u->syllables[4].firstPhone = 5;
        u->syllables[5].firstPhone = 7;
        u->syllableCount = 8;
        syEnUtt_ShiftOnset(u.get(), 4);
        EXPECT_EQ(u->syllables[3].breakAfter, 1);
        EXPECT_EQ(u->syllables[4].firstPhone, c.moves ? 4 : 5) << int(c.before) << " " << int(c.at);
    }
    // Out of range: nothing happens.
    auto u = newUtt();
    u->syllableCount = 5;
    u->syllables[4].breakAfter = 3;
    syEnUtt_ShiftOnset(u.get(), 0);
    syEnUtt_ShiftOnset(u.get(), 5);
    syEnUtt_ShiftOnset(u.get(), -3);
    EXPECT_EQ(u->syllables[4].breakAfter, 3);
}

TEST(EnSyllabify, DictionaryWordsGetTheDictionarysSyllables)
{
    // Words of the pronouncing dictionary with its syllables (phones in
    // engine codes); each was worked through the six steps by hand.
    struct Case {
        const char *word;
        std::vector<Bytes> syllables;
    };
    const Case cases[] = {
        {"pressure", {{6, 10, 36}, {3, 41}}},
        {"transit", {{7, 10, 35, 22}, {15, 39, 7}}},
        {"musician", {{21, 25, 47}, {15, 42}, {3, 39, 22}}},
        {"hypertension", {{9, 31}, {6, 41}, {7, 36, 22}, {3, 39, 22}}},
        {"international", {{42, 22}, {7, 41}, {22, 35}, {3, 39}, {22, 39, 23}}},
        {"employee", {{36, 21}, {6, 23, 33}, {44}}},
        {"running", {{10, 29}, {22, 42, 24}}},
    };
    for (const Case &c : cases) {
        Bytes phones;
        for (const Bytes &s : c.syllables)
            phones.insert(phones.end(), s.begin(), s.end());
        syEnSyllable out[32];
        const int32_t n = syEnSyllabify(out, phones.data(), static_cast<int32_t>(phones.size()), nullptr);
        std::vector<Bytes> got;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t end = k + 1 < n ? out[k + 1].firstPhone : static_cast<int32_t>(phones.size());
            got.emplace_back(phones.begin() + out[k].firstPhone, phones.begin() + end);
            EXPECT_EQ(out[k].breakAfter, k + 1 < n ? 1 : 2) << c.word;
            EXPECT_EQ(out[k].stress, 0) << c.word;
        }
        EXPECT_EQ(got, c.syllables) << c.word;
    }
}

TEST(EnSyllabify, StressComesFromTheVowelsMark)
{
    // "hello" h ax | l ow with the mark on the second vowel.
    const uint8_t hello[] = {9, 39, 23, 40};
    const uint8_t helloMarks[] = {0, 0, 0, 10};
    syEnSyllable out[4];
    ASSERT_EQ(syEnSyllabify(out, hello, 4, helloMarks), 2);
    EXPECT_EQ(out[0].stress, 0);
    EXPECT_EQ(out[1].stress, 10);
    // One syllable: 10 only when the first phone's mark is 10, else 1.
    const uint8_t cat[] = {8, 35, 7};
    const uint8_t catVowelMark[] = {0, 10, 0};
    const uint8_t catFirstMark[] = {10, 10, 0};
    ASSERT_EQ(syEnSyllabify(out, cat, 3, catVowelMark), 1);
    EXPECT_EQ(out[0].stress, SY_EN_STRESS_ONESYL);
    ASSERT_EQ(syEnSyllabify(out, cat, 3, catFirstMark), 1);
    EXPECT_EQ(out[0].stress, SY_EN_STRESS_PRIMARY);
    ASSERT_EQ(syEnSyllabify(out, cat, 3, nullptr), 1);
    EXPECT_EQ(out[0].stress, 0);
    EXPECT_EQ(out[0].breakAfter, 2);
    // Nothing to cut.
    EXPECT_EQ(syEnSyllabify(out, cat, 0, nullptr), 0);
}

} // namespace
