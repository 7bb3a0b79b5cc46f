// The junction zoom view: which maneuver it shows and how long it stays
// open, the approach rectangles of a maneuver, the view's map object with
// its centre, rotation and scales (vector view) or the junction picture's
// keys (picture view), and the roundabout roads after a maneuver.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/guide/routemap/routemap_zoom_geo.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"

namespace navi::routemap::zoom {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

// Bounds-checked access to the route's roads. A null route, a missing array or an index outside
// 0..nRoadCount - 1 gives null, so callers may pass road - 1 or road + 1 unchecked.
tagGUIDEROAD *roadAt(tagGUIDEROUTE *route, int32_t i)
{
    if (route == nullptr || route->stMem.pstRoads == nullptr || i < 0 || i >= route->nRoadCount) return nullptr;
    return &route->stMem.pstRoads[i];
}

// The index is checked against the road array first, then used for the parallel entry array.
// Entries without a road are turned into null, so callers read pstRoad of a returned entry without
// a test of their own.
tagGUIDEROADEX *entryAt(tagGUIDEROUTE *route, int32_t i)
{
    if (roadAt(route, i) == nullptr) return nullptr;
    tagGUIDEROUTEEX *ex = GuidePro_Ex(route);
    if (ex == nullptr || ex->pstRoads == nullptr) return nullptr;
    tagGUIDEROADEX *e = &ex->pstRoads[i];
    return e->pstRoad != nullptr ? e : nullptr;
}

bool isWayPointCode(int32_t code)
{
    return code >= static_cast<int32_t>(mc::kCodeWayPointFirst) && code <= static_cast<int32_t>(mc::kCodeWayPointLast);
}

// A via-point marker overrides the road kind: such a road ends a run of connectors. Null is no
// connector, which also ends the run in the loops that step past the last road.
bool isConnector(const tagGUIDEROAD *road)
{
    return road != nullptr && (road->ucKind == rc::kKindConnector || road->ucKind == rc::kKindRoundabout) &&
           !isWayPointCode(road->nMarker);
}

// Distance from the route's start to the end of road i, in metres. An index without an entry gives
// 0, the same as a true distance of 0.
int32_t roadEnd(tagGUIDEROUTE *route, int32_t i)
{
    const tagGUIDEROADEX *e = entryAt(route, i);
    return e != nullptr ? e->nStartDis + e->pstRoad->usLength : 0;
}

// An empty rectangle on the point itself, as a seed for widen; starting from an all-zero rectangle
// would pull the map origin into the area.
tagGRECT pointRect(const tagGPOINT &p) { return tagGRECT{p.x, p.y, p.x, p.y}; }

// Map rectangles have y growing upwards here: top holds the largest y and bottom the smallest.
void widen(tagGRECT *r, const tagGPOINT &p)
{
    r->left = std::min(r->left, p.x);
    r->right = std::max(r->right, p.x);
    r->top = std::max(r->top, p.y);
    r->bottom = std::min(r->bottom, p.y);
}

void widen(tagGRECT *r, const tagGRECT &box)
{
    // A box may come either way up: take both corners' extremes.
    widen(r, tagGPOINT{std::min(box.left, box.right), std::min(box.top, box.bottom), 0});
    widen(r, tagGPOINT{std::max(box.left, box.right), std::max(box.top, box.bottom), 0});
}

// The sums are taken in 64 bits because two 32-bit coordinates can overflow when added, e.g.
// 2000000000 + 2000000000; the half fits into 32 bits again.
tagGPOINT centreOf(const tagGRECT &r)
{
    return tagGPOINT{static_cast<int32_t>((int64_t{r.left} + r.right) / 2),
                     static_cast<int32_t>((int64_t{r.top} + r.bottom) / 2), 0};
}

// Scale value at which the rectangle's four corners fit into target. It goes through a scale
// level, because the lower limit is given as a level; a null target is handed on as it is.
float fitScale(void *mapObj, const tagGRECT &rect, const tagGRECT *target)
{
    tagGPOINT corners[4] = {{rect.left, rect.top, 0}, {rect.right, rect.top, 0}, {rect.right, rect.bottom, 0},
                            {rect.left, rect.bottom, 0}};
    float level = static_cast<float>(
        pub_GetPLYScaleLevel(mapObj, corners, 4, const_cast<tagGRECT *>(target)));
    // Levels below 15 are raised to 15, e.g. 12 becomes 15. The negated comparison also catches a
    // NaN, which would pass a plain "less than" test.
    if (!(level >= static_cast<float>(ROUTEMAP_MIN_SCALE_LEVEL))) level = static_cast<float>(ROUTEMAP_MIN_SCALE_LEVEL);
    float scale = 0.0f;
    // If the level has no scale value, that of level 15 is asked for instead.
    if (pub_GetMapScale(level, &scale) != 0) pub_GetMapScale(static_cast<float>(ROUTEMAP_MIN_SCALE_LEVEL), &scale);
    return scale;
}

}  // namespace navi::routemap::zoom

namespace {

using namespace navi::routemap::zoom;
namespace rc = navi::roadcodes;

// The heading of the maneuver at the end of road i; a maneuver road of
// length 0 that is not the first takes the road before it.
int32_t maneuverHeading(tagGUIDEROUTE *route, int32_t i)
{
    const tagGUIDEROAD *road = roadAt(route, i);
    // A road of length 0 gives no usable direction. Only one step back is taken, so the road
    // before is used whatever its own length.
    if (road != nullptr && road->usLength == 0 && i > 0) road = roadAt(route, i - 1);
    return road != nullptr ? RouteMap_CalcRoadAngle(road) : 0;
}

// Rotation of the vector and picture views: the approach points up.
float approachRotation(tagGUIDEROUTE *route, int32_t i)
{
    return GHEADING_MapAngleOfKernel(static_cast<float>(maneuverHeading(route, i)));
}

// Length of approach the far scale has to fit: 500 m for a motorway, 300 m for a junction's inner
// road, 200 m for every other class.
int32_t farMetres(uint8_t cls)
{
    if (cls == rc::kClassMotorway) return ROUTEMAP_ZOOM_FAR_CLASS1_M;
    if (cls == rc::kClassJunctionInner) return ROUTEMAP_ZOOM_FAR_CLASS2_M;
    return ROUTEMAP_ZOOM_FAR_OTHER_M;
}

// The zoom view's screen area: the two origin words, width and height.
struct ZoomArea {
    int32_t x, y, w, h;
};
ZoomArea zoomArea()
{
    const tagVMGUIDEPARAM *p = g_pstGuideParam;
    // Without guidance parameters the default size at origin 0, 0 is used. Configured sizes are
    // not checked here; RouteMap_CreateMapObject refuses a width or height of 0 or less.
    if (p == nullptr) return ZoomArea{0, 0, GUIDE_DEF_ZOOM_WIDTH, GUIDE_DEF_ZOOM_HEIGHT};
    return ZoomArea{p->anZoomCache[0], p->anZoomCache[1], p->nZoomWidth, p->nZoomHeight};
}

// The first 8 bytes of a road id as two key words, with the second byte
// set to the picture variant mark.
void keyHead(const tagGVAEOBJECTID &id, uint32_t variantMark, uint32_t out[2])
{
    // The id is copied into words instead of being read through a cast pointer, which keeps clear
    // of alignment and aliasing trouble; the assertion stops the build if the id's size changes.
    uint32_t w[3];
    static_assert(sizeof(w) == sizeof(tagGVAEOBJECTID), "12-byte road id");
    std::memcpy(w, &id, sizeof(w));
    // Bits 8-15 are replaced by the mark: 0x11223344 with mark 1 becomes 0x11220144. The id's
    // third word is left out; the caller fills the key's third word itself.
    out[0] = (w[0] & ~0x0000FF00u) | ((variantMark & 0xFFu) << 8);
    out[1] = w[1];
}

}  // namespace

// Walks the road's segments, adding up their lengths until the wanted distance falls into one,
// then interpolates within it. The road must have at least one point; point may be null.
int32_t RouteMap_ClipRoad(tagGPOINT *out, const tagGUIDEROADEX *entry, int32_t metres, int32_t *point)
{
    if (out == nullptr || entry == nullptr || entry->pstRoad == nullptr) return GUIDE_FAIL;
    const tagGUIDEROAD *road = entry->pstRoad;
    const int32_t n = road->usPointCount;
    if (road->pstPoints == nullptr || n <= 0) return GUIDE_FAIL;
    const tagGPOINT *p = road->pstPoints;
    // Segment lengths come in decimetres, so the metres are converted, in 64 bits to keep the
    // product from overflowing.
    const int64_t target = int64_t{metres} * 10;
    if (target <= 0 || n == 1) {
        *out = p[0];
        if (point != nullptr) *point = 0;
        return GUIDE_OK;
    }
    int64_t along = 0;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const int64_t seg = pub_CalcP2PDistanceDM(p[k].x, p[k].y, p[k + 1].x, p[k + 1].y);
        // The length test keeps duplicate points from causing a division by zero. With segments of
        // 120 and 200 dm and 20 m wanted, the target 200 lies in the second: t = (200 - 120) / 200
        // = 0.4.
        if (along + seg >= target && seg > 0) {
            const double t = static_cast<double>(target - along) / static_cast<double>(seg);
            out->x = p[k].x + static_cast<int32_t>((static_cast<double>(p[k + 1].x) - p[k].x) * t);
            out->y = p[k].y + static_cast<int32_t>((static_cast<double>(p[k + 1].y) - p[k].y) * t);
            out->z = 0;
            // The index is that of the segment's first point, not of the nearest one.
            if (point != nullptr) *point = k;
            return GUIDE_OK;
        }
        along += seg;
    }
    *out = p[n - 1];
    // A distance past the road's end is clamped to the last point and still returns GUIDE_OK. On a
    // road of several points the index n - 1 shows this, since the loop gives at most n - 2.
    if (point != nullptr) *point = n - 1;
    return GUIDE_OK;
}

// Takes the direction of the road's last segment, or of the one before it when the last is only a
// short stub. The result 0 for a road with fewer than two points is also a valid heading, east.
int32_t RouteMap_CalcRoadAngle(const tagGUIDEROAD *road)
{
    if (road == nullptr || road->pstPoints == nullptr || road->usPointCount < 2) return 0;
    const tagGPOINT *p = road->pstPoints;
    int32_t b = road->usPointCount - 1;
    int32_t a = b - 1;
    const auto shortSeg = [](const tagGPOINT &s, const tagGPOINT &t) {
        return std::llabs(int64_t{t.x} - s.x) < 100 && std::llabs(int64_t{t.y} - s.y) < 100;
    };
    const auto longSeg = [](const tagGPOINT &s, const tagGPOINT &t) {
        return std::llabs(int64_t{t.x} - s.x) > 100 || std::llabs(int64_t{t.y} - s.y) > 100;
    };
    // A last segment of 30 by 40 units after one of 500 by 10 is skipped, as so short a piece may
    // point anywhere. If the segment before is not long either, the last one is kept. The count
    // test guarantees that p[a - 1] exists.
    if (road->usPointCount >= 3 && shortSeg(p[a], p[b]) && longSeg(p[a - 1], p[a])) {
        b = a;
        a = a - 1;
    }
    return pub_CalcLineDir(p[a].x, p[a].y, p[b].x, p[b].y);
}

// Rectangle a spans the approach point, the connectors and the start of the exit road; b only the
// maneuver point and the connectors. When the road is unusable both stay unwritten, so callers
// must initialise them or check the road first.
int32_t RouteMap_GetSoundRect(tagGUIDEROUTE *route, int32_t road, int32_t metres, tagGRECT *a, tagGRECT *b)
{
    const tagGUIDEROAD *m = roadAt(route, road);
    if (m == nullptr || m->pstPoints == nullptr || m->usPointCount == 0 || a == nullptr || b == nullptr) return road;
    // 1. The approach point d metres before the maneuver point.
    tagGPOINT approach = route->stMem.pstRoads[0].pstPoints != nullptr ? route->stMem.pstRoads[0].pstPoints[0]
                                                                       : m->pstPoints[0];
    // Goes back road by road. For 40 m with a maneuver road of 25 m, 15 m remain; on a 100 m road
    // before it the point lies at 85 m. If the route is too short, the approach stays at the
    // route's first point.
    int64_t remaining = metres;
    for (int32_t i = road; i >= 0; --i) {
        const tagGUIDEROADEX *e = entryAt(route, i);
        if (e == nullptr) break;
        const int32_t len = e->pstRoad->usLength;
        if (remaining <= len) {
            RouteMap_ClipRoad(&approach, e, static_cast<int32_t>(len - remaining), nullptr);
            break;
        }
        remaining -= len;
    }
    // 2.
    const tagGPOINT maneuver = m->pstPoints[m->usPointCount - 1];
    *a = pointRect(approach);
    *b = pointRect(maneuver);
    // 3. Connector roads after the maneuver.
    int32_t last = road;
    int32_t j = road + 1;
    // The loop leaves j at the first road that is not a connector, which is the exit road, and
    // last at the final connector, or at road when there is none.
    for (; j < route->nRoadCount; ++j) {
        const tagGUIDEROAD *c = roadAt(route, j);
        if (!isConnector(c)) break;
        widen(a, c->stBox);
        widen(b, c->stBox);
        last = j;
    }
    // Returning road here tells the caller there are no connectors to centre on, although both
    // rectangles have already been widened by them.
    if (j >= route->nRoadCount) return road;  // the connectors run to the route's end
    // 4. The exit road.
    const tagGUIDEROADEX *exit = entryAt(route, j);
    if (exit != nullptr && exit->pstRoad->pstPoints != nullptr && exit->pstRoad->usPointCount > 0) {
        tagGPOINT p = exit->pstRoad->pstPoints[exit->pstRoad->usPointCount - 1];
        // An exit road of 30 m or less is taken up to its last point; a longer one is cut at 30 m.
        if (exit->pstRoad->usLength > ROUTEMAP_ZOOM_EXIT_M) RouteMap_ClipRoad(&p, exit, ROUTEMAP_ZOOM_EXIT_M, nullptr);
        widen(a, p);
    }
    return last;
}

// Fills an empty slot with a new object, or brings the existing one to the wanted size and view
// type. The slot is written only after a successful creation, so a failure leaves it null and the
// next call tries again.
int32_t RouteMap_CreateMapObject(void **mapObj, int32_t x, int32_t y, int32_t width, int32_t height, int32_t viewType)
{
    if (mapObj == nullptr || width <= 0 || height <= 0) return GUIDE_FAIL;
    if (*mapObj == nullptr) {
        void *obj = nullptr;
        if (pub_CreateMapObj(width, height, viewType, &obj) != 0 || obj == nullptr) return GUIDE_FAIL;
        *mapObj = obj;
        return GUIDE_OK;
    }
    tagGMAPOBJINFO info{};
    if (pub_GetMapObjInfo(*mapObj, &info) != 0) return GUIDE_FAIL;
    const tagGRECT &s = info.stScreenRect;
    if (s.left != x || s.top != y || s.right != width || s.bottom != height) {
        if (pub_ResizeView(*mapObj, width, height) != 0) return GUIDE_FAIL;
    }
    // Set on every reuse, because the object in the slot may last have served a view of another
    // type.
    pub_SetMapObjViewType(*mapObj, viewType);
    return GUIDE_OK;
}

// The shared shown mark and closing distance are reset even when zoom is null and GUIDE_FAIL is
// returned. The map object is not released here.
int32_t RouteMap_FreeZoom(tagVMZOOMBLOCK *zoom)
{
    if (g_pstGuideParam != nullptr) g_pstGuideParam->ucZoomShown = 0;
    if (g_pstGuideInfo != nullptr) g_pstGuideInfo->nZoomCloseDis = 0;
    if (zoom == nullptr) return GUIDE_FAIL;
    std::memset(zoom, 0, sizeof(*zoom));
    // Road 0 is a valid index, so the cleared block needs -1 to mean no road.
    zoom->nRoad = -1;
    return GUIDE_OK;
}

// Chooses the maneuver to show, sets the distances at which the view ends, and leaves the building
// to RouteMap_ZoomIn. A block passed in is wiped first; with null the shared block is updated in
// place.
int32_t RouteMap_Zoom(tagGUIDEROUTE *route, tagVMZOOMBLOCK *zoom, int32_t road)
{
    if (g_pstGuideInfo == nullptr || g_pstGuideParam == nullptr || g_pstGuideState == nullptr) return GUIDE_FAIL;
    if (zoom != nullptr) {
        std::memset(zoom, 0, sizeof(*zoom));
        zoom->nRoad = -1;
        g_pstGuideInfo->nZoomCloseDis = 0;
        g_pstGuideInfo->nHandOverRoad = 0;
        g_pstGuideInfo->nHandOverOffset = 0;
    } else {
        zoom = &g_pstGuideInfo->stZoom;
    }
    // The block is already wiped at this point, so a bad road index leaves a caller's block empty
    // with nRoad at -1.
    const tagGUIDEROADEX *req = entryAt(route, road);
    if (req == nullptr) return GUIDE_FAIL;
    g_pstGuideParam->ucZoomShown = 1;
    g_pstGuideParam->ucZoomPermitted = 1;

    // On a connector road inside a junction the junction's maneuver stays
    // shown; it lasts to the end of the car's road.
    int32_t shown = road;
    int32_t end = roadEnd(route, road);
    const int32_t carRoad = g_pstGuideState->stProgress.nRoad;
    const tagGUIDEROADEX *car = entryAt(route, carRoad);
    const tagGUIDEROAD *first = roadAt(route, 0);
    // With the maneuver on road 4, connectors 5 and 6 and the car on 5, a request for road 6 still
    // shows 4, and the end is that of road 5. Via points on either side switch this off.
    if (car != nullptr && isConnector(car->pstRoad) && first != nullptr && first->ucKind != rc::kKindRoundabout &&
        !isWayPointCode(req->pstRoad->nMarker)) {
        const tagGUIDEROADEX *prev = entryAt(route, car->nPrevManeuver);
        if (prev != nullptr && !isWayPointCode(prev->pstRoad->nMarker)) {
            shown = prev->nIndex;
            end = roadEnd(route, carRoad);
        }
    }
    g_pstGuideInfo->nZoomRoadEnd = end;
    // Closed 5 m past the start of the first road after the maneuver that is
    // not a connector.
    g_pstGuideInfo->nZoomCloseDis = 0;
    // The search starts after the shown maneuver, not the requested one. An exit road starting at
    // 1200 m gives 1205; if connectors run to the route's end, the distance stays 0.
    for (int32_t j = shown + 1; j < route->nRoadCount; ++j) {
        const tagGUIDEROADEX *e = entryAt(route, j);
        if (e == nullptr) break;
        if (!isConnector(e->pstRoad)) {
            g_pstGuideInfo->nZoomCloseDis = e->nStartDis + ROUTEMAP_ZOOM_CLOSE_PAST_M;
            break;
        }
    }
    return RouteMap_ZoomIn(route, zoom, shown, &g_pstGuideInfo->pOverviewObj);
}

// Fills the block from the maneuver road, then builds either the picture view or the vector view
// in the object slot. The block's fields are set before the object is created, so they are filled
// even when creation fails.
int32_t RouteMap_ZoomIn(tagGUIDEROUTE *route, tagVMZOOMBLOCK *zoom, int32_t road, void **mapObj)
{
    tagGUIDEROADEX *e = entryAt(route, road);
    if (zoom == nullptr || e == nullptr || mapObj == nullptr) return GUIDE_FAIL;
    const tagGUIDEROAD *m = e->pstRoad;
    if (m->pstPoints == nullptr || m->usPointCount == 0) return GUIDE_FAIL;
    // 1.
    tagGRECT a{};
    tagGRECT b{};
    const bool connectors = RouteMap_GetSoundRect(route, road, ROUTEMAP_ZOOM_NEAR_M, &a, &b) != road;
    // 2.
    zoom->nRoad = road;
    zoom->nCode = m->nMarker;
    zoom->ucClass = m->ucClass;
    zoom->ucKind = m->ucKind;
    zoom->nSAValue = guidedata_GetCurSpSAInfo(e);
    zoom->nActionType = RouteSouEx_GetActionSouType(e->usActionID);
    zoom->stRoadID = m->stKey;
    // The block may still hold the previous junction, as RouteMap_Zoom does not wipe the shared
    // one. Clearing here keeps old keys and scales from showing up in a view that does not set
    // them.
    std::memset(&zoom->stView, 0, sizeof(zoom->stView));
    std::memset(zoom->aunPictureKey, 0, sizeof(zoom->aunPictureKey));
    if (g_pstGuideInfo != nullptr) {
        g_pstGuideInfo->nHandOverRoad = 0;
        g_pstGuideInfo->nHandOverOffset = 0;
    }
    // 3.
    RouteMap_LoadZoomPic(e);
    const ZoomArea area = zoomArea();
    const float cx = static_cast<float>((int64_t{area.x} + area.w) / 2);
    const float cy = static_cast<float>((int64_t{area.y} + area.h) / 2);
    const float rotation = approachRotation(route, road);
    const tagGUIDESECOND *pic = m->pstGuide != nullptr ? m->pstGuide->pstSecond : nullptr;

    // Both the picture number and the arrow key's object id must be set; otherwise the junction is
    // drawn as a vector view.
    if (pic != nullptr && pic->unPicture != 0 && pic->stKey.unObjectID != 0) {
        // 4. Picture view. a: how far past the maneuver the picture stays valid.
        const int32_t n = m->pstGuide->ucSpare;
        if (g_pstGuideInfo != nullptr && n != 0 && (e->ucTurnMarks & GUIDE_TURN_MARK_8) == 0) {
            // Limited to the last road: from road 7 with n = 3 on a route of 9 roads, until is 8
            // and the offset is the distance between the ends of roads 7 and 8.
            const int32_t until = std::min(road + n, route->nRoadCount - 1);
            g_pstGuideInfo->nHandOverRoad = until;
            g_pstGuideInfo->nHandOverOffset = roadEnd(route, until) - roadEnd(route, road);
        }
        // b. Keys and kind.
        const bool variant1 = (e->ucEntryMarks & GUIDE_ENTRY_PIC_VARIANT1) != 0;
        uint32_t head[2];
        keyHead(m->stKey, variant1 ? 1u : 0u, head);
        zoom->aunPictureKey[0] = head[0];
        zoom->aunPictureKey[1] = head[1];
        zoom->aunPictureKey[2] = pic->unPicture;
        std::memcpy(zoom->stView.aunArrowKey[0], &pic->stKey, sizeof(zoom->stView.aunArrowKey[0]));
        // The second arrow key shares the picture key's first two words, variant mark included,
        // and differs in the third. Without a separate arrow picture it stays all zero.
        if (pic->unValue != 0) {
            zoom->stView.aunArrowKey[1][0] = head[0];
            zoom->stView.aunArrowKey[1][1] = head[1];
            zoom->stView.aunArrowKey[1][2] = pic->unValue;
        }
        zoom->stView.nViewKind = variant1 ? ROUTEMAP_ZOOM_KIND_PICTURE1 : ROUTEMAP_ZOOM_KIND_PICTURE2;
        // c.
        if (RouteMap_CreateMapObject(mapObj, area.x, area.y, area.w, area.h, ROUTEMAP_ZOOM_VIEW_TYPE) != GUIDE_OK)
            return GUIDE_FAIL;
        // Without connectors b is just the maneuver point, so its centre is that point.
        const tagGPOINT c = centreOf(b);
        pub_MoveMap(*mapObj, c.x, c.y);
        pub_SetMapCenter(*mapObj, cx, cy, 0.0f);
        // The picture view has a fixed scale; fNearScale and fFarScale stay 0 from the clearing
        // above.
        pub_SclaleMap(*mapObj, ROUTEMAP_ZOOM_PICTURE_SCALE);
        pub_RotateMap(*mapObj, rotation);
        // d.
        RouteMap_GetArrowPointList(zoom);
        // The result of loading the arrow polyline is not looked at, so the picture view counts as
        // built without it.
        return GUIDE_OK;
    }

    // 5. Vector view.
    zoom->stView.nViewKind = ROUTEMAP_ZOOM_KIND_VECTOR;
    if (RouteMap_CreateMapObject(mapObj, area.x, area.y, area.w, area.h, ROUTEMAP_ZOOM_VIEW_TYPE) != GUIDE_OK)
        return GUIDE_FAIL;  // no object: the map view draws nothing for the view
    // When connectors run to the route's end the flag is false although b was widened, so the
    // maneuver point is centred.
    const tagGPOINT shown = connectors ? centreOf(b) : m->pstPoints[m->usPointCount - 1];
    pub_SetMapCenter(*mapObj, cx, cy, 0.0f);
    pub_MoveMap(*mapObj, shown.x, shown.y);
    pub_RotateMap(*mapObj, rotation);
    zoom->stView.fNearScale = fitScale(*mapObj, a, nullptr);
    // This overwrites a and b, so the centre point and the near scale must be taken from them
    // beforehand.
    RouteMap_GetSoundRect(route, road, farMetres(m->ucClass), &a, &b);
    zoom->stView.fFarScale = fitScale(*mapObj, a, nullptr);
    pub_SclaleMap(*mapObj, zoom->stView.fFarScale);
    return GUIDE_OK;
}

// Here road is the one after the maneuver, where the roundabout begins. Each output may be null
// and is written only on success; the two id buffers need room for a full road id.
int32_t RouteMap_GetCircleRroadID(tagGUIDEROUTE *route, int32_t road, int32_t *kind, void *roundabout, void *exit)
{
    const tagGUIDEROAD *maneuver = roadAt(route, road - 1);
    const tagGUIDEROAD *ring = roadAt(route, road);
    if (maneuver == nullptr || ring == nullptr || isWayPointCode(maneuver->nMarker)) return GUIDE_FAIL;
    if ((ring->ucTypeFlags & GUIDE_RD_LINK_ROUNDABOUT) == 0) return GUIDE_FAIL;
    // The exit: the first road without the roundabout bit, up to the road
    // after the next maneuver road.
    const tagGUIDEROADEX *e = entryAt(route, road);
    int32_t limit = route->nRoadCount - 1;
    // With the next maneuver on road 8 the search ends at road 9, or at the route's last road if
    // that comes first. A next maneuver before road sets no limit.
    if (e != nullptr && e->nNextManeuver >= road) limit = std::min(limit, e->nNextManeuver + 1);
    for (int32_t j = road + 1; j <= limit; ++j) {
        const tagGUIDEROAD *r = roadAt(route, j);
        // The limit never exceeds the last road, so r cannot be null in this loop.
        if ((r->ucTypeFlags & GUIDE_RD_LINK_ROUNDABOUT) != 0) continue;
        if (roundabout != nullptr) std::memcpy(roundabout, &ring->stKey, sizeof(ring->stKey));
        if (exit != nullptr) std::memcpy(exit, &r->stKey, sizeof(r->stKey));
        if (kind != nullptr)
            *kind = (r->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0 ? ROUTEMAP_ZOOM_KIND_ROUNDABOUT_SIDE
                                                                   : ROUTEMAP_ZOOM_KIND_ROUNDABOUT;
        return GUIDE_OK;
    }
    return GUIDE_FAIL;
}

// Gives the scale value, not the level. A missing object or rectangle gives 0, which lies outside
// the level 15 limit that fitScale applies.
float RouteMap_CalcScaleLevelEx(void *mapObj, const tagGRECT *mapRect, const tagGRECT *target)
{
    if (mapObj == nullptr || mapRect == nullptr) return 0.0f;
    return fitScale(mapObj, *mapRect, target);
}
