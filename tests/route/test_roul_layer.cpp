// Route data handle through a data layer: a fake layer (the entry-point
// table the data layer hands over) maps mesh keys to files and entry
// numbers, so that files per city, entries that differ from mesh numbers,
// the open-file rule, upper meshes from the layer's grids, updates of a
// city and the cities on the way are checked without the data layer itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "Engine/route/roul.h"
#include "tests/route/route_fixture.h"
#include "tools/mapdb/mapdb_route.h"

using namespace navi::mapdb;

using navi::routetest::writeTemp;

namespace {

// The suite's files carry the process id: ctest runs its tests as parallel
// processes, which must not rewrite each other's files.
std::string unique(const std::string &name) { return std::to_string(::getpid()) + "-" + name; }

// The area id that goes into the keys built here; fakeFind compares it on each lookup, so a key
// that loses its area on the way through the route data handle fails there.
constexpr uint16_t kArea = 156;

// ---- The fake layer ----
struct FakeLayer {
    // (type, layer, mesh) -> (path, entry)
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::pair<std::string, uint32_t>> files;
    // (layer, mesh) -> upper mesh
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> top;
    // Points are matched by exact coordinates. A point missing here yields no codes, which is how
    // a test gets a place that belongs to no city.
    std::map<std::pair<int32_t, int32_t>, std::vector<tagGADMINCODE>> cities;  // point -> codes
    // Path of the city corridor file; left empty, fakeFindCityCorridor reports that there is none.
    std::string cityCorridor;
    // Log of the callbacks in call order. Tests read it by position (front, second, back), so a
    // new log line in a callback can shift what they compare.
    std::vector<std::string> calls;
    // Its value is unused: its address serves as the admin code handle, which lets the callbacks
    // check that they get back the handle they gave out.
    int adCode = 0;
};
// The entry points are plain functions without a context argument, so they reach the fixture's
// layer through this pointer. They dereference it unchecked: it must be set before the table is
// installed and stay set until the handle is released.
FakeLayer *g_layer = nullptr;

// Copies a byte path into a GCHAR buffer of GMAX_PATH elements. A longer path is cut to GMAX_PATH
// - 1 characters, so the terminator fits in any case.
void toG(const std::string &s, GCHAR *out)
{
    size_t i = 0;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE4 stays
    // 0xE4 even if GCHAR is wider than a char.
    for (; i < s.size() && i + 1 < GMAX_PATH; ++i) out[i] = static_cast<GCHAR>(static_cast<unsigned char>(s[i]));
    out[i] = 0;
}

uint32_t fakeEncode(uint32_t type) { return type == ROUL_FILE_NETWORK ? 5 : 0; }
// Looks up the file and entry number for a key. On a miss it returns -1 and leaves path and entry
// untouched, so the caller must not use them then.
int32_t fakeFind(uint32_t type, const tagGVAEOBJECTID *key, GCHAR *path, uint32_t *entry)
{
    // Logged before the lookup, so keys the layer does not know leave a trace as well. The form is
    // "find type layer mesh", for example "find 43 4 501".
    g_layer->calls.push_back("find " + std::to_string(type) + " " + std::to_string(key->u8LayerID) + " " +
                             std::to_string(key->unMeshID));
    EXPECT_EQ(key->u16AdareaID, kArea);
    auto it = g_layer->files.find({type, key->u8LayerID, key->unMeshID});
    if (it == g_layer->files.end()) return -1;
    toG(it->second.first, path);
    *entry = it->second.second;
    return 0;
}
// Finds the mesh of the next upper grid. The rest of the key, object id included, is copied from
// the lower key, so the caller has to put the upper link's id in; the up link test checks that it
// does.
int32_t fakeTop(const tagGVAEOBJECTID *key, tagGVAEOBJECTID *out)
{
    auto it = g_layer->top.find({key->u8LayerID, key->unMeshID});
    if (it == g_layer->top.end()) return -1;
    *out = *key;
    // Layer numbers fall as levels rise: level 0 is layer 4, level 1 layer 3 and level 2 layer 2,
    // so one level up is one layer less.
    out->u8LayerID = static_cast<uint8_t>(key->u8LayerID - 1);
    out->unMeshID = it->second;
    return 0;
}
void *fakeCreateAd(void)
{
    g_layer->calls.push_back("adcode create");
    return &g_layer->adCode;
}
int32_t fakeReleaseAd(void *h)
{
    EXPECT_EQ(h, &g_layer->adCode);
    g_layer->calls.push_back("adcode release");
    return 0;
}
// Returns 1, while the update test expects 0 from roul_PrepareUpdateCityDB, so that call must not
// hand this result on.
int32_t fakeCloseAd(void *, const tagGADMINCODE *code)
{
    g_layer->calls.push_back("adcode close " + std::to_string(code->lAdminCode));
    return 1;
}
// Writes the codes of a point and returns how many were written. An unknown point gives 0, not an
// error.
int32_t fakeCityCodes(void *h, const tagGPOINT *p, tagGADMINCODE *codes, int32_t max)
{
    EXPECT_EQ(h, &g_layer->adCode);
    auto it = g_layer->cities.find({p->x, p->y});
    if (it == g_layer->cities.end()) return 0;
    int32_t n = 0;
    for (const tagGADMINCODE &c : it->second) {
        // Codes beyond max are dropped, so the returned count stays within the caller's buffer.
        if (n < max) codes[n++] = c;
    }
    return n;
}
int32_t fakeFindCityCorridor(int32_t country, GCHAR *path)
{
    g_layer->calls.push_back("citycorr " + std::to_string(country));
    if (g_layer->cityCorridor.empty()) return -1;
    toG(g_layer->cityCorridor, path);
    return 0;
}
// Address used as the links handle. The four functions below answer with distinct results (7, the
// admin code, 3, or -1 for a foreign handle), so a test can tell which one was reached and with
// what handle.
int g_links = 0;
void *fakeCreateLinks(void) { return &g_links; }
int32_t fakeReleaseLinks(void *h) { return h == &g_links ? 7 : -1; }
int32_t fakeCloseLinks(void *h, const tagGADMINCODE *code) { return h == &g_links && code ? code->lAdminCode : -1; }
// Returns the poi pointer itself as the links, which shows that both the input and the output
// argument pass through unchanged.
int32_t fakeLinksByPoi(void *h, const void *poi, void **links)
{
    *links = const_cast<void *>(poi);
    return h == &g_links ? 3 : -1;
}

// Gives a city's path without the file extension: city 1's network file is this name plus ".rou".
// Just 110100 is known, so closing that city can match city 1's file and not city 2's.
int32_t fakeCityDir(const tagGADMINCODE *code, GCHAR *dir)
{
    if (code->lAdminCode != 110100) return -1;
    toG(testing::TempDir() + unique("layer-city1"), dir);
    return 0;
}

// Filled by position, so the order must follow the members of tagROULDATALAYER.
const tagROULDATALAYER kFake = {fakeEncode,    fakeFind,         fakeTop,         fakeCreateAd,
                                fakeReleaseAd, fakeCloseAd,      fakeCityCodes,   fakeFindCityCorridor,
                                fakeCreateLinks, fakeReleaseLinks, fakeCloseLinks, fakeLinksByPoi,
                                fakeCityDir};

// Two cities, each with its own route network file. City 1 holds level-0
// region meshes 501 and 502 (entries 2 and 1), the level-1 mesh 61 (entry 1)
// and the level-2 mesh 7 (entry 1); city 2 holds level-0 mesh 900 (entry 1).
// Mesh 501: L0 n0->n1, L1 n1->n2 (border, across to 502's border node);
// mesh 502: M0 n0 (border) -> n1. Level 1: U0 covers L0 and L1; level 2: V0 covers U0.
struct TwoCities {
    std::string city1;
    std::string city2;
    std::string meshCorr;
    std::string cityCorr;
};

// Makes a chain of links in which link i runs from node i to node i + 1. The length is 1000 + mesh
// number + 10 * i, so it tells which arc was read: link 1 of mesh 501 has 1511, link 2 of mesh 900
// has 1920.
RouteMesh mesh0(uint32_t number, uint32_t links)
{
    RouteMesh m;
    m.mesh = number;
    for (uint32_t i = 0; i < links; ++i) {
        m.linkEnds.push_back({i, i + 1});
        m.arcs.push_back(routeArc(3, 1, 3, 1000 + number + 10 * i, 0, 0));
    }
    // A chain has one node more than links. These nodes have no related links, which the location
    // test relies on for mesh 900.
    m.nodes.assign(links + 1, routeSimpleNode(0, 0, 0, 0, 0, 0));
    return m;
}

TwoCities writeCities()
{
    RouteMesh a = mesh0(501, 2);
    // A simple node names the start and count of its stretch in the related list: n0 takes item 0,
    // n1 items 1 and 2. In the list, L0 starts at n0, ends at n1, and L1 starts at n1.
    a.nodes = {routeSimpleNode(0, 1, 0, 0, 0, 0), routeSimpleNode(1, 2, 0, 0, 0, 0)};
    tagROULNODE border{};
    border.bBorder = 1;
    a.nodes.push_back(border);
    a.related = {{0, 1}, {0, 0}, {1, 1}};
    // Border record: link 1 goes on at node 0 of mesh 502. The border node's index is 0, so it
    // picks this record; mesh 502 holds the matching one back to node 2 of mesh 501.
    a.borders.push_back({1, 0, 502, 0});
    // Both lower links name U0 as their upper link, with their positions in travel order counted
    // from 1.
    a.upLinks = {{ROULF_ID(1, 0), 1}, {ROULF_ID(1, 0), 2}};
    RouteMesh b = mesh0(502, 1);
    b.nodes = {border, routeSimpleNode(0, 1, 0, 0, 0, 0)};
    b.related = {{0, 0}};
    b.borders.push_back({0, 2, 501, 0});
    RouteMesh u;
    u.mesh = 61;
    u.subKey = 1;
    u.linkEnds = {{0, 1}};
    // The upper length is the sum of the lower ones, 1501 + 1511 = 3012, and the down links below
    // must list the same two lengths.
    u.arcs = {routeArc(2, 1, 3, a.arcs[0].unLength + a.arcs[1].unLength, 0, 0)};
    u.nodes = {routeSimpleNode(0, 1, 0, 0, 0, 0), routeSimpleNode(1, 1, 0, 0, 0, 0)};
    u.related = {{0, 1}, {0, 0}};
    u.upLinks = {{ROULF_ID(2, 0), 1}};
    u.downHeads = {{2, 0}};
    u.downLinks = {{501, ROULF_ID(0, 0), a.arcs[0].unLength}, {501, ROULF_ID(0, 1), a.arcs[1].unLength}};
    RouteMesh v;
    v.mesh = 7;
    v.subKey = 2;
    v.linkEnds = {{0, 1}};
    v.arcs = {u.arcs[0]};
    v.nodes = {routeSimpleNode(0, 0, 0, 0, 0, 0), routeSimpleNode(0, 0, 0, 0, 0, 0)};
    v.downHeads = {{1, 0}};
    v.downLinks = {{61, ROULF_ID(1, 0), u.arcs[0].unLength}};

    RouteFile one;
    // The entries run against the mesh numbers: 501 is entry 2 and 502 entry 1. Code that took the
    // order of the meshes for the entry number would read the wrong arc.
    one.levels[0].resize(2);
    one.levels[0][1].meshes = {a};  // entry 2
    one.levels[0][1].hasUpRoad = true;
    // One sub-mesh with two links, each giving the level-1 and level-2 ids, U0 and V0. They must
    // agree with the up links, since a test compares both ways of getting there.
    one.levels[0][1].upRoad.subMeshes = {{{ROULF_ID(1, 0), ROULF_ID(2, 0)}, {ROULF_ID(1, 0), ROULF_ID(2, 0)}}};
    one.levels[0][0].meshes = {b};  // entry 1
    one.levels[1].resize(1);
    one.levels[1][0].meshes = {u};
    one.levels[2].resize(1);
    one.levels[2][0].meshes = {v};
    RouteFile two;
    two.levels[0].resize(1);
    two.levels[0][0].meshes = {mesh0(900, 3)};

    RouteMeshCorridor corr;
    corr.resize(1);
    corr.rows = {1};
    // The corridor counts meshes by entry number, so the level-2 mesh 7 appears here as 1.
    corr.set(1, 1, 1);
    RouteCityCorridor cities;
    cities.codes = {110100, 120100, 130100};
    cities.resize(3);
    cities.set(0, 2, 1);  // between 110100 and 130100 lies 120100
    return {writeTemp(unique("layer-city1.rou"), writeRouteFile(one)),
            writeTemp(unique("layer-city2.rou"), writeRouteFile(two)),
            writeTemp(unique("layer-meshcorr.dat"), writeMeshCorridor(corr)),
            writeTemp(unique("layer-citycorr.dat"), writeCityCorridor(cities))};
}

class RouteLayer : public ::testing::Test {
protected:
    // The layer is filled and g_layer set before the table is installed, because making the handle
    // already calls into the layer to create the admin code handle.
    void SetUp() override
    {
        files_ = writeCities();
        layer_.files[{43, 4, 501}] = {files_.city1, 2};
        layer_.files[{43, 4, 502}] = {files_.city1, 1};
        layer_.files[{43, 3, 61}] = {files_.city1, 1};
        layer_.files[{43, 2, 7}] = {files_.city1, 1};
        layer_.files[{43, 4, 900}] = {files_.city2, 1};
        layer_.files[{11, 2, 7}] = {files_.meshCorr, 1};
        layer_.top[{4, 501}] = 61;
        layer_.top[{4, 502}] = 61;
        layer_.top[{3, 61}] = 7;
        layer_.cityCorridor = files_.cityCorr;
        g_layer = &layer_;
        roul_SetDataLayer(&kFake);
        EXPECT_EQ(roul_Init(), 1);
        h_ = roul_CreateHandle();
        ASSERT_NE(h_, nullptr);
    }
    // The handle goes first, while the layer is still installed: a callback reached during the
    // release dereferences g_layer.
    void TearDown() override
    {
        roul_ReleaseHandle(h_);
        EXPECT_EQ(roul_UnInit(), 0);
        roul_SetDataLayer(nullptr);
        g_layer = nullptr;
    }
    // Keys given to the route calls carry the level in the layer field, whereas the keys that
    // reach the fake layer carry the layer number, 4 for level 0.
    static tagGVAEOBJECTID id(uint32_t level, uint32_t mesh, uint32_t index)
    {
        return {static_cast<uint8_t>(level), 0, kArea, mesh, ROULF_ID(level, index)};
    }
    // Reads the length from the raw arc record, at byte 8 as in the file layout; memcpy is used
    // because the pointer need not be aligned.
    static uint32_t length(const tagVMARCINFO &info)
    {
        uint32_t v = 0;
        std::memcpy(&v, info.pArc + 8, 4);
        return v;
    }
    TwoCities files_;
    FakeLayer layer_;
    tagVMROUDATAHANDLE *h_ = nullptr;
};

TEST_F(RouteLayer, MeshesAreFoundByLayerAndEntryAndTheFileStaysOpenUntilAnotherIsNeeded)
{
    tagVMARCINFO info;
    const tagGVAEOBJECTID l1 = id(0, 501, 1);
    ASSERT_EQ(roul_GetArcInfo(h_, &l1, &info), 1);
    EXPECT_EQ(length(info), 1511u);
    EXPECT_EQ(h_->unFileReads, 1u);
    // Entry 1 of the same file is mesh 502; level 1 and 2 are in the same file.
    const tagGVAEOBJECTID m0 = id(0, 502, 0);
    ASSERT_EQ(roul_GetArcInfo(h_, &m0, &info), 1);
    EXPECT_EQ(length(info), 1502u);
    const tagGVAEOBJECTID u0 = id(1, 61, 0);
    ASSERT_EQ(roul_GetArcInfo(h_, &u0, &info), 1);
    EXPECT_EQ(length(info), 1501u + 1511u);
    EXPECT_EQ(h_->unFileReads, 1u);
    // Another city's mesh needs its file; coming back needs the first again.
    const tagGVAEOBJECTID far = id(0, 900, 2);
    ASSERT_EQ(roul_GetArcInfo(h_, &far, &info), 1);
    EXPECT_EQ(length(info), 1920u);
    EXPECT_EQ(h_->unFileReads, 2u);
    const tagGVAEOBJECTID v0 = id(2, 7, 0);
    ASSERT_EQ(roul_GetArcInfo(h_, &v0, &info), 1);
    // City 2's file had replaced city 1's, so the level-2 mesh costs a third read although its
    // file was open before.
    EXPECT_EQ(h_->unFileReads, 3u);
    // Loaded meshes need no file; a mesh the layer does not know is absent.
    ASSERT_EQ(roul_GetArcInfo(h_, &far, &info), 1);
    EXPECT_EQ(h_->unFileReads, 3u);
    const tagGVAEOBJECTID unknown = id(0, 503, 0);
    EXPECT_EQ(roul_GetArcInfo(h_, &unknown, &info), 0);
    EXPECT_EQ(layer_.calls.front(), "adcode create");
    EXPECT_EQ(layer_.calls[1], "find 43 4 501");
}

TEST_F(RouteLayer, BorderNodesUpLinksDownLinksAndUpRoadIdsAcrossTheLayersGrids)
{
    tagVMARCINFO info;
    const tagGVAEOBJECTID l1 = id(0, 501, 1);
    ASSERT_EQ(roul_GetArcInfo(h_, &l1, &info), 1);
    const tagGVAEOBJECTID *ids = nullptr;
    const uint8_t *values = nullptr;
    // L1 ends at a border node, so the answer comes from the neighbour: M0 of mesh 502, which
    // starts at that place (value 1).
    ASSERT_EQ(roul_GetRelateLink(h_, &info.stEndNode, &ids, &values), 1);
    EXPECT_EQ(ids[0].unMeshID, 502u);
    EXPECT_EQ(ids[0].unObjectID, 0u);
    EXPECT_EQ(values[0], 1);
    tagVMUPLINKINFO up;
    ASSERT_EQ(roul_GetUpLinkId(h_, &l1, &up), 1);
    EXPECT_EQ(up.stUpLink.u8LayerID, 1);
    EXPECT_EQ(up.stUpLink.u16AdareaID, kArea);
    EXPECT_EQ(up.stUpLink.unMeshID, 61u);
    EXPECT_EQ(up.stUpLink.unObjectID, ROULF_ID(1, 0));
    EXPECT_EQ(up.usPosition, 2);
    const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(h_, &up.stUpLink);
    ASSERT_EQ(down->unCount, 2u);
    EXPECT_EQ(down->pIds[1].unMeshID, 501u);
    EXPECT_EQ(down->pIds[1].unObjectID, l1.unObjectID);
    EXPECT_EQ(down->punLengths[0] + down->punLengths[1], 1501u + 1511u);
    tagVMUPLINKINFO up2;
    ASSERT_EQ(roul_GetUpLinkId(h_, &up.stUpLink, &up2), 1);
    EXPECT_EQ(up2.stUpLink.unMeshID, 7u);
    // U0, the link asked about, has two lower links while V0 lists just one, so this count is not
    // the length of V0's list.
    EXPECT_EQ(up2.usDownCount, 2);
    tagGVAEOBJECTID r1;
    tagGVAEOBJECTID r2;
    const tagGVAEOBJECTID l0 = id(0, 501, 0);
    ASSERT_EQ(roul_GetUpRoadIds(h_, &l0, &r1, &r2), 1);
    // The whole key is compared, so the up-road data and the step-by-step up links must agree on
    // layer, area, mesh and object id.
    EXPECT_EQ(std::memcmp(&r1, &up.stUpLink, sizeof r1), 0);
    EXPECT_EQ(std::memcmp(&r2, &up2.stUpLink, sizeof r2), 0);
    // A mesh whose upper mesh the layer does not know has no up link.
    layer_.top.erase({4, 501});
    tagVMROUDATAHANDLE *other = roul_CreateHandle();
    EXPECT_EQ(roul_GetUpLinkId(other, &l1, &up), 0);
    roul_ReleaseHandle(other);
    EXPECT_EQ(roul_GetUpLinkId(h_, &l1, &up), 1);  // remembered per lower mesh
    // The level-2 corridor through the layer's type-11 file.
    const uint32_t meshes[] = {7};
    const tagVMCORRIDORREQUEST request = {id(2, 7, 0), 1, meshes, 1, meshes};
    ASSERT_EQ(roul_SetParam(h_, 6, &request), 1);
    EXPECT_EQ(h_->unCorridorMeshes, 1u);
    EXPECT_EQ(h_->pCorridor[0], 1);
}

TEST_F(RouteLayer, UpdatingACityClosesTheFileAndItsAdminCodes)
{
    tagVMARCINFO info;
    const tagGVAEOBJECTID l0 = id(0, 501, 0);
    ASSERT_EQ(roul_GetArcInfo(h_, &l0, &info), 1);
    const tagGADMINCODE city = {156, 110100};
    EXPECT_EQ(roul_PrepareUpdateCityDB(h_, &city), 0);
    EXPECT_EQ(h_->pFile, nullptr);
    EXPECT_EQ(layer_.calls.back(), "adcode close 110100");
    // Without this the mesh would still be loaded and the next call would need no file, so the
    // second read would not show.
    roul_FreeAllData(h_);
    ASSERT_EQ(roul_GetArcInfo(h_, &l0, &info), 1);
    EXPECT_EQ(h_->unFileReads, 2u);
    EXPECT_EQ(roul_DeleteCityDB(h_, &city), 0);
    EXPECT_EQ(h_->pFile, nullptr);
    EXPECT_EQ(roul_UpdateCityDBFinished(h_, &city), 0);
    EXPECT_EQ(roul_GetRouDataTotalSize(nullptr), 0);
    EXPECT_EQ(roul_LoadDataToBuffer(nullptr, nullptr), 0);
    EXPECT_EQ(roul_GetProhibitedPath(h_, &l0, nullptr), 0);
}

TEST_F(RouteLayer, PoiLinksAreForwardedToTheLayer)
{
    void *handle = roul_CreateLinksHandle();
    EXPECT_EQ(handle, &g_links);
    int poi = 0;
    void *links = nullptr;
    EXPECT_EQ(roul_GetLinksByPOI(handle, &poi, &links), 3);
    EXPECT_EQ(links, &poi);
    const tagGADMINCODE city = {156, 110100};
    EXPECT_EQ(roul_IsCloseLinksFile(handle, &city), 110100);
    EXPECT_EQ(roul_ReleaseLinksHandle(handle), 7);
    roul_SetDataLayer(nullptr);
    EXPECT_EQ(roul_CreateLinksHandle(), nullptr);
    EXPECT_EQ(roul_GetLinksByPOI(handle, &poi, &links), 0);
    // Without a layer the output is reset to null and does not keep the poi pointer from the call
    // before.
    EXPECT_EQ(links, nullptr);
    // Put back so that TearDown releases the handle with the layer it was created with.
    roul_SetDataLayer(&kFake);
}

TEST_F(RouteLayer, CitiesOnTheWayFromTheCityCorridor)
{
    layer_.cities[{10, 10}] = {{156, 110100}};
    layer_.cities[{20, 20}] = {{156, 130100}};
    layer_.cities[{30, 30}] = {{156, 110100}, {156, 999999}};
    const uint32_t *list = nullptr;
    const tagGPOINT twoCities[2] = {{10, 10, 0}, {20, 20, 0}};
    // The corridor holds 120100 between the two ends, and the ends are added: three cities.
    ASSERT_EQ(roul_GetRoutePathCityList(h_, twoCities, 2, &list), 3);
    EXPECT_EQ(std::vector<uint32_t>(list, list + 3), (std::vector<uint32_t>{110100, 120100, 130100}));
    EXPECT_EQ(layer_.calls.back(), "citycorr 156");
    // One city, an unknown code beside it: only that city.
    const tagGPOINT sameCity[2] = {{10, 10, 0}, {30, 30, 0}};
    ASSERT_EQ(roul_GetRoutePathCityList(h_, sameCity, 2, &list), 1);
    EXPECT_EQ(list[0], 110100u);
    // Fewer than two points, points without coordinates or codes: nothing.
    EXPECT_EQ(roul_GetRoutePathCityList(h_, twoCities, 1, &list), 0);
    EXPECT_EQ(list, nullptr);
    // A zero in one coordinate is enough for the point to count as having none.
    const tagGPOINT noCoords[2] = {{0, 10, 0}, {20, 20, 0}};
    EXPECT_EQ(roul_GetRoutePathCityList(h_, noCoords, 2, &list), 0);
    const tagGPOINT unknown[2] = {{5, 5, 0}, {6, 6, 0}};
    EXPECT_EQ(roul_GetRoutePathCityList(h_, unknown, 2, &list), 0);
    // Without a city corridor file: nothing.
    layer_.cityCorridor.clear();
    EXPECT_EQ(roul_GetRoutePathCityList(h_, twoCities, 2, &list), 0);
}

TEST_F(RouteLayer, LocationRoadsThroughTheLayerAndClosingACity)
{
    tagVMLOCHANDLE *loc = roul_CreateLocHandle();
    ASSERT_NE(loc, nullptr);
    tagGVAEOBJECTID ids[ROUL_LOC_MAX_ROADS];
    uint8_t values[ROUL_LOC_MAX_ROADS];
    const tagGVAEOBJECTID l1 = id(0, 501, 1);
    // With 0 the roads at L1's end are asked for, across the border to M0; with 1 those at its
    // start n1, where L0 and L1 meet, hence two below.
    ASSERT_EQ(roul_GetLocRelateRoad(loc, &l1, 0, ids, values, ROUL_LOC_MAX_ROADS), 1);
    EXPECT_EQ(ids[0].unMeshID, 502u);
    EXPECT_EQ(ids[0].unObjectID, 0u);
    EXPECT_EQ(values[0], 1);
    ASSERT_EQ(roul_GetLocRelateRoad(loc, &l1, 1, ids, values, ROUL_LOC_MAX_ROADS), 2);
    EXPECT_EQ(loc->unFileReads, 1u);
    EXPECT_EQ(loc->unMeshReads, 2u);
    const tagGVAEOBJECTID far = id(0, 900, 0);
    EXPECT_EQ(roul_GetLocRelateRoad(loc, &far, 1, ids, values, ROUL_LOC_MAX_ROADS), 0);  // no related links
    EXPECT_EQ(loc->unFileReads, 2u);
    // Closing city 1 drops its meshes (city 2's stays) and the open file.
    const tagGADMINCODE city = {156, 110100};
    EXPECT_EQ(roul_IsCloseLocFile(loc, &city), 1);
    // City 2's file was the last one read, for mesh 900; the handle holds no open file after the
    // call all the same.
    EXPECT_EQ(loc->pFile, nullptr);
    uint32_t kept = 0;
    for (const tagVMLOCMESH &slot : loc->astMesh) {
        if (!slot.bLoaded) continue;
        ++kept;
        EXPECT_EQ(slot.unMesh, 900u);
    }
    EXPECT_EQ(kept, 1u);
    EXPECT_EQ(roul_IsCloseLocFile(loc, &city), 0);
    ASSERT_EQ(roul_GetLocRelateRoad(loc, &l1, 0, ids, values, ROUL_LOC_MAX_ROADS), 1);
    // Three reads before the close (501, 502, 900) and two after it, since 501 and its neighbour
    // 502 were dropped.
    EXPECT_EQ(loc->unMeshReads, 5u);
    EXPECT_EQ(roul_ReleaseLocHandle(loc), 0);
    EXPECT_EQ(roul_ReleaseLocHandle(nullptr), 0);
}

TEST_F(RouteLayer, HostileCityCorridorsGiveNoCitiesOrSomeOfTheFilesCities)
{
    layer_.cities[{10, 10}] = {{156, 110100}};
    layer_.cities[{20, 20}] = {{156, 130100}};
    RouteMeshCorridor mesh;
    // The variant maker takes both corridor kinds, so a small mesh corridor is passed along; its
    // variants are skipped below.
    mesh.resize(1);
    mesh.rows = {1};
    RouteCityCorridor cities;
    cities.codes = {110100, 120100, 130100};
    cities.resize(3);
    cities.set(0, 2, 1);
    uint32_t refused = 0;
    for (const RouteHostileCorridor &c : routeHostileCorridors(mesh, cities)) {
        if (!c.city) continue;
        SCOPED_TRACE(c.name);
        layer_.cityCorridor = writeTemp(unique("layer-hostile-city.dat"), c.bytes);
        const uint32_t *list = nullptr;
        const tagGPOINT points[2] = {{10, 10, 0}, {20, 20, 0}};
        const int32_t n = roul_GetRoutePathCityList(h_, points, 2, &list);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 1000);
        if (c.parseAbsent) {
            EXPECT_EQ(n, 0);
            ++refused;
        }
        // A bit beyond the file's cities must not turn into a city code that does not exist.
        for (int32_t i = 0; i < n; ++i) EXPECT_NE(list[i], 0xFFFFFFFFu);
    }
    // Makes sure that the loop met at least one refused variant and did not pass for lack of
    // cases.
    EXPECT_GT(refused, 0u);
}

TEST(RouteLayerless, AHandleWithoutALayerHasNoLinks)
{
    // Runs without the fixture, so it clears the layer itself. The handle must still be created,
    // and its queries find nothing.
    roul_SetDataLayer(nullptr);
    tagVMROUDATAHANDLE *h = roul_CreateHandle();
    ASSERT_NE(h, nullptr);
    tagVMARCINFO info;
    const tagGVAEOBJECTID l0 = {0, 0, kArea, 501, 0};
    EXPECT_EQ(roul_GetArcInfo(h, &l0, &info), 0);
    const uint32_t *list = nullptr;
    const tagGPOINT points[2] = {{10, 10, 0}, {20, 20, 0}};
    EXPECT_EQ(roul_GetRoutePathCityList(h, points, 2, &list), 0);
    EXPECT_EQ(roul_Init(), 1);
    roul_ReleaseHandle(h);
    roul_ReleaseHandle(nullptr);
}

}  // namespace
