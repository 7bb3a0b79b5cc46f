// The English tagger's data: each word's token class and the 34 x 34 x 34
// tag cost cube, built from the word/tag list and the tag trigram counts
// (readers in poslex.h). The classes and tags are the engine's
// (speech/engine/data/sy_en_classes.h), so builder and tagger share them.
//
// Tags: the source's tag set maps onto the engine's tags by name, with
// "vbp" -> VB, "ls" -> SYM, and "punc" (which also marks the sentence
// edges in the trigram counts) -> PoS_Null; the two numeric tags "1" and "2"
// have no engine tag and are left out (counted as unmatched).
//
// A word's class: the tags' shares of the word's probability mass are
// P(tag | word) ~ P(word | tag) x count(tag), with count(tag) the tag's
// frequency in the trigram counts (Bayes' rule; the list gives
// P(word | tag) only). Tags that map to the same engine tag add up. The
// tags above 1 % of the mass make up the set; while no class row lists
// exactly that set, the least likely tag is dropped. Every single tag has a
// row, so this ends; a word left with no tag gets the noun class (1), and
// so do words the list does not hold (they are not in wordClass: its users
// give them class 1).
//
// The cube: the trigram counts mapped onto engine tags, then
// P(c | a, b) by Witten-Bell interpolation of the trigram, bigram and
// (add-half) unigram estimates, so unseen triples still get a finite cost.
// The cell is, by default (CubeScore::OverPrior),
//   round(10 x (-ln (P(c | a, b) / P(c)) + 12)), clamped to 0..255.
// The tagger sees a word's candidates but no word probabilities; taking the
// candidates as equally likely for the word, P(word | c) is proportional to
// 1 / P(c), so the trigram term over the tag's own frequency is the step
// cost of the usual tag trigram model. The 12 nats keep cells positive; a
// constant per step moves every path of a search alike. The plain
// round(10 x -ln P(c | a, b)) (CubeScore::Conditional) favours frequent
// tags throughout (nouns over imperative verbs at the start of a prompt)
// and tags the hand-tagged prompts about 5 points worse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/englex/poslex.h"

namespace navi::englex {

// A tag's share of a word's mass must pass this to join its class.
constexpr double kClassShareFloor = 0.01;
// Cube cell per nat of -ln P(c | a, b).
constexpr double kCubeScale = 10.0;

struct PosReport {
    size_t words = 0;           // entries given a class
    size_t unmatchedTags = 0;   // (word, tag) pairs whose tag has no engine tag
    size_t malformedLines = 0;  // word/tag lines left out
    size_t trimmed = 0;         // words that lost a tag above the floor to find a row
    size_t nounFallback = 0;    // words with no usable tag (noun class)
    size_t cellsSeen = 0;       // cube cells whose triple occurs in the counts
    size_t cellsClamped = 0;    // cube cells whose cost fell outside 0..255
    double seconds = 0;         // build time
    std::array<size_t, 143> classUse{};  // words per class
};

struct PosData {
    std::vector<uint8_t> cube;                   // 34^3 bytes, (a, b, c) at a*1156 + b*34 + c
    std::map<std::string, uint8_t> wordClass;    // word in lower case -> token class
};

// The engine tag of a source tag name; -1 when it has none.
int engineTagOf(const std::string &sourceTag);

// The class row listing exactly the given tags (any order); -1 when none.
// The first such row wins.
int classOfTagSet(const std::vector<uint8_t> &tags);

// A word's class from its tags' masses (engine tag -> unnormalised mass);
// *trimmed set when a tag above the floor had to go.
uint8_t classOfMasses(const std::map<uint8_t, double> &masses, bool *trimmed = nullptr);

// Tag frequencies of the trigram counts (the counts of each tag as the
// predicted tag), per source tag.
std::vector<double> tagFrequencies(const TagNgram &ngram);

enum class CubeScore {
    Conditional,  // round(10 x -ln P(c | a, b))
    OverPrior,    // round(10 x (-ln (P(c | a, b) / P(c)) + offset))
};
// Nats added to every OverPrior cell so that the cells stay positive (a
// constant per step does not change which path is cheapest).
constexpr double kOverPriorOffset = 12.0;

// The cube from order-3 counts; nullopt with *error for another order.
// report, when given, receives cellsSeen and cellsClamped.
std::optional<std::vector<uint8_t>> buildPosCube(const TagNgram &ngram, CubeScore score, PosReport *report,
                                                 std::string *error);

// Classes of all entries, with the tag frequencies of ngram as the priors.
std::map<std::string, uint8_t> buildWordClasses(const std::vector<PoslexEntry> &entries, const TagNgram &ngram,
                                                PosReport *report);

// Both from the two source files.
std::optional<PosData> buildPosData(const std::string &poslexPath, const std::string &ngramPath, PosReport *report,
                                    std::string *error);

}  // namespace navi::englex
