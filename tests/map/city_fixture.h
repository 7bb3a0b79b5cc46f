// The map module on the sample city: the data-base layer opened on the build
// tree's city (navi-data/data, target navi-city), the scene and the map
// module started per test, map objects made by the fixture, frames run
// through the module, and the city's meshes decoded once per data level
// straight from the 2D reader (not through the module) for the tests'
// independent expectations. GEOS is the geometry oracle.
#pragma once

#include <geos_c.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/data/m2dl_types.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/scene/mapobj.h"

namespace city_test {

// A centre in the middle of the city's streets, and the city's extent.
constexpr int32_t kCentreX = 11961500;
constexpr int32_t kCentreY = 57700600;
constexpr tagGRECT kCity = {11860000, 57750000, 11975000, 57648000};

// A road (geometric line) of a decoded mesh.
struct Road {
    tagGVAEOBJECTID mesh{};  // the mesh key as listed
    int32_t index = 0;       // in the mesh's roads
    tagGVAEOBJECTID id{};    // its object id (m2dl_GetPackRoadId)
    uint8_t lineClass = 0;
    uint8_t kind = 0;
    uint8_t flags = 0;
    uint16_t value = 0;
    std::vector<tagGPOINT> pts;
    std::vector<uint8_t> levels;  // one per point; the first the display level
    tagGRECT rect{};
};

struct Area {
    tagGVAEOBJECTID mesh{};
    int32_t index = 0;
    uint8_t kind = 0;
    std::vector<tagGPOINT> pts;
    std::vector<uint8_t> levels;
    std::vector<uint16_t> triangles;  // the first list
    tagGRECT rect{};
};

struct Level {
    std::vector<Road> roads;
    std::vector<Area> areas;
    std::map<uint32_t, tagGRECT> meshRects;  // by mesh number
    std::map<std::pair<uint32_t, int32_t>, size_t> byKey;  // (mesh, index) -> road
    const Road *Find(uint32_t mesh, int32_t index) const;
};

// The roads and areas of a data level (1-4), decoded once.
const Level &Decoded(int32_t level);
// The roads and areas of the meshes (at most maxMeshes) that the 2D reader
// lists for a rectangle at a scale value, decoded straight from the reader.
std::unique_ptr<Level> DecodeRect(int32_t scaleValue, const tagGRECT &rect, int32_t maxMeshes);
// The points of a road kept at scale class c (the level rules written out here).
std::vector<tagGPOINT> Thin(const std::vector<tagGPOINT> &pts, const std::vector<uint8_t> &levels, int32_t c);
void ThinInto(const std::vector<tagGPOINT> &pts, const std::vector<uint8_t> &levels, int32_t c,
              std::vector<tagGPOINT> &out);

// The display lists of one frame.
struct Lists {
    int32_t areaTiles = 0;
    tagGAREAOBJ *areas = nullptr;
    int32_t lineTiles = 0;
    tagGLINEOBJ *lines = nullptr;
    int32_t arrowCount = 0;
    tagGARROWOBJ *arrows = nullptr;
};

// Everything of the lists in one comparable vector (tiles, items, points).
std::vector<int64_t> Flatten(const Lists &l);

// GEOS in the projected plane of the caller's coordinates.
class Geos {
public:
    Geos();
    ~Geos();
    Geos(const Geos &) = delete;
    Geos &operator=(const Geos &) = delete;
    GEOSContextHandle_t ctx() const { return ctx_; }
    GEOSGeometry *Line(const std::vector<tagGPOINT> &pts) const;
    GEOSGeometry *Polygon(std::vector<tagGPOINT> ring) const;
    void Free(GEOSGeometry *g) const { GEOSGeom_destroy_r(ctx_, g); }

private:
    GEOSContextHandle_t ctx_;
};

class CityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Opens the data layer on another data folder (with a trailing "/") and
    // data-layer parts (DBL_BIT_*); suites of another city call it from
    // their own SetUpTestSuite.
    static void Open(const std::string &root, uint32_t parts);
    void SetUp() override;
    void TearDown() override;

    // A view of the render mode: size, scale value, rotation, pitch (0: the
    // scale's floor), centre, view type.
    tagGMAPOBJ *View(int32_t mode, int32_t width, int32_t height, float scale, float angle, float pitch,
                     int32_t x = kCentreX, int32_t y = kCentreY, int32_t viewType = 0);
    void Release(tagGMAPOBJ *o);
    // One frame: start, areas, lines, road names, arrows, points, end.
    Lists Frame(tagGMAPOBJ *o, bool end = true);

    static bool open_;
    static uint32_t parts_;
    static std::string root_;

private:
    std::vector<void *> objects_;
};

}  // namespace city_test
