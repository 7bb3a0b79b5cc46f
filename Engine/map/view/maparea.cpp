/*
 * Area drawer: the background of the scale level, area tiles and block footprints (MAPAREA_*).
 * See maparea.h.
 */
#include "Engine/map/view/maparea.h"

#include <algorithm>
#include <cstring>

#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

tagGMAPAREASTATE g_stArea = {0};

using namespace navi::mapview;

namespace {

static_assert(sizeof(tagGCOLLECTSORT) == sizeof(static_cast<tagGMAPVIEWFRAME *>(nullptr)->apCollect),
              "the frame's collect record holds the collect-sort pointers");

constexpr int32_t kSeqPool = 0;
// Levels: the last with area edges, the last with edges under OpenGL.
constexpr int32_t kEdgeLevelMax = 14;
constexpr int32_t kGLEdgeLevelMax = 8;
// Edge modes of the polygon block (the edge is one pixel wide).
constexpr int32_t kEdgeSeam = 2;
constexpr int32_t kEdgeOutline = 1;
// Block types that are buildings, and those with a software shadow.
constexpr int32_t kBuildingFirst = 25;
constexpr int32_t kBuildingLast = 40;
constexpr int32_t kShadowFirst = 26;
constexpr int32_t kShadowLast = 33;
// Screen-to-map and back of the map object (MEK_GRA_ConvertCoord kinds).
constexpr int32_t kMapToScreen = 1;
constexpr int32_t kScreenToDrawing = 3;

tagGCOLLECTSORT *area_Collect()
{
    return g_pstViewData != nullptr ? reinterpret_cast<tagGCOLLECTSORT *>(g_pstViewData->stFrame.apCollect) : nullptr;
}

tagGRGBA area_Colour(int32_t entry, int32_t slot) { return Opaque(PaletteColour(entry, slot)); }

// Pool 0 large enough for bytes (rebuilt with that size when smaller).
bool area_PoolFor(int32_t bytes)
{
    if (Map_SeqMEM_Capacity(kSeqPool) < bytes) {
        Map_SeqMEM_DeInitialize(kSeqPool);
        if (Map_SeqMEM_Initialize(bytes, kSeqPool) != 0) {
            Map_SeqMEM_Initialize(GMAP_SEQPOOL0_BYTES, kSeqPool);
            return false;
        }
    }
    return true;
}

// Hands the frame's map-object block over with the per-tile members.
void area_SetTileAttr(int32_t tileOn, int32_t mode, int32_t originX, int32_t originY)
{
    g_stCurMapObjattr.bTile = tileOn;
    g_stCurMapObjattr.nMode = mode;
    g_stCurMapObjattr.nTileOriginX = originX;
    g_stCurMapObjattr.nTileOriginY = originY;
    GGI_SetMapObjectAttr(&g_stCurMapObjattr);
}

void area_TileAttrOff()
{
    g_stCurMapObjattr.bTile = 0;
    g_stCurMapObjattr.nMode = 0;
    GGI_SetMapObjectAttr(&g_stCurMapObjattr);
}

void area_BaseAttr(tagGGIATTR &attr)
{
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = MAPPUB_GetBuffer();
    attr.eDrawMode = OpenGL() ? GGI_DRAW_3D : GGI_DRAW_SCREEN;
    if (g_pstViewData != nullptr) {
        attr.stClipRect = g_pstViewData->stFrame.stObjInfo.stScreenRect;
    }
}

void area_SetEdge(tagGGIATTR &attr, const tagGRGBA &colour, int32_t mode)
{
    attr.stLine.stColor = colour;
    attr.stLine.nWidth = 1;
    attr.stPolygon.nEdgeMode = mode;
}

void area_NoEdge(tagGGIATTR &attr)
{
    attr.stLine.nWidth = 0;
    attr.stPolygon.nEdgeMode = 0;
}

// The second point of a two-point item: one unit right and below the first
// on the screen; under OpenGL one screen pixel below the first point, in the
// drawing units of the tile (points relative to the tile's reference point).
tagGPOINT area_SecondPoint(void *mapObj, const tagGAREAOBJ &tile, const tagGPOINT &first)
{
    if (!OpenGL()) {
        return {first.x + 1, first.y + 1, first.z};
    }
    int32_t mapX = tile.stRefPoint.x - first.x;
    int32_t mapY = first.y + tile.stRefPoint.y;
    float sx = 0.0f;
    float sy = 0.0f;
    if (mapObj == nullptr || MEK_GRA_ConvertCoord(mapObj, kMapToScreen, &mapX, &mapY, &sx, &sy) != 0) {
        return first;
    }
    sy += 1.0f;
    int32_t dx = first.x;
    int32_t dy = first.y;
    if (MEK_GRA_ConvertCoord(mapObj, kScreenToDrawing, &dx, &dy, &sx, &sy) != 0) {
        return first;
    }
    return {dx, dy, first.z};
}

bool area_IsBuilding(int32_t type) { return type >= kBuildingFirst && type <= kBuildingLast; }
bool area_HasShadow(int32_t type) { return type >= kShadowFirst && type <= kShadowLast; }

}  // namespace

int32_t MAPAREA_Create(void)
{
    g_stArea.lFlags = 0;
    return 1;
}

void MAPAREA_Destroy(void) { g_stArea.lFlags = 0; }

int32_t MAPAREA_DrawBackground(void)
{
    const int32_t entry = ScaleLevel() < 2 ? GMAPAREA_BACK_COARSE : GMAPAREA_BACK_DETAIL;
    const tagGRGBA colour = area_Colour(entry, 0);
    GGI_BeginPaint(GMAPVIEW_PASS_MAIN, &colour);
    if (!OpenGL()) {
        MAPPUB_ChangeBKColor(MAPPUB_GetBuffer(), &colour);
    }
    return 0;
}

int32_t MAPAREA_DrawAreaTile(void *mapObj, void *tiles, int32_t count)
{
    const tagGCOLLECTSORT *collect = area_Collect();
    const auto *list = static_cast<const tagGAREAOBJ *>(tiles);
    if (collect == nullptr || collect->pstAreas == nullptr || list == nullptr || count <= 0) {
        return 0;
    }
    for (int32_t t = 0; t < count; ++t) {
        area_SetTileAttr(0, 0, list[t].stRefPoint.x, list[t].stRefPoint.y);
        MAPAREA_DrawArea(mapObj, &list[t], list[t].u16ItemCount, t);
    }
    area_TileAttrOff();
    return 0;
}

int32_t MAPAREA_DrawArea(void *mapObj, const tagGAREAOBJ *tile, int32_t itemCount, int32_t tileIndex)
{
    const tagGCOLLECTSORT *collect = area_Collect();
    const tagGCOLLECTION *entry = TileCollection(collect != nullptr ? collect->pstAreas : nullptr, tileIndex);
    if (entry == nullptr || tile == nullptr || tile->pstItems == nullptr || itemCount <= 0) {
        return 0;
    }
    const int32_t named = CollectionCount(*entry);
    if (named <= 0) {
        return 0;
    }
    // Polygon records for every item, and room for the copied points of
    // two-point items.
    int32_t twoPointBytes = 0;
    for (int32_t i = 0; i < itemCount; ++i) {
        const tagGAREAITEM &item = tile->pstItems[i];
        if ((item.u8Style & GMAPAREA_TWO_POINT) != 0 && item.nPointCount >= 2) {
            twoPointBytes += item.nPointCount * static_cast<int32_t>(sizeof(tagGPOINT));
        }
    }
    const int32_t bytes = named * static_cast<int32_t>(sizeof(tagGGIPOLYGON)) + twoPointBytes + 64;
    if (!area_PoolFor(bytes)) {
        return 0;
    }
    auto *polygons = static_cast<tagGGIPOLYGON *>(Map_SeqMEM_Malloc(named * sizeof(tagGGIPOLYGON), kSeqPool));
    if (polygons == nullptr) {
        Map_SeqMEM_Rewind(kSeqPool);
        return 0;
    }
    const bool gl = OpenGL();
    const int32_t level = ScaleLevel();
    tagGGIATTR attr;
    area_BaseAttr(attr);
    for (int32_t g = 0; entry->pstPri != nullptr && g < entry->nPriCount; ++g) {
        const tagGCOLLECTPRI &group = entry->pstPri[g];
        for (int32_t s = 0; group.pstSec != nullptr && s < group.nSecCount; ++s) {
            const tagGCOLLECTSEC &sub = group.pstSec[s];
            int32_t n = 0;
            bool twoPointGL = false;
            tagGRGBA fill = {0, 0, 0, 255};
            for (int32_t k = 0; sub.pusIndex != nullptr && k < sub.nCount; ++k) {
                const int32_t index = sub.pusIndex[k];
                if (index >= itemCount) {
                    continue;
                }
                const tagGAREAITEM &item = tile->pstItems[index];
                if (n == 0) {
                    fill = area_Colour(item.u8Style & ~GMAPAREA_TWO_POINT, 0);
                }
                tagGGIPOLYGON &p = polygons[n++];
                std::memset(&p, 0, sizeof(p));
                p.pstPoints = item.pstPoints;
                p.nPointCount = item.nPointCount;
                if (gl && item.ps16Triangles != nullptr) {
                    p.pusTriangles = reinterpret_cast<uint16_t *>(item.ps16Triangles);
                    p.nTriangleCount = static_cast<int16_t>(std::min<int32_t>(item.u16TriCount, INT16_MAX));
                }
                if (g_pstViewDraw != nullptr) {
                    g_pstViewDraw->lAreaVertices += item.nPointCount;
                }
                if ((item.u8Style & GMAPAREA_TWO_POINT) != 0 && item.nPointCount >= 2 && item.pstPoints != nullptr) {
                    auto *copy = static_cast<tagGPOINT *>(
                        Map_SeqMEM_Malloc(item.nPointCount * static_cast<int32_t>(sizeof(tagGPOINT)), kSeqPool));
                    if (copy == nullptr) {
                        --n;
                        continue;
                    }
                    std::memcpy(copy, item.pstPoints, static_cast<size_t>(item.nPointCount) * sizeof(tagGPOINT));
                    copy[1] = area_SecondPoint(mapObj, *tile, copy[0]);
                    p.pstPoints = copy;
                    twoPointGL = twoPointGL || gl;
                }
            }
            if (n == 0) {
                continue;
            }
            attr.stPolygon.stFillColor = fill;
            if (twoPointGL) {
                area_SetEdge(attr, fill, kEdgeOutline);
            } else if (level <= kEdgeLevelMax && (!gl || level <= kGLEdgeLevelMax)) {
                area_SetEdge(attr, fill, kEdgeSeam);
            } else {
                area_NoEdge(attr);
            }
            GGI_DrawPolygons(&attr, polygons, n);
        }
    }
    Map_SeqMEM_Rewind(kSeqPool);
    return 0;
}

int32_t MAPAREA_DrawBlockAreaTile(void *tiles, int32_t count)
{
    const tagGCOLLECTSORT *collect = area_Collect();
    const auto *list = static_cast<const tagGBLOCKGROUP *>(tiles);
    // Software drawing has no raised buildings: the raised blocks lie flat too.
    if (collect == nullptr || collect->pstBlocks2 == nullptr || (!OpenGL() && collect->pstBlocks1 == nullptr) ||
        list == nullptr || count <= 0) {
        return 0;
    }
    const tagGPOINT origin = g_pstViewData != nullptr
                                 ? tagGPOINT{g_pstViewData->stFrame.stObjInfo.nCenterX,
                                             g_pstViewData->stFrame.stObjInfo.nCenterY, 0}
                                 : tagGPOINT{0, 0, 0};
    for (int32_t t = 0; t < count; ++t) {
        area_SetTileAttr(1, 0, origin.x, origin.y);
        MAPAREA_DrawBlockArea(&list[t], list[t].nObjCount, t);
    }
    area_TileAttrOff();
    return 0;
}

int32_t MAPAREA_DrawBlockArea(const tagGBLOCKGROUP *tile, int32_t count, int32_t tileIndex)
{
    const tagGCOLLECTSORT *collect = area_Collect();
    if (collect == nullptr || tile == nullptr || tile->pstObj == nullptr || count <= 0) {
        return 0;
    }
    const tagGCOLLECTION *flat = TileCollection(collect->pstBlocks2, tileIndex);
    if (flat != nullptr) {
        MAPAREA_DrawBlockArea_Sub(tile, flat, tileIndex);
    }
    if (!OpenGL()) {
        const tagGCOLLECTION *raised = TileCollection(collect->pstBlocks1, tileIndex);
        if (raised != nullptr) {
            MAPAREA_DrawBlockArea_Sub(tile, raised, tileIndex);
        }
    }
    return 0;
}

int32_t MAPAREA_DrawBlockArea_Sub(const tagGBLOCKGROUP *tile, const tagGCOLLECTION *entry, int32_t)
{
    if (tile == nullptr || tile->pstObj == nullptr || entry == nullptr) {
        return 0;
    }
    const int32_t named = CollectionCount(*entry);
    if (named <= 0) {
        return 0;
    }
    if (!area_PoolFor(named * static_cast<int32_t>(sizeof(tagGGIPOLYGON)) + 64)) {
        return 0;
    }
    auto *polygons = static_cast<tagGGIPOLYGON *>(Map_SeqMEM_Malloc(named * sizeof(tagGGIPOLYGON), kSeqPool));
    if (polygons == nullptr) {
        Map_SeqMEM_Rewind(kSeqPool);
        return 0;
    }
    const bool gl = OpenGL();
    const tagGRGBA shadow = area_Colour(GMAPAREA_BLOCK_SHADOW, 0);
    const int32_t shiftX = MAPPALETTE_GetLineWidth(GMAPAREA_BLOCK_SHADOW, 0);
    const int32_t shiftY = MAPPALETTE_GetLineWidth(GMAPAREA_BLOCK_SHADOW, 1);
    tagGGIATTR attr;
    area_BaseAttr(attr);
    // One call per run of blocks of one type inside a subgroup (a subgroup
    // normally holds one type; the colour follows the type).
    auto draw = [&](int32_t type, int32_t n) {
        if (!gl && area_HasShadow(type)) {
            tagGGIATTR under = attr;
            under.stPolygon.stFillColor = shadow;
            under.stPolygon.nShiftX = shiftX;
            under.stPolygon.nShiftY = shiftY;
            area_NoEdge(under);
            GGI_DrawPolygons(&under, polygons, n);
        }
        attr.stPolygon.stFillColor = area_Colour(GMAPAREA_BLOCK_BASE + type, 0);
        if (area_IsBuilding(type)) {
            area_SetEdge(attr, area_Colour(GMAPAREA_BLOCK_BASE + type, 1), kEdgeOutline);
        } else {
            area_NoEdge(attr);
        }
        GGI_DrawPolygons(&attr, polygons, n);
    };
    for (int32_t g = 0; entry->pstPri != nullptr && g < entry->nPriCount; ++g) {
        const tagGCOLLECTPRI &group = entry->pstPri[g];
        for (int32_t s = 0; group.pstSec != nullptr && s < group.nSecCount; ++s) {
            const tagGCOLLECTSEC &sub = group.pstSec[s];
            int32_t n = 0;
            int32_t type = -1;
            for (int32_t k = 0; sub.pusIndex != nullptr && k < sub.nCount; ++k) {
                const int32_t index = sub.pusIndex[k];
                if (index >= tile->nObjCount) {
                    continue;
                }
                const tagGBLOCKOBJ &b = tile->pstObj[index];
                if (n > 0 && b.ucKind != type) {
                    draw(type, n);
                    n = 0;
                }
                type = b.ucKind;
                tagGGIPOLYGON &p = polygons[n++];
                std::memset(&p, 0, sizeof(p));
                p.pstPoints = b.pstPoints;
                p.nPointCount = static_cast<int32_t>(std::min<uint32_t>(b.nPointCount, INT32_MAX));
                if (gl && b.pusTriangles != nullptr) {
                    p.pusTriangles = b.pusTriangles;
                    p.nTriangleCount = static_cast<int16_t>(std::clamp<int32_t>(b.nTriCount, 0, INT16_MAX));
                }
                if (g_pstViewDraw != nullptr) {
                    g_pstViewDraw->lBlockVertices += p.nPointCount;
                }
            }
            if (n > 0) {
                draw(type, n);
            }
        }
    }
    Map_SeqMEM_Rewind(kSeqPool);
    return 0;
}
