// The road list: entries from every road record (allRoad 1) or from the
// maneuver records, compared field by field with the records they come
// from; flags of the car's road and beyond; the cache per route, language
// and allRoad with its dynamic refresh; inconsistent kernel data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Engine/frame/config/gstr_language.h"
#include "Engine/guide/middle/gud.h"
#include "tests/guide/gud_d_doubles.h"

namespace {

using namespace navi::gudd;

int s_handle[2];
void *const kRoute = &s_handle[0];

std::vector<Rec> listRoute()
{
    std::vector<Rec> r(7);
    r[0] = {.name = u"Start", .nextName = u"Ring", .state = 1, .seconds = -100};
    r[1] = {.name = u"Ring", .length = 500, .cls = 4, .nextKind = 1, .nextName = u"Bridge", .attr = 1, .state = 1,
            .seconds = 19};
    r[2] = {.name = nullptr, .length = 400, .cls = 5, .nextName = nullptr, .state = 4, .seconds = 80};
    r[3] = {.name = u"Bridge", .length = 600, .cls = 3, .nextKind = 7, .nextName = u"Quay", .state = 4, .seconds = 420};
    r[4] = {.name = u"Quay", .length = 300, .state = 2, .seconds = 480};
    r[5] = {.name = u"Harbour", .length = 700, .code = 86, .attr = 1, .state = 2, .seconds = 600};
    r[6] = {.name = u"Harbour", .length = 500, .state = 3, .seconds = 779};
    return r;
}

// The maneuver list of that route: records 0, 3, 5 and 6.
Route maneuvers(const Route &roads)
{
    Route m = roads;
    m.records.clear();
    for (int32_t i : {0, 3, 5, 6}) m.records.push_back(roads.records[static_cast<size_t>(i)]);
    return m;
}

class GudRoadList : public ::testing::Test {
protected:
    Route roads;
    Route man;

    void SetUp() override
    {
        reset();
        clearState();
        roads = makeRoute(listRoute());
        roads.car.nRoad = 2;        // the car on road 2: record 3 is the next
        roads.car.nDriven = 1100;
        man = maneuvers(roads);
        doubles().guided = kRoute;
        doubles().listed = {kRoute};
        doubles().routeOf = [this](void *h, bool maneuverList) -> Route * {
            if (h != kRoute) return nullptr;
            return maneuverList ? &man : &roads;
        };
    }
    void TearDown() override { clearState(); }
};

TEST_F(GudRoadList, EveryRoadRecord)
{
    tagGGUIDEROADLIST *list = nullptr;
    ASSERT_EQ(GUD_GetGuideRoadList(nullptr, 1, &list), GUD_OK);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->lCount, 7);
    EXPECT_EQ(doubles().releases, doubles().reads);
    // Minutes of the time entries by the minutes rule; flags: the record's
    // byte, +4 on record 3 (c + 1), +32 beyond it.
    const int32_t minutes[] = {0, 1, 2, 7, 8, 10, 13};
    const int32_t flags[] = {0, 1, 0, 4, 32, 33, 32};
    const int32_t fromCar[] = {0, 0, 0, 400, 700, 1400, 1900};
    for (int32_t i = 0; i < 7; ++i) {
        const tagGGUIDEROADITEM &it = list->pstItems[i];
        const tagVMROUTELISTREC &rec = roads.records[static_cast<size_t>(i)];
        EXPECT_EQ(it.lRecord, i);
        EXPECT_EQ(it.ulTurnKind, rec.unImage);
        EXPECT_EQ(it.lLength, rec.nFromPrev);
        EXPECT_EQ(it.lRemain, rec.nRemain);
        EXPECT_EQ(it.lMinutes, minutes[i]) << i;
        EXPECT_EQ(it.lFlags, flags[i]) << i;
        EXPECT_EQ(it.lFromCar, fromCar[i]) << i;
        EXPECT_EQ(it.lTrafficState, static_cast<int32_t>(roads.tmc[static_cast<size_t>(i)].ulState));
        EXPECT_EQ(it.stRoad.unObjectID, 1000u + static_cast<uint32_t>(i));
        EXPECT_EQ(it.x, rec.nX);
        EXPECT_EQ(it.ucClass, rec.ucOwnClass);
        EXPECT_EQ(it.ucNextKind, rec.ucNextKind);
        EXPECT_EQ(it.ucZero, 0);
        EXPECT_EQ(it.alReserved[0], 0);
        EXPECT_EQ(it.alReserved[1], 0);
    }
    // Names point into the kernel's store; a missing one reads the no-name string.
    EXPECT_EQ(list->pstItems[1].pszName, roads.records[1].pszName);
    EXPECT_EQ(text(list->pstItems[2].pszName), str(GSTR_NO_NAME));
    EXPECT_EQ(text(list->pstItems[2].pszNextName), str(GSTR_NO_NAME));
    EXPECT_EQ(text(list->pstItems[3].pszNextName), u"Quay");
    // The road list answers the junction view while no turn list is built.
    EXPECT_EQ(g_stguidance.bListBuilt, 0);
    EXPECT_EQ(GUD_FindRoadID(4), 1);
    EXPECT_EQ(GUD_FindRoadID(7), 0);
}

TEST_F(GudRoadList, ManeuverRecords)
{
    tagGGUIDEROADLIST *list = nullptr;
    ASSERT_EQ(GUD_GetGuideRoadList(kRoute, 0, &list), GUD_OK);
    ASSERT_EQ(list->lCount, 4);
    const int32_t records[] = {0, 3, 5, 6};
    const int32_t minutes[] = {0, 7, 10, 13};
    const int32_t flags[] = {0, 4, 33, 32};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list->pstItems[i].lRecord, records[i]);
        EXPECT_EQ(list->pstItems[i].lMinutes, minutes[i]) << i;
        EXPECT_EQ(list->pstItems[i].lFlags, flags[i]) << i;
    }
    EXPECT_EQ(GUD_FindRoadID(4), 0);
    EXPECT_EQ(GUD_FindRoadID(5), 1);

    // With the car past record 3 the first maneuver above c is record 5: it
    // gets both 4 and 32.
    roads.car.nRoad = 3;
    man.car.nRoad = 3;
    ASSERT_EQ(GUD_GetGuideRoadList(kRoute, 0, &list), GUD_OK);
    EXPECT_EQ(list->pstItems[1].lFlags, 0);
    EXPECT_EQ(list->pstItems[2].lFlags, 1 + 4 + 32);
}

TEST_F(GudRoadList, CachePerRouteLanguageAndAllRoad)
{
    tagGGUIDEROADLIST *list = nullptr;
    ASSERT_EQ(GUD_GetGuideRoadList(nullptr, 1, &list), GUD_OK);
    const tagGGUIDEROADITEM *items = list->pstItems;
    // The same key: the entries are kept and only the dynamic fields change
    // (a record's name is not read again).
    roads.car.nRoad = 4;
    roads.car.nDriven = 2000;
    roads.tmc[5].ulState = 5;
    const GCHAR *oldName = list->pstItems[4].pszName;
    roads.records[4].pszName = roads.records[1].pszName;
    ASSERT_EQ(GUD_GetGuideRoadList(nullptr, 1, &list), GUD_OK);
    EXPECT_EQ(list->pstItems, items);
    EXPECT_EQ(list->pstItems[4].pszName, oldName);
    EXPECT_EQ(list->pstItems[3].lFlags, 0);
    EXPECT_EQ(list->pstItems[5].lFlags, 1 + 4);
    EXPECT_EQ(list->pstItems[5].lTrafficState, 5);
    EXPECT_EQ(list->pstItems[5].lFromCar, 500);
    // Another language: built anew (names read again).
    doubles().language = 1;
    ASSERT_EQ(GUD_GetGuideRoadList(nullptr, 1, &list), GUD_OK);
    EXPECT_EQ(list->pstItems[4].pszName, roads.records[1].pszName);
    EXPECT_EQ(g_stguidance.astKeys[GUD_KEY_ROAD_LIST].lLanguage, 1);
    // allRoad 0 after 1: the maneuver entries.
    ASSERT_EQ(GUD_GetGuideRoadList(nullptr, 0, &list), GUD_OK);
    EXPECT_EQ(list->lCount, 4);
    EXPECT_EQ(GUD_GetGuideRoadListAgain(kRoute, 0), 0);
    EXPECT_EQ(GUD_GetGuideRoadListAgain(kRoute, 1), 1);
    GUD_FreeGuideRoadList();
    EXPECT_EQ(g_stguidance.stRoadList.lCount, 0);
    EXPECT_EQ(g_stguidance.stRoadList.pstItems, nullptr);
}

TEST_F(GudRoadList, RefusalsAndInconsistentData)
{
    tagGGUIDEROADLIST *list = nullptr;
    int other = 0;
    EXPECT_EQ(GUD_GetGuideRoadList(nullptr, 1, nullptr), GUD_ERR_ARGUMENT);
    EXPECT_EQ(GUD_GetGuideRoadList(&other, 1, &list), GUD_ERR_ARGUMENT);
    doubles().guided = nullptr;
    EXPECT_EQ(GUD_GetGuideRoadList(nullptr, 1, &list), GUD_ERR_NOT_GUIDING);
    doubles().guided = kRoute;

    struct Case {
        const char *what;
        int32_t allRoad;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"road records one more than the arrays", 1, [this] { roads.records.push_back(roads.records.back()); }},
        {"time array one short", 1, [this] { roads.times.pop_back(); }},
        {"traffic array one short", 1, [this] { roads.tmc.pop_back(); }},
        // Four maneuvers and three traffic pairs.
        {"maneuver list longer than the traffic array", 0, [this] { man.tmc.resize(3); }},
        {"maneuver list longer than the time array", 0, [this] { man.times.resize(3); }},
        {"no maneuvers", 0, [this] { man.records.clear(); }},
    };
    for (const Case &c : cases) {
        roads = makeRoute(listRoute());
        man = maneuvers(roads);
        c.spoil();
        const int32_t reads = doubles().reads;
        const int32_t releases = doubles().releases;
        list = nullptr;
        EXPECT_EQ(GUD_GetGuideRoadList(nullptr, c.allRoad, &list), GUD_ERR_DATA) << c.what;
        EXPECT_EQ(list, nullptr) << c.what;
        EXPECT_EQ(doubles().reads - reads, 1) << c.what;
        // The traffic array is given back also on failure (when one was taken).
        EXPECT_EQ(doubles().releases - releases, 1) << c.what;
    }
    // Data the kernel cannot deliver at all.
    doubles().routeOf = [](void *, bool) -> Route * { return nullptr; };
    EXPECT_EQ(GUD_GetGuideRoadList(nullptr, 1, &list), GUD_ERR_DATA);
}

// With a turn list built, the junction view asks its entries and
// sub-entries instead of the road list.
TEST_F(GudRoadList, FindRoadIdInTheBuiltTurnList)
{
    tagGGUIDEROADLIST *list = nullptr;
    ASSERT_EQ(GUD_GetGuideRoadList(nullptr, 1, &list), GUD_OK);
    tagGMANEUVERTEXT subs[2];
    tagGMANEUVERTEXT items[2];
    std::memset(subs, 0, sizeof(subs));
    std::memset(items, 0, sizeof(items));
    items[0].ulRecord = 0;
    items[1].ulRecord = 40;
    items[1].pstSub = subs;
    items[1].ulSubCount = 2;
    subs[0].ulRecord = 41;
    subs[1].ulRecord = 42;
    g_stguidance.stTurnList.pstItems = items;
    g_stguidance.stTurnList.ulCount = 2;
    g_stguidance.bListBuilt = 1;
    EXPECT_EQ(GUD_FindRoadID(40), 1);
    EXPECT_EQ(GUD_FindRoadID(42), 1);
    EXPECT_EQ(GUD_FindRoadID(3), 0);  // in the road list only
    g_stguidance.bListBuilt = 0;
    EXPECT_EQ(GUD_FindRoadID(3), 1);
    EXPECT_EQ(GUD_FindRoadID(42), 0);
    g_stguidance.stTurnList.pstItems = nullptr;
    g_stguidance.stTurnList.ulCount = 0;
}

}  // namespace
