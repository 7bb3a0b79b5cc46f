// English part-of-speech tagging.
//
// The search runs over toy cost cubes (tools/irf's writePosCube inside a
// pack held in memory): every expected tag is worked out by hand in the
// case's comment from the few cells the fixture sets. Then the failure
// paths (no cube, a short cube, failed reads, classes out of range, an
// exhausted scratch arena), the class table against its own names, and the
// data builder: the readers of the two Debian tagging files on byte strings
// made here, the class and cube rules on small hand-computed cases, and with
// the installed files the cube and classes the engine gets, tagging the
// hand-tagged navigation prompts of data/speech/en/tagged-prompts.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_pos.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/englex/poscube.h"
#include "tools/englex/poslex.h"
#include "tools/irf/container.h"
#include "tools/irf/tables.h"

namespace {

using navi::speechtest::MemoryPack;
using Bytes = std::vector<uint8_t>;

// Token classes used by the cases.
constexpr uint8_t kClassNull = 0;   // PoS_Null
constexpr uint8_t kClassNN = 1;     // NN
constexpr uint8_t kClassNNS = 4;    // NNS
constexpr uint8_t kClassNNVB = 13;  // NN, VB
constexpr uint8_t kClassIN = 26;    // IN
constexpr uint8_t kClassDT = 46;    // DT
constexpr uint8_t kClassJJNNRB = 79;  // named JJ, NN, RB, VB; lists JJ, NN, RB

constexpr uint8_t B = SY_EN_TAG_NULL, DT = SY_EN_TAG_DT, IN = SY_EN_TAG_IN, JJ = SY_EN_TAG_JJ,
                  NN = SY_EN_TAG_NN, NNS = SY_EN_TAG_NNS, RB = SY_EN_TAG_RB, VB = SY_EN_TAG_VB;

const char *const kDebianPoslex = "/usr/share/festival/dicts/wsj.wp39.poslexR";
const char *const kDebianTrigram = "/usr/share/festival/dicts/wsj.wp39.tri.ngrambin";

Bytes cubePack(uint8_t fill, const std::vector<navi::irf::CubeCost> &cells)
{
    std::string error;
    const auto cube = navi::irf::writePosCube(fill, cells, &error);
    EXPECT_TRUE(cube.has_value()) << error;
    navi::irf::PackWriter w;
    w.add(syId_PosCube, cube.value_or(Bytes{}));
    return w.bytes();
}

// A pack without the cube (another section only).
Bytes packWithoutCube()
{
    navi::irf::PackWriter w;
    w.add(syId_PosBigrams, Bytes(8, 0));
    return w.bytes();
}

// The engine over one pack: environment, pack list, the module, and an
// utterance whose words carry the given classes.
struct Rig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(1u << 14);
    MemoryPack memory;
    syResPack pack{};
    syEnv *env = nullptr;
    syResPackList *list = nullptr;
    syEnPos pos{};
    std::unique_ptr<syEnUtt> utt = std::make_unique<syEnUtt>();

    explicit Rig(Bytes bytes)
    {
        memory.bytes = std::move(bytes);
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc desc = memory.desc();
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
        EXPECT_EQ(syEnPos_Init(env, &pos, list), 1);
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;
    ~Rig()
    {
        syEnPos_Release(env, &pos);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }

    void sentence(const std::vector<uint8_t> &classes)
    {
        std::memset(utt.get(), 0, sizeof(syEnUtt));
        utt->wordCount = static_cast<int32_t>(classes.size());
        for (size_t k = 0; k < classes.size(); ++k)
            utt->words[k].tag = classes[k];
    }

    std::vector<uint8_t> tags() const
    {
        std::vector<uint8_t> out;
        for (int32_t k = 0; k < utt->wordCount; ++k)
            out.push_back(utt->words[k].tag);
        return out;
    }

    // Tags the sentence; the result of the run.
    int32_t run(const std::vector<uint8_t> &classes)
    {
        sentence(classes);
        return syEnPos_Run(env, &pos, utt.get());
    }
};

// ---- The search on toy cubes ----

// Every cell (a, b, tag) set to cost.
std::vector<navi::irf::CubeCost> endingIn(uint8_t tag, uint8_t cost)
{
    std::vector<navi::irf::CubeCost> cells;
    for (uint8_t a = 0; a < SY_EN_TAG_COUNT; ++a) {
        for (uint8_t b = 0; b < SY_EN_TAG_COUNT; ++b)
            cells.push_back({a, b, tag, cost});
    }
    return cells;
}

struct SearchCase {
    const char *what;
    uint8_t fill;
    std::vector<navi::irf::CubeCost> cells;
    std::vector<uint8_t> classes;
    std::vector<uint8_t> expected;
};

TEST(EnPosSearch, HandComputedPaths)
{
    const SearchCase cases[] = {
        {// Every cell equal: each ambiguous word keeps its first candidate.
         "ties keep the candidate listed first", 20, {}, {kClassNNVB, kClassNNVB, kClassNNVB, kClassJJNNRB},
         {NN, NN, NN, JJ}},
        {// Paths over (word 1, word 2), fill 20 elsewhere:
         //   NN,NN: (B,DT,NN) 5 + (DT,NN,NN) 20 + (NN,NN,IN) 20 + (NN,IN,B) 20 + (IN,B,B) 20 = 85
         //   NN,VB: 5 + 20 + 20 + 20 + 20 = 85
         //   VB,NN: (B,DT,VB) 30 + (DT,VB,NN) 1 + (VB,NN,IN) 0 + 20 + 20 = 71
         //   VB,VB: 30 + 20 + 20 + 20 + 20 = 110
         // The cheap first step (NN) loses to the later context: VB, NN.
         "a later triple overturns the cheaper first step", 20,
         {{B, DT, NN, 5}, {B, DT, VB, 30}, {DT, VB, NN, 1}, {VB, NN, IN, 0}},
         {kClassDT, kClassNNVB, kClassNNVB, kClassIN}, {DT, VB, NN, IN}},
        {// As above but (VB,NN,IN) at fill: NN,NN and NN,VB tie at 85 (VB,NN 91):
         // the back-pointers keep the lower candidate: NN, NN.
         "equal sums through the back-pointers keep the earlier candidate", 20,
         {{B, DT, NN, 5}, {B, DT, VB, 30}, {DT, VB, NN, 1}},
         {kClassDT, kClassNNVB, kClassNNVB, kClassIN}, {DT, NN, NN, IN}},
        {// Last word against the boundary after it, fill 20:
         //   NN: (B,DT,NN) 10 + (DT,NN,B) 30 + (NN,B,B) 20 = 60
         //   VB: (B,DT,VB) 15 + (DT,VB,B) 5 + (VB,B,B) 20 = 40
         "an ambiguous last word is weighed against the sentence edge", 20,
         {{B, DT, NN, 10}, {B, DT, VB, 15}, {DT, NN, B, 30}, {DT, VB, B, 5}}, {kClassDT, kClassNNVB}, {DT, VB}},
        {// Every triple ending in VB costs 0, all else 200: the NN,VB word takes
         // VB, class 79 never does (its list has no VB) and keeps JJ, its
         // first candidate, as JJ, NN and RB cost the same.
         "class 79 never yields VB", 200, endingIn(VB, 0), {kClassJJNNRB, kClassDT, kClassNNVB, kClassJJNNRB},
         {JJ, DT, VB, JJ}},
        {// Class 0 inside a run counts as the single candidate 0; the run goes
         // on through it. Paths over (word 0, word 2), fill 20:
         //   NN,NN: (B,B,NN) 10 + (B,NN,B) 20 + (NN,B,NN) 20 + (B,NN,B) 20 + (NN,B,B) 20 = 90
         //   NN,VB: 10 + 20 + 20 + 20 + 20 = 90
         //   VB,NN: 20 + 20 + (VB,B,NN) 0 + 20 + 20 = 80
         //   VB,VB: 20 + 20 + 20 + 20 + 20 = 100
         "class 0 inside a run is the single candidate 0", 20, {{B, B, NN, 10}, {VB, B, NN, 0}},
         {kClassNNVB, kClassNull, kClassNNVB}, {VB, B, NN}},
        {// Single-candidate words and class 0 outside a run: no search at all.
         "unambiguous words take their one tag", 20, {},
         {kClassDT, kClassNull, kClassNNS, kClassIN, kClassNN}, {DT, B, NNS, IN, NN}},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(cubePack(c.fill, c.cells));
        EXPECT_EQ(rig.run(c.classes), 1);
        EXPECT_EQ(rig.env->status, 1);
        EXPECT_EQ(rig.tags(), c.expected);
        // The arena is handed back after the sentence.
        EXPECT_EQ(rig.utt->scratchCursor, rig.utt->scratchBase);
    }
}

// Two searches in one sentence, split by two unambiguous words; the second
// starts from the two words before it. Fill 20 but (B,VB,DT) 5, (IN,DT,VB) 0.
// First (word 0): NN (B,B,NN) 20 + (B,NN,DT) 20 + (NN,DT,IN) 20 = 60,
// VB 20 + 5 + 20 = 45: VB. Second (word 4): NN (IN,DT,NN) 20 + (DT,NN,B) 20 +
// (NN,B,B) 20 = 60, VB 0 + 20 + 20 = 40: VB.
TEST(EnPosSearch, RunsSplitByTwoUnambiguousWords)
{
    Rig rig(cubePack(20, {{IN, DT, VB, 0}, {B, VB, DT, 5}}));
    EXPECT_EQ(rig.run({kClassNNVB, kClassDT, kClassIN, kClassDT, kClassNNVB}), 1);
    EXPECT_EQ(rig.tags(), (std::vector<uint8_t>{VB, DT, IN, DT, VB}));
}

// The longest sentence the record holds, every word ambiguous: the two
// positions past the end need tables too, and nothing is written outside
// the record (the utterance is its own heap block under the sanitizer).
TEST(EnPosSearch, FullRecordOfAmbiguousWords)
{
    Rig rig(cubePack(20, {{NN, NN, VB, 0}, {NN, VB, NN, 0}, {VB, NN, NN, 0}}));
    const std::vector<uint8_t> classes(SY_EN_MAX_WORDS, kClassNNVB);
    EXPECT_EQ(rig.run(classes), 1);
    EXPECT_EQ(rig.env->status, 1);
    for (uint8_t t : rig.tags())
        EXPECT_TRUE(t == NN || t == VB);
}

// ---- Failures ----

TEST(EnPosFailure, AllUnambiguousReadsNothingAndNeedsNoCube)
{
    Rig withCube(cubePack(20, {}));
    const size_t readsBefore = withCube.memory.reads.size();
    EXPECT_EQ(withCube.run({kClassDT, kClassNN, kClassNull, kClassIN}), 1);
    EXPECT_EQ(withCube.memory.reads.size(), readsBefore);

    Rig without(packWithoutCube());
    EXPECT_EQ(without.pos.item, nullptr);
    EXPECT_EQ(without.run({kClassDT, kClassNN, kClassNull, kClassIN}), 1);
    EXPECT_EQ(without.env->status, 1);
    EXPECT_EQ(without.tags(), (std::vector<uint8_t>{DT, NN, B, IN}));
}

TEST(EnPosFailure, CubeProblemsFailOnTheFirstRead)
{
    // The section one byte short of 34^3.
    std::string error;
    Bytes shortCube = navi::irf::writePosCube(20, {}, &error).value_or(Bytes{});
    ASSERT_FALSE(shortCube.empty());
    shortCube.pop_back();
    navi::irf::PackWriter shortPack;
    shortPack.add(syId_PosCube, shortCube);

    struct Case {
        const char *what;
        Bytes pack;
        bool failReads;
    } cases[] = {
        {"no cube", packWithoutCube(), false},
        {"short cube", shortPack.bytes(), false},
        {"failed reads", cubePack(20, {}), true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(std::move(c.pack));
        rig.memory.failReads = c.failReads;
        EXPECT_EQ(rig.run({kClassDT, kClassNNVB, kClassIN}), 0);
        EXPECT_EQ(rig.env->status, 0);
        // Words before the search are tagged; the rest keep their classes.
        EXPECT_EQ(rig.tags(), (std::vector<uint8_t>{DT, kClassNNVB, kClassIN}));
        // A failed environment does nothing more.
        EXPECT_EQ(syEnPos_Run(rig.env, &rig.pos, rig.utt.get()), 0);
    }
}

TEST(EnPosFailure, BadSentencesAreRefusedUntouched)
{
    Rig rig(cubePack(20, {}));
    EXPECT_EQ(rig.run({kClassDT, SY_EN_CLASS_COUNT, kClassNN}), 0);
    EXPECT_EQ(rig.env->status, 0);
    EXPECT_EQ(rig.tags(), (std::vector<uint8_t>{kClassDT, SY_EN_CLASS_COUNT, kClassNN}));

    Rig counts(cubePack(20, {}));
    counts.sentence({});
    counts.utt->wordCount = SY_EN_MAX_WORDS + 1;
    EXPECT_EQ(syEnPos_Run(counts.env, &counts.pos, counts.utt.get()), 0);
    EXPECT_EQ(counts.env->status, 0);

    Rig empty(cubePack(20, {}));
    EXPECT_EQ(empty.run({}), 1);
    EXPECT_EQ(empty.env->status, 1);
}

// With the arena's free space below one table the search gives up for the
// sentence: the status word stays set, the words from the search on take
// their first candidate, and nothing is written past the arena.
TEST(EnPosFailure, ExhaustedScratchGivesUpTheSentence)
{
    Rig rig(cubePack(20, {{B, DT, VB, 0}}));
    rig.sentence({kClassDT, kClassNNVB, kClassNNVB, kClassJJNNRB});
    // 4 bytes left; the first table (NN,VB x JJ,NN,RB) takes 6, padded 8.
    ASSERT_NE(syEnUtt_AllocKeep(rig.utt.get(), SY_EN_SCRATCH_BYTES - 4), nullptr);
    const uint32_t base = rig.utt->scratchBase;
    ASSERT_EQ(base, SY_EN_SCRATCH_BYTES - 4);
    std::memset(rig.utt->scratch + base, 0xEE, 4);
    const std::vector<uint8_t> tail(rig.utt->scratch + base - 4, rig.utt->scratch + SY_EN_SCRATCH_BYTES);
    EXPECT_EQ(syEnPos_Run(rig.env, &rig.pos, rig.utt.get()), 0);
    EXPECT_EQ(rig.env->status, 1);
    EXPECT_EQ(rig.tags(), (std::vector<uint8_t>{DT, NN, NN, JJ}));
    EXPECT_EQ(std::vector<uint8_t>(rig.utt->scratch + base - 4, rig.utt->scratch + SY_EN_SCRATCH_BYTES), tail);
    EXPECT_EQ(rig.utt->scratchCursor, base);

    // The next sentence, with the arena free again, is searched as usual.
    rig.utt->scratchBase = 0;
    EXPECT_EQ(rig.run({kClassDT, kClassNNVB}), 1);
    EXPECT_EQ(rig.tags(), (std::vector<uint8_t>{DT, VB}));
}

// ---- The class table ----

// Each row lists its name's tags in the name's order, but class 79; the
// single-tag rows are exactly these (read off the table's description).
TEST(EnClassTable, RowsFollowTheirNames)
{
    const std::vector<unsigned> singles = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 15, 18, 20, 26, 27, 28,
                                           29, 31, 34, 37, 40, 46, 47, 52, 58, 59, 60, 81, 82, 83, 99, 100};
    std::vector<unsigned> foundSingles;
    for (unsigned c = 1; c < SY_EN_CLASS_COUNT; ++c) {
        const syEnClass &row = syEnClasses[c];
        std::vector<uint8_t> named;
        std::stringstream names(row.name);
        std::string name;
        while (std::getline(names, name, ',')) {
            unsigned t = 0;
            while (t < SY_EN_TAG_COUNT && name != syEnTag_Names[t])
                ++t;
            ASSERT_LT(t, SY_EN_TAG_COUNT) << row.name;
            named.push_back(static_cast<uint8_t>(t));
        }
        if (c == 79)
            named.pop_back();  // "...,SM_E_VB" is not offered
        EXPECT_EQ(std::vector<uint8_t>(row.tags, row.tags + row.count), named) << "class " << c;
        if (row.count == 1)
            foundSingles.push_back(c);
    }
    EXPECT_EQ(foundSingles, singles);
    EXPECT_STREQ(syEnClasses[0].name, "PoS_Null");
    EXPECT_EQ(syEnClasses[0].count, 0);
    EXPECT_EQ(syEnClasses[0].tags[0], 0);
}

TEST(EnClassTable, ClassHasTag)
{
    struct Case {
        unsigned cls, tag;
        int expected;
    } cases[] = {
        {kClassNNVB, NN, 1}, {kClassNNVB, VB, 1}, {kClassNNVB, JJ, 0}, {79, JJ, 1},  {79, RB, 1},
        {79, VB, 0},         {kClassNull, B, 0},  {142, VB, 1},        {143, NN, 0}, {kClassNN, 34, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classHasTag(c.cls, c.tag), c.expected) << c.cls << " " << c.tag;
}

// ---- The builder's readers ----

TEST(EnPosBuilder, WordTagLines)
{
    navi::englex::PoslexEntry e;
    ASSERT_TRUE(navi::englex::parsePoslexLine("(\"left\" ((jj -8.774) (vbd -6.071) ) () )", e));
    EXPECT_EQ(e.word, "left");
    ASSERT_EQ(e.tags.size(), 2u);
    EXPECT_EQ(e.tags[1].tag, "vbd");
    EXPECT_DOUBLE_EQ(e.tags[1].logProb, -6.071);
    ASSERT_TRUE(navi::englex::parsePoslexLine("(\"of\" ((of -0.000) ) () )", e));
    EXPECT_EQ(e.tags[0].logProb, 0.0);

    for (const char *bad : {"(\"left\" ((jj -8.774) () )", "(\"left\" ((jj x) ) () )", "(\"left\" ((jj 1.5) ) () )",
                            "(\"\" ((jj -1) ) () )", "(\"left ((jj -1) ) () )", "(\"a\" ((jj -1) ) () ) x", "MNCL"})
        EXPECT_FALSE(navi::englex::parsePoslexLine(bad, e)) << bad;

    navi::englex::PoslexReadReport report;
    const auto entries = navi::englex::parsePoslex(
        "MNCL\n(\"a\" ((dt -1.4) ) () )\n\n(\"b\" ((nn -2) ) () \n(\"c\" ((nn -3) ) () )\n", &report);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].word, "c");
    EXPECT_EQ(report.lines, 3u);
    EXPECT_EQ(report.malformed, 1u);
}

// A two-tag trigram file: head, two vocabulary lines, doubles.
Bytes ngramBytes(const std::vector<double> &values, bool bigEndian = true, const char *vocab2 = "a b")
{
    std::string head = std::string("NgramBin_2 3\na b\n") + vocab2 + "\n";
    Bytes out(head.begin(), head.end());
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 8; ++k)
            out.push_back(static_cast<uint8_t>(bigEndian ? bits >> (56 - 8 * k) : bits >> (8 * k)));
    }
    return out;
}

TEST(EnPosBuilder, TrigramRunsAndByteOrders)
{
    // -3 is two zeros, -2 one: 5 0 0 1.5 0 7 0.25 0.
    const std::vector<double> values = {5, -3, 1.5, -2, 7, 0.25, -2};
    for (bool bigEndian : {true, false}) {
        std::string error;
        const auto ng = navi::englex::parseTagNgram(ngramBytes(values, bigEndian), &error);
        ASSERT_TRUE(ng.has_value()) << error;
        EXPECT_EQ(ng->bigEndian, bigEndian);
        EXPECT_EQ(ng->order, 3u);
        EXPECT_EQ(ng->vocab, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(ng->counts, (std::vector<double>{5, 0, 0, 1.5, 0, 7, 0.25, 0}));
        EXPECT_EQ(ng->at(1, 0, 1), 7);
        EXPECT_EQ(ng->indexOf("b"), 1);
    }

    struct Bad {
        const char *what;
        Bytes bytes;
    } bad[] = {
        {"a cell short", ngramBytes({5, -3, 1.5, -2, 7, 0.25})},
        {"a cell over", ngramBytes({5, -3, 1.5, -2, 7, 0.25, -2, 1})},
        {"a run past the end", ngramBytes({5, -300})},
        {"a fractional run", ngramBytes({5, -2.5, 1.5, -2, 7, 0.25, -2})},
        {"not a number", ngramBytes({5, -3, std::nan(""), -2, 7, 0.25, -2})},
        {"differing vocabularies", ngramBytes(values, true, "a c")},
        {"wrong head", Bytes{'N', 'g', 'r', 'a', 'm', '\n'}},
        {"no vocabulary", ngramBytes({}, true, "")},
    };
    for (Bad &b : bad) {
        std::string error;
        EXPECT_FALSE(navi::englex::parseTagNgram(b.bytes, &error).has_value()) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
    }
    Bytes ragged = ngramBytes(values);
    ragged.pop_back();
    std::string error;
    EXPECT_FALSE(navi::englex::parseTagNgram(ragged, &error).has_value());
}

// ---- The builder's rules ----

TEST(EnPosBuilder, TagMapAndClassChoice)
{
    struct Map {
        const char *source;
        int tag;
    } maps[] = {{"nn", NN}, {"vbp", VB}, {"ls", SY_EN_TAG_SYM}, {"punc", B}, {"of", SY_EN_TAG_OF},
                {"wrb", SY_EN_TAG_WRB}, {"1", -1}, {"2", -1}, {"prp$", -1}};
    for (const Map &m : maps)
        EXPECT_EQ(navi::englex::engineTagOf(m.source), m.tag) << m.source;

    EXPECT_EQ(navi::englex::classOfTagSet({VB, NN}), kClassNNVB);
    EXPECT_EQ(navi::englex::classOfTagSet({B}), kClassNull);
    // JJ, NN, RB is class 44, listed before class 79's same three.
    EXPECT_EQ(navi::englex::classOfTagSet({JJ, NN, RB}), 44);
    EXPECT_EQ(navi::englex::classOfTagSet({JJ, NN, RB, VB}), -1);

    struct Choice {
        const char *what;
        std::map<uint8_t, double> masses;
        uint8_t cls;
        bool trimmed;
    } choices[] = {
        {"the floor drops a tag at 1 %", {{NN, 99}, {VB, 1}}, kClassNN, false},
        {"just above the floor stays", {{NN, 98.9}, {VB, 1.1}}, kClassNNVB, false},
        {"no row for JJ NN RB VB: the least likely goes", {{JJ, 30}, {NN, 30}, {RB, 30}, {VB, 10}}, 44, true},
        {"the least likely goes first: RB, leaving JJ NN VB", {{JJ, 30}, {NN, 30}, {RB, 5}, {VB, 35}}, 36, true},
        {"punctuation", {{B, 10}}, kClassNull, false},
        {"nothing usable", {}, kClassNN, false},
    };
    for (const Choice &c : choices) {
        bool trimmed = false;
        EXPECT_EQ(navi::englex::classOfMasses(c.masses, &trimmed), c.cls) << c.what;
        EXPECT_EQ(trimmed, c.trimmed) << c.what;
    }
}

// Counts (punc, dt, nn) 8 and (punc, dt, jj) 2 only, worked by hand:
// unigram p1(t) = (n(t) + 0.5) / (10 + 17): NN 8.5/27, JJ 2.5/27, others 0.5/27;
// bigram after DT (n 10, two kinds): p2(NN) = (8 + 2 p1(NN)) / 12 = 0.719136,
// p2(JJ) = (2 + 2 p1(JJ)) / 12 = 0.182099;
// trigram after (B, DT): p3(NN) = (8 + 2 p2(NN)) / 12 = 0.786523,
// p3(JJ) = (2 + 2 p2(JJ)) / 12 = 0.197016;
// an unseen context (NN, NN) falls back to the unigram.
// Conditional, 10 x -ln p3: (B,DT,NN) 2.401 -> 2, (B,DT,JJ) 16.245 -> 16,
// (NN,NN,NN) -ln(8.5/27) 11.558 -> 12, (NN,NN,VB) ln 54 39.89 -> 40.
// Over the prior, 10 x (-ln (p3 / p1) + 12): (B,DT,NN) 110.84 -> 111,
// (B,DT,JJ) 112.45 -> 112, unseen contexts exactly 120.
TEST(EnPosBuilder, CubeCostsByHand)
{
    std::vector<std::string> vocab = {"nn", "punc", "dt", "jj", "vb"};
    navi::englex::TagNgram ng;
    ng.order = 3;
    ng.vocab = vocab;
    ng.counts.assign(125, 0.0);
    ng.counts[(1 * 5 + 2) * 5 + 0] = 8;
    ng.counts[(1 * 5 + 2) * 5 + 3] = 2;
    struct Expect {
        navi::englex::CubeScore score;
        uint8_t dtNN, dtJJ, nnNN, nnVB;
    } expects[] = {{navi::englex::CubeScore::Conditional, 2, 16, 12, 40},
                   {navi::englex::CubeScore::OverPrior, 111, 112, 120, 120}};
    for (const Expect &e : expects) {
        navi::englex::PosReport report;
        std::string error;
        const auto cube = navi::englex::buildPosCube(ng, e.score, &report, &error);
        ASSERT_TRUE(cube.has_value()) << error;
        ASSERT_EQ(cube->size(), 34u * 34u * 34u);
        auto at = [&](int a, int b, int c) { return (*cube)[a * 1156 + b * 34 + c]; };
        EXPECT_EQ(at(B, DT, NN), e.dtNN);
        EXPECT_EQ(at(B, DT, JJ), e.dtJJ);
        EXPECT_EQ(at(NN, NN, NN), e.nnNN);
        EXPECT_EQ(at(NN, NN, VB), e.nnVB);
        EXPECT_EQ(report.cellsSeen, 2u);
        EXPECT_EQ(report.cellsClamped, 0u);
    }

    std::string error;
    ng.order = 2;
    EXPECT_FALSE(navi::englex::buildPosCube(ng, navi::englex::CubeScore::Conditional, nullptr, &error).has_value());
}

// ---- With the installed tagging files ----

const navi::englex::PosData *debianData(navi::englex::PosReport *reportOut = nullptr)
{
    static std::optional<navi::englex::PosData> data;
    static navi::englex::PosReport report;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (std::filesystem::exists(kDebianPoslex) && std::filesystem::exists(kDebianTrigram)) {
            std::string error;
            data = navi::englex::buildPosData(kDebianPoslex, kDebianTrigram, &report, &error);
            EXPECT_TRUE(data.has_value()) << error;
        }
    }
    if (reportOut)
        *reportOut = report;
    return data ? &*data : nullptr;
}

uint8_t classOf(const navi::englex::PosData &data, std::string word)
{
    for (char &c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = data.wordClass.find(word);
    return it == data.wordClass.end() ? kClassNN : it->second;
}

// The file lists its tags from the most frequent down; the tag frequencies
// decoded from the cells (each tag's count as the predicted tag) fall in the
// same order only when every run of zeros was expanded to the right length.
TEST(EnPosDebian, TrigramDecodesInFrequencyOrder)
{
    if (!std::filesystem::exists(kDebianTrigram))
        GTEST_SKIP() << "the Debian tag trigram is not installed";
    std::string error;
    const auto ng = navi::englex::readTagNgram(kDebianTrigram, &error);
    ASSERT_TRUE(ng.has_value()) << error;
    EXPECT_TRUE(ng->bigEndian);
    EXPECT_EQ(ng->order, 3u);
    ASSERT_EQ(ng->size(), 38u);
    EXPECT_EQ(ng->vocab.front(), "nn");
    const std::vector<double> freq = navi::englex::tagFrequencies(*ng);
    for (size_t k = 0; k + 1 < freq.size(); ++k)
        EXPECT_GE(freq[k], freq[k + 1]) << ng->vocab[k] << " before " << ng->vocab[k + 1];
    EXPECT_GT(freq.back(), 0.0);
}

TEST(EnPosDebian, ClassesAndCube)
{
    navi::englex::PosReport report;
    const navi::englex::PosData *data = debianData(&report);
    if (data == nullptr)
        GTEST_SKIP() << "the Debian tagging files are not installed";
    std::printf("word classes: %zu words, %zu unmatched tags, %zu trimmed, %zu without a tag; "
                "cube cells seen %zu, clamped %zu; built in %.2f s\n",
                report.words, report.unmatchedTags, report.trimmed, report.nounFallback, report.cellsSeen,
                report.cellsClamped, report.seconds);
    EXPECT_EQ(data->cube.size(), 34u * 34u * 34u);
    // The list has 33,417 entries; the numeric tags "1" (79 entries) and "2" (1) have no engine tag.
    EXPECT_EQ(report.words, 33417u);
    EXPECT_EQ(report.unmatchedTags, 80u);
    EXPECT_EQ(report.malformedLines, 0u);
    // Classes worked from the list's numbers (P(word | tag) x tag count):
    // "the" DT 0.59 x ~80k against NNP 5e-4 x ~90k: DT alone; "turn" VB+VBP
    // (3.0e-3 x ~27k + 9.4e-4 x ~13k) and NN (2.7e-4 x ~130k) with RB under 1 %;
    // "exit" NN 5.5e-5 x ~130k and VB 3.9e-5 x ~27k (13 %).
    EXPECT_EQ(classOf(*data, "the"), kClassDT);
    EXPECT_EQ(classOf(*data, "turn"), kClassNNVB);
    EXPECT_EQ(classOf(*data, "exit"), kClassNNVB);
    EXPECT_EQ(classOf(*data, "of"), 100);  // OF
    EXPECT_EQ(classOf(*data, "to"), 83);   // TO
    EXPECT_EQ(classOf(*data, "onto"), kClassIN);
    EXPECT_EQ(classOf(*data, "!"), kClassNull);
    // After a determiner a noun is far cheaper than a verb.
    EXPECT_LT(data->cube[B * 1156 + DT * 34 + NN] + 20, data->cube[B * 1156 + DT * 34 + VB]);
}

TEST(EnPosDebian, HandTaggedPrompts)
{
    const navi::englex::PosData *data = debianData();
    if (data == nullptr)
        GTEST_SKIP() << "the Debian tagging files are not installed";
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/speech/en/tagged-prompts.txt");
    ASSERT_TRUE(in) << "tagged prompts missing";

    navi::irf::PackWriter w;
    w.add(syId_PosCube, data->cube);
    Rig rig(w.bytes());
    size_t words = 0, right = 0, sentences = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ++sentences;
        std::vector<std::string> texts;
        std::vector<uint8_t> classes, expected;
        std::stringstream tokens(line);
        std::string token;
        std::vector<bool> counted;
        while (tokens >> token) {
            if (token == ",") {
                // A clause separator: two empty words of class 0.
                for (int k = 0; k < 2; ++k) {
                    texts.push_back(",");
                    classes.push_back(kClassNull);
                    expected.push_back(B);
                    counted.push_back(false);
                }
                continue;
            }
            const size_t slash = token.rfind('/');
            ASSERT_NE(slash, std::string::npos) << token;
            const std::string tagName = "SM_E_" + token.substr(slash + 1);
            unsigned t = 1;
            while (t < SY_EN_TAG_COUNT && tagName != syEnTag_Names[t])
                ++t;
            ASSERT_LT(t, SY_EN_TAG_COUNT) << token;
            texts.push_back(token.substr(0, slash));
            classes.push_back(classOf(*data, texts.back()));
            expected.push_back(static_cast<uint8_t>(t));
            counted.push_back(true);
        }
        ASSERT_EQ(rig.run(classes), 1) << line;
        const std::vector<uint8_t> got = rig.tags();
        std::string wrong;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_TRUE(counted[k] || got[k] == B) << "a separator word keeps tag 0";
            if (!counted[k])
                continue;
            ++words;
            if (got[k] == expected[k]) {
                ++right;
                continue;
            }
            wrong += " " + texts[k] + "/" + (syEnTag_Names[got[k]] + 5) + "(" + (syEnTag_Names[expected[k]] + 5) + ")";
        }
        if (!wrong.empty())
            std::printf("  mistakes:%s\n", wrong.c_str());
    }
    EXPECT_EQ(sentences, 30u);
    const double accuracy = static_cast<double>(right) / static_cast<double>(words);
    std::printf("tagged prompts: %zu of %zu words right (%.1f %%)\n", right, words, 100.0 * accuracy);
    EXPECT_GE(accuracy, 0.90);
}

}  // namespace
