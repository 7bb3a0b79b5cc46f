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
