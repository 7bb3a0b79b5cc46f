// The Chinese lexicon reader over sections written by tools/irf's
// writeChineseLexicon, inside packs made by the container writer and opened
// through the engine's pack list: the character index, blocks with every
// list-size form, word lookup (bisection and scan), part-of-speech strings
// (short and extended), tag letters with their score bytes, reading numbers,
// the Cantonese marker, sections broken on purpose (refused at the open with
// the status word kept) and failed reads.
//
// Expectations come from the fixture's own records (the numbers given to the
// writer), from the section's bytes located by hand (index word positions
// worked out from the character codes) and from the syllable table's rows,
// never from the reader itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"

namespace navi::speechtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Characters (lead byte high).
constexpr uint16_t kZhong = 0xD6D0;  // 中
constexpr uint16_t kHua = 0xBBAA;    // 华
constexpr uint16_t kRen = 0xC8CB;    // 人
constexpr uint16_t kMin = 0xC3F1;    // 民
constexpr uint16_t kGuo = 0xB9FA;    // 国
constexpr uint16_t kDong = 0xB6AB;   // 东
constexpr uint16_t kQu = 0xB1FF;     // the extra character 佢 (GBK 81DA)
constexpr uint16_t kA = 0xB0A1;      // 啊: inside the index, not listed

// Index positions worked out by hand: (second - 0xA1) x 72 + (first - 0xB0).
constexpr uint32_t kZhongPos = (0xD0 - 0xA1) * 72 + (0xD6 - 0xB0);  // 3,422
constexpr uint32_t kQuPos = 6768 + (0xB1 - 0xB0);                    // 6,769

uint16_t mandarin(const char *form, uint32_t digit)
{
    const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
    EXPECT_NE(row, SY_CN_NONE) << form;
    return static_cast<uint16_t>((row + 1) << 4 | digit);
}

uint16_t cantonese(const char *form, uint32_t digit)
{
    const uint32_t row = sySyl_FindCantonese(form, static_cast<uint32_t>(std::strlen(form)));
    EXPECT_NE(row, SY_CN_NONE) << form;
    return static_cast<uint16_t>((row + 1) << 4 | digit);
}

irf::CnWord word(std::vector<uint16_t> rest, uint8_t cost)
{
    irf::CnWord w;
    w.rest = std::move(rest);
    w.cost = cost;
    return w;
}

// Two-character words of 东 (all sorted, more than eight words per
// character: bisected) and three-character ones (more than 63 words: the
// list sizes need the two-word form).
constexpr uint32_t kDongTwo = 40;
constexpr uint32_t kDongThree = 14;
uint16_t dongRest(uint32_t i) { return static_cast<uint16_t>(0xB0A2 + 2 * i); }

irf::CnLexicon fixtureLexicon()
{
    irf::CnLexicon lex;
    lex.posStrings = {"n", "v", "a", "nv", "d", "m", "q", "p", "s", "t", "u", "r", "y", "k", "h",
                      "nvq",       // 15: extended, three codes, two extra bytes
                      "}Rox|cf",   // 16: extended, seven codes, six extra bytes
                      ""};         // 17: empty
    lex.tagStrings = {"", "ab", "xyz", "abcdefghi", "k"};

    irf::CnChar zhong;
    zhong.code = kZhong;
    zhong.cost = 10;
    zhong.readings = {mandarin("zhong", 1), mandarin("zhong", 4)};
    zhong.alone = 1;
    zhong.pos = {15, {3, 4}};
    zhong.tags = {1, {10, 200}};
    {
        irf::CnWord w = word({kHua}, 20);
        w.pos = {1, {}};
        w.readings = std::vector<uint8_t>{1, 1};
        w.tags = {4, {30}};
        zhong.words.push_back(w);
    }
    {
        irf::CnWord w = word({kGuo}, 5);
        w.flagged = true;
        w.pos = {16, {1, 2, 3, 4, 5, 6}};
        zhong.words.push_back(w);
    }
    {
        irf::CnWord w = word({kHua, kRen}, 12);
        w.rhythm = 2;
        w.readings = std::vector<uint8_t>{1, 0, 0};
        w.tags = {2, {255, 4, 7}};
        zhong.words.push_back(w);
    }
    {
        irf::CnWord w = word({kHua, kRen, kMin}, 40);
        w.rhythm = 3;
        w.pos = {3, {}};
        w.tags = {3, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
        zhong.words.push_back(w);
    }
    lex.characters.push_back(zhong);

    irf::CnChar hua;
    hua.code = kHua;
    hua.cost = 30;
    hua.readings = {mandarin("hua", 2), mandarin("hua", 4)};
    lex.characters.push_back(hua);

    irf::CnChar ren;
    ren.code = kRen;
    ren.readings = {mandarin("ren", 2)};
    ren.words.push_back(word({kMin}, 7));
    lex.characters.push_back(ren);

    irf::CnChar min;
    min.code = kMin;
    min.readings = {mandarin("min", 2)};
    lex.characters.push_back(min);

    irf::CnChar guo;
    guo.code = kGuo;
    guo.readings = {mandarin("guo", 2)};
    lex.characters.push_back(guo);

    irf::CnChar dong;
    dong.code = kDong;
    dong.readings = {mandarin("dong", 1)};
    for (uint32_t i = 0; i < kDongTwo; ++i)
        dong.words.push_back(word({dongRest(i)}, static_cast<uint8_t>(i)));
    for (uint32_t i = 0; i < kDongThree; ++i) {
        irf::CnWord w = word({dongRest(i), dongRest(i + 1)}, static_cast<uint8_t>(4 * i));
        if (i == 0)
            w.pos = {17, {}};
        dong.words.push_back(w);
    }
    lex.characters.push_back(dong);

    irf::CnChar qu;
    qu.code = kQu;
    qu.cost = 3;
    qu.readings = {mandarin("qu", 2)};
    lex.characters.push_back(qu);
    return lex;
}

Bytes writeSection(const irf::CnLexicon &lexicon)
{
    std::string error;
    auto bytes = irf::writeChineseLexicon(lexicon, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes ? *bytes : Bytes{};
}

uint32_t u32At(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t u16At(const Bytes &b, size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); }
void setU16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void setU32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The block offset of a character, from the index word worked out by hand.
uint32_t blockOf(const Bytes &section, uint32_t position) { return u32At(section, 8 + 4 * position); }

// A pack in memory with the given top-level sections and, optionally, a
// sub-pack for speaker 3 with its own sections; the engine's pack list over
// it.
struct LexRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(512 * 1024 / 8);
    syEnv *env = nullptr;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syCnLex lex{};
    int32_t opened = 0;

    struct Section {
        syResId id;
        Bytes bytes;
    };

    void open(const std::vector<Section> &sections, const std::vector<Section> &speaker3 = {},
              const syCnLexChecked *checked = nullptr)
    {
        irf::PackWriter w;
        for (const Section &s : sections)
            w.add(s.id, s.bytes);
        if (!speaker3.empty()) {
            irf::PackWriter sub;
            for (const Section &s : speaker3)
                sub.add(s.id, s.bytes);
            ASSERT_TRUE(w.addSubPack(*syData_SpeakerId(3), sub));
        }
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        ASSERT_NE(env, nullptr);
        const syResPackDesc d = pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        ASSERT_NE(packs, nullptr);
        pack.reads.clear();
        opened = checked != nullptr ? syCnLex_OpenChecked(env, &lex, packs, 3, checked) : syCnLex_Open(env, &lex, packs, 3);
    }

    uint64_t bytesRead() const
    {
        uint64_t n = 0;
        for (const auto &r : pack.reads)
            n += r.second;
        return n;
    }

    ~LexRig()
    {
        if (env == nullptr)
            return;
        syCnLex_Close(env, &lex);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }

    syCnLexMatch match(const std::vector<uint16_t> &chars, uint32_t longest = 4)
    {
        Bytes text;
        for (uint16_t c : chars) {
            text.push_back(static_cast<uint8_t>(c >> 8));
            text.push_back(static_cast<uint8_t>(c));
        }
        syCnLexMatch m;
        std::memset(&m, 0xEE, sizeof m);
        EXPECT_NE(syCnLex_Match(env, &lex, text.data(), static_cast<uint32_t>(chars.size()), longest, &m), 0);
        return m;
    }
};

struct Opened : ::testing::Test {
    Bytes section = writeSection(fixtureLexicon());
    LexRig rig;
    void SetUp() override
    {
        rig.open({{syId_LexiconMandarin, section}});
        ASSERT_EQ(rig.opened, -1);
        ASSERT_NE(rig.lex.item, nullptr);
        ASSERT_EQ(rig.lex.kind, SY_CN_LANG_MANDARIN);
        ASSERT_EQ(rig.env->status, 1);
    }
};

// ---- index, blocks, references ----

TEST_F(Opened, CharacterEntriesComeFromTheIndexWord)
{
    const syCnLexMatch m = rig.match({kZhong});
    const uint32_t block = blockOf(section, kZhongPos);
    ASSERT_NE(block & SY_CNLEX_NO_ENTRY, SY_CNLEX_NO_ENTRY);
    EXPECT_EQ(m.ref[0], block / 2 | 1u << 24);
    EXPECT_EQ(SY_CN_REF_OFFSET(m.ref[0]), block);
    EXPECT_EQ(m.found, -1);
    EXPECT_EQ(m.cost[0], 10);
    EXPECT_EQ(m.readingCount, 2);
    EXPECT_EQ(m.readingNo[0][0], 1);  // the alone reading
    // Reading list: flags, extended part of speech (index word + 2 bytes),
    // tag word, one score word, one list-size word (form 01), readings.
    EXPECT_EQ(m.readings, block + 2 + 4 + 2 + 2 + 2);
    uint8_t initial = 0, final_ = 0, tone = 0;
    ASSERT_NE(syCnLex_CharReading(rig.env, &rig.lex, m.readings, 1, &initial, &final_, &tone), 0);
    EXPECT_EQ(initial, 4);   // zh
    EXPECT_EQ(final_, 41);   // ong
    EXPECT_EQ(tone, 8);      // fourth tone
    ASSERT_NE(syCnLex_CharReading(rig.env, &rig.lex, m.readings, 0, &initial, &final_, &tone), 0);
    EXPECT_EQ(tone, 5);
    EXPECT_EQ(syCnLex_ExtraCost(rig.env, &rig.lex, m.ref[0]), 10);
}

TEST_F(Opened, CharactersWithoutBlockOrOutsideTheIndex)
{
    struct Case {
        const char *name;
        uint16_t ch;
        uint8_t cost;
    };
    const Case cases[] = {
        {"listed nowhere, inside the index", kA, 1},
        {"GB2312 punctuation row", 0xA1A1, 0},
        {"GBK character below the GB2312 rows", 0x8140, 0},
        {"second byte 0xFF past the extra characters", 0xE7FF, 0},
        {"first byte past 0xF7", 0xF8A1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const syCnLexMatch m = rig.match({c.ch, kHua});
        for (uint32_t l = 0; l < 4; ++l)
            EXPECT_EQ(m.ref[l], 0u);
        EXPECT_EQ(m.cost[0], c.cost);
        EXPECT_EQ(m.found, 0);
        EXPECT_EQ(m.readingCount, 0);
    }
}

TEST_F(Opened, ExtraCharacterSitsAfterTheGb2312Ones)
{
    const syCnLexMatch m = rig.match({kQu});
    EXPECT_EQ(SY_CN_REF_OFFSET(m.ref[0]), blockOf(section, kQuPos));
    EXPECT_EQ(m.cost[0], 3);
    EXPECT_EQ(m.readingCount, 1);
    EXPECT_EQ(syCnLex_IndexPosition(0xB1, 0xFF), kQuPos);
    EXPECT_EQ(syCnLex_IndexPosition(0xE6, 0xFF), 6768u + 54u);
    EXPECT_EQ(syCnLex_IndexPosition(0xE7, 0xFF), 6823u);
    EXPECT_EQ(syCnLex_IndexPosition(0xD6, 0xD0), kZhongPos);
}

TEST(IndexWords, Bit31WithABlockGivesTheCharacterButNoLongerWords)
{
    // The writer marks unlisted characters 0x80000000; a bit-31 word whose
    // bits 1..30 name a block gives that block as the character's entry
    // without its word lists.
    Bytes section = writeSection(fixtureLexicon());
    const uint32_t block = blockOf(section, kZhongPos);
    setU32(section, 8 + 4 * kZhongPos, 0x80000000u | block);
    LexRig rig;
    rig.open({{syId_LexiconMandarin, section}});
    ASSERT_EQ(rig.opened, -1);
    const syCnLexMatch m = rig.match({kZhong, kHua, kRen, kMin});
    EXPECT_EQ(m.ref[0], block / 2 | 1u << 24);
    EXPECT_EQ(m.cost[0], 10);
    EXPECT_EQ(m.readingCount, 2);
    EXPECT_EQ(m.ref[1], 0u);
    EXPECT_EQ(m.ref[2], 0u);
    EXPECT_EQ(m.ref[3], 0u);
}

// ---- words of each length ----

TEST_F(Opened, WordsOfEveryLengthWithCostsClassesAndReadingNumbers)
{
    const syCnLexMatch m = rig.match({kZhong, kHua, kRen, kMin});
    for (uint32_t l = 1; l < 4; ++l) {
        SCOPED_TRACE(l + 1);
        ASSERT_NE(m.ref[l], 0u);
        EXPECT_EQ(SY_CN_REF_LENGTH(m.ref[l]), l + 1);
        // The entry's header has bit 15 and its characters follow it.
        const uint32_t at = SY_CN_REF_OFFSET(m.ref[l]);
        EXPECT_NE(u16At(section, at) & 0x8000u, 0u);
        EXPECT_EQ(u16At(section, at + 2), kHua);
    }
    EXPECT_EQ(m.cost[1], 20);
    EXPECT_EQ(m.cost[2], 12);  // stored as 3, times 4
    EXPECT_EQ(m.cost[3], 40);
    EXPECT_EQ(m.rhythm[1], 0);
    EXPECT_EQ(m.rhythm[2], 2);
    EXPECT_EQ(m.rhythm[3], 68);  // class 3 of a four-character word
    const uint8_t two[2] = {1, 1}, three[3] = {1, 0, 0}, four[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(m.readingNo[1][k], two[k]);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(m.readingNo[2][k], three[k]);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(m.readingNo[3][k], four[k]);
}

TEST_F(Opened, LongerListsAreSearchedOnlyUpToTheLongestAsked)
{
    struct Case {
        std::vector<uint16_t> text;
        uint32_t longest;
        bool found[4];
    };
    const Case cases[] = {
        {{kZhong, kHua, kRen, kMin}, 4, {true, true, true, true}},
        {{kZhong, kHua, kRen, kMin}, 2, {true, true, false, false}},
        {{kZhong, kHua, kRen, kMin}, 1, {true, false, false, false}},
        {{kZhong, kHua, kRen}, 4, {true, true, true, false}},  // only three characters left
        {{kZhong, kGuo}, 4, {true, true, false, false}},
        {{kZhong, kMin}, 4, {true, false, false, false}},
        {{kRen, kMin}, 4, {true, true, false, false}},          // list form 00
        {{kHua, kRen}, 4, {true, false, false, false}},          // no lists (form 11)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.text[0] << " " << c.text.size() << " longest " << c.longest);
        const syCnLexMatch m = rig.match(c.text, c.longest);
        for (uint32_t l = 0; l < 4; ++l)
            EXPECT_EQ(m.ref[l] != 0, c.found[l]) << "length " << l + 1;
    }
}

TEST_F(Opened, EveryWordOfLongListsIsFoundAndNoOther)
{
    // 东: 40 two-character words (bisected), 14 three-character words in a
    // list of 70 words (list-size form 10).
    for (uint32_t i = 0; i < kDongTwo; ++i) {
        const syCnLexMatch m = rig.match({kDong, dongRest(i)}, 2);
        ASSERT_NE(m.ref[1], 0u) << i;
        EXPECT_EQ(u16At(section, SY_CN_REF_OFFSET(m.ref[1]) + 2), dongRest(i));
        EXPECT_EQ(m.cost[1], i);
    }
    for (uint32_t i = 0; i < kDongThree; ++i) {
        const syCnLexMatch m = rig.match({kDong, dongRest(i), dongRest(i + 1)}, 3);
        ASSERT_NE(m.ref[2], 0u) << i;
        EXPECT_EQ(m.cost[2], 4 * i);
    }
    // Characters between the listed ones, before the first and after the last.
    const uint16_t absent[] = {0xB0A1, 0xB0A3, static_cast<uint16_t>(dongRest(kDongTwo - 1) + 1), 0xF7FE};
    for (uint16_t c : absent)
        EXPECT_EQ(rig.match({kDong, c}, 2).ref[1], 0u) << std::hex << c;
    EXPECT_EQ(rig.match({kDong, dongRest(1), dongRest(1)}, 3).ref[2], 0u);
    EXPECT_EQ(rig.lex.scanLists, 0);
}

// ---- entry queries ----

TEST_F(Opened, PartOfSpeechCodesShortAndExtended)
{
    const syCnLexMatch m = rig.match({kZhong, kHua, kRen, kMin});
    const syCnLexMatch g = rig.match({kZhong, kGuo});
    struct Case {
        const char *name;
        uint32_t ref;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"character, extended \"nvq\"", m.ref[0], {6, 13, 9}},
        {"two characters, \"v\"", m.ref[1], {13}},
        {"three characters, \"n\"", m.ref[2], {6}},
        {"four characters, \"nv\"", m.ref[3], {6, 13}},
        {"extended \"}Rox|cf\" with six extra bytes", g.ref[1], {20, 18, 16, 6, 7, 2, 4}},
        {"extended, empty string: the default", rig.match({kDong, dongRest(0), dongRest(1)}).ref[2], {6}},
        {"no word", 0, {6}},
        {"reference past the section", 0x3FFFFFu | 2u << 24, {6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        syCnPosCodes out;
        ASSERT_NE(syCnLex_PosCodes(rig.env, &rig.lex, c.ref, &out), 0);
        ASSERT_EQ(out.count, c.codes.size());
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(out.codes[i], c.codes[i]) << i;
    }
    EXPECT_EQ(rig.env->status, 1);
}

TEST_F(Opened, TagLettersAndTheirScoreBytes)
{
    const syCnLexMatch m = rig.match({kZhong, kHua, kRen, kMin});
    struct Case {
        const char *name;
        uint32_t ref;
        std::string letters;
        std::vector<uint8_t> scores;
    };
    const Case cases[] = {
        {"character: pairs from the word after the index", m.ref[0], "ab", {10, 200}},
        {"two characters: one letter", m.ref[1], "k", {30}},
        {"three characters: first score in the tag word", m.ref[2], "xyz", {255, 4, 7}},
        {"four characters: nine letters", m.ref[3], "abcdefghi", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a word without tag data", rig.match({kRen, kMin}).ref[1], "", {}},
        {"no reference", 0, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        syCnTagLetters out;
        ASSERT_NE(syCnLex_TagLetters(rig.env, &rig.lex, c.ref, &out), 0);
        ASSERT_EQ(out.count, c.letters.size());
        for (size_t i = 0; i < c.letters.size(); ++i) {
            EXPECT_EQ(out.letters[i], static_cast<uint8_t>(c.letters[i])) << i;
            EXPECT_EQ(out.scores[i], c.scores[i]) << i;
        }
    }
}

TEST_F(Opened, FlaggedEntriesAndExtraCosts)
{
    const syCnLexMatch m = rig.match({kZhong, kGuo});
    const syCnLexMatch h = rig.match({kZhong, kHua});
    EXPECT_EQ(syCnLex_IsFlagged(rig.env, &rig.lex, m.ref[1]), 1);
    EXPECT_EQ(syCnLex_IsFlagged(rig.env, &rig.lex, h.ref[1]), 0);
    EXPECT_EQ(syCnLex_IsFlagged(rig.env, &rig.lex, m.ref[0]), 0);  // one character
    EXPECT_EQ(syCnLex_ExtraCost(rig.env, &rig.lex, h.ref[1]), 0);  // not a character
    EXPECT_EQ(syCnLex_ExtraCost(rig.env, &rig.lex, rig.match({kHua}).ref[0]), 30);
}

// ---- a lexicon of the shipped size ----

// Every GB2312 position listed (6,768 characters) and 10,000 words of two
// to four characters, spread so that some characters have long lists
// (hundreds of entries, list-size form 10).
TEST(ShippedSize, EveryWordIsFound)
{
    auto at = [](uint32_t i) {
        return static_cast<uint16_t>((0xB0 + i % 72) << 8 | (0xA1 + i / 72));
    };
    irf::CnLexicon lex;
    lex.posStrings = {"n", "v", "a", "nv"};
    lex.tagStrings = {"", "ab"};
    std::vector<irf::CnChar> chars(SY_CNLEX_GB_CHARS);
    for (uint32_t i = 0; i < SY_CNLEX_GB_CHARS; ++i) {
        chars[i].code = at(i);
        chars[i].cost = static_cast<uint8_t>(i);
        chars[i].readings = {static_cast<uint16_t>((i % 696 + 1) << 4 | 1), static_cast<uint16_t>((i % 695 + 2) << 4 | 4)};
    }
    std::vector<std::vector<uint16_t>> words;
    for (uint32_t i = 0; i < 10000; ++i) {
        // First characters: i mod 40 for a quarter of the words (long
        // lists), else spread over every position.
        const uint32_t first = i % 4 == 0 ? i % 40 : (i * 2654435761u) % SY_CNLEX_GB_CHARS;
        const uint32_t length = 2 + i % 3;
        irf::CnWord w;
        for (uint32_t k = 1; k < length; ++k)
            w.rest.push_back(at((i * 31 + k * 977) % SY_CNLEX_GB_CHARS));
        w.cost = static_cast<uint8_t>(length == 2 ? i % 256 : (i % 64) * 4);
        w.pos = {static_cast<uint16_t>(i % 4), {}};
        if (i % 5 == 0) {
            w.readings = std::vector<uint8_t>(length, 1);
            w.tags = {1, {length == 2 ? uint8_t{2} : uint8_t{3}, 4}};
        }
        bool dup = false;
        for (const irf::CnWord &o : chars[first].words)
            dup = dup || o.rest == w.rest;
        if (dup)
            continue;
        chars[first].words.push_back(w);
        std::vector<uint16_t> all{at(first)};
        all.insert(all.end(), w.rest.begin(), w.rest.end());
        words.push_back(all);
    }
    lex.characters = chars;
    const Bytes section = writeSection(lex);
    ASSERT_FALSE(section.empty());
    LexRig rig;
    rig.open({{syId_LexiconMandarin, section}});
    ASSERT_EQ(rig.opened, -1);
    EXPECT_EQ(rig.lex.scanLists, 0);
    for (const auto &w : words) {
        const syCnLexMatch m = rig.match(w);
        ASSERT_NE(m.ref[w.size() - 1], 0u) << std::hex << w[0] << " " << w[1];
        EXPECT_EQ(u16At(section, SY_CN_REF_OFFSET(m.ref[w.size() - 1]) + 2), w[1]);
    }
}

// ---- list search on lists in memory ----

TEST(FindWord, BisectionAndScanAgree)
{
    // Entries of two-character words: header, character, data word (below
    // 0x8000); entry i at word 3i. Long enough to be bisected for one
    // character (>= 8 words), scanned for a prefix of it.
    for (uint32_t entries : {1u, 2u, 3u, 7u, 30u}) {
        std::vector<uint16_t> list;
        for (uint32_t i = 0; i < entries; ++i) {
            list.push_back(static_cast<uint16_t>(0x8000 | i));
            list.push_back(static_cast<uint16_t>(0xB0A2 + 2 * i));
            list.push_back(static_cast<uint16_t>(0x0100 | (i & 0xFF)));
        }
        for (uint32_t i = 0; i < entries; ++i) {
            const uint16_t rest = static_cast<uint16_t>(0xB0A2 + 2 * i);
            EXPECT_EQ(syCnLex_FindWord(&rest, 1, list.data(), static_cast<uint32_t>(list.size())), 3 * i + 1)
                << entries << " " << i;
        }
        for (uint16_t absent : {uint16_t{0xB0A1}, uint16_t{0xB0A3}, static_cast<uint16_t>(0xB0A2 + 2 * entries)})
            EXPECT_EQ(syCnLex_FindWord(&absent, 1, list.data(), static_cast<uint32_t>(list.size())), 0u)
                << entries << " " << std::hex << absent;
    }
}

TEST(FindWord, EntriesOfDifferentLengthsInOneList)
{
    // Three-character entries, some with score words after them.
    std::vector<uint16_t> list;
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < 12; ++i) {
        starts.push_back(static_cast<uint32_t>(list.size()));
        list.push_back(0x8000);
        list.push_back(0xC0A1);
        list.push_back(static_cast<uint16_t>(0xC0A1 + i));
        list.push_back(0);                       // reading numbers
        list.push_back(i % 3 == 0 ? 0x0081 : 0);  // tag word
        for (uint32_t s = 0; s < i % 3; ++s)
            list.push_back(0x7FFF);              // score words
    }
    for (uint32_t i = 0; i < 12; ++i) {
        const uint16_t rest[2] = {0xC0A1, static_cast<uint16_t>(0xC0A1 + i)};
        EXPECT_EQ(syCnLex_FindWord(rest, 2, list.data(), static_cast<uint32_t>(list.size())), starts[i] + 1) << i;
    }
    const uint16_t absent[2] = {0xC0A1, 0xC0A1 + 12};
    EXPECT_EQ(syCnLex_FindWord(absent, 2, list.data(), static_cast<uint32_t>(list.size())), 0u);
    EXPECT_EQ(syCnLex_FindWord(absent, 2, list.data(), 0), 0u);
}

// ---- an open that takes the class's verdict ----

TEST(CheckedOpen, AVerdictSkipsTheWalkAndLooksUpTheSameWords)
{
    const Bytes section = writeSection(fixtureLexicon());
    LexRig full;
    full.open({{syId_LexiconMandarin, section}});
    ASSERT_EQ(full.opened, -1);
    const uint64_t walked = full.bytesRead();

    struct Case {
        const char *name;
        syCnLexChecked checked;
        bool skipped;
    };
    const Case cases[] = {
        {"Mandarin verdict", {{1, 0}, {1, 0}}, true},
        {"Mandarin verdict, lists scanned", {{1, 0}, {0, 0}}, true},
        {"only a Cantonese verdict", {{0, 1}, {0, 1}}, false},
        {"no verdict", {{0, 0}, {0, 0}}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        LexRig rig;
        rig.open({{syId_LexiconMandarin, section}}, {}, &k.checked);
        ASSERT_EQ(rig.opened, -1);
        ASSERT_NE(rig.lex.item, nullptr);
        if (k.skipped) {
            // The header and nothing of the index or the blocks.
            EXPECT_LT(rig.bytesRead() * 4, walked);
            EXPECT_EQ(rig.lex.scanLists, k.checked.scanLists[0]);
        } else {
            EXPECT_EQ(rig.bytesRead(), walked);
            EXPECT_EQ(rig.lex.scanLists, full.lex.scanLists);
        }
        EXPECT_EQ(rig.lex.posTable, full.lex.posTable);
        EXPECT_EQ(rig.lex.tagTable, full.lex.tagTable);
        for (const std::vector<uint16_t> &word : {std::vector<uint16_t>{kZhong}, std::vector<uint16_t>{kZhong, kGuo}}) {
            const syCnLexMatch a = full.match(word), b = rig.match(word);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        }
    }
}

TEST(CheckedOpen, TheHeaderIsStillBoundedUnderAVerdict)
{
    // A section too short for the index, and one whose string tables lie
    // past its end: refused even when a verdict says the kind was checked.
    Bytes tables = writeSection(fixtureLexicon());
    tables[0] = 0xFF;
    tables[1] = 0xFF;
    tables[2] = 0xFF;
    tables[3] = 0x7F;
    const syCnLexChecked checked = {{1, 1}, {0, 0}};
    for (const Bytes &bad : {Bytes(64, 0), tables}) {
        LexRig rig;
        rig.open({{syId_LexiconMandarin, bad}}, {}, &checked);
        EXPECT_EQ(rig.opened, 0);
        EXPECT_EQ(rig.lex.item, nullptr);
        EXPECT_EQ(rig.env->status, 1);
    }
}

// ---- which lexicon ----

TEST(LexiconChoice, CantoneseMarkerSelectsTheCantoneseLexiconAndTable)
{
    irf::CnLexicon mandarinLex = fixtureLexicon();
    irf::CnLexicon cantoneseLex;
    cantoneseLex.posStrings = {"n"};
    cantoneseLex.tagStrings = {""};
    irf::CnChar c;
    c.code = kZhong;
    c.readings = {cantonese("zung", 1)};
    cantoneseLex.characters.push_back(c);
    const Bytes mandarin = writeSection(mandarinLex), canto = writeSection(cantoneseLex);
    struct Case {
        const char *name;
        bool marker;
        uint8_t kind;
        uint8_t readings;  // of 中
    };
    const Case cases[] = {{"no marker", false, SY_CN_LANG_MANDARIN, 2}, {"marker", true, SY_CN_LANG_CANTONESE, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        LexRig rig;
        std::vector<LexRig::Section> speaker = {{syId_LetterSounds, Bytes(4, 0)}};
        if (k.marker)
            speaker.push_back({syId_CantoneseMarker, Bytes(4, 0)});
        rig.open({{syId_LexiconMandarin, mandarin}, {syId_LexiconCantonese, canto}}, speaker);
        ASSERT_EQ(rig.opened, -1);
        EXPECT_EQ(rig.lex.kind, k.kind);
        const syCnLexMatch m = rig.match({kZhong});
        EXPECT_EQ(m.readingCount, k.readings);
        uint8_t initial = 0, final_ = 0, tone = 0;
        ASSERT_NE(syCnLex_CharReading(rig.env, &rig.lex, m.readings, 0, &initial, &final_, &tone), 0);
        if (k.marker) {
            EXPECT_GE(initial, SY_CN_CANTONESE_INITIAL_BASE);
            EXPECT_EQ(tone, 14);  // digit 1
        } else {
            EXPECT_EQ(initial, 4);
            EXPECT_EQ(final_, 41);
            EXPECT_EQ(tone, 5);
        }
    }
}

TEST(LexiconChoice, MissingLexiconLeavesNoItem)
{
    struct Case {
        const char *name;
        bool marker;
    };
    for (const Case &k : {Case{"Mandarin missing", false}, Case{"Cantonese missing", true}}) {
        SCOPED_TRACE(k.name);
        LexRig rig;
        // Only the other language's lexicon is present.
        const Bytes section = writeSection(fixtureLexicon());
        std::vector<LexRig::Section> speaker;
        if (k.marker)
            speaker.push_back({syId_CantoneseMarker, Bytes(4, 0)});
        rig.open({{k.marker ? syId_LexiconMandarin : syId_LexiconCantonese, section}}, speaker);
        EXPECT_EQ(rig.opened, -1);
        EXPECT_EQ(rig.lex.item, nullptr);
        EXPECT_EQ(rig.env->status, 1);
        const syCnLexMatch m = rig.match({kZhong, kHua});
        EXPECT_EQ(m.ref[0], 0u);
        EXPECT_EQ(m.ref[1], 0u);
    }
}

// ---- sections broken on purpose ----

// The fixture section, edited: each case breaks one thing (the byte named).
struct Hostile {
    const char *name;
    void (*edit)(Bytes &section);
};

// Block layouts of the fixture, worked out by hand from the records:
// 中: flags, extended part of speech (index word + 2 bytes), tag word, one
//     score word, one list-size word, two readings, then the two-character
//     list in character order: 中国 at +16 (header, 国, part-of-speech index
//     word + 6 bytes, data word), 中华 at +30 (header, 华, data word, one
//     score word).
// 人: flags, tag word (form 00, two-character list of 3 words), one
//     reading, 人民 at +6.
const Hostile kHostile[] = {
    {"index word past the section",
     [](Bytes &s) { setU32(s, 8 + 4 * kZhongPos, static_cast<uint32_t>(s.size()) + 64); }},
    {"index word naming a block whose flags are the section's last word",
     [](Bytes &s) { setU32(s, 8 + 4 * kZhongPos, static_cast<uint32_t>(s.size()) - 2); }},
    {"odd block offset", [](Bytes &s) { setU32(s, 8 + 4 * kZhongPos, blockOf(s, kZhongPos) + 1); }},
    {"bit 31 index word naming a block past the section",
     [](Bytes &s) { setU32(s, 8 + 4 * kZhongPos, 0x80000000u | (static_cast<uint32_t>(s.size()) + 64)); }},
    {"list sizes past the section (中's size word 0xFFFF)",
     [](Bytes &s) { setU16(s, blockOf(s, kZhongPos) + 10, 0xFFFF); }},
    {"two-character list longer than its entries (人's c = 4)",
     [](Bytes &s) {
         const uint32_t b = blockOf(s, (0xCB - 0xA1) * 72 + (0xC8 - 0xB0));
         setU16(s, b + 2, (u16At(s, b + 2) & ~0x3F00u) | 4u << 8);
     }},
    {"entry header without bit 15 (中华)",
     [](Bytes &s) { setU16(s, blockOf(s, kZhongPos) + 30, u16At(s, blockOf(s, kZhongPos) + 30) & 0x7FFF); }},
    {"extended part of speech naming no string (中's index word 0x10)",
     [](Bytes &s) { setU16(s, blockOf(s, kZhongPos) + 2, 0x10); }},
    {"part-of-speech field 0xF without its data (中国's index word 0x20)",
     [](Bytes &s) { setU16(s, blockOf(s, kZhongPos) + 24 + 4, 0x20); }},
    {"tag string without NUL (\"abcdefghi\" runs into the next string)",
     [](Bytes &s) {
         const uint32_t table = u32At(s, 4);
         const uint32_t at = table + u16At(s, table + 2 * 3);
         s[at + 9] = 'j';
     }},
    {"reading number past the character's readings (中华's second number 2 of 华's 2)",
     [](Bytes &s) {
         const uint32_t data = blockOf(s, kZhongPos) + 30 + 4;
         setU16(s, data, (u16At(s, data) & ~0x3800u) | 2u << 11);
     }},
    {"alone reading of a character with one reading (人's flags bit 15)",
     [](Bytes &s) {
         const uint32_t b = blockOf(s, (0xCB - 0xA1) * 72 + (0xC8 - 0xB0));
         setU16(s, b, u16At(s, b) | 0x8000u);
     }},
    {"part-of-speech table past the section", [](Bytes &s) { setU32(s, 0, static_cast<uint32_t>(s.size()) + 2); }},
    {"tag table past the section", [](Bytes &s) { setU32(s, 4, static_cast<uint32_t>(s.size()) + 2); }},
    {"string offset outside the section",
     [](Bytes &s) {
         const uint32_t table = u32At(s, 0);
         setU16(s, table + 2, static_cast<uint32_t>(s.size()) - table + 10);
     }},
    {"words out of order (东's first two-character word after the second)",
     [](Bytes &s) {
         const uint32_t b = blockOf(s, (0xAB - 0xA1) * 72 + (0xB6 - 0xB0));
         // flags, tag word, two size words, one reading: the list at +10.
         setU16(s, b + 10 + 2, 0xB0A4 + 2);
     }},
    {"section shorter than its index", [](Bytes &s) { s.resize(8 + 4 * 6000); }},
};

TEST(HostileSections, FixtureLayoutIsAsTheEditsAssume)
{
    const Bytes s = writeSection(fixtureLexicon());
    const uint32_t zhong = blockOf(s, kZhongPos);
    const uint32_t ren = blockOf(s, (0xCB - 0xA1) * 72 + (0xC8 - 0xB0));
    const uint32_t dong = blockOf(s, (0xAB - 0xA1) * 72 + (0xB6 - 0xB0));
    EXPECT_EQ(u16At(s, zhong + 2), 0u);                 // "nvq" = 15 + 0
    EXPECT_EQ(u16At(s, zhong + 6) >> 14, 1u);           // tag word: list-size form 01
    EXPECT_NE(u16At(s, zhong + 16) & 0x8000u, 0u);      // 中国's header
    EXPECT_EQ(u16At(s, zhong + 18), kGuo);
    EXPECT_EQ(u16At(s, zhong + 20), 1u);                // "}Rox|cf" = 15 + 1
    EXPECT_NE(u16At(s, zhong + 30) & 0x8000u, 0u);      // 中华's header
    EXPECT_EQ(u16At(s, zhong + 32), kHua);
    EXPECT_EQ(u16At(s, zhong + 34) >> 8, 1u | 1u << 3);  // reading numbers 1, 1
    EXPECT_EQ(u16At(s, ren + 2), 3u << 8);              // form 00, three words
    EXPECT_EQ(u16At(s, ren + 8), kMin);
    EXPECT_EQ(u16At(s, dong + 2) >> 14, 2u);            // form 10
    EXPECT_EQ(u16At(s, dong + 12), dongRest(0));
    EXPECT_EQ(u16At(s, dong + 18), dongRest(1));
}

TEST(HostileSections, RefusedAtTheOpenWithTheStatusWordKept)
{
    const Bytes good = writeSection(fixtureLexicon());
    {
        LexRig rig;
        rig.open({{syId_LexiconMandarin, good}});
        ASSERT_EQ(rig.opened, -1) << "the unbroken section opens";
    }
    for (const Hostile &h : kHostile) {
        SCOPED_TRACE(h.name);
        Bytes broken = good;
        h.edit(broken);
        ASSERT_NE(broken, good);
        LexRig rig;
        rig.open({{syId_LexiconMandarin, broken}});
        EXPECT_EQ(rig.opened, 0);
        EXPECT_EQ(rig.lex.item, nullptr);
        EXPECT_EQ(rig.env->status, 1);
    }
}

TEST(HostileSections, DataThatLooksLikeAHeaderIsScannedNotRefused)
{
    // Extended part-of-speech bytes with bit 15 in their second byte: the
    // word after the index word looks like a header. The section is good;
    // its lists are then scanned entry by entry.
    irf::CnLexicon lex = fixtureLexicon();
    lex.characters[0].words[1].pos = {16, {0x01, 0x80, 0x02, 0x90, 0x03, 0xA0}};
    LexRig rig;
    rig.open({{syId_LexiconMandarin, writeSection(lex)}});
    ASSERT_EQ(rig.opened, -1);
    EXPECT_EQ(rig.lex.scanLists, 1);
    EXPECT_NE(rig.match({kZhong, kGuo}).ref[1], 0u);
    EXPECT_NE(rig.match({kZhong, kHua}).ref[1], 0u);
    for (uint32_t i = 0; i < kDongTwo; ++i)
        EXPECT_NE(rig.match({kDong, dongRest(i)}, 2).ref[1], 0u) << i;
}

// ---- failed reads ----

TEST(FailedReads, OpenAndQueriesAnswerZeroWithTheStatusWordZero)
{
    const Bytes section = writeSection(fixtureLexicon());
    {
        // Reads failing after a good open.
        LexRig rig;
        rig.open({{syId_LexiconMandarin, section}});
        ASSERT_EQ(rig.opened, -1);
        rig.pack.failReads = true;
        uint8_t text[2] = {0xD6, 0xD0};
        syCnLexMatch m;
        EXPECT_EQ(syCnLex_Match(rig.env, &rig.lex, text, 1, 4, &m), 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(m.ref[0], 0u);
        syCnPosCodes pos;
        EXPECT_EQ(syCnLex_PosCodes(rig.env, &rig.lex, 1u << 24 | 8, &pos), 0);
        uint8_t i = 0, f = 0, t = 0;
        EXPECT_EQ(syCnLex_CharReading(rig.env, &rig.lex, 100, 0, &i, &f, &t), 0);
    }
    {
        // A read failing while the section is checked.
        LexRig rig;
        irf::PackWriter w;
        w.add(syId_LexiconMandarin, section);
        rig.pack.bytes = w.bytes();
        syHeap_Open(&rig.env, rig.heap.data(), static_cast<uint32_t>(rig.heap.size() * 8));
        const syResPackDesc d = rig.pack.desc();
        syRes_PackOpen(&rig.resPack, &d);
        rig.packs = syRes_OpenPackList(rig.env, &rig.resPack, 1);
        ASSERT_NE(rig.packs, nullptr);
        // The directory reads succeed, then every read fails.
        syResItem *item = syRes_Find(rig.env, rig.packs, &syId_LexiconMandarin);
        ASSERT_NE(item, nullptr);
        syRes_FreeItem(rig.env, item);
        rig.pack.failReads = true;
        EXPECT_EQ(syCnLex_Open(rig.env, &rig.lex, rig.packs, 3), 0);
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_EQ(rig.lex.item, nullptr);
    }
}

}  // namespace
}  // namespace navi::speechtest
