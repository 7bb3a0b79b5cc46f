/*
 * The POI data library's public entry points: its start and stop, the text
 * language, the data's versions and kind, the admin-area, category and brand
 * lists, the admin-code functions, the city-update calls, the user
 * dictionary's lists, the dictionary functions and the data reads of the
 * search kernel. The data-access layer starts and stops the library and
 * forwards the kernel's calls one to one (dbl_poil_*, Engine/data/dbl_poil.h).
 *
 * Single-threaded: called from the thread that runs the POI search kernel
 * (or from the engine's start). Getters return 1 (or a count) on success and
 * 0 on failure; the admin-code functions return 0 on success and
 * POIL_ERROR on failure. Pointers handed out stay owned by the library (see
 * poil_state.h).
 *
 * Texts go through poil_GetTextByIndex (poil_dict.h), which the 2D map's name
 * decoder calls as well: the map holds the dictionaries while it is started,
 * so its names decode whether or not the library is started.
 */
#ifndef NAVI_ENGINE_POIL_H
#define NAVI_ENGINE_POIL_H

#include "Engine/data/dbl_types.h"
#include "Engine/poi/poil_db_area.h"
#include "Engine/poi/poil_db_index.h"
#include "Engine/poi/poil_db_shared.h"
#include "Engine/poi/poil_types.h"

GEXTERN_C_BEGIN

/* Full start: dictionaries, the sequential arena, the state, the shared
 * tables, the output lists and the read buffers. 1 or more when started;
 * 0 or less otherwise, and then nothing is kept (every getter gives 0). */
int32_t poil_Init(const tagPOILINITPARAM *param);
/* Light start: dictionaries, tables and the admin-area list, no read buffers
 * and no ready state (for admin-area questions such as city-data
 * management). 1, or 0 or less with nothing kept. */
int32_t poil_InitBase(const tagPOILINITPARAM *param);
/* Stops either start; 1. */
int32_t poil_Uninit(void);
int32_t poil_UinitBase(void);

/* The current language, -1 when the library is not ready. */
int32_t poil_GetLanguage(void);
/* Switches the text language (0-2): 1 at once for the current one; 0 when
 * not started or out of range; otherwise the switch either succeeds as a
 * whole (1) or is rolled back to the old language, texts and read buffers
 * included, and the failing value (0 or less) is returned. */
int32_t poil_SetLanguage(int32_t language);

/* 1 for whole-country data (kind 1) once ready, else 0. */
int32_t poil_GetDataFlag(void);
/* The poistat.dat version parsed (dblpub_GetVersionData). 1, 0 when not
 * ready or out is NULL. */
int32_t poil_GetDataVersion(tagDBVERSION *out);
/* The version text of the area's text file (poichn.dat / poieng.dat by
 * language; the poistat.dat version for kind 1), widened to 16 bits and
 * terminated: text needs 33 units. 1, 0 when not ready, NULL, not found or
 * the file is missing. */
int32_t poil_GetDataVersionByAdCode(int32_t code, GCHAR *text);

/* *out = the admin-area list; the number of provinces. 0 and *out = NULL
 * when not ready or the tables are not loaded. */
int32_t poil_GetAdareaList(int32_t ignored, tagPOILADAREAOUT **out);
/* *out = the category list / brand list; the number of top-level
 * categories / brands; 0 when the tables are not loaded. */
int32_t poil_GetCategoryList(tagPOILCATEGORYOUT **out);
int32_t poil_GetBrandTypeList(tagPOILBRANDOUT **out);

/* The code of the area at a level (1 province, 3 city, 4 district) on the
 * path of code. Level 3 of a province code of the special regions gives its
 * special city code at once. With the tables loaded the tree answers (the
 * record's code in its data slot, else its last code); without tables
 * (no POI data installed) the code's digits do. 0, or POIL_ERROR with *out 0. */
int32_t poil_GetSpecLevelAdCode(int32_t country, int32_t code, int32_t level, int32_t *out);
/* The same by the code's digits alone: level 4 the code, level 3 its city
 * (a special region's province code its special city code), lower levels
 * its province. 0, or POIL_ERROR with *out 0 for a code of 0 or less. */
int32_t poil_adcode_LevelByDigits(int32_t country, int32_t code, int32_t level, int32_t *out);
/* The data directory of the area (root + slot directory + separator) copied
 * when shorter than capacity. 1, 0 when not found or too long. */
int32_t poil_GetAdareaDataPath(int32_t code, GCHAR *path, int32_t capacity);
/* The area's extra information. 0, POIL_ERROR when not started, the tables
 * are not loaded or the code is absent. ignored is not written. */
int32_t poil_GetAdareaExtraInfo(int32_t code, int32_t *ignored, tagPOILADAREAEXTRA *out);
/* 110100 -> 110000 ... 820100 -> 820000: 1 with *out; 0 (out untouched)
 * for any other code. The other function is the reverse. */
int32_t poil_RestoreToNomalAdCode(int32_t code, int32_t *out);
int32_t poil_ConverToSpecialAdCode(int32_t code, int32_t *out);

/* Around a city download (types 1 and 6; others return 0 at once): Prepare
 * (and Delete) mark the city's data absent, Finished marks it present under
 * the slot of its code. 0; POIL_ERROR for NULL, whole-country data or a
 * city not found; 0 when not ready. */
int32_t poil_PrepareUpdateCityDB(const tagGADMINCODE *adcode, int32_t type);
int32_t poil_DeleteCityDB(const tagGADMINCODE *adcode, int32_t type);
int32_t poil_UpdateCityDBFinished(const tagGADMINCODE *adcode, int32_t type);

/* The user dictionary: *out = the synonym groups / symbol characters; their
 * count; 0 when not ready. */
int32_t poil_ChnGetSynonymsList(tagPOILSYNONYM **out);
int32_t poil_ChnGetSymCharsList(tagPOILSYMCHAR **out);

/* Dictionary functions (results as poil_dict.h; 0 without the dictionary). */
int32_t poil_ChnGetPinyinByIndex(int32_t mode, const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity);
int32_t poil_ChnConvWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity);
int32_t poil_ChnConvSim2Trad(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity);
int32_t poil_ChnConvTrad2Sim(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity);
int32_t poil_ConvTextChars2Index(int32_t language, const GCHAR *text, int32_t length, uint16_t *out,
                                 int32_t capacity);
/* English only (another language gives 0). */
int32_t poil_GetEngTextAndIdxByIdx(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *out,
                                   uint16_t *sources, int32_t capacity);

/* The search kernel's reads: *out and *size describe a buffer of the
 * library; 1 with the data, 0 when it is missing or the request names no
 * data. */
int32_t poil_GetSearchData(const tagPOILREQUEST *request, void **out, int32_t *size);
/* Kernel POI records (tagVMPOIRESULT) of the request: type 1 the listed POIs
 * of the city (mesh id 0 or less) or of the mesh, 2 roads, 3 crossing
 * points, 4 house numbers; their number, 0 for none or another type. */
int32_t poil_GetPoiData(const tagPOILREQUEST *request, void *records, int32_t capacity);
/* The related POIs followed by the POIs of the same building of the
 * request's first listed POI: 1, or 0 when neither read found any. */
int32_t poil_GetRelationInfo(const tagPOILREQUEST *request, tagPOILRELATION *out);
/* The gates of the request's first listed POI: their number, 0 for none. */
int32_t poil_GetGateInfo(const tagPOILREQUEST *request, tagPOILGATEINFO *out);
/* The English word index of the current city (poil_GetEngWordIdxByAreaIdx,
 * poil_GetEngKeyMatchWordIdx) is declared in poil_db_index.h. */

GEXTERN_C_END

#endif
