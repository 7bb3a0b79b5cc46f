/*
 * The POI data library's character dictionaries: every text of the POI data
 * is a list of 16-bit dictionary indexes, and this module turns such lists
 * into text in the current language and script, into pinyin and first
 * letters, turns text back into indexes for the index searches, and converts
 * between the simplified and the traditional script.
 *
 * The two files (root + "overall/chn/dicchn.dat", root +
 * "overall/eng/diceng.dat", layout: poil_dict_layout.h) are read whole at
 * start through the checked reader (poil_dict_file.h) into one arena sized
 * exactly from their counts, and stay until the library stops. A file that is
 * missing or damaged leaves its half unloaded; the functions of that half
 * then return 0.
 *
 * Index values: Chinese 0 is skipped, 1..NC a character (table position v-1),
 * NC+1+w word w; English 0..NA-1 a single character, NA+w word w. An index
 * list naming an entry outside the tables, or a word naming a character or
 * syllable outside them, gives 0 and writes nothing.
 *
 * The text functions take (indexes or text, their count, output, capacity in
 * 16-bit units) and return the number of units written; none writes a
 * terminator, none writes past the capacity (a word that does not fit is
 * cut). Not thread-safe: the library's callers hold the POI lock.
 */
#ifndef NAVI_ENGINE_POIL_DICT_H
#define NAVI_ENGINE_POIL_DICT_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/poi/poil_dict_file.h"

GEXTERN_C_BEGIN

/* Languages of the POI texts. */
#define POIL_LANG_SIMPLIFIED 0
#define POIL_LANG_ENGLISH 1
#define POIL_LANG_TRADITIONAL 2

#define POIL_PATH_UNITS 260

/* The library's start block, filled by the data-access layer. */
typedef struct tagPOILINITPARAM {
    GCHAR szRootPath[POIL_PATH_UNITS]; /* data root, zero-terminated, ends with a separator */
    int32_t lLanguage;                 /* POIL_LANG_* */
    uint8_t aucReserved[12];           /* copied, not read */
} tagPOILINITPARAM;

/* The dictionary state (in the dictionary arena). Table A always holds the
 * script of the current Chinese language, table B the other one. */
typedef struct tagPOILDICT {
    int32_t lLanguage;
    int32_t lChnLoaded;
    uint8_t aucChnCounts[POILDICT_COUNTS_BYTES]; /* NC, NP, NW as stored */
    uint16_t *pwCharsA;
    uint16_t *pwCharsB;
    uint16_t *pwPinyinNo;              /* default syllable number of each character */
    tagPOILDICTWORD *pstWords;
    tagPOILDICTSYLLABLE *pstSyllables; /* numbered from 1; record 0 empty */
    int32_t lEngLoaded;
    uint8_t aucEngCounts[POILDICT_COUNTS_BYTES]; /* NA, NU, NL as stored */
    uint8_t *pucSingles;
    tagPOILDICTENGWORD *pstEngWords;   /* upper-case group, then the others */
    /* The checked counts the lookups bound their indexes with. */
    int32_t lChars, lSyllables, lWords;
    int32_t lSingles, lEngWords;
} tagPOILDICT;

/* The state and its arena, from poil_dict_Init to poil_dict_UnInit. */
extern tagPOILDICT *g_pstPoilDict;
extern void *g_pPoilDictSeqMem;
extern tagGSEQALLOCATOR g_stPoilDictSeqAtor;

/* The dictionary arena's size for the counts of the files that passed their
 * walk (NULL: that file is not loaded): the state record, the three character
 * tables, the words, the syllables (NP + 1 records), the single characters
 * and the English words, each block rounded as the engine's sequential
 * allocator rounds it. 0 when both are NULL. */
uint32_t poil_dict_mem_ArenaSize(const tagPOILDICTCOUNTS *chn, const tagPOILDICTCOUNTS *eng);

/* Two users hold the dictionaries: the library's starts and the 2D map,
 * whose name files are index lists of the same dictionaries. The first
 * holder loads them, the last one to let go frees them. */
#define POIL_DICT_HOLDER_LIBRARY 1
#define POIL_DICT_HOLDER_MAP 2
/* Holds the dictionaries for holder, loading both files from
 * param->szRootPath when nobody holds them yet. The library's hold also sets
 * the language of its block (when that language's dictionary is loaded). 1
 * when the dictionaries are held; 0 for a NULL block, an unknown language or
 * holder, or when neither file loaded (no arena is kept then). */
int32_t poil_dict_Hold(const tagPOILINITPARAM *param, int32_t holder);
/* Lets go of holder's hold; the last hold frees the state and the arena. */
void poil_dict_Release(int32_t holder);
/* The library's hold and its release. */
int32_t poil_dict_Init(const tagPOILINITPARAM *param);
void poil_dict_UnInit(void);
/* Dictionary indexes to text in language as texts are shown: English (1)
 * through the English dictionary; a Chinese language in the current script
 * when it is the dictionary's language (or simplified while the dictionary
 * is English), else in the other script. Units written (no terminator), 0
 * without the dictionary or indexes. The 2D map's name decoder calls it. */
int32_t poil_GetTextByIndex(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);

/* Switches the language (0-2). English needs the English dictionary, 0 and 2
 * the Chinese one; tables A and B swap on a switch between the scripts (a
 * switch to English leaves table A with the simplified script). 1, or 0 for
 * a language out of range or a dictionary missing. */
int32_t poil_dict_SetLanguage(int32_t language);
/* The current language, or -1 while no dictionary is loaded. */
int32_t poil_dict_GetLanguage(void);

/* Characters from table A (current script) or table B (other script); a word
 * gives its characters (at most 6). */
int32_t poil_dict_GetChnCurTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
int32_t poil_dict_GetChnSecTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* The letters of each character's syllable; a word gives the syllables of
 * its own syllable numbers. A character without a syllable gives nothing. */
int32_t poil_dict_GetChnPinyinByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* The first letter of each syllable. */
int32_t poil_dict_GetChnFstPyinByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* As poil_dict_GetChnFstPyinByIndex, but a character whose current-script
 * form is a digit 0-9 gives the digit. */
int32_t poil_dict_GetChnFPYWithNumByIdx(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);

/* English: single characters as they are, words with their letters; a word's
 * first letter (a-z) is put in upper case when the word is the first item or
 * follows a single character that is a space or "(". */
int32_t poil_dict_GetEngTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
/* The same, and sources[k] = the index unit k came from (capacity entries). */
int32_t poil_dict_GetEnTextAndIdxByIdx(const uint16_t *indexes, int32_t count, GCHAR *out, uint16_t *sources,
                                       int32_t capacity);

/* The 1-based position of character in table A; 0 when absent. */
int32_t poil_dict_GetChnCharIndex(GCHAR character);
/* The 0-based position of character among the single characters; -1 when absent. */
int32_t poil_dict_GetEngCharIndex(GCHAR character);
/* Text to indexes, character by character, min(count, capacity) of them;
 * the number converted, or 0 when a character is not in the table (the
 * Chinese output gets a 0 at its position). */
int32_t poil_dict_ConvChnText2CharIndex(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity);
int32_t poil_dict_ConvEngText2CharIndex(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity);
/* Copies character indexes and expands word indexes into theirs; the number
 * written. */
int32_t poil_dict_ConvChnWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity);
/* Copies min(count, capacity) characters (out may be text), each one found in
 * the simplified (traditional) table replaced by the same position of the
 * other table; the number of characters that changed. Without the Chinese
 * dictionary the text is copied and 0 returned. */
int32_t poil_dict_ConvChnSim2Trad(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity);
int32_t poil_dict_ConvChnTrad2Sim(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity);

GEXTERN_C_END

#endif
