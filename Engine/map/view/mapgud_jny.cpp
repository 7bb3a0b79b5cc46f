/*
 * The journey points the map draws (MAPGUD_GetJnyPointForDraw): a copy of
 * the journey module's seven rows (start, way points 1-5, destination), the
 * guided route's current rows or the planned ones. In the four-continent
 * edition the coordinate and name of every set row come from the guide
 * route's own record of its journey points (the names the route was planned
 * with).
 *
 * Kept apart from the other overlay functions: the map elements call it, and
 * a program that links them gets this file alone.
 */
#include <cstring>

#include "Engine/frame/base/gfield.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/map/view/mapdraw.h"

namespace {

constexpr int32_t kRows = 7;
constexpr int32_t kNull = 1;

}  // namespace

int32_t MAPGUD_GetJnyPointForDraw(tagGPOI *points, int32_t selector)
{
    if (points == nullptr) {
        return kNull;
    }
    tagGPOI *rows = nullptr;
    const int32_t result = selector != 0 ? JNY_GetJourneyPoint(&rows) : JNY_GetCurrentJourneyPoint(&rows);
    if (result != 0) {
        return result;
    }
    if (rows == nullptr) {
        return kNull;
    }
    std::memcpy(points, rows, kRows * sizeof(tagGPOI));
    if (CFG_Is4Conti() == 1) {
        tagVMGUIDEROUTEINFO info;
        std::memset(&info, 0, sizeof(info));
        if (MEK_GUIDE_GetGuideRouteInfo(nullptr, &info) == 0) {
            for (int32_t n = 0; n < kRows; ++n) {
                if (points[n].stCoord.x <= 0 || points[n].stCoord.y <= 0) {
                    continue;
                }
                const tagVMPOI &poi = info.astJourney[n].stPoi;
                points[n].stCoord = {poi.x, poi.y};
                GstrcpyField(points[n].szName, poi.szName);
            }
        }
    }
    return 0;
}
