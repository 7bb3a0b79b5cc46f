// Placeholder bodies until the index searches land: nothing is searched.
#include "Engine/poi/poi_se_idx.h"

int32_t poi_se_idx_SearchChnKeyword(const tagVMSEARCHCONDITION *, MEK_POIRESULTCB) { return 0; }
int32_t poi_se_idx_SearchChnFstPyin(const tagVMSEARCHCONDITION *, MEK_POIRESULTCB) { return 0; }
int32_t poi_se_idx_SearchPoiEngName(const tagVMSEARCHCONDITION *, MEK_POIRESULTCB) { return 0; }
int32_t poi_se_idx_SearchPoiEngName_Old(const tagVMSEARCHCONDITION *, MEK_POIRESULTCB) { return 0; }

int32_t poi_se_idx_GetChnNextCharSet(const tagVMSEARCHCONDITION *, int32_t *count, void **set)
{
    if (count != nullptr) *count = 0;
    if (set != nullptr) *set = nullptr;
    return 0;
}

int32_t poi_se_idx_GetChnNextLetterSet(const tagVMSEARCHCONDITION *, int32_t *count, void **set)
{
    if (count != nullptr) *count = 0;
    if (set != nullptr) *set = nullptr;
    return 0;
}

int32_t poi_se_idx_GetEngNextCharSet(const tagVMSEARCHCONDITION *, int32_t *count, void **set)
{
    if (count != nullptr) *count = 0;
    if (set != nullptr) *set = nullptr;
    return 0;
}
