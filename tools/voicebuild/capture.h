// What the engine's own front end makes of a text: each sentence's units and
// syllables and, per unit, the answers of every candidate (question, value)
// pair of the context questions, asked through the Chinese question routine
// while the sentence is being handed to the back end.
//
// The engine runs over a pack made in memory: the data set's sections (the
// pack manifest the build configures) and, in the speaker's sub-pack, a
// bootstrap voice (one-leaf trees of model 1 at 16,000 Hz) so that the
// Chinese processor takes Chinese. The back end's observer reads each
// sentence before it is spoken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/voicebuild/trainer.h"

namespace navi::voicebuild {

// ---- Candidate pairs ----

// The question ids the Chinese question routine answers (0..52 and 87).
std::vector<uint8_t> chineseQuestionIds();
// Every (id, value) pair worth asking about a Mandarin utterance: unit codes
// (1..80, the pause and the edge) for 2-4, the non-empty listed unit sets and
// the computed sets 246-255 for 5-7, tone codes 0 and 5-14 for 8-12, tone sets
// for 13-15, 47, 48, tone pairs for 16-17, position classes, position codes,
// counts 0-15, part-of-speech codes and ranges, break levels 0-10, the label
// byte.
std::vector<QuestionPair> chineseCandidatePairs();

// The question ids the English question routine answers (2-15, 19-23,
// 26-33, 36, 47-87) and every (id, value) pair worth asking about an English
// utterance: the English units 81..127, the pause and the edge for 2-4 and
// the nucleus (71), the non-empty listed sets and the computed sets for 5-7
// and 72, stress values 1..4 for 8-12, tone sets for 13-15, 47, 48, position
// codes, counts 0..15 (and 255 where an edge answers it), level pairs, the
// labels' 0, 1 and 255, the letter flag.
std::vector<uint8_t> englishQuestionIds();
std::vector<QuestionPair> englishCandidatePairs();

// ---- Captured sentences ----

struct CapturedSyllable {
    uint8_t initial = 0;  // 0 for none
    uint8_t final_ = 0;
    uint8_t tone = 0;     // tone code (5..9 Mandarin, 10..14 their alternative sets)
    uint32_t row = 0;     // Mandarin syllable table row (0-based)
    // English sentences: the syllable's stress code (sy_en_utt.h) and the
    // index of its word (syllables of one word are spoken as one).
    uint8_t stress = 0;
    uint8_t label = 0;  // the syllable label (nonzero: a content word's stressed syllable)
    int word = -1;
};

struct CapturedUnit {
    uint8_t code = 0;
    int syllable = -1;  // index into the sentence's syllables; -1 when none
    size_t context = 0; // row of the capture's answers
};

struct CapturedSentence {
    std::string text;   // the corpus text it came from
    std::vector<CapturedSyllable> syllables;  // the real syllables in order
    std::vector<CapturedUnit> units;          // spoken units (codes 1..243), in order
    uint8_t model = 1;  // the model the back end speaks it with (2: English)
};

// A voice's three collections as section bytes: duration, pitch, spectrum.
struct VoiceSections {
    std::vector<uint8_t> duration, pitch, spectrum;
};

struct CaptureOptions {
    // The data set's pack manifest (build/<preset>/data/speech/XiaoYan.manifest).
    std::string manifest;
    uint32_t speaker = 3;
    // The candidate pairs (empty: chineseCandidatePairs()).
    std::vector<QuestionPair> pairs;
    // The voice in the speaker's sub-pack (empty: bootstrapVoice()).
    VoiceSections voice;
    // Called with the live accessor table (a const syBackAccess *) after each
    // sentence is captured, before it is spoken (tests ask it directly).
    std::function<void(const void *access, const CapturedSentence &sentence)> sentenceHook;
    // Engine heap in bytes.
    uint32_t heapBytes = 1u << 20;
    // English texts: the engine's language is English and the sentences
    // taken are the English processor's (model 2, units 81..127 and pauses;
    // the default pairs englishCandidatePairs()). Otherwise the Chinese
    // processor's Mandarin sentences.
    bool english = false;
};

struct CaptureStats {
    size_t texts = 0;
    size_t sentences = 0;
    size_t rejected = 0;   // sentences with units the Mandarin voice does not have
    size_t failedTexts = 0; // texts the engine failed on
    size_t unitsSpoken = 0; // units the back end reported speaking (edges included)
    size_t unitsModel1 = 0; // of those, spoken with model 1
    size_t unitsModel2 = 0; // of those, spoken with model 2
    double seconds = 0;
};

// One engine over the data set's pack with a bootstrap voice; texts spoken
// one after the other, each sentence captured. Not thread-safe (the back
// end's observer is process-wide): one capture at a time per process.
class Capture {
public:
    ~Capture();
    // Builds the pack and creates the engine; nothing and a message when the
    // manifest cannot be built or the engine refuses the pack.
    static std::unique_ptr<Capture> open(const CaptureOptions &options, std::string *error);

    // Speaks text (UTF-8); appends its sentences. False when the engine
    // reports an error (the sentences captured so far are kept).
    bool speak(const std::string &text, std::string *error);

    const std::vector<QuestionPair> &pairs() const { return pairs_; }
    const std::vector<CapturedSentence> &sentences() const { return sentences_; }
    std::vector<CapturedSentence> takeSentences();
    // Contexts captured so far (units of every sentence, taken or not).
    size_t contexts() const { return contexts_; }
    // Whether pair p answers yes for context c.
    bool answer(size_t context, size_t pair) const
    {
        return ((bits_[context * rowWords_ + pair / 64] >> (pair % 64)) & 1u) != 0;
    }
    // The answers as the trainer's cache (pairs x contexts).
    AnswerCache answerCache(unsigned threads = 1) const;
    const CaptureStats &stats() const { return stats_; }

    // The pack the engine speaks from (the data set's sections and the
    // bootstrap voice).
    const std::vector<uint8_t> &pack() const { return pack_; }

    struct Engine;

private:
    Capture() = default;
    friend struct CaptureSink;
    void onSentence(const void *access);
    bool readEnglish(const void *access, CapturedSentence *s, std::vector<uint32_t> *unitIndex);
    bool english_ = false;

    std::vector<QuestionPair> pairs_;
    size_t rowWords_ = 0;
    std::vector<uint64_t> bits_;  // context-major
    size_t contexts_ = 0;
    std::vector<CapturedSentence> sentences_;
    std::string currentText_;
    CaptureStats stats_;
    std::vector<uint8_t> pack_;
    std::unique_ptr<Engine> engine_;
    std::function<void(const void *, const CapturedSentence &)> hook_;
};

// The bootstrap voice: models 1 and 2, 16,000 Hz, one leaf per tree.
VoiceSections bootstrapVoice();

// The pack of the manifest with the voice's sections placed in speaker's
// sub-pack (the manifest's own voice sections of that speaker replaced).
bool packWithVoice(const std::string &manifest, uint32_t speaker, const VoiceSections &voice,
                   std::vector<uint8_t> *pack, std::string *error);

}  // namespace navi::voicebuild
