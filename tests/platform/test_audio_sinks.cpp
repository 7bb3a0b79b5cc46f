// The audio sinks on the main loop's virtual clock: the file sink finishes
// after exactly the file's duration (shifted by pauses, cancelled by stop and
// by another open), reports undecodable files on the loop and keeps copies;
// the recording sink keeps every call and delivers what the test fires.
#include "platform/audio/file_sink.h"
#include "platform/audio/recording_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/runloop/runloop.h"
#include "tests/platform/wave_writer.h"
#include "tools/wavtones/wavtones.h"

namespace {

using navi::platform::FileSink;
using navi::platform::RecordingSink;
using navi::platform::RunLoop;
using navi::platform::WaveError;
using navi::test::WaveParams;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// SetUp resets the virtual clock to this moment, so now() counts from zero and the logged times
// stay small numbers.
constexpr int64_t kStart = RunLoop::kVirtualEpochMs;

// Nothing is checked here, so tests can also ask for headers the sink must refuse, such as 24 bits
// or zero channels.
WaveParams params(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames) {
    WaveParams p;
    p.channels = channels;
    p.sampleRate = rate;
    p.bitsPerSample = bits;
    p.frames = frames;
    return p;
}

// Runs a test on the main loop's virtual clock, where time moves by advance() and not by waiting.
// listen() turns callbacks into lines such as "finish@101", so one comparison with log checks
// which callback came, when, how often and in what order. Sinks are locals of the test body and so
// die before TearDown, while the log they write to lives in the fixture.
class SinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        // The callbacks check isLoopThread(), so the thread that runs the test has to be the
        // loop's own.
        RunLoop::main().bindToCurrentThread();
        // The process id keeps parallel runs of the test program apart, the test name keeps tests
        // within one process apart.
        dir_ = fs::temp_directory_path() /
               ("navi-audio-sinks-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a run that ended early may have left a folder of this
        // name. It goes first, because one test counts the files it finds.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        fs::remove_all(dir_);
    }

    // An existing file of that name is replaced, which tests use to swap the contents under a path
    // already opened. The stream closes on return, so the bytes are on disk before a sink opens
    // the path.
    std::string write(const std::string &name, const Bytes &bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Logs each callback with its loop time since the start.
    void listen(navi::platform::AudioSink &sink) {
        // The lambda holds the fixture and not the sink, so a call made after the sink's end would
        // still show up in log.
        sink.setFinishCallback([this](bool ok) {
            EXPECT_TRUE(RunLoop::main().isLoopThread());
            log.push_back(std::string(ok ? "finish" : "finish-failed") + "@" + std::to_string(now()));
        });
        sink.setDecodeErrorCallback([this](WaveError e) {
            EXPECT_TRUE(RunLoop::main().isLoopThread());
            log.push_back("error " + std::string(navi::platform::waveErrorName(e)) + "@" + std::to_string(now()));
        });
    }
    static int64_t now() { return RunLoop::main().nowMs() - kStart; }
    static void advance(int64_t ms) { RunLoop::main().advance(ms); }

    fs::path dir_;
    std::vector<std::string> log;
};

using FileSinkTest = SinkTest;
using RecordingSinkTest = SinkTest;

TEST_F(FileSinkTest, FinishesAfterExactlyTheFilesDuration) {
    struct Case {
        WaveParams p;
        int64_t ms;  // by hand: frames / rate rounded up
    };
    // The duration counts frames, not samples or bytes: 22050 stereo frames at 22050 Hz last 1000
    // ms, whatever the channels and bits. A started millisecond counts in full, so 1601 / 16000 s
    // = 100.0625 ms gives 101.
    const Case cases[] = {
        {params(1, 16000, 16, 1601), 101},  // 100.06 ms
        {params(2, 22050, 8, 22050), 1000},
        {params(2, 44100, 16, 4410), 100},
        {params(1, 8000, 8, 1), 1},  // 0.125 ms
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        log.clear();
        FileSink sink;
        listen(sink);
        ASSERT_TRUE(sink.open(write("tone.wav", navi::test::waveFile(c.p))));
        sink.setVolume(1.0f);
        ASSERT_TRUE(sink.prepare());
        // In the first case play starts at 7 and the finish is due at 7 + 101 = 108. A clock
        // started by open() would give 101.
        advance(7);  // opening does not start the clock
        const int64_t t0 = now();
        ASSERT_TRUE(sink.play());
        EXPECT_TRUE(sink.isPlaying());
        // Stopping one millisecond short shows that the duration is rounded up: 1601 frames cut
        // down to 100 ms would have finished by now.
        advance(c.ms - 1);
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(sink.isPlaying());
        advance(1);
        EXPECT_EQ(log, std::vector<std::string>{"finish@" + std::to_string(t0 + c.ms)});
        EXPECT_FALSE(sink.isPlaying());
        // A long wait after the finish shows that it is reported once and does not repeat.
        advance(5000);
        EXPECT_EQ(log.size(), 1u);
        // Played again, it takes the whole duration again.
        const int64_t t1 = now();
        // No new open() is needed: the file stays loaded after its finish.
        ASSERT_TRUE(sink.play());
        advance(c.ms);
        EXPECT_EQ(log.back(), "finish@" + std::to_string(t1 + c.ms));
    }
}

// The warning tones of the data set play for the sum of their segments.
TEST_F(FileSinkTest, PlaysTheWarningTonesForTheirLength) {
    const auto tones = navi::wavtones::warningTones();
    ASSERT_FALSE(tones.empty());
    for (const auto &tone : tones) {
        SCOPED_TRACE(tone.file);
        // The expected length comes from the tone's own segments, so the test follows the data set
        // when a tone changes.
        int64_t ms = 0;
        for (const auto &segment : tone.segments) ms += segment.ms;
        // A sum of zero would make the advance(ms - 1) below a step back in time.
        ASSERT_GT(ms, 0);
        log.clear();
        FileSink sink;
        listen(sink);
        ASSERT_TRUE(sink.open(write("tone.wav", navi::wavtones::waveFile(navi::wavtones::toneSamples(tone)))));
        // The result of decoding can be asked for after open(), before anything is played.
        EXPECT_EQ(sink.decodeError(), WaveError::None);
        const int64_t t0 = now();
        ASSERT_TRUE(sink.play());
        advance(ms - 1);
        EXPECT_TRUE(log.empty());
        advance(1);
        EXPECT_EQ(log, std::vector<std::string>{"finish@" + std::to_string(t0 + ms)});
    }
}

// The time to the next gap between words follows the playback on the clock:
// 300 ms of sound, a 100 ms pause, 300 ms of sound; paused or stopped, none.
TEST_F(FileSinkTest, TimeToTheNextWordGapFollowsThePlayback) {
    // These values serve the format chunk alone, so the frame count can stay 0. The samples are
    // put together by hand below.
    WaveParams p = params(1, 16000, 16, 0);
    Bytes samples;
    // Appends mono 16-bit sound at 16 samples per millisecond. The loud part is a sawtooth that
    // climbs from -16000 to 39 * 800 - 16000 = 15200 and starts again every 40 samples, or 2.5 ms.
    // The quiet part is all zeros.
    auto put = [&](int ms, bool loud) {
        for (int i = 0; i < ms * 16; ++i) {
            const int16_t v = loud ? static_cast<int16_t>((i % 40) * 800 - 16000) : 0;
            // Wave files store samples with the low byte first.
            samples.push_back(static_cast<uint8_t>(v & 0xFF));
            samples.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    };
    put(300, true);
    put(100, false);
    put(300, true);
    const Bytes file = navi::test::riff(
        {navi::test::chunk("fmt ", navi::test::formatBody(p)), navi::test::chunk("data", samples)});
    FileSink sink;
    listen(sink);
    ASSERT_TRUE(sink.open(write("words.wav", file)));
    EXPECT_EQ(sink.msToWordGap(), 0) << "not playing yet";
    ASSERT_TRUE(sink.play());
    // The answer aims at the middle of the pause, not its start: the pause runs from 300 to 400
    // ms, so its middle is 350 ms away.
    EXPECT_EQ(sink.msToWordGap(), 350);
    advance(100);
    EXPECT_EQ(sink.msToWordGap(), 250);
    sink.pause();
    EXPECT_EQ(sink.msToWordGap(), 0);
    // The second spent paused does not count as playback. The position stays at 100 ms, and 350 -
    // 100 gives 250 again after resume().
    advance(1000);
    sink.resume();
    EXPECT_EQ(sink.msToWordGap(), 250) << "the pause did not move the playback";
    // The position is now 370 ms, past the middle of the pause but still inside it, so the gap is
    // here already.
    advance(270);
    EXPECT_EQ(sink.msToWordGap(), 0) << "inside the pause: now";
    // At 470 ms no further pause follows, so the answer is the time left in the file: 700 - 470 =
    // 230.
    advance(100);
    EXPECT_EQ(sink.msToWordGap(), 230) << "the rest plays out to its end";
    sink.stop();
    EXPECT_EQ(sink.msToWordGap(), 0);
}

// With no frames the finish is due at once. It still goes through the loop, so a caller gets its
// result from play() before the callback runs.
TEST_F(FileSinkTest, EmptyDataFinishesOnTheLoopNotInsidePlay) {
    FileSink sink;
    listen(sink);
    ASSERT_TRUE(sink.open(write("empty.wav", navi::test::waveFile(params(1, 16000, 16, 0)))));
    ASSERT_TRUE(sink.play());
    EXPECT_TRUE(log.empty());
    // This runs what is due without moving the clock, hence the finish at 0.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"finish@0"});
}

// One sink goes through the whole test and the clock is not reset between the parts, so each
// expected time builds on the one before.
TEST_F(FileSinkTest, StopPauseResumeAndReopenMoveTheFinish) {
    const std::string path = write("a.wav", navi::test::waveFile(params(1, 16000, 16, 16000)));  // 1000 ms
    FileSink sink;
    listen(sink);
    ASSERT_TRUE(sink.open(path));

    // Stop cancels the finish; play after it starts over.
    ASSERT_TRUE(sink.play());
    advance(400);
    sink.stop();
    EXPECT_FALSE(sink.isPlaying());
    // Stop takes the timer off the loop instead of leaving it to fire and be ignored.
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
    advance(3000);
    EXPECT_TRUE(log.empty());
    // After stop the full 1000 ms count again: the finish comes at 3400 + 1000 and not after the
    // 600 ms that were left.
    ASSERT_TRUE(sink.play());  // at 3400
    advance(999);
    EXPECT_TRUE(log.empty());
    advance(1);
    EXPECT_EQ(log, std::vector<std::string>{"finish@4400"});

    // Each pause shifts the finish by the time spent paused; pausing twice or
    // resuming while playing changes nothing.
    log.clear();
    ASSERT_TRUE(sink.play());  // at 4400
    advance(300);
    // Played so far: 300 ms. The sound runs on from 5200 to 5400, which makes 500 ms, and
    // continues at 5450 with 500 ms left, so it ends at 5950. A second pause or resume that was
    // counted would move that end.
    sink.pause();
    sink.pause();
    EXPECT_FALSE(sink.isPlaying());
    advance(500);
    sink.resume();
    sink.resume();
    advance(200);
    sink.pause();
    advance(50);
    ASSERT_TRUE(sink.play());  // play continues a paused file
    EXPECT_TRUE(sink.isPlaying());
    advance(499);
    EXPECT_TRUE(log.empty());
    advance(1);
    EXPECT_EQ(log, std::vector<std::string>{"finish@5950"});  // 4400 + 1000 + 500 + 50

    // Opening another file while one plays drops the first one's finish.
    log.clear();
    ASSERT_TRUE(sink.play());  // at 5950
    advance(100);
    // The first file would have finished at 6950, well within the 2000 ms that follow, so an empty
    // log shows that its timer is gone.
    ASSERT_TRUE(sink.open(write("b.wav", navi::test::waveFile(params(2, 8000, 8, 400)))));  // 50 ms
    EXPECT_FALSE(sink.isPlaying());
    advance(2000);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(sink.play());  // at 8050
    advance(50);
    EXPECT_EQ(log, std::vector<std::string>{"finish@8100"});
}

// Neither open() nor play() returns false for such a file. The decode error callback carries the
// failure, and the finish callback stays silent.
TEST_F(FileSinkTest, UndecodableFilesReportOnTheLoopAndNeverFinish) {
    struct Case {
        const char *name;
        Bytes file;
        const char *error;
    };
    Bytes truncated = navi::test::waveFile(params(1, 16000, 16, 100));
    // 100 mono frames of 16 bits make 200 bytes of sound; without the last byte the data is
    // shorter than the header states.
    truncated.resize(truncated.size() - 1);
    const Case cases[] = {
        {"24-bit", navi::test::waveFile(params(1, 16000, 24, 100)), "error neither 8 nor 16 bits@0"},
        {"0 channels", navi::test::waveFile(params(0, 16000, 16, 100)), "error neither mono nor stereo@0"},
        {"truncated", truncated, "error truncated@0"},
        {"not a wave", {'h', 'e', 'l', 'l', 'o'}, "error not a RIFF wave file@0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the clock back to zero, because the case before moved it by 10 seconds and the
        // expected texts end in "@0".
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        log.clear();
        FileSink sink;
        listen(sink);
        ASSERT_TRUE(sink.open(write("bad.wav", c.file)));  // it reads: the error comes at play
        ASSERT_TRUE(sink.play());
        EXPECT_TRUE(log.empty());  // not from inside play()
        EXPECT_FALSE(sink.isPlaying());
        // Far longer than 100 frames could last, so a finish that followed the error would be in
        // log as a second entry.
        advance(10000);
        EXPECT_EQ(log, std::vector<std::string>{c.error});
    }
    // A stop right after play drops the error too.
    RunLoop::main().reset(RunLoop::ClockMode::Virtual);
    log.clear();
    FileSink sink;
    listen(sink);
    ASSERT_TRUE(sink.open(write("bad.wav", cases[0].file)));
    ASSERT_TRUE(sink.play());
    sink.stop();
    advance(10000);
    EXPECT_TRUE(log.empty());
}

// A file that cannot be read is reported by the return values alone. No callback is left to come,
// unlike for a file that reads but does not decode.
TEST_F(FileSinkTest, MissingFileFailsToOpenAndPlay) {
    FileSink sink;
    listen(sink);
    EXPECT_FALSE(sink.open((dir_ / "missing.wav").string()));
    EXPECT_FALSE(sink.prepare());
    EXPECT_FALSE(sink.play());
    advance(1000);
    EXPECT_TRUE(log.empty());
}

TEST_F(FileSinkTest, KeepsACopyOfTheFileAsOpened) {
    const Bytes first = navi::test::waveFile(params(1, 16000, 16, 160));
    const std::string path = write("prompt.wav", first);
    const fs::path keep = dir_ / "kept" / "sub";  // made when missing
    // The second argument is the folder for the copies. Nothing is kept until a name is set as
    // well.
    FileSink sink(RunLoop::main(), keep.string());
    listen(sink);
    sink.setKeepName("001.wav");
    ASSERT_TRUE(sink.open(path));
    // The path is rewritten between open() and play(). The copy must match the first contents, so
    // the sink has to work from the bytes it read in open(). The finish at 10 ms agrees: 160 /
    // 16000 s, where the new file would last 1 ms.
    write("prompt.wav", navi::test::waveFile(params(2, 8000, 8, 3)));  // the next prompt overwrites it
    ASSERT_TRUE(sink.play());
    // The copy is read back before the loop moves, so play() itself has to write it.
    std::ifstream in(keep / "001.wav", std::ios::binary);
    const Bytes kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, first);
    advance(10);
    EXPECT_EQ(log, std::vector<std::string>{"finish@10"});

    // The name is used once: playing again keeps nothing more.
    ASSERT_TRUE(sink.play());
    advance(10);
    EXPECT_EQ(std::distance(fs::directory_iterator(keep), fs::directory_iterator()), 1);

    // A copy that cannot be written fails the play.
    FileSink noFolder;
    ASSERT_TRUE(noFolder.open(path));
    noFolder.setKeepName("002.wav");
    EXPECT_FALSE(noFolder.play());
    // A regular file stands where the folder should be, so the folder cannot be made.
    FileSink blocked(RunLoop::main(), (dir_ / "prompt.wav").string());  // a file, not a folder
    ASSERT_TRUE(blocked.open(path));
    blocked.setKeepName("003.wav");
    EXPECT_FALSE(blocked.play());
}

// Destroying a sink has to take back both kinds of pending callback: the finish due at 100 ms and
// the decode error waiting on the loop. Both sinks go at the end of the inner block, before the
// loop has run.
TEST_F(FileSinkTest, NoCallbackReachesASinkThatIsGone) {
    const std::string path = write("a.wav", navi::test::waveFile(params(1, 8000, 8, 800)));
    const std::string bad = write("bad.wav", navi::test::waveFile(params(1, 8000, 24, 800)));
    {
        FileSink sink;
        listen(sink);
        ASSERT_TRUE(sink.open(path));
        ASSERT_TRUE(sink.play());
        FileSink other;
        listen(other);
        ASSERT_TRUE(other.open(bad));
        ASSERT_TRUE(other.play());
    }
    advance(1000);
    EXPECT_TRUE(log.empty());
}

// Values outside 0 to 1 are moved to the nearer end, not refused. The numbers used are exact in
// binary, so they can be compared with ==.
TEST_F(FileSinkTest, VolumeIsClamped) {
    FileSink sink;
    EXPECT_EQ(sink.volume(), 1.0f);
    sink.setVolume(0.25f);
    EXPECT_EQ(sink.volume(), 0.25f);
    sink.setVolume(3.0f);
    EXPECT_EQ(sink.volume(), 1.0f);
    sink.setVolume(-1.0f);
    EXPECT_EQ(sink.volume(), 0.0f);
}

TEST_F(RecordingSinkTest, KeepsEveryCallWithItsArguments) {
    RecordingSink sink;
    // The test writes no such file: this sink notes the path and returns the result it is set to.
    ASSERT_TRUE(sink.open("/tmp/a.wav"));
    sink.setVolume(0.5f);
    ASSERT_TRUE(sink.prepare());
    ASSERT_TRUE(sink.play());
    EXPECT_TRUE(sink.isPlaying());
    sink.pause();
    EXPECT_FALSE(sink.isPlaying());
    sink.resume();
    EXPECT_TRUE(sink.isPlaying());
    sink.setVolume(7.0f);
    sink.stop();
    EXPECT_FALSE(sink.isPlaying());
    ASSERT_TRUE(sink.open("/tmp/b.wav"));

    using C = RecordingSink::Call;
    // A copy of the list, so the clearCalls() at the end does not empty what is compared here.
    const std::vector<RecordingSink::Call> calls = sink.calls();
    const std::vector<C::Kind> kinds = {C::Open, C::SetVolume, C::Prepare, C::Play, C::Pause,
                                        C::Resume, C::SetVolume, C::Stop, C::Open};
    // The checks below index up to calls[8], so a list of another length ends the test here.
    ASSERT_EQ(calls.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(calls[i].kind, kinds[i]) << i;
    EXPECT_EQ(calls[0].path, "/tmp/a.wav");
    EXPECT_EQ(calls[1].volume, 0.5f);
    EXPECT_EQ(calls[6].volume, 7.0f);  // as asked; the sink holds it clamped
    EXPECT_EQ(sink.volume(), 1.0f);
    EXPECT_EQ(calls[8].path, "/tmp/b.wav");
    EXPECT_EQ(sink.openPath(), "/tmp/b.wav");
    sink.clearCalls();
    EXPECT_TRUE(sink.calls().empty());
}

TEST_F(RecordingSinkTest, DeliversWhatTheTestFiresOnTheLoop) {
    RecordingSink sink;
    listen(sink);
    ASSERT_TRUE(sink.open("a.wav"));
    ASSERT_TRUE(sink.play());
    sink.fireFinish();
    EXPECT_TRUE(log.empty());  // posted, not called
    // The posted finish runs before the clock moves and is logged at 0. The clock then stands at
    // 3, the time the next two callbacks carry.
    advance(3);
    EXPECT_EQ(log, std::vector<std::string>{"finish@0"});
    EXPECT_FALSE(sink.isPlaying());

    ASSERT_TRUE(sink.play());
    // False stands for a playback that ended badly. The error fired after it arrives second, so
    // the order of firing is kept.
    sink.fireFinish(false);
    sink.fireDecodeError(WaveError::NotPcm);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"finish@0", "finish-failed@3", "error not linear PCM@3"}));

    // Stop or another open before the loop runs drops what was fired.
    log.clear();
    // Two separate drops: stop() discards the finish, then open() discards the decode error fired
    // after that stop.
    sink.fireFinish();
    sink.stop();
    sink.fireDecodeError(WaveError::Truncated);
    ASSERT_TRUE(sink.open("b.wav"));
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log.empty());

    // Scripted failures, and nothing reaches a sink that is gone.
    sink.setOpenResult(false);
    EXPECT_FALSE(sink.open("c.wav"));
    EXPECT_EQ(sink.openPath(), "");
    EXPECT_FALSE(sink.prepare());
    EXPECT_FALSE(sink.play());
    sink.setOpenResult(true);
    // Here open() succeeds and play() alone fails, which must not leave the sink marked as
    // playing.
    sink.setPlayResult(false);
    ASSERT_TRUE(sink.open("d.wav"));
    EXPECT_FALSE(sink.play());
    EXPECT_FALSE(sink.isPlaying());
    {
        // It needs no open() before firing. The finish is still waiting on the loop when the sink
        // goes at the end of this block.
        RecordingSink gone;
        listen(gone);
        gone.fireFinish();
    }
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log.empty());
}

}  // namespace
