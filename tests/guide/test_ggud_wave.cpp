// Warning sounds of business-layer guidance: the play-wave callback forms the
// file of each warning kind under the application path and hands it to the
// wave worker, which passes it to the platform and so to the prompt player.
// A sound asked for while the previous one is still being handed on is
// dropped, and so is every sound while speech is muted. The tones themselves
// are the data set's, made by the build's tone writer.
//
// The platform's wave call passes through a double that records the path the
// worker hands on and can hold the worker there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gpub.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/business/ggud.h"
#include "platform/audio/prompt_player.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/player_stage.h"
#include "tools/wavtones/wavtones.h"

using ::testing::ElementsAre;
using navi::platform::RecordingPromptPlayer;
using navi::platform::RunLoop;

namespace {

bool g_muteUnreadable = false;

// Paths handed on by the worker, in order; the worker waits in the double
// while g_hold is set.
std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<std::string> g_handed;
bool g_hold = false;

std::string Ascii(const GCHAR *text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

}  // namespace

extern "C" {
int32_t __real_VMMID_GetParam(int32_t id, void *value);
int32_t __wrap_VMMID_GetParam(int32_t id, void *value)
{
    if (id == G_SOUND_MUTE && g_muteUnreadable) return GCFG_ERR_ARGUMENT;
    return __real_VMMID_GetParam(id, value);
}

void __real_GPI_PlayWaveFile(const GCHAR *path);
void __wrap_GPI_PlayWaveFile(const GCHAR *path)
{
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_handed.push_back(path == nullptr ? std::string("null") : Ascii(path));
        g_cv.notify_all();
        g_cv.wait(lock, [] { return !g_hold; });
    }
    __real_GPI_PlayWaveFile(path);
}
}

namespace {

const std::string kApp = "/opt/navi/";
const std::string kOverSpeed = kApp + "PathorRes/WAV/OverSpeed.wav";
const std::string kSheer = kApp + "PathorRes/WAV/NaviSheer.wav";
const std::string kCamera = kApp + "PathorRes/WAV/PassCamera.wav";

class GuideWave : public ::testing::Test {
protected:
    void SetUp() override
    {
        player_ = navi::gudtest::stageRecordingPlayer();
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_handed.clear();
            g_hold = false;
        }
        g_muteUnreadable = false;
        setMute(0);
        setAppPath(kApp);
        ASSERT_EQ(GGUD_Startup(), 0);
    }
    void TearDown() override
    {
        release();
        GGUD_Cleanup();
        RunLoop::main().runUntilIdle();
        navi::platform::setPromptPlayer(nullptr);
        setAppPath("");
        g_muteUnreadable = false;
        navi::gpi::resetForTests();
    }

    static void setMute(int32_t mute) { ASSERT_EQ(CFG_SetParam(G_SOUND_MUTE, &mute), 0); }
    static void setAppPath(const std::string &path)
    {
        std::vector<GCHAR> units(path.begin(), path.end());
        units.push_back(0);
        GPUB_SetAppPath(units.data(), static_cast<int32_t>(units.size()));
    }
    static void hold()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_hold = true;
    }
    static void release()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_hold = false;
        g_cv.notify_all();
    }
    // Waits (at most 10 s) until n paths were handed on; returns them.
    static std::vector<std::string> waitHanded(size_t n)
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_cv.wait_for(lock, std::chrono::seconds(10), [n] { return g_handed.size() >= n; });
        return g_handed;
    }
    // Asks for a sound until the worker takes it (a call made while the
    // worker is still finishing the last sound is dropped); the path handed on.
    static std::string handOn(int32_t kind)
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const size_t before = handed().size();
            EXPECT_EQ(GGUD_PlayWavFun(kind), 0);
            std::unique_lock<std::mutex> lock(g_mutex);
            if (g_cv.wait_for(lock, std::chrono::milliseconds(50), [before] { return g_handed.size() > before; })) {
                return g_handed.back();
            }
        }
        ADD_FAILURE() << "kind " << kind << " never handed on";
        return "none";
    }
    static std::vector<std::string> handed()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_handed;
    }
    // The files the player queued, as "path@priority", once count arrived.
    std::vector<std::string> playedFiles(size_t count)
    {
        RunLoop::main().runUntil([&] { return player_->requests().size() >= count; }, 10000);
        RunLoop::main().runUntilIdle();
        std::vector<std::string> out;
        for (const RecordingPromptPlayer::Request &r : player_->requests()) {
            if (r.kind == RecordingPromptPlayer::Request::File) out.push_back(r.value + "@" + std::to_string(r.priority));
        }
        return out;
    }

    std::shared_ptr<RecordingPromptPlayer> player_;
};

TEST_F(GuideWave, EachKindHandsOnItsFile)
{
    struct Case {
        int32_t kind;
        std::string path;
    };
    const Case cases[] = {{0, kOverSpeed}, {1, kSheer}, {2, kCamera}, {3, kCamera}, {4, ""}, {-1, ""}, {100, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        EXPECT_EQ(handOn(c.kind), c.path);
    }
    EXPECT_EQ(handed().size(), std::size(cases));
    // An empty path is handed on but nothing is heard.
    EXPECT_THAT(playedFiles(4), ElementsAre(kOverSpeed + "@0", kSheer + "@0", kCamera + "@0", kCamera + "@0"));
}

TEST_F(GuideWave, SoundAskedForWhileTheLastIsHandedOnIsDropped)
{
    hold();
    GGUD_PlayWavFun(GUD_WAVE_OVERSPEED);
    ASSERT_EQ(waitHanded(1).size(), 1u);
    // The worker holds the over-speed file: the sheer sound goes nowhere.
    GGUD_PlayWavFun(GUD_WAVE_SHEER);
    release();
    // Once the worker is idle, the next sound goes through.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handed().size() < 2 && std::chrono::steady_clock::now() < until) {
        GGUD_PlayWavFun(GUD_WAVE_CAMERA);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<std::string> paths = handed();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], kOverSpeed);
    EXPECT_EQ(paths[1], kCamera);
    for (const std::string &p : paths) EXPECT_NE(p, kSheer);
}

TEST_F(GuideWave, MutedOrUnreadableSettingDropsTheSound)
{
    setMute(1);
    EXPECT_EQ(GGUD_PlayWavFun(GUD_WAVE_OVERSPEED), 0);
    setMute(0);
    g_muteUnreadable = true;
    EXPECT_EQ(GGUD_PlayWavFun(GUD_WAVE_SHEER), 0);
    g_muteUnreadable = false;
    // The worker hands sounds on in order: the first one it sees is the camera.
    GGUD_PlayWavFun(GUD_WAVE_CAMERA);
    EXPECT_THAT(waitHanded(1), ElementsAre(kCamera));
    EXPECT_THAT(playedFiles(1), ElementsAre(kCamera + "@0"));
}

TEST_F(GuideWave, PathThatDoesNotFitIsNotCut)
{
    // 250 units of application path leave no room for the file name: a cut
    // path would name another file, so the sound is dropped.
    setAppPath("/" + std::string(248, 'x') + "/");
    GGUD_PlayWavFun(GUD_WAVE_OVERSPEED);
    setAppPath(kApp);
    GGUD_PlayWavFun(GUD_WAVE_SHEER);
    EXPECT_THAT(waitHanded(1), ElementsAre(kSheer));
}

TEST_F(GuideWave, CleanUpWaitsForTheWorkerToHandOn)
{
    hold();
    GGUD_PlayWavFun(GUD_WAVE_CAMERA);
    ASSERT_EQ(waitHanded(1).size(), 1u);
    std::thread cleanup([] { GGUD_Cleanup(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release();
    cleanup.join();
    EXPECT_EQ(g_stVMBLThread[GTHREAD_GUIDE_WAVE], nullptr);
    EXPECT_EQ(g_stVMBLEvent[GEVENT_GUIDE_WAVE], nullptr);
    // Without a worker nothing is handed on.
    GGUD_PlayWavFun(GUD_WAVE_OVERSPEED);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handed().size(), 1u);
    // Start-up and clean-up repeat cleanly, each start with a worker of its own.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(GGUD_Startup(), 0);
        handOn(i % 4);
        GGUD_Cleanup();
    }
    EXPECT_EQ(handed().size(), 101u);
    ASSERT_EQ(GGUD_Startup(), 0);
}

// Two threads ask for warning sounds as fast as they can while the worker
// hands them on: every path handed on and every file queued is one whole path.
TEST_F(GuideWave, TwoThreadsNeverSeeATornPath)
{
    const std::set<std::string> whole{kOverSpeed, kSheer, kCamera, ""};
    constexpr int kCalls = 4000;
    std::thread a([] {
        for (int i = 0; i < kCalls; ++i) GGUD_PlayWavFun(i % 2 == 0 ? GUD_WAVE_OVERSPEED : GUD_WAVE_SHEER);
    });
    std::thread b([] {
        for (int i = 0; i < kCalls; ++i) GGUD_PlayWavFun(i % 2 == 0 ? GUD_WAVE_CAMERA : 4);
    });
    a.join();
    b.join();
    // Let the worker finish the last one it accepted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> paths = handed();
    EXPECT_FALSE(paths.empty());
    size_t audible = 0;
    for (const std::string &p : paths) {
        EXPECT_TRUE(whole.count(p) == 1) << "torn path: " << p;
        if (!p.empty()) ++audible;
    }
    for (const std::string &f : playedFiles(audible)) {
        EXPECT_TRUE(whole.count(f.substr(0, f.size() - 2)) == 1) << f;
    }
}

// ---- The tones of the data set ---------------------------------------------------------

uint32_t Le32(const std::vector<uint8_t> &b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t> &b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST_F(GuideWave, DataSetHoldsAPlayableToneForEveryWarning)
{
    setAppPath(NAVI_DATA_DIR "/");
    for (int32_t kind = 0; kind <= 3; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const std::string path = handOn(kind);
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(b.size(), 44u);
        // A plain RIFF wave: PCM, one channel, 16 kHz, 16 bits, sizes matching the file.
        EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
        EXPECT_EQ(Le32(b, 4), b.size() - 8);
        EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(Le32(b, 16), 16u);
        EXPECT_EQ(Le16(b, 20), 1);
        EXPECT_EQ(Le16(b, 22), 1);
        EXPECT_EQ(Le32(b, 24), 16000u);
        EXPECT_EQ(Le32(b, 28), 32000u);
        EXPECT_EQ(Le16(b, 32), 2);
        EXPECT_EQ(Le16(b, 34), 16);
        EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
        EXPECT_EQ(Le32(b, 40), b.size() - 44);
        // Short (under a second) and audible.
        const size_t samples = (b.size() - 44) / 2;
        EXPECT_LT(samples, 16000u);
        int peak = 0;
        for (size_t i = 0; i < samples; ++i) peak = std::max(peak, std::abs(static_cast<int16_t>(Le16(b, 44 + 2 * i))));
        EXPECT_GT(peak, 8000);
    }
}

TEST(WarningTones, SegmentsSoundAtTheirPitchAndLength)
{
    for (const navi::wavtones::Tone &tone : navi::wavtones::warningTones()) {
        SCOPED_TRACE(tone.file);
        const std::vector<int16_t> s = navi::wavtones::toneSamples(tone);
        size_t at = 0;
        for (const navi::wavtones::Segment &seg : tone.segments) {
            const size_t count = static_cast<size_t>(seg.ms) * 16;
            ASSERT_LE(at + count, s.size());
            int crossings = 0;
            bool silent = true;
            for (size_t i = at; i < at + count; ++i) {
                if (s[i] != 0) silent = false;
                if (i > at && ((s[i - 1] < 0) != (s[i] < 0))) ++crossings;
            }
            if (seg.hz == 0) {
                EXPECT_TRUE(silent);
            } else {
                // A sine of hz crosses zero twice per period.
                EXPECT_NEAR(crossings, 2.0 * seg.hz * seg.ms / 1000.0, 3.0) << seg.hz << " Hz";
                EXPECT_EQ(s[at], 0);  // faded in: no click
            }
            at += count;
        }
        EXPECT_EQ(at, s.size());
    }
}

}  // namespace
