// navi_ttsfront: the speech engine's text front end (code-page decoders,
// character mapper, text preprocessor, normalisation rules, labelling) run
// on its own over a voice pack, with a recording chunk router in place of
// the synthesis chain; and, for the syllables stage, the Chinese processor
// behind a chunk router of its own, its sentences taken by a recording back
// end (ttsfront_back.cpp, compiled into every program that links the
// library). Used by the ttsfront command, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/sytts.h"

namespace navi::ttsfront {

// The input code pages the engine decodes (the API's code-page numbers).
constexpr uint32_t kCodePages[] = {936, 950, 437, 23456, 65001, 1200, 1201};

// Text languages (the command's --language), numbered as the engine
// interface's language parameter numbers them (SYTTS_LANGUAGE_*).
constexpr uint32_t kLanguageAuto = SYTTS_LANGUAGE_AUTO;
constexpr uint32_t kLanguageChinese = SYTTS_LANGUAGE_CHINESE;
constexpr uint32_t kLanguageEnglish = SYTTS_LANGUAGE_ENGLISH;

struct Options {
    uint32_t codePage = 936;             // one of kCodePages
    uint32_t markup = 0;                 // 1: inline tags are read as tags
    uint32_t language = kLanguageAuto;   // kLanguage*
};

// One chunk the preprocessor fed to the router, as the recorder kept it.
struct Chunk {
    uint32_t type = 0;           // chunk type
    std::vector<uint8_t> bytes;  // its bytes (GBK for text chunks)
    bool defaultFed = false;     // fed by the preprocessor's no-match default, not by a rule
    bool english = false;        // the internal language in force was English (else Chinese)
    // The input byte range the preprocessor reported last before the chunk
    // (the token group it belongs to).
    uint32_t inputStart = 0;
    uint32_t inputLength = 0;
};

// A syllable of a finished Chinese sentence, as the back end is handed it.
struct Syllable {
    uint8_t script = 0;       // 1 Chinese, 2 Latin
    uint8_t initial = 0;      // Chinese: initial and final codes
    uint8_t final_ = 0;
    uint8_t tone = 0;         // tone code
    uint8_t breakBefore = 0;
    uint8_t pos = 0;          // part-of-speech code
    int8_t rhythm = 0;        // rhythm code
    std::string letters;      // Latin: the letters it reads
    std::vector<uint8_t> units;  // Latin: its unit codes, in order
};

// What the Chinese processor gave out, in order: a sentence handed to the
// back end, or silence written through the output channel.
struct Spoken {
    bool silence = false;
    uint32_t ms = 0;                  // silence: its length
    int32_t textStart = 0;            // sentence: the router's text flags
    int32_t textEnd = 0;
    std::vector<Syllable> syllables;  // sentence: its real syllables
};

// A progress report of a run: (position, length); an advance comes as
// length 0 at the new position.
struct Progress {
    uint32_t position = 0;
    uint32_t length = 0;
};

// A text front end over one voice pack: the pack file opened through the
// engine's resource layer, the mapper, the seven decoders and their selector,
// the preprocessor, a recording router, a null output filter whose drain
// answers 1 and an output-channel stand-in for progress. There is no
// prompt-sound lexicon: prompt-sound names are read as text. Runs go on in
// user mode 0 (the shipped rule pack).
class Front {
public:
    // The front end over packFile; null with the reason in *error when the
    // file cannot be read or a creator fails (the engine's error code named).
    static std::unique_ptr<Front> open(const std::string &packFile, std::string *error);
    ~Front();
    Front(const Front &) = delete;
    Front &operator=(const Front &) = delete;

    // Runs text (bytes in options.codePage) through the preprocessor; the
    // chunks in feed order. false with the reason in *error when the run fails.
    bool run(const std::vector<uint8_t> &text, const Options &options, std::vector<Chunk> *chunks,
             std::string *error);

    // The progress reports of the last run, in order.
    const std::vector<Progress> &progress() const;
    // How the last run ended: true when the preprocessor broadcast the run
    // state 0 at its end (as every finished run must) and the router was
    // ended once.
    bool finished() const;

    // Runs text (bytes in options.codePage, read as Chinese whatever
    // options.language says) through the preprocessor into a chunk router
    // over the Chinese processor class alone (made at the first call over the
    // pack list, with the first speaker the pack holds); *out: the sentences
    // and silences in order. false with the reason when the class or the run
    // fails, or when the program has no recording back end.
    bool syllables(const std::vector<uint8_t> &text, const Options &options, std::vector<Spoken> *out,
                   std::string *error);

    // Labels text (bytes in options.codePage) with pinyin (ASCII, syllables
    // with or without tone digits): exact 1 takes the tones as given, 0 picks
    // readings. *out: the labelled text in the same code page.
    bool label(const std::vector<uint8_t> &text, const Options &options, const std::string &pinyin, bool exact,
               std::vector<uint8_t> *out, std::string *error);

private:
    struct Impl;
    explicit Front(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// UTF-8 text in codePage's bytes (ICU; 23456 as 936); false with the reason
// when a character has no code there or the code page is not one of
// kCodePages.
bool encodeText(const std::string &utf8, uint32_t codePage, std::vector<uint8_t> *out, std::string *error);

// codePage's bytes as UTF-8 (ICU); false when they do not decode.
bool decodeText(const std::vector<uint8_t> &bytes, uint32_t codePage, std::string *utf8, std::string *error);

// The printed form of a chunk: its GBK bytes as UTF-8, or hex ("<a3 a1>")
// for type 11 and for bytes that are not GBK text.
std::string chunkText(const Chunk &chunk);

// The printed pinyin of a syllable: the spelling of its (initial, final)
// in the Mandarin syllable table ("ê" in UTF-8), "-" for an empty reading,
// "?" for codes the table lacks, a Latin syllable's letters; then its tone
// digit 1..5 for tone codes 5..14.
std::string pinyinOf(const Syllable &syllable);

// The lexicon's letter of a part-of-speech code; 'n' for codes without one.
char posLetter(uint8_t code);

// The syllables stage's lines: "sentence <n>" (1-based), one
// "syl <pinyin> <break> <pos letter> <rhythm>" per syllable (a Latin
// syllable with units appends "units <u,u,...>"), and "silence <ms>", in
// order.
std::vector<std::string> syllableLines(const std::vector<Spoken> &spoken);

// The recording back end's entry (ttsfront_back.cpp): a back end was made;
// a sentence was handed over. Calls outside a syllables run are ignored.
void backCreated();
void backSentence(Spoken sentence);

}  // namespace navi::ttsfront
