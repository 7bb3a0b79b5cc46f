// Word segmentation of Chinese runs over a lexicon written by tools/irf's
// writeChineseLexicon, in a pack held in memory: the cheapest split (costs
// worked out by hand below each case), ties, numerals between numerals,
// direct-reading characters, the extra characters and the text clean-up,
// readings given by tags, the final "io" without initial, the Taiwan
// readings, marks for the next syllable, and failed reads.
//
// Expected readings are the initial and final codes of the syllable table's
// documentation (initials z 1 ... zh 4 ... q 8 ... h 18, m 19; finals a 22,
// i 26, v 28, ong 41, ua 58 ...) and the tone codes 5..9 of digits 1..5.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_udict.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"

namespace navi::speechtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Character codes are GB2312 with the lead byte in the high half; segment() writes them to the
// text in that order and textAt() reads them back the same way.
constexpr uint16_t kZhong = 0xD6D0, kHua = 0xBBAA, kRen = 0xC8CB, kMin = 0xC3F1;  // 中华人民
constexpr uint16_t kGong = 0xB9B2, kHe = 0xBACD, kGuo = 0xB9FA;                 // 共和国
constexpr uint16_t kDong = 0xB6AB, kXi = 0xCEF7, kNan = 0xC4CF, kBei = 0xB1B1;  // 东西南北
constexpr uint16_t kSan = 0xC8FD, kShi = 0xCAAE, kWu = 0xCEE5, kDian = 0xB5E3, kLiu = 0xC1F9;  // 三十五点六
constexpr uint16_t kBai = 0xB0D9;  // 百, not listed
constexpr uint16_t kQi = 0xC6F3;   // 企
constexpr uint16_t kYi = 0xD2BB;   // 一
constexpr uint16_t kYo = 0xD3B4;   // 哟
// The extra characters are written with second byte 0xFF. The first byte minus 0xB0 gives the row
// of sySyl_ExtraGbk, so 0xB1FF is row 1, and the shown text becomes the GBK code found there.
constexpr uint16_t kQu = 0xB1FF;   // the extra character 佢 (GBK 81DA)
constexpr uint16_t kBox = 0xA1F5;  // □
// Part of speech expected in a slot without a lexicon entry: the letter's own value, 110. It
// differs from 6, the code the tests expect for a lexicon entry tagged "n".
constexpr uint8_t kUntagged = 'n';

// Builds a syllable code from a spelling and a tone digit 1..5: table row plus one in the upper
// bits, digit in the low four. An unknown spelling is reported, but the test goes on with a
// meaningless code.
uint16_t mandarin(const char *form, uint32_t digit)
{
    const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
    EXPECT_NE(row, SY_CN_NONE) << form;
    // The plus one keeps the syllable part of a code from being 0 for row 0, whose first tone is
    // code 17.
    return static_cast<uint16_t>((row + 1) << 4 | digit);
}

// A direct-reading character carrying syllable code: the inverse of
// (first x 128 + second + 49,024) mod 65,536.
uint16_t directChar(uint16_t code)
{
    // Adding 65,536 first keeps the difference from going below 0; in effect v is code + 16,512
    // for small codes. Code 17 gives 16,529 = 129 x 128 + 17, so the bytes are 0x81 0x11.
    const uint32_t v = (code + 65536u - 49024u) % 65536u;
    // Two bytes hold v up to 32,767, that is codes up to 16,255. From there to 49,023 the first
    // byte would need more than eight bits and the cast would cut it off.
    return static_cast<uint16_t>((v >> 7) << 8 | (v & 0x7F));
}

// The order of readings matters: where nothing else decides, the tests expect the first one,
// zhong1 for 中 and he2 for 和. With the default cost a single character weighs 142 + 20 = 162.
irf::CnChar character(uint16_t code, std::vector<uint16_t> readings, uint8_t cost = 20)
{
    irf::CnChar c;
    c.code = code;
    c.cost = cost;
    c.readings = std::move(readings);
    return c;
}

// rest holds the characters after the head, which is the lexicon character the word is attached
// to, so the word is one longer than rest. It weighs 110 + cost, whatever its length.
irf::CnWord word(std::vector<uint16_t> rest, uint8_t cost)
{
    irf::CnWord w;
    w.rest = std::move(rest);
    w.cost = cost;
    return w;
}

// Finds the row by its phones, initial 0 and final 64, not by a spelling. Segmentation is expected
// to turn that final into 34, which FinalIoWithoutInitialReadsAsIou checks.
uint16_t yoCode()
{
    const uint32_t row = sySyl_ByPhonesMandarin(0, 64);
    EXPECT_NE(row, SY_CN_NONE);
    return static_cast<uint16_t>((row + 1) << 4 | 1);
}

// Builds the Mandarin lexicon the fixtures share. The costs are chosen so that the splits in
// CheapestSplits come out as ties or near misses; changing one here shifts the sums noted there.
// If the writer fails, the error is reported and an empty section returned.
Bytes fixtureSection()
{
    irf::CnLexicon lex;
    // Words refer to these strings by index, so their order must fit the pos values set below: 2
    // is "ns" for 中华人民 and 1 is "v" for 共和. Entries that set none are expected to read as "n".
    lex.posStrings = {"n", "v", "ns"};
    lex.tagStrings = {""};
    irf::CnChar zhong = character(kZhong, {mandarin("zhong", 1), mandarin("zhong", 4)});
    zhong.words.push_back(word({kHua}, 0));
    // Shares its first two characters with 中华, so a split starting at 中 has matches of one, two
    // and four characters to choose from.
    irf::CnWord zhrm = word({kHua, kRen, kMin}, 0);
    zhrm.pos = {2, {}};
    zhong.words.push_back(zhrm);
    lex.characters.push_back(zhong);
    lex.characters.push_back(character(kHua, {mandarin("hua", 2)}));
    irf::CnChar ren = character(kRen, {mandarin("ren", 2)});
    ren.words.push_back(word({kMin}, 0));
    lex.characters.push_back(ren);
    lex.characters.push_back(character(kMin, {mandarin("min", 2)}));
    irf::CnChar gong = character(kGong, {mandarin("gong", 4)});
    irf::CnWord gh = word({kHe}, 0);
    gh.pos = {1, {}};
    gong.words.push_back(gh);
    lex.characters.push_back(gong);
    lex.characters.push_back(character(kHe, {mandarin("he", 2), mandarin("he", 4)}));
    lex.characters.push_back(character(kGuo, {mandarin("guo", 2)}));
    // Ties: 东西 costs 110 + 174 = 284 = (142 + 0) + (142 + 0); 南北 one more.
    irf::CnChar dong = character(kDong, {mandarin("dong", 1)}, 0);
    dong.words.push_back(word({kXi}, 174));
    lex.characters.push_back(dong);
    lex.characters.push_back(character(kXi, {mandarin("xi", 1)}, 0));
    irf::CnChar nan = character(kNan, {mandarin("nan", 2)}, 0);
    // A cost of 175 makes 南北 weigh 285 against 284 for the two single characters, just enough to
    // lose.
    nan.words.push_back(word({kBei}, 175));
    lex.characters.push_back(nan);
    lex.characters.push_back(character(kBei, {mandarin("bei", 3)}, 0));
    // Numerals: 十五 is a word.
    lex.characters.push_back(character(kSan, {mandarin("san", 1)}));
    irf::CnChar shi = character(kShi, {mandarin("shi", 2)});
    shi.words.push_back(word({kWu}, 0));
    lex.characters.push_back(shi);
    lex.characters.push_back(character(kWu, {mandarin("wu", 3)}));
    lex.characters.push_back(character(kDian, {mandarin("dian", 3)}));
    lex.characters.push_back(character(kLiu, {mandarin("liu", 4)}));
    // Taiwan rows: 企 qi4 (mainland qi3), 一 yi4 under user mode 1.
    lex.characters.push_back(character(kQi, {mandarin("qi", 3)}));
    lex.characters.push_back(character(kYi, {mandarin("yi", 1)}));
    lex.characters.push_back(character(kYo, {yoCode()}));
    // Stored under the 0xFF code, not the GBK code, because the text to be segmented carries that
    // form.
    lex.characters.push_back(character(kQu, {mandarin("qu", 2)}, 3));
    std::string error;
    auto bytes = irf::writeChineseLexicon(lex, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes ? *bytes : Bytes{};
}

// Sets up an environment over a fixed heap, a pack in memory, the opened lexicon and a cleared
// run. Tests may fill slots or change pipe before they call segment(), which drives syCnSeg_Run
// the way new text arriving in a run would.
struct Seg : ::testing::Test {
    // 65,536 elements of 8 bytes, 512 KB; the element type gives the heap 8-byte alignment. The
    // vector must not be resized once syHeap_Open has its address.
    std::vector<uint64_t> heap = std::vector<uint64_t>(512 * 1024 / 8);
    syEnv *env = nullptr;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syCnPipe pipe{};
    std::unique_ptr<syCnRun> run = std::make_unique<syCnRun>();
    uint8_t text[SY_CN_SENTENCE_BYTES + 1] = {};

    void SetUp() override
    {
        irf::PackWriter w;
        w.add(syId_LexiconMandarin, fixtureSection());
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        ASSERT_NE(env, nullptr);
        // The descriptor is taken after pack.bytes is filled, since it describes the bytes as they
        // are at that moment.
        const syResPackDesc d = pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        ASSERT_NE(packs, nullptr);
        // -1 is the result for success, as with syCnSeg_Run; 0 means stopped. The last argument is
        // the speaker number, which SegCantonese uses to select its lexicon.
        ASSERT_EQ(syCnLex_Open(env, &pipe.lex, packs, 3), -1);
        // Tested separately because segmentation also succeeds without a lexicon, as single
        // characters without readings, and the later failures would then point to the wrong place.
        ASSERT_NE(pipe.lex.item, nullptr);
        // Segmentation takes the language from pipe.kind, so it has to be copied here;
        // NotWithoutUserModeOrInCantonese changes it while the lexicon stays Mandarin.
        pipe.kind = pipe.lex.kind;
        std::memset(run.get(), 0, sizeof *run);
        // The memset clears the text pointer as well, so it must be set again afterwards, here and
        // in the loops over cases.
        run->text = text;
    }

    void TearDown() override
    {
        // The lexicon and the pack list were opened on the heap, so they are closed before it.
        // WithoutLexiconEveryCharacterIsASingleWithoutReading has already closed the lexicon, so
        // this close must accept a second call.
        syCnLex_Close(env, &pipe.lex);
        syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }

    // Appends characters as the run's new Chinese text (after what the run
    // holds) and segments them.
    int32_t segment(const std::vector<uint16_t> &chars)
    {
        run->kind = SY_CN_SCRIPT_CHINESE;
        // pending counts bytes, not characters, and marks where the new run of Chinese text
        // begins. After two characters a second call starts at byte 4, while the slots go on from
        // slotCount. The characters of a test's calls together must fit in text.
        run->kindStart = run->pending;
        for (uint16_t c : chars) {
            text[run->pending++] = static_cast<uint8_t>(c >> 8);
            text[run->pending++] = static_cast<uint8_t>(c);
        }
        return syCnSeg_Run(env, &pipe, run.get());
    }

    // A word's first slot holds its length in characters, and the following slots hold their
    // distance back to it as a negative number: a four-character word gives 4, -1, -2, -3.
    std::vector<int> lengths(uint32_t from = 0) const
    {
        std::vector<int> v;
        for (uint32_t s = from; s < run->slotCount; ++s)
            v.push_back(run->slots[s].wordLen);
        return v;
    }

    // Reads the text as segmentation left it, which can differ from what segment() wrote: extra
    // characters are replaced by their GBK codes and direct-reading characters by □.
    uint16_t textAt(uint32_t slot) const
    {
        const uint8_t at = run->slots[slot].syl.textOffset;
        return static_cast<uint16_t>(text[at] << 8 | text[at + 1]);
    }
};

struct Reading {
    uint8_t initial, final_, tone;
};

void expectReading(const syCnSlot &slot, Reading r)
{
    EXPECT_EQ(slot.initial, r.initial);
    EXPECT_EQ(slot.final_, r.final_);
    EXPECT_EQ(slot.syl.tone, r.tone);
}

// ---- the cheapest split ----

TEST_F(Seg, CheapestSplits)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> text;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        // 中华人民|共和|国 = 110 + 110 + (142 + 20) = 382; 中华|人民|共和|国 = 492;
        // seven singles 7 x 162 = 1,134.
        {"中华人民共和国", {kZhong, kHua, kRen, kMin, kGong, kHe, kGuo}, {4, -1, -2, -3, 2, -1, 1}},
        // 东西: 110 + 174 = 284 against 142 + 142 = 284: the tie keeps the word.
        {"tie keeps the longer word", {kDong, kXi}, {2, -1}},
        // 南北: 110 + 175 = 285 against 284: two singles.
        {"one more and the singles win", {kNan, kBei}, {1, 1}},
        // 十 between 三 and 五 with 点 after 五: one character at a time.
        {"三十五点六", {kSan, kShi, kWu, kDian, kLiu}, {1, 1, 1, 1, 1}},
        // After a unit too (百 is no word of the lexicon).
        {"百十五点", {kBai, kShi, kWu, kDian}, {1, 1, 1, 1}},
        // Without the unit after the digit, or with fewer than three
        // characters left, or at the run's first character, 十五 is a word.
        {"三十五", {kSan, kShi, kWu}, {1, 2, -1}},
        {"三十五六", {kSan, kShi, kWu, kLiu}, {1, 2, -1, 1}},
        {"十五点六", {kShi, kWu, kDian, kLiu}, {2, -1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, the next case would be appended after the previous one's slots and its
        // offsets would not start at 0.
        std::memset(run.get(), 0, sizeof *run);
        run->text = text;
        ASSERT_EQ(segment(c.text), -1);
        EXPECT_EQ(lengths(), c.lengths);
        for (uint32_t s = 0; s < run->slotCount; ++s) {
            // Rhythm grouping starts out equal to the word split.
            EXPECT_EQ(run->slots[s].rhythm, run->slots[s].wordLen);
            EXPECT_EQ(run->slots[s].stage, SY_CN_STAGE_SEGMENTED);
            EXPECT_EQ(run->slots[s].syl.script, SY_CN_SCRIPT_CHINESE);
            EXPECT_EQ(run->slots[s].syl.textOffset, 2 * s);
            // A lexicon reference sits on the first slot of a word and not on those after it. 百
            // starts a word of one but has no entry, so it is the exception. c.text[s] works as
            // index because there is one slot for each character.
            EXPECT_EQ(run->slots[s].lexRef != 0, run->slots[s].wordLen > 0 && c.text[s] != kBai) << s;
        }
    }
}

TEST_F(Seg, WordsCarryTheirEntryPartOfSpeechAndReadings)
{
    ASSERT_EQ(segment({kZhong, kHua, kRen, kMin, kGong, kHe, kGuo}), -1);
    ASSERT_EQ(run->slotCount, 7);
    syCnLexMatch m;
    ASSERT_NE(syCnLex_Match(env, &pipe.lex, text, 4, 4, &m), 0);
    // Matches are indexed by length minus one, so ref[3] is the entry for the four characters 中华人民
    // and not that of the shorter 中华.
    EXPECT_EQ(run->slots[0].lexRef, m.ref[3]);
    for (uint32_t s = 1; s < 4; ++s)
        EXPECT_EQ(run->slots[s].lexRef, 0u);
    // 中华人民 "ns" -> n 6; 共和 "v" -> 13; 国 "n" -> 6.
    const uint8_t pos[7] = {6, 6, 6, 6, 13, 13, 6};
    // These words carry no readings of their own, so the characters read as their first listed
    // one; 和 gives he2, tone code 2 + 4 = 6, and not he4.
    const Reading readings[7] = {{4, 41, 5}, {18, 58, 6}, {10, 38, 6}, {19, 44, 6},
                                 {16, 41, 8}, {18, 23, 6}, {16, 24, 6}};
    for (uint32_t s = 0; s < 7; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(run->slots[s].syl.pos, pos[s]);
        expectReading(run->slots[s], readings[s]);
        EXPECT_EQ(run->slots[s].flags, 0);
    }
}

TEST_F(Seg, SlotsAreAppendedAfterTheRunsOwnAndMarksStay)
{
    ASSERT_EQ(segment({kZhong, kHua}), -1);
    ASSERT_EQ(run->slotCount, 2);
    // Marks for the next syllable, set before its character came.
    run->slots[2].flags = SY_CN_FLAG_MAJOR | SY_CN_FLAG_BREAK_FIXED;
    // slotCount is 2, so slot 2 is the one the next character will take. Segmentation has to fill
    // it without clearing it first, or breaks requested ahead of the text would be lost.
    run->slots[2].syl.breakBefore = 4;
    ASSERT_EQ(segment({kDong, kXi, kQu}), -1);
    ASSERT_EQ(run->slotCount, 5);
    // The first two slots are compared again to show that the second call leaves finished words as
    // they were.
    EXPECT_EQ(lengths(), (std::vector<int>{2, -1, 2, -1, 1}));
    EXPECT_EQ(run->slots[2].flags, SY_CN_FLAG_MAJOR | SY_CN_FLAG_BREAK_FIXED);
    EXPECT_EQ(run->slots[2].syl.breakBefore, 4);
    for (uint32_t s = 2; s < 5; ++s) {
        EXPECT_EQ(run->slots[s].syl.textOffset, 4 + 2 * (s - 2));
        EXPECT_EQ(run->slots[s].stage, SY_CN_STAGE_SEGMENTED);
    }
}

// ---- characters without a lexicon word ----

TEST_F(Seg, DirectReadingCharactersCarryTheirSyllable)
{
    const uint16_t ma3 = directChar(mandarin("ma", 3));
    // Guards the helper: outside these byte ranges the character would not be taken as a direct
    // reading and the test would check something else.
    ASSERT_GE(ma3 >> 8, 0x81);
    ASSERT_LT(ma3 & 0xFF, 0x80);
    // The character stands between 中 and 华 so that 中华 cannot match across it.
    ASSERT_EQ(segment({kZhong, ma3, kHua}), -1);
    EXPECT_EQ(lengths(), (std::vector<int>{1, 1, 1}));
    const syCnSlot &d = run->slots[1];
    expectReading(d, {19, 22, 7});
    EXPECT_EQ(d.flags, SY_CN_FLAG_DIRECT);
    EXPECT_EQ(d.lexRef, 0u);
    EXPECT_EQ(d.syl.pos, kUntagged);
    // The code is gone from the text after this, so the syllable survives in the slot alone.
    EXPECT_EQ(textAt(1), kBox);
    // The characters around it read as single words.
    expectReading(run->slots[0], {4, 41, 5});
    EXPECT_EQ(textAt(0), kZhong);
}

TEST_F(Seg, DirectReadingUnderATagStaysAndIsNotMarked)
{
    // Stands for a tag that fixed the coming syllable before its character arrived. The tag's
    // reading has priority over the one in the character, and the slot does not get
    // SY_CN_FLAG_DIRECT.
    run->slots[0].flags = SY_CN_FLAG_FIXED;
    run->slots[0].initial = 1;
    run->slots[0].final_ = 22;
    run->slots[0].syl.tone = 9;
    ASSERT_EQ(segment({directChar(mandarin("ma", 3))}), -1);
    expectReading(run->slots[0], {1, 22, 9});
    EXPECT_EQ(run->slots[0].flags, SY_CN_FLAG_FIXED);
}

TEST_F(Seg, ExtraCharactersAndTheTextCleanUp)
{
    struct Case {
        const char *name;
        uint16_t ch;
        bool entry;
        Reading reading;
        uint16_t shown;
    };
    // 0xE6FF is row 0xE6 - 0xB0 = 54, the last, so its code is known even without an entry. 0xF0FF
    // would be row 64, past the end, and is shown as □. Other characters without an entry keep
    // their text, and the reading is then no initial, no final and tone code 5.
    const Case cases[] = {
        // 佢: looked up at 6,768 + 1, shown by its GBK code.
        {"extra character with an entry", kQu, true, {8, 28, 6}, 0x81DA},
        // 黐 (0xE6FF): the last row of the table, no entry in this lexicon.
        {"extra character without an entry", 0xE6FF, false, {0, 0, 5}, 0xFC5B},
        {"second byte 0xFF past the table", 0xF0FF, false, {0, 0, 5}, kBox},
        {"GBK character outside GB2312", 0x8180, false, {0, 0, 5}, 0x8180},
        {"punctuation", 0xA1A2, false, {0, 0, 5}, 0xA1A2},
        {"GB2312 character not listed", 0xB0A1, false, {0, 0, 5}, 0xB0A1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(run.get(), 0, sizeof *run);
        run->text = text;
        ASSERT_EQ(segment({c.ch}), -1);
        ASSERT_EQ(run->slotCount, 1);
        EXPECT_EQ(run->slots[0].lexRef != 0, c.entry);
        expectReading(run->slots[0], c.reading);
        EXPECT_EQ(textAt(0), c.shown);
        EXPECT_EQ(run->slots[0].syl.pos, c.entry ? 6 : kUntagged);
        EXPECT_EQ(run->slots[0].flags, 0);
    }
}

TEST_F(Seg, ExtraCharacterTableMatchesTheGbkCodes)
{
    // A few rows checked against the characters' GBK codes.
    EXPECT_EQ(sySyl_ExtraGbk[0], 0x8170);   // 乸
    // The row is the first byte minus 0xB0, as in the segmentation: 0xCE - 0xB0 = 0x1E.
    EXPECT_EQ(sySyl_ExtraGbk[0x1E], 0xAE68);  // 甴 (CE)
    EXPECT_EQ(sySyl_ExtraGbk[0x34], 0xC39A);  // 脷 (E4)
    EXPECT_EQ(sySyl_ExtraGbk[54], 0xFC5B);  // 黐
}

// ---- readings given before segmentation ----

TEST_F(Seg, ReadingsGivenByTags)
{
    struct Case {
        const char *name;
        uint16_t flags;
        Reading given;
        Reading expected;
    };
    // With SY_CN_FLAG_FIXED the given reading stays whatever the lexicon says. With
    // SY_CN_FLAG_TAG_PLUS initial and final are compared with the lexicon's: if both agree its
    // tone is taken, so tone 9 on zhong becomes 5; otherwise the given reading stays whole.
    const Case cases[] = {
        {"fixed: stays", SY_CN_FLAG_FIXED, {4, 41, 9}, {4, 41, 9}},
        {"fixed, other syllable: stays", SY_CN_FLAG_FIXED, {1, 22, 6}, {1, 22, 6}},
        {"tone only, same syllable: the lexicon's tone", SY_CN_FLAG_TAG_PLUS, {4, 41, 9}, {4, 41, 5}},
        {"tone only, other syllable: stays", SY_CN_FLAG_TAG_PLUS, {1, 22, 6}, {1, 22, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(run.get(), 0, sizeof *run);
        run->text = text;
        // The reading is placed after the memset and before segment(), the order in which a tag
        // reaches the slot ahead of its character.
        run->slots[0].flags = c.flags;
        run->slots[0].initial = c.given.initial;
        run->slots[0].final_ = c.given.final_;
        run->slots[0].syl.tone = c.given.tone;
        ASSERT_EQ(segment({kZhong, kHua}), -1);
        expectReading(run->slots[0], c.expected);
        EXPECT_EQ(run->slots[0].flags, c.flags);
        // 华 is in the same word but was given nothing, so the reading on 中 must not affect it.
        expectReading(run->slots[1], {18, 58, 6});
    }
}

TEST_F(Seg, FinalIoWithoutInitialReadsAsIou)
{
    ASSERT_EQ(segment({kYo}), -1);
    // Final 64 is replaced by 34, while the missing initial and the tone of digit 1 are kept.
    expectReading(run->slots[0], {0, 34, 5});
}

// ---- Taiwan readings ----

TEST_F(Seg, TaiwanReadings)
{
    struct Case {
        const char *name;
        int32_t taiwan;
        uint8_t userMode;
        uint16_t ch;
        uint16_t flags;    // given before
        Reading given;
        Reading expected;
        uint16_t flagsAfter;
    };
    // The rows go by character. A matching row replaces the tone and leaves SY_CN_FLAG_FIXED, so
    // the result counts as settled; for a reading given by tag this replaces SY_CN_FLAG_TAG_PLUS.
    // As with the lexicon's tone, a given reading of another syllable is not touched.
    const Case cases[] = {
        {"企 off", 0, 0, kQi, 0, {}, {8, 26, 7}, 0},
        {"企 on: qi4, fixed", 1, 0, kQi, 0, {}, {8, 26, 8}, SY_CN_FLAG_FIXED},
        {"一 on, user mode 0: 48 rows only", 1, 0, kYi, 0, {}, {0, 26, 5}, 0},
        {"一 on, user mode 1: yi4", 1, 1, kYi, 0, {}, {0, 26, 8}, SY_CN_FLAG_FIXED},
        {"企 tag-given qi2: tone from the row, 0x200 cleared", 1, 0, kQi, SY_CN_FLAG_TAG_PLUS, {8, 26, 6},
         {8, 26, 8}, SY_CN_FLAG_FIXED},
        {"企 fixed as another syllable: stays", 1, 0, kQi, SY_CN_FLAG_FIXED, {1, 22, 6}, {1, 22, 6},
         SY_CN_FLAG_FIXED},
        {"中 not a row", 1, 0, kZhong, 0, {}, {4, 41, 5}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(run.get(), 0, sizeof *run);
        run->text = text;
        pipe.taiwan = c.taiwan;
        // pipe is not cleared between cases, so both settings are assigned each time. User mode 1
        // is used here with no user dictionary opened, which segmentation must accept.
        pipe.userMode = c.userMode;
        run->slots[0].flags = c.flags;
        run->slots[0].initial = c.given.initial;
        run->slots[0].final_ = c.given.final_;
        run->slots[0].syl.tone = c.given.tone;
        ASSERT_EQ(segment({c.ch}), -1);
        expectReading(run->slots[0], c.expected);
        EXPECT_EQ(run->slots[0].flags, c.flagsAfter);
    }
}

TEST_F(Seg, TaiwanRulesLeaveDirectReadingsAlone)
{
    pipe.taiwan = 1;
    // qi3 is the very syllable 企 has before the Taiwan row applies. Its tone stays 7 and does not
    // become 8, so the rule depends on the character and not on the sound.
    ASSERT_EQ(segment({directChar(mandarin("qi", 3))}), -1);
    expectReading(run->slots[0], {8, 26, 7});
    EXPECT_EQ(run->slots[0].flags, SY_CN_FLAG_DIRECT);
}

// ---- user-mode dictionary ----

struct SegUser : Seg {
    void SetUp() override
    {
        irf::UserDictionary dict;
        dict.syllables = {{7, "guo"}, {8, "xx"}};
        irf::UserWord rmghg;  // 人民共和国, 国 read guo3, 民 "xx" (no such syllable)
        rmghg.characters = {kRen, kMin, kGong, kHe, kGuo};
        rmghg.wordClass = 17;
        // Each entry is character position, syllable number from dict.syllables, tone digit: {4,
        // 7, 3} reads 国, at position 4, as guo with tone code 7.
        rmghg.readings = {{1, 8, 2}, {4, 7, 3}};
        // The lengths of the parts add up to the word's length, here 2 + 3 = 5.
        rmghg.subWords = {2, 3};
        irf::UserWord gh;  // 共和: the lexicon's word costs as much
        gh.characters = {kGong, kHe};
        gh.wordClass = 9;
        gh.subWords = {2};
        irf::UserWord direct;  // a direct-reading character and 中
        direct.characters = {directChar(mandarin("ma", 3)), kZhong};
        direct.wordClass = 5;
        direct.subWords = {1, 1};
        dict.words = {rmghg, gh, direct};
        std::string error;
        auto udict = irf::writeUserDictionary(dict, &error);
        ASSERT_TRUE(udict.has_value()) << error;
        irf::PackWriter w;
        w.add(syId_LexiconMandarin, fixtureSection());
        w.add(syId_UserDictMode1, *udict);
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        ASSERT_NE(env, nullptr);
        const syResPackDesc d = pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        ASSERT_NE(packs, nullptr);
        ASSERT_EQ(syCnLex_Open(env, &pipe.lex, packs, 3), -1);
        pipe.kind = pipe.lex.kind;
        uint8_t mode = 1;
        // mode is passed by address, so it is checked again afterwards to be sure that the
        // dictionary of mode 1 was the one opened.
        ASSERT_NE(openUserDictionary(env, &pipe.udict, packs, &mode), 0);
        ASSERT_EQ(mode, 1);
        pipe.userMode = 1;
        std::memset(run.get(), 0, sizeof *run);
        run->text = text;
    }

    void TearDown() override
    {
        // Has to come before the base TearDown, which closes the heap the dictionary was opened
        // on.
        closeUserDictionary(env, &pipe.udict);
        Seg::TearDown();
    }
};

TEST_F(SegUser, UserWordWinsWhenStrictlyCheaper)
{
    // From 人: 人民|共和|国 = 110 + 110 + 162 = 382, the user word 110.
    // From 中: 中华 + 110 = 220 beats 中华人民 + 272 = 382.
    ASSERT_EQ(segment({kZhong, kHua, kRen, kMin, kGong, kHe, kGuo}), -1);
    // The user word is reached from 人, in the middle of what the lexicon alone would join as 中华人民,
    // so the cheaper tail changes the choice made at 中 too.
    EXPECT_EQ(lengths(), (std::vector<int>{2, -1, 5, -1, -2, -3, -4}));
    // The head alone carries the flag and, as the word is not from the lexicon, it has no
    // reference. The class 17 is written to the slots of the whole word.
    EXPECT_EQ(run->slots[2].flags, SY_CN_FLAG_USER_WORD);
    EXPECT_EQ(run->slots[2].lexRef, 0u);
    for (uint32_t s = 2; s < 7; ++s)
        EXPECT_EQ(run->slots[s].syl.pos, 17) << s;
    for (uint32_t s = 3; s < 7; ++s)
        EXPECT_EQ(run->slots[s].flags, 0) << s;
    // Overrides: 国 guo3; 民's override names no syllable of the table: its
    // own reading; the others their own readings.
    expectReading(run->slots[2], {10, 38, 6});
    expectReading(run->slots[3], {19, 44, 6});
    expectReading(run->slots[4], {16, 41, 8});
    expectReading(run->slots[5], {18, 23, 6});
    expectReading(run->slots[6], {16, 24, 7});
}

TEST_F(SegUser, LexiconWordKeptOnEqualCost)
{
    // 共和: the lexicon's 110 + 0 + 162 against the user word's 110 + 162.
    ASSERT_EQ(segment({kGong, kHe, kGuo}), -1);
    EXPECT_EQ(lengths(), (std::vector<int>{2, -1, 1}));
    EXPECT_EQ(run->slots[0].flags, 0);
    EXPECT_NE(run->slots[0].lexRef, 0u);
    // 13 comes from the lexicon's "v"; had the user word been taken, its class 9 would be here.
    EXPECT_EQ(run->slots[0].syl.pos, 13);
}

TEST_F(SegUser, UserWordAtADirectReadingCharacterAlwaysReplacesIt)
{
    ASSERT_EQ(segment({directChar(mandarin("ma", 3)), kZhong}), -1);
    EXPECT_EQ(lengths(), (std::vector<int>{2, -1}));
    // The two marks are combined: the user word sets the length, while the reading still comes
    // from the syllable in the character, as this word has no override for it.
    EXPECT_EQ(run->slots[0].flags, SY_CN_FLAG_USER_WORD | SY_CN_FLAG_DIRECT);
    expectReading(run->slots[0], {19, 22, 7});
    expectReading(run->slots[1], {4, 41, 5});
    EXPECT_EQ(textAt(0), kBox);
}

TEST_F(SegUser, NotWithoutUserModeOrInCantonese)
{
    struct Case {
        const char *name;
        uint8_t userMode;
        uint8_t kind;
    };
    // With the user word in use the lengths would be 5, -1, -2, -3, -4. Under "Cantonese" the
    // lexicon opened is still the Mandarin one, so the lengths are compared and the readings are
    // not.
    for (const Case &c : {Case{"user mode 0", 0, SY_CN_LANG_MANDARIN}, Case{"Cantonese", 1, SY_CN_LANG_CANTONESE}}) {
        SCOPED_TRACE(c.name);
        std::memset(run.get(), 0, sizeof *run);
        run->text = text;
        pipe.userMode = c.userMode;
        pipe.kind = c.kind;
        ASSERT_EQ(segment({kRen, kMin, kGong, kHe, kGuo}), -1);
        EXPECT_EQ(lengths(), (std::vector<int>{2, -1, 2, -1, 1}));
    }
}

// ---- Cantonese ----

struct SegCantonese : Seg {
    uint16_t zung1 = 0, aa1 = 0, kei5 = 0;

    void SetUp() override
    {
        zung1 = static_cast<uint16_t>((sySyl_FindCantonese("zung", 4) + 1) << 4 | 1);
        aa1 = static_cast<uint16_t>((sySyl_FindCantonese("aa", 2) + 1) << 4 | 1);
        kei5 = static_cast<uint16_t>((sySyl_FindCantonese("kei", 3) + 1) << 4 | 5);
        ASSERT_LT(zung1 >> 4, SY_CN_CANTONESE_ROWS + 1);
        ASSERT_LT(aa1 >> 4, SY_CN_CANTONESE_ROWS + 1);
        ASSERT_LT(kei5 >> 4, SY_CN_CANTONESE_ROWS + 1);
        irf::CnLexicon lex;
        lex.posStrings = {"n"};
        lex.tagStrings = {""};
        lex.characters.push_back(character(kZhong, {zung1}));
        lex.characters.push_back(character(kQi, {kei5}));
        std::string error;
        auto section = irf::writeChineseLexicon(lex, &error);
        ASSERT_TRUE(section.has_value()) << error;
        irf::PackWriter speaker;
        // The marker goes into the sub pack of speaker 3, the number also given to syCnLex_Open.
        // That makes it choose the Cantonese section although the Mandarin one is in the pack as
        // well.
        speaker.add(syId_CantoneseMarker, Bytes(4, 0));
        irf::PackWriter w;
        w.add(syId_LexiconMandarin, fixtureSection());
        w.add(syId_LexiconCantonese, *section);
        ASSERT_TRUE(w.addSubPack(*syData_SpeakerId(3), speaker));
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        ASSERT_NE(env, nullptr);
        const syResPackDesc d = pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        ASSERT_NE(packs, nullptr);
        ASSERT_EQ(syCnLex_Open(env, &pipe.lex, packs, 3), -1);
        ASSERT_EQ(pipe.lex.kind, SY_CN_LANG_CANTONESE);
        pipe.kind = pipe.lex.kind;
        std::memset(run.get(), 0, sizeof *run);
        run->text = text;
    }
};

TEST_F(SegCantonese, ReadingsComeFromTheCantoneseTable)
{
    // 企 is in the text because it has a Taiwan row; its flags staying 0 at the end shows that the
    // row was not used.
    pipe.taiwan = 1;  // Mandarin readings: not applied
    ASSERT_EQ(segment({kZhong, directChar(aa1), kQi}), -1);
    uint8_t initial = 0, final_ = 0, tone = 0;
    // Initial and final are taken from the decoder, but the tone is written out: Cantonese digits
    // map to 13 + digit, so digit 1 is 14 and digit 5 is 18, apart from the Mandarin codes 5..9.
    sySyl_DecodeCantonese(zung1, &initial, &final_, &tone);
    EXPECT_GE(initial, SY_CN_CANTONESE_INITIAL_BASE);
    expectReading(run->slots[0], {initial, final_, 14});  // digit 1
    sySyl_DecodeCantonese(aa1, &initial, &final_, &tone);
    EXPECT_EQ(initial, 0);
    EXPECT_GE(final_, 147);
    expectReading(run->slots[1], {0, final_, 14});
    EXPECT_EQ(run->slots[1].flags, SY_CN_FLAG_DIRECT);
    sySyl_DecodeCantonese(kei5, &initial, &final_, &tone);
    expectReading(run->slots[2], {initial, final_, 18});  // digit 5
    EXPECT_EQ(run->slots[2].flags, 0);
}

// ---- without a lexicon, failed reads ----

TEST_F(Seg, WithoutLexiconEveryCharacterIsASingleWithoutReading)
{
    syCnLex_Close(env, &pipe.lex);
    ASSERT_EQ(segment({kZhong, kHua, kQu}), -1);
    EXPECT_EQ(lengths(), (std::vector<int>{1, 1, 1}));
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(run->slots[s].lexRef, 0u);
        expectReading(run->slots[s], {0, 0, 5});
    }
    // The GBK code of an extra character comes from the syllable table, so the text is still
    // replaced when no lexicon is open.
    EXPECT_EQ(textAt(2), 0x81DA);
}

TEST_F(Seg, FailedReadStopsWithTheSlotsKept)
{
    // Set after SetUp, so opening worked and the first failure comes while the words are looked
    // up.
    pack.failReads = true;
    EXPECT_EQ(segment({kZhong, kHua, kRen}), 0);
    EXPECT_EQ(env->status, 0);
    // The slots are laid out for the whole text before the failing read, so they remain with their
    // script set although no split was finished.
    EXPECT_EQ(run->slotCount, 3);
    EXPECT_EQ(run->slots[0].syl.script, SY_CN_SCRIPT_CHINESE);
    // Nothing more happens once the status word is 0.
    EXPECT_EQ(segment({kGuo}), 0);
    // segment() has still written 国 and moved pending on; it is the slots that must not grow.
    EXPECT_EQ(run->slotCount, 3);
}

}  // namespace
}  // namespace navi::speechtest
