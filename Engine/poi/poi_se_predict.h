/*
 * The tables the input predictions share: the next-character table (one
 * count per dictionary character while counting, then the characters that
 * occurred, most frequent first), the letter set, the word hash table and
 * the word table of the English predictions. The index predictions
 * (poi_se_idx.h) and the name-scan predictions both count into them.
 *
 * Single-threaded on the POI worker; the tables live in the kernel's
 * output parameters record and are overwritten by every prediction.
 */
#ifndef NAVI_ENGINE_POI_SE_PREDICT_H
#define NAVI_ENGINE_POI_SE_PREDICT_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_util.h"

GEXTERN_C_BEGIN

/* Most entries of a character set handed out, of the letter set, of the
 * word table. */
#define POI_PRED_MAX_CHARS 512
#define POI_PRED_LETTERS 26
#define POI_PRED_MAX_WORDS 200
/* A count stops here. */
#define POI_PRED_COUNT_MAX 0xFFFF
/* Characters of a word table entry (without its terminator). */
#define POI_PRED_WORD_UNITS 17

/* Clears the whole next-character table, the total and the set count. */
void poi_se_pred_ClearChars(void);

/* Adds weight (>= 1) to the count of dictionary character index (1-based;
 * entry index - 1), stopping at 65,535; an index outside 1 .. 60,000 is not
 * counted. */
void poi_se_pred_CountChar(int32_t index, int32_t weight);

/* The letter set: entries 0..25 become the letters 'A'..'Z' with count 0
 * and the set count 26. */
void poi_se_pred_ResetLetters(void);

/* Adds weight to the count of letter (an upper-case 'A'..'Z'; anything else
 * is not counted), stopping at 65,535. */
void poi_se_pred_CountLetter(GCHAR letter, int32_t weight);

/* Compacts the counted table: for k = 0 .. 59,999 every entry with a count
 * moves to the next slot in order, carrying the first unit of the dictionary
 * text of character k + 1; the slots are sorted by count, highest first
 * (the kernel's selection sort, not stable), and the set count becomes
 * min(slots, 512). Returns the number of slots filled. */
int32_t poi_se_pred_CompactChars(void);

/* The word hash table (POI_IDXINFO_ENTRIES entries) cleared, with *next set
 * to its first overflow entry. */
tagPOIIDXINFO *poi_se_pred_ClearWordHash(int32_t *next);

/* The text of a word key of the hash table into out (at most capacity - 1
 * units and a terminator); the number of units, 0 when it has none. */
typedef int32_t (*POI_PRED_WORDTEXT)(uint32_t keyLow, uint32_t keyHigh, GCHAR *out, int32_t capacity);

/* Gathers the word hash table (its occupied bucket heads in bucket order,
 * then the overflow entries below next), sorts the gathered entries by
 * count (at most the best 200 placed) and writes the first min(entries,
 * 200) into the word table as {text of the key (at most 17 units), count};
 * the set count becomes that number. Returns the sum of their counts. */
int32_t poi_se_pred_GatherWords(int32_t next, POI_PRED_WORDTEXT text);

/* The word table (POI_PRED_MAX_WORDS entries). */
tagPOINEXTWORD *poi_se_pred_WordTable(void);

GEXTERN_C_END

#endif
