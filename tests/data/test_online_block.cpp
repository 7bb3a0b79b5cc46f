// Online 3D blocks.
// Cache images written by tools/mapdb, read into the block reader's sub-mesh
// record: plain packs copied with their widths and values, compressed packs
// passed over with their place kept, out-of-order offsets, and images whose
// counts, offsets or sizes point outside them; their conversion.
// The download of missing cache files against the loopback stand-in of the
// map-data service, over the online description tree written by tools/mapdb:
// files present are handed back at once, missing ones asked for (at most 49 a
// load, one request in flight), the "no data" answer kept and not asked for
// again, the queue rules for the same and a changed view, failed requests
// asked again for only what is missing, and hostile replies that write
// nothing outside the request.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/netdb.h"
#include "Engine/data/netmap_block.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_config.h"
#include "tests/data/online_service.h"
#include "tests/support/http_test_server.h"
#include "tests/support/net_test_host.h"
#include "tools/mapdb/mapdb_block.h"
#include "tools/mapdb/mapdb_bytes.h"
#include "tools/mapdb/mapdb_formats.h"
#include "tools/mapdb/mapdb_online.h"
#include "tools/mapdb/mapdb_online_tree.h"
#include "tools/mapdb/mapdb_scene.h"

namespace navi::test {
namespace {

using mapdb::BlockImagePack;
using Bytes = std::vector<uint8_t>;

// Consecutive values from seed, wrapping after 255: bytesOf(100, 8) gives 100 to 107. Different
// seeds let a test tell from the copied bytes which pack they came from.
Bytes bytesOf(uint8_t seed, std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i);
    }
    return b;
}

class OnlineBlockTest : public ::testing::Test {
protected:
    // The image is built without a region code; the 156 that the tests find in a pack's usRegion
    // comes from this key.
    void SetUp() override { handle_.stObject.stKey.u16AdareaID = 156; }
    void TearDown() override { std::free(handle_.pRead); }
    // Starts from an empty record on each call, so that nothing from an earlier image can satisfy
    // a check. lState gets the arbitrary value 7 to show whether the reader touches it.
    int32_t read(const Bytes &image)
    {
        record_ = tagBLOCKSUBMESH{};
        record_.lState = 7;
        return net_BlockL_GetInfoFromMem(&handle_, image.data(), static_cast<int32_t>(image.size()), &record_);
    }
    tagBLOCKHANDLE handle_{};
    tagBLOCKSUBMESH record_{};
};

TEST_F(OnlineBlockTest, PlainPacksAreCopiedCompressedOnesKeepTheirPlace)
{
    const Bytes first = bytesOf(1, 10);
    const Bytes packed = bytesOf(50, 6);
    const Bytes second = bytesOf(100, 8);
    // The compressed pack stands between two plain ones, so the position of the last pack shows
    // whether the skipped one still takes up room.
    const Bytes image = mapdb::blockCacheImage(
        1000, 2000, {{0x39, 1, 2, 3, first, false}, {0, 4, 5, 6, packed, true}, {0x06, 7, 8, 9, second, false}});
    ASSERT_EQ(read(image), 0);
    EXPECT_EQ(record_.lState, 7) << "left as it was";
    EXPECT_EQ(record_.lOriginX, 1000);
    EXPECT_EQ(record_.lOriginY, 2000);
    ASSERT_EQ(record_.lPackCount, 2);
    // Pack sizes are rounded up to a multiple of four: 10 bytes take 12, the compressed 6 take 8,
    // and 8 stay 8, which gives 28 in total.
    EXPECT_EQ(record_.lBufSize, 12 + 8 + 8);
    EXPECT_EQ(record_.pBuf, handle_.pRead);
    const tagBLOCKSUBPACK &a = record_.astPacks[0];
    EXPECT_EQ(a.unPos, 0u);
    // The low six bits of 0x39 are 11 10 01, which are the widths 3, 2 and 1 read from the upper
    // pair down. The next three numbers are passed through as given.
    EXPECT_EQ((std::vector<int>{a.ucW0, a.ucW1, a.ucW2, a.lA, a.lB, a.lC, a.usRegion}),
              (std::vector<int>{3, 2, 1, 1, 2, 3, 156}));
    // Index 1 is the third pack of the image: the compressed one is left out of the count and of
    // astPacks, although its bytes stay reserved in the buffer.
    const tagBLOCKSUBPACK &b = record_.astPacks[1];
    EXPECT_EQ(b.unPos, 20u) << "after the first (12) and the compressed one (8)";
    EXPECT_EQ(b.lC, 9);
    EXPECT_EQ(Bytes(record_.pBuf, record_.pBuf + 10), first);
    EXPECT_EQ(Bytes(record_.pBuf + 10, record_.pBuf + 20), Bytes(10, 0)) << "padding and the unused place stay zero";
    EXPECT_EQ(Bytes(record_.pBuf + 20, record_.pBuf + 28), second);
}

TEST_F(OnlineBlockTest, PackWhoseOffsetDoesNotGrowIsPassedOver)
{
    Bytes image = mapdb::blockCacheImage(0, 0, {{0, 1, 0, 0, bytesOf(1, 4), false}, {0, 2, 0, 0, bytesOf(9, 4), false}});
    // The pack offsets are four-byte values starting at byte 124. Making two of them equal is
    // enough for the second pack to be dropped, while the read as a whole still succeeds.
    std::memcpy(image.data() + 128, image.data() + 124, 4);  // second offset = first
    ASSERT_EQ(read(image), 0);
    EXPECT_EQ(record_.lPackCount, 1);
    EXPECT_EQ(record_.astPacks[0].lA, 1);
}

TEST_F(OnlineBlockTest, ImagesPointingOutsideThemselvesAreRefused)
{
    const BlockImagePack plain{0, 1, 0, 0, bytesOf(1, 16), false};
    struct Case {
        const char *name;
        Bytes image;
    };
    // Overwrites the pack count, a four-byte value at byte 112, and leaves the rest of a valid
    // one-pack image alone, so the count is the sole reason for a refusal.
    const auto withCount = [&](int32_t count) {
        Bytes image = mapdb::blockCacheImage(0, 0, {plain});
        std::memcpy(image.data() + 112, &count, 4);
        return image;
    };
    // The variants below change one property of the plain pack at a time: first where its head is
    // said to lie, then how far its stated size departs from the 16 bytes it really carries.
    BlockImagePack pastEnd = plain;
    pastEnd.offset = 4000;
    BlockImagePack longer = plain;
    longer.sizeDelta = 100;
    BlockImagePack negative = plain;
    negative.sizeDelta = -100;
    BlockImagePack huge = plain;
    huge.sizeDelta = 600000;
    const Bytes whole = mapdb::blockCacheImage(0, 0, {plain});
    // The two cuts fall on either side of the first offset, which fills bytes 124 to 127: 120
    // bytes end before it, and 128 bytes end right behind it with no pack left to read.
    for (const Case &c : std::vector<Case>{
             {"shorter than its head", Bytes(whole.begin(), whole.begin() + 120)},
             {"no pack", withCount(0)},
             {"more than eight packs", withCount(9)},
             {"nothing behind the offsets", Bytes(whole.begin(), whole.begin() + 128)},
             {"pack head past the image", mapdb::blockCacheImage(0, 0, {pastEnd})},
             {"data past the image", mapdb::blockCacheImage(0, 0, {longer})},
             {"negative size", mapdb::blockCacheImage(0, 0, {negative})},
             {"more than the buffer takes", mapdb::blockCacheImage(0, 0, {huge})},
             {"only compressed packs", mapdb::blockCacheImage(0, 0, {{0, 1, 0, 0, bytesOf(1, 16), true}})},
             {"the empty-answer marker", Bytes{'S', 'e', 'v', 'e', 'r', 'D', 'a', 't', 'a', 'N', 'o', 'n', 'e'}}}) {
        // The same handle serves all the cases in turn, so a refused image must also leave it fit
        // for the next read.
        EXPECT_EQ(read(c.image), GD_ERR_FAILED) << c.name;
        EXPECT_EQ(record_.lPackCount, 0) << c.name;
    }
}


// ---- Conversion and bookkeeping -----------------------------------------------------

// A sub-mesh of two areas in one pack, as the block writer encodes it.
mapdb::BlockSubMesh twoAreas()
{
    mapdb::BlockSubMesh sub;
    mapdb::BlockArea a;
    a.flags = BLOCKL_AREA_HEIGHT;
    a.height = 10;
    // Three corner points and one triangle that names them by index; the second area is a copy
    // that differs in height alone.
    a.vertices = {{10, 10}, {20, 10}, {20, 20}};
    a.triangles = {{0, 1, 2}};
    mapdb::BlockArea b = a;
    b.height = 20;
    sub.areas = {a, b};
    // Has to agree with imageOf(), which marks its pack as plain: the reader passes over packs
    // marked compressed, and the image would then have nothing to convert.
    sub.compress = false;
    return sub;
}

// Puts the encoded sub-mesh into an image with a single plain pack. The origin defaults to real
// map coordinates, while the numbers 1, 2, 3 are arbitrary.
Bytes imageOf(const mapdb::BlockSubMesh &sub, int32_t originX = 116000000, int32_t originY = 40000000)
{
    const mapdb::BlockPack pack;
    return mapdb::blockCacheImage(originX, originY, {{0x02, 1, 2, 3, mapdb::encodeBlockSubMesh(sub, pack), false}});
}

TEST_F(OnlineBlockTest, CacheImageConvertsAsInstalledData)
{
    ASSERT_EQ(read(imageOf(twoAreas())), 0);
    // Conversion works in place on the record that read() has just filled, so the read must have
    // succeeded first.
    ASSERT_EQ(net_BlockL_ParseOneSubMesh(&record_), 0);
    EXPECT_NE(record_.pBuf, handle_.pRead) << "the record owns its converted buffer";
    EXPECT_EQ(record_.lAreaCount, 2);
    EXPECT_EQ(record_.lThresholdSet, 1);
    ASSERT_NE(record_.pstAreaIdx, nullptr);
    // Both areas were encoded into the one pack of the image, so the second area also refers to
    // pack 0.
    EXPECT_EQ(record_.pstAreaIdx[1].lPack, 0);
    EXPECT_LT(record_.pstAreaIdx[0].lLeft, record_.pstAreaIdx[0].lRight);
    // Two buffers exist by now: the converted one, released here through the record, and the raw
    // image data, which TearDown() frees through the handle.
    BlockL_ReleaseOneSubMesh(&record_);
}

TEST_F(OnlineBlockTest, FailedConversionClearsOnlyTheBufferPointer)
{
    mapdb::BlockSubMesh empty;
    empty.compress = false;
    // The image itself is well formed and is read without complaint; that it holds no area comes
    // to light in the conversion.
    ASSERT_EQ(read(imageOf(empty)), 0);
    const int32_t size = record_.lBufSize;
    ASSERT_GT(size, 0);
    EXPECT_EQ(net_BlockL_ParseOneSubMesh(&record_), GD_ERR_FAILED) << "no area";
    // The handle still holds the memory that this pointer borrowed, so TearDown() can free it
    // after the record has let go.
    EXPECT_EQ(record_.pBuf, nullptr);
    EXPECT_EQ(record_.lBufSize, size) << "the online conversion keeps the size";
    // The installed reader's conversion clears both.
    ASSERT_EQ(read(imageOf(empty)), 0);
    // The failed conversion above took the buffer pointer away, which is why the image was read
    // afresh before this call.
    EXPECT_EQ(BlockL_ParseOneSubMesh(&record_), GD_ERR_FAILED);
    EXPECT_EQ(record_.lBufSize, 0);
}

// Writes the seeds of fuzz/fuzz_online_block.cpp into $NAVI_FUZZ_SEEDS.
TEST(OnlineBlockSeeds, DISABLED_WriteFuzzSeeds)
{
    // The test is disabled by its name prefix, so it runs only when disabled tests are asked for
    // explicitly, and even then it skips itself unless the variable is set.
    const char *dir = std::getenv("NAVI_FUZZ_SEEDS");
    if (dir == nullptr) {
        GTEST_SKIP() << "NAVI_FUZZ_SEEDS names the corpus folder";
    }
    mapdb::BlockSubMesh models = twoAreas();
    // Replaces the flags taken over from twoAreas() instead of adding to them, so the second area
    // is no longer marked as having a height.
    models.areas[1].flags = BLOCKL_AREA_MODEL | BLOCKL_AREA_DELTA16 | BLOCKL_AREA_INDEX16;
    models.areas[1].model = {3, 7, 100, 200};
    const mapdb::BlockPack pack;
    const Bytes data = mapdb::encodeBlockSubMesh(twoAreas(), pack);
    // In the mixed seed both packs carry the same uncompressed bytes. The flag alone makes the
    // first one count as compressed, which takes the reader down the path that passes it over.
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"one_pack", imageOf(twoAreas())},
        {"models", imageOf(models)},
        {"plain_and_compressed",
         mapdb::blockCacheImage(1, 2, {{0x02, 1, 2, 3, data, true}, {0x12, 4, 5, 6, data, false}})},
        {"no_data", Bytes{'S', 'e', 'v', 'e', 'r', 'D', 'a', 't', 'a', 'N', 'o', 'n', 'e'}}};
    for (const auto &[name, bytes] : seeds) {
        ASSERT_TRUE(mapdb::writeFile(std::string(dir) + "/" + name, bytes)) << name;
    }
}

// The code is the digits of the last directory followed by the digits of the file number, joined
// as text and not added: directory 7 with file 12 gives 712, and 595673 with 0 gives 5956730.
TEST(OnlineBlockPathTest, CodeOfACachePath)
{
    struct Case {
        const char *path;
        int32_t rc;
        int64_t code;
        int32_t index;
    };
    for (const Case &c : std::vector<Case>{
             {"chn/3d/59/595673/3dmap_0.dat", 0, 5956730, 0},
             {"chn/3d/59/595673/3dmap_255.dat", 0, 595673255, 255},
             {"3d/7/3dmap_12.dat", 0, 712, 12},
             {"chn/3d/abc/3dmap_1.dat", GD_ERR_FAILED, 0, 0},       // no all-digit directory
             {"chn/3d/59/595673/3dmap.dat", GD_ERR_FAILED, 0, 0},   // no number
             {"chn/3d/59/595673/3dmap_x.dat", GD_ERR_FAILED, 0, 0},
             {"chn/3d/59/595673/3dmap_1.datx", GD_ERR_FAILED, 0, 0},
             {"chn/3d/1234567890123456/3dmap_123.dat", GD_ERR_FAILED, 0, 0},  // does not fit
             {"", GD_ERR_FAILED, 0, 0}}) {
        int64_t code = 0;
        int32_t index = 0;
        EXPECT_EQ(net_BlockL_GetMeshIdBysubPath(c.path, &code, &index), c.rc) << c.path;
        // The outputs are compared only after success; what they hold after a failure is left
        // open.
        if (c.rc == 0) {
            EXPECT_EQ(code, c.code) << c.path;
            EXPECT_EQ(index, c.index) << c.path;
        }
    }
}

// ---- Download -----------------------------------------------------------------------

namespace fs = std::filesystem;
// Beijing's centre; the views are small rectangles around it.
constexpr int32_t kX = 116400000;
// Coordinates are in millionths of a degree, so this is 39.87 degrees north.
constexpr int32_t kY = 39870000;

using Result = NetResult;

std::vector<Result> blockResults() { return netResults(VMNET_TASK_MESH_3D, VMNET_TASK_MESH_3D); }

// What the stand-in serves for a cache path: an image of one sub-mesh.
Bytes imageFor(const std::string &path)
{
    // The height depends on nothing but the length of the path, from 2 to 51, so the server and
    // the test work out the same image independently. The seven letters of "present" give 9.
    mapdb::BlockSubMesh sub = twoAreas();
    sub.areas[0].height = static_cast<uint16_t>(2 + path.size() % 50);
    return imageOf(sub);
}

// One record per requested path; paths named in noData get the "no data" answer.
std::string replyFor(const HttpTestRequest &request, const std::vector<std::string> &noData = {})
{
    return replyTo(request, [&noData](const std::string &path) {
        // A path listed in noData gets an empty body together with the flag that marks the answer
        // as "no data"; both are derived from this one test.
        const bool none = std::find(noData.begin(), noData.end(), path) != noData.end();
        return mapdb::OnlineRecord{path, none ? Bytes{} : imageFor(path), none, false, false};
    });
}

// Runs the block download against a local server. Tests ask for sub-meshes with load(), let the
// main loop run until requests or files appear, then compare the request bodies and the cache
// folder. The download keeps its queue outside this object, so it is cleared both before and after
// a test.
class OnlineBlockDownloadTest : public NetHostTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves just the function it stands in; this wrapper makes SetUp() stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(openHost("online-block"));
        net_BlockL_Clear();
        // The trailing slash matters, because relative paths are appended by plain concatenation
        // throughout.
        root_ = top_ + "/online/";
        fs::create_directories(root_);
        // The default answer serves an image for whatever is asked. Tests that need another
        // behaviour set the same route again.
        server_->route("POST", kMapService, [](const HttpTestRequest &r) { return HttpTestResponse::text(200, replyFor(r)); });
        ASSERT_NO_FATAL_FAILURE(startMapService("2"));

        // The online description data has arrived.
        std::string error;
        // The tree has to be on disk before the two initialising calls below are pointed at its
        // folder.
        ASSERT_TRUE(mapdb::writeOnlineTree(mapdb::sampleScene(), root_, &error)) << error;
        tagDBLOADINFO load{};
        // No terminator is copied; the text ends properly because load was zeroed, which requires
        // a root shorter than szPath.
        std::copy(root_.begin(), root_.end(), load.szPath);
        ASSERT_EQ(net_m2dl_Init(&load), 0);
        // Widens the path one char at a time, which is correct for ASCII paths but would not
        // convert UTF-8.
        const std::u16string root(root_.begin(), root_.end());
        ASSERT_EQ(netdblpub_Init(reinterpret_cast<const GCHAR *>(root.c_str())), 0);

        // The cache folder of the mesh, as the online description names it.
        mesh_ = mapdb::Grid(2160, 2880, mapdb::defaultLevels()).meshId(4, kX, kY);
        // The last member is the sub-mesh number. Zero stands for no particular one here, since
        // what is wanted is the file object of the mesh.
        const tagGVAEOBJECTID world{4, 0, 0, mesh_, 0};
        ASSERT_EQ(netdblpub_GetAreaMeshIDList(&world, BLOCKL_FILETYPE, 1, &object_), 1);
        GCHAR dir[GMAX_PATH] = {};
        ASSERT_EQ(netdblpub_GetFileDirByFileObjectID(&object_, dir), 0);
        for (const GCHAR *p = dir; *p != 0; ++p) {
            dir_.push_back(static_cast<char>(*p));
        }
        // rfind with position 0 tests whether the text starts with root_. That must hold before
        // the prefix is cut off, leaving the relative form that request bodies use.
        ASSERT_EQ(dir_.rfind(root_, 0), 0u);
        dir_.erase(0, root_.size());
        ASSERT_EQ(dir_.rfind("chn/3d/", 0), 0u) << dir_;
    }
    void TearDown() override
    {
        // The data layers are closed before the base class takes down the host they were opened
        // under.
        net_m2dl_Uninit();
        netdblpub_Uninit();
        net_BlockL_Clear();
        NetHostTest::TearDown();
    }

    // A view around the centre; views of different n differ.
    static tagGRECT view(int32_t n = 0) { return tagGRECT{kX - 1000 - n, kY + 1000, kX + 1000, kY - 1000}; }

    // The results keep their states, keys and lengths, but pData is stale by the time load()
    // returns, because the memory has been released. Callers that need the bytes pass a data
    // vector.
    struct Load {
        int32_t rc;
        std::vector<tagM3DRESULT> results;
    };
    // Asks for sub-meshes of the mesh; the results' data is copied and released.
    Load load(const tagGRECT &rect, const std::vector<uint32_t> &subMeshes, std::vector<Bytes> *data = nullptr)
    {
        std::vector<tagM3DWANT> wants;
        // A want carries its own position in the list, and result k belongs to the k-th sub-mesh
        // asked for.
        for (std::size_t i = 0; i < subMeshes.size(); ++i) {
            wants.push_back({static_cast<int32_t>(i), tagGVAEOBJECTID{4, 0, 0, mesh_, subMeshes[i]}});
        }
        Load out;
        out.results.resize(wants.size());
        out.rc = net_BlockL_LoadMeshData(&rect, static_cast<int32_t>(wants.size()), wants.data(), out.results.data());
        if (data != nullptr) {
            data->clear();
        }
        for (tagM3DRESULT &r : out.results) {
            if (data != nullptr) {
                // A result without data still adds an empty entry, so data[k] and results[k] stay
                // in step.
                data->push_back(r.lState == 1 ? Bytes(r.pData, r.pData + r.lLength) : Bytes{});
            }
            // Releasing clears fields of the struct it is given, so it works on a copy and the
            // caller can still inspect the original values.
            tagM3DRESULT copy = r;
            net_BlockL_ReleaseMeshData(&copy);
            EXPECT_EQ(copy.pData, nullptr);
        }
        return out;
    }
    // The cache path of sub-mesh s, relative to the root.
    std::string pathOf(uint32_t s) const { return dir_ + "3dmap_" + std::to_string(s - 1) + ".dat"; }
    // Builds the body the service should receive: paths joined by commas in the given order, or an
    // empty string for an empty list. Inside this class the name hides the free function
    // pathsOf(), which is why calls to that one are qualified.
    std::string pathsOf(const std::vector<uint32_t> &subMeshes) const
    {
        std::string out;
        for (uint32_t s : subMeshes) {
            out += (out.empty() ? "" : ",") + pathOf(s);
        }
        return out;
    }
    std::vector<std::string> requests() const { return mapRequests(*server_); }
    // Counts from the start of the test and accepts more than n, so exact numbers are compared
    // after settle().
    bool runUntilRequests(std::size_t n)
    {
        return runUntil([&] { return requests().size() >= n; });
    }
    // A missing file reads as empty, the same as a file of zero bytes; exists() tells the two
    // apart.
    Bytes onDisk(const std::string &relative) const
    {
        std::ifstream in(root_ + relative, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string &relative) const { return fs::exists(root_ + relative); }
    void put(uint32_t s, const Bytes &bytes) const
    {
        fs::create_directories(root_ + dir_);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next load looks for it.
        std::ofstream(root_ + pathOf(s), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
    }
    // Every cache file of the mesh's folder.
    std::vector<std::string> blockFiles() const
    {
        // Nothing is filtered out, so leftover temporary files would show up too. Sorting is
        // needed because directory order is unspecified, and it is by text: 3dmap_10 comes before
        // 3dmap_2.
        std::vector<std::string> out;
        if (fs::exists(root_ + dir_)) {
            for (const auto &e : fs::directory_iterator(root_ + dir_)) {
                out.push_back(dir_ + e.path().filename().string());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string root_;
    // Relative to root_ and ending in a slash, like root_ itself.
    std::string dir_;
    uint32_t mesh_ = 0;
    tagDBFILEOBJECT object_{};
};

TEST_F(OnlineBlockDownloadTest, MissingFilesAreAskedForOnceAndHandedBackWhenTheyArrive)
{
    const Bytes present = imageFor("present");
    put(1, present);
    // A file with the marker counts as present for the request logic but yields no data: the load
    // reports state 0 and does not ask for it.
    put(2, Bytes{'S', 'e', 'v', 'e', 'r', 'D', 'a', 't', 'a', 'N', 'o', 'n', 'e'});
    put(5, Bytes(200, 0));  // "no data" from an older service: too short
    server_->route("POST", kMapService, [this](const HttpTestRequest &r) {
        return HttpTestResponse::text(200, replyFor(r, {pathOf(4)}));
    });
    std::vector<Bytes> data;
    Load first = load(view(), {1, 2, 3, 4, 5}, &data);
    ASSERT_EQ(first.rc, 0);
    EXPECT_EQ(first.results[0].lState, 1);
    EXPECT_EQ(data[0], present);
    EXPECT_EQ(first.results[0].stKey.unObjectID, 1u);
    EXPECT_EQ(first.results[0].usRegion, object_.stKey.u16AdareaID) << "region code of the file object";
    // Sub-meshes 2, 3 and 4 look alike to the caller, although the first is known to be empty and
    // the other two are merely not here yet.
    for (std::size_t k = 1; k < 4; ++k) {
        EXPECT_EQ(first.results[k].lState, 0) << k;
    }
    EXPECT_EQ(first.results[4].lState, 1) << "200 bytes hold a head: handed back for the reader to judge";

    ASSERT_TRUE(runUntilRequests(1));
    ASSERT_TRUE(runUntil([&] { return exists(pathOf(3)) && exists(pathOf(4)); }));
    // Keeps running after the expected files are there, so that an unwanted further request would
    // have time to appear before the comparison.
    settle();
    EXPECT_EQ(requests(), std::vector<std::string>{pathsOf({3, 4})}) << "the body names the files asked for";
    EXPECT_EQ(onDisk(pathOf(3)), imageFor(pathOf(3)));
    EXPECT_EQ(onDisk(pathOf(4)), (Bytes{'S', 'e', 'v', 'e', 'r', 'D', 'a', 't', 'a', 'N', 'o', 'n', 'e'}))
        << "the empty answer is kept as its 13 bytes";
    EXPECT_EQ(blockResults(), std::vector<Result>{Result(VMNET_STATUS_SUCCESS, VMNET_TASK_MESH_3D)})
        << "one arrival reported; the empty answer is not";
    EXPECT_EQ(blockFiles(), (std::vector<std::string>{pathOf(1), pathOf(2), pathOf(3), pathOf(4), pathOf(5)}))
        << "no temporary file left";

    // The next frame: everything is on disk, nothing is asked for again.
    Load second = load(view(), {1, 2, 3, 4}, &data);
    ASSERT_EQ(second.rc, 0);
    // Sub-mesh 4 has its marker on disk by now and behaves like 2: state 0, and no second request.
    EXPECT_EQ((std::vector<int32_t>{second.results[0].lState, second.results[1].lState, second.results[2].lState,
                                    second.results[3].lState}),
              (std::vector<int32_t>{1, 0, 1, 0}));
    settle();
    EXPECT_EQ(requests().size(), 1u);
    // What arrived fills a sub-mesh record and converts.
    tagBLOCKHANDLE handle{};
    tagBLOCKSUBMESH record{};
    ASSERT_EQ(net_BlockL_GetInfoFromMem(&handle, data[2].data(), static_cast<int32_t>(data[2].size()), &record), 0);
    EXPECT_EQ(net_BlockL_ParseOneSubMesh(&record), 0);
    EXPECT_EQ(record.lAreaCount, 2);
    BlockL_ReleaseOneSubMesh(&record);
    // The record is released first; the handle is local to this test, so TearDown() does not free
    // its buffer.
    std::free(handle.pRead);
}

TEST_F(OnlineBlockDownloadTest, NothingIsAskedForWithoutTheDescriptionData)
{
    // TearDown() makes this call once more, so it has to tolerate being repeated.
    netdblpub_Uninit();
    Load l = load(view(), {1});
    EXPECT_EQ(l.rc, GD_ERR_FAILED);
    settle();
    EXPECT_TRUE(requests().empty());
}

TEST_F(OnlineBlockDownloadTest, AtMost49FilesAreAskedForPerLoad)
{
    std::vector<uint32_t> all;
    for (uint32_t s = 1; s <= 60; ++s) {
        all.push_back(s);
    }
    EXPECT_EQ(load(view(), all).rc, GD_ERR_FAILED) << "nothing to hand back yet";
    ASSERT_TRUE(runUntilRequests(1));
    ASSERT_TRUE(runUntil([&] { return blockFiles().size() == 49; }));
    settle();
    // The limit takes the files in the order of the wants: sub-meshes 1 to 49 go out first, and 50
    // to 60 wait for another load.
    const std::vector<uint32_t> first(all.begin(), all.begin() + 49);
    EXPECT_EQ(requests(), std::vector<std::string>{pathsOf(first)});

    // Succeeds now because 49 files can be handed back, while the same call asks for the 11 still
    // missing.
    EXPECT_EQ(load(view(), all).rc, 0);
    ASSERT_TRUE(runUntil([&] { return blockFiles().size() == 60; }));
    settle();
    EXPECT_EQ(requests().back(), pathsOf(std::vector<uint32_t>(all.begin() + 49, all.end())));
}

TEST_F(OnlineBlockDownloadTest, TheSameViewQueuesBehindTheRequestInFlight)
{
    // The main loop is not run between the loads: the first request cannot
    // have been answered yet.
    load(view(), {1});
    load(view(), {1, 2});  // 1 is in flight already
    load(view(), {1, 2});  // and 2 is waiting
    // Three loads lead to two requests, as the third finds both of its files already in flight or
    // waiting.
    ASSERT_TRUE(runUntilRequests(2));
    ASSERT_TRUE(runUntil([&] { return blockFiles().size() == 2; }));
    settle();
    EXPECT_EQ(requests(), (std::vector<std::string>{pathOf(1), pathOf(2)}));
    EXPECT_EQ(onDisk(pathOf(1)), imageFor(pathOf(1))) << "the first request was not replaced by the second";
}

TEST_F(OnlineBlockDownloadTest, AChangedViewDropsWhatWasNotSent)
{
    load(view(0), {1});
    load(view(0), {2});         // waits behind the first
    load(view(1), {3});         // a new view: the first is stopped, the second dropped
    ASSERT_TRUE(runUntil([&] { return exists(pathOf(3)); }));
    settle();
    // The stopped request may have been cut off before the stand-in saw it,
    // or reach it after the next one.
    std::vector<std::string> sent = requests();
    // With two requests seen, one of them must be the stopped one. It is taken out wherever it
    // stands, so that the comparison below fits both outcomes.
    if (sent.size() == 2) {
        const auto stopped = std::find(sent.begin(), sent.end(), pathOf(1));
        ASSERT_NE(stopped, sent.end());
        sent.erase(stopped);
    }
    EXPECT_EQ(sent, std::vector<std::string>{pathOf(3)});
    EXPECT_EQ(blockFiles(), std::vector<std::string>{pathOf(3)});
    EXPECT_EQ(blockResults(), (std::vector<Result>{{VMNET_STATUS_STOPPED, VMNET_TASK_MESH_3D},
                                                   {VMNET_STATUS_SUCCESS, VMNET_TASK_MESH_3D}}));
    // The dropped files are asked for by a later load of their view.
    load(view(1), {1, 2, 3});
    ASSERT_TRUE(runUntil([&] { return blockFiles().size() == 3; }));
    settle();
    // Sub-mesh 3 is on disk already, so the new request names just the other two.
    EXPECT_EQ(requests().back(), pathsOf({1, 2}));
}

TEST_F(OnlineBlockDownloadTest, AFailedRequestIsAskedAgainForWhatIsMissing)
{
    struct Case {
        const char *name;
        std::size_t recordsBeforeDrop;  // SIZE_MAX: an error answer
        std::vector<uint32_t> retried;
    };
    int32_t n = 0;
    for (const Case &c : std::vector<Case>{{"connection dropped after one record", 1, {2, 3}},
                                           {"connection dropped after every record", 3, {}},
                                           {"error answer", SIZE_MAX, {1, 2, 3}}}) {
        SCOPED_TRACE(c.name);
        clearNetResults();
        // The files of the previous case would otherwise count as present and shrink the next
        // request.
        fs::remove_all(root_ + dir_);
        // Shared, because the route keeps its handler beyond this pass of the loop, and atomic,
        // because it is counted up while requests are being served. The first call fails as the
        // case says; later ones are answered normally.
        auto calls = std::make_shared<std::atomic<int>>(0);
        server_->route("POST", kMapService, [calls, c](const HttpTestRequest &r) {
            if (calls->fetch_add(1) != 0) {
                return HttpTestResponse::text(200, replyFor(r));
            }
            if (c.recordsBeforeDrop == SIZE_MAX) {
                return HttpTestResponse::text(500, "busy");
            }
            // The extra text keeps the body unfinished even when the connection drops after the
            // last whole record. Without it the second case would cut exactly at the end and look
            // like a complete reply.
            HttpTestResponse a = HttpTestResponse::text(200, replyFor(r) + "Begin:");
            std::vector<mapdb::OnlineRecord> sent;
            const std::vector<std::string> asked = splitPaths(navi::test::pathsOf(r));
            for (std::size_t i = 0; i < c.recordsBeforeDrop; ++i) {
                sent.push_back({asked[i], imageFor(asked[i]), false, false, false});
            }
            // Records are encoded one after another, so the size of a reply with only the first
            // few is the point in the full reply where they end.
            a.dropAfterBytes = mapdb::onlineReply(sent).size();
            return a;
        });
        const std::size_t before = requests().size();
        // A different view for each case keeps it from being taken for a continuation of the one
        // before.
        load(view(++n), {1, 2, 3});
        ASSERT_TRUE(runUntilRequests(before + 2));
        ASSERT_TRUE(runUntil([&] { return blockFiles().size() == 3; }));
        settle();
        const std::vector<std::string> all = requests();
        ASSERT_EQ(all.size(), before + 2) << "one retry";
        EXPECT_EQ(all[before], pathsOf({1, 2, 3}));
        // In the second case all three files arrived before the drop, yet the request still
        // failed, so the retry goes out with an empty body.
        EXPECT_EQ(all[before + 1], pathsOf(c.retried)) << "even an empty list is asked for";
        const std::vector<Result> results = blockResults();
        EXPECT_EQ(std::count(results.begin(), results.end(), Result(VMNET_STATUS_FAILED, VMNET_TASK_MESH_3D)), 1);
    }
}

TEST_F(OnlineBlockDownloadTest, AReplyTooBigForTheReceiveBufferFailsAndIsAskedAgain)
{
    auto calls = std::make_shared<std::atomic<int>>(0);
    server_->route("POST", kMapService, [calls](const HttpTestRequest &r) {
        if (calls->fetch_add(1) != 0) {
            return HttpTestResponse::text(200, replyFor(r));
        }
        // One record of more than the buffer holds (stored, so it stays big).
        Bytes big(NETBLOCK_PARSE_BUFF_SIZE + 1000);
        for (std::size_t i = 0; i < big.size(); ++i) {
            // The second term shifts the pattern after 251 bytes, so the data is not one block of
            // 256 values repeated.
            big[i] = static_cast<uint8_t>(i * 7 + i / 251);
        }
        const std::string path = splitPaths(navi::test::pathsOf(r))[0];
        HttpTestResponse a = HttpTestResponse::text(200, replyText({{path, big, false, false, true}}));
        return a;
    });
    load(view(), {1});
    ASSERT_TRUE(runUntilRequests(2));
    ASSERT_TRUE(runUntil([&] { return exists(pathOf(1)); }));
    settle();
    // Nothing of the oversized record was kept, so the retry names the same file again.
    EXPECT_EQ(requests(), (std::vector<std::string>{pathOf(1), pathOf(1)}));
    EXPECT_EQ(onDisk(pathOf(1)), imageFor(pathOf(1)));
    const std::vector<Result> results = blockResults();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front(), Result(VMNET_STATUS_FAILED, VMNET_TASK_MESH_3D));
}

TEST_F(OnlineBlockDownloadTest, HostileRepliesWriteNothingTheRequestDidNotAskFor)
{
    // Lies one level above the cache root. The first two records of the reply aim at this file,
    // one by climbing out of the root and one by its absolute path.
    const std::string outside = top_ + "/outside.dat";
    server_->route("POST", kMapService, [this, outside](const HttpTestRequest &r) {
        const Bytes bytes = imageFor("x");
        // The third and fifth paths stay inside the cache folder but reach a file by a detour
        // through "..", so they differ from the spelling that was asked for. The requested path
        // comes last, which shows that the refused records before it do not end the processing of
        // the reply.
        return HttpTestResponse::text(
            200, replyText({{"../outside.dat", bytes, false, false, false},
                        {outside, bytes, false, false, false},
                        {dir_ + "../" + dir_.substr(dir_.rfind('/', dir_.size() - 2) + 1) + "3dmap_0.dat", bytes, false,
                         false, false},
                        {pathOf(2), bytes, false, false, false},  // not asked for
                        {dir_ + "3dmap_0.dat/../3dmap_1.dat", bytes, false, false, false},
                        {splitPaths(navi::test::pathsOf(r))[0], bytes, false, false, false}}));
    });
    load(view(), {1});
    ASSERT_TRUE(runUntil([&] { return exists(pathOf(1)); }));
    settle();
    EXPECT_EQ(blockFiles(), std::vector<std::string>{pathOf(1)});
    EXPECT_FALSE(fs::exists(outside));
    std::vector<std::string> everything;
    // Looks for stray files anywhere under the test's folder, leaving out the cache root and the
    // places whose paths contain /net/ or /host.
    for (const auto &e : fs::recursive_directory_iterator(top_)) {
        if (e.is_regular_file() && e.path().string().find("/online/") == std::string::npos &&
            e.path().string().find("/net/") == std::string::npos && e.path().string().find("/host") == std::string::npos) {
            everything.push_back(e.path().string());
        }
    }
    // The message is evaluated only when the check fails, and then there is at least one entry for
    // front() to return.
    EXPECT_TRUE(everything.empty()) << everything.front();
}

}  // namespace
}  // namespace navi::test
