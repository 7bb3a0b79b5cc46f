/*
 * The online name dictionary: the online map-data loader's own copies of the
 * Chinese and English name dictionaries (root + "overall/chn/dicchn.dat" and
 * root + "overall/eng/diceng.dat", downloaded into the online data tree),
 * read into memory separately from the installed dictionaries, and the text
 * lookup that turns the 16-bit index lists of online mesh names into text.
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

GEXTERN_C_END

#endif
