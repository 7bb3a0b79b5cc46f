// The area and line lists of frames on the sample city against a brute-force
// pass over the same decoded meshes: which lines must be in the list and
// which may not, where item points come from, how far thinning moves a line,
// the triangles of the pedestrian areas, the area lines of map matching, and
// a junction-zoom object's lists across a main-view frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/map/scene/transform.h"
#include "mek_forward.h"
#include "tests/map/city_fixture.h"

using namespace city_test;
namespace rc = navi::roadcodes;

namespace {

struct FrameCase {
    float scale;
    int32_t level;
    float angle;
    float pitch;  // 0: the scale's floor
    int32_t mode;
};

std::string Name(const FrameCase &c)
{
    return "scale " + std::to_string(static_cast<int>(c.scale)) + " angle " +
           std::to_string(static_cast<int>(c.angle)) + " pitch " + std::to_string(static_cast<int>(c.pitch)) +
           " mode " + std::to_string(c.mode);
}

std::vector<FrameCase> Cases()
{
    std::vector<FrameCase> out;
    const std::pair<float, int32_t> scales[3] = {{200.0f, 4}, {2000.0f, 3}, {20000.0f, 2}};
    for (const auto &s : scales) {
        for (float angle : {0.0f, 37.0f}) {
            for (float pitch : {90.0f, 0.0f}) {
                for (int32_t mode : {0, 1}) {
                    out.push_back({s.first, s.second, angle, pitch, mode});
                }
            }
        }
    }
    return out;
}

// The map points of a list in the rotated frame (absolute: centre added),
// into a buffer the caller keeps.
const std::vector<tagGPOINT> &Rotated(tagGMAPOBJ *o, const std::vector<tagGPOINT> &pts, std::vector<tagGPOINT> &out)
{
    out.resize(pts.size());
    if (!pts.empty()) {
        pub_RotatePoint(o, pts.data(), static_cast<int32_t>(pts.size()), out.data());
    }
    return out;
}

// The visible ground in the rotated frame: far-left, far-right, near-right, near-left.
std::vector<tagGPOINT> Ground(const tagGMAPOBJ *o)
{
    return {{o->stRotRect.left, o->stRotRect.top, 0},
            {o->stRotRect.right, o->stRotRect.top, 0},
            {o->stTrapRect.right, o->stRotRect.bottom, 0},
            {o->stTrapRect.left, o->stRotRect.bottom, 0}};
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0) : 0.0;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

bool OnScreen(tagGMAPOBJ *o, const tagGPOINT &p, float &sx, float &sy)
{
    return pub_ConvertCoordEx(p.x, p.y, &sx, &sy, o) == 0 && sx >= 0 && sy >= 0 &&
           sx <= o->stScreenRect.right && sy <= o->stScreenRect.bottom;
}

class DisplayListTest : public CityTest {};

// Every line shown at the scale class whose thinned shape crosses the
// visible ground is in the line list (mesh and index); none lies farther
// than the clip margin from the ground; software-mode item points are the
// source points turned or clip points on the edge of stRotRect; OpenGL-mode
// items are the thinned source points relative to the mesh centre; thinning
// moves no line by more than 2 pixels.
TEST_F(DisplayListTest, LinesOfTheViewAgainstABruteForcePass)
{
    Geos geos;
    int32_t checkedDrops = 0;
    for (const FrameCase &c : Cases()) {
        SCOPED_TRACE(Name(c));
        tagGMAPOBJ *o = View(c.mode, 800, 480, c.scale, c.angle, c.pitch);
        ASSERT_NE(o, nullptr);
        const Lists lists = Frame(o);
        const int32_t cls = map2ddata_GetScaleClass(static_cast<int32_t>(o->fScaleValue));
        const Level &level = Decoded(c.level);
        ASSERT_FALSE(level.roads.empty());

        // What the list holds: (mesh, index) -> its items.
        std::map<std::pair<uint32_t, int32_t>, std::vector<std::pair<const tagGLINEOBJ *, const tagGLINEITEM *>>>
            shown;
        for (int32_t t = 0; t < lists.lineTiles; ++t) {
            const tagGLINEOBJ &tile = lists.lines[t];
            ASSERT_EQ(tile.stMeshKey.u8LayerID, c.level);
            ASSERT_EQ(tile.stMeshKey.u8Rev, cls);
            for (int32_t i = 0; i < tile.u16ItemCount; ++i) {
                shown[{tile.stMeshKey.unMeshID, tile.pstItems[i].nLineIndex}].push_back({&tile, &tile.pstItems[i]});
            }
        }
        ASSERT_FALSE(shown.empty());

        const std::vector<tagGPOINT> ground = Ground(o);
        GEOSGeometry *g = geos.Polygon(ground);
        GEOSGeometry *inner = GEOSBuffer_r(geos.ctx(), g, -1.5, 1);
        const GEOSPreparedGeometry *innerPrepared = GEOSPrepare_r(geos.ctx(), inner);
        // A point inside the ground by more than 1.5 units from every side
        // (the ground is convex, its corners in order): its road crosses it.
        auto deepInside = [&ground](const tagGPOINT &p) {
            for (size_t i = 0; i < ground.size(); ++i) {
                const tagGPOINT &a = ground[i];
                const tagGPOINT &b = ground[(i + 1) % ground.size()];
                const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
                const double len = std::hypot(ex, ey);
                // The ring runs clockwise (far-left, far-right, near-right, near-left).
                const double side = (ey * (double(p.x) - a.x) - ex * (double(p.y) - a.y)) / (len > 0 ? len : 1);
                if (side < 1.5) return false;
            }
            return true;
        };
        const tagGRECT &mr = o->stMapRect;
        int32_t expected = 0;
        std::vector<tagGPOINT> thin;
        std::vector<tagGPOINT> turned;
        for (const Road &r : level.roads) {
            if (!rc::sceneShownAt(r.levels.empty() ? 0 : r.levels[0], cls) || r.pts.size() < 2 ||
                r.rect.left > mr.right || r.rect.right < mr.left || r.rect.bottom > mr.top || r.rect.top < mr.bottom) {
                continue;
            }
            ThinInto(r.pts, r.levels, cls, thin);
            if (thin.size() < 2) {
                continue;
            }
            Rotated(o, thin, turned);
            tagGRECT box = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
            for (const tagGPOINT &p : turned) {
                box = {std::min(box.left, p.x), std::max(box.top, p.y), std::max(box.right, p.x),
                       std::min(box.bottom, p.y)};
            }
            // Far from the ground's rectangle: cannot cross it.
            if (box.left > o->stRotRect.right || box.right < o->stRotRect.left || box.bottom > o->stRotRect.top ||
                box.top < o->stRotRect.bottom) {
                continue;
            }
            bool crosses = std::any_of(turned.begin(), turned.end(), deepInside);
            if (!crosses) {
                GEOSGeometry *line = geos.Line(turned);
                crosses = GEOSPreparedIntersects_r(geos.ctx(), innerPrepared, line) == 1;
                geos.Free(line);
            }
            if (crosses) {
                ++expected;
                EXPECT_TRUE(shown.count({r.mesh.unMeshID, r.index}))
                    << "missing road " << r.mesh.unMeshID << "/" << r.index;
            }
        }
        EXPECT_GT(expected, 0);

        const int64_t slack = o->nClipMargin + (int64_t{1} << std::max(o->nScaleXBits, o->nScaleYBits)) + 2;
        const tagGRECT clip = {o->stRotRect.left - o->nCenterX, o->stRotRect.top - o->nCenterY,
                               o->stRotRect.right - o->nCenterX, o->stRotRect.bottom - o->nCenterY};
        std::vector<tagGPOINT> corners;
        std::vector<std::pair<int32_t, int32_t>> sources;
        for (const auto &[key, items] : shown) {
            const Road *r = level.Find(key.first, key.second);
            ASSERT_NE(r, nullptr) << key.first << "/" << key.second;
            // The road's box, turned, lies within the margin of the ground
            // (at once when it reaches into the near column, which the
            // trapezium holds whole).
            Rotated(o, {{r->rect.left, r->rect.top, 0}, {r->rect.right, r->rect.top, 0},
                        {r->rect.right, r->rect.bottom, 0}, {r->rect.left, r->rect.bottom, 0}},
                    corners);
            tagGPOINT lo = corners[0];
            tagGPOINT hi = corners[0];
            for (const tagGPOINT &p : corners) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), 0};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), 0};
            }
            const tagGRECT &col = o->stTrapRect;
            if (!(lo.x <= col.right && hi.x >= col.left && lo.y <= col.top && hi.y >= col.bottom)) {
                GEOSGeometry *box = geos.Polygon({{lo.x, lo.y, 0}, {hi.x, lo.y, 0}, {hi.x, hi.y, 0}, {lo.x, hi.y, 0}});
                double distance = 0;
                GEOSDistance_r(geos.ctx(), g, box, &distance);
                geos.Free(box);
                EXPECT_LE(distance, static_cast<double>(slack)) << "road " << key.first << "/" << key.second;
            }

            ThinInto(r->pts, r->levels, cls, thin);
            if (c.mode == 1) {
                // One piece: the thinned points relative to the mesh centre.
                ASSERT_EQ(items.size(), 1u);
                const tagGLINEOBJ &tile = *items[0].first;
                const tagGLINEITEM &it = *items[0].second;
                const tagGRECT &m = level.meshRects.at(key.first);
                EXPECT_EQ(tile.stRefPoint.x, static_cast<int32_t>((int64_t{m.left} + m.right) >> 1));
                EXPECT_EQ(tile.stRefPoint.y, static_cast<int32_t>((int64_t{m.top} + m.bottom) >> 1));
                ASSERT_EQ(it.nPointCount, static_cast<int32_t>(thin.size()));
                for (int32_t k = 0; k < it.nPointCount; ++k) {
                    EXPECT_EQ(tile.stRefPoint.x - it.pstPoints[k].x, thin[k].x);
                    EXPECT_EQ(tile.stRefPoint.y + it.pstPoints[k].y, thin[k].y);
                }
            } else {
                sources.clear();
                for (const tagGPOINT &p : Rotated(o, thin, turned)) {
                    sources.push_back({p.x - o->nCenterX, p.y - o->nCenterY});
                }
                std::sort(sources.begin(), sources.end());
                for (const auto &[tile, it] : items) {
                    ASSERT_GE(it->nPointCount, 2);
                    for (int32_t k = 0; k < it->nPointCount; ++k) {
                        const tagGPOINT &q = it->pstPoints[k];
                        const bool source = std::binary_search(sources.begin(), sources.end(), std::make_pair(q.x, q.y));
                        const bool edge = q.x == clip.left || q.x == clip.right || q.y == clip.top || q.y == clip.bottom;
                        EXPECT_TRUE(source || edge) << "road " << key.first << "/" << key.second << " point " << k;
                    }
                }
            }
            // Thinning: every dropped point within 2 pixels of the thinned
            // segment that replaces it (between the kept points around it).
            size_t kept = 0;
            float ax = 0, ay = 0, bx = 0, by = 0;
            bool segment = false;
            for (size_t k = 0; k < r->pts.size(); ++k) {
                const tagGPOINT &p = r->pts[k];
                if (kept < thin.size() && p.x == thin[kept].x && p.y == thin[kept].y) {
                    // A kept point: the next segment runs from it to the next kept one.
                    segment = kept + 1 < thin.size() &&
                              pub_ConvertCoordEx(thin[kept].x, thin[kept].y, &ax, &ay, o) == 0 &&
                              pub_ConvertCoordEx(thin[kept + 1].x, thin[kept + 1].y, &bx, &by, o) == 0;
                    ++kept;
                    continue;
                }
                float sx = 0;
                float sy = 0;
                if (!segment || !OnScreen(o, p, sx, sy)) {
                    continue;
                }
                EXPECT_LE(SegmentDistance(sx, sy, ax, ay, bx, by), 2.0) << "road " << key.first << "/" << key.second;
                ++checkedDrops;
            }
            EXPECT_EQ(kept, thin.size());
        }
        GEOSPreparedGeom_destroy_r(geos.ctx(), innerPrepared);
        geos.Free(inner);
        geos.Free(g);
        Release(o);
    }
    EXPECT_GT(checkedDrops, 1000);
}

// The pedestrian areas of the view come with their triangles in OpenGL mode:
// the item is the area's points relative to the map centre with the area's
// own triangle list (every index inside its points). In software mode the
// areas are clipped to the view and carry no triangles.
TEST_F(DisplayListTest, PedestrianAreasComeWithTheirTriangles)
{
    for (float scale : {200.0f, 2000.0f}) {
        const Level &level = Decoded(scale == 200.0f ? 4 : 3);
        for (int32_t mode : {1, 0}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(scale)) + " mode " + std::to_string(mode));
            // At 200 the view's centre lies on pedestrian areas.
            tagGMAPOBJ *o = scale == 200.0f ? View(mode, 800, 480, scale, 0.0f, 90.0f, 11954800, 57692300)
                                            : View(mode, 800, 480, scale, 37.0f, 90.0f);
            const Lists lists = Frame(o);
            int32_t areas = 0;
            for (int32_t t = 0; t < lists.areaTiles; ++t) {
                const tagGAREAOBJ &tile = lists.areas[t];
                EXPECT_EQ(tile.stRefPoint.x, o->nCenterX);
                EXPECT_EQ(tile.stRefPoint.y, o->nCenterY);
                for (int32_t i = 0; i < tile.u16ItemCount; ++i) {
                    const tagGAREAITEM &a = tile.pstItems[i];
                    ++areas;
                    EXPECT_EQ(a.u8Kind, 10);
                    ASSERT_GE(a.nPointCount, 3);
                    if (mode == 0) {
                        // Clipped to stRotRect, or whole when the area's box lies
                        // within the rectangle widened by the clip margin.
                        EXPECT_EQ(a.u16TriCount, 0);
                        const int32_t m = o->nClipMargin;
                        for (int32_t k = 0; k < a.nPointCount; ++k) {
                            EXPECT_GE(a.pstPoints[k].x, o->stRotRect.left - o->nCenterX - m);
                            EXPECT_LE(a.pstPoints[k].x, o->stRotRect.right - o->nCenterX + m);
                            EXPECT_LE(a.pstPoints[k].y, o->stRotRect.top - o->nCenterY + m);
                            EXPECT_GE(a.pstPoints[k].y, o->stRotRect.bottom - o->nCenterY);
                        }
                        continue;
                    }
                    const tagGPOINT first = {o->nCenterX - a.pstPoints[0].x, o->nCenterY + a.pstPoints[0].y, 0};
                    const Area *source = nullptr;
                    for (const Area &candidate : level.areas) {
                        if (candidate.pts.size() == static_cast<size_t>(a.nPointCount) &&
                            candidate.pts[0].x == first.x && candidate.pts[0].y == first.y) {
                            source = &candidate;
                        }
                    }
                    ASSERT_NE(source, nullptr);
                    for (int32_t k = 0; k < a.nPointCount; ++k) {
                        EXPECT_EQ(o->nCenterX - a.pstPoints[k].x, source->pts[k].x);
                        EXPECT_EQ(o->nCenterY + a.pstPoints[k].y, source->pts[k].y);
                    }
                    ASSERT_GT(a.u16TriCount, 0);
                    ASSERT_EQ(3u * a.u16TriCount, source->triangles.size());
                    for (int32_t v = 0; v < 3 * a.u16TriCount; ++v) {
                        EXPECT_LT(static_cast<uint16_t>(a.ps16Triangles[v]), a.nPointCount);
                        EXPECT_EQ(static_cast<uint16_t>(a.ps16Triangles[v]), source->triangles[v]);
                    }
                }
            }
            EXPECT_GT(areas, 0);
            Release(o);
        }
    }
}

// The area lines of map matching through the kernel facade: exactly the
// level-4 roads shown at some class whose boxes meet the square, with their
// shapes at class 15, codes and property values.
TEST_F(DisplayListTest, AreaLinesOfMapMatchingAreTheRoadsOfTheSquare)
{
    const Level &level = Decoded(4);
    struct Probe {
        int32_t x, y, size;
    };
    for (const Probe &p : {Probe{kCentreX, kCentreY, 150}, Probe{11940000, 57690000, 60}, Probe{11900000, 57700000, 100}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        std::vector<uint8_t> buffer(4u << 20);
        tagGAREALINERESULT request{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
        const int32_t n = MEK_DAT_GetLocMatchLine(p.x, p.y, p.size, &request);
        ASSERT_EQ(n, static_cast<int32_t>(request.unCount));
        const int64_t half = int64_t{p.size} * 10;
        std::set<std::tuple<uint32_t, uint32_t, uint32_t>> expected;
        for (const Road &r : level.roads) {
            if (!r.levels.empty() && r.levels[0] != 0 && r.rect.left <= p.x + half && r.rect.right >= p.x - half &&
                r.rect.bottom <= p.y + half && r.rect.top >= p.y - half) {
                expected.insert({r.id.u16AdareaID, r.id.unMeshID, r.id.unObjectID});
            }
        }
        ASSERT_GT(expected.size(), 3u);
        ASSERT_LT(expected.size(), 1000u);
        std::set<std::tuple<uint32_t, uint32_t, uint32_t>> got;
        const auto *records = reinterpret_cast<const tagGAREALINE *>(buffer.data());
        for (int32_t i = 0; i < n; ++i) {
            const tagGAREALINE &rec = records[i];
            got.insert({rec.stID.u16AdareaID, rec.stID.unMeshID, rec.stID.unObjectID});
            const Road *road = nullptr;
            for (const Road &r : level.roads) {
                if (r.id.unMeshID == rec.stID.unMeshID && r.id.unObjectID == rec.stID.unObjectID &&
                    r.id.u16AdareaID == rec.stID.u16AdareaID) {
                    road = &r;
                }
            }
            ASSERT_NE(road, nullptr);
            const std::vector<tagGPOINT> shape = Thin(road->pts, road->levels, 15);
            ASSERT_EQ(rec.unCount, shape.size());
            for (size_t k = 0; k < shape.size(); ++k) {
                EXPECT_EQ(rec.pstPoints[k].x, shape[k].x);
                EXPECT_EQ(rec.pstPoints[k].y, shape[k].y);
            }
            EXPECT_EQ(rec.ucClass, road->lineClass);
            EXPECT_EQ(rec.ucKind, road->kind);
            EXPECT_EQ(rec.ucFlagsHigh, rc::flagsDirection(road->flags));
            EXPECT_EQ(rec.ucFlagsLow, rc::flagsForm(road->flags));
            EXPECT_EQ(static_cast<uint16_t>(rec.sValue), road->value);
            tagGMESHROADPROP prop{};
            void *handle = m2dl_CreateAssociationID();
            ASSERT_EQ(m2dl_GetRoadProp(handle, &rec.stID, &prop), 0);
            m2dl_ReleaseAssociationID(handle);
            EXPECT_EQ(rec.unRoadWord, prop.unWord);
            EXPECT_EQ(rec.unWidth, prop.ucWidth);
        }
        EXPECT_EQ(got, expected);
        // A buffer that holds only part of the points: fewer records, nothing beyond it.
        std::vector<uint8_t> small(1000 * sizeof(tagGAREALINE) + 200, 0xEE);
        tagGAREALINERESULT part{small.data(), 0, static_cast<uint32_t>(small.size() - 100)};
        const int32_t m = MEK_DAT_GetLocMatchLine(p.x, p.y, p.size, &part);
        EXPECT_LT(m, n);
        EXPECT_EQ(small[small.size() - 100], 0xEE);
        EXPECT_EQ(small.back(), 0xEE);
    }
    tagGAREALINERESULT none{nullptr, 0, 0};
    EXPECT_EQ(MEK_DAT_GetLocMatchLine(kCentreX, kCentreY, 100, &none), -1);
    EXPECT_EQ(MEK_DAT_GetLocMatchLine(kCentreX, kCentreY, 100, nullptr), -1);
}

// The junction zoom keeps its lists in its own memory: a main-view frame
// (which rewinds the shared frame memory and ages the cache) leaves them as
// they were.
TEST_F(DisplayListTest, JunctionZoomListsSurviveAMainViewFrame)
{
    tagGMAPOBJ *zoom = View(1, 400, 400, 50.0f, 20.0f, 90.0f, kCentreX, kCentreY, GSCENE_VIEW_JUNCTION_ZOOM);
    tagGMAPOBJ *main = View(1, 800, 480, 2000.0f, 0.0f, 90.0f, 11900000, 57680000);
    const Lists before = Frame(zoom);
    ASSERT_GT(before.lineTiles, 0);
    const std::vector<int64_t> snapshot = Flatten(before);
    for (int k = 0; k < 3; ++k) {
        Frame(main);
    }
    EXPECT_EQ(Flatten(before), snapshot);
    EXPECT_EQ(zoom->stLineList.pItems, static_cast<void *>(before.lines));
}

// A city update of the sample city (a region of one city) frees that city's
// meshes of levels 2 to 4, which the data layer names for each of its meshes.
TEST_F(DisplayListTest, CityUpdateFreesTheSampleCitysMeshes)
{
    tagGMAPOBJ *o = View(0, 800, 480, 2000.0f, 0.0f, 90.0f);
    Frame(o);
    auto held = [](int32_t level) {
        int32_t n = 0;
        const tagGMESHLEVEL &l = g_pstMapParams->astLevels[level - 1];
        for (int32_t k = 0; k < l.nCount; ++k) n += l.astRec[k].nTTL > 0 ? 1 : 0;
        return n;
    };
    ASSERT_GT(held(2) + held(3) + held(4), 0);
    int32_t redraw = -1;
    const tagGADMINCODE city = {156, 370200};
    ASSERT_EQ(map_PrepareUpdateCityDB(&city, 0, &redraw), 0);
    EXPECT_EQ(redraw, 1);
    for (int32_t level = 2; level <= 4; ++level) {
        EXPECT_EQ(held(level), 0) << level;
    }
}

}  // namespace
