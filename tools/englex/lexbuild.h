// The English data build: from the pronouncing dictionary, the project's
// supplement and the tag lexicon with its trigram, the English sections of
// the voice packs (lexicon index and entries, letter-to-sound trees, tag cost
// cube), with the counts the build prints. The englex command is a small main
// over this; the tests call it too.
//
// Steps: read the dictionary (first entry of each word kept; homographs after
// it dropped), put the supplement's entries over it, split primary and
// secondary stress (stress.h), train letter-to-sound, build the tag data,
// then lay out the lexicon: an entry whose letter-to-sound phones equal its
// own stores none (the reader asks letter-to-sound), an entry of more than
// 16 phones stores none either, a stress pattern not among the 64 takes the
// nearest one with the same primary syllable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "tools/englex/dict.h"
#include "tools/englex/stress.h"

namespace navi::englex {

struct BuildOptions {
    std::string dictPath = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
    std::string poslexPath = "/usr/share/festival/dicts/wsj.wp39.poslexR";
    std::string ngramPath = "/usr/share/festival/dicts/wsj.wp39.tri.ngrambin";
    std::string supplementPath;  // "" none
    // The authored break and labelling rules (breakdata.h); both set: the
    // break section, its tree and the two labelling trees join the sections.
    std::string breaksPath, labelsPath;
    size_t limit = 0;            // keep only the first N dictionary words (0 all): a small data set
    StressOptions stress;
};

struct BuildReport {
    // sources
    bool dictionaryFound = false, posFound = false;
    size_t dictionaryLines = 0, dictionaryEntries = 0, unknownSymbolEntries = 0, malformedLines = 0;
    size_t noVowelEntries = 0, joinedEntries = 0, homographsDropped = 0;
    std::string unknownSymbols;  // "sym xN, ..."
    size_t supplementEntries = 0, supplementReplaced = 0;
    StressReport stress;
    // lexicon
    size_t words = 0;
    size_t fromLetters = 0;       // bit 14: letter-to-sound gives the dictionary's phones
    size_t longWords = 0;         // more than 16 phones: letter-to-sound
    size_t nearestPattern = 0;    // stress pattern outside the 64: the nearest with the same primary
    size_t otherPrimary = 0;      //   of those, no pattern with that primary: the nearest of all
    size_t classified = 0;        // words with a class from the tag lexicon (others: the noun class)
    // letter-to-sound
    bool ltsTrained = false;
    size_t ltsTrainWords = 0, ltsHeldOut = 0, ltsUnaligned = 0;
    double ltsLetters = 0, ltsWords = 0, ltsStress = 0;
    // tags
    std::string posSummary;
    // timing (seconds)
    double readSeconds = 0, ltsSeconds = 0, posSeconds = 0, lexiconSeconds = 0;
};

struct BuiltSection {
    syResId id{};
    std::string fileName;  // the name the manifests give it in the build's data folder
    std::vector<uint8_t> bytes;
};

// The file name of a section (its identifier's name, '-' as '_', ".bin").
std::string sectionFileName(const syResId &id);

// Stress pattern of an entry (0..63) and whether it is not the entry's own
// (the nearest pattern with the same primary syllable, or when none has it,
// the nearest of all, *otherPrimary set).
uint8_t stressPatternOf(const DictEntry &entry, bool *nearest = nullptr, bool *otherPrimary = nullptr);

// Reads the supplement: the dictionary's syntax; nothing and a message when a
// line does not parse (the supplement is ours: a mistake is an error).
std::optional<std::vector<DictEntry>> readSupplement(const std::string &path, std::string *error);

// The whole build. Missing Debian files are not an error: without the
// dictionary the lexicon and the letter-to-sound trees come from the
// supplement alone; without the tag files the cube is flat (all costs 0) and
// every word gets the noun class. Nothing and a message for a real failure.
std::optional<std::vector<BuiltSection>> buildEnglishData(const BuildOptions &options, BuildReport *report,
                                                          std::string *error);

// The report as the command prints it (one "name: value" a line).
std::string formatReport(const BuildReport &report, const std::vector<BuiltSection> &sections);

}  // namespace navi::englex
