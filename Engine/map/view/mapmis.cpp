/*
 * The user's own data on the map (MAPMIS_*, mapmis.h): favourite pins, the
 * points of a recorded track and the host's track lines. Every drawer fills
 * a fresh attribute record aimed at the view's frame buffer; the layer keeps
 * only the favourite draw list, rebuilt by the per-view data each frame.
 *
 * Reads the per-view data (g_pstViewData), the public state's random pool
 * (track line pieces) and the map scene through the kernel facade. Called by
 * the painter under the map lock.
 */
#include "Engine/map/view/mapmis.h"

#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

using namespace navi::mapview;

namespace {

tagGMAPMIS g_stMis;

// MEK_GRA_ConvertCoord: map point to screen point.
constexpr int32_t kToScreen = 1;
// Picture request of a line texture: repeated along the line.
constexpr uint32_t kTexRepeat = 1;

// The top edge of a pin reaches into the sky band of a pitched view.
bool mis_InSky(float top)
{
    if (g_pstViewData == nullptr) {
        return false;
    }
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    return f.eFrameViewMode == GMAP_VIEWMODE_3D && top < static_cast<float>(f.stObjInfo.nHorizonRow);
}

// The two passes of one piece: border width and first colour, then line
// width and second colour.
void mis_DrawPiece(tagGGIATTR &attr, const tagGTRACKLINEINFO &line, tagGPOINT *points, int32_t count)
{
    tagGGIPOLYLINE poly;
    std::memset(&poly, 0, sizeof(poly));
    poly.pstPoints = points;
    poly.nPointCount = count;
    tagGGILINEATTR &l = attr.stLine;
    l.bBorder = 1;
    l.nWidth = line.lBorderWidth;
    l.stColor = line.stBorderColor;
    l.stBorderColor = line.stBorderColor;
    GGI_DrawPolylines(&attr, &poly, 1);
    l.bBorder = 0;
    l.nWidth = line.lLineWidth;
    l.stColor = line.stLineColor;
    GGI_DrawPolylines(&attr, &poly, 1);
}

// One record's clipped pieces. Screen points go through a buffer of the
// random pool (the scene's point buffer is reused by each transform).
void mis_DrawRecord(void *mapObj, tagGGIATTR &attr, const tagGTRACKLINEINFO &line, int32_t left, int32_t top,
                    int32_t right, int32_t bottom)
{
    int32_t pieces[GMAPMIS_MAX_PIECES];
    tagGPOINT *clipped = nullptr;
    const int32_t n = MEK_GRA_LineClipForScrRect(mapObj, line.pstPoints, line.lPointCount, left, top, right, bottom,
                                                 &clipped, pieces, GMAPMIS_MAX_PIECES);
    if (n <= 0 || clipped == nullptr) {
        return;
    }
    const int32_t pieceCount = n < GMAPMIS_MAX_PIECES ? n : GMAPMIS_MAX_PIECES;
    int64_t total = 0;
    for (int32_t p = 0; p < pieceCount; ++p) {
        if (pieces[p] < 0) {
            return;
        }
        total += pieces[p];
    }
    const bool opaque = Param(G_MAP_ROAD_OPAQUE) != 0;
    attr.eDrawMode = opaque ? GGI_DRAW_3D : GGI_DRAW_SCREEN;
    if (opaque) {
        int32_t offset = 0;
        for (int32_t p = 0; p < pieceCount; ++p) {
            if (pieces[p] > 0) {
                mis_DrawPiece(attr, line, clipped + offset, pieces[p]);
            }
            offset += pieces[p];
        }
        return;
    }
    const int64_t bytes = total * static_cast<int64_t>(sizeof(tagGPOINT));
    if (total <= 0 || bytes > INT32_MAX) {
        return;
    }
    // The map points of all pieces, kept apart from the scene's buffer.
    auto *source = static_cast<tagGPOINT *>(Map_RanMEM_Malloc(static_cast<int32_t>(bytes)));
    if (source == nullptr) {
        return;
    }
    std::memcpy(source, clipped, static_cast<size_t>(bytes));
    const bool floats = Param(G_MAP_ANTIALIAS) == 1;
    int32_t offset = 0;
    for (int32_t p = 0; p < pieceCount; ++p) {
        const int32_t k = pieces[p];
        tagGPOINT *from = source + offset;
        offset += k;
        if (k <= 0) {
            continue;
        }
        auto *screen = static_cast<tagGPOINT *>(Map_RanMEM_Malloc(k * static_cast<int32_t>(sizeof(tagGPOINT))));
        if (screen == nullptr) {
            break;
        }
        tagGPOINT *out = nullptr;
        const int32_t m = floats ? MEK_GRA_PointsTransfer(mapObj, k, from, &out)
                                 : MEK_GRA_PointsTransferToInt(mapObj, k, from, &out);
        if (m == k && out != nullptr) {
            std::memcpy(screen, out, static_cast<size_t>(k) * sizeof(tagGPOINT));
            mis_DrawPiece(attr, line, screen, k);
        }
        Map_RanMEM_Free(screen);
    }
    Map_RanMEM_Free(source);
}

}  // namespace

tagGMAPMIS *g_pstMis = nullptr;

int32_t MAPMIS_Create(void)
{
    g_pstMis = &g_stMis;
    g_stMis.pFavorites = nullptr;
    g_stMis.lFavoriteCount = 0;
    return 1;
}

void MAPMIS_Destroy(void) {}

int32_t MAPMIS_Drawfavorite(void *mapObj, void *favourites, int32_t count)
{
    if (mapObj == nullptr || favourites == nullptr || count <= 0) {
        return 1;
    }
    const auto *records = static_cast<const tagGPOINTOBJ *>(favourites);
    tagGGIATTR attr = FrameAttr();
    for (int32_t i = 0; i < count; ++i) {
        const tagGPOINTOBJ &fav = records[i];
        const uint32_t id = fav.nType >= 0 && fav.nType <= GMAPMIS_FAVOURITE_ICON_MAX
                                ? GMAPMIS_PIC_FAVOURITE_BASE + static_cast<uint32_t>(fav.nType)
                                : GMAPMIS_PIC_FAVOURITE_OTHER;
        tagGBITMAP *pin = Picture(id);
        if (pin == nullptr) {
            return -1;
        }
        int32_t c = pin->nWidth / 4;
        int32_t d = pin->nHeight;
        if (pin->pstRect != nullptr && pin->nRectCount > 0) {
            c = pin->pstRect[0].left;
            d = pin->pstRect[0].top;
        }
        tagGPOINT at = fav.stPos;
        tagGPOINT *out = nullptr;
        if (MEK_GRA_PointsTransfer(mapObj, 1, &at, &out) == 1 && out != nullptr) {
            const float x = FloatOf(out[0].x);
            const float y = FloatOf(out[0].y);
            const float top = y - static_cast<float>(d);
            if (!mis_InSky(top)) {
                const tagGFRECT dst = {x - static_cast<float>(c / 2), top, x + static_cast<float>(3 * c / 2), y};
                GGI_DrawBitmap(&attr, pin, &dst, nullptr, 1);
            }
        }
        if (g_pstViewDraw != nullptr) {
            ++g_pstViewDraw->lFavoritesSeen;
        }
    }
    return 0;
}

int32_t MAPMIS_DrawTrack(void *mapObj, void *groups, int32_t count)
{
    if (mapObj == nullptr || groups == nullptr || count <= 0) {
        return -1;
    }
    tagGBITMAP *mark = Picture(GMAPMIS_PIC_TRACK_POINT);
    if (mark == nullptr) {
        return -1;
    }
    // The picture lies on its side: its height across, its width along.
    const int32_t w = mark->nHeight;
    const int32_t h = mark->nWidth;
    tagGGIATTR attr = FrameAttr();
    int32_t result = -1;
    const auto *g = static_cast<const tagGMAPTRACKGROUP *>(groups);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = 0; g[i].pstPoints != nullptr && j < g[i].lCount; ++j) {
            int32_t x = g[i].pstPoints[j].x;
            int32_t y = g[i].pstPoints[j].y;
            float sx = 0.0f;
            float sy = 0.0f;
            if (MEK_GRA_ConvertCoord(mapObj, kToScreen, &x, &y, &sx, &sy) != 0) {
                continue;
            }
            const float left = sx - static_cast<float>(w / 2);
            const float top = sy - static_cast<float>(h / 2);
            const tagGFRECT dst = {left, top, left + static_cast<float>(w), top + static_cast<float>(h)};
            result = GGI_DrawBitmap(&attr, mark, &dst, nullptr, 1);
        }
    }
    return result;
}

int32_t MAPMIS_DrawTrackLine(void *lines, int32_t count, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (lines == nullptr || count <= 0) {
        return 1;
    }
    tagGBITMAP *texture = Picture(GMAPMIS_PIC_LINE_TEXTURE, kTexRepeat);
    if (texture == nullptr) {
        return -1;
    }
    void *mapObj = MAPDATA_GetMainObject();
    if (mapObj == nullptr) {
        return 1;
    }
    tagGGIATTR attr = FrameAttr();
    attr.stLine.pstTexture = texture;
    const auto *records = static_cast<const tagGTRACKLINEINFO *>(lines);
    for (int32_t i = 0; i < count; ++i) {
        const tagGTRACKLINEINFO &line = records[i];
        if (line.pstPoints == nullptr || line.lPointCount < 1) {
            break;
        }
        mis_DrawRecord(mapObj, attr, line, left, top, right, bottom);
    }
    return 0;
}
