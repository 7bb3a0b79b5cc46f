/*
 * Building drawer: raised block buildings, colour buildings and models (MAPBLDG_*).
 * See maparea.h.
 */
#include <algorithm>
#include <cstring>

#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/maparea.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

tagGMAPBLDGSTATE g_stBldg = {1.0f};

using namespace navi::mapview;

namespace {

constexpr int32_t kSeqPool = 0;
// A low annex stands at most this high, at this share of the raise rate.
constexpr int32_t kLowHeight = 2;
constexpr float kLowRateShare = 0.5f;
// Wall textures repeat along the walls.
constexpr uint32_t kTexRepeat = 1;

struct TextureRow {
    int32_t type;
    int32_t wall;
    int32_t roof;
    bool byVariant;
};
constexpr TextureRow kTextures[] = {
    {26, 0x2A050001, 0x2A0A0001, false}, {27, 0x2A010001, 0x2A0A0003, true},  {28, 0x2A020001, 0x2A0A0005, true},
    {29, 0x2A040001, 0x2A0A0007, false}, {30, 0x2A070001, 0x2A0A0009, false}, {31, 0x2A090001, 0x2A0A000B, false},
    {32, 0x2A060001, 0x2A0A000D, false}, {33, 0x2A030001, 0x2A0A000F, false},
};
constexpr TextureRow kOtherTexture = {0, 0x2A020001, 0x2A0A0005, false};

const tagGCOLLECTSORT *bldg_Collect()
{
    return g_pstViewData != nullptr ? reinterpret_cast<const tagGCOLLECTSORT *>(g_pstViewData->stFrame.apCollect)
                                    : nullptr;
}

const tagGCOLLECTION *bldg_Raised(int32_t tileIndex)
{
    const tagGCOLLECTSORT *collect = bldg_Collect();
    return TileCollection(collect != nullptr ? collect->pstBlocks1 : nullptr, tileIndex);
}

tagGRGBA bldg_Colour(int32_t entry) { return Opaque(PaletteColour(entry, 0)); }

tagGPOINT bldg_Origin()
{
    if (g_pstViewData == nullptr) {
        return {0, 0, 0};
    }
    return {g_pstViewData->stFrame.stObjInfo.nCenterX, g_pstViewData->stFrame.stObjInfo.nCenterY, 0};
}

void bldg_BaseAttr(tagGGIATTR &attr, const tagGBLOCKGROUP &tile)
{
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = MAPPUB_GetBuffer();
    attr.eDrawMode = GGI_DRAW_3D;
    if (g_pstViewData != nullptr) {
        attr.stClipRect = g_pstViewData->stFrame.stObjInfo.stScreenRect;
    }
    // The tile's key for the graphics layer's building caches.
    uint8_t *key = attr.aucTileKey;
    key[0] = tile.stId.u8LayerID;
    key[1] = tile.stId.u8Rev;
    std::memcpy(key + 2, &tile.stId.u16AdareaID, sizeof(uint16_t));
    std::memcpy(key + 4, &tile.stId.unMeshID, sizeof(uint32_t));
    std::memcpy(key + 8, &tile.stId.unObjectID, sizeof(uint32_t));
    attr.sTileBlockCount = static_cast<int16_t>(std::clamp<int32_t>(tile.nObjCount, 0, INT16_MAX));
}

// One raise record of a block (index inside its tile).
tagGGIRAISEOBJ bldg_Record(const tagGBLOCKOBJ &b, int32_t index)
{
    tagGGIRAISEOBJ r;
    std::memset(&r, 0, sizeof(r));
    r.pstPoints = b.pstPoints;
    r.nPointCount = static_cast<int32_t>(std::min<uint32_t>(b.nPointCount, INT32_MAX));
    r.nX1 = b.nScrLeft;
    r.nY1 = b.nScrTop;
    r.nX2 = b.nScrRight;
    r.nY2 = b.nScrBottom;
    r.pusTriangles = b.pusTriangles;
    r.nTriangleCount = b.pusTriangles != nullptr ? std::max(b.nTriCount, 0) : 0;
    r.nIndex = index;
    r.nFloors = b.nHeight;
    r.fRaiseRate = g_stBldg.fRaiseRate;
    if (b.bNear != 0) {
        r.nFloors = std::min(b.nHeight, kLowHeight);
        r.fRaiseRate = g_stBldg.fRaiseRate * kLowRateShare;
    }
    return r;
}

// Raise records of n blocks from pool 0 (grown when it is smaller), or null.
tagGGIRAISEOBJ *bldg_Records(int32_t n)
{
    const int32_t bytes = n * static_cast<int32_t>(sizeof(tagGGIRAISEOBJ)) + 64;
    if (Map_SeqMEM_Capacity(kSeqPool) < bytes) {
        Map_SeqMEM_DeInitialize(kSeqPool);
        if (Map_SeqMEM_Initialize(bytes, kSeqPool) != 0) {
            Map_SeqMEM_Initialize(GMAP_SEQPOOL0_BYTES, kSeqPool);
            return nullptr;
        }
    }
    return static_cast<tagGGIRAISEOBJ *>(Map_SeqMEM_Malloc(n * static_cast<int32_t>(sizeof(tagGGIRAISEOBJ)), kSeqPool));
}

// The raised-block entry of a tile and room for its records; false (the
// pool rewound) when there is nothing to draw.
bool bldg_Prepare(const tagGBLOCKGROUP *tile, int32_t count, int32_t tileIndex, const tagGCOLLECTION **entry,
                  tagGGIRAISEOBJ **records)
{
    *entry = bldg_Raised(tileIndex);
    if (*entry == nullptr || tile == nullptr || tile->pstObj == nullptr || count <= 0) {
        return false;
    }
    const int32_t named = CollectionCount(**entry);
    if (named <= 0) {
        return false;
    }
    *records = bldg_Records(named);
    if (*records == nullptr) {
        Map_SeqMEM_Rewind(kSeqPool);
        return false;
    }
    return true;
}

// Runs the tile loop of the building drawers: the level the tiles were built
// for (second byte of the first tile's id, 1..15) stands for the frame's
// level during the call; each tile is handed over with its origin.
template <typename DrawTile>
void bldg_Tiles(void *tiles, int32_t count, DrawTile drawTile)
{
    const auto *list = static_cast<const tagGBLOCKGROUP *>(tiles);
    if (list == nullptr || count <= 0 || g_pstViewData == nullptr) {
        return;
    }
    const int32_t savedLevel = g_pstViewData->lScaleLevel;
    const tagGMAPOBJATTR savedAttr = g_stCurMapObjattr;
    int32_t level = savedLevel;
    const int32_t built = list[0].stId.u8Rev;
    if (built >= 1 && built <= GMAP_LEVEL_COUNT) {
        level = built - 1;
        g_pstViewData->lScaleLevel = level;
    }
    const tagGPOINT origin = bldg_Origin();
    for (int32_t t = 0; t < count; ++t) {
        g_stCurMapObjattr.bTile = 1;
        g_stCurMapObjattr.nMode = 1;
        g_stCurMapObjattr.nTileOriginX = origin.x;
        g_stCurMapObjattr.nTileOriginY = origin.y;
        g_stCurMapObjattr.fLevelLengthFactor = MAPCTRL_GetLevelLength(level);
        g_stCurMapObjattr.nScaleLevel = level;
        GGI_SetMapObjectAttr(&g_stCurMapObjattr);
        drawTile(list[t], t);
    }
    g_pstViewData->lScaleLevel = savedLevel;
    g_stCurMapObjattr = savedAttr;
    g_stCurMapObjattr.bTile = 0;
    g_stCurMapObjattr.nMode = 0;
    GGI_SetMapObjectAttr(&g_stCurMapObjattr);
}

}  // namespace

void MAPBLDG_GetTextureIds(int32_t blockType, int32_t variant, int32_t night, int32_t *wall, int32_t *roof)
{
    const TextureRow *row = &kOtherTexture;
    for (const TextureRow &r : kTextures) {
        if (r.type == blockType) {
            row = &r;
        }
    }
    const int32_t nightStep = night != 0 ? 1 : 0;
    if (wall != nullptr) {
        *wall = row->wall + (row->byVariant ? 2 * variant : 0) + nightStep;
    }
    if (roof != nullptr) {
        *roof = row->roof + nightStep;
    }
}

int32_t MAPBLDG_Create(void)
{
    g_stBldg.fRaiseRate = 1.0f;
    return 1;
}

void MAPBLDG_Destroy(void) { g_stBldg.fRaiseRate = 1.0f; }

int32_t MAPBLDG_SetBuildingRaiseInfo(int32_t step, int32_t rate, int32_t extra)
{
    if (step == 0) {
        GGI_NotifyEnvChange(GGI_ENV_RAISERATE, extra, 0, 0, 0, 0);
    }
    std::memcpy(&g_stBldg.fRaiseRate, &rate, sizeof(float));
    return 0;
}

int32_t MAPBLDG_GetBuildingRaiseRate(int32_t *rate)
{
    if (rate != nullptr) {
        std::memcpy(rate, &g_stBldg.fRaiseRate, sizeof(float));
    }
    return 0;
}

int32_t MAPBLDG_DrawBuildingTile(void *mapObj, void *tiles, int32_t count)
{
    const tagGCOLLECTSORT *collect = bldg_Collect();
    if (collect == nullptr || collect->pstBlocks1 == nullptr) {
        return 0;
    }
    bldg_Tiles(tiles, count, [mapObj](const tagGBLOCKGROUP &tile, int32_t t) {
        MAPBLDG_DrawBuilding(mapObj, &tile, tile.nObjCount, t);
    });
    return 0;
}

int32_t MAPBLDG_DrawBuilding(void *, const tagGBLOCKGROUP *tile, int32_t count, int32_t tileIndex)
{
    const tagGCOLLECTION *entry = nullptr;
    tagGGIRAISEOBJ *records = nullptr;
    if (!bldg_Prepare(tile, count, tileIndex, &entry, &records)) {
        return 0;
    }
    const int32_t night = g_pstViewData != nullptr && g_pstViewData->stFrame.lPaletteMode == 1 ? 1 : 0;
    tagGGIATTR attr;
    bldg_BaseAttr(attr, *tile);
    attr.stPolygon.stFillColor = bldg_Colour(GMAPBLDG_COLOUR);
    // One call per run of blocks with the same textures inside a subgroup
    // (a subgroup normally holds one block type).
    auto draw = [&](int32_t type, int32_t variant, int32_t n) {
        int32_t wall = 0;
        int32_t roof = 0;
        MAPBLDG_GetTextureIds(type, variant, night, &wall, &roof);
        attr.stPolygon.pstFillTexture = Picture(wall, kTexRepeat);
        attr.stPolygon.pstRoofTexture = Picture(roof, 0);
        GGI_DrawRaiseObjects(&attr, records, n);
        if (g_pstViewDraw != nullptr) {
            g_pstViewDraw->lRaisedDrawn += n;
        }
    };
    for (int32_t g = 0; entry->pstPri != nullptr && g < entry->nPriCount; ++g) {
        const tagGCOLLECTPRI &group = entry->pstPri[g];
        for (int32_t s = 0; group.pstSec != nullptr && s < group.nSecCount; ++s) {
            const tagGCOLLECTSEC &sub = group.pstSec[s];
            int32_t n = 0;
            int32_t type = -1;
            int32_t variant = -1;
            for (int32_t k = 0; sub.pusIndex != nullptr && k < sub.nCount; ++k) {
                const int32_t index = sub.pusIndex[k];
                if (index >= tile->nObjCount || index >= count) {
                    continue;
                }
                const tagGBLOCKOBJ &b = tile->pstObj[index];
                const int32_t v = static_cast<uint8_t>(b.cColor);
                if (n > 0 && (b.ucKind != type || v != variant)) {
                    draw(type, variant, n);
                    n = 0;
                }
                type = b.ucKind;
                variant = v;
                records[n++] = bldg_Record(b, index);
            }
            if (n > 0) {
                draw(type, variant, n);
            }
        }
    }
    Map_SeqMEM_Rewind(kSeqPool);
    return 0;
}

int32_t MAPBLDG_DrawBuilding_ColorTile(void *mapObj, void *tiles, int32_t count)
{
    const tagGCOLLECTSORT *collect = bldg_Collect();
    if (collect == nullptr || collect->pstBlocks1 == nullptr) {
        return 0;
    }
    bldg_Tiles(tiles, count, [mapObj](const tagGBLOCKGROUP &tile, int32_t t) {
        MAPBLDG_DrawBuilding_Color(mapObj, &tile, tile.nObjCount, t);
    });
    return 0;
}

int32_t MAPBLDG_DrawBuilding_Color(void *, const tagGBLOCKGROUP *tile, int32_t count, int32_t tileIndex)
{
    const tagGCOLLECTION *entry = nullptr;
    tagGGIRAISEOBJ *records = nullptr;
    if (!bldg_Prepare(tile, count, tileIndex, &entry, &records)) {
        return 0;
    }
    int32_t n = 0;
    for (int32_t g = 0; entry->pstPri != nullptr && g < entry->nPriCount; ++g) {
        const tagGCOLLECTPRI &group = entry->pstPri[g];
        for (int32_t s = 0; group.pstSec != nullptr && s < group.nSecCount; ++s) {
            const tagGCOLLECTSEC &sub = group.pstSec[s];
            for (int32_t k = 0; sub.pusIndex != nullptr && k < sub.nCount; ++k) {
                const int32_t index = sub.pusIndex[k];
                if (index < tile->nObjCount && index < count) {
                    records[n++] = bldg_Record(tile->pstObj[index], index);
                }
            }
        }
    }
    if (n > 0) {
        tagGGIATTR attr;
        bldg_BaseAttr(attr, *tile);
        attr.stPolygon.stFillColor = bldg_Colour(GMAPBLDG_COLOUR);
        attr.stPolygon.pstFillTexture = Picture(GMAPBLDG_SHADING_PIC, 0);
        attr.stPolygon.pstRoofTexture = nullptr;
        GGI_DrawRaiseObjects(&attr, records, n);
        if (g_pstViewDraw != nullptr) {
            g_pstViewDraw->lRaisedDrawn += n;
        }
    }
    Map_SeqMEM_Rewind(kSeqPool);
    return 0;
}

int32_t MAPBLDG_DrawModelsTile(void *mapObj, void *tiles, int32_t count)
{
    const auto *list = static_cast<const tagGBLOCKGROUP *>(tiles);
    if (list == nullptr || count <= 0) {
        return 0;
    }
    const tagGPOINT origin = bldg_Origin();
    for (int32_t t = 0; t < count; ++t) {
        g_stCurMapObjattr.bTile = 1;
        g_stCurMapObjattr.nMode = 1;
        g_stCurMapObjattr.nTileOriginX = origin.x;
        g_stCurMapObjattr.nTileOriginY = origin.y;
        GGI_SetMapObjectAttr(&g_stCurMapObjattr);
        MAPBLDG_DrawModels(mapObj, &list[t], list[t].nObjCount);
    }
    g_stCurMapObjattr.bTile = 0;
    g_stCurMapObjattr.nMode = 0;
    GGI_SetMapObjectAttr(&g_stCurMapObjattr);
    return 0;
}

/* The map scene's blocks carry no landmark models (its real-city models stay
 * idle), so a tile has none to draw. */
int32_t MAPBLDG_DrawModels(void *, const tagGBLOCKGROUP *tile, int32_t count)
{
    (void)tile;
    (void)count;
    return 0;
}
