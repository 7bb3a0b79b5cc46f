// Writers of the lexicon sections (layouts in speech/engine/data/sy_layouts.h):
// the user-mode dictionaries, the English lexicon (index and exception
// sections) and the Chinese lexicons.
//
// Each takes plain records and returns the section's bytes, or nothing and a
// message when the records cannot be laid out as the reader reads them (a
// field too narrow for a value, a word the reader could never reach, a
// duplicate). Characters are GBK codes with the lead byte high (0xB0A1); the
// writers store them in the order each section asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navi::irf {

// ---- User-mode dictionary ----

struct UserSyllable {
    uint16_t id = 0;
    std::string text;  // no NUL inside
};

struct UserReading {
    uint8_t index = 0;      // character of the word
    uint16_t syllable = 0;  // an id of the syllable table
    uint16_t tone = 0;
};

struct UserWord {
    std::vector<uint16_t> characters;   // at least one
    uint16_t wordClass = 0;
    std::vector<UserReading> readings;  // at most one per character
    std::vector<uint8_t> subWords;      // lengths 1..4 adding up to the word's length
};

struct UserDictionary {
    std::vector<UserSyllable> syllables;
    std::vector<UserWord> words;
};

// One block per word class (ascending), keys ascending as the reader's u16
// (lead byte low), one trie per key whose node labels are the longest shared
// runs of characters; a one-character word is a node without characters.
// Refuses a first character listed under two word classes (the reader only
// ever searches the first block that holds it).
std::optional<std::vector<uint8_t>> writeUserDictionary(const UserDictionary &dict, std::string *error);

// ---- English lexicon ----

struct EnPronunciation {
    std::vector<uint8_t> phones;  // English phone codes 1..64, at most 16
    bool fromLetters = false;     // not stored: letter-to-sound makes the phones (phones empty)
    uint8_t stress = 0;           // stress pattern number 0..63
    uint16_t syllables = 1;       // 1..142 (exceptions 1..158)
    uint8_t wordClass = 0;
    std::vector<std::pair<uint32_t, uint32_t>> contextPairs;  // 19-bit word numbers
    std::vector<uint32_t> contextSingles;
};

struct EnLexWord {
    std::string letters;  // a..z (upper case folded)
    EnPronunciation pronunciation;
};

struct EnLexOptions {
    // A letter path ends in an entry block when at most this many words
    // continue it and none has more than 15 letters left; otherwise it gets a
    // node of its own.
    size_t maxBlockEntries = 8;
    // English lexicon only: a letter path with more continuations than a
    // block takes, but at most this many (none with more than 15 letters
    // left), ends in an empty block followed by a sorted region that the
    // reader bisects; 0: never (such paths get nodes, 27 u32 words each).
    // The default (as many as a region holds) keeps a whole pronouncing
    // dictionary to a few dozen nodes; with nodes instead its entries would
    // lie past what a reference reaches.
    size_t maxRegionEntries = 0x7FFFu * 16u;
};

struct EnLexSections {
    std::vector<uint8_t> index;    // trie, entry blocks and sorted regions
    std::vector<uint8_t> entries;  // the exception list
};

// Exceptions carry no context list. Refuses duplicates, letters outside
// a..z, values past their fields, and an entry whose data lies past the 20-bit
// 16-bit-word offset of a reference (2 MB into the index section).
std::optional<EnLexSections> writeEnglishLexicon(const std::vector<EnLexWord> &words,
                                                 const std::vector<EnLexWord> &exceptions,
                                                 const EnLexOptions &options, std::string *error);

// The stress pattern number (speech/engine/data/sy_en_stress.h) for a word's
// syllables (per syllable: 0 unstressed, 1 primary, 2 secondary): the
// pattern that spells them, else among the patterns that put the first primary stress on the same syllable, the one
// that differs in the fewest syllables (0: it spells them, unstressed
// syllables past its letters included); a word whose first primary no
// pattern reaches takes the nearest pattern of all. Ties keep the lower
// number.
uint8_t nearestStressPattern(const std::vector<uint8_t> &stresses);
// Syllables in which two stress spellings ('y' primary, 'z' secondary, 'a'
// none) differ; syllables past either spelling read 'a'.
size_t stressPatternDistance(const std::string &word, const std::string &pattern);

// ---- English-word dictionary (Latin words in Chinese text) ----

struct EnWordEntry {
    std::string letters;          // a..z (upper case folded)
    std::vector<uint8_t> units;   // 1..16 Chinese-voice units 81..127, 0 for "no unit"
    uint8_t wordClass = 0;        // 0..127
    uint8_t primary = 0;          // stressed syllables, 1-based, 0 none (0..7)
    uint8_t secondary = 0;
};

// The English lexicon's trie and blocks (a count, the 27-word nodes, blocks
// led by their size word), with this dictionary's entries: the first word
// marked by bit 15, the letters as in the English lexicon, then a word of
// unit count, class (31: the class in the next word's low 7 bits, whose bits
// 7..14 carry the first 8 stream bits) and the stressed syllables, then the
// unit codes (unit - 81, 47 for none) in 6 bits, 15 bits a word.
std::optional<std::vector<uint8_t>> writeEnglishWordDictionary(const std::vector<EnWordEntry> &entries,
                                                               const EnLexOptions &options, std::string *error);

// ---- Chinese lexicon ----

// A part-of-speech string index; from 15 on it is stored extended, and a
// string of n >= 3 codes then carries (n - 1) rounded down to even extra
// bytes, given here.
struct CnPos {
    uint16_t index = 0;
    std::vector<uint8_t> extra;
};

// A tag-letter string index (0: none) and one score byte per letter of that
// string. Scores stored in the low 7 bits of a word are halved: those must
// be even.
struct CnTags {
    uint8_t index = 0;
    std::vector<uint8_t> scores;
};

struct CnWord {
    std::vector<uint16_t> rest;  // the characters after the first (1..3)
    uint8_t cost = 0;            // three and four characters: a multiple of 4
    uint8_t rhythm = 0;          // three and four characters: 0..3
    bool flagged = false;
    CnPos pos;
    // Reading number per character: below that character's reading count
    // (0 for a character not listed).
    std::optional<std::vector<uint8_t>> readings;
    CnTags tags;                 // three and four characters: index at most 127
};

struct CnChar {
    uint16_t code = 0;                // 0xB0A1..0xF7FE, or 0xB0FF..0xE6FF
    uint8_t cost = 0;
    std::vector<uint16_t> readings;   // syllable codes, at most 7
    uint8_t alone = 0;                // reading number as a word by itself: 0 or 1
    CnPos pos;
    CnTags tags;
    std::vector<CnWord> words;        // sorted into the 2-, 3- and 4-character lists
};

struct CnLexicon {
    std::vector<std::string> posStrings;  // letters, at most 8 each
    std::vector<std::string> tagStrings;  // at most 9 bytes each
    std::vector<CnChar> characters;
};

// The head, the full character index (6,823 words; characters not listed
// get bit 31 without a reference), the character blocks in index order, then
// the two string tables.
//
// Where the layout leaves the order open this writer fixes it: in a
// character block the tag scores follow the tag word, then the list-size
// words, the readings and the lists; a word entry always carries its data
// word (two characters: reading numbers in bits 8..13 and the tag index in
// the low byte; three and four characters: reading numbers from bit 0, then
// a tag word with the index in bits 0..6 and the first score in bits 7..14),
// then its remaining tag scores.
std::optional<std::vector<uint8_t>> writeChineseLexicon(const CnLexicon &lexicon, std::string *error);

}  // namespace navi::irf
