// The text preprocessor's record and the internal calls between its files
// (C++ only, internal to the text intake):
//   sy_prep.cpp       creation, listener, run, token groups, the default
//                     reading of a group no rule matches, prompt-sound match
//   sy_tokenizer.cpp  window fill (runs to tokens, merges, tags), advance
//   sy_region.cpp     Chinese / English region classification
//   sy_label.cpp      the five labelling operations
//   sy_en_rules.cpp   the English reading rules of an English token group
// The rule walk (sy_rules.h), recognisers (sy_recognise.h) and readings
// (sy_readings.h) have C interfaces of their own.
#pragma once

#include <cstdint>

#include "speech/engine/text/sy_prep.h"
#include "speech/engine/text/sy_readings.h"
#include "speech/engine/text/sy_recognise.h"
#include "speech/engine/text/sy_rules.h"

// ---- Limits ----
constexpr uint32_t kSyPrepTokenSlots = 60;    // token slots, window start included
constexpr uint32_t kSyPrepTextBytes = 384;    // text buffer of the token texts
constexpr uint32_t kSyPrepMoveDownAt = 16;    // window start at which the slots move down to 0
constexpr uint32_t kSyPrepShiftAfter = 128;   // consumed text offset past which the text moves to 0
constexpr uint32_t kSyPrepRefillBelow = 20;   // fewer tokens left after a group: refill first
constexpr uint32_t kSyPrepSoundTokens = 40;   // most tokens a prompt-sound name spans
constexpr uint32_t kSyPrepLabelChars = 33;    // most characters a labelled text holds
constexpr uint32_t kSyPrepPinyinBytes = 319;  // pinyin buffer (a NUL after it); more than 318: error
constexpr uint32_t kSyPrepTagLookBack = 12;   // tokens back from a closing bracket to its opening one
constexpr uint32_t kSyPrepThreeMarks = 3;     // identical marks in a row that are dropped
constexpr uint32_t kSyPrepStallReads = 64;    // runs in a row that deliver nothing and move nothing: input ends

// Region of a token, and the window's verdict.
constexpr uint8_t kSyRegionNone = 0;
constexpr uint8_t kSyRegionChinese = 1;
constexpr uint8_t kSyRegionEnglish = 2;

// Language descriptor's first byte ("语种", "内部使用语种").
constexpr uint8_t kSyLangChinese = 0;
constexpr uint8_t kSyLangEnglish = 1;
constexpr uint8_t kSyLangAuto = 255;

// State of the character readings (SyPrep::readingsState).
constexpr uint8_t kSyReadingsNotLoaded = 0;
constexpr uint8_t kSyReadingsLoaded = 1;
constexpr uint8_t kSyReadingsMalformed = 2;  // a reading section is malformed (status word kept)
constexpr uint8_t kSyReadingsFailed = 3;     // a failed read or exhaustion (status word 0)

// Labelling error flags.
constexpr uint32_t kSyLabelPinyinTooLong = 0x02;  // pinyin longer than the buffer
constexpr uint32_t kSyLabelNotChinese = 0x10;     // the text holds other than Chinese characters
constexpr uint32_t kSyLabelBadPinyin = 0x20;      // the pinyin holds other than letters, digits, syllables

// The labelling fields.
struct SyLabel {
    uint32_t errors;                              // kSyLabel* flags
    uint16_t pinyinLength;
    uint8_t pinyin[kSyPrepPinyinBytes + 1];       // NUL-terminated
    const char *names[kSyPrepLabelChars];         // chosen syllable (syllableName), per character
    uint8_t tones[kSyPrepLabelChars];
    // The labelled text view: the characters' byte positions in the
    // caller's text (into the token arrays of the record).
    const uint32_t *starts;
    const uint32_t *ends;
    uint8_t count;                                // characters
};

// The preprocessor. Token slots are parallel arrays so that a syTokenView
// of the window points straight into them (syPrep_View). Slots
// [windowStart, windowStart + count) are the window; slots below
// windowStart are consumed and still count as used until they move down.
// The window's texts lie back to back in token order from text + consumed
// to text + used (a merge or a removed tag closes the gap), so the texts of
// tokens i..j are one span.
struct SyPrep {
    syPrep base;                  // ops first (the seam's record)
    syEnv *env;
    syCpSelector *source;         // not owned
    syRouter *sink;               // not owned
    syFilter *filter;             // not owned; drained at the end of a text
    syOutChannel *progress;       // not owned; progress reports and advance
    int32_t promptSounds;         // "TTS 使用提示音"; -1 (on) at creation
    syPromptSounds *soundLexicon; // not owned; may be null
    syParamListener **params;     // not owned
    int32_t state;                // "TTS 状态": nonzero while a synthesis may go on
    uint32_t sectionMask;         // speakers the packs hold (syPrep_SetSectionMask)
    const uint8_t *language;      // "语种" descriptor (3 bytes), or null
    const uint8_t *internalLanguage; // "内部使用语种" descriptor, or null
    uint8_t numberStrategy;       // "TTS 数字处理策略"
    uint8_t englishZero;          // "TTS 英文号码0读法"
    uint8_t enAfterCapital;       // the last English word read was capitalised (English reading rules)
    int32_t textRange;            // "文本范围"
    uint8_t markup;               // "TTS 文本标注": tags act only when nonzero
    uint8_t pinyinInput;          // "TTS 汉语拼音输入识别"

    // Rule pack of the user mode in force.
    syResPackList *packs;         // not owned
    uint8_t userMode;             // 0..2 (3 is taken as 0)
    uint8_t availableModes;       // bit m: user mode m's sections are present
    syResItem *rules;             // the checked rule pack (&rulesItem)
    syResItem rulesItem;          // its reader, held in the record (no block of its own)
    uint8_t rootCount;
    syRuleMatch match;

    uint8_t endOfInput;
    uint8_t toneFromVowel;        // the window's last token is a syllable whose tone came from a marked vowel
    uint16_t consumed;            // text bytes of consumed tokens still in the buffer
    uint16_t used;                // text bytes in use
    uint8_t text[kSyPrepTextBytes];

    uint8_t windowStart;
    uint8_t count;                // tokens in the window
    uint8_t types[kSyPrepTokenSlots];
    uint16_t offsets[kSyPrepTokenSlots];   // into text
    uint16_t lengths[kSyPrepTokenSlots];
    uint32_t starts[kSyPrepTokenSlots];    // input byte position of the token's start
    uint32_t ends[kSyPrepTokenSlots];      // input byte position after it
    uint8_t regions[kSyPrepTokenSlots];    // kSyRegion*

    // Region classifier.
    uint8_t stretchStart;         // slot where the stretch still to classify starts
    uint32_t sawChinese;          // a Chinese token was seen: the next vote is Chinese
    uint8_t verdict;              // whole-window verdict, kSyRegion*

    uint8_t labelling;            // nonzero while a labelling pass tokenizes
    SyLabel label;
    // The character readings: the record is allocated at creation, the
    // sections are found and checked at the first labelling that reads
    // characters (sy_label.cpp), once, whatever the outcome.
    syCharReadings *readings;     // all readings on
    uint8_t readingsState;        // kSyReadings*

    // Called with 1 before and 0 after the chunks of a token group that is
    // read by its type's default (no rule matched); null in the product.
    // Test rigs and the command-line front end set it to tell those chunks
    // apart.
    void (*onDefaultFeed)(void *user, uint32_t on);
    void *onDefaultFeedUser;
};

// The record behind the seam's pointer (its ops are the preprocessor's).
inline SyPrep *syPrep_Record(syPrep *prep)
{
    return reinterpret_cast<SyPrep *>(prep);
}

// The window as a read-only token view.
inline syTokenView syPrep_View(const SyPrep *p)
{
    syTokenView v;
    v.count = p->count;
    v.types = p->types + p->windowStart;
    v.text = p->text;
    v.offsets = p->offsets + p->windowStart;
    v.lengths = p->lengths + p->windowStart;
    return v;
}

// ---- sy_tokenizer.cpp ----
// Empties the window and the text buffer (region state untouched).
void syPrep_ClearWindow(SyPrep *p);
// Appends runs of the source to the window as tokens until the text buffer
// or the slots are full or the input ends (tokenizer steps 1-6, merges and
// tag actions; labelling mode: every run its own token, no merges).
void syPrep_Fill(SyPrep *p);
// Consumes n tokens from the window start (n <= count), shifting the text
// and moving the slots down when their thresholds are passed.
void syPrep_Advance(SyPrep *p, uint32_t n);

// ---- sy_region.cpp ----
// Clears the classifier state (stretch start, Chinese memory, verdict).
void syPrep_ResetRegions(SyPrep *p);
// Classifies the window's unclassified tokens (whole-window vote, then
// stretches) and sets their regions.
void syPrep_Classify(SyPrep *p);

// ---- sy_prep.cpp ----
// The chunk type the default reading gives the window's first token (by its
// type and, for digits, the number strategy in force); 0 for none.
uint32_t syPrep_DefaultChunk(const SyPrep *p);

// ---- sy_en_rules.cpp ----
// Reads the English token group at the window start by the English reading
// rules (sy_en_rules.h), or its first token by its type's default when no
// rule applies; returns the tokens consumed (at least 1 for a nonempty
// window).
uint32_t readEnglishGroup(SyPrep *p);

// ---- sy_label.cpp: the labelling operations of the ops table ----
uint32_t syPrep_ResetLabel(syPrep *prep);
uint32_t syPrep_CollectLabelPinyin(syPrep *prep);
uint32_t syPrep_CheckLabelText(syPrep *prep);
uint32_t syPrep_AlignLabel(syPrep *prep, uint32_t exact);
uint32_t syPrep_WriteLabel(syPrep *prep, const void *text, uint32_t length, void *out, uint32_t *size,
                           uint32_t exact);
