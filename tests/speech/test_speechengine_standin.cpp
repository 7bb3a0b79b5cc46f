// The speech engine's stand-in keeps the engine's protocol: creation checks,
// parameter checks, the output it pushes (start notice, then sample blocks),
// callbacks that stop it, and handles that die with syTTS_Destroy. The suites
// of the players and the driver rely on exactly this.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "speech/engine/irf_format.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechengine.h"
#include "tools/irfpack/irfpack.h"

namespace {

namespace se = navi::fake::speechengine;

// A pack in memory behind the read callback.
struct MemoryPack {
    // The default pack is just a head, 16 bytes long, which is enough for creation to succeed.
    std::vector<uint8_t> bytes = navi::irfpack::headOnlyPack();
    bool failReads = false;
};

// Answers 1 for a served read and 0 for a refused one. A read that starts inside the pack but runs
// past its end is still served, with zeros for the rest: 512 bytes at offset 0 of a 16-byte pack
// give 16 pack bytes and 496 zeros.
int readMemory(void *host, void *dest, uint32_t offset, uint32_t length)
{
    auto *pack = static_cast<MemoryPack *>(host);
    // An offset equal to the size passes, so the subtraction below cannot wrap; such a read copies
    // nothing and gives only zeros.
    if (pack->failReads || offset > pack->bytes.size()) return 0;
    const size_t n = std::min<size_t>(length, pack->bytes.size() - offset);
    std::memcpy(dest, pack->bytes.data() + offset, n);
    std::memset(static_cast<uint8_t *>(dest) + n, 0, length - n);
    return 1;
}

// One call of the output callback. The bytes are a copy, so tests can look at them after the run
// without relying on how long the engine keeps its buffer.
struct Block {
    uint32_t code;
    std::vector<uint8_t> bytes;
};

// What the output callback saw, and what it answers.
struct Listener {
    std::vector<Block> blocks;
    // Set by create(), so that an onPcm answer can call the engine from inside a run.
    syHandle engine = nullptr;
    std::function<int(Listener &)> onPcm;  // answer to a sample block
};

int listen(void *user, uint32_t code, const void *data, uint32_t length)
{
    auto *listener = static_cast<Listener *>(user);
    const auto *p = static_cast<const uint8_t *>(data);
    listener->blocks.push_back({code, std::vector<uint8_t>(p, p + length)});
    // Code 0 marks the start notice, which is answered with 0 so that the run goes on to the
    // samples. Only sample blocks reach onPcm, and without an onPcm they are answered with 0 too.
    return code != 0 && listener->onPcm ? listener->onPcm(*listener) : 0;
}

class StandInTest : public ::testing::Test {
protected:
    // The fake's call log and scripted results are shared by the whole process, so they are
    // cleared on both sides of each test.
    void SetUp() override { navi::fake::reset(); }
    void TearDown() override { navi::fake::reset(); }

    // A valid description of pack_ with a cache. It holds pointers into the fixture, so pack_,
    // tags_ and blocks_ must keep their place while it is in use.
    syResPackDesc cached()
    {
        syResPackDesc desc{};
        desc.host = &pack_;
        desc.read = readMemory;
        desc.cacheTags = tags_.data();
        desc.cacheBlocks = blocks_.data();
        desc.blockSize = 512;
        // Four blocks and the extra one make five, the number that tags_ and blocks_ are sized
        // for. Raising either count means enlarging both vectors.
        desc.blockCount = 4;
        desc.extraBlocks = 1;
        return desc;
    }
    // A created instance speaking UTF-8 to the listener.
    syHandle create()
    {
        syResPackDesc desc = cached();
        syHandle engine = nullptr;
        // The address of listener_ given here comes back as the first argument of listen.
        EXPECT_EQ(syTTS_CreateG(&engine, heap_.data(), static_cast<uint32_t>(heap_.size()), &listener_, &desc, 1, 0),
                  SYTTS_OK);
        EXPECT_EQ(syTTS_SetParam(engine, SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&listen)), SYTTS_OK);
        EXPECT_EQ(syTTS_SetParam(engine, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8), SYTTS_OK);
        listener_.engine = engine;
        return engine;
    }

    MemoryPack pack_;
    std::vector<uint8_t> tags_ = std::vector<uint8_t>(5);
    std::vector<uint8_t> blocks_ = std::vector<uint8_t>(5 * 512);
    std::vector<uint8_t> heap_ = std::vector<uint8_t>(SYTTS_MIN_HEAP);
    Listener listener_;
};

TEST_F(StandInTest, CreationChecksItsArgumentsAndTheFirstPack)
{
    struct Row {
        const char *name;
        // Gets a pointer to each creation argument, so a row can spoil one and leave the others
        // valid. The handle has one more level, which lets a row pass null in place of &out.
        std::function<void(syHandle **, uint32_t *, syResPackDesc *, uint32_t *)> change;
        syStatus expected;
    };
    syHandle out = nullptr;
    const Row rows[] = {
        {"valid", [](auto, auto, auto, auto) {}, SYTTS_OK},
        {"smallest heap", [](auto, uint32_t *size, auto, auto) { *size = SYTTS_MIN_HEAP; }, SYTTS_OK},
        {"heap one byte short", [](auto, uint32_t *size, auto, auto) { *size = SYTTS_MIN_HEAP - 1; },
         SYTTS_ERR_HEAP_SMALL},
        {"null handle", [](syHandle **h, auto, auto, auto) { *h = nullptr; }, SYTTS_ERR_ARGUMENT},
        {"no packs", [](auto, auto, auto, uint32_t *count) { *count = 0; }, SYTTS_ERR_ARGUMENT},
        {"no cache", [](auto, auto, syResPackDesc *d, auto) { d->cacheTags = nullptr, d->cacheBlocks = nullptr; },
         SYTTS_OK},
        {"tags without blocks", [](auto, auto, syResPackDesc *d, auto) { d->cacheBlocks = nullptr; },
         SYTTS_ERR_ARGUMENT},
        {"block size 3", [](auto, auto, syResPackDesc *d, auto) { d->blockSize = 3; }, SYTTS_ERR_ARGUMENT},
        {"block count 0", [](auto, auto, syResPackDesc *d, auto) { d->blockCount = 0; }, SYTTS_ERR_ARGUMENT},
        {"read fails", [this](auto, auto, auto, auto) { pack_.failReads = true; }, SYTTS_ERR_STATUS},
        {"pack size 0",
         [this](auto, auto, auto, auto) {
             navi::irfpack::PackHead head;
             head.packSize = 0;
             pack_.bytes = navi::irfpack::headOnlyPack(head);
         },
         SYTTS_ERR_RESOURCE},
        {"wrong magic",
         [this](auto, auto, auto, auto) {
             navi::irfpack::PackHead head;
             head.magic = 0x1234;
             pack_.bytes = navi::irfpack::headOnlyPack(head);
         },
         SYTTS_ERR_MAGIC},
        {"scripted", [](auto, auto, auto, auto) { navi::fake::setResult("syTTS_CreateG", SYTTS_ERR_RESOURCE); },
         SYTTS_ERR_RESOURCE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Rows change pack_ and script results, so both are put back before the next row's change
        // is applied.
        navi::fake::reset();
        pack_ = MemoryPack{};
        out = nullptr;
        syHandle *handle = &out;
        uint32_t heapSize = static_cast<uint32_t>(heap_.size());
        // Assigning a new MemoryPack above keeps the address of pack_, so the host pointer stays
        // good even when a row replaces the bytes later.
        syResPackDesc desc = cached();
        uint32_t count = 1;
        row.change(&handle, &heapSize, &desc, &count);
        EXPECT_EQ(syTTS_CreateG(handle, heap_.data(), heapSize, nullptr, &desc, count, 0), row.expected);
        // A refused creation must leave the handle null, not half made.
        EXPECT_EQ(out != nullptr, row.expected == SYTTS_OK);
        // Refused calls are logged as well, the scripted one included.
        EXPECT_EQ(navi::fake::callCount("syTTS_CreateG"), 1);
        // The next row creates its instance in the same heap, so this one has to end first.
        if (out != nullptr) {
            EXPECT_EQ(syTTS_Destroy(out), SYTTS_OK);
        }
    }
    // The cache is filled from the pack's first block.
    navi::fake::reset();
    syResPackDesc desc = cached();
    ASSERT_EQ(syTTS_CreateG(&out, heap_.data(), SYTTS_MIN_HEAP, nullptr, &desc, 1, 0), SYTTS_OK);
    EXPECT_EQ(std::vector<uint8_t>(blocks_.begin(), blocks_.begin() + 16), pack_.bytes);
}

TEST_F(StandInTest, ParameterValuesAreChecked)
{
    // Speaker 4 is refused only because of this line; speaker 40 in the rows below is refused
    // without any script.
    se::setRefusedSpeakers({4});
    syHandle engine = create();
    struct Row {
        uint32_t id;
        intptr_t value;
        syStatus expected;
    };
    const Row rows[] = {
        {SYTTS_PARAM_CODE_PAGE, 1252, SYTTS_ERR_PARAM_VALUE}, {SYTTS_PARAM_CODE_PAGE, 936, SYTTS_OK},
        {SYTTS_PARAM_LANGUAGE, 3, SYTTS_ERR_UNSUPPORTED},     {SYTTS_PARAM_LANGUAGE, 2, SYTTS_OK},
        {SYTTS_PARAM_SPEAKER, 4, SYTTS_ERR_NOT_PRESENT},      {SYTTS_PARAM_SPEAKER, 3, SYTTS_OK},
        {SYTTS_PARAM_SPEAKER, 99, SYTTS_OK},                  {SYTTS_PARAM_SPEAKER, 56, SYTTS_OK},
        {SYTTS_PARAM_SPEAKER, 40, SYTTS_ERR_NOT_PRESENT},     {SYTTS_PARAM_SPEAKER, 100, SYTTS_ERR_PARAM_VALUE},
        {SYTTS_PARAM_SPEED, 32768, SYTTS_ERR_PARAM_VALUE},    {SYTTS_PARAM_SPEED, -32768, SYTTS_OK},
        {SYTTS_PARAM_VOLUME, 32767, SYTTS_OK},                {SYTTS_PARAM_PROGRESS_POS, 0, SYTTS_ERR_NOT_PRESENT},
        {1100, 0, SYTTS_ERR_PARAM_ID},
    };
    // All rows act on one engine in order, so the speed read back afterwards is the last accepted
    // one.
    for (const Row &row : rows) {
        EXPECT_EQ(syTTS_SetParam(engine, row.id, row.value), row.expected) << row.id << " = " << row.value;
    }
    intptr_t speed = 0;
    EXPECT_EQ(syTTS_GetParam(engine, SYTTS_PARAM_SPEED, &speed), SYTTS_OK);
    // The lowest 16-bit value comes back with its sign, not as 32768.
    EXPECT_EQ(speed, -32768);
    EXPECT_EQ(syTTS_Destroy(engine), SYTTS_OK);
}

// A notice, then every character outside tags as tone and gap, in blocks of
// at most 1,600 bytes.
TEST_F(StandInTest, SpeaksCharactersOutsideTagsAfterTheStartNotice)
{
    syHandle engine = create();
    // Holds a tag in ASCII brackets, one in full-width brackets and an opening bracket that is
    // never closed, which counts as text.
    EXPECT_EQ(syTTS_SynthText(engine, "[z1]ab［p1］c[", -1), SYTTS_OK);
    ASSERT_FALSE(listener_.blocks.empty());
    EXPECT_EQ(listener_.blocks[0].code, 0u);
    // The notice carries the number 1 as four bytes, lowest first.
    EXPECT_EQ(listener_.blocks[0].bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    size_t total = 0;
    for (size_t i = 1; i < listener_.blocks.size(); ++i) {
        EXPECT_EQ(listener_.blocks[i].code, SYTTS_FORMAT_16K_S16);
        EXPECT_LE(listener_.blocks[i].bytes.size(), static_cast<size_t>(se::kMaxBlockBytes));
        // Counted in bytes: milliseconds times the sample rate, divided by 1000, gives samples,
        // and each takes two bytes.
        total += listener_.blocks[i].bytes.size();
    }
    // "a", "b", "c" and the lone "[".
    EXPECT_EQ(total, 4u * (se::kToneMs + se::kGapMs) * se::kSampleRate / 1000 * 2);
    ASSERT_EQ(navi::fake::callCount("syTTS_SynthText"), 1);

    // UTF-16 text measured by its 16-bit units.
    navi::fake::reset();
    // The reset clears the fake's log but leaves the engine alive. The blocks belong to the test,
    // so they are cleared separately.
    listener_.blocks.clear();
    EXPECT_EQ(syTTS_SetParam(engine, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF16LE), SYTTS_OK);
    const char16_t text[] = u"前方";
    EXPECT_EQ(syTTS_SynthText(engine, text, -1), SYTTS_OK);
    // The log holds the text as UTF-8, whatever code page it was spoken in.
    EXPECT_EQ(navi::fake::calls().back().args.at(1), "前方");
    // The notice, then two blocks for each of the two characters: 5 in all.
    EXPECT_EQ(listener_.blocks.size(), 1u + 2u * 2u);
    EXPECT_EQ(syTTS_Destroy(engine), SYTTS_OK);
}

// A callback's answer ends the run; destroy and exit from inside a run.
TEST_F(StandInTest, CallbacksStopTheRun)
{
    syHandle engine = create();
    listener_.onPcm = [](Listener &) { return 5; };
    // A nonzero answer from the callback becomes the result of the whole call.
    EXPECT_EQ(syTTS_SynthText(engine, "abc", -1), 5u);
    EXPECT_EQ(listener_.blocks.size(), 2u);  // the notice and one sample block

    listener_.blocks.clear();
    syStatus destroyed = 0;
    syStatus exited = 0;
    // Returns 0, so it is syTTS_Exit and not the answer that ends this run. The refused destroy
    // leaves the handle valid, and the run still reports success.
    listener_.onPcm = [&](Listener &l) {
        destroyed = syTTS_Destroy(l.engine);
        exited = syTTS_Exit(l.engine);
        return 0;
    };
    EXPECT_EQ(syTTS_SynthText(engine, "abc", -1), SYTTS_OK);
    EXPECT_EQ(destroyed, SYTTS_ERR_BUSY);
    EXPECT_EQ(exited, SYTTS_OK);
    EXPECT_EQ(listener_.blocks.size(), 2u);  // stopped at the next block

    // syTTS_Exit works only during a run, the reverse of syTTS_Destroy, which is busy then and
    // succeeds on the next line.
    EXPECT_EQ(syTTS_Exit(engine), SYTTS_ERR_BUSY);  // no run
    EXPECT_EQ(syTTS_Destroy(engine), SYTTS_OK);
    // A destroyed handle is refused everywhere (its heap is still here).
    intptr_t value = 0;
    EXPECT_EQ(syTTS_Destroy(engine), SYTTS_ERR_HANDLE);
    EXPECT_EQ(syTTS_SetParam(engine, SYTTS_PARAM_SPEED, 0), SYTTS_ERR_HANDLE);
    EXPECT_EQ(syTTS_GetParam(engine, SYTTS_PARAM_SPEED, &value), SYTTS_ERR_HANDLE);
    EXPECT_EQ(syTTS_SynthText(engine, "a", -1), SYTTS_ERR_HANDLE);
    EXPECT_EQ(syTTS_Exit(engine), SYTTS_ERR_HANDLE);
    uint8_t major = 0, minor = 0;
    uint16_t build = 0;
    // Takes no handle, so it still answers after the destroy.
    EXPECT_EQ(syTTS_GetVersion(&major, &minor, &build), SYTTS_OK);
    // Packs the three numbers into one: 5, 0 and 28 give 50000 + 0 + 28.
    EXPECT_EQ(major * 10000 + minor * 100 + build, 50028);
}

}  // namespace
