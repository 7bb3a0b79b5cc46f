// Writer of the POI index files, chn/poiidxchn.dat and eng/poiidxeng.dat of
// an area's data directory (layout: Engine/poi/poil_index_layout.h), from the
// names of several cities given as dictionary index lists (the dictionary
// writer's output, poibuild_dict.h). A part of poibuild's library, for the
// tests and the fuzz seeds.
//
// Chinese. A name's characters are its indexes with every word expanded into
// its characters (index 0 skipped); each character key lists (POI, position)
// for every place it occurs, and its next-character list gives the character
// after that place (0 at the end). The first-letter string of a name has one
// place per character except for the ASCII symbols and Latin-1 characters
// (codes 1-47, 58-64, 91-96, 123-255, which take none): the first letter of
// the character's syllable (the word's own syllable inside a word), a digit or
// an ASCII letter standing for itself (upper case), or no letter for a
// character without a syllable. Keys of the first-letter table at a place p:
// a digit gives the digit's key; a letter (or a digit read as the initial of
// its numeral: 0 L, 1 Y, 2 E, 3 S, 4 S, 5 W, 6 L, 7 Q, 8 B, 9 J) followed by
// another such gives the two-letter key; a letter followed by nothing that
// reads as a letter gives the letter's own key. Each entry carries the letter
// that follows the key (after a digit key the next place, after a two-letter
// key the place after both; 0 when that is no letter A-Z).
//
// English. A name is cut at its space characters into index words (runs of
// indexes between spaces); the word's position is the character position of
// its first character in the name as the dictionary reads it (words cut to
// 17 letters). New format: the index words of a city are the areas, ordered
// by the lower-cased code of their text's first character (areas without
// text and those beyond code 128 last), then by text; the first-letter
// offsets count from offset 2; next-word lists hold the following area (-1 at
// the end). Old format: the word list holds the city's distinct dictionary
// indexes that are words or single letters or digits, ascending; positions
// as above; next-word lists hold the following listed index (0 at the end).
//
// The heads of the indexed cities follow the pair table, then each city's
// tables and lists.
//
// Positions past what an entry holds (127 characters, 63 first letters) are
// not indexed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_dict.h"

namespace navi::poibuild {

// One city of an index file: POI i's name is names[i].
struct IndexCity {
    int32_t code = 0;
    bool indexed = true; // false: its pair is written with head offset 0
    std::vector<std::vector<uint16_t>> names;
    // English new format: index words listed without occurrences (an empty
    // one included), as a data set may hold them.
    std::vector<std::vector<uint16_t>> extraWords;
};

enum class EngIndexFormat { New, Old };

// Where the writer put each city's blocks (0 for a city without an index),
// for tests and damaged copies.
struct IndexBlocks {
    int32_t code = 0;
    int32_t head = 0;
    int32_t offset1 = 0;
    int32_t offset2 = 0;
    int32_t countsAt = 0; // English new format: the area count bytes
    int32_t listsAt = 0;  // the first posting list
    int32_t end = 0;      // end of the city's data
};
struct IndexFile {
    Bytes bytes;
    std::vector<IndexBlocks> cities; // in source order
};

// The files of cities. false with *error for more POIs than an entry's POI
// index reaches, more than 500 cities, an English index word of more than
// 127 indexes, more index words than the format numbers, or an index outside
// the dictionaries.
bool encodeChineseIndex(const Dictionaries &d, const std::vector<IndexCity> &cities, const std::string &version,
                        IndexFile *out, std::string *error);
bool encodeEnglishIndex(const Dictionaries &d, const std::vector<IndexCity> &cities, EngIndexFormat format,
                        const std::string &version, IndexFile *out, std::string *error);

// The writer's model, for tests that state what a file must hold.
// A name's characters (character indexes).
std::vector<uint16_t> nameCharacters(const Dictionaries &d, const std::vector<uint16_t> &name);
// A name's first-letter string: one unit per place, 0 for a place without a
// letter.
std::u16string firstLetterString(const Dictionaries &d, const std::vector<uint16_t> &name);
// The English index words of a city in the new format's area order.
std::vector<std::vector<uint16_t>> englishAreas(const Dictionaries &d, const IndexCity &city);
// The old format's word list of a city.
std::vector<uint16_t> englishOldWords(const Dictionaries &d, const IndexCity &city);

// Damaged copies of an index file, for the reader's tests and the fuzz seeds.
enum class IndexDamage {
    PairCountOver500,     // K = 501
    PairCountNegative,    // K = -1
    HeadPastEnd,          // the first indexed city's head 4 bytes before the end
    EngAreasHuge,         // (English new) B = 0xFFFF: more areas than any buffer
    EngFirstLettersOver,  // (English new) E = 200
    EngCountNegative,     // (English new) the first area's count byte 0x80
    EngCountsPastLists,   // (English new) every count byte 127
    EngListsBeforeCounts, // (English new) offset 2 before the end of the count bytes
    EngOldWordsPastEnd,   // (English old) A = 0xFFFF
};
Bytes damagedIndex(const IndexFile &file, IndexDamage damage);

}  // namespace navi::poibuild
