/*
 * The lane board: one picture per lane of the road ahead (equal lanes grouped
 * so that each picture is drawn once for all its cells), framed by a left and
 * a right cap, in a screen area the left cap's extension record gives.
 */
#include <cstring>

#include "Engine/data/lanecodes.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/map/view/mappub_util.h"

using namespace navi::mapview;

namespace {

constexpr int32_t kMaxLanes = 10;
constexpr int32_t kLeftCap = 0x0B040001;
constexpr int32_t kRightCap = 0x0B040002;
constexpr int32_t kRoutePlain = 0x0B010001;  // a lane without a route, or another lane of the route
constexpr int32_t kRouteLane = 0x0B020001;   // a lane of the route
constexpr int32_t kRouteThird = 0x0B030001;  // lane state 2 with a route
constexpr tagGRECT kDefaultArea = {386, 417, 800, 480};
constexpr int32_t kCapHeight = 64;
constexpr int32_t kLeftCapWidth = 16;
constexpr int32_t kRightCapWidth = 14;

bool lane_HasRoute() { return Param(G_GUIDE_HAS_ROUTE) == 1; }

bool lane_ZoomVisible() { return g_pstViewData != nullptr && g_pstViewData->stFrame.bZoomVisible == 1; }

// The picture of a lane code; 0 when the lane is not drawn (unknown arrow
// character or a state without a picture).
constexpr int32_t lane_PictureId(uint16_t code, bool route)
{
    const int32_t v = GLANE_ArrowValue(code);
    if (v < 0) {
        return 0;
    }
    switch (GLANE_State(code)) {
    case GLANE_STATE_ROUTE:
        return (route ? kRouteLane : kRoutePlain) + v;
    case GLANE_STATE_OTHER:
        return route ? kRoutePlain + v : 0;
    case GLANE_STATE_THIRD:
        return route ? kRouteThird + v : 0;
    default:
        return 0;
    }
}

// A lane the builder marks as one to take for the turn is drawn with the
// route's picture, another lane with the plain one.
static_assert(lane_PictureId(GLANE_Code(GLANE_MASK_LEFT, GLANE_MarkState(GLANE_MarkField(3, GLANE_STATE_ROUTE), 3)),
                             true) == kRouteLane + GLANE_MASK_LEFT,
              "a lane of the route has the route's picture");
static_assert(lane_PictureId(GLANE_Code(GLANE_MASK_LEFT, GLANE_MarkState(GLANE_MarkField(3, GLANE_STATE_OTHER), 3)),
                             true) == kRoutePlain + GLANE_MASK_LEFT,
              "another lane has the plain picture");

struct Layout {
    tagGRECT area;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t leftWidth;
    int32_t boardHeight;
    int32_t rightWidth;
    int32_t rightHeight;
};

// The board's layout from the left cap's extension record; false when the
// record is missing or has fewer than 3 entries.
bool lane_Layout(const tagGBITMAP *cap, Layout *out)
{
    if (cap == nullptr || cap->pstRect == nullptr || cap->nRectCount < 3) {
        return false;
    }
    const tagGRECT *entries = cap->pstRect;
    const int32_t n = cap->nRectCount;
    out->cellWidth = entries[2].left;
    out->cellHeight = entries[2].top;
    const int32_t orientation = Param(G_SYS_ORIENTATION);
    int32_t entry = -1;
    int32_t needed = 0;
    if (lane_HasRoute() && lane_ZoomVisible()) {
        const int32_t kind = MAPGUD_GetZoomViewKind();
        entry = (kind == 0 || kind == 3 || kind == 4) ? 0 : kind == 1 ? 3 : 5;
        needed = 7;
    } else if (lane_HasRoute()) {
        entry = 11;
        needed = 13;
    } else {
        entry = 7;
        needed = 9;
    }
    if (n < needed || (orientation != 0 && orientation != 1)) {
        out->area = kDefaultArea;
    } else {
        out->area = entries[entry + orientation];
    }
    out->leftWidth = n > 9 ? entries[9].left : kLeftCapWidth;
    out->boardHeight = n > 9 ? entries[9].top : kCapHeight;
    out->rightWidth = n > 10 ? entries[10].left : kRightCapWidth;
    out->rightHeight = n > 10 ? entries[10].top : kCapHeight;
    return true;
}

void lane_DrawCap(int32_t id, float left, float top, float right, float bottom)
{
    tagGBITMAP *picture = Picture(id);
    if (picture == nullptr) {
        return;
    }
    tagGGIATTR attr = FrameAttr();
    const tagGFRECT dst = {left, top, right, bottom};
    GGI_DrawBitmap(&attr, picture, &dst, nullptr, 1);
}

}  // namespace

int32_t MAPGUD_ClassifyLanes(tagGRECT *rects, int32_t *counts, const uint16_t *codes, int32_t laneCount)
{
    if (rects == nullptr || counts == nullptr || codes == nullptr || laneCount < 1) {
        return 0;
    }
    const int32_t n = laneCount < kMaxLanes ? laneCount : kMaxLanes;
    Layout layout;
    if (!lane_Layout(Picture(kLeftCap), &layout)) {
        return 0;
    }
    const tagGRECT &area = layout.area;
    if (area.left <= 0 && area.top <= 0) {
        return 0;
    }
    const float g = static_cast<float>(layout.cellWidth);
    float x0 = static_cast<float>(area.left + area.right) / 2.0f - g * static_cast<float>(n) / 2.0f;
    if (x0 < 0.0f) {
        x0 = static_cast<float>(area.left);
    }
    const float top = static_cast<float>(area.top);
    lane_DrawCap(kLeftCap, x0 - static_cast<float>(layout.leftWidth), top, x0,
                 top + static_cast<float>(layout.boardHeight));

    // Group equal codes: each group's rectangles follow one another.
    bool taken[kMaxLanes] = {};
    uint16_t groupCode[kMaxLanes] = {};
    int32_t groups = 0;
    int32_t stored = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (taken[i]) {
            continue;
        }
        groupCode[groups] = codes[i];
        counts[groups] = 0;
        for (int32_t j = i; j < n; ++j) {
            if (j != i && (taken[j] || codes[j] != codes[i])) {
                continue;
            }
            taken[j] = true;
            const int32_t left = static_cast<int32_t>(x0 + g * static_cast<float>(j));
            rects[stored++] = {left, area.top, left + layout.cellWidth, area.top + layout.cellHeight};
            ++counts[groups];
        }
        ++groups;
    }

    if (area.left <= area.right && area.top <= area.bottom) {
        const bool route = lane_HasRoute();
        tagGGIATTR attr = FrameAttr();
        int32_t first = 0;
        for (int32_t k = 0; k < groups; ++k) {
            const int32_t id = lane_PictureId(groupCode[k], route);
            tagGBITMAP *picture = id != 0 ? Picture(id) : nullptr;
            if (picture != nullptr) {
                tagGFRECT dst[kMaxLanes];
                for (int32_t c = 0; c < counts[k]; ++c) {
                    const tagGRECT &r = rects[first + c];
                    dst[c] = {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                              static_cast<float>(r.bottom)};
                }
                GGI_DrawBitmap(&attr, picture, dst, nullptr, counts[k]);
            }
            first += counts[k];
        }
    }

    const float right = x0 + g * static_cast<float>(n);
    lane_DrawCap(kRightCap, right, top, right + static_cast<float>(layout.rightWidth),
                 top + static_cast<float>(layout.rightHeight));
    return groups;
}

int32_t MAPGUD_DrawLane(void *mapObj)
{
    if (g_pstViewData == nullptr) {
        return 0;
    }
    const bool route = lane_HasRoute();
    if (route && lane_ZoomVisible() &&
        (mapObj == MAPDATA_GetViewObject(GMAPVIEW_TYPE_MAIN) ||
         mapObj == MAPDATA_GetViewObject(GMAPVIEW_TYPE_JOURNEY_DEMO))) {
        return 0;
    }
    if (mapObj == nullptr || MAPPARAM_GetVMMapParam(GMAPPARAM_LANES) == 0 || CFG_Is4Conti() != 0 ||
        g_pstViewData->stFrame.lPaletteMode > 3) {
        return 0;
    }
    int16_t lanes[GMAPCAR_MAX_LANES] = {};
    int32_t n = MAPPUB_GetLanesObj(lanes, route ? GMAPCAR_LANES_SOURCE_ROUTE : GMAPCAR_LANES_SOURCE_ROAD);
    if (n < 1) {
        return 0;
    }
    if (n > kMaxLanes) {
        n = kMaxLanes;
    }
    uint16_t codes[kMaxLanes];
    for (int32_t i = 0; i < n; ++i) {
        const auto stored = static_cast<uint16_t>(lanes[i]);
        // The car's road hands out the stored turn masks; they are drawn as
        // lanes without a route state.
        codes[i] = !route && stored > 0 && stored <= GLANE_MASK_ALL
                       ? GLANE_Code(static_cast<uint8_t>(stored), GLANE_STATE_ROUTE)
                       : stored;
    }
    auto *rects = static_cast<tagGRECT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGRECT)) * n, 0));
    auto *counts = static_cast<int32_t *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(int32_t)) * n, 0));
    if (rects != nullptr && counts != nullptr) {
        std::memset(rects, 0, sizeof(tagGRECT) * static_cast<size_t>(n));
        std::memset(counts, 0, sizeof(int32_t) * static_cast<size_t>(n));
        MAPGUD_ClassifyLanes(rects, counts, codes, n);
    }
    Map_SeqMEM_Rewind(0);
    return 0;
}
