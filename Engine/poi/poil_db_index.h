/*
 * The POI data library's index reader: the index file of the current data
 * directory (chn/poiidxchn.dat or eng/poiidxeng.dat, layout:
 * poil_index_layout.h) and the English word index of the current city.
 *
 * The index searches and the input prediction of the POI kernel read through
 * it (through poil_GetSearchData's dispatch): index presence, character and
 * word entries, the first-letter table, posting lists and next-character
 * lists; the English word search matches keywords against the city's index
 * words. Region selection opens and closes the file with the other per-area
 * files, asks a city's index position and loads its English word index.
 *
 * What the reader needs of the rest of the library it takes from one record,
 * g_stPoilIdx: the library's lifecycle sets the language, the index format
 * and the read buffers (from the random arena), region selection installs
 * itself as pfnSelectRegion and sets the current city's data code and POI
 * count. The record also holds the reader's own state: the open file, the
 * indexed cities and their heads, the loaded word index and small outputs.
 *
 * Every count, offset and length read from the file is checked against the
 * file's size and the buffer it goes to before use: a file whose pair table
 * or heads do not fit is refused at open, a list that would not fit its
 * buffer is not read (0), a word index that does not fit its buffers is not
 * loaded. Single-threaded like the rest of the library.
 */
#ifndef NAVI_ENGINE_POIL_DB_INDEX_H
#define NAVI_ENGINE_POIL_DB_INDEX_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gfile.h"
#include "Engine/poi/poil_index_layout.h"
#include "Engine/poi/poil_types.h"

GEXTERN_C_BEGIN

/* A city's index head as the file holds it. */
typedef struct tagPOILIDXHEAD {
    uint16_t wA;      /* English: N = A + 65536 B areas (new), A word numbers (old) */
    uint16_t wB;
    int32_t lOffset1; /* Chinese: character table; English: the word-index block */
    int32_t lOffset2; /* Chinese: first-letter table; English (new): word entries */
} tagPOILIDXHEAD;

/* Region selection for a request (a copy, whose admin code it may replace):
 * 1 or more when the request's city is current, else its failure value. */
typedef int32_t (*POILIDX_SELECTREGION)(tagPOILREQUEST *request);

/* Cache tags the reader leaves on the shared text buffer. */
#define POILIDX_TAG_POSTINGS 0x2600
#define POILIDX_TAG_NEXTCHARS 0x2700

typedef struct tagPOILIDXSTATE {
    /* ---- set by the library's lifecycle ---- */
    int32_t lLanguage;  /* POIL_LANG_* */
    int32_t lNewFormat; /* 1 new index format, 0 old */
    /* The shared text buffer (postings, next-character lists) and its cache
     * tag (may be NULL). */
    uint8_t *pucText;
    int32_t lTextBytes;
    int32_t *plTextTag;
    /* English only. New format: the area count bytes go to pcWordArea, the
     * areas' index lists to pwWordList. Old format: the word numbers go to
     * pwWordList (the old format's one English buffer); pcWordArea is not
     * used. */
    int8_t *pcWordArea;
    int32_t lWordAreaBytes;
    uint16_t *pwWordList;
    int32_t lWordListBytes;

    /* ---- set by region selection ---- */
    POILIDX_SELECTREGION pfnSelectRegion;
    int32_t lCityCode; /* data code of the current city */
    int32_t lCityPois; /* its number of POIs */

    /* ---- the reader's own ---- */
    GFILE *pFile;         /* the open index file, NULL when none */
    int32_t lFileBytes;
    int32_t lFileEnglish; /* 1 when the open file is the English one */
    int32_t lCities;      /* indexed cities (pairs with a head offset above 0) */
    int32_t alCityCodes[POILIDX_MAX_PAIRS];
    tagPOILIDXHEAD astHeads[POILIDX_MAX_PAIRS];
    /* The English word index of one city. */
    int32_t lWordLoaded;  /* 1 when loaded */
    int32_t lWordCity;    /* its index position */
    int32_t lWordAreas;   /* areas (new) or word numbers (old) */
    int32_t lFirstLetters; /* E */
    int32_t alFirstLetterOffsets[POILIDX_ENG_MAX_FIRST_LETTERS];
    /* Outputs handed out by the readers. */
    int32_t lExist;
    int32_t alEntry[2];
    int32_t alSpell[2 * POILIDX_LETTER_BLOCK_ENTRIES];
} tagPOILIDXSTATE;

extern tagPOILIDXSTATE g_stPoilIdx;

/* Closes the file and clears the whole record (library stop). */
void poil_db_IdxStateReset(void);

/* Opens dataDir (an area's data directory, ending with a separator) +
 * "chn/poiidxchn.dat" or, for English, "eng/poiidxeng.dat", closing the file
 * open before; reads the pairs and the heads of the indexed cities. 1, or 0
 * when the file is missing or refused (more than 500 pairs or a negative
 * count, pairs or a head past the file's end): no file is open then. */
int32_t poil_db_OpenPIdxFile(const GCHAR *dataDir);
/* Closes the open file and forgets its cities and the word index. */
void poil_db_ClosePIdxFile(void);
/* The index position of a city data code among the indexed cities, -1 when
 * it has no index (or no file is open). */
int32_t poil_db_GetCityIdxPosition(int32_t cityCode);

/* What loading the English word index of the city at position needs of the
 * two English buffers (new format; the old format needs 2 A bytes of the list
 * buffer and none of the area buffer). 1 with both sizes, 0 when there is
 * nothing to load (not English, no such city) or the block is damaged. */
int32_t poil_db_GetEngWordIdxNeeds(int32_t position, int32_t *areaBytes, int32_t *listBytes);
/* Loads the English word index of the city at position into the English
 * buffers. 1 loaded; 0 nothing to load (not English, position < 0); -1 the
 * block is damaged or does not fit the buffers (a count byte below 0, a list
 * past offset 2, more indexes than the lists hold, more than 129 first-letter
 * offsets). On 0 and -1 no word index is loaded. */
int32_t poil_db_LoadEngWordIdx(int32_t position);

/* The readers of poil_GetSearchData (object type 1). Each selects the region
 * first and looks the city up among the indexed ones; *out and *size (bytes)
 * describe the result, which stays valid until the same output is read
 * again. Result 1, or 0 with *out NULL and *size 0 (region not selected, city
 * not indexed, nothing found, a list outside the file or larger than the text
 * buffer, a NULL argument). */

/* 0x2000: an int32, 1 when the city has an index, else -1 for a city of
 * 150000 POIs or more and 0 otherwise. Returns region selection's result
 * (1 or more with the output; below 1 without). */
int32_t poil_db_GetPoiIdxExistData(const tagPOILREQUEST *request, void **out, int32_t *size);
/* 0x2400: the 8-byte entry of the request's character (Chinese) or English
 * word number. New format: Chinese c at offset 1 + 8 (c - 1), English w at
 * offset 2 + 8 w; old format English at offset 1 + 2 A + 8 w. */
int32_t poil_db_GetPoiChnCharIdxData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetPoiChnCharIdxData_Old(const tagPOILREQUEST *request, void **out, int32_t *size);
/* 0x2500 (Chinese languages): a digit: its entry; a letter (either case)
 * with a letter: the two-letter entry; a letter with anything else: its
 * 216-byte block. */
int32_t poil_db_GetPoiChnSpellIdxData(const tagPOILREQUEST *request, void **out, int32_t *size);
/* 0x2600: the request's count posting entries at its posting offset, into
 * the text buffer. */
int32_t poil_db_GetPoiChnIdxPoiData(const tagPOILREQUEST *request, void **out, int32_t *size);
/* 0x2700: the request's count next-character values at its posting offset,
 * into the text buffer: 2 bytes each (Chinese), 4 (English); the old format
 * always 2. */
int32_t poil_db_GetPoiChnIdxNxtCharData(const tagPOILREQUEST *request, void **out, int32_t *size);
int32_t poil_db_GetPoiChnIdxNxtCharData_Old(const tagPOILREQUEST *request, void **out, int32_t *size);

/* The English word index of the current city. *list = area's u16 English
 * dictionary indexes, *count = their number. 1, or 0 (not English, no word
 * index loaded, area out of range, NULL argument). */
int32_t poil_GetEngWordIdxByAreaIdx(int32_t area, uint16_t **list, int32_t *count);

/* Index words matching a zero-terminated keyword. New format: mode 0
 * containment (int32 area numbers), mode 1 prefix among the areas of the
 * keyword's first character (int32), other modes 0. Old format: modes below 2
 * containment, 2 and above prefix (16-bit values: list positions for modes 0
 * and 2, English indexes for 1 and 3; area below 0: the whole English
 * dictionary, English indexes). out[0] is the candidate equal to the keyword
 * (new format: -1 when none; old: left as passed), the matches follow from
 * out[1]. Result: the positions used including out[0] when 2 or more, else 0
 * (also when not English or the English buffers are missing). Keywords are
 * compared with A-Z folded to a-z, like the candidate texts. */
int32_t poil_GetEngKeyMatchWordIdx(int32_t area, const GCHAR *keyword, int32_t mode, void *out, int32_t capacity);

/* The four readers behind it (keyword of keywordLength units; capacity of
 * at least 2, else 0). */
int32_t poil_db_GetEngKeyMatchWordIdx(int32_t area, const GCHAR *keyword, int32_t keywordLength, int32_t *out,
                                      int32_t capacity);
int32_t poil_db_GetEngKeyMatchWordIdx2(int32_t area, const GCHAR *keyword, int32_t keywordLength, int32_t *out,
                                       int32_t capacity);
int32_t poil_db_GetEngKeyMatchWordIdx_Old(int32_t area, const GCHAR *keyword, int32_t keywordLength, int32_t mode,
                                          int16_t *out, int32_t capacity);
int32_t poil_db_GetEngKeyMatchWordIdx2_Old(int32_t area, const GCHAR *keyword, int32_t keywordLength, int32_t mode,
                                           int16_t *out, int32_t capacity);

/* Match rules over a lower-case text. Containment: 0 when the text is shorter
 * than the keyword or does not contain it, else at the first occurrence 3
 * (text equals keyword), 2 (text starts with it) or 1 (later). Prefix: 3
 * equal, 2 starts with, else 0. */
int32_t poil_db_KeywordMatchWord(const GCHAR *keyword, int32_t keywordLength, const GCHAR *text, int32_t textLength);
int32_t poil_db_KeywordMatchWord2(const GCHAR *keyword, int32_t keywordLength, const GCHAR *text, int32_t textLength);
/* The same rules on 8-bit texts. _Old: *position = the first occurrence (-1
 * none); returns 1 when text and keyword are equal, else 0. 2_Old: 1 equal,
 * 0 starts with, -1 otherwise. */
int32_t poil_db_KeywordMatchWord_Old(const char *keyword, int32_t keywordLength, const char *text,
                                     int32_t textLength, int32_t *position);
int32_t poil_db_KeywordMatchWord2_Old(const char *keyword, int32_t keywordLength, const char *text,
                                      int32_t textLength);

GEXTERN_C_END

#endif
