// A pronouncing-dictionary entry as every English data builder sees it:
// the word, its phones in engine codes and its syllables with their stress.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::englex {

struct DictSyllable {
    uint8_t firstPhone = 0; // index into DictEntry::phones
    uint8_t stress = 0;     // 0 none, 1 primary, 2 secondary
};

struct DictEntry {
    std::string word;                     // lower case as the source spells it
    std::vector<uint8_t> phones;          // engine codes 1..47
    std::vector<DictSyllable> syllables;  // in order; each has one vowel
    std::string tag;                      // the source's part-of-speech field ("nil" when none)
};

}  // namespace navi::englex
