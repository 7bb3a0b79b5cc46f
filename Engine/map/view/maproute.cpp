/*
 * Route line drawer (MAPROUTE_*): paints a guide route over the roads from
 * the route path object guidance made for the view (tagVMPATHOBJ, its line
 * records). The links are sorted into groups (ahead of the car or passed,
 * dashed-style links, journey-segment links), consecutive links are joined
 * into long polylines, and the groups are drawn in a border pass and a fill
 * pass in a fixed order with the palette's route colours and widths. In the
 * multi-route and different-route views the alternatives get their own
 * colours and the chosen route may blink.
 *
 * Called by the painter (mapview.cpp) and the real-city scene (maprct.cpp)
 * under the business layer's map lock. The index and polyline-entry buffers
 * come from the random-access map pool and stay between draws (g_stRoute);
 * joined points come from sequential pool 1 and reversed copies from pool 0,
 * both rewound at the end of each draw. Without buffers (the map view not
 * started, or an allocation failed) nothing is drawn.
 */
#include "Engine/map/view/maproute.h"

#include <cmath>
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/guide/jny.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapgud.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/maproute_mark.h"
#include "Engine/map/view/mapview.h"

using namespace navi::mapview;

namespace {

// Colour slots and width bytes of a palette entry.
constexpr int32_t kFill = 0;
constexpr int32_t kBorder = 1;
// Dash and gap when an entry's dash bytes are both 0.
constexpr int32_t kDefaultDash = 20;
constexpr int32_t kDefaultGap = 10;

// Map-view parameter slots read here.
constexpr int32_t kSlotNoBlink = 1;     // non-zero: the chosen route does not blink
constexpr int32_t kSlotSegmentA = 2;    // non-zero: segment links go to the A groups
constexpr int32_t kSlotNoPassed = 3;    // non-zero: the passed groups are not counted

// Scale levels at which dashed-style links are dashed.
constexpr int32_t kDashFirstLevel = 11;
constexpr int32_t kDashLastLevel = 14;

// The blinking route's dimmed colour: each byte times 0.6.
constexpr float kBlinkDim = 0.6f;
// Journey numbers of via points (1-5), looked up in the journey rows.
constexpr int32_t kFirstVia = 1;
constexpr int32_t kLastVia = 5;
// Picture texture flag: repeat wrap mode.
constexpr uint32_t kTexRepeat = 1;
// Bytes of one entry of the index buffer.
constexpr int32_t kIndexBytes = static_cast<int32_t>(sizeof(int32_t));

// Frees both buffers and clears their pointers and the capacity.
void freeBuffers()
{
    if (g_stRoute.plIndex != nullptr) {
        Map_RanMEM_Free(g_stRoute.plIndex);
    }
    if (g_stRoute.pstLines != nullptr) {
        Map_RanMEM_Free(g_stRoute.pstLines);
    }
    g_stRoute.plIndex = nullptr;
    g_stRoute.pstLines = nullptr;
    g_stRoute.lCapacity = 0;
}

bool buffersPresent() { return g_stRoute.plIndex != nullptr && g_stRoute.pstLines != nullptr; }

// Whether journey number n (1-5) names a special via point (its segment
// links are drawn as ordinary links). Read once per classification.
struct SpecialVias {
    bool known = false;
    bool special[kLastVia + 1] = {};
    bool of(int32_t number)
    {
        if (number < kFirstVia || number > kLastVia) {
            return false;
        }
        if (!known) {
            known = true;
            tagGPOI *rows = nullptr;
            if (JNY_GetJourneyPoint(&rows) == 0 && rows != nullptr) {
                for (int32_t n = kFirstVia; n <= kLastVia; ++n) {
                    special[n] = JNY_IsSpecialMidwayPoint(rows[n].lCategoryID) != 0;
                }
            }
        }
        return special[number];
    }
};

// The group of a link, or -1 when its group is not counted.
int32_t groupOf(const tagVMROUTELINEREC &link, bool segmentA, bool passedCounted, SpecialVias &vias)
{
    const uint8_t a = link.ucAttr;
    const bool ahead = (a & GMAPROUTE_LINK_AHEAD) != 0;
    int32_t group = 0;
    if ((a & GMAPROUTE_LINK_DASHED) != 0) {
        group = ahead ? GMAPROUTE_AHEAD_DASHED : GMAPROUTE_PASSED_DASHED;
    } else if ((a & GMAPROUTE_LINK_SEGMENT) != 0 && !vias.of(link.nNumber)) {
        if (ahead) {
            group = segmentA ? GMAPROUTE_AHEAD_SEG_A : GMAPROUTE_AHEAD_SEG_B;
        } else {
            group = segmentA ? GMAPROUTE_PASSED_SEG_A : GMAPROUTE_PASSED_SEG_B;
        }
    } else {
        group = ahead ? GMAPROUTE_AHEAD_PLAIN : GMAPROUTE_PASSED_PLAIN;
    }
    const bool passed = !ahead;
    return passed && !passedCounted ? -1 : group;
}

// The classification groups behind the group numbers of MAPROUTE_GetRoutePnt.
constexpr int32_t kPntGroups[GMAPROUTE_GROUPS] = {
    GMAPROUTE_AHEAD_PLAIN,  GMAPROUTE_PASSED_PLAIN, GMAPROUTE_AHEAD_DASHED,  GMAPROUTE_PASSED_DASHED,
    GMAPROUTE_AHEAD_SEG_A,  GMAPROUTE_AHEAD_SEG_B,  GMAPROUTE_PASSED_SEG_A,  GMAPROUTE_PASSED_SEG_B,
};

bool near1(int32_t a, int32_t b, bool floats)
{
    if (floats) {
        return std::fabs(FloatOf(a) - FloatOf(b)) <= 1.0f;
    }
    const int64_t d = static_cast<int64_t>(a) - b;
    return d >= -1 && d <= 1;
}

bool drawable(const tagVMROUTELINEREC &link) { return link.pstPoints != nullptr && link.nCount > 0; }

// Whether link k continues the polyline that link prev ends.
bool continues(const tagVMROUTELINEREC *links, int32_t prev, int32_t k, bool floats)
{
    if (prev < 0 || k != prev + 1) {
        return false;
    }
    const tagGPOINT &last = links[prev].pstPoints[links[prev].nCount - 1];
    const tagGPOINT &first = links[k].pstPoints[0];
    return near1(last.x, first.x, floats) && near1(last.y, first.y, floats) && near1(last.z, first.z, floats);
}

// Projects the links of a group in place (float points with anti-aliasing,
// else integer points). A link that cannot be projected keeps its drawing
// coordinates, which are no pixels: its index entry becomes -1 so that it is
// left out, and the links after it are still projected.
void projectGroup(void *mapObj, tagVMROUTELINEREC *links, int32_t count, const tagGROUTEGROUP &g, bool floats)
{
    for (int32_t i = 0; i < g.lCount; ++i) {
        const int32_t k = g.plIndex[i];
        if (k < 0 || k >= count || !drawable(links[k])) {
            g.plIndex[i] = -1;
            continue;
        }
        tagGPOINT *out = nullptr;
        const int32_t n = floats ? MEK_GRA_PointsTransfer(mapObj, links[k].nCount, links[k].pstPoints, &out)
                                 : MEK_GRA_PointsTransferToInt(mapObj, links[k].nCount, links[k].pstPoints, &out);
        if (n != links[k].nCount || out == nullptr) {
            g.plIndex[i] = -1;
            continue;
        }
        if (out != links[k].pstPoints) {
            std::memcpy(links[k].pstPoints, out, sizeof(tagGPOINT) * static_cast<size_t>(n));
        }
    }
}

// Sequential pool 1 holds the joined points of one draw: made larger (freed
// and made again, since a pool that exists is not re-made) when it is
// smaller than the points of all links. Only at the start of a draw, before
// anything is taken from it.
void sizePool1(const tagVMROUTELINEREC *links, int32_t count)
{
    int64_t points = 0;
    for (int32_t k = 0; k < count; ++k) {
        points += links[k].nCount > 0 ? links[k].nCount : 0;
    }
    const int64_t bytes = points * static_cast<int64_t>(sizeof(tagGPOINT));
    const int32_t capacity = Map_SeqMEM_Capacity(1);
    // No pool (the map view not started): the pool's own overflow blocks serve.
    if (capacity <= 0 || bytes <= capacity || bytes > INT32_MAX) {
        return;
    }
    Map_SeqMEM_DeInitialize(1);
    Map_SeqMEM_Initialize(static_cast<int32_t>(bytes), 1);
}

// Each link of a group as its own polyline (its points in place), the
// first one reversed into sequential pool 0 when asked.
int32_t eachLink(const tagVMPATHOBJ *path, tagGGIPOLYLINE *entries, const tagGROUTEGROUP &g, bool firstReversed)
{
    int32_t n = 0;
    for (int32_t i = 0; i < g.lCount; ++i) {
        const int32_t k = g.plIndex[i];
        if (k < 0 || k >= path->nLines || !drawable(path->pstLines[k])) {
            continue;
        }
        const tagVMROUTELINEREC &link = path->pstLines[k];
        tagGPOINT *points = link.pstPoints;
        if (firstReversed && n == 0) {
            auto *copy = static_cast<tagGPOINT *>(
                Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * link.nCount, 0));
            if (copy != nullptr) {
                for (int32_t p = 0; p < link.nCount; ++p) {
                    copy[p] = link.pstPoints[link.nCount - 1 - p];
                }
                points = copy;
            }
        }
        entries[n++] = tagGGIPOLYLINE{points, link.nCount, 0};
    }
    return n;
}

// The colours and widths of one draw.
struct Paint {
    tagGRGBA fill;        // F
    tagGRGBA border;      // B
    tagGRGBA passed;      // G
    tagGRGBA segFill;     // S
    tagGRGBA segBorder;   // SB
    int32_t routeFill;
    int32_t routeBorder;
    int32_t segFillWidth;
    int32_t segBorderWidth;
};

tagGRGBA dimmed(tagGRGBA c)
{
    c.r = static_cast<uint8_t>(static_cast<float>(c.r) * kBlinkDim);
    c.g = static_cast<uint8_t>(static_cast<float>(c.g) * kBlinkDim);
    c.b = static_cast<uint8_t>(static_cast<float>(c.b) * kBlinkDim);
    c.a = static_cast<uint8_t>(static_cast<float>(c.a) * kBlinkDim);
    return c;
}

// Colours F, B and G of the route (step 2).
void routeColours(int32_t mainRoute, Paint &p)
{
    p.passed = PaletteColour(GMAPROUTE_ENTRY_PASSED, kFill);
    if (g_stRoute.bMultiRoute == 0) {
        p.fill = PaletteColour(GMAPROUTE_ENTRY_ROUTE, kFill);
        p.border = PaletteColour(GMAPROUTE_ENTRY_ROUTE, kBorder);
        return;
    }
    const int32_t entry = GMAPROUTE_ENTRY_MULTI + g_stRoute.lColourIndex;
    p.fill = PaletteColour(entry, kFill);
    p.border = PaletteColour(entry, kBorder);
    if (Param(G_MAP_ROUTE_COLOR) == 1 && mainRoute == 0) {
        p.fill = PaletteColour(GMAPROUTE_ENTRY_ALTERNATIVE, kFill);
        p.passed = p.fill;
        p.border = PaletteColour(GMAPROUTE_ENTRY_ALTERNATIVE, kBorder);
    }
    if (MAPPARAM_GetVMMapParam(kSlotNoBlink) == 0 && Param(G_GUIDE_ROUTE_HIGHLIGHT) == 1 && mainRoute != 0) {
        if (g_stRoute.lBlink != 0) {
            p.fill = dimmed(p.fill);
        }
        g_stRoute.lBlink = g_stRoute.lBlink != 0 ? 0 : 1;
    }
}

// Widths and segment colours (step 6).
void widths(Paint &p)
{
    const bool zoom = g_stRoute.bZoom == 1;
    const int32_t route = zoom ? GMAPROUTE_ENTRY_ZOOM_ROUTE : GMAPROUTE_ENTRY_ROUTE;
    const int32_t segment = zoom ? GMAPROUTE_ENTRY_ZOOM_SEGMENT : GMAPROUTE_ENTRY_SEGMENT;
    p.routeFill = MAPPALETTE_GetLineWidth(route, kFill);
    p.routeBorder = MAPPALETTE_GetLineWidth(route, kBorder);
    p.segFillWidth = MAPPALETTE_GetLineWidth(segment, kFill);
    p.segBorderWidth = MAPPALETTE_GetLineWidth(segment, kBorder);
    p.segFill = PaletteColour(segment, kFill);
    p.segBorder = PaletteColour(segment, kBorder);
    // In the junction zoom the passed part keeps the route's colour until
    // the car has passed the junction.
    const bool carPassed = g_pstMapGuide != nullptr && g_pstMapGuide->stState.bCarInJunction != 0;
    if (zoom && !carPassed) {
        p.passed = p.fill;
    }
}

// One pass of polylines: colour, width, and the dash entry (0: solid).
struct Pass {
    tagGGIATTR attr;
    tagGBITMAP *solid[2];   // border, fill
    tagGBITMAP *dash[2];
    bool dashing;           // dashes apply at this level and edition
    bool aaDash;
    int32_t level;
};

void drawLines(Pass &s, bool border, const tagGRGBA &colour, int32_t width, int32_t dashEntry,
               const tagGGIPOLYLINE *lines, int32_t n)
{
    if (lines == nullptr || n <= 0) {
        return;
    }
    tagGGILINEATTR &l = s.attr.stLine;
    const int32_t side = border ? 0 : 1;
    l.bBorder = border ? 1 : 0;
    l.stColor = Opaque(colour);
    l.stBorderColor = Opaque(colour);
    l.nWidth = width;
    l.eLineStyle = GGI_LINE_PLAIN;
    l.pstTexture = s.solid[side];
    l.pnDash = nullptr;
    l.nDashCount = 0;
    int32_t pattern[2] = {0, 0};
    if (dashEntry != 0 && s.dashing) {
        DashOf(dashEntry, kDefaultDash, kDefaultGap, pattern);
        l.pnDash = pattern;
        l.nDashCount = 2;
        l.pstTexture = s.dash[side];
        if (s.aaDash) {
            l.eLineStyle = GGI_LINE_DASH;
        } else {
            l.eLineStyle = kStyleAliasedDash;
            l.nWidth = AliasedDashWidth(width, s.level);
        }
    }
    GGI_DrawPolylines(&s.attr, lines, n);
    l.pnDash = nullptr;
    l.nDashCount = 0;
}

// The polylines of one group.
struct Built {
    tagGGIPOLYLINE *lines = nullptr;
    int32_t count = 0;
};

}  // namespace

int32_t MAPROUTE_Create(void)
{
    // Buffers of an earlier start belonged to a pool that is gone: dropped,
    // never freed into the new one.
    const int32_t orientation = Param(G_SYS_ORIENTATION);
    std::memset(&g_stRoute, 0, sizeof(g_stRoute));
    g_stRoute.lCrossIndex = -1;
    g_stRoute.lCrossIndex2 = -1;
    g_stRoute.lOrientation = orientation;
    return MAPROUTE_JudgeBufferSize(GMAPROUTE_BASE_CAPACITY);
}

void MAPROUTE_Destroy(void) { freeBuffers(); }

int32_t MAPROUTE_GetRouteType(const tagVMROUTELINEREC *links, int32_t count, tagGROUTECLASS *record)
{
    if (links == nullptr || count < 0 || record == nullptr) {
        return 0;
    }
    std::memset(record, 0, sizeof(*record));
    const bool segmentA = MAPPARAM_GetVMMapParam(kSlotSegmentA) != 0;
    const bool passedCounted = MAPPARAM_GetVMMapParam(kSlotNoPassed) == 0;
    SpecialVias vias;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t g = groupOf(links[k], segmentA, passedCounted, vias);
        if (g >= 0) {
            ++record->astGroup[g].lCount;
        }
    }
    return 1;
}

int32_t MAPROUTE_JudgeBufferSize(int32_t points)
{
    const int32_t n = points > 0 ? points : 0;
    const int32_t c = g_stRoute.lCapacity;
    int32_t want = 0;
    if (!buffersPresent()) {
        want = n > GMAPROUTE_BASE_CAPACITY ? n : GMAPROUTE_BASE_CAPACITY;
    } else if (c >= n && (c == GMAPROUTE_BASE_CAPACITY || n > GMAPROUTE_BASE_CAPACITY)) {
        return 1;
    } else if (c > GMAPROUTE_BASE_CAPACITY && n <= GMAPROUTE_BASE_CAPACITY) {
        want = GMAPROUTE_BASE_CAPACITY;
    } else if (c < n) {
        want = n;
    } else {
        return 1;
    }
    freeBuffers();
    const int64_t indexBytes = static_cast<int64_t>(want) * kIndexBytes;
    const int64_t lineBytes = static_cast<int64_t>(want) * static_cast<int64_t>(sizeof(tagGGIPOLYLINE));
    if (lineBytes > INT32_MAX) {
        return 0;
    }
    g_stRoute.plIndex = static_cast<int32_t *>(Map_RanMEM_Malloc(static_cast<int32_t>(indexBytes)));
    g_stRoute.pstLines = static_cast<tagGGIPOLYLINE *>(Map_RanMEM_Malloc(static_cast<int32_t>(lineBytes)));
    if (!buffersPresent()) {
        freeBuffers();
        return 0;
    }
    g_stRoute.lCapacity = want;
    return 1;
}

int32_t MAPROUTE_ClassifyRoute(const tagVMROUTELINEREC *links, int32_t count, tagGROUTECLASS *record)
{
    if (links == nullptr || count < 0 || record == nullptr) {
        return 0;
    }
    // Cleared by what the buffer holds now (it may be smaller than a route
    // needs, or absent after a failed allocation).
    if (g_stRoute.plIndex != nullptr && g_stRoute.lCapacity > 0) {
        std::memset(g_stRoute.plIndex, 0, static_cast<size_t>(g_stRoute.lCapacity) * sizeof(int32_t));
    }
    if (MAPROUTE_GetRouteType(links, count, record) == 0) {
        return 0;
    }
    int32_t total = 0;
    for (const tagGROUTEGROUP &g : record->astGroup) {
        total += g.lCount;
    }
    if (MAPROUTE_JudgeBufferSize(total) == 0 || !buffersPresent()) {
        return 0;
    }
    int32_t *at = g_stRoute.plIndex;
    for (tagGROUTEGROUP &g : record->astGroup) {
        g.plIndex = at;
        g.lFill = 0;
        at += g.lCount;
    }
    const bool segmentA = MAPPARAM_GetVMMapParam(kSlotSegmentA) != 0;
    const bool passedCounted = MAPPARAM_GetVMMapParam(kSlotNoPassed) == 0;
    SpecialVias vias;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t gi = groupOf(links[k], segmentA, passedCounted, vias);
        if (gi < 0) {
            continue;
        }
        tagGROUTEGROUP &g = record->astGroup[gi];
        if (g.lFill < g.lCount) {
            g.plIndex[g.lFill++] = k;
        }
    }
    return 1;
}

tagGGIPOLYLINE *MAPROUTE_GetRoutePnt(const tagVMPATHOBJ *path, tagGGIPOLYLINE *entries, const tagGROUTECLASS *record,
                                     int32_t group, int32_t *outCount)
{
    if (outCount != nullptr) {
        *outCount = 0;
    }
    if (path == nullptr || path->pstLines == nullptr || entries == nullptr || record == nullptr ||
        outCount == nullptr || group < 0 || group >= GMAPROUTE_GROUPS) {
        return nullptr;
    }
    const tagGROUTEGROUP &g = record->astGroup[kPntGroups[group]];
    if (g.plIndex == nullptr || g.lCount <= 0) {
        return nullptr;
    }
    const tagVMROUTELINEREC *links = path->pstLines;
    // Software anti-aliasing projects to float points; the GL backend takes
    // the integer drawing coordinates as guidance made them.
    const bool floats = !OpenGL() && Antialias();
    // First walk: the polylines and their point counts.
    int32_t lines = 0;
    int32_t prev = -1;
    for (int32_t i = 0; i < g.lCount; ++i) {
        const int32_t k = g.plIndex[i];
        if (k < 0 || k >= path->nLines || !drawable(links[k])) {
            prev = -1;
            continue;
        }
        if (!continues(links, prev, k, floats)) {
            entries[lines++] = tagGGIPOLYLINE{nullptr, 0, 0};
        }
        entries[lines - 1].nPointCount += links[k].nCount;
        prev = k;
    }
    // Second walk: each polyline's points copied one after another.
    int32_t line = -1;
    int32_t filled = 0;
    prev = -1;
    for (int32_t i = 0; i < g.lCount; ++i) {
        const int32_t k = g.plIndex[i];
        if (k < 0 || k >= path->nLines || !drawable(links[k])) {
            prev = -1;
            continue;
        }
        if (!continues(links, prev, k, floats)) {
            ++line;
            filled = 0;
            const int32_t n = entries[line].nPointCount;
            entries[line].pstPoints =
                static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * n, 1));
            if (entries[line].pstPoints == nullptr) {
                return nullptr;
            }
        }
        std::memcpy(entries[line].pstPoints + filled, links[k].pstPoints,
                    sizeof(tagGPOINT) * static_cast<size_t>(links[k].nCount));
        filled += links[k].nCount;
        prev = k;
    }
    *outCount = lines;
    return lines > 0 ? entries : nullptr;
}

int32_t MAPROUTE_DrawRoute(void *mapObj, void *pathObj, int32_t routeCount, int32_t mainRoute)
{
    auto *path = static_cast<tagVMPATHOBJ *>(pathObj);
    if (path == nullptr || routeCount < 1 || g_pstViewData == nullptr) {
        return 0;
    }
    void *obj = mapObj != nullptr ? mapObj : g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN];
    if (path->pstLines == nullptr || path->nLines <= 0) {
        return 0;
    }
    Paint paint{};
    routeColours(mainRoute, paint);
    tagGROUTECLASS record;
    if (MAPROUTE_ClassifyRoute(path->pstLines, path->nLines, &record) == 0 || !buffersPresent()) {
        return 0;
    }
    const bool passedDrawn = Param(G_GUIDE_ROUTE_STYLE) == 1;
    const bool gl = OpenGL();
    if (!gl) {
        for (const tagGROUTEGROUP &g : record.astGroup) {
            projectGroup(obj, path->pstLines, path->nLines, g, Antialias());
        }
    }
    widths(paint);

    const int32_t level = g_pstViewData->lScaleLevel;
    const bool fourConti = CFG_Is4Conti() != 0;
    const bool dashLevels = level >= kDashFirstLevel && level <= kDashLastLevel;
    // Step 5: the polylines, each group in its own part of the entry buffer.
    sizePool1(path->pstLines, path->nLines);
    tagGGIPOLYLINE *room = g_stRoute.pstLines;
    auto joined = [&](int32_t pntGroup, int32_t recordGroup) {
        Built b;
        b.lines = MAPROUTE_GetRoutePnt(path, room, &record, pntGroup, &b.count);
        room += record.astGroup[recordGroup].lCount;
        return b;
    };
    auto single = [&](int32_t recordGroup, bool firstReversed) {
        Built b;
        b.lines = room;
        b.count = eachLink(path, room, record.astGroup[recordGroup], firstReversed);
        room += record.astGroup[recordGroup].lCount;
        return b;
    };
    Built passedDashed;
    Built passedPlain;
    if (passedDrawn) {
        passedDashed = joined(GMAPROUTE_PNT_PASSED_DASHED, GMAPROUTE_PASSED_DASHED);
    }
    const Built aheadPlain = joined(GMAPROUTE_PNT_AHEAD_PLAIN, GMAPROUTE_AHEAD_PLAIN);
    if (passedDrawn) {
        passedPlain = joined(GMAPROUTE_PNT_PASSED_PLAIN, GMAPROUTE_PASSED_PLAIN);
    }
    const Built aheadDashed = fourConti || !dashLevels ? joined(GMAPROUTE_PNT_AHEAD_DASHED, GMAPROUTE_AHEAD_DASHED)
                                                       : single(GMAPROUTE_AHEAD_DASHED, true);
    const Built segA = single(GMAPROUTE_AHEAD_SEG_A, false);
    const Built segB = single(GMAPROUTE_AHEAD_SEG_B, false);

    // Step 7: the twelve rows.
    Pass s{};
    // The junction zoom's route goes to the zoom's own buffer, as its marks do.
    s.attr = AttrFor(RouteTarget(obj));
    s.attr.eDrawMode = GGI_DRAW_3D;
    s.solid[0] = Picture(GMAPROUTE_TEX_BORDER, kTexRepeat);
    s.solid[1] = Picture(GMAPROUTE_TEX_FILL, kTexRepeat);
    s.dash[0] = Picture(GMAPROUTE_TEX_BORDER_DASH, kTexRepeat);
    s.dash[1] = Picture(GMAPROUTE_TEX_FILL_DASH, kTexRepeat);
    s.dashing = !fourConti && dashLevels;
    s.aaDash = MAPPUB_IsUseAntialiasDash() != 0;
    s.level = level;
    const Paint &p = paint;
    drawLines(s, true, p.border, p.routeBorder, 0, aheadPlain.lines, aheadPlain.count);
    if (passedDrawn) {
        drawLines(s, true, p.border, p.routeBorder, 0, passedPlain.lines, passedPlain.count);
    }
    drawLines(s, true, p.border, p.routeBorder, GMAPROUTE_ENTRY_DASH, aheadDashed.lines, aheadDashed.count);
    if (passedDrawn) {
        drawLines(s, true, p.border, p.routeBorder, GMAPROUTE_ENTRY_DASH, passedDashed.lines, passedDashed.count);
    }
    drawLines(s, true, p.segBorder, p.segBorderWidth, 0, segA.lines, segA.count);
    drawLines(s, true, p.segBorder, p.segBorderWidth, GMAPROUTE_ENTRY_SEGMENT, segB.lines, segB.count);
    if (passedDrawn) {
        drawLines(s, false, p.passed, p.routeFill, 0, passedPlain.lines, passedPlain.count);
    }
    drawLines(s, false, p.fill, p.routeFill, 0, aheadPlain.lines, aheadPlain.count);
    drawLines(s, false, p.fill, p.routeFill, GMAPROUTE_ENTRY_DASH, aheadDashed.lines, aheadDashed.count);
    if (passedDrawn) {
        drawLines(s, false, p.passed, p.routeFill, GMAPROUTE_ENTRY_DASH, passedDashed.lines, passedDashed.count);
    }
    drawLines(s, false, p.segFill, p.segFillWidth, 0, segA.lines, segA.count);
    drawLines(s, false, p.segFill, p.segFillWidth, GMAPROUTE_ENTRY_SEGMENT, segB.lines, segB.count);

    // Step 8.
    Map_SeqMEM_Rewind(0);
    Map_SeqMEM_Rewind(1);
    return 0;
}
