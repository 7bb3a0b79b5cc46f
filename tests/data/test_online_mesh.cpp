// Online 2D mesh cache files: the cache files of a mesh written from the
// installed files of the same database decode equal to the installed
// decoding (every layout of packs over sub-mesh files, extended names,
// triangle lists of another count), the file names of a mesh directory,
// empty meshes, hostile cache files (a file failing a check counts as empty),
// and the online byte orders of single records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/data/dbglobal.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/netdb.h"
#include "Engine/data/netmap_mesh.h"
#include "Engine/data/netpoil_dict.h"
#include "tests/data/db_fixture.h"
#include "tests/data/map2d_fixture.h"
#include "tools/mapdb/mapdb_map2d.h"
#include "tools/mapdb/mapdb_online_mesh.h"
#include "tools/mapdb/mapdb_online_tree.h"

namespace navi::test {
namespace {

using mapdb::Map2dLine;
using mapdb::Map2dPack;
using mapdb::OnlineFile;
using mapdb::OnlineMeshLayout;
using mapdb::Point;

// The test mesh is placed at this point and its world mesh ID is looked up from the same point, so
// moving it moves both together. Each pack's geometry is laid out relative to it.
constexpr int32_t kX = 116400000;  // inside the level-4 and level-2 meshes of the tests
constexpr int32_t kY = 39900000;
// Sets all eight low section bits. The narrower masks in the cases are subsets of it: 0xDF clears
// bit 5 and 0x1F clears bits 5 to 7.
constexpr uint32_t kAllSections = 0xFF;

// Pack k of the test mesh: named roads (one labelled with lanes both ways,
// one absolute), a line, an area with triangles and two points.
Map2dPack packOf(int k)
{
    // The shift gives each pack coordinates of its own, so a decoder that mixes up packs gives
    // visibly wrong points. Pack 17 starts 5100 right of and 3400 below pack 0.
    const int32_t x = kX + 300 * k;
    const int32_t y = kY - 200 * k;
    const std::string tag = std::to_string(k);
    Map2dPack p;
    Map2dLine r0;
    r0.points = {{x, y}, {x + 400, y + 300}, {x + 900, y + 320}, {x + 1000, y + 300}};
    // Packs 0, 3, 6 and so on get a Chinese name and the rest an ASCII one, so both kinds pass
    // through the dictionary. The number suffix tells packs apart; other tests look for "长安街0" and
    // "Road 1", so changing the pattern breaks them.
    r0.name = k % 3 == 0 ? "长安街" + tag : "Road " + tag;
    r0.roadClass = static_cast<uint32_t>(k % 7);
    r0.flags = 5;
    r0.flag19 = true;
    r0.kind = static_cast<uint32_t>(3 + k % 5);
    // Even packs use 40000, which is above 32767 and so comes back wrong if the 16-bit value is
    // ever read as signed.
    r0.value = k % 2 ? 0x21F : 40000;
    // One nibble for each of the four points; the decoded form packs them into two bytes.
    r0.nibbles = {0, 5, 0, 1};
    r0.label = 0;
    r0.lanes = true;
    r0.lanes1 = {1, 2, 0xFE};
    r0.lanes2 = {4};
    // These are the values that the road property test at the end decodes byte by byte: 123456,
    // -7, 0x23, 0x8C and 9. Here the first one also grows with k, so records of different packs
    // differ.
    r0.prop = {123456u + static_cast<uint32_t>(k), -7, 0x23, 0x8C, 9};
    Map2dLine r1;
    r1.points = {{x - 2000, y - 2000}, {x - 1000, y - 1500}};
    r1.absolute = true;
    r1.name = "中关村";
    Map2dLine river;
    river.points = {{x, y - 3000}, {x + 5000, y - 3300}, {x + 9000, y - 2000}};
    river.kind = 52;
    river.name = "River " + tag;
    mapdb::Map2dArea park = parkAt(x, y);
    // Adds to the triangles that parkAt supplies. The level 2 mesh is set to store two lists per
    // area, so this extra entry gives the case with more lists something to compare.
    park.triangles.push_back({{1, 2, 3}});
    mapdb::Map2dPoint gate = gateAt(x, y, "门" + tag);
    gate.hasSecond = true;
    gate.second = 4;
    mapdb::Map2dPoint odd;
    odd.at = {x + 200, y + 200};
    odd.category = 2;
    odd.typeBit = true;
    mapdb::Map2dLabel label;
    label.road1 = 0;
    label.road2 = 1;
    label.anchors = {{3, 1, false, 0}, {2, 0, true, 20}};
    // The order fixes the decoded indexes that the tests rely on: with two roads and two points in
    // a pack, the roads of pack k are 2k and 2k + 1, and its gate is point 2k.
    p.roads = {r0, r1};
    p.lines = {river};
    p.areas = {park};
    p.points = {gate, odd};
    p.labels = {label};
    p.secondBase = 10;
    return p;
}

// Field by field equality of two decoded meshes (the online record may hold
// more triangle lists per area, all beyond the installed ones empty).
void expectSameLine(const tagGMESHLINE &a, const tagGMESHLINE &b, const std::string &what)
{
    SCOPED_TRACE(what);
    // The count has to match before anything else because the memcmp lengths below are computed
    // from it. A failed ASSERT leaves only this helper; the calling loop goes on with the next
    // line.
    ASSERT_EQ(a.usCount, b.usCount);
    EXPECT_EQ(a.usValue, b.usValue);
    EXPECT_EQ(a.ucFlags, b.ucFlags);
    EXPECT_EQ(a.ucKind, b.ucKind);
    EXPECT_EQ(a.ucFormat, b.ucFormat);
    EXPECT_EQ(a.ucClass, b.ucClass);
    EXPECT_EQ(std::memcmp(&a.stRect, &b.stRect, sizeof(tagGRECT)), 0);
    // Arrays are absent when their section was not requested or the line has none, so both sides
    // must agree on null before either pointer is read.
    ASSERT_EQ(a.pPoints == nullptr, b.pPoints == nullptr);
    if (a.pPoints) {
        EXPECT_EQ(std::memcmp(a.pPoints, b.pPoints, a.usCount * sizeof(tagGPOINT)), 0);
    }
    ASSERT_EQ(a.pucNibbles == nullptr, b.pucNibbles == nullptr);
    if (a.pucNibbles) {
        // Two nibbles share a byte, so a line of 4 points compares 2 bytes.
        EXPECT_EQ(std::memcmp(a.pucNibbles, b.pucNibbles, a.usCount / 2), 0);
    }
    EXPECT_EQ(text8(a.pszName), text8(b.pszName));
    ASSERT_EQ(a.pstLabel == nullptr, b.pstLabel == nullptr);
    if (a.pstLabel) {
        const tagGMESHLABEL &la = *a.pstLabel;
        const tagGMESHLABEL &lb = *b.pstLabel;
        ASSERT_EQ(la.usCount, lb.usCount);
        EXPECT_EQ(la.lRoad1, lb.lRoad1);
        EXPECT_EQ(la.lRoad2, lb.lRoad2);
        // The three label arrays run in parallel with usCount entries each: one byte per anchor,
        // four bytes per segment and one point. For 2 anchors that is 2 bytes, 8 bytes and two
        // points.
        EXPECT_EQ(std::memcmp(la.pucAnchors, lb.pucAnchors, la.usCount), 0);
        EXPECT_EQ(std::memcmp(la.punSegments, lb.punSegments, 4u * la.usCount), 0);
        EXPECT_EQ(std::memcmp(la.pPoints, lb.pPoints, sizeof(tagGPOINT) * la.usCount), 0);
    }
}

// Compares counts first, since the loops index both meshes with the counts of a. Pass samePacks
// only when both meshes group their packs alike; a spread online mesh joins several installed
// packs in one record, so its pack ends differ while the flat arrays still match.
void expectSameMesh(const tagGMESHDATA &a, const tagGMESHDATA &b, bool samePacks)
{
    ASSERT_EQ(a.unRoadCount, b.unRoadCount);
    ASSERT_EQ(a.unLineCount, b.unLineCount);
    ASSERT_EQ(a.unAreaCount, b.unAreaCount);
    ASSERT_EQ(a.unPointCount, b.unPointCount);
    EXPECT_EQ(std::memcmp(&a.stRect, &b.stRect, sizeof(tagGRECT)), 0);
    EXPECT_EQ(a.stGrid.lOriginX, b.stGrid.lOriginX);
    EXPECT_EQ(a.stGrid.lOriginY, b.stGrid.lOriginY);
    EXPECT_EQ(a.stGrid.lUnitX, b.stGrid.lUnitX);
    EXPECT_EQ(a.stGrid.lUnitY, b.stGrid.lUnitY);
    EXPECT_EQ(a.stGrid.ucFirstScale, b.stGrid.ucFirstScale);
    EXPECT_EQ(a.stGrid.ucLastScale, b.stGrid.ucLastScale);
    for (uint32_t i = 0; i < a.unRoadCount; ++i) {
        expectSameLine(a.pstRoads[i], b.pstRoads[i], "road " + std::to_string(i));
    }
    for (uint32_t i = 0; i < a.unLineCount; ++i) {
        expectSameLine(a.pstLines[i], b.pstLines[i], "line " + std::to_string(i));
    }
    // The two meshes may hold different numbers of triangle lists per area, so each side is
    // indexed against its own count and never against the other's.
    const uint32_t ta = a.stGrid.ucTriangleLists;
    const uint32_t tb = b.stGrid.ucTriangleLists;
    for (uint32_t i = 0; i < a.unAreaCount; ++i) {
        SCOPED_TRACE("area " + std::to_string(i));
        const tagGMESHAREA &x = a.pstAreas[i];
        const tagGMESHAREA &y = b.pstAreas[i];
        ASSERT_EQ(x.unCount, y.unCount);
        EXPECT_EQ(x.ucKind, y.ucKind);
        EXPECT_EQ(x.ucValue, y.ucValue);
        EXPECT_EQ(x.ucFlag, y.ucFlag);
        EXPECT_EQ(x.ucFormat, y.ucFormat);
        EXPECT_EQ(std::memcmp(&x.stRect, &y.stRect, sizeof(tagGRECT)), 0);
        EXPECT_EQ(std::memcmp(x.pPoints, y.pPoints, x.unCount * sizeof(tagGPOINT)), 0);
        EXPECT_EQ(std::memcmp(x.pucNibbles, y.pucNibbles, x.unCount / 2), 0);
        ASSERT_EQ(x.pstTriangles == nullptr, y.pstTriangles == nullptr);
        // Runs over the longer of the two list arrays, and not at all when the triangles are null
        // on both sides. With 2 lists against 3, lists 0 and 1 are compared and list 2 exists on
        // one side only.
        for (uint32_t t = 0; x.pstTriangles && t < std::max(ta, tb); ++t) {
            const tagGMESHTRIANGLES *lx = t < ta ? &x.pstTriangles[t] : nullptr;
            const tagGMESHTRIANGLES *ly = t < tb ? &y.pstTriangles[t] : nullptr;
            if (!lx || !ly) {
                // A list without a counterpart is accepted only when it holds no triangles,
                // whichever side it is on.
                EXPECT_EQ((lx ? lx : ly)->usCount, 0) << "list " << t;
                continue;
            }
            ASSERT_EQ(lx->usCount, ly->usCount) << "list " << t;
            EXPECT_EQ(lx->usWidth, ly->usWidth);
            if (lx->usCount) {
                // A triangle is three indexes, each one byte wide or two when usWidth is set: 4
                // triangles compare 12 or 24 bytes.
                EXPECT_EQ(std::memcmp(lx->pIndexes, ly->pIndexes, 3u * lx->usCount * (lx->usWidth ? 2 : 1)), 0);
            }
        }
    }
    for (uint32_t i = 0; i < a.unPointCount; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const tagGMESHPOINT &x = a.pstPoints[i];
        const tagGMESHPOINT &y = b.pstPoints[i];
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.y, y.y);
        EXPECT_EQ(x.unType, y.unType);
        EXPECT_EQ(x.usTypeValue, y.usTypeValue);
        EXPECT_EQ(x.usSecond, y.usSecond);
        EXPECT_EQ(x.usMask, y.usMask);
        EXPECT_EQ(text8(x.pszName), text8(y.pszName));
    }
    // Both meshes must carry pack records even when samePacks is false, because callers read
    // pstPackHead afterwards.
    ASSERT_NE(a.pstPackHead, nullptr);
    ASSERT_NE(b.pstPackHead, nullptr);
    if (samePacks) {
        ASSERT_EQ(a.pstPackHead->unCount, b.pstPackHead->unCount);
        for (uint32_t k = 0; k < a.pstPackHead->unCount; ++k) {
            // aunEnd holds running ends into the flat arrays; for the first pack, entry 0 is its
            // number of roads. Equal arrays therefore mean that the elements are cut into packs at
            // the same places.
            EXPECT_EQ(std::memcmp(a.pstPackHead->pstPacks[k].aunEnd, b.pstPackHead->pstPacks[k].aunEnd,
                                  sizeof(a.pstPackHead->pstPacks[k].aunEnd)),
                      0)
                << "pack " << k;
        }
    }
}

// Keeps the first n bytes (n below the size).
void cut(std::vector<uint8_t> &b, size_t n) { b.erase(b.begin() + static_cast<std::ptrdiff_t>(n), b.end()); }

// Slots of a mesh as the loader holds them, from files (indexes by name).
struct Slots {
    // There is one entry for every slot from the start, and an empty vector means that the slot
    // has no file. The vector is built with parentheses to ask for that many entries, and a member
    // initialiser allows this only after an equals sign.
    std::vector<std::vector<uint8_t>> bytes = std::vector<std::vector<uint8_t>>(NETMAP_SUBFILE_COUNT);
    // The returned entries point into bytes and own nothing, so this object must outlive the view
    // and its vectors must not be resized while the view is in use.
    std::vector<tagNETMAPSUBFILE> view() const
    {
        std::vector<tagNETMAPSUBFILE> s(NETMAP_SUBFILE_COUNT);
        for (int32_t i = 0; i < NETMAP_SUBFILE_COUNT; ++i) {
            const auto &b = bytes[static_cast<size_t>(i)];
            if (b.empty()) continue;
            s[static_cast<size_t>(i)].nLength = static_cast<int32_t>(b.size());
            // The entry's pointer is not const, hence the cast on data reached through a const
            // method.
            s[static_cast<size_t>(i)].pData = const_cast<uint8_t *>(b.data());
            // A file must be longer than its head to count as data. One of exactly
            // NETMAP_FILE_HEAD_SIZE bytes is marked empty, and one byte more makes it data,
            // whatever that byte holds.
            s[static_cast<size_t>(i)].nState = b.size() > NETMAP_FILE_HEAD_SIZE ? NETMAP_SLOT_DATA : NETMAP_SLOT_EMPTY;
        }
        return s;
    }
};

// One parameter set of the comparison test: how the writer lays out the packs, whether it writes
// extended names, the mesh level, the section mask used for both decodings, and how many packs the
// mesh has.
struct Case {
    // Becomes part of the generated test name, so it must be unique among the cases and contain
    // only letters and digits.
    const char *name;
    OnlineMeshLayout layout;
    bool extendedNames;
    int level;
    uint32_t sections;
    int packs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Builds one mesh in both forms. A test calls open first, then onlineFiles to turn the installed
// files into cache files, slotsOf to place these as the loader would, and onlineMesh to decode
// them; installedMesh gives the reference. The later steps use the IDs, paths and mesh directory
// that open stores in the members, so the order matters.
class OnlineMeshTest : public DbTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        // The base runs first; the online tree then goes into a subdirectory of its dir_.
        DbTest::SetUp();
        online_ = dir_ + "online/";
        onlineRoot_ = u16(online_);
        scene_ = map2dRegionScene();
        map_ = std::make_shared<mapdb::Map2dScene>();
        // decodeOf asks for these same two languages, 0 and 1, so the lists have to change
        // together.
        map_->options.languages = {0, 1};
        map_->options.secondPrefix = "EN ";
        map_->options.triangleLists = {1, 2, 1, 1, 1};  // level 2 stores two lists per area
    }
    void TearDown() override
    {
        // The handle is still null when open stopped early or never ran. It is released before the
        // loader that issued it is shut down; the other calls run in either case.
        if (handle_) m2dl_ReleaseAssociationID(handle_);
        m2dl_Uninit();
        netpoil_dict_UnInit();
        netdblpub_Uninit();
        DbTest::TearDown();
    }

    // Writes the installed database with a mesh of `packs` packs at level
    // and the online description tree; opens both.
    void open(int level, int packs)
    {
        mapdb::Map2dCity city;
        // The mesh is anchored at the point from which world_ is computed below, so the lookup by
        // ID finds this mesh.
        mapdb::Map2dMesh mesh{level, {kX, kY}, {}};
        for (int k = 0; k < packs; ++k) mesh.packs.push_back(packOf(k));
        city.meshes.push_back(mesh);
        map_->cities[110100] = city;
        mapdb::WriteOptions options;
        options.cityWriters.push_back(mapdb::map2dWriter(map_));
        std::string error;
        // Both trees must be complete on disk before the libraries are initialised on them.
        ASSERT_TRUE(mapdb::writeScene(scene_, dir_, options, &error)) << error;
        ASSERT_TRUE(mapdb::writeOnlineTree(scene_, online_, &error)) << error;
        ASSERT_EQ(dblpub_Init(root()), 0);
        ASSERT_EQ(netdblpub_Init(g(onlineRoot_)), 0);
        tagDBLOADINFO load{};
        load.alParam[3] = 1;
        ASSERT_EQ(m2dl_Init(&load), 0);
        handle_ = m2dl_CreateAssociationID();
        ASSERT_NE(handle_, nullptr);
        level_ = level;
        world_ = tagGVAEOBJECTID{static_cast<uint8_t>(level), 0, 0, GLOBAL_GetWorldMeshIDByCoord(kX, kY, level), 0};
        int32_t complete = 1;
        // The two lookups take their arguments in different order: here the count comes second and
        // file type 40 fourth, while the online call has the type second and the count third. Each
        // must find exactly one object.
        ASSERT_EQ(dblpub_GetAreaMeshIDList(&world_, 1, &installed_, 40, &complete), 1);
        ASSERT_EQ(netdblpub_GetAreaMeshIDList(&world_, 40, 1, &object_), 1);
        // onlineFiles builds its paths from the installed ID, while meshDir_ comes from the online
        // object. If the IDs differed, the written files would lie in another directory and
        // slotsOf could place none of them.
        EXPECT_EQ(object_.unCityMeshID, installed_.unCityMeshID);
        GCHAR dir[GMAX_PATH];
        ASSERT_EQ(netdblpub_GetFileDirByFileObjectID(&object_, dir), 0);
        meshDir_ = dir;
    }

    // Copies the installed object and changes only its file type, so the map, companion and name
    // files are all found for the same mesh. The UTF-8 buffer has three bytes per UTF-16 unit, the
    // most a unit can need; a surrogate pair takes four bytes for two units.
    std::string installedPath(uint32_t type)
    {
        tagDBFILEOBJECT o = installed_;
        o.unFileType = type;
        GCHAR path[GMAX_PATH];
        EXPECT_EQ(dblpub_GetFileNameByAreaMeshID(&o, path), 0);
        char out[GMAX_PATH * 3];
        Gwcstoutf8(out, sizeof out, path);
        return out;
    }

    // The online files of the mesh, and the dictionary loaded from its file.
    std::vector<OnlineFile> onlineFiles(OnlineMeshLayout layout, bool extendedNames)
    {
        // The cache files are made from the installed files on disk and not from the scene, so
        // both decodings start from the same bytes.
        mapdb::OnlineMeshSource src;
        src.mapFile = installedPath(40);
        src.companionFile = installedPath(41);
        src.nameFile = installedPath(dblpub_GetLanguageFileType(0, 6));
        src.namesFileName = mapdb::kOnlineNameFiles[0];
        mapdb::OnlineMeshOptions o;
        o.layout = layout;
        o.extendedNames = extendedNames;
        std::vector<OnlineFile> files;
        std::string error;
        // names_ is passed in before its dictionary is written, and the dictionary is loaded last.
        // The name records hold indexes into that dictionary, so swapping these steps would leave
        // the decoder with a table that does not fit the files.
        EXPECT_TRUE(mapdb::onlineMeshFiles(src, o, names_, files, &error, level_, installed_.unCityMeshID)) << error;
        EXPECT_TRUE(mapdb::writeFile(online_ + mapdb::kOnlineChnDictionaryPath, names_.dictionaryFile()));
        tagDBLOADINFO load{};
        Gstrlcpy(load.szPath, g(u16(online_ + "chn/")), GMAX_PATH);
        // Returns 1 on success, unlike the other init calls here, which return 0.
        EXPECT_EQ(netpoil_dict_Init(&load), 1);
        return files;
    }

    // Places the files in the slots the loader gives them: sub-mesh n, the
    // names files of index 17 and 20 in slots 16 and 18.
    Slots slotsOf(const std::vector<OnlineFile> &files)
    {
        Slots s;
        // File index and slot differ for names files: index 17 goes to slot 16 and index 20 to
        // slot 18. For sub-mesh files they are the same number.
        const std::pair<int32_t, int32_t> indexes[] = {{17, NETMAP_SLOT_NAMES}, {20, NETMAP_SLOT_NAMES_EX}};
        for (const OnlineFile &f : files) {
            const std::u16string full = u16(online_ + f.path);
            bool placed = false;
            // Tries the sixteen sub-mesh indexes, then the two names indexes: i = 16 takes the
            // first pair above and i = 17 the second. The match is on the full path, so the
            // directory chosen by the writer is checked along with the file name.
            for (int32_t i = 0; i < NETMAP_SUBMESH_COUNT + 2 && !placed; ++i) {
                const int32_t index = i < NETMAP_SUBMESH_COUNT ? i : indexes[i - NETMAP_SUBMESH_COUNT].first;
                const int32_t slot = i < NETMAP_SUBMESH_COUNT ? i : indexes[i - NETMAP_SUBMESH_COUNT].second;
                GCHAR name[GMAX_PATH];
                if (netmap_GetFileName(meshDir_.c_str(), index, name) == 0 &&
                    full == reinterpret_cast<const char16_t *>(name)) {
                    s.bytes[static_cast<size_t>(slot)] = f.bytes;
                    placed = true;
                }
            }
            // Files are not dropped silently: a path that the reader would never ask for fails the
            // test here, before a decoding difference hides the cause.
            EXPECT_TRUE(placed) << f.path << " names no slot of the mesh directory";
        }
        return s;
    }

    tagNETMAPDECODE decodeOf(uint32_t sections) const
    {
        tagNETMAPDECODE d{};
        d.unSections = sections;
        d.lCoordType = M2DL_FORMAT_MAP;
        // The comparison test expects the same numbers, 3 at level 2 and 1 at level 4, in
        // ucTriangleLists of the decoded mesh.
        d.lPointMode = level_ == 2 ? 3 : 1;
        d.alLanguage[0] = 0;
        d.alLanguage[1] = 1;
        d.stObject = object_;
        return d;
    }

    // Goes through the loader with the world key, whereas onlineMesh decodes from memory with the
    // online file object. The result is released with m2dl_Free, an online one with
    // netmap_FreeMeshData.
    int32_t installedMesh(tagGMESHDATA &mesh, uint32_t sections)
    {
        tagGMESHREQUEST request{};
        request.pHandle = handle_;
        request.unSections = sections;
        request.unNoOnline = 1;
        request.stKey = world_;
        return m2dl_GetMeshData(&request, &mesh);
    }

    // Decodes straight from memory without touching the cache directory, so tests can damage or
    // move files in a Slots copy. The view and the settings live only for the length of this call.
    int32_t onlineMesh(const Slots &slots, tagGMESHDATA &mesh, uint32_t sections = kAllSections)
    {
        const std::vector<tagNETMAPSUBFILE> view = slots.view();
        const tagNETMAPDECODE d = decodeOf(sections);
        return netmap_GetMeshDataFromMem(view.data(), &mesh, &d);
    }

    std::string online_;
    std::u16string onlineRoot_;
    std::shared_ptr<mapdb::Map2dScene> map_;
    void *handle_ = nullptr;
    int level_ = 0;
    tagGVAEOBJECTID world_{};
    // The same mesh as a file object of each database: installed_ leads to the source files,
    // object_ to the cache directory and the decoder settings.
    tagDBFILEOBJECT installed_{};
    tagDBFILEOBJECT object_{};
    std::basic_string<GCHAR> meshDir_;
    // Collects the characters that the cache files refer to by index. It belongs to the files last
    // written with it, so a fresh set of files needs a fresh object to start its indexes anew.
    mapdb::OnlineNames names_;
};

TEST_P(OnlineMeshTest, DecodesEqualToTheInstalledMesh)
{
    const Case &c = GetParam();
    open(c.level, c.packs);
    const std::vector<OnlineFile> files = onlineFiles(c.layout, c.extendedNames);
    const Slots slots = slotsOf(files);
    tagGMESHDATA installed{};
    ASSERT_EQ(installedMesh(installed, c.sections), 0);
    // Each pack brings two roads, so 3 packs give 6. This guards against two equally empty meshes
    // passing the comparison.
    ASSERT_EQ(installed.unRoadCount, 2u * c.packs);
    tagGMESHDATA online{};
    ASSERT_EQ(onlineMesh(slots, online, c.sections), 0);
    EXPECT_EQ(online.unSource, 2u);
    EXPECT_EQ(online.stGrid.ucTriangleLists, c.level == 2 ? 3 : 1);
    // Only this layout keeps the installed packs one to one, so only then are the pack ends
    // compared directly.
    const bool single = c.layout == OnlineMeshLayout::kSingleSubMesh;
    expectSameMesh(installed, online, single);
    if (!single) {
        // Pack k of every sub-mesh shares record k: 16 installed packs per record.
        EXPECT_EQ(online.pstPackHead->unCount, static_cast<uint32_t>((c.packs + 15) / 16));
        // With 18 packs the first record joins packs 0 to 15 and ends at road 32; the remaining 4
        // roads belong to the second record, as (18 + 15) / 16 = 2.
        EXPECT_EQ(online.pstPackHead->pstPacks[0].aunEnd[0], 2u * std::min(c.packs, 16));
    }
    EXPECT_EQ(online.pstPackHead->pstPacks[0].stObject.lMemberIdx,
              installed.pstPackHead->pstPacks[0].stObject.lMemberIdx);
    // Fixed texts are checked besides the comparison, which would also pass if both decoders lost
    // the names. Point 2 * packs - 2 is the gate of the last pack: with 3 packs it is point 4,
    // named "门2".
    if (c.sections & M2DL_SECTION_NAMES) {
        EXPECT_EQ(text8(online.pstRoads[0].pszName), "长安街0");
        EXPECT_EQ(text8(online.pstPoints[2 * c.packs - 2].pszName), "门" + std::to_string(c.packs - 1));
    }
    m2dl_Free(&installed);
    netmap_FreeMeshData(&online);
    EXPECT_EQ(online.pBlock, nullptr);
}

// The spread cases use 18 packs because more than sixteen are needed to put two packs into one
// sub-mesh file. The last case covers level 2, where the two decodings have different numbers of
// triangle lists.
INSTANTIATE_TEST_SUITE_P(
    Layouts, OnlineMeshTest,
    ::testing::Values(Case{"SingleSubMesh", OnlineMeshLayout::kSingleSubMesh, false, 4, 0xDF, 3},
                      Case{"SpreadWithExtendedNames", OnlineMeshLayout::kSpread, true, 4, kAllSections, 18},
                      Case{"SpreadWithoutNamesOrTriangles", OnlineMeshLayout::kSpread, false, 4, 0x1F, 18},
                      Case{"LevelTwoTriangleLists", OnlineMeshLayout::kSingleSubMesh, true, 2, 0xDF, 2}),
    [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

// Tests of this class use TEST_F and so have no parameter: they must not call GetParam and instead
// pass level and pack count to open themselves.
class OnlineMeshFilesTest : public OnlineMeshTest {};

TEST_F(OnlineMeshFilesTest, FileNamesOfAMeshDirectory)
{
    // Needed only for the last check, which uses the mesh directory and the installed ID.
    open(4, 1);
    const std::u16string dir = u"/data/online/chn/bmd/map2/34/345678/";
    const GCHAR *d = reinterpret_cast<const GCHAR *>(dir.c_str());
    const struct {
        int32_t index;
        const char *name;  // nullptr: no file
    } cases[] = {
        {0, "0_map.dat"},     {7, "7_map.dat"},     {15, "15_map.dat"},      {16, "mapall.dat"},
        {17, "mapchn.dat"},   {18, "mapeng.dat"},   {19, nullptr},           {20, "mapchnex.dat"},
        {21, "mapengex.dat"}, {23, "mapchnex.dat"}, {22, nullptr},           {-1, nullptr},
    };
    for (const auto &c : cases) {
        GCHAR path[GMAX_PATH];
        const int32_t result = netmap_GetFileName(d, c.index, path);
        if (!c.name) {
            EXPECT_EQ(result, GD_ERR_FAILED) << c.index;
            continue;
        }
        ASSERT_EQ(result, 0) << c.index;
        EXPECT_EQ(utf8(path), "/data/online/chn/bmd/map2/34/345678/" + std::string(c.name)) << c.index;
    }
    // A directory that leaves no room for the name.
    const std::u16string longDir(GMAX_PATH - 5, u'a');
    GCHAR path[GMAX_PATH];
    // The directory leaves room for four characters and the terminator, while "mapchn.dat" needs
    // ten and "3_map.dat" nine. Both kinds of name must be refused instead of being cut short.
    EXPECT_EQ(netmap_GetFileName(reinterpret_cast<const GCHAR *>(longDir.c_str()), 17, path), GD_ERR_FAILED);
    EXPECT_EQ(netmap_GetFileName(reinterpret_cast<const GCHAR *>(longDir.c_str()), 3, path), GD_ERR_FAILED);
    // The writer's directory is the readers' one.
    EXPECT_EQ(utf8(meshDir_.c_str()), online_ + mapdb::onlineMeshDir("chn/", 4, installed_.unCityMeshID));
}

TEST_F(OnlineMeshFilesTest, MeshesWithoutSubMeshDataDecodeToNothing)
{
    open(4, 2);
    const Slots full = slotsOf(onlineFiles(OnlineMeshLayout::kSingleSubMesh, true));
    // Both names files must really be there; otherwise the failures below could come from missing
    // names and would prove nothing about sub-mesh data.
    ASSERT_FALSE(full.bytes[NETMAP_SLOT_NAMES].empty());
    ASSERT_FALSE(full.bytes[NETMAP_SLOT_NAMES_EX].empty());
    tagGMESHDATA mesh{};
    // All sixteen sub-mesh files empty markers, names present.
    Slots markers = full;
    for (int32_t s = 0; s < NETMAP_SUBMESH_COUNT; ++s) {
        markers.bytes[static_cast<size_t>(s)] = mapdb::onlineEmptyMarker();
    }
    // A mesh needs data in at least one sub-mesh file; names alone do not make one. The failed
    // call leaves pBlock null, so there is nothing to free before mesh is used again.
    EXPECT_EQ(onlineMesh(markers, mesh), GD_ERR_FAILED);
    EXPECT_EQ(mesh.pBlock, nullptr);
    // Names files only.
    Slots names;
    names.bytes[NETMAP_SLOT_NAMES] = full.bytes[NETMAP_SLOT_NAMES];
    names.bytes[NETMAP_SLOT_NAMES_EX] = full.bytes[NETMAP_SLOT_NAMES_EX];
    EXPECT_EQ(onlineMesh(names, mesh), GD_ERR_FAILED);
    // Nothing at all; a sub-mesh file of exactly the head.
    EXPECT_EQ(onlineMesh(Slots{}, mesh), GD_ERR_FAILED);
    Slots head;
    // Cut to exactly the head, which view marks as empty because it asks for more bytes than that.
    head.bytes[0] = std::vector<uint8_t>(full.bytes[0].begin(), full.bytes[0].begin() + NETMAP_FILE_HEAD_SIZE);
    EXPECT_EQ(onlineMesh(head, mesh), GD_ERR_FAILED);
    tagGMESHSTAT stat{};
    const std::vector<tagNETMAPSUBFILE> view = markers.view();
    const tagNETMAPDECODE d = decodeOf(kAllSections);
    // The return value and unPacks count different things: the two packs in the names files are
    // reported even though no sub-mesh file contributes one.
    EXPECT_EQ(netmap_GetMapStat(view.data(), &d, &stat), 2u);  // the names files' packs
    EXPECT_EQ(stat.unPacks, 0u);
    // The names files also serve from slots 17 and 19 when slot 16 is empty.
    Slots moved = full;
    // Slots 17 and 19 were empty, so swapping moves the files and leaves slots 16 and 18 without
    // any. A copy would let the decoder find the names in their usual place.
    std::swap(moved.bytes[NETMAP_SLOT_NAMES], moved.bytes[17]);
    std::swap(moved.bytes[NETMAP_SLOT_NAMES_EX], moved.bytes[19]);
    tagGMESHDATA a{}, b{};
    ASSERT_EQ(onlineMesh(full, a), 0);
    ASSERT_EQ(onlineMesh(moved, b), 0);
    expectSameMesh(a, b, true);
    // Road 2 is the first road of pack 1. Its text shows that names were decoded from the moved
    // slots and not merely missing on both sides.
    EXPECT_EQ(text8(b.pstRoads[2].pszName), "Road 1");
    netmap_FreeMeshData(&a);
    netmap_FreeMeshData(&b);
}

TEST_F(OnlineMeshFilesTest, NamesComeFromTheOnlineDictionary)
{
    open(4, 1);
    // Called for its side effects: it fills names_ and loads the dictionary that ParseName reads.
    onlineFiles(OnlineMeshLayout::kSingleSubMesh, false);
    std::vector<uint8_t> record;
    // A name record is a run of 16-bit dictionary indexes, low byte first. The six characters here
    // give 12 bytes, which is also the value ParseName returns.
    for (char16_t c : std::u16string(u"River门")) {
        const uint16_t i = names_.indexOf(c);
        record.push_back(static_cast<uint8_t>(i));
        record.push_back(static_cast<uint8_t>(i >> 8));
    }
    GCHAR text[M2DL_MAX_NAME_UNITS];
    EXPECT_EQ(netdbm2dl_ParseName(text, record.data(), static_cast<uint32_t>(record.size()), 0), 12);
    EXPECT_EQ(text8(text), "River门");
    // An index beyond the dictionary's table decodes to nothing.
    const uint16_t beyond = static_cast<uint16_t>(names_.characters().size() + 1);
    // The first index is valid and only the second is out of range. The result is still empty, so
    // one bad index drops the whole name and leaves no partial text.
    const uint8_t bad[4] = {record[0], record[1], static_cast<uint8_t>(beyond), static_cast<uint8_t>(beyond >> 8)};
    EXPECT_EQ(netdbm2dl_ParseName(text, bad, sizeof bad, 0), 0);
    EXPECT_EQ(text[0], 0);
}

// Writes the seed corpus of the online mesh fuzz target (fuzz/corpus/
// online_mesh) from the writer's cache files: run with
// --gtest_also_run_disabled_tests --gtest_filter=*WriteFuzzSeeds.
// Seed: section mask, triangle lists, point format selector, then per file
// a slot index, a u32 length and the bytes.
TEST_F(OnlineMeshFilesTest, DISABLED_WriteFuzzSeeds)
{
    const struct {
        OnlineMeshLayout layout;
        bool extendedNames;
        uint8_t sections;
    } seeds[] = {{OnlineMeshLayout::kSingleSubMesh, false, 0xDF},
                 {OnlineMeshLayout::kSpread, true, 0xFF},
                 {OnlineMeshLayout::kSpread, false, 0x7F}};
    open(4, 18);
    int n = 0;
    for (const auto &seed : seeds) {
        // Each seed starts with an empty dictionary, so its name indexes do not depend on the
        // seeds written before it.
        names_ = mapdb::OnlineNames{};
        // Repeats the source setup of onlineFiles but neither writes nor loads a dictionary, since
        // nothing is decoded here.
        std::vector<OnlineFile> files;
        mapdb::OnlineMeshSource src;
        src.mapFile = installedPath(40);
        src.companionFile = installedPath(41);
        src.nameFile = installedPath(dblpub_GetLanguageFileType(0, 6));
        src.namesFileName = mapdb::kOnlineNameFiles[0];
        mapdb::OnlineMeshOptions o;
        o.layout = seed.layout;
        o.extendedNames = seed.extendedNames;
        std::string error;
        ASSERT_TRUE(mapdb::onlineMeshFiles(src, o, names_, files, &error, 4, installed_.unCityMeshID)) << error;
        const Slots slots = slotsOf(files);
        mapdb::Bytes b;
        // The order of these three bytes and of the slot records is the format the fuzz target
        // reads, so the two must change together.
        b.u8(seed.sections);
        b.u8(1);
        b.u8(0);
        for (int32_t i = 0; i < NETMAP_SUBFILE_COUNT; ++i) {
            const auto &bytes = slots.bytes[static_cast<size_t>(i)];
            // Slots without a file are left out. The slot number is stored with each file, so gaps
            // do not shift the later ones.
            if (bytes.empty()) continue;
            b.u8(static_cast<uint32_t>(i));
            b.u32(static_cast<uint32_t>(bytes.size()));
            b.append(bytes);
        }
        // NAVI_FUZZ_SEEDS redirects the output; without it the seeds go to the corpus in the
        // source tree. NAVI_SOURCE_DIR must be a string literal because it is joined to the path
        // at compile time. The files are named seed0 to seed2.
        const char *dir = std::getenv("NAVI_FUZZ_SEEDS");
        const std::string out = std::string(dir ? dir : NAVI_SOURCE_DIR "/fuzz/corpus/online_mesh") + "/seed" +
                                std::to_string(n++);
        ASSERT_TRUE(mapdb::writeFile(out, b.data)) << out;
    }
}

// A sub-mesh file with a bad offset or length counts as empty: the mesh
// decodes as if that file were an empty marker, nothing is read outside it.
TEST_F(OnlineMeshFilesTest, HostileSubMeshFilesCountAsEmpty)
{
    open(4, 18);
    const Slots good = slotsOf(onlineFiles(OnlineMeshLayout::kSpread, false));
    Slots without = good;
    // The reference is the mesh with file 0 replaced by an empty marker. Packs 0 and 16 vanish
    // with it, and the other 16 packs keep their 32 roads, so decoding still succeeds.
    without.bytes[0] = mapdb::onlineEmptyMarker();
    tagGMESHDATA expected{};
    ASSERT_EQ(onlineMesh(without, expected), 0);
    const std::vector<uint8_t> &file = good.bytes[0];
    const uint32_t P = 2;  // installed packs 0 and 16
    // Writes a 32-bit value low byte first, as the file stores it, without depending on the byte
    // order of the machine.
    auto at32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The top byte is converted to unsigned before its shift, because shifting a promoted int by
    // 24 could run into the sign bit.
    auto get32 = [](const std::vector<uint8_t> &b, size_t at) {
        return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
               (static_cast<uint32_t>(b[at + 3]) << 24);
    };
    // Checks that the file is laid out as the cases assume; with another pack count their fixed
    // positions would hit other fields.
    ASSERT_EQ(get32(file, 116), P);
    // The pack offsets follow 16 bytes after the head, four bytes each. The fixed positions 128
    // and 132 used below are the offsets of packs 0 and 1, which puts the header of the first pack
    // at 136.
    const size_t pack0 = NETMAP_FILE_HEAD_SIZE + 16 + 4 * P;  // the first pack's header
    // Each case breaks one rule of the format in file 0. Words 112 and 116 are the end and the
    // pack count; relative to pack0, words 0 to 20 are the six section starts, 24 is the companion
    // offset and 84 a companion length. Values are derived from the file where a limit matters, so
    // that they miss it by just one or a few bytes.
    const struct {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> hurt;
    } cases[] = {
        {"no packs", [&](auto &b) { at32(b, 116, 0); }},
        {"260 packs", [&](auto &b) { at32(b, 116, 260); }},
        {"end past the file", [&](auto &b) { at32(b, 112, 0xFFFFFFF0u); }},
        {"pack offsets falling", [&](auto &b) { at32(b, 128, get32(b, 132) + 4); }},
        {"pack offset past the end", [&](auto &b) { at32(b, 132, get32(b, 112) + 1); }},
        {"pack too short for its header", [&](auto &b) { at32(b, 132, 40); }},
        {"section 0 inside the header", [&](auto &b) { at32(b, pack0, 12); }},
        {"section starts falling", [&](auto &b) { at32(b, pack0 + 8, get32(b, pack0 + 4) - 1); }},
        {"section 5 past the pack", [&](auto &b) { at32(b, pack0 + 20, get32(b, 132) + 1); }},
        {"companion past the file", [&](auto &b) { at32(b, pack0 + 24, static_cast<uint32_t>(b.size())); }},
        {"companion inside the head", [&](auto &b) { at32(b, pack0 + 24, 8); }},
        {"companion length past the file", [&](auto &b) { at32(b, pack0 + 84, 0x7FFFFFFFu); }},
        {"file cut in its head", [&](auto &b) { cut(b, NETMAP_FILE_HEAD_SIZE + 6); }},
        {"file cut in the offsets", [&](auto &b) { cut(b, NETMAP_FILE_HEAD_SIZE + 18); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an undamaged copy, so failures do not add up.
        Slots bad = good;
        c.hurt(bad.bytes[0]);
        tagGMESHDATA mesh{};
        ASSERT_EQ(onlineMesh(bad, mesh), 0);
        // The full comparison shows that the damaged file is dropped as a whole, including its
        // second pack, while the other files decode unchanged.
        expectSameMesh(expected, mesh, true);
        netmap_FreeMeshData(&mesh);
    }
    // Every shorter copy of the file: the last bytes are a companion block,
    // so each cut makes a check fail.
    for (size_t n = 0; n < file.size(); ++n) {
        Slots bad = good;
        // Length 0 leaves the slot without a file, lengths up to the head size are marked empty by
        // view, and longer ones reach the decoder's checks. All must give the same mesh.
        cut(bad.bytes[0], n);
        tagGMESHDATA mesh{};
        ASSERT_EQ(onlineMesh(bad, mesh), 0) << n;
        ASSERT_EQ(mesh.unRoadCount, expected.unRoadCount) << n;
        netmap_FreeMeshData(&mesh);
    }
    netmap_FreeMeshData(&expected);
}

TEST_F(OnlineMeshFilesTest, HostileNamesFilesOnlyDropNames)
{
    open(4, 2);
    const Slots good = slotsOf(onlineFiles(OnlineMeshLayout::kSingleSubMesh, false));
    const std::vector<uint8_t> &names = good.bytes[NETMAP_SLOT_NAMES];
    // The count 300 is 0x012C, stored low byte first as 2C 01. The last two cases set the highest
    // byte of a 32-bit field to 0x40, which makes it at least 1,073,741,824 and far larger than
    // the file.
    const struct {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> hurt;
    } cases[] = {
        {"cut", [](auto &b) { cut(b, b.size() - 3); }},
        {"pack count 300", [](auto &b) { b[116] = 0x2C; b[117] = 1; }},
        {"name count past the pack", [&](auto &b) { b[NETMAP_FILE_HEAD_SIZE + 8 + 8 + 3] = 0x40; }},
        {"record starts past the pack", [&](auto &b) { b[NETMAP_FILE_HEAD_SIZE + 8 + 8 + 8 + 3] = 0x40; }},
    };
    // The cases write up to 27 bytes behind the head, so the file has to be long enough for these
    // indexes to be inside the vector.
    ASSERT_GT(names.size(), NETMAP_FILE_HEAD_SIZE + 40);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Slots bad = good;
        c.hurt(bad.bytes[NETMAP_SLOT_NAMES]);
        tagGMESHDATA mesh{};
        ASSERT_EQ(onlineMesh(bad, mesh), 0);
        // The geometry does not depend on the names file: both packs keep their two roads, and the
        // name pointer is null instead of pointing to a damaged text.
        EXPECT_EQ(mesh.unRoadCount, 4u);
        EXPECT_EQ(mesh.pstRoads[0].pszName, nullptr);
        netmap_FreeMeshData(&mesh);
    }
}

// Single records in the online byte orders.
TEST(OnlineMeshRecords, AreaHeaderWithItsLowBytesSwapped)
{
    // B6 22 C0 00: delta code 1, name index present, value 6, flag 1, kind 0x22, 192 points.
    std::vector<uint8_t> rec = {0xB6, 0x22, 0xC0, 0x00, 0x10, 0x00, 0x20, 0x00};
    // The header's first point and 190 deltas make 191 points. The 192nd is not stored, as the
    // decoder closes the outline by repeating the first.
    for (int i = 0; i < 190; ++i) {
        const uint8_t d[4] = {1, 0, 0xFF, 0xFF};  // +1, -1 as 16-bit deltas
        rec.insert(rec.end(), d, d + 4);
    }
    rec.insert(rec.end(), 96, 0x12);  // nibbles
    rec.push_back(7);                 // the name index (8-bit), read and dropped
    // Must not be consumed: the parser has to return one byte less than the buffer holds, so
    // reading too far shows up in the count.
    rec.push_back(0xEE);              // the next record
    // Room for 192 points of two 16-bit values and their 96 nibble bytes, with 64 bytes to spare.
    std::vector<uint8_t> work(192 * 4 + 96 + 64);
    tagDBDATABUF out;
    dblpub_InitDataBuf(&out, work.data(), static_cast<int32_t>(work.size()));
    tagGMESHAREA area{};
    const uint32_t w7 = 1u << 2;  // area names stored in 8 bits
    ASSERT_EQ(netdbm2dl_ParseArea(rec.data(), static_cast<uint32_t>(rec.size()), w7, M2DL_FORMAT_STANDARD, &out, &area),
              rec.size() - 1);
    EXPECT_EQ(area.ucKind, 0x22);
    EXPECT_EQ(area.ucValue, 6);
    EXPECT_EQ(area.ucFlag, 1);
    EXPECT_EQ(area.unCount, 192u);
    const auto *p = static_cast<const uint16_t *>(area.pPoints);
    EXPECT_EQ(p[2], 0x11);  // 16-bit deltas: second point (0x10 + 1, 0x20 - 1)
    EXPECT_EQ(p[3], 0x1F);
    // The deltas alone would end at 0x10 + 190 for point 190, so finding 0x10 here proves that the
    // point was closed and not accumulated.
    EXPECT_EQ(p[2 * 191], 0x10);  // the closing point repeats the first
    EXPECT_EQ(area.pucNibbles[95], 0x12);
    // The same bytes in the installed order are another record.
    tagGMESHAREA installed{};
    // Starts again at the front of the same memory, so the pointers in area must not be used after
    // this.
    dblpub_InitDataBuf(&out, work.data(), static_cast<int32_t>(work.size()));
    DBM2DL_ParseAreaRecord(nullptr, rec.data(), static_cast<uint32_t>(rec.size()), w7, M2DL_FORMAT_STANDARD, &out,
                           &installed);
    // The installed order takes the kind from byte 0, the online order from byte 1 (0x22). The
    // return value is ignored since these bytes need not form a complete installed record.
    EXPECT_EQ(installed.ucKind, 0xB6);
}

// Checks that the two top bits of byte 0 decide whether a second lane string is read, and that
// they reach ucFlags as well. The three records differ in that byte alone.
TEST(OnlineMeshRecords, LineHeaderByteZeroHoldsKindAndSecondLaneString)
{
    // Byte 0: kind and bits 30-31; byte 1: class and flags; byte 2: bits 16-23
    // (bit 23 lane strings, bits 20-21 delta code 0); byte 3: bits 8-15.
    auto record = [](uint8_t byte0) {
        // The record is 20 bytes: 6 of header and count, 8 for two points, 1 of nibbles, 3 for the
        // first lanes and 2 for the second. Each lane string starts with its length.
        return std::vector<uint8_t>{byte0, 0x23, 0x80, 0x00, 2, 0,  // header, 2 points
                                    1,     0,    2,    0,    5, 0, 6, 0,  // first and last point
                                    0x50,                                  // nibbles
                                    2,     9,    8,                        // lanes of the first direction
                                    1,     7};                             // lanes of the second
    };
    // The low six bits give kind 5 in each case; the top two are 1, 0 and 3. Only 1 makes the
    // parser read the second string and use all 20 bytes; with 0 and 3 it stops at 18. They land
    // in flag bits 4 and 5 as 0x10, 0 and 0x30, next to 1 << 1, which comes from byte 1: 0x23 >> 5
    // = 1.
    const struct {
        uint8_t byte0;
        uint32_t used;
        uint8_t flags;
        const char *second;
    } cases[] = {{0x45, 20, 0x10 | (1 << 1), "\x07"}, {0x05, 18, 1 << 1, ""}, {0xC5, 18, 0x30 | (1 << 1), ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte0));
        const std::vector<uint8_t> rec = record(c.byte0);
        uint8_t work[256];
        tagDBDATABUF out;
        dblpub_InitDataBuf(&out, work, sizeof work);
        tagGMESHLINE line{};
        // Cleared beforehand, so that lanes2 compares as an empty string when the parser reads no
        // second direction.
        uint8_t lanes1[M2DL_LANE_STRING] = {};
        uint8_t lanes2[M2DL_LANE_STRING] = {};
        EXPECT_EQ(netdbm2dl_ParseLine(rec.data(), static_cast<uint32_t>(rec.size()), 0, 0, M2DL_FORMAT_STANDARD, &out,
                                      &line, lanes1, lanes2),
                  c.used);
        EXPECT_EQ(line.ucKind, 5);
        EXPECT_EQ(line.ucClass, 3);
        EXPECT_EQ(line.ucFlags, c.flags);  // bits 1-3 = header bits 5-7, bits 4-5 = header bits 30-31
        EXPECT_EQ(line.usCount, 2);
        EXPECT_STREQ(reinterpret_cast<const char *>(lanes1), "\x09\x08");
        EXPECT_STREQ(reinterpret_cast<const char *>(lanes2), c.second);
    }
}

// Feeds the same record in both byte orders and expects identical results, then checks the fields
// against fixed numbers so that a mistake shared by both parsers is noticed.
TEST(OnlineMeshRecords, RoadPropertyRecordsDecodeEqualInBothOrders)
{
    // Installed: word 0, road offset, i16 value, byte 10, byte 11, 8-bit trailing value.
    const uint8_t installed[13] = {0x40, 0xE2, 0x01, 0x80, 0x58, 0, 0, 0, 0xF9, 0xFF, 0x23, 0x8C, 9};
    // Online: byte 11, byte 10, value, road offset, word 0, then the trailing value.
    const uint8_t online[13] = {0x8C, 0x23, 0xF9, 0xFF, 0x58, 0, 0, 0, 0x40, 0xE2, 0x01, 0x80, 9};
    tagGMESHROADPROP a{}, b{};
    ASSERT_EQ(DBM2DL_ParseRoadProd(&a, installed, sizeof installed, 1), 0);
    ASSERT_EQ(netdbm2dl_ParseRoadProd(&b, online, sizeof online, 1), 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // The low bits of 0x8C give 12, and 12 times 5 is 60.
    EXPECT_EQ(b.unFiveTimes, 60u);  // byte 11 = 0x8C
    EXPECT_EQ(b.ucFlags, 0x10 | 0x20);
    EXPECT_EQ(b.ucWidth, 3);
    // The bytes F9 FF are 0xFFF9 read low byte first, which is -7 as a signed 16-bit value.
    EXPECT_EQ(b.sValue, -7);
    // The stored word is 0x8001E240. Its top bit is not part of the value, and the rest, 0x1E240,
    // is 123456.
    EXPECT_EQ(b.unWord, 123456u);
    EXPECT_EQ(b.unTrailing, 9u);
    EXPECT_EQ(netdbm2dl_ParseRoadProd(&b, online, 12, 1), GD_ERR_FAILED);  // the trailing value is missing
}

}  // namespace
}  // namespace navi::test
