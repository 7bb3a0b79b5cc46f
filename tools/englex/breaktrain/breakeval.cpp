// The engine side of the break-tree comparison (breakeval.h).
#include "tools/englex/breaktrain/breakeval.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_break.h"
#include "speech/engine/english/sy_en_pipe.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/frame/sy_tree.h"
#include "tools/irf/container.h"
#include "tools/irf/dtree.h"
#include "tools/irf/tables.h"
#include "tools/ttsfront/english_host.h"

namespace navi::englex {

namespace {

// Labelled sentences run through the English pipeline once each. At its hand-off, every
// candidate's break module predicts on its own copy of the utterance, and the result is tallied
// against the labels. Candidates must be added before a run, since the run sizes its counts by
// them and the callback shares its state through pointers set for that run. The comparison on top
// puts the authored tree in as candidate 0, trains on the samples of the first run, picks a leaf
// mapping on the training sentences and scores both trees on the held-out ones. The build step
// then swaps the tree section's bytes or leaves them.
constexpr size_t kHeapBytes = 4u << 20;

// Token number of a byte of the sentence: the spaces before it (tokens are
// separated by single spaces).
uint32_t tokenAt(const std::string &text, uint32_t offset)
{
    // Clamped so the iterator below stays inside the text. In "the cat sat", offset 4 has one
    // space before it and gives token 1.
    const uint32_t end = std::min<uint32_t>(offset, static_cast<uint32_t>(text.size()));
    return static_cast<uint32_t>(std::count(text.begin(), text.begin() + end, ' '));
}

// The next word with syllables after word i, or -1.
int32_t nextSpoken(const syEnUtt &utt, int32_t i)
{
    // The bound also keeps the scan inside the fixed word array.
    const int32_t words = std::min<int32_t>(utt.wordCount, SY_EN_MAX_WORDS);
    for (int32_t n = i + 1; n < words; ++n)
        if (utt.words[n].syllables != 0)
            return n;
    return -1;
}

}  // namespace

std::vector<uint8_t> wordLabels(const syEnUtt &utt, const LabelledSentence &sentence)
{
    // A negative word count would become a huge vector size, hence the lower bound of 0.
    const int32_t words = std::clamp<int32_t>(utt.wordCount, 0, SY_EN_MAX_WORDS);
    std::vector<uint8_t> labels(static_cast<size_t>(words), 0);
    // Labels are compared by token number, not by byte offset, so a closing quote or parenthesis
    // at the end of a token does not stop the match with the word's last letter.
    std::vector<uint32_t> labelledTokens;
    for (uint32_t end : sentence.labelledEnds)
        labelledTokens.push_back(tokenAt(sentence.text, end));
    for (int32_t i = 0; i < words; ++i) {
        const syEnWord &w = utt.words[i];
        const int32_t n = nextSpoken(utt, i);
        // A word without syllables, or the last spoken one, has no boundary after it and keeps
        // label 0.
        if (w.syllables == 0 || n < 0)
            continue;
        // The offset of the word's last letter. A word of zero letters uses its start, as the
        // unsigned subtraction would otherwise wrap.
        const uint32_t token = tokenAt(sentence.text, w.text + (w.letters > 0 ? w.letters - 1u : 0u));
        // One token can give several words. If words A and B both lie in labelled token 3 and the
        // next word is in token 4, A is skipped here and B alone gets the label.
        if (tokenAt(sentence.text, utt.words[n].text) == token)
            continue;
        if (std::find(labelledTokens.begin(), labelledTokens.end(), token) != labelledTokens.end())
            labels[static_cast<size_t>(i)] = 1;
    }
    return labels;
}

std::vector<BreakSample> boundarySamples(const syEnUtt &utt, const std::vector<uint8_t> &labels)
{
    std::vector<BreakSample> out;
    int32_t word = 0;
    // Both cursors go to the engine by address and keep their values between calls, so they must
    // be declared outside the loop.
    int32_t pword = 1;
    syEnBreakBoundary b;
    while (syEnBreak_NextBoundary(&utt, utt.syllableCount + 1, &word, &pword, &b) != 0) {
        if (b.existing != 0)
            continue;
        BreakSample s;
        std::memcpy(s.features, b.features, sizeof s.features);
        // The size test comes first: a word index beyond the labels, or a negative one cast to a
        // huge number, counts as unlabelled.
        s.labelled = static_cast<size_t>(b.word) < labels.size() && labels[static_cast<size_t>(b.word)] != 0;
        out.push_back(s);
    }
    return out;
}

// Unlike boundarySamples, this keeps boundaries that already had a break, and it looks at the
// finished utterance, so it must run after the candidate's prediction.
void countBreaks(const syEnUtt &utt, const std::vector<uint8_t> &labels, BreakCounts *counts)
{
    const int32_t words = std::clamp<int32_t>(utt.wordCount, 0, SY_EN_MAX_WORDS);
    for (int32_t i = 0; i < words; ++i) {
        const syEnWord &w = utt.words[i];
        if (w.syllables == 0 || nextSpoken(utt, i) < 0)
            continue;
        // One past the word's last syllable. First syllable 3 with 2 syllables gives 5, so the
        // break is read from syllable 4; the test below keeps that index inside the array.
        const int32_t e = w.firstSyllable + w.syllables;
        if (e < 1 || e > SY_EN_MAX_SYLLABLES)
            continue;
        const bool predicted = utt.syllables[e - 1].breakAfter >= SY_EN_BREAK_PHRASE;
        const bool labelled = static_cast<size_t>(i) < labels.size() && labels[static_cast<size_t>(i)] != 0;
        counts->add(predicted, labelled);
    }
}

// Everything the pipeline callback needs, reached through one pointer. Candidates are held by
// pointer so that a growing vector never moves a module or pack the engine has been given the
// address of.
struct BreakBench::Impl : ttsfront::EnglishPipeHost {
    struct Candidate {
        ttsfront::CachedPack pack;
        syResPack resPack{};
        syResPackList *packs = nullptr;
        syEnBreak brk{};
        bool made = false;
    };

    // The utterance the pipeline fills. Candidates never write to it; they work on the copy.
    std::unique_ptr<syEnUtt> utt = std::make_unique<syEnUtt>();
    std::unique_ptr<syEnUtt> copy = std::make_unique<syEnUtt>();
    std::vector<std::unique_ptr<Candidate>> candidates;

    // The current run.
    const LabelledSentence *sentence = nullptr;
    // The sentence's bytes with a closing zero, kept for the whole run because the break modules
    // read them again at the hand-off.
    std::vector<uint8_t> text;
    // Borrowed from the caller of run() and set only while it works; entry k belongs to candidate
    // k.
    std::vector<BreakCounts> *counts = nullptr;
    // Null when the run is only for figures, which skips collecting.
    std::vector<BreakSample> *samples = nullptr;

    Impl() : EnglishPipeHost(kHeapBytes) {}

    // The candidates' break modules and pack lists go before the pipeline
    // and the heap (the host's own release).
    ~Impl()
    {
        if (env == nullptr)
            return;
        // Last made goes first, and each module goes before the pack list it was initialised from.
        // The two tests let a candidate that was only partly set up be released too.
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            if ((*it)->made)
                syEnBreak_Release(env, &(*it)->brk);
            if ((*it)->packs != nullptr)
                syRes_ClosePackList(env, (*it)->packs);
        }
    }

    std::string build()
    {
        // The host's open(), not the bench's; an empty string means success.
        if (std::string problem = open(); !problem.empty())
            return problem;
        // Makes the pipeline hand over the utterance without predicting breaks itself, so each
        // candidate starts from the same state.
        pipe.givenProsody = 1;
        return {};
    }

    // The hand-off: labels and training boundaries from the utterance, then
    // each candidate's breaks on a copy of it.
    static void onHandOff(syEnv *env, void *instance)
    {
        auto *self = static_cast<Impl *>(instance);
        const std::vector<uint8_t> labels = wordLabels(*self->utt, *self->sentence);
        // Taken from the untouched utterance, so the samples do not depend on how many candidates
        // there are.
        if (self->samples != nullptr) {
            const std::vector<BreakSample> found = boundarySamples(*self->utt, labels);
            self->samples->insert(self->samples->end(), found.begin(), found.end());
        }
        // Stops at the first engine failure. The counts are then partial, and run() returns false.
        for (size_t k = 0; k < self->candidates.size() && syEnv_Ok(env); ++k) {
            // A fresh copy each time; otherwise the breaks set by one candidate would be seen by
            // the next.
            std::memcpy(static_cast<void *>(self->copy.get()), self->utt.get(), sizeof(syEnUtt));
            syEnBreak_Run(env, &self->candidates[k]->brk, &self->pipe.lex, self->copy.get(), self->text.data());
            countBreaks(*self->copy, labels, &(*self->counts)[k]);
        }
    }
};

BreakBench::BreakBench(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it.
BreakBench::~BreakBench() = default;

std::unique_ptr<BreakBench> BreakBench::open(std::vector<uint8_t> pack, std::string *error)
{
    auto impl = std::make_unique<Impl>();
    // The bytes must be in place before build() opens the pipeline.
    impl->pack.bytes = std::move(pack);
    const std::string problem = impl->build();
    if (!problem.empty()) {
        if (error != nullptr)
            *error = problem;
        return nullptr;
    }
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<BreakBench>(new BreakBench(std::move(impl)));
}

bool BreakBench::addCandidate(const std::vector<uint8_t> &section, const std::vector<uint8_t> &tree,
                              std::string *error)
{
    Impl &m = *impl_;
    auto fail = [&](const char *why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    if (!syEnv_Ok(m.env))
        return fail("engine failed earlier");
    irf::PackWriter writer;
    writer.add(syId_EnPhraseBreak, section);
    writer.add(syId_EnBreakTree, tree);
    auto c = std::make_unique<Impl::Candidate>();
    // The candidate keeps the bytes, so they live as long as the pack opened from them.
    c->pack.bytes = writer.bytes();
    const syResPackDesc desc = c->pack.describe();
    syRes_PackOpen(&c->resPack, &desc);
    Impl::Candidate &cand = *c;
    // Stored before the steps that can fail, so the destructor releases whatever was opened. The
    // reference taken above stays valid because only the pointer moves.
    m.candidates.push_back(std::move(c));
    // A pack size of 0 is how a refused pack shows; the open call's result is not otherwise looked
    // at.
    if (cand.resPack.packSize == 0)
        return fail("candidate pack refused");
    cand.packs = syRes_OpenPackList(m.env, &cand.resPack, 1);
    if (cand.packs == nullptr || !syEnv_Ok(m.env))
        return fail("candidate pack list refused");
    syEnBreak_Init(m.env, &cand.brk, cand.packs);
    // Set before the check, so a module whose initialisation failed is still released.
    cand.made = true;
    if (!syEnv_Ok(m.env) || cand.brk.item == nullptr)
        return fail("candidate break section refused");
    return true;
}

size_t BreakBench::candidates() const
{
    return impl_->candidates.size();
}

bool BreakBench::run(const std::vector<LabelledSentence> &sentences, std::vector<BreakCounts> *counts,
                     std::vector<BreakSample> *samples, std::string *error)
{
    Impl &m = *impl_;
    // Each run starts from zero and replaces the figures of the run before, so callers copy what
    // they want to keep.
    counts->assign(m.candidates.size(), BreakCounts{});
    m.counts = counts;
    m.samples = samples;
    for (const LabelledSentence &s : sentences) {
        if (!syEnv_Ok(m.env))
            break;
        m.sentence = &s;
        m.text.assign(s.text.begin(), s.text.end());
        m.text.push_back(0);
        *m.utt = syEnUtt{};
        // The counting happens inside this call, through onHandOff, so the sentence, text and
        // result pointers must be set by now.
        syEnPipe_Run(m.env, &m.pipe, m.utt.get(), m.text.data(), &Impl::onHandOff, &m, 0);
    }
    // Cleared ahead of the failure test, so neither way out leaves pointers to the caller's data
    // behind.
    m.counts = nullptr;
    m.samples = nullptr;
    m.sentence = nullptr;
    if (!syEnv_Ok(m.env)) {
        if (error != nullptr)
            *error = "the engine failed (status word 0)";
        return false;
    }
    return true;
}

bool BreakBench::classify(size_t k, const uint8_t *features, uint8_t *cls, uint8_t *confidence)
{
    Impl &m = *impl_;
    if (k >= m.candidates.size() || !syEnv_Ok(m.env))
        return false;
    // The classifier gets a buffer of the engine's full feature size, zero beyond the 20 bytes
    // copied in. The caller must supply at least those 20.
    uint8_t f[SY_TREE_MAX_FEATURES] = {};
    std::memcpy(f, features, 20);
    *cls = static_cast<uint8_t>(syTree_Classify(m.env, &m.candidates[k]->brk.tree, f, confidence));
    // The class has been written even on failure; use it only when this is true.
    return syEnv_Ok(m.env);
}

std::optional<BreakTreeChoice> chooseBreakTree(std::vector<uint8_t> pack, const std::string &prose,
                                               const BreakRules &rules, const BreakTrainConfig &config,
                                               std::string *error)
{
    auto fail = [&](const std::string &why) -> std::optional<BreakTreeChoice> {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    // The sentences are already free of duplicates here, so none can be in both sets.
    const ProseSplit split = splitSentences(cutSentences(prose));
    // Every fifth sentence is held out, so fewer than five kept sentences end here.
    if (split.training.empty() || split.heldOut.empty())
        return fail("the prose gives no sentences");
    std::string why;
    auto bench = BreakBench::open(std::move(pack), &why);
    if (!bench)
        return fail(why);
    // All candidates share the cost tables of the rules; only their trees differ.
    auto sections = [&](const irf::TreeDesc &tree) { return irf::writeEnBreak(rules.costs, tree, {}, &why); };
    // Added first, so the authored tree is candidate 0 and grid point k is candidate k + 1 in all
    // the counts below.
    const auto authored = sections(breakTree(rules));
    if (!authored || !bench->addCandidate(authored->section, authored->tree, &why))
        return fail("authored tree: " + why);

    BreakTreeChoice choice;
    choice.trainingSentences = split.training.size();
    choice.heldOutSentences = split.heldOut.size();
    std::vector<BreakCounts> counts;
    std::vector<BreakSample> samples;
    if (!bench->run(split.training, &counts, &samples, &why))
        return fail(why);
    choice.authoredTraining = counts[0];
    choice.samples = samples.size();
    for (const BreakSample &s : samples)
        choice.labelled += s.labelled ? 1 : 0;
    // Trained once. The grid only changes how leaf shares become classes and confidences, so the
    // splits stay the same for all points.
    const ShareTree shares = trainShareTree(samples, config);
    choice.leaves = shares.leaves;

    // The leaf mapping: the grid point with the best F1 on the training
    // sentences (the first of equals).
    std::vector<LeafMapping> grid;
    std::vector<std::vector<uint8_t>> trees;
    // Four thresholds by three slopes give 12 candidates, 13 with the authored tree.
    for (double threshold : {0.15, 0.25, 0.35, 0.5})
        for (double slope : {255.0, 510.0, 1020.0}) {
            const LeafMapping m{threshold, slope};
            const auto s = sections(breakTreeFromShares(shares, m));
            if (!s || !bench->addCandidate(s->section, s->tree, &why))
                return fail("trained tree: " + why);
            grid.push_back(m);
            trees.push_back(s->tree);
        }
    if (!bench->run(split.training, &counts, nullptr, &why))
        return fail(why);
    size_t best = 0;
    for (size_t k = 1; k < grid.size(); ++k)
        if (counts[k + 1].f1() > counts[best + 1].f1())
            best = k;
    choice.mapping = grid[best];
    choice.trainedTraining = counts[best + 1];
    choice.tree = breakTreeFromShares(shares, choice.mapping);
    choice.treeSection = trees[best];

    // Run after the mapping is fixed, so the held-out sentences have no part in choosing it.
    if (!bench->run(split.heldOut, &counts, nullptr, &why))
        return fail(why);
    choice.authored = counts[0];
    choice.trained = counts[best + 1];
    return choice;
}

bool applyTrainedBreakTree(std::vector<BuiltSection> &sections, const std::string &proseFolder,
                           const std::string &breaksPath, std::string *report, std::string *error)
{
    std::string why;
    const auto prose = readFolderText(proseFolder, &why);
    // Unreadable prose is not an error: the sections stay as built and the report says why.
    if (!prose) {
        *report = "break tree: authored (" + why + ")\n";
        return true;
    }
    std::ifstream in(breaksPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto rules = parseBreakRules(text.str(), &why);
    // The stream still shows a failed open, so an unreadable file is reported as such and not as a
    // parse mistake.
    if (!in || !rules) {
        if (error != nullptr)
            *error = breaksPath + ": " + (in ? why : "cannot read");
        return false;
    }
    // Points into the caller's vector, which must not grow before the bytes are replaced below.
    BuiltSection *tree = nullptr;
    irf::PackWriter writer;
    for (BuiltSection &s : sections) {
        writer.add(s.id, s.bytes);
        if (std::memcmp(&s.id, &syId_EnBreakTree, sizeof s.id) == 0)
            tree = &s;
    }
    if (tree == nullptr) {
        *report = "break tree: authored (no break tree built)\n";
        return true;
    }
    const auto choice = chooseBreakTree(writer.bytes(), *prose, *rules, BreakTrainConfig{}, &why);
    if (!choice) {
        if (error != nullptr)
            *error = "break tree training: " + why;
        return false;
    }
    *report = formatBreakChoice(*choice);
    // Strictly better on held-out F1; a tie keeps the authored tree.
    if (choice->trainedBetter()) {
        tree->bytes = choice->treeSection;
        *report += "break tree: trained\n";
    } else {
        *report += "break tree: authored\n";
    }
    return true;
}

std::string formatFigures(const BreakCounts &c)
{
    // The ratios lie in 0..1, so the line is 43 characters long and fits.
    char line[96];
    std::snprintf(line, sizeof line, "F1 %.4f (precision %.4f, recall %.4f)", c.f1(), c.precision(), c.recall());
    return line;
}

std::string formatBreakChoice(const BreakTreeChoice &c)
{
    char mapping[64];
    std::snprintf(mapping, sizeof mapping, "threshold %.2f, slope %.0f", c.mapping.threshold, c.mapping.slope);
    std::string out;
    out += "break prose: " + std::to_string(c.trainingSentences) + " training sentences, " +
           std::to_string(c.heldOutSentences) + " held out\n";
    out += "break training: " + std::to_string(c.samples) + " boundaries asked, " + std::to_string(c.labelled) +
           " labelled; " + std::to_string(c.leaves) + " leaves, " + mapping + "\n";
    out += "break training figures: authored " + formatFigures(c.authoredTraining) + ", trained " +
           formatFigures(c.trainedTraining) + "\n";
    // Labelled boundaries are the hits plus the misses. Both trees see the same boundaries and
    // labels, so the authored counts serve for both.
    out += "break held out: " + std::to_string(c.authored.boundaries) + " boundaries, " +
           std::to_string(c.authored.truePositive + c.authored.falseNegative) + " labelled\n";
    out += "break held-out authored: " + formatFigures(c.authored) + "\n";
    out += "break held-out trained: " + formatFigures(c.trained) + "\n";
    return out;
}

}  // namespace navi::englex
