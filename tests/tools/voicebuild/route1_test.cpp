// The espeak-ng route of the voice builder: candidate pairs, the capture of
// the engine's own units and context answers (checked against the question
// routine asked directly while the sentence is live, and against the
// syllable table's own codes), and a tiny end-to-end build whose collections
// the engine opens and speaks from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_questions.h"
#include "tools/irf/manifest.h"
#include "tools/voicebuild/capture.h"
#include "tools/voicebuild/corpus.h"
#include "tools/voicebuild/leaves.h"
#include "tools/voicebuild/route1.h"

namespace {

namespace fs = std::filesystem;
using namespace navi::voicebuild;

#ifdef VOICEBUILD_ALIGN_EXE
constexpr const char *kAlignExe = VOICEBUILD_ALIGN_EXE;
#else
constexpr const char *kAlignExe = nullptr;
#endif

std::string manifestPath() { return std::string(NAVI_SPEECH_BUILD) + "/XiaoYan.manifest"; }

// The initial and final codes of a syllable from the syllable table.
std::pair<uint8_t, uint8_t> phones(const char *form)
{
    const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
    EXPECT_NE(row, SY_CN_NONE) << form;
    uint8_t i = 0, f = 0;
    sySyl_DecodeMandarin(static_cast<uint16_t>((row + 1u) << 4 | 1u), &i, &f, nullptr);
    return {i, f};
}

std::vector<uint8_t> nonPause(const CapturedSentence &s)
{
    std::vector<uint8_t> out;
    for (const CapturedUnit &u : s.units)
        if (u.code != 243)
            out.push_back(u.code);
    return out;
}

// ---- Candidate pairs ----

TEST(VoiceRoute1Pairs, EveryChineseQuestionIdHasValues)
{
    const std::vector<QuestionPair> pairs = chineseCandidatePairs();
    std::map<uint8_t, std::set<uint8_t>> values;
    for (const QuestionPair &p : pairs)
        values[p.question].insert(p.value);
    // The Chinese routine answers ids 0..52 and 87; the others are English.
    for (uint32_t id = 0; id < SY_QUESTION_COUNT; ++id) {
        const bool chinese = id <= 52 || id == 87;
        EXPECT_EQ(values.count(static_cast<uint8_t>(id)) != 0, chinese) << id;
    }
    // Values each kind must reach, from the tables' own ranges.
    for (uint8_t id : {2, 3, 4}) {
        for (uint32_t code = 1; code <= 80; ++code)
            EXPECT_TRUE(values[id].count(static_cast<uint8_t>(code))) << int(id) << " " << code;
        EXPECT_TRUE(values[id].count(243));
        EXPECT_TRUE(values[id].count(244));
    }
    for (uint8_t id : {5, 6, 7})
        for (uint32_t set = 246; set <= 255; ++set)
            EXPECT_TRUE(values[id].count(static_cast<uint8_t>(set))) << int(id) << " " << set;
    for (uint8_t id = 8; id <= 12; ++id)
        for (uint8_t tone = 5; tone <= 14; ++tone)
            EXPECT_TRUE(values[id].count(tone)) << int(id) << " " << int(tone);
    for (uint8_t id : {13, 14, 15, 47, 48})
        EXPECT_EQ(values[id].size(), SY_TONE_SETS) << int(id);
    // Tone pair 3-3 (codes 7, 7) and 4-2 written first tone low.
    EXPECT_TRUE(values[16].count(0x77));
    EXPECT_TRUE(values[16].count(0x68));
    for (uint8_t id : {37, 38, 39, 40})
        EXPECT_EQ(values[id], (std::set<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << int(id);
    // No pair twice.
    std::set<std::pair<uint8_t, uint8_t>> seen;
    for (const QuestionPair &p : pairs)
        EXPECT_TRUE(seen.insert({p.question, p.value}).second) << int(p.question) << " " << int(p.value);
}

// ---- Corpus ----

TEST(VoiceRoute1Corpus, CarriersTagEverySyllableInEachTone)
{
    const uint32_t ma = sySyl_FindMandarin("ma", 2);
    EXPECT_NE(syllableCarrier(ma, 3).find("［＝ma3］"), std::string::npos);
    EXPECT_EQ(syllableCarrier(ma, 0), "");
    EXPECT_EQ(syllableCarrier(ma, 6), "");
    EXPECT_EQ(syllableCarrier(SY_CN_MANDARIN_ROWS, 1), "");
    // Rows 0..420 written in plain letters, five tones each ("ê" left out).
    const std::vector<std::string> texts = syllableTexts();
    EXPECT_EQ(texts.size(), 420u * 5u);

    CorpusOptions o;
    o.maxSentences = 9;
    std::vector<std::string> corpus;
    std::string error;
    ASSERT_TRUE(buildCorpus(o, &corpus, &error)) << error;
    ASSERT_EQ(corpus.size(), 9u);
    for (const std::string &t : corpus)
        EXPECT_EQ(t.rfind(kPromptLead, 0), 0u) << t;
    // The kinds in turn: prompt, number, syllable.
    EXPECT_EQ(corpus[0], kPromptLead + promptTexts()[0]);
    EXPECT_EQ(corpus[1], kPromptLead + numberTexts()[0]);
    EXPECT_EQ(corpus[2], kPromptLead + syllableTexts()[0]);
    o.promptFile = "/nonexistent/prompts.txt";
    EXPECT_FALSE(buildCorpus(o, &corpus, &error));
}

// ---- Capture ----

class VoiceRoute1Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(manifestPath()))
            GTEST_SKIP() << "the data set's manifest is not built: " << manifestPath();
    }
};

TEST_F(VoiceRoute1Capture, UnitsAndAnswersMatchTheQuestionRoutine)
{
    CaptureOptions o;
    o.manifest = manifestPath();
    // While each sentence is live: a sample of pairs asked directly.
    struct Direct {
        size_t context;
        size_t pair;
        bool yes;
    };
    std::vector<Direct> direct;
    const std::vector<QuestionPair> pairs = chineseCandidatePairs();
    o.sentenceHook = [&](const void *raw, const CapturedSentence &s) {
        const auto *a = static_cast<const syBackAccess *>(raw);
        // Units are the access table's spoken units in order: find each by
        // walking the table again.
        std::vector<uint32_t> index;
        for (uint32_t i = a->firstUnit(a->utt); i <= a->endUnit(a->utt); ++i) {
            const uint32_t c = a->unitCode(a->utt, i);
            if (c >= 1 && c <= 243)
                index.push_back(i);
        }
        ASSERT_EQ(index.size(), s.units.size());
        for (size_t k = 0; k < s.units.size(); ++k)
            for (size_t p = k % 7; p < pairs.size(); p += 7) {
                syQuery q{};
                q.utt = a->utt;
                q.word = a->query;
                q.phone = static_cast<uint16_t>(index[k]);
                q.syl = static_cast<uint8_t>(a->unitSyllable(a->utt, index[k]));
                q.v = pairs[p].value;
                direct.push_back({s.units[k].context, p, a->askQuestion(a->utt, &q, pairs[p].question) != 0});
            }
    };
    std::string error;
    std::unique_ptr<Capture> c = Capture::open(o, &error);
    ASSERT_TRUE(c) << error;
    ASSERT_TRUE(c->speak("[z1]前方", &error)) << error;
    ASSERT_TRUE(c->speak("[z1]你好", &error)) << error;
    ASSERT_EQ(c->sentences().size(), 2u);
    // The bootstrap voice lets the Chinese class speak: model 1 units.
    EXPECT_GT(c->stats().unitsModel1, 0u);
    EXPECT_EQ(c->stats().unitsModel1, c->stats().unitsSpoken);

    // 前方 -> q ian f ang; 你好 -> n i h ao (codes from the syllable table).
    const auto qian = phones("qian"), fang = phones("fang"), ni = phones("ni"), hao = phones("hao");
    EXPECT_EQ(qian.first, 8);  // q
    EXPECT_EQ(fang.first, 13); // f
    EXPECT_EQ(nonPause(c->sentences()[0]), (std::vector<uint8_t>{qian.first, qian.second, fang.first, fang.second}));
    EXPECT_EQ(nonPause(c->sentences()[1]), (std::vector<uint8_t>{ni.first, ni.second, hao.first, hao.second}));
    const CapturedSentence &s0 = c->sentences()[0];
    ASSERT_EQ(s0.syllables.size(), 2u);
    EXPECT_EQ(s0.syllables[0].row, sySyl_FindMandarin("qian", 4));
    EXPECT_EQ(s0.syllables[1].row, sySyl_FindMandarin("fang", 4));
    EXPECT_EQ(s0.syllables[0].tone, 6);  // qian2
    EXPECT_EQ(s0.syllables[1].tone, 5);  // fang1
    EXPECT_EQ(alignerText(s0).substr(0, 11), "qian2 fang1");

    // Stored answers agree with the routine asked directly.
    ASSERT_FALSE(direct.empty());
    for (const Direct &d : direct)
        ASSERT_EQ(c->answer(d.context, d.pair), d.yes)
            << "context " << d.context << " pair " << int(pairs[d.pair].question) << "," << int(pairs[d.pair].value);

    // And with the unit codes themselves: question 3 (own code) is yes for
    // the unit's code only; question 2 (code before) for the previous one.
    const AnswerCache cache = c->answerCache();
    for (const CapturedSentence &s : c->sentences())
        for (size_t k = 0; k < s.units.size(); ++k)
            for (size_t p = 0; p < cache.pairCount(); ++p) {
                const QuestionPair &q = cache.pair(p);
                if (q.question == 3) {
                    EXPECT_EQ(cache.answer(p, s.units[k].context), q.value == s.units[k].code);
                }
                if (q.question == 2 && k > 0) {
                    EXPECT_EQ(cache.answer(p, s.units[k].context), q.value == s.units[k - 1].code);
                }
            }
}

TEST(VoiceRoute1Pack, VoiceGoesIntoTheSpeakersSubPack)
{
    std::string error;
    std::vector<uint8_t> pack;
    EXPECT_FALSE(packWithVoice("/nonexistent.manifest", 3, bootstrapVoice(), &pack, &error));
    EXPECT_FALSE(error.empty());
    // A manifest of its own: one voice block with a section to be replaced.
    char dir[] = "/tmp/route1-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string m = std::string(dir) + "/p.manifest";
    const VoiceSections v = bootstrapVoice();
    ASSERT_TRUE(navi::irf::writeFileBytes(std::string(dir) + "/old.bin", {1, 2, 3}, &error));
    ASSERT_TRUE(navi::irf::writeFileBytes(m, [] {
        const std::string t = "pack second=0\nvoice speaker-3\n  section voice-pitch file=old.bin\nend\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }(), &error));
    ASSERT_TRUE(packWithVoice(m, 3, v, &pack, &error)) << error;
    // The three collections are in the pack, the old section is not.
    auto contains = [&pack](const std::vector<uint8_t> &bytes) {
        return std::search(pack.begin(), pack.end(), bytes.begin(), bytes.end()) != pack.end();
    };
    EXPECT_TRUE(contains(v.duration));
    EXPECT_TRUE(contains(v.pitch));
    EXPECT_TRUE(contains(v.spectrum));
    VoiceSections empty;
    EXPECT_FALSE(packWithVoice(m, 3, empty, &pack, &error));
    fs::remove_all(dir);
}

// ---- Matching ----

// A captured sentence of unit codes (243 a pause); syllable per unit.
CapturedSentence sentenceOf(const std::vector<uint8_t> &codes, const std::vector<int> &syllables)
{
    CapturedSentence s;
    for (size_t i = 0; i < codes.size(); ++i)
        s.units.push_back({codes[i], syllables[i], i});
    return s;
}

// Analysed units of the given codes, unit i spanning frames [10 i, 10 i + 10).
std::vector<UnitFrames> analysedOf(const std::vector<uint8_t> &codes)
{
    std::vector<UnitFrames> out;
    for (size_t i = 0; i < codes.size(); ++i) {
        UnitFrames u;
        u.unit = codes[i];
        u.firstFrame = static_cast<int>(10 * i);
        u.endFrame = u.firstFrame + 10;
        for (int s = 0; s <= kStates; ++s)
            u.states[static_cast<size_t>(s)] = u.firstFrame + 2 * s;
        out.push_back(u);
    }
    return out;
}

TEST(VoiceRoute1Match, PausesAndOrder)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> ours, theirs;
        bool ok;
        std::vector<int> firstFrames;  // per unit of ours, -1 for no frames
        size_t pausesWithout;
    };
    const std::vector<Case> cases = {
        {"same", {8, 41, 13, 33}, {8, 41, 13, 33}, true, {0, 10, 20, 30}, 0},
        {"their silences left out", {8, 41}, {243, 8, 41, 243}, true, {10, 20}, 0},
        {"pause in the same gap", {8, 41, 243, 13, 33}, {8, 41, 243, 13, 33}, true, {0, 10, 20, 30, 40}, 0},
        {"their first pause of the gap", {8, 41, 243, 13}, {8, 41, 243, 243, 13}, true, {0, 10, 20, 40}, 0},
        {"our pause without theirs", {8, 41, 243, 13}, {8, 41, 13}, true, {0, 10, -1, 20}, 1},
        {"their pause in another gap", {8, 243, 41}, {8, 41, 243}, true, {0, -1, 10}, 1},
        {"a different unit", {8, 41}, {8, 42}, false, {}, 0},
        {"one unit more of theirs", {8, 41}, {8, 41, 13}, false, {}, 0},
        {"one unit more of ours", {8, 41, 13}, {8, 41}, false, {}, 0},
    };
    for (const Case &c : cases) {
        std::vector<int> syl(c.ours.size(), 0);
        std::vector<MatchedUnit> m;
        size_t without = 0;
        ASSERT_EQ(matchUnits(sentenceOf(c.ours, syl), analysedOf(c.theirs), &m, &without), c.ok) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(without, c.pausesWithout) << c.name;
        ASSERT_EQ(m.size(), c.ours.size()) << c.name;
        for (size_t i = 0; i < m.size(); ++i) {
            if (c.firstFrames[i] < 0) {
                EXPECT_EQ(m[i].endFrame, m[i].firstFrame) << c.name << " " << i;
            } else {
                EXPECT_EQ(m[i].firstFrame, c.firstFrames[i]) << c.name << " " << i;
                EXPECT_EQ(m[i].endFrame, c.firstFrames[i] + 10) << c.name << " " << i;
                EXPECT_EQ(m[i].states[1], c.firstFrames[i] + 2) << c.name << " " << i;
            }
        }
    }
}

TEST(VoiceRoute1Match, AlignerTextMarksOurPauses)
{
    // qian2 fang1 | ni3 hao3 with a pause after fang (syllable 1) and one at
    // the very end, which needs no comma.
    CapturedSentence s = sentenceOf({8, 41, 13, 33, 243, 20, 26, 18, 33, 243}, {0, 0, 1, 1, 1, 2, 2, 3, 3, 3});
    const char *forms[] = {"qian", "fang", "ni", "hao"};
    const uint8_t tones[] = {6, 5, 7, 7};
    for (int i = 0; i < 4; ++i) {
        CapturedSyllable cs;
        cs.row = sySyl_FindMandarin(forms[i], static_cast<uint32_t>(std::strlen(forms[i])));
        cs.tone = tones[i];
        s.syllables.push_back(cs);
    }
    EXPECT_EQ(alignerText(s), "qian2 fang1, ni3 hao3");
    // The neutral tone and an alternative set read as digits 5 and 3.
    s.syllables[1].tone = 9;
    s.syllables[3].tone = 12;
    EXPECT_EQ(alignerText(s), "qian2 fang5, ni3 hao3");
}

// ---- The edges ----

// Guarded, a tree sends the edge units to the edge record and every other
// unit where it went before (a table of units, answered as the Chinese
// question routine answers: set 252 holds 244 only, code questions the
// unit's own code).
TEST(VoiceRoute1Edges, GuardSendsEdgesToTheirLeafAndTheRestAsBefore)
{
    navi::irf::VoiceTree tree = navi::irf::chainTree({{3, 243}, {6, 246}}, {{1}, {2}, {3}});
    const navi::irf::VoiceTree before = tree;
    guardEdges(&tree, {9});
    ASSERT_EQ(tree.records.size(), 4u);
    EXPECT_EQ(tree.records[3], std::vector<uint8_t>{9});
    auto answer = [](uint32_t unit) {
        return [unit](uint8_t q, uint8_t v) {
            if (q == 3)
                return unit == v;
            if (q == 6)
                return v == 252 ? unit == 244 : (v == 246 && unit >= 22 && unit <= 80);
            return false;
        };
    };
    const struct {
        uint32_t unit;
        int64_t leaf;  // -1: where it went before
    } cases[] = {{244, 3}, {252, 3}, {253, 3}, {243, -1}, {30, -1}, {5, -1}};
    for (const auto &c : cases) {
        const int64_t expected = c.leaf >= 0 ? c.leaf : walkTree(before, answer(c.unit));
        EXPECT_EQ(walkTree(tree, answer(c.unit)), expected) << c.unit;
    }
    // The encoder takes the guarded tree (every jump forward).
    std::string error;
    EXPECT_TRUE(navi::irf::encodeVoiceTree(tree, false, &error).has_value()) << error;
}

// Above the guarded tree, a sentence's first edge goes to its own record:
// a span's start (code 252) always; a unit of the silence set after a unit
// answering one of the questions before it; every other unit where it went.
// Answered as the question routines answer: set 252 holds 244 only, set 253
// 243 and 244, code questions at p - 1 (id 2) and p (id 3) the units' own
// codes, set questions at p - 1 (id 5) and p (id 6).
TEST(VoiceRoute1Edges, TheSentencesFirstEdgeHasARecordOfItsOwn)
{
    navi::irf::VoiceTree tree = navi::irf::chainTree({{3, 243}, {6, 246}}, {{1}, {2}, {3}});
    const navi::irf::VoiceTree before = tree;
    guardEdges(&tree, {9});
    const navi::irf::VoiceTree guarded = tree;
    guardSentenceStart(&tree, {7}, 253, {{2, 0}, {5, 252}});
    ASSERT_EQ(tree.records.size(), 5u);
    EXPECT_EQ(tree.records[4], std::vector<uint8_t>{7});
    const auto inSet = [](uint8_t set, uint32_t unit) {
        return set == 252 ? unit == 244 : set == 253 ? unit == 243 || unit == 244
                                                     : set == 246 && unit >= 22 && unit <= 80;
    };
    const auto answer = [&](uint32_t previous, uint32_t unit) {
        return [=](uint8_t q, uint8_t v) {
            switch (q) {
            case 2:
                return previous == v;
            case 3:
                return unit == v;
            case 5:
                return inSet(v, previous);
            case 6:
                return inSet(v, unit);
            default:
                return false;
            }
        };
    };
    const struct {
        uint32_t previous, unit;
        int64_t leaf;  // -1: where the guarded tree sent it
    } cases[] = {
        {0, 243, 4},    // an English sentence's first edge, read as a pause
        {244, 244, 4},  // a Chinese sentence's first edge
        {244, 243, 4},  // a pause right after an edge
        {30, 252, 4},   // a span's start, whatever comes before
        {30, 243, 3},   // an English sentence's last edge
        {30, 244, 3},   // a Chinese sentence's last edge
        {30, 253, 3},   // a span's end
        {0, 30, -1},    {244, 5, -1}, {30, 30, -1},
    };
    for (const auto &c : cases) {
        const int64_t expected = c.leaf >= 0 ? c.leaf : walkTree(guarded, answer(c.previous, c.unit));
        EXPECT_EQ(walkTree(tree, answer(c.previous, c.unit)), expected) << c.previous << " " << c.unit;
    }
    // Units outside the silence set still go where the unguarded tree sent
    // them.
    EXPECT_EQ(walkTree(tree, answer(0, 30)), walkTree(before, answer(0, 30)));
    std::string error;
    EXPECT_TRUE(navi::irf::encodeVoiceTree(tree, false, &error).has_value()) << error;
}

// A spectrum tree grown to the trainer's leaf budget keeps every record's
// offset within 16 bits once both guards have added their records; one leaf
// more than the budget would not.
TEST(VoiceRoute1Edges, ATreeAtItsLeafBudgetStillEncodesWithItsGuards)
{
    const size_t recordBytes = SY_WAVE_STREAMS * SY_WAVE_STREAM_RECORD;  // as the trainer writes them
    const size_t budget = maxLeafRecords(recordBytes, false) - kEdgeRecords;
    for (const size_t leaves : {budget, budget + 1}) {
        std::vector<std::vector<uint8_t>> records(leaves, std::vector<uint8_t>(recordBytes, 1));
        std::vector<std::pair<uint8_t, uint8_t>> questions;
        for (size_t i = 0; i + 1 < leaves; ++i)
            questions.emplace_back(3, static_cast<uint8_t>(1 + i % 200));
        navi::irf::VoiceTree tree = navi::irf::chainTree(questions, records);
        guardEdges(&tree, std::vector<uint8_t>(recordBytes, 2));
        guardSentenceStart(&tree, std::vector<uint8_t>(recordBytes, 3), 253, {{2, 0}});
        std::string error;
        EXPECT_EQ(navi::irf::encodeVoiceTree(tree, false, &error).has_value(), leaves == budget)
            << leaves << " leaves: " << error;
    }
}

// ---- End to end ----

// A spectrum leaf whose lowest pair of frequencies lies 10 Hz apart around
// 300 Hz (a resonance a few Hz wide): widened, the pair opens round the same
// place, the frequencies above barely move, and the gain stream, the
// differences and every variance stay as they were.
TEST(VoiceRoute1Leaves, WideningOpensTheNarrowLowPairOnly)
{
    constexpr double kUnitsPerHz = 32768.0 / 8000.0;
    LeafStats leaf;
    leaf.mean.assign(kSpectrumStreams * kWindows, 0.0);
    leaf.variance.assign(kSpectrumStreams * kWindows, 0.0);
    for (size_t d = 0; d < leaf.mean.size(); ++d) {
        leaf.mean[d] = 7.0 + static_cast<double>(d);  // differences and gain: any values
        leaf.variance[d] = 100.0 + static_cast<double>(d);
    }
    auto lsfAt = [](int i) { return static_cast<size_t>(i + 1) * kWindows + kStatic; };
    leaf.mean[lsfAt(0)] = 295.0 * kUnitsPerHz;
    leaf.mean[lsfAt(1)] = 305.0 * kUnitsPerHz;
    for (int i = 2; i < kLpcOrder; ++i)
        leaf.mean[lsfAt(i)] = (400.0 + 320.0 * (i - 1)) * kUnitsPerHz;
    const LeafStats before = leaf;

    ASSERT_TRUE(widenLeafResonances(&leaf, 1000.0, 80.0));
    const double low = leaf.mean[lsfAt(0)] / kUnitsPerHz, high = leaf.mean[lsfAt(1)] / kUnitsPerHz;
    EXPECT_LT(low, 295.0);
    EXPECT_GT(high, 305.0);
    EXPECT_GT(high - low, 30.0);
    for (int i = 1; i < kLpcOrder; ++i)
        EXPECT_GT(leaf.mean[lsfAt(i)], leaf.mean[lsfAt(i - 1)]) << i;
    for (int i = 4; i < kLpcOrder; ++i)
        EXPECT_NEAR(leaf.mean[lsfAt(i)], before.mean[lsfAt(i)], 40.0 * kUnitsPerHz) << i;
    for (size_t d = 0; d < leaf.mean.size(); ++d) {
        EXPECT_EQ(leaf.variance[d], before.variance[d]) << d;
        if (d % kWindows != kStatic || d < kWindows) {
            EXPECT_EQ(leaf.mean[d], before.mean[d]) << d;
        }
    }

    // No floor, a leaf already wide, a leaf without frequencies: unchanged.
    LeafStats same = before;
    EXPECT_FALSE(widenLeafResonances(&same, 1000.0, 0.0));
    EXPECT_EQ(same.mean, before.mean);
    same = leaf;
    EXPECT_FALSE(widenLeafResonances(&same, 1000.0, 80.0));
    EXPECT_EQ(same.mean, leaf.mean);
    LeafStats empty;
    EXPECT_FALSE(widenLeafResonances(&empty, 1000.0, 80.0));
}

TEST_F(VoiceRoute1Capture, TinyBuildWritesCollectionsTheEngineSpeaks)
{
    if (kAlignExe == nullptr)
        GTEST_SKIP() << "voicebuild-align is not built (no espeak-ng)";
    char dir[] = "/tmp/route1-build-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Route1Options o;
    o.outDir = dir;
    o.manifest = manifestPath();
    o.alignExe = kAlignExe;
    o.corpus.maxSentences = 12;
    o.threads = 3;
    o.unitDuration.minOccupancy = 3;
    o.stateDuration.minOccupancy = 3;
    size_t walked = 0, walkFailures = 0;
    std::vector<navi::irf::VoiceTree> kept;
    o.inspect = [&](const Capture &c, const std::vector<CapturedSentence> &sentences,
                    const std::vector<const navi::irf::VoiceTree *> &trees) {
        ASSERT_EQ(trees.size(), 12u);
        for (const navi::irf::VoiceTree *t : trees)
            kept.push_back(*t);
        std::map<std::pair<uint8_t, uint8_t>, size_t> index;
        for (size_t p = 0; p < c.pairs().size(); ++p)
            index[{c.pairs()[p].question, c.pairs()[p].value}] = p;
        for (const CapturedSentence &s : sentences)
            for (const CapturedUnit &u : s.units)
                for (const navi::irf::VoiceTree *t : trees) {
                    const int64_t leaf = walkTree(*t, [&](uint8_t q, uint8_t v) {
                        const auto it = index.find({q, v});
                        return it != index.end() && c.answer(u.context, it->second);
                    });
                    ++walked;
                    if (leaf < 0 || static_cast<size_t>(leaf) >= t->records.size())
                        ++walkFailures;
                }
    };
    Route1Report r;
    std::string error;
    ASSERT_TRUE(buildEspeakVoice(o, &r, &error)) << error;
    EXPECT_EQ(r.texts, 12u);
    EXPECT_GE(r.sentences, 12u);
    EXPECT_GT(r.used, 0u);
    EXPECT_EQ(r.used + r.alignFailed + r.mismatched, r.sentences);
    EXPECT_GT(r.units, 0u);
    EXPECT_GT(r.frames, r.units);
    EXPECT_GT(r.medianF0, 60.0);
    EXPECT_LT(r.medianF0, 400.0);
    // The voice speaks an octave above the analysed speech.
    EXPECT_EQ(r.meanPitch, static_cast<uint32_t>(std::lround(r.medianF0 * 2.0)));
    EXPECT_GE(r.unitDurationLeaves, 1u);
    EXPECT_GT(walked, 0u);
    EXPECT_EQ(walkFailures, 0u);

    // The collections open in the engine (it refuses Chinese without model
    // 1 at 16,000 Hz) and every text of the corpus speaks through its trees.
    VoiceSections v;
    auto read = [&](const char *name) {
        auto b = navi::irf::readFileBytes(std::string(dir) + "/" + name);
        EXPECT_TRUE(b.has_value()) << name;
        return b.value_or(std::vector<uint8_t>{});
    };
    v.duration = read("voice_duration.bin");
    v.pitch = read("voice_pitch.bin");
    v.spectrum = read("voice_spectrum.bin");
    CaptureOptions co;
    co.manifest = manifestPath();
    co.voice = v;
    // The edge units the engine speaks reach, through the question routine
    // asked live, the trees' edge records: short, unvoiced, silent.
    ASSERT_EQ(kept.size(), 12u);
    size_t edgesWalked = 0;
    co.sentenceHook = [&](const void *raw, const CapturedSentence &) {
        const auto *a = static_cast<const syBackAccess *>(raw);
        for (uint32_t i = a->firstUnit(a->utt); i <= a->endUnit(a->utt); ++i) {
            if (a->unitCode(a->utt, i) != 244)
                continue;
            for (size_t k = 0; k < kept.size(); ++k) {
                const int64_t leaf = walkTree(kept[k], [&](uint8_t q, uint8_t value) {
                    syQuery query{};
                    query.utt = a->utt;
                    query.word = a->query;
                    query.phone = static_cast<uint16_t>(i);
                    query.syl = static_cast<uint8_t>(a->unitSyllable(a->utt, i));
                    query.v = value;
                    return a->askQuestion(a->utt, &query, q) != 0;
                });
                // The spectrum trees keep a record of their own for the
                // sentence's first edge, after the other edges' one.
                const bool spectrum = k >= 7;
                const bool starts = i == a->firstUnit(a->utt);
                const size_t record = kept[k].records.size() - (spectrum && !starts ? 2 : 1);
                ASSERT_EQ(leaf, static_cast<int64_t>(record)) << "tree " << k << ", unit " << i;
                const std::vector<uint8_t> &r = kept[k].records[record];
                const int32_t first = static_cast<int16_t>(r[0] | r[1] << 8);
                if (k == 0) {
                    EXPECT_LE(first, 5000) << "unit duration, 50 ms";
                } else if (k >= 2 && k < 7) {
                    EXPECT_EQ(first, 0) << "pitch tree " << k - 2 << ": voicing";
                } else if (spectrum && !starts) {
                    EXPECT_EQ(first, -32767) << "spectrum tree " << k - 7 << ": gain";
                } else if (spectrum) {
                    // -70 dBFS at the driver's volume: a gain of about 25.
                    EXPECT_NEAR(gainValue(first), 8.0 * 32768.0 * std::pow(10.0, -70.0 / 20.0) / 3.2767, 1.0)
                        << "spectrum tree " << k - 7 << ": gain";
                }
            }
            ++edgesWalked;
        }
    };
    std::unique_ptr<Capture> c = Capture::open(co, &error);
    ASSERT_TRUE(c) << error;
    std::vector<std::string> texts;
    ASSERT_TRUE(buildCorpus(o.corpus, &texts, &error));
    for (const std::string &t : texts)
        EXPECT_TRUE(c->speak(t, &error)) << error;
    EXPECT_GE(c->sentences().size(), texts.size());
    // The back end selected model 1 and spoke every captured unit with it.
    size_t captured = 0;
    for (const CapturedSentence &s : c->sentences())
        captured += s.units.size();
    EXPECT_GE(c->stats().unitsSpoken, captured);
    EXPECT_EQ(c->stats().unitsModel1, c->stats().unitsSpoken);
    EXPECT_GE(edgesWalked, texts.size());
    fs::remove_all(dir);
}

TEST(VoiceRoute1Build, RefusesWithoutTheAligner)
{
    Route1Options o;
    o.outDir = "/tmp";
    o.alignExe = "/nonexistent/voicebuild-align";
    Route1Report r;
    std::string error;
    EXPECT_FALSE(buildEspeakVoice(o, &r, &error));
    EXPECT_NE(error.find("voicebuild-align"), std::string::npos);
}

}  // namespace
