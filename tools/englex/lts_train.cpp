// Letter-to-sound and stress training (lts_train.h).
#include "tools/englex/lts_train.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "speech/engine/english/sy_en_lts.h"
#include "tools/englex/lts_align.h"
#include "tools/irf/dtree.h"

namespace navi::englex {

namespace {


// Longest word the collapse fall-back converts again (as the engine).
constexpr size_t kCollapsedMax = 16;
// Stands for "no entry chosen" in the class list handed back by a conversion. Letters that were
// skipped keep it, and the fall-back in phonesOf resets the whole list to it.
constexpr uint8_t kNoClass = 255;

// Inclusive range test, so it relies on the vowel codes lying side by side between the two bounds.
bool isVowel(uint8_t p)
{
    return p >= SY_EN_FIRST_VOWEL && p <= SY_EN_LAST_VOWEL;
}

// Lower-cases ASCII letters only and leaves other bytes as they are, so the length of a word does
// not change and letter positions still match.
char folded(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Low byte first, then the high byte unless it is 0: 0x1610 writes 16, 22. The no-phone code 48 is
// written like a phone, because ltsLetterFeatures looks back over these placeholders; convertOnce
// strips them at the end.
void writeEntry(std::vector<uint8_t> &out, uint16_t entry)
{
    out.push_back(static_cast<uint8_t>(entry & 0xFF));
    if ((entry >> 8) != 0)
        out.push_back(static_cast<uint8_t>(entry >> 8));
}

// ---- Grower ----

struct GrowNode {
    bool leaf = true;
    // Set on inner nodes too, so describe can turn a split into a leaf without looking at the
    // samples again.
    uint8_t cls = 0;      // majority class (the leaf's class once cut)
    bool ordered = false; // Gt test, else In
    uint32_t feature = 0;
    std::vector<uint8_t> values;
    // Indexes into the node vector rather than pointers, since the vector moves its nodes as it
    // grows.
    uint32_t pass = 0, fail = 0;
    // Entropy saved, multiplied by the number of samples. A split over many samples therefore
    // outweighs an equally sharp one over few when weak splits are cut.
    double gain = 0;
};

// Grows a binary tree top-down. Each node owns a range of index_, and splitting reorders that
// range in place so that the children own its two parts; the samples themselves are only read and
// must outlive the grower.
class Grower {
public:
    // A minLeaf of 0 is raised to 1, so that a split with an empty side is not accepted.
    Grower(const TreeSamples &s, unsigned minLeaf, unsigned maxDepth)
        : s_(s), minLeaf_(std::max(1u, minLeaf)), maxDepth_(maxDepth)
    {
        const size_t n = s.labels.size();
        // Table of k * ln k for every possible count, as the split search needs it for each class
        // of each candidate. Entry 0 stays 0, which is the limit value and avoids log(0).
        nlogn_.resize(n + 1, 0.0);
        for (size_t k = 1; k <= n; k++)
            nlogn_[k] = static_cast<double>(k) * std::log(static_cast<double>(k));
        index_.resize(n);
        for (size_t k = 0; k < n; k++)
            index_[k] = static_cast<uint32_t>(k);
    }

    std::vector<GrowNode> grow()
    {
        nodes_.clear();
        nodes_.emplace_back();
        // Without samples the root stays as constructed, a leaf of class 0.
        if (!index_.empty())
            split(0, 0, index_.size(), 0);
        return std::move(nodes_);
    }

private:
    // n x entropy of the counts (n their sum).
    double impurity(const uint32_t *counts, uint32_t n) const
    {
        // n ln n minus the sum of c ln c equals n times the entropy. Counts 3 and 1 give 5.545 -
        // 3.296 - 0 = 2.249; a node with a single class gives 0.
        double sum = nlogn_[n];
        for (uint32_t c = 0; c < s_.classCount; c++)
            sum -= nlogn_[counts[c]];
        return sum;
    }

    // Handles the samples index_[begin, end): records the majority class, looks for the best test
    // over all features, partitions the range and recurses. Each early return leaves the node a
    // leaf with its majority class.
    void split(uint32_t node, size_t begin, size_t end, unsigned depth)
    {
        const uint32_t C = s_.classCount, F = s_.featureCount;
        const uint32_t n = static_cast<uint32_t>(end - begin);
        std::vector<uint32_t> total(C, 0);
        for (size_t k = begin; k < end; k++)
            total[s_.labels[index_[k]]]++;
        uint8_t major = 0;
        // The strict comparison gives a tie to the lowest class. Classes are kept in a byte, so
        // classCount must not exceed 256.
        for (uint32_t c = 1; c < C; c++)
            if (total[c] > total[major])
                major = static_cast<uint8_t>(c);
        nodes_[node].cls = major;
        // Stops when one class is left, when two leaves of minLeaf samples cannot be filled
        // (minLeaf 5 needs at least 10 samples) or at the depth limit.
        if (total[major] == n || n < 2 * minLeaf_ || depth >= maxDepth_)
            return;
        const double parent = impurity(total.data(), n);

        // Slightly above zero, so that rounding noise in the logarithm sums does not pass for a
        // gain.
        double bestGain = 1e-9;
        uint32_t bestFeature = 0;
        bool bestOrdered = false;
        std::vector<uint8_t> bestValues;
        std::vector<uint32_t> hist, inCounts(C), trial(C), outCounts(C);
        for (uint32_t f = 0; f < F; f++) {
            // Size 0 marks an ordered feature, which is tested by threshold over all byte values;
            // other sizes give the number of unordered values.
            const uint32_t S = s_.sizes[f] == 0 ? 256u : s_.sizes[f];
            // One row per feature value, one column per class. Candidates are then scored from
            // these counts without visiting the samples again.
            hist.assign(static_cast<size_t>(S) * C, 0);
            std::vector<uint32_t> valueN(S, 0);
            for (size_t k = begin; k < end; k++) {
                const uint32_t sample = index_[k];
                const uint32_t v = s_.features[static_cast<size_t>(sample) * F + f];
                if (v >= S)
                    continue;  // never seen by a test: stays on the fail side
                hist[static_cast<size_t>(v) * C + s_.labels[sample]]++;
                valueN[v]++;
            }
            if (s_.sizes[f] == 0) {
                // Thresholds: pass when threshold < v.
                std::fill(inCounts.begin(), inCounts.end(), 0);  // fail side (v <= t)
                uint32_t nFail = 0;
                // Stops before the last value, since no byte is greater than 255. inCounts grows
                // along with t, so one sweep covers all the thresholds.
                for (uint32_t t = 0; t + 1 < S; t++) {
                    // A value that does not occur would divide the samples just as the previous
                    // threshold did.
                    if (valueN[t] == 0)
                        continue;
                    for (uint32_t c = 0; c < C; c++)
                        inCounts[c] += hist[static_cast<size_t>(t) * C + c];
                    nFail += valueN[t];
                    if (nFail >= n)
                        break;
                    // Goes on rather than stopping, because the fail side may still be too small
                    // and grows with later values. For values 2, 2, 3, 5 and minLeaf 2, t = 2 is
                    // the first threshold accepted.
                    if (nFail < minLeaf_ || n - nFail < minLeaf_)
                        continue;
                    for (uint32_t c = 0; c < C; c++)
                        outCounts[c] = total[c] - inCounts[c];
                    const double gain = parent - impurity(inCounts.data(), nFail) - impurity(outCounts.data(), n - nFail);
                    if (gain > bestGain) {
                        bestGain = gain;
                        bestFeature = f;
                        bestOrdered = true;
                        bestValues = {static_cast<uint8_t>(t)};
                    }
                }
                continue;
            }
            // Value sets, grown greedily: add the value that gains most while
            // the gain grows.
            std::vector<uint32_t> present;
            for (uint32_t v = 0; v < S; v++)
                if (valueN[v] != 0)
                    present.push_back(v);
            // A single present value offers nothing to separate.
            if (present.size() < 2)
                continue;
            std::fill(inCounts.begin(), inCounts.end(), 0);
            uint32_t nIn = 0;
            std::vector<uint8_t> chosen;
            std::vector<uint8_t> used(S, 0);
            double current = -1.0;
            // At most one round fewer than there are present values, so at least one value stays
            // on the fail side. Values once added are not taken out again, which makes this a
            // greedy search and not one over all subsets.
            for (size_t round = 0; round + 1 < present.size(); round++) {
                double roundBest = -1.0;
                uint32_t roundValue = 0;
                for (uint32_t v : present) {
                    if (used[v] != 0)
                        continue;
                    const uint32_t *h = &hist[static_cast<size_t>(v) * C];
                    for (uint32_t c = 0; c < C; c++) {
                        trial[c] = inCounts[c] + h[c];
                        // Derived from total, which also counts out-of-range values, so those are
                        // scored on the fail side where the partition puts them.
                        outCounts[c] = total[c] - trial[c];
                    }
                    const uint32_t tIn = nIn + valueN[v];
                    const double gain = parent - impurity(trial.data(), tIn) - impurity(outCounts.data(), n - tIn);
                    if (gain > roundBest) {
                        roundBest = gain;
                        roundValue = v;
                    }
                }
                // Starts from -1, so that the first round can be taken even when its gain is 0;
                // after that each value must strictly improve the set.
                if (roundBest <= current)
                    break;
                current = roundBest;
                used[roundValue] = 1;
                chosen.push_back(static_cast<uint8_t>(roundValue));
                const uint32_t *h = &hist[static_cast<size_t>(roundValue) * C];
                for (uint32_t c = 0; c < C; c++)
                    inCounts[c] += h[c];
                nIn += valueN[roundValue];
                // A set that is still too small is not recorded, but stays the base for the next
                // round, which may bring it up to minLeaf.
                if (nIn >= minLeaf_ && n - nIn >= minLeaf_ && current > bestGain) {
                    bestGain = current;
                    bestFeature = f;
                    bestOrdered = false;
                    bestValues = chosen;
                }
            }
        }
        // No test beat the starting gain within the minLeaf limit: the node remains a leaf.
        if (bestValues.empty())
            return;

        // Partition: passing samples first.
        std::vector<uint8_t> passes(256, 0);
        if (!bestOrdered)
            for (uint8_t v : bestValues)
                passes[v] = 1;
        const uint8_t threshold = bestOrdered ? bestValues[0] : 0;
        // Has to send each sample to the side it was counted on in the search, or the children
        // would not match the recorded gain.
        auto pass = [&](uint32_t sample) {
            const uint8_t v = s_.features[static_cast<size_t>(sample) * F + bestFeature];
            if (bestOrdered)
                return threshold < v;
            return v < s_.sizes[bestFeature] && passes[v] != 0;
        };
        // mid is a position in index_ as a whole, not relative to begin: passing samples lie in
        // [begin, mid), failing ones in [mid, end).
        const size_t mid = static_cast<size_t>(
            std::stable_partition(index_.begin() + static_cast<std::ptrdiff_t>(begin),
                                  index_.begin() + static_cast<std::ptrdiff_t>(end), pass) -
            index_.begin());
        if (mid == begin || mid == end)
            return;
        // The greedy search collected the values by gain; the tree description gets them in
        // ascending order.
        std::sort(bestValues.begin(), bestValues.end());
        const uint32_t passNode = static_cast<uint32_t>(nodes_.size());
        nodes_.emplace_back();
        const uint32_t failNode = static_cast<uint32_t>(nodes_.size());
        nodes_.emplace_back();
        // Taken only after both children are appended, since emplace_back may move the vector. For
        // the same reason it is not used once the recursion below starts adding nodes.
        GrowNode &me = nodes_[node];
        me.leaf = false;
        me.ordered = bestOrdered;
        me.feature = bestFeature;
        me.values = bestValues;
        me.pass = passNode;
        me.fail = failNode;
        me.gain = bestGain;
        split(passNode, begin, mid, depth + 1);
        split(failNode, mid, end, depth + 1);
    }

    const TreeSamples &s_;
    unsigned minLeaf_, maxDepth_;
    std::vector<double> nlogn_;
    std::vector<uint32_t> index_;
    std::vector<GrowNode> nodes_;
};

// The description of the grown nodes, every split whose gain is below
// minGain cut to a leaf.
irf::TreeDesc describe(const TreeSamples &s, const std::vector<GrowNode> &grown, double minGain)
{
    // The grown nodes are only read, so one grown tree can be described again and again with
    // different thresholds.
    irf::TreeDesc d;
    d.featureCount = s.featureCount;
    d.sizes = s.sizes;
    d.confidences = false;
    d.root = 0;
    // Depth-first copy, root first.
    struct Item {
        // from indexes the grown nodes, to the slot already reserved in the description.
        uint32_t from, to;
    };
    d.nodes.emplace_back();
    std::vector<Item> stack{{0, 0}};
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        const GrowNode &g = grown[it.from];
        irf::TreeNode node;
        // Cutting a split drops everything beneath it, even stronger splits: with minGain 1 a node
        // of gain 0.5 becomes a leaf although its child gains 3. A minGain of 0 keeps every split,
        // as recorded gains are positive.
        if (g.leaf || g.gain < minGain) {
            node.kind = irf::TreeNode::Kind::Leaf;
            node.cls = g.cls;
            node.confidence = SY_TREE_NO_CONFIDENCE;
        } else {
            node.kind = g.ordered ? irf::TreeNode::Kind::Gt : irf::TreeNode::Kind::In;
            node.feature = g.feature;
            node.values = g.values;
            // Both child slots are reserved now, so their indexes can go into this node before the
            // children are built. They are filled when their items come off the stack.
            const uint32_t passAt = static_cast<uint32_t>(d.nodes.size());
            d.nodes.emplace_back();
            const uint32_t failAt = static_cast<uint32_t>(d.nodes.size());
            d.nodes.emplace_back();
            node.children = {passAt, failAt};
            stack.push_back({g.pass, passAt});
            stack.push_back({g.fail, failAt});
        }
        d.nodes[it.to] = std::move(node);
    }
    return d;
}

// ---- Conversion as the engine does it ----

template <typename Classify>
std::vector<uint8_t> convertOnce(std::string_view word, Classify &&classify, std::vector<uint8_t> *classes)
{
    // All letters are coded up front, because the features of a letter look ahead as well as back.
    std::vector<uint8_t> codes(word.size());
    for (size_t j = 0; j < word.size(); j++)
        codes[j] = ltsLetterCode(word[j]);
    std::vector<uint8_t> out;
    if (classes != nullptr)
        classes->assign(word.size(), kNoClass);
    for (size_t j = 0; j < word.size(); j++) {
        const uint8_t code = codes[j];
        // A byte that is not a letter spells nothing and keeps kNoClass, but its neighbours still
        // see it as code 26 in their letter windows.
        if (code >= SY_EN_LTS_LETTERS)
            continue;
        const uint16_t *list = syEnLts_PhoneList(code);
        uint32_t o = 0;
        // A list with one entry leaves nothing to decide, so the class is 0 without asking the
        // classifier. Training collects no samples for such letters either.
        if (list[0] > 1) {
            uint8_t f[SY_EN_LTS_FEATURES];
            // The features include the phones written so far, so letters must be converted from
            // left to right and an early choice can influence later ones.
            ltsLetterFeatures(codes, j, out, f);
            o = classify(code, f);
            if (o >= list[0])
                return {};
        }
        if (classes != nullptr)
            (*classes)[j] = static_cast<uint8_t>(o);
        writeEntry(out, list[1 + o]);
    }
    // Placeholders go only now; removing them earlier would shift the phone history that the trees
    // were trained on.
    out.erase(std::remove(out.begin(), out.end(), SY_EN_NO_PHONE), out.end());
    return out;
}

// Last resort when the trees give no phones: each letter spells the first entry of its list that
// is not silent, regardless of context. A letter without such an entry adds nothing.
std::vector<uint8_t> firstEntries(std::string_view word)
{
    std::vector<uint8_t> out;
    for (char c : word) {
        const uint8_t code = ltsLetterCode(c);
        if (code >= SY_EN_LTS_LETTERS)
            continue;
        for (uint16_t e : ltsEntries(code)) {
            if ((e & 0xFF) != SY_EN_NO_PHONE) {
                writeEntry(out, e);
                break;
            }
        }
    }
    return out;
}

unsigned threadCount(unsigned asked)
{
    if (asked != 0)
        return asked;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1 and
    // caps the automatic choice at 8.
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp(hw, 1u, 8u);
}

}  // namespace

// ---- Features ----

void ltsLetterFeatures(const std::vector<uint8_t> &codes, size_t j, const std::vector<uint8_t> &out,
                       uint8_t *f)
{
    auto letterAt = [&](int64_t at) -> uint8_t {
        if (at < 0 || at >= static_cast<int64_t>(codes.size()))
            return SY_EN_LTS_OUTSIDE;
        return codes[static_cast<size_t>(at)];
    };
    // Signed, so that positions before the start of the word become negative instead of wrapping
    // round.
    const int64_t jj = static_cast<int64_t>(j);
    // f[0..3] are the four letters before j and f[4..7] the four after, both in word order. For
    // the "a" of "cat", f[3] is 2 (c), f[4] is 19 (t) and the other six are 26. The letter itself
    // is left out, since each letter has its own tree.
    for (int64_t k = 0; k < 4; k++) {
        f[k] = letterAt(jj - 4 + k);
        f[4 + k] = letterAt(jj + 1 + k);
    }
    const size_t i = out.size();
    // f[8..10] are the last three codes written, the newest in f[10], silent placeholders
    // included. Both limits count: at the second letter only f[10] is filled, even if the first
    // letter wrote two phones.
    for (size_t back = 3; back >= 1; back--)
        f[11 - back] = (j >= back && i >= back) ? out[i - back] : 0;
    // The nearest real phone however far back, which the three slots above miss after a run of
    // silent letters. 0 when there is none yet.
    f[11] = 0;
    for (size_t k = i; k > 0; k--) {
        if (out[k - 1] != SY_EN_NO_PHONE) {
            f[11] = out[k - 1];
            break;
        }
    }
}

void ltsStressFeatures(const std::vector<uint8_t> &phones, size_t syllableCount, size_t vowel, int prevClass,
                       int prev2Class, uint8_t *f)
{
    // Slots without a phone keep this 0, for instance when the word has fewer than four phones.
    std::fill(f, f + SY_EN_LTS_STRESS_FEATURES, 0);
    const size_t n = phones.size();
    auto at = [&](int64_t k) -> uint8_t {
        return (k < 0 || k >= static_cast<int64_t>(n)) ? 0 : phones[static_cast<size_t>(k)];
    };
    // f[1..4] hold the first four phones and f[5..8] the last four, both in word order. With two
    // phones only f[1], f[2] and f[7], f[8] are set, to the same pair.
    for (size_t k = 0; k < 4 && k < n; k++) {
        f[1 + k] = phones[k];
        f[8 - k] = phones[n - 1 - k];
    }
    f[21] = static_cast<uint8_t>(std::min<size_t>(syllableCount, 255));
    f[22] = static_cast<uint8_t>(std::min<size_t>(n, 255));
    const int64_t v = static_cast<int64_t>(vowel);
    // Counted from the first vowel, so vowel must be the position of a vowel phone; another phone
    // would give a meaningless or wrapped value.
    f[0] = static_cast<uint8_t>(at(v) - SY_EN_FIRST_VOWEL);
    // f[9..13] are the five phones before the vowel and f[14..18] the five after, in word order.
    for (int64_t k = 0; k < 5; k++) {
        f[13 - k] = at(v - 1 - k);
        f[14 + k] = at(v + 1 + k);
    }
    f[19] = static_cast<uint8_t>(prevClass);
    f[20] = static_cast<uint8_t>(prev2Class);
}

std::vector<uint32_t> ltsLetterFeatureSizes()
{
    // Must follow the layout of ltsLetterFeatures: eight letter slots, then phones. The grower
    // leaves a value at or above its size out of the histogram, so a wrong size would hide samples
    // from the search.
    std::vector<uint32_t> sizes(SY_EN_LTS_FEATURES, SY_EN_LTS_PHONE_VALUES);
    for (size_t k = 0; k < 8; k++)
        sizes[k] = SY_EN_LTS_LETTER_VALUES;
    return sizes;
}

std::vector<uint32_t> ltsStressFeatureSizes()
{
    std::vector<uint32_t> sizes(SY_EN_LTS_STRESS_FEATURES, 1);
    sizes[0] = SY_EN_LAST_VOWEL - SY_EN_FIRST_VOWEL + 1;
    for (size_t k = 1; k <= 18; k++)
        sizes[k] = SY_EN_LTS_PHONE_VALUES;
    // The sentinel for "no earlier syllable" is a value of its own here, hence the extra one.
    sizes[19] = sizes[20] = SY_EN_LTS_NO_CLASS + 1;
    // Syllable and phone counts are quantities, so size 0 has the grower test them by threshold
    // instead of by value set.
    sizes[21] = sizes[22] = 0;
    return sizes;
}

// ---- Grower entry points ----

irf::TreeDesc growTree(const TreeSamples &samples, unsigned minLeaf, unsigned maxDepth)
{
    // No size limit applies here, and the threshold of 0 keeps every split.
    Grower g(samples, minLeaf, maxDepth);
    return describe(samples, g.grow(), 0.0);
}

// Grows the tree once, then looks for the lightest cut whose encoding fits maxBytes. bytes must
// not be null and is written only on success; pruned and error may be null.
std::optional<irf::TreeDesc> growTreeWithin(const TreeSamples &samples, unsigned minLeaf, unsigned maxDepth,
                                            size_t maxBytes, std::vector<uint8_t> *bytes, bool *pruned,
                                            std::string *error)
{
    Grower g(samples, minLeaf, maxDepth);
    const std::vector<GrowNode> grown = g.grow();
    if (pruned != nullptr)
        *pruned = false;
    // An encoding that fails counts as one that does not fit, just like one that is too large.
    auto attempt = [&](double minGain, std::vector<uint8_t> *out) -> std::optional<irf::TreeDesc> {
        irf::TreeDesc d = describe(samples, grown, minGain);
        std::string why;
        auto enc = irf::encodeDecisionTree(d, irf::DecisionTreeOptions{}, &why);
        if (!enc || enc->size() > maxBytes)
            return std::nullopt;
        *out = std::move(*enc);
        return d;
    };
    if (auto d = attempt(0.0, bytes))
        return d;
    if (pruned != nullptr)
        *pruned = true;
    // Cut the weakest splits: the smallest gain threshold that fits.
    std::vector<double> gains;
    for (const GrowNode &n : grown)
        if (!n.leaf)
            gains.push_back(n.gain);
    // Only thresholds at a recorded gain change the tree, so the distinct gains are the only
    // candidates worth trying.
    std::sort(gains.begin(), gains.end());
    gains.erase(std::unique(gains.begin(), gains.end()), gains.end());
    size_t lo = 0, hi = gains.size();  // threshold gains[k] (k = size: above all)
    std::optional<irf::TreeDesc> best;
    std::vector<uint8_t> bestBytes;
    // Binary search, relying on a higher threshold not giving a larger encoding. With gains 1, 2,
    // 5 it first cuts 1 and 2; if that fits it tries cutting only 1, otherwise it cuts all three.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        std::vector<uint8_t> out;
        // describe cuts gains strictly below the threshold, so the next double above gains[mid] is
        // needed to cut that split as well.
        if (auto d = attempt(std::nextafter(gains[mid], 1e300), &out)) {
            best = std::move(d);
            bestBytes = std::move(out);
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    // Reached when no candidate fitted or when there were no splits to cut. The threshold of 1e300
    // reduces the tree to its root.
    if (!best) {
        std::vector<uint8_t> out;
        best = attempt(1e300, &out);
        if (!best) {
            if (error != nullptr)
                *error = "a single leaf does not fit the tree section";
            return std::nullopt;
        }
        bestBytes = std::move(out);
    }
    *bytes = std::move(bestBytes);
    return best;
}

// ---- Model ----

std::optional<LtsModel> LtsModel::fromTrees(std::array<std::optional<irf::TreeDesc>, 26> letters,
                                            irf::TreeDesc stress, std::string *error)
{
    LtsModel m;
    m.letters_ = std::move(letters);
    m.stress_ = std::move(stress);
    // A letter without a tree gets no section; phonesOf then takes class 0 for it.
    for (uint8_t k = 0; k < SY_EN_LTS_LETTERS; k++) {
        if (!m.letters_[k])
            continue;
        std::string why;
        auto bytes = irf::encodeDecisionTree(*m.letters_[k], irf::DecisionTreeOptions{}, &why);
        if (!bytes) {
            if (error != nullptr)
                *error = std::string("letter ") + static_cast<char>('a' + k) + ": " + why;
            return std::nullopt;
        }
        m.sections_.push_back({*syId_EnLtsTreeIds[k], std::move(*bytes)});
    }
    std::string why;
    auto bytes = irf::encodeDecisionTree(m.stress_, irf::DecisionTreeOptions{}, &why);
    if (!bytes) {
        if (error != nullptr)
            *error = "stress tree: " + why;
        return std::nullopt;
    }
    m.sections_.push_back({syId_EnLtsStress, std::move(*bytes)});
    return m;
}

std::vector<uint8_t> LtsModel::phonesOf(std::string_view word) const
{
    return phonesOf(word, nullptr);
}

// Tries three steps in turn: the trees on the whole word, the trees on the word with repeated
// letters collapsed, then firstEntries. classes describes the first step only and is reset to
// kNoClass when that step yields no phones.
std::vector<uint8_t> LtsModel::phonesOf(std::string_view word, std::vector<uint8_t> *classes) const
{
    bool failed = false;
    auto classify = [&](uint8_t letter, const uint8_t *f) -> uint32_t {
        // A letter without a tree (its section missing) reads as class 0,
        // as the engine does.
        if (!letters_[letter])
            return 0;
        const uint32_t c = irf::evaluateTree(*letters_[letter], f).cls;
        // Notes an impossible class, so that the empty result of convertOnce can be told apart
        // from a word whose letters all came out silent. Only the silent word goes on to the
        // fall-back.
        if (c >= syEnLts_PhoneList(letter)[0])
            failed = true;
        return c;
    };
    std::vector<uint8_t> out = convertOnce(word, classify, classes);
    if (failed || !out.empty())
        return failed ? std::vector<uint8_t>{} : out;
    if (classes != nullptr)
        classes->assign(word.size(), kNoClass);
    std::string collapsed;
    for (char c : word) {
        if (collapsed.size() >= kCollapsedMax)
            break;
        // Keeps one letter of each run, ignoring case and keeping the first spelling: "Aabb"
        // becomes "Ab". Whatever follows once 16 characters are collected is dropped.
        if (!collapsed.empty() && folded(collapsed.back()) == folded(c))
            continue;
        collapsed.push_back(c);
    }
    std::string_view current = word;
    // Collapsing only removes characters, so equal length means the same word, which has just come
    // out empty and need not be converted again.
    if (collapsed.size() < word.size()) {
        current = collapsed;
        out = convertOnce(current, classify, nullptr);
        if (failed)
            return {};
        if (!out.empty())
            return out;
    }
    return firstEntries(current);
}

// Predicts one class per syllable from left to right, each prediction feeding the features of the
// next two syllables.
std::vector<uint8_t> LtsModel::stressClasses(const std::vector<uint8_t> &phones,
                                             const std::vector<uint8_t> &firstPhones) const
{
    const size_t count = firstPhones.size();
    if (count == 0)
        return {};
    // A lone syllable takes class 1 without the tree, which is why addStressSamples skips such
    // words.
    if (count == 1)
        return {1};
    std::vector<uint8_t> classes(count, 0);
    int prev = SY_EN_LTS_NO_CLASS, prev2 = SY_EN_LTS_NO_CLASS;
    for (size_t s = 0; s < count; s++) {
        int64_t vowel = -1;
        // Syllable starts are taken relative to the first, so they may count from an earlier point
        // than this word: with starts 10 and 12 the second syllable begins at phones[2]. A start
        // below the first would give a negative offset, so that syllable gets class 0.
        if (firstPhones[s] >= firstPhones[0]) {
            // The search for the vowel does not stop at the next syllable; addStressSamples
            // searches the same way, so both see the same features.
            for (size_t at = firstPhones[s] - firstPhones[0]; at < phones.size(); at++) {
                if (isVowel(phones[at])) {
                    vowel = static_cast<int64_t>(at);
                    break;
                }
            }
        }
        uint8_t cls = 0;
        if (vowel >= 0) {
            uint8_t f[SY_EN_LTS_STRESS_FEATURES];
            ltsStressFeatures(phones, count, static_cast<size_t>(vowel), prev, prev2, f);
            cls = irf::evaluateTree(stress_, f).cls;
            if (cls >= SY_EN_LTS_STRESS_CLASSES)
                cls = 0;
        }
        classes[s] = cls;
        prev2 = prev;
        prev = cls;
    }
    return classes;
}

std::vector<LtsSection> LtsModel::sections() const
{
    return sections_;
}

// ---- Training ----

namespace {

// One spelling with all its dictionary entries. word is the lower-cased form; the pointers lead
// into the caller's entries, which must stay in place during training.
struct WordGroup {
    std::string word;
    std::vector<const DictEntry *> entries;
};

// Index of the first syllable with stress 1, or -1. Serves both predicted classes and dictionary
// stress values, as 1 means primary in both.
int firstPrimary(const std::vector<uint8_t> &classesOrStress)
{
    for (size_t k = 0; k < classesOrStress.size(); k++)
        if (classesOrStress[k] == 1)
            return static_cast<int>(k);
    return -1;
}

// Adds one sample for each syllable that has a vowel at or after its start. The history features
// use the dictionary's stress here, where stressClasses has to use its own predictions.
void addStressSamples(const DictEntry &e, TreeSamples &s)
{
    const size_t count = e.syllables.size();
    if (count < 2)
        return;
    int prev = SY_EN_LTS_NO_CLASS, prev2 = SY_EN_LTS_NO_CLASS;
    for (size_t k = 0; k < count; k++) {
        size_t at = e.syllables[k].firstPhone;
        while (at < e.phones.size() && !isVowel(e.phones[at]))
            at++;
        // Stress values above 2 have no class of their own and are trained as 0.
        const uint8_t cls = e.syllables[k].stress <= 2 ? e.syllables[k].stress : 0;
        if (at < e.phones.size()) {
            uint8_t f[SY_EN_LTS_STRESS_FEATURES];
            ltsStressFeatures(e.phones, count, at, prev, prev2, f);
            s.features.insert(s.features.end(), f, f + SY_EN_LTS_STRESS_FEATURES);
            s.labels.push_back(cls);
        }
        // Moves on even when the syllable gave no sample, as stressClasses does, so the history
        // stays in step.
        prev2 = prev;
        prev = cls;
    }
}

}  // namespace

// Groups the words by spelling, sets some aside, turns the rest into samples, grows the trees in
// parallel and scores the model on the words set aside. report is filled only on success.
std::optional<LtsModel> trainLts(const std::vector<DictEntry> &entries, const LtsTrainOptions &options,
                                 LtsReport *report, std::string *error)
{
    const auto started = std::chrono::steady_clock::now();
    LtsReport rep;
    // Distinct words in dictionary order, homographs together.
    std::vector<WordGroup> groups;
    std::unordered_map<std::string, size_t> where;
    for (const DictEntry &e : entries) {
        if (!ltsPlainWord(e.word)) {
            rep.notPlain++;
            continue;
        }
        std::string key(e.word.size(), ' ');
        std::transform(e.word.begin(), e.word.end(), key.begin(), folded);
        // emplace keeps an existing index. For a new spelling, groups.size() is the slot that the
        // push_back below fills.
        auto [it, fresh] = where.emplace(key, groups.size());
        if (fresh)
            groups.push_back({key, {}});
        groups[it->second].entries.push_back(&e);
    }

    std::array<TreeSamples, SY_EN_LTS_LETTERS> letterSamples;
    for (auto &s : letterSamples) {
        s.featureCount = SY_EN_LTS_FEATURES;
        s.sizes = ltsLetterFeatureSizes();
    }
    for (uint8_t k = 0; k < SY_EN_LTS_LETTERS; k++)
        letterSamples[k].classCount = syEnLts_PhoneList(k)[0];
    TreeSamples stressSamples;
    stressSamples.featureCount = SY_EN_LTS_STRESS_FEATURES;
    stressSamples.sizes = ltsStressFeatureSizes();
    stressSamples.classCount = SY_EN_LTS_STRESS_CLASSES;

    std::vector<const WordGroup *> heldOut;
    size_t alignedAny = 0;
    for (size_t g = 0; g < groups.size(); g++) {
        // With holdOutEvery 10, groups 9, 19, 29 and so on are held out; 0 holds out none.
        // Choosing whole groups keeps homographs from landing on both sides. A value of 1 holds
        // out everything, and training then ends with the error below.
        const bool held = options.holdOutEvery != 0 && g % options.holdOutEvery == options.holdOutEvery - 1;
        if (held) {
            heldOut.push_back(&groups[g]);
            continue;
        }
        rep.trainWords++;
        for (const DictEntry *e : groups[g].entries) {
            // Comes before the alignment, because stress depends only on phones and syllables; a
            // word that fails to align still trains it.
            addStressSamples(*e, stressSamples);
            const auto classes = alignLetters(e->word, e->phones);
            if (!classes) {
                rep.unaligned++;
                continue;
            }
            alignedAny++;
            std::vector<uint8_t> codes(e->word.size());
            for (size_t j = 0; j < codes.size(); j++)
                codes[j] = ltsLetterCode(e->word[j]);
            // Replays convertOnce with the aligned classes in place of predictions. Placeholders
            // must be written here too, or the phone history would differ from what the trees see
            // in use.
            std::vector<uint8_t> out;
            for (size_t j = 0; j < codes.size(); j++) {
                const uint16_t *list = syEnLts_PhoneList(codes[j]);
                if (list[0] > 1) {
                    uint8_t f[SY_EN_LTS_FEATURES];
                    ltsLetterFeatures(codes, j, out, f);
                    TreeSamples &s = letterSamples[codes[j]];
                    s.features.insert(s.features.end(), f, f + SY_EN_LTS_FEATURES);
                    s.labels.push_back((*classes)[j]);
                }
                writeEntry(out, list[1 + (*classes)[j]]);
            }
        }
    }
    rep.heldOutWords = heldOut.size();
    if (alignedAny == 0) {
        if (error != nullptr)
            *error = "no dictionary word aligns with its letters";
        return std::nullopt;
    }

    // Grow: the biggest sample sets first, on several threads.
    std::array<std::optional<irf::TreeDesc>, 26> letters;
    irf::TreeDesc stress;
    std::vector<int> order;  // 0..25 letters, 26 stress
    // Letters with at most one entry have no choice to learn and get no tree.
    for (int k = 0; k < 26; k++)
        if (syEnLts_PhoneList(static_cast<uint32_t>(k))[0] > 1)
            order.push_back(k);
    order.push_back(26);
    auto sizeOf = [&](int k) { return k == 26 ? stressSamples.labels.size() : letterSamples[k].labels.size(); };
    // Starting with the largest sets avoids one long job running alone at the end.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sizeOf(a) > sizeOf(b); });
    std::atomic<size_t> next{0};
    std::mutex mu;
    std::string firstError;
    size_t pruned = 0;
    // Run by every thread: takes the next index from the atomic counter, so each tree is grown
    // once, until none are left. The samples are only read by now and need no lock.
    auto work = [&]() {
        for (;;) {
            const size_t at = next.fetch_add(1);
            if (at >= order.size())
                return;
            const int k = order[at];
            const TreeSamples &s = k == 26 ? stressSamples : letterSamples[k];
            std::vector<uint8_t> bytes;
            bool cut = false;
            std::string why;
            auto tree = growTreeWithin(s, options.minLeaf, options.maxDepth, options.maxTreeBytes, &bytes, &cut, &why);
            // Locked only after growing, so the slow part runs in parallel while results, error
            // text and count are updated one thread at a time.
            std::lock_guard<std::mutex> lock(mu);
            if (!tree) {
                if (firstError.empty())
                    firstError = why;
                continue;
            }
            pruned += cut ? 1 : 0;
            if (k == 26)
                stress = std::move(*tree);
            else
                letters[k] = std::move(*tree);
        }
    };
    // More threads than trees would have nothing to do. The calling thread runs work as well, so
    // the pool holds one fewer.
    const unsigned threads = std::min<unsigned>(threadCount(options.threads), static_cast<unsigned>(order.size()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; t++)
        pool.emplace_back(work);
    work();
    // All threads must be finished before the trees, the count and the error are read below
    // without the lock.
    for (auto &t : pool)
        t.join();
    if (!firstError.empty()) {
        if (error != nullptr)
            *error = firstError;
        return std::nullopt;
    }
    rep.prunedTrees = pruned;
    auto model = LtsModel::fromTrees(std::move(letters), std::move(stress), error);
    if (!model)
        return std::nullopt;

    // Held-out figures.
    size_t lettersRight = 0, lettersAll = 0, wordsRight = 0, stressRight = 0, stressAll = 0;
    for (const WordGroup *g : heldOut) {
        std::vector<uint8_t> classes;
        const std::vector<uint8_t> phones = model->phonesOf(g->word, &classes);
        bool right = false, scored = false;
        for (const DictEntry *e : g->entries) {
            // Homographs share one spelling, so matching the phones of one of them makes the word
            // right.
            right = right || phones == e->phones;
            // Letters are scored once per word, against the first entry that aligns, so words with
            // several entries do not weigh more.
            if (!scored) {
                if (const auto aligned = alignLetters(e->word, e->phones)) {
                    scored = true;
                    // Folding keeps the length, so the classes of the lower-cased word line up
                    // with the letters of the entry.
                    for (size_t j = 0; j < aligned->size(); j++)
                        lettersRight += classes[j] == (*aligned)[j] ? 1 : 0;
                    lettersAll += aligned->size();
                }
            }
            if (e->syllables.size() >= 2) {
                std::vector<uint8_t> firsts, truth;
                for (const DictSyllable &s : e->syllables) {
                    firsts.push_back(s.firstPhone);
                    truth.push_back(s.stress);
                }
                const int want = firstPrimary(truth);
                stressAll++;
                // Judged on the dictionary's phones, so that letter mistakes do not affect the
                // stress figure. Only the place of the first primary stress counts; an entry
                // without one is counted in stressAll but not as right.
                stressRight += (want >= 0 && firstPrimary(model->stressClasses(e->phones, firsts)) == want) ? 1 : 0;
            }
        }
        wordsRight += right ? 1 : 0;
    }
    // Gives 0 instead of dividing by zero, for instance when no words were held out.
    auto ratio = [](size_t a, size_t b) { return b == 0 ? 0.0 : static_cast<double>(a) / static_cast<double>(b); };
    rep.letterAccuracy = ratio(lettersRight, lettersAll);
    rep.wordAccuracy = ratio(wordsRight, heldOut.size());
    rep.stressAccuracy = ratio(stressRight, stressAll);
    for (const LtsSection &s : model->sections())
        rep.sectionBytes += s.bytes.size();
    rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (report != nullptr)
        *report = rep;
    return model;
}

}  // namespace navi::englex
