// One-way arrows and roundabout exits on the sample city: arrows at scale
// value 25 lie on the city's one-way roads (of every class), point along
// the travel direction and keep the 10-pixel rules, and vanish at 26; every
// roundabout's exits are numbered in driving order from every ring piece
// entered, as an independent walk of the decoded ring numbers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/map/scene/transform.h"
#include "tests/map/city_fixture.h"
#include "tests/map/mesh_spy.h"

using namespace city_test;
namespace rc = navi::roadcodes;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Metres between two map points (equirectangular at their latitude).
double Metres(const tagGPOINT &a, const tagGPOINT &b)
{
    const double lat = (a.y + b.y) / 2e6 * kPi / 180.0;
    const double dx = (b.x - a.x) * std::cos(lat) * 0.111319;
    const double dy = (b.y - a.y) * 0.111319;
    return std::hypot(dx, dy);
}

// Direction of a -> b in degrees as the map draws it: x shortened by the
// view's latitude factor (the cosine of the latitude, at most 45 degrees).
double Direction(const tagGPOINT &a, const tagGPOINT &b)
{
    const double lat = std::min((a.y + b.y) / 2e6, 45.0) * kPi / 180.0;
    double d = std::atan2(double(b.y) - a.y, (double(b.x) - a.x) * std::cos(lat)) * 180.0 / kPi;
    return d < 0 ? d + 360 : d;
}

double AngleDiff(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

bool SamePoint(const tagGPOINT &a, const tagGPOINT &b) { return a.x == b.x && a.y == b.y; }

class ArrowTest : public CityTest {};

// Arrows at 25 lie on one-way roads and point along their
// travel direction (within 10 degrees of the segment under their tail; the
// city stores one-way roads in driving order), keep the 10-pixel rules
// between every two arrows, and do not exist at 26.
TEST_F(ArrowTest, OneWayArrowsFollowTheirRoads)
{
    const Level &level = Decoded(4);
    std::vector<const Road *> arrowRoads;
    for (const Road &r : level.roads) {
        if (rc::sceneArrows(r.lineClass, rc::flagsDirection(r.flags)) && r.pts.size() >= 2) {
            arrowRoads.push_back(&r);
        }
    }
    ASSERT_GT(arrowRoads.size(), 50u);
    int32_t seen = 0;
    for (size_t pick = 0; pick < arrowRoads.size(); pick += arrowRoads.size() / 12) {
        const Road &road = *arrowRoads[pick];
        const tagGPOINT centre = road.pts[road.pts.size() / 2];
        for (float angle : {0.0f, 37.0f}) {
            for (int32_t mode : {0, 1}) {
                SCOPED_TRACE("road " + std::to_string(road.index) + " angle " + std::to_string(angle) + " mode " +
                             std::to_string(mode));
                tagGMAPOBJ *o = View(mode, 800, 480, 25.0f, angle, 90.0f, centre.x, centre.y);
                const Lists lists = Frame(o);
                struct Placed {
                    float sx, sy;
                    int32_t angle;
                };
                std::vector<Placed> placed;
                for (int32_t i = 0; i < lists.arrowCount; ++i) {
                    const tagGARROWOBJ &a = lists.arrows[i];
                    tagGPOINT tail{};
                    if (mode == 1) {
                        tail = {o->nCenterX - a.nX, o->nCenterY + a.nY, 0};
                    } else {
                        Graph_InverseGDIPointTrans(a.nX, a.nY, 0, &tail, o);
                    }
                    // The arrow road segment under the tail.
                    double best = 1e9;
                    double expected = 0;
                    for (const Road *r : arrowRoads) {
                        if (tail.x < r->rect.left - 3 || tail.x > r->rect.right + 3 || tail.y < r->rect.bottom - 3 ||
                            tail.y > r->rect.top + 3) {
                            continue;
                        }
                        const std::vector<tagGPOINT> pts = Thin(r->pts, r->levels, 14);
                        for (size_t s = 0; s + 1 < pts.size(); ++s) {
                            const double dx = pts[s + 1].x - pts[s].x;
                            const double dy = pts[s + 1].y - pts[s].y;
                            const double len = dx * dx + dy * dy;
                            const double t = len > 0 ? std::clamp(((tail.x - pts[s].x) * dx + (tail.y - pts[s].y) * dy) / len, 0.0, 1.0) : 0;
                            const double d = std::hypot(tail.x - pts[s].x - t * dx, tail.y - pts[s].y - t * dy);
                            if (d < best) {
                                best = d;
                                expected = Direction(pts[s], pts[s + 1]) +
                                           (rc::flagsDirection(r->flags) == rc::kDirAgainst ? 180.0 : 0.0);
                            }
                        }
                    }
                    ASSERT_LE(best, 3.0) << "arrow " << i << " not on an arrow road";
                    EXPECT_LE(AngleDiff(a.u16Angle, expected), 10.0) << "arrow " << i;
                    EXPECT_LT(a.u16Angle, 360);
                    float sx = 0, sy = 0;
                    ASSERT_EQ(pub_ConvertCoordEx(tail.x, tail.y, &sx, &sy, o), 0);
                    placed.push_back({sx, sy, a.u16Angle});
                }
                // The 10-pixel rules between every two arrows.
                for (size_t b = 0; b < placed.size(); ++b) {
                    for (size_t a = 0; a < b; ++a) {
                        const double d = AngleDiff(placed[a].angle, placed[b].angle);
                        const float dx = std::fabs(placed[a].sx - placed[b].sx);
                        const float dy = std::fabs(placed[a].sy - placed[b].sy);
                        EXPECT_FALSE(d < 5 && dx < 20.5f && dy < 20.5f) << a << " " << b;
                        EXPECT_FALSE(d >= 5 && d <= 119 && dx < 19.5f && dy < 19.5f) << a << " " << b;
                        EXPECT_FALSE(dx < 9.5f && dy < 9.5f) << a << " " << b;
                    }
                }
                seen += lists.arrowCount;
                // One step further out: none.
                float units = 0;
                pub_GetMapScale(26.0f, &units);
                pub_SclaleMap(o, units);
                EXPECT_EQ(Frame(o).arrowCount, 0);
                Release(o);
            }
        }
    }
    EXPECT_GT(seen, 20);
}

// Arrows of a road driven against its points (travel code 3) turn by 180
// degrees; one-way streets of every class get arrows, two-way roads and
// closed minor roads none.
TEST_F(ArrowTest, RoadsDrivenAgainstTheirPointsTurnTheirArrows)
{
    constexpr int32_t x = 116000000, y = 40000000;
    meshspy::SynMesh m;
    m.key = {4, 0, 0, 77, 0};
    auto road = [&](int32_t dy, uint8_t flags, uint8_t cls) {
        meshspy::SynLine l;
        l.pts = {{x - 1500, y + dy, 0}, {x + 1500, y + dy, 0}};
        l.nibbles = {1, 1};
        l.flags = flags;
        l.lineClass = cls;
        m.roads.push_back(l);
    };
    road(-400, 0x20, 5);  // along its points, eastwards
    road(0, 0x30, 5);     // against its points: westwards
    road(400, 0x10, 5);   // both ways
    road(600, 0x20, 6);   // a one-way secondary road, eastwards
    road(-200, 0x30, 8);  // a one-way residential street against its points: westwards
    road(200, 0x00, 8);   // a minor road closed to cars
    meshspy::Serve({m});
    tagGMAPOBJ *o = View(0, 800, 480, 25.0f, 0.0f, 90.0f, x, y);
    const Lists lists = Frame(o);
    std::map<int32_t, std::set<int32_t>> angles;  // by row
    for (int32_t i = 0; i < lists.arrowCount; ++i) {
        tagGPOINT tail{};
        Graph_InverseGDIPointTrans(lists.arrows[i].nX, lists.arrows[i].nY, 0, &tail, o);
        angles[tail.y - y].insert(lists.arrows[i].u16Angle);
    }
    EXPECT_EQ(angles.size(), 4u);
    EXPECT_EQ(angles[-400], std::set<int32_t>{0});
    EXPECT_EQ(angles[0], std::set<int32_t>{180});
    EXPECT_EQ(angles[600], std::set<int32_t>{0});
    EXPECT_EQ(angles[-200], std::set<int32_t>{180});
    meshspy::Serve({});
}

// ---- Roundabouts -------------------------------------------------------------------------------

struct Ring {
    std::vector<const Road *> segments;  // in driving order
    std::vector<tagGPOINT> nodes;        // start of each segment
};

struct Exit {
    const Road *road;
    int32_t node;  // index in the ring's nodes
};

// The rings of the decoded level: ring pieces chained end to start.
std::vector<Ring> Rings(const Level &level)
{
    std::vector<const Road *> pieces;
    for (const Road &r : level.roads) {
        if (rc::sceneRingSegment(r.lineClass, r.kind, rc::flagsDirection(r.flags)) && r.pts.size() >= 2) {
            pieces.push_back(&r);
        }
    }
    auto start = [](const Road *r) { return rc::flagsDirection(r->flags) == rc::kDirAlong ? r->pts.front() : r->pts.back(); };
    auto end = [](const Road *r) { return rc::flagsDirection(r->flags) == rc::kDirAlong ? r->pts.back() : r->pts.front(); };
    std::set<const Road *> used;
    std::vector<Ring> rings;
    for (const Road *first : pieces) {
        if (used.count(first)) continue;
        Ring ring;
        const Road *cur = first;
        bool closed = false;
        while (cur != nullptr && !used.count(cur)) {
            used.insert(cur);
            ring.segments.push_back(cur);
            ring.nodes.push_back(start(cur));
            if (SamePoint(end(cur), start(first))) {
                closed = true;
                break;
            }
            const Road *next = nullptr;
            for (const Road *p : pieces) {
                if (!used.count(p) && SamePoint(start(p), end(cur))) next = p;
            }
            cur = next;
        }
        if (closed) rings.push_back(ring);
    }
    return rings;
}

std::vector<Exit> Exits(const Level &level, const Ring &ring)
{
    std::vector<Exit> out;
    for (const Road &r : level.roads) {
        const uint8_t dir = rc::flagsDirection(r.flags);
        if (!rc::sceneRoundaboutExitRoad(r.lineClass, r.kind) || !rc::isOpen(dir) || r.pts.size() < 2) continue;
        std::vector<int32_t> at;
        for (size_t n = 0; n < ring.nodes.size(); ++n) {
            const bool first = SamePoint(r.pts.front(), ring.nodes[n]);
            const bool last = SamePoint(r.pts.back(), ring.nodes[n]);
            if ((dir == rc::kDirBoth && (first || last)) || (dir == rc::kDirAlong && first)) {
                at.push_back(static_cast<int32_t>(n));
            }
        }
        if (at.size() == 1) out.push_back({&r, at[0]});
    }
    return out;
}

class RoundaboutTest : public CityTest {};

// For every roundabout, every ring piece entered and every road leaving it:
// the exits numbered in driving order from the entry, exits within 3 m of the
// one before sharing a number, at most 10 numbers; the leaving road's label
// index is its number less one; each number has its label (type 40, the
// number as text) and, in the second half, its anchor at the exit's node.
// (Entries whose node has an exit of its own besides one road in are left
// out: the description does not say which road there came in.)
TEST_F(RoundaboutTest, ExitsAreNumberedInDrivingOrder)
{
    const Level &level = Decoded(4);
    const std::vector<Ring> rings = Rings(level);
    ASSERT_GT(rings.size(), 10u);
    int32_t checked = 0;
    for (const Ring &ring : rings) {
        const std::vector<Exit> exits = Exits(level, ring);
        int64_t sx = 0, sy = 0;
        for (const tagGPOINT &p : ring.nodes) {
            sx += p.x;
            sy += p.y;
        }
        const int32_t n = static_cast<int32_t>(ring.nodes.size());
        tagGMAPOBJ *o = View(0, 800, 480, 25.0f, 0.0f, 90.0f, static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n));
        map_BeginPreDrawMap(o, 0, 0);
        for (int32_t e = 0; e < n; ++e) {
            // The entry node's own exits: at most one two-way road (the way in).
            int32_t oneWay = 0, twoWay = 0;
            for (const Exit &x : exits) {
                if (x.node == e) (rc::flagsDirection(x.road->flags) == rc::kDirBoth ? twoWay : oneWay)++;
            }
            if (oneWay > 0 || twoWay > 1) continue;
            // Numbers along the ring from the entry.
            std::map<const Road *, int32_t> number;
            int32_t numbers = 0;
            const tagGPOINT *previous = nullptr;
            for (int32_t step = 1; step < n; ++step) {
                const int32_t node = (e + step) % n;
                bool any = false;
                for (const Exit &x : exits) {
                    if (x.node != node) continue;
                    if (!any) {
                        if (previous == nullptr || Metres(*previous, ring.nodes[node]) > 3.0) ++numbers;
                        previous = &ring.nodes[node];
                        any = true;
                    }
                    number[x.road] = numbers;
                }
            }
            for (const Exit &x : exits) {
                if (x.node == e) continue;
                SCOPED_TRACE("ring at " + std::to_string(ring.nodes[0].x) + "," + std::to_string(ring.nodes[0].y) +
                             " entry " + std::to_string(e) + " exit road " + std::to_string(x.road->index));
                tagGMAPZOOMROADS roads{ring.segments[e]->id, x.road->id};
                tagGPOINTOBJ *objs = nullptr;
                int32_t exitIndex = -1;
                const int32_t count = map_GetZoomInfoObject(o, &roads, &objs, &exitIndex);
                const int32_t want = number.at(x.road);
                ++checked;
                if (want > GMAP_EXIT_NUMBERS) {
                    EXPECT_EQ(count, 0);
                    continue;
                }
                ASSERT_EQ(count, 2 * std::min(numbers, GMAP_EXIT_NUMBERS));
                EXPECT_EQ(exitIndex + 1, want);
                const int32_t half = count / 2;
                for (int32_t k = 0; k < half; ++k) {
                    EXPECT_EQ(objs[k].nType, 40);
                    EXPECT_EQ(objs[k].u8LabelType, 40);
                    const std::string text = std::to_string(k + 1);
                    ASSERT_EQ(objs[k].nTextLen, static_cast<int32_t>(text.size()));
                    for (size_t c = 0; c < text.size(); ++c) EXPECT_EQ(objs[k].pText[c], text[c]);
                    EXPECT_EQ(objs[k].pText[text.size()], 0);
                }
                // The leaving road's anchor is its node.
                const tagGPOINT &anchor = objs[half + exitIndex].stPos;
                EXPECT_LE(Metres(anchor, ring.nodes[x.node]), 3.0);
            }
        }
        map_EndPreDrawMap(o);
        Release(o);
    }
    EXPECT_GT(checked, 100);
}

// A road that is not loaded (its mesh not among the view's, or no such road)
// gives failure and an empty list.
TEST_F(RoundaboutTest, ARoadNotLoadedGivesNoExits)
{
    const Level &level = Decoded(4);
    const std::vector<Ring> rings = Rings(level);
    ASSERT_FALSE(rings.empty());
    const Ring &ring = rings[0];
    const Exit exit = Exits(level, ring).at(0);
    tagGMAPOBJ *o = View(0, 800, 480, 25.0f, 0.0f, 90.0f, ring.nodes[0].x, ring.nodes[0].y);
    map_BeginPreDrawMap(o, 0, 0);
    // A road of another mesh far away, and one that does not exist.
    const Road *far = nullptr;
    int64_t farthest = 0;
    for (const Road &r : level.roads) {
        const int64_t d = std::llabs(int64_t{r.pts[0].x} - ring.nodes[0].x) + std::llabs(int64_t{r.pts[0].y} - ring.nodes[0].y);
        if (r.mesh.unMeshID != ring.segments[0]->mesh.unMeshID && d > farthest) {
            farthest = d;
            far = &r;
        }
    }
    ASSERT_NE(far, nullptr);
    tagGVAEOBJECTID missing = ring.segments[0]->id;
    missing.unObjectID = 900000;
    for (const tagGMAPZOOMROADS &roads : {tagGMAPZOOMROADS{ring.segments[0]->id, far->id},
                                          tagGMAPZOOMROADS{far->id, exit.road->id},
                                          tagGMAPZOOMROADS{ring.segments[0]->id, missing}}) {
        tagGMAPLIST list{7, &list};
        int32_t index = 5;
        EXPECT_EQ(map2d_GetZoomObject(&roads, &list, &index, o), GMAP_FAIL);
        EXPECT_EQ(list.nCount, 0);
        EXPECT_EQ(list.pItems, nullptr);
        tagGPOINTOBJ *objs = reinterpret_cast<tagGPOINTOBJ *>(&list);
        EXPECT_EQ(map_GetZoomInfoObject(o, const_cast<tagGMAPZOOMROADS *>(&roads), &objs, &index), 0);
        EXPECT_EQ(objs, nullptr);
    }
    map_EndPreDrawMap(o);
}

}  // namespace
