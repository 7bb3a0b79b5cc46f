// Reader of the pronouncing dictionary in its syllabified list form, one
// entry a line:
//
//   ("aardvark" nil (((aa r d) 1) ((v aa r k) 1)))
//
// the word in quotes, a part-of-speech field, then the syllables, each a
// list of phones and a stress digit (0 unstressed, 1 stressed, 2 secondary).
// Phones go through the one phone map (phonemap.h). The English data builder
// (englex) reads the dictionary and the project's readable supplement with
// it. Lines that start with ';' are comments; blank lines and a line without
// a parenthesis (the dictionary's header word) are passed over.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/englex/dict.h"

namespace navi::englex {

struct CmuReadReport {
    size_t lines = 0;           // lines that hold an entry (comments and blanks not counted)
    size_t entries = 0;         // entries returned
    size_t malformed = 0;       // lines that do not parse as an entry
    size_t unknownEntries = 0;  // entries left out for a phone the map does not know
    size_t noVowel = 0;         // entries left out: a syllable of two vowels, or no vowel at all
    size_t joined = 0;          // entries whose consonant-only syllables were joined to a neighbour
    std::map<std::string, size_t> unknownSymbols;  // each unknown symbol with its count
};

// Parses one entry line. Returns false (out partly filled) when the line is
// not an entry, a phone is unknown (the symbols are added to *unknown when
// given), or a syllable holds two vowels or the word none (*noVowel set). A
// syllable of consonants alone is joined to the syllable after it (the last
// one to the syllable before it), *joined set.
bool parseCmuLine(std::string_view line, DictEntry &out, std::vector<std::string> *unknown = nullptr,
                  bool *noVowel = nullptr, bool *joined = nullptr);

// Parses a whole text; entries in source order (homographs kept, in order).
std::vector<DictEntry> parseCmuText(std::string_view text, CmuReadReport *report);

// Reads a file; nothing and a message when it cannot be read.
std::optional<std::vector<DictEntry>> readCmuFile(const std::string &path, CmuReadReport *report,
                                                  std::string *error);

// The entry written back in the source's syntax (phones through the map's
// symbols, lower case; stress digits 0, 1, 2).
std::string formatCmuLine(const DictEntry &entry);

}  // namespace navi::englex
