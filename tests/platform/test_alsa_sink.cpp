// The ALSA sink on ALSA's "null" device, with the main loop on the virtual
// clock: the playback thread's callbacks arrive only through the loop, so the
// tests pump it (with a generous wall-clock bound) until they come. What the
// device was given is seen through the sink's write observer and compared
// with samples computed here from the writer's formula. Also the sink factory
// and its NAVI_AUDIO setting.
#include "platform/audio/alsa_sink.h"
#include "platform/audio/audio_sinks.h"
#include "platform/audio/file_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/runloop/runloop.h"
#include "tests/platform/wave_writer.h"

namespace {

using navi::platform::AlsaSink;
using navi::platform::RunLoop;
using navi::platform::WaveError;
using navi::test::WaveParams;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr const char *kNullDevice = "null";
// Wall-clock bound for a callback to arrive: far beyond what a short file
// takes, only there so that a fault fails the test instead of hanging it.
constexpr int64_t kWaitMs = 20000;
// Wall time the loop is served after a result to see that nothing more comes.
constexpr int64_t kQuietMs = 300;

WaveParams params(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames) {
    WaveParams p;
    p.channels = channels;
    p.sampleRate = rate;
    p.bitsPerSample = bits;
    p.frames = frames;
    return p;
}

// What the observer saw, from the playback thread. A gate, when closed, holds
// the first write until the test opens it.
class Writes {
public:
    AlsaSink::WriteObserver observer() {
        return [this](const uint8_t *bytes, size_t size) {
            std::unique_lock<std::mutex> lock(mutex_);
            bytes_.insert(bytes_.end(), bytes, bytes + size);
            ++calls_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        };
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool waitForFirst() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return calls_ > 0; });
    }
    Bytes bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.clear();
        calls_ = 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Bytes bytes_;
    int calls_ = 0;
    bool open_ = true;
};

class AlsaSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        RunLoop::main().bindToCurrentThread();
        dir_ = fs::temp_directory_path() /
               ("navi-alsa-sink-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        fs::remove_all(dir_);
    }

    std::string write(const std::string &name, const Bytes &bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    void listen(AlsaSink &sink) {
        sink.setFinishCallback([this](bool ok) {
            EXPECT_TRUE(RunLoop::main().isLoopThread());
            log.push_back(ok ? "finish" : "finish-failed");
        });
        sink.setDecodeErrorCallback([this](WaveError e) {
            EXPECT_TRUE(RunLoop::main().isLoopThread());
            log.push_back(std::string("error ") + navi::platform::waveErrorName(e));
        });
    }
    // Serves the loop until a callback has come (false when none in time).
    bool waitForCallback() {
        const size_t before = log.size();
        return RunLoop::main().runUntil([&] { return log.size() > before; }, kWaitMs);
    }
    // Serves the loop for a while, expecting nothing to happen.
    void serveQuietly() {
        RunLoop::main().runUntil([] { return false; }, kQuietMs);
    }

    fs::path dir_;
    std::vector<std::string> log;
};

// Every layout the sink plays reaches the device whole and unchanged at full
// volume, and ends in exactly one finish(true).
TEST_F(AlsaSinkTest, PlaysEachLayoutToTheEndOnce) {
    const struct {
        const char *name;
        WaveParams p;
    } cases[] = {
        {"mono 16-bit 16 kHz, 200 ms", params(1, 16000, 16, 3200)},
        {"stereo 16-bit 44.1 kHz", params(2, 44100, 16, 4410)},
        {"mono 8-bit 8 kHz", params(1, 8000, 8, 1600)},
        {"stereo 8-bit 11.025 kHz", params(2, 11025, 8, 1103)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        AlsaSink sink(kNullDevice);
        Writes writes;
        sink.setWriteObserver(writes.observer());
        listen(sink);
        ASSERT_TRUE(sink.open(write("tone.wav", navi::test::waveFile(c.p))));
        ASSERT_TRUE(sink.prepare());
        ASSERT_TRUE(sink.play());
        EXPECT_TRUE(sink.isPlaying());
        ASSERT_TRUE(waitForCallback());
        serveQuietly();
        EXPECT_EQ(log, std::vector<std::string>{"finish"});
        EXPECT_FALSE(sink.isPlaying());
        EXPECT_EQ(writes.bytes(), navi::test::sampleBytes(c.p));
    }
}

// After a finish, play() starts the file over.
TEST_F(AlsaSinkTest, PlaysAgainFromTheStart) {
    const WaveParams p = params(1, 16000, 16, 3200);
    AlsaSink sink(kNullDevice);
    Writes writes;
    sink.setWriteObserver(writes.observer());
    listen(sink);
    ASSERT_TRUE(sink.open(write("tone.wav", navi::test::waveFile(p))));
    for (int round = 0; round < 2; ++round) {
        writes.clear();
        ASSERT_TRUE(sink.play());
        ASSERT_TRUE(waitForCallback());
        EXPECT_EQ(writes.bytes(), navi::test::sampleBytes(p));
    }
    serveQuietly();
    EXPECT_EQ(log, (std::vector<std::string>{"finish", "finish"}));
}

// Stop while the device is being written: no finish ever; the sink is idle
// and plays the whole file again from the start.
TEST_F(AlsaSinkTest, StopDuringPlaybackGivesNoFinish) {
    const WaveParams p = params(1, 16000, 16, 16000);
    AlsaSink sink(kNullDevice);
    Writes writes;
    sink.setWriteObserver(writes.observer());
    listen(sink);
    ASSERT_TRUE(sink.open(write("long.wav", navi::test::waveFile(p))));

    // Held in its first write while stop() is asked (the opener lets the
    // write go on once stop() waits for the thread).
    writes.close();
    ASSERT_TRUE(sink.play());
    ASSERT_TRUE(writes.waitForFirst());
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        writes.open();
    });
    sink.stop();
    opener.join();
    EXPECT_FALSE(sink.isPlaying());
    serveQuietly();
    EXPECT_TRUE(log.empty());

    // Held while paused, then stopped: still nothing.
    writes.clear();
    writes.close();
    ASSERT_TRUE(sink.play());
    ASSERT_TRUE(writes.waitForFirst());
    sink.pause();
    writes.open();
    sink.stop();
    serveQuietly();
    EXPECT_TRUE(log.empty());
    EXPECT_LT(writes.bytes().size(), navi::test::sampleBytes(p).size());

    writes.clear();
    ASSERT_TRUE(sink.play());
    ASSERT_TRUE(waitForCallback());
    serveQuietly();
    EXPECT_EQ(log, std::vector<std::string>{"finish"});
    EXPECT_EQ(writes.bytes(), navi::test::sampleBytes(p));
}

// Pause holds the writes and the finish; resume plays on from where it was
// and the file ends once.
TEST_F(AlsaSinkTest, PauseHoldsAndResumeContinues) {
    const WaveParams p = params(2, 16000, 16, 8000);
    AlsaSink sink(kNullDevice);
    Writes writes;
    sink.setWriteObserver(writes.observer());
    listen(sink);
    ASSERT_TRUE(sink.open(write("tone.wav", navi::test::waveFile(p))));

    writes.close();
    ASSERT_TRUE(sink.play());
    ASSERT_TRUE(writes.waitForFirst());
    sink.pause();
    EXPECT_FALSE(sink.isPlaying());
    writes.open();
    serveQuietly();
    EXPECT_TRUE(log.empty());
    const size_t heldAt = writes.bytes().size();
    EXPECT_LT(heldAt, navi::test::sampleBytes(p).size());

    sink.resume();
    EXPECT_TRUE(sink.isPlaying());
    ASSERT_TRUE(waitForCallback());
    serveQuietly();
    EXPECT_EQ(log, std::vector<std::string>{"finish"});
    EXPECT_FALSE(sink.isPlaying());
    EXPECT_EQ(writes.bytes(), navi::test::sampleBytes(p));  // nothing twice, nothing left out
}

// A pause that comes after the last write holds the finish until resume().
TEST_F(AlsaSinkTest, FinishWhilePausedComesOnResume) {
    const WaveParams p = params(1, 8000, 16, 80);
    AlsaSink sink(kNullDevice);
    listen(sink);
    ASSERT_TRUE(sink.open(write("short.wav", navi::test::waveFile(p))));
    ASSERT_TRUE(sink.play());
    // The playback thread has written and drained everything once its end
    // waits on the loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (RunLoop::main().pendingTaskCount() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(RunLoop::main().pendingTaskCount(), 1u);
    sink.pause();
    serveQuietly();
    EXPECT_TRUE(log.empty());
    sink.resume();
    EXPECT_TRUE(log.empty());  // never from inside a call on the sink
    ASSERT_TRUE(waitForCallback());
    serveQuietly();
    EXPECT_EQ(log, std::vector<std::string>{"finish"});
    EXPECT_FALSE(sink.isPlaying());
}

// Files that read but do not decode open, and play() reports the reader's
// error on the loop; nothing reaches the device and no finish follows. A
// missing file does not open.
TEST_F(AlsaSinkTest, HostileFilesGiveTheDecodeError) {
    using navi::test::chunk;
    using navi::test::formatBody;
    using navi::test::riff;
    const WaveParams good = params(1, 16000, 16, 400);
    const Bytes whole = navi::test::waveFile(good);
    const struct {
        const char *name;
        Bytes file;
        WaveError error;
    } cases[] = {
        {"truncated", Bytes(whole.begin(), whole.end() - 101), WaveError::Truncated},
        {"data chunk past the end",
         riff({chunk("fmt ", formatBody(good)), chunk("data", navi::test::sampleBytes(good), 1u << 30)}),
         WaveError::ChunkPastEnd},
        {"0 channels", navi::test::waveFile(params(0, 16000, 16, 10)), WaveError::BadChannels},
        {"24-bit", navi::test::waveFile(params(1, 16000, 24, 10)), WaveError::BadBitsPerSample},
        {"compressed", [] {
             WaveParams p = params(1, 16000, 16, 10);
             p.formatCode = 2;
             return navi::test::waveFile(p);
         }(),
         WaveError::NotPcm},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        AlsaSink sink(kNullDevice);
        Writes writes;
        sink.setWriteObserver(writes.observer());
        listen(sink);
        ASSERT_TRUE(sink.open(write("bad.wav", c.file)));
        // The reader's own verdict, so that the expectation is not ours alone.
        navi::platform::WaveInfo info;
        EXPECT_EQ(navi::platform::readWave(c.file.data(), c.file.size(), &info), c.error);
        EXPECT_EQ(sink.decodeError(), c.error);
        ASSERT_TRUE(sink.play());
        EXPECT_TRUE(log.empty());
        ASSERT_TRUE(waitForCallback());
        serveQuietly();
        EXPECT_EQ(log, std::vector<std::string>{std::string("error ") + navi::platform::waveErrorName(c.error)});
        EXPECT_FALSE(sink.isPlaying());
        EXPECT_TRUE(writes.bytes().empty());
    }

    AlsaSink sink(kNullDevice);
    EXPECT_FALSE(sink.open((dir_ / "missing.wav").string()));
    EXPECT_FALSE(sink.prepare());
    EXPECT_FALSE(sink.play());
}

// A device that cannot be opened ends the playback with finish(false), once.
TEST_F(AlsaSinkTest, DeviceThatFailsGivesFinishFalse) {
    AlsaSink sink("navi-test-no-such-device");
    listen(sink);
    ASSERT_TRUE(sink.open(write("tone.wav", navi::test::waveFile(params(1, 16000, 16, 1600)))));
    ASSERT_TRUE(sink.play());
    ASSERT_TRUE(waitForCallback());
    serveQuietly();
    EXPECT_EQ(log, std::vector<std::string>{"finish-failed"});
    EXPECT_FALSE(sink.isPlaying());
}

// The volume scales the samples handed to the device, clamped to 0..1; the
// expected samples are computed here from the writer's saw tooth.
TEST_F(AlsaSinkTest, VolumeScalesTheSamplesWithinZeroToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float asked;
        float applied;
    } volumes[] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {0.25f, 0.25f}, {0.0f, 0.0f},
                   {2.0f, 1.0f}, {-1.0f, 0.0f}, {nan, 0.0f}};
    for (const uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
        const WaveParams p = params(2, 8000, bits, 700);
        const Bytes original = navi::test::sampleBytes(p);
        const std::string path = write("tone.wav", navi::test::waveFile(p));
        for (const auto &v : volumes) {
            SCOPED_TRACE("bits " + std::to_string(bits) + ", volume " + std::to_string(v.asked));
            log.clear();
            AlsaSink sink(kNullDevice);
            Writes writes;
            sink.setWriteObserver(writes.observer());
            listen(sink);
            ASSERT_TRUE(sink.open(path));
            sink.setVolume(v.asked);
            EXPECT_EQ(sink.volume(), v.applied);
            ASSERT_TRUE(sink.play());
            ASSERT_TRUE(waitForCallback());
            EXPECT_EQ(log, std::vector<std::string>{"finish"});

            Bytes expected;
            for (uint32_t f = 0; f < p.frames; ++f) {
                for (uint32_t c = 0; c < p.channels; ++c) {
                    const uint32_t raw = f * 97u + c * 1000u;  // as the writer makes it
                    if (bits == 8) {
                        const int centred = static_cast<int>(raw & 0xFF) - 128;
                        expected.push_back(static_cast<uint8_t>(std::lround(centred * v.applied) + 128));
                    } else {
                        const int sample = static_cast<int16_t>(static_cast<uint16_t>(raw & 0xFFFF));
                        const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(std::lround(sample * v.applied)));
                        expected.push_back(static_cast<uint8_t>(scaled & 0xFF));
                        expected.push_back(static_cast<uint8_t>(scaled >> 8));
                    }
                }
            }
            EXPECT_EQ(writes.bytes(), expected);
            if (v.applied == 1.0f) {
                EXPECT_EQ(writes.bytes(), original);
            }
        }
    }
}

// A sink that goes away mid-playback waits for its thread and calls nothing.
TEST_F(AlsaSinkTest, DestroyedMidPlaybackCallsNothing) {
    const WaveParams p = params(1, 16000, 16, 32000);
    Writes writes;
    {
        AlsaSink sink(kNullDevice);
        sink.setWriteObserver(writes.observer());
        listen(sink);
        ASSERT_TRUE(sink.open(write("long.wav", navi::test::waveFile(p))));
        writes.close();
        ASSERT_TRUE(sink.play());
        ASSERT_TRUE(writes.waitForFirst());
        sink.pause();
        writes.open();
    }
    serveQuietly();
    EXPECT_TRUE(log.empty());
}

// NAVI_AUDIO: unset or empty gives the file sink, alsa[:DEVICE] the ALSA sink
// on that device ("default" when none), anything else the file sink with a
// note naming the value.
TEST(AudioSinkFactory, ChoosesTheSinkFromTheEnvironment) {
    const char *saved = std::getenv(navi::platform::kAudioOutputEnv);
    const std::string savedValue = saved != nullptr ? saved : "";
    const struct {
        const char *value;  // nullptr: unset
        const char *alsaDevice;  // nullptr: the file sink
        bool note;
    } cases[] = {
        {nullptr, nullptr, false},
        {"", nullptr, false},
        {"alsa", "default", false},
        {"alsa:", "default", false},
        {"alsa:null", "null", false},
        {"alsa:hw:0,0", "hw:0,0", false},
        {"pulse", nullptr, true},
        {"alsanull", nullptr, true},
        {"ALSA", nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr) {
            ::setenv(navi::platform::kAudioOutputEnv, c.value, 1);
        } else {
            ::unsetenv(navi::platform::kAudioOutputEnv);
        }
        ::testing::internal::CaptureStderr();
        auto sink = navi::platform::makeAudioSink();
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(sink, nullptr);
        auto *alsa = dynamic_cast<AlsaSink *>(sink.get());
        if (c.alsaDevice != nullptr) {
            ASSERT_NE(alsa, nullptr);
            EXPECT_EQ(alsa->device(), c.alsaDevice);
        } else {
            EXPECT_NE(dynamic_cast<navi::platform::FileSink *>(sink.get()), nullptr);
        }
        if (c.note) {
            EXPECT_NE(err.find(std::string("NAVI_AUDIO=") + c.value), std::string::npos) << err;
        } else {
            EXPECT_TRUE(err.empty()) << err;
        }
    }
    if (saved != nullptr) {
        ::setenv(navi::platform::kAudioOutputEnv, savedValue.c_str(), 1);
    } else {
        ::unsetenv(navi::platform::kAudioOutputEnv);
    }
}

}  // namespace
