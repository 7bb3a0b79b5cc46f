/*
 * The data-access layer's forwarders to the POI data library: each passes
 * its arguments unchanged to the poil_ function of the same name
 * (Engine/poi/poil.h) and returns its result. The POI search kernel reaches
 * the library only through them.
 */
#ifndef NAVI_ENGINE_DBL_POIL_H
#define NAVI_ENGINE_DBL_POIL_H

#include "Engine/poi/poil.h"

/* Declares C entry points that group into settings and version queries, area, category and brand
   lists, city data updates, text conversion and record reads. Results come back through pointer
   arguments, next to an int32_t return value. A double pointer receives the address of data the
   callee provides, while a plain buffer belongs to the caller and mostly comes with a capacity.
   Text moves between GCHAR strings and arrays of 16-bit indexes, and those conversion calls carry
   an explicit element count or length. */
GEXTERN_C_BEGIN

int32_t dbl_poil_SetLanguage(int32_t language);
int32_t dbl_poil_GetLanguage(void);
int32_t dbl_poil_GetDataFlag(void);
int32_t dbl_poil_GetDataVersion(tagDBVERSION *out);
/* No capacity goes with text, so the caller's buffer must already have room for the longest
   version text. */
int32_t dbl_poil_GetDataVersionByAdCode(int32_t code, GCHAR *text);
int32_t dbl_poil_GetAdareaList(int32_t ignored, tagPOILADAREAOUT **out);
int32_t dbl_poil_GetCategoryList(tagPOILCATEGORYOUT **out);
int32_t dbl_poil_GetBrandTypeList(tagPOILBRANDOUT **out);
int32_t dbl_poil_GetSpecLevelAdCode(int32_t country, int32_t code, int32_t level, int32_t *out);
int32_t dbl_poil_GetTextByIndex(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *text, int32_t capacity);
int32_t dbl_poil_GetAdareaDataPath(int32_t code, GCHAR *path, int32_t capacity);
int32_t dbl_poil_GetAdareaExtraInfo(int32_t code, int32_t *ignored, tagPOILADAREAEXTRA *out);
int32_t dbl_poil_RestoreToNomalAdCode(int32_t code, int32_t *out);
int32_t dbl_poil_ConverToSpecialAdCode(int32_t code, int32_t *out);
int32_t dbl_poil_PrepareUpdateCityDB(const tagGADMINCODE *adcode, int32_t type);
int32_t dbl_poil_DeleteCityDB(const tagGADMINCODE *adcode, int32_t type);
int32_t dbl_poil_UpdateCityDBFinished(const tagGADMINCODE *adcode, int32_t type);
int32_t dbl_poil_ChnGetSynonymsList(tagPOILSYNONYM **out);
int32_t dbl_poil_ChnGetSymCharsList(tagPOILSYMCHAR **out);
int32_t dbl_poil_ChnGetPinyinByIndex(int32_t mode, const uint16_t *indexes, int32_t count, GCHAR *out,
                                     int32_t capacity);
int32_t dbl_poil_ChnConvWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity);
int32_t dbl_poil_ChnConvSim2Trad(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity);
int32_t dbl_poil_ChnConvTrad2Sim(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity);
int32_t dbl_poil_ConvTextChars2Index(int32_t language, const GCHAR *text, int32_t length, uint16_t *out,
                                     int32_t capacity);
/* A single capacity covers both out and sources, so both arrays must be sized for it. */
int32_t dbl_poil_GetEngTextAndIdxByIdx(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *out,
                                       uint16_t *sources, int32_t capacity);
int32_t dbl_poil_GetSearchData(const tagPOILREQUEST *request, void **out, int32_t *size);
/* The caller supplies the memory here, unlike dbl_poil_GetSearchData, which hands back a pointer.
   As records is untyped, the compiler cannot check that the buffer suits the request. */
int32_t dbl_poil_GetPoiData(const tagPOILREQUEST *request, void *records, int32_t capacity);
int32_t dbl_poil_GetRelationInfo(const tagPOILREQUEST *request, tagPOILRELATION *out);
int32_t dbl_poil_GetGateInfo(const tagPOILREQUEST *request, tagPOILGATEINFO *out);
int32_t dbl_poil_GetEngWordIdxByAreaIdx(int32_t area, uint16_t **list, int32_t *count);
int32_t dbl_poil_GetEngKeyMatchWordIdx(int32_t area, const GCHAR *keyword, int32_t mode, void *out, int32_t capacity);

GEXTERN_C_END

#endif
