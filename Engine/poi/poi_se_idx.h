/*
 * The name searches of areas that carry a key index: posting lists of the
 * typed keys (Chinese characters, pinyin initials, English words) read from
 * the area's index files and combined, the surviving POIs ranked and their
 * records fetched; and the next-character, next-letter and next-word
 * predictions that read the same index.
 *
 * Single-threaded on the POI worker, like every kernel search.
 */
#ifndef NAVI_ENGINE_POI_SE_IDX_H
#define NAVI_ENGINE_POI_SE_IDX_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/kernel/mek_types.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Index searches of one area (the condition's code). */
int32_t poi_se_idx_SearchChnKeyword(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_idx_SearchChnFstPyin(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_idx_SearchPoiEngName(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_idx_SearchPoiEngName_Old(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);

/* Index predictions: (condition, out count, out set) -> total. The set is
 * the kernel's next-character table (Chinese characters, letters) or its
 * word table (English words). */
int32_t poi_se_idx_GetChnNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_idx_GetChnNextLetterSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);
int32_t poi_se_idx_GetEngNextCharSet(const tagVMSEARCHCONDITION *condition, int32_t *count, void **set);

GEXTERN_C_END

#endif
