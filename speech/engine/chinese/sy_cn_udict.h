/* The user-mode dictionary: a domain word list chosen by the user-mode
 * setting (modes 1 and 2, one optional pack section each; layout in
 * speech/engine/data/sy_layouts.h, SY_UDICT_*). The segmentation asks it, at
 * each text position, for the longest listed word starting there, then for
 * that word's class, sub-words and character readings. C-compatible.
 *
 * The section is checked when it is opened: header offsets ascending in
 * layout order inside the section, each table ending before the next one
 * starts (syllable texts whole, NUL-ended, at most
 * SY_UDICT_READING_BYTES - 1 bytes; key counts adding up to at most the keys
 * the key and node-offset arrays hold; keys strictly ascending within a
 * block), and every trie node reachable from a key along every path: inside
 * the trie, links inside it or none, word data whose map ends inside the
 * section, whose overrides lie inside and whose sub-word codes add up to the
 * word's length (at most 253 sub-words). The walks over all keys together
 * visit at most the number of nodes the trie can hold, so a link looping
 * back is refused. A refused section: the open answers 0 with the status
 * word left set, and the dictionary is empty (mode 0).
 *
 * A failed read sets the status word 0; from then on every operation
 * answers 0 (matchLength and wordClass too) until the next open. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SY_UDICT_NO_MATCH 254u  /* wordClass, subWordCount, subWordLength without a match */

/* Opens the section of *mode (1 or 2). Any other mode or a missing section
 * installs an empty dictionary and sets *mode 0 (-1); a refused section or a
 * failed read installs an empty one, sets *mode 0 and answers 0. -1 on
 * success, *mode kept. The record need not be initialised. */
int32_t openUserDictionary(syEnv *env, syCnUdict *dict, syResPackList *packs, uint8_t *mode);
/* Switches an opened (or closed) dictionary to mode: mode 0 empties it;
 * otherwise every pack is searched for the mode's section, as by
 * openUserDictionary. *modeOut (when not null) gets the mode in use, 0 when
 * the section is missing or refused; the same is answered. */
uint8_t selectUserDictionary(syEnv *env, syCnUdict *dict, syResPackList *packs, uint8_t *modeOut, uint8_t mode);
/* Releases the reader: the dictionary is empty. */
void closeUserDictionary(syEnv *env, syCnUdict *dict);

/* Looks for the longest listed word starting at text (GBK, two bytes a
 * character, len bytes; a last odd byte is ignored; at least one character)
 * and keeps it as the last match. Only the first block whose keys hold the
 * first character is searched. Nonzero (-1) when a word was found. */
int32_t matchWord(syEnv *env, syCnUdict *dict, const uint8_t *text, uint32_t len);
int32_t matchLength(const syCnUdict *dict);            /* characters, -2 none */
uint32_t wordClass(const syCnUdict *dict);             /* the key's block's class, 254 none */
uint32_t subWordCount(syEnv *env, syCnUdict *dict);    /* counted once, 254 none */
/* Characters of sub-word index, 254 without a match or past the last. */
uint32_t subWordLength(syEnv *env, syCnUdict *dict, uint32_t index);
/* Writes the override syllable text of character index of the last match
 * (no NUL) and its tone byte (the tone's low byte) to out (room for
 * SY_UDICT_READING_BYTES); answers the bytes written, 0 without override (or
 * with a syllable id the text table does not list), -2 without match, -3
 * index outside the word. */
int32_t charReading(syEnv *env, syCnUdict *dict, uint32_t index, uint8_t *out);
#define SY_UDICT_READING_BYTES 16u

#ifdef __cplusplus
}
#endif
