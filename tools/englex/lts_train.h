// Training of the English letter-to-sound trees and the stress tree from a
// pronouncing dictionary, and the sections they are stored in.
//
// Each letter whose phone list has more than one entry gets a classification
// tree over the 12 letter features (speech/engine/english/sy_en_lts.h): the
// letters around it and the phones written before it; its classes are list
// entries, learnt from the alignment of lts_align.h. The stress tree
// classifies each syllable of a word of two or more syllables (0 light, 1
// primary, 2 secondary) over the 32 stress features. Trees are grown greedily
// on information gain: a node splits on the feature test (a value set of a
// categorical feature, a threshold of the two counts) that gains most, while
// both sides keep at least the minimum leaf count and the depth guard allows;
// a tree whose section would pass the decision-tree layout's jump range is
// pruned at its weakest splits until it fits. The letters train side by side
// on several threads.
//
// Every tenth distinct word (in dictionary order) is held out of training and
// measured: letters right (the class each letter gets in the real conversion
// against its alignment), words right (the converted phones equal one of the
// word's pronunciations) and primary stress on the right syllable (words of
// two or more syllables, stress predicted from their dictionary phones).
//
// LtsModel::phonesOf walks the trees exactly as the engine's syEnLts_Convert
// walks their sections; the engine's tests compare the two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "tools/englex/dict.h"
#include "tools/irf/treedesc.h"

namespace navi::englex {

struct LtsTrainOptions {
    unsigned minLeaf = 2;          // samples each side of a split keeps at least
    unsigned maxDepth = 60;        // depth guard of the grower
    unsigned holdOutEvery = 10;    // every n-th distinct word is held out; 0: none
    unsigned threads = 0;          // 0: one per core (at most 8)
    size_t maxTreeBytes = 0xBFFF;  // a section at most this long (the layout's jump range)
};

struct LtsReport {
    size_t trainWords = 0, heldOutWords = 0, unaligned = 0;
    double letterAccuracy = 0, wordAccuracy = 0, stressAccuracy = 0;
    size_t sectionBytes = 0;
    size_t notPlain = 0;     // entries left out for a byte that is not a letter
    size_t prunedTrees = 0;  // trees cut back to fit their section
    double seconds = 0;      // wall time of the training
};

struct LtsSection {
    syResId id;
    std::vector<uint8_t> bytes;
};

class LtsModel {
public:
    // The phones of a word, exactly what the engine's syEnLts_Convert gives
    // for its sections.
    std::vector<uint8_t> phonesOf(std::string_view word) const;
    // The same, with the class each letter took (nothing for a letter read
    // by a fall-back or a byte that is not a letter: 255).
    std::vector<uint8_t> phonesOf(std::string_view word, std::vector<uint8_t> *classes) const;
    // Stress classes (0 light, 1 primary, 2 secondary) of a word's
    // syllables (the index of each syllable's first phone), as the engine
    // gives them before its code mapping; one syllable gives {1}.
    std::vector<uint8_t> stressClasses(const std::vector<uint8_t> &phones,
                                       const std::vector<uint8_t> &firstPhones) const;
    // The 25 letter-tree sections (a..z without v) and the stress tree.
    std::vector<LtsSection> sections() const;

    // The trees (a letter with one list entry has none).
    const std::optional<irf::TreeDesc> &letterTree(uint8_t letter) const { return letters_[letter]; }
    const irf::TreeDesc &stressTree() const { return stress_; }

    // Builds a model from trees and their sections (the trainer does; tests
    // may too). Nothing when a tree does not encode.
    static std::optional<LtsModel> fromTrees(std::array<std::optional<irf::TreeDesc>, 26> letters,
                                             irf::TreeDesc stress, std::string *error);

private:
    std::array<std::optional<irf::TreeDesc>, 26> letters_;
    irf::TreeDesc stress_;
    std::vector<LtsSection> sections_;
};

// The 12 letter-tree features for letter j of codes (letter codes 0..25,
// 26 for a byte that is not a letter) with out = the phones written so far
// (48s included).
void ltsLetterFeatures(const std::vector<uint8_t> &codes, size_t j, const std::vector<uint8_t> &out,
                       uint8_t *features);
// The 32 stress features of syllable s (classes of the syllables before it
// in classes; vowel: the index of its vowel in phones).
void ltsStressFeatures(const std::vector<uint8_t> &phones, size_t syllableCount, size_t vowel, int prevClass,
                       int prev2Class, uint8_t *features);

// The feature sizes the trees are stored with (0: an ordered feature).
std::vector<uint32_t> ltsLetterFeatureSizes();
std::vector<uint32_t> ltsStressFeatureSizes();

// Trains the trees; nothing and a message when no word aligns or a tree
// cannot be stored.
std::optional<LtsModel> trainLts(const std::vector<DictEntry> &entries, const LtsTrainOptions &options,
                                 LtsReport *report, std::string *error);

// ---- The grower (also for tests) ----

struct TreeSamples {
    uint32_t featureCount = 0;
    std::vector<uint32_t> sizes;    // per feature; 0 = ordered (threshold tests)
    uint32_t classCount = 0;
    std::vector<uint8_t> features;  // featureCount bytes per sample
    std::vector<uint8_t> labels;    // one class per sample
};

// A tree grown on the samples (a single leaf of class 0 when there are
// none). Nothing fits the size limit: see growTreeWithin.
irf::TreeDesc growTree(const TreeSamples &samples, unsigned minLeaf, unsigned maxDepth);

// Grows a tree and prunes it until its section is at most maxBytes; the
// section in *bytes. *pruned set when splits were cut. Nothing and a message
// when even a single leaf does not encode.
std::optional<irf::TreeDesc> growTreeWithin(const TreeSamples &samples, unsigned minLeaf, unsigned maxDepth,
                                            size_t maxBytes, std::vector<uint8_t> *bytes, bool *pruned,
                                            std::string *error);

}  // namespace navi::englex
