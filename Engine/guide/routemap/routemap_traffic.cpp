// Traffic along the route: the live state and speed of every road from the
// traffic layer (traf_GetRoadState), the traffic events that lie on the
// route (traf_GetEventInfo) and the congestion sections made from runs of
// congested roads, kept in the route's own event memory; the event list of
// a view, the traffic pairs of the route lists, and the car's place.
//
// Called by the guidance kernel's queries and by the traffic timer through
// guidance; every traffic update ends with a time-table rebuild
// (routemap_time.cpp), whose estimates read the states written here.
#include <algorithm>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/routemap/routemap_internal.h"
#include "Engine/map/scene_services.h"
#include "Engine/traffic/traffic_services.h"
#include "mek_forward_targets.h"

static_assert(sizeof(tagTRAFEVENTREC) == 436, "the traffic layer's event layout is 436 bytes");

namespace navi::routemap {

namespace {

constexpr uint8_t kKindConnector = 2;       // roads of kind 2 repeat the previous road's state
constexpr int8_t kStateSlow = 3;            // traffic states 3 (slow), 4 (congested), 5 (blocked)
constexpr int8_t kStateMax = 5;
constexpr int32_t kBlockBytes = GUIDE_EVENT_BLOCK_EVENTS * static_cast<int32_t>(sizeof(tagTRAFEVENTREC));
constexpr int32_t kEventTextUnits = 64;

// Road-state results of the update.
constexpr int32_t kNoChange = 0;
constexpr int32_t kBecameSlow = 1;          // a road went from below 3 to 3
constexpr int32_t kBecameJammed = 2;        // a road went from 3 or less to 4 or 5

bool jammed(int8_t state) { return state >= kStateSlow && state <= kStateMax; }

// The road id's first word with its second byte replaced by the traffic
// layer's direction flag (1 for a road driven along its link, else 0), and
// the second and third words.
void roadStateKey(const tagGUIDEROAD *road, uint32_t words[3])
{
    uint8_t bytes[sizeof(tagGVAEOBJECTID)];
    std::memcpy(bytes, &road->stKey, sizeof(bytes));
    bytes[1] = road->ucDirection == 0 ? 1 : 0;
    std::memcpy(words, bytes, sizeof(uint32_t) * 3);
}

// Step 1: states and speeds; the update's result.
int32_t readRoadStates(tagGUIDEROUTE *route)
{
    int32_t result = kNoChange;
    int8_t prevState = 0;
    int32_t prevSpeed = 0;
    for (int32_t k = 0; k < route->nRoadCount; ++k) {
        tagGUIDEROADEX *e = entryOf(route, k);
        if (e == nullptr) continue;
        int8_t state = prevState;
        int32_t speed = prevSpeed;
        if (e->pstRoad->ucKind != kKindConnector) {
            uint32_t w[3];
            roadStateKey(e->pstRoad, w);
            tagGROADSTATE s{};
            if (traf_GetRoadState(w[0], w[1], w[2], &s) == 0) {
                state = s.cState >= 0 && s.cState <= kStateMax ? s.cState : 0;
                speed = std::max(s.nSpeed, 0);
            } else {
                state = 0;
                speed = 0;
            }
        }
        const int8_t old = e->cTrafficState;
        if (old <= kStateSlow && state > kStateSlow && state <= kStateMax) {
            result = kBecameJammed;
        } else if (old < kStateSlow && state == kStateSlow && result != kBecameJammed) {
            result = kBecameSlow;
        }
        e->cTrafficState = state;
        e->nTrafficSpeed = speed;
        prevState = state;
        prevSpeed = speed;
    }
    return result;
}

// Step 2: the event memory emptied (its blocks kept for reuse) and every
// road's event let go.
tagGUIDEEVENTMEM *resetEventMemory(tagGUIDEROUTE *route)
{
    tagGUIDEROUTEEX *ex = route->pstEx;
    if (ex->pstEventMem == nullptr) {
        ex->pstEventMem =
            static_cast<tagGUIDEEVENTMEM *>(routeAlloc(route, static_cast<int32_t>(sizeof(tagGUIDEEVENTMEM))));
    }
    tagGUIDEEVENTMEM *mem = ex->pstEventMem;
    if (mem != nullptr) {
        mem->nUsed = 0;
        mem->nCount = 0;
    }
    for (int32_t k = 0; k < route->nRoadCount; ++k) ex->pstRoads[k].pstEvent = nullptr;
    return mem;
}

// The next event slot of the route's memory (zeroed); null when the memory
// is full or cannot grow.
tagTRAFEVENTREC *newEvent(tagGUIDEROUTE *route, tagGUIDEEVENTMEM *mem)
{
    if (mem == nullptr) return nullptr;
    const int32_t block = mem->nCount / GUIDE_EVENT_BLOCK_EVENTS;
    const int32_t slot = mem->nCount % GUIDE_EVENT_BLOCK_EVENTS;
    if (block >= GUIDE_EVENT_BLOCKS) return nullptr;
    if (block >= mem->nBlocks) {
        auto *p = static_cast<uint8_t *>(routeAlloc(route, kBlockBytes));
        if (p == nullptr) return nullptr;
        mem->apBlock[mem->nBlocks++] = p;
    }
    auto *ev = reinterpret_cast<tagTRAFEVENTREC *>(mem->apBlock[block] + static_cast<size_t>(slot) * sizeof(tagTRAFEVENTREC));
    std::memset(ev, 0, sizeof(*ev));
    mem->nUsed = slot + 1;
    mem->nCount += 1;
    return ev;
}

// The road's event storage: its own when present, else a new slot.
tagTRAFEVENTREC *eventOf(tagGUIDEROUTE *route, tagGUIDEEVENTMEM *mem, tagGUIDEROADEX *e)
{
    if (e->pstEvent == nullptr) e->pstEvent = newEvent(route, mem);
    return static_cast<tagTRAFEVENTREC *>(e->pstEvent);
}

// Order of the event index: by road id, then by position in the traffic
// layer's list (so the first of equal ids is found first).
struct EventOrder {
    const tagTRAFEVENTREC *events;
    bool operator()(int32_t a, int32_t b) const
    {
        const tagGVAEOBJECTID &x = events[a].stRoadID;
        const tagGVAEOBJECTID &y = events[b].stRoadID;
        if (x.u16AdareaID != y.u16AdareaID) return x.u16AdareaID < y.u16AdareaID;
        if (x.unMeshID != y.unMeshID) return x.unMeshID < y.unMeshID;
        if (x.unObjectID != y.unObjectID) return x.unObjectID < y.unObjectID;
        return a < b;
    }
};

// Step 3: each road takes the first event on its road id.
void attachEvents(tagGUIDEROUTE *route, tagGUIDEEVENTMEM *mem)
{
    void *raw = nullptr;
    int32_t count = 0;
    if (traf_GetEventInfo(&raw, &count) != 0 || raw == nullptr || count <= 0) return;
    const auto *events = static_cast<const tagTRAFEVENTREC *>(raw);
    auto *order = static_cast<int32_t *>(Gmalloc(static_cast<size_t>(count) * sizeof(int32_t)));
    if (order == nullptr) return;
    for (int32_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order, order + count, EventOrder{events});
    for (int32_t k = 0; k < route->nRoadCount; ++k) {
        tagGUIDEROADEX *e = entryOf(route, k);
        if (e == nullptr) continue;
        const tagGVAEOBJECTID &id = e->pstRoad->stKey;
        // First event whose id is not below the road's id.
        int32_t lo = 0;
        int32_t hi = count;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const tagGVAEOBJECTID &m = events[order[mid]].stRoadID;
            const bool below = m.u16AdareaID != id.u16AdareaID ? m.u16AdareaID < id.u16AdareaID
                               : m.unMeshID != id.unMeshID   ? m.unMeshID < id.unMeshID
                                                             : m.unObjectID < id.unObjectID;
            if (below) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (lo >= count || GuidePro_IsSameRoadID(&events[order[lo]].stRoadID, &id) == 0) continue;
        tagTRAFEVENTREC *slot = eventOf(route, mem, e);
        if (slot == nullptr) break;  // event memory full
        *slot = events[order[lo]];
    }
    Gfree(order);
}

// Step 4: a section record on the first road of every run of equal
// congested state that holds no road with a real event.
void makeSections(tagGUIDEROUTE *route, tagGUIDEEVENTMEM *mem)
{
    int32_t k = 0;
    while (k < route->nRoadCount) {
        tagGUIDEROADEX *first = entryOf(route, k);
        if (first == nullptr) {
            ++k;
            continue;
        }
        const int8_t state = first->cTrafficState;
        int32_t end = k;
        int32_t length = 0;
        bool realEvent = false;
        while (end < route->nRoadCount) {
            const tagGUIDEROADEX *e = entryOf(route, end);
            if (e == nullptr || e->cTrafficState != state) break;
            length += e->pstRoad->usLength;
            const auto *ev = static_cast<const tagTRAFEVENTREC *>(e->pstEvent);
            if (ev != nullptr && ev->nFirst != 0) realEvent = true;
            ++end;
        }
        if (jammed(state) && !realEvent) {
            tagTRAFEVENTREC *rec = eventOf(route, mem, first);
            if (rec == nullptr) return;  // event memory full
            std::memset(rec, 0, sizeof(*rec));
            rec->nFirst = state;
            const tagGUIDEROAD *road = first->pstRoad;
            if (road->pstPoints != nullptr && road->usPointCount > 0) {
                rec->nX = road->pstPoints[0].x;
                rec->nY = road->pstPoints[0].y;
                rec->nZ = road->pstPoints[0].z;
            }
            rec->stRoadID = road->stKey;
            const GCHAR *name = guidedata_GetRoadNamePt(route, first->nNameIndex);
            for (int32_t i = 0; name != nullptr && name[i] != 0 && i + 1 < kEventTextUnits; ++i) rec->aszText[0][i] = name[i];
            rec->nDistance = length;
        }
        k = std::max(end, k + 1);
    }
}

bool prepared(const tagGUIDEROUTE *route)
{
    return route != nullptr && route->pstEx != nullptr && route->pstEx->pstRoads != nullptr && route->nRoadCount >= 0;
}

// Normalised rectangle (left <= right, bottom <= top whatever the order given).
struct Box {
    int32_t minX, minY, maxX, maxY;
};
Box boxOf(const tagGRECT &r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

bool inView(const tagGUIDEROAD *road, const tagTRAFEVENTREC *ev, const Box &view)
{
    const Box b = boxOf(road->stBox);
    const bool meets = b.minX <= view.maxX && b.maxX >= view.minX && b.minY <= view.maxY && b.maxY >= view.minY;
    return meets && ev->nX > view.minX && ev->nX < view.maxX && ev->nY > view.minY && ev->nY < view.maxY;
}

}  // namespace

}  // namespace navi::routemap

using namespace navi::routemap;

extern "C" {

int32_t RouteMap_UpdateTrafficInfo(tagGUIDEROUTE *route)
{
    if (!prepared(route)) return 0;
    const int32_t result = readRoadStates(route);
    tagGUIDEEVENTMEM *mem = resetEventMemory(route);
    attachEvents(route, mem);
    makeSections(route, mem);
    rebuildTimeTable(route);
    return result;
}

int32_t RouteMap_GetGuideEventList(tagGUIDEROUTE *route, void *mapObj, void *list, int32_t all)
{
    if (list != nullptr) *static_cast<uint8_t **>(list) = nullptr;
    Gfree(g_pu8EventBuf);
    g_pu8EventBuf = nullptr;
    if (!prepared(route) || route->pstEx->pstEventMem == nullptr) return 0;
    const int32_t capacity = route->pstEx->pstEventMem->nCount;
    if (capacity <= 0) return 0;
    Box view{};
    if (all == 0) {
        tagGMAPOBJINFO info{};
        if (mapObj == nullptr || pub_GetMapObjInfo(mapObj, &info) != 0) return 0;
        view = boxOf(info.stMapRect);
    }
    g_pu8EventBuf = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(capacity) * sizeof(tagTRAFEVENTREC)));
    if (g_pu8EventBuf == nullptr) return 0;
    int32_t n = 0;
    for (int32_t k = 0; k < route->nRoadCount && n < capacity; ++k) {
        const tagGUIDEROADEX *e = entryOf(route, k);
        if (e == nullptr || e->pstEvent == nullptr) continue;
        const auto *ev = static_cast<const tagTRAFEVENTREC *>(e->pstEvent);
        if (ev->nFirst <= 0) continue;
        if (all == 0 && !inView(e->pstRoad, ev, view)) continue;
        std::memcpy(g_pu8EventBuf + static_cast<size_t>(n) * sizeof(tagTRAFEVENTREC), ev, sizeof(tagTRAFEVENTREC));
        ++n;
    }
    if (list != nullptr) *static_cast<uint8_t **>(list) = g_pu8EventBuf;
    return n;
}

int32_t RouteMap_GetTmcInfo(tagGUIDEROUTE *route, void *list)
{
    if (list == nullptr) return 0;
    *static_cast<int32_t **>(list) = nullptr;
    if (!prepared(route) || route->nRoadCount < 1) return 0;
    const int32_t pairs = route->nRoadCount + 1;
    auto *out = static_cast<int32_t *>(Gmalloc(static_cast<size_t>(pairs) * 2 * sizeof(int32_t)));
    if (out == nullptr) return 0;
    for (int32_t k = 0; k < pairs; ++k) {
        const tagGUIDEROADEX *e = entryOf(route, k == 0 ? 0 : k - 1);
        const auto *ev = e != nullptr ? static_cast<const tagTRAFEVENTREC *>(e->pstEvent) : nullptr;
        out[2 * k] = e != nullptr ? e->cTrafficState : 0;
        out[2 * k + 1] = ev != nullptr ? ev->nFirst : 0;
    }
    *static_cast<int32_t **>(list) = out;
    return pairs;
}

int32_t RouteMap_FreeTmcInfo(tagGUIDEROUTE *route, void *list)
{
    (void)route;
    if (list == nullptr) return 0;
    auto **pairs = static_cast<int32_t **>(list);
    Gfree(*pairs);
    *pairs = nullptr;
    return 0;
}

int32_t RouteMap_GetCurCarInfo(void *car)
{
    if (car == nullptr || g_pstGuideState == nullptr) return GUIDE_FAIL;
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    auto *out = static_cast<tagVMCURCARINFO *>(car);
    std::memset(out, 0, sizeof(*out));
    out->nRoad = p.nRoad;
    out->nPoint = p.nSeg;
    out->nX = p.nCarX;
    out->nY = p.nCarY;
    const tagGUIDEROAD *road = p.pstRoad;
    if (road != nullptr && road->pstPoints != nullptr && p.nSeg >= 0 && p.nSeg < road->usPointCount) {
        out->nZ = road->pstPoints[p.nSeg].z;
    }
    out->nRemain = g_pstGuideInfo != nullptr ? g_pstGuideInfo->stNavi.nRemain : 0;
    out->nDriven = p.nCarDis;
    return GUIDE_OK;
}

}  // extern "C"
