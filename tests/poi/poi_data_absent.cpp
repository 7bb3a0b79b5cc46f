// The data layer's POI forwarders (dbl_poil_*, Engine/data/dbl_poil.h) as
// recording fakes for suites that link the POI kernel's parameters but not
// the data layer: every call is recorded with its arguments and answers as
// a data library without data (the recorder's result, 0 unless a test
// scripts another), so the kernel finds no areas, categories or texts.
#include "Engine/data/dbl_poil.h"
#include "tests/fakes/fake_recorder.h"

using navi::fake::argValue;

extern "C" {
int32_t dbl_poil_SetLanguage(int32_t language) { return FAKE_CALL(argValue(language)); }
int32_t dbl_poil_GetLanguage(void) { return FAKE_CALL(); }
int32_t dbl_poil_GetDataFlag(void) { return FAKE_CALL(); }
int32_t dbl_poil_GetDataVersion(tagDBVERSION *out) { return FAKE_CALL(argValue(out)); }
int32_t dbl_poil_GetDataVersionByAdCode(int32_t code, GCHAR *text) { return FAKE_CALL(argValue(code), argValue(text)); }
int32_t dbl_poil_GetAdareaList(int32_t ignored, tagPOILADAREAOUT **out) { return FAKE_CALL(argValue(ignored), argValue(out)); }
int32_t dbl_poil_GetCategoryList(tagPOILCATEGORYOUT **out) { return FAKE_CALL(argValue(out)); }
int32_t dbl_poil_GetBrandTypeList(tagPOILBRANDOUT **out) { return FAKE_CALL(argValue(out)); }
int32_t dbl_poil_GetSpecLevelAdCode(int32_t country, int32_t code, int32_t level, int32_t *out) { return FAKE_CALL(argValue(country), argValue(code), argValue(level), argValue(out)); }
int32_t dbl_poil_GetTextByIndex(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *text, int32_t capacity) { return FAKE_CALL(argValue(language), argValue(indexes), argValue(count), argValue(text), argValue(capacity)); }
int32_t dbl_poil_GetAdareaDataPath(int32_t code, GCHAR *path, int32_t capacity) { return FAKE_CALL(argValue(code), argValue(path), argValue(capacity)); }
int32_t dbl_poil_GetAdareaExtraInfo(int32_t code, int32_t *ignored, tagPOILADAREAEXTRA *out) { return FAKE_CALL(argValue(code), argValue(ignored), argValue(out)); }
int32_t dbl_poil_RestoreToNomalAdCode(int32_t code, int32_t *out) { return FAKE_CALL(argValue(code), argValue(out)); }
int32_t dbl_poil_ConverToSpecialAdCode(int32_t code, int32_t *out) { return FAKE_CALL(argValue(code), argValue(out)); }
int32_t dbl_poil_PrepareUpdateCityDB(const tagGADMINCODE *adcode, int32_t type) { return FAKE_CALL(argValue(adcode), argValue(type)); }
int32_t dbl_poil_DeleteCityDB(const tagGADMINCODE *adcode, int32_t type) { return FAKE_CALL(argValue(adcode), argValue(type)); }
int32_t dbl_poil_UpdateCityDBFinished(const tagGADMINCODE *adcode, int32_t type) { return FAKE_CALL(argValue(adcode), argValue(type)); }
int32_t dbl_poil_ChnGetSynonymsList(tagPOILSYNONYM **out) { return FAKE_CALL(argValue(out)); }
int32_t dbl_poil_ChnGetSymCharsList(tagPOILSYMCHAR **out) { return FAKE_CALL(argValue(out)); }
int32_t dbl_poil_ChnGetPinyinByIndex(int32_t mode, const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity) { return FAKE_CALL(argValue(mode), argValue(indexes), argValue(count), argValue(out), argValue(capacity)); }
int32_t dbl_poil_ChnConvWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity) { return FAKE_CALL(argValue(indexes), argValue(count), argValue(out), argValue(capacity)); }
int32_t dbl_poil_ChnConvSim2Trad(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity) { return FAKE_CALL(argValue(text), argValue(length), argValue(out), argValue(capacity)); }
int32_t dbl_poil_ChnConvTrad2Sim(const GCHAR *text, int32_t length, GCHAR *out, int32_t capacity) { return FAKE_CALL(argValue(text), argValue(length), argValue(out), argValue(capacity)); }
int32_t dbl_poil_ConvTextChars2Index(int32_t language, const GCHAR *text, int32_t length, uint16_t *out, int32_t capacity) { return FAKE_CALL(argValue(language), argValue(text), argValue(length), argValue(out), argValue(capacity)); }
int32_t dbl_poil_GetEngTextAndIdxByIdx(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *out, uint16_t *sources, int32_t capacity) { return FAKE_CALL(argValue(language), argValue(indexes), argValue(count), argValue(out), argValue(sources), argValue(capacity)); }
int32_t dbl_poil_GetSearchData(const tagPOILREQUEST *request, void **out, int32_t *size) { return FAKE_CALL(argValue(request), argValue(out), argValue(size)); }
int32_t dbl_poil_GetPoiData(const tagPOILREQUEST *request, void *records, int32_t capacity) { return FAKE_CALL(argValue(request), argValue(records), argValue(capacity)); }
int32_t dbl_poil_GetRelationInfo(const tagPOILREQUEST *request, tagPOILRELATION *out) { return FAKE_CALL(argValue(request), argValue(out)); }
int32_t dbl_poil_GetGateInfo(const tagPOILREQUEST *request, tagPOILGATEINFO *out) { return FAKE_CALL(argValue(request), argValue(out)); }
int32_t dbl_poil_GetEngWordIdxByAreaIdx(int32_t area, uint16_t **list, int32_t *count) { return FAKE_CALL(argValue(area), argValue(list), argValue(count)); }
int32_t dbl_poil_GetEngKeyMatchWordIdx(int32_t area, const GCHAR *keyword, int32_t mode, void *out, int32_t capacity) { return FAKE_CALL(argValue(area), argValue(keyword), argValue(mode), argValue(out), argValue(capacity)); }

}  // extern "C"
