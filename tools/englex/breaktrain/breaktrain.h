// A phrase-break tree trained from punctuated English prose, and the figures
// that compare break trees on it.
//
// The prose is cut into sentences; the commas (and semicolons and colons)
// that follow a word inside a sentence are the break labels and are taken out
// of the text the front end reads. Every fifth sentence is held out. The
// front end's boundary features (20 bytes, as the break tree is asked) and
// those labels train a yes/no tree with the voice builder's trainer (a 0/1
// value per boundary, one Gaussian per leaf: its mean is the share of
// labelled boundaries); the tree becomes a break-tree description whose
// leaves carry the break class and a confidence (score -c x 256 for a break
// leaf, +c x 256 for the others) from that share.
//
// Library code of the break-tree comparison (tools/englex/breaktrain), apart
// from navi_englex: it links the voice builder's trainer, and its engine side
// (breakeval.h) the English front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/irf/treedesc.h"

namespace navi::englex {

// One sentence of the prose: the text the front end reads (labels taken out)
// and the byte offsets in it of the words a label followed (offset of the
// word's last character).
struct LabelledSentence {
    std::string text;
    std::vector<uint32_t> labelledEnds;
};

struct ProseSplit {
    std::vector<LabelledSentence> training;
    std::vector<LabelledSentence> heldOut;
};

// Cuts prose into sentences (paragraphs at blank lines, sentences at '.',
// '?' or '!' before a space and a capital letter or the paragraph's end),
// keeps those of plain ASCII with 5..80 words, no URLs or markup ('/' read
// as a space, a grave accent as an apostrophe, a sentence mostly in capitals
// in lower case), drops repeats, and takes their labels out. Sentence n
// (0-based, over all texts in order) is held out when n % 5 == 4.
std::vector<LabelledSentence> cutSentences(const std::string &prose);
ProseSplit splitSentences(const std::vector<LabelledSentence> &sentences);

// The regular files of a folder (symbolic links skipped), sorted by name,
// read and joined with blank lines; nothing and a message when the folder
// cannot be read.
std::optional<std::string> readFolderText(const std::string &folder, std::string *error);

// Boundary counts and their figures. Precision and recall are 0 without
// predicted or labelled boundaries; F1 is 0 when both are 0.
struct BreakCounts {
    uint64_t truePositive = 0;
    uint64_t falsePositive = 0;
    uint64_t falseNegative = 0;
    uint64_t boundaries = 0;
    void add(bool predicted, bool labelled);
    double precision() const;
    double recall() const;
    double f1() const;
};

// One boundary of the training set: the break tree's features and whether a
// label followed it.
struct BreakSample {
    uint8_t features[20] = {};
    bool labelled = false;
};

struct BreakTrainConfig {
    double minOccupancy = 20;   // boundaries on each side of a split
    double mdlFactor = 1.0;     // description-length factor of the stop
    unsigned maxDepth = 12;
};

// The trained tree before its leaves are given classes: nodes of the
// description with each leaf's share of labelled boundaries (leafShare, by
// node index; -1 at question nodes).
struct ShareTree {
    irf::TreeDesc tree;        // leaves still without class and confidence
    std::vector<double> leafShare;
    size_t leaves = 0;
};

// Trains the yes/no tree on the samples. Questions: for the syllable and
// prosodic-word lengths (features 0, 3, 6, 9, 12, 15..18) "greater than v",
// for tags and flags "equal to v", v over the values the samples show.
ShareTree trainShareTree(const std::vector<BreakSample> &samples, const BreakTrainConfig &config);

// How a leaf's share becomes class and confidence: class 1 (break) when the
// share exceeds threshold, confidence min(255, slope x |share - threshold|).
struct LeafMapping {
    double threshold = 0.5;
    double slope = 510;
};

irf::TreeDesc breakTreeFromShares(const ShareTree &shares, const LeafMapping &mapping);

}  // namespace navi::englex
