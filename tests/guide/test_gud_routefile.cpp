// What the screens ask about a whole guide route, over doubles of the
// kernel: the summary, statistics of one route and of the list, cities with
// their minutes and the list's cache; the remaining journey saved into a
// file (read back with the route module's reader), loaded from one (also
// from hostile files made by the route files' writer), and journey rows set
// from a route summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_services.h"
#include "Engine/route/rou_savedroute.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_b_doubles.h"
#include "tools/avoidfiles/avoidfiles.h"

namespace fake = navi::fake;
namespace db = navi::gudb;
namespace af = navi::avoidfiles;

namespace {

using db::doubles;

std::vector<GCHAR> gpath(const std::string &s)
{
    std::vector<GCHAR> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// The minutes rule, written out here: 0 up to 0 s, else whole minutes plus
// one when 20 s or more are left over, at least 1.
int32_t minutesOf(int32_t seconds)
{
    if (seconds <= 0) return 0;
    const int32_t m = seconds / 60 + (seconds % 60 >= 20 ? 1 : 0);
    return m < 1 ? 1 : m;
}

class RouteFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        db::reset();
        std::memset(&g_stguidance, 0, sizeof(g_stguidance));
        ASSERT_EQ(JNY_Startup(), 0);
        char pattern[] = "/tmp/navi-gud-route-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        GUD_FreeCityInfoMemory();
        JNY_Cleanup();
        std::filesystem::remove_all(dir_);
    }
    void list(int32_t slot, void *route, int32_t removed = 0)
    {
        g_stguidance.astSlots[slot].pRoute = route;
        g_stguidance.astSlots[slot].bRemoved = removed;
    }
    std::string dir_;
};

// ---- Summary and statistics ------------------------------------------------------------------

TEST_F(RouteFile, SummaryGivesOptionsAndFlags)
{
    int route = 0, other = 0;
    tagGGUIDEROUTEINFO info;
    EXPECT_EQ(GUD_GetGuideRouteInfo(&route, nullptr), 1);
    EXPECT_EQ(GUD_GetGuideRouteInfo(&route, &info), 1);   // not listed
    EXPECT_EQ(GUD_GetGuideRouteInfo(nullptr, &info), 6);  // nothing guided
    list(0, &route);
    list(1, &other);
    EXPECT_EQ(GUD_GetGuideRouteInfo(&other, &info), 3);   // no summary
    tagVMGUIDEROUTEINFO s;
    std::memset(&s, 0, sizeof(s));
    s.nFlag = 1;
    s.nReplanned = 1;
    for (int32_t i = 0; i < 7; ++i) s.astPoint[i].nRule = i % 4;
    doubles().summaries[&route] = s;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_EQ(GUD_GetGuideRouteInfo(&route, &info), 0);
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(info.alOption[i], i % 4);
    EXPECT_EQ(info.lFlag1, 1);
    EXPECT_EQ(info.lFlag2, 1);
    // The kernel's summary has no creation date.
    EXPECT_EQ(info.stCreated.date.year, 0);
    EXPECT_EQ(info.stCreated.time.second, 0);
    doubles().guided = &route;
    EXPECT_EQ(GUD_GetGuideRouteInfo(nullptr, &info), 0);
}

tagGUIDESTATREC statOf(int32_t base, int32_t seconds)
{
    tagGUIDESTATREC k;
    for (int32_t i = 0; i < GUIDE_STAT_WORDS; ++i) k.anStat[i] = base + 7 * i;
    k.anStat[GUIDE_STAT_REMAIN_TIME] = seconds;
    return k;
}

TEST_F(RouteFile, StatisticsSwapTwoPairsAndGiveMinutes)
{
    for (int32_t seconds : {0, 19, 59, 79, 80, 3600, 3619, 3620}) {
        const tagGUIDESTATREC k = statOf(1000, seconds);
        tagGPATHSTATISTICINFO out;
        GUD_VMPaStInfo2PaStInfo(&k, &out);
        EXPECT_EQ(out.aulWord[0], 1007u);
        EXPECT_EQ(out.aulWord[1], 1000u);
        EXPECT_EQ(out.aulWord[2], 1021u);
        EXPECT_EQ(out.aulWord[3], 1014u);
        for (int32_t i = 4; i < 20; ++i) EXPECT_EQ(out.aulWord[i], static_cast<uint32_t>(1000 + 7 * i)) << i;
        EXPECT_EQ(out.aulWord[20], static_cast<uint32_t>(minutesOf(seconds))) << seconds;
    }
}

TEST_F(RouteFile, StatisticsOfOneRouteAndOfTheList)
{
    int a = 0, b = 0, c = 0, d = 0;
    tagGPATHSTATISTICLIST *out = nullptr;
    EXPECT_EQ(GUD_GetPathStatisticInfo(nullptr, 1, 0, nullptr), 1);
    EXPECT_EQ(GUD_GetPathStatisticInfo(nullptr, 1, 1, &out), -1);  // no route in any slot
    EXPECT_EQ(GUD_GetPathStatisticInfo(nullptr, 1, 0, &out), 6);
    EXPECT_EQ(GUD_GetPathStatisticInfo(&a, 1, 0, &out), 1);
    list(0, &a);
    list(1, &b, 1);  // removed, still in its slot
    list(3, &c);     // the kernel cannot read it
    list(4, &d);
    doubles().stats[&a] = statOf(100, 600);
    doubles().stats[&b] = statOf(200, 90);
    doubles().stats[&d] = statOf(400, 30);
    EXPECT_EQ(GUD_GetPathStatisticInfo(&c, 1, 0, &out), 3);
    // One route: the first record, count 1; the whole flag reaches the kernel.
    doubles().statWhole.clear();
    ASSERT_EQ(GUD_GetPathStatisticInfo(&a, 0, 0, &out), 0);
    EXPECT_EQ(doubles().statWhole, std::vector<int32_t>{0});
    ASSERT_EQ(out->lCount, 1);
    EXPECT_EQ(out->pstItems[0].aulWord[0], 107u);
    EXPECT_EQ(out->pstItems[0].aulWord[20], 10u);
    // Every route in the slots, in slot order, removed ones included.
    ASSERT_EQ(GUD_GetPathStatisticInfo(nullptr, 1, 1, &out), 0);
    ASSERT_EQ(out->lCount, 3);
    EXPECT_EQ(out->pstItems[0].aulWord[1], 100u);
    EXPECT_EQ(out->pstItems[1].aulWord[1], 200u);
    EXPECT_EQ(out->pstItems[1].aulWord[20], 2u);
    EXPECT_EQ(out->pstItems[2].aulWord[1], 400u);
    EXPECT_EQ(out->pstItems[2].aulWord[20], 1u);
    // Slots whose routes cannot be read: -1.
    doubles().stats.clear();
    EXPECT_EQ(GUD_GetPathStatisticInfo(nullptr, 1, 1, &out), -1);
}

// ---- Cities ---------------------------------------------------------------------------------------

TEST_F(RouteFile, CitiesGetTheMinutesToTheirFirstRoads)
{
    int route = 0;
    list(0, &route);
    tagGGUIDEROUTECITYINFO *cities = nullptr;
    EXPECT_EQ(GUD_GetGuideRouteCityInfo(&route, 1, 3, nullptr), 1);
    EXPECT_EQ(GUD_GetGuideRouteCityInfo(&route, 1, 3, &cities), 3);  // no time array
    // Times: entry k is the time to the end of road k - 1.
    doubles().times = {-50, 30, 200, 650, 1300, 2500};
    // One city: the time to the destination.
    doubles().cityCodes = {440300};
    doubles().cityRoads = {0};
    ASSERT_EQ(GUD_GetGuideRouteCityInfo(&route, 1, 3, &cities), 0);
    ASSERT_EQ(cities->lCount, 1);
    EXPECT_EQ(cities->plAdminCodes[0], 440300);
    EXPECT_EQ(cities->plMinutes[0], minutesOf(2500));

    // Several: city 0 gets 0, city i the time to the end of its first road;
    // a first road beyond the time array ends the filling. (Level 4: another key.)
    doubles().cityCodes = {440300, 440400, 440500, 440600};
    doubles().cityRoads = {0, 1, 3, 5};
    ASSERT_EQ(GUD_GetGuideRouteCityInfo(&route, 1, 4, &cities), 0);
    ASSERT_EQ(cities->lCount, 4);
    EXPECT_EQ(cities->plAdminCodes[3], 440600);
    EXPECT_EQ(cities->plMinutes[0], 0);
    EXPECT_EQ(cities->plMinutes[1], minutesOf(200));
    EXPECT_EQ(cities->plMinutes[2], minutesOf(1300));
    EXPECT_EQ(cities->plMinutes[3], 0);

    // The same key again: the cached list with fresh minutes.
    const int32_t *minutes = cities->plMinutes;
    doubles().times[2] = 260;
    ASSERT_EQ(GUD_GetGuideRouteCityInfo(&route, 1, 4, &cities), 0);
    EXPECT_EQ(cities->plMinutes, minutes);
    EXPECT_EQ(cities->plMinutes[1], minutesOf(260));
    // The kernel's list no longer matches the cache: -1 once, then built again.
    doubles().cityCodes.pop_back();
    doubles().cityRoads.pop_back();
    EXPECT_EQ(GUD_GetGuideRouteCityInfo(&route, 1, 4, &cities), -1);
    ASSERT_EQ(GUD_GetGuideRouteCityInfo(&route, 1, 4, &cities), 0);
    EXPECT_EQ(cities->lCount, 3);
    EXPECT_EQ(cities->plMinutes[2], minutesOf(1300));
    GUD_FreeCityInfoMemory();
    EXPECT_EQ(g_stguidance.stCities.plMinutes, nullptr);
}

// ---- Saving --------------------------------------------------------------------------------------

// A guided route: start, way points 1-3, destination; road records whose
// way-point ends lie at the given metres from the start.
struct SavedRoute {
    int route = 0;
    tagVMGUIDEROUTEINFO summary{};
};

tagVMROUTELISTREC record(int32_t fromStart, int32_t code)
{
    tagVMROUTELISTREC r;
    std::memset(&r, 0, sizeof(r));
    r.nFromStart = fromStart;
    r.nCode = code;
    return r;
}

class SavingRoute : public RouteFile {
protected:
    void SetUp() override
    {
        RouteFile::SetUp();
        std::memset(&s_.summary, 0, sizeof(s_.summary));
        for (int32_t i : {0, 1, 2, 3, 6}) {
            tagVMPOI &v = s_.summary.astJourney[i].stPoi;
            v.x = 11930000 + 1000 * i;
            v.y = 57700000;
            v.szName[0] = static_cast<GCHAR>(u'A' + i);
            s_.summary.astJourney[i].szTown[0] = u'T';
            tagGUIDEROUTEPOINT &p = s_.summary.astPoint[i];
            p.stKey = db::link(500 + static_cast<uint32_t>(i));
            p.unSense = 1;
            p.unPosition = 33;
            p.nX = v.x;
            p.nY = v.y;
            p.nRule = i == 0 ? 2 : 1;
        }
        list(0, &s_.route);
        doubles().guided = &s_.route;
        doubles().summaries[&s_.route] = s_.summary;
        // Records: start, road ends (way points 1, 2, 3 at 1000, 2000, 3030 m), destination at 5000 m.
        doubles().records = {record(0, 21),     record(600, 0),  record(1000, 86), record(1500, 0),
                             record(2000, 87),  record(2500, 0), record(3030, 88), record(4000, 0),
                             record(5000, 22)};
        // The car on road 5 (record 6 is its end) at 3000 m, way points 1 and 2 passed.
        doubles().car.nRoad = 5;
        doubles().car.nDriven = 3000;
        doubles().passed = 2;
        // The car binds to road 901.
        g_pstLocCar->stCoord = {11932500, 57700100};
        doubles().around = {db::road(901, 45, 1, u"Carriageway", 3)};
        path_ = dir_ + "/route.dat";
    }
    // Reads the saved file with the route module's reader.
    int32_t readBack()
    {
        std::memset(pois_, 0, sizeof(pois_));
        std::memset(points_, 0, sizeof(points_));
        return roudm_LoadData(gpath(path_).data(), pois_, points_);
    }
    int32_t save() { return GUD_SaveGuideRoute(nullptr, gpath(path_).data()); }
    SavedRoute s_;
    std::string path_;
    tagVMPOIRESULT pois_[7];
    tagVMLEGEND points_[7];
};

TEST_F(SavingRoute, MidRouteTheCarIsTheStartAndPassedOrCloseWayPointsAreDropped)
{
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(readBack(), 7);
    // The start: the car bound to its road, the old start's option kept.
    EXPECT_EQ(pois_[0].stPoi.x, 11932500);
    EXPECT_EQ(pois_[0].stPoi.y, 57700100);
    EXPECT_EQ(db::text(pois_[0].stPoi.szName), u"Carriageway");
    EXPECT_EQ(pois_[0].stPoi.lAdminCode, 1480);
    EXPECT_EQ(points_[0].stLink.unObjectID, 901u);
    EXPECT_EQ(points_[0].unPosition, 45u);
    EXPECT_EQ(points_[0].unSense, 1u);
    EXPECT_EQ(points_[0].nX, 11900901);  // the point on the road
    EXPECT_EQ(points_[0].nRule, 2);
    // Way points 1 and 2 are passed; way point 3, 30 m ahead, stays.
    for (int32_t row : {1, 2}) {
        EXPECT_EQ(pois_[row].stPoi.x, 0) << row;
        EXPECT_EQ(points_[row].stLink.unObjectID, 0u) << row;
    }
    EXPECT_EQ(pois_[3].stPoi.x, 11933000);
    EXPECT_EQ(points_[3].stLink.unObjectID, 503u);
    EXPECT_EQ(pois_[3].szDistrict[0], u'T');
    // The destination unchanged.
    EXPECT_EQ(pois_[6].stPoi.x, 11936000);
    EXPECT_EQ(points_[6].nRule, 1);
    EXPECT_EQ(points_[6].stLink.unObjectID, 506u);
    // The journey itself was not touched.
    for (int32_t row = 0; row < 7; ++row) EXPECT_EQ(g_pstJourney->astJourney[row].stCoord.x, 0) << row;
}

TEST_F(SavingRoute, ASavedRouteLoadsBackAsTheRemainingJourney)
{
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(JNY_ClearJourneyPoint(), 0);
    doubles().around = {db::road(31, 4, 0, u"Lilla Bommen", 2)};
    ASSERT_EQ(GUD_LoadGuideRoute(gpath(path_).data()), 0);
    const tagGJOURNEY *j = g_pstJourney;
    EXPECT_EQ(j->astJourney[0].stCoord.x, 11932500);
    EXPECT_EQ(db::text(j->astJourney[0].szName), u"Carriageway");
    EXPECT_EQ(j->astBinding[0].stPoint.nOption, 2);
    EXPECT_EQ(j->astJourney[3].stCoord.x, 11933000);
    EXPECT_EQ(j->astJourney[6].stCoord.x, 11936000);
    for (int32_t row : {1, 2, 4, 5}) EXPECT_EQ(j->astJourney[row].stCoord.x, 0) << row;
    for (int32_t row : {0, 3, 6}) EXPECT_EQ(j->astBinding[row].stPoint.nCandCount, 1) << row;
}

TEST_F(SavingRoute, AWayPointTwentyMetresAheadOrLessIsDropped)
{
    // Way point 3 at 10 m ahead, 20 m ahead: dropped; 21 m: kept.
    for (const auto &[ahead, kept] : {std::pair{10, false}, std::pair{20, false}, std::pair{21, true}}) {
        doubles().records[6].nFromStart = 3000 + ahead;
        ASSERT_EQ(save(), 0);
        ASSERT_EQ(readBack(), 7);
        EXPECT_EQ(pois_[3].stPoi.x != 0, kept) << ahead;
        EXPECT_EQ(points_[3].stLink.unObjectID != 0, kept) << ahead;
        EXPECT_EQ(pois_[6].stPoi.x, 11936000);
    }
    // With nothing passed, way points behind the car's road stay (the kernel did not pass them).
    doubles().passed = 0;
    doubles().records[6].nFromStart = 3030;
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(readBack(), 7);
    EXPECT_EQ(pois_[1].stPoi.x, 11931000);
}

TEST_F(SavingRoute, CloseToTheDestinationNothingIsWritten)
{
    // 15 m before the destination, not on the last road: 17 and no file.
    doubles().records.back().nFromStart = 3015;
    doubles().records[7].nFromStart = 3010;
    doubles().records[6].nFromStart = 2990;
    EXPECT_EQ(save(), 17);
    EXPECT_FALSE(std::filesystem::exists(path_));
    // On the last road the test does not apply.
    doubles().car.nRoad = 7;
    EXPECT_EQ(save(), 0);
    EXPECT_TRUE(std::filesystem::exists(path_));
}

TEST_F(SavingRoute, RefusalsAndTheDemoDrive)
{
    int unlisted = 0;
    EXPECT_EQ(GUD_SaveGuideRoute(&unlisted, gpath(path_).data()), 1);
    // No road under the car: 3, nothing written.
    doubles().around.clear();
    EXPECT_EQ(save(), 3);
    EXPECT_FALSE(std::filesystem::exists(path_));
    // No road records: 3.
    doubles().around = {db::road(901, 45, 1, u"Carriageway", 3)};
    const auto records = doubles().records;
    doubles().records.clear();
    EXPECT_EQ(save(), 3);
    doubles().records = records;
    // A path that cannot be written: -1.
    EXPECT_EQ(GUD_SaveGuideRoute(nullptr, gpath(dir_ + "/missing/route.dat").data()), -1);
    // During a demo drive the route's own journey is saved unchanged.
    doubles().demoRunning = 1;
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(readBack(), 7);
    for (int32_t row : {0, 1, 2, 3, 6}) {
        EXPECT_EQ(pois_[row].stPoi.x, s_.summary.astJourney[row].stPoi.x) << row;
        EXPECT_EQ(points_[row].stLink.unObjectID, s_.summary.astPoint[row].stKey.unObjectID) << row;
        EXPECT_EQ(points_[row].nRule, s_.summary.astPoint[row].nRule) << row;
    }
    doubles().guided = nullptr;
    EXPECT_EQ(save(), 6);
}

// ---- Loading ----------------------------------------------------------------------------------------

int32_t g_asked = 0;
int32_t askCallback(void *, int32_t, void *)
{
    ++g_asked;
    return 0;
}

class LoadingRoute : public RouteFile {
protected:
    void SetUp() override
    {
        RouteFile::SetUp();
        g_asked = 0;
        doubles().around = {db::road(11, 40, 0, u"Kungsgatan", 12), db::road(12, 5, 1, u"Drottninggatan", 30)};
        ASSERT_EQ(JNY_SetAddJourneyPointCB(askCallback, nullptr), 0);
        // Row 4 holds a point of its own before loading.
        tagGPOI own;
        std::memset(&own, 0, sizeof(own));
        own.stCoord = {11800000, 57600000};
        own.szName[0] = u'Q';
        ASSERT_EQ(JNY_AddJourneyPoint(4, &own, 5), 0);
        g_asked = 0;
    }
    std::string write(const std::vector<af::JourneyPoint> &points, const std::vector<af::RoutePoint> &routePoints,
                      const af::SavedRouteOptions &options = {}, const std::string &name = "load.dat")
    {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(af::writeFile(path, af::savedRouteFile(points, routePoints, options)));
        return path;
    }
};

TEST_F(LoadingRoute, LoadingSetsTheRowsWithoutAskingTheCallback)
{
    auto points = af::sampleJourneyPoints(7);
    auto routePoints = af::sampleRoutePoints(7);
    points[4].coord = {0, 57700004, 0};  // a zero coordinate: row 4 stays as it was
    // No POI id and no category: bound by coordinate in the mode that would ask the callback.
    for (auto &p : points) {
        p.id = af::RoadId{};
        p.category = 0;
    }
    for (size_t i = 0; i < routePoints.size(); ++i) routePoints[i].rule = static_cast<int32_t>(i % 6);
    const std::string path = write(points, routePoints);
    ASSERT_EQ(GUD_LoadGuideRoute(gpath(path).data()), 0);
    EXPECT_EQ(g_asked, 0);
    EXPECT_EQ(g_pstJourney->bCallbackEnable, 1);
    for (int32_t row : {0, 1, 2, 3, 5, 6}) {
        EXPECT_EQ(g_pstJourney->astJourney[row].stCoord.x, 11900000 + row) << row;
        EXPECT_EQ(db::text(g_pstJourney->astJourney[row].szName), u"Point " + std::u16string(1, u'0' + row));
        const tagVMJOURNEYPOINT &b = g_pstJourney->astBinding[row].stPoint;
        EXPECT_EQ(b.nOption, row % 6) << row;
        ASSERT_GE(b.nCandCount, 1) << row;
        EXPECT_EQ(b.pCands[0].stLink.unObjectID, 11u) << row;  // the nearest road first, nobody asked
    }
    EXPECT_EQ(g_pstJourney->astJourney[4].stCoord.x, 11800000);
    EXPECT_EQ(g_pstJourney->astJourney[4].szName[0], u'Q');
    EXPECT_EQ(g_pstJourney->astBinding[4].stPoint.nOption, 5);
    // The callback is asked again afterwards.
    tagGPOI p = g_pstJourney->astJourney[1];
    ASSERT_EQ(JNY_AddJourneyPoint(1, &p, 0), 0);
    EXPECT_EQ(g_asked, 1);
}

TEST_F(LoadingRoute, HostileFilesLoadNothing)
{
    tagGPOI start;
    std::memset(&start, 0, sizeof(start));
    start.stCoord = {11910000, 57690000};
    ASSERT_EQ(JNY_AddJourneyPoint(0, &start, 1), 0);
    const std::vector<uint8_t> rows(reinterpret_cast<const uint8_t *>(g_pstJourney->astJourney),
                                    reinterpret_cast<const uint8_t *>(g_pstJourney->astJourney) +
                                        sizeof(g_pstJourney->astJourney));
    const std::vector<uint8_t> bindings(reinterpret_cast<const uint8_t *>(g_pstJourney->astBinding),
                                        reinterpret_cast<const uint8_t *>(g_pstJourney->astBinding) +
                                            sizeof(g_pstJourney->astBinding));
    const auto points = af::sampleJourneyPoints(7);
    const auto routePoints = af::sampleRoutePoints(7);
    std::vector<std::string> paths;
    for (int32_t count : {8, 1000, -1, 0}) {
        af::SavedRouteOptions o;
        o.count = count;
        paths.push_back(write(points, routePoints, o, "count" + std::to_string(count) + ".dat"));
    }
    {
        af::SavedRouteOptions o;
        o.checksumValue = 12345u;
        paths.push_back(dir_ + "/lying.dat");
        ASSERT_TRUE(af::writeFile(paths.back(), af::savedRouteFile(points, routePoints, o)));
    }
    // A file cut short inside the records, and one cut inside the head.
    for (size_t keep : {size_t{120 + 456 * 3}, size_t{60}}) {
        auto bytes = af::savedRouteFile(points, routePoints);
        bytes.resize(keep);
        paths.push_back(dir_ + "/short" + std::to_string(keep) + ".dat");
        ASSERT_TRUE(af::writeFile(paths.back(), bytes));
    }
    paths.push_back(dir_ + "/none.dat");
    for (const std::string &path : paths) {
        EXPECT_EQ(GUD_LoadGuideRoute(gpath(path).data()), -1) << path;
        EXPECT_EQ(std::memcmp(rows.data(), g_pstJourney->astJourney, rows.size()), 0) << path;
        EXPECT_EQ(std::memcmp(bindings.data(), g_pstJourney->astBinding, bindings.size()), 0) << path;
        EXPECT_EQ(g_pstJourney->bCallbackEnable, 1) << path;
    }
    EXPECT_EQ(GUD_LoadGuideRoute(nullptr), -1);
}

TEST_F(RouteFile, JourneyRowsFromARouteSummary)
{
    tagVMGUIDEROUTEINFO s;
    std::memset(&s, 0, sizeof(s));
    for (int32_t i = 0; i < 7; ++i) {
        s.astJourney[i].stPoi.x = 11930000 + i;
        s.astJourney[i].stPoi.y = 57700000;
        s.astPoint[i].stKey = db::link(600 + static_cast<uint32_t>(i));
        s.astPoint[i].unSense = 1;
        s.astPoint[i].unPosition = 10 + static_cast<uint32_t>(i);
        s.astPoint[i].nX = 11940000 + i;
        s.astPoint[i].nY = 57710000;
        s.astPoint[i].nNext = 70 + i;
        s.astPoint[i].nRule = i % 6;
    }
    // Row 2: no area id (upper half of the first word); row 5: no object id.
    s.astPoint[2].stKey.u16AdareaID = 0;
    s.astPoint[5].stKey.unObjectID = 0;
    EXPECT_EQ(GUD_LoadGuideRouteInfo(nullptr), 1);
    ASSERT_EQ(GUD_LoadGuideRouteInfo(&s), 0);
    for (int32_t i = 0; i < 7; ++i) {
        const tagVMJOURNEYPOINT &b = g_pstJourney->astBinding[i].stPoint;
        EXPECT_EQ(g_pstJourney->astJourney[i].stCoord.x, 11930000 + i);
        EXPECT_EQ(b.nX, 11940000 + i);
        EXPECT_EQ(b.nNext, 70 + i);
        EXPECT_EQ(b.nOption, i % 6);
        if (i == 2 || i == 5) {
            EXPECT_EQ(b.nCandCount, 0) << i;
            EXPECT_EQ(b.pCands, nullptr) << i;
        } else {
            ASSERT_EQ(b.nCandCount, 1) << i;
            EXPECT_EQ(b.pCands[0].stLink.unObjectID, 600u + static_cast<uint32_t>(i));
            EXPECT_EQ(b.pCands[0].unPosition, 10u + static_cast<uint32_t>(i));
            EXPECT_EQ(b.pCands[0].usSide, 1);
        }
    }
    // Again: the rows are replaced, their old links given back (the pool does not run out).
    for (int k = 0; k < 200; ++k) ASSERT_EQ(GUD_LoadGuideRouteInfo(&s), 0);
    EXPECT_EQ(g_pstJourney->poolBytes, static_cast<size_t>(JNY_POOL_BYTES));
}

}  // namespace
