// The texts the espeak-ng route of the voice builder speaks (UTF-8): the
// navigation prompts of the sound configuration with their distances, numbers
// (integers, decimals, distances in metres and kilometres), and every
// Mandarin syllable in each tone in a carrier sentence.
//
// A syllable in a given tone cannot be typed as a character reliably, so the
// carrier holds a placeholder character followed by the front end's reading
// tag (［＝ma3］), which gives that character the reading. Only syllable rows
// whose table form is plain letters can be written so (the r-suffixed rows
// and "ê" are left out).
//
// Every text is led by "[z1]", as the voice-prompt player sends its texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace navi::voicebuild {

struct CorpusOptions {
    bool prompts = true;
    bool numbers = true;
    bool syllables = true;
    // Extra prompt lines (UTF-8, one a line, '#' starts a comment); "" for
    // none. Keep the listener-free checks' own texts out: a voice trained on
    // them would be judged on what it learnt by heart.
    std::string promptFile;
    // At most this many texts (0: all). A shorter corpus takes the three
    // kinds in turn, so each keeps its share.
    size_t maxSentences = 0;
};

// The lead every text carries.
inline constexpr const char *kPromptLead = "[z1]";

// The texts of each kind, without the lead.
std::vector<std::string> promptTexts();
std::vector<std::string> numberTexts();
// One carrier per (syllable row, tone digit 1..5).
std::vector<std::string> syllableTexts();
// The carrier of one syllable: the reading tag spells row's form and digit
// (1..5); "" for rows not written in plain letters.
std::string syllableCarrier(uint32_t row, int digit);

// Lines of a prompt file; false when it cannot be read.
bool readPromptFile(const std::string &path, std::vector<std::string> *lines, std::string *error);

// The corpus: the kinds chosen, interleaved, each text led by kPromptLead.
bool buildCorpus(const CorpusOptions &options, std::vector<std::string> *texts, std::string *error);

}  // namespace navi::voicebuild
