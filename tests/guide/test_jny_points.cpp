// Journey points over the real journey record and its link pool: binding by
// coordinate (entry point preferred) and by a POI's own links, the
// candidate callback, refusals, the pool's compaction, empty names, the
// special categories; the guided route's journey points and roads; the
// start bound to a road the user picked; the two forms of a bound road.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud_types.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/gud_b_doubles.h"

namespace fake = navi::fake;
namespace db = navi::gudb;

namespace {

using db::doubles;

// Builds a POI with only coordinate and name set. The memset leaves entry point, category, object
// id and admin code at zero, so a test that wants the entry-point or link path must fill those
// fields itself.
tagGPOI point(int32_t x, int32_t y, const char16_t *name = u"Stora Torget")
{
    tagGPOI p;
    std::memset(&p, 0, sizeof(p));
    p.stCoord = {x, y};
    // Copies at most GMAX_NAME - 1 units, so the last unit stays zero from the memset and ends the
    // name. An empty literal copies nothing and leaves the name empty, which the string 39 test
    // relies on.
    for (int i = 0; name[i] != 0 && i < GMAX_NAME - 1; ++i) p.szName[i] = static_cast<GCHAR>(name[i]);
    return p;
}

// Byte copy of the journey rows and their bindings, used to show that a refused call wrote
// nothing. The bindings hold the pCands addresses, so a moved link block counts as a change too;
// the links inside the pool are not copied or compared.
struct Snapshot {
    std::vector<uint8_t> rows;
    std::vector<uint8_t> bindings;
    explicit Snapshot(const tagGJOURNEY &j)
        : rows(reinterpret_cast<const uint8_t *>(j.astJourney),
               reinterpret_cast<const uint8_t *>(j.astJourney) + sizeof(j.astJourney)),
          bindings(reinterpret_cast<const uint8_t *>(j.astBinding),
                   reinterpret_cast<const uint8_t *>(j.astBinding) + sizeof(j.astBinding))
    {
    }
    bool operator==(const Snapshot &) const = default;
};

// Refers into the live record and is no copy: a later add to the same row changes what an earlier
// reference shows, and a compaction can move the block behind pCands. The row is not range
// checked.
const tagVMJOURNEYPOINT &binding(int32_t row) { return g_pstJourney->astBinding[row].stPoint; }

// The callback double: records its arguments, answers a scripted index.
struct CallbackLog {
    int32_t calls = 0;
    int32_t count = 0;
    void *user = nullptr;
    std::vector<tagGJNYCANDIDATE> candidates;
    int32_t answer = 0;
};
// Global because the callback is a plain function pointer. SetUp resets it per test; within a test
// the call count and the scripted answer carry over from one add to the next.
CallbackLog g_callback;

// Copies the candidates so that the test can look at them after the add has returned, and hands
// back the scripted index unchecked, which lets a test answer outside the list.
int32_t onCandidates(void *candidates, int32_t count, void *user)
{
    ++g_callback.calls;
    g_callback.count = count;
    g_callback.user = user;
    const auto *c = static_cast<const tagGJNYCANDIDATE *>(candidates);
    g_callback.candidates.assign(c, c + count);
    return g_callback.answer;
}

// Runs each test on a freshly started journey record with the doubles reset first, then sets three
// roads around every point. Tests that need other surroundings change the doubles after this.
class JourneyPoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        db::reset();
        g_callback = CallbackLog{};
        ASSERT_EQ(JNY_Startup(), 0);
        // The arguments are object id, position along the road, side, name and distance in metres.
        // The list runs from near to far (12, 30, 55 m), so index 0 is the nearest road, the one
        // taken when nobody chooses.
        doubles().around = {db::road(11, 40, 0, u"Kungsgatan", 12), db::road(12, 5, 1, u"Drottninggatan", 30),
                            db::road(13, 9, 0, u"Vallgatan", 55)};
    }
    void TearDown() override { JNY_Cleanup(); }
};

TEST_F(JourneyPoints, BadArgumentsGiveOneAndChangeNothing)
{
    tagGPOI p = point(11930000, 57700000);
    // A valid add first, so that the snapshot holds a filled row and a refusal that cleared or
    // overwrote it would show.
    ASSERT_EQ(JNY_AddJourneyPoint(3, &p, 2), 0);
    const Snapshot before(*g_pstJourney);
    const size_t binds = doubles().binds.size();
    struct Case {
        int32_t row;
        int32_t option;
        bool null;
    };
    // Each case breaks one argument only: rows 7 and -1 lie just outside 0 to 6, options 6 and -1
    // are refused on a valid row, and the null point comes with a valid row and option.
    for (const Case &c : {Case{7, 0, false}, Case{-1, 0, false}, Case{0, 6, false}, Case{0, -1, false},
                          Case{0, 0, true}}) {
        EXPECT_EQ(JNY_AddJourneyPoint(c.row, c.null ? nullptr : &p, c.option), 1) << c.row << " " << c.option;
    }
    EXPECT_TRUE(Snapshot(*g_pstJourney) == before);
    // The bind count is unchanged as well, so the arguments are checked before any road is looked
    // up.
    EXPECT_EQ(doubles().binds.size(), binds);
}

// The entry point counts only when x and y are both non-zero; otherwise the point's own coordinate
// is bound. A category together with a usable entry point switches the binding mode from 0 to 2.
TEST_F(JourneyPoints, BindsAtTheEntryPointWhenItHasBothCoordinates)
{
    struct Case {
        tagGCOORD entry;
        int32_t category;
        tagGCOORD boundAt;
        int32_t mode;
    };
    const tagGCOORD at = {11930000, 57700000};
    const Case cases[] = {
        {{0, 0}, 0, at, 0},                                   // no entry point
        {{11931000, 0}, 0, at, 0},                            // one coordinate only
        {{11931000, 57701000}, 0, {11931000, 57701000}, 0},   // entry point, no category
        {{11931000, 57701000}, 150100, {11931000, 57701000}, 2},  // entry point and category
    };
    for (const Case &c : cases) {
        // The double's log grows with each add, so it is emptied to let every case see exactly its
        // own bind call.
        doubles().binds.clear();
        tagGPOI p = point(at.x, at.y);
        p.stNaviCoord = c.entry;
        p.lCategoryID = c.category;
        ASSERT_EQ(JNY_AddJourneyPoint(6, &p, 4), 0);
        ASSERT_EQ(doubles().binds.size(), 1u);
        const db::BindCall &call = doubles().binds[0];
        EXPECT_EQ(call.mode, c.mode);
        EXPECT_EQ(call.x, c.boundAt.x);
        EXPECT_EQ(call.y, c.boundAt.y);
        EXPECT_EQ(call.heading, GBIND_NO_HEADING);
        EXPECT_EQ(call.range, 2500);
        EXPECT_EQ(call.most, 32);
        // The row keeps the point's own coordinate, the option, the nearest
        // road (12 m) and, as a fall-back, the road no more than 20 m
        // farther (30 m), each with its distance; not the one at 55 m.
        // Without a route network for the place every road counts, passable
        // either way.
        const tagVMJOURNEYPOINT &b = binding(6);
        EXPECT_EQ(b.nX, at.x);
        EXPECT_EQ(b.nY, at.y);
        EXPECT_EQ(b.nOption, 4);
        // The limit follows the nearest road: 12 + 20 = 32 m, so the road at 30 m is kept and the
        // one at 55 m is dropped.
        ASSERT_EQ(b.nCandCount, 2);
        EXPECT_EQ(b.pCands[0].stLink.unObjectID, 11u);
        EXPECT_EQ(b.pCands[0].unPosition, 40u);
        // Side 2 stands for passable either way; the double itself gave side 0 for this road, so
        // the value is set while the row is built.
        EXPECT_EQ(b.pCands[0].usSide, 2);
        EXPECT_EQ(b.pCands[0].usDistance, 12);
        EXPECT_EQ(b.pCands[1].stLink.unObjectID, 12u);
        EXPECT_EQ(b.pCands[1].usDistance, 30);
        EXPECT_EQ(db::text(g_pstJourney->astJourney[6].szName), u"Stora Torget");
        // The entry point is stored as given even when it was not used for binding: in the second
        // case x stays 11931000 with y 0.
        EXPECT_EQ(g_pstJourney->astJourney[6].stNaviCoord.x, c.entry.x);
    }
}

TEST_F(JourneyPoints, APoiWithLinksGetsAllOfThemEvenUnboundOnes)
{
    // Three links but a bound road for 21 and 23 only. Link 22 must still get its place in the
    // row, with position and side 0, so the order of the POI's links is kept.
    doubles().poiLinks = {db::link(21), db::link(22), db::link(23)};
    doubles().byLink[21] = db::road(21, 100, 1, u"Avenyn");
    doubles().byLink[23] = db::road(23, 7, 0, u"Avenyn");
    tagGPOI p = point(11930000, 57700000, u"Konstmuseet");
    // The first id word packs the 3 into its upper 16 bits and the 1 into its lowest, giving
    // 0x00030001; 4242 is the mesh id and 99 the object id.
    p.stObjectID = {1, 0, 3, 4242, 99, 0};
    // Set although it must not be used here: the bind calls checked below have x 11930000, not
    // 11930500, so binding by link ignores the entry point.
    p.stNaviCoord = {11930500, 57700500};
    ASSERT_EQ(JNY_AddJourneyPoint(2, &p, 1), 0);
    // The POI's key: its first id word, mesh id and object id.
    ASSERT_EQ(doubles().poiKeys.size(), 1u);
    EXPECT_EQ(doubles().poiKeys[0][0], 0x00030001u);
    EXPECT_EQ(doubles().poiKeys[0][1], 4242u);
    EXPECT_EQ(doubles().poiKeys[0][2], 99u);
    const tagVMJOURNEYPOINT &b = binding(2);
    ASSERT_EQ(b.nCandCount, 3);
    EXPECT_EQ(b.nX, 11930000);
    EXPECT_EQ(b.nOption, 1);
    EXPECT_EQ(b.pCands[0].stLink.unObjectID, 21u);
    EXPECT_EQ(b.pCands[0].unPosition, 100u);
    EXPECT_EQ(b.pCands[0].usSide, 1);
    EXPECT_EQ(b.pCands[1].stLink.unObjectID, 22u);
    EXPECT_EQ(b.pCands[1].unPosition, 0u);
    EXPECT_EQ(b.pCands[1].usSide, 0);
    EXPECT_EQ(b.pCands[2].unPosition, 7u);
    // Each link was bound at the POI's coordinate (not the entry point), road by road.
    ASSERT_EQ(doubles().binds.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doubles().binds[i].mode, GBIND_MODE_LINK);
        EXPECT_EQ(doubles().binds[i].words[2], static_cast<int32_t>(21 + i));
        EXPECT_EQ(doubles().binds[i].x, 11930000);
        EXPECT_EQ(doubles().binds[i].range, 2500);
    }

    // No links for the POI: bound by coordinate instead.
    doubles().poiLinks.clear();
    doubles().binds.clear();
    ASSERT_EQ(JNY_AddJourneyPoint(2, &p, 1), 0);
    EXPECT_EQ(binding(2).nCandCount, 2);
    // Mode 0 and not 2, because this POI has an entry point but no category.
    EXPECT_EQ(doubles().binds.at(0).mode, 0);
    // A failed look-up: 3, the point shown without links.
    doubles().poiLinksResult = -1;
    EXPECT_EQ(JNY_AddJourneyPoint(2, &p, 1), 3);
    EXPECT_EQ(binding(2).nCandCount, 0);
    EXPECT_EQ(binding(2).pCands, nullptr);
    EXPECT_EQ(db::text(g_pstJourney->astJourney[2].szName), u"Konstmuseet");
}

TEST_F(JourneyPoints, TheCallbackChoosesAmongTheCandidates)
{
    int user = 0;
    ASSERT_EQ(JNY_SetAddJourneyPointCB(onCandidates, &user), 0);
    tagGPOI p = point(11930000, 57700000);
    // The index counts from 0, so 2 picks road 13. It lies at 55 m, outside the 20 m window of the
    // automatic choice: the callback is offered all three roads and its pick becomes the first
    // link.
    g_callback.answer = 2;
    ASSERT_EQ(JNY_AddJourneyPoint(1, &p, 0), 0);
    EXPECT_EQ(g_callback.calls, 1);
    EXPECT_EQ(g_callback.count, 3);
    EXPECT_EQ(g_callback.user, &user);
    ASSERT_EQ(g_callback.candidates.size(), 3u);
    EXPECT_EQ(db::text(g_callback.candidates[1].szName), u"Drottninggatan");
    EXPECT_EQ(g_callback.candidates[1].lDistance, 30);
    EXPECT_EQ(g_callback.candidates[1].stRoad.unObjectID, 12u);
    EXPECT_EQ(g_callback.candidates[1].stRoad.unMeshID, 70012u);
    EXPECT_EQ(g_callback.candidates[2].stPoint.x, 11900013);
    EXPECT_EQ(binding(1).pCands[0].stLink.unObjectID, 13u);
    EXPECT_EQ(binding(1).pCands[0].unPosition, 9u);

    // An answer outside the candidates: 15, the row as it was.
    const Snapshot before(*g_pstJourney);
    // Coordinate, name and option all differ from the stored row, so even a partly written row
    // would break the comparison.
    tagGPOI other = point(11940000, 57710000, u"Elsewhere");
    // With three candidates the valid answers are 0 to 2; 3 is the first one past the end.
    for (int32_t answer : {3, -1, 100}) {
        g_callback.answer = answer;
        EXPECT_EQ(JNY_AddJourneyPoint(1, &other, 3), 15) << answer;
        EXPECT_TRUE(Snapshot(*g_pstJourney) == before) << answer;
    }

    // While a saved route loads (enable 0) nobody is asked: the first road.
    g_callback.calls = 0;
    // The scripted answer is still 100 from the loop above and would give 15, so the success of
    // the next add also shows that the callback was left out.
    g_pstJourney->bCallbackEnable = 0;
    ASSERT_EQ(JNY_AddJourneyPoint(1, &other, 3), 0);
    EXPECT_EQ(g_callback.calls, 0);
    EXPECT_EQ(binding(1).pCands[0].stLink.unObjectID, 11u);
    g_pstJourney->bCallbackEnable = 1;

    // Binding mode 2 (entry point and category) never asks.
    other.stNaviCoord = {11940100, 57710100};
    other.lCategoryID = 80301;
    ASSERT_EQ(JNY_AddJourneyPoint(1, &other, 3), 0);
    EXPECT_EQ(g_callback.calls, 0);

    // A null callback clears it: 1, and the first road is taken again.
    EXPECT_EQ(JNY_SetAddJourneyPointCB(nullptr, &user), 1);
    EXPECT_EQ(g_pstJourney->pfnCallback, nullptr);
    EXPECT_EQ(g_pstJourney->pUserData, nullptr);
}

TEST_F(JourneyPoints, APointWithoutRoadIsStoredWithoutLinks)
{
    tagGPOI p = point(11930000, 57700000);
    // Fills row 4 with links first, so the next add has to replace them. Result 3 differs from 1
    // and 15 in this: the row is rewritten with the new point and the old links are gone.
    ASSERT_EQ(JNY_AddJourneyPoint(4, &p, 2), 0);
    doubles().around.clear();
    tagGPOI far = point(12930000, 58700000, u"Far away");
    EXPECT_EQ(JNY_AddJourneyPoint(4, &far, 2), 3);
    EXPECT_EQ(binding(4).nCandCount, 0);
    EXPECT_EQ(binding(4).pCands, nullptr);
    EXPECT_EQ(g_pstJourney->astJourney[4].stCoord.x, 12930000);
    EXPECT_EQ(db::text(g_pstJourney->astJourney[4].szName), u"Far away");
}

TEST_F(JourneyPoints, AnEmptyNameBecomesString39)
{
    tagGPOI p = point(11930000, 57700000, u"");
    ASSERT_EQ(JNY_AddJourneyPoint(0, &p, 0), 0);
    EXPECT_EQ(db::text(g_pstJourney->astJourney[0].szName), db::kString39);
    // A row handed back in (the caller passes the row itself) keeps its name.
    ASSERT_EQ(JNY_AddJourneyPoint(0, &g_pstJourney->astJourney[0], 1), 0);
    EXPECT_EQ(db::text(g_pstJourney->astJourney[0].szName), db::kString39);
    EXPECT_EQ(g_pstJourney->astJourney[0].stCoord.x, 11930000);
}

TEST_F(JourneyPoints, AFullPoolIsCompactedAndKeepsTheOtherRowsLinks)
{
    // Rows 1-5 hold many POI links each until the pool refuses more.
    for (uint32_t i = 0; i < 100; ++i) doubles().poiLinks.push_back(db::link(1000 + i));
    int32_t filled = 0;
    for (int32_t row = 1; row <= 5; ++row) {
        // Shifts the ids by 1000 per row, so row 1 holds 2000 to 2099 and row 2 holds 3000 to
        // 3099. Links mixed up between rows would then be noticed.
        for (auto &l : doubles().poiLinks) l.unObjectID += 1000;
        tagGPOI p = point(11930000 + row, 57700000);
        // The non-zero object id makes the add use the POI's links; without it the row would get
        // just the roads near the coordinate.
        p.stObjectID = {0, 0, 3, 4242, static_cast<uint32_t>(row), 0};
        if (JNY_AddJourneyPoint(row, &p, 0) != 0) break;
        ++filled;
    }
    ASSERT_GE(filled, 3);
    // Uses up the rest of the pool, first in 64-byte blocks and then in blocks of one link, so
    // that no gap is left for even a single link and the next add has to compact.
    for (int32_t size : {64, static_cast<int32_t>(sizeof(tagVMCANDLINK))}) {
        while (JNY_MEM_Malloc(&g_pstJourney->stPool, size) != nullptr) {
        }
    }
    // The ids are copied out before the compaction, since the blocks may move and the old pCands
    // addresses can't be compared afterwards. Index 0 stays unused so that the index equals the
    // row.
    std::vector<std::vector<uint32_t>> ids(6);
    for (int32_t row = 1; row <= filled; ++row) {
        for (int32_t k = 0; k < binding(row).nCandCount; ++k) ids[row].push_back(binding(row).pCands[k].stLink.unObjectID);
    }
    const size_t before = g_pstJourney->poolBytes;
    doubles().poiLinks.clear();
    tagGPOI start = point(11920000, 57690000, u"Start");
    ASSERT_EQ(JNY_AddJourneyPoint(0, &start, 0), 0);
    // The pool must have grown: the rows' links are all still in use, so moving them together
    // alone is not what this test accepts.
    EXPECT_GT(g_pstJourney->poolBytes, before);
    EXPECT_EQ(binding(0).nCandCount, 2);
    for (int32_t row = 1; row <= filled; ++row) {
        std::vector<uint32_t> now;
        for (int32_t k = 0; k < binding(row).nCandCount; ++k) now.push_back(binding(row).pCands[k].stLink.unObjectID);
        EXPECT_EQ(now, ids[row]) << row;
    }
}

TEST_F(JourneyPoints, CompactionLeavesNoRowPointingIntoTheOldBuffer)
{
    // A row holding a block but no links (count 0): after the compaction it
    // must not point into the freed buffer.
    tagGJOURNEY *j = g_pstJourney;
    // Builds by hand a row with a block but count 0. Code that moves blocks by looking at the
    // count alone would skip this row and leave its pointer behind.
    j->astBinding[3].stPoint.pCands = static_cast<tagVMCANDLINK *>(JNY_MEM_Malloc(&j->stPool, 20));
    j->astBinding[3].stPoint.nCandCount = 0;
    ASSERT_NE(j->astBinding[3].stPoint.pCands, nullptr);
    for (int32_t size : {64, static_cast<int32_t>(sizeof(tagVMCANDLINK))}) {
        while (JNY_MEM_Malloc(&j->stPool, size) != nullptr) {
        }
    }
    const uint8_t *old = j->pPool;
    tagGPOI p = point(11930000, 57700000);
    ASSERT_EQ(JNY_AddJourneyPoint(1, &p, 0), 0);
    // Shows that the add really changed buffers; without that the null check on row 3 would say
    // nothing about compaction.
    ASSERT_NE(j->pPool, old);
    EXPECT_EQ(j->astBinding[3].stPoint.pCands, nullptr);
    EXPECT_EQ(j->astBinding[3].stPoint.nCandCount, 0);
    EXPECT_EQ(binding(1).nCandCount, 2);
}

TEST_F(JourneyPoints, SpecialWayPointCategories)
{
    // 190305 is not special although its neighbours 190303, 190306 and 190307 are, so the
    // categories can't be tested as one range. The negative entry shows that the sign counts.
    const std::pair<int32_t, int32_t> table[] = {{190200, 1}, {190303, 1}, {190306, 1}, {190307, 1}, {190310, 1},
                                                 {190305, 0}, {190201, 0}, {190300, 0}, {0, 0},      {-190200, 0}};
    for (const auto &[category, special] : table) EXPECT_EQ(JNY_IsSpecialMidwayPoint(category), special) << category;
}

// ---- The guided route's journey points ----------------------------------------------------------

tagVMGUIDEROUTEINFO guidedSummary()
{
    // Route summary with start, way points 1 to 3 and destination 6. Every value depends on the
    // row, so a value taken from the wrong row is noticed: row 3 has x 11933000, category 103,
    // name D, link 303 and sense 1.
    tagVMGUIDEROUTEINFO info;
    std::memset(&info, 0, sizeof(info));
    for (int32_t i = 0; i < 7; ++i) {
        // Rows 4 and 5 stay all zero from the memset, which is how a row without a bound point
        // looks; JNY_GetCurJourneyRoadInfo flags these two.
        if (i == 4 || i == 5) continue;  // two way points, 1-3 set
        tagVMPOI &v = info.astJourney[i].stPoi;
        v.x = 11930000 + 1000 * i;
        v.y = 57700000 + 1000 * i;
        v.lCategory = 100 + i;
        v.szName[0] = static_cast<GCHAR>(u'A' + i);
        tagGUIDEROUTEPOINT &p = info.astPoint[i];
        p.stKey = db::link(300 + static_cast<uint32_t>(i));
        p.unSense = static_cast<uint32_t>(i % 2);
        // The bound point lies 5 units off the POI, so the tests can tell which of the two a
        // function used.
        p.nX = v.x + 5;
        p.nY = v.y + 5;
    }
    return info;
}

TEST_F(JourneyPoints, TheGuidedRoutesJourneyPointsCarryTheirFlags)
{
    const tagGPOI *rows = nullptr;
    EXPECT_EQ(JNY_GetCurrentJourneyPoint(nullptr), 1);
    // No guided route gives 6, while a route whose summary can't be had gives 3 further down.
    EXPECT_EQ(JNY_GetCurrentJourneyPoint(&rows), 6);
    int route = 0;
    // Only the address matters: it is the key under which the summary is registered below.
    doubles().guided = &route;
    // Starts from a valid pointer, so the null check shows that the failing call cleared it.
    rows = g_pstJourney->astJourney;
    EXPECT_EQ(JNY_GetCurrentJourneyPoint(&rows), 3);
    EXPECT_EQ(rows, nullptr);

    doubles().summaries[&route] = guidedSummary();
    doubles().mapCar = {11930005, 57700005};  // on the start's bound point
    // Two way points passed flags rows 1 and 2. Row 0 does not follow this count but the car's
    // place: it stays 0 while the car is on the start's bound point.
    doubles().passed = 2;
    ASSERT_EQ(JNY_GetCurrentJourneyPoint(&rows), 0);
    ASSERT_EQ(rows, g_pstJourney->astCurrent);
    EXPECT_EQ(rows[3].stCoord.x, 11933000);
    EXPECT_EQ(rows[3].lCategoryID, 103);
    EXPECT_EQ(rows[6].szName[0], u'G');
    const int32_t expected[7] = {0, 1, 1, 0, 0, 0, 0};
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(rows[i].ucPassed, expected[i]) << i;
    // The car left the start; every way point passed (the count is capped).
    doubles().mapCar = {11930100, 57700005};
    // 9 is more than there are rows, so the count must be limited before it is used to set flags;
    // the unset rows 4 and 5 and the destination are flagged too.
    doubles().passed = 9;
    ASSERT_EQ(JNY_GetCurrentJourneyPoint(&rows), 0);
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(rows[i].ucPassed, 1) << i;

    // The roads: ids, the sense word, the bound point; the flag marks rows
    // without a bound point.
    tagGPOI *points = nullptr;
    tagGBINDROADINFO *roads = nullptr;
    EXPECT_EQ(JNY_GetCurJourneyRoadInfo(nullptr, &roads), 1);
    // Fills the same astCurrent rows as the call before, but ucPassed now means "no bound point".
    // The flags read earlier are overwritten, so callers must not mix the two results.
    ASSERT_EQ(JNY_GetCurJourneyRoadInfo(&points, &roads), 0);
    EXPECT_EQ(points, g_pstJourney->astCurrent);
    EXPECT_EQ(roads[3].stRoad.unObjectID, 303u);
    EXPECT_EQ(roads[3].stRoad.unMeshID, 70303u);
    EXPECT_EQ(roads[3].lSide, 1);
    EXPECT_EQ(roads[3].stPoint2.x, 11933005);
    const int32_t unbound[7] = {0, 0, 0, 0, 1, 1, 0};
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(points[i].ucPassed, unbound[i]) << i;

    JNY_CleanJourney();
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(g_pstJourney->astCurrent[i].stCoord.x, 0) << i;
    doubles().guided = nullptr;
    EXPECT_EQ(JNY_GetCurJourneyRoadInfo(&points, &roads), 6);
}

TEST_F(JourneyPoints, AStartBoundToAPickedRoadReplacesRowZero)
{
    tagGPOI first = point(11920000, 57690000, u"Home");
    // Option 3 is given here and expected again after the start is replaced, because
    // JNY_SetStartBindRoad takes no option and has to keep the row's own.
    ASSERT_EQ(JNY_AddJourneyPoint(0, &first, 3), 0);
    tagGPOI dest = point(11950000, 57720000, u"Work");
    ASSERT_EQ(JNY_AddJourneyPoint(6, &dest, 0), 0);
    // Keeps the address, not the contents: replacing row 0 must leave the destination's block
    // where it is.
    const tagVMCANDLINK *destLinks = binding(6).pCands;

    const tagVMBINDROADINFO picked = db::road(77, 120, 1, u"Parallel Road", 4);
    // The start lies on the road's stPoint2, the point that row 0 must show as its coordinate
    // afterwards.
    tagGPOI start = point(picked.stPoint2.x, picked.stPoint2.y, u"Parallel Road");
    start.lAdminCode = 110105;
    ASSERT_EQ(JNY_SetStartBindRoad(&start, &picked), 0);
    EXPECT_EQ(g_pstJourney->astJourney[0].stCoord.x, picked.stPoint2.x);
    EXPECT_EQ(g_pstJourney->astJourney[0].lAdminCode, 110105);
    ASSERT_EQ(binding(0).nCandCount, 1);
    EXPECT_EQ(binding(0).pCands[0].stLink.unObjectID, 77u);
    EXPECT_EQ(binding(0).pCands[0].unPosition, 120u);
    EXPECT_EQ(binding(0).pCands[0].usSide, 1);
    EXPECT_EQ(binding(0).nOption, 3);
    // The picked road is kept in two places that must agree: as the single link of row 0 and, in
    // the middle form, in astBound[0].
    const tagGBINDROADINFO &bound = g_pstJourney->astBound[0];
    EXPECT_EQ(bound.stRoad.unObjectID, 77u);
    EXPECT_EQ(bound.lPosition, 120);
    EXPECT_EQ(bound.lSide, 1);
    EXPECT_EQ(db::text(bound.szName), u"Parallel Road");
    // The destination is untouched.
    EXPECT_EQ(binding(6).pCands, destLinks);
    EXPECT_EQ(db::text(g_pstJourney->astJourney[6].szName), u"Work");
    EXPECT_EQ(JNY_SetStartBindRoad(nullptr, &picked), 1);
}

TEST_F(JourneyPoints, BoundRoadFormsConvertFieldByField)
{
    tagVMBINDROADINFO in = db::road(55, 321, 1, u"", 17);
    in.lKind = 0;
    // A 70-unit name: 63 units are kept.
    for (int i = 0; i < GMAX_NAME; ++i) in.szName[i] = static_cast<GCHAR>(u'a' + i % 26);
    tagGBINDROADINFO mid;
    // A non-zero fill pattern, so that a field the conversion forgets shows up as garbage; the
    // zero checks on unRev, alZero1 and lZero4 depend on it.
    std::memset(&mid, 0xAB, sizeof(mid));
    JNY_VMRoadInfo2GBindRoadInfo(&in, &mid);
    EXPECT_EQ(mid.stRoad.unObjectID, 55u);
    EXPECT_EQ(mid.stRoad.u16AdareaID, 3);
    EXPECT_EQ(mid.stRoad.unRev, 0u);
    EXPECT_EQ(mid.lSide, 1);
    EXPECT_EQ(mid.lPosition, 321);
    EXPECT_EQ(mid.lKind, 0);
    EXPECT_EQ(mid.stPoint1.x, in.stPoint1.x);
    EXPECT_EQ(mid.stPoint2.y, in.stPoint2.y);
    EXPECT_EQ(mid.alPair[1], 8);
    EXPECT_EQ(mid.alZero1[0], 0);
    EXPECT_EQ(mid.lZero4, 0);
    EXPECT_EQ(db::text(mid.szName).size(), 63u);
    tagVMBINDROADINFO back;
    JNY_GBindRoadInfo2VMRoadInfo(&mid, &back);
    EXPECT_EQ(back.stLinkID.unObjectID, 55u);
    EXPECT_EQ(back.stLinkID.unMeshID, in.stLinkID.unMeshID);
    // In this form position and side sit in alValue[0] and alValue[1], where the middle form has
    // lPosition and lSide.
    EXPECT_EQ(back.alValue[0], 321);
    EXPECT_EQ(back.alValue[1], 1);
    EXPECT_EQ(back.stPoint2.x, in.stPoint2.x);
    EXPECT_EQ(back.alPair[0], 7);
    // The 17 m of the input are lost on the way back, so the distance does not survive a round
    // trip and must be written as 0 here.
    EXPECT_EQ(back.lDistance, 0);  // not a field of the middle form
}

}  // namespace
