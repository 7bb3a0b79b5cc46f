/*
 * Traffic-board drawer (MAPTFB_*): the board locations' icons on the main
 * view, kept with their rectangles for the hit test of the next tap, and the
 * current board's picture in its screen rectangle when the panels of the
 * upper screen leave room for it.
 */
#include "Engine/map/view/maptfb.h"

#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/maptraffic_icons.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapview.h"

using namespace navi::mapview;

namespace {

// Hit tests answer nothing up to this scale level.
constexpr int32_t kHitAboveLevel = 4;
// Panel arbitration kind of the board picture.
constexpr int32_t kPanelBoard = 3;

int32_t tfb_Picture(int32_t kind)
{
    static const int32_t ids[GMAPTFB_KINDS] = {GMAPTFB_PIC_KIND0, GMAPTFB_PIC_KIND1, GMAPTFB_PIC_KIND2};
    return kind >= 0 && kind < GMAPTFB_KINDS ? ids[kind] : 0;
}

}  // namespace

int32_t MAPTFB_DrawTrafficBoardIcon(void *mapObj, void *boards)
{
    auto *info = boards != nullptr ? static_cast<tagGTFBPARAMINFO *>(boards) : &g_stTfbParamInfo;
    if (g_pstViewData == nullptr || mapObj == nullptr || mapObj != MAPDATA_GetMainObject()) {
        return 0;
    }
    info->nDrawnCount = 0;
    if (info->nCount <= 0 || info->pstItems == nullptr) {
        return 0;
    }
    tagGBITMAP *pics[GMAPTFB_KINDS] = {};
    for (int32_t k = 0; k < GMAPTFB_KINDS; ++k) {
        pics[k] = Picture(tfb_Picture(k));
        if (pics[k] == nullptr) {
            return 0;
        }
    }
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    const bool pitched = f.eFrameViewMode == GMAP_VIEWMODE_3D;
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    for (int32_t i = 0; i < info->nCount && info->nDrawnCount < GTFB_MAX_DRAWN; ++i) {
        const tagGTFBLOCATION &item = info->pstItems[i];
        if (item.lKind < 0 || item.lKind >= GMAPTFB_KINDS) {
            continue;
        }
        tagGBITMAP *pic = pics[item.lKind];
        tagGFRECT dst;
        if (!navi::mapview::IconRectAt(mapObj, item.x, item.y, *pic, pitched, f.stObjInfo.nHorizonRow, &dst)) {
            continue;
        }
        GGI_DrawBitmap(&attr, pic, &dst, nullptr, 1);
        tagGTFBDRAWN &d = info->astDrawn[info->nDrawnCount++];
        d.stRect = dst;
        d.stItem = item;
    }
    return 0;
}

int32_t MAPTFB_GetTfbIconInfo(int32_t x, int32_t y, void *items, int32_t *count)
{
    if (items == nullptr || count == nullptr) {
        return 1;
    }
    const tagGTFBPARAMINFO &info = g_stTfbParamInfo;
    return navi::mapview::IconsAt(x, y, info.astDrawn, info.nDrawnCount, GTFB_MAX_DRAWN, kHitAboveLevel,
                                  static_cast<tagGTFBLOCATION *>(items), count);
}

int32_t MAPTFB_DrawTrafficBoardPic(void *mapObj, void *board)
{
    const auto *b = board != nullptr ? static_cast<const tagGTFBCURBOARD *>(board) : &g_stTfbParamInfo.stBoard;
    if (g_pstViewData == nullptr || MAPPARAM_GetMapViewMoveStatus(mapObj) != 0) {
        return 0;
    }
    const int32_t type = g_pstViewData->eCurViewType;
    if ((type != GMAPVIEW_TYPE_MAIN && type != GMAPVIEW_TYPE_JOURNEY_DEMO) || g_pstViewData->stFrame.bZoomShown == 1 ||
        Param(G_TFB_SHOW_PIC) != 1 || MAPVIEW_NeedDrawZoomSignGuide(kPanelBoard) != 1 || b->pucData == nullptr ||
        b->lLength <= 0) {
        return 0;
    }
    MAPTFB_DrawOneTrafficBoard(b);
    return 0;
}

int32_t MAPTFB_DrawOneTrafficBoard(const tagGTFBCURBOARD *board)
{
    if (g_pstViewData == nullptr || board == nullptr || board->pucData == nullptr || board->lLength <= 0) {
        return -1;
    }
    tagGRECT rect;
    std::memset(&rect, 0, sizeof(rect));
    if (CFG_GetParam(G_TFB_PIC_RECT, &rect) != 0) {
        return -1;
    }
    const int32_t w = rect.right - rect.left + 1;
    const int32_t h = rect.bottom - rect.top + 1;
    if (w <= 0 || h <= 0) {
        return -1;
    }
    // The stretched copy of the palette mode, cached under the board's picture id.
    tagGPICATTR cached;
    std::memset(&cached, 0, sizeof(cached));
    cached.unFlags = GMAPTFB_CACHE_FLAGS;
    cached.nUser1 = GMAPTFB_CACHE_FORMAT;
    cached.nUser2 = g_pstViewData->stFrame.lPaletteMode;
    cached.nDstWidth = w;
    cached.nDstHeight = h;
    tagGBITMAP *pic = GGI_LoadBuffer(nullptr, 0, board->lPicId, &cached);
    if (pic == nullptr) {
        tagGPICATTR decode;
        std::memset(&decode, 0, sizeof(decode));
        decode.unFlags = GMAPTFB_DECODE_FLAGS;
        tagGBITMAP *decoded = GGI_LoadBuffer(board->pucData, board->lLength, board->lPicId, &decode);
        if (decoded == nullptr) {
            return -1;
        }
        pic = GGI_StretchBitmap(decoded, &cached);
        if (pic == nullptr) {
            return -1;
        }
    }
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    const tagGFRECT dst = {static_cast<float>(rect.left), static_cast<float>(rect.top),
                           static_cast<float>(rect.left + w), static_cast<float>(rect.top + h)};
    GGI_DrawBitmap(&attr, pic, &dst, nullptr, 1);
    g_pstViewData->stFrame.bBoardPicDrawn = 1;
    return 0;
}
