// The English side of the espeak-ng route (route1.h): the units 81..127 as
// espeak-ng's en-us phonemes (data/speech/voice/phones-en.txt, one table),
// the phoneme input ("[[...]]") the aligner is given for a captured English
// sentence, and the mapping of espeak-ng's phoneme events back onto our
// units, one event per unit.
//
// Matching rule: every non-pause unit of ours takes the next phoneme event,
// whose name must be the unit's mnemonic or one of its other names; pause
// events ("_", "_:", "_|", "_!") become pause spans wherever they fall (pauses
// in a row join). Joins and splits: an event that is not the next unit's but
// one of the linking events of the unit before it (the table's "+" names)
// joins that unit's span; a unit whose event lasts no time (espeak-ng
// reports a word-final syllabic "l" at the time of the pause after it)
// shares the span of the unit before it, half each. Any other event, a
// missing one or one left over fails the sentence, which the route then
// drops and counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/voicebuild/analysis.h"
#include "tools/voicebuild/capture.h"

namespace navi::voicebuild {

constexpr uint8_t kFirstEnglishUnit = 81;
constexpr uint8_t kLastEnglishUnit = 127;

struct EnglishPhone {
    uint8_t unit = 0;
    uint8_t phone = 0;                // English phone code 1..47
    std::string mnemonic;             // empty: the unit is never written
    std::vector<std::string> others;  // other names of its event
    // Events espeak-ng may insert after the unit before a vowel (a linking
    // r after "3:", a glide after "i:"): they belong to the unit.
    std::vector<std::string> linking;
};

// Indexed by unit - 81 (47 rows).
struct EnglishPhones {
    std::array<EnglishPhone, kLastEnglishUnit - kFirstEnglishUnit + 1> rows{};

    const EnglishPhone *byUnit(uint32_t unit) const
    {
        return unit >= kFirstEnglishUnit && unit <= kLastEnglishUnit ? &rows[unit - kFirstEnglishUnit] : nullptr;
    }
    const EnglishPhone *byPhone(uint32_t phone) const;
    // Whether an event of this name may stand for the unit.
    bool accepts(uint32_t unit, const std::string &name) const;
};

// Reads the table: every unit 81..127 exactly once, its phone code the one
// the engine's phone-to-unit table gives it; false with a message (line
// number and reason) otherwise.
bool parseEnglishPhones(const std::string &text, EnglishPhones *out, std::string *error);
bool readEnglishPhones(const std::string &path, EnglishPhones *out, std::string *error);

// The aligner's phoneme input for a captured English sentence: "[[" words
// "]]", the words separated by spaces, a pause of ours between words as
// "]], [["; before the vowel of a syllable of primary stress "'", of
// secondary stress ",", and "'" before that of a one-syllable word when its
// syllable label is set (a content word; function words go unmarked). Empty
// when a unit has no mnemonic.
std::string englishAlignerText(const CapturedSentence &sentence, const EnglishPhones &phones);

// The spans of a sentence's units from the aligner's events (the matching
// rule above). units: the sentence's unit codes in order (pauses 243). A
// span's syllable field holds the index of its unit in units (-1 for a
// pause).
bool mapEnglishUnits(const AlignTimes &times, const std::vector<uint8_t> &units, const EnglishPhones &phones,
                     std::vector<UnitSpan> *spans, std::string *error);

// analyseMandarin's path (analysis.h) with the English mapping.
bool analyseEnglish(const std::string &wavPath, const std::string &timesPath, const std::vector<uint8_t> &units,
                    const EnglishPhones &phones, const AnalysisOptions &options, Utterance *out,
                    std::string *error);

}  // namespace navi::voicebuild
