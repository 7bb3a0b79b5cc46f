// The voice builder's decision-tree trainer: clusters samples of a
// D-dimensional feature into leaves, each a diagonal Gaussian, by yes/no
// questions (a question id and a value byte) about each sample's context.
//
// Contexts are the rows the questions are asked about (the voice builder makes
// one per unit of its training utterances and answers through the engine's
// own question routine); every sample names its context, so one answer cache
// serves all trees trained on the same utterances. A sample accumulates any
// number of observations (one per unit for durations, one per frame of a
// state for pitch and spectrum).
//
// Growth is greedy and best first: every leaf keeps its best split, the leaf
// whose split gains most log likelihood is split next. A split is refused
// when one side would hold fewer observations than the minimum occupancy;
// a leaf stays a leaf when its best gain does not exceed the description-
// length cost of one more Gaussian: factor x P/2 x ln(N), where N counts the
// root's observations and P the parameters a split adds (D means and D
// variances, plus one voicing probability when the presence of dimension 0
// enters the likelihood), that is factor x (D [+ 1/2]) x ln(N). A depth
// guard and a leaf budget (leaf-table offsets are 16 bits) bound the tree.
//
// Likelihood of a node: per dimension, the observations present give the
// maximum-likelihood mean and variance (the variance floored at a fraction
// of the root's, and at an absolute minimum); L = -c/2 (ln(2 pi s2) + v/s2)
// with v the raw variance and s2 the floored one. With voicing, the
// presence of dimension 0 adds the Bernoulli term nv ln p + (n - nv) ln(1-p).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tools/irf/voicetree.h"

namespace navi::voicebuild {

// A question of the voice's trees: id 0..127 and its value byte.
struct QuestionPair {
    uint8_t question = 0;
    uint8_t value = 0;
};

// Answers question (id, value) for a context (a row of the cache).
using QuestionOracle = std::function<bool(size_t context, uint8_t question, uint8_t value)>;

// Every pair's answer for every context, one bit each (pair-major rows of
// 64-bit words), asked once.
class AnswerCache {
public:
    // Asks the oracle contexts x pairs times. With threads above 1 the pairs
    // are shared among that many threads calling the oracle at once: only for
    // an oracle that allows it.
    AnswerCache(size_t contexts, std::vector<QuestionPair> pairs, const QuestionOracle &oracle,
                unsigned threads = 1);

    size_t contexts() const { return contexts_; }
    size_t pairCount() const { return pairs_.size(); }
    const QuestionPair &pair(size_t p) const { return pairs_[p]; }
    bool answer(size_t p, size_t context) const
    {
        return ((bits_[p * words_ + context / 64] >> (context % 64)) & 1u) != 0;
    }
    // Contexts answering yes to pair p.
    size_t yesCount(size_t p) const;
    // The answers of one context to every pair (bit p of word p / 64).
    const uint64_t *row(size_t context) const { return &rows_[context * rowWords_]; }
    size_t rowWords() const { return rowWords_; }
    // Drops every pair answering the same for all contexts, and every pair
    // answering exactly as an earlier pair unless keep names it (a pair a
    // configuration asks for by name); returns how many were dropped.
    size_t prune(const std::vector<QuestionPair> &keep = {});

private:
    void buildRows();

    size_t contexts_;
    size_t words_;
    std::vector<QuestionPair> pairs_;
    std::vector<uint64_t> bits_;  // pair-major
    size_t rowWords_ = 0;
    std::vector<uint64_t> rows_;  // context-major
};

// The samples of one tree and their sufficient statistics.
class SampleSet {
public:
    // dims: D. presence: observations say per dimension whether the value
    // exists (pitch: voiced frames; differences need their neighbours).
    SampleSet(size_t dims, bool presence);

    // A new sample about context; returns its index.
    size_t addSample(uint32_t context);
    // One observation of sample s: D values, and with presence D flags
    // (nullptr: all present). Values flagged absent are ignored.
    void observe(size_t s, const double *values, const uint8_t *present = nullptr);

    size_t dims() const { return dims_; }
    bool presence() const { return presence_; }
    size_t size() const { return contexts_.size(); }
    uint32_t context(size_t s) const { return contexts_[s]; }
    // Observations of sample s.
    double occupancy(size_t s) const { return stats_[s * stride_]; }
    // Layout of a sample's statistics: [0] observations; per dimension d,
    // from 1 + d x (3 with presence, else 2): (present count,) sum, sum of squares.
    size_t stride() const { return stride_; }
    const double *stats(size_t s) const { return &stats_[s * stride_]; }

private:
    size_t dims_;
    bool presence_;
    size_t stride_;
    std::vector<uint32_t> contexts_;
    std::vector<double> stats_;
};

struct TrainerConfig {
    double minOccupancy = 10.0;      // observations on each side of a split
    double mdlFactor = 1.0;          // description-length factor; 0: no such stop
    double varianceFloorRatio = 0.01;  // of the root's variance, per dimension
    double minVariance = 1e-6;       // absolute floor of every variance
    unsigned maxDepth = 24;          // questions on the way to a leaf
    size_t maxLeaves = 0;            // 0: no budget
    bool voicing = false;            // presence of dimension 0 enters the likelihood
    // When set, the root is split first on this pair (if the cache holds it
    // and it separates the samples), whatever its gain: a class the data
    // must never mix, asked before the greedy growth.
    std::optional<QuestionPair> rootPair = std::nullopt;
    unsigned threads = 1;            // threads sharing the candidate pairs of a node
};

// A leaf's distribution. Dimensions without any observation present take the
// nearest ancestor's mean and variance (the root's floor when none has any).
struct LeafStats {
    double occupancy = 0;         // observations
    size_t samples = 0;
    std::vector<double> mean;     // per dimension
    std::vector<double> variance; // floored
    std::vector<double> count;    // observations present, per dimension
};

// Why each leaf stopped growing.
struct StopCounts {
    size_t pure = 0;       // no question splits its samples
    size_t occupancy = 0;  // every split leaves a side under the minimum occupancy
    size_t length = 0;     // best gain within the description-length cost
    size_t depth = 0;      // at the depth guard
    size_t budget = 0;     // splittable, but the leaf budget is spent
};

struct TrainedTree {
    // Nodes with yes/no branches, root 0; leaf k names record k. The records
    // are left empty for the caller to encode from leaves[k].
    irf::VoiceTree tree;
    std::vector<LeafStats> leaves;
    std::vector<uint32_t> sampleLeaf;  // leaf of each sample
    double rootLogLikelihood = 0;
    double logLikelihood = 0;          // summed over the leaves
    double lengthThreshold = 0;        // the gain a split had to exceed
    StopCounts stops;
};

// Trains one tree over the samples, questions from the cache. An empty sample
// set gives one leaf; a sample whose context is not a row of the cache
// throws std::out_of_range.
TrainedTree trainTree(const SampleSet &samples, const AnswerCache &answers, const TrainerConfig &config);

// The record index reached from the root of tree by asking ask(question,
// value) at each question node; -1 when a branch names a missing node or the
// walk exceeds the node count.
int64_t walkTree(const irf::VoiceTree &tree, const std::function<bool(uint8_t, uint8_t)> &ask);

}  // namespace navi::voicebuild
