// Primary and secondary stress for the pronouncing dictionary.
//
// The dictionary marks every stressed syllable alike (digit 1): about a fifth
// of its entries carry two or more. The engine's stress patterns tell the
// primary from the secondary, so for each such entry the primary is the
// syllable that espeak-ng's phoneme output (`-x`) marks with "'", matched to
// the dictionary's syllables by the order of their vowels; the other stressed
// syllables become secondary. Where espeak-ng is missing, or its output does
// not line up with the entry (another number of vowels, its primary on a
// syllable the dictionary leaves unstressed), the first stressed syllable
// stays primary, and the report counts each case.
//
// espeak-ng runs as a command over batches of words (one word a line, each
// read as a sentence of its own), several processes side by side. The
// batches are cut the same way whatever the number of processes, so the
// result does not depend on the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/englex/dict.h"

namespace navi::englex {

struct StressOptions {
    std::string espeakCommand = "espeak-ng";  // found through PATH; "" skips espeak-ng
    std::string voice = "en-us";              // the dictionary's accent
    unsigned processes = 0;                   // at most this many at once; 0: one per core (at most 8)
    size_t batches = 16;                      // the words are cut into this many batches
};

struct StressReport {
    bool espeakRan = false;   // the command ran and answered
    size_t candidates = 0;    // entries with two or more stressed syllables
    size_t byEspeak = 0;      // of those, primary chosen by espeak-ng's mark
    size_t keptFirst = 0;     // of those, first stressed syllable kept as primary (all reasons below)
    size_t noEspeak = 0;      //   espeak-ng missing or gave no usable line for the word
    size_t vowelsDiffer = 0;  //   its vowel count differs from the syllable count
    size_t disagrees = 0;     //   its primary falls on no syllable the dictionary stresses
    double seconds = 0;       // wall time of the espeak-ng runs
};

// The vowels of one line of espeak-ng's `-x --sep=_` output, in order, each
// with its stress: 1 primary ("'"), 2 secondary (","), 0 none.
std::vector<uint8_t> espeakVowelStress(std::string_view line);

// espeak-ng's phoneme line for each word (same order), or nothing when the
// command cannot be run. A word for which no line can be told apart gets "".
std::optional<std::vector<std::string>> espeakPhonemeLines(const std::vector<std::string> &words,
                                                           const StressOptions &options, double *seconds = nullptr);

// Applies the rule to one entry given espeak-ng's vowel stresses (empty when
// there is no answer). Entries with fewer than two stressed syllables are left
// alone. Returns how it was decided (and counts it in *report when given).
enum class StressDecision { Unchanged, ByEspeak, NoEspeak, VowelsDiffer, Disagrees };
StressDecision resolveStress(DictEntry &entry, const std::vector<uint8_t> &espeakStress,
                             StressReport *report = nullptr);

// The whole step over a list of entries (the dictionary after reading).
void assignPrimaryStress(std::vector<DictEntry> &entries, const StressOptions &options, StressReport *report);

}  // namespace navi::englex
