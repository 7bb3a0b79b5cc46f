// Readers of the two tagging sources the English data builder turns into the
// engine's token classes and tag cost cube (poscube.h):
//
// - the word/tag list: a header word, then one entry a line,
//     ("left" ((jj -8.774) (nn -10.360) (vbd -6.071) ) () )
//   the word in quotes (lower case), then its tags, each with the natural
//   log of the probability of the word given the tag; an empty list ends the
//   line;
// - the tag trigram counts in the binary n-gram form whose head is the text
//   "NgramBin_2 <order>\n", followed by two lines that each list the tag
//   vocabulary (context and predicted tags, separated by spaces), then
//   vocabulary^order 8-byte IEEE doubles, big-endian, in row order
//   (index = ((a * V) + b) * V + c for order 3). A negative value -n stands
//   for n - 1 zero cells in a row (so -2 is one zero); the writer leaves no
//   other zeros. Counts may be fractional (smoothed low counts). The reader
//   also takes the same layout little-endian: the byte order is the one in
//   which every value is a whole run or a count between 1e-9 and 1e15 and
//   the cells add up to exactly vocabulary^order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navi::englex {

struct PoslexTag {
    std::string tag;     // the source's tag name ("nn", "vbp", "punc", ...)
    double logProb = 0;  // ln P(word | tag)
};

struct PoslexEntry {
    std::string word;
    std::vector<PoslexTag> tags;  // in source order
};

struct PoslexReadReport {
    size_t lines = 0;      // lines that start an entry
    size_t malformed = 0;  // of those, lines that do not parse (left out)
};

// Parses one entry line; false when it is not a well-formed entry.
bool parsePoslexLine(std::string_view line, PoslexEntry &out);
// Parses a whole text (the header word and blank lines are passed over).
std::vector<PoslexEntry> parsePoslex(std::string_view text, PoslexReadReport *report = nullptr);
// Reads a file; nullopt with *error when it cannot be read.
std::optional<std::vector<PoslexEntry>> readPoslex(const std::string &path, PoslexReadReport *report,
                                                   std::string *error);

struct TagNgram {
    uint32_t order = 0;
    std::vector<std::string> vocab;
    std::vector<double> counts;  // vocab.size()^order cells, row order
    bool bigEndian = true;       // the byte order the file used

    size_t size() const { return vocab.size(); }
    // The count of the trigram (a, b, c); order 3 only.
    double at(size_t a, size_t b, size_t c) const { return counts[(a * size() + b) * size() + c]; }
    // Index of a tag name, or -1.
    int indexOf(std::string_view tag) const;
};

// Most cells a file may claim (vocabulary^order), so that a hostile head
// cannot ask for gigabytes.
constexpr size_t kMaxNgramCells = size_t{1} << 24;

// Parses the binary n-gram bytes; nullopt with *error for a wrong head, two
// vocabularies that differ, a value that is not a finite count or run, or
// cells that do not add up to vocabulary^order in either byte order.
std::optional<TagNgram> parseTagNgram(const std::vector<uint8_t> &bytes, std::string *error);
std::optional<TagNgram> readTagNgram(const std::string &path, std::string *error);

}  // namespace navi::englex
