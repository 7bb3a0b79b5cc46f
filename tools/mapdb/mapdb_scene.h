// A map database described as a scene (regions, cities, administrative
// areas, district polygons per mesh, POI-to-road links) and written as a
// complete tree of description files. The builder computes what the files
// derive from the scene: mesh coverages, groups of areas per mesh, city mesh
// numbers, standard points.
//
// Later data writers (2D map and name files, guidance, pictures) extend a
// scene through CityWriter hooks that run for every city after its
// description files are written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_admin.h"
#include "tools/mapdb/mapdb_formats.h"

namespace navi::mapdb {

struct SceneArea {
    uint32_t code = 0;
    Rect rect;  // the city's rectangle when left empty
};

struct ScenePolygon {
    uint32_t code = 0;
    std::vector<Point> points;  // map coordinates inside the mesh
};

// The districts of one level-4 mesh of a city: wholly inside one district
// (single) or cut into polygons.
struct SceneMesh {
    Point at;  // any point inside the mesh
    uint32_t single = 0;
    std::vector<ScenePolygon> polygons;
};

struct ScenePoiMesh {
    Point at;
    std::vector<PoiPack> packs;
};

struct SceneCity {
    uint32_t code = 0;  // six-digit city-level code (a municipality's too)
    std::string dir;
    Rect rect;
    std::vector<SceneArea> areas;  // further administrative areas of the city
    bool detail = true;            // write the detailed administrative-code file
    bool dbinfo = true;            // write the city's data description
    std::vector<SceneMesh> meshes;
    std::vector<ScenePoiMesh> poiRoad;
    std::vector<uint32_t> checkList;
    std::string name;              // UTF-8; from the admin table when empty
};

struct SceneRegion {
    uint32_t code = 156;
    std::string dir = "chn";
    Rect rect;
    std::vector<SceneCity> cities;
    RegionConfig config;
    uint32_t groupWidth = 2;
    bool dbinfo = true;
};

struct Scene {
    std::string version = "V7.1.30005.26";
    uint32_t wLat = 2160;
    uint32_t wLon = 2880;
    std::vector<Level> levels = defaultLevels();
    DbConfig config = defaultDbConfig();
    std::vector<SceneRegion> regions;
};

struct WriteContext {
    std::string root;  // with a trailing "/"
    const Scene *scene = nullptr;
    const Grid *grid = nullptr;
    // Full path of a file type for a region (and city) of the scene.
    std::string pathOf(uint32_t type, const SceneRegion &region, const SceneCity *city = nullptr) const;
};

using CityWriter = std::function<bool(const WriteContext &, const SceneRegion &, const SceneCity &, std::string *error)>;

struct WriteOptions {
    const AdminNames *names = nullptr;
    std::vector<CityWriter> cityWriters;
};

// Writes the whole tree under root; false (with a message) on failure.
bool writeScene(const Scene &scene, const std::string &root, const WriteOptions &options = {},
                std::string *error = nullptr);

// The region administrative-code file and detailed file a scene gives (for
// tests that build hostile variants of them).
RegionAdCode buildRegionAdCode(const Scene &scene, const SceneRegion &region);
// global.dat of a scene: its grid and its regions.
GlobalDat buildGlobal(const Scene &scene);
DetailAdCode buildDetailAdCode(const Scene &scene, const SceneCity &city);
PoiRoad buildPoiRoad(const Scene &scene, const SceneCity &city);

// The sample database: region 156 with Beijing (districts and polygons),
// Tianjin and the cities of Hebei (Langfang without a detailed file), and a
// second region (code 410) of one city.
Scene sampleScene();

// Reads a scene text: false with a message on a bad line. One statement a
// line, "#" starts a comment, coordinates in millionths of a degree:
//   version V7.1.30005.26
//   region <code> <dir> <left> <top> <right> <bottom> [<group number width 0-3>]
//   city <code> <dir> <left> <top> <right> <bottom> [nodetail] [noinfo]
//   area <code> <left> <top> <right> <bottom>          (an area of the last city)
//   single <x> <y> <code>                              (the mesh at x, y is one district)
//   polygon <x> <y> <code> <x1> <y1> <x2> <y2> ...     (a district polygon of the mesh at x, y)
//   poi <x> <y> <pack> <poi id> <link> ...             (POI-to-road links of the mesh at x, y)
//   check <file type> ...                              (the city's completeness list)
bool parseScene(const std::string &text, Scene &scene, std::string *error = nullptr);

}  // namespace navi::mapdb
