// The English tagger's data: word classes and the tag cost cube (see
// poscube.h for the method).
#include "tools/englex/poscube.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>
#include <utility>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_layouts.h"

namespace navi::englex {

namespace {

constexpr size_t kTags = SY_EN_TAG_COUNT;
static_assert(kTags == SY_POS_CUBE_TAGS, "the cube has a side per engine tag");
// The header writes this size as a plain number and buildWordClasses indexes the array by class
// without a check, so the two sizes must change together.
static_assert(std::tuple_size<decltype(PosReport::classUse)>::value == SY_EN_CLASS_COUNT, "one count per class");

// Prior count of a source tag the trigram vocabulary does not hold.
constexpr double kUnseenTagCount = 1.0;
// Added to every unigram count, so that no tag has probability 0.
constexpr double kUnigramFloor = 0.5;

// Source tags mapped per index of the n-gram vocabulary (-1: none).
std::vector<int> mapVocab(const TagNgram &ngram)
{
    std::vector<int> map(ngram.size());
    for (size_t i = 0; i < ngram.size(); ++i)
        map[i] = engineTagOf(ngram.vocab[i]);
    return map;
}

}  // namespace

int engineTagOf(const std::string &sourceTag)
{
    if (sourceTag == "punc")
        return SY_EN_TAG_NULL;
    if (sourceTag == "vbp")
        return SY_EN_TAG_VB;
    if (sourceTag == "ls")
        return SY_EN_TAG_SYM;
    // "nn" is looked up as "SM_E_NN"; characters outside a..z are appended unchanged.
    std::string name = "SM_E_";
    for (char c : sourceTag)
        name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // Starts at 1, so tag 0's own name is never matched.
    for (size_t t = 1; t < kTags; ++t) {
        if (name == syEnTag_Names[t])
            return static_cast<int>(t);
    }
    return -1;
}

int classOfTagSet(const std::vector<uint8_t> &tags)
{
    // Both sides are sorted copies, so neither the caller's order nor the row's order matters. The
    // comparison is of whole lists: a row with one tag more or less does not match.
    std::vector<uint8_t> want(tags);
    std::sort(want.begin(), want.end());
    for (size_t c = 0; c < SY_EN_CLASS_COUNT; ++c) {
        const syEnClass &row = syEnClasses[c];
        // Class 0 stands for the one tag 0.
        const size_t count = row.count == 0 ? 1u : row.count;
        std::vector<uint8_t> have(row.tags, row.tags + count);
        std::sort(have.begin(), have.end());
        if (have == want)
            return static_cast<int>(c);
    }
    return -1;
}

uint8_t classOfMasses(const std::map<uint8_t, double> &masses, bool *trimmed)
{
    if (trimmed)
        *trimmed = false;
    double total = 0;
    for (const auto &[tag, mass] : masses)
        total += mass;
    // Leaves before the division below when there are no tags or all their masses are zero.
    if (!(total > 0))
        return SY_EN_CLASS_NN;
    std::vector<std::pair<double, uint8_t>> kept;
    for (const auto &[tag, mass] : masses) {
        // Shares are taken of the full total, before anything is dropped. Masses 6, 3 and 0.05
        // give a last share of about 0.0055, so that tag is left out here without setting
        // *trimmed.
        if (mass / total > kClassShareFloor)
            kept.emplace_back(mass, tag);
    }
    // Most likely first; equal masses keep the lower tag first.
    std::sort(kept.begin(), kept.end(), [](const auto &x, const auto &y) {
        return x.first != y.first ? x.first > y.first : x.second < y.second;
    });
    // Tries the whole set, then ever shorter lists of the likeliest tags. If {A, B, C} in falling
    // mass has no row, {A, B} is tried next and then {A}; {A, C} is not tried.
    while (!kept.empty()) {
        std::vector<uint8_t> set;
        for (const auto &k : kept)
            set.push_back(k.second);
        const int c = classOfTagSet(set);
        if (c >= 0)
            return static_cast<uint8_t>(c);
        kept.pop_back();
        if (trimmed)
            *trimmed = true;
    }
    // Reached when not even the likeliest tag alone has a row.
    return SY_EN_CLASS_NN;
}

std::vector<double> tagFrequencies(const TagNgram &ngram)
{
    const size_t v = ngram.size();
    std::vector<double> freq(v, 0.0);
    if (ngram.order == 0 || ngram.counts.empty())
        return freq;
    // The last index of every cell is the predicted tag.
    for (size_t i = 0; i < ngram.counts.size(); ++i)
        freq[i % v] += ngram.counts[i];
    return freq;
}

std::optional<std::vector<uint8_t>> buildPosCube(const TagNgram &ngram, CubeScore score, PosReport *report,
                                                 std::string *error)
{
    // The size is checked along with the order because the loops below visit every triple of the
    // vocabulary.
    if (ngram.order != 3 || ngram.counts.size() != ngram.size() * ngram.size() * ngram.size()) {
        if (error)
            *error = "the tag counts are not trigrams";
        return std::nullopt;
    }
    // Resolved once per vocabulary index, so the triple loop compares no strings.
    const std::vector<int> map = mapVocab(ngram);
    const size_t v = ngram.size();
    std::vector<double> tri(kTags * kTags * kTags, 0.0);
    for (size_t a = 0; a < v; ++a) {
        for (size_t b = 0; b < v; ++b) {
            for (size_t c = 0; c < v; ++c) {
                const double n = ngram.at(a, b, c);
                // Source tags sharing an engine tag add up here, as "vb" and "vbp" do in VB. A
                // triple with one unmapped tag is dropped whole, so its other two tags lose that
                // count as well.
                if (n > 0 && map[a] >= 0 && map[b] >= 0 && map[c] >= 0)
                    tri[(static_cast<size_t>(map[a]) * kTags + map[b]) * kTags + map[c]] += n;
            }
        }
    }
    // Bigram and unigram counts are sums over the mapped triples, not separate counts, so the
    // three estimates rest on the same events.
    std::vector<double> bi(kTags * kTags, 0.0);
    std::vector<double> uni(kTags, 0.0);
    double all = 0;
    for (size_t a = 0; a < kTags; ++a) {
        for (size_t b = 0; b < kTags; ++b) {
            for (size_t c = 0; c < kTags; ++c) {
                const double n = tri[(a * kTags + b) * kTags + c];
                bi[b * kTags + c] += n;
                uni[c] += n;
                all += n;
            }
        }
    }
    // The floor is added once per tag above and kTags times below, so the values sum to 1. Each is
    // positive even with no counts at all, which keeps every logarithm further down finite.
    std::vector<double> p1(kTags);
    for (size_t c = 0; c < kTags; ++c)
        p1[c] = (uni[c] + kUnigramFloor) / (all + kUnigramFloor * kTags);

    // Witten-Bell: a context seen n times with t different successors keeps
    // n / (n + t) of its mass for what it saw and gives t / (n + t) to the
    // estimate of the shorter context.
    auto interpolate = [](const double *row, const double *lower, double *out) {
        double n = 0, t = 0;
        for (size_t c = 0; c < kTags; ++c) {
            n += row[c];
            t += row[c] > 0 ? 1 : 0;
        }
        // With counts 3 and 1 in a row, n = 4 and t = 2: the first tag at a lower estimate of 0.2
        // gets (3 + 0.4) / 6 = 0.57, an unseen one at 0.1 gets 0.2 / 6 = 0.03. The row still sums
        // to 1 if lower does. An empty row copies lower, which avoids 0 / 0.
        for (size_t c = 0; c < kTags; ++c)
            out[c] = n > 0 ? (row[c] + t * lower[c]) / (n + t) : lower[c];
    };
    // Must be complete before the cube loop, where every row of p3 falls back on a row of p2.
    std::vector<double> p2(kTags * kTags);
    for (size_t b = 0; b < kTags; ++b)
        interpolate(&bi[b * kTags], p1.data(), &p2[b * kTags]);

    std::vector<uint8_t> cube(kTags * kTags * kTags);
    size_t seen = 0, clamped = 0;
    double p3[kTags];
    for (size_t a = 0; a < kTags; ++a) {
        for (size_t b = 0; b < kTags; ++b) {
            const size_t row = (a * kTags + b) * kTags;
            // The fallback for context (a, b) is the bigram row of b: the tag farther back is the
            // one forgotten.
            interpolate(&tri[row], &p2[b * kTags], p3);
            for (size_t c = 0; c < kTags; ++c) {
                seen += tri[row + c] > 0 ? 1 : 0;
                double nats = -std::log(p3[c]);
                // For p3 = 0.2 and p1 = 0.05 the nats are 1.61 - 3.00 + 12 = 10.61, stored as 106.
                // A tag likelier here than on its own thus costs less than 120.
                if (score == CubeScore::OverPrior)
                    nats += std::log(p1[c]) + kOverPriorOffset;
                const double cost = std::round(nats * kCubeScale);
                // Counted before the clamp, which would hide it. The upper limit of 255
                // corresponds to 25.5 nats.
                clamped += cost < 0 || cost > 255 ? 1 : 0;
                cube[row + c] = static_cast<uint8_t>(std::clamp(cost, 0.0, 255.0));
            }
        }
    }
    // Sets just these two fields, so buildPosData can pass one report through both builders.
    if (report) {
        report->cellsSeen = seen;
        report->cellsClamped = clamped;
    }
    return cube;
}

std::map<std::string, uint8_t> buildWordClasses(const std::vector<PoslexEntry> &entries, const TagNgram &ngram,
                                                PosReport *report)
{
    const std::vector<double> freq = tagFrequencies(ngram);
    std::map<std::string, std::map<uint8_t, double>> masses;
    for (const PoslexEntry &e : entries) {
        std::string word = e.word;
        // Lowers ASCII letters only. Entries that differ just in case then share one mass table,
        // and their masses add up.
        for (char &ch : word) {
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        }
        // Creates the word's table before its tags are looked at, so a word whose tags all go
        // unmatched still reaches classOfMasses and gets the noun class.
        auto &m = masses[word];
        for (const PoslexTag &t : e.tags) {
            const int tag = engineTagOf(t.tag);
            if (tag < 0) {
                if (report)
                    ++report->unmatchedTags;
                continue;
            }
            const int index = ngram.indexOf(t.tag);
            const double prior = index >= 0 ? freq[static_cast<size_t>(index)] : kUnseenTagCount;
            // Bayes' rule without the common divisor, since only shares matter later. P(word |
            // tag) = 0.001 with count 5000 gives mass 5, and 0.002 with count 1000 gives 2, so the
            // shares are 71 % and 29 %.
            m[static_cast<uint8_t>(tag)] += std::exp(t.logProb) * prior;
        }
    }
    std::map<std::string, uint8_t> classes;
    for (const auto &[word, m] : masses) {
        bool trimmed = false;
        const uint8_t c = classOfMasses(m, &trimmed);
        classes.emplace(word, c);
        if (report) {
            ++report->words;
            report->trimmed += trimmed ? 1 : 0;
            report->nounFallback += m.empty() ? 1 : 0;
            ++report->classUse[c];
        }
    }
    return classes;
}

std::optional<PosData> buildPosData(const std::string &poslexPath, const std::string &ngramPath, PosReport *report,
                                    std::string *error)
{
    const auto started = std::chrono::steady_clock::now();
    // Filled locally and copied out at the end, so a failed build leaves the caller's report
    // untouched.
    PosReport r;
    PoslexReadReport read;
    const auto entries = readPoslex(poslexPath, &read, error);
    if (!entries)
        return std::nullopt;
    r.malformedLines = read.malformed;
    const auto ngram = readTagNgram(ngramPath, error);
    if (!ngram)
        return std::nullopt;
    PosData data;
    auto cube = buildPosCube(*ngram, CubeScore::OverPrior, &r, error);
    if (!cube)
        return std::nullopt;
    data.cube = std::move(*cube);
    data.wordClass = buildWordClasses(*entries, *ngram, &r);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Replaces the caller's whole report, including counts from an earlier run.
    if (report)
        *report = r;
    return data;
}

}  // namespace navi::englex
