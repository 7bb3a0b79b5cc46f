// The sample-city fixture of the map module's tests (see city_fixture.h).
#include "tests/map/city_fixture.h"

#include <algorithm>
#include <cstring>

#include "Engine/data/dbl.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/kernel/mek.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/map/mesh_spy.h"

extern "C" {
// Runs the map module on real city data and decodes the same data a second way for comparison. The
// suite opens the data layer through Open, SetUp starts the scene and then the map module, View
// makes map objects, and Frame collects one frame's display lists for Flatten. DecodeRect bypasses
// the module and copies meshes into Level structures, which Decoded caches per data level. The
// open state is static and shared by a suite's tests, while the map objects belong to one test.
// Open has to succeed before SetUp lets a test run.
int32_t __real_m2dl_GetMeshIDListByRect(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t __real_m2dl_GetMeshData(tagGMESHREQUEST *request, tagGMESHDATA *mesh);
}

namespace city_test {
namespace {

// Indexed directly by data level, so slot 0 is a filler and level 3 gives 1000.
constexpr int32_t kLevelScale[5] = {0, 100000, 10000, 1000, 100};

// Filled on first use by Decoded and kept for the whole process, so an entry reflects the data
// that was open at its first call.
std::unique_ptr<Level> s_levels[5];

// The high half of a byte comes first: a leading byte 0x3A gives 3 for k = 0 and 10 for k = 1.
uint8_t NibbleAt(const uint8_t *b, uint32_t k) { return (k & 1) == 0 ? b[k / 2] >> 4 : b[k / 2] & 0x0F; }

// Unpacks one level per point. The last point's level is not read and stays 0; a null pointer or
// fewer than two points gives all zeros. With count 5, entries 0 to 3 are read and entry 4 is 0.
std::vector<uint8_t> Levels(const uint8_t *nibbles, uint32_t count)
{
    std::vector<uint8_t> out(count, 0);
    for (uint32_t k = 0; nibbles != nullptr && count >= 2 && k + 1 < count; ++k) {
        out[k] = NibbleAt(nibbles, k);
    }
    return out;
}

}  // namespace

// Calls the __real_ functions, so meshes served, failures set and reads logged by the mesh spy
// neither affect this decoding nor are affected by it.
std::unique_ptr<Level> DecodeRect(int32_t scaleValue, const tagGRECT &rect, int32_t maxMeshes)
{
    auto out = std::make_unique<Level>();
    void *handle = m2dl_CreateAssociationID();
    std::vector<tagGVAEOBJECTID> keys(static_cast<size_t>(maxMeshes));
    const int32_t n = __real_m2dl_GetMeshIDListByRect(scaleValue, &rect, maxMeshes, keys.data());
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, 0xDF, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        // A mesh that fails to load is left out entirely, without even an entry in meshRects.
        if (__real_m2dl_GetMeshData(&request, &mesh) != 0) {
            continue;
        }
        out->meshRects[keys[k].unMeshID] = mesh.stRect;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            Road r;
            r.mesh = keys[k];
            r.index = static_cast<int32_t>(i);
            m2dl_GetPackRoadId(&mesh, r.index, &r.id);
            r.lineClass = l.ucClass;
            r.kind = l.ucKind;
            r.flags = l.ucFlags;
            r.value = l.usValue;
            const auto *pts = static_cast<const tagGPOINT *>(l.pPoints);
            // The points are copied because the mesh's memory is released at the end of this pass.
            r.pts.assign(pts, pts + l.usCount);
            r.levels = Levels(l.pucNibbles, l.usCount);
            r.rect = l.stRect;
            out->roads.push_back(std::move(r));
        }
        for (uint32_t i = 0; i < mesh.unAreaCount; ++i) {
            const tagGMESHAREA &a = mesh.pstAreas[i];
            Area area;
            area.mesh = keys[k];
            area.index = static_cast<int32_t>(i);
            area.kind = a.ucKind;
            const auto *pts = static_cast<const tagGPOINT *>(a.pPoints);
            area.pts.assign(pts, pts + a.unCount);
            area.levels = Levels(a.pucNibbles, a.unCount);
            area.rect = a.stRect;
            // Just the first triangle list is taken; an area without one keeps an empty vector.
            if (a.pstTriangles != nullptr && a.pstTriangles[0].pIndexes != nullptr) {
                const tagGMESHTRIANGLES &t = a.pstTriangles[0];
                for (uint32_t v = 0; v < 3u * t.usCount; ++v) {
                    // Width 1 marks 16-bit indexes, anything else is read as 8-bit. usCount counts
                    // triangles, hence three indexes for each.
                    area.triangles.push_back(t.usWidth == 1 ? static_cast<const uint16_t *>(t.pIndexes)[v]
                                                            : static_cast<const uint8_t *>(t.pIndexes)[v]);
                }
            }
            out->areas.push_back(std::move(area));
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    // The map stores positions in the vector rather than pointers, so it stays usable if roads is
    // moved or reallocated.
    for (size_t i = 0; i < out->roads.size(); ++i) {
        out->byKey[{out->roads[i].mesh.unMeshID, out->roads[i].index}] = i;
    }
    return out;
}

bool CityTest::open_ = false;
uint32_t CityTest::parts_ = 0;
std::string CityTest::root_;

// Returns null for an unknown pair. The pointer refers into roads and lasts as long as that vector
// is unchanged.
const Road *Level::Find(uint32_t mesh, int32_t index) const
{
    const auto it = byKey.find({mesh, index});
    return it != byKey.end() ? &roads[it->second] : nullptr;
}

// The level must be 1 to 4, as the index is not checked. The reference stays valid across later
// calls because each Level has its own heap object.
const Level &Decoded(int32_t level)
{
    std::unique_ptr<Level> &l = s_levels[level];
    if (!l) {
        l = DecodeRect(kLevelScale[level], kCity, 64);
    }
    return *l;
}

// With three or more points, the first level decides whether the road shows at all: 0 or above c
// gives an empty result. Inner points stay when their level is 1 to c, and the end point always
// stays. Levels {2, 3, 1, 0} with c = 2 keep points 0, 2 and 3. If levels is not empty, it needs
// an entry for each point.
void ThinInto(const std::vector<tagGPOINT> &pts, const std::vector<uint8_t> &levels, int32_t c,
              std::vector<tagGPOINT> &out)
{
    // Cleared before pts is read, so out must not be the same vector as pts.
    out.clear();
    const size_t n = pts.size();
    // Two points or fewer are passed on unchanged, whatever their levels.
    if (n <= 2) {
        out = pts;
        return;
    }
    if (levels.empty() || levels[0] == 0 || levels[0] > c) {
        return;
    }
    out.push_back(pts[0]);
    for (size_t k = 1; k + 1 < n; ++k) {
        if (levels[k] != 0 && levels[k] <= c) {
            out.push_back(pts[k]);
        }
    }
    out.push_back(pts[n - 1]);
}

std::vector<tagGPOINT> Thin(const std::vector<tagGPOINT> &pts, const std::vector<uint8_t> &levels, int32_t c)
{
    std::vector<tagGPOINT> out;
    ThinInto(pts, levels, c, out);
    return out;
}

// Writes each count before its elements and follows pointers to their contents, so two frames
// compare by value and not by address. It must run while the arrays behind the lists are still
// valid.
std::vector<int64_t> Flatten(const Lists &l)
{
    std::vector<int64_t> v;
    auto point = [&](const tagGPOINT &p) {
        v.push_back(p.x);
        v.push_back(p.y);
        v.push_back(p.z);
    };
    v.push_back(l.areaTiles);
    for (int32_t t = 0; t < l.areaTiles; ++t) {
        const tagGAREAOBJ &tile = l.areas[t];
        point(tile.stRefPoint);
        v.push_back(tile.u16ObjTotal);
        v.push_back(tile.u16ItemCount);
        for (int32_t i = 0; i < tile.u16ItemCount; ++i) {
            const tagGAREAITEM &it = tile.pstItems[i];
            v.insert(v.end(), {it.u16TriCount, it.u8Style, it.u8Kind, it.nPointCount});
            for (int32_t k = 0; k < it.nPointCount; ++k) point(it.pstPoints[k]);
            for (int32_t k = 0; k < 3 * it.u16TriCount; ++k) v.push_back(it.ps16Triangles[k]);
        }
    }
    v.push_back(l.lineTiles);
    for (int32_t t = 0; t < l.lineTiles; ++t) {
        const tagGLINEOBJ &tile = l.lines[t];
        point(tile.stRefPoint);
        v.insert(v.end(), {tile.stMeshKey.u8LayerID, tile.stMeshKey.u8Rev, tile.stMeshKey.unMeshID,
                           tile.u16ObjTotal, tile.u16ItemCount});
        for (int32_t i = 0; i < tile.u16ItemCount; ++i) {
            const tagGLINEITEM &it = tile.pstItems[i];
            v.insert(v.end(), {it.u8Class, it.u8Flags, it.u8Level, it.nLineIndex, it.nPointCount});
            for (int32_t k = 0; k < it.nPointCount; ++k) point(it.pstPoints[k]);
        }
    }
    v.push_back(l.arrowCount);
    for (int32_t i = 0; i < l.arrowCount; ++i) {
        v.insert(v.end(), {l.arrows[i].u16Angle, l.arrows[i].u8Level, l.arrows[i].nX, l.arrows[i].nY});
    }
    return v;
}

// ---- GEOS ------------------------------------------------------------------------------------------

Geos::Geos() : ctx_(GEOS_init_r()) {}

// Free needs this context, so geometries have to be destroyed before the Geos object goes.
Geos::~Geos() { GEOS_finish_r(ctx_); }

// The line string takes ownership of the coordinate sequence; the caller owns the returned
// geometry and gives it back through Free. The z values are dropped.
GEOSGeometry *Geos::Line(const std::vector<tagGPOINT> &pts) const
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); ++i) {
        GEOSCoordSeq_setX_r(ctx_, s, static_cast<unsigned>(i), pts[i].x);
        GEOSCoordSeq_setY_r(ctx_, s, static_cast<unsigned>(i), pts[i].y);
    }
    return GEOSGeom_createLineString_r(ctx_, s);
}

// Takes the ring by value so that it can be closed here, as GEOS needs equal first and last
// points: an open triangle of 3 points becomes 4. The ring must not be empty.
GEOSGeometry *Geos::Polygon(std::vector<tagGPOINT> ring) const
{
    if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) {
        ring.push_back(ring.front());
    }
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(ring.size()), 2);
    for (size_t i = 0; i < ring.size(); ++i) {
        GEOSCoordSeq_setX_r(ctx_, s, static_cast<unsigned>(i), ring[i].x);
        GEOSCoordSeq_setY_r(ctx_, s, static_cast<unsigned>(i), ring[i].y);
    }
    return GEOSGeom_createPolygon_r(ctx_, GEOSGeom_createLinearRing_r(ctx_, s), nullptr, 0);
}

// ---- The fixture -------------------------------------------------------------------------------------

void CityTest::SetUpTestSuite() { Open(NAVI_CITY_DATA, DBL_BIT_MAP); }

void CityTest::Open(const std::string &folder, uint32_t parts)
{
    std::u16string root;
    for (char c : folder) {
        // Each byte becomes one 16-bit unit, so the folder should be plain ASCII. The step through
        // unsigned char keeps bytes from 0x80 up from being sign-extended.
        root.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(root.c_str()), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    root_ = folder;
    parts_ = parts;
    // A failure is just remembered here; SetUp then reports it for each test, together with the
    // folder.
    open_ = dbl_Init(parts, &paths) == 0;
}

void CityTest::TearDownTestSuite()
{
    // Closes the same parts that Open started, and only when that start succeeded.
    if (open_) {
        dbl_Uninit(parts_);
    }
    open_ = false;
}

void CityTest::SetUp()
{
    // A fatal assertion leaves SetUp at once, so the modules are not started without data.
    ASSERT_TRUE(open_) << "the city's data is missing (targets navi-city, navi-poi-city): " << root_;
    navi::fake::reset();
    // Dropping synthetic meshes and old logs before the modules start makes each test begin on the
    // real city.
    meshspy::Serve({});
    meshspy::Reset();
    // The two modules report success differently: pub_Init with 1, map_Init with 0.
    ASSERT_EQ(pub_Init(), 1);
    ASSERT_EQ(map_Init(), 0);
    map2ddata_SetMemCap(0);
}

void CityTest::TearDown()
{
    // Map objects go first, while both modules are still running; the modules then stop in the
    // reverse of their starting order.
    for (void *o : objects_) {
        pub_ReleaseMapObj(o);
    }
    objects_.clear();
    map_Uninit();
    pub_Uninit();
    meshspy::Serve({});
    meshspy::Reset();
    map2ddata_SetMemCap(0);
}

tagGMAPOBJ *CityTest::View(int32_t mode, int32_t width, int32_t height, float scale, float angle, float pitch,
                           int32_t x, int32_t y, int32_t viewType)
{
    map_SetParam(GMAP_PARAM_RENDER_MODE, mode);
    void *p = nullptr;
    EXPECT_EQ(pub_CreateMapObj(width, height, viewType, &p), 0);
    auto *o = static_cast<tagGMAPOBJ *>(p);
    if (o == nullptr) {
        return nullptr;
    }
    // Recorded at once so that TearDown releases the object even if the test fails later.
    objects_.push_back(o);
    float units = 0.0f;
    pub_GetMapScale(scale, &units);
    pub_MoveMap(o, x, y);
    pub_SclaleMap(o, units);
    pub_RotateMap(o, angle);
    float floorPitch = pitch;
    // A pitch of 0 asks for the smallest angle at the current scale, which is why scaling comes
    // before this step. If the lookup fails, 90 is used.
    if (pitch == 0.0f && Graph_GetMinPitchAngle(o, o->fScaleValue, &floorPitch) != 0) {
        floorPitch = 90.0f;
    }
    pub_PitchMap(o, floorPitch);
    return o;
}

void CityTest::Release(tagGMAPOBJ *o)
{
    // Forgetting the object before releasing it keeps TearDown from releasing it a second time.
    objects_.erase(std::remove(objects_.begin(), objects_.end(), static_cast<void *>(o)), objects_.end());
    pub_ReleaseMapObj(o);
}

// Runs the calls of one frame in a fixed order. With end false the frame stays open, and the
// caller has to finish it with map_EndPreDrawMap. The returned lists hold pointers obtained from
// the module, not copies.
Lists CityTest::Frame(tagGMAPOBJ *o, bool end)
{
    Lists l;
    void *none = nullptr;
    EXPECT_EQ(map_BeginPreDrawMap(o, 0, 0), o);
    l.areaTiles = map_GetAreaObject(o, &l.areas);
    l.lineTiles = map_GetLineObject(o, &l.lines);
    // Names and points are requested to complete the frame's sequence; their results are dropped.
    map_GetRoadNameObject(o, &none);
    l.arrowCount = map_GetArrowObject(o, &l.arrows);
    map_GetPointObject(o, &none);
    if (end) {
        map_EndPreDrawMap(o);
    }
    return l;
}

}  // namespace city_test
