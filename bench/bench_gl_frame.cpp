// Frame time of map frames on the OpenGL ES 2 backend (Mesa's software
// rasteriser when there is no GPU), 800 x 480, against the same frames drawn
// without the tile caches and against the software backend.
//
// Two kinds of frame:
//
//  - Street frames, built from the sample city of the build tree
//    (navi-data/data, written by tools/citybuild from data/osm) through the
//    engine's 2D map readers: every road piece of the view's tiles with its
//    class (Engine/data/roadcodes.h), the city's pedestrian areas plus
//    synthetic parks and water, synthetic coloured buildings in the view's
//    tiles, and the road names of the view as labels. "street" is a view
//    1.2 km across around 11.958 E 57.698 N at scale level 11 (data level
//    4: every road, footway and path); "street_wide" is a view 6 km across
//    around 11.925 E 57.695 N at scale level 9 (data level 3: car roads,
//    pedestrian streets and tracks), without buildings.
//  - The dense frame ("city"), a stress case no map view shows: 5,000
//    random-walk roads in 16 tiles, 2,000 areas, 500 buildings and 300
//    labels (half Latin, half CJK). Its roads cover every pixel of the frame
//    about 33 times with blended, textured fragments, so on llvmpipe the
//    rasteriser, not the engine, sets its frame time.
//
// The map scene that will turn map data into tiles does not exist yet; the
// program stands in for it (see "Street frames" below): a local
// equirectangular projection of the view, tiles of 512 x 512 pixels of the
// view's scale on a grid anchored at 11.8 E 57.8 N, every road piece cut
// into the tiles that hold its segments, points in tile units of 1/8 pixel
// relative to the tile's corner. Each tile is drawn with its own camera
// (GGI_SetMapObjectAttr before the tile, as the map view does): areas, then
// the road borders of every class from the least to the most important,
// then the road bodies, one polyline call per tile, class and pass; then the
// buildings of every tile in pass 2; then up to 150 labels of the road names
// of the view, upright, placed on the named pieces (most important roads and
// longest pieces first) without overlaps.
//
// Benchmarks are named BM_<comparison>/<side>; bench/run.sh pairs them:
//
//   gl_street_frame,   the whole frame, rasterised and finished, wall-clock
//   gl_street_frame_wide, time. "ours" draws in tile mode, where the road
//   gl_city_frame      and building caches hold the triangulated geometry
//                      after the first frame (and a tile draw whose roads
//                      all come from the cache is drawn from one GL buffer);
//                      "uncached" draws the same frame outside tile mode,
//                      so that every road and building is triangulated and
//                      handed to GL every frame. gl_calls counts the GL
//                      calls of one frame (draws, buffer_uploads and
//                      texture_binds some of them), road_vertices the road
//                      strip vertices it built, unseen_vertices the cached
//                      strip vertices it left out because the camera could
//                      not see their lines; roads, tiles, labels, glyphs,
//                      areas and buildings describe the frame. With
//                      BENCH_GL_FRAME_PNG=<folder> the first frame of each
//                      run is written there as a PNG file.
//   gl_street_cpu,     the same frames against a GL driver that takes every
//   gl_street_cpu_wide, call and draws nothing: the engine's own CPU time per
//   gl_city_cpu        frame, without the rasteriser (frames/s).
//   gl-frame,          the street frame (dense frame) through the graphics
//   gl-frame-dense     interface (GGI_*): the GL backend in tile mode
//                      ("ours", rasterised and finished) against the
//                      software backend ("soft", anti-aliased, into a 5-6-5
//                      frame in memory). The software backend does not draw
//                      buildings; both lay their labels out themselves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/groadtile.h"
#include "Engine/graphics/gl/gtextgl.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/png_writer.h"
#include "tests/graphics/gl/gl_counter.h"

// The interface starts and stops the picture facade; the scene uses no
// picture package, so its start is answered here (linked with --wrap).
extern "C" {
int32_t __wrap_GPIC_Initialize(const GCHAR *, const int32_t *) {
    return 0;
}
int32_t __wrap_GPIC_DeInitialize(void) {
    return 0;
}
}

namespace {

namespace rc = navi::roadcodes;

constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kFontSize = 16;
constexpr uint32_t kClearColour = 0xFFE0E0E0u;  // 0xAABBGGRR
constexpr tagGRGBA kClearRgba = {0xE0, 0xE0, 0xE0, 0xFF};

/* ---- Scene records ------------------------------------------------------------------- */

// One laid-out label: its code units and, per code unit, position and box;
// the anchor and text for the interface, which lays labels out itself.
struct Label {
    std::vector<uint16_t> codes;
    std::vector<float> positions;
    std::vector<float> boxes;
    float x = 0.0f;
    float y = 0.0f;
};

// One polyline call: the lines [first, first + count) of a tile in one
// width, colour and pass (colour selector 1 = border pass).
struct RoadDraw {
    size_t first = 0;
    int32_t count = 0;
    int32_t width = 0;
    int32_t border = 0;
    tagGRGBA colour{};
    tagGRGBA borderColour{};
};

// One polygon call: the areas [first, first + count) of a tile in one fill.
struct AreaDraw {
    size_t first = 0;
    int32_t count = 0;
    tagGRGBA fill{};
};

// A polyline or polygon of a tile before the records are made: points in
// tile units (GL) and in screen pixels (software).
struct Shape {
    std::vector<tagGPOINT> tile;
    std::vector<tagGPOINT> screen;  // lines: float bits; areas: whole pixels
    std::vector<uint16_t> triangles;
};

struct Tile {
    uint32_t mesh = 0;                // mesh word of the tile key (not 0)
    int32_t originX = 0;              // screen pixel of the tile's corner
    int32_t originY = 0;
    std::vector<Shape> lines;         // in draw order of their classes
    std::vector<RoadDraw> draws;      // in draw order
    std::vector<Shape> areas;
    std::vector<AreaDraw> areaDraws;
    std::vector<tagGPOINT> buildingPoints;
    std::vector<tagGGIRAISEOBJ> buildings;
    // The records handed to the interface (made by Finish).
    std::vector<tagGGIPOLYLINE> lineRecords;
    std::vector<tagGGIPOLYLINE> lineRecordsFloat;
    std::vector<tagGGIPOLYGON> areaRecords;
    std::vector<tagGGIPOLYGON> areaRecordsScreen;
};

struct Scene {
    float units = 1.0f;       // tile units per screen pixel
    int32_t scaleLevel = 3;   // of the map-object block
    std::vector<Tile> tiles;
    std::vector<Label> labels;
    std::vector<uint16_t> boxTriangles = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> texels;
    tagGBITMAP texture{};
    // What the frame holds (benchmark counters).
    double roads = 0;
    double roadPoints = 0;
    double areas = 0;
    double buildings = 0;
    double glyphs = 0;
};

// The records of a tile, pointing into its shapes (no shape moves after this).
void Finish(Tile &tile) {
    for (size_t i = 0; i < tile.lines.size(); ++i) {
        Shape &s = tile.lines[i];
        // unFlags: the line's index inside its tile (the cache's entry).
        tile.lineRecords.push_back({s.tile.data(), static_cast<int32_t>(s.tile.size()), static_cast<uint32_t>(i)});
        tile.lineRecordsFloat.push_back(
            {s.screen.data(), static_cast<int32_t>(s.screen.size()), static_cast<uint32_t>(i)});
    }
    for (Shape &s : tile.areas) {
        tagGGIPOLYGON area = {};
        area.pstPoints = s.tile.data();
        area.nPointCount = static_cast<int32_t>(s.tile.size());
        area.pusTriangles = s.triangles.data();
        area.nTriangleCount = static_cast<int16_t>(s.triangles.size() / 3);
        tile.areaRecords.push_back(area);
        area.pstPoints = s.screen.data();
        tile.areaRecordsScreen.push_back(area);
    }
}

void MakeLineTexture(Scene &scene) {
    scene.texels.assign(16 * 16 * 4, 0xFF);
    scene.texture.nWidth = scene.texture.nHeight = 16;
    scene.texture.nBytesPerPixel = 4;
    scene.texture.nPitch = 64;
    scene.texture.ePixelFormat = GPF_RGBA8888;
    scene.texture.pPixels = scene.texels.data();
    scene.texture.nPixelBytes = static_cast<int32_t>(scene.texels.size());
}

// A label of text laid out left to right from (x, y), each glyph box the size
// of its glyph (rendered here once, as a text layout would); its width in *w.
Label LayOut(const std::u16string &text, float x, float y, float *w = nullptr) {
    Label label;
    label.x = x;
    label.y = y;
    float lx = x;
    for (char16_t c : text) {
        const auto code = static_cast<uint16_t>(c);
        const tagGCHARINFO *g = GTextRender_GetCharInfo(code, kFontSize, 0);
        const float gw = g != nullptr ? g->pstTex->ucWidth : kFontSize / 2.0f;
        const float gh = g != nullptr ? g->pstTex->ucHeight : 0.0f;
        label.codes.push_back(code);
        label.positions.insert(label.positions.end(), {lx + gw / 2.0f, y, 0.0f});
        label.boxes.insert(label.boxes.end(), {0.0f, 0.0f, gw, gh});
        lx += gw + 1.0f;
    }
    if (w != nullptr) {
        *w = lx - x;
    }
    return label;
}

/* ---- The dense frame ----------------------------------------------------------------- */

constexpr int kDenseTiles = 16;
constexpr int kDenseRoads = 5000;
constexpr int kDenseRoadPoints = 8;
constexpr int kDenseAreas = 2000;
constexpr int kDenseBuildings = 500;
constexpr int kDenseLabels = 300;

// Label texts of the dense frame: street names and places, Latin and CJK in turn.
const std::u16string kDenseTexts[] = {
    u"Main St",   u"\u4e2d\u5c71\u8def",        // Zhongshan Road
    u"Exit 12",   u"\u4eba\u6c11\u5e7f\u573a",  // People's Square
    u"Park Ave",  u"\u5317\u4eac\u7ad9",        // Beijing Station
    u"Ring Rd 2", u"\u9ec4\u6cb3\u5927\u6865",  // Yellow River Bridge
    u"Museum",    u"\u897f\u76f4\u95e8",        // Xizhimen
};

// Screen pixels are its tile units; every tile's corner is the screen's.
void MakeDenseScene(Scene &scene) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> x(0, kWidth), y(0, kHeight), step(-30, 30);
    scene.units = 1.0f;
    scene.scaleLevel = 3;
    scene.tiles.resize(kDenseTiles);
    for (int t = 0; t < kDenseTiles; ++t) {
        scene.tiles[static_cast<size_t>(t)].mesh = static_cast<uint32_t>(t + 1);
    }
    const int perTile = kDenseRoads / kDenseTiles;
    for (int r = 0; r < kDenseRoads; ++r) {
        Shape s;
        tagGPOINT p = {x(rng), y(rng), 0};
        for (int k = 0; k < kDenseRoadPoints; ++k) {
            s.tile.push_back(p);
            s.screen.push_back({std::bit_cast<int32_t>(static_cast<float>(p.x)),
                                std::bit_cast<int32_t>(static_cast<float>(p.y)), 0});
            p.x += step(rng);
            p.y += step(rng);
        }
        // Road r is line r % perTile of tile r / perTile (the last 8 roads
        // of the 5,000 fall outside the 16 tiles of 312 and are not drawn).
        if (r / perTile < kDenseTiles) {
            scene.tiles[static_cast<size_t>(r / perTile)].lines.push_back(std::move(s));
        }
        scene.roadPoints += kDenseRoadPoints;
    }
    for (Tile &tile : scene.tiles) {
        const int32_t n = static_cast<int32_t>(tile.lines.size());
        tile.draws.push_back({0, n, 8, 1, {255, 255, 255, 255}, {90, 90, 90, 255}});
        tile.draws.push_back({0, n, 6, 0, {255, 255, 255, 255}, {90, 90, 90, 255}});
        scene.roads += n;
    }
    for (int a = 0; a < kDenseAreas; ++a) {
        const int ax = x(rng), ay = y(rng);
        Shape s;
        s.tile = {{ax, ay, 0}, {ax + 20, ay, 0}, {ax + 20, ay + 20, 0}, {ax, ay + 20, 0}};
        s.screen = s.tile;
        s.triangles = scene.boxTriangles;
        scene.tiles[static_cast<size_t>(a % kDenseTiles)].areas.push_back(std::move(s));
    }
    for (Tile &tile : scene.tiles) {
        tile.areaDraws.push_back({0, static_cast<int32_t>(tile.areas.size()), {120, 200, 120, 255}});
    }
    scene.areas = kDenseAreas;
    const int perTileBuildings = kDenseBuildings / kDenseTiles + 1;
    for (Tile &tile : scene.tiles) {
        tile.buildingPoints.reserve(static_cast<size_t>(perTileBuildings) * 5);
    }
    for (int b = 0; b < kDenseBuildings; ++b) {
        const int bx = x(rng), by = y(rng);
        Tile &tile = scene.tiles[static_cast<size_t>(b / perTileBuildings)];
        const size_t at = tile.buildingPoints.size();
        tile.buildingPoints.insert(tile.buildingPoints.end(),
                                   {{bx, by, 0}, {bx + 12, by, 0}, {bx + 12, by + 12, 0}, {bx, by + 12, 0}, {bx, by, 0}});
        tagGGIRAISEOBJ o = {};
        o.pstPoints = &tile.buildingPoints[at];
        o.nPointCount = 5;
        o.nX1 = bx;
        o.nY1 = by;
        o.nX2 = bx + 12;
        o.nY2 = by + 12;
        o.nFloors = 6;
        o.pusTriangles = scene.boxTriangles.data();
        o.nTriangleCount = 2;
        o.nIndex = b % perTileBuildings;
        o.fRaiseRate = 1.0f;
        tile.buildings.push_back(o);
    }
    scene.buildings = kDenseBuildings;
    for (int i = 0; i < kDenseLabels; ++i) {
        const float lx = static_cast<float>(x(rng)), ly = static_cast<float>(y(rng));
        scene.labels.push_back(LayOut(kDenseTexts[i % std::size(kDenseTexts)], lx, ly));
        scene.glyphs += static_cast<double>(scene.labels.back().codes.size());
    }
    for (Tile &tile : scene.tiles) {
        Finish(tile);
    }
}

/* ---- Street frames ---------------------------------------------------------------------
 *
 * Projection: a local equirectangular projection about the view's centre
 * (lon0, lat0): x = W/2 + (lon - lon0) cos(lat0) R / m, y = H/2 - (lat - lat0)
 * R / m, with R = the earth's radius times pi / 180 (metres per degree of
 * latitude) and m the view's metres per pixel. The map-object block keeps
 * latitude 0, so that the backend's width ratios (which take x as degrees of
 * longitude) are 1 on these isotropic units.
 *
 * Tiles: 512 x 512 pixels of the view's scale (768 m in the street view,
 * 3.84 km in the wide one), numbered from the projection of 11.8 E 57.8 N,
 * the north-west corner of the sample city. A view of 800 x 480 pixels
 * touches at most 3 x 2 of them, which the building cache (6 tiles) and the
 * line cache (8 tiles at scale level 11, 12 at level 9) both hold; every tile
 * the view touches is drawn whole, as the map scene hands over whole tiles,
 * so much of each drawn tile lies outside the view.
 *
 * Tile units: 8 per pixel, relative to the tile's corner. The tile's camera
 * maps them to the screen: in tile mode through the tile origin
 * (translation) and the tile model-view (1/8 scale), outside tile mode
 * through the model-view alone; both put a tile unit u at pixel
 * corner + u / 8.
 */

constexpr double kMetresPerDegree = 6371000.0 * 3.14159265358979323846 / 180.0;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr int32_t kTilePixels = 512;
constexpr float kTileUnits = 8.0f;
constexpr double kGridLon = 11.8;
constexpr double kGridLat = 57.8;
// Scale values that make the 2D loader read data levels 3 and 4.
constexpr int32_t kDataLevelScale[5] = {0, 100000, 10000, 1000, 100};
// The sample city's rectangle (left, top, right, bottom, millionths of a degree).
constexpr tagGRECT kCityRect = {11800000, 57800000, 12000000, 57600000};
constexpr uint32_t kCityCode = 370200;
constexpr size_t kMaxLabels = 150;
// Labels go on named pieces with at least this many pixels in the view, at
// least this far from another label of the same name.
constexpr double kMinLabelRun = 30.0;
constexpr double kSameNameSpacing = 200.0;
constexpr int32_t kMaxNameUnits = M2DL_MAX_NAME_UNITS;

struct View {
    double lon;
    double lat;
    double metresAcross;  // of the 800 pixels
    int32_t dataLevel;
    int32_t scaleLevel;
    bool wide;            // narrower roads, no buildings
    int32_t parks;        // synthetic areas (parks and water)
    double parkMin;       // their radius range in metres
    double parkMax;
    int32_t buildingsPerTile;
    double buildingMetres;  // side of a building's footprint
};

constexpr View kStreetView = {11.958, 57.698, 1200.0, 4, 11, false, 40, 25.0, 90.0, 100, 18.0};
constexpr View kWideView = {11.925, 57.695, 6000.0, 3, 9, true, 60, 150.0, 600.0, 0, 0.0};

// Road look per class, least important first (the order the classes are
// drawn in); body widths in pixels for the street and the wide view; a body
// of 2 pixels or less is one GL line without border, else the border pass
// is 2 pixels wider.
struct ClassLook {
    uint8_t cls;
    int32_t street;
    int32_t wide;
    tagGRGBA body;
    tagGRGBA border;
};

constexpr tagGRGBA kGrey = {150, 150, 150, 255};
constexpr tagGRGBA kDark = {120, 100, 80, 255};
constexpr ClassLook kLooks[] = {
    {rc::kClassTrack, 2, 2, {190, 160, 110, 255}, kGrey},
    {rc::kClassSteps, 2, 2, {230, 130, 110, 255}, kGrey},
    {rc::kClassCycleway, 2, 2, {110, 140, 230, 255}, kGrey},
    {rc::kClassFootway, 2, 2, {240, 140, 120, 255}, kGrey},
    {rc::kClassService, 4, 2, {255, 255, 255, 255}, kGrey},
    {rc::kClassMinor, 6, 3, {255, 255, 255, 255}, kGrey},
    {rc::kClassTertiary, 7, 4, {255, 255, 250, 255}, kGrey},
    {rc::kClassLink, 6, 3, {255, 240, 170, 255}, kDark},
    {rc::kClassSecondary, 8, 5, {255, 240, 170, 255}, kDark},
    {rc::kClassRoundabout, 8, 5, {255, 240, 170, 255}, kDark},
    {rc::kClassMajorLink, 8, 5, {250, 200, 110, 255}, kDark},
    {rc::kClassPrimary, 10, 6, {255, 220, 120, 255}, kDark},
    {rc::kClassTrunk, 12, 8, {250, 180, 90, 255}, kDark},
    {rc::kClassMotorway, 12, 8, {240, 150, 80, 255}, kDark},
};

constexpr tagGRGBA kPedestrianFill = {235, 230, 220, 255};
constexpr tagGRGBA kParkFill = {200, 230, 190, 255};
constexpr tagGRGBA kWaterFill = {170, 200, 240, 255};

struct CityRoad {
    uint8_t cls = 0;
    std::u16string name;
    std::vector<tagGPOINT> points;  // millionths of a degree
};

struct CityArea {
    std::vector<tagGPOINT> points;
    std::vector<uint16_t> triangles;
};

struct CityLevel {
    bool ok = false;
    std::vector<CityRoad> roads;
    std::vector<CityArea> areas;
};

// Every road piece and area of one data level of the sample city, read once
// through the engine's 2D map readers.
const CityLevel &CityData(int32_t level) {
    static std::map<int32_t, CityLevel> cache;
    auto [it, fresh] = cache.try_emplace(level);
    CityLevel &out = it->second;
    if (!fresh) {
        return out;
    }
    const std::string root = NAVI_CITY_DATA;
    std::vector<GCHAR> wide(root.size() + 1, 0);
    Gutf8towcs(wide.data(), static_cast<int32_t>(wide.size()), root.c_str());
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], wide.data(), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    if (!std::filesystem::exists(root) || dbl_Init(DBL_BIT_MAP, &paths) != 0) {
        return out;
    }
    void *handle = m2dl_CreateAssociationID();
    std::vector<tagGVAEOBJECTID> keys(256);
    const int32_t n = handle != nullptr ? m2dl_GetMeshIDListByRect(kDataLevelScale[level], &kCityRect,
                                                                   static_cast<int32_t>(keys.size()), keys.data())
                                        : 0;
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle,
                                M2DL_SECTION_ROADS | M2DL_SECTION_AREAS | M2DL_SECTION_TRIANGLES | M2DL_SECTION_NAMES,
                                1, keys[static_cast<size_t>(k)], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) {
            continue;
        }
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            if (l.pPoints == nullptr || l.usCount < 2 || (l.ucFormat & 0xF) != M2DL_FORMAT_MAP) {
                continue;
            }
            CityRoad road;
            road.cls = l.ucClass;
            for (int32_t u = 0; l.pszName != nullptr && u < kMaxNameUnits && l.pszName[u] != 0; ++u) {
                road.name.push_back(static_cast<char16_t>(l.pszName[u]));
            }
            const auto *p = static_cast<const tagGPOINT *>(l.pPoints);
            road.points.assign(p, p + l.usCount);
            out.roads.push_back(std::move(road));
        }
        for (uint32_t i = 0; i < mesh.unAreaCount; ++i) {
            const tagGMESHAREA &a = mesh.pstAreas[i];
            if (a.pPoints == nullptr || a.unCount < 3 || (a.ucFormat & 0xF) != M2DL_FORMAT_MAP ||
                a.pstTriangles == nullptr || a.pstTriangles[0].usCount == 0 || a.pstTriangles[0].pIndexes == nullptr) {
                continue;
            }
            CityArea area;
            const auto *p = static_cast<const tagGPOINT *>(a.pPoints);
            area.points.assign(p, p + a.unCount);
            const tagGMESHTRIANGLES &t = a.pstTriangles[0];
            for (uint32_t k = 0; k < 3u * t.usCount; ++k) {
                area.triangles.push_back(t.usWidth == 1 ? static_cast<const uint16_t *>(t.pIndexes)[k]
                                                        : static_cast<const uint8_t *>(t.pIndexes)[k]);
            }
            out.areas.push_back(std::move(area));
        }
        m2dl_Free(&mesh);
    }
    if (handle != nullptr) {
        m2dl_ReleaseAssociationID(handle);
    }
    dbl_Uninit(DBL_BIT_MAP);
    out.ok = !out.roads.empty();
    return out;
}

struct Projection {
    double lon0, lat0, kx, ky;  // pixels per degree
    double x(double lon) const { return kWidth / 2.0 + (lon - lon0) * kx; }
    double y(double lat) const { return kHeight / 2.0 - (lat - lat0) * ky; }
};

// Builds the street frame of a view; false when the city cannot be read.
bool MakeStreetScene(Scene &scene, const View &view) {
    const CityLevel &city = CityData(view.dataLevel);
    if (!city.ok) {
        return false;
    }
    const double mpp = view.metresAcross / kWidth;
    const Projection proj = {view.lon, view.lat, kMetresPerDegree * std::cos(view.lat * kDegree) / mpp,
                             kMetresPerDegree / mpp};
    scene.units = kTileUnits;
    scene.scaleLevel = view.scaleLevel;
    // The tiles the view touches, row by row.
    const double gx = proj.x(kGridLon), gy = proj.y(kGridLat);
    const auto col = [&](double px) { return static_cast<int32_t>(std::floor((px - gx) / kTilePixels)); };
    const auto row = [&](double py) { return static_cast<int32_t>(std::floor((py - gy) / kTilePixels)); };
    const int32_t c0 = col(0), c1 = col(kWidth - 1), r0 = row(0), r1 = row(kHeight - 1);
    std::map<std::pair<int32_t, int32_t>, size_t> tileOf;
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            Tile tile;
            tile.mesh = static_cast<uint32_t>((r + 1) * 1000 + c + 1);
            tile.originX = static_cast<int32_t>(std::lround(gx + c * kTilePixels));
            tile.originY = static_cast<int32_t>(std::lround(gy + r * kTilePixels));
            tileOf[{c, r}] = scene.tiles.size();
            scene.tiles.push_back(std::move(tile));
        }
    }
    auto findTile = [&](double px, double py) -> Tile * {
        const auto it = tileOf.find({col(px), row(py)});
        return it == tileOf.end() ? nullptr : &scene.tiles[it->second];
    };
    // Points on the ground: x and y in tile units, no height.
    auto toTile = [&](const Tile &t, double px, double py) {
        return tagGPOINT{static_cast<int32_t>(std::lround((px - t.originX) * kTileUnits)),
                         static_cast<int32_t>(std::lround((py - t.originY) * kTileUnits)), 0};
    };
    auto put = [&](Shape &s, const Tile &t, double px, double py) {
        s.tile.push_back(toTile(t, px, py));
        s.screen.push_back({std::bit_cast<int32_t>(static_cast<float>(px)),
                            std::bit_cast<int32_t>(static_cast<float>(py)), 0});
    };

    // Roads: each piece cut into runs of segments whose middles lie in one
    // tile; grouped per tile by class in draw order.
    std::map<uint8_t, size_t> lookOf;
    for (size_t i = 0; i < std::size(kLooks); ++i) {
        lookOf[kLooks[i].cls] = i;
    }
    std::vector<std::vector<std::vector<Shape>>> byClass(scene.tiles.size(),
                                                         std::vector<std::vector<Shape>>(std::size(kLooks)));
    // Label candidates: named pieces with their length in the view and the
    // middle of that part.
    struct NameRun {
        const std::u16string *name = nullptr;
        double length = 0;
        double x = 0, y = 0;
        size_t look = 0;
    };
    std::vector<NameRun> runs;
    for (const CityRoad &road : city.roads) {
        const auto look = lookOf.find(road.cls);
        if (look == lookOf.end()) {
            continue;
        }
        std::vector<std::pair<double, double>> px;
        for (const tagGPOINT &p : road.points) {
            px.emplace_back(proj.x(p.x / 1e6), proj.y(p.y / 1e6));
        }
        Tile *current = nullptr;
        Shape *shape = nullptr;
        std::vector<double> along;  // running length in the view at each segment end
        double inView = 0;
        for (size_t k = 0; k + 1 < px.size(); ++k) {
            const double mx = (px[k].first + px[k + 1].first) / 2, my = (px[k].second + px[k + 1].second) / 2;
            Tile *t = findTile(mx, my);
            if (t != nullptr && t != current) {
                auto &list = byClass[static_cast<size_t>(t - scene.tiles.data())][look->second];
                list.emplace_back();
                shape = &list.back();
                put(*shape, *t, px[k].first, px[k].second);
            }
            current = t;
            if (t != nullptr) {
                put(*shape, *t, px[k + 1].first, px[k + 1].second);
            }
            if (mx >= 0 && mx < kWidth && my >= 0 && my < kHeight) {
                inView += std::hypot(px[k + 1].first - px[k].first, px[k + 1].second - px[k].second);
            }
            along.push_back(inView);
        }
        if (!road.name.empty() && inView >= kMinLabelRun) {
            // The point halfway along the part in the view.
            const size_t k = static_cast<size_t>(std::lower_bound(along.begin(), along.end(), inView / 2) - along.begin());
            runs.push_back({&road.name, inView, (px[k].first + px[k + 1].first) / 2, (px[k].second + px[k + 1].second) / 2,
                            look->second});
        }
    }
    for (size_t t = 0; t < scene.tiles.size(); ++t) {
        Tile &tile = scene.tiles[t];
        // Lines of one class are consecutive; the border pass of every
        // bordered class comes before the bodies.
        std::vector<RoadDraw> bodies;
        for (size_t l = 0; l < std::size(kLooks); ++l) {
            auto &list = byClass[t][l];
            if (list.empty()) {
                continue;
            }
            const ClassLook &look = kLooks[l];
            const int32_t width = view.wide ? look.wide : look.street;
            RoadDraw draw = {tile.lines.size(), static_cast<int32_t>(list.size()), width, 0, look.body, look.border};
            for (Shape &s : list) {
                scene.roadPoints += static_cast<double>(s.tile.size());
                tile.lines.push_back(std::move(s));
            }
            scene.roads += draw.count;
            if (width > 2) {
                RoadDraw border = draw;
                border.width = width + 2;
                border.border = 1;
                tile.draws.push_back(border);
            }
            bodies.push_back(draw);
        }
        // Footways and other lines of 2 pixels first, under the borders.
        std::stable_partition(bodies.begin(), bodies.end(), [](const RoadDraw &d) { return d.width <= 2; });
        const auto thin = std::find_if(bodies.begin(), bodies.end(), [](const RoadDraw &d) { return d.width > 2; });
        tile.draws.insert(tile.draws.begin(), bodies.begin(), thin);
        tile.draws.insert(tile.draws.end(), thin, bodies.end());
    }

    // Areas: the city's pedestrian areas, then synthetic parks and water.
    std::mt19937 rng(29);
    std::vector<std::vector<Shape>> pedestrian(scene.tiles.size()), parks(scene.tiles.size()),
        water(scene.tiles.size());
    for (const CityArea &area : city.areas) {
        const tagGPOINT &first = area.points.front();
        Tile *t = findTile(proj.x(first.x / 1e6), proj.y(first.y / 1e6));
        if (t == nullptr) {
            continue;
        }
        Shape s;
        for (const tagGPOINT &p : area.points) {
            const double px = proj.x(p.x / 1e6), py = proj.y(p.y / 1e6);
            s.tile.push_back(toTile(*t, px, py));
            s.screen.push_back({static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(py)), 0});
        }
        s.triangles = area.triangles;
        pedestrian[static_cast<size_t>(t - scene.tiles.data())].push_back(std::move(s));
    }
    std::uniform_real_distribution<double> ax(0, kWidth), ay(0, kHeight), radius(view.parkMin, view.parkMax),
        wobble(0.7, 1.0);
    constexpr int kParkCorners = 10;
    for (int32_t i = 0; i < view.parks; ++i) {
        const double cx = ax(rng), cy = ay(rng), r = radius(rng) / mpp;
        Tile *t = findTile(cx, cy);
        Shape s;
        for (int k = 0; k < kParkCorners; ++k) {
            const double a = 2 * 3.14159265358979323846 * k / kParkCorners, rr = r * wobble(rng);
            const double px = cx + rr * std::cos(a), py = cy + rr * std::sin(a);
            s.tile.push_back(toTile(*t, px, py));
            s.screen.push_back({static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(py)), 0});
            if (k >= 2) {
                s.triangles.insert(s.triangles.end(), {0, static_cast<uint16_t>(k - 1), static_cast<uint16_t>(k)});
            }
        }
        auto &list = i % 3 == 2 ? water : parks;
        list[static_cast<size_t>(t - scene.tiles.data())].push_back(std::move(s));
    }
    for (size_t t = 0; t < scene.tiles.size(); ++t) {
        Tile &tile = scene.tiles[t];
        for (auto [list, fill] : {std::pair{&parks[t], kParkFill}, std::pair{&water[t], kWaterFill},
                                  std::pair{&pedestrian[t], kPedestrianFill}}) {
            if (list->empty()) {
                continue;
            }
            tile.areaDraws.push_back({tile.areas.size(), static_cast<int32_t>(list->size()), fill});
            scene.areas += static_cast<double>(list->size());
            for (Shape &s : *list) {
                tile.areas.push_back(std::move(s));
            }
        }
    }

    // Buildings: coloured boxes of 6 floors, anywhere in each tile.
    const int32_t side = static_cast<int32_t>(view.buildingMetres / mpp * kTileUnits);
    std::uniform_int_distribution<int32_t> bx(0, static_cast<int32_t>(kTilePixels * kTileUnits) - side);
    for (Tile &tile : scene.tiles) {
        tile.buildingPoints.reserve(static_cast<size_t>(view.buildingsPerTile) * 5);
        for (int32_t b = 0; b < view.buildingsPerTile; ++b) {
            const int32_t x = bx(rng), y = bx(rng);
            const size_t at = tile.buildingPoints.size();
            tile.buildingPoints.insert(tile.buildingPoints.end(), {{x, y, 0},
                                                                   {x + side, y, 0},
                                                                   {x + side, y + side, 0},
                                                                   {x, y + side, 0},
                                                                   {x, y, 0}});
            tagGGIRAISEOBJ o = {};
            o.pstPoints = &tile.buildingPoints[at];
            o.nPointCount = 5;
            o.nX1 = x;
            o.nY1 = y;
            o.nX2 = x + side;
            o.nY2 = y + side;
            o.nFloors = 6;
            o.pusTriangles = scene.boxTriangles.data();
            o.nTriangleCount = 2;
            o.nIndex = b;
            o.fRaiseRate = 1.0f;
            tile.buildings.push_back(o);
        }
        scene.buildings += view.buildingsPerTile;
    }

    // Labels: the road names of the view, the most important roads and the
    // longest pieces first, each upright at the middle of the piece's part in
    // the view, inside the view, clear of the labels placed before it and
    // away from other labels of the same name.
    std::stable_sort(runs.begin(), runs.end(), [](const NameRun &a, const NameRun &b) {
        return a.look != b.look ? a.look > b.look : a.length > b.length;
    });
    std::vector<tagGFRECT> placed;
    std::map<std::u16string, std::vector<std::pair<double, double>>> spots;
    for (const NameRun &run : runs) {
        if (scene.labels.size() >= kMaxLabels) {
            break;
        }
        std::vector<std::pair<double, double>> &same = spots[*run.name];
        if (std::any_of(same.begin(), same.end(), [&](const auto &o) {
                return std::hypot(o.first - run.x, o.second - run.y) < kSameNameSpacing;
            })) {
            continue;
        }
        float w = 0;
        LayOut(*run.name, 0, 0, &w);
        const float left = static_cast<float>(run.x) - w / 2, top = static_cast<float>(run.y) - kFontSize / 2.0f;
        const tagGFRECT box = {left - 2, top - 2, left + w + 2, top + kFontSize + 2};
        if (box.left < 0 || box.top < 0 || box.right > kWidth || box.bottom > kHeight ||
            std::any_of(placed.begin(), placed.end(), [&](const tagGFRECT &o) {
                return box.left < o.right && o.left < box.right && box.top < o.bottom && o.top < box.bottom;
            })) {
            continue;
        }
        placed.push_back(box);
        same.emplace_back(run.x, run.y);
        scene.labels.push_back(LayOut(*run.name, left, static_cast<float>(run.y)));
        scene.labels.back().x = static_cast<float>(run.x);
        scene.glyphs += static_cast<double>(run.name->size());
    }
    for (Tile &tile : scene.tiles) {
        Finish(tile);
    }
    return true;
}

/* ---- Drawing ------------------------------------------------------------------------- */

// The frame's map-object block: a flat camera whose units are screen pixels
// (x right, the map's y down), outside tile mode.
tagGMAPOBJATTR ViewAttr(const Scene &scene) {
    tagGMAPOBJATTR attr = {};
    attr.fScaleX = attr.fScaleZ = 1.0f;
    attr.fScaleValue = 15.0f;
    attr.fLevelLengthFactor = attr.fViewLengthFactor = attr.fModelScale = 1.0f;
    attr.nScaleLevel = scene.scaleLevel;
    for (int i = 0; i < 4; ++i) {
        attr.afModelView[5 * i] = 1.0f;
        attr.afTileModelView[5 * i] = 1.0f;
    }
    attr.afProjection[0] = 2.0f / kWidth;
    attr.afProjection[9] = -2.0f / kHeight;
    attr.afProjection[12] = -1.0f;
    attr.afProjection[13] = 1.0f;
    attr.afProjection[15] = 1.0f;
    return attr;
}

// The block of one tile: tile units (scene.units per pixel) relative to the
// tile's corner. In tile mode the backend moves them by the tile origin
// (centre - origin in x, origin - centre in y) and then applies the tile
// model-view; outside tile mode the model-view does both.
tagGMAPOBJATTR TileAttr(const Scene &scene, const Tile &tile, bool tiled) {
    tagGMAPOBJATTR attr = ViewAttr(scene);
    const float u = scene.units;
    attr.fLevelLengthFactor = attr.fViewLengthFactor = u;
    if (tiled) {
        attr.nMode = 1;
        attr.bTile = 1;
        attr.nTileOriginX = -static_cast<int32_t>(static_cast<float>(tile.originX) * u);
        attr.nTileOriginY = static_cast<int32_t>(static_cast<float>(tile.originY) * u);
        attr.afTileModelView[0] = attr.afTileModelView[10] = 1.0f / u;
    } else {
        attr.afModelView[0] = attr.afModelView[10] = 1.0f / u;
        attr.afModelView[12] = static_cast<float>(tile.originX);
        attr.afModelView[14] = static_cast<float>(tile.originY);
    }
    return attr;
}

void SetTileKey(tagGGIATTR &attr, const Tile &tile) {
    std::memset(attr.aucTileKey, 0, sizeof(attr.aucTileKey));
    std::memcpy(attr.aucTileKey + 4, &tile.mesh, sizeof(tile.mesh));
}

tagGGIATTR TextStyle() {
    tagGGIATTR text = {};
    text.stText.nFontWidth = kFontSize;
    text.stText.nFontHeight = kFontSize;
    text.stText.stTextColour = {30, 30, 30, 255};
    text.stText.nAlign = GGI_ALIGN_CENTER;
    text.stText.nIntPos = 1;
    text.stText.fGLScale = 1.0f;
    text.stWords.nPixelSnap = 1;
    return text;
}

// The drawing calls of a frame, through the GL entry points or the
// interface; soft is the software frame (null under GL).
struct Calls {
    void *(*setAttr)(const tagGMAPOBJATTR *);
    int32_t (*lines)(const tagGGIATTR *, const tagGGIPOLYLINE *, int32_t);
    int32_t (*polygons)(const tagGGIATTR *, const tagGGIPOLYGON *, int32_t);
    int32_t (*buildings)(const tagGGIATTR *, const tagGGIRAISEOBJ *, int32_t);
};

constexpr Calls kGlCalls = {GGL_SetMapObjectAttr, GGL_DrawPolylines, GGL_DrawPolygons, GGL_DrawRaiseObjects};
constexpr Calls kInterfaceCalls = {GGI_SetMapObjectAttr, GGI_DrawPolylines, GGI_DrawPolygons, GGI_DrawRaiseObjects};

// Areas, roads and buildings of every tile, each tile with its camera.
void DrawTiles(Scene &scene, bool tiled, const Calls &calls, tagGBITMAP *soft) {
    for (const Tile &tile : scene.tiles) {
        const tagGMAPOBJATTR attr = TileAttr(scene, tile, false);
        calls.setAttr(&attr);
        tagGGIATTR area = {};
        area.eDrawMode = GGI_DRAW_3D;
        if (soft != nullptr) {
            GGI_SetBitmapAttr(&area, soft);
        }
        const auto &records = soft != nullptr ? tile.areaRecordsScreen : tile.areaRecords;
        for (const AreaDraw &d : tile.areaDraws) {
            area.stPolygon.stFillColor = d.fill;
            calls.polygons(&area, &records[d.first], d.count);
        }
    }
    tagGGIATTR road = {};
    road.eDrawMode = GGI_DRAW_3D;
    road.stLine.pstTexture = &scene.texture;
    if (soft != nullptr) {
        GGI_SetBitmapAttr(&road, soft);
    }
    for (const Tile &tile : scene.tiles) {
        const tagGMAPOBJATTR attr = TileAttr(scene, tile, tiled);
        calls.setAttr(&attr);
        SetTileKey(road, tile);
        road.unTileLineCount = static_cast<uint32_t>(tile.lines.size());
        const auto &records = soft != nullptr ? tile.lineRecordsFloat : tile.lineRecords;
        for (const RoadDraw &d : tile.draws) {
            road.stLine.bBorder = d.border;
            road.stLine.nWidth = d.width;
            road.stLine.stColor = d.colour;
            road.stLine.stBorderColor = d.borderColour;
            calls.lines(&road, &records[d.first], d.count);
        }
    }
}

void DrawBuildings(Scene &scene, bool tiled, const Calls &calls, tagGBITMAP *soft) {
    tagGGIATTR building = {};
    building.stPolygon.pstFillTexture = &scene.texture;
    building.stPolygon.stFillColor = {255, 255, 255, 200};
    if (soft != nullptr) {
        GGI_SetBitmapAttr(&building, soft);
    }
    for (const Tile &tile : scene.tiles) {
        if (tile.buildings.empty()) {
            continue;
        }
        const tagGMAPOBJATTR attr = TileAttr(scene, tile, tiled);
        calls.setAttr(&attr);
        SetTileKey(building, tile);
        building.sTileBlockCount = static_cast<int16_t>(tile.buildings.size());
        calls.buildings(&building, tile.buildings.data(), static_cast<int32_t>(tile.buildings.size()));
    }
}

bool HasBuildings(const Scene &scene) {
    return std::any_of(scene.tiles.begin(), scene.tiles.end(), [](const Tile &t) { return !t.buildings.empty(); });
}

// One frame through the GL backend's entry points, finished.
[[gnu::noinline]] void DrawFrame(Scene &scene, bool tiled) {
    GGL_BeginPaint(0, &kClearColour);
    DrawTiles(scene, tiled, kGlCalls, nullptr);
    if (HasBuildings(scene) && GGL_BeginPaint(2, nullptr) == 0) {
        DrawBuildings(scene, tiled, kGlCalls, nullptr);
        GGL_EndPaint(2);
    }
    const tagGMAPOBJATTR view = ViewAttr(scene);
    GGL_SetMapObjectAttr(&view);
    const tagGGIATTR text = TextStyle();
    for (const Label &label : scene.labels) {
        const tagGGLSTRING str = {label.codes.data(), static_cast<int32_t>(label.codes.size()),
                                  label.positions.data(), label.boxes.data(), nullptr};
        GGL_DrawString(&text, &str);
    }
    GGL_EndPaint(0);
    __glFinish();
}

// One frame through the graphics interface with the backend it was started
// with; target is the software frame (null under GL, which is finished).
[[gnu::noinline]] void DrawFrameGGI(Scene &scene, tagGBITMAP *target) {
    const bool soft = target != nullptr;
    if (soft) {
        // The host's clear of the frame buffer before the map is drawn.
        const uint16_t clear = static_cast<uint16_t>(((kClearRgba.r >> 3) << 11) | ((kClearRgba.g >> 2) << 5) |
                                                     (kClearRgba.b >> 3));
        std::fill_n(reinterpret_cast<uint16_t *>(target->pPixels), kWidth * kHeight, clear);
    }
    GGI_BeginPaint(0, &kClearRgba);
    DrawTiles(scene, true, kInterfaceCalls, target);
    if (HasBuildings(scene) && GGI_BeginPaint(2, nullptr) == 0) {
        DrawBuildings(scene, true, kInterfaceCalls, target);
        GGI_EndPaint(2);
    }
    tagGMAPOBJATTR view = ViewAttr(scene);
    GGI_SetMapObjectAttr(&view);
    tagGGIATTR text = TextStyle();
    GGI_SetBitmapAttr(&text, target);
    for (const Label &label : scene.labels) {
        tagGGITEXTITEM item = {};
        item.pText = label.codes.data();
        item.acLineLen[0] = static_cast<int8_t>(std::min<size_t>(label.codes.size(), INT8_MAX));
        item.nLineCount = 1;
        item.fX = label.x;
        item.fY = label.y;
        GGI_DrawText(&text, &item);
    }
    GGI_EndPaint(0);
    if (!soft) {
        __glFinish();
    }
}

int32_t EnglishLanguage() {
    return 1;
}

// The fonts of the build tree: the CJK face, and the Latin face for Western
// characters under the English language. Loaded once per program.
bool LoadFonts() {
    static int loaded = -1;
    if (loaded < 0) {
        const std::string dir = NAVI_FONT_DIR;
        const uint8_t widths[] = {kFontSize};
        loaded = FONT_SetFontInfo(widths, 1) == 0 ? 1 : 0;
        for (auto [kind, name] : {std::pair{FONT_KIND_CHN, "/simhei.ttf"}, std::pair{FONT_KIND_ENG, "/arial.ttf"}}) {
            const std::string path = dir + name;
            std::vector<GCHAR> wide(path.begin(), path.end());
            wide.push_back(0);
            if (!std::filesystem::exists(path) || FONT_InitFont(kind, wide.data()) != 0) {
                loaded = 0;
            }
        }
        g_stParam.pfnGetLanguage = EnglishLanguage;
    }
    return loaded == 1;
}

// Kept to the end of the program: the driver stays loaded (releasing the
// display at exit leaves driver allocations that leak checkers report).
navi::platform::gl::HeadlessContext &Context() {
    static auto *context = new navi::platform::gl::HeadlessContext;
    static bool made = false;
    if (!made) {
        made = true;
        if (context->create(kWidth, kHeight)) {
            context->makeCurrent();
            GGles_SetProcAddressLoader(&navi::platform::gl::procAddress);
        }
    }
    return *context;
}

/* ---- A GL driver that takes every call and draws nothing ---------------------------- */

// Every entry point returns zero (or nothing) and counts the call; the few
// whose answers the backend acts on answer as a working driver would: names
// for new objects, compiled shaders, linked programs, complete framebuffers.
int64_t s_nullCalls = 0;
GLuint s_nullNames = 0;

template <typename R>
R NullResult() {
    ++s_nullCalls;
    if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

void NullNames(GLsizei n, GLuint *names) {
    ++s_nullCalls;
    for (GLsizei i = 0; i < n && names != nullptr; ++i) {
        names[i] = ++s_nullNames;
    }
}

void NullObjectParameter(GLuint, GLenum pname, GLint *params) {
    ++s_nullCalls;
    if (params != nullptr) {
        *params = pname == GL_COMPILE_STATUS || pname == GL_LINK_STATUS ? GL_TRUE : 0;
    }
}

const std::map<std::string, void *> &NullTable() {
    static const std::map<std::string, void *> table = [] {
        std::map<std::string, void *> t;
#define GGLES_FN(name, NAME)                                                                   \
    t["gl" #name] = reinterpret_cast<void *>(static_cast<PFNGL##NAME##PROC>([](auto... args) { \
        return NullResult<decltype(std::declval<PFNGL##NAME##PROC>()(args...))>();             \
    }));
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN
        auto create = [] {
            ++s_nullCalls;
            return ++s_nullNames;
        };
        t["glCreateProgram"] = reinterpret_cast<void *>(static_cast<PFNGLCREATEPROGRAMPROC>(create));
        t["glCreateShader"] = reinterpret_cast<void *>(
            static_cast<PFNGLCREATESHADERPROC>([](GLenum) { return (++s_nullCalls, ++s_nullNames); }));
        for (const char *gen : {"glGenBuffers", "glGenTextures", "glGenFramebuffers", "glGenRenderbuffers"}) {
            t[gen] = reinterpret_cast<void *>(&NullNames);
        }
        t["glGetShaderiv"] = reinterpret_cast<void *>(&NullObjectParameter);
        t["glGetProgramiv"] = reinterpret_cast<void *>(&NullObjectParameter);
        auto yes = [](GLuint) -> GLboolean { return (++s_nullCalls, GL_TRUE); };
        t["glIsBuffer"] = reinterpret_cast<void *>(static_cast<PFNGLISBUFFERPROC>(yes));
        t["glIsTexture"] = reinterpret_cast<void *>(static_cast<PFNGLISTEXTUREPROC>(yes));
        t["glCheckFramebufferStatus"] = reinterpret_cast<void *>(static_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(
            [](GLenum) -> GLenum { return (++s_nullCalls, GL_FRAMEBUFFER_COMPLETE); }));
        return t;
    }();
    return table;
}

void *NullProcAddress(const char *name) {
    const auto &table = NullTable();
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

/* ---- Runs ------------------------------------------------------------------------------ */

enum class Frame { kDense, kStreet, kStreetWide };

bool Ready(benchmark::State &state) {
    if (!Context().valid()) {
        state.SkipWithError("no EGL context");
        return false;
    }
    if (!LoadFonts()) {
        state.SkipWithError("the fonts of the build tree's navi-data cannot be loaded");
        return false;
    }
    return true;
}

bool StartGL(benchmark::State &state) {
    tagGGLPARAM param = {};
    param.pfnGetCharBmp = FONT_GetCharBmpFunc;
    if (GGL_Initialize(&param) != 0) {
        state.SkipWithError("GGL_Initialize failed");
        return false;
    }
    return true;
}

// The scene of a frame (label layout needs the GL backend started: its
// glyph sizes); false, with the benchmark skipped, when it cannot be made.
bool MakeScene(benchmark::State &state, Frame frame, Scene &scene) {
    MakeLineTexture(scene);
    if (frame == Frame::kDense) {
        MakeDenseScene(scene);
        return true;
    }
    if (!MakeStreetScene(scene, frame == Frame::kStreet ? kStreetView : kWideView)) {
        state.SkipWithError("the sample city of the build tree's navi-data cannot be read");
        return false;
    }
    return true;
}

void SceneCounters(benchmark::State &state, const Scene &scene) {
    state.counters["roads"] = scene.roads;
    state.counters["road_points"] = scene.roadPoints;
    state.counters["tiles"] = static_cast<double>(scene.tiles.size());
    state.counters["areas"] = scene.areas;
    state.counters["buildings"] = scene.buildings;
    state.counters["labels"] = static_cast<double>(scene.labels.size());
    state.counters["glyphs"] = scene.glyphs;
}

void RunFrame(benchmark::State &state, Frame frame, bool tiled) {
    if (!Ready(state) || !StartGL(state)) {
        return;
    }
    {
        Scene scene;
        if (MakeScene(state, frame, scene)) {
            GGL_BitmapGenTexture(&scene.texture, 0);
            // In tile mode the first frame fills the caches with strips and
            // buildings, the second joins each tile's strips into buffers.
            DrawFrame(scene, tiled);
            DrawFrame(scene, tiled);
            if (const char *dir = std::getenv("BENCH_GL_FRAME_PNG"); dir != nullptr) {
                const char *names[] = {"city", "street", "street_wide"};
                navi::platform::gl::writePng(std::string(dir) + "/" + names[static_cast<int>(frame)] +
                                                 (tiled ? "_ours.png" : "_uncached.png"),
                                             kWidth, kHeight, Context().readRgba());
            }
            double calls = 0;
            const int64_t built = GLine_GetBuiltVertexCount();
            const int64_t skipped = GLine_GetSkippedBufferVertexCount();
            {
                navi::test::GLCallCounter counter;
                DrawFrame(scene, tiled);
                calls = counter.total();
                state.counters["draws"] = counter.count("DrawArrays") + counter.count("DrawElements");
                state.counters["buffer_uploads"] = counter.count("BufferData");
                state.counters["texture_binds"] = counter.count("BindTexture");
            }
            state.counters["road_vertices"] = static_cast<double>(GLine_GetBuiltVertexCount() - built);
            state.counters["unseen_vertices"] = static_cast<double>(GLine_GetSkippedBufferVertexCount() - skipped);
            for (auto _ : state) {
                DrawFrame(scene, tiled);
            }
            state.counters["gl_calls"] = calls;
            SceneCounters(state, scene);
            state.SetItemsProcessed(state.iterations());
            state.SetLabel("frames");
            GGL_BitmapDelTexture(&scene.texture);
        }
    }
    GGL_DeInitialize();
}

// The frame against the null driver: what the engine itself costs. The
// scene is laid out with the real driver (glyph sizes), then drawn with the
// null one.
void RunEngineFrame(benchmark::State &state, Frame frame, bool tiled) {
    if (!Ready(state) || !StartGL(state)) {
        return;
    }
    Scene scene;
    const bool made = MakeScene(state, frame, scene);
    GGL_DeInitialize();
    if (!made) {
        return;
    }
    GGles_SetProcAddressLoader(&NullProcAddress);
    if (StartGL(state)) {
        GGL_BitmapGenTexture(&scene.texture, 0);
        DrawFrame(scene, tiled);
        DrawFrame(scene, tiled);
        const int64_t before = s_nullCalls;
        DrawFrame(scene, tiled);
        const int64_t calls = s_nullCalls - before;
        for (auto _ : state) {
            DrawFrame(scene, tiled);
        }
        state.counters["gl_calls"] = static_cast<double>(calls);
        state.SetItemsProcessed(state.iterations());
        state.SetLabel("frames");
        GGL_BitmapDelTexture(&scene.texture);
        GGL_DeInitialize();
    }
    GGles_SetProcAddressLoader(&navi::platform::gl::procAddress);
}

// The scene through the interface with the software backend or the GL backend.
void RunInterfaceFrame(benchmark::State &state, Frame frame, bool soft) {
    if (!Ready(state) || !StartGL(state)) {  // the label layout reads the GL glyph sizes
        return;
    }
    Scene scene;
    const bool made = MakeScene(state, frame, scene);
    GGL_DeInitialize();
    if (!made) {
        return;
    }
    tagGGIPARAM param = {};
    param.eGGIType = soft ? GGI_TYPE_SOFTWARE : GGI_TYPE_GLES2;
    param.pfnGetLanguage = EnglishLanguage;
    GGI_SetAntialias(1);
    if (GGI_Initialize(&param) != 0) {
        state.SkipWithError("GGI_Initialize failed");
        return;
    }
    std::vector<uint16_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    tagGBITMAP target;
    GGI_DescribeRGB565(&target, pixels.data(), kWidth, kHeight);
    tagGBITMAP *frameBuffer = soft ? &target : nullptr;
    if (!soft) {
        GGL_BitmapGenTexture(&scene.texture, 0);
    }
    DrawFrameGGI(scene, frameBuffer);  // fills the caches
    DrawFrameGGI(scene, frameBuffer);
    for (auto _ : state) {
        DrawFrameGGI(scene, frameBuffer);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
    if (!soft) {
        GGL_BitmapDelTexture(&scene.texture);
    }
    GGI_DeInitialize();
    g_euGGIType = GGI_TYPE_SOFTWARE;
}

void BM_street_frame(benchmark::State &state, Frame frame, bool tiled) {
    RunFrame(state, frame, tiled);
}
void BM_engine_frame(benchmark::State &state, Frame frame, bool tiled) {
    RunEngineFrame(state, frame, tiled);
}
void BM_interface_frame(benchmark::State &state, Frame frame, bool soft) {
    RunInterfaceFrame(state, frame, soft);
}

BENCHMARK_CAPTURE(BM_street_frame, street_ours, Frame::kStreet, true)
    ->Name("BM_gl_street_frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_street_frame, street_uncached, Frame::kStreet, false)
    ->Name("BM_gl_street_frame/uncached")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_street_frame, wide_ours, Frame::kStreetWide, true)
    ->Name("BM_gl_street_frame_wide/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_street_frame, wide_uncached, Frame::kStreetWide, false)
    ->Name("BM_gl_street_frame_wide/uncached")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_street_frame, dense_ours, Frame::kDense, true)
    ->Name("BM_gl_city_frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_street_frame, dense_uncached, Frame::kDense, false)
    ->Name("BM_gl_city_frame/uncached")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_engine_frame, street_ours, Frame::kStreet, true)
    ->Name("BM_gl_street_cpu/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_engine_frame, street_uncached, Frame::kStreet, false)
    ->Name("BM_gl_street_cpu/uncached")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_engine_frame, wide_ours, Frame::kStreetWide, true)
    ->Name("BM_gl_street_cpu_wide/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_engine_frame, wide_uncached, Frame::kStreetWide, false)
    ->Name("BM_gl_street_cpu_wide/uncached")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_engine_frame, dense_ours, Frame::kDense, true)
    ->Name("BM_gl_city_cpu/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_engine_frame, dense_uncached, Frame::kDense, false)
    ->Name("BM_gl_city_cpu/uncached")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_interface_frame, street_ours, Frame::kStreet, false)
    ->Name("BM_gl-frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_interface_frame, street_soft, Frame::kStreet, true)
    ->Name("BM_gl-frame/soft")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_interface_frame, dense_ours, Frame::kDense, false)
    ->Name("BM_gl-frame-dense/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_interface_frame, dense_soft, Frame::kDense, true)
    ->Name("BM_gl-frame-dense/soft")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
