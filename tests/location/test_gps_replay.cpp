// The GPS replay and the diagnostics module: receiver logs written by the
// project's NMEA and HIPPO writers are replayed into the location queue one
// read per second, with the replay thread sleeping on the host loop's
// virtual clock; pause and continue, the end-of-file message, stop, a second
// start, the refusal of the host's records while a replay runs, the replay
// names allowed, the dumps, the raw-GPS display bit, the snapshot and the API
// lock.
//
// The middle layer's input (LOC_SetLocData) is a wrapped double that keeps
// every record it is handed; the receiver parsers and the record builder are
// the real ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/gdig.h"
#include "Engine/location/gloc.h"
#include "Engine/location/gps_replay.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_nmea.h"
#include "Engine/location/locclock.h"
#include "Engine/location/locdata.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/dump_files.h"
#include "tools/hippowriter/hippo_writer.h"
#include "tools/nmeawriter/nmea_writer.h"

namespace fake = navi::fake;
namespace fs = std::filesystem;
namespace hw = navi::tools::hippo;
using navi::platform::RunLoop;
using ::testing::ElementsAre;

namespace {

// What the middle layer was handed: kind and the record's bytes.
struct Delivered {
    int32_t kind;
    std::vector<uint8_t> bytes;
};
std::mutex g_deliveredMutex;
std::vector<Delivered> g_delivered;
std::u16string g_appPath;

std::mutex g_messageMutex;
std::vector<std::string> g_messages;
void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    std::lock_guard<std::mutex> guard(g_messageMutex);
    g_messages.push_back(std::to_string(id) + "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")");
}
std::vector<std::string> messages()
{
    std::lock_guard<std::mutex> guard(g_messageMutex);
    return g_messages;
}

// The replay thread's sleep: it waits until the virtual clock has moved on by
// ms (or the replay is stopped), counting the sleeps begun and their lengths.
struct SleepGate {
    std::mutex mutex;
    std::condition_variable cv;
    int sleeps = 0;
    std::vector<int32_t> asked;
} g_gate;

void virtualSleep(int32_t ms)
{
    std::unique_lock<std::mutex> lock(g_gate.mutex);
    const int64_t until = GPI_GetTimeMs() + ms;
    ++g_gate.sleeps;
    g_gate.asked.push_back(ms);
    g_gate.cv.notify_all();
    while (GPI_GetTimeMs() < until && GGPSRP_IsReplaying() == 1) {
        g_gate.cv.wait_for(lock, std::chrono::milliseconds(1));
    }
}

int32_t param(int32_t id, int32_t value) { return CFG_SetParam(id, &value); }

}  // namespace

extern "C" {
int32_t __wrap_LOC_SetLocData(int32_t kind, void *data, int32_t length)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    std::lock_guard<std::mutex> guard(g_deliveredMutex);
    g_delivered.push_back({kind, std::vector<uint8_t>(bytes, bytes + length)});
    return 0;
}
const GCHAR *__wrap_VMMID_GetAppPath(void) { return reinterpret_cast<const GCHAR *>(g_appPath.c_str()); }
// The location module's tick (not run here) asks the route worker.
int32_t GROU_GetCheckCourse(void) { return 0; }
}

namespace {

constexpr int64_t kLogStartMs = 1767225600000;  // 2026-01-01 00:00:00 UTC

// Latitude of the k-th fix of the logs below, degrees.
double fixLatitude(int k) { return 39.9 + 0.1 * k; }
constexpr double kLongitude = 116.4;

// An NMEA log of n fixes, one per 200-byte read: a GGA sentence, zero bytes,
// then the RMC sentence that closes the fix, ending exactly at the chunk's
// end. A parser that stopped at the first zero byte would never see a fix.
std::string nmeaLog(int n)
{
    std::string log;
    for (int k = 0; k < n; ++k) {
        navi::tools::NmeaFix fix;
        fix.timeMs = kLogStartMs + 1000 * k;
        fix.lat = fixLatitude(k);
        fix.lon = kLongitude;
        fix.speedKmh = 36.0;
        fix.course = 45.0;
        fix.altitude = 50.0;
        fix.satellitesUsed = 7;
        const std::string gga = navi::tools::nmeaGga(navi::tools::NmeaTalker::GP, fix);
        const std::string rmc = navi::tools::nmeaRmc(navi::tools::NmeaTalker::GP, fix);
        EXPECT_LT(gga.size() + rmc.size(), size_t{GGPSRP_TEXT_CHUNK});
        std::string chunk = gga;
        chunk.append(GGPSRP_TEXT_CHUNK - gga.size() - rmc.size(), '\0');
        chunk += rmc;
        log += chunk;
    }
    return log;
}

// A HIPPO log of n fixes, one per 500-byte read: a date frame and a position
// frame, zero bytes after them.
std::string hippoLog(int n)
{
    std::string log;
    for (int k = 0; k < n; ++k) {
        hw::DateTimeMessage date{2026, 1, 1, 0, 0, static_cast<uint8_t>(k), 90};
        hw::PositionMessage pos;
        pos.latitude = hw::angleUnits(fixLatitude(k));
        pos.longitude = hw::angleUnits(kLongitude);
        pos.speedCmS = 1000;
        const hw::Bytes frames = hw::join({hw::dateTimeFrame(date), hw::positionFrame(pos)});
        EXPECT_LT(frames.size(), size_t{GGPSRP_HIPPO_CHUNK});
        std::string chunk(frames.begin(), frames.end());
        chunk.resize(GGPSRP_HIPPO_CHUNK, '\0');
        log += chunk;
    }
    return log;
}

void writeFile(const fs::path &file, const std::string &bytes)
{
    std::FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
const GCHAR *g(const std::u16string &s) { return reinterpret_cast<const GCHAR *>(s.c_str()); }

// The kinds of the records built from one fix (LOC_GetLocSignData builds
// kinds 1 to 11 except 2, 10 and 11).
const std::vector<int32_t> kFixKinds = {1, 3, 4, 5, 6, 7, 8, 9};

class GpsReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        RunLoop::main().bindToCurrentThread();
        navi::gpi::resetForTests();
        {
            std::lock_guard<std::mutex> guard(g_deliveredMutex);
            g_delivered.clear();
        }
        {
            std::lock_guard<std::mutex> guard(g_messageMutex);
            g_messages.clear();
        }
        {
            std::lock_guard<std::mutex> guard(g_gate.mutex);
            g_gate.sleeps = 0;
            g_gate.asked.clear();
        }
        GPI_SetMessageCB(onMessage);
        dir_ = navi::loctest::freshDumpFolder("gps_replay", &g_appPath);
        fs::create_directories(dir_ / "gps");
        param(G_LOC_TIMER_ON, 0);  // the test runs the dispatch itself
        param(G_LOC_GPS_TYPE, LOC_GPS_TYPE_NMEA);
        ASSERT_EQ(GDIG_Startup(), 0);
        ASSERT_EQ(GGPSRP_Create(), 1);
        ASSERT_EQ(GLOC_Create(), 1);
        LOC_ResetInput();
        LOC_ResetNmeaInput();
        HIPPO_Create();
        GGPSRP_SetSleepProc(virtualSleep);
    }
    void TearDown() override
    {
        GGPSRP_StopGpsReplay();
        GGPSRP_SetSleepProc(nullptr);
        GLOC_Destroy();
        GDIG_Clearup();
        GPI_SetMessageCB(nullptr);
        param(G_LOC_TIMER_ON, 1);
        param(G_LOC_GPS_TYPE, LOC_GPS_TYPE_NMEA);
        fs::remove_all(dir_);
    }

    static int sleeps()
    {
        std::lock_guard<std::mutex> guard(g_gate.mutex);
        return g_gate.sleeps;
    }
    // Waits (in real time) until the replay thread has begun its n-th sleep
    // or the replay has ended.
    static bool waitSleeps(int n)
    {
        for (int i = 0; i < 4000; ++i) {
            if (sleeps() >= n || GGPSRP_IsReplaying() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Moves the virtual clock by ms and waits until the replay thread has
    // done what follows its sleep and sleeps again (or has ended).
    static void pass(int64_t ms)
    {
        const int before = sleeps();
        {
            std::lock_guard<std::mutex> guard(g_gate.mutex);
            RunLoop::main().advance(ms);
        }
        g_gate.cv.notify_all();
        ASSERT_TRUE(waitSleeps(before + 1));
    }
    static bool waitEnded()
    {
        for (int i = 0; i < 4000 && GGPSRP_IsReplaying() == 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return GGPSRP_IsReplaying() == 0;
    }
    // Dispatches the queue and returns what the middle layer was handed.
    static std::vector<Delivered> dispatch()
    {
        GLOCPOS_DispatchGPS();
        std::lock_guard<std::mutex> guard(g_deliveredMutex);
        std::vector<Delivered> out = std::move(g_delivered);
        g_delivered.clear();
        return out;
    }
    static std::vector<int32_t> kinds(const std::vector<Delivered> &records)
    {
        std::vector<int32_t> out;
        for (const Delivered &d : records) out.push_back(d.kind);
        return out;
    }
    // The fix record's latitude in degrees, and its time; the test fails
    // when the batch has no fix record.
    static void fixOf(const std::vector<Delivered> &records, double *latitude, uint32_t *time)
    {
        for (const Delivered &d : records) {
            if (d.kind != GLOCDATA_FIX) continue;
            ASSERT_EQ(d.bytes.size(), sizeof(tagGLOCFIXREC));
            tagGLOCFIXREC fix;
            std::memcpy(&fix, d.bytes.data(), sizeof fix);
            *latitude = fix.lLatitude / 1e6;
            *time = fix.ulTime;
            return;
        }
        FAIL() << "no fix record";
    }
    std::u16string startLog(const std::string &name, const std::string &bytes)
    {
        writeFile(dir_ / "gps" / name, bytes);
        return u16(name);
    }
    int32_t hostRecord()
    {
        tagGLOCVALUEREC rec{};
        rec.lKind = GLOCDATA_SPEED;
        return GLOC_SetLocData(GLOCDATA_SPEED, &rec, sizeof rec);
    }

    fs::path dir_;
};

// ---- Replay pace and delivery --------------------------------------------------

TEST_F(GpsReplay, NmeaLogIsReadOnceASecondIntoTheQueue)
{
    constexpr int kFixes = 4;
    const std::u16string name = startLog("drive.nmea", nmeaLog(kFixes));
    ASSERT_EQ(GDIG_StartGPSReplay(g(name)), 0);
    EXPECT_EQ(GGPSRP_IsReplaying(), 1);
    // The host's records are refused while the replay feeds the queue.
    EXPECT_EQ(hostRecord(), GLOC_ERR_REFUSED);

    // Text: the first read waits one second.
    ASSERT_TRUE(waitSleeps(1));
    EXPECT_TRUE(dispatch().empty());
    for (int k = 0; k < kFixes; ++k) {
        SCOPED_TRACE("second " + std::to_string(k + 1));
        pass(1000);
        const std::vector<Delivered> got = dispatch();
        EXPECT_EQ(kinds(got), kFixKinds);
        double latitude = 0;
        uint32_t time = 0;
        fixOf(got, &latitude, &time);
        EXPECT_NEAR(latitude, fixLatitude(k), 1.5e-6);
        EXPECT_EQ(time, static_cast<uint32_t>(1000 * (k + 1)));  // the engine clock at the read
        // The parsed fix stays in the position data record.
        EXPECT_NEAR(g_pstLocInput->stFix.lLatitude / 1e6, fixLatitude(k), 1.5e-6);
    }
    ASSERT_TRUE(waitEnded());
    EXPECT_THAT(messages(), ElementsAre("1032(0,16)"));
    {
        std::lock_guard<std::mutex> guard(g_gate.mutex);
        for (int32_t ms : g_gate.asked) EXPECT_EQ(ms, GGPSRP_READ_PERIOD_MS);
        EXPECT_EQ(g_gate.sleeps, kFixes);
    }
    // Over: the host's records go in again; no second message.
    EXPECT_EQ(hostRecord(), GLOC_QUEUED);
    RunLoop::main().advance(5000);
    EXPECT_THAT(messages(), ElementsAre("1032(0,16)"));
}

TEST_F(GpsReplay, HippoLogIsReadThenSleeps)
{
    param(G_LOC_GPS_TYPE, LOC_GPS_TYPE_HIPPO);
    constexpr int kFixes = 3;
    const std::u16string name = startLog("drive.hippo", hippoLog(kFixes));
    ASSERT_EQ(GDIG_StartGPSReplay(g(name)), 0);
    // HIPPO: the first read comes at once, the sleep after it.
    ASSERT_TRUE(waitSleeps(1));
    for (int k = 0; k < kFixes; ++k) {
        SCOPED_TRACE("read " + std::to_string(k));
        const std::vector<Delivered> got = dispatch();
        EXPECT_EQ(kinds(got), kFixKinds);
        double latitude = 0;
        uint32_t time = 0;
        fixOf(got, &latitude, &time);
        // The national offset may move the position by a few hundred metres;
        // the fixes are 0.1 degree apart.
        EXPECT_NEAR(latitude, fixLatitude(k), 0.01);
        EXPECT_EQ(time, static_cast<uint32_t>(1000 * k));
        EXPECT_TRUE(messages().empty());
        pass(1000);
    }
    ASSERT_TRUE(waitEnded());
    EXPECT_TRUE(dispatch().empty());
    EXPECT_THAT(messages(), ElementsAre("1032(0,16)"));
}

TEST_F(GpsReplay, PauseAndContinueResumeAtTheSamePosition)
{
    constexpr int kFixes = 4;
    const std::u16string name = startLog("pause.nmea", nmeaLog(kFixes));
    ASSERT_EQ(GDIG_StartGPSReplay(g(name)), 0);
    ASSERT_TRUE(waitSleeps(1));
    std::vector<double> seen;
    auto collect = [&] {
        const std::vector<Delivered> got = dispatch();
        if (got.empty()) return;
        double latitude = 0;
        uint32_t time = 0;
        fixOf(got, &latitude, &time);
        seen.push_back(latitude);
    };
    pass(1000);
    collect();
    ASSERT_EQ(seen.size(), 1u);

    // Paused in the middle of the next second: nothing is read however long
    // the pause lasts, and the replay still holds the queue.
    GDIG_PauseGPSReplay();
    EXPECT_EQ(GGPSRP_IsPaused(), 1);
    for (int i = 0; i < 5; ++i) {
        pass(1000);
        collect();
    }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(GGPSRP_IsReplaying(), 1);
    EXPECT_EQ(hostRecord(), GLOC_ERR_REFUSED);

    GDIG_ContinueGPSReplay();
    EXPECT_EQ(GGPSRP_IsPaused(), 0);
    for (int i = 0; i < 20 && GGPSRP_IsReplaying() == 1; ++i) {
        pass(1000);
        collect();
    }
    ASSERT_TRUE(waitEnded());
    collect();
    // Every fix once, in file order: the replay went on where it stopped.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kFixes));
    for (int k = 0; k < kFixes; ++k) EXPECT_NEAR(seen[k], fixLatitude(k), 1.5e-6) << k;
    EXPECT_THAT(messages(), ElementsAre("1032(0,16)"));
}

TEST_F(GpsReplay, StopSecondStartAndMissingFile)
{
    const std::u16string name = startLog("stop.nmea", nmeaLog(5));
    // Pause and continue without a replay change nothing: the host's records
    // still go in.
    GDIG_PauseGPSReplay();
    GDIG_ContinueGPSReplay();
    EXPECT_EQ(GGPSRP_IsReplaying(), 0);
    EXPECT_EQ(hostRecord(), GLOC_QUEUED);
    dispatch();

    ASSERT_EQ(GDIG_StartGPSReplay(g(name)), 0);
    ASSERT_TRUE(waitSleeps(1));
    pass(1000);
    EXPECT_EQ(dispatch().size(), kFixKinds.size());
    // One replay at a time.
    EXPECT_EQ(GDIG_StartGPSReplay(g(name)), -1);
    EXPECT_EQ(GGPSRP_StatrGpsReplay(g(u16((dir_ / "gps" / "stop.nmea").string()))), -1);

    // A stop ends the replay at once, posts nothing, and nothing more is read.
    GDIG_StopGPSReplay();
    EXPECT_EQ(GGPSRP_IsReplaying(), 0);
    RunLoop::main().advance(10000);
    EXPECT_TRUE(dispatch().empty());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(hostRecord(), GLOC_QUEUED);
    dispatch();

    // A new replay may start after a stop, and after one that reached its end.
    const std::u16string one = startLog("one.nmea", nmeaLog(1));
    const int before = sleeps();
    ASSERT_EQ(GDIG_StartGPSReplay(g(one)), 0);
    ASSERT_TRUE(waitSleeps(before + 1));
    pass(1000);
    ASSERT_TRUE(waitEnded());
    EXPECT_THAT(messages(), ElementsAre("1032(0,16)"));
    EXPECT_EQ(dispatch().size(), kFixKinds.size());
    EXPECT_EQ(GDIG_StartGPSReplay(g(one)), 0);
    GDIG_StopGPSReplay();

    // A file that is not there ends the replay at once, without a message.
    EXPECT_EQ(GDIG_StartGPSReplay(GSTR(u"absent.nmea")), 0);
    ASSERT_TRUE(waitEnded());
    EXPECT_THAT(messages(), ElementsAre("1032(0,16)"));
    EXPECT_TRUE(dispatch().empty());
}

// ---- Replay names --------------------------------------------------------------

TEST_F(GpsReplay, OnlyBareNamesInTheGpsFolderAreReplayed)
{
    // Files a name that escapes the folder, or one cut at a zero unit, would
    // reach.
    writeFile(dir_ / "gps" / "good.nmea", nmeaLog(2));
    writeFile(dir_ / "gps" / "a", nmeaLog(2));
    writeFile(dir_ / "x", nmeaLog(2));
    const std::string absolute = (dir_ / "gps" / "good.nmea").string();
    struct Case {
        const char *label;
        std::u16string name;
        bool null;
        int32_t result;
    };
    const Case cases[] = {
        {"bare name", u"good.nmea", false, 0},
        {"parent", u"..", false, GDIG_ERR_NAME},
        {"this folder", u".", false, GDIG_ERR_NAME},
        {"up and over", u"../x", false, GDIG_ERR_NAME},
        {"absolute", u16(absolute), false, GDIG_ERR_NAME},
        {"subfolder", u"a/b", false, GDIG_ERR_NAME},
        {"backslash", u"..\\x", false, GDIG_ERR_NAME},
        {"embedded zero", std::u16string(u"a\0b", 3), false, GDIG_ERR_NAME},
        {"empty", u"", false, GDIG_ERR_NAME},
        {"null", u"", true, GDIG_ERR_NAME},
        {"too long", std::u16string(GMAX_PATH, u'n'), false, GDIG_ERR_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const GCHAR *name = c.null ? nullptr : g(c.name);
        EXPECT_EQ(GDIG_StartGPSReplayEx(name, static_cast<int32_t>(c.name.size())), c.result);
        EXPECT_EQ(GGPSRP_IsReplaying(), c.result == 0 ? 1 : 0);
        GDIG_StopGPSReplay();
    }
    EXPECT_EQ(GDIG_StartGPSReplay(nullptr), GDIG_ERR_NAME);
    EXPECT_EQ(GDIG_StartGPSReplay(GSTR(u"../x")), GDIG_ERR_NAME);
    EXPECT_EQ(GGPSRP_IsReplaying(), 0);
    EXPECT_TRUE(dispatch().empty());
    // Without an application path there is no "gps" folder to read from.
    g_appPath.clear();
    EXPECT_EQ(GDIG_StartGPSReplay(GSTR(u"good.nmea")), GDIG_ERR_NAME);
}

// ---- Dumps, display bit, snapshot, API lock --------------------------------------

TEST_F(GpsReplay, DumpsAreUserOnlyAndTakeTheReplayedText)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string log = nmeaLog(4);
    const std::u16string name = startLog("dump.nmea", log);
    auto gpsFiles = [&] {
        std::set<std::string> out;
        for (const auto &e : fs::directory_iterator(dir_ / "gps")) out.insert(e.path().filename().string());
        return out;
    };
    // Off by default: a replay writes no dump.
    ASSERT_EQ(GDIG_StartGPSReplay(g(name)), 0);
    ASSERT_TRUE(waitSleeps(1));
    pass(1000);
    EXPECT_EQ(gpsFiles(), (std::set<std::string>{"dump.nmea"}));

    // On at 00:00:01 of the virtual clock's day (the local time, here UTC).
    ASSERT_EQ(GDIG_DumpNMEA(1), 0);
    const fs::path nmea = dir_ / "gps" / "20260101000001.nmea";
    const fs::path loc = dir_ / "gps" / "20260101000001.loc";
    EXPECT_EQ(gpsFiles(), (std::set<std::string>{"dump.nmea", nmea.filename().string(), loc.filename().string()}));
    for (const fs::path &p : {nmea, loc}) {
        struct stat info;
        ASSERT_EQ(stat(p.c_str(), &info), 0) << p;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << p;
    }
    // The next two reads go to the ".nmea" dump byte for byte, zero bytes too.
    pass(1000);
    pass(1000);
    EXPECT_EQ(navi::loctest::readDump(nmea), log.substr(GGPSRP_TEXT_CHUNK, 2 * GGPSRP_TEXT_CHUNK));

    // Off: the last read is not dumped.
    EXPECT_EQ(GDIG_DumpNMEA(0), 0);
    pass(1000);
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(navi::loctest::readDump(nmea).size(), size_t{2 * GGPSRP_TEXT_CHUNK});

    // No application path: the dumps cannot be made and stay off.
    g_appPath.clear();
    EXPECT_EQ(GDIG_DumpNMEA(1), -1);
    unsetenv("TZ");
    tzset();
}

TEST_F(GpsReplay, DisplayBitSnapshotAndApiLock)
{
    // The raw-GPS display switch is the mask bit of value 4; other bits stay.
    VMMID_SetDiagnoseMask(0xFFFFFFFFu, 0);
    VMMID_SetDiagnoseMask(1u | 16u, 1);
    GDIG_ShowOriginalGPS(1);
    EXPECT_EQ(VMMID_GetDiagnoseMask(), 1u | 4u | 16u);
    GDIG_ShowOriginalGPS(0);
    EXPECT_EQ(VMMID_GetDiagnoseMask(), 1u | 16u);
    VMMID_SetDiagnoseMask(0xFFFFFFFFu, 0);

    // This host's platform takes no snapshot (it answers 0).
    EXPECT_EQ(GDIG_SnapshotScreen(), -1);
    EXPECT_TRUE(fs::is_directory(dir_ / "snapshot"));

    // The API lock is made once, however often the module starts.
    GHANDLE lock = g_stVMBLLock[GLOCK_API];
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(GDIG_Startup(), 0);
    EXPECT_EQ(g_stVMBLLock[GLOCK_API], lock);
    GDIG_Clearup();
    EXPECT_EQ(g_stVMBLLock[GLOCK_API], nullptr);
    EXPECT_EQ(GDIG_Create(), 0);
    EXPECT_NE(g_stVMBLLock[GLOCK_API], nullptr);
}

}  // namespace
