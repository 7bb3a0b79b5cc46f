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
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_break.h"
#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_merge.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/proc_rig.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/breaksrc.h"
#include "tools/irf/container.h"
#include "tools/irf/mergesrc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using navi::speechtest::MemoryPack;

// Part-of-speech codes of the lexicon's letters.
constexpr uint8_t A = 1, N = 6, T = 11, V = 13;
constexpr uint8_t T1 = SY_CN_TONE_1, T3 = SY_CN_TONE_3, T4 = SY_CN_TONE_4;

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

struct Word {
    std::string chars;
    uint8_t pos;
    std::vector<uint8_t> tones;  // per syllable; empty: first tone
};

// A pack of the given prosody sections, a pipe over it (Mandarin, no
// lexicon), and a sentence whose run is built by hand, then put through
// the whole prosody step.
struct FlowRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(8192);
    syEnv *env = nullptr;
    MemoryPack memory;
    syResPack pack{};
    syResPackList *list = nullptr;
    syCnPipe pipe{};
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
        memory.bytes = writer.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        syResPackDesc desc = memory.desc();
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
        pipe.kind = SY_CN_LANG_MANDARIN;
        EXPECT_EQ(syCnMerge_Open(env, &pipe.merge, list), -1);
        EXPECT_EQ(syCnBreak_Init(env, &pipe.brk, list), -1);
        std::memset(utt.get(), 0, sizeof(syCnUtt));
        syCnUtt_ClearSentence(utt.get(), SY_CN_LANG_MANDARIN);
    }

    ~FlowRig()
    {
        syCnBreak_Release(env, &pipe.brk);
        syCnMerge_Close(env, &pipe.merge);
        syRes_ClosePackList(env, list);
    }

    // Each word a rhythm unit of its own, as the rhythm rules leave a run.
    void run(const std::vector<Word> &words)
    {
        syCnRun *r = &utt->run;
        uint32_t at = 0;
        for (const Word &w : words) {
            const Bytes b = gbk(w.chars);
            const uint32_t len = static_cast<uint32_t>(b.size() / 2);
            ASSERT_LE(2 * (at + len), SY_CN_RUN_BYTES);
            std::memcpy(r->text + 2 * at, b.data(), b.size());
            for (uint32_t k = 0; k < len; ++k) {
                syCnSlot &s = r->slots[at + k];
                s.syl.textOffset = static_cast<uint8_t>(2 * (at + k));
                s.syl.script = SY_CN_SCRIPT_CHINESE;
                s.syl.tone = k < w.tones.size() ? w.tones[k] : T1;
                s.syl.pos = w.pos;
                s.wordLen = static_cast<int8_t>(k == 0 ? static_cast<int>(len) : -static_cast<int>(k));
                s.rhythm = s.wordLen;
                s.stage = SY_CN_STAGE_SEGMENTED;
            }
            at += len;
        }
        r->slotCount = static_cast<uint8_t>(at);
        r->pending = static_cast<uint8_t>(2 * at);
        r->kindStart = r->pending;  // nothing left to read: the flush passes
        count = at;
        syCnProsody_Run(env, &pipe, r, utt.get(), 0, 0);
        EXPECT_TRUE(syEnv_Ok(env));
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

// ---- The engine over the data set's pack ----

// Speaker 3 over the data set's pack, UTF-8 texts with the markup read (the
// player's "[z1]" is a tag); the syllables of every sentence spoken.
class Engine {
public:
    Engine() : host_(navi::speechtest::readFileBytes(navi::speechtest::dataSetPackPath("XiaoYan"))) {}

    bool open()
    {
        if (host_.pack.bytes.empty() || host_.create() != SYTTS_OK)
            return false;
        syTTS_SetParam(host_.h, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8);
        syTTS_SetParam(host_.h, SYTTS_PARAM_LANGUAGE, SYTTS_LANGUAGE_CHINESE);
        syTTS_SetParam(host_.h, SYTTS_PARAM_TEXT_MARKUP, 1);
        return syTTS_SetParam(host_.h, SYTTS_PARAM_SPEAKER, 3) == SYTTS_OK;
    }

    std::vector<syCnSylView> say(const std::string &text)
    {
        navi::fake::reset();
        host_.blocks.clear();
        EXPECT_EQ(syTTS_SynthText(host_.h, text.data(), static_cast<int32_t>(text.size())), SYTTS_OK) << text;
        std::vector<syCnSylView> out;
        for (const auto &s : navi::fake::speechback::sentences())
            out.insert(out.end(), s.syllables.begin(), s.syllables.end());
        return out;
    }

private:
    navi::speechtest::ApiHost host_;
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
