// Detour module over the real avoid store, through the kernel facade and the
// user-data forwarders: date round trip and the year byte, replacing a road,
// deleting by list index (out of range, a failed delete part-way), listing
// with nothing in force, refused adds, the detoured flag, clearing, the
// detour distance to guidance (recording fake), cloud files, the old-file
// upgrade and the business layer's busy answer during a route calculation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/frame/business/gdet.h"
#include "Engine/route/avoid.h"
#include "Engine/route/det.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/route/avoid_test_util.h"

using namespace navi::avoidtest;

namespace {

tagGDATETIME dt(uint16_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s)
{
    tagGDATETIME t{};
    t.date = {y, mo, d};
    t.time = {h, mi, s, 0};
    return t;
}

// Builds a request whose window is 1 March 2014 08:00 to 31 March 2014 18:00. The object number is
// added to x, so roads with different object numbers also lie at different coordinates.
tagGDETOURROADINFO road(uint32_t mesh, uint32_t object, int32_t type, const std::u16string &name = u"Quay")
{
    tagGDETOURROADINFO r{};
    r.stRoadID = tagGOBJECTID{0, 0, 1, mesh, object, 0};
    r.lIndex = 99;  // not read
    r.stCoord = {11900000 + static_cast<int32_t>(object), 57700000};
    r.lType = type;
    r.stStart = dt(2014, 3, 1, 8, 0, 0);
    r.stEnd = dt(2014, 3, 31, 18, 0, 0);
    // The bound i + 1 < GMAX_NAME keeps the last element free. As r starts zeroed, even a name cut
    // short stays terminated.
    for (size_t i = 0; i < name.size() && i + 1 < GMAX_NAME; ++i) r.szName[i] = name[i];
    return r;
}

// Compares down to the second. The fourth time field, which dt() sets to 0, is left out, so a
// difference there goes unnoticed.
bool sameTime(const tagGDATETIME &a, const tagGDATETIME &b)
{
    return a.date.year == b.date.year && a.date.month == b.date.month && a.date.day == b.date.day &&
           a.time.hour == b.time.hour && a.time.minute == b.time.minute && a.time.second == b.time.second;
}

// Each test gets a fresh fixture object and so its own temporary folder, which keeps one test's
// avoid file from being seen by the next.
class Detour : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(avddm_Init(gtext(dir.path()).data()), 0);
        const tagVMAVOIDSERVICES services = fakeServices();
        avddm_SetServices(&services);
        ASSERT_EQ(Avoid_InitAvoidInfo(), 0);
        ASSERT_EQ(DET_Startup(), 0);
    }
    // Takes things down in the reverse order of SetUp: the detour module first, then the services
    // and the store it works on.
    void TearDown() override
    {
        DET_Cleanup();
        avddm_SetServices(nullptr);
        avddm_Uninit();
        navi::fake::reset();
    }
    // Copies the entries out of the module's list, so a result can still be compared after later
    // calls. The return code goes out through result even when the vector is empty, which lets
    // tests tell an empty listing from its reason.
    std::vector<tagGDETOURROADINFO> listing(int32_t *result = nullptr)
    {
        tagGDETOURROADLIST *list = nullptr;
        const int32_t r = DET_GetDetourRoadList(&list);
        if (result) *result = r;
        if (list == nullptr || list->lCount <= 0) return {};
        return std::vector<tagGDETOURROADINFO>(list->pstRoads, list->pstRoads + list->lCount);
    }
    static std::vector<uint32_t> meshes(const std::vector<tagGDETOURROADINFO> &l)
    {
        std::vector<uint32_t> out;
        for (const tagGDETOURROADINFO &r : l) out.push_back(r.stRoadID.unMeshID);
        return out;
    }
    // Tests read this file directly to check what has reached the disk, apart from what the store
    // holds in memory.
    std::string file() const { return dir.file("AvoidInfo.ai"); }

    TempDir dir;
};

TEST_F(Detour, DatesRoundTripAndTheFileKeepsYearBytes)
{
    tagGDETOURROADINFO in = road(0x1234, 0x56, 1, u"Harbour Street");
    ASSERT_EQ(DET_AddDetourRoad(&in), 0);
    int32_t result = -5;
    const std::vector<tagGDETOURROADINFO> l = listing(&result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(sameTime(l[0].stStart, dt(2014, 3, 1, 8, 0, 0)));
    EXPECT_TRUE(sameTime(l[0].stEnd, dt(2014, 3, 31, 18, 0, 0)));
    // road() passed in 99; the listing numbers its entries itself, from 0.
    EXPECT_EQ(l[0].lIndex, 0);
    EXPECT_EQ(l[0].lType, 1);
    EXPECT_EQ(l[0].stCoord.x, in.stCoord.x);
    EXPECT_EQ(l[0].stCoord.y, in.stCoord.y);
    EXPECT_EQ(l[0].stRoadID.unMeshID, 0x1234u);
    EXPECT_EQ(l[0].stRoadID.unObjectID, 0x56u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(l[0].szName)), u"Harbour Street");

    // The file was written at once, with the window years as year - 2000.
    af::AvoidRecord f;
    f.type = 1;
    // Latitude comes from y and longitude from x. Swapping the two would still compile, but the
    // byte comparison below would fail.
    f.latitude = in.stCoord.y;
    f.longitude = in.stCoord.x;
    const tagGVAEOBJECTID kernel = {0, 0, 1, 0x1234, 0x56};
    // One record holds three road IDs: the road itself and the IDs that upId gives for steps 1 and
    // 2.
    f.roads = {asRoadId(kernel), asRoadId(upId(kernel, 1)), asRoadId(upId(kernel, 2))};
    f.start = {14, 3, 1, 8, 0, 0};
    f.end = {14, 3, 31, 18, 0, 0};
    f.name = u"Harbour Street";
    // Comparing all the bytes also proves that the file holds exactly one record and nothing after
    // it.
    EXPECT_EQ(readBytes(file()), af::avoidFile({f}));
}

TEST_F(Detour, YearsOfTheWindowByte)
{
    struct Case {
        uint16_t year;
        uint16_t back;
    };
    // One byte holds 2000-2255; other years wrap around.
    const Case cases[] = {{2000, 2000}, {2014, 2014}, {2255, 2255}, {2256, 2000}, {1999, 2255}};
    // The stored byte is the year minus 2000, modulo 256: 2256 gives 256, which wraps to 0 and
    // reads back as 2000; 1999 gives -1, which wraps to 255 and reads back as 2255. Every pass
    // adds the same road, so each add replaces the last one and the listing stays at one entry.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        tagGDETOURROADINFO in = road(7, 7, 5);
        in.stStart = dt(c.year, 1, 2, 3, 4, 5);
        ASSERT_EQ(DET_AddDetourRoad(&in), 0);
        const std::vector<tagGDETOURROADINFO> l = listing();
        ASSERT_EQ(l.size(), 1u);
        EXPECT_TRUE(sameTime(l[0].stStart, dt(c.back, 1, 2, 3, 4, 5)));
    }
}

TEST_F(Detour, AddingTheSameRoadTwiceKeepsOneRecord)
{
    tagGDETOURROADINFO a = road(1, 1, 5, u"First");
    tagGDETOURROADINFO b = road(2, 2, 5);
    tagGDETOURROADINFO a2 = road(1, 1, 0, u"Second");
    ASSERT_EQ(DET_AddDetourRoad(&a), 0);
    ASSERT_EQ(DET_AddDetourRoad(&b), 0);
    ASSERT_EQ(DET_AddDetourRoad(&a2), 0);
    const std::vector<tagGDETOURROADINFO> l = listing();
    // The repeated road moves to the end: the old record for mesh 1 goes, leaving 2, and the new
    // one is appended, giving 2, 1. Name and type come from the later add.
    EXPECT_EQ(meshes(l), (std::vector<uint32_t>{2, 1}));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(l[1].szName)), u"Second");
    EXPECT_EQ(l[1].lType, 0);
    EXPECT_EQ(l[1].lIndex, 1);
}

TEST_F(Detour, DeletingByListIndex)
{
    for (uint32_t m : {1u, 2u, 3u}) {
        tagGDETOURROADINFO r = road(m, m, 5);
        ASSERT_EQ(DET_AddDetourRoad(&r), 0);
    }
    ASSERT_EQ(listing().size(), 3u);
    uint32_t five[] = {5};
    // An index past the end is skipped and does not count as a failure.
    EXPECT_EQ(DET_DelDetourRoad(five, 1), 0);
    EXPECT_EQ(meshes(listing()), (std::vector<uint32_t>{1, 2, 3}));
    // Index 2 is mesh 3 and index 0 is mesh 1, while 9 is out of range. The entry after the bad
    // index is still deleted, so only mesh 2 remains.
    uint32_t some[] = {2, 9, 0};
    EXPECT_EQ(DET_DelDetourRoad(some, 3), 0);
    EXPECT_EQ(meshes(listing()), (std::vector<uint32_t>{2}));
    // A null array is accepted only with a count of 0.
    EXPECT_EQ(DET_DelDetourRoad(nullptr, 0), 0);
    EXPECT_EQ(DET_DelDetourRoad(nullptr, 1), DET_ERR_FAILED);
}

TEST_F(Detour, FailedDeleteStopsButKeepsTheEarlierOnes)
{
    for (uint32_t m : {1u, 2u, 3u}) {
        tagGDETOURROADINFO r = road(m, m, 5);
        ASSERT_EQ(DET_AddDetourRoad(&r), 0);
    }
    // The indexes used below refer to this listing. Removing a road directly from the store does
    // not renumber it.
    ASSERT_EQ(listing().size(), 3u);
    // The second entry of the listing leaves the store behind the module's back.
    tagVMAVOIDINFO gone{};
    gone.lType = 5;
    gone.astRoad[0] = tagGVAEOBJECTID{0, 0, 1, 2, 2};
    ASSERT_EQ(Avoid_DelAvoidInfo(&gone), 0);
    ASSERT_EQ(Avoid_FlushFile(), 0);
    uint32_t all[] = {0, 1, 2};
    // Index 0 deletes mesh 1, index 1 still means mesh 2, which the store no longer has, and the
    // call stops there. Index 2 is never reached, so mesh 3 survives.
    EXPECT_EQ(DET_DelDetourRoad(all, 3), DET_ERR_FAILED);
    EXPECT_EQ(meshes(listing()), (std::vector<uint32_t>{3}));
    // ... and the file says so too.
    avddm_Uninit();
    // Starting the store again on the same folder makes it read the records back from disk, so the
    // next check cannot be met by what was left in memory.
    ASSERT_EQ(avddm_Init(gtext(dir.path()).data()), 0);
    ASSERT_EQ(Avoid_InitAvoidInfo(), 0);
    EXPECT_EQ(meshes(listing()), (std::vector<uint32_t>{3}));
}

TEST_F(Detour, ListingWithNothingInForce)
{
    int32_t result = 0;
    EXPECT_TRUE(listing(&result).empty());
    EXPECT_EQ(result, DET_ERR_NONE_IN_FORCE);
    // A daily window that starts tomorrow is kept but not in force.
    tagGDETOURROADINFO later = road(1, 1, 6);
    later.stStart = dt(2014, 3, 11, 8, 0, 0);
    ASSERT_EQ(DET_AddDetourRoad(&later), 0);
    tagVMAVOIDTIME now = {14, 3, 10, 12, 0, 0};
    // The clock is set to 10 March 2014 12:00, with the year as 14, so the window starting on 11
    // March at 08:00 has not opened yet.
    ASSERT_EQ(Avoid_UpdateTime(&now), 0);
    EXPECT_TRUE(listing(&result).empty());
    EXPECT_EQ(result, DET_ERR_NONE_IN_FORCE);
    tagGDETOURROADLIST *list = nullptr;
    EXPECT_EQ(DET_GetDetourRoadList(&list), DET_ERR_NONE_IN_FORCE);
    // Even with this error the caller gets a list object with a count of 0, not a null pointer.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->lCount, 0);
    EXPECT_EQ(DET_GetDetourRoadList(nullptr), DET_ERR_NO_ARG);
}

TEST_F(Detour, RefusedAddsWriteNothing)
{
    const std::vector<uint8_t> before = readBytes(file());
    // Type 7 is refused, unlike the types 0, 1, 5 and 6 that other tests add successfully.
    tagGDETOURROADINFO bad = road(1, 1, 7);
    EXPECT_EQ(DET_AddDetourRoad(&bad), DET_ERR_FAILED);
    EXPECT_EQ(DET_AddDetourRoad(nullptr), DET_ERR_NO_ARG);
    EXPECT_EQ(readBytes(file()), before);
}

TEST_F(Detour, DetouredFlag)
{
    tagGDETOURROADINFO r = road(0x99, 0x77, 5);
    ASSERT_EQ(DET_AddDetourRoad(&r), 0);
    int32_t words[4];
    // The call takes the road ID as four plain 32-bit words, so the first 16 bytes of the
    // structure are copied out unchanged.
    std::memcpy(words, &r.stRoadID, sizeof words);
    int32_t flag = -1;
    EXPECT_EQ(DET_IsDetoured(words[0], words[1], words[2], words[3], &flag), 0);
    EXPECT_EQ(flag, 1);
    // Changing one word names another road. That is a normal answer with flag 0, not an error.
    EXPECT_EQ(DET_IsDetoured(words[0], words[1], words[2] + 1, words[3], &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(DET_IsDetoured(words[0], words[1], words[2], words[3], nullptr), DET_ERR_NO_ARG);
}

TEST_F(Detour, ClearingEmptiesTheListAndTheFile)
{
    tagGDETOURROADINFO r = road(1, 1, 5);
    ASSERT_EQ(DET_AddDetourRoad(&r), 0);
    EXPECT_EQ(DET_ClearDetourRoad(), 0);
    int32_t result = 0;
    EXPECT_TRUE(listing(&result).empty());
    EXPECT_EQ(result, DET_ERR_NONE_IN_FORCE);
    const std::vector<uint8_t> bytes = readBytes(file());
    EXPECT_EQ(bytes, af::avoidFile({}));  // the flush after clearing writes the normal empty form
}

TEST_F(Detour, DetourDistanceGoesToGuidance)
{
    EXPECT_EQ(DET_SetDetourDistance(1500), 0);
    const std::vector<navi::fake::Call> calls = navi::fake::calls();
    // Exactly one call also shows that starting the modules in SetUp recorded none after the
    // reset.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "guide_SetDetour");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"1500"}));
    // Any nonzero guidance result, here 3, is expected to come back as the module's own error code
    // and not as 3.
    navi::fake::setResult("guide_SetDetour", 3);
    EXPECT_EQ(DET_SetDetourDistance(10), DET_ERR_FAILED);
}

TEST_F(Detour, CloudFilesAndTheUpgrade)
{
    const std::string folder = dir.file("AvoidInfo");
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(af::writeFile(folder + "/c.ai", af::cloudFile(af::sampleAvoidRecords(4))));
    const tagVMAVOIDINFO *cloud = nullptr;
    EXPECT_EQ(DET_UpdateCloudAvoidInfo(gtext(folder + "/c.ai").data()), 0);
    EXPECT_EQ(Avoid_GetCloudAvoidInfo(&cloud), 4);
    ASSERT_TRUE(af::writeFile(folder + "/bad.ai", af::cloudFile(af::sampleAvoidRecords(4), 500)));
    EXPECT_EQ(DET_UpdateCloudAvoidInfo(gtext(folder + "/bad.ai").data()), DET_ERR_FAILED);
    // A rejected file also drops the four records loaded before it; the old cloud data does not
    // stay in use.
    EXPECT_EQ(Avoid_GetCloudAvoidInfo(&cloud), 0);
    // Loads the good file again so that there is something to clear. Without this the count would
    // already be 0 and the null path below would prove nothing.
    EXPECT_EQ(DET_UpdateCloudAvoidInfo(gtext(folder + "/c.ai").data()), 0);
    EXPECT_EQ(DET_UpdateCloudAvoidInfo(nullptr), 0);
    EXPECT_EQ(Avoid_GetCloudAvoidInfo(&cloud), 0);

    // The upgrade converts an old file once.
    ASSERT_TRUE(af::writeFile(file(), af::oldAvoidFile(af::sampleOldRecords(2))));
    EXPECT_EQ(DET_UpgradeAvoidFile(), 0);
    EXPECT_EQ(listing().size(), 2u);
    // The first call has already rewritten the file in the new form, so there is no old file left
    // to convert.
    EXPECT_EQ(DET_UpgradeAvoidFile(), DET_ERR_FAILED);
}

TEST_F(Detour, BusinessLayerRefusesCloudDataWhileARouteIsCalculated)
{
    ASSERT_EQ(GDET_Startup(), 0);
    const std::string folder = dir.file("AvoidInfo");
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(af::writeFile(folder + "/c.ai", af::cloudFile(af::sampleAvoidRecords(4))));
    const tagVMAVOIDINFO *cloud = nullptr;
    navi::fake::setResult("GROU_IsRouteCalculating", 1);
    EXPECT_EQ(GDET_UpdateCloudAvoidInfo(gtext(folder + "/c.ai").data()), GDET_ERR_ROUTE_CALCULATING);
    // The count shows that the busy answer came without loading the file. The same file is
    // accepted once the fake reports that no calculation is running.
    EXPECT_EQ(Avoid_GetCloudAvoidInfo(&cloud), 0);
    navi::fake::setResult("GROU_IsRouteCalculating", 0);
    EXPECT_EQ(GDET_UpdateCloudAvoidInfo(gtext(folder + "/c.ai").data()), 0);
    EXPECT_EQ(Avoid_GetCloudAvoidInfo(&cloud), 4);
    // The writers reach the detour module through the middle layer too.
    tagGDETOURROADINFO r = road(5, 5, 5);
    EXPECT_EQ(GDET_AddDetourRoad(&r), 0);
    int32_t flag = 0;
    // This layer takes a pointer to the whole road ID, where DET_IsDetoured takes it as four
    // separate words.
    EXPECT_EQ(GDET_IsDetoured(&r.stRoadID, &flag), 0);
    EXPECT_EQ(flag, 1);
    GDET_Cleanup();
}

}  // namespace
