// English phrase labelling.
//
// A fixture sentence built by hand, "turn right, after the station": its 22
// syllable and 14 phrase feature bytes against values counted by hand, then
// the labels the trees written from data/speech/en/labels.txt's rules give
// it, the edge cases (one word, break 3, secondary stress) and hostile
// model sections.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_label.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/englex/breakdata.h"
#include "tools/irf/container.h"
#include "tools/irf/dtree.h"

namespace {

using navi::speechtest::MemoryPack;
using Bytes = std::vector<uint8_t>;

std::string readSource(const char *name)
{
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/speech/en/" + name);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

Bytes encode(const navi::irf::TreeDesc &tree)
{
    std::string error;
    auto bytes = navi::irf::encodeDecisionTree(tree, navi::irf::DecisionTreeOptions{}, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(Bytes{});
}

// The two trees of the project's labels.txt.
struct Trees {
    Bytes syllable, phrase;
};

Trees projectTrees()
{
    std::string error;
    auto rules = navi::englex::parseLabelRules(readSource("labels.txt"), &error);
    EXPECT_TRUE(rules.has_value()) << error;
    const navi::englex::LabelRules r = rules.value_or(navi::englex::LabelRules{});
    return Trees{encode(navi::englex::syllableLabelTree(r)), encode(navi::englex::phraseLabelTree(r))};
}

// A tree whose root is the leaf of class cls, for features features.
Bytes leafTree(uint8_t cls, uint32_t features)
{
    navi::irf::TreeDesc t;
    t.featureCount = features;
    t.sizes.assign(features, 0);
    navi::irf::TreeNode leaf;
    leaf.cls = cls;
    t.nodes.push_back(leaf);
    return encode(t);
}

Bytes pack(const Trees &t)
{
    navi::irf::PackWriter w;
    w.add(syId_EnSyllableLabels, t.syllable);
    w.add(syId_EnPhraseLabels, t.phrase);
    return w.bytes();
}

struct Word {
    uint8_t tag;
    std::vector<uint8_t> stress;  // per syllable
    std::vector<uint8_t> vowel;   // per syllable
    std::vector<uint8_t> breaks;  // break after each syllable
};

// Words laid out from syllable 3 with three sentinels each side (stress
// 255); every syllable has a consonant (7) and its vowel.
void build(syEnUtt *utt, const std::vector<Word> &words)
{
    std::memset(utt, 0, sizeof(syEnUtt));
    int32_t s = 3;
    int32_t p = 2;
    utt->phones[0] = 0;
    utt->phones[1] = SY_EN_PHONE_START;
    for (int32_t i = 0; i < 3; ++i)
        utt->syllables[i].stress = SY_EN_STRESS_SENTINEL;
    utt->wordCount = static_cast<int32_t>(words.size());
    for (size_t w = 0; w < words.size(); ++w) {
        utt->words[w].tag = words[w].tag;
        utt->words[w].syllables = static_cast<uint8_t>(words[w].stress.size());
        utt->words[w].firstSyllable = static_cast<uint16_t>(s);
        for (size_t k = 0; k < words[w].stress.size(); ++k, ++s) {
            utt->syllables[s].stress = words[w].stress[k];
            utt->syllables[s].breakAfter = words[w].breaks[k];
            utt->syllables[s].firstPhone = static_cast<uint16_t>(p);
            utt->phones[p++] = 7;
            utt->phones[p++] = words[w].vowel[k];
        }
    }
    for (int32_t i = 0; i < 3; ++i) {
        utt->syllables[s + i].stress = SY_EN_STRESS_SENTINEL;
        utt->syllables[s + i].firstPhone = static_cast<uint16_t>(p);
    }
    utt->phones[p] = SY_EN_PHONE_END;
    utt->phones[p + 1] = 0;
    utt->phoneCount = p + 2;
    utt->syllableCount = s + 3;
}

// "turn right, after the station": syllables 3 .. 9; a comma after 4.
std::vector<Word> fixture()
{
    return {
        {SY_EN_TAG_VB, {1}, {41}, {2}},             // s3 turn
        {SY_EN_TAG_RB, {1}, {31}, {4}},             // s4 right,
        {SY_EN_TAG_IN, {10, 0}, {35, 39}, {0, 2}},  // s5 s6 after
        {SY_EN_TAG_DT, {0}, {39}, {2}},             // s7 the
        {SY_EN_TAG_NN, {10, 0}, {37, 39}, {0, 0}},  // s8 s9 station (edge)
    };
}

struct Rig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(1u << 13);
    MemoryPack memory;
    syResPack resPack{};
    syEnv *env = nullptr;
    syResPackList *list = nullptr;
    syEnLabel label{};
    std::unique_ptr<syEnUtt> utt = std::make_unique<syEnUtt>();

    explicit Rig(Bytes bytes)
    {
        memory.bytes = std::move(bytes);
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc desc = memory.desc();
        syRes_PackOpen(&resPack, &desc);
        list = syRes_OpenPackList(env, &resPack, 1);
        syEnLabel_Init(env, &label, list);
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;
    ~Rig()
    {
        syEnLabel_Release(env, &label);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }
    bool ok() const { return syEnv_Ok(env) != 0; }
    void run() { syEnLabel_Run(env, &label, utt.get()); }
    std::vector<int> syllableLabels() const
    {
        std::vector<int> out;
        for (int32_t s = 3; s < utt->syllableCount - 3; ++s)
            out.push_back(utt->syllables[s].syllableLabel);
        return out;
    }
    std::vector<int> phraseLabels() const
    {
        std::vector<int> out;
        for (int32_t s = 3; s < utt->syllableCount - 3; ++s)
            out.push_back(utt->syllables[s].phraseLabel);
        return out;
    }
};

using V = std::vector<int>;

V bytes(const uint8_t *b, size_t n)
{
    return V(b, b + n);
}

TEST(EnLabelFeatures, SyllableBytesOfTheFixtureSentence)
{
    auto utt = std::make_unique<syEnUtt>();
    build(utt.get(), fixture());
    uint8_t f[SY_EN_LABEL_SYLLABLE_FEATURES];
    // s5, "af-" of "after": IN (6, group 1); the words before are RB (19)
    // and VB (26), the one after DT (3); primary stress maps to 1; break 4
    // before, 0 after; 4 syllables to the edge after s9; no word or phrase
    // boundary since s4 (0, 0), 2 syllables since the edge after s2; a word
    // of 2; phrase s5..s9 of 5 syllables and 3 words; vowel 35; no
    // one-syllable stress before, s5 stressed (1), s5 and s8 to the end (2);
    // neighbours stress 1 and 0 both map to 0.
    ASSERT_EQ(syEnLabel_SyllableFeatures(utt.get(), 5, f), 1);
    EXPECT_EQ(bytes(f, 22), (V{6, 1, 19, 26, 6, 3, 1, 4, 0, 4, 0, 0, 2, 2, 5, 3, 35, 0, 1, 2, 0, 0}));
    // s3, "turn": VB (26, group 3), nothing before (255, 255), RB after;
    // one-syllable stress maps to 0; the edge (10) before, 2 after; 6 to the
    // edge; phrase s3..s4 (2 syllables, 2 words); vowel 41; one one-syllable
    // stress so far; the sentinel before stays 255.
    ASSERT_EQ(syEnLabel_SyllableFeatures(utt.get(), 3, f), 1);
    EXPECT_EQ(bytes(f, 22), (V{26, 3, 255, 255, 26, 19, 0, 10, 2, 6, 0, 0, 0, 1, 2, 2, 41, 1, 0, 0, 255, 0}));
    // Outside the real syllables: refused.
    EXPECT_EQ(syEnLabel_SyllableFeatures(utt.get(), 2, f), 0);
    EXPECT_EQ(syEnLabel_SyllableFeatures(utt.get(), 10, f), 0);
}

TEST(EnLabelFeatures, PhraseBytesOfTheFixtureSentence)
{
    auto utt = std::make_unique<syEnUtt>();
    build(utt.get(), fixture());
    uint8_t f[SY_EN_LABEL_PHRASE_FEATURES];
    // d = 4 closes "turn right": 2 syllables, 2 words; the major phrase
    // s3..s9 holds 2 minor phrases, this the first; first word VB, d's word
    // RB, two one-syllable stresses. No phrase before (255 x 4); the next,
    // s5..s9, starts with IN, has 3 words and no one-syllable stress.
    ASSERT_EQ(syEnLabel_PhraseFeatures(utt.get(), 4, f), 1);
    EXPECT_EQ(bytes(f, 14), (V{2, 2, 2, 1, 26, 19, 2, 255, 255, 255, 255, 6, 3, 0}));
    // d = 9 closes "after the station": 5 syllables, 3 words, second of 2;
    // IN first, NN last, none one-syllable; the phrase before: VB .. RB, 2
    // words, 2 one-syllable; none after (255 x 3).
    ASSERT_EQ(syEnLabel_PhraseFeatures(utt.get(), 9, f), 1);
    EXPECT_EQ(bytes(f, 14), (V{5, 3, 2, 2, 6, 11, 0, 26, 19, 2, 2, 255, 255, 255}));
    // A previous phrase of one syllable counts as none.
    utt->syllables[3].breakAfter = 4;  // "turn," "right,"
    ASSERT_EQ(syEnLabel_PhraseFeatures(utt.get(), 9, f), 1);
    EXPECT_EQ(bytes(f, 14), (V{5, 3, 3, 3, 6, 11, 0, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(EnLabelRun, TheProjectTreesLabelAccentsAndTheSentenceEnd)
{
    Rig rig(pack(projectTrees()));
    ASSERT_TRUE(rig.ok());
    build(rig.utt.get(), fixture());
    rig.run();
    ASSERT_TRUE(rig.ok());
    // Content words: turn (VB, one syllable), right (RB, one syllable),
    // sta- (NN, primary); "after" and "the" are function words.
    EXPECT_EQ(rig.syllableLabels(), (V{1, 1, 0, 0, 0, 1, 0}));
    // Breaks below 4 get 255; the comma closes a minor phrase (0), the
    // sentence end the major one (1).
    EXPECT_EQ(rig.phraseLabels(), (V{255, 0, 255, 255, 255, 255, 1}));
}

TEST(EnLabelRun, EdgeCases)
{
    Rig rig(pack(projectTrees()));
    ASSERT_TRUE(rig.ok());
    // One word: its syllables labelled, a phrase label on the last only.
    build(rig.utt.get(), {{SY_EN_TAG_NN, {10, 0}, {37, 39}, {0, 0}}});
    rig.run();
    EXPECT_EQ(rig.syllableLabels(), (V{1, 0}));
    EXPECT_EQ(rig.phraseLabels(), (V{255, 1}));
    // Break 3 after "right": no phrase ends there.
    auto words = fixture();
    words[1].breaks[0] = 3;
    build(rig.utt.get(), words);
    rig.run();
    EXPECT_EQ(rig.phraseLabels(), (V{255, 255, 255, 255, 255, 255, 1}));
    EXPECT_TRUE(rig.ok());
}

TEST(EnLabelRun, LightAndSecondaryStressEndAtZero)
{
    // A syllable tree that says 1 everywhere: only stress 0 and 9 are reset.
    Rig rig(pack(Trees{leafTree(1, 22), leafTree(0, 14)}));
    ASSERT_TRUE(rig.ok());
    build(rig.utt.get(), {{SY_EN_TAG_NN, {9, 0, 10, 1}, {37, 39, 41, 42}, {0, 0, 0, 0}}});
    rig.run();
    EXPECT_EQ(rig.syllableLabels(), (V{0, 0, 1, 1}));
    EXPECT_EQ(rig.phraseLabels(), (V{255, 255, 255, 0}));
}

void putU32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(EnLabelHostile, BrokenModelsGiveStatusZero)
{
    const Trees good = projectTrees();
    struct Row {
        const char *name;
        Trees t;
    };
    std::vector<Row> rows;
    {
        Trees t = good;
        putU32(t.syllable, 4, 33);
        rows.push_back({"33 features (syllable)", t});
    }
    {
        Trees t = good;
        putU32(t.phrase, 4, 33);
        rows.push_back({"33 features (phrase)", t});
    }
    {
        Trees t = good;
        t.phrase.resize(20);  // feature sizes cut short
        rows.push_back({"header cut short", t});
    }
    for (const Row &row : rows) {
        Rig rig(pack(row.t));
        EXPECT_FALSE(rig.ok()) << row.name;
        build(rig.utt.get(), fixture());
        rig.run();
        EXPECT_EQ(rig.syllableLabels(), (V{0, 0, 0, 0, 0, 0, 0})) << row.name;
    }
    // A tree cut inside its nodes: the walk fails at the first read past the
    // end, the run stops there.
    {
        Trees t = good;
        t.syllable.resize(8 + 4 * 22 + 2);
        Rig rig(pack(t));
        ASSERT_TRUE(rig.ok());
        build(rig.utt.get(), fixture());
        rig.run();
        EXPECT_FALSE(rig.ok());
    }
}

}  // namespace
