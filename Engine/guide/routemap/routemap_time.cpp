// Route times: the time estimate of a road from the guidance's speed model
// (with the rush-hour and night slow-downs and the live traffic speeds), the
// time between two route positions, and the time table of the route the
// screens and the prompts read (seconds from the car to every road end).
//
// Called by the guidance kernel (route preparation, the per-tick prompt step,
// the kernel queries) and by the traffic update (routemap_traffic.cpp), which
// rebuilds the table after every change of traffic states. Reads the speed
// model in g_pstGuideState, the palette parameter in g_pstGuideParam and the
// local clock of positioning (loc_GetDateTime).
#include "Engine/guide/routemap/routemap_internal.h"

#include <algorithm>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gmem.h"
#include "mek_forward_targets.h"

namespace navi::routemap {

namespace {

namespace rc = navi::roadcodes;

// Extras of a whole road.
constexpr int32_t kLightSeconds = 45;       // attribute bit 0: a traffic light
constexpr int32_t kAttrBit1Seconds = 30;    // attribute bit 1
constexpr int32_t kMarkedTurnSeconds = 30;  // entry marks 0x20 / 0x40 (same-road turn, maneuver of field 5 = 7 or 8)

// Traffic states with a speed of their own (slow, congested, blocked).
constexpr int8_t kFirstJamState = 3;
constexpr int8_t kLastJamState = 5;

// Speed-model correction: 5 % per step of (speed correction byte / 3 - weight).
constexpr double kCorrectionStep = 0.05;
// Rush hours and the night on motorways with the night palette: 10 % slower.
constexpr double kSlowFactor = 0.9;
constexpr uint8_t kNightPalette = 1;
constexpr int32_t kNightEndsHour = 7;    // before 7:00
constexpr int32_t kNightStartsHour = 19; // from 19:00

// Rush hours: 7:30 to 9:30 and 17:30 to 19:30, both ends included.
bool rushHour(int32_t hour, int32_t minute)
{
    const int32_t at = hour * 60 + minute;
    return (at >= 7 * 60 + 30 && at <= 9 * 60 + 30) || (at >= 17 * 60 + 30 && at <= 19 * 60 + 30);
}

}  // namespace

Clock readClock()
{
    Clock c;
    int32_t dt[6] = {0, 0, 0, 0, 0, 0};   // year, month, day, hour, minute, second
    if (loc_GetDateTime(dt) != 0) return c;
    // A clock that never got a date (all zero) or a broken record reads as unknown.
    if (dt[1] < 1 || dt[1] > 12 || dt[2] < 1 || dt[2] > 31 || dt[3] < 0 || dt[3] > 23 || dt[4] < 0 || dt[4] > 59) {
        return c;
    }
    c.known = true;
    c.hour = dt[3];
    c.minute = dt[4];
    return c;
}

int32_t roadSpeed(const tagGUIDEROADEX *entry, const Clock &clock)
{
    const tagGUIDEROAD *road = entry->pstRoad;
    const tagVMSPEEDENTRY *model =
        g_pstGuideState != nullptr ? &g_pstGuideState->astSpeed[rc::guidanceTimeSpeedEntry(road->ucClass)] : nullptr;
    const int8_t state = entry->cTrafficState;
    int32_t speed = 0;
    if (state >= kFirstJamState && state <= kLastJamState) {
        // The live speed, else the model's speed of that state; no clamping.
        if (entry->nTrafficSpeed >= 1) {
            speed = entry->nTrafficSpeed;
        } else if (model != nullptr) {
            speed = model->anTraffic[state - kFirstJamState];
        }
        return std::max(speed, kMinSpeed);
    }
    if (model == nullptr) return kMinSpeed;
    double s = model->nAvg * (1.0 + kCorrectionStep * (static_cast<double>(road->ucWidthClass / 3) - model->fWeight));
    if (clock.known) {
        if (road->ucClass == rc::kClassMotorway) {
            const bool night = clock.hour < kNightEndsHour || clock.hour >= kNightStartsHour;
            if (g_pstGuideParam != nullptr && g_pstGuideParam->ucPalette == kNightPalette && night) s *= kSlowFactor;
        } else if (rushHour(clock.hour, clock.minute)) {
            s *= kSlowFactor;
        }
    }
    // A broken weight (NaN, huge) must not reach the conversion.
    if (!(s >= 0.0)) s = 0.0;
    if (s > 1e6) s = 1e6;
    speed = static_cast<int32_t>(s);
    speed = std::max(speed, model->nMin);
    speed = std::min(speed, model->nMax);
    if ((state == 1 || state == 2) && entry->nTrafficSpeed >= 1 && entry->nTrafficSpeed < speed) {
        speed = entry->nTrafficSpeed;
    }
    return std::max(speed, kMinSpeed);
}

int32_t roadTime(const tagGUIDEROADEX *entry, int32_t metres, bool extras, const Clock &clock)
{
    if (entry == nullptr || entry->pstRoad == nullptr || metres < 1) return 0;
    const int32_t speed = roadSpeed(entry, clock);
    // metres x 0.001 / speed x 3600, truncated; in integers so that whole
    // results stay whole.
    int32_t t = static_cast<int32_t>(static_cast<int64_t>(metres) * 3600 / (static_cast<int64_t>(speed) * 1000));
    if (extras) {
        if ((entry->pstRoad->ucRoadFlags & GUIDE_RD_ATTR_LIGHT) != 0) t += kLightSeconds;
        if ((entry->pstRoad->ucRoadFlags & GUIDE_RD_ATTR_BIT1) != 0) t += kAttrBit1Seconds;
        if ((entry->ucEntryMarks & (GUIDE_ENTRY_SAME_ROAD_TURN | GUIDE_ENTRY_KIND78)) != 0) t += kMarkedTurnSeconds;
    }
    return t;
}

tagGUIDEROADEX *entryOf(tagGUIDEROUTE *route, int32_t road)
{
    if (route == nullptr || route->pstEx == nullptr || route->pstEx->pstRoads == nullptr) return nullptr;
    if (road < 0 || road >= route->nRoadCount) return nullptr;
    tagGUIDEROADEX *e = &route->pstEx->pstRoads[road];
    return e->pstRoad != nullptr ? e : nullptr;
}

int32_t wholeRoadTime(const tagGUIDEROADEX *entry, const Clock &clock)
{
    return entry != nullptr ? roadTime(entry, entry->pstRoad->usLength, true, clock) : 0;
}

namespace {

tagVMROUTELIST *timeTable() { return static_cast<tagVMROUTELIST *>(g_pstGuideTimeInfo); }

// The time driven on the guided route: whole roads behind the car with their
// extras, the driven part of the car's road without. 0 on any other route.
int32_t drivenTime(tagGUIDEROUTE *route, const Clock &clock)
{
    if (g_pstGuideDataEx == nullptr || g_pstGuideDataEx->pstRoute != route || g_pstGuideState == nullptr) return 0;
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    if (p.nRoad < 0 || p.nRoad >= route->nRoadCount) return 0;
    int32_t driven = 0;
    for (int32_t k = 0; k < p.nRoad; ++k) driven += wholeRoadTime(entryOf(route, k), clock);
    const tagGUIDEROADEX *cur = entryOf(route, p.nRoad);
    if (cur != nullptr) driven += roadTime(cur, p.nCarDis - cur->nStartDis, false, clock);
    return driven;
}

}  // namespace

int32_t rebuildTimeTable(tagGUIDEROUTE *route)
{
    if (route == nullptr || route->nRoadCount < 0) return GUIDE_FAIL;
    const int32_t count = route->nRoadCount + 1;
    tagVMROUTELIST *head = timeTable();
    if (head == nullptr) {
        head = static_cast<tagVMROUTELIST *>(Gmalloc(sizeof(tagVMROUTELIST)));
        if (head == nullptr) return GUIDE_FAIL;
        std::memset(head, 0, sizeof(*head));
        g_pstGuideTimeInfo = head;
    }
    if (head->pstRoute != route || head->nCount != count || head->pInner == nullptr) {
        Gfree(head->pInner);
        head->pInner = Gmalloc(static_cast<size_t>(count) * sizeof(int32_t));
        head->pstRoute = nullptr;
        head->nCount = 0;
        if (head->pInner == nullptr) return GUIDE_FAIL;
        head->pstRoute = route;
        head->nCount = count;
    }
    // One clock reading for the whole table: it does not change within a rebuild.
    const Clock clock = readClock();
    auto *entries = static_cast<int32_t *>(head->pInner);
    const int32_t driven = drivenTime(route, clock);
    entries[0] = -driven;
    int32_t sum = 0;
    for (int32_t k = 1; k < count; ++k) {
        sum += wholeRoadTime(entryOf(route, k - 1), clock);
        entries[k] = sum - driven;
    }
    return GUIDE_OK;
}

}  // namespace navi::routemap

using namespace navi::routemap;

extern "C" {

int32_t RouteMap_GetEstimateTime(const tagGUIDEROADEX *entry, int32_t metres, int32_t extras)
{
    if (entry == nullptr || entry->pstRoad == nullptr || metres < 1) return 0;
    return roadTime(entry, metres, extras != 0, readClock());
}

int32_t RouteMap_EstimateTime(tagGUIDEROUTE *route, int32_t a, int32_t b, int32_t metres)
{
    const tagGUIDEROADEX *first = entryOf(route, a);
    if (first == nullptr || b < a) return 0;
    b = std::min(b, route->nRoadCount - 1);
    const Clock clock = readClock();
    // Road a counts as a whole road (extras included) while nothing of it is driven.
    int32_t t = metres <= 0 ? wholeRoadTime(first, clock) : roadTime(first, first->pstRoad->usLength - metres, false, clock);
    for (int32_t k = a + 1; k <= b; ++k) t += wholeRoadTime(entryOf(route, k), clock);
    return t;
}

int32_t RouteMap_UpdateTimeInfo(tagGUIDEROUTE *route) { return rebuildTimeTable(route); }

int32_t RouteMap_GetCarToNodeTime(tagGUIDEROUTE *route, int32_t road)
{
    if (route == nullptr || road < 0 || road >= route->nRoadCount) return 0;
    const tagVMROUTELIST *head = timeTable();
    if (head == nullptr || head->pstRoute != route) {
        if (rebuildTimeTable(route) != GUIDE_OK) return 0;
        head = timeTable();
    }
    return static_cast<const int32_t *>(head->pInner)[road + 1];
}

int32_t RouteMap_GetTimeInfo(tagGUIDEROUTE *route, void *table)
{
    if (table != nullptr) *static_cast<int32_t **>(table) = nullptr;
    if (route == nullptr) return 0;
    const tagVMROUTELIST *head = timeTable();
    if (head == nullptr || head->pstRoute != route) {
        if (rebuildTimeTable(route) != GUIDE_OK) return 0;
        head = timeTable();
    }
    if (table != nullptr) *static_cast<int32_t **>(table) = static_cast<int32_t *>(head->pInner);
    return head->nCount;
}

}  // extern "C"
