/*
 * Traffic incident drawer (MAPTIR_*): the TIR items' icons on the main view,
 * kept with their rectangles for the hit test of the next tap.
 */
#include "Engine/map/view/maptir.h"

#include <cstring>

#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"

namespace {

// Hit tests answer nothing up to this scale level.
constexpr int32_t kHitAboveLevel = 3;

// Picture of a subtype in a type's row (A, B, C), or 0.
int32_t tir_Picture(int32_t type, int32_t subType)
{
    const bool main = type == GMAPTIR_TYPE_MAIN;
    switch (subType) {
    case GMAPTIR_SUBTYPE_A:
        return main ? GMAPTIR_PIC_MAIN_A : GMAPTIR_PIC_OTHER_A;
    case GMAPTIR_SUBTYPE_B:
        return main ? GMAPTIR_PIC_MAIN_B : GMAPTIR_PIC_OTHER_B;
    case GMAPTIR_SUBTYPE_C:
        return main ? GMAPTIR_PIC_MAIN_C : GMAPTIR_PIC_OTHER_C;
    default:
        return 0;
    }
}

// The drawn size of an icon: its layout record's first entry, else the picture's.
void tir_Size(const tagGBITMAP *pic, float *w, float *h)
{
    *w = static_cast<float>(pic->nWidth);
    *h = static_cast<float>(pic->nHeight);
    if (pic->pstRect != nullptr && pic->nRectCount > 0) {
        const tagGRECT &r = pic->pstRect[0];
        if (r.right > r.left && r.bottom > r.top) {
            *w = static_cast<float>(r.right - r.left);
            *h = static_cast<float>(r.bottom - r.top);
        }
    }
}

}  // namespace


int32_t MAPTIR_DrawTIRIcon(void *mapObj, void *list)
{
    auto *info = list != nullptr ? static_cast<tagGTIRPARAMINFO *>(list) : &g_stTirParamInfo;
    if (g_pstViewData == nullptr || mapObj == nullptr || mapObj != MAPDATA_GetMainObject()) {
        return 0;
    }
    info->nDrawnCount = 0;
    if (info->nCount <= 0 || info->pstItems == nullptr) {
        return 0;
    }
    tagGBITMAP *pics[6] = {};
    const int32_t ids[6] = {GMAPTIR_PIC_MAIN_A,  GMAPTIR_PIC_MAIN_B,  GMAPTIR_PIC_MAIN_C,
                            GMAPTIR_PIC_OTHER_A, GMAPTIR_PIC_OTHER_B, GMAPTIR_PIC_OTHER_C};
    for (int32_t i = 0; i < 6; ++i) {
        const tagGPICKEY key = {ids[i], 0};
        pics[i] = GGI_GetBitmap(&key);
        if (pics[i] == nullptr) {
            return 0;
        }
    }
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    const bool pitched = f.eFrameViewMode == GMAP_VIEWMODE_3D;
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    int32_t picture = 0;
    for (int32_t i = 0; i < info->nCount && info->nDrawnCount < GTIR_MAX_DRAWN; ++i) {
        const tagGTIRITEM &item = info->pstItems[i];
        const int32_t chosen = tir_Picture(item.lType, item.lSubType);
        if (chosen != 0) {
            picture = chosen;
        }
        if (picture == 0) {
            continue;
        }
        tagGBITMAP *pic = pics[picture - GMAPTIR_PIC_MAIN_A];
        int32_t mx = item.x;
        int32_t my = item.y;
        float sx = -1.0f;
        float sy = -1.0f;
        if (MEK_GRA_ConvertCoord(mapObj, 1, &mx, &my, &sx, &sy) != 0 || !(sx > 0.0f && sy > 0.0f)) {
            continue;
        }
        float w = 0.0f;
        float h = 0.0f;
        tir_Size(pic, &w, &h);
        const tagGFRECT dst = {sx - w / 2.0f, sy - h / 2.0f, sx + w / 2.0f, sy + h / 2.0f};
        if (pitched && !(dst.top > static_cast<float>(f.stObjInfo.nHorizonRow))) {
            continue;
        }
        GGI_DrawBitmap(&attr, pic, &dst, nullptr, 1);
        tagGTIRDRAWN &d = info->astDrawn[info->nDrawnCount++];
        d.stRect = dst;
        d.stItem = item;
    }
    return 0;
}

int32_t MAPTIR_GetTirIconInfo(int32_t x, int32_t y, void *items, int32_t *count)
{
    if (items == nullptr || count == nullptr) {
        return 1;
    }
    const tagGTIRPARAMINFO &info = g_stTirParamInfo;
    if (g_pstViewData == nullptr || g_pstViewData->lScaleLevel <= kHitAboveLevel || info.nDrawnCount <= 0) {
        return -1;
    }
    const float r = g_pstPub != nullptr ? g_pstPub->stState.fMapRateRuler : 0.0f;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    auto *out = static_cast<tagGTIRITEM *>(items);
    int32_t n = 0;
    for (int32_t i = 0; i < info.nDrawnCount && i < GTIR_MAX_DRAWN; ++i) {
        const tagGFRECT &rc = info.astDrawn[i].stRect;
        if (fx >= rc.left - r && fx <= rc.right + r && fy >= rc.top - r && fy <= rc.bottom + r) {
            out[n++] = info.astDrawn[i].stItem;
        }
    }
    if (n == 0) {
        return -1;
    }
    *count = n;
    return 0;
}
