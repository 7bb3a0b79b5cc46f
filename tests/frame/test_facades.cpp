// Every generated forward of the facades passes its arguments and result
// unchanged to its one target (the targets run as recording fakes). The cases
// of that first test come from the same tables as the forwards, so a wrong
// target or argument list in a table passes them; a second table, written by
// hand from the descriptions of the public API, the middle layer, the
// business layer's detours and the kernel facade, pins the forwards whose
// target name, argument order or argument form differs from the plain pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/business/gdet.h"
#include "Engine/frame/kernel/mek.h"
#include "tests/fakes/fake_recorder.h"
#include "layer_forward.h"
#include "mek_forward.h"
#include "mis_forward.h"
#include "vmbl_forward.h"
#include "vmmid_forward.h"

namespace {

// One row of the generated tables. The callable already holds its arguments, so the test can run
// facades of any signature the same way and compare what the recorder logged with the strings kept
// here.
struct ForwardCase {
    const char *name;
    // Used twice by the test: as the key under which the fake's answer is set before the call, and
    // as the name the recorded call must carry afterwards.
    const char *target;
    // False leaves the value returned by the callable unchecked; the call itself must still
    // arrive.
    bool returns;      // the facade has a result to hand back
    // When false, args is ignored and the row proves only that the single call went to the right
    // target, plus the result if returns is set.
    bool checksArgs;   // the target's fake records its arguments by value
    // Takes nothing and widens the result to 64 bits, so that one comparison serves every row
    // whatever integer type the facade returns.
    std::function<int64_t()> call;
    // Expected arguments in the recorder's text form, in the order the target receives them. The
    // whole vectors are compared, so a missing or extra argument fails as well as a changed one.
    std::vector<std::string> args;
};

// Distinct addresses for pointer arguments, each large enough for any record a
// hand-written fake reads or fills.
[[maybe_unused]] alignas(16) char slots[16][4096];

// Builds the list once, on the first call, and hands out a reference to the same list from then
// on, so the test can call it both for the empty check and for the loop.
const std::vector<ForwardCase> &allCases()
{
// The last parameter is pasted directly behind the vector type, so a row must bring its own
// delimiters. Braces do not protect commas from the preprocessor: a list of two or more strings
// has to sit inside parentheses, as in ({"a", "b"}), or it splits into extra macro arguments.
#define FORWARD_CASE(name, target, returns, checks, call, args) \
    ForwardCase{name, target, returns, checks, call, std::vector<std::string> args},
    // The included tables expand in place as elements of this initialiser, so each may hold only
    // rows that end in a comma or are otherwise valid inside the braces. The macro must be defined
    // before the includes and stay defined until the last of them.
    static const std::vector<ForwardCase> cases = {
#include "mek_forward_cases.inc"
#include "layer_forward_cases.inc"
#include "mis_forward_cases.inc"
#include "vmbl_forward_cases.inc"
#include "vmmid_forward_cases.inc"
    };
#undef FORWARD_CASE
    // The list has static storage, so the reference stays valid until the program ends.
    return cases;
}

// For each row: clear the recorder, set the target's answer, run the facade, then check the
// result, the number of calls, the target's name and, where the fake records them, the arguments.
TEST(FacadeTest, EveryForwardReachesItsTargetWithItsArgumentsAndResult)
{
    // With an empty list the loop below would run no checks and the test would pass without having
    // tested a single forward.
    ASSERT_FALSE(allCases().empty());
    // 23063 in decimal: not zero, so a facade that drops the answer and returns 0 is noticed, and
    // small enough for a signed 16-bit type, so a narrow result type still hands it back
    // unchanged.
    constexpr int32_t kResult = 0x5A17;
    for (const ForwardCase &c : allCases()) {
        SCOPED_TRACE(c.name);
        // Cleared per row because the call count below must cover this row alone. The answer is
        // set after the clearing and before the call, since the fake needs it at the moment the
        // facade runs.
        navi::fake::reset();
        navi::fake::setResult(c.target, kResult);
        const int64_t result = c.call();
        // Rows without a result skip this comparison but go through all the checks that follow.
        if (c.returns) {
            EXPECT_EQ(result, kResult);
        }
        const std::vector<navi::fake::Call> calls = navi::fake::calls();
        // Fatal, unlike the other checks in the loop: with an empty log the access to the first
        // entry below would be out of bounds. A failure here therefore ends the whole test, and
        // the rows after it are not run.
        ASSERT_EQ(calls.size(), 1u) << "a forward makes exactly one call";
        EXPECT_EQ(calls[0].name, c.target);
        // A fake that does not record by value would leave nothing meaningful to compare with the
        // expected strings.
        if (c.checksArgs) {
            EXPECT_EQ(calls[0].args, c.args);
        }
    }
}

// ---- The hand-written table -----------------------------------------------------

constexpr int32_t kHandResult = 0x5A17;

// One row of the hand-written table. It differs from the generated row in that it can demand that
// no call is made and can name a result other than the one the target gave.
struct HandRow {
    const char *facade;
    // Matched against the log by name, so the other calls a facade may cause on its way to the
    // target do not disturb the row.
    const char *target;  // the call that must arrive, as the description spells it; null: no call
    std::function<int64_t()> call;
    std::vector<std::string> args;  // the target's arguments in its own order
    // When set, neither the result nor the arguments are compared. Such rows leave args empty, and
    // that empty list does not mean the target takes no arguments.
    bool handFake;                  // the target's fake is written by hand, with a behaviour of its
                                    // own: only the call is checked
    int64_t result;                 // what the facade hands back when the target answers kHandResult
};

// The two callbacks exist for their addresses: a row passes one in and expects the same function
// pointer to arrive at the target.
void heartbeat() {}
void autoMode() {}

// The expected text for a pointer to the given slot. The cast to a plain void pointer makes the
// recorder render the address itself and not treat the slot as a character array.
std::string at(int slot) { return navi::fake::argValue(static_cast<const void *>(&slots[slot])); }
// The counterpart of at(): ptr(2) goes into the call and at(2) into the expected list, and both
// mean the same address. The index is not checked and must stay within 0 to 15.
void *ptr(int slot) { return &slots[slot]; }
// Widening to 64 bits gives one spelling for every integer, so the rows need not repeat the
// target's exact parameter type.
std::string num(int64_t value) { return navi::fake::argValue(value); }

// Runs each row on its own and looks for the named target in the log. The checks are all
// non-fatal, so one wrong forward does not hide the rows behind it and the cleanup at the end is
// reached.
TEST(FacadeTest, HandTableOfTheDescribedExceptions)
{
    // Has to come before the loop, which runs the detour rows, and is paired with the cleanup at
    // the end. Calls it may leave in the recorder do not count, because each row starts with a
    // reset.
    GDET_Startup();  // the detour forwards run under the detour locks
    GCHAR path[8] = {'p', 0};
    char text[8] = "t";
    int16_t lanes[4] = {};
    int32_t flag = 0;
    // A road id {layer 1, 2, area 0x0304, mesh 11, object 12, 13}: its first
    // word holds the two bytes and the area, little-endian.
    tagGOBJECTID road = {1, 2, 0x0304, 11, 12, 13};
    // Traced through memory: the bytes are 01, 02, then the area 0x0304 stored low byte first as
    // 04, 03. Read as one little-endian word, 01 02 04 03 gives 0x03040201. The values 11, 12 and
    // 13 follow as words of their own.
    const std::string roadWord0 = num(0x03040201);
    // Two separate arrays let the converter rows tell source from destination. Both facades take
    // src first, but the row for MEK_MATH_VM2WGS expects the two dst elements ahead of the two src
    // elements, while MEK_MATH_WGS2VM keeps the order.
    int32_t src[2] = {101, 102};
    int32_t dst[2] = {0, 0};

    // Supplies the defaults for the common row: a recording fake and a facade that hands the
    // target's answer back. A row with another result, such as 0, has to spell out handFake as
    // false first, because the result is the last parameter.
    auto row = [](const char *facade, const char *target, std::function<int64_t()> call,
                  std::vector<std::string> args, bool handFake = false, int64_t result = kHandResult) {
        return HandRow{facade, target, std::move(call), std::move(args), handFake, result};
    };
    // Most arguments encode their position: the first is 11 or slot 0, the second 12 or slot 1,
    // and so on, so a swapped or dropped argument shows at once. The expected strings are computed
    // here, before any facade runs. The callables capture the locals above by reference and must
    // not outlive this function.
    const std::vector<HandRow> rows = {
        // Public API (a forward to the business layer or the middle layer,
        // reaching the manager through it).
        row("VMBL_IsFavorited", "GFAV_IsFavoited", [] { return VMBL_IsFavorited(11, ptr(1), reinterpret_cast<int32_t *>(ptr(2))); },
            {num(11), at(1), at(2)}),
        row("VMBL_GenerateNMEAByCurrentRoute", "DMO_GenNMEAByCurRoute",
            [&] { return VMBL_GenerateNMEAByCurrentRoute(path); }, {navi::fake::argValue(path)}),
        row("VMBL_ShowMapView", "GMAP_ShowMapViewEx", [] { return VMBL_ShowMapView(11, ptr(1), 13); },
            {num(11), at(1), num(13)}),
        row("VMBL_ShowMapViewEx", "BL_MAP_ShowMapViewEx", [] { return VMBL_ShowMapViewEx(ptr(0), 12); },
            {at(0), num(12)}),
        row("VMBL_GetCarLanes", "GMap_GetCarLanes", [&] { return VMBL_GetCarLanes(lanes, 12); },
            {navi::fake::argValue(lanes), num(12)}),
        row("VMBL_StartSearchPOINet", "GPOI_SearchNetPOI", [] { return VMBL_StartSearchPOINet(ptr(0)); }, {at(0)}),
        row("VMBL_TTSSpeak", "GTTS_PlayText", [] { return VMBL_TTSSpeak(ptr(0)); }, {at(0)}),
        row("VMBL_GetPaletteVersionCompare", "THEME_GetVersionCompare",
            [&] { return VMBL_GetPaletteVersionCompare(path, &flag); },
            {navi::fake::argValue(path), navi::fake::argValue(&flag)}),
        row("VMBL_SetRGBA", "THEME_SetRGBA", [&] { return VMBL_SetRGBA(11, 12, &flag, 14); },
            {num(11), num(12), navi::fake::argValue(&flag), num(14)}),
        row("VMBL_GetPixel", "MAPPUB_GetPixel", [] { return VMBL_GetPixel(ptr(0)); }, {at(0)}),
        row("VMBL_GetImagePixs", "MAPPUB_GetImagePixs", [&] { return VMBL_GetImagePixs(11, ptr(1), &flag); },
            {num(11), at(1), navi::fake::argValue(&flag)}),
        row("VMBL_GetFCDInfo", "TMC_GetFCDInfo", [] { return VMBL_GetFCDInfo(ptr(0)); }, {at(0)}),
        // The offset switch goes on as the value its pointer points to; 0.
        row("VMBL_EnableO2", "LOC_EnableO2", [] { int32_t on = 1; return VMBL_EnableO2(&on); }, {num(1)}, false, 0),
        row("VMBL_GetDemoJourneyList", "MDL_GetDemoJourneyList", [&] { return VMBL_GetDemoJourneyList(&flag); },
            {navi::fake::argValue(&flag)}),
        row("VMBL_GetAdareaList", "POIADA_GetAdareaList",
            [] {
                // The casts only satisfy the facade's parameter types. The addresses stay those of
                // slots 1 and 2, which is what the expected list names.
                return VMBL_GetAdareaList(11, reinterpret_cast<const tagGADMINCODE *>(ptr(1)),
                                          reinterpret_cast<tagGADAREALIST **>(ptr(2)));
            },
            {num(11), at(1), at(2)}),
        row("VMBL_GetPOICategoryList", "POI_GetPOICategoryList",
            [] { return VMBL_GetPOICategoryList(11, reinterpret_cast<tagGPOICATEGORYLIST **>(ptr(1))); }, {num(11), at(1)}),
        row("VMBL_GetNetCandidateAdareaList", "POI_GetNetCandidateAdareaList",
            [&] { return VMBL_GetNetCandidateAdareaList(&flag); }, {navi::fake::argValue(&flag)}),
        row("VMBL_RegisterRouteHeartbeat", "GROU_RegisterRouteHeartbeat",
            [] { return VMBL_RegisterRouteHeartbeat(heartbeat); }, {navi::fake::argValue(&heartbeat)}),
        row("VMBL_GetZoomViewObject", "GMAP_GetZoomViewObject", [] { return VMBL_GetZoomViewObject(ptr(0)); },
            {at(0)}),
        row("VMBL_TrackIsLoaded", "GTRC_TrackIsLoaded", [&] { return VMBL_TrackIsLoaded(path, &flag); },
            {navi::fake::argValue(path), navi::fake::argValue(&flag)}),
        // The detours (business layer): editing adds again; the road id goes
        // on as its four words; the upgrade drops its path.
        row("VMBL_EditDetourRoad", "DET_AddDetourRoad", [] { return VMBL_EditDetourRoad(ptr(0)); }, {at(0)}),
        row("VMBL_IsDetoured", "DET_IsDetoured", [&] { return VMBL_IsDetoured(&road, &flag); },
            {roadWord0, num(11), num(12), num(13), navi::fake::argValue(&flag)}),
        row("VMBL_UpgradeAvoidFile", "DET_UpgradeAvoidFile", [&] { return VMBL_UpgradeAvoidFile(path); }, {}),

        // Middle layer.
        row("VMMID_EditDetourRoad", "DET_AddDetourRoad", [] { return VMMID_EditDetourRoad(ptr(0)); }, {at(0)}),
        row("VMMID_BusImportData", "BUS_ImportData", [] { return VMMID_BusImportData(ptr(0), 12); },
            {at(0), num(12)}),
        row("VMMID_GetLocLogString", "loc_GetLogString", [&] { return VMMID_GetLocLogString(text, 12); },
            {navi::fake::argValue(static_cast<const void *>(text)), num(12)}),
        row("VMMID_PreDrawMapView", "MAPDATA_PreDrawMap", [] { return VMMID_PreDrawMapView(ptr(0), 12); },
            {at(0), num(12)}),
        row("VMMID_DrawMapView", "MAPVIEW_DrawMap", [] { return VMMID_DrawMapView(ptr(0), 12); }, {at(0), num(12)}),
        row("VMMID_MapViewZoomTo", "MAPCTRL_MapViewZoomTo", [] { return VMMID_MapViewZoomTo(ptr(0), 12, 13, 14); },
            {at(0), num(12), num(13), num(14)}),
        row("VMMID_MoveMapView", "MAPCTRL_MoveMap",
            [] { return VMMID_MoveMapView(ptr(0), reinterpret_cast<tagGMOVEMAP *>(ptr(1))); }, {at(0), at(1)}),
        row("VMMID_RotateMapView", "MAPCTRL_RotateMap", [] { return VMMID_RotateMapView(ptr(0), 12); },
            {at(0), num(12)}),
        row("VMMID_AdjustMapViewElevation", "MAPCTRL_AdjustMapElevation",
            [] { return VMMID_AdjustMapViewElevation(ptr(0), 12); }, {at(0), num(12)}),
        row("VMMID_SetBuildingRaiseInfo", "MAPBLDG_SetBuildingRaiseInfo",
            [] { return VMMID_SetBuildingRaiseInfo(11, 12, 13); }, {num(11), num(12), num(13)}),
        row("VMMID_SetDynamicFrameMax", "MAPCTRL_SetDynamicFrameMax", [] { return VMMID_SetDynamicFrameMax(11, 12); },
            {}, true),
        row("VMMID_SetAutoModeCB", "MAPPUB_SetAutoModeCB", [] { return VMMID_SetAutoModeCB(autoMode); },
            {navi::fake::argValue(&autoMode)}),
        row("VMMID_StartSearchMccPOI", "MCC_StartSearchPOI", [] { return VMMID_StartSearchMccPOI(ptr(0)); }, {at(0)}),
        row("VMMID_GetMccResult", "MCC_GetPOIResult",
            [] { return VMMID_GetMccResult(reinterpret_cast<tagGPOIRESULT *>(ptr(0)), reinterpret_cast<int32_t *>(ptr(1))); },
            {at(0), at(1)}),
        row("VMMID_UgcCheckDownLoad", "UGC_UgcCheckDownLoad",
            [] { return VMMID_UgcCheckDownLoad(reinterpret_cast<int32_t *>(ptr(0)), 12); }, {at(0), num(12)}),
        row("VMMID_GetDemoJourneyList", "MDL_GetDemoJourneyList", [&] { return VMMID_GetDemoJourneyList(&flag); },
            {navi::fake::argValue(&flag)}),
        row("VMMID_LoadDemoJourney", "MDL_LoadDemoJourney", [] { return VMMID_LoadDemoJourney(11); }, {num(11)}),
        row("VMMID_StopRouteDemo", "MDL_StopRouteDemo", [] { return VMMID_StopRouteDemo(); }, {}),
        row("VMMID_LocPrepareUpdateCityDB", "LOC_PrepareUpdateCityDB",
            [] { return VMMID_LocPrepareUpdateCityDB(reinterpret_cast<const tagGADMINCODE *>(ptr(0))); }, {at(0)}),
        row("VMMID_UpDateTirEventInfoData", "TIR_UpDateTirEventInfoData",
            [] { return VMMID_UpDateTirEventInfoData(ptr(0)); }, {at(0)}),
        row("VMMID_GetAdareaInfoExChn", "POIADA_GetAdareaInfoExChn",
            [] {
                return VMMID_GetAdareaInfoExChn(reinterpret_cast<const tagGADMINCODE *>(ptr(0)),
                                                reinterpret_cast<tagGADAREAINFOEX *>(ptr(1)));
            },
            {at(0), at(1)}),
        row("VMMID_TMC_GetFrequency", "TMC_GetFrequency", [] { return VMMID_TMC_GetFrequency(); }, {}),
        row("VMMID_GetTrackPath", "TRC_GetTrackPath", [&] { return VMMID_GetTrackPath(path); },
            {navi::fake::argValue(path)}),
        row("VMMID_ParseBoardPicture", "TFB_ParseBoardPicture", [] { return VMMID_ParseBoardPicture(ptr(0), ptr(1), 13); },
            {at(0), at(1), num(13)}),

        // Kernel facade: the listed exceptions of each group.
        row("MEK_VER_GetEngineVersion", "dbl_GetNaviEngineVer", [] { return MEK_VER_GetEngineVersion(ptr(0)); },
            {at(0)}),
        row("MEK_DAT_GetRouteCityList", "rou_GetRouteCityList",
            [] { return MEK_DAT_GetRouteCityList(ptr(0), ptr(1), 13, ptr(3)); }, {at(0), at(1), num(13), at(3)}),
        row("MEK_DAT_GetLocMatchLine", "map_GetMapAreaLine", [] { return MEK_DAT_GetLocMatchLine(11, 12, 13, ptr(3)); },
            {num(11), num(12), num(13), at(3)}),
        row("MEK_DAT_GetRouDataTotalSize", "dbl_roul_GetRouDataTotalSize",
            [] { return MEK_DAT_GetRouDataTotalSize(ptr(0)); }, {at(0)}),
        row("MEK_DAT_LoadRouDataToBuffer", "dbl_roul_LoadDataToBuffer",
            [] { return MEK_DAT_LoadRouDataToBuffer(ptr(0), ptr(1)); }, {at(0), at(1)}),
        row("MEK_DAT_GetWorldMeshIDByAreaMeshID", "dbl_m2dl_GetWorldMeshIDByAreaMeshID",
            [] { return MEK_DAT_GetWorldMeshIDByAreaMeshID(ptr(0), ptr(1)); }, {at(0), at(1)}),
        row("MEK_DAT_GetCurrentImagePix", "dbl_imgl_GetCurrentImagePix",
            [] { return MEK_DAT_GetCurrentImagePix(11, reinterpret_cast<uint32_t *>(ptr(1))); }, {}, true),
        row("MEK_DAT_NotifyMeshUpdated", "map_NotifyMeshUpdated", [] { return MEK_DAT_NotifyMeshUpdated(ptr(0), 12); },
            {at(0), num(12)}, false, 0),
        row("MEK_ROU_GetLinksByPoiId", "dbl_GetLinksByPOI",
            [] { return MEK_ROU_GetLinksByPoiId(ptr(0), reinterpret_cast<void **>(ptr(1))); }, {at(0), at(1)}),
        row("MEK_ROU_SetParam", nullptr, [] { return MEK_ROU_SetParam(11, 12); }, {}, false, 0),
        row("MEK_ROU_GetParam", nullptr, [] { return MEK_ROU_GetParam(11); }, {}, false, 0),
        row("MEK_GRA_ScaleMap", "pub_SclaleMap", [] { return MEK_GRA_ScaleMap(ptr(0), 1.5f); }, {}, true),
        row("MEK_GRA_PointsTransferToInt", "pub_GDIPtsTransferToInt",
            [] { return MEK_GRA_PointsTransferToInt(ptr(0), 12, ptr(2), ptr(3)); }, {at(0), num(12), at(2), at(3)}),
        // The integer direction comes back as a float of the same value.
        row("MEK_GRA_CalcDir", "pub_CalcLineDir",
            [] {
                // Kept as a float and compared exactly: a cast to an integer would cut off a
                // fraction and let 23063.5 pass as 23063. The expected value is far below 2 to the
                // power of 24, so a float holds it without rounding.
                const float direction = MEK_GRA_CalcDir(11, 12, 13, 14);
                // The -1 merely differs from the expected result, so a wrong direction fails in
                // the common comparison of the loop.
                return direction == static_cast<float>(kHandResult) ? int64_t{kHandResult} : int64_t{-1};
            },
            {num(11), num(12), num(13), num(14)}),
        row("MEK_MAP_GetRoundaboutExits", "map_GetZoomInfoObject",
            [] { return MEK_MAP_GetRoundaboutExits(ptr(0), ptr(1), ptr(2), reinterpret_cast<int32_t *>(ptr(3))); },
            {at(0), at(1), at(2), at(3)}),
        row("MEK_MAP_GetRoadInfoById", "map_GetOneRoadInfobyId",
            [] { return MEK_MAP_GetRoadInfoById(11, 12, 13, ptr(3)); }, {num(11), num(12), num(13), at(3)}),
        row("MEK_MAP_GetTrafficObject", "traf_GetTrafficObject", [] { return MEK_MAP_GetTrafficObject(ptr(0), ptr(1)); },
            {at(0), at(1)}),
        row("MEK_USAFE_GetList", "usafe_GetDataList",
            [] { return MEK_USAFE_GetList(reinterpret_cast<int32_t *>(ptr(0)), ptr(1)); }, {at(0), at(1)}),
        row("MEK_AVOID_UpgradeFile", "Avoid_UpdateV61Files", [] { return MEK_AVOID_UpgradeFile(); }, {}),
        row("MEK_TRACK_UpgradeFile", "Track_UpgradeFiles", [&] { return MEK_TRACK_UpgradeFile(path); },
            {navi::fake::argValue(path)}),
        // The time of day goes on as 16 bits.
        row("MEK_TRACK_StartRecordTrack", "Track_StartRecordTrack",
            [] { return MEK_TRACK_StartRecordTrack(ptr(0), 12, 0x12345); }, {at(0), num(12), num(0x2345)}),
        row("MEK_TRACK_StopRecordTrack", "Track_StopRecordTrack", [] { return MEK_TRACK_StopRecordTrack(11, 0x10007); },
            {num(11), num(7)}),
        row("MEK_GUIDE_Start", "guide_StartGuide", [] { return MEK_GUIDE_Start(ptr(0)); }, {at(0)}),
        row("MEK_GUIDE_Stop", "guide_StopGuide",
            [] { return static_cast<int64_t>(reinterpret_cast<intptr_t>(MEK_GUIDE_Stop())); }, {}),
        // Coordinate maths: the converters take the destination or the count first.
        row("MEK_MATH_WGS2VM", "pub_WGSToVM", [&] { return MEK_MATH_WGS2VM(src, dst); },
            {navi::fake::argValue(&src[0]), navi::fake::argValue(&src[1]), navi::fake::argValue(&dst[0]),
             navi::fake::argValue(&dst[1])},
            false, 0),
        row("MEK_MATH_VM2WGS", "pub_VMToWGS", [&] { return MEK_MATH_VM2WGS(src, dst); },
            {navi::fake::argValue(&dst[0]), navi::fake::argValue(&dst[1]), navi::fake::argValue(&src[0]),
             navi::fake::argValue(&src[1])},
            false, 0),
        row("MEK_MATH_CalcArea", "pub_GetMultAreaSize", [] { return MEK_MATH_CalcArea(ptr(0), 12); },
            {num(12), at(0)}),
        row("MEK_MATH_CalcDist", "pub_CalcP2PDistance", [] { return MEK_MATH_CalcDist(11, 12, 13, 14); },
            {num(11), num(12), num(13), num(14)}),
        row("MEK_MATH_Geo2SP", "pub_Coords2SP", [&] { return MEK_MATH_Geo2SP(11, 12, path); },
            {num(11), num(12), navi::fake::argValue(path)}),
        row("MEK_MATH_SP2Geo", "pub_SP2Coords", [&] { return MEK_MATH_SP2Geo(path, &src[0], &src[1]); },
            {navi::fake::argValue(path), navi::fake::argValue(&src[0]), navi::fake::argValue(&src[1])}),
        // Through the data-layer and user-data facades to the modules' own names.
        row("MEK_FAV_Add", "Fav_AddPOI", [] { return MEK_FAV_Add(ptr(0)); }, {at(0)}),
        row("MEK_FAV_Delete", "Fav_DelPOI", [] { return MEK_FAV_Delete(ptr(0)); }, {at(0)}),
        row("MEK_FAV_Clear", "Fav_ClearPOI", [] { return MEK_FAV_Clear(11); }, {num(11)}),
        row("MEK_AVOID_Add", "Avoid_AddAvoidInfo", [] { return MEK_AVOID_Add(ptr(0)); }, {at(0)}),
        row("MEK_AVOID_Delete", "Avoid_DelAvoidInfo", [] { return MEK_AVOID_Delete(ptr(0)); }, {at(0)}),
        row("MEK_AVOID_Clear", "Avoid_ClearAvoidInfo", [] { return MEK_AVOID_Clear(); }, {}),
        row("MEK_TRACK_UnloadTrack", "Track_UnLoadTrack", [&] { return MEK_TRACK_UnloadTrack(path); },
            {navi::fake::argValue(path)}),
        row("MEK_MCC_SearchPOI", "mcc_SearchPOI", [] { return MEK_MCC_SearchPOI(ptr(0), ptr(1)); }, {at(0), at(1)}),
        row("MEK_TOUR_SearchPOI", "tour_SearchPOI", [] { return MEK_TOUR_SearchPOI(ptr(0), ptr(1)); },
            {at(0), at(1)}),
        row("MEK_UGC_Add", "ugc_Add", [] { return MEK_UGC_Add(reinterpret_cast<int32_t *>(ptr(0))); }, {at(0)}),
    };
    // Example: MEK_TRACK_StopRecordTrack is called with 11 and 0x10007. Its target must be logged
    // once with 11 and 7, since only the low 16 bits of the second argument go on, and the facade
    // must return the answer set for the target.
    for (const HandRow &r : rows) {
        SCOPED_TRACE(r.facade);
        navi::fake::reset();
        // A row without a target has no fake to prepare; its facade must come up with the expected
        // result by itself.
        if (r.target != nullptr) {
            navi::fake::setResult(r.target, kHandResult);
        }
        const int64_t result = r.call();
        if (!r.handFake) {
            EXPECT_EQ(result, r.result);
        }
        // For these rows the log must be completely empty, not just free of one name. The continue
        // also keeps the null pointer away from the name comparison and the message below.
        if (r.target == nullptr) {
            EXPECT_TRUE(navi::fake::calls().empty()) << "no module is called";
            continue;
        }
        std::vector<navi::fake::Call> arrived;
        // Picks out the calls to the target and passes over the rest. This is looser than the
        // generated test, which accepts no second call of any kind.
        for (const navi::fake::Call &c : navi::fake::calls()) {
            if (c.name == r.target) {
                arrived.push_back(c);
            }
        }
        // A failure prints every name in the log, which shows at once whether the call went to a
        // different target or was not made at all.
        EXPECT_EQ(arrived.size(), 1u) << "the call reaches " << r.target << " once; the log has "
                                      << ::testing::PrintToString(navi::fake::callNames());
        // The size is tested again because the check above does not stop the row, and reading the
        // first entry of an empty list would be out of bounds.
        if (arrived.size() == 1 && !r.handFake) {
            EXPECT_EQ(arrived[0].args, r.args);
        }
    }
    // Reached on every path through the checks above because none of them returns early. A fatal
    // assertion added to this test would skip it and leave the detour module started for the tests
    // that follow in the same process.
    GDET_Cleanup();
}

}  // namespace
