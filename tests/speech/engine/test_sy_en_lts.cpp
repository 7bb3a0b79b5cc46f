// English letter-to-sound and stress: the engine's conversion and stress
// prediction on toy trees written by the tree encoder into packs in memory
// (fall-backs, the feature window, class mapping, failures), the aligner and
// the grower of the training tools, the engine against the trainer's own walk
// on a trained model, and the held-out figures on the pronouncing dictionary
// when it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/englex/cmudict.h"
#include "tools/englex/lts_align.h"
#include "tools/englex/lts_train.h"
#include "tools/irf/container.h"
#include "tools/irf/dtree.h"
#include "tools/irf/treedesc.h"

namespace {

using navi::speechtest::MemoryPack;
using Phones = std::vector<uint8_t>;


std::string sizesText(const std::vector<uint32_t> &sizes)
{
    std::string s;
    for (size_t k = 0; k < sizes.size(); k++)
        s += (k ? "," : "") + std::to_string(sizes[k]);
    return s;
}

// A letter tree from its nodes' text ("(leaf 1)", "(in 4 (7) (leaf 1) (leaf 0))").
navi::irf::TreeDesc letterTree(const std::string &nodes)
{
    const std::string text = "tree features=12 sizes=" + sizesText(navi::englex::ltsLetterFeatureSizes()) +
                             " confidences=no\n" + nodes + "\n";
    std::string error;
    auto tree = navi::irf::parseTreeDesc(text, &error);
    EXPECT_TRUE(tree.has_value()) << error << "\n" << text;
    return tree.value_or(navi::irf::TreeDesc{});
}

navi::irf::TreeDesc stressTree(const std::string &nodes)
{
    const std::string text = "tree features=32 sizes=" + sizesText(navi::englex::ltsStressFeatureSizes()) +
                             " confidences=no\n" + nodes + "\n";
    std::string error;
    auto tree = navi::irf::parseTreeDesc(text, &error);
    EXPECT_TRUE(tree.has_value()) << error << "\n" << text;
    return tree.value_or(navi::irf::TreeDesc{});
}

std::vector<uint8_t> encode(const navi::irf::TreeDesc &tree)
{
    std::string error;
    auto bytes = navi::irf::encodeDecisionTree(tree, navi::irf::DecisionTreeOptions{}, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(std::vector<uint8_t>{});
}

// A pack with the given sections, an environment over a heap, and the module
// initialised from it.
struct LtsRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(16384);
    syEnv *env = nullptr;
    MemoryPack memory;
    syResPack pack{};
    syResPackList *list = nullptr;
    syEnLts module{};

    explicit LtsRig(const std::vector<std::pair<syResId, std::vector<uint8_t>>> &sections)
    {
        navi::irf::PackWriter writer;
        for (const auto &[id, bytes] : sections)
            writer.add(id, bytes);
        memory.bytes = writer.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        syResPackDesc desc = memory.desc();
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
        syEnLts_Init(env, &module, list);
    }

    ~LtsRig()
    {
        syEnLts_Release(env, &module);
        syRes_ClosePackList(env, list);
    }

    Phones convert(const std::string &word)
    {
        Phones out(SY_EN_LTS_ROOM(word.size()) + 1, 0xEE);
        const uint32_t n = syEnLts_Convert(env, &module, out.data(), word.data(), static_cast<uint32_t>(word.size()));
        EXPECT_EQ(out[SY_EN_LTS_ROOM(word.size())], 0xEE) << "wrote past the room the header names";
        out.resize(n);
        return out;
    }

    // Stress codes of an utterance word; its syllables start at the given
    // phone indexes plus offset (as in the utterance record).
    std::vector<uint8_t> stressEnglish(const Phones &phones, const std::vector<uint16_t> &firsts, uint16_t offset = 0)
    {
        std::vector<syEnSyllable> syl(firsts.size());
        for (size_t k = 0; k < firsts.size(); k++) {
            syl[k].firstPhone = static_cast<uint16_t>(firsts[k] + offset);
            syl[k].stress = 77;
        }
        syEnLts_StressEnglish(env, &module.general, syl.data(), static_cast<uint32_t>(syl.size()), phones.data(),
                              static_cast<uint32_t>(phones.size()));
        std::vector<uint8_t> codes;
        for (const auto &s : syl)
            codes.push_back(s.stress);
        return codes;
    }

    std::vector<uint8_t> stressChinese(const Phones &phones, const std::vector<uint16_t> &firsts)
    {
        std::vector<syCnSyl> syl(firsts.size());
        for (size_t k = 0; k < firsts.size(); k++) {
            syl[k].firstUnit = firsts[k];
            syl[k].tone = 77;
        }
        syEnLts_StressInChinese(env, &module.general, syl.data(), phones.data(), static_cast<uint32_t>(phones.size()),
                                static_cast<uint32_t>(syl.size()));
        std::vector<uint8_t> codes;
        for (const auto &s : syl)
            codes.push_back(s.tone);
        return codes;
    }
};

using Sections = std::vector<std::pair<syResId, std::vector<uint8_t>>>;

// Every letter with a tree gets a one-leaf tree of class 0, except those
// given.
Sections letterSections(const std::map<char, std::string> &trees, const std::string &stress = "(leaf 0)")
{
    Sections out;
    for (uint32_t k = 0; k < 26; k++) {
        if (syEnLts_PhoneList(k)[0] < 2)
            continue;
        const auto it = trees.find(static_cast<char>('a' + k));
        out.emplace_back(*syId_EnLtsTreeIds[k], encode(letterTree(it == trees.end() ? "(leaf 0)" : it->second)));
    }
    out.emplace_back(syId_EnLtsStress, encode(stressTree(stress)));
    return out;
}

TEST(SyEnLtsTable, ListsAsTheLettersSpellThem)
{
    // Counts per letter, and a few entries read back through the list walk.
    const uint16_t counts[26] = {12, 2, 5, 4, 15, 3, 5, 2, 10, 2, 3, 5, 4, 5, 14, 3, 2, 3, 5, 6, 13, 1, 2, 3, 6, 5};
    for (uint32_t k = 0; k < 26; k++)
        EXPECT_EQ(syEnLts_PhoneList(k)[0], counts[k]) << static_cast<char>('a' + k);
    EXPECT_EQ(syEnLts_PhoneList(0)[1 + 8], 36 | (10 << 8));  // a: entry 8 is 36 then 10
    EXPECT_EQ(syEnLts_PhoneList(4)[1 + 14], 40);              // e: last entry
    EXPECT_EQ(syEnLts_PhoneList(21)[1], 17);                  // v: its only entry
    EXPECT_EQ(syEnLts_PhoneList(25)[1 + 4], 7 | (1 << 8));    // z: last entry 7 then 1
}

TEST(SyEnLtsConvert, EdgeCasesOnToyTrees)
{
    // b and h read "no phone" before an h or a b and after one: a word of
    // only those letters comes out empty.
    const std::string silentBeside = "(in 3 (1 7) (leaf 1) (in 4 (1 7) (leaf 1) (leaf 0)))";
    // d reads t (class 2) when the phone three back is s (1), else d.
    const std::string dLooksBack = "(in 8 (1) (leaf 2) (leaf 0))";
    LtsRig rig(letterSections({{'b', silentBeside}, {'h', silentBeside}, {'d', dLooksBack}}));
    ASSERT_EQ(rig.env->status, 1);

    struct Row {
        const char *word;
        Phones phones;
        const char *why;
    };
    const Row rows[] = {
        {"v", {17}, "v has one entry"},
        {"V", {17}, "letters case-insensitively"},
        {"bob", {18, 29, 18}, "alone, b reads b"},
        {"hh", {9}, "empty: the run collapses to h, which reads h"},
        {"Hh", {9}, "collapsing ignores case"},
        {"bhbh", {18, 9, 18, 9}, "empty, nothing collapses: each letter's first real entry"},
        {"bbhh", {18, 9}, "empty: collapsed to bh, empty again: its first entries"},
        {"bhbhbhbhbhbhbhbhbhbh", Phones{18, 9, 18, 9, 18, 9, 18, 9, 18, 9, 18, 9, 18, 9, 18, 9},
         "twenty letters: the collapse keeps sixteen"},
        {"xxd", {8, 1, 8, 1, 19}, "the third letter does not see the phone three back"},
        {"xvvd", {8, 1, 17, 17, 7}, "the fourth letter sees the phone three back (s)"},
        {"", {}, "no letters"},
        {"b-b", {18, 18}, "a byte that is not a letter writes nothing and separates"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(rig.convert(r.word), r.phones) << r.word << ": " << r.why;
        EXPECT_EQ(rig.env->status, 1) << r.word;
    }
}

TEST(SyEnLtsConvert, SingleEntryLettersNeverReadTheirPack)
{
    LtsRig rig(letterSections({}));
    rig.memory.reads.clear();
    EXPECT_EQ(rig.convert("vvv"), (Phones{17, 17, 17}));
    EXPECT_TRUE(rig.memory.reads.empty());
    rig.convert("a");
    EXPECT_FALSE(rig.memory.reads.empty()) << "a letter with a list asks its tree";
}

TEST(SyEnLtsConvert, FeaturesTenAndElevenAreTheLastPhoneAndTheLastRealPhone)
{
    // e reads 44 (class 5) when the previous output is 48 but the last real
    // phone is k (8): "k" then a silent "h" (class 1 always) then "e".
    const std::string eTree = "(in 10 (48) (in 11 (8) (leaf 5) (leaf 0)) (leaf 0))";
    LtsRig rig(letterSections({{'e', eTree}, {'h', "(leaf 1)"}}));
    EXPECT_EQ(rig.convert("khe"), (Phones{8, 44}));
    EXPECT_EQ(rig.convert("he"), (Phones{39})) << "no real phone before: feature 11 is 0";
    EXPECT_EQ(rig.convert("ke"), (Phones{8, 39})) << "previous output k, not 48";
}

TEST(SyEnLtsConvert, MissingTreesReadTheFirstEntry)
{
    LtsRig rig({});
    ASSERT_EQ(rig.env->status, 1) << "a missing section is no failure";
    EXPECT_EQ(rig.convert("cat"), (Phones{1, 28, 7}));
    EXPECT_EQ(rig.convert("box"), (Phones{18, 29, 8, 1}));
}

TEST(SyEnLtsConvert, FailuresGiveNoPhonesAndStatusZero)
{
    {
        // b's list has two entries: class 5 is no entry of it.
        LtsRig rig(letterSections({{'b', "(leaf 5)"}}));
        EXPECT_TRUE(rig.convert("ab").empty());
        EXPECT_EQ(rig.env->status, 0);
    }
    {
        // A read that fails while walking.
        LtsRig rig(letterSections({}));
        rig.memory.failReads = true;
        EXPECT_TRUE(rig.convert("cab").empty());
        EXPECT_EQ(rig.env->status, 0);
        EXPECT_TRUE(rig.convert("v").empty()) << "nothing runs once the status word is 0";
    }
    {
        // A node the section cuts short.
        Sections s = letterSections({});
        auto &c = s[2].second;  // c
        ASSERT_GT(c.size(), 0u);
        c.back() = 0x24;  // the root leaf becomes a one-value list cut by the section's end
        LtsRig rig(s);
        EXPECT_TRUE(rig.convert("c").empty());
        EXPECT_EQ(rig.env->status, 0);
    }
}

TEST(SyEnLtsInit, StopsAtTheFirstFailedLoad)
{
    Sections s = letterSections({});
    // e's header claims 40 features: its load fails, and nothing after it
    // (the later letters, the stress tree) is loaded.
    auto &e = s[4].second;
    e[4] = 40;
    LtsRig rig(s);
    EXPECT_EQ(rig.env->status, 0);
    EXPECT_NE(rig.module.letters[3].tree.item, nullptr) << "d loaded before";
    EXPECT_EQ(rig.module.letters[5].tree.item, nullptr) << "f not loaded";
    EXPECT_EQ(rig.module.general.item, nullptr);
}

TEST(SyEnLtsStress, OneSyllableWordsDoNotAskTheTree)
{
    LtsRig rig(letterSections({}, "(leaf 2)"));
    rig.memory.reads.clear();
    EXPECT_EQ(rig.stressEnglish({7, 35, 7}, {0}), (std::vector<uint8_t>{SY_EN_STRESS_ONESYL}));
    EXPECT_EQ(rig.stressChinese({95, 115, 95}, {0}), (std::vector<uint8_t>{2}));
    EXPECT_TRUE(rig.memory.reads.empty());
}

TEST(SyEnLtsStress, ClassesMapToEachLayoutsCodes)
{
    struct Row {
        int cls;
        uint8_t english, chinese;
    };
    const Row rows[] = {{0, 0, 1}, {1, 10, 2}, {2, 9, 3}, {3, 0, 1}};
    for (const Row &r : rows) {
        LtsRig rig(letterSections({}, "(leaf " + std::to_string(r.cls) + ")"));
        EXPECT_EQ(rig.stressEnglish({7, 35, 8, 39}, {0, 2}), (std::vector<uint8_t>{r.english, r.english}))
            << "class " << r.cls;
        EXPECT_EQ(rig.stressChinese({7, 35, 8, 39}, {0, 2}), (std::vector<uint8_t>{r.chinese, r.chinese}))
            << "class " << r.cls;
    }
}

TEST(SyEnLtsStress, FeaturesSeeTheVowelAndTheClassesBefore)
{
    {
        // Primary where the vowel is 35 (byte 0 = 8); syllables numbered as
        // in the utterance (from 100).
        LtsRig rig(letterSections({}, "(in 0 (8) (leaf 1) (leaf 0))"));
        EXPECT_EQ(rig.stressEnglish({7, 39, 1, 35, 8}, {0, 2}, 100), (std::vector<uint8_t>{0, 10}));
    }
    {
        // Byte 19 (previous class) and 20 (two back): 3 before the word.
        LtsRig rig(letterSections({}, "(in 19 (3) (leaf 1) (in 20 (3) (leaf 2) (leaf 0)))"));
        EXPECT_EQ(rig.stressEnglish({35, 39, 40, 41}, {0, 1, 2, 3}), (std::vector<uint8_t>{10, 9, 0, 0}));
    }
    {
        // Counts: primary on syllables of words of more than 2 syllables.
        LtsRig rig(letterSections({}, "(gt 21 2 (leaf 1) (leaf 2))"));
        EXPECT_EQ(rig.stressEnglish({35, 39}, {0, 1}), (std::vector<uint8_t>{9, 9}));
        EXPECT_EQ(rig.stressEnglish({35, 39, 35}, {0, 1, 2}), (std::vector<uint8_t>{10, 10, 10}));
    }
    {
        // The Chinese voice's units read as the phones they stand for.
        LtsRig rig(letterSections({}, "(in 12 (7) (leaf 1) (leaf 0))"));  // t two before the vowel
        EXPECT_EQ(rig.stressEnglish({1, 39, 7, 8, 35}, {0, 2}), (std::vector<uint8_t>{0, 10}));
        EXPECT_EQ(rig.stressChinese({81, 119, 95, 97, 115}, {0, 2}), (std::vector<uint8_t>{1, 2}));
    }
}

TEST(SyEnLtsStress, SyllablesOutsideTheWordStayLightWithoutReads)
{
    // Every syllable with a vowel would be primary; a syllable that starts
    // past the word's phones or before its first syllable, or has no vowel
    // left after its start, is light (and nothing is read outside the word).
    LtsRig rig(letterSections({}, "(leaf 1)"));
    struct Row {
        Phones phones;
        std::vector<uint16_t> firsts;
        std::vector<uint8_t> codes;
    };
    const Row rows[] = {
        {{7, 35, 8}, {0, 50}, {10, 0}},
        {{7, 35, 8}, {5, 3}, {10, 0}},
        {{7, 35, 8, 9}, {0, 3}, {10, 0}},
        {{}, {0, 1}, {0, 0}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(rig.stressEnglish(r.phones, r.firsts), r.codes);
    EXPECT_EQ(rig.stressEnglish({35}, {}), std::vector<uint8_t>{}) << "no syllables: nothing";
    EXPECT_EQ(rig.env->status, 1);
}

TEST(SyEnLtsStress, AFailedWalkEndsThePrediction)
{
    Sections s = letterSections({});
    s.back().second = encode(stressTree("(in 0 (8) (leaf 1) (leaf 0))"));
    s.back().second.resize(s.back().second.size() - 2);  // the root's branches cut off
    LtsRig rig(s);
    ASSERT_EQ(rig.env->status, 1);
    EXPECT_EQ(rig.stressEnglish({35, 39}, {0, 1}), (std::vector<uint8_t>{77, 77}));
    EXPECT_EQ(rig.env->status, 0);
}

// ---- Training tools ----

TEST(LtsFeatures, LetterAndStressBytesByHand)
{
    // "string" at j = 4 ("n"), with s t r i written (1, 7, 10, 48, 42).
    const std::vector<uint8_t> codes = {18, 19, 17, 8, 13, 6};
    uint8_t f[12];
    navi::englex::ltsLetterFeatures(codes, 4, {1, 7, 10, 48, 42}, f);
    EXPECT_EQ(std::vector<uint8_t>(f, f + 12), (std::vector<uint8_t>{18, 19, 17, 8, 6, 26, 26, 26, 10, 48, 42, 42}));
    navi::englex::ltsLetterFeatures(codes, 1, {1}, f);
    EXPECT_EQ(std::vector<uint8_t>(f, f + 12), (std::vector<uint8_t>{26, 26, 26, 18, 17, 8, 13, 6, 0, 0, 1, 1}));

    // A two-phone word of two syllables: bytes 1, 2 and 7, 8 only.
    uint8_t g[32];
    navi::englex::ltsStressFeatures({35, 39}, 2, 1, 1, 3, g);
    std::vector<uint8_t> want(32, 0);
    want[0] = 12;
    want[1] = 35, want[2] = 39, want[7] = 35, want[8] = 39;
    want[13] = 35;
    want[19] = 1, want[20] = 3, want[21] = 2, want[22] = 2;
    EXPECT_EQ(std::vector<uint8_t>(g, g + 32), want);
    // A long word: first four, last four, five either side of the vowel.
    const std::vector<uint8_t> p = {1, 2, 3, 4, 5, 6, 35, 8, 9, 10, 11, 12, 13, 14};
    navi::englex::ltsStressFeatures(p, 3, 6, 3, 3, g);
    EXPECT_EQ(std::vector<uint8_t>(g, g + 23),
              (std::vector<uint8_t>{8, 1, 2, 3, 4, 11, 12, 13, 14, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 3, 3, 3, 14}));
}

TEST(LtsAlign, FirstFittingEntryPerLetter)
{
    struct Row {
        const char *word;
        Phones phones;
        std::optional<std::vector<uint8_t>> classes;
    };
    const Row rows[] = {
        {"cat", {8, 35, 7}, std::vector<uint8_t>{1, 2, 0}},
        {"n", {22}, std::vector<uint8_t>{0}},          // 22 is listed twice: the first
        {"nn", {22}, std::vector<uint8_t>{0, 2}},      // the first n takes it, the second none
        {"see", {1, 44}, std::vector<uint8_t>{0, 5, 8}},
        {"x", {8, 1}, std::vector<uint8_t>{0}},        // two phones from one entry
        {"axe", {35, 8, 1}, std::vector<uint8_t>{2, 0, 8}},
        {"b", {5}, std::nullopt},                      // b cannot read f
        {"cat", {8, 35}, std::vector<uint8_t>{1, 2, 3}},  // a silent t
        {"don't", {19, 40, 22, 7}, std::nullopt},      // not only letters
        {"", {}, std::nullopt},
    };
    for (const Row &r : rows)
        EXPECT_EQ(navi::englex::alignLetters(r.word, r.phones), r.classes) << r.word;
}

TEST(LtsGrow, LearnsAFunctionAndKeepsMinimumLeaves)
{
    // Class = (f0 in {1,3}) ? 2 : (f1 > 5 ? 1 : 0), f2 noise.
    navi::englex::TreeSamples s;
    s.featureCount = 3;
    s.sizes = {4, 0, 8};
    s.classCount = 3;
    std::mt19937 rng(7);
    for (int k = 0; k < 400; k++) {
        const uint8_t f0 = rng() % 4, f1 = rng() % 12, f2 = rng() % 8;
        s.features.insert(s.features.end(), {f0, f1, f2});
        s.labels.push_back((f0 == 1 || f0 == 3) ? 2 : (f1 > 5 ? 1 : 0));
    }
    const auto tree = navi::englex::growTree(s, 1, 20);
    for (size_t k = 0; k < s.labels.size(); k++)
        EXPECT_EQ(navi::irf::evaluateTree(tree, &s.features[3 * k]).cls, s.labels[k]);
    EXPECT_LE(tree.nodes.size(), 7u) << "two tests reach every class";

    // With a minimum leaf of 150 no split can keep both sides that big but
    // the first: at most one test.
    const auto coarse = navi::englex::growTree(s, 150, 20);
    EXPECT_LE(coarse.nodes.size(), 3u);

    // A section limit far below the full tree: pruned to fit, still a tree.
    std::vector<uint8_t> bytes;
    bool pruned = false;
    std::string error;
    navi::englex::TreeSamples noisy = s;
    for (size_t k = 0; k < noisy.labels.size(); k++)
        noisy.labels[k] = static_cast<uint8_t>(rng() % 3);
    const auto full = navi::englex::growTree(noisy, 1, 40);
    const size_t fullBytes = encode(full).size();
    auto fit = navi::englex::growTreeWithin(noisy, 1, 40, fullBytes / 3, &bytes, &pruned, &error);
    ASSERT_TRUE(fit.has_value()) << error;
    EXPECT_TRUE(pruned);
    EXPECT_LE(bytes.size(), fullBytes / 3);
    EXPECT_EQ(bytes, encode(*fit));
}

// A made-up dictionary whose letters follow context rules the trees can
// learn: vowels depend on the next letter, c and g soften before e, i and y,
// doubled consonants read once, a final e is silent.
std::vector<navi::englex::DictEntry> madeUpDictionary(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    const std::string cons = "bcdfghklmnprstvwz", vowels = "aeiouy";
    std::vector<navi::englex::DictEntry> out;
    while (out.size() < count) {
        std::string w;
        const size_t len = 2 + rng() % 8;
        for (size_t k = 0; k < len; k++)
            w.push_back((k % 2 == (rng() % 2)) ? vowels[rng() % vowels.size()] : cons[rng() % cons.size()]);
        navi::englex::DictEntry e;
        e.word = w;
        std::vector<uint8_t> classes;
        for (size_t j = 0; j < w.size(); j++) {
            const uint8_t code = navi::englex::ltsLetterCode(w[j]);
            const auto list = navi::englex::ltsEntries(code);
            const char next = j + 1 < w.size() ? w[j + 1] : 0;
            size_t c = 0;
            if (j > 0 && w[j - 1] == w[j] && list.size() > 1)
                c = std::find(list.begin(), list.end(), 48) - list.begin();
            else if (w[j] == 'e' && j + 1 == w.size() && j > 1)
                c = 8;
            else if (vowels.find(w[j]) != std::string::npos)
                c = (next == 0 ? 0 : (static_cast<size_t>(next) * 7u) % list.size());
            else if ((w[j] == 'c' || w[j] == 'g') && (next == 'e' || next == 'i' || next == 'y'))
                c = w[j] == 'c' ? 0 : 1;
            else if (w[j] == 'c' || w[j] == 'g')
                c = w[j] == 'c' ? 1 : 0;
            if (c >= list.size())
                c = 0;
            for (int k = 0; k < 2; k++) {
                const uint8_t p = static_cast<uint8_t>(k == 0 ? list[c] & 0xFF : list[c] >> 8);
                if (p != 0 && p != 48)
                    e.phones.push_back(p);
            }
        }
        // Syllables: one per vowel phone, starting at the phone after the
        // previous vowel; primary on the first, secondary on a third.
        size_t start = 0;
        for (size_t k = 0; k < e.phones.size(); k++) {
            if (e.phones[k] >= 27 && e.phones[k] <= 47) {
                const size_t n = e.syllables.size();
                e.syllables.push_back({static_cast<uint8_t>(start), static_cast<uint8_t>(n == 0 ? 1 : (n == 2 ? 2 : 0))});
                start = k + 1;
            }
        }
        if (e.syllables.empty())
            continue;
        out.push_back(std::move(e));
    }
    return out;
}

// The engine's conversion and stress over a trained model's sections equal
// the trainer's own walk of its trees, word for word.
void expectEngineMatchesModel(const navi::englex::LtsModel &model, const std::vector<std::string> &words,
                              const std::vector<navi::englex::DictEntry> &stressWords)
{
    Sections s;
    for (const auto &sec : model.sections())
        s.emplace_back(sec.id, sec.bytes);
    LtsRig rig(s);
    ASSERT_EQ(rig.env->status, 1);
    size_t mismatches = 0;
    for (const std::string &w : words) {
        const Phones engine = rig.convert(w);
        if (engine != model.phonesOf(w) && ++mismatches < 5)
            ADD_FAILURE() << "conversion of \"" << w << "\" differs";
    }
    static const uint8_t codes[3] = {0, 10, 9};
    for (const auto &e : stressWords) {
        std::vector<uint16_t> firsts;
        std::vector<uint8_t> f8;
        for (const auto &syl : e.syllables) {
            firsts.push_back(syl.firstPhone);
            f8.push_back(syl.firstPhone);
        }
        const auto classes = model.stressClasses(e.phones, f8);
        std::vector<uint8_t> want;
        for (uint8_t c : classes)
            want.push_back(classes.size() == 1 ? SY_EN_STRESS_ONESYL : codes[c]);
        if (rig.stressEnglish(e.phones, firsts, 40) != want && ++mismatches < 5)
            ADD_FAILURE() << "stress of \"" << e.word << "\" differs";
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(rig.env->status, 1);
}

TEST(LtsTrain, EngineEqualsTheModelOnAMadeUpDictionary)
{
    const auto dict = madeUpDictionary(3000, 11);
    navi::englex::LtsReport report;
    std::string error;
    const auto model = navi::englex::trainLts(dict, navi::englex::LtsTrainOptions{}, &report, &error);
    ASSERT_TRUE(model.has_value()) << error;
    EXPECT_EQ(report.unaligned, 0u);
    EXPECT_GT(report.heldOutWords, 250u);
    EXPECT_GT(report.letterAccuracy, 0.95) << "the rules are learnable";
    EXPECT_GT(report.stressAccuracy, 0.95);
    EXPECT_EQ(model->sections().size(), 26u) << "25 letters with a list, and the stress tree";

    std::vector<std::string> words;
    for (const auto &e : dict)
        words.push_back(e.word);
    // Words the trainer never saw, in mixed case, repeated letters, long
    // ones, and bytes that are not letters.
    std::mt19937 rng(5);
    for (int k = 0; k < 500; k++) {
        std::string w;
        const size_t len = 1 + rng() % 24;
        for (size_t j = 0; j < len; j++) {
            const uint32_t r = rng() % 60;
            w.push_back(r < 26 ? static_cast<char>('a' + r) : r < 52 ? static_cast<char>('A' + r - 26) : r < 58 ? w.empty() ? 'q' : w.back() : '\'');
        }
        words.push_back(w);
    }
    expectEngineMatchesModel(*model, words, dict);
}

TEST(LtsTrain, RefusesADictionaryWithoutAlignedWords)
{
    navi::englex::DictEntry e;
    e.word = "b";
    e.phones = {5};
    std::string error;
    EXPECT_FALSE(navi::englex::trainLts({e}, navi::englex::LtsTrainOptions{}, nullptr, &error).has_value());
    EXPECT_FALSE(error.empty());
}

TEST(LtsTrain, HeldOutFiguresOnThePronouncingDictionary)
{
    const std::string path = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed";
    navi::englex::CmuReadReport read;
    std::string error;
    const auto dict = navi::englex::readCmuFile(path, &read, &error);
    ASSERT_TRUE(dict.has_value()) << error;
    navi::englex::LtsReport report;
    const auto model = navi::englex::trainLts(*dict, navi::englex::LtsTrainOptions{}, &report, &error);
    ASSERT_TRUE(model.has_value()) << error;
    std::printf("letter-to-sound: %zu words trained, %zu held out, %zu entries unaligned; letters %.1f %%, words "
                "%.1f %%, primary stress %.1f %%; %zu section bytes; %.1f s\n",
                report.trainWords, report.heldOutWords, report.unaligned, 100 * report.letterAccuracy,
                100 * report.wordAccuracy, 100 * report.stressAccuracy, report.sectionBytes, report.seconds);
    EXPECT_GE(report.letterAccuracy, 0.85);
    EXPECT_GE(report.wordAccuracy, 0.45);
    EXPECT_GE(report.stressAccuracy, 0.75);
    EXPECT_LT(report.unaligned, dict->size() / 20);
    // Hand-checked words the dictionary holds with these phones.
    EXPECT_EQ(model->phonesOf("street"), (Phones{1, 7, 10, 44, 7}));
    // The engine reads the held-out words as the model does.
    std::vector<std::string> words;
    std::vector<navi::englex::DictEntry> stressWords;
    for (size_t k = 9; k < dict->size(); k += 40) {
        words.push_back((*dict)[k].word);
        stressWords.push_back((*dict)[k]);
    }
    expectEngineMatchesModel(*model, words, stressWords);
}

}  // namespace
