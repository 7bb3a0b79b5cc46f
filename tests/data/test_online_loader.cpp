// The online map-data loader against the loopback stand-in of the map-data
// service ("/VMNavi/MapLoad", replies written by tools/mapdb), with the real
// main loop, network core and project configuration: batches of at most eight
// sent one at a time nearest first, files stored in the cache tree, failed
// requests asked again for only what is missing ahead of the waiting tasks,
// a stop that sends nothing further, removal of the cache folders, and
// hostile replies that write nothing outside the cache root.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
#include "Engine/data/netmap_loader.h"
#include "Engine/data/netmap_traffic.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_config.h"
#include "platform/runloop/runloop.h"
#include "tests/data/online_service.h"
#include "tests/support/http_test_server.h"
#include "tests/support/net_test_host.h"
#include "tools/mapdb/mapdb_online.h"

namespace navi::test {
namespace {

namespace fs = std::filesystem;
using platform::RunLoop;
using Bytes = std::vector<uint8_t>;

using Result = NetResult;

// The results of the map-data tasks (the project configuration reports its
// own requests too).
std::vector<Result> results() { return netResults(VMNET_TASK_MESH_DATA, VMNET_TASK_MESH_DATA + 97); }

// The content the stand-in serves for a path: more than a file head.
Bytes contentOf(const std::string &path)
{
    Bytes b(400);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<uint8_t>(path[i % path.size()] ^ (i / 3));
    }
    return b;
}

// The reply of the stand-in: one record per requested path.
std::string replyFor(const HttpTestRequest &request)
{
    return replyTo(request, [](const std::string &path) {
        return mapdb::OnlineRecord{path, contentOf(path), false, false, false};
    });
}

// Holds answers back until the test lets them go (never longer than kNetWaitMs,
// so that a failing test cannot hang the server's threads).
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(kNetWaitMs), [this] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

class OnlineLoaderTest : public NetHostTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openHost("online-loader"));
        root_ = top_ + "/online/";
        fs::create_directories(root_);
        server_->route("POST", kMapService, [](const HttpTestRequest &r) { return HttpTestResponse::text(200, replyFor(r)); });
        ASSERT_NO_FATAL_FAILURE(startMapService("2"));

        tagDBLOADINFO load{};
        std::copy(root_.begin(), root_.end(), load.szPath);
        ASSERT_EQ(net_m2dl_Init(&load), 0);
    }
    void TearDown() override
    {
        net_m2dl_Uninit();
        NetHostTest::TearDown();
    }

    // Map-data requests the stand-in saw, as their path lists.
    std::vector<std::string> mapRequests() const { return navi::test::mapRequests(*server_); }
    bool runUntilMapRequests(std::size_t n)
    {
        return runUntil([&] { return mapRequests().size() >= n; });
    }

    // Plan entries for sub-meshes 0..n-1 of one mesh, centred count-1..0
    // steps of 10 from the middle of kRect: the last one is the nearest.
    static std::vector<tagNETMAPSUBMESHREQ> plan(int32_t n, const std::string &dir = "chn/bmd/map2/34/345678/")
    {
        std::vector<tagNETMAPSUBMESHREQ> entries(static_cast<std::size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const std::string path = dir + std::to_string(i) + "_map.dat";
            std::snprintf(entries[i].szPath, sizeof entries[i].szPath, "%s", path.c_str());
            entries[i].x = 50 + (n - 1 - i) * 10;
            entries[i].y = 50;
        }
        return entries;
    }
    static constexpr int32_t kRect[4] = {0, 100, 100, 0};  // centre (50, 50)

    static std::string joined(const std::vector<int32_t> &subMeshes, const std::string &dir = "chn/bmd/map2/34/345678/")
    {
        std::string out;
        for (int32_t i : subMeshes) {
            out += (out.empty() ? "" : ",") + dir + std::to_string(i) + "_map.dat";
        }
        return out;
    }
    Bytes onDisk(const std::string &relative) const
    {
        std::ifstream in(root_ + relative, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> cacheFiles() const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(root_)) {
            if (e.is_regular_file()) {
                out.push_back(fs::relative(e.path(), root_).string());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string root_;
};

TEST_F(OnlineLoaderTest, BatchesOfEightGoOutOneAtATimeNearestFirst)
{
    std::vector<tagNETMAPSUBMESHREQ> entries = plan(9);
    // Two sub-files at the same distance keep their planned order.
    entries[2].x = entries[3].x;
    ASSERT_EQ(NetMap_QueuePlan(entries.data(), 9, kRect), 0);
    ASSERT_TRUE(runUntilMapRequests(2));
    ASSERT_TRUE(runUntil([&] { return cacheFiles().size() == 9; }));
    settle();

    EXPECT_EQ(mapRequests(), (std::vector<std::string>{joined({8, 7, 6, 5, 4, 2, 3, 1}), joined({0})}));
    for (int32_t i = 0; i < 9; ++i) {
        const std::string path = joined({i});
        EXPECT_EQ(onDisk(path), contentOf(path)) << path;
    }
    EXPECT_TRUE(results().empty()) << "a completed request reports nothing";
}

TEST_F(OnlineLoaderTest, FailedRequestAsksAgainForWhatIsMissingAheadOfTheWaitingTasks)
{
    struct Case {
        const char *name;
        std::function<HttpTestResponse(const HttpTestRequest &)> firstAnswer;
        Result result;
    };
    const std::vector<Case> cases = {
        {"connection dropped after three records",
         [](const HttpTestRequest &r) {
             HttpTestResponse a = HttpTestResponse::text(200, replyFor(r));
             const std::vector<std::string> asked = splitPaths(pathsOf(r));
             std::vector<mapdb::OnlineRecord> three;
             for (std::size_t i = 0; i < 3; ++i) {
                 three.push_back({asked[i], contentOf(asked[i]), false, false, false});
             }
             a.dropAfterBytes = mapdb::onlineReply(three).size();
             return a;
         },
         {VMNET_STATUS_FAILED, VMNET_TASK_MESH_DATA}},
        {"error answer", [](const HttpTestRequest &) { return HttpTestResponse::text(500, "busy"); },
         {VMNET_STATUS_FAILED, VMNET_TASK_MESH_DATA}},
        {"time-out",
         [](const HttpTestRequest &r) {
             HttpTestResponse a = HttpTestResponse::text(200, replyFor(r));
             a.delayBeforeMs = 4000;  // the configured time-out is 2 s
             return a;
         },
         {VMNET_STATUS_TIMEOUT, VMNET_TASK_MESH_DATA}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearNetResults();
        fs::remove_all(root_);
        fs::create_directories(root_);
        auto calls = std::make_shared<std::atomic<int>>(0);
        server_->route("POST", kMapService, [calls, &c](const HttpTestRequest &r) {
            return calls->fetch_add(1) == 0 ? c.firstAnswer(r) : HttpTestResponse::text(200, replyFor(r));
        });
        const std::size_t before = mapRequests().size();
        std::vector<tagNETMAPSUBMESHREQ> entries = plan(10);
        NetMap_QueuePlan(entries.data(), 10, kRect);
        ASSERT_TRUE(runUntilMapRequests(before + 3));
        ASSERT_TRUE(runUntil([&] { return cacheFiles().size() == 10; }));
        settle();

        std::vector<std::string> sent = mapRequests();
        sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0], joined({9, 8, 7, 6, 5, 4, 3, 2}));
        // Ahead of the waiting batch, only the files that did not arrive.
        EXPECT_EQ(sent[1], std::string(c.name).find("three") != std::string::npos ? joined({6, 5, 4, 3, 2})
                                                                                  : joined({9, 8, 7, 6, 5, 4, 3, 2}));
        EXPECT_EQ(sent[2], joined({1, 0}));
        EXPECT_EQ(results(), std::vector<Result>{c.result});
    }
}

TEST_F(OnlineLoaderTest, RemovalStopsTheRequestSendsNothingFurtherAndDeletesTheCache)
{
    server_->route("POST", kMapService, [](const HttpTestRequest &r) {
        HttpTestResponse a = HttpTestResponse::text(200, replyFor(r));
        a.delayBeforeMs = 10000;
        return a;
    });
    fs::create_directories(root_ + "chn/bmd/map2/34/345678");
    fs::create_directories(root_ + "overall");
    std::ofstream(root_ + "overall/global.dat") << "old";
    std::ofstream(root_ + "chn/bmd/map2/34/345678/0_map.dat") << "old";
    std::ofstream(root_ + "keep.txt") << "not ours";
    std::vector<tagNETMAPSUBMESHREQ> entries = plan(16);
    NetMap_QueuePlan(entries.data(), 16, kRect);
    ASSERT_TRUE(runUntilMapRequests(1));

    EXPECT_EQ(VMNET_NetMapLoad_RemoveMapData(), 1);
    EXPECT_EQ(results(), (std::vector<Result>{{VMNET_STATUS_STOPPED, VMNET_TASK_MESH_DATA}}));
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{"keep.txt"});
    // Neither the stopped batch nor the waiting one goes out again.
    NetMap_DownloadTaskList();
    RunLoop::main().runUntil([] { return false; }, 300);
    EXPECT_EQ(mapRequests().size(), 1u);
}

TEST_F(OnlineLoaderTest, OwnStopOfANewPlanSendsTheStoppedBatchAgainWithoutAnotherDrawingPass)
{
    // A new view's plan stops the request in flight; with nobody drawing
    // afterwards, the stopped batch must still go out again. Answers wait
    // until it has: the first request is still in flight at the stop,
    // whichever of the server's threads gets to its answer first.
    auto gate = std::make_shared<Gate>();
    server_->route("POST", kMapService, [gate](const HttpTestRequest &r) {
        gate->wait();
        return HttpTestResponse::text(200, replyFor(r));
    });
    std::vector<tagNETMAPSUBMESHREQ> entries = plan(8);
    NetMap_QueuePlan(entries.data(), 8, kRect);
    ASSERT_TRUE(runUntilMapRequests(1));

    NetMap_ClearTask();
    ASSERT_TRUE(runUntilMapRequests(2));
    gate->release();
    ASSERT_TRUE(runUntil([&] { return cacheFiles().size() == 8; }));
    settle();
    const std::vector<std::string> sent = mapRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(results(), (std::vector<Result>{{VMNET_STATUS_STOPPED, VMNET_TASK_MESH_DATA}}));
}

TEST_F(OnlineLoaderTest, HostileReplyWritesNothingOutsideTheCacheRoot)
{
    const std::string outside = top_ + "/evil.dat";
    server_->route("POST", kMapService, [outside](const HttpTestRequest &r) {
        const std::string asked = splitPaths(pathsOf(r)).at(0);
        return HttpTestResponse::text(200, replyText({
            {"../evil.dat", contentOf("e"), false, false, false},
            {outside, contentOf("e"), false, false, false},
            {"chn/bmd/map2/34/345678/9_map.dat", contentOf("not asked"), false, false, false},
            {asked, contentOf("wrong crc"), false, true, false},
            {asked, contentOf(asked), false, false, false},
        }));
    });
    std::vector<tagNETMAPSUBMESHREQ> entries = plan(1);
    NetMap_QueuePlan(entries.data(), 1, kRect);
    ASSERT_TRUE(runUntilMapRequests(1));
    ASSERT_TRUE(runUntil([&] { return cacheFiles().size() == 1; }));
    settle();

    EXPECT_EQ(cacheFiles(), std::vector<std::string>{joined({0})});
    EXPECT_EQ(onDisk(joined({0})), contentOf(joined({0})));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(top_ + "/evil.dat"));
    EXPECT_TRUE(results().empty());
}

TEST_F(OnlineLoaderTest, ReplyThatOverrunsTheReceiveBufferFailsItsRequest)
{
    auto calls = std::make_shared<std::atomic<int>>(0);
    server_->route("POST", kMapService, [calls](const HttpTestRequest &r) {
        if (calls->fetch_add(1) == 0) {
            // A record that never ends, larger than the receive buffer.
            HttpTestResponse a;
            a.pieces = {"Begin:" + splitPaths(pathsOf(r)).at(0) + ";", std::string(NETMAP_PARSE_BUFF_SIZE, 'x')};
            return a;
        }
        return HttpTestResponse::text(200, replyFor(r));
    });
    std::vector<tagNETMAPSUBMESHREQ> entries = plan(2);
    NetMap_QueuePlan(entries.data(), 2, kRect);
    ASSERT_TRUE(runUntilMapRequests(2));
    ASSERT_TRUE(runUntil([&] { return cacheFiles().size() == 2; }));
    settle();

    EXPECT_EQ(mapRequests(), (std::vector<std::string>{joined({1, 0}), joined({1, 0})}));
    EXPECT_EQ(results(), (std::vector<Result>{{VMNET_STATUS_FAILED, VMNET_TASK_MESH_DATA}}));
    EXPECT_EQ(onDisk(joined({1})), contentOf(joined({1})));
}

// ---- Description data -----------------------------------------------------------

// The stand-in without any data: an empty answer for every file asked for,
// each held back until the gate returned opens.
std::shared_ptr<Gate> answerEmptyBehindGate(HttpTestServer &server)
{
    auto gate = std::make_shared<Gate>();
    server.route("POST", kMapService, [gate](const HttpTestRequest &r) {
        gate->wait();
        return HttpTestResponse::text(200, replyTo(r, noDataRecord));
    });
    return gate;
}

// The description files, in the three requests of a first mesh request.
const std::string kAdcodeFiles = "chn/overall/bmd/adcode.dat,chn/overall/bmd/mapconfig.dat";
const std::string kDictionaryFiles = "chn/overall/chn/dicchn.dat,chn/overall/eng/diceng.dat";
const std::string kGlobalFiles = "overall/global.dat,overall/dbconfig.dat,overall/dbinfo.dat";

TEST_F(OnlineLoaderTest, MissingDescriptionDataIsAskedForOnceAndLeavesTheRecordAlone)
{
    const std::shared_ptr<Gate> gate = answerEmptyBehindGate(*server_);
    tagGMESHREQUEST request{};
    request.unSections = 0xFF;
    request.stKey.u8LayerID = 4;
    request.stKey.unMeshID = 1234;
    const int32_t rect[4] = {116000000, 40010000, 116010000, 40000000};
    std::copy(std::begin(rect), std::end(rect), request.alRect);
    tagGMESHDATA record;
    std::memset(&record, 0x5A, sizeof record);
    tagGMESHDATA untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);

    EXPECT_EQ(net_m2dl_GetMeshData(&request, 1, &record), 0);
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    ASSERT_TRUE(runUntilMapRequests(1));
    // Further requests while the downloads are outstanding queue nothing more.
    EXPECT_EQ(net_m2dl_GetMeshData(&request, 1, &record), 0);
    EXPECT_EQ(net_m2dl_GetMeshData(&request, 1, &record), 0);
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    gate->release();
    ASSERT_TRUE(runUntilMapRequests(3));
    settle();
    // Each new task goes ahead of the waiting ones: the last check's first.
    EXPECT_EQ(mapRequests(), (std::vector<std::string>{kAdcodeFiles, kDictionaryFiles, kGlobalFiles}));
    EXPECT_EQ(onDisk("overall/global.dat").size(), static_cast<std::size_t>(NETMAP_EMPTY_MARKER_LEN));

    // The empty answers are no description data: the next request asks for
    // them again, except the administrative-code files, which are present.
    EXPECT_EQ(net_m2dl_GetMeshData(&request, 1, &record), 0);
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    ASSERT_TRUE(runUntilMapRequests(5));
    settle();
    EXPECT_EQ(mapRequests(), (std::vector<std::string>{kAdcodeFiles, kDictionaryFiles, kGlobalFiles, kDictionaryFiles, kGlobalFiles}));
    EXPECT_TRUE(results().empty());
}

TEST_F(OnlineLoaderTest, RemovalOfWaitingDescriptionDownloadsLetsTheNextRequestAskAgain)
{
    const std::shared_ptr<Gate> gate = answerEmptyBehindGate(*server_);
    tagGMESHREQUEST request{};
    request.stKey.u8LayerID = 4;
    tagGMESHDATA record{};
    net_m2dl_GetMeshData(&request, 1, &record);
    ASSERT_TRUE(runUntilMapRequests(1));
    // The request in flight is stopped, the two waiting ones are dropped.
    EXPECT_EQ(VMNET_NetMapLoad_RemoveMapData(), 1);
    gate->release();
    RunLoop::main().runUntilIdle();
    net_m2dl_GetMeshData(&request, 1, &record);
    ASSERT_TRUE(runUntilMapRequests(4));
    settle();
    const std::vector<std::string> sent = mapRequests();
    ASSERT_GE(sent.size(), 4u);
    // The stopped download was queued again and dropped with the waiting
    // ones: all three are asked for again, in the order of a first request.
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.begin() + 4),
              (std::vector<std::string>{kAdcodeFiles, kDictionaryFiles, kGlobalFiles}));
}

// ---- Traffic-location bundles -----------------------------------------------

std::u16string wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The stand-in's answer to a traffic request: the bundle of the city asked for.
HttpTestResponse bundleAnswer(const HttpTestRequest &r, const std::vector<mapdb::BundleEntry> &entries)
{
    return HttpTestResponse::text(200, replyText({{pathsOf(r), mapdb::trafficBundle(entries), false, false, false}}));
}

const std::vector<mapdb::BundleEntry> kTwoTables = {{"location.dat", Bytes(10, 'L'), 0}, {"roadidx.dat", Bytes(4, 'R'), 0}};

TEST_F(OnlineLoaderTest, TrafficBundleOfTwoEntriesIsUnpackedIntoTheCityFolder)
{
    server_->route("POST", kMapService, [](const HttpTestRequest &r) { return bundleAnswer(r, kTwoTables); });
    const std::string dir = top_ + "/traffic/110000";  // created on the way, "/" added
    const std::u16string path = wide(dir);
    // Two checks before the reply: one request.
    EXPECT_EQ(net_traf_LoadData(110000, reinterpret_cast<const GCHAR *>(path.c_str())), 0);
    EXPECT_EQ(net_traf_LoadData(110000, reinterpret_cast<const GCHAR *>(path.c_str())), 0);
    ASSERT_TRUE(runUntil([&] { return results().size() == 1; }));
    settle();

    EXPECT_EQ(mapRequests(), std::vector<std::string>{"chn/traffic/110000.dat"});
    EXPECT_EQ(results(), (std::vector<Result>{{VMNET_STATUS_SUCCESS, VMNET_TASK_MESH_TRAFFIC}}));
    std::ifstream location(dir + "/location.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(location), {}), std::string(10, 'L'));
    std::ifstream roadidx(dir + "/roadidx.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(roadidx), {}), std::string(4, 'R'));
    void *cities = nullptr;
    int32_t count = 0;
    ASSERT_EQ(VMNET_NetMapLoad_GetData(&cities, &count, 2), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<int32_t *>(cities)[0], 110000);
    EXPECT_EQ(VMNET_NetMapLoad_GetData(&cities, &count, 2), 0) << "handed out once";
    // The tables are present now: no second request.
    EXPECT_EQ(net_traf_LoadData(110000, reinterpret_cast<const GCHAR *>(path.c_str())), 0);
    RunLoop::main().runUntil([] { return false; }, 200);
    EXPECT_EQ(mapRequests().size(), 1u);
}

TEST_F(OnlineLoaderTest, FailedTrafficDownloadDoesNotStallTheNextCity)
{
    auto calls = std::make_shared<std::atomic<int>>(0);
    server_->route("POST", kMapService, [calls](const HttpTestRequest &r) {
        return calls->fetch_add(1) == 0 ? HttpTestResponse::text(500, "busy") : bundleAnswer(r, kTwoTables);
    });
    const std::u16string first = wide(top_ + "/traffic/110000/");
    const std::u16string second = wide(top_ + "/traffic/120000/");
    net_traf_LoadData(110000, reinterpret_cast<const GCHAR *>(first.c_str()));
    net_traf_LoadData(120000, reinterpret_cast<const GCHAR *>(second.c_str()));
    ASSERT_TRUE(runUntil([&] { return results().size() == 2; }));
    settle();
    EXPECT_EQ(mapRequests(), (std::vector<std::string>{"chn/traffic/110000.dat", "chn/traffic/120000.dat"}));
    EXPECT_EQ(results(), (std::vector<Result>{{VMNET_STATUS_FAILED, VMNET_TASK_MESH_TRAFFIC},
                                              {VMNET_STATUS_SUCCESS, VMNET_TASK_MESH_TRAFFIC}}));
    EXPECT_TRUE(fs::exists(top_ + "/traffic/120000/location.dat"));
    // The failed city is asked for again on its next check.
    net_traf_LoadData(110000, reinterpret_cast<const GCHAR *>(first.c_str()));
    ASSERT_TRUE(runUntil([&] { return results().size() == 3; }));
    EXPECT_TRUE(fs::exists(top_ + "/traffic/110000/location.dat"));
}

TEST(OnlineTrafficBundle, EntriesStayInsideTheCityFolder)
{
    char pattern[] = "/tmp/navi-online-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string top = pattern;
    const std::string dir = top + "/city/";
    fs::create_directories(dir);
    const std::vector<mapdb::BundleEntry> entries = {
        {"../evil.dat", Bytes(3, 'e'), 0},   {"sub/evil.dat", Bytes(3, 'e'), 0}, {"sub\\evil.dat", Bytes(3, 'e'), 0},
        {"location.dat", Bytes(5, 'L'), 0},  {"", Bytes(3, 'e'), 0},             {"noext", Bytes(3, 'e'), 0},
        // Only plain names ending ".dat" become files.
        {"location.dat.sh", Bytes(3, 'e'), 0}, {"evil.datx", Bytes(3, 'e'), 0},  {".dat", Bytes(3, 'e'), 0},
        {".hidden.dat", Bytes(3, 'e'), 0},    {"a b.dat", Bytes(3, 'e'), 0},     {"tab\t.dat", Bytes(3, 'e'), 0},
        {"tmcmapdata3.dat", Bytes(6, 'M'), 0},
        {"roadidx.dat", Bytes(4, 'R'), 100},  // runs past the payload: decoding stops here
        {"tmcmapdata2.dat", Bytes(4, 'T'), 0},
    };
    const Bytes bundle = mapdb::trafficBundle(entries);
    const int32_t length = static_cast<int32_t>(bundle.size());
    EXPECT_EQ(net_traf_DataParse(bundle.data(), &length, dir.c_str()), 1);
    std::vector<std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(top)) {
        if (e.is_regular_file()) {
            files.push_back(fs::relative(e.path(), top).string());
        }
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"city/location.dat", "city/tmcmapdata3.dat"}));
    // The presence rule: location.dat with data, the others with data when they exist.
    EXPECT_EQ(net_traf_DataIsExist(dir.c_str()), 0);
    std::ofstream(dir + "roadidx.dat");
    EXPECT_EQ(net_traf_DataIsExist(dir.c_str()), GD_ERR_FAILED) << "an empty table";
    fs::remove(dir + "location.dat");
    fs::remove(dir + "roadidx.dat");
    EXPECT_EQ(net_traf_DataIsExist(dir.c_str()), GD_ERR_FAILED) << "no location table";
    int32_t code = 0;
    EXPECT_EQ(net_traf_GetCityCodeByPath("chn/traffic/110000.dat", &code), 0);
    EXPECT_EQ(code, 110000);
    EXPECT_NE(net_traf_GetCityCodeByPath("chn/traffic/x1.dat", &code), 0);
    fs::remove_all(top);
}

TEST(OnlineLoaderState, LanguagesOutsideTheirRangeAreRefused)
{
    EXPECT_EQ(net_m2dl_SetLangue(3, 0), GD_ERR_FAILED);
    EXPECT_EQ(net_m2dl_SetLangue(0, -1), GD_ERR_FAILED);
    EXPECT_EQ(net_m2dl_SetLangue(1, 2), 0);
    EXPECT_EQ(net_m2dl_SetLangue(0, 0), 0);
}

}  // namespace
}  // namespace navi::test
