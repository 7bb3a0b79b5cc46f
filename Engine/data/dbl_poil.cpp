// The data-access layer's forwarders to the POI data library. See dbl_poil.h.
#include "Engine/data/dbl_poil.h"

// Like the other forwarders below, this hands its arguments over unchecked and returns the
// library's result unchanged. The language is not remembered here, so dbl_poil_GetLanguage asks
// the library each time.
int32_t dbl_poil_SetLanguage(int32_t language) { return poil_SetLanguage(language); }
int32_t dbl_poil_GetLanguage(void) { return poil_GetLanguage(); }
int32_t dbl_poil_GetDataFlag(void) { return poil_GetDataFlag(); }
int32_t dbl_poil_GetDataVersion(tagDBVERSION *out) { return poil_GetDataVersion(out); }
// Takes the code as a plain integer and yields text, unlike dbl_GetDataVersionByAdCode, which
// takes a tagGADMINCODE. No capacity travels with text, so the caller must size the buffer for
// what the library writes.
int32_t dbl_poil_GetDataVersionByAdCode(int32_t code, GCHAR *text) { return poil_GetDataVersionByAdCode(code, text); }
// The first argument is still passed on despite its name. The list pointer comes straight from the
// library: this layer neither copies the list nor frees it.
int32_t dbl_poil_GetAdareaList(int32_t ignored, tagPOILADAREAOUT **out) { return poil_GetAdareaList(ignored, out); }
int32_t dbl_poil_GetCategoryList(tagPOILCATEGORYOUT **out) { return poil_GetCategoryList(out); }
int32_t dbl_poil_GetBrandTypeList(tagPOILBRANDOUT **out) { return poil_GetBrandTypeList(out); }
// Country and code travel as separate integers here, whereas dbl_GetSpecLevelAdCode takes and
// fills a tagGADMINCODE.
int32_t dbl_poil_GetSpecLevelAdCode(int32_t country, int32_t code, int32_t level, int32_t *out) { return poil_GetSpecLevelAdCode(country, code, level, out); }
int32_t dbl_poil_GetTextByIndex(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *text, int32_t capacity) { return poil_GetTextByIndex(language, indexes, count, text, capacity); }
int32_t dbl_poil_GetAdareaDataPath(int32_t code, GCHAR *path, int32_t capacity) { return poil_GetAdareaDataPath(code, path, capacity); }
int32_t dbl_poil_GetAdareaExtraInfo(int32_t code, int32_t *ignored, tagPOILADAREAEXTRA *out) { return poil_GetAdareaExtraInfo(code, ignored, out); }
// The converted code arrives through out; the return value is the library's own result and must
// not be taken for the code.
int32_t dbl_poil_RestoreToNomalAdCode(int32_t code, int32_t *out) { return poil_RestoreToNomalAdCode(code, out); }
int32_t dbl_poil_ConverToSpecialAdCode(int32_t code, int32_t *out) { return poil_ConverToSpecialAdCode(code, out); }
// The three city update calls go directly to the POI library and not through
// dbl_PrepareUpdateCityDB and its companions, so calling them here involves no other loader at
// this level.
int32_t dbl_poil_PrepareUpdateCityDB(const tagGADMINCODE *adcode, int32_t type) { return poil_PrepareUpdateCityDB(adcode, type); }
int32_t dbl_poil_DeleteCityDB(const tagGADMINCODE *adcode, int32_t type) { return poil_DeleteCityDB(adcode, type); }
int32_t dbl_poil_UpdateCityDBFinished(const tagGADMINCODE *adcode, int32_t type) { return poil_UpdateCityDBFinished(adcode, type); }
int32_t dbl_poil_ChnGetSynonymsList(tagPOILSYNONYM **out) { return poil_ChnGetSynonymsList(out); }
int32_t dbl_poil_ChnGetSymCharsList(tagPOILSYMCHAR **out) { return poil_ChnGetSymCharsList(out); }
int32_t dbl_poil_ChnGetPinyinByIndex(int32_t mode, const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity) { return poil_ChnGetPinyinByIndex(mode, indexes, count, out, capacity); }
int32_t dbl_poil_ChnConvWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity) { return poil_ChnConvWord2CharIndex(indexes, count, out, capacity); }
int32_t dbl_poil_ChnConvSim2Trad(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity) { return poil_ChnConvSim2Trad(text, length, out, capacity); }
int32_t dbl_poil_ChnConvTrad2Sim(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity) { return poil_ChnConvTrad2Sim(text, length, out, capacity); }
int32_t dbl_poil_ConvTextChars2Index(int32_t language, const GCHAR *text, int32_t length, uint16_t *out, int32_t capacity) { return poil_ConvTextChars2Index(language, text, length, out, capacity); }
// The one capacity is handed over for both outputs, so out and sources should each have room for
// that many elements.
int32_t dbl_poil_GetEngTextAndIdxByIdx(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *out, uint16_t *sources, int32_t capacity) { return poil_GetEngTextAndIdxByIdx(language, indexes, count, out, sources, capacity); }
// The data comes back untyped, with its size beside it; the caller has to know from its request
// how to read it.
int32_t dbl_poil_GetSearchData(const tagPOILREQUEST *request, void **out, int32_t *size) { return poil_GetSearchData(request, out, size); }
// Here the caller supplies the storage, unlike dbl_poil_GetSearchData. records is untyped, so the
// compiler cannot catch a buffer of the wrong record type.
int32_t dbl_poil_GetPoiData(const tagPOILREQUEST *request, void *records, int32_t capacity) { return poil_GetPoiData(request, records, capacity); }
int32_t dbl_poil_GetRelationInfo(const tagPOILREQUEST *request, tagPOILRELATION *out) { return poil_GetRelationInfo(request, out); }
int32_t dbl_poil_GetGateInfo(const tagPOILREQUEST *request, tagPOILGATEINFO *out) { return poil_GetGateInfo(request, out); }
// Both list and count are outputs, to be read only after checking the result.
int32_t dbl_poil_GetEngWordIdxByAreaIdx(int32_t area, uint16_t **list, int32_t *count) { return poil_GetEngWordIdxByAreaIdx(area, list, count); }
int32_t dbl_poil_GetEngKeyMatchWordIdx(int32_t area, const GCHAR *keyword, int32_t mode, void *out, int32_t capacity) { return poil_GetEngKeyMatchWordIdx(area, keyword, mode, out, capacity); }
