/*
 * Real-city map (MAPRCT_*, maprct.h): the per-frame object lists of the map
 * scene, the scene drawing and the guide route on the scene.
 *
 * Reads the per-view data (g_pstViewData), the public state's OpenGL flag,
 * the map parameter slots, the palette and the configuration; draws through
 * the graphics interface and the map elements' sky box, car and cursor
 * models. The map scene of this system never reports real-city objects.
 */
#include "Engine/map/view/maprct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapele.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

tagGREALCITY *g_pstRealCity = nullptr;

using namespace navi::mapview;

namespace {

tagGREALCITY s_stRealCity;

// Answer of the map scene when it has real-city data under which the 2D
// layers are drawn.
constexpr int32_t kRealCityWithBase = 2;
// Map parameter slots: 1 blinking off (0 blinks), 2 special class B, 3 main way only, 4 car shown.
constexpr int32_t kSlotNoBlink = 1;
constexpr int32_t kSlotSpecial = 2;
constexpr int32_t kSlotMainOnly = 3;
constexpr int32_t kSlotShowCar = 4;
constexpr int32_t kWords = 3;         // words of a path point
constexpr int32_t kDashFromLevel = 11;
constexpr int32_t kAliasedDash = 2;
constexpr int32_t kMinAliasedWidth = 6;
constexpr float kDim = 0.6f;
// Palette slots of an entry.
constexpr int32_t kFill = 0;
constexpr int32_t kBorder = 1;

bool rct_GL() { return Param(G_MAP_ROAD_OPAQUE) != 0; }

bool rct_FloatPoints() { return Param(G_MAP_ANTIALIAS) == 1 && !rct_GL(); }

tagGBITMAP *rct_Target() { return g_pstViewData != nullptr ? g_pstViewData->pstFrameBuffer : nullptr; }

void rct_RealCityAttr(void *mapObj, bool on)
{
    tagGMAPOBJATTR a = g_stCurMapObjattr;
    a.nMode = on ? 1 : 0;
    a.bTile = 0;
    if (on) {
        tagGMAPOBJINFO info;
        std::memset(&info, 0, sizeof(info));
        MEK_GRA_GetMapObjInfo(mapObj, &info);
        GGI_SetRealCityObjectAttr(&a, info.nCenterX, info.nCenterY);
    } else {
        GGI_SetMapObjectAttr(&a);
    }
}

void rct_DrawKind(int32_t kind)
{
    tagGREALCITY &r = *g_pstRealCity;
    const auto *items = static_cast<const tagGGIREALCITY *>(r.apList[kind]);
    for (int32_t i = 0; items != nullptr && i < r.alCount[kind]; ++i) {
        GGI_DrawRealCity(kind, &items[i]);
    }
}

bool rct_SamePoint(const int32_t *a, const int32_t *b, bool floats)
{
    if (floats) {
        float fa[kWords], fb[kWords];
        std::memcpy(fa, a, sizeof(fa));
        std::memcpy(fb, b, sizeof(fb));
        return fa[0] == fb[0] && fa[1] == fb[1] && fa[2] == fb[2];
    }
    for (int32_t k = 0; k < kWords; ++k) {
        if (std::llabs(static_cast<int64_t>(a[k]) - b[k]) > 1) {
            return false;
        }
    }
    return true;
}

const int32_t *rct_Point(const tagGRCTSEGMENT &s, int32_t i)
{
    return static_cast<const int32_t *>(s.pPoints) + i * kWords;
}

bool rct_Usable(const tagGRCTSEGMENT &s) { return s.pPoints != nullptr && s.lPointCount > 0; }

tagGRGBA rct_Dimmed(tagGRGBA c)
{
    c.r = static_cast<uint8_t>(static_cast<float>(c.r) * kDim);
    c.g = static_cast<uint8_t>(static_cast<float>(c.g) * kDim);
    c.b = static_cast<uint8_t>(static_cast<float>(c.b) * kDim);
    return c;
}

void rct_DrawLines(tagGGIATTR &attr, const tagGRCTPOLYLINE *lines, int32_t count)
{
    std::vector<tagGGIPOLYLINE> out;
    std::vector<std::vector<tagGPOINT>> points(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        std::vector<tagGPOINT> &p = points[static_cast<size_t>(i)];
        for (int32_t j = 0; j < lines[i].lPointCount; ++j) {
            const int32_t *w = lines[i].plPoints + j * kWords;
            p.push_back({w[0], w[1], w[2]});
        }
        if (p.size() >= 2) {
            out.push_back({p.data(), static_cast<int32_t>(p.size()), 0});
        }
    }
    if (!out.empty()) {
        GGI_DrawPolylines(&attr, out.data(), static_cast<int32_t>(out.size()));
    }
}

}  // namespace

/* ---- Life cycle and data --------------------------------------------------------------- */

int32_t MAPRCT_Create(void)
{
    std::memset(&s_stRealCity, 0, sizeof(s_stRealCity));
    g_pstRealCity = &s_stRealCity;
    return 1;
}

void MAPRCT_Destroy(void)
{
    if (g_pstRealCity != nullptr) {
        Gfree(g_pstRealCity->plIndex);
        Gfree(g_pstRealCity->plPointBuf);
        Gfree(g_pstRealCity->pstLines);
        Gfree(g_pstRealCity->plJoined);
        std::memset(g_pstRealCity, 0, sizeof(*g_pstRealCity));
    }
    g_pstRealCity = nullptr;
}

void MAPRCT_InitValue(void)
{
    if (g_pstRealCity == nullptr) {
        return;
    }
    for (int32_t k = 0; k < GMAPRCT_KINDS; ++k) {
        g_pstRealCity->alCount[k] = 0;
        g_pstRealCity->apList[k] = nullptr;
    }
    g_pstRealCity->lReuseCount = 0;
    g_pstRealCity->pReuse = nullptr;
    g_pstRealCity->pstPath = nullptr;
}

int32_t MAPRCT_IsRealCityMap(void)
{
    if (g_pstRealCity == nullptr) {
        return 0;
    }
    for (int32_t k = 0; k < GMAPRCT_KINDS; ++k) {
        if (g_pstRealCity->alCount[k] > 0 && g_pstRealCity->apList[k] != nullptr) {
            return 1;
        }
    }
    return 0;
}

int32_t MAPRCT_SetRCTReuse(void)
{
    // A count without a list hands over nothing.
    void *textures = nullptr;
    int32_t textureCount = MEK_MAP_GetRCTReuseTexture(&textures);
    textureCount = textures != nullptr && textureCount > 0 ? textureCount : 0;
    GGI_SetRCTReuseTex(textureCount > 0 ? static_cast<const uint32_t *>(textures) : nullptr, textureCount);
    void *models = nullptr;
    int32_t modelCount = MEK_MAP_GetRCTReuseModel(&models);
    modelCount = models != nullptr && modelCount > 0 ? modelCount : 0;
    GGI_SetRCTReuseModel(modelCount > 0 ? static_cast<const tagGGIRCTREUSEMODEL *>(models) : nullptr, modelCount);
    return 0;
}

int32_t MAPRCT_GetRealCityMapData(void *mapObj)
{
    MAPRCT_InitValue();
    if (g_pstRealCity == nullptr || mapObj == nullptr || !rct_GL()) {
        return 3;
    }
    tagGREALCITY &r = *g_pstRealCity;
    for (int32_t k = 0; k < GMAPRCT_KINDS; ++k) {
        void *list = nullptr;
        const int32_t n = MEK_MAP_GetRealCityObject(mapObj, k, &list);
        r.alCount[k] = n > 0 && list != nullptr ? n : 0;
        r.apList[k] = r.alCount[k] > 0 ? list : nullptr;
    }
    if (MAPRCT_IsRealCityMap() == 0) {
        MAPRCT_InitValue();
        return 3;
    }
    void *reuse = nullptr;
    const int32_t reuseCount = MEK_MAP_GetRCTReuseObjInfo(mapObj, &reuse);
    r.lReuseCount = reuseCount > 0 && reuse != nullptr ? reuseCount : 0;
    r.pReuse = r.lReuseCount > 0 ? reuse : nullptr;
    if (g_pstViewData != nullptr && g_pstViewData->lRouteCount > 0) {
        void *path = nullptr;
        if (MEK_GUIDE_Get3DPathObject(mapObj, nullptr, &path) == 0) {
            r.pstPath = static_cast<tagGRCTPATH *>(path);
        }
    }
    return 0;
}

/* ---- The scene --------------------------------------------------------------------------- */

int32_t MAPRCT_DrawRealCityMap(void *mapObj)
{
    if (!rct_GL() || MAPRCT_IsRealCityMap() == 0) {
        return -1;
    }
    tagGREALCITY &r = *g_pstRealCity;
    MAPVIEW_SetViewPort(mapObj);
    GGI_SetRealCityObjectAttr(&g_stCurMapObjattr, g_stCurMapObjattr.nCenterX, g_stCurMapObjattr.nCenterY);
    MAPELE_DrawSkyBox();
    if (MEK_MAP_IsRealCityExist() == kRealCityWithBase && g_pstViewData != nullptr) {
        const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
        MAPAREA_DrawAreaTile(mapObj, f.pAreas, f.lAreaCount);
        MAPROAD_DrawRiverTile(f.pLines, f.lLineCount);
        MAPAREA_DrawBlockAreaTile(f.pBlocks, f.lBlockCount);
        MAPROAD_DrawRoadTile(mapObj, f.pLines, f.lLineCount);
        if (g_pstViewData->lRouteCount > 0) {
            MAPROUTE_DrawRoute(mapObj, const_cast<uint8_t *>(f.aucRoutePath), g_pstViewData->lRouteCount, 1);
        }
        if (f.lBlockCount > 0) {
            MAPBLDG_DrawBuildingTile(mapObj, f.pBlocks, f.lBlockCount);
            MAPBLDG_DrawModelsTile(mapObj, f.pBlocks, f.lBlockCount);
        }
    }
    rct_RealCityAttr(mapObj, true);
    rct_DrawKind(0);
    rct_DrawKind(1);
    rct_RealCityAttr(mapObj, false);
    if (r.pstPath != nullptr) {
        MAPRCT_DrawRoute(mapObj, r.pstPath, 0);
    }
    if (MAPPARAM_GetVMMapParam(kSlotShowCar) == 1 && g_pstViewData != nullptr) {
        MAPELE_DrawCar_Model(mapObj, reinterpret_cast<const tagGMAPCARINFO *>(g_pstViewData->stFrame.aucCar), 1);
    }
    rct_RealCityAttr(mapObj, true);
    rct_DrawKind(2);
    rct_RealCityAttr(mapObj, false);
    if (r.lReuseCount > 0) {
        GGI_DrawRealCityReuseModel(static_cast<const tagGGIRCTREUSEOBJ *>(r.pReuse), r.lReuseCount);
    }
    MAPELE_DrawCursor_Model(mapObj);
    return 0;
}

/* ---- The route on the scene -------------------------------------------------------------- */

int32_t MAPRCT_GetRouteType(const tagGRCTSEGMENT *segment)
{
    if (segment == nullptr) {
        return GMAPRCT_CLASS_NONE;
    }
    const uint8_t flags = segment->aucFlag[1];
    if ((flags & GMAPRCT_SEG_MAIN) != 0) {
        return GMAPRCT_CLASS_MAIN;
    }
    if (MAPPARAM_GetVMMapParam(kSlotMainOnly) > 0) {
        return GMAPRCT_CLASS_NONE;
    }
    if ((flags & GMAPRCT_SEG_PASSED) != 0) {
        return GMAPRCT_CLASS_PASSED;
    }
    if ((flags & GMAPRCT_SEG_SPECIAL) != 0) {
        return MAPPARAM_GetVMMapParam(kSlotSpecial) > 0 ? GMAPRCT_CLASS_SPECIAL_B : GMAPRCT_CLASS_SPECIAL_A;
    }
    return GMAPRCT_CLASS_OTHER;
}

int32_t MAPRCT_JudgeBufferSize(int32_t needed)
{
    if (g_pstRealCity == nullptr || needed < 0) {
        return 0;
    }
    tagGREALCITY &r = *g_pstRealCity;
    int32_t entries = 0;
    if (r.plIndex != nullptr && r.lIndexEntries >= needed) {
        if (r.lIndexEntries == GMAPRCT_MIN_ENTRIES || needed > GMAPRCT_MIN_ENTRIES) {
            return 1;
        }
        entries = GMAPRCT_MIN_ENTRIES;
    } else {
        entries = std::max(needed, GMAPRCT_MIN_ENTRIES);
    }
    Gfree(r.plIndex);
    Gfree(r.plPointBuf);
    r.plIndex = static_cast<int32_t *>(Gmalloc(sizeof(int32_t) * static_cast<size_t>(entries)));
    r.plPointBuf = static_cast<int32_t *>(Gmalloc(sizeof(int32_t) * kWords * static_cast<size_t>(entries)));
    if (r.plIndex == nullptr || r.plPointBuf == nullptr) {
        Gfree(r.plIndex);
        Gfree(r.plPointBuf);
        r.plIndex = nullptr;
        r.plPointBuf = nullptr;
        r.lIndexEntries = 0;
        return 0;
    }
    r.lIndexEntries = entries;
    return 1;
}

int32_t MAPRCT_ClassifyRoute(const tagGRCTPATH *path, tagGRCTCLASSES *classes)
{
    if (classes == nullptr) {
        return 0;
    }
    std::memset(classes, 0, sizeof(*classes));
    if (path == nullptr || path->pstSegments == nullptr || path->lSegmentCount <= 0) {
        return 1;
    }
    if (MAPRCT_JudgeBufferSize(path->lSegmentCount) == 0) {
        return 0;
    }
    tagGREALCITY &r = *g_pstRealCity;
    std::memset(r.plIndex, 0, sizeof(int32_t) * static_cast<size_t>(r.lIndexEntries));
    int32_t counts[GMAPRCT_CLASSES] = {};
    for (int32_t i = 0; i < path->lSegmentCount; ++i) {
        const int32_t c = MAPRCT_GetRouteType(&path->pstSegments[i]);
        if (c >= 0) {
            ++counts[c];
        }
    }
    int32_t start = 0;
    for (int32_t c = 0; c < GMAPRCT_CLASSES; ++c) {
        classes->aplIndex[c] = r.plIndex + start;
        start += counts[c];
    }
    for (int32_t i = 0; i < path->lSegmentCount; ++i) {
        const int32_t c = MAPRCT_GetRouteType(&path->pstSegments[i]);
        if (c >= 0) {
            classes->aplIndex[c][classes->alCount[c]++] = i;
        }
    }
    return 1;
}

tagGRCTPOLYLINE *MAPRCT_GetRoutePnt(const tagGRCTPATH *path, const tagGRCTCLASSES *classes, int32_t routeClass,
                                    int32_t *count)
{
    if (count != nullptr) {
        *count = 0;
    }
    if (g_pstRealCity == nullptr || path == nullptr || classes == nullptr || count == nullptr || routeClass < 0 ||
        routeClass >= GMAPRCT_CLASSES || classes->alCount[routeClass] <= 0 || path->pstSegments == nullptr) {
        return nullptr;
    }
    tagGREALCITY &r = *g_pstRealCity;
    const bool floats = rct_FloatPoints();
    const int32_t n = classes->alCount[routeClass];
    const int32_t *index = classes->aplIndex[routeClass];
    const auto valid = [&](int32_t k) {
        return k >= 0 && k < path->lSegmentCount && rct_Usable(path->pstSegments[k]);
    };
    // First pass: sizes of the polylines and of their points.
    int64_t words = 0;
    int32_t lines = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = index[i];
        if (!valid(k)) {
            continue;
        }
        const tagGRCTSEGMENT &s = path->pstSegments[k];
        const bool joins = i > 0 && valid(index[i - 1]) && index[i - 1] + 1 == k &&
                           rct_SamePoint(rct_Point(path->pstSegments[index[i - 1]],
                                                   path->pstSegments[index[i - 1]].lPointCount - 1),
                                         rct_Point(s, 0), floats);
        words += static_cast<int64_t>(s.lPointCount) * kWords;
        lines += joins ? 0 : 1;
    }
    if (lines == 0 || words > INT32_MAX / 4) {
        return nullptr;
    }
    if (r.lLineEntries < lines) {
        Gfree(r.pstLines);
        r.pstLines = static_cast<tagGRCTPOLYLINE *>(Gmalloc(sizeof(tagGRCTPOLYLINE) * static_cast<size_t>(lines)));
        r.lLineEntries = r.pstLines != nullptr ? lines : 0;
    }
    if (r.lJoinedWords < words) {
        Gfree(r.plJoined);
        r.plJoined = static_cast<int32_t *>(Gmalloc(sizeof(int32_t) * static_cast<size_t>(words)));
        r.lJoinedWords = r.plJoined != nullptr ? static_cast<int32_t>(words) : 0;
    }
    if (r.pstLines == nullptr || r.plJoined == nullptr) {
        return nullptr;
    }
    // Second pass: a joined segment drops its first point (the joint).
    int32_t line = -1;
    int32_t *at = r.plJoined;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = index[i];
        if (!valid(k)) {
            continue;
        }
        const tagGRCTSEGMENT &s = path->pstSegments[k];
        const bool joins = line >= 0 && i > 0 && valid(index[i - 1]) && index[i - 1] + 1 == k &&
                           rct_SamePoint(rct_Point(path->pstSegments[index[i - 1]],
                                                   path->pstSegments[index[i - 1]].lPointCount - 1),
                                         rct_Point(s, 0), floats);
        int32_t first = 0;
        if (joins) {
            first = 1;
        } else {
            ++line;
            r.pstLines[line] = {0, at};
        }
        const int32_t copy = s.lPointCount - first;
        std::memcpy(at, rct_Point(s, first), sizeof(int32_t) * kWords * static_cast<size_t>(copy));
        at += copy * kWords;
        r.pstLines[line].lPointCount += copy;
    }
    *count = line + 1;
    return r.pstLines;
}

int32_t MAPRCT_DrawRoute(void *mapObj, tagGRCTPATH *path, int32_t flag)
{
    (void)mapObj;   // the scene's attribute record is in force
    (void)flag;
    if (g_pstRealCity == nullptr || path == nullptr || path->lSegmentCount <= 0) {
        return -1;
    }
    tagGRCTCLASSES classes;
    if (MAPRCT_ClassifyRoute(path, &classes) == 0) {
        return 2;
    }
    tagGREALCITY &r = *g_pstRealCity;
    const int32_t lineEntry = path->lRule >= 0 ? GMAPRCT_ENTRY_RULE_BASE + path->lRule : GMAPRCT_ENTRY_LINE;
    tagGRGBA line = PaletteColour(lineEntry, kFill);
    const tagGRGBA border = PaletteColour(lineEntry, kBorder);
    const tagGRGBA passed = PaletteColour(GMAPRCT_ENTRY_PASSED, kFill);
    const tagGRGBA passedBorder = PaletteColour(GMAPRCT_ENTRY_PASSED, kBorder);
    if (MAPPARAM_GetVMMapParam(kSlotNoBlink) == 0 && Param(G_GUIDE_ROUTE_HIGHLIGHT) == 1 &&
        Param(G_ROUTE_RULE) == path->lRule) {
        if ((r.lBlink++ & 1) != 0) {
            line = rct_Dimmed(line);
        }
    }
    (void)Param(G_GUIDE_ROUTE_STYLE);
    tagGPICKEY key = {GMAPRCT_TEX_LINE, 0};
    tagGBITMAP *texture = GGI_GetBitmap(&key);
    const int32_t level = ScaleLevel();
    const bool dashed = level >= kDashFromLevel && level <= 14 && CFG_Is4Conti() != 1;
    const bool aaDash = MAPPUB_IsUseAntialiasDash() == 1;
    for (int32_t c = 0; c < GMAPRCT_CLASSES; ++c) {
        int32_t count = 0;
        const tagGRCTPOLYLINE *lines = MAPRCT_GetRoutePnt(path, &classes, c, &count);
        if (lines == nullptr || count <= 0) {
            continue;
        }
        const bool isPassed = c == GMAPRCT_CLASS_PASSED;
        tagGGIATTR attr{};
        attr.eDrawMode = GGI_DRAW_REALCITY;
        attr.pstTarget = rct_Target();
        tagGGILINEATTR &l = attr.stLine;
        l.pstTexture = texture;
        // Border passes.
        l.bBorder = 1;
        l.stBorderColor = isPassed ? passedBorder : border;
        l.nWidth = MAPPALETTE_GetLineWidth(GMAPRCT_ENTRY_LINE, 1);
        rct_DrawLines(attr, lines, count);
        l.nWidth = MAPPALETTE_GetLineWidth(GMAPRCT_ENTRY_BORDER, 1);
        rct_DrawLines(attr, lines, count);
        // The line.
        l.bBorder = 0;
        l.stColor = isPassed ? passed : line;
        l.nWidth = MAPPALETTE_GetLineWidth(GMAPRCT_ENTRY_LINE, 0);
        rct_DrawLines(attr, lines, count);
        if (dashed) {
            const int32_t dashEntry = isPassed ? GMAPRCT_ENTRY_BORDER : GMAPRCT_ENTRY_DASH;
            int32_t pattern[2] = {MAPPALETTE_GetLineWidth(dashEntry, 2), MAPPALETTE_GetLineWidth(dashEntry, 3)};
            if (pattern[0] == 0 && pattern[1] == 0) {
                pattern[0] = 20;
                pattern[1] = 10;
            }
            l.pnDash = pattern;
            l.nDashCount = 2;
            if (aaDash) {
                l.eLineStyle = GGI_LINE_DASH;
            } else {
                l.eLineStyle = kAliasedDash;
                l.nWidth = std::max(l.nWidth - 4, kMinAliasedWidth);
            }
            rct_DrawLines(attr, lines, count);
        }
    }
    return 0;
}
