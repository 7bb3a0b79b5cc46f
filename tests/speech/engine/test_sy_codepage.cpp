// The input decoders and the code-page selector: runs of one class in GBK
// from text in the seven code pages, with writer-made tables (tools/irf)
// and without. Inputs in the real code pages are encoded by ICU, and the
// GBK and Big5 codes of the fixture tables are ICU's, so expectations do not
// come from the code under test.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/codepage_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/tables.h"

namespace {

using namespace navi::speechtest;
namespace irf = navi::irf;

// ---- The writer-made fixture tables ----
// Mapper: 中 国 ， 。 (main table 0, from U+3000) and U+2000B -> B0 A1
// (main table 1, from U+20000). GBK pairs of the four characters; their Big5
// pairs where Big5 has them, and Big5 87 40 -> 国 only in the extension.
// GB18030 ranges: index 0.. -> U+4E2D + (index), 10.. dropped, 20.. class 4,
// 30.. -> U+56FD + (index - 30), 40.. past U+10FFFF.
const char *const kFixtureChars[] = {"中", "国", "，", "。"};
constexpr uint32_t kSupplementary = 0x2000B;
constexpr uint16_t kSupplementaryGbk = 0xB0A1;

std::vector<Section> fixtureSections()
{
    std::string error;
    std::vector<irf::MappedCode> main0;
    std::vector<irf::TwoByteCode> gbkPairs;
    std::vector<irf::TwoByteCode> big5Pairs;
    for (const char *c : kFixtureChars) {
        const uint32_t cp = codePointOf(c);
        const std::vector<uint8_t> g = gbk(c);
        EXPECT_EQ(g.size(), 2u) << c;
        main0.push_back({cp, static_cast<uint16_t>(g[0] << 8 | g[1])});
        gbkPairs.push_back({g[0], g[1], static_cast<uint16_t>(cp)});
        const std::optional<std::vector<uint8_t>> b = encodeExactly("windows-950", c);
        if (b.has_value() && b->size() == 2)
            big5Pairs.push_back({(*b)[0], (*b)[1], static_cast<uint16_t>(cp)});
    }
    std::sort(main0.begin(), main0.end(),
              [](const irf::MappedCode &a, const irf::MappedCode &b) { return a.codePoint < b.codePoint; });
    return {
        {syId_MapperMain0, unwrap(irf::writeMapperSorted(0x3000, main0, &error), error)},
        {syId_MapperMain1,
         unwrap(irf::writeMapperSorted(0x20000, {{kSupplementary, kSupplementaryGbk}}, &error), error)},
        {syId_GbkTwoByte, unwrap(irf::writeTwoByteTable(gbkPairs, &error), error)},
        {syId_Gb18030Ranges, unwrap(irf::writeGb18030Ranges({{0, 0x4E2D},
                                                             {10, SY_CP_RANGE_DROPPED},
                                                             {20, SY_CP_RANGE_CLASS4},
                                                             {30, 0x56FD - 30},
                                                             {40, 0x10FFFF}},
                                                            &error),
                                     error)},
        {syId_Big5TwoByte, unwrap(irf::writeTwoByteTable(big5Pairs, &error), error)},
        {syId_Big5Extension, unwrap(irf::writeBig5Extension({{0x87, 0x40, 0x56FD}}, &error), error)},
    };
}

// Only the mapper's tables: the code-page tables are absent.
std::vector<Section> mapperOnly()
{
    std::vector<Section> all = fixtureSections();
    return {all[0], all[1]};
}

// The four-byte sequence of GB18030 index i (b2 and b4 digits).
std::vector<uint8_t> fourByte(uint32_t i)
{
    return {static_cast<uint8_t>(0x81 + i / 12600), static_cast<uint8_t>(0x30 + i / 1260 % 10),
            static_cast<uint8_t>(0x81 + i / 10 % 126), static_cast<uint8_t>(0x30 + i % 10)};
}

// ---- Edge cases over every decoder ----

struct PageCase {
    const char *name;
    uint32_t cp;
    bool tables;
    std::vector<uint8_t> text;
    Runs expected;
};

TEST(CodePageDecoders, EdgeCasesInEveryCodePage)
{
    const std::vector<uint8_t> zhong = gbk("中");
    const std::vector<uint8_t> comma = gbk("，");
    const std::vector<uint8_t> stop = gbk("。");
    const Runs a1zhong{R(5, "A"), R(3, "1"), R(6, zhong)};
    const Runs twoMarks{R(2, comma), R(2, stop)};
    std::vector<PageCase> cases;
    for (uint32_t cp : {SYTTS_CP_GBK, SYTTS_CP_BIG5, SYTTS_CP_UTF8, SYTTS_CP_UTF16LE, SYTTS_CP_UTF16BE}) {
        // "A1" then a Chinese character: a letter run, a digit run, a
        // Chinese run; two punctuation marks: two symbol runs.
        cases.push_back({"A1 and a character", cp, true, inPage(cp, "A1中"), a1zhong});
        cases.push_back({"two marks", cp, true, inPage(cp, "，。"), twoMarks});
    }
    // 936 without its table delivers GB2312 pairs as they are.
    cases.push_back({"A1 and a character, no table", SYTTS_CP_GBK, false, inPage(SYTTS_CP_GBK, "A1中"), a1zhong});
    cases.push_back({"two marks, no table", SYTTS_CP_GBK, false, inPage(SYTTS_CP_GBK, "，。"), twoMarks});
    // Without the Big5 tables Big5 text yields only its ASCII characters.
    cases.push_back({"Big5 without tables", SYTTS_CP_BIG5, false, inPage(SYTTS_CP_BIG5, "A中1，b"),
                     {R(5, "A"), R(3, "1"), R(5, "b")}});
    // 437: the single-byte rule; the run goes on over letters and bytes above
    // 128, two marks are two runs.
    cases.push_back({"437", SYTTS_CP_US, false, ascii("Ab\xE9" "12,.$~ \n\x01\x7F" "x"),
                     {R(5, "Ab\xE9"), R(3, "12"), RB(2, {0xA3, 0xAC}), RB(2, {0xA3, 0xAE}), RB(2, {0xA1, 0xE7}),
                      RB(2, {0xA1, 0xAB}), RB(2, {0xA1, 0xA1}), RB(2, {0xDC, 0x87}), R(5, "x")}});
    cases.push_back({"437 byte 128", SYTTS_CP_US, false, {0x80, 0x81}, {RB(2, {0xA2, 0xE3}), RB(5, {0x81})}});
    for (const PageCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.cp));
        Intake in;
        in.open(c.tables ? fixtureSections() : std::vector<Section>{});
        EXPECT_EQ(in.runs(c.cp, c.text), c.expected);
        EXPECT_TRUE(syEnv_Ok(in.rig.env()));
    }
}

// ---- Capacity, pending character, position, seek ----

TEST(CodePageDecoders, RunsStopWhenFewerThanTwoBytesOfCapacityRemain)
{
    const std::vector<uint8_t> zhong = gbk("中");
    const std::vector<uint8_t> guo = gbk("国");
    const std::vector<uint8_t> comma = gbk("，");
    const std::vector<uint8_t> text = cat({ascii("abcd1234"), zhong, guo, comma, ascii("x")});
    struct Cut {
        uint32_t capacity;
        Runs expected;
    };
    // Worked by hand: a character is taken while at least 2 bytes (and its
    // own bytes) are left.
    const std::vector<Cut> cuts = {
        {2, {R(5, "a"), R(5, "b"), R(5, "c"), R(5, "d"), R(3, "1"), R(3, "2"), R(3, "3"), R(3, "4"), R(6, zhong),
             R(6, guo), R(2, comma), R(5, "x")}},
        {3, {R(5, "ab"), R(5, "cd"), R(3, "12"), R(3, "34"), R(6, zhong), R(6, guo), R(2, comma), R(5, "x")}},
        {4, {R(5, "abc"), R(5, "d"), R(3, "123"), R(3, "4"), R(6, cat({zhong, guo})), R(2, comma), R(5, "x")}},
        {5, {R(5, "abcd"), R(3, "1234"), R(6, cat({zhong, guo})), R(2, comma), R(5, "x")}},
    };
    Intake in;
    in.open({});
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.capacity);
        EXPECT_EQ(in.runs(SYTTS_CP_GBK, text, c.capacity), c.expected);
    }
    // Below 2 bytes nothing is delivered and nothing is lost.
    syCpDecoder *d = in.decoder(SYTTS_CP_GBK);
    d->ops->seek(d, 0);
    for (uint32_t cap : {0u, 1u}) {
        uint8_t out[4];
        uint32_t len = cap;
        EXPECT_EQ(d->ops->readRun(d, out, &len), SY_CP_CLASS_END);
        EXPECT_EQ(len, 0u);
    }
    EXPECT_EQ(readAll(reader(d), [] { return 256u; }), Runs({R(5, "abcd"), R(3, "1234"), R(6, cat({zhong, guo})),
                                                              R(2, comma), R(5, "x")}));
}

TEST(CodePageDecoders, PendingStateSurvivesCallsAndSeekClearsIt)
{
    Intake in;
    in.open(fixtureSections());
    syCpDecoder *gbkDec = in.decoder(SYTTS_CP_GBK);
    uint8_t out[16];

    // The digit that ended the letter run is pending: position excludes it.
    in.src.setText(ascii("ab1"));
    gbkDec->ops->seek(gbkDec, 0);
    uint32_t len = sizeof out;
    EXPECT_EQ(gbkDec->ops->readRun(gbkDec, out, &len), SY_CP_CLASS_LETTERS);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(in.src.pos, 3u);
    EXPECT_EQ(gbkDec->ops->position(gbkDec), 2u);
    gbkDec->ops->seek(gbkDec, 1);
    EXPECT_EQ(readAll(reader(gbkDec), [] { return 16u; }), Runs({R(5, "b"), R(3, "1")}));
    EXPECT_EQ(gbkDec->ops->position(gbkDec), 3u);

    // A lead byte at the end is held, not delivered, and not counted.
    struct Partial {
        uint32_t cp;
        std::vector<uint8_t> text;
        uint32_t position;  // after the runs
    };
    const std::vector<Partial> partials = {
        {SYTTS_CP_GBK, {'A', 0xD6}, 1},
        {SYTTS_CP_GBK, {'A', 0x81, 0x30, 0x81}, 1},  // half and a lead of the second half
        {SYTTS_CP_BIG5, {'A', 0xA4}, 1},
        {SYTTS_CP_UTF8, {'A', 0xF0, 0x9F, 0x98}, 1},
        {SYTTS_CP_UTF16LE, {'A', 0, 0x40, 0xD8, 0x0B}, 2},  // held high surrogate and an odd byte
        {SYTTS_CP_UTF16BE, {0, 'A', 0xD8}, 2},
    };
    for (const Partial &p : partials) {
        SCOPED_TRACE(p.cp);
        EXPECT_EQ(in.runs(p.cp, p.text), Runs({R(5, "A")}));
        syCpDecoder *d = in.decoder(p.cp);
        EXPECT_EQ(d->ops->position(d), p.position);
        d->ops->seek(d, 0);
        EXPECT_EQ(readAll(reader(d), [] { return 16u; }), Runs({R(5, "A")}));
    }
}

// The same text gives the same runs whether the source hands out one byte
// at a time, random slices, or everything; random capacities cut runs
// elsewhere but give the same characters.
TEST(CodePageDecoders, CutPointsDoNotChangeTheRuns)
{
    const std::string mixed = "Ab12，中国。 x9";
    struct Text {
        uint32_t cp;
        std::vector<uint8_t> bytes;
    };
    std::vector<Text> texts;
    for (uint32_t cp : {SYTTS_CP_GBK, SYTTS_CP_BIG5, SYTTS_CP_UTF8, SYTTS_CP_UTF16LE, SYTTS_CP_UTF16BE})
        texts.push_back({cp, inPage(cp, mixed)});
    // Bytes the decoders drop or hold, between characters.
    texts.push_back({SYTTS_CP_GBK, cat({gbk("中"), fourByte(0), ascii("a"), fourByte(20), {0x81, 0x30, 0x41},
                                        fourByte(31), {0x81, 0x20}, gbk("。"), fourByte(30), {0x80, 0xFF},
                                        ascii("z")})});
    texts.push_back({SYTTS_CP_BIG5, {0x87, 0x40, 'a', 0xA1, 0x20, 0x87, 0x41, '1', 0xFF, 'b'}});
    texts.push_back({SYTTS_CP_UTF8, cat({ascii("a\x80\xC0\xAF"), inPage(SYTTS_CP_UTF8, "中"), {0xE4, 0xB8},
                                         ascii("b"), {0xED, 0xA0, 0x80}, inPage(SYTTS_CP_UTF8, "，"), ascii("7")})});
    texts.push_back({SYTTS_CP_UTF16LE, {'a', 0, 0x40, 0xD8, 0x0B, 0xDC, 0x0B, 0xDC, 0x2D, 0x4E, 0x40, 0xD8, '1', 0}});
    texts.push_back({SYTTS_CP_US, ascii("Ab 12,\x01\xE9\x80z")});
    texts.push_back({SYTTS_CP_PHONETIC, ascii("ab cd(1)\x81\x99 ,zz")});

    std::mt19937 rng(20261215);
    for (const Text &t : texts) {
        SCOPED_TRACE(t.cp);
        Intake in;
        in.open(fixtureSections());
        const Runs whole = in.runs(t.cp, t.bytes);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(in.runs(t.cp, t.bytes, 256, 1), whole);
        for (int round = 0; round < 20; ++round) {
            in.src.setText(t.bytes);
            syCpDecoder *d = in.decoder(t.cp);
            d->ops->seek(d, 0);
            // A new slice size before every call.
            const Runs sliced = readAll(reader(d), [&] {
                in.src.step = 1 + rng() % 5;
                return 256u;
            });
            EXPECT_EQ(sliced, whole);
            d->ops->seek(d, 0);
            const Runs cut = readAll(reader(d), [&] {
                in.src.step = 1 + rng() % 5;
                return 2u + rng() % 7;
            });
            EXPECT_EQ(characters(cut), characters(whole));
        }
        // The same in code-point mode, with room for a code point.
        syCp_SetCodePointMode(in.sel, 1);
        const Runs points = in.runs(t.cp, t.bytes);
        for (int round = 0; round < 5; ++round) {
            in.src.setText(t.bytes);
            syCpDecoder *d = in.decoder(t.cp);
            d->ops->seek(d, 0);
            const Runs cut = readAll(reader(d), [&] {
                in.src.step = 1 + rng() % 5;
                return 4u + rng() % 5;
            });
            EXPECT_EQ(characters(cut, true), characters(points, true));
        }
        syCp_SetCodePointMode(in.sel, 0);
    }
}

// ---- The selector ----

TEST(CodePageSelector, SwitchingGoesOnAtTheSameByte)
{
    Intake in;
    in.open(fixtureSections());
    syCpSelector *s = in.sel;
    EXPECT_EQ(s->ops->currentCodePage(s), static_cast<uint32_t>(SYTTS_CP_GBK));

    // GBK 中, then UTF-8 "A国": the 'A' read as lookahead in 936 is read
    // again by the UTF-8 decoder.
    in.src.setText(cat({gbk("中"), inPage(SYTTS_CP_UTF8, "A国")}));
    s->ops->rewind(s);
    uint8_t out[16];
    uint32_t len = sizeof out;
    EXPECT_EQ(s->ops->readRun(s, out, &len), SY_CP_CLASS_CHINESE);
    EXPECT_EQ(std::vector<uint8_t>(out, out + len), gbk("中"));
    EXPECT_EQ(s->ops->position(s), 2u);

    // An unknown code page changes nothing; the same one does not seek.
    const uint32_t seeks = in.src.seeks;
    EXPECT_EQ(s->ops->selectCodePage(s, 12345), 0);
    EXPECT_EQ(s->ops->selectCodePage(s, SYTTS_CP_GBK), 1);
    EXPECT_EQ(in.src.seeks, seeks);
    EXPECT_EQ(s->ops->currentCodePage(s), static_cast<uint32_t>(SYTTS_CP_GBK));

    EXPECT_EQ(s->ops->selectCodePage(s, SYTTS_CP_UTF8), 1);
    EXPECT_EQ(s->ops->currentCodePage(s), static_cast<uint32_t>(SYTTS_CP_UTF8));
    EXPECT_EQ(readAll(reader(s), [] { return 16u; }), Runs({R(5, "A"), R(6, gbk("国"))}));

    // rewind seeks the current decoder to 0: the GBK bytes read as UTF-8
    // are dropped.
    s->ops->rewind(s);
    EXPECT_EQ(s->ops->position(s), 0u);
    EXPECT_EQ(readAll(reader(s), [] { return 16u; }), Runs({R(5, "A"), R(6, gbk("国"))}));

    // Switching with an unfinished UTF-8 sequence held (the text ended
    // after GBK's lead byte D6, which opens a UTF-8 sequence): the held byte
    // is not counted, so GBK reads it with its trail as a pair.
    const std::vector<uint8_t> zhong = gbk("中");
    in.src.setText({'x', zhong[0]});
    s->ops->seek(s, 0);
    EXPECT_EQ(readAll(reader(s), [] { return 16u; }), Runs({R(5, "x")}));
    EXPECT_EQ(s->ops->position(s), 1u);
    in.src.bytes = cat({ascii("x"), zhong});
    EXPECT_EQ(s->ops->selectCodePage(s, SYTTS_CP_GBK), 1);
    EXPECT_EQ(readAll(reader(s), [] { return 16u; }), Runs({R(6, zhong)}));
}

TEST(CodePageSelector, RefusesMoreThanSevenPairsOrMissingDecoders)
{
    Intake in;
    in.open({});
    syCpDecoder *eight[8] = {in.dec[0], in.dec[1], in.dec[2], in.dec[3], in.dec[4], in.dec[5], in.dec[6], in.dec[0]};
    const uint32_t pages[8] = {936, 950, 437, 23456, 65001, 1200, 1201, 936};
    EXPECT_EQ(syCp_CreateSelector(in.rig.env(), eight, pages, 8), nullptr);
    EXPECT_FALSE(syEnv_Ok(in.rig.env()));
    in.rig.env()->status = 1;
    syCpDecoder *holes[2] = {in.dec[0], nullptr};
    EXPECT_EQ(syCp_CreateSelector(in.rig.env(), holes, pages, 2), nullptr);
    in.rig.env()->status = 1;
    EXPECT_EQ(syCp_CreateDecoder(in.rig.env(), 12345, in.src.source(), in.map, nullptr), nullptr);
    in.rig.env()->status = 1;
}

// ---- GBK and GB18030 ----

// A text and the runs it must give.
struct RunCase {
    const char *name;
    std::vector<uint8_t> text;
    Runs expected;
};

// Every case's runs in code page cp through an intake open on sections.
void expectRuns(uint32_t cp, const std::vector<Section> &sections, const std::vector<RunCase> &cases)
{
    Intake in;
    in.open(sections);
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(in.runs(cp, c.text), c.expected);
    }
}

TEST(CodePageDecoders, Gb18030SequencesGoThroughTheRangeTable)
{
    const std::vector<uint8_t> zhong = gbk("中");
    const std::vector<uint8_t> guo = gbk("国");
    EXPECT_EQ(fourByte(0), std::vector<uint8_t>({0x81, 0x30, 0x81, 0x30}));
    const std::vector<RunCase> cases = {
        {"index 0 is the first range's start", fourByte(0), {R(6, zhong)}},
        {"offset 0 drops", cat({fourByte(10), fourByte(19), ascii("a")}), {R(5, "a")}},
        {"0xFFFFFFFF is class 4, alone and empty", cat({ascii("a"), fourByte(20), fourByte(29), ascii("b")}),
         {R(5, "a"), R(4, std::vector<uint8_t>{}), R(4, std::vector<uint8_t>{}), R(5, "b")}},
        {"the last range not above the index", fourByte(30), {R(6, guo)}},
        {"a code point the mapper does not know", fourByte(31), {}},
        {"past U+10FFFF", fourByte(40), {}},
        {"a half then a single byte", {0x81, 0x30, 'a'}, {R(5, "a")}},
        {"a half then a pair", cat({{0x81, 0x30}, zhong}), {R(6, zhong)}},
        {"a lead then a non-digit below 0x40 drops both", {0x81, 0x20, 'a', 0xD6, 0xFF, 'b'}, {R(5, "ab")}},
        {"a pair the table does not have", {0x81, 0x40, 'a'}, {R(5, "a")}},
    };
    expectRuns(SYTTS_CP_GBK, fixtureSections(), cases);
}

TEST(CodePageDecoders, GbkWithoutTablesKeepsGb2312PairsAndDropsTheRest)
{
    const std::vector<RunCase> cases = {
        {"full-width digits and letters become ASCII", {0xA3, 0xB1, 0xA3, 0xB9, 0xA3, 0xC1, 0xA3, 0xFA, 0xA3, 0xE1},
         {R(3, "19"), R(5, "Aza")}},
        {"row A3 punctuation is a symbol", {0xA3, 0xAC}, {RB(2, {0xA3, 0xAC})}},
        {"leads below B0 are symbols, B0-F7 Chinese", {0xA1, 0xA1, 0xB0, 0xA1, 0xF7, 0xFE},
         {RB(2, {0xA1, 0xA1}), RB(6, {0xB0, 0xA1, 0xF7, 0xFE})}},
        {"pairs outside GB2312 are dropped", {0x81, 0x40, 0xF8, 0xA1, 0xB0, 0x80, 0xA1, 0x40, 'x'}, {R(5, "x")}},
        {"four-byte sequences are dropped", cat({fourByte(0), ascii("y")}), {R(5, "y")}},
    };
    expectRuns(SYTTS_CP_GBK, {}, cases);
}

// The range table is read only together with the two-byte table.
TEST(CodePageDecoders, FourByteSequencesNeedBothTables)
{
    std::vector<Section> all = fixtureSections();
    Intake in;
    in.open({all[0], all[1], all[3]});  // mapper and ranges, no two-byte table
    EXPECT_EQ(in.runs(SYTTS_CP_GBK, cat({fourByte(0), gbk("中")})), Runs({R(6, gbk("中"))}));
}

// ---- Big5 ----

TEST(CodePageDecoders, Big5PairsAndTheExtensionList)
{
    const std::vector<RunCase> cases = {
        {"a table pair", inPage(SYTTS_CP_BIG5, "中"), {R(6, gbk("中"))}},
        {"a pair only the extension has", {0x87, 0x40}, {R(6, gbk("国"))}},
        {"a pair neither has", {0x87, 0x41, 'a'}, {R(5, "a")}},
        {"a lead then a byte below 0x40 drops both", {0xA4, 0x31, 'a'}, {R(5, "a")}},
        {"a lead then 0xFF drops both", {0xA4, 0xFF, 'a'}, {R(5, "a")}},
    };
    expectRuns(SYTTS_CP_BIG5, fixtureSections(), cases);
}

// ---- UTF-8 and UTF-16 ----

TEST(CodePageDecoders, Utf8DropsMalformedSequences)
{
    const std::vector<uint8_t> zhong = gbk("中");
    const std::vector<RunCase> cases = {
        {"well-formed", {0xE4, 0xB8, 0xAD}, {R(6, zhong)}},
        {"two bytes: U+0259 is a letter byte", {0xC9, 0x99}, {RB(5, {193})}},
        // Overlong forms of 'A' (which would come out as a letter).
        {"overlong two bytes", {0xC1, 0x81, 0xC0, 0x80, 'a'}, {R(5, "a")}},
        {"overlong three bytes", {0xE0, 0x81, 0x81, 0xE0, 0x9F, 0xBF, 'a'}, {R(5, "a")}},
        {"overlong four bytes", {0xF0, 0x80, 0x81, 0x81, 0xF0, 0x8F, 0xBF, 0xBF, 'a'}, {R(5, "a")}},
        {"a surrogate", {0xED, 0xA0, 0x80, 0xED, 0xBF, 0xBF, 'a'}, {R(5, "a")}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80, 0xF5, 0x80, 0x80, 0x80, 'a'}, {R(5, "a")}},
        {"stray continuation bytes inside a run", {'a', 0x80, 0xBF, 'b'}, {R(5, "ab")}},
        {"a byte that breaks a sequence is decoded itself", {0xE4, 0x41, 0xE4, 0xB8, 0xE4, 0xB8, 0xAD},
         {R(5, "A"), R(6, zhong)}},
        {"cut short at the end", {'a', 0xE4, 0xB8}, {R(5, "a")}},
        {"bytes that never start a sequence", {0xF8, 0x88, 0x80, 0x80, 0x80, 0xFF, 'a'}, {R(5, "a")}},
    };
    expectRuns(SYTTS_CP_UTF8, fixtureSections(), cases);
}

TEST(CodePageDecoders, Utf16SurrogatesAndStrayUnits)
{
    const std::vector<uint8_t> supplementary{kSupplementaryGbk >> 8, kSupplementaryGbk & 0xFF};
    struct Case {
        const char *name;
        std::vector<uint16_t> units;
        bool oddByte;
        Runs expected;
    };
    const std::vector<Case> cases = {
        {"a pair gives one code point", {0xD840, 0xDC0B}, false, {R(6, supplementary)}},
        {"a lone low surrogate is dropped", {0xDC0B, 'a'}, false, {R(5, "a")}},
        {"a high surrogate before a non-surrogate is dropped", {0xD840, 'a', 'b'}, false, {R(5, "ab")}},
        {"the second of two highs pairs", {0xD840, 0xD840, 0xDC0B}, false, {R(6, supplementary)}},
        {"no byte-order mark is interpreted", {0xFEFF, 'a', 0xFFFE}, false, {R(5, "a")}},
        {"an odd byte at the end is dropped", {'a'}, true, {R(5, "a")}},
    };
    Intake in;
    in.open(fixtureSections());
    for (uint32_t cp : {SYTTS_CP_UTF16LE, SYTTS_CP_UTF16BE}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(cp));
            std::vector<uint8_t> text;
            for (uint16_t u : c.units) {
                const uint8_t lo = static_cast<uint8_t>(u & 0xFF);
                const uint8_t hi = static_cast<uint8_t>(u >> 8);
                text.push_back(cp == SYTTS_CP_UTF16BE ? hi : lo);
                text.push_back(cp == SYTTS_CP_UTF16BE ? lo : hi);
            }
            if (c.oddByte)
                text.push_back('b');
            EXPECT_EQ(in.runs(cp, text), c.expected);
        }
    }
}

// ---- Phonetic notation (23456) ----

TEST(CodePageDecoders, PhoneticTableByteByByte)
{
    // The notation's table as listed: input byte -> output byte; every other
    // byte is no part of it.
    std::vector<std::pair<int, int>> listed = {
        {40, '('},  {41, ')'},  {44, ','},  {45, '-'},  {46, '.'},   {47, '/'},   {54, '!'},
        {56, '?'},  {59, ';'},  {63, 'U'},  {64, 'S'},  {66, 'a'},   {73, 'i'},   {74, 'u'},
        {85, 'u'},  {94, 'g'},  {123, '-'}, {124, '|'}, {125, '\\'},
        {52, 0xCF}, {53, 0xCD}, {55, 0xCE}, {57, 0xCE}, {58, 0xCF}, {65, 0xE6}, {67, 0xC3}, {69, 0xC1}, {70, 0xC5},
        {78, 0xC0}, {80, 0xCC}, {81, 0xC6}, {82, 0xC3}, {83, 0xC3}, {84, 0xF0}, {86, 0xC7}, {87, 0xCC}, {89, 0xC4},
        {90, 0xC4}, {91, 0xC1}, {96, 0xCD}};
    for (int b = 97; b <= 122; ++b)
        listed.push_back({b, b});
    const std::pair<int, char> vowels[] = {{129, 'a'}, {133, 'e'}, {137, 'i'}, {141, 'o'},
                                           {145, 'u'}, {153, 'm'}, {157, 'n'}};
    for (const auto &[first, letter] : vowels) {
        const int last = first == 145 ? 152 : first + 3;
        for (int b = first; b <= last; ++b)
            listed.push_back({b, letter});
    }
    std::vector<int> expected(256, 0);
    for (const auto &[in, out] : listed)
        expected[in] = out;

    Intake in;
    in.open({});
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const Runs got = in.runs(SYTTS_CP_PHONETIC, {static_cast<uint8_t>(b)});
        if (expected[b] == 0)
            EXPECT_EQ(got, Runs{});
        else
            EXPECT_EQ(got, Runs({RB(8, {static_cast<uint8_t>(expected[b])})}));
    }
    // A byte outside the table ends the run; leading ones are dropped
    // without stopping the text.
    EXPECT_EQ(in.runs(SYTTS_CP_PHONETIC, ascii("ab cd")), Runs({R(8, "ab"), R(8, "cd")}));
    EXPECT_EQ(in.runs(SYTTS_CP_PHONETIC, ascii("  \x01" "0ab")), Runs({R(8, "ab")}));
    EXPECT_EQ(in.runs(SYTTS_CP_PHONETIC, ascii("   ")), Runs{});
}

// ---- Code-point mode ----

TEST(CodePageDecoders, CodePointModeDeliversChineseAsCodePoints)
{
    Intake in;
    in.open(fixtureSections());
    syCpSelector *s = in.sel;
    const std::vector<uint8_t> zhongCp{0x2D, 0x4E, 0, 0};
    const std::vector<uint8_t> guoCp{0xFD, 0x56, 0, 0};
    syCp_SetCodePointMode(s, 1);
    for (uint32_t cp : {SYTTS_CP_GBK, SYTTS_CP_BIG5, SYTTS_CP_UTF8, SYTTS_CP_UTF16LE, SYTTS_CP_UTF16BE}) {
        SCOPED_TRACE(cp);
        const std::string text = cp == SYTTS_CP_BIG5 ? "A中，中" : "A中国，";
        const Runs expected = cp == SYTTS_CP_BIG5 ? Runs{R(5, "A"), R(6, zhongCp), R(2, gbk("，")), R(6, zhongCp)}
                                                  : Runs{R(5, "A"), R(6, zhongCp), R(6, guoCp), R(2, gbk("，"))};
        EXPECT_EQ(in.runs(cp, inPage(cp, text)), expected);
    }
    EXPECT_EQ(in.runs(SYTTS_CP_UTF16LE, {0x40, 0xD8, 0x0B, 0xDC}), Runs({RB(6, {0x0B, 0x00, 0x02, 0x00})}));

    // A code point needs 4 bytes of capacity: with 3 it stays pending.
    in.src.setText(inPage(SYTTS_CP_UTF8, "A中"));
    ASSERT_EQ(s->ops->selectCodePage(s, SYTTS_CP_UTF8), 1);
    s->ops->seek(s, 0);
    uint8_t out[8];
    uint32_t len = 3;
    EXPECT_EQ(s->ops->readRun(s, out, &len), SY_CP_CLASS_LETTERS);
    len = 3;
    EXPECT_EQ(s->ops->readRun(s, out, &len), SY_CP_CLASS_END);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(s->ops->position(s), 1u);
    len = 4;
    EXPECT_EQ(s->ops->readRun(s, out, &len), SY_CP_CLASS_CHINESE);
    EXPECT_EQ(std::vector<uint8_t>(out, out + len), zhongCp);

    // A character decoded under one mode and still pending is decoded
    // again when the mode changes.
    in.src.setText(inPage(SYTTS_CP_UTF8, "A中国"));
    s->ops->seek(s, 0);
    len = sizeof out;
    EXPECT_EQ(s->ops->readRun(s, out, &len), SY_CP_CLASS_LETTERS);
    syCp_SetCodePointMode(s, 0);
    EXPECT_EQ(readAll(reader(s), [] { return 16u; }), Runs({R(6, cat({gbk("中"), gbk("国")}))}));

    // 936 without its table has no code point to give: the bytes stay.
    Intake raw;
    raw.open(mapperOnly());
    syCp_SetCodePointMode(raw.sel, 1);
    EXPECT_EQ(raw.runs(SYTTS_CP_GBK, gbk("中国")), Runs({R(6, cat({gbk("中"), gbk("国")}))}));
    EXPECT_EQ(raw.runs(SYTTS_CP_UTF8, inPage(SYTTS_CP_UTF8, "中")), Runs({R(6, zhongCp)}));
}

// ---- Tables that cannot be used, reads that fail ----

TEST(CodePageDecoders, MalformedTablesFailCreationWithTheStatusKept)
{
    std::string error;
    const std::vector<uint8_t> twoByte = unwrap(irf::writeTwoByteTable({{0xD6, 0xD0, 0x4E2D}}, &error), error);
    const std::vector<uint8_t> ranges = unwrap(irf::writeGb18030Ranges({{0, 0x80}, {10, 0x90}}, &error), error);
    const std::vector<uint8_t> extension = unwrap(irf::writeBig5Extension({{0x87, 0x40, 0x56FD}}, &error), error);
    auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    };
    const std::vector<uint8_t> shortTable(twoByte.begin(), twoByte.end() - 1);
    struct Case {
        const char *name;
        uint32_t cp;
        std::vector<Section> sections;
    };
    const std::vector<Case> cases = {
        {"GBK two-byte table one byte short", SYTTS_CP_GBK, {{syId_GbkTwoByte, shortTable}}},
        {"range count past the section", SYTTS_CP_GBK,
         {{syId_GbkTwoByte, twoByte}, {syId_Gb18030Ranges, patched(ranges, 0, 3)}}},
        {"range count that wraps", SYTTS_CP_GBK,
         {{syId_GbkTwoByte, twoByte}, {syId_Gb18030Ranges, patched(ranges, 0, 0x20000000)}}},
        {"range starts not ascending", SYTTS_CP_GBK,
         {{syId_GbkTwoByte, twoByte}, {syId_Gb18030Ranges, patched(ranges, 8, 0)}}},
        {"range table without its count", SYTTS_CP_GBK, {{syId_GbkTwoByte, twoByte}, {syId_Gb18030Ranges, {1, 0}}}},
        {"Big5 two-byte table one byte short", SYTTS_CP_BIG5, {{syId_Big5TwoByte, shortTable}}},
        {"extension count past the section", SYTTS_CP_BIG5,
         {{syId_Big5TwoByte, twoByte}, {syId_Big5Extension, patched(extension, 0, 2)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextRig rig;
        rig.open(textPack(c.sections));
        BufferSource src;
        syCharMap *map = syCharMap_Init(rig.env(), rig.packs, rig.params());
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(syCp_CreateDecoder(rig.env(), c.cp, src.source(), map, rig.packs), nullptr);
        EXPECT_TRUE(syEnv_Ok(rig.env()));
        syCharMap_Release(rig.env(), map);
        rig.close();
    }
    // A bad range table is not read without the two-byte table.
    TextRig rig;
    rig.open(textPack({{syId_Gb18030Ranges, patched(ranges, 0, 3)}}));
    BufferSource src;
    syCharMap *map = syCharMap_Init(rig.env(), rig.packs, rig.params());
    ASSERT_NE(map, nullptr);
    syCpDecoder *d = syCp_CreateDecoder(rig.env(), SYTTS_CP_GBK, src.source(), map, rig.packs);
    ASSERT_NE(d, nullptr);
    d->ops->release(d);
    syCharMap_Release(rig.env(), map);
    rig.close();
}

// An instance over a pack with a broken code-page table is refused as a
// bad pack (32776), not as a failed read: the same pack with the table
// whole is taken.
TEST(CodePageDecoders, ABrokenTableFailsInstanceCreationAsABadPack)
{
    std::string error;
    const std::vector<uint8_t> table = unwrap(irf::writeTwoByteTable({{0xD6, 0xD0, 0x4E2D}}, &error), error);
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken);
        MemoryPack voice(minimalPack());
        const std::vector<uint8_t> section(table.begin(), table.end() - (broken ? 1 : 0));
        MemoryPack tables(textPack({{syId_GbkTwoByte, section}}));
        voice.bound = 512;  // the instance's cache reads whole blocks
        tables.bound = 512;
        const syResPackDesc descs[2] = {voice.desc(), tables.desc()};
        std::vector<uint64_t> heap(512 * 1024 / 8);
        syHandle handle = nullptr;
        const syStatus status =
            syTTS_CreateG(&handle, heap.data(), static_cast<uint32_t>(heap.size() * 8), nullptr, descs, 2, 0);
        if (broken) {
            EXPECT_EQ(status, static_cast<syStatus>(SYTTS_ERR_RESOURCE));
        } else {
            ASSERT_EQ(status, static_cast<syStatus>(SYTTS_OK));
            EXPECT_EQ(syTTS_Destroy(handle), static_cast<syStatus>(SYTTS_OK));
        }
    }
}

TEST(CodePageDecoders, AFailedTableReadEndsTheRunEmpty)
{
    // The read for the third character fails while the letters are in the
    // run: a GBK pair's table entry, a UTF-8 character's mapping. The run is
    // given up, the status word cleared, and nothing more is delivered.
    for (uint32_t cp : {SYTTS_CP_GBK, SYTTS_CP_UTF8}) {
        SCOPED_TRACE(cp);
        Intake in;
        in.open(fixtureSections());
        in.src.setText(inPage(cp, "ab中"));
        in.rig.pack.failReads = true;
        syCpDecoder *d = in.decoder(cp);
        d->ops->seek(d, 0);
        uint8_t out[16];
        uint32_t len = sizeof out;
        EXPECT_EQ(d->ops->readRun(d, out, &len), SY_CP_CLASS_END);
        EXPECT_EQ(len, 0u);
        EXPECT_FALSE(syEnv_Ok(in.rig.env()));
        len = sizeof out;
        EXPECT_EQ(d->ops->readRun(d, out, &len), SY_CP_CLASS_END);
        EXPECT_EQ(len, 0u);
        in.rig.pack.failReads = false;
        in.rig.env()->status = 1;
    }
}

}  // namespace
