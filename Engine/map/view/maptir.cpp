/*
 * Traffic incident drawer (MAPTIR_*): the TIR items' icons on the main view,
 * kept with their rectangles for the hit test of the next tap.
 */
#include "Engine/map/view/maptir.h"

#include <cstring>

#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/maptraffic_icons.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"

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
        pics[i] = navi::mapview::Picture(ids[i]);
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
        tagGFRECT dst;
        if (!navi::mapview::IconRectAt(mapObj, item.x, item.y, *pic, pitched, f.stObjInfo.nHorizonRow, &dst)) {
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
    return navi::mapview::IconsAt(x, y, info.astDrawn, info.nDrawnCount, GTIR_MAX_DRAWN, kHitAboveLevel,
                                  static_cast<tagGTIRITEM *>(items), count);
}
