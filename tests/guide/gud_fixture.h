// Shared helpers of the middle-layer guidance suites: a scripted guidance
// kernel (the MEK_* calls guidance makes, answered from a record the test
// fills and logged in the fake recorder in call order), a recording sound
// callback, and a test base that starts the middle layer and the journey.
//
// The kernel double is reached through linker wraps: a test program lists
// GUD_FIXTURE_WRAPS (tests/guide/gud_a.cmake) in its link options. Besides
// the kernel it answers the map's binding, moved-away status and map-object
// revision, the data layer's area codes and the GPS state. Calls that the
// double does not script go to the real functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/map/scene_services.h"

namespace navi::gudtest {

// What the scripted kernel answers.
struct KernelScript {
    void *guided = nullptr;            // MEK_GUIDE_GetCurrentGuideRoute
    int32_t simulating = 0;            // MEK_DEMO_IsSimulating
    int32_t startResult = 0;           // MEK_GUIDE_Start (0 makes the route the guided one)
    // MEK_GUIDE_GetNaviSound with pending 1: the pending prompt (taken once)
    // and its record's maneuver code; with pending 0: the composed prompt.
    std::u16string pending;
    int32_t pendingCode = 0;
    std::u16string composed;
    int32_t composeFails = 0;          // pending 0 answers the kernel's failure
    std::vector<int32_t> soundBytes;   // the byte size of every MEK_GUIDE_GetNaviSound call
    // Deviation.
    int32_t needCheck = 0;             // MEK_GUIDE_IsNeedToCheckDeviate (0: a check is due)
    int32_t deviated = 1;              // MEK_GUIDE_CheckDeviate answers 0 when 1
    int32_t lastPassed = 0;            // MEK_GUIDE_GetLastPassedWaypoint
    int32_t prepareResult = 0;         // MEK_GUIDE_PrepareRecalculate
    std::vector<tagVMCARLOC> locations; // every MEK_GUIDE_SetLocInfo location
    std::vector<int32_t> intermediate;  // and its intermediate flag
    // MEK_MAP_GetBindRoad: the roads answered per mode (empty: none found).
    std::vector<tagVMBINDROADINFO> bindMode[3];
    int32_t adminCode = 0;             // MEK_DAT_GetAdmincode (0: none)
    // MEK_GUIDE_GetGuideRouteInfo: 0 with the destination rule below.
    int32_t routeInfoResult = 0;
    int32_t destinationRule = 0;
    // Queries: the map's moved-away status (MAPPARAM_GetMapViewMoveStatus),
    // kernel guidance parameters 0-3 (MEK_GUIDE_GetParam, MEK_GUIDE_SetParam
    // writes them), guide posts found, the sign post's distance (-1: none),
    // the missed way point, the traffic refresh's result.
    int32_t mapMoved = 0;
    int32_t params[4] = {0, 0, 0, 0};
    int32_t guidePosts = 0;
    int32_t signPostMetres = -1;
    int32_t missed = 0;
    int32_t trafficResult = 0;
    // LOC_GetGpsInfo: its result and the fix's validity.
    int32_t gpsResult = 0;
    uint8_t gpsValid = 1;
};

// The script, cleared by GudTest::SetUp.
KernelScript &kernel();

// One call of the recording sound callback.
struct Spoken {
    std::u16string text;
    int32_t kind = 0;
};
std::vector<Spoken> &spoken();
int32_t recordSound(const GCHAR *text, int32_t kind);

std::u16string u16(const std::string &ascii);
std::u16string textOf(const GCHAR *text);
// A bound-road record for the binding double.
tagVMBINDROADINFO boundRoad(uint32_t object, const std::string &name, int32_t x, int32_t y);

// Route handles: distinct addresses, never dereferenced by the middle layer.
void *routeHandle(int32_t n);

// The recorded calls of a stop: the names that matter (to filter the
// recorder's log with) and the order a stop makes them in: live traffic, the
// junction display (only when one was open), the kernel, the safety list,
// the map object, then one release per listed route when the list goes.
inline const std::vector<std::string> &stopCallNames()
{
    static const std::vector<std::string> names{"TPEG_InitGloableVariable", "MAPGUD_ClrZoomMemBlock",
                                                "MEK_GUIDE_Stop",           "SAF_ClearStaticRoadList",
                                                "MAPPUB_ReviseMapObj",      "MEK_ROU_ReleaseGuideRoute"};
    return names;
}
inline std::vector<std::string> stopCalls(bool junctionOpen, int32_t releases)
{
    std::vector<std::string> out{"TPEG_InitGloableVariable"};
    if (junctionOpen) out.push_back("MAPGUD_ClrZoomMemBlock");
    out.insert(out.end(), {"MEK_GUIDE_Stop", "SAF_ClearStaticRoadList", "MAPPUB_ReviseMapObj"});
    out.insert(out.end(), static_cast<size_t>(releases), "MEK_ROU_ReleaseGuideRoute");
    return out;
}

// Starts the fake recorder, the journey and the middle layer with the
// recording sound callback and voice prompts on; cleans up after the test.
class GudTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static void setParam(int32_t id, int32_t value);
};

}  // namespace navi::gudtest
