/* Part-of-speech tagging of an English sentence: the first module the
 * English pipeline runs on every sentence. Each word's token class (from the
 * lexicon or the sentence source) is replaced by one tag; ambiguous words
 * are resolved by a tag-trigram search over the cost cube section. The
 * tags and classes are in speech/engine/data/sy_en_classes.h.
 * C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The module record: the item over the cost cube, or null when the packs
 * have none. */
typedef struct syEnPos {
    syResItem *item;
} syEnPos;

/* Finds the cost cube in packs. A missing cube is not an error here (item
 * stays null); a sentence with an ambiguous word then fails on its first
 * cube read. Returns 1, or 0 with the status word 0 when the lookup failed
 * (a broken entry table). */
int32_t syEnPos_Init(syEnv *env, syEnPos *pos, syResPackList *packs);
/* Frees the item; runs whatever the status word says. */
void syEnPos_Release(syEnv *env, syEnPos *pos);

/* Tags the utterance's words: every word's tag byte holds its token class on
 * entry and its tag on return. Uses (and resets) the utterance's scratch
 * arena for the back-pointer tables.
 * Returns 1 when every word was tagged. Returns 0:
 * - with the status word 0 when the cube is missing, shorter than 34^3
 *   bytes or could not be read, or when a word carries a class outside the
 *   table; the words from the failing search on keep their classes;
 * - with the status word unchanged when the scratch arena ran out: the
 *   search is given up for the sentence, and every word it had not yet
 *   tagged takes the first candidate of its class. */
int32_t syEnPos_Run(syEnv *env, syEnPos *pos, syEnUtt *utt);

#ifdef __cplusplus
}
#endif
