/* The English sentence source: cuts the next sentence off the English text
 * at sentence punctuation, splits letter runs into words (lexicon words
 * with an optional prefix and suffix, spelled words, letter-to-sound
 * words) and writes words, syllables and phones with their sentinels into
 * the utterance record. Called by the English pipeline once per sentence.
 * C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_env.h"

#ifdef __cplusplus
extern "C" {
#endif

struct syEnLex;
struct syEnLts;

/* What the sentence source reads: the lexicon handle (null or an empty
 * lexicon: every word is spelled or goes to letter-to-sound), the
 * letter-to-sound module (null: words without a lexicon entry are
 * spelled), and the NUL-terminated text that the utterance's text cursor
 * and the word records' text fields are offsets into. */
typedef struct syEnSource {
    struct syEnLex *lex;
    struct syEnLts *lts;
    const uint8_t *text;
} syEnSource;

/* Fills utt with the next sentence from utt->textCursor on. -1 when a
 * sentence was produced, 0 when the text is exhausted or on failure
 * (status word 0: a failed lexicon or letter-to-sound read). A sentence
 * that does not fit the scratch arena is given up (0, status word 0). */
int32_t syEnSentence_Next(syEnv *env, const syEnSource *src, syEnUtt *utt);

/* Spell decision for `length` letters at text + at (the utterance's
 * reading mode decides). 1: appended as one spelled word (letter names);
 * 2: no room left in the sentence (nothing appended); 0: to be read as a
 * word. */
int32_t syEnSpellDecision(syEnUtt *utt, const uint8_t *text, uint32_t at, int32_t length);

/* The dictionary search's best result at a position: a lexicon word
 * (hasEntry 1: entry reference, optional prefix and suffix) or a piece
 * without entry. prefix and suffix index the affix tables; 255 for none. */
typedef struct syEnFound {
    uint32_t reference;   /* entry reference (hasEntry 1) */
    uint8_t length;       /* bytes covered: prefix (with its "-"), stem, suffix */
    uint8_t stem;         /* letters of the stem the entry covers */
    uint8_t prefix;
    uint8_t prefixBytes;
    uint8_t suffix;
    uint8_t hasEntry;
    uint8_t spare[2];
} syEnFound;

/* Runs the dictionary search at src->text + at over the letters there (end:
 * the bytes readable from src->text) and gives its first result. -1 with a
 * result, 0 without one or on a failed read (status 0). Only src->lex and
 * src->text are read. */
int32_t syEnWordSearch(syEnv *env, const syEnSource *src, uint32_t at, uint32_t end, syEnFound *out);

/* Phones and stress marks (SY_EN_STRESS_*, on vowels; 0 elsewhere) of a
 * found lexicon word starting at src->text + at: the prefix's phones, the
 * entry's, the suffix's, joined as in a sentence. phones and marks need room
 * for SY_EN_AFFIXED_PHONES. Returns the phone count; 0 for an entry without
 * phones, a result without entry, or on a failed read (status 0). */
int32_t syEnWordPhones(syEnv *env, const syEnSource *src, uint32_t at, const syEnFound *found, uint8_t *phones,
                       uint8_t *marks);

/* The spell decision alone for `length` letters at text under reading mode
 * `mode`: -1 to be spelled, 0 to be read as a word. */
int32_t syEnShouldSpell(uint32_t mode, const uint8_t *text, int32_t length);

/* Word flags of a word record: a spelled word; an out-of-lexicon word cut
 * at 16 letters that the next letters continue (kept in the flags, not in
 * the entry reference, whose bit 29 the lexicon uses for its offsets). */
#define SY_EN_WORD_SPELLED 1u
#define SY_EN_WORD_CONTINUES 2u
/* Token class of a spelled word. */
#define SY_EN_CLASS_SPELLED 3

#ifdef __cplusplus
}
#endif
