// The engine side of the break-tree comparison: labelled sentences through
// the English front end of a voice pack (tagging and prosodic words, no break
// prediction), then, on a copy of each utterance, the break prediction of
// every candidate break section (section and tree in a pack of their own),
// counted against the labels. The same pass collects the training
// boundaries: the features the break module itself computes for its tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <optional>

#include "speech/engine/english/sy_en_utt.h"
#include "tools/englex/breakdata.h"
#include "tools/englex/lexbuild.h"
#include "tools/englex/breaktrain/breaktrain.h"

namespace navi::englex {

// Per word of an utterance: 1 when a label followed it and the next word
// with syllables starts in another token of the sentence (its text, the
// words' text offsets point into it).
std::vector<uint8_t> wordLabels(const syEnUtt &utt, const LabelledSentence &sentence);

// The boundaries the break module asks its tree about (breaks already there
// left out), with their features and labels.
std::vector<BreakSample> boundarySamples(const syEnUtt &utt, const std::vector<uint8_t> &labels);

// Counts every boundary between two words with syllables: predicted when the
// syllable before it has a break of phrase level or more.
void countBreaks(const syEnUtt &utt, const std::vector<uint8_t> &labels, BreakCounts *counts);

class BreakBench {
public:
    // The front end over pack bytes; null and a message when the pipeline
    // cannot be made.
    static std::unique_ptr<BreakBench> open(std::vector<uint8_t> pack, std::string *error);
    ~BreakBench();
    BreakBench(const BreakBench &) = delete;
    BreakBench &operator=(const BreakBench &) = delete;

    // A candidate break section and its tree; false and a message when the
    // engine refuses them.
    bool addCandidate(const std::vector<uint8_t> &section, const std::vector<uint8_t> &tree, std::string *error);
    size_t candidates() const;

    // Runs the sentences: counts[k] gets candidate k's figures; samples (may
    // be null) the training boundaries. false and a message when the engine
    // fails.
    bool run(const std::vector<LabelledSentence> &sentences, std::vector<BreakCounts> *counts,
             std::vector<BreakSample> *samples, std::string *error);

    // The class and confidence candidate k's tree, as the engine reads it,
    // gives for 20 feature bytes; false when the engine fails.
    bool classify(size_t k, const uint8_t *features, uint8_t *cls, uint8_t *confidence);

private:
    struct Impl;
    explicit BreakBench(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The authored tree against one trained on the prose: the training
// sentences give the samples, the tree and its leaf mapping (the mapping
// of a small grid with the best F1 on the training sentences); the held-out
// sentences give both trees' figures.
struct BreakTreeChoice {
    size_t trainingSentences = 0;
    size_t heldOutSentences = 0;
    size_t samples = 0;   // training boundaries the tree is asked about
    size_t labelled = 0;  // of those, labelled
    size_t leaves = 0;
    LeafMapping mapping;
    BreakCounts authoredTraining;
    BreakCounts trainedTraining;
    BreakCounts authored;  // held out
    BreakCounts trained;   // held out
    irf::TreeDesc tree;                // the trained tree
    std::vector<uint8_t> treeSection;  // its section
    bool trainedBetter() const { return trained.f1() > authored.f1(); }
};

// Runs the comparison over the front end of pack (its own break section is
// not used) with the cost tables of rules; nothing and a message when the
// engine fails, a tree cannot be encoded, or the prose gives no sentences.
std::optional<BreakTreeChoice> chooseBreakTree(std::vector<uint8_t> pack, const std::string &prose,
                                               const BreakRules &rules, const BreakTrainConfig &config,
                                               std::string *error);

// The build's step: with the prose folder readable, the comparison over a
// pack made of the built sections (sections holds the break section and
// tree built from the rules at breaksPath); when the trained tree places the
// held-out labels better its section replaces the authored tree's. *report
// gets the figures and the decision, or why the authored tree stays. false
// and a message when the comparison fails.
bool applyTrainedBreakTree(std::vector<BuiltSection> &sections, const std::string &proseFolder,
                           const std::string &breaksPath, std::string *report, std::string *error);

// "F1 0.3051 (precision 0.2116, recall 0.5468)".
std::string formatFigures(const BreakCounts &counts);
// The comparison's report lines ("name: value").
std::string formatBreakChoice(const BreakTreeChoice &choice);

}  // namespace navi::englex
