// The tree trainer on synthetic contexts whose attributes answer the
// questions (question q with value v: attribute q equals v): the split that
// made the data is found, nested splits follow, the occupancy and
// description-length stops hold at their hand-worked borders, the voicing
// term splits on the voiced fraction alone, the depth guard and the leaf
// budget bound the tree, a named root pair parts a class first, and trained trees encoded by the voice-tree encoder
// reach each sample's leaf when their bytes are walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/irf/voicetree.h"
#include "tools/irf/voice.h"
#include "tools/voicebuild/trainer.h"

namespace {

using navi::voicebuild::AnswerCache;
using navi::voicebuild::QuestionPair;
using navi::voicebuild::SampleSet;
using navi::voicebuild::TrainedTree;
using navi::voicebuild::TrainerConfig;
using navi::voicebuild::trainTree;

constexpr size_t kQuestions = 8;  // attributes 0..7

// Contexts with random attributes 0..range-1; question q value v asks
// attribute q == v; the cache asks every question with every value.
struct Contexts {
    std::vector<std::array<uint8_t, kQuestions>> attr;
    uint8_t range;

    Contexts(size_t count, uint32_t seed, uint8_t values = 3) : range(values)
    {
        std::mt19937 rng(seed);
        attr.resize(count);
        for (auto &a : attr)
            for (auto &v : a)
                v = static_cast<uint8_t>(rng() % range);
    }

    bool ask(size_t c, uint8_t q, uint8_t v) const { return attr[c][q] == v; }

    // Every attribute but q set to 0: only q's questions separate contexts.
    void keepOnly(size_t q)
    {
        for (auto &a : attr)
            for (size_t k = 0; k < kQuestions; ++k)
                if (k != q)
                    a[k] = 0;
    }

    AnswerCache cache(unsigned threads = 1) const
    {
        std::vector<QuestionPair> pairs;
        for (uint8_t q = 0; q < kQuestions; ++q)
            for (uint8_t v = 0; v < range; ++v)
                pairs.push_back({q, v});
        return AnswerCache(attr.size(), pairs, [this](size_t c, uint8_t q, uint8_t v) { return ask(c, q, v); },
                           threads);
    }
};

// Walks an encoded tree over its bytes as the back end does (question byte,
// value, u16 yes offset, "no" right after; leaf byte and u16 record offset),
// taking only forward jumps inside the tree; the record offset, or -1.
int64_t walkBytes(const navi::irf::EncodedVoiceTree &encoded, const std::function<bool(uint8_t, uint8_t)> &ask)
{
    const std::vector<uint8_t> &t = encoded.nodes;
    size_t pos = 0;
    while (pos < t.size()) {
        const uint8_t b = t[pos];
        if ((b & 0x80u) == 0) {
            if (pos + 3 > t.size())
                return -1;
            return t[pos + 1] | (t[pos + 2] << 8);
        }
        if (pos + 4 > t.size())
            return -1;
        const size_t yes = t[pos + 2] | (t[pos + 3] << 8);
        if (ask(static_cast<uint8_t>(b & 0x7Fu), t[pos + 1])) {
            if (yes <= pos)
                return -1;
            pos = yes;
        } else {
            pos += 4;
        }
    }
    return -1;
}

TrainerConfig plainConfig()
{
    TrainerConfig config;
    config.minOccupancy = 5;
    return config;
}

TEST(VoiceTrainer, FindsTheSplitThatMadeTheData)
{
    // One observation of two dimensions per sample: dimension 0 is +-10 by
    // attribute 3 == 1, dimension 1 is noise only; a second split inside the
    // yes side on attribute 5 == 2 (+-3 on dimension 1).
    const Contexts contexts(600, 7);
    const AnswerCache cache = contexts.cache();
    SampleSet samples(2, false);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (size_t c = 0; c < contexts.attr.size(); ++c) {
        const size_t s = samples.addSample(static_cast<uint32_t>(c));
        const bool a = contexts.attr[c][3] == 1;
        const bool b = contexts.attr[c][5] == 2;
        const double x[2] = {(a ? 10.0 : -10.0) + noise(rng), (a ? (b ? 3.0 : -3.0) : 0.0) + noise(rng)};
        samples.observe(s, x);
    }
    const TrainedTree trained = trainTree(samples, cache, plainConfig());
    const auto &nodes = trained.tree.nodes;
    ASSERT_FALSE(nodes[0].leaf);
    EXPECT_EQ(nodes[0].question, 3);
    EXPECT_EQ(nodes[0].value, 1);
    const auto &yes = nodes[nodes[0].yes];
    ASSERT_FALSE(yes.leaf);
    EXPECT_EQ(yes.question, 5);
    EXPECT_EQ(yes.value, 2);
    EXPECT_TRUE(nodes[nodes[0].no].leaf) << "noise alone is not split";
    ASSERT_EQ(trained.leaves.size(), 3u);
    EXPECT_EQ(trained.stops.length, 3u);

    // Each sample sits in the leaf of its attributes; the leaves' means and
    // variances are the clusters'.
    for (size_t s = 0; s < samples.size(); ++s) {
        const auto &a = contexts.attr[samples.context(s)];
        const int64_t expect = navi::voicebuild::walkTree(
            trained.tree, [&](uint8_t q, uint8_t v) { return a[q] == v; });
        EXPECT_EQ(trained.sampleLeaf[s], expect);
    }
    for (const auto &leaf : trained.leaves) {
        EXPECT_NEAR(std::fabs(leaf.mean[0]), 10.0, 0.3);
        EXPECT_NEAR(leaf.variance[0], 1.0, 0.35);
        EXPECT_NEAR(leaf.variance[1], 1.0, 0.35);
        EXPECT_EQ(leaf.occupancy, static_cast<double>(leaf.samples));
    }
    EXPECT_GT(trained.logLikelihood, trained.rootLogLikelihood);
}

// Samples whose single value is mu + 1, mu - 1 (context attribute 0 == 0)
// or -mu + 1, -mu - 1 (otherwise): the root's variance is mu^2 + 1, each
// side's 1, so the split gains N/2 ln(1 + mu^2) against the description
// cost ln N (one dimension).
SampleSet twoLevels(const Contexts &contexts, double mu)
{
    SampleSet samples(1, false);
    for (size_t c = 0; c < contexts.attr.size(); ++c) {
        const size_t s = samples.addSample(static_cast<uint32_t>(c));
        const double x = (contexts.attr[c][0] == 0 ? mu : -mu) + (c % 2 == 0 ? 1.0 : -1.0);
        samples.observe(s, &x);
    }
    return samples;
}

TEST(VoiceTrainer, DescriptionLengthStopAtItsBorder)
{
    // Attribute 0 == 0 on exactly half the contexts, alternating parities
    // inside both halves.
    Contexts contexts(100, 3);
    contexts.keepOnly(0);
    for (size_t c = 0; c < 100; ++c)
        contexts.attr[c][0] = static_cast<uint8_t>((c / 2) % 2 == 0 ? 0 : 1);
    const AnswerCache cache = contexts.cache();
    // N = 100: split when 50 ln(1 + mu^2) > ln 100, mu above 0.3106.
    struct Case {
        double mu;
        double factor;
        bool split;
    };
    for (const Case &c : {Case{0.30, 1.0, false}, Case{0.32, 1.0, true}, Case{0.32, 1.2, false},
                          Case{0.30, 0.9, true}, Case{0.05, 0.0, true}}) {
        TrainerConfig config = plainConfig();
        config.mdlFactor = c.factor;
        config.maxDepth = 1;
        const TrainedTree trained = trainTree(twoLevels(contexts, c.mu), cache, config);
        SCOPED_TRACE("mu " + std::to_string(c.mu) + " factor " + std::to_string(c.factor));
        EXPECT_NEAR(trained.lengthThreshold, c.factor * std::log(100.0), 1e-9);
        EXPECT_EQ(!trained.tree.nodes[0].leaf, c.split);
        if (c.split) {
            EXPECT_EQ(trained.tree.nodes[0].question, 0);
            EXPECT_EQ(trained.stops.depth, 2u);
        } else {
            EXPECT_EQ(trained.stops.length, 1u);
        }
    }
}

TEST(VoiceTrainer, OccupancyStopCountsObservations)
{
    // Three samples of context attribute 2 == 2 lie far off; each carries
    // two observations. A split isolating them has 6 observations on its
    // yes side.
    Contexts contexts(60, 5);
    contexts.keepOnly(2);
    for (size_t c = 0; c < 60; ++c)
        contexts.attr[c][2] = static_cast<uint8_t>(c < 3 ? 2 : 0);
    const AnswerCache cache = contexts.cache();
    SampleSet samples(1, false);
    for (size_t c = 0; c < 60; ++c) {
        const size_t s = samples.addSample(static_cast<uint32_t>(c));
        for (double d : {-0.5, 0.5}) {
            const double x = (c < 3 ? 100.0 : 0.0) + d;
            samples.observe(s, &x);
        }
    }
    for (double minOcc : {6.0, 7.0}) {
        TrainerConfig config = plainConfig();
        config.minOccupancy = minOcc;
        const TrainedTree trained = trainTree(samples, cache, config);
        SCOPED_TRACE(minOcc);
        if (minOcc <= 6.0) {
            ASSERT_FALSE(trained.tree.nodes[0].leaf);
            EXPECT_EQ(trained.tree.nodes[0].question, 2);
            ASSERT_EQ(trained.leaves.size(), 2u);
            EXPECT_EQ(std::min(trained.leaves[0].occupancy, trained.leaves[1].occupancy), 6.0);
        } else {
            EXPECT_TRUE(trained.tree.nodes[0].leaf);
            EXPECT_EQ(trained.stops.occupancy, 1u);
        }
    }
}

TEST(VoiceTrainer, PureAndEmptySetsStayOneLeaf)
{
    const Contexts contexts(40, 9);
    const AnswerCache cache = contexts.cache();
    // Every sample about the same context: no question separates them.
    SampleSet same(1, false);
    for (int k = 0; k < 20; ++k) {
        const double x = k;
        same.observe(same.addSample(4), &x);
    }
    const TrainedTree pure = trainTree(same, cache, plainConfig());
    EXPECT_TRUE(pure.tree.nodes[0].leaf);
    EXPECT_EQ(pure.stops.pure, 1u);
    EXPECT_NEAR(pure.leaves[0].mean[0], 9.5, 1e-12);
    EXPECT_NEAR(pure.leaves[0].variance[0], (20.0 * 20.0 - 1.0) / 12.0, 1e-9);

    const TrainedTree empty = trainTree(SampleSet(3, true), cache, plainConfig());
    ASSERT_EQ(empty.tree.nodes.size(), 1u);
    ASSERT_EQ(empty.leaves.size(), 1u);
    EXPECT_EQ(empty.leaves[0].mean.size(), 3u);
    EXPECT_GT(empty.leaves[0].variance[0], 0.0);

    SampleSet outside(1, false);
    outside.addSample(40);
    EXPECT_THROW(trainTree(outside, cache, plainConfig()), std::out_of_range);
}

TEST(VoiceTrainer, VoicingSplitsOnTheVoicedFractionAlone)
{
    // Frames of pitch 0 +- 1 wherever voiced; attribute 4 == 0 voices 90 %
    // of a sample's frames, otherwise 20 %. Only the voicing term sees it.
    const Contexts contexts(200, 13);
    const AnswerCache cache = contexts.cache();
    SampleSet samples(1, true);
    for (size_t c = 0; c < 200; ++c) {
        const size_t s = samples.addSample(static_cast<uint32_t>(c));
        const size_t voiced = contexts.attr[c][4] == 0 ? 9 : 2;
        for (size_t f = 0; f < 10; ++f) {
            const double x = f % 2 == 0 ? 1.0 : -1.0;
            const uint8_t present = f < voiced ? 1 : 0;
            samples.observe(s, &x, &present);
        }
    }
    TrainerConfig config = plainConfig();
    config.voicing = true;
    const TrainedTree voiced = trainTree(samples, cache, config);
    EXPECT_NEAR(voiced.lengthThreshold, 1.5 * std::log(2000.0), 1e-9);
    ASSERT_FALSE(voiced.tree.nodes[0].leaf);
    EXPECT_EQ(voiced.tree.nodes[0].question, 4);
    EXPECT_EQ(voiced.tree.nodes[0].value, 0);
    const auto &yesLeaf = voiced.leaves[voiced.tree.nodes[voiced.tree.nodes[0].yes].record];
    const auto &noLeaf = voiced.leaves[voiced.tree.nodes[voiced.tree.nodes[0].no].record];
    EXPECT_NEAR(yesLeaf.count[0] / yesLeaf.occupancy, 0.9, 1e-12);
    EXPECT_NEAR(noLeaf.count[0] / noLeaf.occupancy, 0.2, 1e-12);

    config.voicing = false;
    const TrainedTree plain = trainTree(samples, cache, config);
    EXPECT_TRUE(plain.tree.nodes[0].leaf);
    EXPECT_NEAR(plain.lengthThreshold, std::log(2000.0), 1e-9);
}

TEST(VoiceTrainer, RootPairPartsAClassTheGreedyGrowthLeavesMixed)
{
    // Four samples of class attribute 1 == 0 voice all 10 frames; the other
    // 196 voice 1 of 10. With a description-length factor of 10 (threshold
    // 15 ln 2000 = 114) the class's gain, 88.7 by hand (236 of 2000 voiced
    // at the root against 0 + 196 of 1960), stays under it: the tree is one
    // leaf, and the class is spoken at the root's 11.8 %.
    Contexts contexts(200, 17);
    for (size_t c = 0; c < contexts.attr.size(); ++c)
        contexts.attr[c][1] = c < 4 ? 0 : 1;
    const AnswerCache cache = contexts.cache();
    SampleSet samples(1, true);
    for (size_t c = 0; c < 200; ++c) {
        const size_t s = samples.addSample(static_cast<uint32_t>(c));
        for (size_t f = 0; f < 10; ++f) {
            const double x = (f + c) % 2 == 0 ? 1.0 : -1.0;  // pitch 0 +- 1 on both sides
            const uint8_t present = c < 4 || f == 0 ? 1 : 0;
            samples.observe(s, &x, &present);
        }
    }
    TrainerConfig config = plainConfig();
    config.voicing = true;
    config.mdlFactor = 10.0;
    const TrainedTree greedy = trainTree(samples, cache, config);
    ASSERT_TRUE(greedy.tree.nodes[0].leaf);
    EXPECT_NEAR(greedy.leaves[0].count[0] / greedy.leaves[0].occupancy, 236.0 / 2000.0, 1e-12);

    config.rootPair = QuestionPair{1, 0};
    const TrainedTree parted = trainTree(samples, cache, config);
    ASSERT_FALSE(parted.tree.nodes[0].leaf);
    EXPECT_EQ(parted.tree.nodes[0].question, 1);
    EXPECT_EQ(parted.tree.nodes[0].value, 0);
    ASSERT_EQ(parted.leaves.size(), 2u);
    const auto &yesLeaf = parted.leaves[parted.tree.nodes[parted.tree.nodes[0].yes].record];
    const auto &noLeaf = parted.leaves[parted.tree.nodes[parted.tree.nodes[0].no].record];
    EXPECT_NEAR(yesLeaf.count[0] / yesLeaf.occupancy, 1.0, 1e-12);
    EXPECT_NEAR(noLeaf.count[0] / noLeaf.occupancy, 0.1, 1e-12);
    for (size_t c = 0; c < 200; ++c)
        EXPECT_EQ(parted.sampleLeaf[c], parted.tree.nodes[c < 4 ? parted.tree.nodes[0].yes : parted.tree.nodes[0].no].record);

    // A pair the cache lacks, or one that does not part the samples (no
    // context has attribute 1 == 2), leaves the greedy tree.
    for (QuestionPair absent : {QuestionPair{9, 0}, QuestionPair{1, 2}}) {
        config.rootPair = absent;
        EXPECT_TRUE(trainTree(samples, cache, config).tree.nodes[0].leaf);
    }
}

TEST(VoiceTrainer, DimensionWithoutDataTakesTheAncestors)
{
    // Dimension 1 is present only where attribute 6 == 0 (mean 5); the
    // other side of that split has none and takes the root's.
    Contexts contexts(100, 17);
    const AnswerCache cache = contexts.cache();
    SampleSet samples(2, true);
    double sum = 0;
    double squares = 0;
    double count = 0;
    for (size_t c = 0; c < 100; ++c) {
        const size_t s = samples.addSample(static_cast<uint32_t>(c));
        const bool a = contexts.attr[c][6] == 0;
        const double x[2] = {a ? 20.0 + (c % 2) : -20.0 - (c % 2), 5.0 + (c % 2)};
        const uint8_t present[2] = {1, static_cast<uint8_t>(a ? 1 : 0)};
        samples.observe(s, x, present);
        if (a) {
            sum += x[1];
            squares += x[1] * x[1];
            ++count;
        }
    }
    const TrainedTree trained = trainTree(samples, cache, plainConfig());
    ASSERT_FALSE(trained.tree.nodes[0].leaf);
    ASSERT_EQ(trained.tree.nodes[0].question, 6);
    const auto &without = trained.leaves[trained.tree.nodes[trained.tree.nodes[0].no].record];
    EXPECT_EQ(without.count[1], 0.0);
    EXPECT_NEAR(without.mean[1], sum / count, 1e-12);
    const double mean = sum / count;
    EXPECT_NEAR(without.variance[1], squares / count - mean * mean, 1e-9);
    EXPECT_GT(without.variance[1], 0.2);
}

// Eight clusters: attribute 1 == 0 moves the value by 100, attribute 2 == 1
// by 10, attribute 7 == 2 by 1 (gains in that order). Trained with a low
// variance floor (layeredConfig) so that the smallest step still counts.
SampleSet layered(const Contexts &contexts)
{
    SampleSet samples(1, false);
    for (size_t c = 0; c < contexts.attr.size(); ++c) {
        const auto &a = contexts.attr[c];
        const double x = (a[1] == 0 ? 100.0 : 0.0) + (a[2] == 1 ? 10.0 : 0.0) + (a[7] == 2 ? 1.0 : 0.0);
        samples.observe(samples.addSample(static_cast<uint32_t>(c)), &x);
    }
    return samples;
}

TrainerConfig layeredConfig()
{
    TrainerConfig config = plainConfig();
    config.varianceFloorRatio = 1e-6;
    return config;
}

TEST(VoiceTrainer, LeafBudgetTakesTheLargestGainsFirst)
{
    const Contexts contexts(900, 21);
    const AnswerCache cache = contexts.cache();
    const SampleSet samples = layered(contexts);
    TrainerConfig config = layeredConfig();
    config.maxLeaves = 3;
    const TrainedTree budget = trainTree(samples, cache, config);
    ASSERT_EQ(budget.leaves.size(), 3u);
    EXPECT_GE(budget.stops.budget, 1u);
    EXPECT_EQ(budget.tree.nodes[0].question, 1);
    // The second split is on attribute 2, on one side or the other.
    const auto &n = budget.tree.nodes;
    const auto &inner = n[n[0].yes].leaf ? n[n[0].no] : n[n[0].yes];
    ASSERT_FALSE(inner.leaf);
    EXPECT_EQ(inner.question, 2);

    config.maxLeaves = 0;
    config.maxDepth = 1;
    const TrainedTree shallow = trainTree(samples, cache, config);
    EXPECT_EQ(shallow.leaves.size(), 2u);
    EXPECT_EQ(shallow.stops.depth, 2u);

    config.maxDepth = 24;
    const TrainedTree full = trainTree(samples, cache, config);
    EXPECT_EQ(full.leaves.size(), 8u);
}

TEST(VoiceTrainer, ThreadsChangeNothing)
{
    // 192 pairs: three words of answers, shared among the threads.
    const Contexts contexts(9000, 23, 24);
    const AnswerCache one = contexts.cache(1);
    const AnswerCache four = contexts.cache(4);
    ASSERT_EQ(one.pairCount(), four.pairCount());
    for (size_t p = 0; p < one.pairCount(); ++p)
        for (size_t c = 0; c < contexts.attr.size(); c += 7)
            ASSERT_EQ(one.answer(p, c), four.answer(p, c));
    SampleSet samples = layered(contexts);
    TrainerConfig config = layeredConfig();
    const TrainedTree serial = trainTree(samples, one, config);
    config.threads = 4;
    const TrainedTree parallel = trainTree(samples, four, config);
    ASSERT_EQ(serial.tree.nodes.size(), parallel.tree.nodes.size());
    for (size_t k = 0; k < serial.tree.nodes.size(); ++k) {
        EXPECT_EQ(serial.tree.nodes[k].leaf, parallel.tree.nodes[k].leaf);
        EXPECT_EQ(serial.tree.nodes[k].question, parallel.tree.nodes[k].question);
        EXPECT_EQ(serial.tree.nodes[k].value, parallel.tree.nodes[k].value);
    }
    EXPECT_EQ(serial.sampleLeaf, parallel.sampleLeaf);
    EXPECT_GE(serial.leaves.size(), 4u);
}

TEST(VoiceTrainer, AnswerCachePrunesConstantAndRepeatedPairs)
{
    // Attribute 0 is 1 everywhere; attribute 3 copies attribute 2.
    Contexts contexts(130, 29);
    for (auto &a : contexts.attr) {
        a[0] = 1;
        a[3] = a[2];
    }
    AnswerCache cache = contexts.cache();
    EXPECT_EQ(cache.pairCount(), kQuestions * 3);
    size_t yes = 0;
    for (size_t c = 0; c < 130; ++c)
        yes += contexts.attr[c][5] == 2 ? 1 : 0;
    EXPECT_EQ(cache.yesCount(5 * 3 + 2), yes);
    // A named pair stays though it repeats an earlier one.
    AnswerCache named = cache;
    EXPECT_EQ(named.prune({QuestionPair{3, 1}, QuestionPair{0, 1}}), 5u);
    bool kept = false;
    for (size_t p = 0; p < named.pairCount(); ++p) {
        const QuestionPair q = named.pair(p);
        EXPECT_FALSE(q.question == 0 || (q.question == 3 && q.value != 1));
        if (q.question == 3) {
            kept = true;
            for (size_t c = 0; c < 130; ++c)
                ASSERT_EQ(named.answer(p, c), contexts.attr[c][2] == 1);
        }
    }
    EXPECT_TRUE(kept);
    // (0,0) (0,1) (0,2) constant; (3,0) (3,1) (3,2) repeat (2,*).
    EXPECT_EQ(cache.prune(), 6u);
    ASSERT_EQ(cache.pairCount(), kQuestions * 3 - 6);
    for (size_t p = 0; p < cache.pairCount(); ++p) {
        EXPECT_NE(cache.pair(p).question, 0);
        EXPECT_NE(cache.pair(p).question, 3);
        for (size_t c = 0; c < 130; ++c)
            ASSERT_EQ(cache.answer(p, c), contexts.ask(c, cache.pair(p).question, cache.pair(p).value));
    }
}

TEST(VoiceTrainer, EncodedTreesReachEachSamplesLeaf)
{
    const Contexts contexts(900, 31);
    const AnswerCache cache = contexts.cache();
    const TrainedTree trained = trainTree(layered(contexts), cache, layeredConfig());
    ASSERT_EQ(trained.leaves.size(), 8u);
    for (bool headers : {false, true}) {
        navi::irf::VoiceTree tree = trained.tree;
        // Records of different sizes name their leaf.
        for (size_t k = 0; k < tree.records.size(); ++k)
            tree.records[k] = navi::irf::leafRecordS16(std::vector<int16_t>(1 + k % 3, static_cast<int16_t>(k)));
        std::string error;
        const auto encoded = navi::irf::encodeVoiceTree(tree, headers, &error);
        ASSERT_TRUE(encoded) << error;
        for (size_t c = 0; c < contexts.attr.size(); ++c) {
            const int64_t offset =
                walkBytes(*encoded, [&](uint8_t q, uint8_t v) { return contexts.ask(c, q, v); });
            ASSERT_GE(offset, 0);
            ASSERT_LT(static_cast<size_t>(offset) + 1, encoded->leafTable.size());
            const int leaf = encoded->leafTable[static_cast<size_t>(offset)] |
                             (encoded->leafTable[static_cast<size_t>(offset) + 1] << 8);
            ASSERT_EQ(static_cast<uint32_t>(leaf), trained.sampleLeaf[c]) << "context " << c;
        }
    }
}

}  // namespace
