// Online map data end to end: a database written by tools/mapdb whose 2D map
// files are then removed, the data-base layer started with online map data on,
// and the loopback stand-in of the map-data service answering from the online
// description tree and the mesh cache files that tools/mapdb makes of the
// same database. The map side is played by the test: it asks the 2D loader
// for a mesh on each drawing pass, redraws when engine message 1038 arrives
// and fetches the updated meshes then, as the map view does.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/netmap_loader.h"
#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/business/gpub.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_config.h"
#include "platform/runloop/runloop.h"
#include "tests/data/map2d_fixture.h"
#include "tests/data/online_service.h"
#include "tests/support/http_test_server.h"
#include "tests/support/net_test_host.h"
#include "tools/mapdb/mapdb_map2d.h"
#include "tools/mapdb/mapdb_online.h"
#include "tools/mapdb/mapdb_online_mesh.h"
#include "tools/mapdb/mapdb_online_tree.h"
#include "tools/mapdb/mapdb_scene.h"

namespace navi::test {
namespace {

namespace fs = std::filesystem;
using platform::RunLoop;
using Bytes = std::vector<uint8_t>;

// Generous real-time limit, only so that a broken build fails instead of hanging.
constexpr int64_t kWaitMs = 20000;
constexpr uint32_t kSections = 0xDF;  // every section but the road properties

// The meshes of the database: level 4 around (kX, kY) and one mesh at each
// of levels 1 to 3 there.
constexpr int32_t kX = 116400000;
constexpr int32_t kY = 39900000;

const std::vector<std::string> kDescriptionRequests = {
    "chn/overall/bmd/adcode.dat,chn/overall/bmd/mapconfig.dat",
    "chn/overall/chn/dicchn.dat,chn/overall/eng/diceng.dat",
    "overall/global.dat,overall/dbconfig.dat,overall/dbinfo.dat",
};

// What happened, in order: engine messages reaching the host and requests
// reaching the service.
std::mutex g_mutex;
std::vector<std::string> g_events;
std::vector<std::pair<int32_t, int32_t>> g_mapMessages;  // (wParam, lParam) of message 1038

void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back("message " + std::to_string(id));
    if (id == GMSG_NETMAP_UPDATED) {
        g_mapMessages.emplace_back(wParam, lParam);
    }
}

std::size_t mapMessageCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_mapMessages.size();
}

// ---- A mesh record as text, object by object ------------------------------------

std::string pointsText(const void *points, uint32_t count, uint8_t format)
{
    std::ostringstream os;
    os << " fmt " << static_cast<int>(format) << " n " << count;
    if ((format & 0x7F) == M2DL_FORMAT_MAP && points != nullptr) {
        const auto *p = static_cast<const tagGPOINT *>(points);
        for (uint32_t i = 0; i < count; ++i) {
            os << " (" << p[i].x << "," << p[i].y << "," << p[i].z << ")";
        }
    }
    return os.str();
}

std::string nibblesText(const uint8_t *nibbles, uint32_t count)
{
    std::string out = " nib";
    for (uint32_t i = 0; nibbles != nullptr && i < count; ++i) {
        const uint8_t b = nibbles[i / 2];
        out += " " + std::to_string(i % 2 == 0 ? b >> 4 : b & 0x0F);
    }
    return out;
}

std::string lineText(const char *what, const tagGMESHLINE &l)
{
    std::ostringstream os;
    os << what << " kind " << static_cast<int>(l.ucKind) << " class " << static_cast<int>(l.ucClass) << " flags "
       << static_cast<int>(l.ucFlags) << " value " << l.usValue << " rect " << l.stRect.left << ","
       << l.stRect.top << "," << l.stRect.right << "," << l.stRect.bottom << " name " << text8(l.pszName)
       << pointsText(l.pPoints, l.usCount, l.ucFormat) << nibblesText(l.pucNibbles, l.usCount);
    if (l.pstLabel != nullptr) {
        os << " label " << l.pstLabel->usCount << " " << l.pstLabel->lRoad1 << " " << l.pstLabel->lRoad2;
    }
    return os.str();
}

// Every object of a loaded mesh with what the map draws of it.
std::vector<std::string> describe(const tagGMESHDATA &m)
{
    std::vector<std::string> out;
    std::ostringstream head;
    head << "mesh roads " << m.unRoadCount << " lines " << m.unLineCount << " areas " << m.unAreaCount
         << " points " << m.unPointCount << " rect " << m.stRect.left << "," << m.stRect.top << ","
         << m.stRect.right << "," << m.stRect.bottom;
    out.push_back(head.str());
    for (uint32_t i = 0; m.pstRoads != nullptr && i < m.unRoadCount; ++i) {
        out.push_back(lineText("road", m.pstRoads[i]));
    }
    for (uint32_t i = 0; m.pstLines != nullptr && i < m.unLineCount; ++i) {
        out.push_back(lineText("line", m.pstLines[i]));
    }
    for (uint32_t i = 0; m.pstAreas != nullptr && i < m.unAreaCount; ++i) {
        const tagGMESHAREA &a = m.pstAreas[i];
        std::ostringstream os;
        os << "area kind " << static_cast<int>(a.ucKind) << " value " << static_cast<int>(a.ucValue) << " flag "
           << static_cast<int>(a.ucFlag) << pointsText(a.pPoints, a.unCount, a.ucFormat);
        if (a.pstTriangles != nullptr && a.pstTriangles[0].pIndexes != nullptr) {
            const tagGMESHTRIANGLES &t = a.pstTriangles[0];
            os << " triangles " << t.usCount << ":";
            for (uint32_t k = 0; k < 3u * t.usCount; ++k) {
                os << " "
                   << (t.usWidth == 1 ? static_cast<const uint16_t *>(t.pIndexes)[k]
                                      : static_cast<const uint8_t *>(t.pIndexes)[k]);
            }
        }
        out.push_back(os.str());
    }
    for (uint32_t i = 0; m.pstPoints != nullptr && i < m.unPointCount; ++i) {
        const tagGMESHPOINT &p = m.pstPoints[i];
        std::ostringstream os;
        os << "point (" << p.x << "," << p.y << "," << p.z << ") type " << p.unType << " " << p.usTypeValue << " "
           << p.usSecond << " mask " << p.usMask << " name " << text8(p.pszName);
        out.push_back(os.str());
    }
    return out;
}

// ---- The database -------------------------------------------------------------

// One region, one city, 2D maps at levels 1 to 4: roads with names, nibbles
// and a label, lines, an area with triangles and named points.
void buildScene(mapdb::Scene &scene, mapdb::Map2dScene &map)
{
    scene = map2dRegionScene();
    map.options.languages = {0, 1};

    mapdb::Map2dPack p0;
    mapdb::Map2dLine r0 = road({{kX, kY}, {kX + 400, kY + 300}, {kX + 1000, kY + 300}}, "Chang'an Jie");
    r0.roadClass = 2;
    r0.flags = 1;
    r0.kind = 3;
    r0.nibbles = {0, 5, 0};
    r0.label = 0;
    mapdb::Map2dLine r1 = road({{kX - 2000, kY - 2000}, {kX - 1000, kY - 1500}}, "中关村");
    r1.value = 40;
    p0.roads = {r0, r1};
    mapdb::Map2dLine river = road({{kX, kY - 3000}, {kX + 5000, kY - 3300}, {kX + 9000, kY - 2000}}, "River");
    river.kind = 52;
    p0.lines = {river};
    p0.areas = {parkAt(kX, kY)};
    p0.points = {gateAt(kX, kY, "Gate")};
    mapdb::Map2dLabel label;
    label.road1 = 0;
    label.anchors = {{3, 1, false, 0}, {2, 0, true, 20}};
    p0.labels = {label};
    mapdb::Map2dPack p1;
    p1.roads = {road({{kX + 500, kY + 500}, {kX + 600, kY + 500}, {kX + 650, kY + 560}}, "East Road")};
    mapdb::Map2dCity city;
    city.meshes.push_back({4, {kX, kY}, {p0, p1}});
    for (int level = 1; level <= 3; ++level) {
        mapdb::Map2dPack p;
        p.roads = {road({{kX, kY}, {kX + 100000, kY - 50000}}, "Level " + std::to_string(level))};
        city.meshes.push_back({level, {kX, kY}, {p}});
    }
    map.cities[110100] = city;
}

// The scale at which the 2D loader lists the meshes of a level.
int32_t scaleOf(int level) { return level == 4 ? 100 : level == 3 ? 1000 : level == 2 ? 10000 : 100000; }

// A view rectangle of about 0.005 degree around (x, y).
std::array<int32_t, 4> viewAt(int32_t x, int32_t y) { return {x - 2500, y + 2500, x + 2500, y - 2500}; }

// ---- The fixture ---------------------------------------------------------------

class OnlineEndToEndTest : public NetHostTest {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_events.clear();
            g_mapMessages.clear();
        }
        ASSERT_NO_FATAL_FAILURE(openHost("online-e2e"));
        mapRoot_ = top_ + "/map/";
        onlineRoot_ = top_ + "/online/";
        fs::create_directories(mapRoot_);
        fs::create_directories(onlineRoot_);

        writeDatabase();
        if (HasFatalFailure()) {
            return;
        }
        startService();
        if (HasFatalFailure()) {
            return;
        }
        // The data-base layer with online map data on, over the database
        // without its 2D map files.
        tagGINITPATHS paths{};
        GstrcpyGAn(paths.szPath[GINITPATH_MAP], GMAX_PATH, mapRoot_.c_str());
        GstrcpyGAn(paths.szPath[GINITPATH_NET], GMAX_PATH, onlineRoot_.c_str());
        paths.alLoaderParam[3] = 1;
        ASSERT_EQ(dbl_Init(kFlags, &paths), 0);
        started_ = true;
        handle_ = m2dl_CreateAssociationID();
        ASSERT_NE(handle_, nullptr);
    }

    void TearDown() override
    {
        if (held_.unSource != 0) {
            m2dl_Free(&held_);
        }
        if (handle_ != nullptr) {
            m2dl_ReleaseAssociationID(handle_);
        }
        if (started_) {
            dbl_Uninit(kFlags);
        }
        GPI_SetMessageCB(nullptr);
        NetHostTest::TearDown();
    }

    // Writes the database, decodes its meshes of levels 3 and 4 as installed,
    // makes the online files of it and removes its 2D map files.
    void writeDatabase()
    {
        mapdb::Scene scene;
        auto map = std::make_shared<mapdb::Map2dScene>();
        buildScene(scene, *map);
        mapdb::WriteOptions options;
        options.cityWriters.push_back(mapdb::map2dWriter(map));
        std::string error;
        ASSERT_TRUE(mapdb::writeScene(scene, mapRoot_, options, &error)) << error;

        const std::u16string root(mapRoot_.begin(), mapRoot_.end());
        ASSERT_EQ(dblpub_Init(reinterpret_cast<const GCHAR *>(root.c_str())), 0);
        tagDBLOADINFO load{};
        load.alParam[3] = 1;
        ASSERT_EQ(m2dl_Init(&load), 0);
        void *handle = m2dl_CreateAssociationID();
        ASSERT_NE(handle, nullptr);
        for (int level : {3, 4}) {
            keys_[level] = keyAt(level, kX, kY);
            tagGMESHREQUEST request{};
            request.pHandle = handle;
            request.unSections = kSections;
            request.unNoOnline = 1;
            request.stKey = keys_[level];
            tagGMESHDATA mesh{};
            ASSERT_EQ(m2dl_GetMeshData(&request, &mesh), 0);
            installed_[level] = describe(mesh);
            m2dl_Free(&mesh);
        }
        m2dl_ReleaseAssociationID(handle);
        m2dl_Uninit();
        dblpub_Uninit();

        // The service's files: the description tree, the dictionary and the
        // mesh cache files of the region's 2D map of levels 2 to 4.
        for (const mapdb::OnlineTreeFile &f : mapdb::onlineTreeFiles(scene)) {
            served_[f.path] = f.bytes;
        }
        mapdb::OnlineMeshSource source;
        source.mapFile = mapRoot_ + "chn/map/map2d.dat";
        source.companionFile = mapRoot_ + "chn/map/map2dtri.dat";
        source.nameFile = mapRoot_ + "chn/map/name0.dat";
        source.namesFileName = mapdb::kOnlineNameFiles[0];
        // Level 4 spread over the sixteen sub-meshes with an extended names
        // file; levels 2 and 3 in sub-mesh 0 (they have no extended names).
        mapdb::OnlineMeshOptions meshOptions;
        meshOptions.layout = mapdb::OnlineMeshLayout::kSpread;
        meshOptions.extendedNames = true;
        mapdb::OnlineNames names;
        std::vector<mapdb::OnlineFile> meshFiles;
        ASSERT_TRUE(mapdb::onlineMeshFiles(source, meshOptions, names, meshFiles, &error, 4)) << error;
        for (int level : {2, 3}) {
            ASSERT_TRUE(mapdb::onlineMeshFiles(source, {}, names, meshFiles, &error, level)) << error;
        }
        for (const mapdb::OnlineFile &f : meshFiles) {
            served_[f.path] = f.bytes;
        }
        served_[mapdb::kOnlineChnDictionaryPath] = names.dictionaryFile();
        // Installed data removed: the region's 2D map and name files.
        ASSERT_TRUE(fs::remove_all(mapRoot_ + "chn/map") > 0);
    }

    // The key of the mesh of a level at (x, y) as the map lists it.
    tagGVAEOBJECTID keyAt(int level, int32_t x, int32_t y)
    {
        const tagGRECT rect{x, y, x, y};
        tagGVAEOBJECTID keys[9];
        const int32_t n = m2dl_GetMeshIDListByRect(scaleOf(level), &rect, 9, keys);
        for (int32_t i = 0; i < n; ++i) {
            if (GLOBAL_GetWorldMeshIDByCoord(x, y, level) == keys[i].unMeshID) {
                return keys[i];
            }
        }
        ADD_FAILURE() << "no mesh key at level " << level;
        return {};
    }

    // The stand-in answers every path it has with its file and every other
    // one as "no data"; hook_ may script an answer of its own first.
    void startService()
    {
        server_->route("POST", kMapService, [this](const HttpTestRequest &r) {
            const std::string paths = pathsOf(r);
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                g_events.push_back("request " + paths);
            }
            if (hook_) {
                if (std::unique_ptr<HttpTestResponse> scripted = hook_(paths)) {
                    return *scripted;
                }
            }
            return HttpTestResponse::text(200, replyTo(r, [this](const std::string &path) {
                const auto found = served_.find(path);
                // Every file goes out compressed, also those that pack far
                // tighter than ten to one (the description files do).
                return found == served_.end() ? noDataRecord(path)
                                              : mapdb::OnlineRecord{path, found->second, false, false, false};
            }));
        });
        VMNET_SetResultNotifyCallBack(GPUB_NetNotifyCB);
        GPI_SetMessageCB(onMessage);
        ASSERT_NO_FATAL_FAILURE(startMapService("5"));
    }

    static bool runUntil(const std::function<bool()> &done) { return NetHostTest::runUntil(done, kWaitMs); }
    static void settle() { NetHostTest::settle(kWaitMs); }
    std::vector<std::string> mapRequests() const { return navi::test::mapRequests(*server_); }

    // One drawing pass over the mesh of a level at view: what the 2D loader
    // answers is held until the next pass, which hands it back first.
    int32_t draw(int level, const std::array<int32_t, 4> &view) { return draw(keys_[level], view); }
    int32_t draw(const tagGVAEOBJECTID &key, const std::array<int32_t, 4> &view)
    {
        if (held_.unSource != 0) {
            m2dl_Free(&held_);
        }
        tagGMESHREQUEST request{};
        request.pHandle = handle_;
        request.unSections = kSections;
        request.stKey = key;
        std::copy(view.begin(), view.end(), request.alRect);
        return m2dl_GetMeshData(&request, &held_);
    }

    // What the map view does on message 1038: fetches the updated meshes.
    std::vector<tagGVAEOBJECTID> updatedMeshes()
    {
        void *list = nullptr;
        int32_t count = 0;
        if (VMNET_NetMapLoad_GetData(&list, &count, 1) != 1) {
            return {};
        }
        const auto *keys = static_cast<const tagGVAEOBJECTID *>(list);
        return std::vector<tagGVAEOBJECTID>(keys, keys + count);
    }

    // The first passes: the description data is asked for and arrives.
    void fetchDescriptions()
    {
        EXPECT_EQ(draw(4, view_), GD_ERR_FAILED) << "nothing to draw yet";
        EXPECT_EQ(held_.unSource, 0u);
        ASSERT_TRUE(runUntil([&] { return mapRequests().size() >= kDescriptionRequests.size(); }));
        settle();
        EXPECT_EQ(mapRequests(), kDescriptionRequests);
    }

    // Draws on every message 1038 until the mesh arrives whole, names
    // included, as the installed data has it; a failure shows what the last
    // pass drew.
    ::testing::AssertionResult drawUntilComplete(int level)
    {
        // A mesh is stored before it is announced: a pass after a message
        // sees what the message announced. The first pass runs at once.
        std::size_t seen = SIZE_MAX;
        const bool arrived = runUntil([&] {
            if (mapMessageCount() == seen) {
                return false;
            }
            seen = mapMessageCount();
            for (const tagGVAEOBJECTID &key : updatedMeshes()) {
                updated_.push_back(key);
            }
            return draw(level, view_) == 0 && held_.unSource == 2 && describe(held_) == installed_[level];
        });
        if (arrived) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "state " << held_.unSource << ", drawn:";
        for (const std::string &line : describe(held_)) {
            failure << "\n  " << line;
        }
        failure << "\ninstalled:";
        for (const std::string &line : installed_[level]) {
            failure << "\n  " << line;
        }
        return failure;
    }

    void zoomOutTo(const std::array<int32_t, 4> &view);

    static constexpr uint32_t kFlags = DBL_BIT_MAP | DBL_BIT_ONLINE;
    std::string mapRoot_;
    std::string onlineRoot_;
    std::map<int, tagGVAEOBJECTID> keys_;
    std::map<int, std::vector<std::string>> installed_;
    std::map<std::string, Bytes> served_;
    // Scripts the answer to a request (its path list) when it returns one.
    std::function<std::unique_ptr<HttpTestResponse>(const std::string &)> hook_;
    bool started_ = false;
    void *handle_ = nullptr;
    tagGMESHDATA held_{};
    std::array<int32_t, 4> view_ = viewAt(kX, kY);
    std::vector<tagGVAEOBJECTID> updated_;
};

// A request for files of the region's mesh tree.
bool isMeshRequest(const std::string &paths) { return paths.rfind("chn/bmd/map", 0) == 0; }

TEST_F(OnlineEndToEndTest, MeshMissingFromTheDatabaseIsDownloadedAndDecodesLikeTheInstalledOne)
{
    fetchDescriptions();
    ASSERT_FALSE(HasFatalFailure());

    // The next pass plans the view: the mesh is on its way.
    EXPECT_EQ(draw(4, view_), 0);
    EXPECT_EQ(held_.unSource, 3u);
    EXPECT_EQ(held_.stKey.unMeshID, keys_[4].unMeshID);
    EXPECT_EQ(held_.pBlock, nullptr);
    ASSERT_TRUE(drawUntilComplete(4));

    // The map view was told which mesh changed.
    EXPECT_TRUE(std::any_of(updated_.begin(), updated_.end(), [&](const tagGVAEOBJECTID &k) {
        return k.u8LayerID == 4 && k.unMeshID == keys_[4].unMeshID;
    }));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_TRUE(std::find(g_mapMessages.begin(), g_mapMessages.end(),
                              std::pair<int32_t, int32_t>(VMNET_TASK_MESH_UPDATED, VMNET_STATUS_SUCCESS)) !=
                    g_mapMessages.end());
    }

    // Every mesh request held at most eight files, and no temporary file is
    // left behind.
    settle();
    const std::vector<std::string> sent = mapRequests();
    std::size_t meshRequests = 0;
    for (const std::string &paths : sent) {
        if (isMeshRequest(paths)) {
            ++meshRequests;
            EXPECT_LE(splitPaths(paths).size(), static_cast<std::size_t>(NETMAP_BATCH_SIZE)) << paths;
        }
    }
    EXPECT_GE(meshRequests, 3u) << "16 sub-meshes and 2 names files";
    for (const auto &e : fs::recursive_directory_iterator(onlineRoot_)) {
        EXPECT_EQ(e.path().filename().string().find("copy.dat"), std::string::npos) << e.path();
    }
    // The names files come last.
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().find("mapchn"), std::string::npos) << sent.back();

    // Drawing the same view again asks for nothing and hands out the same data.
    const std::size_t before = mapRequests().size();
    EXPECT_EQ(draw(4, view_), 0);
    EXPECT_EQ(held_.unSource, 2u);
    EXPECT_EQ(describe(held_), installed_[4]);
    settle();
    EXPECT_EQ(mapRequests().size(), before);
}

TEST_F(OnlineEndToEndTest, FailedRequestIsAskedAgainFirstAndAStopSendsNothingUntilTheNextPass)
{
    // The first mesh request fails; the second one is stopped by the test
    // while the stand-in holds its answer back.
    auto held = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto release = std::make_shared<bool>(false);
    auto meshRequests = std::make_shared<std::atomic<int>>(0);
    hook_ = [held, release, meshRequests](const std::string &paths) -> std::unique_ptr<HttpTestResponse> {
        if (!isMeshRequest(paths)) {
            return nullptr;
        }
        const int n = (*meshRequests)++;
        if (n == 0) {
            return std::make_unique<HttpTestResponse>(HttpTestResponse::text(500, "busy"));
        }
        if (n == 2) {
            std::unique_lock<std::mutex> lock(held->first);
            held->second.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return *release; });
        }
        return nullptr;
    };
    fetchDescriptions();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(draw(4, view_), 0);
    ASSERT_TRUE(runUntil([&] { return mapRequests().size() >= kDescriptionRequests.size() + 3; }));

    std::vector<std::string> sent = mapRequests();
    const std::string failed = sent[3];
    EXPECT_EQ(sent[4], failed) << "the failed batch goes again, ahead of the waiting ones";
    const std::string stopped = sent[5];
    EXPECT_NE(stopped, failed);
    GPI_NetStopRequest(VMNET_TASK_MESH_DATA, 0);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(gpi::netTransferCount(), 0u) << "nothing is sent after a stop";
    {
        std::lock_guard<std::mutex> lock(held->first);
        *release = true;
        held->second.notify_all();
    }
    // The next pass sends the stopped batch again before the waiting ones.
    EXPECT_EQ(draw(4, view_), 0);
    ASSERT_TRUE(runUntil([&] { return mapRequests().size() >= kDescriptionRequests.size() + 4; }));
    sent = mapRequests();
    EXPECT_EQ(sent[6], stopped);
    ASSERT_TRUE(drawUntilComplete(4));
}

TEST_F(OnlineEndToEndTest, RemovalDeletesTheCacheFoldersAndTheNextPassDownloadsAgain)
{
    fetchDescriptions();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(draw(4, view_), 0);
    ASSERT_TRUE(drawUntilComplete(4));
    settle();
    std::ofstream(onlineRoot_ + "other.txt") << "not map data";

    // The map view frees its meshes first.
    m2dl_Free(&held_);
    EXPECT_EQ(VMNET_NetMapLoad_RemoveMapData(), 1);
    EXPECT_FALSE(fs::exists(onlineRoot_ + "chn"));
    EXPECT_FALSE(fs::exists(onlineRoot_ + "overall"));
    EXPECT_TRUE(fs::exists(onlineRoot_ + "other.txt"));

    // The description data stays open; the view is planned again and its
    // files are fetched again.
    const std::size_t before = mapRequests().size();
    EXPECT_EQ(draw(4, view_), 0);
    EXPECT_EQ(held_.unSource, 3u);
    ASSERT_TRUE(drawUntilComplete(4));
    const std::vector<std::string> sent = mapRequests();
    ASSERT_GT(sent.size(), before);
    EXPECT_TRUE(isMeshRequest(sent[before])) << sent[before];
}

// After the level-4 mesh arrived, the map zooms out to the level-3 mesh over
// view: the level-4 meshes of the old view are listed at once and told to the
// host before the first download of the new level, which then arrives.
void OnlineEndToEndTest::zoomOutTo(const std::array<int32_t, 4> &view)
{
    fetchDescriptions();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(draw(4, view_), 0);
    ASSERT_TRUE(drawUntilComplete(4));
    settle();
    const std::array<int32_t, 4> old = view_;
    updatedMeshes();  // what was announced so far
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_events.clear();
    }

    m2dl_Free(&held_);
    view_ = view;
    EXPECT_EQ(draw(3, view_), 0);
    EXPECT_EQ(held_.unSource, 3u);
    const std::vector<tagGVAEOBJECTID> announced = updatedMeshes();
    ASSERT_FALSE(announced.empty());
    std::vector<uint32_t> meshes;
    for (const tagGVAEOBJECTID &k : announced) {
        EXPECT_EQ(k.u8LayerID, 4);
        meshes.push_back(k.unMeshID);
    }
    // The meshes of level 4 over the old view (widened by 0.01 degree).
    std::vector<uint32_t> expected;
    for (int32_t x : {old[0] - 10000, old[2] + 10000}) {
        for (int32_t y : {old[1] + 10000, old[3] - 10000}) {
            expected.push_back(static_cast<uint32_t>(GLOBAL_GetWorldMeshIDByCoord(x, y, 4)));
        }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    // (the last assembly of level 4 may list its mesh once more)
    std::sort(meshes.begin(), meshes.end());
    meshes.erase(std::unique(meshes.begin(), meshes.end()), meshes.end());
    EXPECT_EQ(meshes, expected);

    ASSERT_TRUE(runUntil([&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return std::any_of(g_events.begin(), g_events.end(),
                           [](const std::string &e) { return e.rfind("request ", 0) == 0; });
    }));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ASSERT_FALSE(g_events.empty());
        EXPECT_EQ(g_events.front(), "message " + std::to_string(GMSG_NETMAP_UPDATED));
        const auto firstRequest = std::find_if(g_events.begin(), g_events.end(),
                                               [](const std::string &e) { return e.rfind("request ", 0) == 0; });
        EXPECT_NE(firstRequest->find("/bmd/map3/"), std::string::npos) << *firstRequest;
    }
    ASSERT_TRUE(drawUntilComplete(3));
}

TEST_F(OnlineEndToEndTest, LayerChangeAnnouncesThePreviousLevelBeforeAnyDownload)
{
    zoomOutTo({kX - 20000, kY + 20000, kX + 20000, kY - 20000});
}

TEST_F(OnlineEndToEndTest, LayerChangeOverTheSameViewPlansTheNewLevel)
{
    zoomOutTo(viewAt(kX, kY));
}

TEST_F(OnlineEndToEndTest, MeshOutsideTheOnlineDataStaysPendingAndTheNextViewStillLoads)
{
    fetchDescriptions();
    ASSERT_FALSE(HasFatalFailure());
    // A view far west of the region: its meshes have no file object, so
    // nothing is planned and the mesh stays on its way.
    constexpr int32_t kFarX = 100000000;
    tagGVAEOBJECTID far{};
    far.u8LayerID = 4;
    far.unMeshID = GLOBAL_GetWorldMeshIDByCoord(kFarX, kY, 4);
    view_ = viewAt(kFarX, kY);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(draw(far, view_), 0);
        EXPECT_EQ(held_.unSource, 3u);
        EXPECT_EQ(held_.stKey.unMeshID, far.unMeshID);
        EXPECT_EQ(held_.pBlock, nullptr);
    }
    view_ = viewAt(kX, kY);
    EXPECT_EQ(draw(4, view_), 0);
    ASSERT_TRUE(drawUntilComplete(4));
    for (const std::string &paths : mapRequests()) {
        for (const std::string &path : splitPaths(paths)) {
            EXPECT_EQ(path.find(std::to_string(far.unMeshID)), std::string::npos) << path;
        }
    }
}

TEST_F(OnlineEndToEndTest, CachedMeshIsAssembledWithoutRequestAndAHeldRecordStaysValid)
{
    // An earlier run left the description data and the mesh's files on disk.
    std::string meshDir;
    for (const auto &[path, bytes] : served_) {
        fs::create_directories(fs::path(onlineRoot_ + path).parent_path());
        std::ofstream(onlineRoot_ + path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
        if (path.find("/map4/") != std::string::npos && path.find("/0_map.dat") != std::string::npos) {
            meshDir = path.substr(0, path.size() - std::strlen("0_map.dat"));
        }
    }
    ASSERT_FALSE(meshDir.empty());
    EXPECT_EQ(draw(4, view_), 0);
    EXPECT_EQ(held_.unSource, 3u);
    ASSERT_TRUE(drawUntilComplete(4));
    settle();
    // Only files missing from disk are asked for.
    for (const std::string &paths : mapRequests()) {
        for (const std::string &path : splitPaths(paths)) {
            EXPECT_EQ(served_.count(path), 0u) << "asked again: " << path;
        }
    }

    // The map keeps drawing this record while the mesh is assembled twice more.
    tagGMESHDATA kept = held_;
    held_ = tagGMESHDATA{};
    int32_t meshKey = 0;
    int32_t index = -1;
    ASSERT_EQ(NetMap_GetMeshIdBysubPath((meshDir + "0_map.dat").c_str(), &meshKey, &index), 0);
    const Bytes &subMesh = served_.at(meshDir + "0_map.dat");
    for (int round = 0; round < 2; ++round) {
        const std::size_t seen = mapMessageCount();
        NetMap_ControlMeshDataList(GPI_NET_PIECE, meshKey, 0, static_cast<int32_t>(subMesh.size()), subMesh.data());
        ASSERT_TRUE(runUntil([&] { return mapMessageCount() > seen; }));
    }
    EXPECT_EQ(describe(kept), installed_[4]) << "a record handed out is never overwritten";

    // Handed back, the next pass gets the newest assembly.
    m2dl_Free(&kept);
    EXPECT_EQ(draw(4, view_), 0);
    EXPECT_EQ(held_.unSource, 2u);
    EXPECT_EQ(describe(held_), installed_[4]);
}

}  // namespace
}  // namespace navi::test
