/*
 * The checked reader of the character dictionary files dicchn.dat and
 * diceng.dat (layout: poil_dict_layout.h), over a file's bytes in memory.
 *
 * Two readers of the dictionaries use it: the POI data library's dictionary
 * module (poil_dict.cpp, tables in its arena) and the online map data's own
 * copy (Engine/data/netpoil_dict.cpp, tables in vectors). Each reads a file in
 * two steps: poil_dictfile_*Counts walks every record once and checks each
 * count and length against the file's size and the records' capacity, so the
 * caller can size its tables; poil_dictfile_Read* then fills tables of those
 * sizes. A file that fails the walk is refused whole: nothing of it is used.
 *
 * What the walk cannot know is whether a word's character or syllable numbers
 * name entries of the tables (a file may hold any 16-bit value there); the
 * lookups check those against the table sizes when they use them.
 */
#ifndef NAVI_ENGINE_POIL_DICT_FILE_H
#define NAVI_ENGINE_POIL_DICT_FILE_H

#include <stdint.h>

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poil_dict_layout.h"

GEXTERN_C_BEGIN

/* A Chinese word in memory. */
typedef struct tagPOILDICTWORD {
    uint8_t ucCharBytes;   /* byte length of the character part (2 x characters, at most 12) */
    uint8_t ucPinyinBytes; /* 2 x the number of leading non-zero syllable numbers */
    uint16_t awChars[POILDICT_CHN_WORD_CHARS];  /* character indexes (1..NC) */
    uint16_t awPinyin[POILDICT_CHN_WORD_CHARS]; /* syllable numbers (1..NP) */
    uint16_t wReserved;
} tagPOILDICTWORD;

/* A pinyin syllable in memory: its letters in upper case ASCII. */
typedef struct tagPOILDICTSYLLABLE {
    uint8_t ucLength; /* at most POILDICT_SYLLABLE_LETTERS */
    char acLetters[POILDICT_SYLLABLE_LETTERS];
} tagPOILDICTSYLLABLE;

/* An English word in memory: its characters as 8-bit values. */
typedef struct tagPOILDICTENGWORD {
    uint8_t ucLength; /* at most POILDICT_ENG_WORD_CHARS */
    char acLetters[POILDICT_ENG_WORD_CHARS];
} tagPOILDICTENGWORD;

/* The counts of a dictionary file that passed the walk, and its count block
 * as stored (the dictionary state keeps it). For Chinese: lCount0 = NC,
 * lCount1 = NP, lCount2 = NW; for English: NA, NU, NL. */
typedef struct tagPOILDICTCOUNTS {
    int32_t lCount0;
    int32_t lCount1;
    int32_t lCount2;
    uint8_t aucBlock[POILDICT_COUNTS_BYTES];
} tagPOILDICTCOUNTS;

/* Walks a whole dicchn.dat of size bytes. 1 with *counts filled when every
 * table and record lies within the file: counts not negative, word lengths
 * even and at most 12 bytes, syllables of at most 11 letters. 0 otherwise,
 * with *reason (when not NULL) set to a static text saying what is wrong. */
int32_t poil_dictfile_ChnCounts(const uint8_t *bytes, int64_t size, tagPOILDICTCOUNTS *counts, const char **reason);

/* Fills the tables of a dicchn.dat whose walk gave counts: first and second
 * get the NC characters of the two scripts (in file order), pinyin the NC
 * syllable numbers, words the NW words, syllables NP + 1 records (record 0
 * cleared: syllable numbers start at 1; letters get 'A' added). A table of
 * no entries may be NULL. 1, or 0 when an argument is missing or counts do
 * not belong to these bytes. */
int32_t poil_dictfile_ReadChn(const uint8_t *bytes, int64_t size, const tagPOILDICTCOUNTS *counts, uint16_t *first,
                              uint16_t *second, uint16_t *pinyin, tagPOILDICTWORD *words,
                              tagPOILDICTSYLLABLE *syllables);

/* Walks a whole diceng.dat of size bytes. 1 with *counts filled when every
 * table and word lies within the file (counts and word lengths not
 * negative), else 0 with *reason as above. */
int32_t poil_dictfile_EngCounts(const uint8_t *bytes, int64_t size, tagPOILDICTCOUNTS *counts, const char **reason);

/* Fills the tables of a diceng.dat whose walk gave counts: singles gets the
 * NA single characters, words NU + NL records (the upper-case group first),
 * each cut to 17 characters. 1, or 0 as for poil_dictfile_ReadChn. */
int32_t poil_dictfile_ReadEng(const uint8_t *bytes, int64_t size, const tagPOILDICTCOUNTS *counts, uint8_t *singles,
                              tagPOILDICTENGWORD *words);

GEXTERN_C_END

#endif
