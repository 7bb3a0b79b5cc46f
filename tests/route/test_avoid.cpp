// Avoid store and AvoidInfo.ai: which records are in force (type-6 windows,
// date ranges, types 0 and 5, no time set), the current time's limits, the
// list order (a replaced record moves to the end), expired records leaving
// the list and the file, damaged and missing files, the old layout, cloud
// avoid files and the plan driver's view of the store.
//
// Expected files are built by tools/avoidfiles' writer from the records the
// test expects, so the store's bytes are compared with an independent
// reading of the layout.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/route/avoid.h"
#include "Engine/route/rou_handle.h"
#include "tests/route/avoid_test_util.h"

using namespace navi::avoidtest;

namespace {

using Moment = af::Moment;

tagVMAVOIDTIME at(const Moment &m) { return tagVMAVOIDTIME{m.year, m.month, m.day, m.hour, m.minute, m.second}; }

// A user record on the road nearest to (x, y).
tagVMAVOIDINFO record(int32_t type, int32_t x, int32_t y, const Moment &start = {}, const Moment &end = {},
                      const std::u16string &name = u"")
{
    tagVMAVOIDINFO r{};
    r.lType = type;
    r.lLongitude = x;
    r.lLatitude = y;
    r.astRoad[0] = nearestRoad(x, y);
    r.stStart = at(start);
    r.stEnd = at(end);
    // The bound leaves the last unit at zero, so a name that is too long is cut and still
    // terminated.
    for (size_t i = 0; i < name.size() && i + 1 < AVOID_NAME_UNITS; ++i) r.szName[i] = name[i];
    return r;
}

// The file form of a stored record: its level-1 and level-2 ids come from the
// map-data services.
af::AvoidRecord fileForm(const tagVMAVOIDINFO &r)
{
    af::AvoidRecord f;
    f.type = r.lType;
    f.latitude = r.lLatitude;
    f.longitude = r.lLongitude;
    f.roads[0] = asRoadId(r.astRoad[0]);
    f.roads[1] = asRoadId(upId(r.astRoad[0], 1));
    f.roads[2] = asRoadId(upId(r.astRoad[0], 2));
    f.oldWord = r.lOldWord;
    f.end = Moment{r.stEnd.u8Year, r.stEnd.u8Month, r.stEnd.u8Day, r.stEnd.u8Hour, r.stEnd.u8Minute, r.stEnd.u8Second};
    f.start = Moment{r.stStart.u8Year, r.stStart.u8Month, r.stStart.u8Day, r.stStart.u8Hour, r.stStart.u8Minute,
                     r.stStart.u8Second};
    f.startDayOnly = r.lStartDayOnly;
    // Stops at the terminator or, for a full array, at its last unit.
    for (size_t i = 0; i < AVOID_NAME_UNITS && r.szName[i] != 0; ++i) f.name.push_back(static_cast<char16_t>(r.szName[i]));
    return f;
}

// The records are written in the order given, so a comparison with this also checks the store's
// order.
std::vector<uint8_t> expectedFile(const std::vector<tagVMAVOIDINFO> &records)
{
    std::vector<af::AvoidRecord> f;
    for (const tagVMAVOIDINFO &r : records) f.push_back(fileForm(r));
    return af::avoidFile(f);
}

// The form expected after a start without a file, after a damaged file and after
// Avoid_ClearAvoidInfo. Deleting the last records by type is checked against expectedFile({})
// instead.
std::vector<uint8_t> clearedFile()
{
    af::AvoidFileOptions o;
    o.cleared = true;
    return af::avoidFile({}, o);
}

// Gives each test a running store with an empty list and no time set. A fatal failure in SetUp
// keeps the test body from running, while TearDown still shuts the store, so that the global state
// does not carry over into the next test.
class AvoidStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        start();
    }
    void TearDown() override
    {
        avddm_SetServices(nullptr);
        avddm_Uninit();
    }
    // The services are set before the file is read, because converting an old file needs the
    // nearest road of each record. Pass false to call the reading or the upgrade in the test
    // itself and see its result. A failed ASSERT here leaves this method, not the test that called
    // it.
    void start(bool init = true)
    {
        ASSERT_EQ(avddm_Init(gtext(dir.path()).data()), 0);
        const tagVMAVOIDSERVICES services = fakeServices();
        avddm_SetServices(&services);
        if (init) {
            ASSERT_EQ(Avoid_InitAvoidInfo(), 0);
        }
    }
    std::string file() const { return dir.file("AvoidInfo.ai"); }
    // The time may also go backwards from one call to the next; the table of windows does that.
    void now(const Moment &m)
    {
        tagVMAVOIDTIME t = at(m);
        ASSERT_EQ(Avoid_UpdateTime(&t), 0);
    }
    // Copies the records out of the store's own array, so the result can be compared after later
    // calls have changed the list.
    std::vector<tagVMAVOIDINFO> list()
    {
        const tagVMAVOIDINFO *l = nullptr;
        const int32_t n = Avoid_GetList(&l);
        return n > 0 ? std::vector<tagVMAVOIDINFO>(l, l + n) : std::vector<tagVMAVOIDINFO>{};
    }
    static std::vector<uint32_t> meshes(const std::vector<tagVMAVOIDINFO> &l)
    {
        std::vector<uint32_t> out;
        for (const tagVMAVOIDINFO &r : l) out.push_back(r.astRoad[0].unMeshID);
        return out;
    }

    TempDir dir;
};

// ---- In force ------------------------------------------------------------------------

struct WindowCase {
    const char *what;
    int32_t type;
    // Type 6 takes its first day from start and its hours from both; types 1-4 take only the
    // dates.
    Moment start, end;
    int32_t startDayOnly;
    Moment now;
    bool inForce;
};

// The records are never added: avddm_IsValid judges them against the store's current time alone.
// It returns 0 for a record in force, hence the comparison with 0 before inForce.
TEST_F(AvoidStore, RecordsInForceFollowTheirTypeAndWindow)
{
    // Lies after the type-0 window, which ends in year 10, and before the type-5 window, which
    // begins in year 20, so neither row could pass by its dates.
    const Moment d1 = {14, 3, 10, 0, 0, 0};
    // In minutes of the day, 22-06 runs from 1320 to 360. The start is the larger, so the window
    // wraps: 1320 and 360 are in, 361 is out. 08-18 runs from 480 to 1080 without a wrap: 480 is
    // out, 481 and 1079 are in, 1080 is out. After the start day the hours stop mattering, as the
    // row at 03:00 shows, unless startDayOnly is set.
    const WindowCase cases[] = {
        // Type 6 on its start day, a window over midnight: both end minutes belong to it.
        {"22-06 at 23:30", 6, {14, 3, 10, 22, 0, 0}, {14, 3, 10, 6, 0, 0}, 0, {14, 3, 10, 23, 30, 0}, true},
        {"22-06 at 05:00", 6, {14, 3, 10, 22, 0, 0}, {14, 3, 10, 6, 0, 0}, 0, {14, 3, 10, 5, 0, 0}, true},
        {"22-06 at 12:00", 6, {14, 3, 10, 22, 0, 0}, {14, 3, 10, 6, 0, 0}, 0, {14, 3, 10, 12, 0, 0}, false},
        {"22-06 at 22:00", 6, {14, 3, 10, 22, 0, 0}, {14, 3, 10, 6, 0, 0}, 0, {14, 3, 10, 22, 0, 0}, true},
        {"22-06 at 06:00", 6, {14, 3, 10, 22, 0, 0}, {14, 3, 10, 6, 0, 0}, 0, {14, 3, 10, 6, 0, 0}, true},
        {"22-06 at 06:01", 6, {14, 3, 10, 22, 0, 0}, {14, 3, 10, 6, 0, 0}, 0, {14, 3, 10, 6, 1, 0}, false},
        // A window within the day: strictly between its minutes.
        {"08-18 at 08:00", 6, {14, 3, 10, 8, 0, 0}, {14, 3, 10, 18, 0, 0}, 0, {14, 3, 10, 8, 0, 0}, false},
        {"08-18 at 08:01", 6, {14, 3, 10, 8, 0, 0}, {14, 3, 10, 18, 0, 0}, 0, {14, 3, 10, 8, 1, 0}, true},
        {"08-18 at 17:59", 6, {14, 3, 10, 8, 0, 0}, {14, 3, 10, 18, 0, 0}, 0, {14, 3, 10, 17, 59, 0}, true},
        {"08-18 at 18:00", 6, {14, 3, 10, 8, 0, 0}, {14, 3, 10, 18, 0, 0}, 0, {14, 3, 10, 18, 0, 0}, false},
        // Other days of a type-6 record.
        {"before the start day", 6, {14, 3, 10, 8, 0, 0}, {14, 3, 10, 18, 0, 0}, 0, {14, 3, 9, 12, 0, 0}, false},
        {"after the start day", 6, {14, 3, 10, 8, 0, 0}, {14, 3, 10, 18, 0, 0}, 0, {14, 4, 1, 3, 0, 0}, true},
        {"after, start day only", 6, {14, 3, 10, 8, 0, 0}, {14, 3, 10, 18, 0, 0}, 1, {14, 3, 11, 12, 0, 0}, false},
        {"start day only, on it", 6, {14, 3, 10, 8, 0, 0}, {14, 3, 10, 18, 0, 0}, 1, {14, 3, 10, 12, 0, 0}, true},
        {"a later year", 6, {14, 12, 31, 8, 0, 0}, {14, 12, 31, 18, 0, 0}, 0, {15, 1, 1, 0, 0, 0}, true},
        // Types 1-4: a date range, both days included, times of day ignored.
        {"type 1 first day", 1, {14, 3, 1, 8, 0, 0}, {14, 3, 31, 18, 0, 0}, 0, {14, 3, 1, 0, 0, 0}, true},
        {"type 2 last day", 2, {14, 3, 1, 8, 0, 0}, {14, 3, 31, 18, 0, 0}, 0, {14, 3, 31, 23, 59, 0}, true},
        {"type 3 day before", 3, {14, 3, 1, 8, 0, 0}, {14, 3, 31, 18, 0, 0}, 0, {14, 2, 28, 12, 0, 0}, false},
        {"type 4 day after", 4, {14, 3, 1, 8, 0, 0}, {14, 3, 31, 18, 0, 0}, 0, {14, 4, 1, 12, 0, 0}, false},
        {"type 2 next year", 2, {14, 3, 1, 8, 0, 0}, {14, 3, 31, 18, 0, 0}, 0, {15, 3, 15, 12, 0, 0}, false},
        // Types 0 and 5 whatever the window.
        {"type 0", 0, {10, 1, 1, 0, 0, 0}, {10, 1, 2, 0, 0, 0}, 0, d1, true},
        {"type 5", 5, {20, 1, 1, 0, 0, 0}, {20, 1, 2, 0, 0, 0}, 0, d1, true},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(c.what);
        now(c.now);
        tagVMAVOIDINFO r = record(c.type, 11900000, 57700000, c.start, c.end);
        r.lStartDayOnly = c.startDayOnly;
        EXPECT_EQ(avddm_IsValid(&r) == 0, c.inForce);
    }
}

// SetUp gives the store no time, so a window that ended in year 13 and one that begins in year 30
// are both in force.
TEST_F(AvoidStore, WithoutTimeEveryRecordIsInForce)
{
    const tagVMAVOIDINFO expired = record(2, 11900000, 57700000, {13, 1, 1}, {13, 1, 2});
    const tagVMAVOIDINFO future = record(6, 11900100, 57700000, {30, 1, 1, 8}, {30, 1, 1, 9});
    EXPECT_EQ(avddm_IsValid(&expired), 0);
    EXPECT_EQ(avddm_IsValid(&future), 0);
    // The add takes a pointer to a record it may change, so the constant records are copied first.
    tagVMAVOIDINFO a = expired, b = future;
    ASSERT_EQ(Avoid_AddAvoidInfo(&a), 0);
    ASSERT_EQ(Avoid_AddAvoidInfo(&b), 0);
    EXPECT_EQ(list().size(), 2u);
}

TEST_F(AvoidStore, TimeOutsideItsLimitsIsRefused)
{
    // E is in force only without a time: it shows which time the store holds.
    const tagVMAVOIDINFO e = record(2, 11900000, 57700000, {13, 1, 1}, {13, 1, 2});
    now({14, 3, 10, 12, 0, 0});
    // Shows that the time was taken, which the checks below build on: with a time in year 14 the
    // window of year 13 is over.
    ASSERT_NE(avddm_IsValid(&e), 0);
    struct Bad {
        const char *what;
        Moment t;
    };
    const Bad bad[] = {{"month 13", {14, 13, 1, 0, 0, 0}}, {"month 0", {14, 0, 1, 0, 0, 0}},
                       {"day 32", {14, 3, 32, 0, 0, 0}},   {"day 0", {14, 3, 0, 0, 0, 0}},
                       {"hour 24", {14, 3, 1, 24, 0, 0}},  {"minute 60", {14, 3, 1, 23, 60, 0}},
                       {"second 60", {14, 3, 1, 23, 59, 60}}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        tagVMAVOIDTIME t = at(b.t);
        EXPECT_NE(Avoid_UpdateTime(&t), 0);
        // Had the refused call cleared the time, the record would be in force again and this would
        // fail.
        EXPECT_NE(avddm_IsValid(&e), 0) << "the old time must stay";
    }
    // The largest month, day, hour, minute and second together must pass, so the limits are
    // inclusive.
    tagVMAVOIDTIME edge = at({14, 12, 31, 23, 59, 59});
    EXPECT_EQ(Avoid_UpdateTime(&edge), 0);
    // A year of 11 or less clears the time: every record is in force again.
    tagVMAVOIDTIME old = at({11, 5, 5, 5, 5, 5});
    // This call reports failure and yet changes the state, unlike the refused times above, which
    // leave the old time in place.
    EXPECT_NE(Avoid_UpdateTime(&old), 0);
    EXPECT_EQ(avddm_IsValid(&e), 0);
}

// ---- The list and the file ---------------------------------------------------------------

TEST_F(AvoidStore, FlushedFileHoldsTheRecordsFieldByField)
{
    tagVMAVOIDINFO a = record(5, 11900000, 57700000, {14, 3, 1, 8, 0, 0}, {14, 3, 31, 18, 0, 0}, u"North Road");
    tagVMAVOIDINFO b = record(6, 11910000, 57710000, {14, 3, 2, 22, 30, 15}, {14, 3, 2, 6, 45, 5}, u"Bridge");
    // Set away from its default so that a field the store forgets to write shows up in the bytes.
    b.lStartDayOnly = 1;
    b.lOldWord = 0;
    ASSERT_EQ(Avoid_AddAvoidInfo(&a), 0);
    ASSERT_EQ(Avoid_AddAvoidInfo(&b), 0);
    ASSERT_EQ(Avoid_FlushFile(), 0);
    EXPECT_EQ(readBytes(file()), expectedFile({a, b}));

    // Read back by a new store: the same records, ids of all levels included.
    avddm_Uninit();
    start();
    const std::vector<tagVMAVOIDINFO> l = list();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].lLatitude, 57710000);
    EXPECT_EQ(l[1].lLongitude, 11910000);
    EXPECT_EQ(l[1].stStart.u8Hour, 22);
    EXPECT_EQ(l[1].stEnd.u8Minute, 45);
    EXPECT_EQ(l[1].lStartDayOnly, 1);
    EXPECT_EQ(l[1].astRoad[2].unMeshID, 11910000u + 2000u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(l[0].szName)), u"North Road");
}

TEST_F(AvoidStore, ReplacedRecordMovesToTheEndOfTheOrder)
{
    tagVMAVOIDINFO a = record(5, 11900001, 57700000, {}, {}, u"A");
    tagVMAVOIDINFO b = record(5, 11900002, 57700000, {}, {}, u"B");
    tagVMAVOIDINFO c = record(5, 11900003, 57700000, {}, {}, u"C");
    for (tagVMAVOIDINFO *r : {&a, &b, &c}) ASSERT_EQ(Avoid_AddAvoidInfo(r), 0);
    ASSERT_EQ(Avoid_FlushFile(), 0);
    // Has the same road as a but another type and name, which shows that the road alone decides
    // what is replaced.
    tagVMAVOIDINFO a2 = record(0, 11900001, 57700000, {}, {}, u"A again");
    ASSERT_EQ(Avoid_AddAvoidInfo(&a2), 0);  // the same road: replaced, and the file written
    const std::vector<tagVMAVOIDINFO> l = list();
    EXPECT_EQ(meshes(l), (std::vector<uint32_t>{11900002, 11900003, 11900001}));
    EXPECT_EQ(l[2].lType, 0);
    EXPECT_EQ(readBytes(file()), expectedFile({b, c, a2}));
    // The order table moved the slot, not the records.
    EXPECT_EQ(avddm_Succ(0), 1);
    EXPECT_EQ(avddm_Succ(2), 0);
    EXPECT_EQ(avddm_Succ(200), -1);
    EXPECT_EQ(avddm_Succ(-1), -1);

    // Avoid_Edit replaces in the same way; a road not stored fails.
    tagVMAVOIDINFO b2 = record(5, 11900002, 57700000, {}, {}, u"B edited");
    EXPECT_EQ(Avoid_Edit(&b2), 0);
    // The order was 2, 3, 1 before the edit; record 2 goes from the front to the end.
    EXPECT_EQ(meshes(list()), (std::vector<uint32_t>{11900003, 11900001, 11900002}));
    tagVMAVOIDINFO none = record(5, 11999999, 57700000);
    EXPECT_NE(Avoid_Edit(&none), 0);
}

// Separates two reasons for missing from the list: a type-2 record whose range is over is dropped
// for good, while a type-6 record whose day has not come is only hidden and stays in the file. The
// records go in before a time is set.
TEST_F(AvoidStore, ExpiredRecordLeavesTheListAndTheFile)
{
    tagVMAVOIDINFO expired = record(2, 11900001, 57700000, {14, 3, 1}, {14, 3, 9});
    tagVMAVOIDINFO daily = record(6, 11900002, 57700000, {14, 3, 11, 8}, {14, 3, 11, 9});  // not yet, kept
    tagVMAVOIDINFO kept = record(1, 11900003, 57700000, {14, 3, 1}, {14, 3, 31});
    for (tagVMAVOIDINFO *r : {&expired, &daily, &kept}) ASSERT_EQ(Avoid_AddAvoidInfo(r), 0);
    ASSERT_EQ(Avoid_FlushFile(), 0);
    EXPECT_EQ(readBytes(file()), expectedFile({expired, daily, kept}));

    now({14, 3, 10, 12, 0, 0});  // the window of the type-2 record ended yesterday
    EXPECT_EQ(meshes(list()), (std::vector<uint32_t>{11900003}));
    // No flush is called here: the file has lost the expired record after the time update and the
    // read of the list.
    EXPECT_EQ(readBytes(file()), expectedFile({daily, kept}));
    // The list was compacted: the type-6 record comes back in force next day.
    now({14, 3, 12, 12, 0, 0});
    EXPECT_EQ(meshes(list()), (std::vector<uint32_t>{11900002, 11900003}));
}

TEST_F(AvoidStore, DeletesAndClearing)
{
    tagVMAVOIDINFO a = record(0, 11900001, 57700000);
    tagVMAVOIDINFO b = record(3, 11900002, 57700000);
    tagVMAVOIDINFO c = record(0, 11900003, 57700000);
    for (tagVMAVOIDINFO *r : {&a, &b, &c}) ASSERT_EQ(Avoid_AddAvoidInfo(r), 0);
    ASSERT_EQ(Avoid_FlushFile(), 0);

    // One record: cleared, then written and compacted by the flush.
    ASSERT_EQ(Avoid_DelAvoidInfo(&b), 0);
    // The road is no longer stored after the first delete, even before the flush, so a second
    // delete fails.
    EXPECT_NE(Avoid_DelAvoidInfo(&b), 0);
    ASSERT_EQ(Avoid_FlushFile(), 0);
    EXPECT_EQ(readBytes(file()), expectedFile({a, c}));
    // The count drops from 3 to 2 with the flush that closes the gap left by b.
    EXPECT_EQ(avddm_GetGlobalVar()->lUserCount, 2);

    // By type: written at once; a type without records fails.
    ASSERT_EQ(Avoid_DelAvoidInfoByType(0), 0);
    EXPECT_EQ(readBytes(file()), expectedFile({}));
    EXPECT_NE(Avoid_DelAvoidInfoByType(0), 0);
    // 7 and -1 lie just outside the valid types 0 to 6.
    EXPECT_NE(Avoid_DelAvoidInfoByType(7), 0);
    EXPECT_NE(Avoid_DelAvoidInfoByType(-1), 0);

    // The list is empty by now, so b goes back in to give the clearing something to remove.
    ASSERT_EQ(Avoid_AddAvoidInfo(&b), 0);
    ASSERT_EQ(Avoid_ClearAvoidInfo(), 0);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(readBytes(file()), clearedFile());
}

// Refusals come for three reasons: a type outside 0 to 6, a record without a road, and a full
// list. A null record is refused as well.
TEST_F(AvoidStore, RefusedAdds)
{
    tagVMAVOIDINFO type7 = record(7, 11900001, 57700000);
    tagVMAVOIDINFO negative = record(-1, 11900001, 57700000);
    tagVMAVOIDINFO empty = record(1, 11900001, 57700000);
    empty.astRoad[0] = tagGVAEOBJECTID{};
    EXPECT_NE(Avoid_AddAvoidInfo(&type7), 0);
    EXPECT_NE(Avoid_AddAvoidInfo(&negative), 0);
    EXPECT_NE(Avoid_AddAvoidInfo(&empty), 0);
    EXPECT_NE(Avoid_DelAvoidInfo(&type7), 0);
    EXPECT_NE(Avoid_Edit(&type7), 0);
    EXPECT_NE(Avoid_AddAvoidInfo(nullptr), 0);

    // Each record gets its own longitude and so its own road; with a shared road the later one
    // would replace the earlier and the list would not fill.
    for (int32_t i = 0; i < AVOID_MAX_RECORDS; ++i) {
        tagVMAVOIDINFO r = record(5, 11900000 + i, 57700000);
        ASSERT_EQ(Avoid_AddAvoidInfo(&r), 0) << i;
    }
    // 0 means yes for AvoidIn_IsFull.
    EXPECT_EQ(AvoidIn_IsFull(), 0);
    const std::vector<uint8_t> before = readBytes(file());
    // Its road is outside the run of longitudes just entered, so it would need a new slot.
    tagVMAVOIDINFO more = record(5, 11999999, 57700000);
    EXPECT_NE(Avoid_AddAvoidInfo(&more), 0);
    EXPECT_EQ(readBytes(file()), before) << "a refused add writes nothing";
    // Replacing a stored road still works on a full list.
    tagVMAVOIDINFO again = record(1, 11900000, 57700000);
    EXPECT_EQ(Avoid_AddAvoidInfo(&again), 0);
    EXPECT_EQ(list().size(), static_cast<size_t>(AVOID_MAX_RECORDS));
}

// Avoid_Check answers 1 for a road to avoid and 0 otherwise, the reverse of avddm_IsValid's 0 for
// a record in force.
TEST_F(AvoidStore, CheckFindsRoadsInForceOnly)
{
    now({14, 3, 10, 12, 0, 0});
    tagVMAVOIDINFO on = record(1, 11900001, 57700000, {14, 3, 1}, {14, 3, 31});
    // Noon on its start day is outside 8-9, so the road is stored but must not be reported.
    tagVMAVOIDINFO off = record(6, 11900002, 57700000, {14, 3, 10, 8}, {14, 3, 10, 9});
    ASSERT_EQ(Avoid_AddAvoidInfo(&on), 0);
    ASSERT_EQ(Avoid_AddAvoidInfo(&off), 0);
    tagGVAEOBJECTID id = nearestRoad(11900001, 57700000);
    EXPECT_EQ(Avoid_Check(&id), 1);
    id = nearestRoad(11900002, 57700000);
    EXPECT_EQ(Avoid_Check(&id), 0);
    id = nearestRoad(11900003, 57700000);
    EXPECT_EQ(Avoid_Check(&id), 0);
    // The same record: layer, area, mesh and object; the spare byte does not count.
    id = nearestRoad(11900001, 57700000);
    id.u8Rev = 9;
    EXPECT_EQ(Avoid_Check(&id), 1);
    id.u8LayerID = 4;
    EXPECT_EQ(Avoid_Check(&id), 0);
}

// The plain list calls answer 0 for yes: AvoidIn_IsEmpty gives 0 on the empty list at the start
// and non-zero once records are in.
TEST_F(AvoidStore, PlainListOperations)
{
    EXPECT_EQ(AvoidIn_IsEmpty(), 0);
    EXPECT_NE(AvoidIn_IsFull(), 0);
    for (int32_t i = 0; i < AVOID_MAX_RECORDS; ++i) {
        const tagVMAVOIDINFO r = record(5, 11900000 + i, 57700000);
        ASSERT_EQ(AvoidIn_Enter(&r), 0);
    }
    const tagVMAVOIDINFO r = record(5, 11990000, 57700000);
    // Entering past the maximum fails and leaves the list full rather than dropping an older
    // record.
    EXPECT_NE(AvoidIn_Enter(&r), 0);
    EXPECT_EQ(AvoidIn_IsFull(), 0);
    EXPECT_NE(AvoidIn_IsEmpty(), 0);
    EXPECT_EQ(AvoidIn_MakeEmpty(), 0);
    EXPECT_EQ(AvoidIn_IsEmpty(), 0);
    // 0 means inside, with both ends included: 5 lies in 5-5, while 4 and 7 lie outside 5-6.
    EXPECT_EQ(avddm_IsBetween(5, 5, 5), 0);
    EXPECT_NE(avddm_IsBetween(4, 5, 6), 0);
    EXPECT_NE(avddm_IsBetween(7, 5, 6), 0);
}

// ---- Files at start-up ----------------------------------------------------------------------

TEST_F(AvoidStore, DamagedFileIsKeptAsBadAndReplacedByAnEmptyOne)
{
    // Ends the store that SetUp started, so that the start() below reads the file prepared here.
    avddm_Uninit();
    std::vector<uint8_t> bytes = af::avoidFile({fileForm(record(5, 11900001, 57700000))});
    ASSERT_EQ(bytes.size(), 116u + 220u + 4u);
    // The records begin at byte 116 and the single one ends at 335, so byte 150 is inside it. One
    // flipped bit there leaves the size and the count right, and the damage has to be found by the
    // checksum.
    bytes[150] ^= 0x01;
    ASSERT_TRUE(af::writeFile(file(), bytes));
    start();
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(readBytes(file()), clearedFile());
    // The copy must hold the damaged bytes unchanged, including the flipped bit.
    EXPECT_EQ(readBytes(file() + ".bad"), bytes);
}

TEST_F(AvoidStore, MissingFileIsWrittenEmpty)
{
    // SetUp started on an empty folder.
    EXPECT_EQ(readBytes(file()), clearedFile());
    EXPECT_FALSE(exists(file() + ".bad"));
}

// The count in the head is wrong while the file is otherwise sound: one above the maximum of 200,
// negative, or 2 with a single record behind it.
TEST_F(AvoidStore, BadCountsLeaveTheListEmpty)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<af::AvoidRecord> one = {fileForm(record(5, 11900001, 57700000))};
    af::AvoidFileOptions over;
    over.count = 201;
    af::AvoidFileOptions negative;
    negative.count = -1;
    af::AvoidFileOptions short_;
    short_.count = 2;
    const Case cases[] = {{"count 201", af::avoidFile(one, over)},
                          {"count -1", af::avoidFile(one, negative)},
                          {"count beyond the records", af::avoidFile(one, short_)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        avddm_Uninit();
        ASSERT_TRUE(af::writeFile(file(), c.bytes));
        // The reading is left out here because start() asserts that it succeeds, and this test
        // needs it to fail.
        start(false);
        EXPECT_NE(Avoid_InitAvoidInfo(), 0);  // the checksum holds; the read fails
        EXPECT_EQ(avddm_GetGlobalVar()->lUserCount, 0);
        EXPECT_TRUE(list().empty());
    }
}

TEST_F(AvoidStore, NamesFromFilesEndAtTheirLastUnit)
{
    avddm_Uninit();
    af::AvoidRecord r = fileForm(record(5, 11900001, 57700000));
    // Fills the whole name field, so the reader has to make room for a terminator: 63 units of x
    // stay and the last becomes 0.
    r.name = std::u16string(64, u'x');  // no terminator in the file
    ASSERT_TRUE(af::writeFile(file(), af::avoidFile({r})));
    start();
    const std::vector<tagVMAVOIDINFO> l = list();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].szName[62], u'x');
    EXPECT_EQ(l[0].szName[63], 0);
}

// Covers both ways to convert an old file, the explicit upgrade and the start-up, and expects the
// same bytes from each. The record with type 9 is dropped, so three old records become two.
TEST_F(AvoidStore, OldLayoutIsConverted)
{
    avddm_Uninit();
    std::vector<af::OldAvoidRecord> old(3);
    old[0] = af::OldAvoidRecord{77, 11900001, 57700001, 2, {13, 1, 2, 7, 30, 0}, {13, 12, 30, 19, 45, 0}, "West gate"};
    old[1] = af::OldAvoidRecord{0, 11900002, 57700002, 9, {}, {}, "a type that does not exist"};
    old[2] = af::OldAvoidRecord{5, 11900003, 57700003, 6, {13, 5, 5, 22, 0, 0}, {13, 5, 5, 6, 0, 0},
                                "\xD6\xD0 road"};  // GBK: U+4E2D
    const std::vector<uint8_t> oldBytes = af::oldAvoidFile(old);
    ASSERT_TRUE(af::writeFile(file(), oldBytes));
    // Without the reading at start-up the old file is still in place for the explicit upgrade.
    start(false);
    ASSERT_EQ(avddm_GetGlobalVar() != nullptr, true);

    // The explicit upgrade converts; the records bind to the nearest road.
    ASSERT_EQ(Avoid_UpdateV61Files(), 0);
    af::AvoidRecord e0;
    e0.type = 2;
    e0.longitude = 11900001;
    e0.latitude = 57700001;
    e0.roads = {asRoadId(nearestRoad(11900001, 57700001)), asRoadId(upId(nearestRoad(11900001, 57700001), 1)),
                asRoadId(upId(nearestRoad(11900001, 57700001), 2))};
    e0.oldWord = 77;
    e0.start = {13, 1, 2, 7, 30, 0};
    e0.end = {13, 12, 30, 19, 45, 0};
    e0.name = u"West gate";
    // Starts as a copy of e0, so each field that differs between the two old records has to be set
    // again below.
    af::AvoidRecord e2 = e0;
    e2.type = 6;
    e2.longitude = 11900003;
    e2.latitude = 57700003;
    e2.roads = {asRoadId(nearestRoad(11900003, 57700003)), asRoadId(upId(nearestRoad(11900003, 57700003), 1)),
                asRoadId(upId(nearestRoad(11900003, 57700003), 2))};
    e2.oldWord = 5;
    e2.start = {13, 5, 5, 22, 0, 0};
    e2.end = {13, 5, 5, 6, 0, 0};
    e2.name = u"\u4E2D road";
    EXPECT_EQ(readBytes(file()), af::avoidFile({e0, e2}));
    EXPECT_EQ(list().size(), 2u);
    // Already converted, or no file: fails and changes nothing.
    EXPECT_NE(Avoid_UpdateV61Files(), 0);
    EXPECT_EQ(readBytes(file()), af::avoidFile({e0, e2}));
    // With the file gone, the upgrade must fail without creating an empty one.
    std::filesystem::remove(file());
    EXPECT_NE(Avoid_UpdateV61Files(), 0);
    EXPECT_FALSE(exists(file()));

    // At start-up an old file is converted rather than taken for a damaged one.
    avddm_Uninit();
    ASSERT_TRUE(af::writeFile(file(), oldBytes));
    start();
    EXPECT_EQ(readBytes(file()), af::avoidFile({e0, e2}));
    EXPECT_FALSE(exists(file() + ".bad"));
}

// Two records are written under counts of 201, -5 and 3: above the maximum, negative, and one more
// than the file holds. The upgrade must fail and keep the bytes.
TEST_F(AvoidStore, OldLayoutWithBadCountsIsLeftAlone)
{
    avddm_Uninit();
    const std::vector<af::OldAvoidRecord> old = af::sampleOldRecords(2);
    for (int32_t count : {201, -5, 3}) {
        SCOPED_TRACE(count);
        const std::vector<uint8_t> bytes = af::oldAvoidFile(old, count);
        ASSERT_TRUE(af::writeFile(file(), bytes));
        start(false);
        EXPECT_NE(Avoid_UpdateV61Files(), 0);
        EXPECT_EQ(readBytes(file()), bytes);
        // Each pass ends its own store before the next file is written; TearDown then shuts down
        // once more with no store open.
        avddm_Uninit();
    }
}

// ---- Cloud avoid files --------------------------------------------------------------------

TEST_F(AvoidStore, CloudFilesLoadUpTo200Records)
{
    // The folder's name matters: the test of bad cloud files expects the same content to be
    // refused from a folder called Other.
    const std::string folder = dir.file("AvoidInfo");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/city1.ai";
    const std::vector<af::AvoidRecord> records = af::sampleAvoidRecords(AVOID_MAX_RECORDS);
    ASSERT_TRUE(af::writeFile(path, af::cloudFile(records)));
    ASSERT_EQ(Avoid_UpdateCloudAvoidInfo(gtext(path).data()), 0);
    const tagVMAVOIDINFO *cloud = nullptr;
    ASSERT_EQ(Avoid_GetCloudAvoidInfo(&cloud), AVOID_MAX_RECORDS);
    // The last of the 200 records is checked, so a list cut short by one would be noticed.
    EXPECT_EQ(cloud[199].astRoad[0].unMeshID, records[199].roads[0].mesh);
    EXPECT_EQ(cloud[199].astRoad[1].unObjectID, records[199].roads[1].object);
    EXPECT_EQ(cloud[7].lType, records[7].type);
    EXPECT_EQ(cloud[7].lLatitude, records[7].latitude);

    // NULL empties the cloud list.
    EXPECT_EQ(Avoid_UpdateCloudAvoidInfo(nullptr), 0);
    EXPECT_EQ(Avoid_GetCloudAvoidInfo(&cloud), 0);
}

// Covers three kinds of refusal: a count that does not fit, a file cut short, and a path outside
// the cloud folder or not naming a file in it. A refusal also empties the list loaded before.
TEST_F(AvoidStore, BadCloudFilesAreRefusedUntouched)
{
    const std::string folder = dir.file("AvoidInfo");
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(dir.file("Other"));
    const std::vector<af::AvoidRecord> records = af::sampleAvoidRecords(3);
    struct Case {
        const char *what;
        std::string path;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortFile = af::cloudFile(records);
    // The cut at 116 + 440 + 10 = 566 bytes leaves two whole records and 10 bytes of the third,
    // while the count still says 3.
    shortFile.resize(116 + 2 * 220 + 10);
    const Case cases[] = {
        {"count 201", folder + "/a.ai", af::cloudFile(records, 201)},
        {"count -1", folder + "/b.ai", af::cloudFile(records, -1)},
        {"records cut", folder + "/c.ai", shortFile},
        {"head only", folder + "/d.ai", std::vector<uint8_t>(100, 0)},
        {"another folder", dir.file("Other") + "/e.ai", af::cloudFile(records)},
        {"dot-dot", folder + "/../AvoidInfo/f.ai", af::cloudFile(records)},
        {"the folder itself", folder + "/", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A good file first, so that the refusal visibly empties the list.
        ASSERT_TRUE(af::writeFile(folder + "/good.ai", af::cloudFile(records)));
        ASSERT_EQ(Avoid_UpdateCloudAvoidInfo(gtext(folder + "/good.ai").data()), 0);
        // The path that names the folder has no bytes to write, so it skips both the writing and
        // the comparison.
        if (!c.bytes.empty()) {
            ASSERT_TRUE(af::writeFile(c.path, c.bytes));
        }
        EXPECT_NE(Avoid_UpdateCloudAvoidInfo(gtext(c.path).data()), 0);
        const tagVMAVOIDINFO *cloud = nullptr;
        EXPECT_EQ(Avoid_GetCloudAvoidInfo(&cloud), 0);
        if (!c.bytes.empty()) {
            EXPECT_EQ(readBytes(c.path), c.bytes) << "the file must not be touched";
        }
    }
}

// ---- Updated city -----------------------------------------------------------------------------

TEST_F(AvoidStore, CityUpdateRebindsTheRecordsOfThatCity)
{
    // Records whose road ids are stale: not the nearest road of their point.
    tagVMAVOIDINFO west = record(5, 11900000, 57700000);
    west.astRoad[0] = tagGVAEOBJECTID{0, 0, 1, 1, 1};
    tagVMAVOIDINFO east = record(5, 11990000, 57700000);
    east.astRoad[0] = tagGVAEOBJECTID{0, 0, 1, 2, 2};
    ASSERT_EQ(Avoid_AddAvoidInfo(&west), 0);
    ASSERT_EQ(Avoid_AddAvoidInfo(&east), 0);
    const tagGADMINCODE city1 = {156, 1};
    ASSERT_EQ(Avoid_UpdateCityDBFinished(&city1), 0);
    const std::vector<tagVMAVOIDINFO> l = list();
    ASSERT_EQ(l.size(), 2u);
    const tagGVAEOBJECTID nearest = nearestRoad(11900000, 57700000);
    EXPECT_EQ(avddm_SameRoad(&l[0].astRoad[0], &nearest), 1);
    // The level-1 id follows the new road, so the upper levels are renewed along with level 0.
    EXPECT_EQ(l[0].astRoad[1].unMeshID, 11900000u + 1000u);
    // Still the id it was given above, not the 11990000 its point would lead to.
    EXPECT_EQ(l[1].astRoad[0].unMeshID, 2u);
}

// ---- The plan driver's view ----------------------------------------------------------------

TEST_F(AvoidStore, PlanServicesHandTheRecordsInForceAndDeleteByType)
{
    now({14, 3, 10, 12, 0, 0});
    tagVMAVOIDINFO once = record(0, 11900001, 57700000);
    // Its window ended in January, so with the time in March the driver's list leaves it out and
    // counts 2 of the 3 records.
    tagVMAVOIDINFO expired = record(2, 11900002, 57700000, {14, 1, 1}, {14, 1, 2});
    tagVMAVOIDINFO always = record(5, 11900003, 57700000);
    for (tagVMAVOIDINFO *r : {&once, &expired, &always}) ASSERT_EQ(Avoid_AddAvoidInfo(r), 0);
    tagVMROUSERVICES sv{};
    Avoid_GetPlanServices(&sv);
    ASSERT_NE(sv.pfnAvoidList, nullptr);
    ASSERT_NE(sv.pfnCloudAvoidList, nullptr);
    ASSERT_NE(sv.pfnAvoidDeleteByType, nullptr);
    const uint8_t *bytes = nullptr;
    ASSERT_EQ(sv.pfnAvoidList(sv.pUser, &bytes), 2);
    // The driver reads the three ids at offset 12 of each 220-byte record.
    tagGVAEOBJECTID ids[3];
    // Reads from 220 + 12 = 232, the ids of the second record. They are copied out because the
    // service hands over plain bytes.
    std::memcpy(ids, bytes + ROU_AVOID_RECORD_SIZE + ROU_AVOID_IDS_AT, sizeof ids);
    EXPECT_EQ(ids[0].unMeshID, 11900003u);
    EXPECT_EQ(ids[2].unMeshID, 11900003u + 2000u);
    sv.pfnAvoidDeleteByType(sv.pUser, 0);
    EXPECT_EQ(sv.pfnAvoidList(sv.pUser, &bytes), 1);
    // The delete has written the file without a flush, and the expired record is gone from it too.
    EXPECT_EQ(readBytes(file()), expectedFile({always}));
    EXPECT_EQ(sv.pfnCloudAvoidList(sv.pUser, &bytes), 0);
}

// Does without the fixture, whose SetUp would open a store. It relies on earlier tests having shut
// theirs, as the global pointer must be null here. With no store, calls that change something
// fail, the list is empty and avddm_Succ gives -1.
TEST(AvoidStoreStart, RefusesAnEmptyFolderAndWorksWithoutAStore)
{
    EXPECT_NE(avddm_Init(nullptr), 0);
    const GCHAR empty[1] = {0};
    EXPECT_NE(avddm_Init(empty), 0);
    EXPECT_EQ(avddm_GetGlobalVar(), nullptr);
    EXPECT_NE(Avoid_InitAvoidInfo(), 0);
    const tagVMAVOIDINFO *l = nullptr;
    EXPECT_EQ(Avoid_GetList(&l), 0);
    tagVMAVOIDTIME t = {14, 1, 1, 0, 0, 0};
    EXPECT_NE(Avoid_UpdateTime(&t), 0);
    EXPECT_EQ(avddm_Succ(0), -1);
}

}  // namespace
