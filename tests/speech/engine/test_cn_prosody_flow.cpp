// The prosody step end to end: rhythm-unit merging, phrase breaks and the
// tone rules in the order the sentence runs them.
//
//   - hand-built runs through syCnProsody_Run over packs made in memory by
//     tools/irf's writers (merge rules, break tree, length costs): the tone
//     rules read the units merging made and stop at the phrase breaks the
//     break step set;
//   - the engine over the data set's pack, texts without and with the
//     player's "[z1]": breaks never fall inside a merged unit, and a text
//     that gives its prosody is neither merged nor broken into phrases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_break.h"
#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_merge.h"
#include "speech/engine/chinese/sy_cn_poly.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/cn_heard.h"
#include "tests/speech/engine/cn_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/proc_rig.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/breaksrc.h"
#include "tools/irf/container.h"
#include "tools/irf/mergesrc.h"
#include "tools/irf/polysrc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using navi::speechtest::MemoryPack;

// Part-of-speech codes of the lexicon's letters.
constexpr uint8_t A = 1, N = 6, T = 11, V = 13;
constexpr uint8_t T3 = SY_CN_TONE_3, T4 = SY_CN_TONE_4;

Bytes compiled(std::optional<Bytes> (*compile)(std::string_view, std::string *), const std::string &source)
{
    std::string error;
    auto bytes = compile(source, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
}

Bytes mergeSection(const std::string &source)
{
    return compiled(&navi::irf::compileMergeSource, source);
}

// A break tree scoring a boundary after a time word 0 (a phrase break
// wanted) and every other boundary 20000; phrases cost 1000 per character
// away from six.
const char *const kTree = "(tree (switch tag-1 (((t) (leaf 0))) (leaf 20000)))";
const char *const kCosts = "phrase 5000 4000 3000 2000 1000 0 1000 2000 3000 4000 5000 6000 7000 8000\n"
                           "pair sum\ntriple sum\n";

using Word = navi::speechtest::cn::RunWord;

// A pack of the given prosody sections, a pipe over it (Mandarin, no
// lexicon), and a sentence whose run is built by hand, then put through
// the whole prosody step.
struct FlowRig {
    navi::speechtest::cn::StepRig step{8192};
    std::unique_ptr<syCnUtt> utt = std::make_unique<syCnUtt>();
    uint32_t count = 0;

    FlowRig(const Bytes &merge, bool breaks)
    {
        navi::irf::PackWriter writer;
        writer.add(syId_MergeRules, merge);
        if (breaks) {
            writer.add(syId_ZhBreakTree, compiled(&navi::irf::compileBreakTreeSource, kTree));
            writer.add(syId_ZhLengthCosts, compiled(&navi::irf::compileLengthCostSource, kCosts));
        }
        step.openPack(writer.bytes());
        EXPECT_EQ(syCnMerge_Open(step.env, &step.pipe.merge, step.list), -1);
        EXPECT_EQ(syCnBreak_Init(step.env, &step.pipe.brk, step.list), -1);
        std::memset(utt.get(), 0, sizeof(syCnUtt));
        syCnUtt_ClearSentence(utt.get(), SY_CN_LANG_MANDARIN);
    }

    ~FlowRig()
    {
        syCnBreak_Release(step.env, &step.pipe.brk);
        syCnMerge_Close(step.env, &step.pipe.merge);
        syRes_ClosePackList(step.env, step.list);
    }

    // Each word a rhythm unit of its own, as the rhythm rules leave a run.
    void run(const std::vector<Word> &words)
    {
        syCnRun *r = &utt->run;
        navi::speechtest::cn::layWords(r, words);
        r->kindStart = r->pending;  // nothing left to read: the flush passes
        count = r->slotCount;
        syCnProsody_Run(step.env, &step.pipe, r, utt.get(), 0, 0);
        EXPECT_TRUE(syEnv_Ok(step.env));
        ASSERT_EQ(utt->sylCount, SY_CN_SENTINELS + count);
    }

    std::vector<int> tones() const
    {
        std::vector<int> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(utt->syl[SY_CN_SENTINELS + i].tone);
        return out;
    }
    std::vector<int> breaks() const
    {
        std::vector<int> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(utt->syl[SY_CN_SENTINELS + i].breakBefore);
        return out;
    }
    std::vector<int> rhythm() const
    {
        std::vector<int> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(utt->sylRhythm[SY_CN_SENTINELS + i]);
        return out;
    }
};

// 买 好 酒, three third tones each a unit of one (v a n). A triple rule
// coding the three 1 + 2 joins them so: the sandhi of 1 + 2 lowers only the
// middle one (3-2-3). With no rules the single-syllable pass makes one
// unit of three (code 3): 2-2-3. The sentence's first syllable keeps the
// run's opening break; a 1 + 2 unit has a close break before its second.
TEST(ProsodyFlow, TonesFollowTheMergedUnits)
{
    const struct {
        const char *what;
        const char *rules;
        std::vector<int> rhythm, tones, breaks;
    } rows[] = {
        {"triple rule 1 + 2", "triple score=100 rhythm=19 pos=keep\n", {19, -1, -2}, {7, 6, 7}, {0, 1, 0}},
        {"empty merge section", "", {3, -1, -2}, {6, 6, 7}, {0, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        FlowRig rig(mergeSection(row.rules), false);
        rig.run({{"买", V, {T3}}, {"好", A, {T3}}, {"酒", N, {T3}}});
        EXPECT_EQ(rig.rhythm(), row.rhythm);
        EXPECT_EQ(rig.tones(), row.tones);
        EXPECT_EQ(rig.breaks(), row.breaks);
    }
}

// 北京 公园 晚 走过 大学城 (n n t v n, ten characters): the tree wants a
// break only after the time word, and phrases of five and five cost 1000 +
// 1000 (the no-break option costs 4000 for ten), so the break step sets
// level 4 before 走. 晚 and 走 are both third tones: across a close unit
// boundary 晚 becomes second, across the phrase break it keeps its tone.
// The merge final pass gives every unit start break 2 (the sentence's first
// syllable keeps the run's opening 0).
TEST(ProsodyFlow, NoSandhiAcrossAPhraseBreak)
{
    const std::vector<Word> words = {
        {"北京", N, {}}, {"公园", N, {}}, {"晚", T, {T3}}, {"走过", V, {T3, T4}}, {"大学城", N, {}}};
    const struct {
        const char *what;
        bool breaks;
        std::vector<int> tones, levels;
    } rows[] = {
        {"break sections", true, {5, 5, 5, 5, 7, 7, 8, 5, 5, 5}, {0, 0, 2, 0, 2, 4, 0, 2, 0, 0}},
        {"merge rules only", false, {5, 5, 5, 5, 6, 7, 8, 5, 5, 5}, {0, 0, 2, 0, 2, 2, 0, 2, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        FlowRig rig(mergeSection(""), row.breaks);
        rig.run(words);
        EXPECT_EQ(rig.breaks(), row.levels);
        EXPECT_EQ(rig.tones(), row.tones);
    }
}

// The same sentence with a merge rule joining a time word to the verb after
// it: 晚走过 is one unit of three (code 3), so the boundary the tree wants
// lies inside it and is never a phrase break (nor a foot break); inside
// the unit 晚 meets 走 and becomes second.
TEST(ProsodyFlow, NoPhraseBreakInsideAMergedUnit)
{
    const std::vector<Word> words = {
        {"北京", N, {}}, {"公园", N, {}}, {"晚", T, {T3}}, {"走过", V, {T3, T4}}, {"大学城", N, {}}};
    FlowRig rig(mergeSection("pair score=300 rhythm=0 pos=right if 1.pos in \"t\" and 2.pos in \"v\"\n"), true);
    rig.run(words);
    const std::vector<int> rhythm = rig.rhythm(), levels = rig.breaks(), tones = rig.tones();
    ASSERT_EQ(rhythm.size(), 10u);
    EXPECT_EQ(std::vector<int>(rhythm.begin() + 4, rhythm.begin() + 7), (std::vector<int>{3, -1, -2}));
    EXPECT_LT(levels[5], 2);
    EXPECT_LT(levels[6], 2);
    EXPECT_EQ(tones[4], 6);
    EXPECT_EQ(tones[5], 7);
}

// ---- Opens that take the class's verdicts ----

// 为 with two readings and two rules, 长 with two readings and one rule.
const char *const kPolyphones = "char 为 wei2:v wei4:p\n"
                                "char 长 chang2:a zhang3:v\n"
                                "key 为\n"
                                "150 wei2 if word prev 成\n"
                                "200 wei4 if word next 您\n"
                                "key 长\n"
                                "300 zhang3 if pos next n\n";

Bytes polySection()
{
    return compiled(&navi::irf::compilePolyphoneSource, kPolyphones);
}

Bytes breakTree()
{
    return compiled(&navi::irf::compileBreakTreeSource, kTree);
}

Bytes lengthCosts()
{
    return compiled(&navi::irf::compileLengthCostSource, kCosts);
}

// One open of a prosody section over a pack of the given sections: the
// answer, whether the module took the section, the status word and the
// bytes read from the pack while opening.
struct Opened {
    int32_t answer;
    bool held;
    int32_t status;
    uint64_t bytes;
};

uint64_t bytesRead(const MemoryPack &memory)
{
    uint64_t n = 0;
    for (const auto &r : memory.reads)
        n += r.second;
    return n;
}

Opened openPoly(const Bytes &section, int32_t checked)
{
    navi::speechtest::cn::StepRig rig(4096);
    navi::irf::PackWriter writer;
    writer.add(syId_PolyphonesMandarin, section);
    rig.openPack(writer.bytes());
    rig.memory.reads.clear();
    syCnPoly poly{};
    const int32_t answer = syCnPoly_OpenChecked(rig.env, &poly, rig.list, SY_CN_LANG_MANDARIN, checked);
    const Opened out{answer, poly.item != nullptr, rig.env->status, bytesRead(rig.memory)};
    syCnPoly_Close(rig.env, &poly);
    syRes_ClosePackList(rig.env, rig.list);
    return out;
}

Opened openBreaks(const Bytes &tree, int32_t checked)
{
    navi::speechtest::cn::StepRig rig(4096);
    navi::irf::PackWriter writer;
    writer.add(syId_ZhBreakTree, tree);
    writer.add(syId_ZhLengthCosts, lengthCosts());
    rig.openPack(writer.bytes());
    rig.memory.reads.clear();
    syCnBreak brk{};
    const int32_t answer = syCnBreak_InitChecked(rig.env, &brk, rig.list, checked);
    const Opened out{answer, brk.tree != nullptr, rig.env->status, bytesRead(rig.memory)};
    syCnBreak_Release(rig.env, &brk);
    syRes_ClosePackList(rig.env, rig.list);
    return out;
}

// A verdict skips the walk: fewer bytes read, the same section taken. A
// fault only the walk finds (a block's candidate counts past the limit, the
// root's feature past the features) is refused without a verdict (status
// kept) and passed over with one; a section too short for its header or
// for one node is refused either way.
TEST(CheckedOpen, AVerdictSkipsTheWalkButNotTheHeader)
{
    const Bytes poly = polySection();
    ASSERT_GT(poly.size(), SY_POLY_HEADER_BYTES);
    Bytes polyInner = poly;
    const uint32_t blocks = polyInner[SY_POLY_ONE_BLOCKS_OFFSET] | polyInner[SY_POLY_ONE_BLOCKS_OFFSET + 1] << 8;
    ASSERT_LT(blocks + 1u, polyInner.size());
    const uint32_t firstBlock = polyInner[blocks] | polyInner[blocks + 1] << 8;
    ASSERT_LT(firstBlock, polyInner.size());
    polyInner[firstBlock] = 0xFF;  // candidate counts 15 + 15
    const Bytes polyShort(poly.begin(), poly.begin() + SY_POLY_HEADER_BYTES + 1);

    const Bytes tree = breakTree();
    ASSERT_GE(tree.size(), SY_BREAK_NODE_BYTES);
    Bytes treeInner = tree;
    treeInner[1] = 0xFF;  // the root's feature
    const Bytes treeShort(tree.begin(), tree.begin() + SY_BREAK_NODE_BYTES - 1);

    const struct {
        const char *what;
        Opened (*open)(const Bytes &, int32_t);
        const Bytes &whole, &inner, &truncated;
    } sections[] = {
        {"polyphones", &openPoly, poly, polyInner, polyShort},
        {"break tree", &openBreaks, tree, treeInner, treeShort},
    };
    for (const auto &k : sections) {
        SCOPED_TRACE(k.what);
        const Opened walked = k.open(k.whole, 0), taken = k.open(k.whole, -1);
        EXPECT_EQ(walked.answer, -1);
        EXPECT_EQ(taken.answer, -1);
        EXPECT_TRUE(walked.held);
        EXPECT_TRUE(taken.held);
        EXPECT_LT(taken.bytes, walked.bytes);

        const Opened refused = k.open(k.inner, 0), passed = k.open(k.inner, -1);
        EXPECT_EQ(refused.answer, 0);
        EXPECT_FALSE(refused.held);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(passed.answer, -1);
        EXPECT_TRUE(passed.held);

        for (int32_t checked : {0, -1}) {
            SCOPED_TRACE(checked);
            const Opened shortOne = k.open(k.truncated, checked);
            EXPECT_EQ(shortOne.answer, 0);
            EXPECT_FALSE(shortOne.held);
            EXPECT_EQ(shortOne.status, 1);
        }
    }
}

// The class keeps the verdicts of its creation: an instance's open reads
// fewer bytes of the pack than one whose class has none, and speaks the same.
TEST(CheckedOpen, InstancesTakeTheClassVerdicts)
{
    using namespace navi::speechtest::cn;
    const std::vector<uint8_t> bytes =
        cnPack(fixtureLexicon(), {{&syId_PolyphonesMandarin, polySection()},
                                  {&syId_ZhBreakTree, breakTree()},
                                  {&syId_ZhLengthCosts, lengthCosts()}});
    uint64_t read[2] = {0, 0};
    std::string said[2];
    for (int forget = 0; forget < 2; ++forget) {
        SCOPED_TRACE(forget);
        CnRig rig;
        rig.open(bytes);
        EXPECT_NE(rig.klass()->prosodyChecked.poly[0], 0);
        EXPECT_EQ(rig.klass()->prosodyChecked.poly[1], 0);  // no Cantonese section
        EXPECT_NE(rig.klass()->prosodyChecked.brk, 0);
        if (forget != 0)
            rig.klass()->prosodyChecked = syCnProsodyChecked{};
        rig.pack.reads.clear();
        rig.start();
        read[forget] = bytesRead(rig.pack);
        EXPECT_NE(rig.inst()->pipe.poly.item, nullptr);
        EXPECT_NE(rig.inst()->pipe.brk.tree, nullptr);
        EXPECT_EQ(rig.feed(SY_CHUNK_CHINESE, "你好中国"), SY_FEED_TAKEN);
        rig.end();
        said[forget] = spoken();
        for (const auto &sentence : navi::fake::speechback::sentences())
            for (const syCnSylView &v : sentence.syllables)
                said[forget] += " " + std::to_string(v.initial) + "." + std::to_string(v.final_) + "." +
                                std::to_string(v.tone) + "/" + std::to_string(v.breakBefore) + "/" +
                                std::to_string(v.rhythm);
        rig.close();
    }
    EXPECT_LT(read[0], read[1]);
    EXPECT_EQ(said[0], said[1]);
    EXPECT_EQ(said[0].substr(0, std::string("你好中国").size()), "你好中国");
}

// ---- The engine over the data set's pack ----

// Speaker 3 over the data set's pack, UTF-8 texts with the markup read (the
// player's "[z1]" is a tag); the syllables of every sentence spoken.
class Engine : public navi::speechtest::cn::CnSpeaker {
public:
    bool open() { return CnSpeaker::open(true); }
    std::vector<syCnSylView> say(const std::string &text) { return syllables(text); }
};

std::string dump(const std::vector<syCnSylView> &v)
{
    std::string out;
    for (const syCnSylView &s : v)
        out += std::to_string(s.breakBefore) + "/" + std::to_string(s.rhythm) + " ";
    return out;
}

// Guidance texts and everyday ones, long enough for phrase breaks, with
// numbers, ordinals and measure words merging joins.
const char *const kTexts[] = {
    "前方500米右转",
    "随后150米进入匝道然后靠右行驶",
    "前方第二个路口左转进入辅路然后直行",
    "前方二十五点三公里有收费站请减速慢行",
    "您已偏离路线正在为您重新规划路线",
    "请在前方路口调头然后沿当前道路继续行驶三百五十米",
    "一万五千米后到达目的地",
};

TEST(ProsodyFlowEngine, BreaksNeverFallInsideAMergedUnit)
{
    Engine engine;
    ASSERT_TRUE(engine.open());
    bool merged = false;
    for (const char *text : kTexts) {
        SCOPED_TRACE(text);
        const std::vector<syCnSylView> v = engine.say(text);
        ASSERT_FALSE(v.empty());
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i].script != SY_CN_SCRIPT_CHINESE)
                continue;
            // Inside a unit (code -1, -2, ...): a close break at most.
            if (v[i].rhythm < 0) {
                EXPECT_LT(v[i].breakBefore, 2) << "syllable " << i << ": " << dump(v);
            }
            // A unit's feet: 1 to 4 syllables.
            if (v[i].rhythm > 0) {
                const int len = v[i].rhythm & 0xF;
                EXPECT_GE(len, 1);
                EXPECT_LE(len, 4);
                merged = merged || v[i].rhythm > 0x10;
            }
        }
    }
    // Merging ran: some unit carries a code of two feet (1 + 2, 2 + 1).
    EXPECT_TRUE(merged);
}

// The shipped merge rules on numbers, worked out from their scores: a
// numeral pairs with a numeral (310 + 5) before a measure word joins it
// (300 + 5), equal pairs join from the left, and a unit of two takes a
// third syllable without the bonus. 五百米 is 五百 then 米 (2 + 1: 35),
// 三百五十 and 一万五千 two pairs, 二点五 2 + 1 before 公里, 第二个 the
// triple's 1 + 2 (19), a road number's digits one pair.
TEST(ProsodyFlowEngine, NumbersGroupBeforeTheirMeasureWord)
{
    Engine engine;
    ASSERT_TRUE(engine.open());
    const struct {
        const char *text;
        std::vector<int> rhythm;  // Chinese syllables only
    } rows[] = {
        {"500米", {35, -1, -2}},
        {"三百五十", {2, -1, 2, -1}},
        {"一万五千", {2, -1, 2, -1}},
        {"二点五公里", {35, -1, -2, 2, -1}},
        {"第二个路口", {19, -1, -2, 2, -1}},
        {"进入G15", {2, -1, 2, -1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<int> rhythm;
        for (const syCnSylView &v : engine.say(row.text))
            if (v.script == SY_CN_SCRIPT_CHINESE)
                rhythm.push_back(v.rhythm);
        EXPECT_EQ(rhythm, row.rhythm);
    }
}

// With "[z1]" the text gives its prosody (and keeps giving it on that
// engine): neither merging nor the phrase breaks run, so past the
// sentence's opening every break stays 0 in these texts without marks or
// punctuation. The same texts on an engine that never saw the tag get the
// merge pass's foot breaks (2) on every text and a phrase break (4) on
// some.
TEST(ProsodyFlowEngine, GivenProsodySkipsMergingAndBreaks)
{
    Engine plain, given;
    ASSERT_TRUE(plain.open());
    ASSERT_TRUE(given.open());
    size_t phraseBreaks = 0;
    for (const char *text : kTexts) {
        SCOPED_TRACE(text);
        const std::vector<syCnSylView> p = plain.say(text);
        const std::vector<syCnSylView> g = given.say(std::string("[z1]") + text);
        ASSERT_EQ(p.size(), g.size());
        bool feet = false;
        for (size_t i = 1; i < g.size(); ++i) {
            EXPECT_EQ(g[i].breakBefore, 0) << "syllable " << i << ": " << dump(g);
            feet = feet || p[i].breakBefore == 2;
            phraseBreaks += p[i].breakBefore == 4 ? 1u : 0u;
        }
        EXPECT_TRUE(feet) << dump(p);
    }
    EXPECT_GT(phraseBreaks, 0u);
    // A mark of the given prosody still sets its break: ＃ a phrase break
    // (4) before 右转, ＊ a foot break (2) before 米; nothing else.
    const std::vector<syCnSylView> marked = given.say("[z1]前方五百＊米＃右转");
    std::vector<int> levels;
    for (size_t i = 1; i < marked.size(); ++i)
        levels.push_back(marked[i].breakBefore);
    EXPECT_EQ(levels, (std::vector<int>{0, 0, 0, 2, 4, 0})) << dump(marked);
}

}  // namespace
