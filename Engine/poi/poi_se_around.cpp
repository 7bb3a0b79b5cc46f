/*
 * The POI kernel's searches by place (see poi_se_around.h). Being built:
 * for now the areas come in stored order and the searches find nothing.
 */
#include "Engine/poi/poi_se_around.h"

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poil_db_shared.h"

int32_t poi_se_GetAroundAdarea([[maybe_unused]] int32_t x, [[maybe_unused]] int32_t y,
                               [[maybe_unused]] int32_t ringWord, int32_t parent, int32_t *codes)
{
    tagPOILADAREAOUT *tree = nullptr;
    const int32_t n = dbl_poil_GetAdareaList(0, &tree);
    if (n <= 0 || tree == nullptr || codes == nullptr) return 0;
    if (parent == 0) {
        for (int32_t i = 0; i < n; ++i) codes[i] = tree[i].lAdCode;
        return n;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (tree[i].lAdCode != parent) continue;
        int32_t k = 0;
        for (int32_t c = 0; c < tree[i].lChildren && tree[i].pstFirstChild != nullptr; ++c)
            codes[k++] = tree[i].pstFirstChild[c].lAdCode;
        return k;
    }
    return 0;
}

int32_t poi_se_SearchPoiAround(const tagVMSEARCHCONDITION *, MEK_POIRESULTCB) { return 0; }
int32_t poi_se_GetPoiNearest(const tagVMSEARCHCONDITION *, MEK_POIRESULTCB) { return 0; }
int32_t poi_se_SearchPoiOnRoute(const tagVMSEARCHCONDITION *, MEK_POIRESULTCB) { return 0; }
