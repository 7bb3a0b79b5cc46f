// The 2D map loader over files written by the map-database writer: round trip
// of every object kind at every level (with and without sub-files), single
// object reads, the area-line query, languages, label anchors in every point
// format, and corrupt files (among them counts whose table sizes wrap).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub_value.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/m2dl_mesh.h"
#include "tests/data/db_fixture.h"
#include "tests/data/map2d_fixture.h"
#include "tools/mapdb/mapdb_map2d.h"

namespace navi::test {
namespace {

using mapdb::Map2dLine;
using mapdb::Map2dPack;
using mapdb::Point;

constexpr int32_t kX = 116400000;  // inside the level-4 mesh of the tests
constexpr int32_t kY = 39900000;

class M2dlTest : public DbTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        scene_ = map2dRegionScene();
        map_ = std::make_shared<mapdb::Map2dScene>();
        map_->options.languages = {0, 1};
        map_->options.secondPrefix = "EN ";
        map_->options.subFiles = GetParam();
        map_->placed = &placed_;
        buildContent();
    }
    void TearDown() override
    {
        if (handle_) m2dl_ReleaseAssociationID(handle_);
        m2dl_SetLangue(0, 0);
        m2dl_Uninit();
        DbTest::TearDown();
    }

    void buildContent()
    {
        Map2dPack p0;
        Map2dLine r0 = road({{kX, kY}, {kX + 400, kY + 300}, {kX + 1000, kY + 300}}, "Chang'an Jie");
        r0.roadClass = 2;
        r0.flags = 1;
        r0.kind = 3;
        r0.value = 0x21F;  // stored with width code 1
        r0.nibbles = {0, 5, 0};
        r0.label = 0;
        r0.lanes = true;
        r0.lanes1 = {1, 2, 0xFE};
        r0.lanes2 = {4};
        r0.prop = {123456, -7, 0x23, 0x8C, 9};
        Map2dLine r1 = road({{kX - 2000, kY - 2000}, {kX - 1000, kY - 1500}}, "中关村");
        r1.absolute = true;
        r1.value = 40000;
        p0.roads = {r0, r1};
        Map2dLine river = road({{kX, kY - 3000}, {kX + 5000, kY - 3300}, {kX + 9000, kY - 2000}}, "River");
        river.kind = 52;
        Map2dLine ditch = road({{kX, kY - 4000}, {kX + 50, kY - 4000}}, "");
        ditch.kind = 7;
        p0.lines = {river, ditch};
        p0.areas = {parkAt(kX, kY)};
        mapdb::Map2dPoint poi = gateAt(kX, kY, "Gate");
        poi.hasSecond = true;
        poi.second = 4;
        mapdb::Map2dPoint odd;
        odd.at = {kX + 200, kY + 200};
        odd.category = 7;  // not in the type table
        odd.poiId = 0x40000000;
        odd.typeBit = true;
        p0.points = {poi, odd};
        p0.secondBase = 10;
        mapdb::Map2dLabel label;
        label.road1 = 0;
        label.anchors = {{3, 1, false, 0}, {2, 0, true, 20}};
        p0.labels = {label};
        Map2dPack p1;
        Map2dLine r2 = road({{kX, kY}, {kX + 40, kY}, {kX + 80, kY + 30}, {kX + 120, kY}, {kX + 160, kY}}, "Thin");
        r2.nibbles = {1, 0, 3, 0, 0};
        r2.label = 0;
        // A second road naming the same label: the label is finished once.
        Map2dLine r3 = road({{kX + 500, kY + 500}, {kX + 600, kY + 500}}, "");
        r3.label = 0;
        mapdb::Map2dLabel shared;
        shared.road1 = 0;
        shared.road2 = 1;
        shared.anchors = {{1, 1, false, 0}};
        p1.labels = {shared};
        p1.roads = {r2, r3};
        mapdb::Map2dCity city;
        city.meshes.push_back({4, {kX, kY}, {p0, p1}});
        for (int level = 1; level <= 3; ++level) {
            Map2dPack p;
            p.roads = {road({{kX, kY}, {kX + 100000, kY - 50000}}, "Level " + std::to_string(level))};
            city.meshes.push_back({level, {kX, kY}, {p}});
        }
        map_->cities[110100] = city;
    }

    void openMap()
    {
        mapdb::WriteOptions options;
        options.cityWriters.push_back(mapdb::map2dWriter(map_));
        std::string error;
        ASSERT_TRUE(mapdb::writeScene(scene_, dir_, options, &error)) << error;
        ASSERT_EQ(dblpub_Init(root()), 0);
        tagDBLOADINFO load{};
        load.alParam[3] = 1;
        ASSERT_EQ(m2dl_Init(&load), 0);
        handle_ = m2dl_CreateAssociationID();
        ASSERT_NE(handle_, nullptr);
    }

    tagGVAEOBJECTID keyAt(int level, int32_t x = kX, int32_t y = kY)
    {
        const tagGRECT rect{x, y, x, y};
        tagGVAEOBJECTID keys[9];
        const int32_t scale = level == 4 ? 100 : level == 3 ? 1000 : level == 2 ? 10000 : 100000;
        const int32_t n = m2dl_GetMeshIDListByRect(scale, &rect, 9, keys);
        for (int32_t i = 0; i < n; ++i) {
            if (GLOBAL_GetWorldMeshIDByCoord(x, y, level) == keys[i].unMeshID) return keys[i];
        }
        ADD_FAILURE() << "no mesh key at level " << level;
        return {};
    }

    int32_t load(tagGMESHDATA &mesh, int level, uint32_t sections = 0xDF)
    {
        tagGMESHREQUEST request{};
        request.pHandle = handle_;
        request.unSections = sections;
        request.unNoOnline = 1;
        request.stKey = keyAt(level);
        return m2dl_GetMeshData(&request, &mesh);
    }

    static const tagGPOINT *pts(const tagGMESHLINE &l) { return static_cast<const tagGPOINT *>(l.pPoints); }

    // Pack k of the level's mesh as the writer placed it, and its header as
    // the file reader fills it (sections 0 to 5).
    std::vector<uint8_t> placedPack(int level, size_t k, tagM2DPACKHEADER &h)
    {
        const mapdb::Map2dPlaced *at = nullptr;
        for (const auto &p : placed_) {
            if (p.level == level) at = &p;
        }
        std::vector<uint8_t> file;
        if (!at || k >= at->packOffsets.size() || !mapdb::readFile(at->path, file)) {
            ADD_FAILURE() << "no pack " << k << " at level " << level;
            return {};
        }
        const uint8_t *block = file.data() + at->blockOffset;
        const uint32_t end = dbl::le32(block);
        const uint32_t count = dbl::le32(block + 4);
        const size_t stop = k + 1 < at->packOffsets.size() ? at->packOffsets[k + 1] : at->blockOffset + 16 + 4 * count + end;
        std::vector<uint8_t> bytes(file.begin() + at->packOffsets[k], file.begin() + static_cast<long>(stop));
        h = tagM2DPACKHEADER{};
        for (uint32_t w = 0; w < M2DL_PACK_HEADER_WORDS; ++w) h.w[w] = dbl::le32(bytes.data() + 4 * w);
        h.lOriginX = static_cast<int32_t>(dbl::le32(block + 8));
        h.lOriginY = static_cast<int32_t>(dbl::le32(block + 12));
        h.unLevel = static_cast<uint32_t>(level);
        h.unPackIndex = static_cast<uint32_t>(k);
        h.unSize = static_cast<uint32_t>(bytes.size());
        const uint32_t trailing = DBM2DL_GetSaveFlg(h.w[7], 16);
        h.unPropSize = 12 + (trailing == 3 ? 4 : trailing);
        return bytes;
    }

    std::shared_ptr<mapdb::Map2dScene> map_;
    std::vector<mapdb::Map2dPlaced> placed_;
    void *handle_ = nullptr;
};

// One pack decoded on its own in a point format, into a block sized from
// stat (a caller's sizing, as the installed and online loaders do theirs).
struct DirectMesh {
    std::vector<uint64_t> block;
    tagGMESHDATA mesh{};
    tagGMESHREADER reader{};
    int32_t parsed = GD_ERR_FAILED;

    DirectMesh(const std::vector<uint8_t> &pack, const tagM2DPACKHEADER &h, const tagGMESHSTAT &stat, int32_t format)
    {
        const uint32_t size = DBM2DL_GetMeshBlockSize(&stat, format, 0);
        block.assign(size / 8 + 1, 0);
        if (size == 0 || DBM2DL_InitMeshBlock(&reader, &mesh, block.data(), size, &stat, format, 0) != 0) {
            ADD_FAILURE() << "no mesh block";
            return;
        }
        tagM2DSECTIONS sec{};
        for (uint32_t k = 0; k < 5; ++k) {
            sec.apData[k] = pack.data() + h.w[k];
            sec.aunSize[k] = h.aunSection[k];
        }
        parsed = DBM2DL_ParsePackMapData(&reader, &h, &sec);
        DBM2DL_RetSetMeshData(&reader, &h, nullptr);
    }
};

TEST_P(M2dlTest, MeshRoundTripKeepsEveryObjectKind)
{
    openMap();
    tagGMESHDATA mesh{};
    ASSERT_EQ(load(mesh, 4), 0);
    EXPECT_EQ(mesh.unSource, 1u);
    ASSERT_EQ(mesh.unRoadCount, 4u);
    ASSERT_EQ(mesh.unLineCount, 2u);
    ASSERT_EQ(mesh.unAreaCount, 1u);
    ASSERT_EQ(mesh.unPointCount, 2u);
    EXPECT_EQ(mesh.stGrid.ucFirstScale, 10);
    EXPECT_EQ(mesh.stGrid.ucLastScale, 14);
    EXPECT_EQ(mesh.stGrid.ucTriangleLists, 1);

    // Roads: shape within half a grid unit, attributes, names.
    const tagGMESHLINE &r0 = mesh.pstRoads[0];
    ASSERT_EQ(r0.usCount, 3);
    const Point want[3] = {{kX, kY}, {kX + 400, kY + 300}, {kX + 1000, kY + 300}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pts(r0)[i].x, want[i].x, 2);
        EXPECT_NEAR(pts(r0)[i].y, want[i].y, 2);
    }
    EXPECT_EQ(r0.ucClass, 2);
    EXPECT_EQ(r0.ucKind, 3);
    EXPECT_EQ(r0.ucFlags, 0x02 | 0x10);  // header bit 5, and 01 in bits 30-31 (two lane strings)
    EXPECT_EQ(r0.usValue, 0x21F);
    EXPECT_EQ(r0.ucFormat, M2DL_FORMAT_MAP);
    EXPECT_EQ(r0.pucNibbles[0], 0x05);
    EXPECT_EQ(text8(r0.pszName), "Chang'an Jie");
    EXPECT_LE(r0.stRect.left, kX);
    EXPECT_GE(r0.stRect.top, kY + 298);
    const tagGMESHLINE &r1 = mesh.pstRoads[1];
    EXPECT_EQ(pts(r1)[0].x, kX - 2000);  // absolute shape: exact
    EXPECT_EQ(pts(r1)[1].y, kY - 1500);
    EXPECT_EQ(r1.usValue, 40000);
    EXPECT_EQ(text8(r1.pszName), "中关村");
    EXPECT_EQ(r1.pstLabel, nullptr);
    EXPECT_EQ(text8(mesh.pstRoads[2].pszName), "Thin");
    EXPECT_EQ(mesh.pstRoads[2].usCount, 5);
    // Pack 1's label, named by both of its roads: references shifted by the
    // roads before the pack once, anchors taken from the first road.
    ASSERT_NE(mesh.pstRoads[2].pstLabel, nullptr);
    EXPECT_EQ(mesh.pstRoads[3].pstLabel, mesh.pstRoads[2].pstLabel);
    EXPECT_EQ(mesh.pstRoads[2].pstLabel->lRoad1, 2);
    EXPECT_EQ(mesh.pstRoads[2].pstLabel->lRoad2, 3);
    EXPECT_EQ(static_cast<const tagGPOINT *>(mesh.pstRoads[2].pstLabel->pPoints)[0].x, pts(mesh.pstRoads[2])[1].x);

    // Label: anchors finished against road 0, reference made mesh-wide.
    ASSERT_NE(r0.pstLabel, nullptr);
    const tagGMESHLABEL &lab = *r0.pstLabel;
    ASSERT_EQ(lab.usCount, 2);
    EXPECT_EQ(lab.lRoad1, 0);
    EXPECT_EQ(lab.lRoad2, -1);
    EXPECT_EQ(lab.pucAnchors[0], 3);
    EXPECT_EQ(lab.punSegments[0], 1u);
    EXPECT_EQ(lab.punSegments[1], 0u);
    const auto *anchors = static_cast<const tagGPOINT *>(lab.pPoints);
    EXPECT_EQ(anchors[0].x, pts(r0)[1].x);
    tagGPOINT on{};
    dblpub_PointOnLine(&pts(r0)[0], &pts(r0)[1], &on, 20);
    EXPECT_EQ(anchors[1].x, on.x);
    EXPECT_EQ(anchors[1].y, on.y);

    // Lines.
    EXPECT_EQ(mesh.pstLines[0].ucKind, 52);
    EXPECT_EQ(text8(mesh.pstLines[0].pszName), "River");
    EXPECT_EQ(mesh.pstLines[1].pszName, nullptr);

    // Area: closed ring, attributes, triangles.
    const tagGMESHAREA &a = mesh.pstAreas[0];
    ASSERT_EQ(a.unCount, 5u);
    const auto *ap = static_cast<const tagGPOINT *>(a.pPoints);
    EXPECT_EQ(ap[4].x, ap[0].x);
    EXPECT_EQ(ap[4].y, ap[0].y);
    EXPECT_NEAR(ap[2].x, kX + 800, 2);
    EXPECT_EQ(a.ucKind, 9);
    EXPECT_EQ(a.ucValue, 5);
    EXPECT_EQ(a.ucFlag, 1);
    ASSERT_NE(a.pstTriangles, nullptr);
    EXPECT_EQ(a.pstTriangles[0].usCount, 2);
    EXPECT_EQ(a.pstTriangles[0].usWidth, 0);
    const auto *idx = static_cast<const uint8_t *>(a.pstTriangles[0].pIndexes);
    EXPECT_EQ(std::vector<int>(idx, idx + 6), (std::vector<int>{0, 1, 2, 0, 2, 3}));

    // Points: type table, display mask, second index, name; an unknown
    // category gets type 0 and value 0 (not the previous point's).
    const tagGMESHPOINT &p = mesh.pstPoints[0];
    EXPECT_NEAR(p.x, kX + 100, 2);
    EXPECT_EQ(p.unType, 100u);  // category codes count from 1
    EXPECT_EQ(p.usTypeValue, 1);
    EXPECT_EQ(p.usMask, (3 << 1) + 1);
    EXPECT_EQ(p.usSecond, 14);
    EXPECT_EQ(text8(p.pszName), "Gate");
    EXPECT_EQ(mesh.pstPoints[1].unType, 0x01000000u);
    EXPECT_EQ(mesh.pstPoints[1].usTypeValue, 0);
    EXPECT_EQ(mesh.pstPoints[1].pszName, nullptr);
    EXPECT_LE(mesh.stRect.left, kX - 2000);
    EXPECT_GE(mesh.stRect.right, kX + 9000);
    m2dl_Free(&mesh);
    EXPECT_EQ(mesh.pBlock, nullptr);

    // Every level has its mesh.
    for (int level = 1; level <= 3; ++level) {
        tagGMESHDATA m{};
        ASSERT_EQ(load(m, level), 0) << level;
        ASSERT_EQ(m.unRoadCount, 1u);
        EXPECT_EQ(text8(m.pstRoads[0].pszName), "Level " + std::to_string(level));
        const tagGPOINT *q = pts(m.pstRoads[0]);
        const tagGRECT unit{0, 0, 4 * (level == 1 ? 144 : level == 2 ? 18 : 2), 3 * (level == 1 ? 144 : level == 2 ? 18 : 2)};
        EXPECT_NEAR(q[1].x, kX + 100000, unit.right);
        EXPECT_NEAR(q[1].y, kY - 50000, unit.bottom);
        m2dl_Free(&m);
    }
}

TEST_P(M2dlTest, ObjectIdsAndSingleObjectReads)
{
    openMap();
    tagGMESHDATA mesh{};
    ASSERT_EQ(load(mesh, 4), 0);
    // Index to id and back for every road; road 2 is the first of pack 1.
    for (int32_t i = 0; i < 4; ++i) {
        tagGVAEOBJECTID id{};
        ASSERT_EQ(m2dl_GetPackRoadId(&mesh, i, &id), 0);
        EXPECT_EQ(id.unObjectID >> 24, i >= 2 ? 1u : 0u);
        EXPECT_EQ(id.unObjectID & 0xFFFFFF, static_cast<uint32_t>(i >= 2 ? i - 1 : i + 1));
        EXPECT_EQ(m2dl_GetRoadIdxByPackID(&mesh, &id), i);
    }
    tagGVAEOBJECTID none{};
    EXPECT_EQ(m2dl_GetPackRoadId(&mesh, 4, &none), GD_ERR_FAILED);
    tagGVAEOBJECTID r0{}, r2{}, p0{}, p1{};
    m2dl_GetPackRoadId(&mesh, 0, &r0);
    m2dl_GetPackRoadId(&mesh, 2, &r2);
    ASSERT_EQ(m2dl_GetPackPoiId(&mesh, 0, &p0), 0);
    ASSERT_EQ(m2dl_GetPackPoiId(&mesh, 1, &p1), 0);
    m2dl_Free(&mesh);

    // One road: thinned by its nibbles, lanes of each direction, name word.
    tagGMESHROAD road{};
    ASSERT_EQ(m2dl_GetRoad(handle_, &r2, 0, &road), 0);
    EXPECT_EQ(road.stLine.usCount, 3);
    const auto *rp = static_cast<const tagGPOINT *>(road.stLine.pPoints);
    EXPECT_NEAR(rp[1].x, kX + 80, 2);
    EXPECT_EQ(road.unLaneCount, 0u);
    EXPECT_EQ(road.stProp.unTrailing, r2.unObjectID);
    ASSERT_EQ(m2dl_GetRoad(handle_, &r0, 0, &road), 0);
    ASSERT_EQ(road.unLaneCount, 3u);
    EXPECT_EQ(road.psLanes[1], 2);
    EXPECT_EQ(road.psLanes[2], -2);  // sign-extended
    EXPECT_EQ(road.stLine.usCount, 3);
    EXPECT_EQ(road.stProp.ucWidth, 37);  // class 3: the third width, in metres
    ASSERT_EQ(m2dl_GetRoad(handle_, &r0, 1, &road), 0);
    ASSERT_EQ(road.unLaneCount, 1u);
    EXPECT_EQ(road.psLanes[0], 4);

    // Its name through the name word.
    tagGVAEOBJECTID nameKey = r0;
    nameKey.unObjectID = road.unNameWord;
    GCHAR text[64];
    ASSERT_EQ(m2dl_GetName(handle_, &nameKey, 64, text), 0);
    EXPECT_EQ(text8(text), "Chang'an Jie");
    EXPECT_EQ(m2dl_GetName(handle_, &nameKey, 13, text), 0);  // 12 units + zero fit
    EXPECT_EQ(m2dl_GetName(handle_, &nameKey, 12, text), GD_ERR_FAILED);

    // Road property record.
    tagGMESHROADPROP prop{};
    ASSERT_EQ(m2dl_GetRoadProp(handle_, &r0, &prop), 0);
    EXPECT_EQ(prop.unTrailing, r0.unObjectID);
    EXPECT_EQ(prop.sValue, -7);
    EXPECT_EQ(prop.unFiveTimes, 60u);
    EXPECT_EQ(prop.ucFlags, 0x10 | 0x20);
    EXPECT_EQ(prop.unWord, 123456u);

    // POI record ids: 5; 0x40000000 means none.
    tagGVAEOBJECTID out{};
    ASSERT_EQ(m2dl_GetPoiOriId(handle_, &p0, &out), 0);
    EXPECT_EQ(out.unObjectID, 5u);
    EXPECT_EQ(m2dl_GetPoiOriId(handle_, &p1, &out), GD_ERR_FAILED);

    // Objects beyond their section fail.
    tagGVAEOBJECTID beyond = r0;
    beyond.unObjectID = 7;
    EXPECT_EQ(m2dl_GetRoad(handle_, &beyond, 0, &road), GD_ERR_FAILED);
    EXPECT_EQ(m2dl_GetRoadProp(handle_, &beyond, &prop), GD_ERR_FAILED);
    EXPECT_EQ(m2dl_GetName(handle_, &beyond, 64, text), GD_ERR_FAILED);
    EXPECT_EQ(m2dl_GetMeshBuildingID(), GD_ERR_FAILED);
}

TEST_P(M2dlTest, RoadAttributesThroughTheDataBaseLayer)
{
    mapdb::WriteOptions options;
    options.cityWriters.push_back(mapdb::map2dWriter(map_));
    std::string error;
    ASSERT_TRUE(mapdb::writeScene(scene_, dir_, options, &error)) << error;
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], root(), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    ASSERT_EQ(dbl_Init(DBL_BIT_MAP, &paths), 0);
    handle_ = m2dl_CreateAssociationID();
    tagGMESHDATA mesh{};
    ASSERT_EQ(load(mesh, 4), 0);
    tagGVAEOBJECTID r0{}, beyond{};
    ASSERT_EQ(m2dl_GetPackRoadId(&mesh, 0, &r0), 0);
    m2dl_Free(&mesh);
    m2dl_ReleaseAssociationID(handle_);
    handle_ = nullptr;

    struct Case {
        int32_t direction;
        std::vector<uint16_t> lanes;
    };
    for (const Case &c : {Case{0, {1, 2, 0xFFFE}}, Case{1, {4}}}) {
        SCOPED_TRACE(c.direction);
        tagDBROADATTR attr;
        std::memset(&attr, 0xA5, sizeof attr);
        ASSERT_EQ(dbl_GetRoadAttr(&r0, c.direction, &attr), 0);
        EXPECT_EQ(std::memcmp(&attr.stRoadID, &r0, sizeof r0), 0);
        EXPECT_EQ(attr.aunIDWords[0], r0.u8LayerID | r0.u8Rev << 8 | static_cast<uint32_t>(r0.u16AdareaID) << 16);
        EXPECT_EQ(attr.aunIDWords[1], r0.unMeshID);
        EXPECT_EQ(attr.lRoadWord, 123456);
        EXPECT_EQ(attr.lProperty, 0xFFF9);  // -7 read as unsigned 16-bit
        EXPECT_EQ(attr.lFiveTimes, 60);
        EXPECT_EQ(attr.lLineKind, 3);
        EXPECT_EQ(attr.lWidthClass, 37);
        EXPECT_NEAR(attr.stFirst.x, kX, 2);
        EXPECT_NEAR(attr.stFirst.y, kY, 2);
        EXPECT_NEAR(attr.stLast.x, kX + 1000, 2);
        EXPECT_NEAR(attr.stLast.y, kY + 300, 2);
        EXPECT_EQ(text8(attr.szName), "Chang'an Jie");
        std::vector<uint16_t> lanes(attr.ausLanes, attr.ausLanes + c.lanes.size());
        EXPECT_EQ(lanes, c.lanes);
        EXPECT_EQ(attr.ausLanes[c.lanes.size()], 0);
    }
    beyond = r0;
    beyond.unObjectID = 7;
    tagDBROADATTR attr{};
    EXPECT_EQ(dbl_GetRoadAttr(&beyond, 0, &attr), GD_ERR_FAILED);
    EXPECT_EQ(dbl_GetRoadAttr(nullptr, 0, &attr), GD_ERR_FAILED);
    dbl_Uninit(DBL_BIT_MAP);
    // With the 2D reader started but the data-base layer closed, the layer
    // answers nothing (and keeps no reader handle that nothing would release).
    openMap();
    EXPECT_EQ(dbl_GetRoadAttr(&r0, 0, &attr), GD_ERR_FAILED);
}

TEST_P(M2dlTest, AreaLineQueryAndLanguages)
{
    openMap();
    std::vector<uint8_t> buffer(M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE) + 4096);
    tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
    ASSERT_EQ(m2dl_GetMapAreaLine(handle_, kX + 1000, kY + 300, 0, 20, &result), 1);
    const auto *recs = static_cast<const tagGAREALINE *>(result.pBuffer);
    EXPECT_EQ(recs[0].unCount, 3u);
    EXPECT_EQ(recs[0].ucClass, 2);
    EXPECT_EQ(recs[0].ucFlagsLow, 1);
    EXPECT_EQ(recs[0].ucFlagsHigh, 1);
    EXPECT_EQ(recs[0].unRoadWord, 123456u);
    EXPECT_EQ(recs[0].unProperty, 0xFFF9u);
    EXPECT_EQ(recs[0].unWidth, 37u);
    EXPECT_EQ(recs[0].stID.unObjectID, 1u);
    EXPECT_NEAR(recs[0].pstPoints[2].x, kX + 1000, 2);
    // A wider query finds the four roads near the point.
    EXPECT_EQ(m2dl_GetMapAreaLine(handle_, kX, kY, 0, 500, &result), 4);
    // A buffer without room for the record block finds nothing.
    tagGAREALINERESULT small{buffer.data(), 0, 64};
    EXPECT_EQ(m2dl_GetMapAreaLine(handle_, kX, kY, 0, 500, &small), 0);

    // Languages: the same pair is refused; a change reaches the handle's
    // name caches on its next call.
    EXPECT_EQ(m2dl_SetLangue(0, 0), GD_ERR_FAILED);
    tagGMESHDATA mesh{};
    ASSERT_EQ(load(mesh, 4), 0);
    EXPECT_EQ(text8(mesh.pstRoads[0].pszName), "Chang'an Jie");
    m2dl_Free(&mesh);
    ASSERT_EQ(m2dl_SetLangue(1, 0), 0);
    ASSERT_EQ(load(mesh, 4), 0);
    EXPECT_EQ(text8(mesh.pstRoads[0].pszName), "EN Chang'an Jie");
    m2dl_Free(&mesh);
    ASSERT_EQ(m2dl_SetLangue(0, 1), 0);
    ASSERT_EQ(load(mesh, 4), 0);
    EXPECT_EQ(text8(mesh.pstRoads[0].pszName), "Chang'an Jie");
    m2dl_Free(&mesh);
}

// The area-line query keeps the meshes it decodes for every handle: a new
// handle (positioning started again) answers from them without reading the
// files, until a city's files close, the map data is forgotten or the
// loader ends; then the files as they are now answer.
TEST_P(M2dlTest, AreaLineMeshesAreKeptForEveryHandleUntilTheFilesClose)
{
    openMap();
    std::vector<uint8_t> buffer(M2DL_AREALINE_RECORDS * sizeof(tagGAREALINE) + 4096);
    // The roads within 20 m of the end of Chang'an Jie, through a fresh handle.
    auto roadsAtTheEnd = [&]() {
        void *h = m2dl_CreateAssociationID();
        EXPECT_NE(h, nullptr);
        tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
        const int32_t n = m2dl_GetMapAreaLine(h, kX + 1000, kY + 300, 0, 20, &result);
        m2dl_ReleaseAssociationID(h);
        return n;
    };
    EXPECT_EQ(roadsAtTheEnd(), 1);
    // The files written again with Chang'an Jie moved north by dy units.
    std::vector<Point> &road = map_->cities[110100].meshes[0].packs[0].roads[0].points;
    const std::vector<Point> original = road;
    auto rewrite = [&](int32_t dy) {
        road = original;
        for (Point &p : road) p.y += dy;
        mapdb::WriteOptions options;
        options.cityWriters.push_back(mapdb::map2dWriter(map_));
        std::string error;
        ASSERT_TRUE(mapdb::writeScene(scene_, dir_, options, &error)) << error;
    };
    const tagGADMINCODE city{156, 110100};
    struct Case {
        const char *what;
        std::function<void()> forget;
    };
    const Case cases[] = {
        {"a city's files closed", [&] { m2dl_IsCloseFile(handle_, &city); }},
        {"the kept meshes forgotten", [] { m2dl_ForgetAreaMeshes(); }},
        {"the loader started again", [] {
             m2dl_Uninit();
             tagDBLOADINFO load{};
             load.alParam[3] = 1;
             m2dl_Init(&load);
         }},
    };
    // The road moved 2 km north, then back, and so on: a new handle gets
    // the kept mesh of the files before until it is forgotten.
    bool nearNow = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nearNow = !nearNow;
        ASSERT_NO_FATAL_FAILURE(rewrite(nearNow ? 0 : 2000));
        EXPECT_EQ(roadsAtTheEnd(), nearNow ? 0 : 1);
        c.forget();
        EXPECT_EQ(roadsAtTheEnd(), nearNow ? 1 : 0);
    }
}

TEST_P(M2dlTest, MissingMeshesAndMasksFail)
{
    openMap();
    tagGMESHDATA mesh{};
    // Only bit 5 (road properties) is dropped: nothing is read.
    EXPECT_EQ(load(mesh, 4, M2DL_SECTION_PROPS), GD_ERR_FAILED);
    EXPECT_EQ(mesh.pBlock, nullptr);
    // A mesh without data fails (no online loader).
    tagGMESHREQUEST request{};
    request.pHandle = handle_;
    request.unSections = 0xFF;
    request.stKey = keyAt(4, kX + 300000, kY);
    EXPECT_EQ(m2dl_GetMeshData(&request, &mesh), GD_ERR_FAILED);
    request.unNoOnline = 1;
    EXPECT_EQ(m2dl_GetMeshData(&request, &mesh), GD_ERR_FAILED);
    // No handle before m2dl_Init.
    m2dl_Uninit();
    EXPECT_EQ(m2dl_CreateAssociationID(), nullptr);
}

TEST_P(M2dlTest, RectanglesAreWidenedAndAreasClosed)
{
    openMap();
    // 5,000 units inside the west edge of a level-4 mesh (x 116,375,000): the
    // 10,000 widening reaches the mesh to the west.
    const tagGRECT inner{116380000, 39900000, 116390000, 39890000};
    tagGVAEOBJECTID keys[8];
    EXPECT_EQ(m2dl_GetMeshIDListByRect(100, &inner, 8, keys), 2);
    const tagGRECT middle{116430000, 39900000, 116440000, 39890000};
    EXPECT_EQ(m2dl_GetMeshIDListByRect(100, &middle, 8, keys), 1);

    // Closing the city's files (level 1 is a city file, the other levels
    // belong to the region): something was open, then nothing is.
    tagGMESHDATA mesh{};
    ASSERT_EQ(load(mesh, 1), 0);
    m2dl_Free(&mesh);
    const tagGADMINCODE city{156, 110100};
    EXPECT_EQ(m2dl_IsCloseFile(handle_, &city), 1);
    EXPECT_EQ(m2dl_IsCloseFile(handle_, &city), 0);
    EXPECT_EQ(m2dl_IsCloseFile(nullptr, &city), 0);
    // The files open again on the next read.
    ASSERT_EQ(load(mesh, 1), 0);
    EXPECT_EQ(mesh.unRoadCount, 1u);
    m2dl_Free(&mesh);
}

TEST_P(M2dlTest, BackgroundMeshKeepsOnlyLinesOfKind52)
{
    openMap();
    tagGMESHREQUEST request{};
    request.pHandle = handle_;
    request.unSections = 0xFF;
    request.unNoOnline = 1;
    request.stKey = keyAt(4);
    tagGMESHDATA mesh{};
    ASSERT_EQ(m2dl_GetBackMeshData(0, &request, &mesh), 0);
    EXPECT_EQ(request.unSections, 0xC6u);
    EXPECT_EQ(mesh.unRoadCount, 0u);
    ASSERT_EQ(mesh.unLineCount, 1u);
    EXPECT_EQ(mesh.pstLines[0].ucKind, 52);
    m2dl_Free(&mesh);
}

TEST_P(M2dlTest, CorruptPackHeadersAndTruncatedFilesFailWithoutCrash)
{
    openMap();
    const mapdb::Map2dPlaced *l4 = nullptr;
    for (const auto &p : placed_) {
        if (p.level == 4) l4 = &p;
    }
    ASSERT_NE(l4, nullptr);
    ASSERT_EQ(l4->packOffsets.size(), 2u);
    std::vector<uint8_t> original;
    ASSERT_TRUE(mapdb::readFile(l4->path, original));
    const std::string rel = l4->path.substr(dir_.size());
    for (uint32_t word = 0; word < 22; ++word) {
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFF0u, 0u, 89u}) {
            mapdb::Bytes b;
            b.data = original;
            b.patch32(l4->packOffsets[0] + 4 * word, value);
            b.patch32(l4->packOffsets[1] + 4 * word, value);
            put(rel, b);
            m2dl_ReleaseAssociationID(handle_);
            handle_ = m2dl_CreateAssociationID();
            tagGMESHDATA mesh{};
            const int32_t r = load(mesh, 4);
            if (word <= 5 && value == 0xFFFFFFFFu) {
                EXPECT_EQ(r, GD_ERR_FAILED) << "word " << word;  // section starts out of the pack
            }
            m2dl_Free(&mesh);
        }
    }
    // The block head: pack count 0 and beyond 259, pack starts past the end.
    for (const auto &[offset, value] : std::vector<std::pair<uint32_t, uint32_t>>{
             {4, 0}, {4, 260}, {4, 0xFFFFFFFF}, {16, 0xFFFFFF}, {0, 3}}) {
        mapdb::Bytes b;
        b.data = original;
        b.patch32(l4->blockOffset + offset, value);
        put(rel, b);
        m2dl_ReleaseAssociationID(handle_);
        handle_ = m2dl_CreateAssociationID();
        tagGMESHDATA mesh{};
        EXPECT_EQ(load(mesh, 4), GD_ERR_FAILED) << offset;
        m2dl_Free(&mesh);
    }
    // Truncated anywhere inside the mesh data.
    for (size_t cut = l4->blockOffset; cut < original.size(); cut += 7) {
        mapdb::Bytes b;
        b.data.assign(original.begin(), original.begin() + static_cast<long>(cut));
        put(rel, b);
        m2dl_ReleaseAssociationID(handle_);
        handle_ = m2dl_CreateAssociationID();
        tagGMESHDATA mesh{};
        load(mesh, 4);
        m2dl_Free(&mesh);
    }
}

// A label anchor inside its segment lies at its distance along the segment
// in every point format: in map points, and in the mesh-relative standard
// points (the anchor converted there and back). The expected point is the
// one 200 m from the segment's start towards its end on the sphere.
TEST_P(M2dlTest, LabelAnchorsInsideASegmentLieAlongItInEveryPointFormat)
{
    const Point a{kX, kY};
    const Point b{kX + 4000, kY + 3000};  // about 477 m north-east
    Map2dLine r = road({a, b, {kX + 5000, kY + 3000}}, "Anchored");
    r.label = 0;
    mapdb::Map2dLabel label;
    label.road1 = 0;
    label.anchors = {{7, 0, true, 200}, {3, 1, false, 0}};
    Map2dPack p;
    p.roads = {r};
    p.labels = {label};
    mapdb::Map2dCity city;
    city.meshes.push_back({4, {kX, kY}, {p}});
    map_->cities[110100] = city;
    openMap();

    // 200 m along a-b: local east and north metres per map unit.
    constexpr double kRad = 3.14159265358979323846 / 180.0 / 1e6;
    const double perY = 6371008.8 * kRad;
    const double perX = perY * std::cos(kY * kRad);
    const double length = std::hypot((b.x - a.x) * perX, (b.y - a.y) * perY);
    const double ex = a.x + (b.x - a.x) * 200.0 / length;
    const double ey = a.y + (b.y - a.y) * 200.0 / length;
    // The engine measures whole metres and steps in single precision: a few
    // map units; the start of the segment lies 200 m (over 1,500 units) off.
    constexpr double kSlack = 12;

    tagGMESHDATA mesh{};
    ASSERT_EQ(load(mesh, 4), 0);
    ASSERT_NE(mesh.pstRoads[0].pstLabel, nullptr);
    const auto *anchors = static_cast<const tagGPOINT *>(mesh.pstRoads[0].pstLabel->pPoints);
    EXPECT_NEAR(anchors[0].x, ex, kSlack);
    EXPECT_NEAR(anchors[0].y, ey, kSlack);
    EXPECT_EQ(anchors[1].x, pts(mesh.pstRoads[0])[1].x);  // not inside: the segment's start
    m2dl_Free(&mesh);

    tagM2DPACKHEADER h{};
    const std::vector<uint8_t> bytes = placedPack(4, 0, h);
    ASSERT_FALSE(bytes.empty());
    for (uint32_t k = 0; k < 5; ++k) h.aunSection[k] = h.w[k + 1] - h.w[k];
    tagGMESHSTAT stat{};
    DBM2DL_GetMapPackInfoStat(&stat, &h);
    DirectMesh standard(bytes, h, stat, M2DL_FORMAT_STANDARD);
    ASSERT_EQ(standard.parsed, 0);
    const tagGMESHLINE &sr = standard.mesh.pstRoads[0];
    ASSERT_EQ(sr.ucFormat, M2DL_FORMAT_STANDARD);
    ASSERT_NE(sr.pstLabel, nullptr);
    const auto *std16 = static_cast<const uint16_t *>(sr.pstLabel->pPoints);
    const tagGMESHGRID &g = standard.mesh.stGrid;
    // Standard points truncate towards the mesh origin: one more unit.
    EXPECT_NEAR(g.lOriginX + std16[0] * g.lUnitX, ex, kSlack + g.lUnitX);
    EXPECT_NEAR(g.lOriginY - std16[1] * g.lUnitY, ey, kSlack + g.lUnitY);
    const auto *roadStd = static_cast<const uint16_t *>(sr.pPoints);
    EXPECT_EQ(std16[2], roadStd[2]);  // the second anchor: road point 1
    EXPECT_EQ(std16[3], roadStd[3]);
}

// The offset table of the roads and the id table of the points are skipped
// by their count times their entry width. A header whose product wraps in 32
// bits to the table's real size must not make the decoder take the records
// behind it as objects of that count: both sections are refused.
TEST_P(M2dlTest, SkippedTablesThatWrapIn32BitsAreRefused)
{
    openMap();
    tagM2DPACKHEADER h{};
    const std::vector<uint8_t> bytes = placedPack(4, 0, h);
    ASSERT_FALSE(bytes.empty());
    for (uint32_t k = 0; k < 5; ++k) h.aunSection[k] = h.w[k + 1] - h.w[k];
    tagGMESHSTAT stat{};
    DBM2DL_GetMapPackInfoStat(&stat, &h);  // sized for the real counts
    {
        DirectMesh good(bytes, h, stat, M2DL_FORMAT_MAP);
        ASSERT_EQ(good.mesh.unRoadCount, 2u);
        ASSERT_EQ(good.mesh.unPointCount, 2u);
    }
    // The writer stores the two road offsets in one byte each and the two
    // POI ids in four (one id is 0x40000000).
    ASSERT_EQ(DBM2DL_GetSaveFlg(h.w[7], 10), 1u);
    ASSERT_EQ(DBM2DL_GetSaveFlg(h.w[7], 18), 3u);
    tagM2DPACKHEADER hostile = h;
    hostile.w[7] = (h.w[7] & ~(3u << 10)) | (2u << 10);  // two-byte road offsets
    hostile.w[13] = 0x80000001u;                         // x 2 = 2 in 32 bits
    hostile.w[16] = 0x40000002u;                         // x 4 = 8 in 32 bits
    DirectMesh bad(bytes, hostile, stat, M2DL_FORMAT_MAP);
    EXPECT_EQ(bad.parsed, GD_ERR_FAILED);
    EXPECT_EQ(bad.mesh.unRoadCount, 0u);
    EXPECT_EQ(bad.mesh.unPointCount, 0u);
    EXPECT_EQ(bad.mesh.unLineCount, 2u);  // the other sections decode as before
    EXPECT_EQ(bad.mesh.unAreaCount, 1u);
}

// Writes the seeds of the 2D mesh fuzz target with label records (fuzz/
// corpus/m2dl_mesh/labels*: the two level-4 packs, one with name positions
// on and inside segments, one whose label is shared by two roads and links
// them), each followed by the section mask (sections 0 to 5 and the names),
// the level and the triangle-list byte. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*WriteLabelFuzzSeeds*'.
TEST_P(M2dlTest, DISABLED_WriteLabelFuzzSeeds)
{
    if (GetParam()) GTEST_SKIP() << "the packs are the same in sub-files";
    openMap();
    for (size_t k = 0; k < 2; ++k) {
        tagM2DPACKHEADER h{};
        std::vector<uint8_t> b = placedPack(4, k, h);
        ASSERT_FALSE(b.empty());
        b.insert(b.end(), {0xBF, 4, 1});
        const char *dir = std::getenv("NAVI_FUZZ_SEEDS");
        const std::string out =
            std::string(dir ? dir : NAVI_SOURCE_DIR "/fuzz/corpus/m2dl_mesh") + "/labels" + std::to_string(k);
        ASSERT_TRUE(mapdb::writeFile(out, b)) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, M2dlTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SubFiles" : "OneFile"; });

// Decoder edge cases on hand-made section bytes.
TEST(M2dlDecode, ThinningAndPropertyBytes)
{
    tagGPOINT p[5] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    uint8_t nibbles[2] = {0x10, 0x30};
    int32_t map[5];
    ASSERT_EQ(DBM2DL_ReSetPoints(p, 5, sizeof(tagGPOINT), nibbles, map), 3);
    EXPECT_EQ(std::vector<int32_t>(map, map + 5), (std::vector<int32_t>{0, -1, 1, -1, 2}));
    EXPECT_EQ(p[1].x, 2);
    EXPECT_EQ(p[2].x, 4);

    const uint8_t rec[13] = {1, 0, 0, 0x80, 0, 0, 0, 0, 0xFE, 0xFF, 0x45, 0x8C, 7};
    tagGMESHROADPROP prop{};
    ASSERT_EQ(DBM2DL_ParseRoadProd(&prop, rec, 13, 1), 0);
    EXPECT_EQ(prop.unFiveTimes, 60u);
    EXPECT_EQ(prop.ucFlags, 0x10 | 0x40);
    EXPECT_EQ(prop.ucWidth, 5);
    EXPECT_EQ(prop.sValue, -2);
    EXPECT_EQ(prop.unWord, 1u);
    EXPECT_EQ(prop.unTrailing, 7u);
    EXPECT_EQ(DBM2DL_ParseRoadProd(&prop, rec, 12, 1), GD_ERR_FAILED);  // trailing byte missing

    uint8_t first = 0, last = 0;
    uint32_t shift = 0;
    const int table[6][4] = {{1, 1, 3, 12}, {2, 4, 6, 9}, {3, 7, 9, 6}, {4, 10, 14, 1}, {5, 15, 0, 15}, {9, 1, 0, 15}};
    for (const auto &row : table) {
        DBM2DL_GetScaleLevels(static_cast<uint32_t>(row[0]), &first, &last, &shift);
        EXPECT_EQ(first, row[1]);
        EXPECT_EQ(last, row[2]);
        EXPECT_EQ(shift, static_cast<uint32_t>(row[3]));
    }
}

}  // namespace
}  // namespace navi::test
