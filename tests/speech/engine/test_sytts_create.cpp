// Creating and destroying speech engine instances: the argument and pack
// checks with their result codes (and no read before the arguments pass),
// the first pack's cache carved from the end of the heap against a hand
// table of blocks and reserved bytes, the initial broadcasts in order, the
// speaker probe, the user modes, and a destroyed handle refused everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/pack_fixture.h"

namespace navi::speechtest {
namespace {

// A handle value no creation can return: creation must leave it alone when
// it fails.
syHandle const kUnset = reinterpret_cast<syHandle>(static_cast<uintptr_t>(0x5E7));

// Everything creation is called with, ready to be broken by a table row.
struct Creation {
    MemoryPack pack;
    PatternedHeap heap;
    std::vector<syResPackDesc> descs;
    syHandle handle = kUnset;
    syHandle *handleArg = &handle;
    void *heapArg;
    uint32_t heapSize;
    const syResPackDesc *descArg = nullptr;
    uint32_t count = 1;

    Creation(std::vector<uint8_t> bytes, uint32_t size) : pack(std::move(bytes)), heap(size)
    {
        pack.bound = 512;  // a cache carved from the heap reads whole blocks
        descs.push_back(pack.desc());
        heapArg = heap.data();
        heapSize = heap.size();
    }

    syStatus create()
    {
        navi::fake::reset();
        return syTTS_CreateG(handleArg, heapArg, heapSize, this, descArg != nullptr ? descArg : descs.data(), count,
                             0);
    }
};

uint8_t gCacheTags[16];
uint8_t gCacheBlocks[16 * 512];

// Rows whose arguments are refused before the heap or any pack is touched.
TEST(SyttsCreate, RefusedArgumentsReadNothingAndLeaveTheHandleUnset)
{
    struct Row {
        const char *what;
        std::function<void(Creation &)> breakIt;
        syStatus expected;
    };
    // A cache with both memories and the given block size and count.
    auto cache = [](uint32_t blockSize, uint32_t blockCount) {
        return [=](Creation &c) {
            c.descs[0].cacheTags = gCacheTags;
            c.descs[0].cacheBlocks = gCacheBlocks;
            c.descs[0].blockSize = blockSize;
            c.descs[0].blockCount = blockCount;
        };
    };
    const std::vector<Row> rows = {
        {"null handle pointer", [](Creation &c) { c.handleArg = nullptr; }, SYTTS_ERR_ARGUMENT},
        {"null heap", [](Creation &c) { c.heapArg = nullptr; }, SYTTS_ERR_ARGUMENT},
        {"null descriptors", [&](Creation &c) { c.descs.clear(); c.descArg = nullptr; c.count = 0; },
         SYTTS_ERR_ARGUMENT},
        {"count 0", [](Creation &c) { c.count = 0; }, SYTTS_ERR_ARGUMENT},
        {"heap of 52,047 bytes", [](Creation &c) { c.heapSize = 52047; }, SYTTS_ERR_HEAP_SMALL},
        {"tag array only", [](Creation &c) { c.descs[0].cacheTags = gCacheTags; }, SYTTS_ERR_ARGUMENT},
        {"block memory only", [](Creation &c) { c.descs[0].cacheBlocks = gCacheBlocks; }, SYTTS_ERR_ARGUMENT},
        {"block size 768", cache(768, 8), SYTTS_ERR_ARGUMENT},
        {"block count 3", cache(512, 3), SYTTS_ERR_ARGUMENT},
        {"block size 0", cache(0, 8), SYTTS_ERR_ARGUMENT},
        {"no read callback", [](Creation &c) { c.descs[0].read = nullptr; }, SYTTS_ERR_ARGUMENT},
        {"second descriptor with a tag array only",
         [](Creation &c) {
             c.descs.push_back(c.pack.desc());
             c.descs[1].cacheTags = gCacheTags;
             c.count = 2;
         },
         SYTTS_ERR_ARGUMENT},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Creation c(minimalPack(), 200000);
        row.breakIt(c);
        EXPECT_EQ(c.create(), row.expected);
        EXPECT_EQ(c.handle, kUnset);
        EXPECT_TRUE(c.pack.reads.empty());
        EXPECT_EQ(c.heap.firstWrittenFrom(0), c.heap.memory.size());
    }
}

// Rows refused once the packs are read.
TEST(SyttsCreate, PackFaultsHaveTheirCodes)
{
    struct Row {
        const char *what;
        PackOptions options;
        syStatus expected;
    };
    PackOptions sizeZero;
    sizeZero.head = Head::SizeZero;
    PackOptions wrongMagic;
    wrongMagic.head = Head::WrongMagic;
    PackOptions noRules;
    noRules.rulesMode0 = false;
    std::vector<Row> rows = {
        {"size word 0", sizeZero, SYTTS_ERR_RESOURCE},
        {"magic Xs", wrongMagic, SYTTS_ERR_MAGIC},
        {"no user-mode resource", noRules, SYTTS_ERR_RESOURCE},
    };
    const std::pair<const char *, Announce> announcements[] = {
        {"announcement with a wrong inner key", Announce::BadKey},
        {"announcement in language 2", Announce::Language2},
        {"announcement of length 31", Announce::Length31},
        {"truncated announcement", Announce::Truncated},
    };
    for (const auto &[what, kind] : announcements) {
        PackOptions options;
        options.announcement = kind;
        rows.push_back({what, options, SYTTS_ERR_RESOURCE});
    }
    PackOptions good;
    good.announcement = Announce::Good;
    rows.push_back({"good announcement", good, SYTTS_OK});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Creation c(buildPack(row.options), 200000);
        EXPECT_EQ(c.create(), row.expected);
        if (row.expected != SYTTS_OK) {
            EXPECT_EQ(c.handle, kUnset);
        } else {
            EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
        }
    }
}

// More pack records than the heap holds: the heap is exhausted at the pack
// records, before any pack is opened.
TEST(SyttsCreate, AnExhaustedHeapAnswers32777)
{
    Creation c(minimalPack(), SYTTS_MIN_HEAP);
    c.descs.assign(1000, c.pack.desc());
    c.count = 1000;
    EXPECT_EQ(c.create(), SYTTS_ERR_STATUS);
    EXPECT_EQ(c.handle, kUnset);
    EXPECT_TRUE(c.pack.reads.empty());
}

// A heap that runs out while the processors are created (the stand-in
// Chinese class asks for 20 KB more): 32777, with the host's own cache so
// that nothing is carved.
TEST(SyttsCreate, AHeapExhaustedByTheProcessorsAnswers32777)
{
    Creation c(minimalPack(), SYTTS_MIN_HEAP);
    PackCache cache(512, 16, 8);
    c.descs[0] = cache.desc(c.pack);
    navi::fake::reset();
    navi::fake::speechfront::setCreateExtraBytes(20000);
    EXPECT_EQ(syTTS_CreateG(&c.handle, c.heap.data(), c.heap.size(), nullptr, c.descs.data(), 1, 0), SYTTS_ERR_STATUS);
    EXPECT_EQ(c.handle, kUnset);
    // Without the extra bytes the same heap holds the instance.
    navi::fake::reset();
    PatternedHeap fresh(SYTTS_MIN_HEAP);
    ASSERT_EQ(syTTS_CreateG(&c.handle, fresh.data(), fresh.size(), nullptr, c.descs.data(), 1, 0), SYTTS_OK);
    EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
}

// The smallest heap passes the size check (whatever the smaller carved heap
// then allows).
TEST(SyttsCreate, AHeapOf52048BytesGoesOn)
{
    Creation c(minimalPack(), SYTTS_MIN_HEAP);
    const syStatus status = c.create();
    EXPECT_NE(status, SYTTS_ERR_HEAP_SMALL);
    EXPECT_NE(status, SYTTS_ERR_ARGUMENT);
    EXPECT_FALSE(c.pack.reads.empty());
    if (status == SYTTS_OK) {
        EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
    }
}

// The first pack's carved cache, worked out by hand from the sizing rule:
// blocks, and the bytes reserved at the end of the heap (tag array of
// blocks + 8 bytes, then (blocks + 8) x 512 bytes of blocks).
struct CarveRow {
    uint32_t heap;
    bool bigPack;       // about 20 MB, else the minimal pack (a few KB)
    uint32_t blocks;    // 0: nothing carved
    uint32_t reserved;
};

const CarveRow kCarveRows[] = {
    {70000, false, 16, 12312},    {70000, true, 0, 0},          {200000, false, 256, 135432},
    {200000, true, 256, 135432},  {1000000, false, 1024, 529416}, {1000000, true, 1024, 529416},
    {52048, false, 1, 4617},
};

const std::vector<uint8_t> &bigPack()
{
    static const std::vector<uint8_t> bytes = [] {
        PackOptions options;
        options.fillerBytes = 20u * 1024 * 1024;
        return buildPack(options);
    }();
    return bytes;
}

TEST(SyttsCreate, TheFirstPackCacheIsCarvedFromTheEndOfTheHeapAsTheTableSays)
{
    for (const CarveRow &row : kCarveRows) {
        SCOPED_TRACE(std::to_string(row.heap) + (row.bigPack ? " / 20 MB" : " / small"));
        Creation c(row.bigPack ? bigPack() : minimalPack(), row.heap);
        const uint32_t packSize = static_cast<uint32_t>(c.pack.bytes.size());
        ASSERT_LT(row.bigPack ? 0u : packSize, 65536u);
        const syStatus status = c.create();
        if (row.heap > SYTTS_MIN_HEAP) {
            EXPECT_EQ(status, SYTTS_OK);
        }
        const auto &reads = c.pack.reads;
        ASSERT_GE(reads.size(), 2u);
        // The size word is read first, without a cache.
        EXPECT_EQ(reads[0], std::make_pair(8u, 4u));
        if (row.blocks == 0) {
            // The caller's own reads: the container head (two 16-bit words).
            EXPECT_EQ(reads[1], std::make_pair(0u, 4u));
            EXPECT_NE(c.handle, kUnset);
        } else {
            // Reopened over the carved cache: then whole 512-byte blocks only.
            EXPECT_EQ(reads[1], std::make_pair(8u, 4u));
            ASSERT_GE(reads.size(), 3u);
            EXPECT_EQ(reads[2], std::make_pair(0u, 512u));
            for (size_t i = 2; i < reads.size(); ++i) {
                EXPECT_EQ(reads[i].second, 512u) << i;
                EXPECT_EQ(reads[i].first % 512u, 0u) << i;
            }
            const size_t tags = row.heap - row.reserved;
            const size_t blocks = tags + row.blocks + 8;
            ASSERT_EQ(blocks + (row.blocks + 8) * 512u, row.heap);
            // Tag array: block 0 is cached in slot 0 (tag 0), the other
            // slots hold a tag no larger than the pack allows, or none.
            const uint32_t maxTag = packSize / (512u * row.blocks);
            EXPECT_EQ(c.heap.memory[tags], 0u);
            for (size_t i = tags; i < blocks; ++i) {
                const uint8_t tag = c.heap.memory[i];
                EXPECT_TRUE(tag == 0xFF || tag <= maxTag) << "tag " << i - tags << " = " << int(tag);
            }
            // Slot 0 holds the pack's first block (zero-filled past its end).
            std::vector<uint8_t> first(512, 0);
            std::memcpy(first.data(), c.pack.bytes.data(), std::min<size_t>(512, c.pack.bytes.size()));
            EXPECT_EQ(0, std::memcmp(&c.heap.memory[blocks], first.data(), 512));
            // The heap starts again right below the cache: its top (the
            // environment) ends within a few words of the tag array.
            EXPECT_LT(c.heap.firstWrittenFrom(tags - 64), tags);
            if (status == SYTTS_OK) {
                EXPECT_LT(static_cast<uint8_t *>(c.handle), c.heap.memory.data() + tags);
            }
        }
        if (status == SYTTS_OK) {
            EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
        }
    }
}

// The host's own cache is used as given: nothing is carved.
TEST(SyttsCreate, AHostCacheIsUsedAsGiven)
{
    Creation c(minimalPack(), 70000);
    PackCache cache(1024, 4, 2);
    c.descs[0] = cache.desc(c.pack);
    ASSERT_EQ(c.create(), SYTTS_OK);
    for (size_t i = 1; i < c.pack.reads.size(); ++i)
        EXPECT_EQ(c.pack.reads[i].second, 1024u) << i;
    EXPECT_EQ(cache.tags[0], 0u);
    const size_t n = std::min<size_t>(1024, c.pack.bytes.size());
    EXPECT_EQ(0, std::memcmp(cache.blocks.data(), c.pack.bytes.data(), n));
    EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
}

// The broadcasts of creation as the stand-in preprocessor's listener hears
// them (it is created just before them): the initial properties in their
// order, then the first speaker found.
TEST(SyttsCreate, TheInitialPropertiesAreBroadcastInOrder)
{
    Creation c(minimalPack(), 200000);
    ASSERT_EQ(c.create(), SYTTS_OK);
    // Name and the readable value of each broadcast, in order.
    std::vector<std::string> names;
    for (const navi::fake::Call &call : navi::fake::calls()) {
        if (call.name != "preprocessor.param")
            continue;
        std::string line = call.args[0];
        line += call.args.size() > 2 ? " " + call.args[2] : " " + call.args[1];
        names.push_back(line);
    }
    const std::vector<std::string> initial = {
        "Language lang ff0101", "InternalLanguage lang 000101", "Style 1", "OutputVoice -1", "UserMode 0",
        "TextMarkup 1",         "Timbre 0",                     "Volume 0", "State 1",         "Speaker speaker 3",
    };
    ASSERT_GE(names.size(), initial.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + initial.size()), initial);
    EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
}

intptr_t param(syHandle h, uint32_t id)
{
    intptr_t v = -12345;
    EXPECT_EQ(syTTS_GetParam(h, id, &v), SYTTS_OK) << id;
    return v;
}

// Speakers are probed 1..25 then 99: the first found is the speaker, every
// found one can be chosen later and no other. Packs without a speaker have
// no voice: creation is refused.
TEST(SyttsCreate, TheSpeakerProbeFindsEachSpeakerAndStartsWithTheFirst)
{
    struct Row {
        std::vector<uint32_t> speakers;
        intptr_t first;
    };
    const std::vector<Row> rows = {{{22, 15}, 15}, {{99}, 99}, {{99, 25, 1}, 1}, {{}, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.speakers));
        PackOptions options;
        options.speakers = row.speakers;
        Creation c(buildPack(options), 200000);
        if (row.first == 0) {
            EXPECT_EQ(c.create(), SYTTS_ERR_RESOURCE);
            continue;
        }
        ASSERT_EQ(c.create(), SYTTS_OK);
        EXPECT_EQ(param(c.handle, SYTTS_PARAM_SPEAKER), row.first);
        std::vector<int32_t> all;
        for (int32_t n = 1; n <= 25; ++n)
            all.push_back(n);
        all.push_back(99);
        for (int32_t n : all) {
            const bool present = std::find(row.speakers.begin(), row.speakers.end(), static_cast<uint32_t>(n)) !=
                                 row.speakers.end();
            EXPECT_EQ(syTTS_SetParam(c.handle, SYTTS_PARAM_SPEAKER, n), present ? SYTTS_OK : SYTTS_ERR_NOT_PRESENT)
                << n;
        }
        EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
    }
}

// User modes: mode 0 needs its rule pack, modes 1 and 2 their rule pack and
// user dictionary; the initial mode is 1, else 0, else 2.
TEST(SyttsCreate, TheUserModesComeFromThePacks)
{
    struct Row {
        const char *what;
        bool mode0, mode1, mode2;
        syStatus status;
        intptr_t initial;
        std::vector<std::pair<intptr_t, syStatus>> sets;
    };
    const std::vector<Row> rows = {
        {"mode 0", true, false, false, SYTTS_OK, 0,
         {{0, SYTTS_OK}, {1, SYTTS_ERR_NOT_PRESENT}, {2, SYTTS_ERR_NOT_PRESENT}, {3, SYTTS_OK}}},
        {"modes 0 and 1", true, true, false, SYTTS_OK, 1,
         {{0, SYTTS_OK}, {1, SYTTS_OK}, {2, SYTTS_ERR_NOT_PRESENT}, {3, SYTTS_OK}}},
        {"mode 2 only", false, false, true, SYTTS_OK, 2,
         {{0, SYTTS_ERR_NOT_PRESENT}, {1, SYTTS_ERR_NOT_PRESENT}, {2, SYTTS_OK}, {3, SYTTS_ERR_NOT_PRESENT}}},
        {"none", false, false, false, SYTTS_ERR_RESOURCE, 0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        PackOptions options;
        options.rulesMode0 = row.mode0;
        options.userMode1 = row.mode1;
        options.userMode2 = row.mode2;
        Creation c(buildPack(options), 200000);
        ASSERT_EQ(c.create(), row.status);
        if (row.status != SYTTS_OK)
            continue;
        EXPECT_EQ(param(c.handle, SYTTS_PARAM_USER_MODE), row.initial);
        for (const auto &[mode, expected] : row.sets) {
            EXPECT_EQ(syTTS_SetParam(c.handle, SYTTS_PARAM_USER_MODE, mode), expected) << mode;
            if (expected == SYTTS_OK) {
                EXPECT_EQ(param(c.handle, SYTTS_PARAM_USER_MODE), mode);
            }
        }
        EXPECT_EQ(syTTS_SetParam(c.handle, SYTTS_PARAM_USER_MODE, 4), SYTTS_ERR_PARAM_VALUE);
        EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
    }
}

// A destroyed handle, a null one and one over foreign memory fail every
// function that takes a handle; the heap can take a new instance at once.
TEST(SyttsCreate, ADestroyedHandleIsRefusedEverywhere)
{
    Creation c(minimalPack(), 200000);
    ASSERT_EQ(c.create(), SYTTS_OK);
    syHandle dead = c.handle;
    ASSERT_EQ(syTTS_Destroy(dead), SYTTS_OK);
    std::vector<uint8_t> foreign(4096, 0x11);
    for (syHandle h : {dead, static_cast<syHandle>(nullptr), static_cast<syHandle>(foreign.data())}) {
        intptr_t v = 0;
        uint8_t buffer[16];
        uint32_t length = sizeof buffer;
        EXPECT_EQ(syTTS_Destroy(h), SYTTS_ERR_HANDLE);
        EXPECT_EQ(syTTS_SetParam(h, SYTTS_PARAM_SPEED, 0), SYTTS_ERR_HANDLE);
        EXPECT_EQ(syTTS_GetParam(h, SYTTS_PARAM_SPEED, &v), SYTTS_ERR_HANDLE);
        EXPECT_EQ(syTTS_SynthText(h, "a", 1), SYTTS_ERR_HANDLE);
        EXPECT_EQ(syTTS_Run(h), SYTTS_ERR_HANDLE);
        EXPECT_EQ(syTTS_SynthStart(h), SYTTS_ERR_HANDLE);
        EXPECT_EQ(syTTS_Exit(h), SYTTS_ERR_HANDLE);
        EXPECT_EQ(syTTS_GetData(h, buffer, &length), SYTTS_ERR_HANDLE);
        EXPECT_EQ(syTTS_SymbolLabel(h, "a", 1, "a", 1, buffer, sizeof buffer, 0), SYTTS_ERR_HANDLE);
    }
    c.handle = kUnset;
    ASSERT_EQ(c.create(), SYTTS_OK);
    EXPECT_NE(c.handle, kUnset);
    EXPECT_EQ(syTTS_Destroy(c.handle), SYTTS_OK);
}

}  // namespace
}  // namespace navi::speechtest
