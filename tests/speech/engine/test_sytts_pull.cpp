// Pull mode: the ring between the synthesis thread and the host's reader.
//
// The first group drives a bare ring (no instance): notifications and
// thresholds worked out by hand from the block sizes, padding after an
// underrun, the end of a run, the start notice kept out of the stream,
// blocks larger than the ring, a stopped writer, and threads - a writer
// without notification callback blocked on a full ring is woken by every
// read (no lost wake-up, many short runs over an 8-byte ring) and by the
// abort word. The second group goes through the interface: the bytes pulled
// by a reader thread equal the bytes pushed to an output callback for the
// same text, the argument answers of syTTS_GetData, and a reader that stops
// and calls syTTS_Exit. Every threaded test runs under a watchdog that fails
// the test instead of hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "speech/engine/api/sy_pull.h"
#include "speech/engine/api/sy_tts_instance.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/speech/engine/sytts_run_host.h"

namespace {

using namespace std::chrono_literals;

// Runs body on its own thread; when it has not finished after the limit,
// unblock() is called (it should make the body return) and the test fails.
// A body that still does not return ends the program with a message rather
// than hanging the suite.
void watchdog(const std::function<void()> &body, const std::function<void()> &unblock,
              std::chrono::seconds limit = 10s)
{
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "watchdog: the body did not finish within " << limit.count() << " s";
        unblock();
        if (done.wait_for(5s) != std::future_status::ready) {
            std::fprintf(stderr, "watchdog: the body is stuck, giving up\n");
            std::_Exit(3);
        }
    }
    worker.join();
    done.get();
}

constexpr uint32_t kPcm16k = 0x0210;

// A bare ring over its own buffer, with recorded notifications. The
// notification callback may read inside the notification (the host may).
struct Ring {
    std::vector<uint8_t> storage;
    syPull pull;
    int32_t runState = 1;
    std::atomic<int32_t> abortWord{0};
    struct Note {
        uint32_t code;
        uint32_t value;
        uint32_t buffered;  // in the ring when the notification came
    };
    std::vector<Note> notes;
    std::function<int(Ring &, uint32_t code)> onNote;  // null: answer 0

    explicit Ring(uint32_t capacity, bool withNotify = true, int32_t prefetchMs = -1) : storage(capacity)
    {
        syPull_Bind(&pull, withNotify ? notifyCb : nullptr, this, nullptr, nullptr, &runState, &abortWord);
        syPull_Reset(&pull, storage.data(), capacity);
        pull.prefetchMs = prefetchMs;
    }
    static int notifyCb(void *user, uint32_t code, uint32_t value)
    {
        auto *self = static_cast<Ring *>(user);
        self->notes.push_back({code, value, syPull_Buffered(&self->pull)});
        return self->onNote ? self->onNote(*self, code) : 0;
    }
    int write(const std::vector<uint8_t> &block, uint32_t code = kPcm16k)
    {
        return syPull_Write(&pull, code, block.data(), (uint32_t)block.size());
    }
    // Reads n bytes; the answer and the bytes delivered (the length the
    // reader was told).
    syStatus read(uint32_t n, std::vector<uint8_t> *out)
    {
        out->assign(n, 0xEE);
        uint32_t length = n;
        const syStatus s = syPull_Read(&pull, out->data(), &length);
        out->resize(length);
        return s;
    }
    std::vector<uint32_t> codes() const
    {
        std::vector<uint32_t> v;
        for (const Note &n : notes) v.push_back(n.code);
        return v;
    }
};

// Bytes counting up from first.
std::vector<uint8_t> counting(uint32_t n, uint32_t first = 0)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = (uint8_t)(first + i);
    return v;
}

// 16-bit samples as little-endian bytes.
std::vector<uint8_t> samples(std::initializer_list<int16_t> s)
{
    std::vector<uint8_t> v;
    for (int16_t x : s) {
        v.push_back((uint8_t)((uint16_t)x & 0xFF));
        v.push_back((uint8_t)((uint16_t)x >> 8));
    }
    return v;
}

// ---- Thresholds ----

TEST(PullRing, ReadyNoticeComesOnceMoreThanThePrefetchIsBuffered)
{
    // 100 ms of prefetch is 100 x {16, 22, 32, 44} bytes at 8, 11, 16 and
    // 22 kHz; other rates have no threshold. Blocks of 100 bytes: 257
    // arrives with the first block that takes the ring past it (1 ms at
    // 16 kHz is 32 bytes: the first block).
    struct Row {
        uint32_t rateCode;
        int32_t prefetchMs;
        uint32_t threshold;
    } rows[] = {
        {16, 100, 3200}, {8, 100, 1600}, {11, 100, 2200}, {22, 100, 4400}, {24, 100, 0}, {16, 1, 32},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.rateCode);
        Ring ring(8000, true, row.prefetchMs);
        for (int k = 0; k < 60 && ring.notes.empty(); ++k)
            ASSERT_EQ(ring.write(counting(100), 0x0200 | row.rateCode), 0);
        ASSERT_EQ(ring.codes(), std::vector<uint32_t>{SYTTS_PULL_READY});
        EXPECT_EQ(ring.notes[0].buffered, (row.threshold / 100 + 1) * 100);
        EXPECT_EQ(ring.pull.prefetchMs, row.prefetchMs);
    }
}

TEST(PullRing, PrefetchUnsetOrBeyondTheCapacityMeansHalfTheRing)
{
    // 4,000-byte ring: never set -> 2,000; 200 ms at 16 kHz = 6,400 > 4,000
    // -> the prefetch becomes -1 and the threshold 2,000 too.
    for (int32_t prefetch : {-1, 200}) {
        SCOPED_TRACE(prefetch);
        Ring ring(4000, true, prefetch);
        while (ring.notes.empty()) ASSERT_EQ(ring.write(counting(100)), 0);
        EXPECT_EQ(ring.notes[0].code, SYTTS_PULL_READY);
        EXPECT_EQ(ring.notes[0].buffered, 2100u);
        EXPECT_EQ(ring.pull.prefetchMs, -1);
    }
}

// ---- Notifications, padding, the end ----

TEST(PullRing, OneReadyNoticeThenOneFullNoticePerFullSpellThenTheEnd)
{
    // 1,000-byte ring (999 usable), threshold 500, blocks of 400:
    // block 1 -> 400; block 2 -> 800 > 500: 257; block 3 does not fit: 256
    // (the host reads 400 inside it) -> 800; block 4 likewise; the end 258.
    Ring ring(1000);
    std::vector<uint8_t> pulled, piece;
    ring.onNote = [&](Ring &r, uint32_t code) {
        if (code == SYTTS_PULL_FULL) {
            EXPECT_EQ(r.read(400, &piece), SYTTS_OK);
            pulled.insert(pulled.end(), piece.begin(), piece.end());
        }
        return 0;
    };
    std::vector<uint8_t> pushed;
    for (uint32_t k = 0; k < 4; ++k) {
        const std::vector<uint8_t> block = counting(400, k * 7);
        pushed.insert(pushed.end(), block.begin(), block.end());
        ASSERT_EQ(ring.write(block), 0);
    }
    ASSERT_EQ(syPull_Write(&ring.pull, kPcm16k, nullptr, 0), 0);
    syPull_Finish(&ring.pull);

    ASSERT_EQ(ring.codes(), (std::vector<uint32_t>{SYTTS_PULL_READY, SYTTS_PULL_FULL, SYTTS_PULL_FULL, SYTTS_PULL_END}));
    EXPECT_EQ(ring.notes[0].buffered, 800u);
    EXPECT_EQ(ring.notes[1].value, SYTTS_PULL_FULL_VALUE);
    EXPECT_EQ(ring.notes[1].buffered, 800u);
    // The rest after the end: 800 bytes, then the end of data.
    EXPECT_EQ(ring.read(1000, &piece), SYTTS_OK);
    EXPECT_EQ(piece.size(), 800u);
    pulled.insert(pulled.end(), piece.begin(), piece.end());
    EXPECT_EQ(pulled, pushed);
    EXPECT_EQ(ring.read(10, &piece), SYTTS_END_OF_DATA);
    EXPECT_TRUE(piece.empty());
}

TEST(PullRing, ARingFullBeforeTheThresholdSendsTheReadyNoticeInsteadOfFull)
{
    // 4,000-byte ring, 120 ms at 16 kHz: threshold 3,840. Blocks of 1,000:
    // the fourth does not fit (3,000 + 1,000 > 3,999) before 3,840 is
    // passed: the full ring is the ready notice; the next full spell is 256.
    Ring ring(4000, true, 120);
    std::vector<uint8_t> piece;
    ring.onNote = [&](Ring &r, uint32_t) {
        EXPECT_EQ(r.read(1000, &piece), SYTTS_OK);
        return 0;
    };
    for (int k = 0; k < 5; ++k) ASSERT_EQ(ring.write(counting(1000)), 0);
    EXPECT_EQ(ring.codes(), (std::vector<uint32_t>{SYTTS_PULL_READY, SYTTS_PULL_FULL}));
    EXPECT_EQ(ring.notes[0].buffered, 3000u);
}

TEST(PullRing, UnderrunPadsWithTheLastSampleUntilMoreThanTheThresholdIsBuffered)
{
    Ring ring(1000);  // threshold 500 once the first block came
    std::vector<uint8_t> got;
    // Nothing yet: padding with sample 0.
    EXPECT_EQ(ring.read(6, &got), SYTTS_NO_DATA);
    EXPECT_EQ(got, std::vector<uint8_t>(6, 0));

    const std::vector<uint8_t> a = samples({0x1111, 0x2222, 0x1234});
    ASSERT_EQ(ring.write(a), 0);  // 6 bytes <= 500: still starved
    EXPECT_EQ(ring.read(4, &got), SYTTS_NO_DATA);
    EXPECT_EQ(got, std::vector<uint8_t>(4, 0));
    std::vector<uint8_t> filler = counting(500, 3);
    ASSERT_EQ(ring.write(filler), 0);  // 506 > 500: the underrun ends
    EXPECT_EQ(ring.read(6, &got), SYTTS_OK);
    EXPECT_EQ(got, a);
    EXPECT_EQ(ring.read(500, &got), SYTTS_OK);
    EXPECT_EQ(got, filler);
    // Empty while the run goes on: the request is filled with the last
    // sample delivered (filler's last two bytes) and the length stays.
    const uint8_t lo = filler[498], hi = filler[499];
    EXPECT_EQ(ring.read(5, &got), SYTTS_NO_DATA);
    EXPECT_EQ(got, (std::vector<uint8_t>{lo, hi, lo, hi, lo}));
    // Starved again: 4 bytes (<= 500) are not handed out yet.
    ASSERT_EQ(ring.write(samples({7, 8})), 0);
    EXPECT_EQ(ring.read(2, &got), SYTTS_NO_DATA);
    EXPECT_EQ(got, (std::vector<uint8_t>{lo, hi}));
}

TEST(PullRing, AFinishedRunDrainsWhatIsLeftThenAnswersTheEnd)
{
    // Four bytes left, fewer than the threshold, in underrun: they are
    // delivered (not padding for ever), the rest of the request zeroed.
    Ring ring(1000);
    std::vector<uint8_t> got;
    ASSERT_EQ(ring.write(samples({0x0102, 0x0304})), 0);
    EXPECT_EQ(ring.read(2, &got), SYTTS_NO_DATA);
    ASSERT_EQ(syPull_Write(&ring.pull, kPcm16k, nullptr, 0), 0);
    syPull_Finish(&ring.pull);

    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    uint32_t length = 8;
    EXPECT_EQ(syPull_Read(&ring.pull, out, &length), SYTTS_OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{2, 1, 4, 3, 0, 0, 0, 0}));
    for (int k = 0; k < 2; ++k) {
        length = 8;
        EXPECT_EQ(syPull_Read(&ring.pull, out, &length), SYTTS_END_OF_DATA);
        EXPECT_EQ(length, 0u);
    }
}

TEST(PullRing, AWaitingWriterHasWhatIsBufferedHandedOut)
{
    // 1,000-byte ring, blocks of 600: the second waits for room. The host
    // asks for 1,000 bytes inside each notification - more than the ring
    // can hold beside the waiting block - and, with a threshold of 992, in
    // underrun below it. Both would pad for ever; the waiting writer makes
    // the reader hand out the 600 bytes there are.
    struct Row {
        int32_t prefetchMs;  // at 16 kHz
        std::vector<syStatus> answers;
    } rows[] = {
        {-1, {SYTTS_NO_DATA, SYTTS_OK}},  // threshold 500: 257 after block 1, then 256
        {31, {SYTTS_OK}},                 // threshold 992: 257 on the full ring
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.prefetchMs);
        Ring ring(1000, true, row.prefetchMs);
        std::vector<syStatus> answers;
        std::vector<uint8_t> pulled, piece;
        ring.onNote = [&](Ring &r, uint32_t code) {
            if (code == SYTTS_PULL_END) return 0;
            answers.push_back(r.read(1000, &piece));
            if (answers.back() == SYTTS_OK) pulled.insert(pulled.end(), piece.begin(), piece.end());
            return 0;
        };
        const std::vector<uint8_t> a = counting(600, 1), b = counting(600, 77);
        watchdog(
            [&] {
                EXPECT_EQ(ring.write(a), 0);
                EXPECT_EQ(ring.write(b), 0);
            },
            [&] {
                ring.abortWord = -1;
                syPull_Wake(&ring.pull);
            });
        EXPECT_EQ(answers, row.answers);
        syPull_Finish(&ring.pull);
        while (ring.read(1000, &piece) == SYTTS_OK) pulled.insert(pulled.end(), piece.begin(), piece.end());
        std::vector<uint8_t> both = a;
        both.insert(both.end(), b.begin(), b.end());
        EXPECT_EQ(pulled, both);
    }
}

TEST(PullRing, TheStartNoticeNeverReachesTheStream)
{
    Ring ring(100);
    const int32_t one = 1;
    EXPECT_EQ(syPull_Write(&ring.pull, SYTTS_FORMAT_NOTICE, &one, sizeof one), 0);
    ASSERT_EQ(ring.write(samples({-3, 9})), 0);
    syPull_Finish(&ring.pull);
    std::vector<uint8_t> got;
    EXPECT_EQ(ring.read(20, &got), SYTTS_OK);
    EXPECT_EQ(got, samples({-3, 9}));
}

TEST(PullRing, ABlockLargerThanTheRingGoesInPieces)
{
    // 9-byte ring (8 usable) and a 50-byte block: it could never fit whole.
    // The host reads everything inside each notification.
    Ring ring(9);
    std::vector<uint8_t> pulled, piece;
    ring.onNote = [&](Ring &r, uint32_t) {
        const uint32_t n = syPull_Buffered(&r.pull);
        if (n > 0) {
            EXPECT_EQ(r.read(n, &piece), SYTTS_OK);
            pulled.insert(pulled.end(), piece.begin(), piece.end());
        }
        return 0;
    };
    const std::vector<uint8_t> block = counting(50, 11);
    watchdog([&] { EXPECT_EQ(ring.write(block), 0); },
             [&] { ring.abortWord = -1; syPull_Wake(&ring.pull); });
    syPull_Finish(&ring.pull);
    while (ring.read(8, &piece) == SYTTS_OK) pulled.insert(pulled.end(), piece.begin(), piece.end());
    EXPECT_EQ(pulled, block);
}

TEST(PullRing, AStoppedRunEndsTheWriterAndTheHostCanStopIt)
{
    // Full ring, no reader: the abort word or a run state of 0 end the
    // writer at once; a nonzero notification result is handed back.
    struct Row {
        const char *what;
        int32_t abortWord;
        int32_t runState;
        int notifyResult;
        int expected;
    } rows[] = {
        {"abort", -1, 1, 0, 0},
        {"run state 0", 0, 0, 0, 0},
        {"host says stop", 0, 1, 9, 9},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Ring ring(16);
        ASSERT_EQ(ring.write(counting(14)), 0);
        ring.abortWord = row.abortWord;
        ring.runState = row.runState;
        ring.onNote = [&](Ring &, uint32_t) { return row.notifyResult; };
        int result = -1;
        watchdog([&] { result = ring.write(counting(8)); }, [&] { ring.abortWord = -1; syPull_Wake(&ring.pull); });
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(syPull_Buffered(&ring.pull), 14u);
    }
}

// ---- Threads ----

TEST(PullRing, AWriterWithoutNotificationsIsWokenByEveryRead)
{
    // 1,000 short runs over an 8-byte ring: blocks of 1..7 bytes, a reader
    // taking 2 bytes at a time. A lost wake-up leaves the writer waiting and
    // the watchdog fires; the pulled bytes equal the pushed ones. The runs
    // take about a second of CPU but many thread hand-overs, which a loaded
    // machine stretches to well over 10 s: the watchdog waits a minute.
    std::vector<uint8_t> storage(8);
    syPull pull;
    int32_t runState = 1;
    std::atomic<int32_t> abortWord{0};
    syPull_Bind(&pull, nullptr, nullptr, nullptr, nullptr, &runState, &abortWord);
    watchdog(
        [&] {
            for (uint32_t run = 0; run < 1000; ++run) {
                syPull_Reset(&pull, storage.data(), (uint32_t)storage.size());
                std::vector<uint8_t> pushed;
                for (uint32_t k = 0; k < 12; ++k) {
                    const std::vector<uint8_t> b = counting(1 + (run + k) % 7, run * 31 + k * 5);
                    pushed.insert(pushed.end(), b.begin(), b.end());
                }
                std::vector<uint8_t> pulled;
                std::thread reader([&] {
                    uint8_t two[2];
                    for (;;) {
                        uint32_t length = 2;
                        const syStatus s = syPull_Read(&pull, two, &length);
                        if (s == SYTTS_END_OF_DATA || abortWord.load() == -1) break;
                        if (s == SYTTS_OK) pulled.insert(pulled.end(), two, two + length);
                        else std::this_thread::yield();
                    }
                });
                size_t at = 0;
                for (uint32_t k = 0; k < 12 && abortWord.load() == 0; ++k) {
                    const uint32_t n = 1 + (run + k) % 7;
                    syPull_Write(&pull, kPcm16k, pushed.data() + at, n);
                    at += n;
                }
                syPull_Finish(&pull);
                reader.join();
                if (abortWord.load() != 0) return;
                ASSERT_EQ(pulled, pushed) << "run " << run;
            }
        },
        [&] {
            abortWord = -1;
            syPull_Wake(&pull);
        },
        60s);
}

TEST(PullRing, TheAbortWordWakesAWaitingWriter)
{
    Ring ring(8, false);
    ASSERT_EQ(ring.write(counting(6)), 0);
    std::atomic<bool> entered{false};
    std::thread stopper([&] {
        while (!entered.load()) std::this_thread::yield();
        std::this_thread::sleep_for(20ms);
        ring.abortWord.store(-1);
        syPull_Wake(&ring.pull);
    });
    int result = -1;
    watchdog(
        [&] {
            entered = true;
            result = ring.write(counting(6));
        },
        [] {});
    stopper.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(syPull_Buffered(&ring.pull), 6u);
}

// ---- Through the interface ----

using navi::speechtest::Host;
using navi::speechtest::ScriptedPrep;

// Pull mode over a buffer of its own, with recorded notifications (from the
// synthesis thread).
struct PullHost {
    Host host;
    std::vector<uint8_t> buffer;
    std::vector<uint32_t> notes;
    std::vector<uint32_t> bufferedAtNote;

    explicit PullHost(uint32_t size, bool withNotify = true) : buffer(size)
    {
        host.owner = this;
        if (host.created != SYTTS_OK) return;
        if (withNotify) {
            EXPECT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_PULL_NOTIFY_CB, (intptr_t)&PullHost::notifyCb), SYTTS_OK);
        }
        EXPECT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_PULL_BUFFER, (intptr_t)buffer.data()), SYTTS_OK);
        EXPECT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_PULL_BUFFER_SIZE, (intptr_t)size), SYTTS_OK);
    }
    static int notifyCb(void *user, uint32_t code, uint32_t)
    {
        // The engine's user data is the Host.
        auto *self = static_cast<PullHost *>(static_cast<Host *>(user)->owner);
        self->notes.push_back(code);
        self->bufferedAtNote.push_back(syPull_Buffered(&self->host.inst()->pull));
        return 0;
    }
};

// Reads until the end of data, keeping the bytes of every answer 0.
std::vector<uint8_t> pullAll(syHandle h, uint32_t request, std::atomic<bool> &stop)
{
    std::vector<uint8_t> bytes, piece(request);
    while (!stop.load()) {
        uint32_t length = request;
        const syStatus s = syTTS_GetData(h, piece.data(), &length);
        if (s == SYTTS_END_OF_DATA) break;
        if (s == SYTTS_OK)
            bytes.insert(bytes.end(), piece.begin(), piece.begin() + length);
        else if (s == SYTTS_NO_DATA)
            std::this_thread::yield();
        else {
            ADD_FAILURE() << "GetData answered " << s;
            break;
        }
    }
    return bytes;
}

// Blocks of assorted sizes, some larger than a small pull buffer.
std::vector<std::vector<uint8_t>> assortedBlocks()
{
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t k = 0; k < 24; ++k) blocks.push_back(counting(2 * (1 + (k * 97) % 900), k * 13));
    return blocks;
}

TEST(PullApi, GetDataAnswers)
{
    Host host;
    ASSERT_EQ(host.created, SYTTS_OK);
    uint8_t out[16];
    uint32_t length = 16;
    EXPECT_EQ(syTTS_GetData(host.h, out, &length), SYTTS_ERR_BUSY);  // pull mode off
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(syTTS_GetData(host.h, nullptr, &length), SYTTS_ERR_ARGUMENT);
    EXPECT_EQ(syTTS_GetData(host.h, out, nullptr), SYTTS_ERR_ARGUMENT);
    EXPECT_EQ(syTTS_GetData(nullptr, out, &length), SYTTS_ERR_HANDLE);

    std::vector<uint8_t> buffer(12);
    ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_PULL_BUFFER, (intptr_t)buffer.data()), SYTTS_OK);
    ASSERT_EQ(syTTS_SetParam(host.h, SYTTS_PARAM_PULL_BUFFER_SIZE, 12), SYTTS_OK);
    length = 13;
    EXPECT_EQ(syTTS_GetData(host.h, out, &length), SYTTS_ERR_PULL_SIZE);
    EXPECT_EQ(length, 0u);
    length = 12;
    EXPECT_EQ(syTTS_GetData(host.h, out, &length), SYTTS_NO_DATA);  // nothing yet
    EXPECT_EQ(length, 12u);
}

TEST(PullApi, PulledBytesEqualPushedBytes)
{
    // The same blocks pushed to an output callback and pulled by a reader
    // thread through a 1,000-byte buffer (blocks up to 1,800 bytes), with and
    // without notifications; the notices: 257 once, 258 once, last.
    Host pushed;
    ASSERT_EQ(pushed.created, SYTTS_OK);
    {
        ScriptedPrep prep(pushed);
        prep.blocks = assortedBlocks();
        ASSERT_EQ(syTTS_SynthText(pushed.h, "a", 1), SYTTS_OK);
    }
    ASSERT_FALSE(pushed.pcmBytes().empty());
    for (bool withNotify : {true, false}) {
        SCOPED_TRACE(withNotify);
        PullHost ph(1000, withNotify);
        ASSERT_EQ(ph.host.created, SYTTS_OK);
        ScriptedPrep prep(ph.host);
        prep.blocks = assortedBlocks();
        std::atomic<bool> stop{false};
        std::vector<uint8_t> pulled;
        std::thread reader;
        prep.onRun = [&](ScriptedPrep &p) {
            // Started inside the run: the ring is set up for it.
            reader = std::thread([&] { pulled = pullAll(ph.host.h, 300, stop); });
            p.speak();
        };
        syStatus result = 1;
        watchdog([&] { result = syTTS_SynthText(ph.host.h, "a", 1); },
                 [&] { stop = true; syTTS_Exit(ph.host.h); });
        if (reader.joinable()) reader.join();
        EXPECT_EQ(result, SYTTS_OK);
        EXPECT_EQ(pulled, pushed.pcmBytes());
        if (withNotify) {
            ASSERT_GE(ph.notes.size(), 2u);
            EXPECT_EQ(std::count(ph.notes.begin(), ph.notes.end(), SYTTS_PULL_READY), 1);
            EXPECT_EQ(std::count(ph.notes.begin(), ph.notes.end(), SYTTS_PULL_END), 1);
            EXPECT_EQ(ph.notes.back(), SYTTS_PULL_END);
        }
        EXPECT_TRUE(ph.host.out.empty());  // nothing went to the output callback
    }
}

TEST(PullApi, PulledBytesEqualPushedBytesOverTheWholeChain)
{
    // The instance's own chain (the stand-in preprocessor and processors
    // make a tone per character): the same text pushed, then pulled by a
    // reader thread through a 700-byte buffer. The reader starts before the
    // run: on a fresh instance there is nothing stale to read.
    navi::fake::reset();
    const std::vector<uint8_t> text = navi::fake::speechfront::toGbk("导航开始abc");
    Host pushed;
    ASSERT_EQ(pushed.created, SYTTS_OK);
    ASSERT_EQ(syTTS_SynthText(pushed.h, text.data(), (int32_t)text.size()), SYTTS_OK);
    ASSERT_FALSE(pushed.pcmBytes().empty());
    EXPECT_EQ(navi::fake::callCount("preprocessor.run"), 1);

    PullHost ph(700);
    ASSERT_EQ(ph.host.created, SYTTS_OK);
    std::atomic<bool> stop{false};
    std::vector<uint8_t> pulled;
    std::thread reader([&] { pulled = pullAll(ph.host.h, 256, stop); });
    syStatus result = 1;
    watchdog([&] { result = syTTS_SynthText(ph.host.h, text.data(), (int32_t)text.size()); },
             [&] { stop = true; syTTS_Exit(ph.host.h); });
    reader.join();
    EXPECT_EQ(result, SYTTS_OK);
    EXPECT_EQ(pulled, pushed.pcmBytes());
    EXPECT_EQ(std::count(ph.notes.begin(), ph.notes.end(), SYTTS_PULL_READY), 1);
    ASSERT_FALSE(ph.notes.empty());
    EXPECT_EQ(ph.notes.back(), SYTTS_PULL_END);
}

TEST(PullApi, ThePrefetchSetsTheThresholdAndAnUnreachableOneIsDropped)
{
    // 8,000-byte buffer, 16 kHz blocks of 320 bytes: 100 ms is 3,200 bytes,
    // so 257 comes with 3,520 buffered; 8,000 ms (allowed: up to the buffer
    // size) is 256,000 bytes, beyond the buffer: prefetch -1, threshold 4,000,
    // 257 with 4,160.
    struct Row {
        intptr_t prefetch;
        uint32_t bufferedAtReady;
        intptr_t prefetchAfter;
    } rows[] = {{100, 3520, 100}, {8000, 4160, -1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.prefetch);
        PullHost ph(8000);
        ASSERT_EQ(ph.host.created, SYTTS_OK);
        ASSERT_EQ(syTTS_SetParam(ph.host.h, SYTTS_PARAM_PULL_PREFETCH, row.prefetch), SYTTS_OK);
        ScriptedPrep prep(ph.host);
        prep.blocks.assign(20, counting(320));
        ASSERT_EQ(syTTS_SynthText(ph.host.h, "a", 1), SYTTS_OK);
        ASSERT_EQ(ph.notes, (std::vector<uint32_t>{SYTTS_PULL_READY, SYTTS_PULL_END}));
        EXPECT_EQ(ph.bufferedAtNote[0], row.bufferedAtReady);
        intptr_t prefetch = 0;
        ASSERT_EQ(syTTS_GetParam(ph.host.h, SYTTS_PARAM_PULL_PREFETCH, &prefetch), SYTTS_OK);
        EXPECT_EQ(prefetch, row.prefetchAfter);
    }
}

TEST(PullApi, AReaderThatStopsAndCallsExitEndsTheRun)
{
    // A 256-byte buffer, 50 blocks of 200 bytes, no notifications: the
    // writer fills the ring and waits; the reader reads twice, calls
    // syTTS_Exit and reads no more. The run must return.
    PullHost ph(256, false);
    ASSERT_EQ(ph.host.created, SYTTS_OK);
    ScriptedPrep prep(ph.host);
    prep.blocks.assign(50, counting(200));
    std::thread reader;
    syStatus exitResult = 1;
    prep.onRun = [&](ScriptedPrep &p) {
        reader = std::thread([&] {
            uint8_t piece[64];
            for (int k = 0; k < 2; ++k) {
                uint32_t length = sizeof piece;
                syTTS_GetData(ph.host.h, piece, &length);
            }
            exitResult = syTTS_Exit(ph.host.h);
        });
        p.speak();
    };
    syStatus result = 1;
    watchdog([&] { result = syTTS_SynthText(ph.host.h, "a", 1); }, [&] { syTTS_Exit(ph.host.h); });
    if (reader.joinable()) reader.join();
    EXPECT_EQ(exitResult, SYTTS_OK);
    EXPECT_EQ(result, SYTTS_OK);
    // The reader may drain what is left, then the end.
    uint8_t piece[256];
    uint32_t length = sizeof piece;
    syStatus s;
    while ((s = syTTS_GetData(ph.host.h, piece, &length)) == SYTTS_OK) length = sizeof piece;
    EXPECT_EQ(s, SYTTS_END_OF_DATA);
}

}  // namespace
