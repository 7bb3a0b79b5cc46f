// The one table between the pronouncing dictionary's phones (ARPAbet, with
// stress digits on vowels) and the engine's English phone codes 1..47.
// The lexicon writer, the letter-to-sound training, the syllabifier's tests
// and the voice trainer all map phones through it.
//
// Codes: consonants 1..26, vowels 27..47 (speech/engine/english/sy_en_utt.h).
// AX is the reduced vowel (39) and AH the open-mid vowel (29); in digit form
// AH0 is the reduced vowel, AH1 and AH2 the open-mid one. ER keeps one code (41) whatever its stress; AA (28)
// and AO (34) stay apart.
#pragma once

#include <cstdint>
#include <string_view>

namespace navi::englex {

// A dictionary phone with its stress digit split off.
struct DictPhone {
    uint8_t code = 0;   // engine code 1..47, 0 when the symbol is unknown
    int8_t stress = -1; // a vowel's digit (0 when it has none), -1 for a consonant
};

// Maps one dictionary symbol ("AH0", "t", "ng", case-insensitive).
DictPhone mapDictPhone(std::string_view symbol);

// The dictionary symbol (upper case, no digit) of an engine code, or "" for
// a code outside 1..47 that no symbol maps to.
std::string_view dictSymbolOf(uint8_t code);

}  // namespace navi::englex
