/*
 * The online name dictionary: the online map-data loader's own copies of the
 * Chinese and English name dictionaries (root + "overall/chn/dicchn.dat" and
 * root + "overall/eng/diceng.dat", downloaded into the online data tree),
 * read into memory separately from the installed dictionaries, the text
 * lookup that turns the 16-bit index lists of online mesh names into text,
 * and the dictionary's other text operations (pinyin, index conversions,
 * Simplified/Traditional conversion, English letters).
 *
 * Every table size, record length and index comes from downloaded data: a
 * file whose records run past its end is not loaded, and an index list with
 * an index outside the tables decodes to nothing.
 *
 * Started, reloaded and stopped by the online map-data loader; lookups may
 * run on its worker meanwhile (an internal lock keeps a reload from pulling
 * the tables away under a lookup).
 */
#ifndef NAVI_ENGINE_NETPOIL_DICT_H
#define NAVI_ENGINE_NETPOIL_DICT_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

/* Names languages. */
#define NETDICT_LANG_SIMPLIFIED 0
#define NETDICT_LANG_ENGLISH 1
#define NETDICT_LANG_TRADITIONAL 2

/* Longest kept word: Chinese characters, English letters. */
#define NETDICT_CHN_WORD_MAX 6
#define NETDICT_ENG_WORD_MAX 17

/* Reads both files under load->szPath (ending with "/") with names language
 * load->alParam[0]; the tables loaded before are released first. 1 when at
 * least one file was read, else 0. */
int32_t netpoil_dict_Init(const tagDBLOADINFO *load);
/* Releases the tables. 0. */
int32_t netpoil_dict_UnInit(void);
/* kind 1: English text; kind 0: the current Chinese character set; other
 * kinds: the other set. Writes at most capacity - 1 units and a terminator;
 * returns the units written, 0 when the dictionary is not loaded, an argument
 * is missing or an index lies outside the tables. */
int32_t netpoil_dict_GetTextByIndex(int32_t kind, const uint16_t *indexes, int32_t count, GCHAR *out,
                                    int32_t capacity);
/* Switches the names language (0-2); Chinese sets swap between 2 and the
 * others. 1, or 0 when the dictionary the language needs is not loaded. */
int32_t netpoil_dict_SetLanguage(int32_t language);
int32_t netpoil_dict_GetLanguage(void);

/* ---- Text operations ----------------------------------------------------
 *
 * Chinese index lists: index 0 is skipped, 1 to L is one character of a
 * character table, a larger index v is word v - L (its characters). English
 * index lists: an index below the letter count is one letter, a larger index
 * v is entry v - letter count of the word table (letter words, then words).
 *
 * Text outputs hold at most capacity - 1 units and a terminator and the
 * result is the number of units written; index outputs hold at most capacity
 * entries and the result is the number written. Every index is checked
 * against the tables: a list with an index outside them, a missing argument
 * or a dictionary that is not loaded gives 0 (and an empty text). */

/* Text in the current / the other character set. */
int32_t netpoil_dict_GetChnCurTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
int32_t netpoil_dict_GetChnSecTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* The full pinyin of every character, letters joined (upper case); a word's
 * own pinyin numbers are used where they are set. A character without pinyin
 * adds nothing. */
int32_t netpoil_dict_GetChnPinyinByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* The first pinyin letter of every character. */
int32_t netpoil_dict_GetChnFstPyinByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* As netpoil_dict_GetChnFstPyinByIndex, but a character that is a digit 0-9
 * is kept as it is. */
int32_t netpoil_dict_GetChnFPYWithNumByIdx(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* The index list with every word index replaced by its character indexes. */
int32_t netpoil_dict_ConvChnWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity);
/* The 1-based index in the current character set of each of count
 * characters of text (0 for a character that is not in it). */
int32_t netpoil_dict_ConvChnText2CharIndex(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity);
/* The 1-based index of one character in the current set; 0 when absent. */
int32_t netpoil_dict_GetChnCharIndex(GCHAR character);
/* Copies count characters of text to out (out may be text), each character
 * found in the Simplified (Traditional) set replaced by the character at the
 * same place of the other set; returns the number of replaced characters. */
int32_t netpoil_dict_ConvChnSim2Trad(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity);
int32_t netpoil_dict_ConvChnTrad2Sim(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity);

/* English text: the first letter of a word is upper case when the word starts
 * the text or follows " " or "(". */
int32_t netpoil_dict_GetEngTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* As netpoil_dict_GetEngTextByIndex, and for each output unit the index it
 * came from (sources holds capacity entries). */
int32_t netpoil_dict_GetEnTextAndIdxByIdx(const uint16_t *indexes, int32_t count, GCHAR *out, uint16_t *sources,
                                          int32_t capacity);
/* The letter index of each of count characters of text; 0 when one of them
 * is not a letter of the dictionary. */
int32_t netpoil_dict_ConvEngText2CharIndex(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity);
/* The letter index of one character; -1 when absent. */
int32_t netpoil_dict_GetEngCharIndex(GCHAR character);

GEXTERN_C_END

#endif
