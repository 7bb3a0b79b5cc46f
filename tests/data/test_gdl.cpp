// Guidance-information loader: route walks over a guidance file written by
// tools/mapdb, with the 2D roads described by the test (a road reader set on
// the loader in place of the 2D map).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/data/gdl.h"
#include "Engine/data/lanecodes.h"
#include "Engine/data/m2dl_loader.h"
#include "tests/data/db_fixture.h"
#include "tools/mapdb/mapdb_guide.h"
#include "tools/mapdb/mapdb_guide_build.h"

namespace navi::test {
namespace {

// A 2D road as the test describes it.
struct TestRoad {
    // The tests fill this struct by position, as in {1, 3, 1001, lanes, points, nibbles}, so a
    // member added or moved here shifts the values in those initialisers.
    uint8_t roadClass = 1;
    uint8_t kind = 3;
    uint32_t word = 0;                   // road property word
    // Two lists are needed even when both are empty, because readRoad indexes them with the
    // direction it is asked for.
    std::vector<std::vector<int16_t>> lanes = {{}, {}};  // by direction
    std::vector<tagGPOINT> points;
    std::vector<uint8_t> nibbles;
};

// Owns the points, nibbles and lanes that readRoad hands out as bare pointers, so an entry must
// stay unchanged for as long as the loader may read them.
std::map<uint32_t, TestRoad> g_roads;  // by the key's object word
int g_reads = 0;

// Looks the road up by object word alone and ignores the rest of the key. The record it fills
// points into g_roads and holds no copies; a road not in the map fails with the record left
// untouched. Lanes follow the asked direction, but points and nibbles are handed out in drawing
// order, so the reversed shape seen for direction 1 is the loader's work.
int32_t readRoad(void *, const tagGVAEOBJECTID *key, int32_t direction, tagGMESHROAD *road)
{
    // Counted before the lookup, so a read that fails counts as well.
    ++g_reads;
    auto it = g_roads.find(key->unObjectID);
    if (it == g_roads.end()) {
        return GD_ERR_FAILED;
    }
    TestRoad &t = it->second;
    std::memset(road, 0, sizeof(*road));
    road->stLine.ucClass = t.roadClass;
    road->stLine.ucKind = t.kind;
    road->stLine.ucFormat = M2DL_FORMAT_MAP;
    road->stLine.usCount = static_cast<uint16_t>(t.points.size());
    road->stLine.pPoints = t.points.data();
    road->stLine.pucNibbles = t.nibbles.empty() ? nullptr : t.nibbles.data();
    // A fixed rectangle, the same for every road and not worked out from its points.
    road->stLine.stRect = {1, 4, 3, 2};
    road->stProp.unWord = t.word;
    road->unNameWord = 0x77;
    road->unLaneCount = static_cast<uint32_t>(t.lanes[direction].size());
    road->psLanes = t.lanes[direction].empty() ? nullptr : t.lanes[direction].data();
    return 0;
}

// The pointers inside a handed-out block hold byte distances from the block's start, with -1 for
// none. A distance of 48 in a block at 0x1000 gives 0x1030. Distance 0 is a real position, so
// comparing the raw field with nullptr would be wrong.
template <typename T>
T *at(void *block, T *offset)
{
    const intptr_t v = reinterpret_cast<intptr_t>(offset);
    return v == -1 ? nullptr : reinterpret_cast<T *>(static_cast<uint8_t *>(block) + v);
}

// Looks at the raw field, so no block is needed. It does not suit pstNext, which holds a real
// pointer and ends with nullptr.
bool isNull(const void *offset) { return reinterpret_cast<intptr_t>(offset) == -1; }

// Starts the 2D and guidance loaders on a small database and opens one handle. A test fills
// g_roads, writes a file with putGuide, links a route and then calls the loader. The numbers have
// to agree: pack.records[0], g_roads[1] and list_[0] describe the same road.
class GdlTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        g_roads.clear();
        g_reads = 0;
        scene_.config.dirs.push_back({3, "guide"});
        // The directory number is the list's size after the push, so it names the entry just
        // added, counting from 1. The file name must agree with the path putGuide writes.
        scene_.config.setFile(42, static_cast<uint32_t>(scene_.config.dirs.size()), "guide.dat");
        open();
        const mapdb::Grid grid(scene_.wLat, scene_.wLon, scene_.levels);
        // The same cell gets two numbers: its place in the region's cover, which road keys carry,
        // and its place in the city's cover, which picks its slot in the guidance file. Mixing
        // them up can send a lookup to another mesh.
        const uint32_t world = grid.meshId(4, 116400000, 39870000);
        areaMesh_ = grid.numberIn(4, grid.cover(4, scene_.regions[0].rect), world);
        const mapdb::Cover city = grid.cover(4, scene_.regions[0].cities[0].rect);
        cityMesh_ = grid.numberIn(4, city, world);
        meshCount_ = static_cast<uint32_t>(city.count());
        // Places in a cover count from 1; a 0 would make the index cityMesh_ - 1 wrap round.
        ASSERT_GT(cityMesh_, 0u);
        tagDBLOADINFO load{};
        // With an all-zero load info gdl_Init fails, as the GdlState test checks.
        load.alParam[3] = 1;
        ASSERT_EQ(m2dl_Init(&load), 0);
        ASSERT_EQ(gdl_Init(&load), 0);
        gdl_SetRoadReader(&readRoad);
        handle_ = gdl_CreateAssociationID();
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp from the last step to the first, so the handle is given back while both
        // loaders are still up.
        gdl_ReleaseAssociationID(handle_);
        gdl_SetRoadReader(nullptr);
        gdl_Uninit();
        m2dl_Uninit();
        DbTest::TearDown();
    }
    // Writes the guidance file with one pack of records in the test mesh.
    void putGuide(const mapdb::GuidePack &pack, uint32_t soundWidth = 1)
    {
        mapdb::GuideFile f;
        f.soundWidth = soundWidth;
        // One list of packs for each mesh of the city; all but the test mesh stay empty.
        f.meshes.resize(meshCount_);
        f.meshes[cityMesh_ - 1] = {pack};
        put("chn/beijing/guide/guide.dat", mapdb::encodeGuideFile(f));
    }
    // The route's list: road n (record n of pack 0) in the given directions.
    void route(const std::vector<uint8_t> &directions)
    {
        // Sized in one go before linking, because pstNext points at elements of this vector and a
        // reallocation would leave those links dangling.
        list_.assign(directions.size(), tagGGUIDEINFOROAD{});
        for (size_t i = 0; i < directions.size(); ++i) {
            list_[i].stKey = {4, 0, 156, areaMesh_, static_cast<uint32_t>(i + 1)};
            list_[i].ucDirection = directions[i];
            // A marker for each road, 100 for the first, that the walk must give back unchanged.
            list_[i].unCaller = static_cast<uint32_t>(100 + i);
            list_[i].pstNext = i + 1 < directions.size() ? &list_[i + 1] : nullptr;
        }
    }
    // The key a link compares with: the road's key with its property word.
    tagGVAEOBJECTID linkKey(uint32_t word) const { return {4, 0, 156, areaMesh_, word}; }

    tagGDLHANDLE *handle_ = nullptr;
    uint32_t areaMesh_ = 0;
    uint32_t cityMesh_ = 0;
    uint32_t meshCount_ = 0;
    std::vector<tagGGUIDEINFOROAD> list_;
};

// Leaves the mesh fields at their defaults, so the link resolves to the mesh of the road that
// holds it.
mapdb::GuideLink sameMesh(uint32_t word)
{
    mapdb::GuideLink l;
    l.object = word;
    return l;
}

// Follows one walk over five roads. The first call is given list_[0] and fills it in place; each
// later call is given the struct just filled and replaces its content with the next road. Pointers
// into the block are taken again after a load, since the offsets belong to the block that came
// with it.
TEST_F(GdlTest, RouteWalkHandsOutEachRoadWithItsJunctionData)
{
    const std::vector<tagGPOINT> shape = {{10, 20, 0}, {11, 21, 0}, {12, 22, 0}, {13, 23, 0}, {14, 24, 0}};
    g_roads[1] = {1, 3, 1001, {{'L', 'S', 'R'}, {}}, shape, {}};
    g_roads[2] = {1, 12, 1002, {{}, {'A', 'B'}}, shape, {0x12, 0x34}};
    // No entry names road 3 and its record is empty. It is in the route so that road 4 stands two
    // places after road 2.
    g_roads[3] = {2, 3, 1003, {{}, {}}, shape, {}};  // inside the junction
    g_roads[4] = {1, 3, 1004, {{}, {}}, shape, {}};
    g_roads[5] = {1, 3, 1005, {{}, {}}, shape, {}};

    mapdb::GuidePack pack;
    pack.zoomBase = 400;
    pack.records.resize(5);
    // Road 1 into road 2 (direction 0): sound, lanes, a zoom number, a group, a real-scene number.
    mapdb::GuideJunction j1;
    j1.target = sameMesh(1002);
    j1.sound = 2;
    // Two bits for each lane, lowest first: 0b100001 splits into 01, 00 and 10, so lanes L, S and
    // R get 1, 0 and 2 in bits 14 and 15 of their words.
    j1.laneMarks = {{0b100001, 3, std::nullopt}};
    // The first value is an index into the background's zoomPictures: 1 picks 501, while 477
    // becomes the object number of the picture's key.
    j1.zoomNumbers = {{1, 477, std::nullopt}};
    // The inner pair is the value 9, then the object word 12. The group's picture is not given
    // here; it comes from groupPicture of the background, 42.
    j1.groups = {{1, 3, {{9, 12}}}};
    // Index 0 picks the pair 900 and 7 from realRefs, and 33 goes into the key.
    j1.realNumbers = {{0, 33, std::nullopt}};
    // The same data for the other direction, with sound 0. It still counts in ucJunctionCount,
    // which is 2 for this road, but its sound must not be the one handed out.
    mapdb::GuideJunction wrongWay = j1;
    wrongWay.direction = 1;
    wrongWay.sound = 0;
    mapdb::GuideBackground b1;
    b1.zoomPictures = {500, 501};
    b1.realRefs = {{900, 7}};
    b1.groupPicture = 42;
    b1.roadFlags = 1;
    b1.value = 6;
    pack.records[0].junctions = {j1, wrongWay};
    pack.records[0].backgrounds = {b1};
    // Road 2 (driven backward) into road 4: only its second background entry applies.
    mapdb::GuideJunction j2;
    j2.target = sameMesh(1004);
    j2.direction = 1;
    // laneMarks stays empty, so road 2's lanes A and B find no mark and are left out of the
    // result.
    j2.writeLanes = true;
    mapdb::GuideBackground wrong;
    // The direction stays 0, so 999 must be passed over when the road is driven backward.
    wrong.zoomPictures = {999};
    mapdb::GuideBackground b2;
    b2.direction = 1;
    b2.zoomPictures = {600};
    // The third number, 450, comes back as the zoom picture's unValue.
    b2.combined = mapdb::GuideCombinedZoom{401, 402, 450, {1, 2, 3}};
    mapdb::GuideBackground never;
    // Also direction 1, but listed behind b2. The first entry that fits the direction wins, so 700
    // must not turn up; this check depends on the order of the list below.
    never.direction = 1;
    never.zoomPictures = {700};
    pack.records[1].junctions = {j2};
    pack.records[1].backgrounds = {wrong, b2, never};
    // Road 4 names road 2's zoom picture through a link.
    mapdb::GuideJunction j4;
    j4.target = sameMesh(1005);
    // The link gives this number to road 2, not to road 4 that holds it. Index 0 is then looked up
    // in road 2's background for the driven direction, which gives picture 600, and 488 goes into
    // the key.
    j4.zoomNumbers = {{0, 488, sameMesh(1002)}};
    pack.records[3].junctions = {j4};
    putGuide(pack);
    route({0, 1, 0, 0, 0});

    tagGGUIDEINFOROAD out{};
    void *block = nullptr;
    // Road 1.
    ASSERT_GT(gdl_LoadGuideInfo(handle_, &list_[0], &block), 0);
    // The copy carries the walk on from here, so list_[0] is not written again until the second
    // walk.
    out = list_[0];
    EXPECT_EQ(out.unRoadWord, 1001u);
    EXPECT_EQ(out.ucAttached, 1);
    // The file stores 2, an index; the result holds the id found under that index in the sound
    // table.
    EXPECT_EQ(out.unSoundID, dblpub_GetSoundID(2));
    EXPECT_EQ(out.ucJunctionCount, 2);
    EXPECT_EQ(out.ucBackValue, 6);
    EXPECT_EQ(out.ucRoadFlags & 3, 1);
    EXPECT_EQ(out.pstNext, &list_[1]);
    EXPECT_EQ(out.unCaller, 100u);
    ASSERT_EQ(out.ucLaneCount, 3);
    const uint16_t *lanes = at(block, out.pusLanes);
    EXPECT_EQ(lanes[0], 'L' | (1 << 14));
    EXPECT_EQ(lanes[1], 'S');
    EXPECT_EQ(lanes[2], 'R' | (2 << 14));
    EXPECT_EQ(at(block, out.pstPoints)[0].x, 10);
    const tagGGUIDEJUNCTION *j = at(block, out.pstJunction);
    ASSERT_NE(j, nullptr);
    // Road 1 has its own zoom number and gets 0; road 2 takes its number from road 4 and gets 2.
    EXPECT_EQ(j->ucDistance, 0);
    const tagGGUIDEZOOMPIC *zoom = at(block, j->pstZoom);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->unPicture, 501u);
    EXPECT_EQ(zoom->stKey.unObjectID, 477u);
    EXPECT_EQ(zoom->stKey.unMeshID, areaMesh_);
    ASSERT_EQ(j->ucGroupCount, 1);
    const tagGGUIDEGROUP *group = at(block, j->pstGroups);
    EXPECT_EQ(group->ucFlag, 1);
    EXPECT_EQ(group->ucValue, 3);
    EXPECT_EQ(group->unPicture, 42u);
    ASSERT_EQ(group->ucRoadCount, 1);
    EXPECT_EQ(at(block, group->pstRoads)[0].unObjectWord, 12u);
    EXPECT_EQ(at(block, group->pstRoads)[0].unValue, 9u);
    ASSERT_EQ(j->ucRealCount, 1);
    const tagGGUIDEREALPIC *real = at(block, j->pstReals);
    EXPECT_EQ(real->unPicture, 900u);
    EXPECT_EQ(real->unValue, 7u);
    EXPECT_EQ(real->stKey.unObjectID, 33u);

    // Road 2, driven backward: reversed shape and nibbles; lanes without a
    // mark are dropped; its zoom picture named by road 4, two roads on.
    ASSERT_GT(gdl_LoadGuideInfo(handle_, &out, &block), 0);
    EXPECT_EQ(out.unRoadWord, 1002u);
    EXPECT_EQ(out.ucDirection, 1);
    EXPECT_EQ(out.ucRoadFlags & 0x10, 0x10);  // line kind above 10
    EXPECT_EQ(out.ucLaneCount, 0);
    EXPECT_EQ(at(block, out.pstPoints)[0].x, 14);
    EXPECT_EQ(at(block, out.pstPoints)[4].x, 10);
    const uint8_t *nibbles = at(block, out.pucNibbles);
    // This is not a plain reversal, which would give 0x43 and 0x21. Read with the high half first,
    // 1, 2, 3, 4 becomes 1, 4, 3, 2: the first nibble keeps its place and the other three turn
    // round.
    EXPECT_EQ(nibbles[0], 0x14);
    EXPECT_EQ(nibbles[1], 0x32);
    j = at(block, out.pstJunction);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->ucDistance, 2);
    zoom = at(block, j->pstZoom);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->unPicture, 600u);
    EXPECT_EQ(zoom->unValue, 450u);
    EXPECT_EQ(zoom->stKey.unObjectID, 488u);
    EXPECT_TRUE(isNull(j->pstReals));
    EXPECT_TRUE(isNull(j->pstGroups));

    // Roads 3 to 5: no junction data; the walk ends after road 5.
    for (uint32_t word : {1003u, 1004u, 1005u}) {
        ASSERT_GT(gdl_LoadGuideInfo(handle_, &out, &block), 0) << word;
        EXPECT_EQ(out.unRoadWord, word);
        // Road 4 does have an entry, but its only zoom number belongs to road 2 through the link
        // and its record has no background, so it gets no junction either.
        EXPECT_TRUE(isNull(out.pstJunction));
    }
    EXPECT_EQ(out.pstNext, nullptr);
    // A new walk starts with the road handed in.
    ASSERT_GT(gdl_LoadGuideInfo(handle_, &list_[0], &block), 0);
    EXPECT_EQ(list_[0].unRoadWord, 1001u);
}

TEST_F(GdlTest, RouteOfOneRoadAndRoadsWithoutGuidanceFile)
{
    g_roads[1] = {1, 3, 1001, {{'L'}, {}}, {{1, 2, 0}, {3, 4, 0}}, {}};
    route({0});
    // No guidance file: the road's own data is still handed out; its lanes,
    // with no mark found, are dropped.
    tagGGUIDEINFOROAD out = list_[0];
    void *block = nullptr;
    ASSERT_GT(gdl_LoadGuideInfo(handle_, &out, &block), 0);
    EXPECT_EQ(out.unRoadWord, 1001u);
    EXPECT_EQ(out.usCount, 2);
    EXPECT_EQ(out.ucLaneCount, 0);
    EXPECT_TRUE(isNull(out.pstJunction));
    // The walk of one road ends at once: the next call reads it again.
    const int reads = g_reads;
    // The first call wrote its result into out, so the road is copied afresh to ask the same
    // question twice. One more read shows that the first answer was not reused.
    out = list_[0];
    ASSERT_GT(gdl_LoadGuideInfo(handle_, &out, &block), 0);
    EXPECT_EQ(g_reads, reads + 1);
    // A road the 2D map does not have gives no block.
    route({0});
    g_roads.clear();
    // block still holds the earlier address before this call, so the null below shows that a
    // failed load resets it.
    EXPECT_EQ(gdl_LoadGuideInfo(handle_, &list_[0], &block), 0);
    EXPECT_EQ(block, nullptr);
}

TEST_F(GdlTest, LaneMarkOfAFollowingRoadThatLinksBack)
{
    const std::vector<tagGPOINT> shape = {{1, 1, 0}, {2, 2, 0}};
    g_roads[1] = {1, 3, 1001, {{'a', 'b'}, {}}, shape, {}};
    g_roads[2] = {1, 3, 1002, {{}, {}}, shape, {}};
    g_roads[3] = {1, 3, 1003, {{}, {}}, shape, {}};
    mapdb::GuidePack pack;
    pack.records.resize(3);
    mapdb::GuideJunction j1;
    j1.target = sameMesh(1002);
    // Were this mark taken, lane a would get 3 in its top bits and fail the check below. No road
    // of this route has the word 1009.
    j1.laneMarks = {{0b11, 1, sameMesh(1009)}};  // names another road: not taken
    pack.records[0].junctions = {j1};
    mapdb::GuideJunction j2;
    j2.target = sameMesh(1003);
    // The fields from the low end are 00 and 01, so lane a stays plain and b gets 1. The link to
    // 1001 lets road 2's entry mark the lanes of the road before it.
    j2.laneMarks = {{0b0100, 2, sameMesh(1001)}};
    pack.records[1].junctions = {j2};
    putGuide(pack);
    route({0, 0, 0});
    tagGGUIDEINFOROAD out = list_[0];
    void *block = nullptr;
    ASSERT_GT(gdl_LoadGuideInfo(handle_, &out, &block), 0);
    ASSERT_EQ(out.ucLaneCount, 2);
    EXPECT_EQ(at(block, out.pusLanes)[0], 'a');
    EXPECT_EQ(at(block, out.pusLanes)[1], 'b' | (1 << 14));
}

// g_roads stays empty, so the answer comes from the guidance file alone. The targets come in the
// order of the entries, whatever their direction.
TEST_F(GdlTest, AssociatedRoadsAreEveryEntrysTarget)
{
    mapdb::GuidePack pack;
    pack.records.resize(1);
    mapdb::GuideJunction a;
    a.target = sameMesh(2001);
    mapdb::GuideJunction b;
    b.target.sameMesh = false;
    // A target in another mesh carries its own mesh number, which must come back as it stands; a
    // same-mesh target takes the mesh of the road asked about.
    b.target.mesh = 4242;
    b.target.object = 2002;
    b.target.width = 2;
    b.direction = 1;
    pack.records[0].junctions = {a, b};
    putGuide(pack);
    tagGVAEOBJECTID *keys = nullptr;
    const tagGVAEOBJECTID road{4, 0, 156, areaMesh_, 1};
    ASSERT_EQ(gdl_GetAssociateRoadID(handle_, &road, &keys), 2);
    EXPECT_EQ(keys[0].unObjectID, 2001u);
    EXPECT_EQ(keys[0].unMeshID, areaMesh_);
    EXPECT_EQ(keys[1].unObjectID, 2002u);
    EXPECT_EQ(keys[1].unMeshID, 4242u);
    EXPECT_EQ(keys[1].u16AdareaID, 156);
    // The pack has one record, so number 7 lies past it and no target is found.
    const tagGVAEOBJECTID missing{4, 0, 156, areaMesh_, 7};
    EXPECT_EQ(gdl_GetAssociateRoadID(handle_, &missing, &keys), 0);
}

// A damaged file must cost only the guidance: each load still returns a block for the road, but
// with sound 0 and no junction. The intact file is tried first, so that those empty results cannot
// come from the setup.
TEST_F(GdlTest, HostileGuidanceFilesGiveNoJunctionData)
{
    const std::vector<tagGPOINT> shape = {{1, 1, 0}, {2, 2, 0}};
    g_roads[1] = {1, 3, 1001, {{}, {}}, shape, {}};
    g_roads[2] = {1, 3, 1002, {{}, {}}, shape, {}};
    mapdb::GuidePack good;
    good.records.resize(2);
    mapdb::GuideJunction j;
    j.target = sameMesh(1002);
    j.sound = 1;
    good.records[0].junctions = {j};
    good.records[0].backgrounds.resize(1);
    good.records[0].backgrounds[0].zoomPictures = {5};
    const mapdb::Bytes record = mapdb::encodeGuideRecord(good.records[0], good, 1);

    struct Case {
        const char *what;
        // change edits the pack before it is encoded, patch the finished bytes; a case sets one
        // and leaves the other null.
        std::function<void(mapdb::GuidePack &)> change;
        std::function<void(mapdb::Bytes &)> patch;
    };
    {
        // The intact file gives the junction data.
        putGuide(good);
        route({0, 0});
        tagGGUIDEINFOROAD out = list_[0];
        void *block = nullptr;
        ASSERT_GT(gdl_LoadGuideInfo(handle_, &out, &block), 0);
        EXPECT_EQ(out.unSoundID, dblpub_GetSoundID(1));
        EXPECT_FALSE(isNull(out.pstJunction));
    }
    const std::vector<Case> cases = {
        {"counts past the record",
         [&](mapdb::GuidePack &p) {
             std::vector<uint8_t> raw = record.data;
             // Two bytes go from the end while the junction count grows, so the entries it
             // announces cannot fit in what is left.
             raw.resize(raw.size() - 2);
             raw[1] = 9;  // nine junction entries
             p.records[0].raw = raw;
         },
         nullptr},
        {"record cut short",
         [&](mapdb::GuidePack &p) { p.records[0].raw = std::vector<uint8_t>(record.data.begin(), record.data.begin() + 3); },
         nullptr},
        {"pack count above 259", nullptr,
         [&](mapdb::Bytes &b) {
             // The mesh block follows the offset table: end, then the pack count.
             uint32_t table = mapdb::kHeadSize + 28 + 4 * (cityMesh_ - 1);
             // Reads the mesh's offset, low byte first, and takes off the 5 that stored offsets
             // carry: a stored 1005 means the block starts at 1000, its end value fills four bytes
             // and the pack count stands at 1004.
             uint32_t at = (b.data[table] | b.data[table + 1] << 8 | b.data[table + 2] << 16 | b.data[table + 3] << 24) - 5;
             b.patch32(at + 4, 300);
         }},
        {"mesh offset past the end", nullptr,
         [&](mapdb::Bytes &b) { b.patch32(mapdb::kHeadSize + 28 + 4 * (cityMesh_ - 1), 0x00FFFFFF); }},
    };
    for (const Case &c : cases) {
        mapdb::GuidePack pack = good;
        if (c.change) c.change(pack);
        mapdb::GuideFile f;
        f.meshes.resize(meshCount_);
        f.meshes[cityMesh_ - 1] = {pack};
        mapdb::Bytes bytes = mapdb::encodeGuideFile(f);
        if (c.patch) c.patch(bytes);
        put("chn/beijing/guide/guide.dat", bytes);
        // A new handle for each file, so that a result cannot come from data the previous handle
        // had loaded.
        gdl_ReleaseAssociationID(handle_);
        handle_ = gdl_CreateAssociationID();
        route({0, 0});
        tagGGUIDEINFOROAD out = list_[0];
        void *block = nullptr;
        ASSERT_GT(gdl_LoadGuideInfo(handle_, &out, &block), 0) << c.what;
        EXPECT_EQ(out.unSoundID, 0u) << c.what;
        EXPECT_TRUE(isNull(out.pstJunction)) << c.what;
    }
}

TEST(GdlLanes, MarkCurrentLane)
{
    struct Case {
        int32_t count;
        uint32_t mask;
        std::vector<uint16_t> expect;
    };
    // The 32-bit mask has room for 16 lanes at two bits each, so a count of 17, like 0, must leave
    // the words unchanged. With all bits set each lane gets 3.
    const std::vector<Case> cases = {
        {3, 0b100001, {1 << 14, 0, 2 << 14}},
        {2, 0xFFFFFFFF, {3 << 14, 3 << 14}},
        {0, 0b11, {0, 0}},
        {17, 0b11, {0, 0}},
    };
    for (const Case &c : cases) {
        // Room for at least 17 words, so even a function that did mark 17 lanes would stay inside
        // the buffer.
        std::vector<uint16_t> lanes(std::max<size_t>(c.expect.size(), 17), 0);
        dbguide_MarkCurrentLane(lanes.data(), c.count, c.mask);
        for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_EQ(lanes[i], c.expect[i]) << c.count << " " << i;
    }
}

TEST(GdlState, InitNeedsTheLoaderParameterAndGivesHandlesOnlyWhenInitialised)
{
    tagDBLOADINFO load{};
    EXPECT_EQ(gdl_Init(&load), GD_ERR_FAILED);
    EXPECT_EQ(gdl_CreateAssociationID(), nullptr);
    EXPECT_EQ(gdl_GetSignPost(), GD_ERR_FAILED);
    tagGGUIDEINFOROAD road{};
    // Freeing works without a successful gdl_Init and resets the struct, which the non-zero sound
    // makes visible.
    road.unSoundID = 5;
    EXPECT_EQ(gdl_FreeObject(&road), 0);
    EXPECT_EQ(road.unSoundID, 0u);
}

}  // namespace
}  // namespace navi::test

namespace navi::test {
namespace {

constexpr int kRoute = GLANE_STATE_ROUTE;
constexpr int kOther = GLANE_STATE_OTHER;

// A lane mark giving lane i the i-th state.
uint32_t Mark(std::initializer_list<int> states)
{
    uint32_t mark = 0;
    int lane = 0;
    // Each state goes one field further, starting at lane 0. The route state adds only zero bits,
    // so Mark({kRoute, kRoute}) is 0, and having no mark at all needs std::nullopt to differ from
    // it.
    for (int state : states) mark |= GLANE_MarkField(lane++, state);
    return mark;
}

// A T junction at node 1: road 1 comes from the west with three lanes, road 2
// goes on east, road 3 turns north (left), road 4 south (right, one way out).
std::vector<mapdb::GuideBuildRoad> junctionRoads(uint32_t cityMesh, uint32_t mesh)
{
    // The word is 1000 plus the record number, so record 3 is found as target 1003. Roads meet
    // where a from or to holds the same node number, here 1.
    auto road = [&](uint32_t record, uint64_t from, uint64_t to, std::vector<mapdb::Point> points) {
        mapdb::GuideBuildRoad r;
        r.cityMesh = cityMesh;
        r.mesh = mesh;
        r.record = record;
        r.word = 1000 + record;
        r.from = from;
        r.to = to;
        r.points = std::move(points);
        return r;
    };
    std::vector<mapdb::GuideBuildRoad> roads = {
        road(1, 10, 1, {{0, 0}, {100, 0}}),
        road(2, 1, 11, {{100, 0}, {200, 5}}),
        road(3, 12, 1, {{100, 100}, {100, 0}}),  // drawn towards the node: entered backward
        road(4, 1, 13, {{100, 0}, {100, -100}}),
    };
    // Lanes run from left to right, split by bars; a semicolon joins the turns of one lane, so the
    // third lane serves both straight on and right.
    roads[0].turnLanes = "left|through|through;right";
    roads[0].oneway = true;
    roads[3].oneway = true;
    return roads;
}

TEST(GuideBuild, TurnsAndLaneMasks)
{
    // The arguments are the bearings before and after the junction, left turns being positive. The
    // change is brought into half a turn either way: from 170 to -100 is -270, the same as 90 to
    // the left. Turning straight back counts as no turn.
    EXPECT_EQ(mapdb::guideTurnOf(0, 10), mapdb::GuideTurn::Through);
    EXPECT_EQ(mapdb::guideTurnOf(0, 90), mapdb::GuideTurn::Left);
    EXPECT_EQ(mapdb::guideTurnOf(170, -100), mapdb::GuideTurn::Left);
    EXPECT_EQ(mapdb::guideTurnOf(0, -90), mapdb::GuideTurn::Right);
    EXPECT_EQ(mapdb::guideTurnOf(0, 180), mapdb::GuideTurn::None);
    // A lane that allows the turn is a lane of the route, every other lane
    // another lane; no mark when no lane allows it.
    struct MaskCase {
        const char *lanes;
        mapdb::GuideTurn turn;
        std::optional<uint32_t> mark;
    };
    // Slight and sharp turns count for their side, and a lane with no arrow counts as straight on,
    // so slight_left|| gives lanes two and three to a through turn.
    const MaskCase maskCases[] = {
        {"left|through|through;right", mapdb::GuideTurn::Left, Mark({kRoute, kOther, kOther})},
        {"left|through|through;right", mapdb::GuideTurn::Through, Mark({kOther, kRoute, kRoute})},
        {"left|through|through;right", mapdb::GuideTurn::Right, Mark({kOther, kOther, kRoute})},
        {"slight_left||", mapdb::GuideTurn::Through, Mark({kOther, kRoute, kRoute})},
        {"sharp_left|slight_right", mapdb::GuideTurn::Left, Mark({kRoute, kOther})},
        // Every lane allows the turn: a mark all of whose fields are 0.
        {"left;through|through", mapdb::GuideTurn::Through, Mark({kRoute, kRoute})},
        {"through|through", mapdb::GuideTurn::Left, std::nullopt},
        {"left|right", mapdb::GuideTurn::None, std::nullopt},
        {"", mapdb::GuideTurn::Left, std::nullopt},
    };
    for (const MaskCase &c : maskCases) {
        EXPECT_EQ(mapdb::guideLaneMask(c.lanes, c.turn), c.mark) << c.lanes << " turn " << static_cast<int>(c.turn);
    }

    // Three meshes, with the roads in city mesh 2, so they land in meshes[1]; 77 is the mesh
    // number for their keys.
    const mapdb::GuideFile f = mapdb::buildGuide(junctionRoads(2, 77), 3);
    ASSERT_EQ(f.meshes[1].size(), 1u);
    const std::vector<mapdb::GuideRecord> &records = f.meshes[1][0].records;
    ASSERT_EQ(records.size(), 4u);
    // Road 1 (one way) meets roads 2, 3 and 4 at node 1.
    ASSERT_EQ(records[0].junctions.size(), 3u);
    std::map<uint32_t, std::optional<uint32_t>> masks;
    for (const mapdb::GuideJunction &j : records[0].junctions) {
        EXPECT_EQ(j.direction, 0u);
        EXPECT_TRUE(j.target.sameMesh);
        ASSERT_LE(j.laneMarks.size(), 1u);
        masks[j.target.object] = j.laneMarks.empty() ? std::nullopt : std::optional<uint32_t>(j.laneMarks[0].mask);
    }
    // "left|through|through;right": road 2 straight on, road 3 to the left, road 4 to the right.
    EXPECT_EQ(masks[1002], Mark({kOther, kRoute, kRoute}));
    EXPECT_EQ(masks[1003], Mark({kRoute, kOther, kOther}));
    EXPECT_EQ(masks[1004], Mark({kOther, kOther, kRoute}));
    // Road 4 leaves the node one way: nothing turns into road 1 (one way in).
    for (const mapdb::GuideJunction &j : records[2].junctions) EXPECT_NE(j.target.object, 1001u);
}

// Feeds the builder's file to the loader, so both must agree on the layout of a mark.
TEST_F(GdlTest, BuiltGuidanceMarksTheLanesOfTheTurn)
{
    put("chn/beijing/guide/guide.dat", mapdb::encodeGuideFile(mapdb::buildGuide(junctionRoads(cityMesh_, areaMesh_), meshCount_)));
    g_roads[1] = {1, 3, 1001, {{'l', 't', 'r'}, {}}, {{0, 0, 0}, {100, 0, 0}}, {}};
    g_roads[3] = {1, 3, 1003, {{}, {}}, {{100, 0, 0}, {100, 100, 0}}, {}};
    route({0, 1, 0});
    // route gave the second place road 2's number; it is turned into road 3 here, and the list is
    // cut after it. Direction 1 leads away from node 1, as the builder's road 3 is drawn towards
    // it.
    list_[1].stKey.unObjectID = 3;  // road 1 then road 3 (driven against its drawing)
    list_[1].pstNext = nullptr;
    tagGGUIDEINFOROAD out = list_[0];
    void *block = nullptr;
    ASSERT_GT(gdl_LoadGuideInfo(handle_, &out, &block), 0);
    ASSERT_EQ(out.ucLaneCount, 3);
    // The left turn: the left lane is the route's, the others are not.
    const uint16_t *lanes = at(block, out.pusLanes);
    EXPECT_EQ(GLANE_State(lanes[0]), GLANE_STATE_ROUTE);
    EXPECT_EQ(GLANE_State(lanes[1]), GLANE_STATE_OTHER);
    EXPECT_EQ(GLANE_State(lanes[2]), GLANE_STATE_OTHER);
    // Marking must leave the lane's own code in the low byte alone.
    EXPECT_EQ(lanes[0] & 0xFF, 'l');
    EXPECT_EQ(lanes[1] & 0xFF, 't');
    EXPECT_EQ(lanes[2] & 0xFF, 'r');
}

}  // namespace
}  // namespace navi::test
