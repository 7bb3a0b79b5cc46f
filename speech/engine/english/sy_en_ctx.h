/* Context measures over the English utterance record: break levels around a
 * syllable or prosodic word, distances to phrase boundaries, counts of
 * stressed or labelled syllables and of words in a phrase, and the phone
 * and syllable lookups the back end's context questions need. Callers:
 * prosodic-word grouping, phrase-break prediction, phrase labelling and the
 * back end's context questions. C-compatible; every measure only reads the
 * record, checks every index against the record's counts and limits, and
 * returns a small integer.
 *
 * Syllable indexes are record indexes: the real syllables run from 3 to
 * syllable count - 4, with three sentinel syllables on either side. A
 * "boundary of at least level before s" is the last syllable t < s whose
 * break after is at least level (-1 when there is none); "the next boundary
 * of at least level" is the first syllable t >= s whose break after is at
 * least level (the record's last syllable when there is none). A span
 * "around s" runs from the syllable after the boundary before s through the
 * next boundary. */
#pragma once

#include <stdint.h>

#include "speech/engine/english/sy_en_utt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 for the last word, a word without syllables or a word outside the
 * sentence; else 1 when the break after its last syllable is above 3, 0
 * otherwise. */
int32_t syEnCtx_BreakAfterWord(const syEnUtt *utt, int32_t word);

/* -1 beyond the last prosodic word (or before the first); else 1 when the
 * break after its last syllable is above 7, 0 otherwise. */
int32_t syEnCtx_MajorAfterProsodicWord(const syEnUtt *utt, int32_t p);

/* The prosodic word's syllable count, one less when the syllable after it
 * starts with a sentinel phone (a code above 251); 0 outside the prosodic
 * words. */
int32_t syEnCtx_ProsodicWordLength(const syEnUtt *utt, int32_t p);

/* Break level before (after the syllable before) and after syllable s; 10
 * for the first real syllable (before) and the last real syllable (after)
 * and for everything beyond them. */
int32_t syEnCtx_BreakBefore(const syEnUtt *utt, int32_t s);
int32_t syEnCtx_BreakAfter(const syEnUtt *utt, int32_t s);

/* The same at a prosodic word's first and last syllable; 10 before the
 * first and after the last prosodic word and beyond. */
int32_t syEnCtx_BreakBeforeProsodicWord(const syEnUtt *utt, int32_t p);
int32_t syEnCtx_BreakAfterProsodicWord(const syEnUtt *utt, int32_t p);

/* Index of the word whose syllables include s; -1 when no word holds it. */
int32_t syEnCtx_WordOfSyllable(const syEnUtt *utt, int32_t s);

/* Distances to the boundaries of at least level around s: StepsToNext is
 * t - s for the next boundary t (0 when s itself ends the span),
 * StepsFromPrevious is s - t for the boundary t before s (1 when s starts
 * the span), so that PhraseLength, their sum, is the span's syllable
 * count. 0 for an s outside the record. */
int32_t syEnCtx_StepsToNext(const syEnUtt *utt, int32_t s, int32_t level);
int32_t syEnCtx_StepsFromPrevious(const syEnUtt *utt, int32_t s, int32_t level);
int32_t syEnCtx_PhraseLength(const syEnUtt *utt, int32_t s, int32_t level);

/* Words with syllables whose first syllable lies in the span of boundaries
 * of at least level around s. */
int32_t syEnCtx_WordsInPhrase(const syEnUtt *utt, int32_t s, int32_t level);

/* The first vowel code (27..47) among syllable s's phones; 0 when it has
 * none or s is outside the record. */
int32_t syEnCtx_Nucleus(const syEnUtt *utt, int32_t s);

/* Syllables with stress 9 or 10 from the syllable after the last break of 4
 * or more before s through s. */
int32_t syEnCtx_StressedBefore(const syEnUtt *utt, int32_t s);
/* Syllables whose syllable label is 1 over the same syllables. */
int32_t syEnCtx_LabelledBefore(const syEnUtt *utt, int32_t s);
/* Syllables with stress 9 or 10 from s through the next break of 4 or
 * more. */
int32_t syEnCtx_StressedAfter(const syEnUtt *utt, int32_t s);

/* Syllables with a break above 3 in the span of breaks of 8 or more around
 * s (the phrases of its major phrase). */
int32_t syEnCtx_PhrasesInMajor(const syEnUtt *utt, int32_t s);
/* Syllables with a break above 3 from the syllable after the last break of
 * 8 or more before s through s; at least 1. */
int32_t syEnCtx_PhrasesBefore(const syEnUtt *utt, int32_t s);

/* Syllables whose syllable label is 1 in the span of breaks of at least
 * level around s. */
int32_t syEnCtx_LabelledInPhrase(const syEnUtt *utt, int32_t s, int32_t level);

/* For a phone (first clamped to 2 .. phone count - 3): the first phone after
 * the phrase (break 4 or more) that holds it, with the phrase label of that
 * phrase's last syllable stored at label (when not null). A phone outside
 * the real syllables returns the clamped phone and leaves label alone. */
int32_t syEnCtx_PhraseEnd(const syEnUtt *utt, int32_t phone, int32_t *label);

/* The real syllable whose phones include phone, or -1. Reads the syllables'
 * first-phone indexes, not the phone-to-syllable map, so that it also
 * serves before the record is indexed. */
int32_t syEnCtx_SyllableOfPhone(const syEnUtt *utt, int32_t phone);

#ifdef __cplusplus
}
#endif
