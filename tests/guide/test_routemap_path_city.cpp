// The route's display objects of a cross-city route of the sample city at
// the scale values 15, 200, 5,000 and 100,000, the view following the car
// along the route: every record in the view, every road with a shape point
// well inside the view's map rectangle drawn, the split at the car, no
// maneuver marks from 500 on, no frame mark left behind.
#include <set>

#include "tests/guide/routemap_path_fixture.h"

namespace {

using namespace routemap_test;

class RoutemapPathCity : public PathScene {};

bool pointIn(const tagGPOINT &p, const tagGRECT &r)
{
    return p.x > r.left && p.x < r.right && p.y < r.top && p.y > r.bottom;
}

TEST_F(RoutemapPathCity, CrossRouteAtFourScales)
{
    std::shared_ptr<tagGUIDEROUTE> route = gt::cityCrossRoute();
    if (route == nullptr) GTEST_SKIP() << "no sample city";
    tagGUIDEROUTE *r = route.get();
    ASSERT_NE(GuidePro_Ex(r), nullptr);
    GuidePro_GetStatInfo(r);
    std::vector<uint8_t> display(static_cast<size_t>(r->nRoadCount));
    for (int32_t i = 0; i < r->nRoadCount; ++i) {
        display[i] = r->pstEx->pstRoads[i].pstRoad->ucBackValue;
        r->pstEx->pstRoads[i].pstRoad->ucBackValue = static_cast<uint8_t>(i & 0xFF);
    }
    for (const float scale : {15.0f, 200.0f, 5000.0f, 100000.0f}) {
        for (int32_t carRoad = 0; carRoad < r->nRoadCount; carRoad += std::max(1, r->nRoadCount / 7)) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " car road " << carRoad);
            const tagGUIDEROAD &cr = *r->pstEx->pstRoads[carRoad].pstRoad;
            if (cr.usPointCount < 2) continue;
            carAt(r, carRoad, 0, 0.5);
            tagGMAPOBJ *o = view(cr.pstPoints[0], scale);
            const tagGMAPOBJINFO vi = info(o);
            GuardedArena arena(4 << 20);
            tagVMPATHOBJ path{};
            ASSERT_EQ(RouteMap_GetPathObject2(r, &path, -1, o, 1, 1, arena.get()), GUIDE_OK);
            EXPECT_TRUE(arena.guardIntact());
            // Lines in the view; the ahead flag follows the car.
            std::set<int32_t> drawn;
            int32_t carHalves = 0;
            for (int32_t k = 0; k < path.nLines; ++k) {
                const tagVMROUTELINEREC &l = path.pstLines[k];
                EXPECT_GE(l.nCount, 2);
                for (int32_t j = 0; j < l.nCount; ++j) EXPECT_TRUE(inside(o, l.pstPoints[j]));
                drawn.insert(l.ucDisplay);
                carHalves += (l.ucAttr & ROUTEMAP_ATTR_CAR_ROAD) != 0 && l.nValue != ROUTEMAP_JLINE_VALUE ? 1 : 0;
            }
            // In route order: behind the car's halves nothing is ahead, after
            // them everything is.
            int32_t firstHalf = -1;
            int32_t lastHalf = -1;
            for (int32_t k = 0; k < path.nLines; ++k) {
                const tagVMROUTELINEREC &l = path.pstLines[k];
                if (l.nValue == ROUTEMAP_JLINE_VALUE || (l.ucAttr & ROUTEMAP_ATTR_CAR_ROAD) == 0) continue;
                if (firstHalf < 0) firstHalf = k;
                lastHalf = k;
            }
            for (int32_t k = 0; k < path.nLines && firstHalf >= 0; ++k) {
                const tagVMROUTELINEREC &l = path.pstLines[k];
                if (l.nValue == ROUTEMAP_JLINE_VALUE || (k >= firstHalf && k <= lastHalf)) continue;
                EXPECT_EQ((l.ucAttr & ROUTEMAP_ATTR_AHEAD) != 0, k > lastHalf) << "record " << k;
            }
            EXPECT_LE(carHalves, 2);
            EXPECT_GE(carHalves, 1);  // the view is centred on the car's road
            // Each road with a shape point well inside the map rectangle is
            // drawn: some record carries its class and lies near its points.
            tagGRECT inner = vi.stMapRect;
            const int32_t mx = (inner.right - inner.left) / 10;
            const int32_t my = (inner.top - inner.bottom) / 10;
            inner = {inner.left + mx, inner.top - my, inner.right - mx, inner.bottom + my};
            int32_t expected = 0;
            for (int32_t i = 0; i < r->nRoadCount; ++i) {
                const tagGUIDEROAD &road = *r->pstEx->pstRoads[i].pstRoad;
                EXPECT_EQ(road.ucRoadFlags & ROUTEMAP_ROAD_FRAME_MARK, 0);
                for (int32_t k = 0; k < road.usPointCount; ++k) {
                    if (pointIn(road.pstPoints[k], inner)) {
                        ++expected;
                        EXPECT_EQ(drawn.count(i & 0xFF), 1u) << "road " << i;
                        break;
                    }
                }
            }
            if (expected > 0) {
                EXPECT_GT(path.nLines, 0);
            }
            // Maneuver marks only below 500.
            int32_t marks = 0;
            for (int32_t k = 0; k < path.nPoints; ++k) {
                marks += path.pstPoints[k].nKind == ROUTEMAP_POINT_MANEUVER ? 1 : 0;
            }
            if (scale >= 500.0f) {
                EXPECT_EQ(marks, 0);
            }
            EXPECT_LE(static_cast<int32_t>(g_arrowCalls.empty() ? 0 : g_arrowCalls.back().lineCount),
                      ROUTEMAP_DIR_ARROW_ROADS);
        }
    }
    for (int32_t i = 0; i < r->nRoadCount; ++i) r->pstEx->pstRoads[i].pstRoad->ucBackValue = display[i];
}

}  // namespace
