// Guide-route preparation: the extended table and its blocks, statistics by
// class, maneuver links and marks, the final-maneuver rule, per-point
// distances and the length correction, the two-way start reshaping, the name
// arena, the speed model and the geometry helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "dbl_forward.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

namespace {

using namespace navi::guidetest;

class GuidePrep : public ::testing::Test {
protected:
    // gtest constructs a fresh fixture for each test, so this member is set up before the test
    // body and destroyed after it. The tests reach the shared guide data through it, as dataEx(),
    // param() and state().
    GuideGlobals globals;
};

// A straight road of n points step metres apart from p at course degrees.
RoadSpec straight(const tagGPOINT &p, int32_t n, double step, double course, uint8_t cls = rc::kClassMinor)
{
    RoadSpec r;
    r.points = line(p, n, step, course);
    r.cls = cls;
    return r;
}

// Roads one after another eastward, each from the end of the previous one.
RouteSpec chain(const std::vector<RoadSpec> &roads)
{
    RouteSpec spec;
    tagGPOINT at = kOrigin;
    // The road is copied on purpose: its points are filled in or moved below, and the caller's
    // list must stay as it was.
    for (RoadSpec r : roads) {
        if (r.points.empty()) r.points = line(at, 3, 20.0, 0.0);
        // The offset is taken before the loop because the first pass changes the front point
        // itself. A road built at kOrigin while the chain has reached 40 m east gets a negative
        // dx, and subtracting it moves the points east.
        const double dx = (r.points.front().x - at.x), dy = (r.points.front().y - at.y);
        for (tagGPOINT &p : r.points) {
            p.x -= static_cast<int32_t>(dx);
            p.y -= static_cast<int32_t>(dy);
        }
        // This uses the moved points, so the next road starts exactly on this end point, with no
        // gap.
        at = r.points.back();
        spec.roads.push_back(r);
    }
    return spec;
}

// The table must exist before this is called, because pstEx is dereferenced without a check.
// GuidePro_GuideRouteExInit builds it, and so does GuidePro_GetStatInfo.
tagGUIDEROADEX *entries(tagGUIDEROUTE *route) { return route->pstEx->pstRoads; }

int32_t turnCode(mc::Turn t) { return static_cast<int32_t>(mc::codeOf(t)); }

// The statistics word of a class, as the route statistics record lists them.
int32_t wordOfClass(uint8_t cls)
{
    // The first two classes are crossed: class 1 counts in word 3 and class 2 in word 2. Classes 3
    // and 4 share word 4, 5 and 6 share word 5, and any other class falls to word 6.
    static const std::map<uint8_t, int32_t> kWords = {{1, 3}, {2, 2}, {3, 4}, {4, 4}, {5, 5}, {6, 5}};
    auto it = kWords.find(cls);
    return it == kWords.end() ? 6 : it->second;
}

// ---- Extended table ------------------------------------------------------------------------

TEST_F(GuidePrep, ExtendedTableEntriesAndBlocks)
{
    struct Case {
        int32_t roads;
        int32_t blocks;
    };
    // A block covers 100 roads, rounded up: 100 roads still fit one block, road 101 opens a
    // second, and 250 roads give blocks of 100, 100 and 50.
    for (const Case c : {Case{1, 1}, Case{100, 1}, Case{101, 2}, Case{250, 3}}) {
        SCOPED_TRACE(c.roads);
        RoutePtr route = buildRoute(zigzagRoute(c.roads, 3));
        ASSERT_NE(route, nullptr);
        ASSERT_EQ(GuidePro_GuideRouteExInit(route.get()), GUIDE_OK);
        const tagGUIDEROUTEEX *ex = route->pstEx;
        ASSERT_NE(ex, nullptr);
        EXPECT_EQ(ex->nBlockCount, c.blocks);
        // Building the table reads no names; the arena pointer stays null until names are asked
        // for.
        EXPECT_EQ(ex->usMarks, 0);
        EXPECT_EQ(ex->pstNames, nullptr);
        // Entries follow the road chain; each block rectangle bounds its roads.
        const tagGUIDEROAD *road = route->stMem.pstRoads;
        // The expected rectangles are gathered from the road boxes here, independently of the
        // table, and compared after the walk.
        std::vector<tagGRECT> rects(static_cast<size_t>(c.blocks));
        // The index and the pstNext pointer advance together, so an entry out of chain order fails
        // at once.
        for (int32_t i = 0; i < c.roads; ++i, road = road->pstNext) {
            const tagGUIDEROADEX &e = ex->pstRoads[i];
            ASSERT_EQ(e.pstRoad, road);
            EXPECT_EQ(e.nIndex, i);
            // An index of -1 means none: a new entry has no name and no maneuver link yet.
            EXPECT_EQ(e.nNameIndex, -1);
            EXPECT_EQ(e.nNextManeuver, -1);
            if (i + 1 < c.roads) {
                // This is pointer arithmetic: the distances of neighbouring roads lie back to back
                // in one array, with one slot for each point. A road of 3 points puts the next
                // road's distances 3 slots on.
                EXPECT_EQ(ex->pstRoads[i + 1].pnPointDis - e.pnPointDis, road->usPointCount);
            }
            tagGRECT &r = rects[static_cast<size_t>(i / 100)];
            // The first road of a block, such as road 100 for block 1, seeds the rectangle.
            // Merging into the zero rectangle instead would stretch it to the coordinate origin.
            if (i % 100 == 0) {
                r = road->stBox;
            } else {
                // Top is the larger y, so the union takes the maximum for top and right and the
                // minimum for left and bottom.
                r = {std::min(r.left, road->stBox.left), std::max(r.top, road->stBox.top),
                     std::max(r.right, road->stBox.right), std::min(r.bottom, road->stBox.bottom)};
            }
        }
        for (int32_t b = 0; b < c.blocks; ++b) {
            EXPECT_EQ(ex->pstBlockRects[b].left, rects[b].left);
            EXPECT_EQ(ex->pstBlockRects[b].top, rects[b].top);
            EXPECT_EQ(ex->pstBlockRects[b].right, rects[b].right);
            EXPECT_EQ(ex->pstBlockRects[b].bottom, rects[b].bottom);
        }
        EXPECT_EQ(GuidePro_GuideRouteExInit(route.get()), GUIDE_FAIL);  // once
        // The refused second call leaves the table in place, so pointers into it stay valid.
        EXPECT_EQ(GuidePro_Ex(route.get()), ex);
    }
    EXPECT_EQ(GuidePro_GuideRouteExInit(nullptr), GUIDE_FAIL);
    EXPECT_EQ(GuidePro_Ex(nullptr), nullptr);
}

// ---- Statistics ------------------------------------------------------------------------------

TEST_F(GuidePrep, StatisticsBucketsByClass)
{
    // Classes 7, 9 and 11 exercise the fallback word, and class 1 comes twice so that its word
    // must be a sum and not the last road's length.
    const uint8_t classes[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 1};
    // These are bit sets: bit 2 counts a road in word 8 and bit 1 in word 9, so a 3 counts in
    // both. This list gives 3 roads for each word.
    const uint8_t attrs[] = {1, 2, 3, 0, 0, 1, 0, 2, 0, 0};
    std::vector<RoadSpec> roads;
    for (size_t i = 0; i < std::size(classes); ++i) {
        // Point count and step both vary so that the ten lengths differ, and a road put into the
        // wrong word shows up in the sums. Road 0 is nominally 2 x 17 = 34 m and road 9 is 2 x 26
        // = 52 m, so class 1 gets about 86 m.
        RoadSpec r = straight(kOrigin, 3 + static_cast<int32_t>(i % 3), 17.0 + static_cast<double>(i), 0.0, classes[i]);
        r.attr = attrs[i];
        roads.push_back(r);
    }
    RoutePtr route = buildRoute(chain(roads));
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);

    int32_t expect[GUIDE_STAT_WORDS] = {};
    int32_t start = 0;
    const tagGUIDEROAD *road = route->stMem.pstRoads;
    for (size_t i = 0; i < std::size(classes); ++i, road = road->pstNext) {
        // The start distance is the sum of the lengths before the road, so it is checked before
        // this road's own length is added.
        EXPECT_EQ(entries(route.get())[i].nStartDis, start);
        start += road->usLength;
        expect[1] += road->usLength;
        expect[wordOfClass(classes[i])] += road->usLength;
        if (attrs[i] & 2) ++expect[8];
        if (attrs[i] & 1) ++expect[9];
    }
    // The pointer reads the route's own record, so the check after the second call sees whatever
    // that call left there.
    const int32_t *stat = route->stGuideWork.anStat;
    for (int32_t w = 1; w <= 9; ++w) {
        // Nothing is summed for word 7 above, so there is no expected value to compare.
        if (w == 7) continue;
        EXPECT_EQ(stat[w], expect[w]) << "word " << w;
    }
    // Remaining values start as the totals (class 1 before class 2 there).
    EXPECT_EQ(stat[10], expect[1]);
    EXPECT_EQ(stat[12], expect[3]);
    EXPECT_EQ(stat[13], expect[2]);
    EXPECT_EQ(stat[14], expect[4]);
    EXPECT_EQ(stat[15], expect[5]);
    EXPECT_EQ(stat[16], expect[6]);
    EXPECT_EQ(stat[18], expect[8]);
    EXPECT_EQ(stat[19], expect[9]);
    EXPECT_GT(stat[20], 0);
    // The destination code on the last road; statistics run once.
    EXPECT_EQ(route->stMem.pstRoads[std::size(classes) - 1].nMarker, static_cast<int32_t>(mc::kCodeDestination));
    // A repeated call succeeds, unlike a repeated GuidePro_GuideRouteExInit, but must not add the
    // lengths a second time.
    ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);
    EXPECT_EQ(stat[1], expect[1]);
}

TEST_F(GuidePrep, StatisticsBucketsOnCityRoute)
{
    std::shared_ptr<tagGUIDEROUTE> route = cityCrossRoute();
    // The test needs map data that may not have been built, so its absence skips the test and does
    // not fail it.
    if (route == nullptr) GTEST_SKIP() << "no sample city in the build tree";
    ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);
    // The expected sums come from the route's own records, so the test holds whatever roads the
    // sample city yields.
    int32_t total = 0;
    std::map<int32_t, int32_t> byWord;
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        const tagGUIDEROAD &r = route->stMem.pstRoads[i];
        total += r.usLength;
        byWord[wordOfClass(r.ucClass)] += r.usLength;
    }
    const int32_t *stat = route->stGuideWork.anStat;
    EXPECT_EQ(stat[1], total);
    // Indexing the map adds a zero for a word without roads, which is the total expected for a
    // class that does not occur.
    for (int32_t w = 2; w <= 6; ++w) EXPECT_EQ(stat[w], byWord[w]) << "word " << w;
    // The five class words split the route: each road counts in exactly one of them, so together
    // they equal the total.
    EXPECT_EQ(stat[2] + stat[3] + stat[4] + stat[5] + stat[6], total);
    // The last start distance plus the last length must close on the total, which ties the running
    // distances to the statistics.
    EXPECT_EQ(route->pstEx->pstRoads[route->nRoadCount - 1].nStartDis + route->stMem.pstRoads[route->nRoadCount - 1].usLength,
              total);
}

TEST_F(GuidePrep, ManeuverLinksAndMarks)
{
    // Maneuvers: a left turn on road 2, way point 1 on road 4, a right turn
    // on road 6, the destination on road 8.
    std::vector<RoadSpec> roads(9);
    roads[2].code = turnCode(mc::Turn::Left);
    roads[4].code = static_cast<int32_t>(mc::kCodeWayPointFirst);
    roads[6].code = turnCode(mc::Turn::Right);
    RoutePtr route = buildRoute(chain(roads));
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);
    // Road 8 is in the list without a code in the specification, because GuidePro_GetStatInfo
    // writes the destination code on the last road.
    const std::vector<int32_t> maneuvers = {2, 4, 6, 8};
    EXPECT_EQ(route->pstEx->nManeuverCount, 4);
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // The previous link is strictly before the road, while the next link may be the road
        // itself. Road 4 has previous 2 and next 4; road 5 has previous 4 and next 6.
        int32_t prev = -1, next = -1;
        for (int32_t m : maneuvers) {
            if (m < i) prev = m;
            if (m >= i && next < 0) next = m;
        }
        const tagGUIDEROADEX &e = entries(route.get())[i];
        EXPECT_EQ(e.nPrevManeuver, prev);
        EXPECT_EQ(e.nNextManeuver, next);
        EXPECT_EQ(e.nNextOneOff, -1);
        // The action is derived from the marker as it stands after the statistics ran, including
        // the destination code written by them.
        EXPECT_EQ(e.usActionID, mc::actionOfCode(static_cast<uint32_t>(route->stMem.pstRoads[i].nMarker)));
    }
    // The loop compares with the marker in the record; this check ties road 2 to the left turn
    // that was asked for, so a changed marker cannot go unnoticed.
    EXPECT_EQ(entries(route.get())[2].usActionID, mc::actionOfCode(mc::codeOf(mc::Turn::Left)));
}

TEST_F(GuidePrep, CombinedTurnsAndSameRoadMarks)
{
    std::vector<RoadSpec> roads(10);
    // Road 1 combines with the turn one road ahead (turn then turn: mark 1).
    gb::Guide combine;
    combine.spare = 1;
    roads[1].code = turnCode(mc::Turn::Left);
    roads[1].guide = combine;
    roads[2].code = turnCode(mc::Turn::Right);
    // Road 3 combines with a road without a maneuver (mark 4).
    roads[3].code = turnCode(mc::Turn::Left);
    // The guide record is the same as on road 1. Only the following road differs: road 2 has a
    // turn and road 4 has none, and that decides between mark 1 and mark 4.
    roads[3].guide = combine;
    // Road 5 is a U-turn onto another road (field 5 = 7).
    roads[5].code = turnCode(mc::Turn::UTurnLeft);
    // Roads 6 and 7: the same road driven out and back.
    roads[7].key = roads[6].key = defaultKey(6);
    roads[7].direction = 1;
    // The turn-side bit selects code 305; the test without it below expects 306.
    roads[6].link = GUIDE_RD_LINK_TURNBACK | GUIDE_RD_LINK_TURN_SIDE;
    // Road 8 has a junction picture and leads onto a roundabout.
    gb::Guide picture;
    picture.second = gb::Record20{9, 10, {4, 0, 1, 7, 99}};
    roads[8].guide = picture;
    roads[9].kind = rc::kKindRoundabout;
    RoutePtr route = buildRoute(chain(roads));
    ASSERT_NE(route, nullptr);
    // The picture must be present before the statistics run; otherwise finding it null at the end
    // would prove nothing.
    ASSERT_NE(route->stMem.pstRoads[8].pstGuide, nullptr);
    ASSERT_NE(route->stMem.pstRoads[8].pstGuide->pstSecond, nullptr);
    ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);
    const tagGUIDEROADEX *e = entries(route.get());
    // The mark goes on the road after the combining one: road 1 combines, and road 2 carries the
    // mark.
    EXPECT_EQ(e[2].ucTurnMarks, GUIDE_TURN_MARK_1);
    EXPECT_EQ(e[4].ucTurnMarks, GUIDE_TURN_MARK_4);
    // The marks are or-ed together, so the result is zero only when none of the three roads has
    // any.
    EXPECT_EQ(e[1].ucTurnMarks | e[3].ucTurnMarks | e[5].ucTurnMarks, 0);
    // Only this bit is tested, since an entry may carry other entry marks as well.
    EXPECT_EQ(e[5].ucEntryMarks & GUIDE_ENTRY_KIND78, GUIDE_ENTRY_KIND78);
    EXPECT_EQ(e[2].ucEntryMarks & GUIDE_ENTRY_KIND78, 0);
    // The turn back: code 305 (turn-side bit), a maneuver the next road links to.
    EXPECT_EQ(route->stMem.pstRoads[6].nMarker, static_cast<int32_t>(mc::kCodeSameRoadTurnSide));
    EXPECT_EQ(e[6].usActionID, 305);
    EXPECT_EQ(e[6].ucEntryMarks & GUIDE_ENTRY_SAME_ROAD_TURN, GUIDE_ENTRY_SAME_ROAD_TURN);
    // Road 6 was given no code in the specification, yet it counts as a maneuver once the turn
    // back has been found.
    EXPECT_EQ(e[7].nPrevManeuver, 6);
    EXPECT_EQ(e[0].nNextManeuver, 1);
    // No junction picture before a roundabout.
    EXPECT_EQ(route->stMem.pstRoads[8].pstGuide->pstSecond, nullptr);
}

TEST_F(GuidePrep, SameRoadTurnWithoutSideBitIs306)
{
    std::vector<RoadSpec> roads(4);
    // Same key and opposite direction, with no link bits set here: the turn is found from the keys
    // alone, and the plain code is used.
    roads[2].key = roads[1].key = defaultKey(1);
    roads[2].direction = 1;
    RoutePtr route = buildRoute(chain(roads));
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);
    EXPECT_EQ(route->stMem.pstRoads[1].nMarker, static_cast<int32_t>(mc::kCodeSameRoadTurn));
    EXPECT_EQ(entries(route.get())[1].usActionID, 306);
}

TEST_F(GuidePrep, FinalManeuverBeforeZeroLengthDestination)
{
    struct Case {
        int32_t at;          // road of the maneuver (6 roads, last of length 0)
        bool crossInner;     // roads between it and the last road are cross-inner
        bool removed;
    };
    // A maneuver goes when no ordinary road lies between it and the zero-length last road. At road
    // 4 nothing lies between; at road 3 the ordinary road 4 keeps it; at road 2 it goes only if
    // roads 3 and 4 are both cross-inner.
    for (const Case c : {Case{4, false, true}, Case{3, false, false}, Case{2, false, false}, Case{2, true, true},
                         Case{1, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "at " << c.at << " cross-inner " << c.crossInner);
        std::vector<RoadSpec> roads(6);
        roads[static_cast<size_t>(c.at)].code = turnCode(mc::Turn::Left);
        // For a maneuver on road 4 this loop does not run, so that case has no roads between.
        for (int32_t k = c.at + 1; k <= 4; ++k) {
            if (c.crossInner) roads[static_cast<size_t>(k)].link |= GUIDE_RD_LINK_CROSS_INNER;
        }
        // The explicit length overrides the one the points would give; the road still has its
        // shape but counts as 0 m.
        roads[5].length = 0;
        RoutePtr route = buildRoute(chain(roads));
        ASSERT_NE(route, nullptr);
        ASSERT_EQ(route->stMem.pstRoads[5].usLength, 0);
        ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);
        const tagGUIDEROADEX *e = entries(route.get());
        EXPECT_EQ(route->stMem.pstRoads[c.at].nMarker == 0, c.removed);
        EXPECT_EQ(e[c.at].usActionID == 0, c.removed);
        // Once the maneuver is removed the links must skip it: road 0 then leads straight to the
        // destination on road 5, which has no previous maneuver, and the count falls from 2 to 1.
        EXPECT_EQ(e[0].nNextManeuver, c.removed ? 5 : c.at);
        EXPECT_EQ(e[5].nPrevManeuver, c.removed ? -1 : c.at);
        EXPECT_EQ(route->pstEx->nManeuverCount, c.removed ? 1 : 2);
    }
}

// ---- Point distances -------------------------------------------------------------------------

TEST_F(GuidePrep, PointDistancesInDecimetres)
{
    // A road of two points has no inner point, so its distances are just 0 and the stored length;
    // the second road has three inner points to add up.
    std::vector<RoadSpec> roads = {straight(kOrigin, 2, 35.0, 0.0), straight(kOrigin, 5, 30.0, 45.0)};
    RoutePtr route = buildRoute(chain(roads));
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(GuidePro_GuideRouteExInit(route.get()), GUIDE_OK);
    tagGUIDEROADEX *e = entries(route.get());
    ASSERT_EQ(GuidePro_GetRoadNodeDis(&e[0]), GUIDE_OK);
    EXPECT_EQ(e[0].pnPointDis[0], 0);
    EXPECT_EQ(e[0].pnPointDis[1], e[0].pstRoad->usLength * 10);

    ASSERT_EQ(GuidePro_GetRoadNodeDis(&e[1]), GUIDE_OK);
    const tagGUIDEROAD *r = e[1].pstRoad;
    int32_t sum = 0;
    // The loop stops before the last point, because that one takes the stored length and not the
    // measured sum. With 5 points it checks k = 1 to 3.
    for (int32_t k = 1; k < r->usPointCount - 1; ++k) {
        // The rounded segment distances are added as integers, in the way the expected values are
        // formed; measuring from the first point directly could round differently.
        sum += Math_CalcDistanceDM(r->pstPoints[k - 1].x, r->pstPoints[k - 1].y, r->pstPoints[k].x, r->pstPoints[k].y);
        EXPECT_EQ(e[1].pnPointDis[k], sum);
        EXPECT_NEAR(e[1].pnPointDis[k], 300.0 * k, 3.0 * k);  // 30 m steps
    }
    // The stored length is in metres and the distances are in decimetres, hence the factor 10.
    EXPECT_EQ(e[1].pnPointDis[r->usPointCount - 1], r->usLength * 10);
}

TEST_F(GuidePrep, MeasuredLengthRaisesRoadAndGuidedTotals)
{
    for (const bool guided : {true, false}) {
        SCOPED_TRACE(guided);
        RoadSpec longRoad = straight(kOrigin, 4, 30.0, 0.0, rc::kClassMotorway);
        // This is the distance to the last point but one, in decimetres: two steps of 30 m, about
        // 600.
        int32_t upToLast = 0;
        for (int32_t k = 1; k <= 2; ++k) {
            upToLast += Math_CalcDistanceDM(longRoad.points[k - 1].x, longRoad.points[k - 1].y, longRoad.points[k].x,
                                            longRoad.points[k].y);
        }
        // The stored length is set 7 m short of the last inner point. With 600 dm that is 60 - 7 =
        // 53 m, which would put the road's end before that point, so the length has to rise to 60
        // m.
        longRoad.length = static_cast<uint16_t>(upToLast / 10 - 7);
        RoutePtr route = buildRoute(chain({straight(kOrigin, 3, 20.0, 0.0), longRoad, straight(kOrigin, 3, 20.0, 0.0)}));
        ASSERT_NE(route, nullptr);
        // The route totals are corrected only when this route is the one being guided; in the
        // other pass just the road itself changes.
        globals.dataEx().pstRoute = guided ? route.get() : nullptr;
        ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);
        // Both totals are saved before the distances are computed, since that call is what changes
        // them.
        const int32_t total = route->stGuideWork.anStat[GUIDE_STAT_TOTAL];
        const int32_t class1 = route->stGuideWork.anStat[GUIDE_STAT_CLASS1];
        tagGUIDEROADEX &e = entries(route.get())[1];
        ASSERT_EQ(GuidePro_GetRoadNodeDis(&e), GUIDE_OK);
        EXPECT_EQ(e.pstRoad->usLength, *longRoad.length + 7);
        EXPECT_EQ(e.pnPointDis[3], (*longRoad.length + 7) * 10);
        EXPECT_EQ(route->stGuideWork.anStat[GUIDE_STAT_TOTAL], total + (guided ? 7 : 0));
        EXPECT_EQ(route->stGuideWork.anStat[GUIDE_STAT_CLASS1], class1 + (guided ? 7 : 0));
        // Once.
        ASSERT_EQ(GuidePro_GetRoadNodeDis(&e), GUIDE_OK);
        // The first call has already raised the length, so a second one finds nothing to correct
        // and must not add 7 m again.
        EXPECT_EQ(route->stGuideWork.anStat[GUIDE_STAT_TOTAL], total + (guided ? 7 : 0));
        // The global pointer is cleared before the route goes out of scope, so it does not outlive
        // the route.
        globals.dataEx().pstRoute = nullptr;
    }
}

// ---- Two-way start ---------------------------------------------------------------------------

TEST_F(GuidePrep, TwoWayStartClipThresholds)
{
    struct Case {
        uint16_t out;        // stored length of the first road and of the road back
        bool clipped;
        bool turnSide;
    };
    // The first road keeps 18 m, so 18 m leaves nothing to cut and 19 m is the shortest road that
    // is clipped.
    for (const Case c : {Case{18, false, false}, Case{19, true, false}, Case{30, true, true}}) {
        SCOPED_TRACE(c.out);
        RouteSpec spec = twoWayStart(40);
        spec.roads[0].length = c.out;
        spec.roads[1].length = c.out;
        if (c.turnSide) spec.roads[0].link |= GUIDE_RD_LINK_TURN_SIDE;
        RoutePtr route = buildRoute(spec);
        ASSERT_NE(route, nullptr);
        // The start point is copied before the reshaping, which may rewrite the road's points.
        const tagGPOINT start = route->stMem.pstRoads[0].pstPoints[0];
        int32_t roads = 0, keep = 0;
        // The decision is asked for on its own first: it reports how many roads lie between the
        // outward road and its way back, and the length of that way back.
        EXPECT_EQ(GuidePro_isNeedClipRoad(route.get(), &roads, &keep), c.clipped ? 1 : 0);
        ASSERT_EQ(GuidePro_HandleBidirectionalRoad(route.get()), GUIDE_OK);
        const tagGUIDEROAD *r0 = &route->stMem.pstRoads[0];
        const tagGUIDEROAD *r1 = &route->stMem.pstRoads[1];
        // No road is removed here, clipped or not, because the way back follows the first road
        // directly.
        EXPECT_EQ(route->nRoadCount, 4);
        if (!c.clipped) {
            EXPECT_EQ(r0->nMarker, 0);
            EXPECT_EQ(r0->usLength, c.out);
            continue;
        }
        EXPECT_EQ(roads, 0);
        EXPECT_EQ(keep, c.out);
        // Road 0 keeps 18 m and turns back on itself; road 1 starts there.
        EXPECT_EQ(r0->usLength, 18);
        EXPECT_EQ(r0->nMarker,
                  static_cast<int32_t>(c.turnSide ? mc::kCodeSameRoadTurnSide : mc::kCodeSameRoadTurn));
        const tagGPOINT cut = r0->pstPoints[r0->usPointCount - 1];
        // The cut must lie 18 m from the start along the line, which is 180 dm; the tolerance
        // allows for coordinate rounding.
        EXPECT_NEAR(Math_CalcDistanceDM(start.x, start.y, cut.x, cut.y), 180, 3);
        EXPECT_EQ(r1->pstPoints[0].x, cut.x);
        EXPECT_EQ(r1->pstPoints[0].y, cut.y);
        EXPECT_EQ(r1->usLength, 18);
        // The box must still enclose the new end point after the points have changed.
        EXPECT_LE(r0->stBox.left, cut.x);
        EXPECT_GE(r0->stBox.right, cut.x);
    }
}

TEST_F(GuidePrep, TwoWayStartRemovesTheStretchBetween)
{
    // Out 60 m on A, 40 m on B, back 40 m on B and 60 m on A, then north.
    RoadSpec a = straight(kOrigin, 13, 5.0, 0.0);
    a.key = defaultKey(0);
    RoadSpec b = straight(a.points.back(), 9, 5.0, 0.0);
    b.key = defaultKey(1);
    RoadSpec bBack = straight(b.points.back(), 9, 5.0, 180.0);
    bBack.key = b.key;
    // The shared key and the reversed direction mark this as road B driven back; road A is paired
    // in the same way below.
    bBack.direction = 1;
    RoadSpec aBack = straight(bBack.points.back(), 13, 5.0, 180.0);
    aBack.key = a.key;
    aBack.direction = 1;
    RoadSpec north = straight(aBack.points.back(), 5, 10.0, 90.0);
    north.code = turnCode(mc::Turn::Right);
    RoadSpec last = straight(north.points.back(), 5, 10.0, 0.0);
    RouteSpec spec;
    spec.roads = {a, b, bBack, aBack, north, last};
    RoutePtr route = buildRoute(spec);
    ASSERT_NE(route, nullptr);
    // Index 1 holds the last road's index, so it must fall by the number of removed roads, from 5
    // to 3.
    ASSERT_EQ(route->anRoadIndex[1], 5);
    const int32_t lenA = route->stMem.pstRoads[0].usLength;
    int32_t roads = 0, keep = 0;
    ASSERT_EQ(GuidePro_isNeedClipRoad(route.get(), &roads, &keep), 1);
    // The two roads between A and its way back, B out and B back, are the ones to remove.
    EXPECT_EQ(roads, 2);
    EXPECT_EQ(keep, route->stMem.pstRoads[3].usLength);
    ASSERT_EQ(GuidePro_HandleBidirectionalRoad(route.get()), GUIDE_OK);
    EXPECT_EQ(route->nRoadCount, 4);
    EXPECT_EQ(route->anRoadIndex[1], 3);
    const tagGUIDEROAD *r = route->stMem.pstRoads;
    // The outward road loses the way back's length and keeps 18 m of it. With both about 60 m
    // long, 60 - 60 + 18 leaves 18 m.
    EXPECT_EQ(r[0].usLength, lenA - keep + 18);
    EXPECT_EQ(r[0].nMarker, static_cast<int32_t>(mc::kCodeSameRoadTurn));
    EXPECT_EQ(r[1].stKey.unObjectID, a.key->unObjectID);
    EXPECT_EQ(r[1].ucDirection, 1);
    EXPECT_EQ(r[1].usLength, 18);
    // The right turn was on road 4 and moves to index 2 with its record, so codes must travel with
    // their roads.
    EXPECT_EQ(r[2].nMarker, turnCode(mc::Turn::Right));
    // The chain is rebuilt over the remaining records.
    for (int32_t i = 0; i < 4; ++i) {
        // The neighbour pointers must point at adjacent records after the removal and be null at
        // both ends; a stale one would lead into the removed stretch.
        EXPECT_EQ(r[i].pstPrev, i > 0 ? &r[i - 1] : nullptr);
        EXPECT_EQ(r[i].pstNext, i < 3 ? &r[i + 1] : nullptr);
    }
    // The table built afterwards covers the four roads.
    ASSERT_EQ(GuidePro_GetStatInfo(route.get()), GUIDE_OK);
    // The table stores a pointer for each road, so it is built only after the reshaping has
    // settled the records.
    EXPECT_EQ(route->pstEx->pstRoads[3].pstRoad, &r[3]);
}

TEST_F(GuidePrep, TwoWayStartNotAfterAManeuver)
{
    RouteSpec spec = twoWayStart(40);
    // An ordinary maneuver on the first road ends the search for the way back, so nothing is
    // clipped.
    spec.roads[0].code = turnCode(mc::Turn::Left);
    RoutePtr route = buildRoute(spec);
    ASSERT_NE(route, nullptr);
    // Both output pointers may be null when only the decision is wanted.
    EXPECT_EQ(GuidePro_isNeedClipRoad(route.get(), nullptr, nullptr), 0);
    // A U-turn code does not stop the walk.
    spec.roads[0].code = turnCode(mc::Turn::UTurnRight);
    route = buildRoute(spec);
    EXPECT_EQ(GuidePro_isNeedClipRoad(route.get(), nullptr, nullptr), 1);
    // Without the turn-back bit nothing is done.
    spec.roads[0].link = 0;
    route = buildRoute(spec);
    EXPECT_EQ(GuidePro_isNeedClipRoad(route.get(), nullptr, nullptr), 0);
    EXPECT_EQ(GuidePro_HandleBidirectionalRoad(nullptr), GUIDE_FAIL);
}

// ---- Name arena ------------------------------------------------------------------------------

tagGVAEOBJECTID nameKey(uint32_t k) { return {GUIDE_ROAD_LAYER, 0, 1, 7, k}; }

TEST_F(GuidePrep, ArenaBlocksAndPackedIndexes)
{
    RoutePtr route = buildRoute(zigzagRoute(2, 3));
    ASSERT_NE(route, nullptr);
    tagGUIDENAMEARENA *a = GuidePro_NameArenaCreate(route.get(), GUIDE_NAME_TEXT_BLOCK);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sLastEntry, -1);
    EXPECT_EQ(GuidePro_NameArenaCreate(route.get(), GUIDE_NAME_TEXT_BLOCK), a);  // one a route
    std::vector<std::u16string> texts;
    // A block holds 1000 names, so 1001 of them fill block 0 and put one into block 1. The packed
    // index is block x 1000 + entry, so that last name gets 1 x 1000 + 0 = 1000.
    for (uint32_t k = 0; k < 1001; ++k) {
        texts.push_back(u16(("Name " + std::to_string(k)).c_str()));
        const tagGVAEOBJECTID id = nameKey(k);
        ASSERT_EQ(GuidePro_NameArenaAppend(a, &id, reinterpret_cast<const GCHAR *>(texts.back().c_str())),
                  static_cast<int32_t>(k));
    }
    EXPECT_EQ(a->cLastBlock, 1);
    EXPECT_EQ(a->sLastEntry, 0);
    // These are the first and last entries of block 0 and the first of block 1, where a mistake in
    // the packing would show.
    for (const uint32_t k : {0u, 999u, 1000u}) {
        const tagGVAEOBJECTID id = nameKey(k);
        EXPECT_EQ(GuidePro_isReadRoadName(a, &id), static_cast<int32_t>(k));
        EXPECT_EQ(u16(guidedata_GetRoadNamePt(route.get(), static_cast<int32_t>(k))), texts[k]);
    }
    const tagGVAEOBJECTID other = nameKey(5000);
    EXPECT_EQ(GuidePro_isReadRoadName(a, &other), -1);
    // Only the layer differs from a stored id, so the arena compares the layer too, unlike
    // GuidePro_IsSameRoadID.
    tagGVAEOBJECTID otherLayer = nameKey(3);
    otherLayer.u8LayerID = 0;
    EXPECT_EQ(GuidePro_isReadRoadName(a, &otherLayer), -1);
    // Besides negative values these are the first unused entry of block 1 (1001), its last slot
    // (1999), and indexes in blocks that do not exist (2000 and up).
    for (const int32_t bad : {-5, -1, 1001, 1999, 2000, 100000}) {
        EXPECT_EQ(guidedata_GetRoadNamePt(route.get(), bad), nullptr) << bad;
    }
    // Texts are cut at 64 units.
    std::u16string longText(100, u'x');
    const tagGVAEOBJECTID longId = nameKey(7000);
    const int32_t at = GuidePro_NameArenaAppend(a, &longId, reinterpret_cast<const GCHAR *>(longText.c_str()));
    ASSERT_EQ(at, 1001);
    EXPECT_EQ(u16(guidedata_GetRoadNamePt(route.get(), at)).size(), 64u);
    // An id appended again (a name restore may) is found at its newest entry.
    const tagGVAEOBJECTID again = nameKey(3);
    const std::u16string renamed = u16("Renamed");
    ASSERT_EQ(GuidePro_NameArenaAppend(a, &again, reinterpret_cast<const GCHAR *>(renamed.c_str())), 1002);
    EXPECT_EQ(GuidePro_isReadRoadName(a, &again), 1002);
    // Emptied, then filled again.
    EXPECT_EQ(GuidePro_SetMemoryZero(a), GUIDE_OK);
    EXPECT_EQ(guidedata_GetRoadNamePt(route.get(), 0), nullptr);
    EXPECT_EQ(GuidePro_isReadRoadName(a, &longId), -1);
    EXPECT_EQ(GuidePro_isReadRoadName(a, &again), -1);
    ASSERT_EQ(GuidePro_NameArenaAppend(a, &longId, reinterpret_cast<const GCHAR *>(renamed.c_str())), 0);
    EXPECT_EQ(GuidePro_isReadRoadName(a, &longId), 0);
    EXPECT_EQ(u16(guidedata_GetRoadNamePt(route.get(), 0)), renamed);
}

TEST_F(GuidePrep, PoolRefusesItsHundredthBlock)
{
    RoutePtr route = buildRoute(zigzagRoute(2, 3));
    ASSERT_NE(route, nullptr);
    tagGUIDEPOOL pool{};
    // The last argument is 1 for setting up a fresh pool and 0 for asking for room in one already
    // set up.
    ASSERT_EQ(GuidePro_GetRouteMemory(route.get(), &pool, 64, 1), GUIDE_OK);
    EXPECT_EQ(pool.nBlockSize, 64);
    int32_t taken = 0;
    // Each pass asks for 64 bytes and then takes them, which fills a block, so the next request
    // needs a new one.
    while (GuidePro_GetRouteMemory(route.get(), &pool, 64, 0) == GUIDE_OK) {
        ASSERT_NE(mem_SeqAllocator_Malloc(&pool.stAlloc, 64), nullptr);
        // This limit ends the loop if the pool should never refuse.
        ASSERT_LT(++taken, 200);
    }
    EXPECT_EQ(taken, 99);
    EXPECT_EQ(pool.nBlocks, 99);
    // Bad sizes and pools.
    EXPECT_EQ(GuidePro_GetRouteMemory(route.get(), &pool, 0, 0), GUIDE_FAIL);
    EXPECT_EQ(GuidePro_GetRouteMemory(route.get(), nullptr, 64, 0), GUIDE_FAIL);
    EXPECT_EQ(GuidePro_GetRouteMemory(nullptr, &pool, 64, 0), GUIDE_FAIL);
    // A request larger than the block gets a block of its own size.
    tagGUIDEPOOL grow{};
    ASSERT_EQ(GuidePro_GetRouteMemory(route.get(), &grow, 64, 1), GUIDE_OK);
    // The first block is used up so that the 1000-byte request cannot be met from it.
    ASSERT_NE(mem_SeqAllocator_Malloc(&grow.stAlloc, 64), nullptr);
    ASSERT_EQ(GuidePro_GetRouteMemory(route.get(), &grow, 1000, 0), GUIDE_OK);
    EXPECT_NE(mem_SeqAllocator_Malloc(&grow.stAlloc, 1000), nullptr);
}

TEST_F(GuidePrep, NamesEqualTheMapsOnCityRoute)
{
    std::shared_ptr<tagGUIDEROUTE> route = cityCrossRoute();
    if (route == nullptr) GTEST_SKIP() << "no sample city in the build tree";
    ASSERT_EQ(GuidePro_GetRouteRoadNameEX(route.get()), 0);
    ASSERT_NE(route->pstEx->pstNames, nullptr);
    EXPECT_NE(route->pstEx->usMarks & GUIDE_EX_MARK_NAMES_READ, 0);
    // The test asks the map for the names through its own handle, so the expected texts do not
    // depend on the arena.
    void *handle = dbl_m2dl_CreateAssociationID();
    ASSERT_NE(handle, nullptr);
    int32_t named = 0;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, int32_t>, int32_t> indexOfName;
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        const tagGUIDEROADEX &e = route->pstEx->pstRoads[i];
        const tagGUIDEROAD &r = *e.pstRoad;
        GCHAR expect[GUIDE_NAME_UNITS + 1] = {};
        // A name word of 0 means the road has no name. A failed lookup is treated alike: the
        // expected text stays empty and the index must be -1.
        if (r.nNameWord != 0) {
            tagGVAEOBJECTID id = r.stKey;
            id.u8LayerID = GUIDE_ROAD_LAYER;
            // The name is looked up by the road's key with the object id replaced by the name
            // word, in the road layer.
            id.unObjectID = static_cast<uint32_t>(r.nNameWord);
            if (dbl_m2dl_GetName(handle, &id, GUIDE_NAME_UNITS + 1, expect) != 0) expect[0] = 0;
        }
        SCOPED_TRACE(i);
        if (expect[0] == 0) {
            EXPECT_EQ(e.nNameIndex, -1);
            continue;
        }
        ++named;
        EXPECT_EQ(u16(guidedata_GetRoadNamePt(route.get(), e.nNameIndex)), u16(expect));
        // One text per distinct name id: roads with the same id share it.
        const std::tuple<uint32_t, uint32_t, uint32_t, int32_t> key{r.stKey.u8Rev, r.stKey.u16AdareaID,
                                                                     r.stKey.unMeshID, r.nNameWord};
        // emplace keeps the first index when the key is already there, so later roads with the
        // same name id are compared with the first one.
        auto [it, fresh] = indexOfName.emplace(key, e.nNameIndex);
        if (!fresh) {
            EXPECT_EQ(e.nNameIndex, it->second);
        }
    }
    // Without at least one named road the loop would pass without having compared a text.
    EXPECT_GT(named, 0);
    dbl_m2dl_ReleaseAssociationID(handle);
    // Reading again changes nothing.
    tagGUIDENAMEARENA *arena = route->pstEx->pstNames;
    const int16_t last = arena->sLastEntry;
    ASSERT_EQ(GuidePro_GetRouteRoadNameEX(route.get()), 0);
    EXPECT_EQ(arena->sLastEntry, last);
    // A language change re-reads the texts into the same entries, unless the
    // names came from a name package.
    const int32_t probe = route->pstEx->pstRoads[0].nNameIndex >= 0 ? route->pstEx->pstRoads[0].nNameIndex : 0;
    const std::u16string before = u16(guidedata_GetRoadNamePt(route.get(), probe));
    // The flag stands for names from a package: with it set, the call still succeeds but leaves
    // the texts and the arena's language alone.
    arena->nFixed = 1;
    // Adding one gives a different language even at 255, where the cast wraps to 0.
    globals.param().ucLanguage = static_cast<uint8_t>(arena->ucLanguage + 1);
    ASSERT_EQ(GuidePro_GetRouteRoadNameEX(route.get()), 0);
    EXPECT_NE(arena->ucLanguage, globals.param().ucLanguage);
    arena->nFixed = 0;
    ASSERT_EQ(GuidePro_GetRouteRoadNameEX(route.get()), 0);
    EXPECT_EQ(arena->ucLanguage, globals.param().ucLanguage);
    // An unchanged last entry shows that the texts were replaced in place, so name indexes held by
    // the roads stay valid.
    EXPECT_EQ(arena->sLastEntry, last);
    EXPECT_EQ(u16(guidedata_GetRoadNamePt(route.get(), probe)), before);
}

// ---- Speed model, sound tables, helpers ----------------------------------------------------

TEST_F(GuidePrep, SpeedModelDefaultsAndReset)
{
    GuidePro_InitSpeed();
    // This is a reference to the live state and not a copy, so the later checks see both the
    // test's own writes and the reset.
    const tagVMGUIDESTATE &s = globals.state();
    struct Row {
        int32_t entry, avg, min, max;
        float weight;
        int32_t t3, t4, t5;
    };
    // The rows sample entries 0, 3, 9 and 12 with set values, and 13 and 19, which stay zero
    // throughout.
    for (const Row r : {Row{0, 90, 60, 110, 3.0f, 40, 25, 20}, Row{3, 40, 20, 55, 3.0f, 20, 14, 12},
                        Row{9, 25, 10, 35, 0.5f, 10, 8, 3}, Row{12, 20, 5, 25, 0.0f, 0, 0, 0},
                        Row{13, 0, 0, 0, 0.0f, 0, 0, 0}, Row{19, 0, 0, 0, 0.0f, 0, 0, 0}}) {
        SCOPED_TRACE(r.entry);
        const tagVMSPEEDENTRY &e = s.astSpeed[r.entry];
        EXPECT_EQ(e.nAvg, r.avg);
        EXPECT_EQ(e.nMin, r.min);
        EXPECT_EQ(e.nMax, r.max);
        EXPECT_FLOAT_EQ(e.fWeight, r.weight);
        EXPECT_EQ(e.anTraffic[0], r.t3);
        EXPECT_EQ(e.anTraffic[1], r.t4);
        EXPECT_EQ(e.anTraffic[2], r.t5);
        // The history starts filled with the average, so an average over the samples is right
        // before any real speed arrives.
        for (int32_t k = 0; k < GUIDE_SPEED_SAMPLES; ++k) EXPECT_EQ(s.aucHistory[r.entry][k], r.avg);
    }
    tagVMGUIDESTATE &w = globals.state();
    // The fields the reset must restore are spoiled along with one it must leave alone, the
    // minimum.
    w.astSpeed[0].nAvg = 77;
    w.astSpeed[0].nMin = 33;
    w.aucHistory[0][4] = 12;
    w.aucHistoryNext[0] = 5;
    GuidePro_ReSetInitSpeed();
    EXPECT_EQ(s.astSpeed[0].nAvg, 90);
    EXPECT_EQ(s.aucHistory[0][4], 90);
    // The next write position returns to the start together with the history.
    EXPECT_EQ(s.aucHistoryNext[0], 0);
    EXPECT_EQ(s.astSpeed[0].nMin, 33);  // only averages and history
}

TEST_F(GuidePrep, SoundTypeTables)
{
    // The three sets narrow step by step: leaving out the start drops 13, and leaving out the end
    // as well drops 6 and 7. The one-off types share no member with them.
    const std::set<int32_t> sound = {2, 4, 5, 6, 7, 8, 13};
    const std::set<int32_t> noStart = {2, 4, 5, 6, 7, 8};
    const std::set<int32_t> noStartEnd = {2, 4, 5, 8};
    const std::set<int32_t> oneOff = {1, 9, 10, 11, 12};
    // The range runs past both ends of the tables; -1, 0, 3, 14 and 15 belong to none of the sets.
    for (int32_t t = -1; t <= 15; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(IsSoundRoad(t), sound.count(t) ? 1 : 0);
        EXPECT_EQ(IsSoundRoadExcludeStart(t), noStart.count(t) ? 1 : 0);
        EXPECT_EQ(IsSoundRoadExcludeStartEnd(t), noStartEnd.count(t) ? 1 : 0);
        EXPECT_EQ(IsOneOffSound(t), oneOff.count(t) ? 1 : 0);
    }
}

TEST_F(GuidePrep, PointAtDistanceAlongRoad)
{
    RoutePtr route = buildRoute(chain({straight(kOrigin, 5, 25.0, 30.0)}));
    ASSERT_NE(route, nullptr);
    const tagGUIDEROAD *r = route->stMem.pstRoads;
    struct Case {
        int32_t metres, index;
    };
    // The index is that of the point ending the segment the distance falls in. With points 25 m
    // apart, 24 m gives 1 and 26 m gives 2; 0 m gives 0, and 500 m stops at the last point, 4.
    for (const Case c : {Case{0, 0}, Case{10, 1}, Case{24, 1}, Case{26, 2}, Case{30, 2}, Case{99, 4}, Case{500, 4}}) {
        SCOPED_TRACE(c.metres);
        tagGPOINT p{};
        int32_t index = -1;
        ASSERT_EQ(GuidePro_ClipRoad(&p, r, c.metres, &index), GUIDE_OK);
        EXPECT_EQ(index, c.index);
        // The road is 100 m long, so a longer distance is held at its end: 500 m is expected at
        // 1000 dm.
        const double expect = std::min(c.metres, 100) * 10.0;
        EXPECT_NEAR(Math_CalcDistanceDM(r->pstPoints[0].x, r->pstPoints[0].y, p.x, p.y), expect, 4.0);
        // On the line.
        if (c.metres > 0) {
            EXPECT_NEAR(courseOf(r->pstPoints[0], p), 30.0, 0.5);
        }
    }
    tagGPOINT p{};
    EXPECT_EQ(GuidePro_ClipRoad(&p, nullptr, 10, nullptr), GUIDE_FAIL);
    EXPECT_EQ(GuidePro_ClipRoad(nullptr, r, 10, nullptr), GUIDE_FAIL);
}

TEST_F(GuidePrep, SquareAroundPointAndRoadIds)
{
    for (const int32_t size : {20, 200, 1000}) {
        SCOPED_TRACE(size);
        tagGRECT rect{};
        ASSERT_EQ(GuidePro_GetRectByDist(size, kOrigin.x, kOrigin.y, 0, &rect), GUIDE_OK);
        EXPECT_LT(rect.left, kOrigin.x);
        EXPECT_GT(rect.right, kOrigin.x);
        // The square is centred exactly in coordinate units; the metre checks below need a
        // tolerance for the conversion.
        EXPECT_EQ(rect.right - kOrigin.x, kOrigin.x - rect.left);
        EXPECT_EQ(rect.top - kOrigin.y, kOrigin.y - rect.bottom);
        // The size is the full side, so each edge lies half of it away: 200 gives 100 m, within 1
        // m plus 0.5 percent of the size, here 2 m.
        EXPECT_NEAR(metresBetween(kOrigin, {rect.right, kOrigin.y, 0}), size / 2.0, 1.0 + size * 0.005);
        EXPECT_NEAR(metresBetween(kOrigin, {kOrigin.x, rect.top, 0}), size / 2.0, 1.0 + size * 0.005);
    }
    EXPECT_EQ(GuidePro_GetRectByDist(10, 0, 0, 0, nullptr), GUIDE_FAIL);

    const tagGVAEOBJECTID a{0, 0, 1, 7, 99};
    struct Case {
        tagGVAEOBJECTID b;
        int32_t same;
    };
    // A difference in either of the first two fields still counts as the same road; a difference
    // in any of the last three does not.
    for (const Case c : {Case{{4, 0, 1, 7, 99}, 1}, Case{{0, 1, 1, 7, 99}, 1}, Case{{0, 0, 2, 7, 99}, 0},
                         Case{{0, 0, 1, 8, 99}, 0}, Case{{0, 0, 1, 7, 98}, 0}}) {
        EXPECT_EQ(GuidePro_IsSameRoadID(&a, &c.b), c.same);
    }
    // A null id on either side compares as different, so callers get 0 and no error code.
    EXPECT_EQ(GuidePro_IsSameRoadID(&a, nullptr), 0);
    EXPECT_EQ(GuidePro_IsSameRoadID(nullptr, &a), 0);
}

}  // namespace
