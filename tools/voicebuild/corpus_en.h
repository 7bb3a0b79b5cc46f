// The English texts of the espeak-ng route (route1.h), model 2's corpus:
// navigation prompts as the English prompts speak them (the sound
// configuration's English phrase shapes with distances, actions and road
// names of the sample city), and short sentences whose words reach the
// English units the prompts seldom use. Between them they hold every unit
// the English front end can write (english.h: the units of the dictionary's
// phones). Every text is led by "[z1]", as the voice-prompt player sends it.
//
// The listener-free checks speak prompts of their own: a voice trained on
// them would be judged on what it learnt by heart, so buildEnglishCorpus
// leaves out every text of the check file it is given.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace navi::voicebuild {

// The prompts and the word sentences, without the lead.
std::vector<std::string> englishPromptTexts();
std::vector<std::string> englishWordTexts();

struct EnglishCorpusOptions {
    // The checks' English prompt file (one a line, '#' comments); "" or a
    // missing file: nothing to leave out.
    std::string checkFile;
    // At most this many texts (0: all): the word sentences first, all of
    // them (they carry the rare units), then the prompts.
    size_t maxTexts = 0;
};

// A text as the check prompts are compared: without the lead, the closing
// punctuation and the case ("Keep left now." is "keep left now").
std::string comparableText(const std::string &text);

// The corpus, each text led by "[z1]", none comparing equal to a check
// prompt; false when the check file exists but cannot be read.
bool buildEnglishCorpus(const EnglishCorpusOptions &options, std::vector<std::string> *texts, std::string *error);

}  // namespace navi::voicebuild
