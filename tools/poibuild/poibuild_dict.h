// Writer of the POI data's two character dictionaries, dicchn.dat and
// diceng.dat (layout: Engine/poi/poil_dict_layout.h), from the names the data
// set holds. A part of poibuild's library, for the tests and the fuzz seeds.
//
// Chinese: the table starts with the fixed base the map's name files index
// (tools/mapdb/mapdb_namedict.h: ASCII, then every character GBK holds in
// code order); the characters of the names that the base lacks follow in
// code order. Each character the names use gets its traditional form (ICU's
// Hans-Hant on the character alone) and its default syllable (ICU's
// Han-Latin on the character alone, tone marks stripped, upper case, ü
// written V as typed on a keyboard; none for a character that is not Han,
// such as a digit); the other characters of the base keep their own form and
// no syllable. A name may carry its reading,
// one syllable per character; where it differs from the default readings the
// name gets word records: each run of up to six characters with a syllable
// that holds a differing one becomes a word with the name's syllables, so the
// name reads as given. Syllables are in alphabetical order.
//
// English: the single characters are every 8-bit code (index = code, the
// base of the map's names); a name is cut into words (runs of two or more
// ASCII letters and digits) and single characters (everything else). A word of upper-case
// letters only goes to the upper-case group; any other goes to the second
// group. The reader capitalises a word that starts a text or follows " " or
// "(", so there a word is stored with its first letter in lower case; a word
// that starts in lower case there is written as single characters, so every
// name reads back as written (words longer than 17 characters excepted: the
// reader keeps their first 17).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/poibuild/poibuild.h"

namespace navi::poibuild {

// A Chinese name in UTF-8, and optionally its reading: one syllable per
// character separated by spaces, "-" for a character without one (a digit);
// letters in either case, ü or v for ü, an ending tone digit ignored.
struct ChineseName {
    std::string text;
    std::string reading;
};

struct DictionarySource {
    std::vector<ChineseName> chinese;
    std::vector<std::string> english; // UTF-8, Latin-1 characters at most
};

struct ChineseWord {
    std::vector<uint16_t> chars;     // character indexes (1-based)
    std::vector<uint16_t> syllables; // syllable numbers (1-based)
};

// The dictionaries' tables, and each source name's index list.
struct Dictionaries {
    std::u16string simplified;           // character i+1 at i
    std::u16string traditional;          // same order
    std::vector<uint16_t> syllableOfChar; // 0: none
    std::vector<ChineseWord> words;
    std::vector<std::string> syllables;   // syllable n at n-1, upper case
    std::string singles;                  // 8-bit single characters
    std::vector<std::string> upperWords;  // upper-case group
    std::vector<std::string> otherWords;  // second group
    std::vector<std::vector<uint16_t>> chineseIndexes; // per source name
    std::vector<std::vector<uint16_t>> englishIndexes; // per source name
};

// Builds the tables. false with *error naming the name for text that is not
// UTF-8, a character outside the 16-bit range (Chinese) or above U+00FF or a
// control character (English), a reading whose syllable count differs from
// the name's characters or holds something other than letters, an English
// word over 127 characters, or more entries than 16-bit indexes reach.
bool buildDictionaries(const DictionarySource &source, Dictionaries *out, std::string *error);

// The files of built tables.
Bytes encodeChnDictionary(const Dictionaries &d);
Bytes encodeEngDictionary(const Dictionaries &d);

// The default syllable of one character as the writer takes it (empty for
// none).
std::string defaultSyllable(char16_t c);

// Builds the dictionaries of source and writes DIR/overall/chn/dicchn.dat and
// DIR/overall/eng/diceng.dat. false with *error on failure.
bool writeDictionaries(const std::string &outDir, const DictionarySource &source, std::string *error);

// Damaged copies of dictionary files made from d, for the reader's tests and
// the fuzz seeds.
enum class DictDamage {
    // dicchn.dat
    CharCountPastEnd,      // NC larger than the file holds
    CharCountNegative,
    SyllableCountPastEnd,  // NP beyond the syllables the file holds
    WordCountPastEnd,      // NW beyond the words the file holds
    WordCountNegative,
    WordTooLong,           // first word of 14 bytes
    WordOddLength,         // first word of 3 bytes
    SyllableTooLong,       // first syllable of 12 letters
    WordCharOutside,       // first word's first character index NC + 1 (the file stays whole)
    WordSyllableOutside,   // first word's first syllable number NP + 1 (whole)
    CharSyllableOutside,   // first character's syllable number NP + 1 (whole)
    // diceng.dat
    SingleCountPastEnd,    // NA larger than the file holds
    UpperCountPastEnd,     // NU beyond the words the file holds
    OtherCountPastEnd,     // NL beyond the words the file holds
    EngCountNegative,      // NL negative
    EngWordLengthNegative, // first word's length byte 0x80
    EngWordPastEnd,        // last word's length beyond the file's end
};
bool isChineseDamage(DictDamage damage);
Bytes damagedDictionary(const Dictionaries &d, DictDamage damage);

}  // namespace navi::poibuild
