// The trained phrase-break tree against the authored one: prose from the
// system's license texts, commas as break labels, every fifth sentence held
// out; both trees run through the engine's break prediction over the data
// set's English sections and are scored by F1 on the held-out commas.
//
// Around it: the labelling of sentences and words, the boundary features
// against a hand-built sentence, the trainer on a separable toy set, the F1
// arithmetic on hand-made counts, and the trained tree read back by the
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/english/sy_en_break.h"
#include "speech/engine/english/sy_en_utt.h"
#include "tools/englex/breakdata.h"
#include "tools/englex/breaktrain/breakeval.h"
#include "tools/englex/breaktrain/breaktrain.h"
#include "tools/irf/dtree.h"
#include "tools/irf/tables.h"
#include "tools/irf/treedesc.h"

namespace {

namespace en = navi::englex;
using Bytes = std::vector<uint8_t>;

// ---- sentences and labels ----

TEST(BreakF1Corpus, SentencesLoseTheirMarksAndKeepWhereTheyWere)
{
    const std::string prose =
        "   TERMS AND CONDITIONS\n"
        "\n"
        "You may copy it, change it; or sell it: as you like.  Then the\n"
        "program is yours, and nobody else's. Short one here.\n"
        "\n"
        "See http://example.org/x for details of the whole thing.\n"
        "You may copy it, change it; or sell it: as you like.\n"
        "THE WARRANTY, IF ANY, IS `AS IS' AND/OR NONE.\n";
    const std::vector<en::LabelledSentence> s = en::cutSentences(prose);
    // The heading and "Short one here." are too short, the URL sentence is
    // dropped, and so is the repeat; the capitals are read in lower case.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].text, "You may copy it change it or sell it as you like.");
    // Ends of the three "it"s.
    EXPECT_EQ(s[0].labelledEnds, (std::vector<uint32_t>{14, 24, 35}));
    EXPECT_EQ(s[1].text, "Then the program is yours and nobody else's.");
    EXPECT_EQ(s[1].labelledEnds, (std::vector<uint32_t>{24}));
    EXPECT_EQ(s[2].text, "The warranty if any is 'as is' and or none.");
    EXPECT_EQ(s[2].labelledEnds, (std::vector<uint32_t>{11, 18}));

    std::vector<en::LabelledSentence> ten(10, s[0]);
    for (size_t n = 0; n < ten.size(); ++n)
        ten[n].text = std::to_string(n);
    const en::ProseSplit split = en::splitSentences(ten);
    ASSERT_EQ(split.heldOut.size(), 2u);
    EXPECT_EQ(split.heldOut[0].text, "4");
    EXPECT_EQ(split.heldOut[1].text, "9");
    EXPECT_EQ(split.training.size(), 8u);
}

TEST(BreakF1Corpus, CountsGiveHandWorkedFigures)
{
    en::BreakCounts c;
    // 3 hits, 1 false alarm, 2 misses, 4 quiet boundaries.
    const bool cases[][2] = {{true, true}, {true, true}, {true, true}, {true, false}, {false, true},
                             {false, true}, {false, false}, {false, false}, {false, false}, {false, false}};
    for (const auto &pl : cases)
        c.add(pl[0], pl[1]);
    EXPECT_EQ(c.boundaries, 10u);
    EXPECT_DOUBLE_EQ(c.precision(), 0.75);
    EXPECT_DOUBLE_EQ(c.recall(), 0.6);
    EXPECT_NEAR(c.f1(), 2 * 0.75 * 0.6 / 1.35, 1e-12);  // 0.6667
    en::BreakCounts none;
    none.add(false, false);
    EXPECT_EQ(none.precision(), 0.0);
    EXPECT_EQ(none.recall(), 0.0);
    EXPECT_EQ(none.f1(), 0.0);
}

// ---- features of a hand-built sentence ----

struct HandWord {
    const char *letters;
    uint8_t tag;
    uint8_t syllables;
};

// Words in order, syllables from 3 on, prosodic words given by the first
// word index of each, three sentinels after.
std::unique_ptr<syEnUtt> handSentence(const std::vector<HandWord> &words, const std::vector<int> &pwordFirst,
                                      std::string *text)
{
    auto utt = std::make_unique<syEnUtt>();
    text->clear();
    int32_t s = 3;
    std::vector<int32_t> starts;
    utt->wordCount = static_cast<int32_t>(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        syEnWord &w = utt->words[i];
        if (!text->empty())
            *text += ' ';
        w.text = static_cast<uint32_t>(text->size());
        w.letters = static_cast<uint8_t>(std::strlen(words[i].letters));
        *text += words[i].letters;
        w.tag = words[i].tag;
        w.flags = static_cast<uint8_t>(i);
        w.syllables = words[i].syllables;
        w.firstSyllable = static_cast<uint16_t>(s);
        starts.push_back(s);
        s += words[i].syllables;
    }
    starts.push_back(s);
    for (size_t p = 0; p < pwordFirst.size(); ++p)
        utt->pwordStarts[p] = static_cast<uint16_t>(starts[static_cast<size_t>(pwordFirst[p])]);
    utt->pwordCount = static_cast<int32_t>(pwordFirst.size());
    utt->pwordStarts[pwordFirst.size()] = static_cast<uint16_t>(s);
    utt->syllableCount = s + 3;
    return utt;
}

TEST(BreakF1Features, HandBuiltSentence)
{
    // "if the licence allows it you may copy it": prosodic words
    // [if the licence] [allows it] [you may] [copy it]; a label after "it"
    // (word 4), none after "licence" (word 2).
    std::string text;
    auto utt = handSentence({{"if", SY_EN_TAG_IN, 1},
                             {"the", SY_EN_TAG_DT, 1},
                             {"licence", SY_EN_TAG_NN, 2},
                             {"allows", SY_EN_TAG_VBZ, 2},
                             {"it", SY_EN_TAG_PRP, 1},
                             {"you", SY_EN_TAG_PRP, 1},
                             {"may", SY_EN_TAG_MD, 1},
                             {"copy", SY_EN_TAG_VB, 2},
                             {"it", SY_EN_TAG_PRP, 1}},
                            {0, 3, 5, 7}, &text);
    en::LabelledSentence sentence{text, {}};
    sentence.labelledEnds.push_back(static_cast<uint32_t>(text.find("it you")) + 1);
    const std::vector<uint8_t> labels = en::wordLabels(*utt, sentence);
    EXPECT_EQ(labels, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0}));

    const std::vector<en::BreakSample> samples = en::boundarySamples(*utt, labels);
    // Boundaries where a prosodic word ends: after "licence", "it", "may".
    ASSERT_EQ(samples.size(), 3u);
    // After "licence": the word (2 syl, NN, flags 2), before it "the" (1, DT,
    // 1), after it "allows" (2, VBZ, 3), two before "if" (1, IN, 0), two
    // after "it" (1, PRP, 4); prosodic words ending there 4 syllables,
    // starting there 3, none two back, one ahead 2.
    const uint8_t first[20] = {2, SY_EN_TAG_NN,  2, 1, SY_EN_TAG_DT,  1, 2, SY_EN_TAG_VBZ, 3, 1,
                               SY_EN_TAG_IN, 0, 1, SY_EN_TAG_PRP, 4, 4, 3, 0, 2, 0};
    EXPECT_EQ(0, std::memcmp(samples[0].features, first, 20));
    EXPECT_FALSE(samples[0].labelled);
    // After "it" (word 4): before "allows", after "you", two before
    // "licence", two after "may"; prosodic words 3, 2, two back 4, ahead 3.
    const uint8_t second[20] = {1, SY_EN_TAG_PRP, 4, 2, SY_EN_TAG_VBZ, 3, 1, SY_EN_TAG_PRP, 5, 2,
                                SY_EN_TAG_NN, 2, 1, SY_EN_TAG_MD, 6, 3, 2, 4, 3, 0};
    EXPECT_EQ(0, std::memcmp(samples[1].features, second, 20));
    EXPECT_TRUE(samples[1].labelled);
    EXPECT_FALSE(samples[2].labelled);

    // A break already there is not asked about.
    utt->syllables[3 + 4 + 3 - 1].breakAfter = 4;  // after "allows it"
    const std::vector<en::BreakSample> fewer = en::boundarySamples(*utt, labels);
    ASSERT_EQ(fewer.size(), 2u);
    EXPECT_EQ(0, std::memcmp(fewer[0].features, first, 20));
    // Counting: 8 boundaries between spoken words, one predicted (after
    // word 4), one labelled (the same).
    en::BreakCounts counts;
    en::countBreaks(*utt, labels, &counts);
    EXPECT_EQ(counts.boundaries, 8u);
    EXPECT_EQ(counts.truePositive, 1u);
    EXPECT_EQ(counts.falsePositive, 0u);
    EXPECT_EQ(counts.falseNegative, 0u);

    // The walk refuses records whose prosodic-word count is out of range or
    // whose cursors are missing, instead of reading past the tables.
    int32_t word = 0;
    int32_t pword = 1;
    syEnBreakBoundary b;
    EXPECT_EQ(syEnBreak_NextBoundary(utt.get(), utt->syllableCount + 1, nullptr, &pword, &b), 0);
    EXPECT_EQ(syEnBreak_NextBoundary(nullptr, 10, &word, &pword, &b), 0);
    for (int32_t count : {0, -3, SY_EN_MAX_PWORDS, 1 << 30}) {
        utt->pwordCount = count;
        word = 0;
        pword = 1;
        EXPECT_EQ(syEnBreak_NextBoundary(utt.get(), utt->syllableCount + 1, &word, &pword, &b), 0) << count;
    }
    utt->pwordCount = 4;
    utt->wordCount = 1 << 30;  // clamped to the record's words
    word = 0;
    pword = 1;
    int32_t found = 0;
    while (syEnBreak_NextBoundary(utt.get(), 1 << 30, &word, &pword, &b) != 0)
        ++found;
    EXPECT_LE(found, utt->pwordCount);
}

// ---- the trainer on a toy set ----

TEST(BreakF1Trainer, SeparableToySet)
{
    // A label exactly when the next word is a conjunction and the prosodic
    // word before is longer than 2 syllables.
    std::vector<en::BreakSample> samples;
    for (uint8_t tag : {uint8_t{SY_EN_TAG_CC}, uint8_t{SY_EN_TAG_NN}, uint8_t{SY_EN_TAG_DT}})
        for (uint8_t before = 1; before <= 6; ++before)
            for (int copies = 0; copies < 10; ++copies) {
                en::BreakSample s;
                s.features[7] = tag;
                s.features[15] = before;
                s.features[0] = static_cast<uint8_t>(1 + copies % 3);  // noise
                s.labelled = tag == SY_EN_TAG_CC && before > 2;
                samples.push_back(s);
            }
    en::BreakTrainConfig config;
    config.minOccupancy = 5;
    const en::ShareTree shares = en::trainShareTree(samples, config);
    EXPECT_GE(shares.leaves, 3u);
    const navi::irf::TreeDesc tree = en::breakTreeFromShares(shares, en::LeafMapping{0.5, 510});
    std::string error;
    ASSERT_TRUE(navi::irf::checkTreeDesc(tree, &error)) << error;
    for (const en::BreakSample &s : samples) {
        const navi::irf::TreeOutcome o = navi::irf::evaluateTree(tree, s.features);
        EXPECT_EQ(o.cls, s.labelled ? 1 : 0);
        EXPECT_EQ(o.confidence, 255);  // pure leaves: |1 - 0.5| x 510
    }
}

// ---- the data set and the license texts ----

const char *const kProse = "/usr/share/common-licenses";

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct SectionPair {
    Bytes section;
    Bytes tree;
};

en::BreakRules authoredRules()
{
    std::string error;
    const Bytes text = readFile(std::string(NAVI_SOURCE_DIR) + "/data/speech/en/breaks.txt");
    auto rules = en::parseBreakRules(std::string(text.begin(), text.end()), &error);
    EXPECT_TRUE(rules.has_value()) << error;
    return rules.value_or(en::BreakRules{});
}

SectionPair sectionsOf(const en::BreakRules &rules, const navi::irf::TreeDesc &tree)
{
    std::string error;
    auto s = navi::irf::writeEnBreak(rules.costs, tree, navi::irf::DecisionTreeOptions{}, &error);
    EXPECT_TRUE(s.has_value()) << error;
    return s ? SectionPair{s->section, s->tree} : SectionPair{};
}

std::string figures(const en::BreakCounts &c)
{
    char line[96];
    std::snprintf(line, sizeof line, "; %llu hit, %llu false, %llu missed",
                  static_cast<unsigned long long>(c.truePositive), static_cast<unsigned long long>(c.falsePositive),
                  static_cast<unsigned long long>(c.falseNegative));
    return en::formatFigures(c) + line;
}

Bytes dataSetPack()
{
    return readFile(std::string(NAVI_DATA_SET) + "/Dialect/Catherine/Resource.irf");
}

// Both figures, printed: the held-out comparison the data build makes.
TEST(BreakF1, TrainedAgainstAuthoredOnHeldOutCommas)
{
    std::string error;
    auto prose = en::readFolderText(kProse, &error);
    if (!prose)
        GTEST_SKIP() << error;
    const auto choice = en::chooseBreakTree(dataSetPack(), *prose, authoredRules(), en::BreakTrainConfig{}, &error);
    ASSERT_TRUE(choice) << error;
    std::printf("%s", en::formatBreakChoice(*choice).c_str());
    std::printf("held-out authored %s\nheld-out trained  %s\n", figures(choice->authored).c_str(),
                figures(choice->trained).c_str());
    EXPECT_GT(choice->trainingSentences, 400u);
    EXPECT_EQ(choice->heldOutSentences, (choice->trainingSentences + choice->heldOutSentences) / 5);
    // Both trees are scored on the same boundaries and labels.
    EXPECT_EQ(choice->authored.boundaries, choice->trained.boundaries);
    EXPECT_EQ(choice->authored.truePositive + choice->authored.falseNegative,
              choice->trained.truePositive + choice->trained.falseNegative);
    EXPECT_GT(choice->authored.truePositive + choice->authored.falseNegative, 100u);
    EXPECT_GT(choice->leaves, 2u);
}

// The trained tree's section as the engine reads it gives the trained
// decisions on the training boundaries: class and confidence of the
// description, and the class the leaf's share calls for.
TEST(BreakF1, TrainedSectionReadBackByTheEngine)
{
    std::string error;
    auto prose = en::readFolderText(kProse, &error);
    if (!prose)
        GTEST_SKIP() << error;
    const en::ProseSplit split = en::splitSentences(en::cutSentences(*prose));
    std::vector<en::LabelledSentence> some(split.training.begin(),
                                           split.training.begin() + std::min<size_t>(150, split.training.size()));
    auto bench = en::BreakBench::open(dataSetPack(), &error);
    ASSERT_TRUE(bench) << error;
    std::vector<en::BreakCounts> counts;
    std::vector<en::BreakSample> samples;
    ASSERT_TRUE(bench->run(some, &counts, &samples, &error)) << error;
    ASSERT_GT(samples.size(), 500u);
    en::BreakTrainConfig config;
    config.minOccupancy = 10;
    const en::ShareTree shares = en::trainShareTree(samples, config);
    ASSERT_GT(shares.leaves, 2u);
    const en::LeafMapping mapping{0.25, 1020};
    const navi::irf::TreeDesc tree = en::breakTreeFromShares(shares, mapping);
    const SectionPair trained = sectionsOf(authoredRules(), tree);
    ASSERT_TRUE(bench->addCandidate(trained.section, trained.tree, &error)) << error;

    // Each leaf's share recomputed from the samples that reach it.
    std::vector<double> hits(tree.nodes.size(), 0);
    std::vector<double> reach(tree.nodes.size(), 0);
    size_t breaks = 0;
    for (const en::BreakSample &s : samples) {
        uint8_t cls = 0;
        uint8_t confidence = 0;
        ASSERT_TRUE(bench->classify(0, s.features, &cls, &confidence));
        const navi::irf::TreeOutcome o = navi::irf::evaluateTree(tree, s.features);
        ASSERT_EQ(cls, o.cls);
        ASSERT_EQ(confidence, o.confidence);
        breaks += cls;
        uint32_t n = tree.root;
        while (tree.nodes[n].kind != navi::irf::TreeNode::Kind::Leaf) {
            const navi::irf::TreeNode &q = tree.nodes[n];
            const uint8_t v = s.features[q.feature];
            const bool pass = q.kind == navi::irf::TreeNode::Kind::Gt ? v > q.values[0] : v == q.values[0];
            n = pass ? q.children[0] : q.children[1];
        }
        reach[n] += 1;
        hits[n] += s.labelled ? 1 : 0;
        ASSERT_EQ(cls, shares.leafShare[n] > mapping.threshold ? 1 : 0);
    }
    for (size_t n = 0; n < tree.nodes.size(); ++n) {
        if (reach[n] > 0) {
            EXPECT_NEAR(shares.leafShare[n], hits[n] / reach[n], 1e-9) << "leaf " << n;
        }
    }
    // The tree separates: some boundaries are breaks, most are not.
    EXPECT_GT(breaks, 0u);
    EXPECT_LT(breaks, samples.size() / 2);
}

}  // namespace
