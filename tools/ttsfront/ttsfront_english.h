// The english stage of ttsfront: English text through the engine's English
// front-end pipeline (sentence source, tagging, indexing) over the English
// sections of a voice pack, each finished utterance kept as it is handed
// off. Used by the ttsfront command, its tests and the benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace navi::ttsfront {

// A real syllable of an English utterance.
struct EnSyllable {
    std::vector<uint8_t> phones;  // phone codes 1..47 (254: a pause)
    uint8_t stress = 0;           // stress code
    uint8_t breakAfter = 0;       // break level after it
    uint8_t syllableLabel = 0;    // phrase labelling's syllable label
    uint8_t phraseLabel = 255;    // phrase labelling's phrase label (255: none)
};

// A word: its letters, its part-of-speech tag, the token class the sentence
// source gave it before tagging, and its syllables.
struct EnWord {
    std::string text;
    uint8_t tag = 0;
    uint8_t tokenClass = 0;
    uint32_t firstSyllable = 0;  // index among the sentence's real syllables
    uint32_t syllableCount = 0;
};

// One handed-off utterance: its words and all its real syllables in order.
struct EnSentence {
    std::vector<EnWord> words;
    std::vector<EnSyllable> syllables;
    std::vector<uint32_t> pwordStarts;  // first real syllable of each prosodic word
};

// The English front end over one pack file: the engine heap, the pack read
// from memory through the block cache, the pipeline made from the pack.
class EnglishFront {
public:
    // Null with the reason when the file cannot be read or the pipeline
    // cannot be made (a section that cannot be read).
    static std::unique_ptr<EnglishFront> open(const std::string &packFile, std::string *error);
    // The same over pack bytes held in memory.
    static std::unique_ptr<EnglishFront> fromBytes(std::vector<uint8_t> pack, std::string *error);
    ~EnglishFront();
    EnglishFront(const EnglishFront &) = delete;
    EnglishFront &operator=(const EnglishFront &) = delete;

    // Runs text (ASCII or ISO 8859-1 bytes, NUL-free) through the pipeline
    // with the given word reading mode; *out: the utterances in hand-off
    // order. false with the reason when the run fails (status word 0); the
    // utterances handed off before the failure stay in *out.
    bool run(const std::string &text, uint8_t readingMode, std::vector<EnSentence> *out, std::string *error);

private:
    struct Impl;
    explicit EnglishFront(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The stage's lines: "sentence <n>" (1-based), then per word
// "word <text> <tag> <class>" (text "-" for a word without letters, such
// as a clause separator's) followed by an
// "esyl <phones> <stress> <break> <syllable label> <phrase label>" line per
// syllable of the word, where <phones> are the phone codes joined by commas
// and <stress> the stress code's name; a line "pword <n>" (1-based) comes
// before the word whose first syllable starts prosodic word n; syllables
// outside every word come as esyl lines where they stand.
std::vector<std::string> englishLines(const std::vector<EnSentence> &sentences);

}  // namespace navi::ttsfront
