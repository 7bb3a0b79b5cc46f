/*
 * Tests of the engine memory module: sequential allocator, random-access
 * arena (boundary tags, size classes, coalescing, statistics) and the pool.
 *
 * The arena tests read the arena through its tags with an independent walker
 * (ArenaIsConsistent) rather than trusting the allocator's own bookkeeping.
 */
#include "Engine/frame/base/gmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr uint32_t kGuard = 5;
/* Block sizes are below 2^32: class 111 is the last that can hold a block. */
constexpr uint32_t kReachableClasses = 112;

uint32_t Read32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Write32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

/* Size class by the definition: halve until below 32, counting the halvings. */
uint32_t ReferenceSizeClass(uint32_t s)
{
    uint32_t k = 0;
    while (s >= 32) {
        s /= 2;
        ++k;
    }
    return 4 * k + (s - 16) / 4;
}

/* Block size for a request: request plus header and trailer, rounded up to 8. */
uint32_t BlockFor(size_t request)
{
    return static_cast<uint32_t>((request + 8 + 7) & ~size_t{7});
}

struct Block {
    uint32_t off;
    uint32_t size;
    bool used;
};

/* Walks the arena through its boundary tags and class lists and checks every
 * layout invariant: guard words, tags that agree, blocks that tile the arena,
 * no two adjacent free blocks, and class lists that hold exactly the free
 * blocks, each in its own class, with consistent links. */
testing::AssertionResult ArenaIsConsistent(const tagGRANDOMALLOCATOR &a, std::vector<Block> *blocks = nullptr)
{
    std::vector<Block> local;
    std::vector<Block> &out = blocks != nullptr ? *blocks : local;
    out.clear();
    if (a.length == 0) {
        const auto *table = reinterpret_cast<const uint8_t *>(a.classes);
        if (!std::all_of(table, table + sizeof a.classes, [](uint8_t b) { return b == 0; }))
            return testing::AssertionFailure() << "empty arena with a non-empty class list";
        return testing::AssertionSuccess();
    }
    const uint8_t *base = a.start;
    if (reinterpret_cast<uintptr_t>(base) % 8 != 0)
        return testing::AssertionFailure() << "arena start not 8-aligned";
    if (a.length % 8 != 0)
        return testing::AssertionFailure() << "length " << a.length << " not a multiple of 8";
    if (Read32(base) != kGuard || Read32(base + a.length - 4) != kGuard)
        return testing::AssertionFailure() << "guard word overwritten";

    std::map<uint32_t, Block> byOffset;
    bool previousFree = false;
    uint32_t off = 4;
    while (off < a.length - 4) {
        const uint32_t header = Read32(base + off);
        const uint32_t size = header & ~1u;
        if ((header & 6) != 0 || size < 16 || size > a.length - 4 - off)
            return testing::AssertionFailure() << "bad header " << header << " at " << off;
        if (Read32(base + off + size - 4) != size)
            return testing::AssertionFailure() << "trailer disagrees with header at " << off;
        const bool used = (header & 1) != 0;
        if (!used && previousFree)
            return testing::AssertionFailure() << "two adjacent free blocks at " << off;
        previousFree = !used;
        out.push_back({off, size, used});
        byOffset[off] = out.back();
        off += size;
    }
    if (off != a.length - 4)
        return testing::AssertionFailure() << "blocks end at " << off << ", not at the closing guard";

    /* Classes from 112 up cannot hold a block: their sentinels stay empty and
     * the bitmap of non-empty classes never marks them. */
    const uint64_t *bitmap = a.nonEmpty;
    for (uint32_t c = kReachableClasses; c < GMEM_SIZE_CLASSES; ++c) {
        if (a.classes[c].first != 0 || a.classes[c].last != 0 || a.classes[c].size != 0)
            return testing::AssertionFailure() << "unreachable class " << c << " sentinel not empty";
    }
    if ((bitmap[1] >> (kReachableClasses - 64)) != 0)
        return testing::AssertionFailure() << "bitmap marks an unreachable class";

    std::set<uint32_t> listed;
    for (uint32_t c = 0; c < kReachableClasses; ++c) {
        const tagGRANCLASS &cls = a.classes[c];
        const bool marked = ((bitmap[c / 64] >> (c % 64)) & 1) != 0;
        if (marked != (cls.first != 0))
            return testing::AssertionFailure() << "bitmap bit of class " << c << " is " << marked;
        if (cls.size != 0)
            return testing::AssertionFailure() << "class " << c << " sentinel size not 0";
        if (&cls > a.highest && cls.first != 0)
            return testing::AssertionFailure() << "class " << c << " above the highest class holds a block";
        uint32_t prev = 0;
        for (uint32_t cur = cls.first; cur != 0; cur = Read32(base + cur + 4)) {
            auto it = byOffset.find(cur);
            if (it == byOffset.end() || it->second.used)
                return testing::AssertionFailure() << "class " << c << " links " << cur << ", not a free block";
            if (ReferenceSizeClass(it->second.size) != c)
                return testing::AssertionFailure() << "block of size " << it->second.size << " in class " << c;
            if (Read32(base + cur + 8) != prev)
                return testing::AssertionFailure() << "back link of " << cur << " broken";
            if (!listed.insert(cur).second)
                return testing::AssertionFailure() << "block " << cur << " listed twice";
            prev = cur;
        }
        if (cls.last != prev)
            return testing::AssertionFailure() << "class " << c << " last is " << cls.last << ", expected " << prev;
    }
    for (const Block &b : out)
        if (!b.used && listed.count(b.off) == 0)
            return testing::AssertionFailure() << "free block " << b.off << " in no class list";
    return testing::AssertionSuccess();
}

/* Offset of the block whose user pointer is p. */
uint32_t Offset(const tagGRANDOMALLOCATOR &a, const void *p)
{
    return static_cast<uint32_t>(static_cast<const uint8_t *>(p) - a.start) - 4;
}

/* An address past the end of an object, made without pointer arithmetic
 * beyond its bounds; it is only compared, never dereferenced. */
void *Beyond(const uint8_t *end, uintptr_t bytes)
{
    return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(end) + bytes);
}

/* Size of the largest free block, from the tags alone. */
uint32_t LargestFreeBlock(const tagGRANDOMALLOCATOR &a)
{
    uint32_t largest = 0;
    for (uint32_t off = 4; off < a.length - 4;) {
        const uint32_t header = Read32(a.start + off);
        const uint32_t size = header & ~1u;
        if ((header & 1) == 0)
            largest = std::max(largest, size);
        off += size;
    }
    return largest;
}

/* Header word of the block whose user pointer is p. */
uint32_t HeaderOf(const void *p)
{
    return Read32(static_cast<const uint8_t *>(p) - 4);
}

/* ======================================================================== */
/* Size classes                                                             */
/* ======================================================================== */

TEST(SizeClass, MatchesTheHalvingRule)
{
    struct Case {
        uint32_t size;
        uint32_t cls;
    };
    const Case cases[] = {
        {16, 0},  {19, 0},  {20, 1},  {24, 2},  {28, 3},    {31, 3},    {32, 4},         {39, 4},
        {40, 5},  {48, 6},  {56, 7},  {63, 7},  {64, 8},    {79, 8},    {80, 9},         {127, 11},
        {128, 12}, {1u << 20, 64}, {(1u << 20) + (1u << 18), 65}, {0x80000000u, 108},
        {0xFFFFFFF8u, 111}, {0xFFFFFFFFu, 111},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mem_RanAllocator_SizeClass(c.size), c.cls) << "size " << c.size;

    /* Every size up to 64 KiB, then a stride across the 32-bit range. */
    for (uint32_t s = 16; s <= (1u << 16); ++s)
        ASSERT_EQ(mem_RanAllocator_SizeClass(s), ReferenceSizeClass(s)) << "size " << s;
    for (uint64_t s = 1u << 16; s <= 0xFFFFFFFFu; s += 999'983)
        ASSERT_EQ(mem_RanAllocator_SizeClass(static_cast<uint32_t>(s)), ReferenceSizeClass(static_cast<uint32_t>(s)))
            << "size " << s;
    EXPECT_LT(mem_RanAllocator_SizeClass(0xFFFFFFFFu), uint32_t{GMEM_SIZE_CLASSES});
}

/* ======================================================================== */
/* Sequential allocator                                                     */
/* ======================================================================== */

// Gzalloc hands out zero bytes whatever the heap held there before: blocks of
// the sizes the start-up arenas take (small ones from the heap, large ones as
// fresh pages), each after a block of the same size was written and freed.
TEST(HeapZeroed, EveryByteIsZeroAlsoWhereAFreedBlockWasWritten)
{
    EXPECT_EQ(Gzalloc(0), nullptr);
    for (size_t size : {size_t{1}, size_t{24}, size_t{4096}, size_t{430080}, size_t{1310720}}) {
        SCOPED_TRACE(size);
        auto *dirty = static_cast<uint8_t *>(Gmalloc(size));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, size);
        Gfree(dirty);
        const auto *block = static_cast<const uint8_t *>(Gzalloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::count(block, block + size, 0), static_cast<std::ptrdiff_t>(size));
        Gfree(const_cast<uint8_t *>(block));
    }
}

TEST(SeqAllocator, RoundsEveryRequestToPointerSize)
{
    struct Case {
        uint32_t request;
        uint32_t taken;
    };
    const Case cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {17, 24}};
    alignas(8) uint8_t buffer[64];
    for (const Case &c : cases) {
        tagGSEQALLOCATOR seq;
        mem_SeqAllocator_Init(&seq, buffer, sizeof buffer);
        void *first = mem_SeqAllocator_Malloc(&seq, c.request);
        EXPECT_EQ(first, buffer) << "request " << c.request;
        EXPECT_EQ(seq.free, sizeof buffer - c.taken) << "request " << c.request;
        EXPECT_EQ(mem_SeqAllocator_Malloc(&seq, 0), buffer + c.taken) << "request " << c.request;
    }
}

TEST(SeqAllocator, ExactFitLeavesNothingAndOneMoreByteFails)
{
    alignas(8) uint8_t buffer[64];
    tagGSEQALLOCATOR seq;
    mem_SeqAllocator_Init(&seq, buffer, sizeof buffer);
    EXPECT_EQ(seq.total, 64u);
    ASSERT_EQ(mem_SeqAllocator_Malloc(&seq, 1), buffer);
    ASSERT_EQ(mem_SeqAllocator_Malloc(&seq, 56), buffer + 8);
    EXPECT_EQ(seq.free, 0u);

    EXPECT_EQ(mem_SeqAllocator_Malloc(&seq, 1), nullptr);
    EXPECT_EQ(seq.free, 0u);
    EXPECT_EQ(seq.next, buffer + 64);
    /* Size 0 still answers the cursor when nothing is left. */
    EXPECT_EQ(mem_SeqAllocator_Malloc(&seq, 0), buffer + 64);

    mem_SeqAllocator_Rewind(&seq);
    EXPECT_EQ(seq.free, 64u);
    EXPECT_EQ(mem_SeqAllocator_Malloc(&seq, 64), buffer);
}

TEST(SeqAllocator, FailingRequestTakesNothing)
{
    alignas(8) uint8_t buffer[64];
    tagGSEQALLOCATOR seq;
    mem_SeqAllocator_Init(&seq, buffer, sizeof buffer);
    ASSERT_NE(mem_SeqAllocator_Malloc(&seq, 40), nullptr);
    /* Sizes whose rounding would wrap a 32-bit sum must not turn into small requests. */
    for (uint32_t size : {25u, 0xFFFFFFF9u, 0xFFFFFFFFu}) {
        EXPECT_EQ(mem_SeqAllocator_Malloc(&seq, size), nullptr) << "size " << size;
        EXPECT_EQ(seq.free, 24u);
        EXPECT_EQ(seq.next, buffer + 40);
    }
    EXPECT_EQ(mem_SeqAllocator_Malloc(&seq, 24), buffer + 40);
}

TEST(SeqAllocator, ResultsAreAsAlignedAsTheBuffer)
{
    alignas(8) uint8_t buffer[40];
    tagGSEQALLOCATOR seq;
    mem_SeqAllocator_Init(&seq, buffer + 3, 32);
    EXPECT_EQ(mem_SeqAllocator_Malloc(&seq, 1), buffer + 3);
    EXPECT_EQ(mem_SeqAllocator_Malloc(&seq, 1), buffer + 11);
}

/* ======================================================================== */
/* Random-access arena                                                      */
/* ======================================================================== */

/* A buffer with canary bytes around it, to catch writes outside it. */
class GuardedBuffer {
public:
    static constexpr size_t kMargin = 64;
    static constexpr uint8_t kCanary = 0xA5;

    GuardedBuffer(size_t size, size_t misalign) : bytes_(size + 2 * kMargin + 8, kCanary), size_(size)
    {
        /* vector storage is at least 8-aligned; kMargin keeps that. */
        data_ = bytes_.data() + kMargin + misalign;
    }
    uint8_t *data() { return data_; }
    size_t size() const { return size_; }
    bool OutsideUntouched() const
    {
        for (const uint8_t *p = bytes_.data(); p < bytes_.data() + bytes_.size(); ++p) {
            if (p >= data_ && p < data_ + size_)
                continue;
            if (*p != kCanary)
                return false;
        }
        return true;
    }
    bool InsideUntouched() const
    {
        return std::all_of(data_, data_ + size_, [](uint8_t b) { return b == kCanary; });
    }

private:
    std::vector<uint8_t> bytes_;
    uint8_t *data_;
    size_t size_;
};

TEST(RanArena, InitAlignsStartAndLaysOutOneFreeBlockBetweenGuards)
{
    struct Case {
        size_t misalign;
        size_t size;
    };
    const Case cases[] = {{0, 24}, {0, 31}, {0, 4096}, {1, 31}, {3, 100}, {5, 4096 + 7}, {7, 32}, {4, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "misalign " << c.misalign << " size " << c.size);
        GuardedBuffer buf(c.size, c.misalign);
        tagGRANDOMALLOCATOR a;
        mem_RanAllocator_Init(&a, buf.data(), buf.size());

        const size_t pad = (8 - c.misalign % 8) % 8;
        const uint32_t length = static_cast<uint32_t>((c.size - pad) & ~size_t{7});
        ASSERT_EQ(a.start, buf.data() + pad);
        ASSERT_EQ(a.length, length);
        std::vector<Block> blocks;
        ASSERT_TRUE(ArenaIsConsistent(a, &blocks));
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].off, 4u);
        EXPECT_EQ(blocks[0].size, length - 8);
        EXPECT_FALSE(blocks[0].used);
        EXPECT_EQ(a.highest, &a.classes[ReferenceSizeClass(length - 8)]);
        EXPECT_EQ(a.bytesAllocated, 0u);
        EXPECT_EQ(a.bytesFreed, 0u);
        EXPECT_EQ(a.allocCount, 0u);
        EXPECT_EQ(a.freeCount, 0u);
        EXPECT_EQ(a.peakInUse, 0u);
        EXPECT_TRUE(buf.OutsideUntouched());

        /* The whole block serves one request of its size less the tags. */
        void *p = mem_RanAllocator_Malloc(&a, length - 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, 0, length - 16);
        EXPECT_EQ(mem_RanAllocator_Malloc(&a, 1), nullptr);
        EXPECT_TRUE(buf.OutsideUntouched());
    }
}

TEST(RanArena, TooSmallBufferGivesAnArenaThatNeverAllocates)
{
    struct Case {
        size_t misalign;
        size_t size;
    };
    /* 24 usable bytes (two guards + one 16-byte block) is the least that works. */
    const Case cases[] = {{0, 0}, {0, 1}, {0, 8}, {0, 23}, {1, 0}, {1, 6}, {1, 30}, {7, 24}, {3, 28}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "misalign " << c.misalign << " size " << c.size);
        GuardedBuffer buf(c.size, c.misalign);
        tagGRANDOMALLOCATOR a;
        std::memset(&a, 0xCC, sizeof a);
        mem_RanAllocator_Init(&a, buf.data(), buf.size());
        EXPECT_EQ(a.length, 0u);
        EXPECT_TRUE(ArenaIsConsistent(a));
        for (size_t request : {size_t{1}, size_t{8}, c.size, size_t{1} << 20})
            EXPECT_EQ(mem_RanAllocator_Malloc(&a, request), nullptr) << "request " << request;
        mem_RanAllocator_Free(&a, buf.data());
        mem_RanAllocator_Free(&a, buf.data() + 8);
        EXPECT_EQ(a.freeCount, 0u);
        EXPECT_TRUE(buf.InsideUntouched());
        EXPECT_TRUE(buf.OutsideUntouched());
    }

    /* NULL buffer behaves the same. */
    tagGRANDOMALLOCATOR a;
    mem_RanAllocator_Init(&a, nullptr, 4096);
    EXPECT_EQ(mem_RanAllocator_Malloc(&a, 1), nullptr);
}

TEST(RanArena, SmallestWorkingArenaHoldsOneMinimumBlock)
{
    GuardedBuffer buf(24 + 3, 5); /* 3 bytes of padding to reach the 8-aligned start */
    tagGRANDOMALLOCATOR a;
    mem_RanAllocator_Init(&a, buf.data(), buf.size());
    ASSERT_EQ(a.length, 24u);
    EXPECT_EQ(mem_RanAllocator_Malloc(&a, 9), nullptr);
    void *p = mem_RanAllocator_Malloc(&a, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_RanAllocator_Malloc(&a, 1), nullptr);
    mem_RanAllocator_Free(&a, p);
    EXPECT_NE(mem_RanAllocator_Malloc(&a, 1), nullptr);
    EXPECT_TRUE(buf.OutsideUntouched());
}

class RanArenaTest : public testing::Test {
protected:
    void SetUp() override { Init(4096); }
    void Init(size_t size)
    {
        buffer_.assign(size, 0);
        mem_RanAllocator_Init(&a_, buffer_.data(), buffer_.size());
    }
    void *Alloc(size_t size)
    {
        void *p = mem_RanAllocator_Malloc(&a_, size);
        EXPECT_NE(p, nullptr) << "request " << size;
        return p;
    }
    void Free(void *p) { mem_RanAllocator_Free(&a_, p); }

    std::vector<uint8_t> buffer_;
    tagGRANDOMALLOCATOR a_;
};

TEST_F(RanArenaTest, BlockIsRequestPlusTagsRoundedToEight)
{
    struct Case {
        size_t request;
        uint32_t block;
    };
    const Case cases[] = {{1, 16}, {8, 16}, {9, 24}, {16, 24}, {17, 32}, {100, 112}, {256, 264}};
    uint32_t initial = a_.length - 8;
    for (const Case &c : cases) {
        void *p = Alloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(HeaderOf(p), c.block | 1) << "request " << c.request;
        initial -= c.block;
        std::vector<Block> blocks;
        ASSERT_TRUE(ArenaIsConsistent(a_, &blocks));
        EXPECT_EQ(blocks.back().size, initial) << "rest after request " << c.request;
    }
}

/* A freed block of `freed` bytes, fenced in by a block in use, serves a
 * 16-byte request (24-byte need): split when the rest can form a 16-byte
 * block, handed out whole otherwise. */
TEST_F(RanArenaTest, SplitsOnlyWhenTheRestCanFormABlock)
{
    struct Case {
        uint32_t freed;
        uint32_t handedOut;
        uint32_t restFree;
    };
    const Case cases[] = {{40, 24, 16}, {32, 32, 0}, {48, 24, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "freed block " << c.freed);
        Init(4096);
        void *x = Alloc(c.freed - 8);
        void *fence = Alloc(1);
        ASSERT_EQ(HeaderOf(x), c.freed | 1);
        Free(x);

        void *p = Alloc(16);
        EXPECT_EQ(p, x);
        EXPECT_EQ(HeaderOf(p), c.handedOut | 1);
        std::vector<Block> blocks;
        ASSERT_TRUE(ArenaIsConsistent(a_, &blocks));
        if (c.restFree == 0) {
            ASSERT_EQ(blocks.size(), 3u);
            EXPECT_TRUE(blocks[1].used);
        } else {
            ASSERT_EQ(blocks.size(), 4u);
            EXPECT_EQ(blocks[1].size, c.restFree);
            EXPECT_FALSE(blocks[1].used);
        }
        EXPECT_EQ(a_.bytesAllocated, c.freed + 16 + c.handedOut);
        (void)fence;
    }
}

TEST_F(RanArenaTest, SplitRestJoinsTheEndOfItsClassList)
{
    void *h = Alloc(1); /* 16 */
    Alloc(1);
    void *x = Alloc(40); /* 48 */
    Alloc(1);
    Free(h);
    Free(x);
    /* A 32-byte need splits x; its 16-byte rest queues behind h in class 0. */
    EXPECT_EQ(Alloc(24), x);
    EXPECT_EQ(a_.classes[0].first, Offset(a_, h));
    EXPECT_EQ(Alloc(1), h);
    EXPECT_EQ(Alloc(1), static_cast<uint8_t *>(x) + 32);
}

/* Free blocks separated by small blocks in use, so that none merge:
 *   a (72) and b (64) share class 8; c (96) and d (104) share class 10. */
class RanArenaClassesTest : public RanArenaTest {
protected:
    void SetUp() override
    {
        Init(4096);
        a = Alloc(64);
        Alloc(1);
        b = Alloc(56);
        Alloc(1);
        c = Alloc(88);
        Alloc(1);
        d = Alloc(96);
        Alloc(1);
        ASSERT_EQ(ReferenceSizeClass(HeaderOf(a) & ~1u), 8u);
        ASSERT_EQ(ReferenceSizeClass(HeaderOf(b) & ~1u), 8u);
        ASSERT_EQ(ReferenceSizeClass(HeaderOf(c) & ~1u), 10u);
        ASSERT_EQ(ReferenceSizeClass(HeaderOf(d) & ~1u), 10u);
    }
    void *a, *b, *c, *d;
};

TEST_F(RanArenaClassesTest, OwnClassIsSearchedOldestFirstForTheFirstFit)
{
    Free(a); /* 72, then 64: the first that fits a 64-byte need is the older one */
    Free(b);
    EXPECT_EQ(Alloc(56), a);
    EXPECT_EQ(Alloc(56), b);
}

TEST_F(RanArenaClassesTest, OwnClassSearchSkipsBlocksTooSmall)
{
    Free(b); /* 64, then 72: a 72-byte need passes over the 64 */
    Free(a);
    EXPECT_EQ(Alloc(64), a);
    EXPECT_EQ(Alloc(56), b);
    EXPECT_TRUE(ArenaIsConsistent(a_));
}

TEST_F(RanArenaClassesTest, HigherClassIsTakenNewestFirst)
{
    Free(c); /* class 10 holds c then d; an 80-byte need (class 9) takes d, then c */
    Free(d);
    EXPECT_EQ(Alloc(72), d);
    EXPECT_EQ(Alloc(72), c);
    std::vector<Block> blocks;
    ASSERT_TRUE(ArenaIsConsistent(a_, &blocks));
    /* Both were split: d's rest of 24 and c's rest of 16 sit right after them. */
    EXPECT_EQ(HeaderOf(c), 80u | 1);
    EXPECT_EQ(HeaderOf(d), 80u | 1);
    EXPECT_EQ(Read32(static_cast<uint8_t *>(c) - 4 + 80), 16u);
    EXPECT_EQ(Read32(static_cast<uint8_t *>(d) - 4 + 80), 24u);
}

TEST_F(RanArenaClassesTest, MissInOwnClassFallsToTheNextNonEmptyClass)
{
    Free(b); /* class 8 holds only the 64; a 72-byte need passes to class 10, not the tail */
    Free(c);
    EXPECT_EQ(Alloc(64), c);
    EXPECT_EQ(HeaderOf(c), 72u | 1);
    EXPECT_EQ(Alloc(56), b);
    EXPECT_TRUE(ArenaIsConsistent(a_));
}

TEST_F(RanArenaTest, RefusesZeroAndOversizeRequests)
{
    const uint32_t initial = a_.length - 8;
    const size_t refused[] = {0,
                              initial - 7,
                              a_.length,
                              size_t{a_.length} + 1,
                              0xFFFFFFF1u,
                              0xFFFFFFFFu,
                              size_t{1} << 32,
                              SIZE_MAX - 14,
                              SIZE_MAX - 7,
                              SIZE_MAX};
    for (size_t size : refused) {
        EXPECT_EQ(mem_RanAllocator_Malloc(&a_, size), nullptr) << "size " << size;
    }
    EXPECT_EQ(a_.allocCount, 0u);
    EXPECT_TRUE(ArenaIsConsistent(a_));
    void *all = Alloc(initial - 8);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(HeaderOf(all), initial | 1);
    EXPECT_EQ(mem_RanAllocator_Malloc(&a_, 1), nullptr);
}

/* Tags and links are 32-bit, so a buffer beyond 4 GiB gives an arena of
 * 0xFFFFFFF8 bytes, and requests near that size must not wrap when the tags
 * are added. The buffer is reserved address space; only the pages holding
 * tags are ever touched. */
TEST(RanArenaLarge, CapsLengthToWhatTagsHoldAndServesTheTopClasses)
{
    const size_t bytes = (size_t{1} << 32) + 4096;
    void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED)
        GTEST_SKIP() << "cannot reserve 4 GiB of address space";
    tagGRANDOMALLOCATOR a;
    mem_RanAllocator_Init(&a, map, bytes);
    EXPECT_EQ(a.length, 0xFFFFFFF8u);
    EXPECT_EQ(Read32(a.start + a.length - 4), kGuard);
    const uint32_t initial = 0xFFFFFFF0u;
    EXPECT_EQ(Read32(a.start + 4), initial);
    EXPECT_EQ(a.highest, &a.classes[ReferenceSizeClass(initial)]);

    for (size_t size : {size_t{0xFFFFFFF8u}, size_t{0xFFFFFFF1u}, size_t{initial} - 7})
        EXPECT_EQ(mem_RanAllocator_Malloc(&a, size), nullptr) << "size " << size;
    EXPECT_EQ(a.allocCount, 0u);

    void *all = mem_RanAllocator_Malloc(&a, initial - 8);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(HeaderOf(all), initial | 1);
    EXPECT_EQ(a.peakInUse, initial);
    EXPECT_EQ(mem_RanAllocator_Malloc(&a, 1), nullptr);
    mem_RanAllocator_Free(&a, all);
    EXPECT_EQ(a.bytesFreed, initial);
    void *small = mem_RanAllocator_Malloc(&a, 1);
    EXPECT_EQ(small, all);
    EXPECT_EQ(Read32(a.start + 4 + 16), initial - 16);

    /* Free blocks in the classes from 64 up: 1 MiB (class 64) and 4 MiB
     * (class 72) apart from the tail (class 111). A 2 MiB need (class 68) must
     * take the 4 MiB block, the lowest class above its own with a block. */
    const size_t mib = size_t{1} << 20;
    void *one = mem_RanAllocator_Malloc(&a, mib);
    mem_RanAllocator_Malloc(&a, 1);
    void *four = mem_RanAllocator_Malloc(&a, 4 * mib);
    mem_RanAllocator_Malloc(&a, 1);
    mem_RanAllocator_Free(&a, one);
    mem_RanAllocator_Free(&a, four);
    ASSERT_EQ(ReferenceSizeClass(BlockFor(mib)), 64u);
    ASSERT_EQ(ReferenceSizeClass(BlockFor(2 * mib)), 68u);
    ASSERT_EQ(ReferenceSizeClass(BlockFor(4 * mib)), 72u);
    EXPECT_EQ(mem_RanAllocator_Malloc(&a, 2 * mib), four);
    EXPECT_EQ(mem_RanAllocator_Malloc(&a, mib), one);
    EXPECT_TRUE(ArenaIsConsistent(a));
    munmap(map, bytes);
}

/* Everything the allocator owns: the record and the arena bytes. */
struct ArenaSnapshot {
    explicit ArenaSnapshot(const tagGRANDOMALLOCATOR &a) : record(a), bytes(a.start, a.start + a.length) {}
    bool Same(const tagGRANDOMALLOCATOR &a) const
    {
        return std::memcmp(&record, &a, sizeof a) == 0 && std::equal(bytes.begin(), bytes.end(), a.start);
    }
    tagGRANDOMALLOCATOR record;
    std::vector<uint8_t> bytes;
};

TEST_F(RanArenaTest, IgnoresDoubleFreesAndPointersThatAreNotItsBlocks)
{
    std::vector<uint8_t> otherBuffer(4096);
    tagGRANDOMALLOCATOR other;
    mem_RanAllocator_Init(&other, otherBuffer.data(), otherBuffer.size());
    void *foreign = mem_RanAllocator_Malloc(&other, 24);
    ASSERT_NE(foreign, nullptr);

    uint8_t *p = static_cast<uint8_t *>(Alloc(24));
    uint8_t *q = static_cast<uint8_t *>(Alloc(24));
    uint8_t *r = static_cast<uint8_t *>(Alloc(40));
    Alloc(8);
    Free(q); /* between two blocks in use: stays on its own */
    Free(r); /* merges backwards into q: r's old header is left inside the free block */

    const ArenaSnapshot before(a_);
    void *const ignored[] = {
        nullptr,
        foreign,
        q,
        r,
        a_.start,
        a_.start + 4,
        a_.start + a_.length - 4,
        a_.start + a_.length,
        Beyond(a_.start + a_.length, 8),
        p + 1,
        p + 8,
        Beyond(buffer_.data() + buffer_.size(), 4096),
    };
    for (void *ptr : ignored) {
        mem_RanAllocator_Free(&a_, ptr);
        EXPECT_TRUE(before.Same(a_)) << "free of " << ptr << " changed the arena";
    }
    EXPECT_EQ(other.allocCount, 1u);
    EXPECT_TRUE(ArenaIsConsistent(a_));
    /* p itself is still a valid block. */
    Free(p);
    EXPECT_EQ(a_.freeCount, 3u);
}

/* Caller data inside a block forged to look like a block in use: each case
 * passes every check on a pointer but one. */
TEST_F(RanArenaTest, IgnoresForgedBlocksInsideCallerData)
{
    struct Word {
        uint32_t at; /* offset from the caller's pointer p */
        uint32_t value;
    };
    struct Case {
        const char *what;
        uint32_t freed; /* pointer freed: p + freed */
        std::vector<Word> words;
    };
    const Case cases[] = {
        {"garbage with the in-use bit", 8, {{4, 0xFFFFFFFFu}, {8, 0xFFFFFFFFu}, {12, 0xFFFFFFFFu}}},
        {"trailer disagrees with the header", 16, {{12, 16 | 1}}},
        {"header word has more than the in-use bit", 8, {{4, 18 | 1}, {18, 18}}},
        {"header not at a block offset", 4, {{0, 16 | 1}, {12, 16}}},
        {"size runs past the arena", 8, {{4, 4096 | 1}}},
        {"size below the minimum block", 8, {{4, 8 | 1}, {8, 8}}},
    };
    uint8_t *p = static_cast<uint8_t *>(Alloc(24));
    Alloc(1);
    for (const Case &c : cases) {
        std::memset(p, 0, 24);
        for (const Word &w : c.words)
            Write32(p + w.at, w.value);
        const ArenaSnapshot before(a_);
        Free(p + c.freed);
        EXPECT_TRUE(before.Same(a_)) << c.what;
    }
    EXPECT_TRUE(ArenaIsConsistent(a_));
}

TEST_F(RanArenaTest, StatisticsCountBlockSizesAndKeepThePeak)
{
    void *x = Alloc(1);   /* 16 */
    void *y = Alloc(100); /* 112 */
    void *z = Alloc(9);   /* 24 */
    EXPECT_EQ(a_.peakInUse, 152u);
    Free(y);
    Free(y);
    void *w = Alloc(1);
    EXPECT_EQ(a_.allocCount, 4u);
    EXPECT_EQ(a_.freeCount, 1u);
    EXPECT_EQ(a_.bytesAllocated, 168u);
    EXPECT_EQ(a_.bytesFreed, 112u);
    EXPECT_EQ(a_.peakInUse, 152u);
    Free(x);
    Free(z);
    Free(w);
    EXPECT_EQ(a_.freeCount, 4u);
    EXPECT_EQ(a_.bytesAllocated, a_.bytesFreed);
    EXPECT_EQ(a_.peakInUse, 152u);
    void *big = Alloc(1000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(a_.peakInUse, 1008u);
}

/* Three neighbours between the first guard and the tail block, freed in every
 * order: each order must end with the single block of the start. */
TEST_F(RanArenaTest, CoalescesBackwardsAndForwardsInEveryOrder)
{
    std::vector<int> order = {0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2]);
        Init(4096);
        void *blocks[3] = {Alloc(24), Alloc(40), Alloc(8)};
        for (int i : order) {
            Free(blocks[i]);
            ASSERT_TRUE(ArenaIsConsistent(a_));
        }
        std::vector<Block> layout;
        ASSERT_TRUE(ArenaIsConsistent(a_, &layout));
        ASSERT_EQ(layout.size(), 1u);
        EXPECT_EQ(layout[0].size, a_.length - 8);
    } while (std::next_permutation(order.begin(), order.end()));
}

/* Random allocations and frees checked against a model of the live blocks. */
TEST(RanArenaProperty, RandomOperationsMatchAShadowModel)
{
    constexpr size_t kArenaBytes = 2u << 20;
    constexpr int kOperations = 100'000;
    std::vector<uint8_t> buffer(kArenaBytes + 3);
    tagGRANDOMALLOCATOR a;
    mem_RanAllocator_Init(&a, buffer.data() + 3, kArenaBytes); /* unaligned on purpose */
    ASSERT_GT(a.length, 0u);
    const uint32_t initialBlock = a.length - 8;
    const uintptr_t lo = reinterpret_cast<uintptr_t>(a.start);
    const uintptr_t hi = lo + a.length;

    struct Live {
        uint8_t *p;
        size_t size;
        uint32_t block;
        uint8_t pattern;
    };
    std::vector<Live> live;
    std::map<uintptr_t, uintptr_t> extents; /* block start -> block end, of live blocks */
    uint32_t allocs = 0, frees = 0, bytesIn = 0, bytesOut = 0, peak = 0;
    int refusals = 0;

    std::mt19937 rng(20240611);
    auto pickSize = [&rng]() -> size_t {
        const uint32_t roll = rng() % 100;
        if (roll < 85)
            return 16 + rng() % 241;
        if (roll < 92)
            return 1 + rng() % 15;
        return 257 + rng() % 16'000;
    };
    auto freeLive = [&](size_t index) {
        const Live l = live[index];
        const uint8_t *bad = std::find_if(l.p, l.p + l.size, [&l](uint8_t b) { return b != l.pattern; });
        EXPECT_EQ(bad, l.p + l.size) << "block at " << static_cast<void *>(l.p) << " overwritten";
        mem_RanAllocator_Free(&a, l.p);
        extents.erase(reinterpret_cast<uintptr_t>(l.p) - 4);
        live[index] = live.back();
        live.pop_back();
        ++frees;
        bytesOut += l.block;
    };
    auto checkStatistics = [&]() {
        ASSERT_EQ(a.allocCount, allocs);
        ASSERT_EQ(a.freeCount, frees);
        ASSERT_EQ(a.bytesAllocated, bytesIn);
        ASSERT_EQ(a.bytesFreed, bytesOut);
        ASSERT_EQ(a.peakInUse, peak);
    };

    for (int op = 0; op < kOperations; ++op) {
        if (live.empty() || rng() % 100 < 55) {
            const size_t size = pickSize();
            const uint32_t need = BlockFor(size);
            auto *p = static_cast<uint8_t *>(mem_RanAllocator_Malloc(&a, size));
            if (p == nullptr) {
                /* Refusal is right only if no free block can hold the need. */
                ++refusals;
                ASSERT_LT(LargestFreeBlock(a), need) << "refused a need of " << need;
                continue;
            }
            const uintptr_t pu = reinterpret_cast<uintptr_t>(p);
            ASSERT_EQ(pu % 8, 0u);
            const uint32_t header = HeaderOf(p);
            ASSERT_EQ(header & 7, 1u);
            const uint32_t block = header & ~1u;
            ASSERT_TRUE(block == need || block == need + 8) << "need " << need << " got block " << block;
            const uintptr_t begin = pu - 4, end = begin + block;
            ASSERT_GE(begin, lo + 4);
            ASSERT_LE(end, hi - 4);
            auto next = extents.lower_bound(begin);
            if (next != extents.end()) {
                ASSERT_LE(end, next->first) << "overlaps the next live block";
            }
            if (next != extents.begin()) {
                ASSERT_LE(std::prev(next)->second, begin) << "overlaps the previous live block";
            }
            extents[begin] = end;
            const auto pattern = static_cast<uint8_t>(rng());
            std::memset(p, pattern, size);
            live.push_back({p, size, block, pattern});
            ++allocs;
            bytesIn += block;
            peak = std::max(peak, bytesIn - bytesOut);
        } else {
            const size_t index = rng() % live.size();
            uint8_t *p = live[index].p;
            freeLive(index);
            ASSERT_FALSE(HasFailure()) << "after operation " << op;
            if (rng() % 20 == 0)
                mem_RanAllocator_Free(&a, p); /* double free: must change nothing */
        }
        if (op % 2000 == 0) {
            ASSERT_TRUE(ArenaIsConsistent(a)) << "after operation " << op;
            checkStatistics();
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    /* The run must have filled the arena at times, or refusals went untested. */
    EXPECT_GT(refusals, 0);

    std::shuffle(live.begin(), live.end(), rng);
    while (!live.empty())
        freeLive(live.size() - 1);
    checkStatistics();
    std::vector<Block> blocks;
    ASSERT_TRUE(ArenaIsConsistent(a, &blocks));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, initialBlock);
    EXPECT_NE(mem_RanAllocator_Malloc(&a, initialBlock - 8), nullptr);
}

/* ======================================================================== */
/* Pool                                                                     */
/* ======================================================================== */

uint8_t *BlocksOf(tagGMEMCHUNK *chunk)
{
    return reinterpret_cast<uint8_t *>(chunk) + sizeof(tagGMEMCHUNK);
}

class PoolTest : public testing::Test {
protected:
    void TearDown() override { mem_Pool_Uninit(&pool_); }
    tagGMEMPOOL pool_{};
};

TEST_F(PoolTest, InitRoundsBlockSizeAndChainsTheFreeBlocks)
{
    struct Case {
        uint32_t size;
        uint32_t block;
    };
    const Case cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {100, 104}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        ASSERT_EQ(mem_Pool_Init(&pool_, 4, c.size, 0), 1);
        EXPECT_EQ(pool_.blockSize, c.block);
        EXPECT_EQ(pool_.firstCount, 4u);
        EXPECT_EQ(pool_.growCount, 0u);
        tagGMEMCHUNK *chunk = pool_.chunks;
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->blockCount, 4u);
        EXPECT_EQ(chunk->freeCount, 4u);
        EXPECT_EQ(chunk->firstFree, 0u);
        EXPECT_EQ(chunk->next, nullptr);
        for (uint32_t i = 0; i + 1 < 4; ++i)
            EXPECT_EQ(Read32(BlocksOf(chunk) + i * c.block), i + 1);
        /* Blocks are handed out in order, each GMEM_ALIGN-aligned. */
        for (uint32_t i = 0; i < 4; ++i) {
            void *p = mem_Pool_Malloc(&pool_);
            EXPECT_EQ(p, BlocksOf(chunk) + i * c.block);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % GMEM_ALIGN, 0u);
            std::memset(p, 0x5A, c.block); /* the whole block is the caller's */
        }
        mem_Pool_Uninit(&pool_);
        EXPECT_EQ(pool_.chunks, nullptr);
        EXPECT_EQ(pool_.blockSize, 0u);
        EXPECT_EQ(pool_.firstCount, 0u);
        EXPECT_EQ(pool_.growCount, 0u);
    }
}

TEST_F(PoolTest, WithoutGrowthReturnsNullOnceUsedUpAndReusesTheLastFreed)
{
    ASSERT_EQ(mem_Pool_Init(&pool_, 3, 24, 0), 1);
    void *p[3];
    for (void *&x : p)
        ASSERT_NE(x = mem_Pool_Malloc(&pool_), nullptr);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), nullptr);
    EXPECT_EQ(pool_.chunks->next, nullptr);

    mem_Pool_Free(&pool_, p[0]);
    mem_Pool_Free(&pool_, p[2]);
    EXPECT_EQ(pool_.chunks->freeCount, 2u);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), p[2]);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), p[0]);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), nullptr);
}

TEST_F(PoolTest, GrowsByAChunkAtTheFrontThatIsSearchedFirst)
{
    ASSERT_EQ(mem_Pool_Init(&pool_, 2, 16, 3), 1);
    tagGMEMCHUNK *first = pool_.chunks;
    void *a = mem_Pool_Malloc(&pool_);
    void *b = mem_Pool_Malloc(&pool_);
    void *c = mem_Pool_Malloc(&pool_);
    ASSERT_NE(c, nullptr);
    tagGMEMCHUNK *second = pool_.chunks;
    ASSERT_NE(second, first);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(second->blockCount, 3u);
    EXPECT_EQ(second->freeCount, 2u);
    EXPECT_EQ(c, BlocksOf(second));

    /* A block freed in the older chunk waits until the newer one is used up. */
    mem_Pool_Free(&pool_, a);
    EXPECT_EQ(first->freeCount, 1u);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), BlocksOf(second) + 16);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), BlocksOf(second) + 32);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), a);
    /* Chunks are kept even when all their blocks are free. */
    mem_Pool_Free(&pool_, b);
    mem_Pool_Free(&pool_, a);
    EXPECT_EQ(first->freeCount, 2u);
    EXPECT_EQ(pool_.chunks, second);
}

TEST_F(PoolTest, FreeIgnoresPointersThatAreNotBlockStarts)
{
    ASSERT_EQ(mem_Pool_Init(&pool_, 4, 16, 0), 1);
    auto *p = static_cast<uint8_t *>(mem_Pool_Malloc(&pool_));
    ASSERT_NE(p, nullptr);
    int onStack = 0;
    uint8_t *blocks = BlocksOf(pool_.chunks);
    void *const ignored[] = {nullptr, &onStack, p + 1, p + 8, blocks + 4 * 16, blocks - 4, pool_.chunks};
    for (void *x : ignored) {
        mem_Pool_Free(&pool_, x);
        EXPECT_EQ(pool_.chunks->freeCount, 3u) << "free of " << x;
        EXPECT_EQ(pool_.chunks->firstFree, 1u) << "free of " << x;
    }
    mem_Pool_Free(&pool_, p);
    EXPECT_EQ(pool_.chunks->freeCount, 4u);
    EXPECT_EQ(pool_.chunks->firstFree, 0u);
    /* Once every block of the chunk is free a further free cannot be right. */
    mem_Pool_Free(&pool_, p);
    EXPECT_EQ(pool_.chunks->freeCount, 4u);
}

TEST_F(PoolTest, CountBelowOneTakesNoChunkUntilTheFirstMalloc)
{
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        ASSERT_EQ(mem_Pool_Init(&pool_, count, 8, 0), 1);
        EXPECT_EQ(pool_.chunks, nullptr);
        EXPECT_EQ(mem_Pool_Malloc(&pool_), nullptr);

        ASSERT_EQ(mem_Pool_Init(&pool_, count, 8, 2), 1);
        EXPECT_EQ(pool_.chunks, nullptr);
        EXPECT_NE(mem_Pool_Malloc(&pool_), nullptr);
        ASSERT_NE(pool_.chunks, nullptr);
        EXPECT_EQ(pool_.chunks->blockCount, 2u);
        mem_Pool_Uninit(&pool_);
    }
}

TEST_F(PoolTest, RefusesChunksBeyondFourGigabytes)
{
    /* 65536 x 65536 bytes does not fit a chunk: Init fails, nothing is taken. */
    EXPECT_EQ(mem_Pool_Init(&pool_, 0x10000, 0x10000, 0), 0);
    EXPECT_EQ(pool_.chunks, nullptr);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), nullptr);

    /* An empty pool that may grow still tries, and grows once the count fits. */
    EXPECT_EQ(mem_Pool_Init(&pool_, 0x10000, 0x10000, 4), 0);
    EXPECT_EQ(pool_.chunks, nullptr);
    EXPECT_NE(mem_Pool_Malloc(&pool_), nullptr);
    EXPECT_EQ(pool_.chunks->blockCount, 4u);
    mem_Pool_Uninit(&pool_);

    /* A size whose rounding does not fit 32 bits. */
    EXPECT_EQ(mem_Pool_Init(&pool_, 1, 0xFFFFFFFFu, 1), 0);
    EXPECT_EQ(mem_Pool_Malloc(&pool_), nullptr);

    EXPECT_EQ(mem_Pool_CreateBlock(0xFFFFFFFFu, 8), nullptr);
    EXPECT_EQ(mem_Pool_CreateBlock(2, 0x80000000u), nullptr);
}

} // namespace
