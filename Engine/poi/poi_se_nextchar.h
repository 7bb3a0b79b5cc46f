/*
 * The POI kernel's input prediction: while the user types, which characters
 * (Chinese), first-pinyin letters or English words may come next in the
 * names of the current search area, with how often each occurs.
 *
 * The entry (poi_se_GetNextCharSet, poi_se_GetNextEnCharSet) checks the
 * condition and hands it to the region dispatcher, which picks an index
 * prediction (poi_se_idx.h) or a name scan (this module's members) by the
 * sub-kind and the area's index form. Admin-area names (sub-kind 16) go to
 * the city picker's prediction. Every member counts into the tables of
 * poi_se_predict.h and answers (condition, out count, out set) -> total.
 *
 * The Chinese POI-name scans keep one state byte per name in the prediction
 * marks: bit 7 = the name matched the keyword, bits 0-6 the position just
 * after the match (or, for a name that did not match, how many keyword
 * characters matched), so that a keystroke that appends or deletes one
 * character re-examines only the names concerned. Road, crossing and
 * house-number scans set bit 7 on what matched.
 *
 * Single-threaded on the POI worker, like the searches.
 */
#ifndef NAVI_ENGINE_POI_SE_NEXTCHAR_H
#define NAVI_ENGINE_POI_SE_NEXTCHAR_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Sub-kind of the admin-area names (the city picker). */
#define POI_SUB_ADAREA 16
/* Not predictable (sub-kind, kind or language), or a top-level area. */
#define POI_PRED_UNSUPPORTED (-1)

/* 0 when prediction is available for the kind, sub-kind and area,
 * POI_SE_FAILURE otherwise (kernel not ready, English, a top-level area,
 * an area whose names are stored mesh by mesh). */
int32_t poi_se_IsValidGetNextCharSet(int32_t kind, int32_t subKind, int32_t adcode);

/* The entries: total (0 nothing, -1 not predictable); *count entries of
 * *set (tagPOINEXTCHAR for Chinese, tagPOINEXTWORD for English). */
int32_t poi_se_GetNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetNextEnCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);

/* The region dispatchers (condition already checked). */
int32_t poi_se_GetRegionNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetRegionNextEnCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);

/* Name scans, Chinese characters and first-pinyin letters. */
int32_t poi_se_GetPoiNextCharSetByKey(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetPoiNextCharSetByPy(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetRoadNextCharSetByKey(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetRoadNextCharSetByPy(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetCrNextCharSetByKey(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetCrNextCharSetByPy(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetHNNextCharSetByKey(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);

/* Name scans, English words. */
int32_t poi_se_GetEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetRoadEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetCrEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetHouseNoEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_GetAdareaEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);

/* The 64-bit word key (up to four dictionary indexes, the first in the top
 * 16 bits) of the word at position (trailing 0: the word that holds it;
 * trailing 1: the word after it) of a text whose units came from the
 * dictionary indexes words[0..count) (0 where a unit separates words).
 * 0 when there is no such word. */
uint64_t poi_se_GetEnMatchWordIdx(int32_t position, const uint16_t *words, int32_t count, int32_t trailing);

/* The city picker: the admin areas whose name (Chinese) or spell (pinyin
 * initials) matches the keyword, best first, in *list (the kernel's admin
 * search list); the number listed (0 none, not ready, refused). */
int32_t poi_se_SearchAdarea(const tagVMSEARCHCONDITION *condition, tagVMADAREA **list);

/* The characters or letters that can follow the keyword in an area name:
 * the number of matching areas; *count entries of *set. English: 0. */
int32_t poi_se_GetAdareaNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);

GEXTERN_C_END

#endif
