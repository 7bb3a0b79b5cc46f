// Rhythm-unit merging: merge sections written by tools/irf's merge-rule
// writer and condition encoder inside a pack held in memory, applied to runs
// built by hand. The expected rhythm codes, parts of speech and break
// levels were worked out by hand from the rules of each case; hostile
// sections are byte patches of a well-formed one.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_merge.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/text_fixture.h"
#include "tests/speech/engine/cn_rig.h"
#include "tools/irf/container.h"
#include "tools/irf/mergesrc.h"
#include "tools/irf/rules.h"

namespace {

using navi::irf::MergeCondition;
using navi::irf::MergeRule;
using navi::irf::MergeRules;
using navi::speechtest::MemoryPack;
using Bytes = std::vector<uint8_t>;

// Part-of-speech codes of the lexicon's letters.
constexpr uint8_t A = 1, C = 2, D = 3, F = 4, M = 5, N = 6, P = 8, Q = 9, U = 12, V = 13, R = 17;
constexpr uint8_t T1 = SY_CN_TONE_1, T3 = SY_CN_TONE_3, T4 = SY_CN_TONE_4, T0 = SY_CN_TONE_NEUTRAL;

Bytes gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open("GBK", &status);
    std::vector<char> out(utf8.size() * 2 + 8);
    const int32_t n = ucnv_fromAlgorithmic(cnv, UCNV_UTF8, out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                           static_cast<int32_t>(utf8.size()), &status);
    ucnv_close(cnv);
    EXPECT_TRUE(U_SUCCESS(status)) << utf8;
    return U_SUCCESS(status) ? Bytes(out.begin(), out.begin() + n) : Bytes{};
}

Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- Rules ----

MergeCondition text(uint8_t unit, uint8_t attribute, uint8_t op, const Bytes &operand)
{
    MergeCondition c;
    c.unit = unit;
    c.attribute = attribute;
    c.op = op;
    c.text = operand;
    return c;
}

MergeCondition value(uint8_t unit, uint8_t attribute, uint8_t op, uint16_t v)
{
    MergeCondition c;
    c.unit = unit;
    c.attribute = attribute;
    c.op = op;
    c.value = v;
    return c;
}

Bytes packed(const std::vector<MergeCondition> &conditions)
{
    std::string error;
    auto bytes = navi::irf::encodeMergeConditions(conditions, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
}

// A pair, triple or four-singles rule: left unit 1 unless given.
MergeRule rule(uint16_t score, uint8_t kind, uint8_t rhythm, int8_t pos, const std::vector<MergeCondition> &conds = {},
               uint8_t shape = 0, uint8_t left = 1)
{
    return MergeRule{score, shape, kind, left, rhythm, pos, packed(conds)};
}

Bytes section(const MergeRules &rules)
{
    std::string error;
    auto bytes = navi::irf::writeMergeRules(rules, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
}

// ---- The rig ----

using Word = navi::speechtest::cn::RunWord;

// A pack of the merge section (and the lexicon when given) beside an empty
// rhythm-rule section; a Mandarin pipeline and a run built by hand.
struct MergeRig : navi::speechtest::cn::StepRig {
    explicit MergeRig(const std::optional<Bytes> &merge, const std::optional<Bytes> &lexicon = std::nullopt)
        : StepRig(4096)
    {
        navi::irf::PackWriter writer;
        writer.add(syId_Rhythm, Bytes(4, 0));
        if (merge)
            writer.add(syId_MergeRules, *merge);
        if (lexicon)
            writer.add(syId_LexiconMandarin, *lexicon);
        openPack(writer.bytes());
    }

    int32_t open() { return syCnMerge_Open(env, &pipe.merge, list); }

    // Words of the run, each one rhythm unit of its own length.
    void build(const std::vector<Word> &words) { navi::speechtest::cn::layWords(run.get(), words); }

    int32_t merge() { return syCnMerge_Run(env, &pipe, run.get()); }

    std::vector<int> rhythm() const
    {
        return column([](const syCnSlot &s) { return s.rhythm; });
    }
    std::vector<int> breaks() const
    {
        return column([](const syCnSlot &s) { return s.syl.breakBefore; });
    }
    std::vector<int> pos() const
    {
        return column([](const syCnSlot &s) { return s.syl.pos; });
    }

    ~MergeRig()
    {
        syCnMerge_Close(env, &pipe.merge);
        syCnLex_Close(env, &pipe.lex);
        syRes_ClosePackList(env, list);
    }
};

const Bytes kEmpty = section(MergeRules{});

// ---- Whole runs ----

struct RunCase {
    const char *what;
    MergeRules rules;
    std::vector<Word> words;
    std::vector<int> rhythm, breaks;
    std::vector<int> pos;  // empty: not checked
};

std::vector<Word> singles(const char *chars, uint8_t pos)
{
    std::vector<Word> out;
    const std::string s(chars);
    for (size_t i = 0; i < s.size(); i += 3)
        out.push_back(Word{s.substr(i, 3), pos, {}});
    return out;
}

TEST(MergeRun, HandWorkedCases)
{
    const Bytes zhe = gbk("左`右");
    std::vector<RunCase> cases;
    {
        RunCase c{"four singles under a kind-1 rule", {}, singles("东南西北", N), {68, -1, -2, -3}, {2, 0, 0, 1}, {}};
        c.rules.fourSingles.push_back(rule(100, 1, 68, 0));
        cases.push_back(c);
    }
    cases.push_back(RunCase{"four singles, no rules: pairs of the single pass", {}, singles("东南西北", N),
                            {2, -1, 2, -1}, {2, 0, 2, 0}, {}});
    {
        // Pairs score 155 (rule B + 5); the four rule marks 东; after 东南
        // joins, rule A (kind 1) is passed over at the marked unit and B
        // fails, so 西北 joins next.
        RunCase c{"four-singles mark passes kind-1 pair rules over", {}, singles("东南西北", N), {2, -1, 2, -1},
                  {2, 0, 2, 0}, {}};
        c.rules.fourSingles.push_back(rule(100, 3, 0, 0));
        c.rules.pair.push_back(rule(200, 1, 0, 0, {value(1, SY_MERGE_ATTR_LENGTH, SY_COND_INT_EQUAL, 2)}));
        c.rules.pair.push_back(rule(150, 2, 0, 0, {value(1, SY_MERGE_ATTR_LENGTH, SY_COND_INT_EQUAL, 1)}));
        cases.push_back(c);
        // Without the mark rule A gives 东南 + 西 200: 2 + 1 = code 35.
        c.what = "same pair rules without the four rule";
        c.rules.fourSingles.clear();
        c.rhythm = {35, -1, -2, 1};
        c.breaks = {2, 0, 1, 2};
        cases.push_back(c);
    }
    cases.push_back(RunCase{"neutral syllable joins without a rule",
                            {},
                            {{"走", V, {T4}}, {"了", U, {T0}}},
                            {2, -1},
                            {2, 0},
                            {V, V}});
    cases.push_back(RunCase{"two syllables and a neutral one: 35, no break at the neutral one",
                            {},
                            {{"朋友", N, {T3, T0}}, {"的", U, {T0}}},
                            {35, -1, -2},
                            {2, 0, 0},
                            {}});
    {
        RunCase c{"a unit of four never pairs",
                  {},
                  {{"高速公路", N, {}}, {"了", U, {T0}}},
                  {4, -1, -2, -3, 1},
                  {2, 0, 0, 0, 2},
                  {}};
        c.rules.pair.push_back(rule(300, 1, 0, 0));
        cases.push_back(c);
    }
    {
        RunCase c{"numeral and measure word", {}, {{"五", M, {}}, {"个", Q, {}}}, {2, -1}, {2, 0}, {M, M}};
        c.rules.pair.push_back(rule(300, 1, 0, 0,
                                    {text(1, SY_MERGE_ATTR_POS, SY_COND_STR_EQUAL, {M}),
                                     text(2, SY_MERGE_ATTR_POS, SY_COND_STR_EQUAL, {Q})}));
        cases.push_back(c);
        c.what = "right unit's part of speech";
        c.rules.pair[0].pos = -1;
        c.pos = {Q, Q};
        cases.push_back(c);
    }
    {
        RunCase c{"triple rule with its code 1 + 2",
                  {},
                  {{"第", P, {}}, {"五", M, {}}, {"个", Q, {}}},
                  {19, -1, -2},
                  {2, 1, 0},
                  {M, M, M}};
        c.rules.triple.push_back(rule(320, 1, 19, M,
                                      {text(1, SY_MERGE_ATTR_FIRST_CHAR, SY_COND_STR_EQUAL, gbk("第")),
                                       text(2, SY_MERGE_ATTR_POS, SY_COND_STR_EQUAL, {M}),
                                       text(3, SY_MERGE_ATTR_POS, SY_COND_STR_EQUAL, {Q})}));
        cases.push_back(c);
    }
    {
        RunCase c{"direction and verb", {}, {{"右", F, {}}, {"转", V, {}}}, {2, -1}, {2, 0}, {}};
        c.rules.pair.push_back(rule(250, 1, 0, 0,
                                    {text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_B_HAS_A, zhe),
                                     text(2, SY_MERGE_ATTR_POS, SY_COND_STR_EQUAL, {V}),
                                     value(2, SY_MERGE_ATTR_LENGTH, SY_COND_INT_EQUAL, 1)}));
        cases.push_back(c);
    }
    {
        // 把 (p) never starts a single-syllable run, so only the rules join.
        RunCase c{"the first passing rule decides", {}, {{"把", P, {}}, {"车", N, {}}}, {2, -1}, {2, 0}, {A, A}};
        c.rules.pair.push_back(rule(150, 1, 0, A));
        c.rules.pair.push_back(rule(400, 1, 0, M));
        cases.push_back(c);
        c.what = "a first rule of score 0 blocks the later ones";
        c.rules.pair[0].score = 0;
        c.rhythm = {1, 1};
        c.breaks = {2, 2};
        c.pos = {P, N};
        cases.push_back(c);
    }
    {
        RunCase c{"shape mask meets bit 0: rule skipped",
                  {},
                  {{"前方", N, {}}, {"走", V, {T3}}},
                  {2, -1, 1},
                  {2, 0, 2},
                  {}};
        c.rules.pair.push_back(rule(300, 1, 0, 0, {}, 1));
        cases.push_back(c);
        c.what = "shape mask 2: joined 2 + 1";
        c.rules.pair[0].shape = 2;
        c.rhythm = {35, -1, -2};
        c.breaks = {2, 0, 1};
        cases.push_back(c);
    }
    {
        // 东+南 scores 100 + 5 (neither side long), 南+西北 103 (the right
        // side is long: no bonus), so 东南 joins first and 西北 stays.
        RunCase c{"the shape bonus decides between neighbours",
                  {},
                  {{"东", N, {}}, {"南", N, {}}, {"西北", N, {}}},
                  {2, -1, 2, -1},
                  {2, 0, 2, 0},
                  {}};
        c.rules.pair.push_back(rule(100, 1, 0, 0, {text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_EQUAL, gbk("东"))}));
        c.rules.pair.push_back(rule(103, 1, 0, 0, {text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_EQUAL, gbk("南"))}));
        cases.push_back(c);
        // At 106 the later pair wins: 南西北 is 1 + 2 (code 3), 东 stays.
        c.what = "a higher score beats the bonus";
        c.rules.pair[1].score = 106;
        c.rhythm = {1, 3, -1, -2};
        c.breaks = {2, 2, 0, 0};
        cases.push_back(c);
    }
    cases.push_back(RunCase{"adverb stops the single-syllable run",
                            {},
                            {{"就", D, {}}, {"走", V, {}}, {"又", D, {}}},
                            {2, -1, 1},
                            {2, 0, 2},
                            {}});
    cases.push_back(RunCase{"without the adverb three singles make one unit",
                            {},
                            {{"就", D, {}}, {"走", V, {}}, {"去", V, {}}},
                            {3, -1, -2},
                            {2, 0, 0},
                            {}});
    cases.push_back(RunCase{"conjunction and pronoun never start a run",
                            {},
                            {{"和", C, {}}, {"你", R, {}}, {"我", R, {}}},
                            {1, 1, 1},
                            {2, 2, 2},
                            {}});
    cases.push_back(RunCase{"five singles: 2 then 3", {}, singles("一二三四五", M), {2, -1, 3, -1, -2},
                            {2, 0, 2, 0, 0}, {}});

    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.what);
        MergeRig rig(section(c.rules));
        ASSERT_EQ(rig.open(), -1);
        rig.build(c.words);
        EXPECT_EQ(rig.merge(), -1);
        EXPECT_TRUE(syEnv_Ok(rig.env));
        EXPECT_EQ(rig.rhythm(), c.rhythm);
        EXPECT_EQ(rig.breaks(), c.breaks);
        if (!c.pos.empty()) {
            EXPECT_EQ(rig.pos(), c.pos);
        }
    }
}

// The authored rules (data/speech/cn-merge.txt, compiled by the text-form
// compiler) over the runs their comments name: 第五个 is 1 + 2 (the triple's
// 320 beats the pairs 第+五 255 and 五+个 305), 五个 and 右转 one foot each,
// a preposition takes the word after it (1 + 2 joined: code 3, the right
// unit's part of speech). A number's syllables pair before a measure word
// joins: 五+百 scores 310 + 5 against 百+米 300 + 5, so 五百 joins first and
// 米 then (2 + 1: code 35); 三百五十 pairs 三百 (the first of equal pairs),
// then 五十 (315 against 三百+五's 310 without the bonus).
TEST(MergeRun, AuthoredRules)
{
    const Bytes source = navi::speechtest::readFileBytes(std::string(NAVI_SOURCE_DIR) + "/data/speech/cn-merge.txt");
    ASSERT_FALSE(source.empty());
    std::string error;
    const auto bytes =
        navi::irf::compileMergeSource(std::string_view(reinterpret_cast<const char *>(source.data()), source.size()),
                                      &error);
    ASSERT_TRUE(bytes) << error;
    const struct {
        const char *what;
        std::vector<Word> words;
        std::vector<int> rhythm, breaks, pos;
    } rows[] = {
        {"第五个", {{"第", P, {}}, {"五", M, {}}, {"个", Q, {}}}, {19, -1, -2}, {2, 1, 0}, {M, M, M}},
        {"五个", {{"五", M, {}}, {"个", Q, {}}}, {2, -1}, {2, 0}, {M, M}},
        {"右转", {{"右", F, {}}, {"转", V, {}}}, {2, -1}, {2, 0}, {V, V}},
        {"在路口", {{"在", P, {}}, {"路口", N, {}}}, {3, -1, -2}, {2, 0, 0}, {N, N, N}},
        {"为您", {{"为", P, {}}, {"您", R, {}}}, {2, -1}, {2, 0}, {R, R}},
        {"五百米", {{"五", M, {}}, {"百", M, {}}, {"米", Q, {}}}, {35, -1, -2}, {2, 0, 1}, {M, M, M}},
        {"三百五十", singles("三百五十", M), {2, -1, 2, -1}, {2, 0, 2, 0}, {M, M, M, M}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        MergeRig rig(*bytes);
        ASSERT_EQ(rig.open(), -1);
        rig.build(row.words);
        EXPECT_EQ(rig.merge(), -1);
        EXPECT_EQ(rig.rhythm(), row.rhythm);
        EXPECT_EQ(rig.breaks(), row.breaks);
        EXPECT_EQ(rig.pos(), row.pos);
    }
}

// Units coded by hand (as joins or the rhythm rules leave them): the final
// pass splits 1 + 3 and 2 + 2 and sets the breaks by the code's high
// nibble; a neutral syllable inside gets 0, a slot whose break is fixed
// keeps it.
TEST(MergeRun, FinalPassSplitsAndSetsBreaks)
{
    struct Row {
        const char *what;
        int code;
        std::vector<uint8_t> tones;
        uint16_t fixedFlag;  // on the third syllable, with break 4
        std::vector<int> rhythm, breaks;
    };
    const std::vector<Row> rows = {
        {"20 becomes 1 + 3", 20, {}, 0, {1, 3, -1, -2}, {2, 2, 0, 0}},
        {"36 becomes 2 + 2", 36, {}, 0, {2, -1, 2, -1}, {2, 0, 2, 0}},
        {"84: breaks before the second and fourth", 84, {}, 0, {84, -1, -2, -3}, {2, 1, 0, 1}},
        {"68: a break before the fourth", 68, {}, 0, {68, -1, -2, -3}, {2, 0, 0, 1}},
        {"84 with a neutral fourth", 84, {T1, T1, T1, T0}, 0, {84, -1, -2, -3}, {2, 1, 0, 0}},
        {"84, third break fixed by punctuation", 84, {}, SY_CN_FLAG_BREAK_FIXED, {84, -1, -2, -3}, {2, 1, 4, 1}},
        {"84, third break fixed by a quotation", 84, {}, SY_CN_FLAG_QUOTE, {84, -1, -2, -3}, {2, 1, 4, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        MergeRig rig(kEmpty);
        ASSERT_EQ(rig.open(), -1);
        // Two units of four: the first is the one under test, the second
        // (plain 4) keeps the run above one unit.
        rig.build({{"高速公路", N, row.tones}, {"前方路口", N, {}}});
        rig.run->slots[0].rhythm = static_cast<int8_t>(row.code);
        rig.run->slots[2].flags = row.fixedFlag;
        rig.run->slots[2].syl.breakBefore = 4;
        EXPECT_EQ(rig.merge(), -1);
        std::vector<int> rhythm = rig.rhythm(), breaks = rig.breaks();
        EXPECT_EQ(std::vector<int>(rhythm.begin(), rhythm.begin() + 4), row.rhythm);
        EXPECT_EQ(std::vector<int>(breaks.begin(), breaks.begin() + 4), row.breaks);
        EXPECT_EQ(std::vector<int>(rhythm.begin() + 4, rhythm.end()), (std::vector<int>{4, -1, -2, -3}));
        EXPECT_EQ(std::vector<int>(breaks.begin() + 4, breaks.end()), (std::vector<int>{2, 0, 0, 0}));
    }
}

// Latin syllables are units of one and keep their breaks; Chinese units
// around them are merged and broken as usual.
TEST(MergeRun, LatinSlotsAreLeftAlone)
{
    MergeRig rig(kEmpty);
    ASSERT_EQ(rig.open(), -1);
    rig.build({{"走", V, {}}, {"去", V, {}}, {"好", A, {}}});
    syCnSlot &latin = rig.run->slots[1];
    latin.syl.script = SY_CN_SCRIPT_LATIN;
    latin.syl.tone = 2;
    latin.wordLen = 0;
    latin.rhythm = 0;
    latin.syl.breakBefore = 3;
    EXPECT_EQ(rig.merge(), -1);
    EXPECT_EQ(rig.rhythm(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(rig.breaks(), (std::vector<int>{2, 3, 2}));
}

// Without the section, and with it over a run of one unit, the run stays
// byte for byte as it was (no final pass either).
TEST(MergeRun, NothingChangesWithoutSectionOrWithOneUnit)
{
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "one unit" : "no section");
        MergeRig rig(present ? std::optional<Bytes>(kEmpty) : std::nullopt);
        ASSERT_EQ(rig.open(), -1);
        EXPECT_EQ(rig.pipe.merge.item != nullptr, present);
        if (present)
            rig.build({{"高速公路", N, {}}});
        else
            rig.build({{"五", M, {}}, {"个", Q, {}}, {"走", V, {}}, {"了", U, {T0}}});
        rig.run->slots[0].rhythm = SY_CN_RHYTHM_36;
        rig.run->slots[1].syl.breakBefore = 7;
        std::vector<uint8_t> before(sizeof(syCnRun));
        std::memcpy(before.data(), rig.run.get(), sizeof(syCnRun));
        EXPECT_EQ(rig.merge(), -1);
        EXPECT_EQ(std::memcmp(before.data(), rig.run.get(), sizeof(syCnRun)), 0);
    }
}

// The rules are held from the open on; what a run still reads from the pack
// is the lexicon a condition asks about.
TEST(MergeRun, FailedReadSetsTheStatusWord)
{
    MergeRules rules;
    rules.pair.push_back(rule(300, 1, 0, 0, {value(1, SY_MERGE_ATTR_LEX_PAIR, SY_COND_INT_EQUAL, 1)}));
    MergeRig rig(section(rules), navi::speechtest::cn::fixtureLexicon());
    ASSERT_EQ(syCnLex_Open(rig.env, &rig.pipe.lex, rig.list, 3), -1);
    ASSERT_EQ(rig.open(), -1);
    rig.build({{"中", N, {}}, {"国", N, {}}});
    rig.memory.failReads = true;
    EXPECT_EQ(rig.merge(), 0);
    EXPECT_FALSE(syEnv_Ok(rig.env));
    rig.memory.failReads = false;
}

// Every list is read from the pack once, at open: runs read no rule, and the
// held bytes go back to the arena at close.
TEST(MergeRun, RulesAreReadOnceAtOpen)
{
    MergeRules rules;
    rules.pair.push_back(rule(300, 1, 0, 0, {text(2, SY_MERGE_ATTR_POS, SY_COND_STR_EQUAL, {Q})}));
    rules.triple.push_back(rule(50, 1, 0, 0));
    rules.fourSingles.push_back(rule(10, 2, 0, 0));
    MergeRig rig(section(rules));
    const uint32_t before = syHeap_FreeSpace(rig.env->arena);
    ASSERT_EQ(rig.open(), -1);
    ASSERT_NE(rig.pipe.merge.bytes, nullptr);
    EXPECT_LE(rig.pipe.merge.held, rig.pipe.merge.size);
    for (int pass = 0; pass < 3; ++pass) {
        rig.build({{"五", M, {}}, {"个", Q, {}}, {"人", N, {}}});
        rig.memory.reads.clear();
        EXPECT_EQ(rig.merge(), -1);
        EXPECT_TRUE(rig.memory.reads.empty());
        // 五个 joins by the pair rule (300 beats the triple's 50); 人 stays alone.
        EXPECT_EQ(rig.rhythm(), (std::vector<int>{2, -1, 1}));
    }
    syCnMerge_Close(rig.env, &rig.pipe.merge);
    EXPECT_EQ(syHeap_FreeSpace(rig.env->arena), before);
    EXPECT_EQ(rig.pipe.merge.bytes, nullptr);
}

// ---- Joins ----

struct JoinRow {
    const char *what;
    std::vector<Word> words;
    uint8_t stored;  // the rule's code at the left unit (0 none)
    int32_t result;
    std::vector<int> rhythm;
    uint32_t units;  // units after the join
};

TEST(MergeJoin, JoinThreeCodes)
{
    const std::vector<JoinRow> rows = {
        {"1 + 1 + 1", {{"东", N, {}}, {"南", N, {}}, {"西", N, {}}}, 0, 2, {3, -1, -2}, 1},
        {"last syllable neutral", {{"东", N, {}}, {"南", N, {}}, {"的", U, {T0}}}, 0, 2, {35, -1, -2}, 1},
        {"two-syllable middle", {{"在", P, {}}, {"前方", N, {}}, {"走", V, {}}}, 0, 2, {84, -1, -2, -3}, 1},
        {"2 + 1 + 1", {{"前方", N, {}}, {"右", F, {}}, {"转", V, {}}}, 0, 2, {36, -1, -2, -3}, 1},
        {"first syllable neutral", {{"了", U, {T0}}, {"右", F, {}}, {"转弯", V, {}}}, 0, 2, {68, -1, -2, -3}, 1},
        {"the rule's code", {{"第", P, {}}, {"五", M, {}}, {"个", Q, {}}}, 19, 2, {19, -1, -2}, 1},
        {"a rule code of another length", {{"第", P, {}}, {"五", M, {}}, {"个", Q, {}}}, 36, 2, {3, -1, -2}, 1},
        {"4 then 2 becomes 2 + 4",
         {{"前方", N, {}}, {"路口", N, {}}, {"右转", V, {}}},
         0,
         1,
         {2, -1, 68, -1, -2, -3},
         2},
        {"five syllables otherwise", {{"前方", N, {}}, {"路口", N, {}}, {"转", V, {}}}, 0, 0, {2, -1, 2, -1, 1}, 3},
    };
    for (const JoinRow &row : rows) {
        SCOPED_TRACE(row.what);
        MergeRig rig(kEmpty);
        rig.build(row.words);
        syCnMergeWork work;
        syCnMerge_ListUnits(rig.run.get(), &work);
        work.rhythm[0] = row.stored;
        EXPECT_EQ(syCnMerge_JoinThree(rig.run.get(), &work, 0), row.result);
        EXPECT_EQ(rig.rhythm(), row.rhythm);
        EXPECT_EQ(work.count, row.units);
    }
}

TEST(MergeJoin, JoinCodes)
{
    const std::vector<JoinRow> rows = {
        {"1 + 1", {{"五", M, {}}, {"个", Q, {}}}, 0, 1, {2, -1}, 1},
        {"2 + 1", {{"前方", N, {}}, {"走", V, {}}}, 0, 1, {35, -1, -2}, 1},
        {"1 + 2", {{"往", P, {}}, {"前方", N, {}}}, 0, 1, {3, -1, -2}, 1},
        {"1 + 2 then 1", {{"第五个", M, {}}, {"人", N, {}}}, 0, 1, {84, -1, -2, -3}, 1},
        {"2 + 1 then a neutral one", {{"朋友们", N, {}}, {"的", U, {T0}}}, 0, 1, {68, -1, -2, -3}, 1},
        {"3 + 1", {{"高速路", N, {}}, {"口", N, {}}}, 0, 1, {36, -1, -2, -3}, 1},
        {"3 + 2 stays 3 + 2", {{"高速路", N, {}}, {"路口", N, {}}}, 0, 1, {3, -1, -2, 2, -1}, 2},
        {"1 + 4 becomes 2 + 3", {{"在", P, {}}, {"高速公路", N, {}}}, 0, 1, {2, -1, 35, -1, -2}, 2},
        {"a rule code of five joins all", {{"在", P, {}}, {"高速公路", N, {}}}, 0x45, 1, {0x45, -1, -2, -3, -4}, 1},
        {"3 + 3: too long", {{"高速路", N, {}}, {"收费站", N, {}}}, 0, 0, {3, -1, -2, 3, -1, -2}, 2},
    };
    for (const JoinRow &row : rows) {
        SCOPED_TRACE(row.what);
        MergeRig rig(kEmpty);
        rig.build(row.words);
        if (std::string(row.what) == "1 + 2 then 1")
            rig.run->slots[0].rhythm = SY_CN_RHYTHM_19;
        if (std::string(row.what) == "2 + 1 then a neutral one")
            rig.run->slots[0].rhythm = 35;
        syCnMergeWork work;
        syCnMerge_ListUnits(rig.run.get(), &work);
        work.rhythm[0] = row.stored;
        EXPECT_EQ(syCnMerge_Join(rig.run.get(), &work, 0), row.result);
        EXPECT_EQ(rig.rhythm(), row.rhythm);
        EXPECT_EQ(work.count, row.units);
    }
}

// ---- Conditions ----

// 前方 路口 右 转 了: five units; 右 carries the quotation and user-word
// flags; 了 is neutral.
struct ConditionRig : MergeRig {
    syCnMergeWork work{};
    ConditionRig() : MergeRig(kEmpty)
    {
        build({{"前方", N, {}}, {"路口", N, {}}, {"右", F, {}}, {"转", V, {}}, {"了", U, {T0}}});
        run->slots[4].flags = SY_CN_FLAG_QUOTE | SY_CN_FLAG_USER_WORD;
        syCnMerge_ListUnits(run.get(), &work);
    }
    int32_t test(uint32_t u, const std::vector<MergeCondition> &conds)
    {
        const Bytes b = packed(conds);
        return syCnMerge_TestConditions(env, &pipe, run.get(), &work, u, b.data(), static_cast<uint32_t>(b.size()));
    }
};

TEST(MergeConditions, AttributesOfWindowUnits)
{
    struct Row {
        const char *what;
        uint32_t u;
        std::vector<MergeCondition> conds;
        bool holds;
    };
    const Bytes qianfang = gbk("前方");
    Bytes inline31 = gbk("这是一个很长的条件里面有前方两字");  // 32 bytes: one cut to 31 below
    inline31.resize(31);
    Bytes long40 = gbk("这是一个很长的条件里面有前方两个字的文本");
    const std::vector<Row> rows = {
        {"place: first", 0, {value(1, SY_MERGE_ATTR_PLACE, SY_COND_INT_EQUAL, 0)}, true},
        {"place: other", 0, {value(2, SY_MERGE_ATTR_PLACE, SY_COND_INT_EQUAL, 2)}, true},
        {"place: last", 0, {value(5, SY_MERGE_ATTR_PLACE, SY_COND_INT_EQUAL, 1)}, true},
        {"place: last is not first", 0, {value(5, SY_MERGE_ATTR_PLACE, SY_COND_INT_EQUAL, 0)}, false},
        {"window counts from u", 1, {value(4, SY_MERGE_ATTR_PLACE, SY_COND_INT_EQUAL, 1)}, true},
        {"chars equal", 0, {text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_EQUAL, qianfang)}, true},
        {"chars contain", 0, {text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_A_HAS_B, gbk("方"))}, true},
        {"chars inside the operand", 0, {text(2, SY_MERGE_ATTR_CHARS, SY_COND_STR_B_HAS_A, gbk("在路口"))}, true},
        {"chars differ", 0, {text(2, SY_MERGE_ATTR_CHARS, SY_COND_STR_DIFFER, gbk("路口"))}, false},
        {"first char", 0, {text(2, SY_MERGE_ATTR_FIRST_CHAR, SY_COND_STR_EQUAL, gbk("路"))}, true},
        {"last char", 0, {text(2, SY_MERGE_ATTR_LAST_CHAR, SY_COND_STR_EQUAL, gbk("口"))}, true},
        {"last char is not the first", 0, {text(2, SY_MERGE_ATTR_LAST_CHAR, SY_COND_STR_EQUAL, gbk("路"))}, false},
        {"part of speech", 0, {text(3, SY_MERGE_ATTR_POS, SY_COND_STR_EQUAL, {F})}, true},
        {"part of speech among pieces", 0, {text(4, SY_MERGE_ATTR_POS, SY_COND_STR_A_HAS_PIECE, {N, '`', V})}, true},
        {"lexicon codes without an entry: empty", 0, {text(1, SY_MERGE_ATTR_LEX_POS, SY_COND_STR_B_HAS_A, {N})}, false},
        {"lexicon codes without an entry: not inside", 0,
         {text(1, SY_MERGE_ATTR_LEX_POS, SY_COND_STR_B_LACKS_A, {N})}, true},
        {"flags: every bit of 0x100 (u16 operand)", 0, {value(3, SY_MERGE_ATTR_FLAGS, SY_COND_INT_ALL_BITS, 0x100)},
         true},
        {"flags: none of 0x20", 0, {value(3, SY_MERGE_ATTR_FLAGS, SY_COND_INT_NO_BIT, 0x20)}, true},
        {"flags: equal 0x108", 0, {value(3, SY_MERGE_ATTR_FLAGS, SY_COND_INT_EQUAL, 0x108)}, true},
        {"flags: another unit's", 0, {value(1, SY_MERGE_ATTR_FLAGS, SY_COND_INT_ALL_BITS, 0x8)}, false},
        {"lexicon pair without a lexicon", 0, {value(1, SY_MERGE_ATTR_LEX_PAIR, SY_COND_INT_EQUAL, 0)}, true},
        {"lexicon pair of the last unit", 0, {value(5, SY_MERGE_ATTR_LEX_PAIR, SY_COND_INT_EQUAL, 0)}, true},
        {"length", 0, {value(1, SY_MERGE_ATTR_LENGTH, SY_COND_INT_EQUAL, 2)}, true},
        {"length less", 0, {value(3, SY_MERGE_ATTR_LENGTH, SY_COND_INT_LESS, 2)}, true},
        {"length greater", 0, {value(2, SY_MERGE_ATTR_LENGTH, SY_COND_INT_GREATER, 2)}, false},
        {"toneless length of a neutral unit", 0, {value(5, SY_MERGE_ATTR_TONELESS_LEN, SY_COND_INT_EQUAL, 0)}, true},
        {"toneless length of a toned unit", 0, {value(4, SY_MERGE_ATTR_TONELESS_LEN, SY_COND_INT_EQUAL, 1)}, true},
        {"all must hold", 0,
         {text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_EQUAL, qianfang),
          value(1, SY_MERGE_ATTR_LENGTH, SY_COND_INT_EQUAL, 1)},
         false},
        {"inline operand of 31 bytes", 0, {text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_B_HAS_A, inline31)}, true},
        {"operand of 40 bytes after a length byte", 0, {text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_B_HAS_A, long40)},
         true},
        {"long operand without the unit", 0, {text(2, SY_MERGE_ATTR_CHARS, SY_COND_STR_B_HAS_A, long40)}, false},
    };
    ASSERT_EQ(inline31.size(), 31u);
    ASSERT_EQ(long40.size(), 40u);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ConditionRig rig;
        ASSERT_EQ(rig.work.count, 5u);
        EXPECT_EQ(rig.test(row.u, row.conds), row.holds ? -1 : 0);
        EXPECT_TRUE(syEnv_Ok(rig.env));
    }
}

// The lexicon's answers (fixture lexicon: 中国 a word of part of speech n,
// 你 中 国 好 characters): the last character of a unit and the first of the
// next form a word or not; the word 中国 carries the code 6, a unit without
// an entry none.
TEST(MergeConditions, LexiconAttributes)
{
    MergeRig rig(kEmpty, navi::speechtest::cn::fixtureLexicon());
    ASSERT_EQ(syCnLex_Open(rig.env, &rig.pipe.lex, rig.list, 3), -1);
    ASSERT_NE(rig.pipe.lex.item, nullptr);
    // 你中 (a unit of two), 国, then the word 中国.
    rig.build({{"你中", R, {}}, {"国", N, {}}, {"中国", N, {}}});
    syCnLexMatch m{};
    ASSERT_EQ(syCnLex_Match(rig.env, &rig.pipe.lex, rig.text + 6, 2, 2, &m), -1);
    ASSERT_NE(m.ref[1], 0u);
    rig.run->slots[3].lexRef = m.ref[1];
    syCnMergeWork work;
    syCnMerge_ListUnits(rig.run.get(), &work);
    ASSERT_EQ(work.count, 3u);
    struct Row {
        const char *what;
        uint32_t u;
        MergeCondition cond;
        bool holds;
    };
    const std::vector<Row> rows = {
        {"last character 中 + next 国 is a word", 0, value(1, SY_MERGE_ATTR_LEX_PAIR, SY_COND_INT_EQUAL, 1), true},
        {"国 + 中 is none", 1, value(1, SY_MERGE_ATTR_LEX_PAIR, SY_COND_INT_EQUAL, 0), true},
        {"the last unit has no next one", 2, value(1, SY_MERGE_ATTR_LEX_PAIR, SY_COND_INT_EQUAL, 0), true},
        {"the word's codes", 2, text(1, SY_MERGE_ATTR_LEX_POS, SY_COND_STR_EQUAL, {N}), true},
        {"the word's codes are not v", 2, text(1, SY_MERGE_ATTR_LEX_POS, SY_COND_STR_A_HAS_B, {V}), false},
        {"no entry: empty codes", 1, text(1, SY_MERGE_ATTR_LEX_POS, SY_COND_STR_A_LACKS_B, {N}), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes b = packed({row.cond});
        EXPECT_EQ(syCnMerge_TestConditions(rig.env, &rig.pipe, rig.run.get(), &work, row.u, b.data(),
                                           static_cast<uint32_t>(b.size())),
                  row.holds ? -1 : 0);
        EXPECT_TRUE(syEnv_Ok(rig.env));
    }
}

// A window unit past the run: operators 0, 1 and 4 fail, every other one is
// passed over, in both families.
TEST(MergeConditions, MissingWindowUnit)
{
    for (uint8_t op = 0; op <= 7; ++op) {
        if (op == SY_COND_STR_NONE)
            continue;
        SCOPED_TRACE(op);
        ConditionRig rig;
        const bool holds = op != 0 && op != 1 && op != 4;
        EXPECT_EQ(rig.test(3, {text(3, SY_MERGE_ATTR_CHARS, op, gbk("好"))}), holds ? -1 : 0);
        if (op <= 4) {
            EXPECT_EQ(rig.test(3, {value(3, SY_MERGE_ATTR_LENGTH, op, 1)}), holds ? -1 : 0);
        }
    }
}

// The operand is searched byte by byte: without the '`' between its
// characters, the trail byte of 个 and the lead byte of 只 match a unit whose
// two bytes are exactly those; with the mark they do not.
TEST(MergeConditions, MisalignedMatchNeedsTheSeparator)
{
    const Bytes ge = gbk("个"), zhi = gbk("只");
    MergeRig rig(kEmpty);
    rig.build({{"好", N, {}}, {"好", N, {}}});
    rig.text[0] = ge[1];
    rig.text[1] = zhi[0];
    syCnMergeWork work;
    syCnMerge_ListUnits(rig.run.get(), &work);
    const Bytes joined = packed({text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_B_HAS_A, cat(ge, zhi))});
    const Bytes marked = packed({text(1, SY_MERGE_ATTR_CHARS, SY_COND_STR_B_HAS_A, cat(cat(ge, {'`'}), zhi))});
    EXPECT_EQ(syCnMerge_TestConditions(rig.env, &rig.pipe, rig.run.get(), &work, 0, joined.data(),
                                       static_cast<uint32_t>(joined.size())),
              -1);
    EXPECT_EQ(syCnMerge_TestConditions(rig.env, &rig.pipe, rig.run.get(), &work, 0, marked.data(),
                                       static_cast<uint32_t>(marked.size())),
              0);
}

// ---- Open ----

// A well-formed section: one pair rule (length == 1, first char == 前) at
// 18, one pattern rule (place == 0) at 31; 39 bytes.
Bytes baseSection()
{
    MergeRules rules;
    rules.pair.push_back(rule(300, 1, 2, 0,
                              {value(1, SY_MERGE_ATTR_LENGTH, SY_COND_INT_EQUAL, 1),
                               text(2, SY_MERGE_ATTR_FIRST_CHAR, SY_COND_STR_EQUAL, gbk("前"))}));
    MergeRule pattern{200, 0, 0, 0, 36, 0, packed({value(1, SY_MERGE_ATTR_PLACE, SY_COND_INT_EQUAL, 0)})};
    rules.pattern.push_back(pattern);
    return section(rules);
}

TEST(MergeOpen, HostileSectionsAreRefusedWithTheStatusKept)
{
    const Bytes base = baseSection();
    // The hand layout the patches below rely on.
    ASSERT_EQ(base.size(), 39u);
    ASSERT_EQ(base[18], 12u);                     // pair rule length
    ASSERT_EQ(base[22], 0x11u);                   // target: kind 1, left unit 1
    ASSERT_EQ(base[25], 0x11u);                   // unit 1, m = 2 (value 1)
    ASSERT_EQ(base[26], 0x48u);                   // length, operator 4
    ASSERT_EQ(base[27], 0x12u);                   // unit 2, two bytes inline
    ASSERT_EQ(base[28], 0x42u);                   // first char, operator 4
    ASSERT_EQ(base[31], 7u);                      // pattern rule length
    struct Patch {
        size_t at;
        uint8_t value;
    };
    struct Row {
        const char *what;
        std::vector<Patch> patches;
        size_t cut;  // section cut to this size (0: not cut)
    };
    const std::vector<Row> rows = {
        {"header cut to 17 bytes", {}, 17},
        {"pattern rule cut at the end", {}, 38},
        {"rule length past the section", {{18, 0xFF}}, 0},
        {"rule shorter than its head", {{18, 5}}, 0},
        {"condition past its rule", {{18, 11}}, 0},
        {"window unit 0", {{25, 0x10}}, 0},
        {"attribute 10", {{26, 0x4A}}, 0},
        {"string operator 6", {{28, 0x62}}, 0},
        {"string operator 8", {{28, 0x82}}, 0},
        {"integer operator 5", {{26, 0x58}}, 0},
        {"empty operand (length byte 0, rule ends there)", {{18, 11}, {27, 0x02}, {29, 0}}, 0},
        {"left unit 0", {{22, 0x01}}, 0},
        {"left unit 7", {{22, 0x71}}, 0},
        {"list offset past the section", {{6, 40}}, 0},
        {"two pattern rules, one present", {{16, 2}}, 0},
    };
    {
        MergeRig rig(base);
        EXPECT_EQ(rig.open(), -1);
        EXPECT_NE(rig.pipe.merge.item, nullptr);
    }
    {
        // The long form: length byte 1, the operand the rule's last byte.
        Bytes longForm = base;
        for (const auto &[at, v] : std::vector<std::pair<size_t, uint8_t>>{{27, 0x02}, {29, 1}})
            longForm[at] = v;
        MergeRig rig(longForm);
        EXPECT_EQ(rig.open(), -1);
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Bytes bad = base;
        if (row.cut != 0)
            bad.resize(row.cut);
        for (const Patch &p : row.patches)
            bad[p.at] = p.value;
        MergeRig rig(bad);
        EXPECT_EQ(rig.open(), 0);
        EXPECT_TRUE(syEnv_Ok(rig.env));
        EXPECT_EQ(rig.pipe.merge.item, nullptr);
    }
}

TEST(MergeOpen, FailedReadIsNotAMalformedSection)
{
    MergeRig rig(baseSection());
    rig.memory.failReads = true;
    EXPECT_EQ(rig.open(), 0);
    EXPECT_FALSE(syEnv_Ok(rig.env));
    rig.memory.failReads = false;
}

// Through the engine: a refused merge section fails creation as a bad voice
// pack (32776); a good one is accepted.
TEST(MergeOpen, HostileSectionFailsTheEnginesCreation)
{
    Bytes bad = baseSection();
    bad[26] = 0x4A;  // attribute 10
    const struct {
        const char *what;
        Bytes section;
        syStatus status;
    } rows[] = {
        {"well formed", baseSection(), SYTTS_OK},
        {"empty lists", kEmpty, SYTTS_OK},
        {"attribute 10", bad, SYTTS_ERR_RESOURCE},
        {"header cut", Bytes(10, 0), SYTTS_ERR_RESOURCE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        navi::fake::reset();
        navi::speechtest::ApiHost host(
            navi::speechtest::cn::cnPack(navi::speechtest::cn::fixtureLexicon(), {{&syId_MergeRules, row.section}}));
        EXPECT_EQ(host.create(), row.status);
    }
    EXPECT_EQ(static_cast<int>(SYTTS_ERR_RESOURCE), 32776);
}

// 你好中国 through the engine (fixture lexicon: 你 好 singles, 中国 one
// word): without the section the rhythm units stay the words; with an
// empty section the single-syllable pass makes 你好 one foot, and the
// final pass puts break 2 before 中 (and 0 inside both feet).
TEST(MergeOpen, MergingReachesTheSentence)
{
    const struct {
        const char *what;
        std::optional<Bytes> section;
        std::vector<int> rhythm;
    } rows[] = {
        {"without the section", std::nullopt, {1, 1, 2, -1}},
        {"with an empty section", kEmpty, {2, -1, 2, -1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        navi::fake::reset();
        std::vector<navi::speechtest::cn::Section> extra;
        if (row.section)
            extra.push_back({&syId_MergeRules, *row.section});
        navi::speechtest::ApiHost host(navi::speechtest::cn::cnPack(navi::speechtest::cn::fixtureLexicon(), extra));
        ASSERT_EQ(host.create(), SYTTS_OK);
        ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_SPEAKER, 3), SYTTS_OK);
        const Bytes t = gbk("你好中国");
        ASSERT_EQ(syTTS_SynthText(host.h, t.data(), static_cast<int32_t>(t.size())), SYTTS_OK);
        const auto sentences = navi::fake::speechback::sentences();
        ASSERT_EQ(sentences.size(), 1u);
        std::vector<int> rhythm, breaks;
        for (const syCnSylView &v : sentences[0].syllables) {
            rhythm.push_back(v.rhythm);
            breaks.push_back(v.breakBefore);
        }
        EXPECT_EQ(rhythm, row.rhythm);
        if (row.section) {
            ASSERT_EQ(breaks.size(), 4u);
            EXPECT_EQ(std::vector<int>(breaks.begin() + 1, breaks.end()), (std::vector<int>{0, 2, 0}));
        }
    }
}

}  // namespace
