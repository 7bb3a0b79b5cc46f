// The characters every name file of the map is written with: index lists of
// the character dictionaries (overall/chn/dicchn.dat, overall/eng/diceng.dat
// under a region's directory, layout Engine/poi/poil_dict_layout.h), the same
// dictionaries the POI data's texts use, so one lookup decodes both.
//
// The dictionaries begin with a fixed base, so a name's indexes do not depend
// on which other names a data set holds or on which writer ran first:
//   Chinese  index 1..127 the characters 1..127 (index = code), then every
//            character GBK holds, in the order of its GBK code. The POI
//            writer appends the characters of its names that GBK lacks and
//            its words after the base, and adds readings, never moving an
//            entry of the base.
//   English  single characters 0..255, index = the 8-bit code; words follow.
// The map writer writes the base dictionaries into a region whose files do
// not begin with the base; the POI writer replaces them with its own, which
// do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_online.h"

namespace navi::mapdb {

// The base of the Chinese character table: the character of index i + 1 at i.
const std::u16string &baseChineseCharacters();
// The base index of a character (1-based); 0 when the base does not hold it.
uint16_t baseChineseIndex(char16_t c);
// The character of a base index; 0 for 0 or an index past the base.
char16_t baseChineseCharacter(uint16_t index);

// The English single characters of the base: every 8-bit code.
inline constexpr uint32_t kEnglishSingles = 256;

// The names language whose texts are English (every other language reads
// the Chinese dictionary).
inline constexpr uint32_t kEnglishNames = 1;

// A UTF-8 name as the index list a name file of that names language stores:
// English: a character up to U+00FF is its code; Chinese: its base index. A
// character the dictionary's base lacks is written as '?'.
std::vector<uint16_t> nameIndexes(const std::string &utf8, uint32_t language);
// The text of a name file's index list (0 ends it), as nameIndexes wrote it.
std::u16string nameText(const std::vector<uint16_t> &indexes, uint32_t language);

// The base dictionaries: the base characters in both scripts without
// readings; the 256 single characters without words.
ChnDictionary baseChnDictionary();
EngDictionary baseEngDictionary();

// Writes the base dictionaries under regionDir (ending with "/") unless the
// region's dictionary files already begin with the base (the POI writer's do).
// false with *error when a file cannot be written.
bool writeBaseDictionaries(const std::string &regionDir, std::string *error);

}  // namespace navi::mapdb
