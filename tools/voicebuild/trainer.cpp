// Decision-tree trainer of diagonal Gaussians (trainer.h).
#include "tools/voicebuild/trainer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace navi::voicebuild {

namespace {

// Grows a binary tree of yes/no questions whose leaves are diagonal Gaussians. AnswerCache asks
// the oracle once for every question pair and context and packs the answers as bits, by pair for
// pruning and by context for training. SampleSet keeps counts, sums and sums of squares, so a
// group of samples is described by adding their statistics, and one side of a split by subtracting
// the other from the node. Trainer repeatedly splits the open leaf with the largest likelihood
// gain, using Model to score, then numbers the leaves and derives their means and variances. Prune
// the cache and finish observing before calling trainTree: it works with pair indices and with
// statistics as they stand. walkTree follows a finished tree for one set of answers.
constexpr double kTwoPi = 6.283185307179586476925;

// Runs body(part, first, last) over [0, count) split into parts (at most
// threads, each on its own thread when more than one).
template <typename Body>
void parallelFor(size_t count, size_t parts, const Body &body)
{
    // Zero parts also lands here, so an empty range still gets one call, with first equal to last;
    // bodies must accept that.
    if (parts <= 1 || count <= 1) {
        body(size_t{0}, size_t{0}, count);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(parts);
    // The integer bounds meet without gaps or overlap: 10 items in 3 parts give 0-3, 3-6 and 6-10.
    // Bodies run at the same time, so each may write only to what its own part or range owns.
    for (size_t k = 0; k < parts; ++k) {
        const size_t first = count * k / parts;
        const size_t last = count * (k + 1) / parts;
        pool.emplace_back([&body, k, first, last] { body(k, first, last); });
    }
    // The threads hold body by reference, so all must be joined before this returns.
    for (auto &thread : pool)
        thread.join();
}

}  // namespace

// ---- AnswerCache ----

AnswerCache::AnswerCache(size_t contexts, std::vector<QuestionPair> pairs, const QuestionOracle &oracle,
                         unsigned threads)
    : contexts_(contexts), words_((contexts + 63) / 64), pairs_(std::move(pairs)),
      bits_(pairs_.size() * words_, 0)
{
    const size_t parts = std::min<size_t>(std::max(1u, threads), pairs_.size());
    // A part covers whole pairs, and each pair has its own words in bits_, so the threads never
    // write to the same word. The oracle itself is called from several threads at once and has to
    // allow that.
    parallelFor(pairs_.size(), parts, [&](size_t, size_t first, size_t last) {
        for (size_t p = first; p < last; ++p) {
            uint64_t *row = &bits_[p * words_];
            for (size_t c = 0; c < contexts_; ++c)
                if (oracle(c, pairs_[p].question, pairs_[p].value))
                    row[c / 64] |= uint64_t{1} << (c % 64);
        }
    });
    buildRows();
}

// Transposes bits_ (one row per pair) into rows_ (one row per context), so that training can read
// all of a sample's answers from consecutive words. It must run again whenever pairs_ or bits_
// change, as prune does, or the two layouts disagree.
void AnswerCache::buildRows()
{
    rowWords_ = (pairs_.size() + 63) / 64;
    rows_.assign(contexts_ * rowWords_, 0);
    for (size_t p = 0; p < pairs_.size(); ++p) {
        const uint64_t *bits = &bits_[p * words_];
        for (size_t c = 0; c < contexts_; ++c)
            if (((bits[c / 64] >> (c % 64)) & 1u) != 0)
                rows_[c * rowWords_ + p / 64] |= uint64_t{1} << (p % 64);
    }
}

// The sum covers whole words and so relies on the unused bits of the last word staying zero; the
// constructor sets bits only for real contexts.
size_t AnswerCache::yesCount(size_t p) const
{
    size_t count = 0;
    for (size_t w = 0; w < words_; ++w)
        count += static_cast<size_t>(__builtin_popcountll(bits_[p * words_ + w]));
    return count;
}

// Drops pairs that every context answers alike, and pairs whose answers repeat those of an earlier
// kept pair; returns how many went. Pairs in keep survive as duplicates, so that a forced root
// question can still be found by name, but not when their answer is constant. The kept pairs are
// renumbered, so indices taken earlier no longer hold.
size_t AnswerCache::prune(const std::vector<QuestionPair> &keep)
{
    std::vector<QuestionPair> keptPairs;
    std::vector<uint64_t> keptBits;
    std::unordered_map<uint64_t, std::vector<size_t>> seen;  // row hash -> kept rows
    for (size_t p = 0; p < pairs_.size(); ++p) {
        const size_t yes = yesCount(p);
        if (yes == 0 || yes == contexts_)
            continue;
        const uint64_t *row = &bits_[p * words_];
        // The hash only narrows the search: rows with equal hashes are still compared word by word
        // below, so a collision cannot drop a distinct pair.
        uint64_t hash = 1469598103934665603ull;
        for (size_t w = 0; w < words_; ++w)
            hash = (hash ^ row[w]) * 1099511628211ull;
        auto &rows = seen[hash];
        const bool duplicate = std::any_of(rows.begin(), rows.end(), [&](size_t k) {
            return std::equal(row, row + words_, keptBits.begin() + static_cast<std::ptrdiff_t>(k * words_));
        });
        const bool named = std::any_of(keep.begin(), keep.end(), [&](const QuestionPair &q) {
            return q.question == pairs_[p].question && q.value == pairs_[p].value;
        });
        if (duplicate && !named)
            continue;
        rows.push_back(keptPairs.size());
        keptPairs.push_back(pairs_[p]);
        keptBits.insert(keptBits.end(), row, row + words_);
    }
    const size_t dropped = pairs_.size() - keptPairs.size();
    pairs_ = std::move(keptPairs);
    bits_ = std::move(keptBits);
    buildRows();
    return dropped;
}

// ---- SampleSet ----

SampleSet::SampleSet(size_t dims, bool presence)
    : dims_(dims), presence_(presence), stride_(1 + dims * (presence ? 3 : 2))
{
}

// Starts a sample with zero statistics and returns its index for observe. The resize may move the
// storage, so a pointer into the statistics does not outlive this call.
size_t SampleSet::addSample(uint32_t context)
{
    contexts_.push_back(context);
    stats_.resize(stats_.size() + stride_, 0.0);
    return contexts_.size() - 1;
}

// Adds one observation to sample s. With presence, each dimension has its own count, sum and
// squares after the shared occupancy, so 2 dimensions take 1 + 2 x 3 = 7 values; without it the
// occupancy serves as every dimension's count and they take 5.
void SampleSet::observe(size_t s, const double *values, const uint8_t *present)
{
    double *stats = &stats_[s * stride_];
    // Counted even when every dimension is absent: the gap between this and a dimension's count is
    // what the voicing term reads as unvoiced.
    stats[0] += 1.0;
    for (size_t d = 0; d < dims_; ++d) {
        if (presence_) {
            // A null present means that every dimension is there. The value of an absent dimension
            // is never read.
            if (present != nullptr && present[d] == 0)
                continue;
            double *dim = stats + 1 + 3 * d;
            dim[0] += 1.0;
            dim[1] += values[d];
            dim[2] += values[d] * values[d];
        } else {
            double *dim = stats + 1 + 2 * d;
            dim[0] += values[d];
            dim[1] += values[d] * values[d];
        }
    }
}

// ---- Training ----

namespace {

// Per-dimension view of accumulated statistics.
struct DimView {
    double count;
    double sum;
    double squares;
};

// Reads the accumulated statistics of any group of samples and scores them. setFloors has to run
// on the root's statistics before logLikelihood or floor is used, since floors_ is empty until
// then.
class Model {
public:
    Model(const SampleSet &samples, const TrainerConfig &config)
        : dims_(samples.dims()), presence_(samples.presence()), stride_(samples.stride()),
          voicing_(config.voicing && samples.presence() && samples.dims() > 0)
    {
    }

    DimView dim(const double *acc, size_t d) const
    {
        if (presence_) {
            const double *p = acc + 1 + 3 * d;
            return {p[0], p[1], p[2]};
        }
        const double *p = acc + 1 + 2 * d;
        return {acc[0], p[0], p[1]};
    }

    // Raw maximum-likelihood variance of a dimension (0 without data).
    static double rawVariance(const DimView &v)
    {
        if (v.count <= 0)
            return 0;
        const double mean = v.sum / v.count;
        // Rounding can put the mean of squares slightly under the squared mean, above all for a
        // side obtained by subtraction; the clamp keeps the variance from going negative.
        return std::max(0.0, v.squares / v.count - mean * mean);
    }

    // Each dimension's floor is a share of its variance over all samples, but at least
    // minVariance. The floors stay fixed for the whole tree, so likelihoods of different nodes can
    // be compared.
    void setFloors(const double *rootAcc, const TrainerConfig &config)
    {
        floors_.assign(dims_, config.minVariance);
        for (size_t d = 0; d < dims_; ++d)
            floors_[d] = std::max(config.minVariance, config.varianceFloorRatio * rawVariance(dim(rootAcc, d)));
    }

    // Likelihood of the group's data under its own Gaussian, computed from the sums alone. For
    // count 4, sum 8 and squares 20 the mean is 2 and the variance 5 - 4 = 1, giving -0.5 x 4 x
    // (ln 2π + 1), about -5.68, when the floor is below 1.
    double logLikelihood(const double *acc) const
    {
        double ll = 0;
        for (size_t d = 0; d < dims_; ++d) {
            const DimView v = dim(acc, d);
            if (v.count <= 0)
                continue;
            const double raw = rawVariance(v);
            const double floored = std::max(raw, floors_[d]);
            // Above the floor raw / floored is 1. Under it the ratio shrinks, but the logarithm
            // stops falling, so a leaf of nearly equal values cannot win an unbounded likelihood.
            ll -= 0.5 * v.count * (std::log(kTwoPi * floored) + raw / floored);
        }
        // Dimension 0's presence stands for voicing, scored as a two-way choice: 3 voiced of 4
        // give 3 ln 0.75 + ln 0.25, about -2.25. Groups all voiced or all unvoiced score 0, and
        // the guards keep log(0) out. This rewards splits that part voiced from unvoiced.
        if (voicing_) {
            const double n = acc[0];
            const double voiced = dim(acc, 0).count;
            if (voiced > 0)
                ll += voiced * std::log(voiced / n);
            if (n - voiced > 0)
                ll += (n - voiced) * std::log((n - voiced) / n);
        }
        return ll;
    }

    // Parameters one more leaf adds.
    double parametersPerLeaf() const { return 2.0 * static_cast<double>(dims_) + (voicing_ ? 1.0 : 0.0); }

    size_t stride() const { return stride_; }
    size_t dims() const { return dims_; }
    double floor(size_t d) const { return floors_[d]; }

private:
    size_t dims_;
    bool presence_;
    size_t stride_;
    bool voicing_;
    std::vector<double> floors_;
};

// Why a leaf was not split further. None marks a leaf that may still be split, or one that has
// been.
enum class Stop { None, Pure, Occupancy, Length, Depth, Budget };

// The best split found for a leaf. The pair means something only when found is set; anySplits
// without found tells a leaf stopped by occupancy from one whose samples all answer alike.
struct Split {
    bool found = false;      // a pair passing the occupancy test
    bool anySplits = false;  // a pair separating the samples at all
    size_t pair = 0;
    double gain = -std::numeric_limits<double>::infinity();
};

// A growing leaf and the samples that reached it. Once split, its entry stays in the list with its
// samples released and node set to SIZE_MAX, so the indices held by the queue remain valid.
struct Leaf {
    size_t node = 0;  // tree node index
    unsigned depth = 0;
    std::vector<uint32_t> samples;
    Split best;
    Stop stop = Stop::None;
};

// Holds the samples and answers by reference, so both must outlive it. nodeAcc_ and parent_ only
// grow, so one Trainer serves a single run.
class Trainer {
public:
    Trainer(const SampleSet &samples, const AnswerCache &answers, const TrainerConfig &config)
        : samples_(samples), answers_(answers), config_(config), model_(samples, config)
    {
    }

    TrainedTree run()
    {
        TrainedTree out;
        const size_t stride = model_.stride();
        // Checked up front because the context later indexes the answer rows directly, without a
        // bounds test.
        for (size_t s = 0; s < samples_.size(); ++s)
            if (samples_.context(s) >= answers_.contexts())
                throw std::out_of_range("sample " + std::to_string(s) + " names context " +
                                        std::to_string(samples_.context(s)) + " outside the answer cache");
        // Root.
        std::vector<uint32_t> all(samples_.size());
        for (size_t s = 0; s < all.size(); ++s)
            all[s] = static_cast<uint32_t>(s);
        // Ascending contexts let each pass step through the answer rows in memory order; the
        // yes/no partition below keeps that order in the children.
        std::sort(all.begin(), all.end(),
                  [&](uint32_t a, uint32_t b) { return samples_.context(a) < samples_.context(b); });
        nodeAcc_.emplace_back(stride, 0.0);
        parent_.push_back(-1);
        out.tree.nodes.emplace_back();
        for (uint32_t s : all)
            addStats(nodeAcc_[0].data(), s);
        model_.setFloors(nodeAcc_[0].data(), config_);
        out.rootLogLikelihood = model_.logLikelihood(nodeAcc_[0].data());
        const double total = nodeAcc_[0][0];
        // The gain a split must exceed: half the parameters of one more leaf times the log of the
        // root's occupancy, scaled by mdlFactor. One dimension without voicing, factor 1 and
        // occupancy 1000 give 0.5 x 2 x ln 1000, about 6.9. Occupancy of 1 or less gives 0.
        const double threshold =
            config_.mdlFactor * 0.5 * model_.parametersPerLeaf() * (total > 1 ? std::log(total) : 0.0);
        out.lengthThreshold = threshold;

        std::vector<Leaf> leaves;
        leaves.push_back(Leaf{0, 0, std::move(all), {}, Stop::None});
        evaluate(leaves[0], threshold);
        // Runs after evaluate because it overwrites that result.
        if (config_.rootPair)
            forceRootPair(leaves[0], *config_.rootPair);

        // Best first: the open leaf with the largest gain is split next.
        auto gainOf = [&](size_t k) { return leaves[k].best.gain; };
        // Equal gains go to the leaf with the lower index, which makes the order of growth
        // definite. The comparison goes through indices since leaves may reallocate while it
        // grows; a queued leaf's gain does not change.
        auto lower = [&](size_t a, size_t b) { return gainOf(a) < gainOf(b) || (gainOf(a) == gainOf(b) && a > b); };
        std::priority_queue<size_t, std::vector<size_t>, decltype(lower)> open(lower);
        if (leaves[0].stop == Stop::None)
            open.push(0);
        size_t leafCount = 1;
        while (!open.empty()) {
            const size_t k = open.top();
            open.pop();
            // A split removes one leaf and adds two, a net gain of one. Once the budget is reached
            // the loop goes on only to mark the leaves still queued; maxLeaves of 0 sets no limit.
            if (config_.maxLeaves != 0 && leafCount >= config_.maxLeaves) {
                leaves[k].stop = Stop::Budget;
                continue;
            }
            // Split leaf k into a "no" and a "yes" leaf.
            const size_t node = leaves[k].node;
            const size_t p = leaves[k].best.pair;
            const unsigned depth = leaves[k].depth + 1;
            std::vector<uint32_t> yes;
            std::vector<uint32_t> no;
            for (uint32_t s : leaves[k].samples)
                (answers_.answer(p, samples_.context(s)) ? yes : no).push_back(s);
            leaves[k].samples.clear();
            leaves[k].samples.shrink_to_fit();
            // Both children are added before the reference to the parent is taken, because adding
            // nodes can move the node array. The member lists are read here and moved into the
            // leaves only afterwards.
            const size_t noNode = addNode(out, node, no);
            const size_t yesNode = addNode(out, node, yes);
            irf::VoiceTreeNode &question = out.tree.nodes[node];
            question.leaf = false;
            question.question = answers_.pair(p).question;
            question.value = answers_.pair(p).value;
            question.no = static_cast<uint32_t>(noNode);
            question.yes = static_cast<uint32_t>(yesNode);
            leaves[k].stop = Stop::None;
            leaves[k].node = SIZE_MAX;  // no longer a leaf
            ++leafCount;
            leaves.push_back(Leaf{noNode, depth, std::move(no), {}, Stop::None});
            leaves.push_back(Leaf{yesNode, depth, std::move(yes), {}, Stop::None});
            // The last two entries are the new children. Only those with an acceptable split join
            // the queue; the others remain leaves with their stop reason.
            for (size_t child = leaves.size() - 2; child < leaves.size(); ++child) {
                evaluate(leaves[child], threshold);
                if (leaves[child].stop == Stop::None)
                    open.push(child);
            }
        }

        finish(out, leaves);
        return out;
    }

private:
    void addStats(double *acc, uint32_t s) const
    {
        const double *stats = samples_.stats(s);
        for (size_t i = 0; i < model_.stride(); ++i)
            acc[i] += stats[i];
    }

    // Appends a node together with its statistics and parent. The three arrays grow in step, so
    // one index serves all of them.
    size_t addNode(TrainedTree &out, size_t parent, const std::vector<uint32_t> &members)
    {
        const size_t index = out.tree.nodes.size();
        out.tree.nodes.emplace_back();
        nodeAcc_.emplace_back(model_.stride(), 0.0);
        parent_.push_back(static_cast<int64_t>(parent));
        for (uint32_t s : members)
            addStats(nodeAcc_[index].data(), s);
        return index;
    }

    // The best split of a leaf and whether it may be split. First every
    // pair's yes occupancy (one pass over the samples' answer rows); then,
    // for the pairs passing the occupancy test, the statistics of the smaller
    // side, summed per pair in one more pass (the pairs shared by word ranges
    // among the threads); the other side is the node minus it.
    void evaluate(Leaf &leaf, double threshold)
    {
        // The depth test comes before the counting, so a leaf at the limit costs nothing and keeps
        // an empty best split.
        if (leaf.depth >= config_.maxDepth) {
            leaf.stop = Stop::Depth;
            return;
        }
        const double *nodeAcc = nodeAcc_[leaf.node].data();
        const double nodeLl = model_.logLikelihood(nodeAcc);
        const double nodeOcc = nodeAcc[0];
        const size_t pairs = answers_.pairCount();
        const size_t words = answers_.rowWords();
        const size_t stride = model_.stride();
        const size_t members = leaf.samples.size();

        std::vector<double> yesOcc(pairs, 0.0);
        std::vector<uint32_t> yesCount(pairs, 0);
        for (uint32_t s : leaf.samples) {
            const uint64_t *row = answers_.row(samples_.context(s));
            const double occ = samples_.occupancy(s);
            // Visits only the set bits: ctz gives the lowest one and bits & (bits - 1) clears it,
            // so the work grows with the number of yes answers, not of pairs.
            for (size_t w = 0; w < words; ++w)
                for (uint64_t bits = row[w]; bits != 0; bits &= bits - 1) {
                    const size_t p = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                    yesOcc[p] += occ;
                    ++yesCount[p];
                }
        }
        Split chosen;
        // Masks naming the side to sum for each pair that passes; no pair is in both. Of 10
        // members, 3 yes answers put the pair in sumYes, while 7 put it in sumNo, where the 3 no
        // samples are summed. An even split goes to sumYes.
        std::vector<uint64_t> sumYes(words, 0);
        std::vector<uint64_t> sumNo(words, 0);
        for (size_t p = 0; p < pairs; ++p) {
            // Pruning removed pairs constant over all contexts, but a pair can still be constant
            // among this leaf's samples.
            if (yesCount[p] == 0 || yesCount[p] == members)
                continue;
            chosen.anySplits = true;
            // Both sides need the minimum: with a node of 100 and a minimum of 40, a yes side of
            // 30 fails and one of 45 passes, leaving 55.
            if (yesOcc[p] < config_.minOccupancy || nodeOcc - yesOcc[p] < config_.minOccupancy)
                continue;
            (2 * static_cast<size_t>(yesCount[p]) <= members ? sumYes : sumNo)[p / 64] |= uint64_t{1} << (p % 64);
        }

        // Small leaves are evaluated on the calling thread, where starting threads would cost more
        // than it saves.
        const unsigned threads = members * pairs >= 200000 ? std::max(1u, config_.threads) : 1u;
        const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, words));
        std::vector<Split> best(parts);
        parallelFor(words, parts, [&](size_t part, size_t firstWord, size_t lastWord) {
            const size_t firstPair = firstWord * 64;
            const size_t lastPair = std::min(pairs, lastWord * 64);
            if (firstPair >= lastPair)
                return;
            std::vector<double> acc((lastPair - firstPair) * stride, 0.0);
            for (uint32_t s : leaf.samples) {
                const uint64_t *row = answers_.row(samples_.context(s));
                const double *stats = samples_.stats(s);
                // A sample is added to a pair's sum when it lies on that pair's chosen side.
                // Inverting the row also sets the unused bits past the last pair, but sumNo has
                // none there, so they drop out.
                for (size_t w = firstWord; w < lastWord; ++w)
                    for (uint64_t bits = (row[w] & sumYes[w]) | (~row[w] & sumNo[w]); bits != 0; bits &= bits - 1) {
                        const size_t p = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                        double *a = &acc[(p - firstPair) * stride];
                        for (size_t i = 0; i < stride; ++i)
                            a[i] += stats[i];
                    }
            }
            Split &mine = best[part];
            std::vector<double> other(stride);
            for (size_t p = firstPair; p < lastPair; ++p) {
                if ((((sumYes[p / 64] | sumNo[p / 64]) >> (p % 64)) & 1u) == 0)
                    continue;
                const double *side = &acc[(p - firstPair) * stride];
                // Counts are whole numbers and subtract exactly; the sums may carry rounding,
                // which rawVariance's clamp absorbs.
                for (size_t i = 0; i < stride; ++i)
                    other[i] = nodeAcc[i] - side[i];
                const double gain = model_.logLikelihood(side) + model_.logLikelihood(other.data()) - nodeLl;
                // The strict comparison keeps the lowest pair index among equal gains.
                if (!mine.found || gain > mine.gain) {
                    mine.found = true;
                    mine.pair = p;
                    mine.gain = gain;
                }
            }
        });
        // Ties between parts also go to the lower pair index, so the choice does not depend on the
        // number of threads.
        for (const Split &s : best)
            if (s.found && (!chosen.found || s.gain > chosen.gain || (s.gain == chosen.gain && s.pair < chosen.pair))) {
                chosen.found = true;
                chosen.pair = s.pair;
                chosen.gain = s.gain;
            }
        // Stored whatever the outcome, and the stop reason follows from it. A gain equal to the
        // threshold is not enough, and neither is one that is not a number.
        leaf.best = chosen;
        if (!chosen.anySplits)
            leaf.stop = Stop::Pure;
        else if (!chosen.found)
            leaf.stop = Stop::Occupancy;
        else if (!(chosen.gain > threshold))
            leaf.stop = Stop::Length;
    }

    // Makes the root's split the given pair when the cache holds it and the
    // root's samples fall on both sides.
    void forceRootPair(Leaf &root, const QuestionPair &want)
    {
        // A pair missing from the cache leaves the root's own evaluation in force.
        for (size_t p = 0; p < answers_.pairCount(); ++p) {
            const QuestionPair &q = answers_.pair(p);
            if (q.question != want.question || q.value != want.value)
                continue;
            size_t yes = 0;
            for (uint32_t s : root.samples)
                yes += answers_.answer(p, samples_.context(s)) ? 1 : 0;
            // Forcing a question that all samples answer alike would make an empty child.
            if (yes == 0 || yes == root.samples.size())
                return;
            root.best.found = true;
            root.best.anySplits = true;
            root.best.pair = p;
            // The forced split overrides a stop for occupancy, length or depth, so a side may fall
            // under minOccupancy. The leaf budget is still checked in run.
            root.best.gain = std::numeric_limits<double>::infinity();
            root.stop = Stop::None;
            return;
        }
    }

    // Leaf records in the encoder's order (no branch first), statistics,
    // each sample's leaf, stop counts.
    void finish(TrainedTree &out, const std::vector<Leaf> &leaves)
    {
        std::vector<int64_t> record(out.tree.nodes.size(), -1);
        std::vector<size_t> stack{0};
        std::vector<size_t> order;
        while (!stack.empty()) {
            const size_t n = stack.back();
            stack.pop_back();
            const irf::VoiceTreeNode &node = out.tree.nodes[n];
            if (node.leaf) {
                record[n] = static_cast<int64_t>(order.size());
                order.push_back(n);
            } else {
                // The yes child is pushed first so that the no child is popped first. A root whose
                // no child is leaf A and whose yes child splits into B (no) and C (yes) yields the
                // records A 0, B 1, C 2.
                stack.push_back(node.yes);
                stack.push_back(node.no);
            }
        }
        out.tree.root = 0;
        // One empty record per leaf: the bytes are not encoded here, only the matching entry of
        // out.leaves is filled.
        out.tree.records.assign(order.size(), {});
        out.leaves.resize(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            out.tree.nodes[order[k]].record = static_cast<uint32_t>(k);
            out.leaves[k] = leafStats(order[k]);
            // Scored with the same floors as rootLogLikelihood, so the difference between the two
            // is what the splits gained.
            out.logLikelihood += model_.logLikelihood(nodeAcc_[order[k]].data());
        }
        out.sampleLeaf.assign(samples_.size(), 0);
        for (const Leaf &leaf : leaves) {
            // Entries that were split have no record; their samples are counted through their
            // descendants.
            if (leaf.node == SIZE_MAX)
                continue;
            const auto k = static_cast<uint32_t>(record[leaf.node]);
            out.leaves[k].samples = leaf.samples.size();
            for (uint32_t s : leaf.samples)
                out.sampleLeaf[s] = k;
            switch (leaf.stop) {
            case Stop::Pure: ++out.stops.pure; break;
            case Stop::Occupancy: ++out.stops.occupancy; break;
            case Stop::Length: ++out.stops.length; break;
            case Stop::Depth: ++out.stops.depth; break;
            case Stop::Budget: ++out.stops.budget; break;
            case Stop::None: break;
            }
        }
    }

    // Turns a node's statistics into means and floored variances. The count is the leaf's own, so
    // a zero there shows that the mean was borrowed or that no data existed.
    LeafStats leafStats(size_t node) const
    {
        LeafStats stats;
        const size_t dims = model_.dims();
        stats.occupancy = nodeAcc_[node][0];
        stats.mean.assign(dims, 0.0);
        stats.variance.assign(dims, 0.0);
        stats.count.assign(dims, 0.0);
        for (size_t d = 0; d < dims; ++d) {
            stats.count[d] = model_.dim(nodeAcc_[node].data(), d).count;
            // The nearest node on the way up with data for this dimension.
            int64_t from = static_cast<int64_t>(node);
            // A leaf of unvoiced frames alone has no pitch values, so mean and variance come from
            // the closest ancestor that has some.
            while (from >= 0 && model_.dim(nodeAcc_[static_cast<size_t>(from)].data(), d).count <= 0)
                from = parent_[static_cast<size_t>(from)];
            // Not even the root has data for this dimension: the mean stays 0 and the variance is
            // the floor.
            if (from < 0) {
                stats.variance[d] = model_.floor(d);
                continue;
            }
            const DimView v = model_.dim(nodeAcc_[static_cast<size_t>(from)].data(), d);
            stats.mean[d] = v.sum / v.count;
            stats.variance[d] = std::max(Model::rawVariance(v), model_.floor(d));
        }
        return stats;
    }

    const SampleSet &samples_;
    const AnswerCache &answers_;
    TrainerConfig config_;
    Model model_;
    // Kept for inner nodes too, since leafStats climbs to them for dimensions that a leaf lacks.
    std::vector<std::vector<double>> nodeAcc_;  // per tree node
    std::vector<int64_t> parent_;
};

}  // namespace

// Trains one tree from scratch. Throws std::out_of_range when a sample names a context outside the
// cache.
TrainedTree trainTree(const SampleSet &samples, const AnswerCache &answers, const TrainerConfig &config)
{
    return Trainer(samples, answers, config).run();
}

// Follows the answers of ask from the root and returns the leaf's record number, or -1 when a link
// points outside the nodes or the tree is empty.
int64_t walkTree(const irf::VoiceTree &tree, const std::function<bool(uint8_t, uint8_t)> &ask)
{
    size_t index = tree.root;
    // A path without repeats visits at most nodes.size() nodes, so the limit is reached only if
    // the links form a loop, which then ends in -1.
    for (size_t steps = 0; steps <= tree.nodes.size(); ++steps) {
        if (index >= tree.nodes.size())
            return -1;
        const irf::VoiceTreeNode &node = tree.nodes[index];
        if (node.leaf)
            return node.record;
        index = ask(node.question, node.value) ? node.yes : node.no;
    }
    return -1;
}

}  // namespace navi::voicebuild
