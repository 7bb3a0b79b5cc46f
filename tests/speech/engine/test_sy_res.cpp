// Voice packs: the block cache counted by a recording read callback (which
// blocks it asks for, when it goes straight to the file), the last partial
// block through the driver's own read callback, the tag aliasing of spans
// 255 and 256 apart, random reads against the file's bytes, lookup by
// identifier, hostile packs from the container writer, voice sub-packs, the
// item readers' bounds, mapping, and exhaustion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "speech/driver/tts_fun.h"
#include "speech/engine/backend/sy_out.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_mem.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/frame/sy_tree.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"

namespace {

using navi::irf::EntryOverride;
using navi::irf::PackWriter;
using navi::speechtest::MemoryPack;
using navi::speechtest::PackCache;
using Reads = std::vector<std::pair<uint32_t, uint32_t>>;

// An environment over its own heap.
struct Engine {
    // Elements of eight bytes keep the storage aligned for whatever the heap places in it. The
    // count is bytes / 8 rounded down while syHeap_Open is told bytes itself, so bytes must be a
    // multiple of 8: the default 65,536 gives 8,192 elements. The vector must not grow afterwards,
    // and a copied Engine would still point at the first one's environment.
    std::vector<uint64_t> heap;
    syEnv *env = nullptr;

    explicit Engine(size_t bytes = 64 * 1024) : heap(bytes / 8)
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(bytes));
        // EXPECT rather than ASSERT, because ASSERT expands to a return statement that a
        // constructor cannot hold. A failed open is therefore reported, but the test body still
        // runs.
        EXPECT_NE(env, nullptr);
    }
};

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    // mt19937 gives the same sequence for a seed on every platform, so a failure repeats exactly.
    // One draw is spent per byte and its low eight bits are kept.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto &b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

// bytes random bytes (from seed) behind a cache of count blocks of size
// bytes (+ extra), the pack opened over them.
struct CachedPack {
    // Members are initialised in this order, and the order matters: desc is made from file and
    // cache, and the constructor body then opens pack over desc.
    MemoryPack file;
    PackCache cache;
    syResPackDesc desc;
    syResPack pack{};

    CachedPack(size_t bytes, uint32_t seed, uint32_t size, uint32_t count, uint32_t extra)
        : file(randomBytes(bytes, seed)), cache(size, count, extra), desc(cache.desc(file))
    {
        syRes_PackOpen(&pack, &desc);
    }
    // A copy would carry a descriptor and a pack that still point at the tags and blocks of the
    // object it was copied from.
    CachedPack(const CachedPack &) = delete;
    CachedPack &operator=(const CachedPack &) = delete;
};

// Builds a test identifier from two varying parts; d2 and d3 are the same in each. Tail fills d4
// with consecutive values, cut to 8 bits: tail 0x40 gives 0x40 to 0x47. Identifiers with different
// d1 are thus always different, whatever the tail.
syResId makeId(uint32_t d1, uint8_t tail)
{
    syResId id{};
    id.d1 = d1;
    id.d2 = 0x1234;
    id.d3 = 0x5678;
    for (int i = 0; i < 8; ++i)
        id.d4[i] = static_cast<uint8_t>(tail + i);
    return id;
}

// The expected bytes for a read, cut straight from the test's own copy. Nothing is checked here,
// so offset + length must lie inside file.
std::vector<uint8_t> fileBytes(const std::vector<uint8_t> &file, uint32_t offset, uint32_t length)
{
    return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length);
}

// ---- Block cache ----

TEST(SyResCache, TenBytesAtTenTwentyLoadSlotsOneAndTwoOnce)
{
    Engine e;
    MemoryPack file(randomBytes(2 * 1024 * 1024, 1));
    PackCache cache(512, 1024, 8);
    const syResPackDesc desc = cache.desc(file);
    ASSERT_TRUE(syRes_DescValid(&desc));
    syResPack pack;
    syRes_PackOpen(&pack, &desc);
    EXPECT_EQ(file.reads, (Reads{{8, 4}})) << "the size word at offset 8";
    // The log is emptied so that the next comparison sees the requests of syRes_Read alone,
    // without the size word that opening asked for.
    file.reads.clear();

    std::vector<uint8_t> got(10);
    ASSERT_TRUE(syRes_Read(e.env, &pack, got.data(), 1020, 10));
    // Bytes 1020 to 1029 cross the block border at 1024: four come from block 1 (512 to 1023) and
    // six from block 2 (1024 to 1535). Both blocks are fetched whole, in rising order.
    EXPECT_EQ(file.reads, (Reads{{512, 512}, {1024, 512}}));
    EXPECT_EQ(got, fileBytes(file.bytes, 1020, 10));
    // A tag holds the span number, offset / (512 x 1024). Both blocks lie in the first 524,288
    // bytes, hence tag 0, which is a real value and distinct from the empty mark. The neighbours
    // on both sides must stay empty.
    EXPECT_EQ(pack.tags[1], 0);
    EXPECT_EQ(pack.tags[2], 0);
    EXPECT_EQ(pack.tags[0], SY_RES_TAG_EMPTY);
    EXPECT_EQ(pack.tags[3], SY_RES_TAG_EMPTY);

    file.reads.clear();
    // Cleared so that the second comparison cannot pass on bytes left over from the first read.
    std::fill(got.begin(), got.end(), 0);
    ASSERT_TRUE(syRes_Read(e.env, &pack, got.data(), 1020, 10));
    EXPECT_TRUE(file.reads.empty()) << "both blocks are resident";
    EXPECT_EQ(got, fileBytes(file.bytes, 1020, 10));
}

TEST(SyResCache, ReadsPastTheSlotRangeGoStraightToTheFile)
{
    Engine e;
    CachedPack cached(2 * 1024 * 1024, 2, 512, 1024, 8);
    // References to the members, in their order of declaration, so the reads below work on the
    // pack inside cached and not on a copy.
    auto &[file, cache, desc, pack] = cached;
    struct Row {
        uint32_t offset;
        uint32_t length;
        // True when the whole request must reach the callback unchanged, as one read of exactly
        // this offset and length.
        bool direct;
    };
    // Slots 0 to 1031 exist (1,024 + 8 extra). The blocks touched are (offset % 512 + length) /
    // 512 rounded up. Third row: 511 + 4,608 = 5,119 bytes, so 10 blocks from slot 1023, one too
    // many. Last row: 1 + 6,144 = 6,145 bytes, so 13 blocks from slot 1020, which would need slot
    // 1032.
    const Row rows[] = {
        // Slot 1023 + 9 blocks = 1032: the last slot that exists.
        {1023 * 512, 9 * 512, false},
        // 10 blocks from slot 1023 would need slot 1032.
        {1023 * 512, 10 * 512, true},
        // 8 blocks from slot 1023 plus 1 byte into a ninth... and a tenth.
        {1023 * 512 + 511, 9 * 512, true},
        // Slot masking: offset in span 1, slot 1020, 12 blocks.
        {(1024 + 1020) * 512, 12 * 512, false},
        {(1024 + 1020) * 512 + 1, 12 * 512, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.offset << " + " << row.length);
        file.reads.clear();
        std::vector<uint8_t> got(row.length);
        ASSERT_TRUE(syRes_Read(e.env, &pack, got.data(), row.offset, row.length));
        EXPECT_EQ(got, fileBytes(file.bytes, row.offset, row.length));
        if (row.direct) {
            EXPECT_EQ(file.reads, (Reads{{row.offset, row.length}}));
        } else {
            // Keeps the loop below from passing on an empty log. Both cached rows do have
            // something to fetch: the first meets an empty cache, and the fourth starts at slots
            // 1020 to 1022, which no earlier row filled.
            ASSERT_FALSE(file.reads.empty());
            for (const auto &r : file.reads)
                EXPECT_EQ(r.second, 512u) << "whole blocks only";
        }
    }
}

// The driver's file callback behind a recorder: the short read of the last
// block of a pack is answered with the file's bytes and zeros after them.
struct DriverFile {
    TtsCall call;
    Reads reads;

    // Static so that it fits the C callback type; host must be the DriverFile itself. The request
    // is logged before it is passed on, so one that the driver refuses is recorded too. The
    // driver's callback gets the inner call as its own host.
    static int read(void *host, void *dest, uint32_t offset, uint32_t length)
    {
        auto *self = static_cast<DriverFile *>(host);
        self->reads.emplace_back(offset, length);
        return ReadResCB(&self->call, dest, offset, length);
    }
};

TEST(SyResCache, LastPartialBlockIsAskedWholeAndTheDriverZeroFillsIt)
{
    // A 1,000-byte pack file: its size word says 1,000.
    PackWriter writer;
    // 16 bytes of head, 32 for the single entry and 952 of section data make 1,000. The assertion
    // below holds the writer to that sum, since the offsets checked later depend on it.
    writer.add(makeId(1, 0), randomBytes(1000 - 16 - 32, 3));
    const std::vector<uint8_t> bytes = writer.bytes();
    ASSERT_EQ(bytes.size(), 1000u);
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // The stream was just written, and C allows reading from it only after a flush or a
    // positioning call.
    std::fflush(f);

    DriverFile host;
    host.call.pack = f;
    host.call.packSize = bytes.size();
    // One tag per slot, extra slots included. The vector starts as zeros, and tag 0 means that
    // span 0 is resident, so syRes_PackOpen has to write the empty mark itself. Otherwise the read
    // at 900 would be answered from the 0xEE filling without asking the callback.
    std::vector<uint8_t> tags(1024 + 8);
    std::vector<uint8_t> blocks((1024 + 8) * 512, 0xEE);  // not zero: the fill must come from the callback
    syResPackDesc desc{};
    desc.host = &host;
    desc.read = &DriverFile::read;
    desc.cacheTags = tags.data();
    desc.cacheBlocks = blocks.data();
    desc.blockSize = 512;
    desc.blockCount = 1024;
    desc.extraBlocks = 8;
    syResPack pack;
    syRes_PackOpen(&pack, &desc);
    EXPECT_EQ(pack.packSize, 1000u);

    Engine e;
    host.reads.clear();
    uint8_t got[10];
    ASSERT_TRUE(syRes_Read(e.env, &pack, got, 900, 10));
    EXPECT_EQ(host.reads, (Reads{{512, 512}}));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 10), fileBytes(bytes, 900, 10));
    // Offset 900 lies in block 1, kept in slot 1, which covers file bytes 512 to 1023. The file
    // ends at 1,000, so 1,000 - 512 = 488 bytes are real and the remaining 24 must be zeros.
    const uint8_t *slot = blocks.data() + 512;
    EXPECT_EQ(std::memcmp(slot, bytes.data() + 512, 488), 0);
    for (int i = 488; i < 512; ++i)
        EXPECT_EQ(slot[i], 0) << "byte " << 512 + i << " lies past the file";
    std::fclose(f);
}

TEST(SyResCache, SpansTheEightBitTagCannotTellApartAreReadDirectly)
{
    // One 512-byte block (+ 8 extra) over a 1 MB pack: a span is 512 bytes,
    // so 130,560 is span 255 (the empty mark's value) and 131,072 span 256
    // (tag 0 again, the same as offset 0).
    Engine e;
    // The eight extra blocks do not widen the span; it is blockSize x blockCount = 512 x 1.
    CachedPack cached(1024 * 1024, 4, 512, 1, 8);
    auto &[file, cache, desc, pack] = cached;
    // The order sets the traps. 130,560 comes first, while the slot still holds the empty mark
    // that its span number equals. 131,072 follows offset 0, whose tag its own number would match
    // once cut to 8 bits. 254 x 512 + 3 is in the highest span that can be cached, and the last 0
    // must replace it.
    const uint32_t offsets[] = {130560, 0, 131072, 130560 + 17, 254 * 512 + 3, 131072 + 100, 0};
    for (uint32_t offset : offsets) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> got(64);
        ASSERT_TRUE(syRes_Read(e.env, &pack, got.data(), offset, 64));
        EXPECT_EQ(got, fileBytes(file.bytes, offset, 64));
    }
    // The slot keeps the last cached block (span 254); span 255 and above
    // never touched a tag.
    EXPECT_EQ(pack.tags[0], 0);  // offset 0 was read last
    // No read here crosses a block border (the furthest reaches 100 + 64 = 164 of 512), so the
    // extra slots are never used.
    for (uint32_t i = 1; i < 9; ++i)
        EXPECT_EQ(pack.tags[i], SY_RES_TAG_EMPTY);
}

TEST(SyResCache, AFailedBlockReadLeavesTheSlotEmpty)
{
    // The callback writes part of the block, then fails: the slot's old tag
    // must not survive over the scribbled memory.
    struct Scribbler {
        // The real file stays behind the callback, so its log of reads still works when fail is
        // off.
        MemoryPack file;
        bool fail = false;
        static int read(void *host, void *dest, uint32_t offset, uint32_t length)
        {
            auto *self = static_cast<Scribbler *>(host);
            if (self->fail) {
                // Half the block is overwritten before the failure is returned, so the slot holds
                // neither the old block nor the new one.
                std::memset(dest, 0xEE, length / 2);
                return 0;
            }
            return MemoryPack::read(&self->file, dest, offset, length);
        }
    } host{MemoryPack(randomBytes(64 * 1024, 5))};
    // Four blocks of 512 bytes make a span of 2,048, so offsets 100 and 2,148 share slot 0 and
    // differ only in the tag.
    PackCache cache(512, 4, 0);
    syResPackDesc desc = cache.desc(host.file);
    // The descriptor made for the inner file is redirected. Host and read must change together,
    // because Scribbler::read casts host to a Scribbler.
    desc.host = &host;
    desc.read = &Scribbler::read;
    syResPack pack;
    syRes_PackOpen(&pack, &desc);

    Engine e;
    std::vector<uint8_t> got(32);
    // Makes block 0 resident with tag 0. That is the tag which would wrongly match in the last
    // read if the failure below left it in place.
    ASSERT_TRUE(syRes_Read(e.env, &pack, got.data(), 100, 32));  // slot 0, span 0
    host.fail = true;
    EXPECT_FALSE(syRes_Read(e.env, &pack, got.data(), 2048 + 100, 32));  // slot 0, span 1
    EXPECT_EQ(e.env->status, 0);
    EXPECT_EQ(pack.tags[0], SY_RES_TAG_EMPTY);

    host.fail = false;
    // The status stays 0 until someone sets it, and the routines return at once while it is 0, so
    // the test has to restore it before reading again.
    e.env->status = 1;
    host.file.reads.clear();
    ASSERT_TRUE(syRes_Read(e.env, &pack, got.data(), 100, 32));
    EXPECT_EQ(host.file.reads, (Reads{{0, 512}})) << "the block is read again";
    EXPECT_EQ(got, fileBytes(host.file.bytes, 100, 32));
}

TEST(SyResCache, RandomReadsOfABuilderMadePackEqualItsBytes)
{
    // A 2 MB pack made by the container writer: a few sections of random
    // bytes, so every part of the file differs.
    PackWriter writer;
    // Each section takes 262,080 bytes of data plus a 32-byte entry; eight of them and the 16-byte
    // head come to 2,096,912. The seeds differ per section, so a block served from the wrong place
    // shows up in the comparison.
    for (uint32_t i = 0; i < 8; ++i)
        writer.add(makeId(i + 1, static_cast<uint8_t>(i)), randomBytes(256 * 1024 - 64, 100 + i));
    const std::vector<uint8_t> bytes = writer.bytes();
    ASSERT_GT(bytes.size(), 2000000u);

    struct Config {
        uint32_t block, count, extra;  // block 0: no cache
    };
    std::vector<Config> configs{{0, 0, 0}};
    // 18 cached set-ups beside the one without a cache. They range from a span of 64 bytes (64 x
    // 1), where most of the pack lies beyond span 254 and is read directly, to 4 MB (4,096 x
    // 1,024), where the whole pack is in span 0.
    for (uint32_t block : {64u, 512u, 4096u}) {
        for (uint32_t count : {1u, 16u, 1024u}) {
            for (uint32_t extra : {0u, 8u})
                configs.push_back({block, count, extra});
        }
    }
    std::mt19937 rng(77);
    for (const Config &c : configs) {
        SCOPED_TRACE(::testing::Message() << "block " << c.block << " count " << c.count << " extra " << c.extra);
        MemoryPack file(bytes);
        // The cache object is built even for the set-up without one, with 1 in place of the zero
        // sizes; its descriptor is then simply not used.
        PackCache cache(c.block == 0 ? 1 : c.block, c.count == 0 ? 1 : c.count, c.extra);
        const syResPackDesc desc = c.block == 0 ? file.desc() : cache.desc(file);
        ASSERT_TRUE(syRes_DescValid(&desc));
        syResPack pack;
        syRes_PackOpen(&pack, &desc);
        ASSERT_EQ(pack.packSize, bytes.size());
        Engine e;
        // Lengths run from 0 to three blocks inclusive. At an odd offset three blocks of bytes
        // touch four: with 64-byte blocks, 63 + 192 = 255 bytes. That is more than the slots of
        // the smallest caches can hold in a row.
        const uint32_t maxLength = 3 * (c.block == 0 ? 512 : c.block);
        // Reads cluster in a few places, as a section reader's do, so that
        // blocks are hit as well as replaced.
        for (int i = 0; i < 400; ++i) {
            const uint32_t length = static_cast<uint32_t>(rng() % (maxLength + 1));
            const uint32_t base = (i % 4 == 0) ? 0 : static_cast<uint32_t>(rng() % 4) * 500000;
            // The highest base plus the random part can reach 2,099,999, past the end of the pack,
            // so the offset is held to the last start at which length bytes still fit. The
            // subtraction cannot go below zero, as length is at most 12,288.
            const uint32_t offset =
                std::min<uint32_t>(base + static_cast<uint32_t>(rng() % 600000), static_cast<uint32_t>(bytes.size()) - length);
            std::vector<uint8_t> got(length);
            ASSERT_TRUE(syRes_Read(e.env, &pack, got.data(), offset, length)) << offset << " + " << length;
            ASSERT_EQ(got, fileBytes(bytes, offset, length)) << offset << " + " << length;
        }
    }
}

TEST(SyResCache, DescriptorsAreValidWithoutCacheOrWithPowersOfTwo)
{
    // The file stays empty: validity is judged from the descriptor's fields.
    MemoryPack file;
    uint8_t tags[16];
    uint8_t blocks[16 * 64];
    struct Row {
        uint8_t *tags;
        uint8_t *blocks;
        uint32_t size, count;
        bool valid;
    };
    // Tags and blocks must be given together or not at all, and with a cache both sizes must be
    // powers of two. 1 counts as one (2^0); 48 and 12 do not. A slot is found by masking with
    // count - 1, and for 12 that mask is binary 1011, which would never reach slots 4 to 7.
    const Row rows[] = {
        {nullptr, nullptr, 0, 0, true},     {tags, blocks, 64, 8, true},  {tags, blocks, 1, 1, true},
        {tags, nullptr, 64, 8, false},      {nullptr, blocks, 64, 8, false}, {tags, blocks, 0, 8, false},
        {tags, blocks, 64, 0, false},       {tags, blocks, 48, 8, false}, {tags, blocks, 64, 12, false},
    };
    for (const Row &row : rows) {
        syResPackDesc d = file.desc();
        d.cacheTags = row.tags;
        d.cacheBlocks = row.blocks;
        d.blockSize = row.size;
        d.blockCount = row.count;
        EXPECT_EQ(syRes_DescValid(&d) != 0, row.valid) << row.size << " x " << row.count;
    }
    syResPackDesc none = file.desc();
    none.read = nullptr;
    EXPECT_FALSE(syRes_DescValid(&none)) << "no read callback";
}

TEST(SyResCache, PackSizeIsZeroWhenTheWordCannotBeRead)
{
    MemoryPack file(randomBytes(64, 6));
    // Set before the pack is opened, since opening is what reads the size word. The pack below is
    // left uninitialised, so the zero size and the null tags must both be written by
    // syRes_PackOpen.
    file.failReads = true;
    const syResPackDesc desc = file.desc();
    syResPack pack;
    syRes_PackOpen(&pack, &desc);
    EXPECT_EQ(pack.packSize, 0u);
    EXPECT_EQ(pack.tags, nullptr);
}

// ---- Lookup ----

// Pack list over the given files (no cache).
struct Packs {
    // The packs refer to these files, and the list and its items point into packs, so neither
    // vector may change size once the constructor is done.
    std::vector<MemoryPack> files;
    std::vector<syResPack> packs;
    Engine e;
    syResPackList *list = nullptr;

    explicit Packs(std::vector<std::vector<uint8_t>> contents)
    {
        // All files are stored before any descriptor is taken, because a growing vector moves its
        // elements and would leave earlier descriptors pointing at the old places.
        for (auto &c : contents)
            files.emplace_back(std::move(c));
        packs.resize(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            // The descriptor lives for one turn of the loop only; the opened pack is used long
            // after it is gone and must not refer to it.
            const syResPackDesc d = files[i].desc();
            syRes_PackOpen(&packs[i], &d);
        }
        list = syRes_OpenPackList(e.env, packs.data(), static_cast<uint32_t>(packs.size()));
    }

    // The bytes an item covers. The pack's index comes from pointer subtraction, so the item must
    // belong to this object's packs, and its end must be a real offset, not SY_RES_END_UNKNOWN.
    std::vector<uint8_t> sectionBytes(const syResItem &item)
    {
        return fileBytes(files[static_cast<size_t>(item.pack - packs.data())].bytes, item.start, item.end - item.start);
    }
};

TEST(SyResLookup, IdentifiersAreComparedFieldByField)
{
    const syResId a = makeId(0x11223344, 0x40);
    syResId swapped = a;
    swapped.d1 = 0x44332211;  // the first field's bytes in the other order
    syResId d2 = a;
    // The remaining near misses: d2 with its two bytes exchanged, and below it the last byte of d4
    // changed from 0x47 to 0x46.
    d2.d2 = 0x3412;
    syResId d4 = a;
    d4.d4[7] ^= 1;
    PackWriter w;
    // The three near misses stand before the real identifier, so a comparison that skips a field
    // or ignores byte order returns one of them first. The real section is also the only one with
    // two bytes.
    w.add(swapped, {1});
    w.add(d2, {2});
    w.add(d4, {3});
    w.add(a, {4, 4});
    Packs p({w.bytes()});
    ASSERT_NE(p.list, nullptr);
    // A list opened from packs has one item per pack, reaching from 0 to the end of the file.
    EXPECT_EQ(p.list->count, 1u);
    EXPECT_EQ(p.list->items[0].start, 0u);
    EXPECT_EQ(p.list->items[0].end, p.files[0].bytes.size());
    syResItem *item = syRes_Find(p.e.env, p.list, &a);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->start, w.sectionOffset(3));
    EXPECT_EQ(item->end - item->start, 2u);
    EXPECT_EQ(item->current, item->start);
    EXPECT_EQ(p.sectionBytes(*item), (std::vector<uint8_t>{4, 4}));
    syRes_FreeItem(p.e.env, item);

    const syResId missing = makeId(0x11223345, 0x40);
    EXPECT_EQ(syRes_Find(p.e.env, p.list, &missing), nullptr);
    EXPECT_EQ(syRes_FindAll(p.e.env, p.list, &missing), nullptr);
    EXPECT_EQ(p.e.env->status, 1) << "a missing section is no error";
}

TEST(SyResLookup, FindTakesTheFirstAndFindAllEveryMatchInPackAndEntryOrder)
{
    const syResId a = makeId(0xA, 1);
    const syResId b = makeId(0xB, 2);
    PackWriter w0;
    w0.add(a, {10});
    w0.add(b, {11});
    w0.add(a, {12, 12});
    PackWriter w1;
    w1.add(b, {20});
    w1.add(a, {21, 21, 21});
    Packs p({w0.bytes(), w1.bytes()});
    ASSERT_NE(p.list, nullptr);

    syResItem *first = syRes_Find(p.e.env, p.list, &a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pack, &p.packs[0]);
    EXPECT_EQ(p.sectionBytes(*first), (std::vector<uint8_t>{10}));
    syRes_FreeItem(p.e.env, first);

    // Items and lists come from the upper end of the arena. The mark is taken after the first item
    // was freed, so that only the list from syRes_FindAll can move it.
    const uint8_t *highBefore = p.e.env->arena->high;
    syResPackList *all = syRes_FindAll(p.e.env, p.list, &a);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->count, 3u);
    EXPECT_EQ(all->items[0].pack, &p.packs[0]);
    EXPECT_EQ(p.sectionBytes(all->items[0]), (std::vector<uint8_t>{10}));
    EXPECT_EQ(all->items[1].pack, &p.packs[0]);
    EXPECT_EQ(p.sectionBytes(all->items[1]), (std::vector<uint8_t>{12, 12}));
    EXPECT_EQ(all->items[2].pack, &p.packs[1]);
    EXPECT_EQ(p.sectionBytes(all->items[2]), (std::vector<uint8_t>{21, 21, 21}));
    // Each found item reads its own section.
    EXPECT_EQ(syRes_ReadU16(p.e.env, &all->items[1]), 0x0C0C);
    syRes_ClosePackList(p.e.env, all);
    EXPECT_EQ(p.e.env->arena->high, highBefore) << "the list is one block, given back whole";
    EXPECT_EQ(p.e.env->status, 1);
}

TEST(SyResLookup, HostilePacksAreRefusedWithoutReadingOutsideTheFile)
{
    const syResId a = makeId(0xA, 1);
    const syResId b = makeId(0xB, 2);
    struct Row {
        const char *name;
        PackWriter pack;
        bool foundA;  // a is found with status 1 (zero-size rows), else null and status 0
    };
    std::vector<Row> rows;
    auto base = [&] {
        // Two well-formed entries: the table ends at 16 + 2 x 32 = 80 and the data follows. Each
        // row then changes one value of this pack.
        PackWriter w;
        w.add(a, {1, 2, 3, 4});
        w.add(b, {5, 6, 7, 8});
        return w;
    };
    {
        Row r{"count past the end", base(), false};
        // A table of three entries would end at 16 + 96 = 112, beyond the eight bytes of data that
        // follow the real one.
        r.pack.head().entryCount = 3;  // the table holds 2: the third entry lies past the pack
        rows.push_back(std::move(r));
    }
    {
        Row r{"count that wraps 32 bits", base(), false};
        // In 32-bit arithmetic the table would seem to end at byte 16 and pass for one that fits,
        // so the count has to be checked without wrapping.
        r.pack.head().entryCount = 0x08000000;  // 16 + 32 N = 2^32 + 16
        rows.push_back(std::move(r));
    }
    {
        Row r{"section past its pack (the other entry)", base(), false};
        EntryOverride o;
        // Only b is damaged, yet looking up a must fail as well: one bad entry makes the whole
        // pack refused, even when the entry asked for is sound.
        o.size = 100;
        r.pack.overrideEntry(1, o);
        rows.push_back(std::move(r));
    }
    {
        Row r{"offset + size wrapping 32 bits", base(), false};
        EntryOverride o;
        // The sum cut to 32 bits is 0x10, a small end that a plain comparison with the pack size
        // would accept.
        o.offset = 0xFFFFFFF0u;
        o.size = 0x20;
        r.pack.overrideEntry(0, o);
        rows.push_back(std::move(r));
    }
    {
        Row r{"pack size smaller than the entry table", base(), false};
        // 40 bytes hold the head and only 24 of the 64 bytes of the table.
        r.pack.head().packSize = 40;
        rows.push_back(std::move(r));
    }
    {
        Row r{"pack size too small for a head", base(), false};
        r.pack.head().packSize = 12;
        rows.push_back(std::move(r));
    }
    {
        Row r{"zero-size section", base(), true};
        // An empty section is legal. The item found must end where it starts; a size of 0 handed
        // to syRes_NewItem means an unknown end instead, which would let the reader run on into
        // the data that follows.
        EntryOverride o;
        o.size = 0;
        r.pack.overrideEntry(0, o);
        rows.push_back(std::move(r));
    }
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bytes = row.pack.bytes();
        // Each pack is tried without a cache and with one of four 64-byte blocks, so the checks
        // must hold on both ways of reading.
        for (uint32_t block : {0u, 64u}) {
            SCOPED_TRACE(block);
            MemoryPack file(bytes);
            PackCache cache(64, 4, 8);
            const syResPackDesc desc = block == 0 ? file.desc() : cache.desc(file);
            syResPack pack;
            syRes_PackOpen(&pack, &desc);
            Engine e;
            syResPackList *list = syRes_OpenPackList(e.env, &pack, 1);
            ASSERT_NE(list, nullptr);
            syResItem *item = syRes_Find(e.env, list, &a);
            if (row.foundA) {
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(item->end, item->start);
                EXPECT_EQ(e.env->status, 1);
                EXPECT_EQ(syRes_ReadU8(e.env, item), 0);
                EXPECT_EQ(e.env->status, 0) << "nothing can be read from a zero-size section";
            } else {
                EXPECT_EQ(item, nullptr);
                EXPECT_EQ(e.env->status, 0);
                // Reset before each further call; with the status still at 0 the call would return
                // null at once and prove nothing about the pack.
                e.env->status = 1;
                EXPECT_EQ(syRes_FindAll(e.env, list, &b), nullptr);
                EXPECT_EQ(e.env->status, 0) << "the same pack fails whatever is looked up";
                e.env->status = 1;
                EXPECT_EQ(syRes_OpenSubPack(e.env, list, &b), nullptr);
                EXPECT_EQ(e.env->status, 0);
            }
            // MemoryPack reports any request outside the file as a failure.
        }
    }
}

TEST(SyResLookup, TruncatedPackFailsTheRead)
{
    // The file ends inside the entry table while the size word still claims
    // the whole pack: the host's read fails, the lookup gives null, status 0.
    PackWriter w;
    w.add(makeId(1, 1), randomBytes(100, 7));
    w.add(makeId(2, 2), randomBytes(100, 8));
    std::vector<uint8_t> bytes = w.bytes();
    // 58 bytes keep the head, the first entry and 10 bytes of the second. The identifier looked up
    // is the second one, whose entry would occupy bytes 48 to 79.
    bytes.resize(16 + 32 + 10);
    struct Strict {
        std::vector<uint8_t> bytes;
        static int read(void *host, void *dest, uint32_t offset, uint32_t length)
        {
            auto *self = static_cast<Strict *>(host);
            // Added in 64 bits so that a large offset cannot wrap round and pass. A request that
            // reaches past the end fails whole and copies nothing.
            if (static_cast<uint64_t>(offset) + length > self->bytes.size())
                return 0;
            std::memcpy(dest, self->bytes.data() + offset, length);
            return 1;
        }
    } strict{bytes};
    syResPackDesc desc{};
    desc.host = &strict;
    desc.read = &Strict::read;
    syResPack pack;
    syRes_PackOpen(&pack, &desc);
    Engine e;
    syResPackList *list = syRes_OpenPackList(e.env, &pack, 1);
    const syResId id = makeId(2, 2);
    EXPECT_EQ(syRes_Find(e.env, list, &id), nullptr);
    EXPECT_EQ(e.env->status, 0);
}

// ---- Voice sub-packs ----

TEST(SyResSubPack, InnerSectionsCountFromTheSectionStart)
{
    const syResId speaker = syId_Speaker3;
    const syResId inner = makeId(0x1111, 9);
    const syResId other = makeId(0x2222, 9);
    PackWriter sub;
    sub.add(other, {9, 9});
    sub.add(inner, {0xAA, 0xBB, 0xCC});
    PackWriter outer;
    // A section in front moves the sub-pack away from the start of the file, so offsets counted
    // from the outer pack by mistake would give different results.
    outer.add(makeId(0x3333, 1), randomBytes(200, 9));
    outer.addSubPack(speaker, sub);
    Packs p({outer.bytes()});

    syResPackList *voice = syRes_OpenSubPack(p.e.env, p.list, &speaker);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->count, 1u);
    const uint32_t sectionStart = outer.sectionOffset(1);
    EXPECT_EQ(voice->items[0].start, sectionStart);
    EXPECT_EQ(voice->items[0].end - sectionStart, sub.bytes().size());

    syResItem *item = syRes_Find(p.e.env, voice, &inner);
    ASSERT_NE(item, nullptr);
    // The sub-pack's entries hold offsets from its own first byte, while items carry offsets in
    // the file. The section's start is therefore added to the inner offset.
    EXPECT_EQ(item->start, sectionStart + sub.sectionOffset(1));
    EXPECT_EQ(p.sectionBytes(*item), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    syRes_FreeItem(p.e.env, item);
    // The inner section is not an entry of the outer pack.
    EXPECT_EQ(syRes_Find(p.e.env, p.list, &inner), nullptr);
    syRes_ClosePackList(p.e.env, voice);
    EXPECT_EQ(p.e.env->status, 1);

    const syResId absent = syId_Speaker4;
    // An absent voice is treated like any missing section: null, with the status left at 1.
    // Callers can tell it from a damaged pack by the status.
    EXPECT_EQ(syRes_OpenSubPack(p.e.env, p.list, &absent), nullptr);
    EXPECT_EQ(p.e.env->status, 1);
}

TEST(SyResSubPack, InnerSectionReachingPastTheSectionIsRefused)
{
    const syResId speaker = syId_Speaker1;
    const syResId inner = makeId(0x1111, 9);
    PackWriter sub;
    sub.add(inner, {1, 2, 3, 4});
    EntryOverride o;
    o.size = 5;  // one byte past the sub-pack, still inside the outer pack
    sub.overrideEntry(0, o);
    PackWriter outer;
    outer.addSubPack(speaker, sub);
    outer.add(makeId(0x3333, 1), randomBytes(64, 10));
    Packs p({outer.bytes()});
    // Opening succeeds, because the outer entry is sound. The inner table is judged only when
    // something is looked up in it, and then against the end of the sub-pack, not of the outer
    // pack.
    syResPackList *voice = syRes_OpenSubPack(p.e.env, p.list, &speaker);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(syRes_Find(p.e.env, voice, &inner), nullptr);
    EXPECT_EQ(p.e.env->status, 0);
}

// ---- Item readers ----

TEST(SyResReaders, ValuesAreLittleEndianAndStayInsideTheItem)
{
    const syResId id = makeId(5, 5);
    PackWriter w;
    w.add(id, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xFF});
    w.add(makeId(6, 6), {0x77, 0x77, 0x77, 0x77});  // what lies right after the section
    Packs p({w.bytes()});
    syEnv *env = p.e.env;
    syResItem *item = syRes_Find(env, p.list, &id);
    ASSERT_NE(item, nullptr);
    const uint32_t start = item->start;
    // The three reads take 1 + 2 + 4 = 7 bytes, one after another, with no regard for alignment:
    // the 16-bit value starts at byte 1 and the 32-bit one at byte 3.
    EXPECT_EQ(syRes_ReadU8(env, item), 0x01);
    EXPECT_EQ(syRes_ReadU16(env, item), 0x0302);
    EXPECT_EQ(syRes_ReadU32(env, item), 0x07060504u);
    EXPECT_EQ(item->current, start + 7);
    uint16_t pair[1];
    ASSERT_TRUE(syRes_ReadU16s(env, item, pair, 1));
    EXPECT_EQ(pair[0], 0x0908);
    // Two bytes left (0x0A, 0xFF): a U32 does not fit.
    EXPECT_EQ(syRes_ReadU32(env, item), 0u);
    EXPECT_EQ(env->status, 0);
    EXPECT_EQ(item->current, start + 9) << "a failed read does not advance";
    env->status = 1;
    EXPECT_EQ(syRes_ReadU16(env, item), 0xFF0A);
    EXPECT_EQ(syRes_ReadU8(env, item), 0);
    EXPECT_EQ(env->status, 0);
    env->status = 1;

    // An odd start on purpose. Two values take 8 bytes, 0x02 to 0x09, and leave the reader at
    // start + 9.
    item->current = start + 1;
    uint32_t two[2];
    ASSERT_TRUE(syRes_ReadU32s(env, item, two, 2));
    EXPECT_EQ(two[0], 0x05040302u);
    EXPECT_EQ(two[1], 0x09080706u);
    EXPECT_EQ(item->current, start + 9);

    // Counts are checked before anything is read or allocated.
    item->current = start;
    // Three values need 12 bytes and the item has 11. Two would fit, but the total is checked
    // first, so no read is made, the array keeps its marks and the reader stays.
    uint32_t words[3] = {0xDEAD, 0xDEAD, 0xDEAD};
    p.files[0].reads.clear();
    EXPECT_FALSE(syRes_ReadU32s(env, item, words, 3));
    EXPECT_EQ(env->status, 0);
    EXPECT_TRUE(p.files[0].reads.empty());
    EXPECT_EQ(words[0], 0xDEADu);
    EXPECT_EQ(item->current, start);
    env->status = 1;
    uint8_t *lowBefore = env->arena->low;
    // 0x40000001 x 4 is 4 in 32 bits, which would fit the item; the true product must be refused
    // before the arena is touched.
    EXPECT_EQ(syRes_LoadU32s(env, item, 0x40000001u), nullptr) << "count x 4 wraps 32 bits";
    EXPECT_EQ(env->status, 0);
    EXPECT_EQ(env->arena->low, lowBefore);
    env->status = 1;
    EXPECT_EQ(syRes_LoadBytes(env, item, 12), nullptr);
    EXPECT_EQ(env->arena->low, lowBefore);
    env->status = 1;

    // A load is a bottom-end buffer remembered in the item, released by it.
    const uint16_t *loaded = syRes_LoadU16s(env, item, 5);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<const void *>(loaded), lowBefore);
    EXPECT_EQ(item->loaded, loaded);
    EXPECT_EQ(item->loadedSize, 10u);
    const uint16_t expected[5] = {0x0201, 0x0403, 0x0605, 0x0807, 0x0A09};
    EXPECT_EQ(std::memcmp(loaded, expected, sizeof expected), 0);
    // The buffer and its size are taken from the item, so the caller passes neither. The lower end
    // of the arena returns to where it was before the load.
    syRes_Release(env, item);
    EXPECT_EQ(env->arena->low, lowBefore);
    EXPECT_EQ(item->loaded, nullptr);
    EXPECT_EQ(env->status, 1);
    syRes_FreeItem(env, item);
}

TEST(SyResReaders, ItemsOfUnknownSizeStopAtThePackSize)
{
    PackWriter w;
    w.add(makeId(1, 1), {1, 2, 3, 4, 5, 6, 7, 8});
    Packs p({w.bytes()});
    syEnv *env = p.e.env;
    // 16 + 32 + 8 = 56 bytes, so the item below starts at 52 and can see just the last four, 5 to
    // 8. Its size of 0 stands for an unknown end.
    const uint32_t size = static_cast<uint32_t>(p.files[0].bytes.size());
    syResItem *item = syRes_NewItem(env, &p.packs[0], size - 4, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->end, SY_RES_END_UNKNOWN);
    EXPECT_EQ(syRes_ReadU32(env, item), 0x08070605u);
    EXPECT_EQ(syRes_ReadU8(env, item), 0);
    EXPECT_EQ(env->status, 0);
    syRes_FreeItem(env, item);

    // An item can also live on the stack, filled in place without the arena, and then needs no
    // freeing. Cut to 32 bits its end would be 0xF0, before its start, so the end is marked
    // unknown and the pack size refuses the read.
    syResItem fixed;
    syRes_InitItem(&fixed, &p.packs[0], 0xFFFFFFF0u, 0x100);  // would end past 32 bits
    EXPECT_EQ(fixed.end, SY_RES_END_UNKNOWN);
    env->status = 1;
    EXPECT_EQ(syRes_ReadU8(env, &fixed), 0);
    EXPECT_EQ(env->status, 0);
}

// A pack with section id holding 0x10..0x15 and, right after it, a section
// of 0x77 bytes.
std::vector<uint8_t> sixBytesThenOther(const syResId &id)
{
    // The filler byte 0x77 does not occur in the first section, so any read that runs over its end
    // is recognised by value.
    PackWriter w;
    w.add(id, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15});
    w.add(makeId(6, 6), {0x77, 0x77, 0x77, 0x77});
    return w.bytes();
}

TEST(SyResReaders, SeekPositionsTheReaderInsideTheItemOnly)
{
    const syResId id = makeId(5, 5);
    Packs p({sixBytesThenOther(id)});
    syEnv *env = p.e.env;
    syResItem *item = syRes_Find(env, p.list, &id);
    ASSERT_NE(item, nullptr);
    const uint32_t start = item->start;
    struct Row {
        // The seek counts from the item's start, not from the reader. The third row shows it: from
        // 2, asking for 5 lands at 5 and not at 7.
        uint32_t from;    // reader offset before the seek
        uint32_t offset;  // asked for
        int accepted;
        uint32_t after;   // reader offset after the seek
        int readU8;       // the next byte, -1: the read fails (at the end)
    };
    const Row rows[] = {
        {0, 3, 1, 3, 0x13},
        {5, 0, 1, 0, 0x10},   // backwards
        {2, 5, 1, 5, 0x15},   // the last byte
        {1, 6, 1, 6, -1},     // the size: at the end, nothing more to read
        {4, 7, 0, 4, 0x14},   // past the end: refused, reader unmoved
        {2, 0xFFFFFFFFu, 0, 2, 0x12},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "from " << row.from << " seek " << row.offset);
        // The reader is placed by hand and the status restored, so no row depends on the one
        // before; the row that reads at the end leaves the status at 0.
        item->current = start + row.from;
        env->status = 1;
        EXPECT_EQ(syRes_Seek(item, row.offset), row.accepted);
        EXPECT_EQ(env->status, 1) << "a seek leaves the status alone";
        EXPECT_EQ(item->current, start + row.after);
        const uint8_t byte = syRes_ReadU8(env, item);
        if (row.readU8 < 0) {
            EXPECT_EQ(env->status, 0);
        } else {
            EXPECT_EQ(env->status, 1);
            EXPECT_EQ(byte, row.readU8);
        }
    }
    // A refused seek does not clear a failed status either.
    env->status = 0;
    EXPECT_EQ(syRes_Seek(item, 100), 0);
    EXPECT_EQ(env->status, 0);
    env->status = 1;

    // Items of unknown size end at the pack's end.
    const uint32_t size = static_cast<uint32_t>(p.files[0].bytes.size());
    // Four bytes remain from here to the pack's end. Offset 4 is the end itself and is accepted, 5
    // is refused, and 3 is the last byte, 0x77.
    syResItem *tail = syRes_NewItem(env, &p.packs[0], size - 4, 0);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(syRes_Seek(tail, 5), 0);
    EXPECT_EQ(syRes_Seek(tail, 4), 1);
    EXPECT_EQ(tail->current, size);
    EXPECT_EQ(syRes_Seek(tail, 3), 1);
    EXPECT_EQ(syRes_ReadU8(env, tail), 0x77);
    syRes_FreeItem(env, tail);
    syRes_FreeItem(env, item);
}

// Reads at an offset take only bytes of the item: the section after it
// (0x77...) never shows, an offset beyond 32 bits is not cut down, and a
// refused read fails the status and leaves the reader where it was.
TEST(SyResReaders, ReadsAtAnOffsetStayInsideTheItem)
{
    const syResId id = makeId(5, 5);
    Packs p({sixBytesThenOther(id)});
    syEnv *env = p.e.env;
    syResItem *item = syRes_Find(env, p.list, &id);
    ASSERT_NE(item, nullptr);
    const uint32_t start = item->start;
    enum Kind { Seek1, U16, U32 };
    struct Row {
        Kind kind;
        // 64 bits wide, so that an offset worked out from file values can be passed without being
        // cut first.
        uint64_t at;
        bool ok;
        uint32_t value;  // read, or for Seek1 the byte there
    };
    const Row rows[] = {
        {U16, 0, true, 0x1110},
        {U16, 4, true, 0x1514},           // the last two bytes
        {U16, 5, false, 0},               // one byte of the next section
        {U32, 2, true, 0x15141312},
        {U32, 3, false, 0},
        {U32, 0x100000000ull, false, 0},  // 0 when cut to 32 bits
        {U16, 0x100000002ull, false, 0},
        {Seek1, 5, true, 0x15},
        {Seek1, 6, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " at " << row.at);
        env->status = 1;
        // Neither the item's start nor an offset that a row asks for, so a refused call that moved
        // or rewound the reader is noticed.
        item->current = start + 1;
        uint32_t value = 0xDEADBEEFu;
        int ok = 0;
        switch (row.kind) {
        case Seek1:
            // Asks for room for one byte after the seek. That is why offset 6, the item's size, is
            // refused here, while syRes_Seek accepts it.
            ok = syRes_SeekFor(env, item, row.at, 1u);
            if (ok != 0)
                value = syRes_ReadU8(env, item);
            break;
        case U16:
            ok = syRes_ReadU16At(env, item, row.at, &value);
            break;
        case U32:
            ok = syRes_ReadU32At(env, item, row.at, &value);
            break;
        }
        EXPECT_EQ(ok != 0, row.ok);
        EXPECT_EQ(env->status, row.ok ? 1 : 0);
        if (row.ok) {
            EXPECT_EQ(value, row.value);
        } else {
            EXPECT_EQ(item->current, start + 1) << "a refused read leaves the reader";
        }
    }
    env->status = 1;
    syRes_FreeItem(env, item);
}

// ---- Mapping ----

TEST(SyResMap, ResidentRangesMapIntoTheCacheAndLockIt)
{
    Engine e;
    // Eight blocks of 512 bytes make a span of 4,096. Bytes 600 to 699 lie in block 1, and so in
    // slot 1.
    CachedPack cached(16 * 1024, 11, 512, 8, 2);
    auto &[file, cache, desc, pack] = cached;
    // This refusal leaves the status at 1, or the read that follows would not succeed. A caller
    // may thus try to map and fall back to reading.
    EXPECT_EQ(syRes_Map(e.env, &pack, 600, 100), nullptr) << "not resident, no map callback";
    uint8_t got[100];
    ASSERT_TRUE(syRes_Read(e.env, &pack, got, 600, 100));
    const auto *mapped = static_cast<const uint8_t *>(syRes_Map(e.env, &pack, 600, 100));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(pack.locked, 1);
    EXPECT_EQ(std::memcmp(mapped, file.bytes.data() + 600, 100), 0);
    // While locked, reads do not touch the cache.
    file.reads.clear();
    // Offset 5,000 is in block 9, which masks to slot 1 (9 & 7), the very slot that is mapped.
    // Without the lock this read would replace the block under the pointer, so it has to go
    // straight to the file.
    ASSERT_TRUE(syRes_Read(e.env, &pack, got, 5000, 10));
    EXPECT_EQ(file.reads, (Reads{{5000, 10}}));
    EXPECT_EQ(std::memcmp(mapped, file.bytes.data() + 600, 100), 0);
    // From here on the cache may be refilled, so mapped must not be used any more.
    syRes_Unmap(&pack);
    EXPECT_EQ(pack.locked, 0);
}

// ---- Exhaustion and the status word ----

int gListenerCalls = 0;
void countingListener(syEnv *, void *, const char *, intptr_t)
{
    ++gListenerCalls;
}

int gOutputCalls = 0;
int countingOutput(void *, uint32_t, const void *, uint32_t)
{
    ++gOutputCalls;
    return 0;
}

TEST(SyResStatus, ExhaustionSetsStatusZeroAndEveryRoutineThenReturnsAtOnce)
{
    PackWriter w;
    w.add(makeId(1, 1), {1, 2, 3, 4, 5, 6, 7, 8});
    Packs p({w.bytes()});
    syEnv *env = p.e.env;
    syParamListener *listeners;
    syParam_InitList(&listeners);
    syParam_AddListener(env, &listeners, countingListener, nullptr);
    // Everything the later calls need is made while the status is still 1: the item, the listener
    // and the list of packs.
    syResItem *item = syRes_NewItem(env, &p.packs[0], 0, 16);
    ASSERT_NE(item, nullptr);
    // A tree whose walk would read the item, a channel that would call its
    // output.
    syTree tree{};
    // Borrows the item above, so the reader's position at the end also shows whether the tree was
    // walked.
    tree.item = item;
    tree.featureCount = 1;
    tree.root = 8;
    int32_t runState = 1;
    syOutChannel channel{};
    channel.env = env;
    channel.output = countingOutput;
    channel.runState = &runState;
    channel.outputVoice = 1;
    channel.format = SYTTS_FORMAT_16K_S16;
    for (int16_t &t : channel.timbre)
        t = 128;
    int16_t samples[4] = {1, 2, 3, 4};
    // Fill the arena so that one more item does not fit.
    const uint32_t rest = syHeap_FreeSpace(env->arena);
    // Leaves 8 bytes, too few for an item. The next syRes_NewItem therefore fails and sets the
    // status to 0, which all the calls after it then meet.
    void *filler = syHeap_Alloc(env->arena, rest - 8);
    ASSERT_NE(filler, nullptr);
    EXPECT_EQ(syRes_NewItem(env, &p.packs[0], 0, 16), nullptr);
    EXPECT_EQ(env->status, 0);

    const syResId id = makeId(1, 1);
    gListenerCalls = 0;
    p.files[0].reads.clear();
    // Marked with 9s so that a write by a refused read can be seen.
    uint8_t dest[4] = {9, 9, 9, 9};
    const uint8_t *low = env->arena->low;
    EXPECT_EQ(syRes_Find(env, p.list, &id), nullptr);
    EXPECT_EQ(syRes_FindAll(env, p.list, &id), nullptr);
    EXPECT_EQ(syRes_OpenSubPack(env, p.list, &id), nullptr);
    EXPECT_EQ(syRes_OpenPackList(env, p.packs.data(), 1), nullptr);
    EXPECT_EQ(syRes_ReadU32(env, item), 0u);
    EXPECT_FALSE(syRes_ReadBytes(env, item, dest, 4));
    EXPECT_EQ(syRes_LoadBytes(env, item, 4), nullptr);
    EXPECT_FALSE(syRes_Read(env, &p.packs[0], dest, 0, 4));
    EXPECT_EQ(syRes_Map(env, &p.packs[0], 0, 4), nullptr);
    // Asks for a speed of 0. The user speed must still be 1,024 at the end, so a refused broadcast
    // neither calls the listener nor stores the value.
    EXPECT_EQ(syParam_Broadcast(env, &listeners, syProp_Speed, 0), 0);
    // Must add nothing. The end of the test proves it: a single syParam_RemoveListener for the one
    // listener added earlier leaves the list empty.
    syParam_AddListener(env, &listeners, countingListener, nullptr);
    EXPECT_EQ(gListenerCalls, 0);
    const uint8_t features[1] = {0};
    uint8_t confidence = 77;
    EXPECT_EQ(syTree_Classify(env, &tree, features, &confidence), 0u);
    gOutputCalls = 0;
    syOut_Write(&channel, samples, sizeof samples);
    EXPECT_EQ(gOutputCalls, 0);
    EXPECT_TRUE(p.files[0].reads.empty()) << "no callback after the status word went 0";
    EXPECT_EQ(item->current, 0u);
    EXPECT_EQ(dest[0], 9);
    EXPECT_EQ(env->arena->low, low);
    EXPECT_EQ(env->userSpeed, 1024);

    // Freeing still works, in order.
    syHeap_Free(env->arena, filler, rest - 8);
    syRes_FreeItem(env, item);
    syParam_RemoveListener(env, &listeners);
    EXPECT_EQ(listeners, nullptr);
}

}  // namespace
