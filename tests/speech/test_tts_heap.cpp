// The driver's engine heap as the engine uses it: voice-check prompts through
// TTS_fun over the data set's voice pack (the real engine with its back end),
// the heap block seen through the driver's heap hook, painted before the
// engine is created and read after it is gone (heap_watermark.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "speech/driver/tts_fun.h"
#include "speech/engine/backend/sy_back_private.h"
#include "tests/speech/heap_watermark.h"

namespace {

using navi::speechtest::heapHighWater;
using navi::speechtest::heapPaint;
using navi::speechtest::paintHeap;

// The driver's heap, written out here rather than taken from the driver.
constexpr uint32_t kDriverHeapBytes = 70000;
constexpr int kChineseRole = 3;
constexpr int kEnglishRole = 20;
constexpr int kUtf8 = 1;

// ---- The painting helper on blocks written by hand ----

struct Write {
    size_t from, to;  // [from, to)
    int value;        // a constant, or -1: the paint of other offsets (a copy)
};

void apply(std::vector<uint8_t> &block, const Write &w)
{
    for (size_t i = w.from; i < w.to; ++i)
        block[i] = w.value >= 0 ? static_cast<uint8_t>(w.value) : heapPaint(i + 4099);
}

TEST(HeapWatermark, CountsEverythingOutsideTheUntouchedMiddle)
{
    constexpr size_t kBytes = 4096;
    struct Case {
        const char *what;
        std::vector<Write> writes;
        size_t expected;
    };
    const Case cases[] = {
        {"nothing written", {}, 0},
        {"zeros at the bottom", {{0, 100, 0}}, 100},
        {"ones at the top", {{kBytes - 64, kBytes, 0xFF}}, 64},
        {"both ends", {{0, 40, 0}, {kBytes - 24, kBytes, 0x00}}, 64},
        {"paint of other offsets copied in", {{0, 256, -1}}, 256},
        {"a reserved stretch left unwritten inside the bottom end", {{0, 50, 0}, {80, 120, 0x11}}, 120},
        {"a gap inside the top end", {{kBytes - 300, kBytes - 200, 7}, {kBytes - 100, kBytes, 7}}, 300},
        {"everything", {{0, kBytes, 0}}, kBytes},
        {"everything but a stretch too short to be the middle", {{0, 2000, 0}, {2008, kBytes, 0x33}}, kBytes},
        {"a middle just long enough", {{0, 2000, 0}, {2016, kBytes, 0x33}}, kBytes - 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block(kBytes);
        paintHeap(block.data(), block.size());
        for (const Write &w : c.writes) {
            apply(block, w);
            // The written stretch's edge bytes differ from their paint, so the
            // count is exact (a chance match there would shift it by one).
            if (w.from < w.to) {
                ASSERT_NE(block[w.from], heapPaint(w.from));
                ASSERT_NE(block[w.to - 1], heapPaint(w.to - 1));
            }
        }
        EXPECT_EQ(heapHighWater(block.data(), block.size()), c.expected);
    }
}

// A stretch filled with one value can match the paint at lone bytes only:
// no two neighbouring bytes of the paint are equal, over the whole heap.
TEST(HeapWatermark, NoTwoNeighbouringPaintBytesAreEqual)
{
    for (size_t i = 0; i + 1 < kDriverHeapBytes; ++i)
        ASSERT_NE(heapPaint(i), heapPaint(i + 1)) << "at " << i;
}

// ---- The driver's heap while speaking ----

// What the hook saw of each call.
struct Seen {
    std::vector<bool> released;  // the order of the calls
    std::vector<uint8_t *> blocks;
    std::vector<uint32_t> sizes;
    size_t highWater = 0;
};
Seen g_seen;

void watchHeap(uint8_t *heap, uint32_t bytes, bool released)
{
    g_seen.released.push_back(released);
    g_seen.blocks.push_back(heap);
    g_seen.sizes.push_back(bytes);
    if (!released)
        paintHeap(heap, bytes);
    else
        g_seen.highWater = heapHighWater(heap, bytes);
}

struct HookGuard {
    explicit HookGuard(TtsHeapHook hook) { TTS_setHeapHook(hook); }
    ~HookGuard() { TTS_setHeapHook(nullptr); }
};

std::string resourceFolder() { return std::string(NAVI_DATA_SET) + "/Dialect"; }

// The voice-check prompts of a language ("zh", "en"), in the file's order.
std::vector<std::string> voiceCheckTexts(const std::string &language = "zh")
{
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/speech/voice-check-" + language + ".txt");
    std::vector<std::string> texts;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            texts.push_back(line);
    return texts;
}

// The longest three prompts and the shortest: the most and the least the
// engine has to hold of an utterance.
std::vector<std::string> fewPrompts(const std::string &language = "zh")
{
    std::vector<std::string> texts = voiceCheckTexts(language);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    if (texts.size() < 4)
        return texts;
    return {texts[0], texts[1], texts[2], texts.back()};
}

std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TtsHeap : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/navi-tts-heap-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        wave_ = folder_ + "/prompt.wav";
        struct stat st {};
        ASSERT_EQ(stat((resourceFolder() + "/XiaoYan/Resource.irf").c_str(), &st), 0)
            << "no voice pack in the data set";
        g_seen = Seen{};
    }
    void TearDown() override
    {
        std::remove(wave_.c_str());
        std::remove((folder_ + "/plain.wav").c_str());
        rmdir(folder_.c_str());
    }
    int speak(const std::string &text, const std::string &wave, int role = kChineseRole)
    {
        return TTS_fun(wave.c_str(), text.c_str(), kUtf8, resourceFolder().c_str(), role, 0, 0);
    }

    std::string folder_, wave_;
};

// Each prompt: the hook sees one block of the driver's size before creation
// and the same block after destruction; what the engine wrote of it stays
// below the block's size and holds at least the back end's record, which is
// allocated whole from this heap.
TEST_F(TtsHeap, PromptsStayInsideTheDriversHeap)
{
    // Chinese prompts with the Chinese speaker, English ones with the
    // English speaker (the chunk router then holds the English processor's
    // instance and utterance record as well).
    for (const auto &[language, role] : {std::pair<std::string, int>{"zh", kChineseRole}, {"en", kEnglishRole}}) {
        const std::vector<std::string> prompts = fewPrompts(language);
        ASSERT_FALSE(prompts.empty()) << language;
        HookGuard guard(&watchHeap);
        for (const std::string &text : prompts) {
            SCOPED_TRACE(text);
            g_seen = Seen{};
            ASSERT_EQ(speak(text, wave_, role), 1);
            ASSERT_EQ(g_seen.released, (std::vector<bool>{false, true}));
            EXPECT_EQ(g_seen.blocks[0], g_seen.blocks[1]);
            EXPECT_EQ(g_seen.sizes[0], kDriverHeapBytes);
            EXPECT_EQ(g_seen.sizes[1], kDriverHeapBytes);
            EXPECT_LT(g_seen.highWater, kDriverHeapBytes);
            EXPECT_GT(g_seen.highWater, sizeof(syBack));
            std::printf("heap high-water %zu of %u bytes: %s\n", g_seen.highWater, kDriverHeapBytes, text.c_str());
        }
    }
}

// The engine reads nothing it did not write: a painted heap speaks the same
// samples as the driver's zeroed one.
TEST_F(TtsHeap, PaintedHeapSpeaksAsTheZeroedOne)
{
    const std::vector<std::string> prompts = fewPrompts();
    ASSERT_FALSE(prompts.empty());
    const std::string plain = folder_ + "/plain.wav";
    ASSERT_EQ(speak(prompts[0], plain), 1);
    {
        HookGuard guard(&watchHeap);
        ASSERT_EQ(speak(prompts[0], wave_), 1);
    }
    ASSERT_EQ(g_seen.released.size(), 2u);
    const std::vector<uint8_t> zeroed = readFile(plain);
    const std::vector<uint8_t> painted = readFile(wave_);
    EXPECT_GT(zeroed.size(), 44u + 2u * 1600u);  // a tenth of a second at least
    EXPECT_TRUE(zeroed == painted) << zeroed.size() << " and " << painted.size() << " bytes";
}

// A pack the engine refuses: the block it was offered still comes back to
// the hook after creation failed, so a paint is always followed by a look.
TEST_F(TtsHeap, RefusedPackStillHandsTheBlockBack)
{
    const std::string speaker = folder_ + "/Refused";
    ASSERT_EQ(mkdir(speaker.c_str(), 0700), 0);
    const std::string pack = speaker + "/Resource.irf";
    {
        std::ofstream out(pack, std::ios::binary);
        out << std::string(4096, 'x');
    }
    HookGuard guard(&watchHeap);
    TtsVoice voice{kChineseRole, 0, 0, 0, "Refused"};
    EXPECT_EQ(TTS_funEx(wave_.c_str(), "前方300米靠左", kUtf8, folder_.c_str(), &voice), 0);
    EXPECT_EQ(g_seen.released, (std::vector<bool>{false, true}));
    std::remove(pack.c_str());
    rmdir(speaker.c_str());
}

}  // namespace
