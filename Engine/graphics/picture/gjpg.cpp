/*
 * Baseline JPEG decoder. Structure: a marker loop over the whole picture in
 * memory (files are read whole first), segment readers for DQT, DHT, SOF0,
 * DRI and SOS, the entropy decoder of a scan, the integer inverse DCT and the
 * placement of each 8 x 8 block into its component's full-size plane. At EOI
 * the planes are converted from YCbCr to RGB in place.
 *
 * Huffman codes are held as trees of pool nodes (leftmost-free insertion
 * gives the canonical codes); each tree also gets a 9-bit look-up table so
 * that short codes, by far the most frequent, decode in one step, and longer
 * ones continue the walk from the tree node the table names.
 */
#include "Engine/graphics/picture/gjpg.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Engine/graphics/picture/gpic_util.h"

// Turns a complete JPEG held in memory into a 16- or 24-bit bitmap in two stages.
// GJPG_CreateBuffer or GJPG_CreateFile first resets the decoder state and runs GJPG_OpenMem, whose
// segment readers fill tables, trees and sample planes. The 565 or 888 packer then copies the
// visible part of the planes into a bitmap, and GJPG_Release frees the rest. State, look-up
// tables, plane index and transform pointer are static and shared, so one picture can be open at a
// time: starting the next frees the planes of the previous one, and two threads must not decode at
// once.
tagGMEMPOOL g_JpgMemoryPool = {};

namespace {

// Size of the node pool when it is first made; kPoolGrowth is handed to mem_Pool_Init beside it.
// Tree nodes come from here because a picture's tables need many small blocks of the same size.
constexpr int32_t kPoolBlocks = 1000;
constexpr int32_t kPoolGrowth = 200;
// Also limits the packing in s_acFast: the number of bits used is stored in four bits there, so
// this value must stay below 16.
constexpr int32_t kLookupBits = 9;
// Longest code a DHT segment can describe. It bounds the depth of the trees, and with it the
// recursion in FreeSubtree and FillFast.
constexpr int32_t kMaxCodeLength = 16;

/* Natural (row-major) index of each coefficient in stored order. */
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

using IdctFn = void (*)(const int32_t *, uint8_t *, int32_t);

/* The one decoder state and what belongs to it beside the public record. */
tagGJPGDECODER s_stInter;
// Chosen anew by each GJPG_OpenMem call that gets valid arguments. ReadSOS also compares it with
// GJPG_IdctInt to decide whether the flat-block shortcut may be taken.
IdctFn GJPG_pIdctFunc = GJPG_IdctInt;

// Indexed by the next 9 bits of the stream. For an index, either entry is set (a code of 1 to 9
// bits), or node is set (a longer code begins so), or both are empty because no code starts with
// those bits.
struct FastTable {
    uint16_t entry[1 << kLookupBits];              /* (length << 8) | symbol; 0: not a short code */
    tagGJPGHUFFNODE *node[1 << kLookupBits];       /* inner node after 9 bits of a longer code */
};
// Numbered like astHuffman: 0 to 3 are DC tables and 4 to 7 are AC tables. The node pointers lead
// into the trees, so they are good only as long as the tree they were built from.
FastTable s_fast[8];
/* AC tables: a short code together with its value bits, decoded in one step:
 * (value << 8) | (run << 4) | bits used; 0 when code and value do not both
 * fit in 9 bits. */
int32_t s_acFast[4][1 << kLookupBits];
// Planes are numbered by the order of components in the frame header, not by component id, which
// is why scans need this translation.
int32_t s_frameIndex[6];   /* plane of each component id, -1 when the frame lacks it */

// The chunks pointer doubles as the sign that the pool exists, so the pool is made on first use
// and also comes back after GJPG_ReleasePool has cleared the record.
bool EnsurePool()
{
    if (g_JpgMemoryPool.chunks != nullptr) {
        return true;
    }
    return GJPG_InitPool() == 1;
}

tagGJPGHUFFNODE *NewNode()
{
    auto *n = static_cast<tagGJPGHUFFNODE *>(mem_Pool_Malloc(&g_JpgMemoryPool));
    if (n != nullptr) {
        // Insertion depends on the cleared state: null children mark free positions, and bLeaf of
        // 0 makes the node an inner one until the caller says otherwise.
        std::memset(n, 0, sizeof(*n));
    }
    return n;
}

void FreeSubtree(tagGJPGHUFFNODE *n)
{
    if (n == nullptr) {
        return;
    }
    // Children go first, because the links are unreadable once the node is back in the pool.
    FreeSubtree(n->pChild0);
    FreeSubtree(n->pChild1);
    mem_Pool_Free(&g_JpgMemoryPool, n);
}

/* Places a leaf at the leftmost free position of depth d below node. */
int32_t AddNodeWithNode(tagGJPGHUFFNODE *node, int32_t depth, int32_t value)
{
    // A leaf ends a code, so nothing may hang below it; otherwise one code would be the beginning
    // of another.
    if (node->bLeaf) {
        return 0;
    }
    if (depth == 1) {
        // Left before right gives ascending codes. With lengths 2, 2 and 3 the symbols get 00, 01
        // and 100: the third finds the left half full and opens the right one.
        tagGJPGHUFFNODE **slot = node->pChild0 == nullptr ? &node->pChild0
                                 : node->pChild1 == nullptr ? &node->pChild1
                                                            : nullptr;
        if (slot == nullptr) {
            return 0;
        }
        tagGJPGHUFFNODE *leaf = NewNode();
        if (leaf == nullptr) {
            return 0;
        }
        leaf->bLeaf = 1;
        leaf->nValue = value;
        *slot = leaf;
        return 1;
    }
    // A new left child is empty, so the symbol goes down its left edge. A failure here is
    // therefore final, and the right side need not be tried.
    if (node->pChild0 == nullptr) {
        node->pChild0 = NewNode();
        return node->pChild0 != nullptr ? AddNodeWithNode(node->pChild0, depth - 1, value) : 0;
    }
    // A result of 0 from the left subtree normally means that it has no room at this depth, and
    // the search moves on to the right child.
    if (!node->pChild0->bLeaf && AddNodeWithNode(node->pChild0, depth - 1, value)) {
        return 1;
    }
    // Both sides are closed, so the lengths in the segment ask for more codes than the tree can
    // hold. The 0 travels up to ReadDHT, which rejects the table.
    if (node->pChild1 != nullptr && node->pChild1->bLeaf) {
        return 0;
    }
    if (node->pChild1 == nullptr) {
        node->pChild1 = NewNode();
        if (node->pChild1 == nullptr) {
            return 0;
        }
    }
    return AddNodeWithNode(node->pChild1, depth - 1, value);
}

// Walks the tree with the code read so far and its length. Leaves fill the table at once, and
// inner nodes reached after 9 bits are remembered as starting points for longer codes.
void FillFast(FastTable &t, const tagGJPGHUFFNODE *n, uint32_t code, int32_t depth)
{
    if (n == nullptr) {
        return;
    }
    if (n->bLeaf) {
        if (depth == 0) {
            return;  /* a root cannot be a leaf */
        }
        // The bits behind a short code can have any value, so the symbol is written to each index
        // that begins with the code. Code 100 of length 3 covers 4 << 6 = 256 and the 63 indexes
        // after it.
        const uint32_t first = code << (kLookupBits - depth);
        const uint32_t count = 1u << (kLookupBits - depth);
        for (uint32_t i = 0; i < count; ++i) {
            t.entry[first + i] = static_cast<uint16_t>((depth << 8) | (n->nValue & 0xFF));
        }
        return;
    }
    // Tested after the leaf case, so that a code of exactly 9 bits gets a direct entry and not a
    // node.
    if (depth == kLookupBits) {
        t.node[code] = const_cast<tagGJPGHUFFNODE *>(n);
        return;
    }
    FillFast(t, n->pChild0, code << 1, depth + 1);
    FillFast(t, n->pChild1, (code << 1) | 1, depth + 1);
}

// Rebuilds the look-up data of one table from its finished tree. It reads the tree from s_stInter,
// so the state being decoded has to be that record.
void BuildFast(int32_t table)
{
    FastTable &t = s_fast[table];
    std::memset(&t, 0, sizeof(t));
    FillFast(t, &s_stInter.astHuffman[table], 0, 0);
    // DC symbols are plain bit counts without a run, and DecodeBlock reads them with DecodeSymbol,
    // so only AC tables get the combined form.
    if (table < 4) {
        return;
    }
    int32_t *ac = s_acFast[table - 4];
    for (uint32_t idx = 0; idx < (1u << kLookupBits); ++idx) {
        ac[idx] = 0;
        const uint32_t e = t.entry[idx];
        const int32_t len = static_cast<int32_t>(e >> 8);
        const int32_t sz = static_cast<int32_t>(e & 0x0F);
        // Symbols of size 0 (end of block and the run of sixteen zeros) carry no value bits and
        // stay 0 here, which sends DecodeBlock to DecodeSymbol for them.
        if (e == 0 || sz == 0 || len + sz > kLookupBits) {
            continue;
        }
        // Takes the value bits that follow the code inside the index. With a 2-bit code and size
        // 1, index 001xxxxxx is shifted by 6 and masked to 1, giving the value 1.
        const uint32_t bits = (idx >> (kLookupBits - len - sz)) & ((1u << sz) - 1);
        int32_t v = static_cast<int32_t>(bits);
        // A leading 0 bit marks a negative value, as in Extend: for size 1 the bit 0 becomes 0 - 1
        // = -1.
        if (bits < (1u << (sz - 1))) {
            v -= (1 << sz) - 1;
        }
        // The value is shifted as unsigned because it may be negative; the reader gets it back
        // with a signed shift by 8. A valid entry is never 0, since code length plus size is at
        // least 2.
        ac[idx] = static_cast<int32_t>(static_cast<uint32_t>(v) << 8) | static_cast<int32_t>(((e & 0xF0)) | (len + sz));
    }
}

void FreeTreesAndPlanes(tagGJPGDECODER *s)
{
    // The roots are part of the state itself; only the nodes below them return to the pool.
    for (auto &root : s->astHuffman) {
        GJPG_ReleaseHuffmanTable(&root);
    }
    for (auto &plane : s->apPlane) {
        Gfree(plane);
        plane = nullptr;
    }
}

/* ---- Entropy-coded data -------------------------------------------------- */

/* Bit reader over entropy-coded bytes, most significant bit first. Stuffed
 * 0xFF 0x00 pairs become 0xFF; at a marker or the end of the data it feeds
 * zero bits and counts them (pad), so that a block that used them is known to
 * have run into the marker. */
struct BitReader {
    // Stays on the first 0xFF of a marker once the data has stopped, so ReadSOS can start its
    // marker search from here.
    const uint8_t *p;
    const uint8_t *end;
    uint64_t buf = 0;   /* valid bits at the top */
    int32_t nbits = 0;
    int32_t pad = 0;    /* zero bits appended after the data stopped */
    bool stopped = false;

    void fill()
    {
        // Tops the buffer up to at least 57 bits. Callers refill below 32 bits, which leaves
        // enough for one code of up to 16 bits and a value of up to 16 bits.
        while (nbits <= 56) {
            if (!stopped) {
                if (p < end && *p != 0xFF) {
                    // New bytes go directly below the bits already held: with 10 valid bits the
                    // byte is shifted by 46 and fills bits 53 to 46.
                    buf |= uint64_t{*p++} << (56 - nbits);
                    nbits += 8;
                    continue;
                }
                if (p < end) {
                    const uint8_t *q = p + 1;
                    while (q < end && *q == 0xFF) {
                        ++q;  /* fill bytes */
                    }
                    if (q < end && *q == 0x00) {
                        buf |= uint64_t{0xFF} << (56 - nbits);
                        nbits += 8;
                        p = q + 1;
                        continue;
                    }
                }
                stopped = true;  /* a marker (p at its first 0xFF) or the end of the data */
            }
            // Nothing is written to buf, since the shifts in consume have already brought zeros
            // into the low end. Only the two counters grow.
            nbits += 8;
            pad += 8;
        }
    }
    // n must be 1 to 32. For 0 the shift would be by 64, which C++ does not define, and so GetBits
    // answers that case itself.
    uint32_t peek(int32_t n) const { return static_cast<uint32_t>(buf >> (64 - n)); }
    void consume(int32_t n)
    {
        buf <<= n;
        nbits -= n;
    }
    // Padding sits behind the real bits, so fewer bits left than were padded means some padding
    // was used: with pad 16 and nbits 12, four made-up bits have been consumed.
    bool overrun() const { return nbits < pad; }
    /* Restart at the byte boundary at p. */
    void reset(const uint8_t *at)
    {
        p = at;
        buf = 0;
        nbits = 0;
        pad = 0;
        stopped = false;
    }
    /* Position of the first byte not yet taken into the buffer. */
    const uint8_t *rawPos() const { return p; }
};

// Marker means the block used bits beyond the end of the data, which is also how a scan ends
// normally. Error means impossible codes or positions while real bits were still being read.
enum class BlockEnd { Ok, Marker, Error };

/* Decodes one symbol; -1 when the block ran into the marker while resyncing. */
inline int32_t DecodeSymbol(BitReader &br, int32_t table)
{
    for (;;) {
        if (br.nbits < 32) {
            br.fill();
        }
        const FastTable &t = s_fast[table];
        const uint32_t idx = br.peek(kLookupBits);
        const uint32_t e = t.entry[idx];
        // Code lengths are at least 1, so a filled entry is never 0, not even for symbol 0.
        if (e != 0) {
            br.consume(static_cast<int32_t>(e >> 8));
            return static_cast<int32_t>(e & 0xFF);
        }
        // Bits that start a longer code continue from the stored node. If no code starts with
        // them, the walk begins at the root and soon meets a missing child, which leads to the
        // resync below.
        const tagGJPGHUFFNODE *n = t.node[idx];
        int32_t used = 0;
        if (n != nullptr) {
            br.consume(kLookupBits);
        } else {
            n = &s_stInter.astHuffman[table];
        }
        /* Walk the tree bit by bit; at most 16 levels. */
        for (;;) {
            const uint32_t bit = br.peek(1);
            const tagGJPGHUFFNODE *c = bit ? n->pChild1 : n->pChild0;
            br.consume(1);
            ++used;
            // Either no code matches the bits read, or the walk went deeper than a code can be;
            // both leave for the resync.
            if (c == nullptr || used > kMaxCodeLength) {
                break;
            }
            if (c->bLeaf) {
                return c->nValue;
            }
            n = c;
        }
        /* No code: drop the rest of the current byte and start again. */
        br.consume(br.nbits & 7);
        // Bytes enter the buffer whole, so nbits modulo 8 is what was left of the current byte.
        // Retrying byte by byte cannot go on for ever: after the data stops, the retries eat
        // padding and this test ends them.
        if (br.overrun()) {
            return -1;
        }
    }
}

// Turns s value bits into a signed number; the lower half of the range stands for negative values.
// For s = 3, bits 101 give 5, and bits 010 give 2 - 7 = -5.
inline int32_t Extend(uint32_t v, int32_t s)
{
    if (s == 0) {
        return 0;
    }
    return v < (1u << (s - 1)) ? static_cast<int32_t>(v) - ((1 << s) - 1) : static_cast<int32_t>(v);
}

// Reads the s value bits after a symbol. Callers keep s at 16 or less: DecodeBlock checks the DC
// size, and the AC size is a four-bit field.
inline uint32_t GetBits(BitReader &br, int32_t s)
{
    if (s == 0) {
        return 0;
    }
    if (br.nbits < s) {
        br.fill();
    }
    const uint32_t v = br.peek(s);
    br.consume(s);
    return v;
}

/* One block's dequantised coefficients (natural order) into coef, which the
 * caller has zeroed. */
BlockEnd DecodeBlock(BitReader &br, int32_t dcTable, int32_t acTable, const int32_t *quant, int32_t &pred,
                     int32_t *coef, bool &acSeen)
{
    acSeen = false;
    // The DC symbol is the bit count of a difference to the component's previous block. The
    // predictor therefore has to be carried from block to block, and ReadSOS clears it at restart
    // markers.
    int32_t s = DecodeSymbol(br, dcTable);
    if (s < 0) {
        return BlockEnd::Marker;
    }
    // If padding was already used, the odd symbol is just the end of the data being decoded as if
    // it were a code, so it is reported as Marker.
    if (s > kMaxCodeLength) {
        return br.overrun() ? BlockEnd::Marker : BlockEnd::Error;
    }
    const int32_t diff = Extend(GetBits(br, s), s);
    /* Keep the predictor within what 16-bit differences can build. */
    pred = std::clamp(pred + diff, -65535, 65535);
    // Position 0 is the same in stored and natural order, so no zigzag look-up is needed.
    coef[0] = pred * quant[0];
    const int32_t *acFast = s_acFast[acTable - 4];
    for (int32_t k = 1; k < 64;) {
        if (br.nbits < 32) {
            br.fill();
        }
        // One look-up gives run, value and bits used. For example, a 2-bit code with run 1 and
        // size 3 consumes 5 bits, skips one coefficient and stores the next.
        const int32_t f = acFast[br.peek(kLookupBits)];
        if (f != 0) {
            br.consume(f & 0x0F);
            k += (f >> 4) & 0x0F;
            // A run past the last coefficient must be caught before the write, because k indexes
            // kZigzag and quant, which have 64 entries.
            if (k > 63) {
                return br.overrun() ? BlockEnd::Marker : BlockEnd::Error;
            }
            // k counts in stored order, and so do the quantiser tables as ReadDQT reads them. Only
            // the destination is translated to natural order.
            coef[kZigzag[k]] = (f >> 8) * quant[k];
            acSeen = true;
            ++k;
            continue;
        }
        const int32_t rs = DecodeSymbol(br, acTable);
        if (rs < 0) {
            return BlockEnd::Marker;
        }
        const int32_t r = rs >> 4;
        const int32_t sz = rs & 0x0F;
        if (sz == 0) {
            if (r == 0) {
                break;  /* end of block */
            }
            // Sixteen zeros and no value. k may become exactly 64, which ends the loop as a full
            // block; anything beyond that is damaged data.
            if (r == 15) {
                k += 16;
                if (k > 64) {
                    return br.overrun() ? BlockEnd::Marker : BlockEnd::Error;
                }
                continue;
            }
        }
        k += r;
        if (k > 63) {
            return br.overrun() ? BlockEnd::Marker : BlockEnd::Error;
        }
        coef[kZigzag[k]] = Extend(GetBits(br, sz), sz) * quant[k];
        acSeen = true;
        ++k;
    }
    // Even a block that decoded cleanly is discarded when it needed padding. ReadSOS has no block
    // count to stop at and relies on this to notice the end of the scan.
    return br.overrun() ? BlockEnd::Marker : BlockEnd::Ok;
}

/* The sample of a block whose AC coefficients are all zero (integer
 * transform): pass 1 gives c0 << 2 everywhere, pass 2 descales it. */
inline uint8_t DcSample(int32_t c0)
{
    // Amounts to c0 / 8 rounded, plus 128: for c0 = 80 this is (2621440 + 131072) >> 18 = 10,
    // giving 138. The product is 64-bit because a large DC value times 32768 does not fit in 32
    // bits.
    const int64_t v = ((int64_t{c0} * 4 * 8192 + 131072) >> 18) + 128;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

/* Places one 8 x 8 sample block at (x, y) of the plane, each sample repeated
 * into an f x g patch. */
void PutBlock(const uint8_t *samples, uint8_t *plane, int32_t pitch, int32_t x, int32_t y, int32_t f, int32_t g)
{
    uint8_t *dst = plane + static_cast<size_t>(y) * pitch + x;
    // Doubling both ways is the usual case for colour components stored at half size, so it gets
    // plain stores in place of a memset call per sample.
    if (f == 2 && g == 2) {
        for (int32_t i = 0; i < 8; ++i, dst += 2 * static_cast<size_t>(pitch)) {
            uint8_t *d0 = dst;
            uint8_t *d1 = dst + pitch;
            for (int32_t j = 0; j < 8; ++j) {
                const uint8_t v = samples[8 * i + j];
                d0[2 * j] = v;
                d0[2 * j + 1] = v;
                d1[2 * j] = v;
                d1[2 * j + 1] = v;
            }
        }
        return;
    }
    for (int32_t i = 0; i < 8; ++i) {
        // dst moves on inside this loop, so each sample row is written to g picture rows before
        // the next one is taken.
        for (int32_t gy = 0; gy < g; ++gy, dst += pitch) {
            for (int32_t j = 0; j < 8; ++j) {
                std::memset(dst + j * f, samples[8 * i + j], static_cast<size_t>(f));
            }
        }
    }
}

/* Where the next block of a scan component goes. Blocks are counted per
 * component: in an interleaved scan they come in groups of H x V per MCU
 * (rows of MCUs, blocks of an MCU row by row); a scan of one component has
 * its blocks in raster order. The cursor advances without divisions. */
struct BlockCursor {
    // Wide enough to keep counting when the stream holds many more blocks than the picture has
    // room for; BlockPosition rejects such rows before it narrows the result.
    int64_t row = 0;     /* MCU row, or block row of a one-component scan */
    int32_t col = 0;     /* MCU column, or block column */
    int32_t brow = 0;    /* block row and column inside the MCU */
    int32_t bcol = 0;
};

/* Position of the cursor's block; false when it lies outside the plane
 * (blocks of MCU rows beyond the picture are dropped). */
bool BlockPosition(const tagGJPGDECODER *s, int32_t f, int32_t g, bool interleaved, const BlockCursor &c, int32_t &x,
                   int32_t &y)
{
    if (interleaved) {
        // Checked before the multiplication is cast to 32 bits, so that a huge row number cannot
        // wrap round to a valid position.
        if (c.row >= s->nMcuRows) {
            return false;
        }
        // With nMaxH = 2 and MCU column 3, a component with H = 1 (f = 2) lands at x = 48. One
        // with H = 2 (f = 1) puts its two blocks at 48 and 56.
        x = 8 * (c.col * s->nMaxH + f * c.bcol);
        y = static_cast<int32_t>(8 * (c.row * s->nMaxV + g * c.brow));
    } else {
        if (c.row * 8 * g >= s->nPaddedHeight) {
            return false;
        }
        x = 8 * f * c.col;
        y = static_cast<int32_t>(8 * g * c.row);
    }
    // Last guard for the plane writes in ReadSOS: the whole enlarged patch has to fit, not just
    // its first sample.
    return x + 8 * f <= s->nPaddedWidth && y + 8 * g <= s->nPaddedHeight;
}

void Advance(const tagGJPGDECODER *s, int32_t h, int32_t v, bool interleaved, int32_t perLine, BlockCursor &c)
{
    // A one-component scan has no MCU groups. Its rows end after perLine blocks, which can be
    // fewer than the blocks the padded plane has room for.
    if (!interleaved) {
        if (++c.col == perLine) {
            c.col = 0;
            ++c.row;
        }
        return;
    }
    // Order is block column, block row, MCU column, MCU row; each counter that runs over resets
    // and moves the next one.
    if (++c.bcol < h) {
        return;
    }
    c.bcol = 0;
    if (++c.brow < v) {
        return;
    }
    c.brow = 0;
    if (++c.col == s->nMcuCols) {
        c.col = 0;
        ++c.row;
    }
}

/* Moves from p to the next marker (0xFF followed by a byte other than 0x00
 * and 0xFF); null when the data ends first. */
const uint8_t *NextMarker(const uint8_t *p, const uint8_t *end)
{
    while (p + 1 < end) {
        if (p[0] == 0xFF) {
            const uint8_t *q = p + 1;
            while (q < end && *q == 0xFF) {
                ++q;
            }
            if (q >= end) {
                return nullptr;
            }
            if (*q != 0x00) {
                // After several fill bytes this points at the last 0xFF, so the byte that follows
                // is the marker code itself: FF FF D9 gives the second FF.
                return q - 1;
            }
            // A stuffed FF 00 is data, and the search goes on behind both bytes.
            p = q + 1;
        } else {
            ++p;
        }
    }
    return nullptr;
}

struct ScanComponent {
    int32_t id;
    // Index into apPlane, taken from s_frameIndex when the scan starts.
    int32_t plane;
    int32_t dc, ac;
    int32_t h, v;
    int32_t compWidth;
    // Belongs to the scan, not to the state: it starts at 0 with each SOS segment.
    int32_t pred;
    BlockCursor cursor;
    const int32_t *quant;
};

/* Reads an SOS segment and decodes its entropy-coded data; the cursor ends at
 * the marker that follows. 1 success, 0 failure. */
int32_t ReadSOS(tagGJPGDECODER *s, gpic::Reader &rd)
{
    rd.u16be();
    const int32_t ns = rd.u8();
    if (!rd.ok() || ns < 1 || ns > 4) {
        return 0;
    }
    ScanComponent sc[4];
    int32_t active = 0;
    for (int32_t i = 0; i < ns; ++i) {
        const int32_t id = rd.u8();
        const int32_t tables = rd.u8();
        // The id indexes s_frameIndex and astComponent, and the two table numbers choose among
        // four DC and four AC tables, so they are limited before use.
        if (!rd.ok() || id > 5 || (tables >> 4) > 3 || (tables & 15) > 3) {
            return 0;
        }
        const tagGJPGCOMPONENT &c = s->astComponent[id];
        if (c.nH * c.nV == 0 || s_frameIndex[id] < 0) {
            continue;  /* a component the frame did not define */
        }
        ScanComponent &a = sc[active++];
        a.id = id;
        a.plane = s_frameIndex[id];
        a.dc = tables >> 4;
        a.ac = 4 + (tables & 15);
        a.h = c.nH;
        a.v = c.nV;
        // Width in samples of the component before enlarging, rounded up. It matters for
        // one-component scans: at width 100 with nMaxH = 2, a component with H = 1 has 50 samples
        // and so 7 blocks per row, while one with H = 2 has 13.
        a.compWidth = static_cast<int32_t>((int64_t{s->nImageWidth} * c.nH + s->nMaxH - 1) / s->nMaxH);
        a.pred = 0;
        a.cursor = BlockCursor{};
        a.quant = s->anQuant[c.nQuant];
    }
    // Spectral selection and approximation bytes; they carry no choice in baseline pictures.
    rd.skip(3);
    if (!rd.ok() || active == 0 || ns > s->nComponents) {
        return 0;
    }
    const bool interleaved = ns > 1;
    const int32_t pitch = s->nPaddedWidth;
    // Reads straight from the memory behind rd. The reader itself stays where it is until one of
    // the seeks below moves it behind the scan.
    BitReader br{rd.here(), rd.data() + rd.size()};
    alignas(16) int32_t coef[64];
    alignas(16) uint8_t samples[64];
    // There is no count of MCUs. The loop takes blocks until one is not Ok, then looks at the
    // marker to tell a restart from the end of the scan.
    for (;;) {
        BlockEnd end = BlockEnd::Ok;
        for (int32_t c = 0; c < active && end == BlockEnd::Ok; ++c) {
            ScanComponent &a = sc[c];
            const int32_t count = interleaved ? a.h * a.v : 1;
            // How many times each sample is repeated across and down to reach full size: 2 for H =
            // 1 when the largest factor is 2.
            const int32_t f = s->nMaxH / a.h;
            const int32_t g = s->nMaxV / a.v;
            for (int32_t k = 0; k < count; ++k) {
                std::memset(coef, 0, sizeof(coef));
                bool acSeen = false;
                end = DecodeBlock(br, a.dc, a.ac, a.quant, a.pred, coef, acSeen);
                // Leaves before the block is placed and before the cursor moves, so the attempt
                // that ran into the marker leaves no trace in the picture.
                if (end != BlockEnd::Ok) {
                    break;
                }
                int32_t x = 0;
                int32_t y = 0;
                if (BlockPosition(s, f, g, interleaved, a.cursor, x, y)) {
                    uint8_t *plane = s->apPlane[a.plane];
                    // Holds for the integer transform only, because DcSample reproduces that
                    // transform's rounding. Many blocks of smooth pictures take this path and skip
                    // the transform.
                    if (!acSeen && GJPG_pIdctFunc == GJPG_IdctInt) {
                        /* A flat block: the integer transform gives one sample everywhere. */
                        const uint8_t v = DcSample(coef[0]);
                        uint8_t *row = plane + static_cast<size_t>(y) * pitch + x;
                        for (int32_t r = 0; r < 8 * g; ++r, row += pitch) {
                            std::memset(row, v, static_cast<size_t>(8 * f));
                        }
                    } else if (f == 1 && g == 1) {
                        // Without enlarging, the transform writes into the plane directly, with
                        // the plane's pitch as stride.
                        GJPG_pIdctFunc(coef, plane + static_cast<size_t>(y) * pitch + x, pitch);
                    } else {
                        GJPG_pIdctFunc(coef, samples, 8);
                        PutBlock(samples, plane, pitch, x, y, f, g);
                    }
                }
                // Runs for dropped blocks too; otherwise later blocks would move up into their
                // places.
                Advance(s, a.h, a.v, interleaved, (a.compWidth + 7) / 8, a.cursor);
            }
        }
        if (end == BlockEnd::Ok) {
            continue;
        }
        const uint8_t *m = NextMarker(br.rawPos(), br.end);
        if (m == nullptr) {
            // An Error with no marker left returns success from the scan. The reader is then at
            // the end, so GJPG_OpenMem finds no further marker and fails there.
            if (end == BlockEnd::Marker) {
                return 0;  /* the data ran out inside a block */
            }
            rd.seek(rd.size());
            return 1;
        }
        const uint8_t *q = m + 1;
        while (q < br.end && *q == 0xFF) {
            ++q;
        }
        // Restart markers D0 to D7: coding starts afresh at the next byte with predictors at 0,
        // while the cursors go on where they were. Restarts are recognised by the marker itself
        // and not by counting MCUs.
        if (*q >= 0xD0 && *q <= 0xD7) {
            for (int32_t c = 0; c < active; ++c) {
                sc[c].pred = 0;
            }
            br.reset(q + 1);
            continue;
        }
        // Goes back to the 0xFF, since the loop in GJPG_OpenMem expects to read a marker from its
        // first byte.
        rd.seek(static_cast<size_t>(m - rd.data()));
        return 1;
    }
}

int32_t ReadDQT(tagGJPGDECODER *s, gpic::Reader &rd)
{
    const int32_t len = static_cast<int32_t>(rd.u16be());
    if (!rd.ok() || len < 2) {
        return 0;
    }
    // The length counts its own two bytes. One segment may hold several tables of 65 bytes, so 132
    // means two of them.
    int32_t left = len - 2;
    while (left > 0) {
        if (left < 65) {
            return 0;
        }
        const int32_t pq = rd.u8();
        // The high half is the precision, where only 0 (8-bit entries) is accepted; the low half
        // picks one of four tables.
        if ((pq >> 4) != 0 || (pq & 15) > 3) {
            return 0;
        }
        int32_t *q = s->anQuant[pq & 15];
        for (int32_t k = 0; k < 64; ++k) {
            q[k] = rd.u8();
        }
        if (!rd.ok()) {
            return 0;
        }
        left -= 65;
    }
    return 1;
}

int32_t ReadDHT(tagGJPGDECODER *s, gpic::Reader &rd)
{
    const int32_t len = static_cast<int32_t>(rd.u16be());
    if (!rd.ok() || len < 2) {
        return 0;
    }
    int32_t left = len - 2;
    while (left > 0) {
        if (left < 17) {
            return 0;
        }
        const int32_t tc = rd.u8();
        const int32_t number = tc & 15;
        // Baseline pictures use two tables of each class, numbers 0 and 1.
        if (number > 1) {
            return 0;
        }
        // Class 0 (DC) goes to 0 and 1, class 1 (AC) to 4 and 5. ReadSOS adds the same 4 for AC
        // tables.
        const int32_t table = ((tc >> 4) & 1) * 4 + number;
        int32_t counts[16];
        int32_t total = 0;
        for (int32_t& c : counts) {
            c = rd.u8();
            total += c;
        }
        // One byte for class and number, sixteen counts, then the symbols. Both the segment length
        // and the remaining data must cover them before a symbol is read.
        left -= 17 + total;
        if (!rd.ok() || left < 0 || !rd.has(static_cast<size_t>(total))) {
            return 0;
        }
        /* A table defined again replaces the old one. */
        tagGJPGHUFFNODE *root = &s->astHuffman[table];
        GJPG_ReleaseHuffmanTable(root);
        // Shortest codes first and symbols in file order: the leftmost-free insertion yields the
        // right codes only in this sequence.
        for (int32_t l = 0; l < 16; ++l) {
            for (int32_t i = 0; i < counts[l]; ++i) {
                if (!GJPG_Huff_AddNode(root, l + 1, rd.u8())) {
                    return 0;
                }
            }
        }
        // Must follow the last insertion, as the look-up data copies symbols and keeps pointers
        // into the finished tree.
        BuildFast(table);
    }
    return 1;
}

int32_t ReadSOF0(tagGJPGDECODER *s, gpic::Reader &rd)
{
    rd.u16be();
    const int32_t precision = rd.u8();
    const int32_t height = static_cast<int32_t>(rd.u16be());
    const int32_t width = static_cast<int32_t>(rd.u16be());
    const int32_t n = rd.u8();
    if (!rd.ok() || precision != 8 || height == 0 || width == 0 || n < 1 || n > 5) {
        return 0;
    }
    // A second frame header replaces the first, so its planes are freed before the pointers are
    // overwritten.
    for (auto &plane : s->apPlane) {
        Gfree(plane);
        plane = nullptr;
    }
    std::memset(s->astComponent, 0, sizeof(s->astComponent));
    std::fill(std::begin(s_frameIndex), std::end(s_frameIndex), -1);
    int32_t maxH = 0;
    int32_t maxV = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = rd.u8();
        const int32_t hv = rd.u8();
        const int32_t tq = rd.u8();
        // A factor of 0 would be a divisor later on, and an id seen twice would claim two planes.
        // s_frameIndex still being -1 shows that the id is new.
        if (!rd.ok() || id > 5 || (hv >> 4) == 0 || (hv & 15) == 0 || tq > 3 || s_frameIndex[id] >= 0) {
            return 0;
        }
        s->astComponent[id] = {hv & 15, hv >> 4, tq};
        s_frameIndex[id] = i;
        // The high half of hv is the horizontal factor and the low half the vertical one: 0x21
        // means 2 across and 1 down.
        maxH = std::max(maxH, hv >> 4);
        maxV = std::max(maxV, hv & 15);
    }
    s->nImageWidth = width;
    s->nImageHeight = height;
    s->nComponents = n;
    s->nMaxH = maxH;
    s->nMaxV = maxV;
    // Rounds up to whole MCUs. Width 100 with maxH = 2 gives 115 / 16 = 7 columns and a padded
    // width of 112, so edge blocks fit without clipping.
    s->nMcuCols = (width + 8 * maxH - 1) / (8 * maxH);
    s->nMcuRows = (height + 8 * maxV - 1) / (8 * maxV);
    s->nPaddedWidth = 8 * maxH * s->nMcuCols;
    s->nPaddedHeight = 8 * maxV * s->nMcuRows;
    if (!gpic::SizeOk(s->nPaddedWidth, s->nPaddedHeight)) {
        return 0;
    }
    const size_t planeBytes = static_cast<size_t>(s->nPaddedWidth) * static_cast<size_t>(s->nPaddedHeight);
    for (int32_t i = 0; i < n; ++i) {
        // Each component gets a plane of the full padded size, also when it is stored smaller, so
        // the conversion can use one index for all three. If a later plane fails, the earlier ones
        // remain in apPlane and are freed with the state.
        s->apPlane[i] = static_cast<uint8_t *>(Gmalloc(planeBytes));
        if (s->apPlane[i] == nullptr) {
            return 0;
        }
        // Blocks that the stream never delivers would otherwise show whatever the memory held
        // before.
        std::memset(s->apPlane[i], 0, planeBytes);
    }
    return 1;
}

/* Skips a segment by its 16-bit length. */
bool SkipSegment(gpic::Reader &rd)
{
    const uint32_t len = rd.u16be();
    if (!rd.ok() || len < 2) {
        return false;
    }
    // The length includes its own two bytes, which have already been read.
    rd.skip(len - 2);
    return rd.ok();
}

inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

int32_t GJPG_InitPool(void)
{
    if (g_JpgMemoryPool.chunks != nullptr) {
        return 1;
    }
    return mem_Pool_Init(&g_JpgMemoryPool, kPoolBlocks, sizeof(tagGJPGHUFFNODE), kPoolGrowth);
}

// The trees of the decoder state are built from this pool's nodes, so release the state first;
// afterwards its child pointers would lead nowhere. The pool is made again when the next picture
// is opened.
void GJPG_ReleasePool(void)
{
    if (g_JpgMemoryPool.chunks != nullptr) {
        mem_Pool_Uninit(&g_JpgMemoryPool);
    }
    std::memset(&g_JpgMemoryPool, 0, sizeof(g_JpgMemoryPool));
}

int32_t GJPG_CheckFomatName(const GCHAR *name)
{
    if (name == nullptr) {
        return -1;
    }
    int32_t n = 0;
    // Counts at most five characters, enough to turn away names that are too short: a.jpg passes,
    // while .jpg alone gives -1.
    while (name[n] != 0 && n <= 4) {
        ++n;
    }
    if (n <= 4) {
        return -1;
    }
    return (gpic::NameEndsWith(name, "jpeg") || gpic::NameEndsWith(name, "jpg")) ? 0 : 1;
}

// Looks for the start-of-image bytes. 0 means JPEG, -1 other or too short data, and 1 a null
// buffer.
int32_t GJPG_CheckFormatBuffer(const uint8_t *buffer, int32_t length)
{
    if (buffer == nullptr) {
        return 1;
    }
    return (length >= 2 && buffer[0] == 0xFF && buffer[1] == 0xD8) ? 0 : -1;
}

int32_t GJPG_CreateHuffmanTable(tagGJPGHUFFNODE *root)
{
    if (root == nullptr) {
        return 0;
    }
    root->pChild0 = nullptr;
    root->bLeaf = 0;
    return 1;
}

// Empties a tree but keeps the root, which belongs to the decoder state. With the links cleared,
// the root can take a new table, and a second call finds nothing to free.
void GJPG_ReleaseHuffmanTable(tagGJPGHUFFNODE *root)
{
    if (root == nullptr) {
        return;
    }
    FreeSubtree(root->pChild0);
    FreeSubtree(root->pChild1);
    root->pChild0 = nullptr;
    root->pChild1 = nullptr;
}

// Adds the next symbol of a table. Callers have to come in order of growing length; the code is
// not passed in but follows from the position found.
int32_t GJPG_Huff_AddNode(tagGJPGHUFFNODE *root, int32_t length, int32_t value)
{
    if (root == nullptr || length < 1 || length > kMaxCodeLength || !EnsurePool()) {
        return 0;
    }
    return AddNodeWithNode(root, length, value);
}

/* One 8-point pass of the transform in 32-bit arithmetic. The arithmetic wraps
 * (unsigned) instead of overflowing: values of real pictures stay far inside
 * 32 bits, and damaged data then only gives damaged samples. */
#define GJPG_IDCT_PASS(c0, c1, c2, c3, c4, c5, c6, c7)                                         \
    const uint32_t z1e = ((c2) + (c6)) * 4433u;                                                  \
    const uint32_t t2 = z1e - (c6) * 15137u;                                                    \
    const uint32_t t3 = z1e + (c2) * 6270u;                                                     \
    const uint32_t t0 = ((c0) + (c4)) << 13;                                                    \
    const uint32_t t1 = ((c0) - (c4)) << 13;                                                    \
    const uint32_t a0 = t0 + t3, a3 = t0 - t3, a1 = t1 + t2, a2 = t1 - t2;                      \
    uint32_t o0 = (c7), o1 = (c5), o2 = (c3), o3 = (c1);                                        \
    uint32_t z1 = o0 + o3, z2 = o1 + o2, z3 = o0 + o2, z4 = o1 + o3;                            \
    const uint32_t z5 = (z3 + z4) * 9633u;                                                      \
    o0 *= 2446u;                                                                                \
    o1 *= 16819u;                                                                               \
    o2 *= 25172u;                                                                               \
    o3 *= 12299u;                                                                               \
    z1 = 0u - z1 * 7373u;                                                                       \
    z2 = 0u - z2 * 20995u;                                                                      \
    z3 = z5 - z3 * 16069u;                                                                      \
    z4 = z5 - z4 * 3196u;                                                                       \
    o0 += z1 + z3;                                                                              \
    o1 += z2 + z4;                                                                              \
    o2 += z2 + z3;                                                                              \
    o3 += z1 + z4;

namespace {
// Adds half a unit and shifts. The cast comes before the shift so that negative values keep their
// sign.
inline int32_t Descale(uint32_t x, uint32_t round, int32_t shift)
{
    return static_cast<int32_t>(x + round) >> shift;
}
inline uint8_t Sample(uint32_t x)
{
    // 18 bits are 13 from the constants, 2 kept by pass 1, and 3 for the division by 8 that the
    // two passes together need; 131072 is half of that unit.
    const int32_t v = Descale(x, 131072u, 18) + 128;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}
}  // namespace

void GJPG_IdctInt(const int32_t *coef, uint8_t *out, int32_t stride)
{
    uint32_t ws[64];
    /* Pass 1: columns; results keep 2 extra fraction bits. */
    for (int32_t col = 0; col < 8; ++col) {
        const int32_t *c = coef + col;
        // With only the first coefficient set, the full pass would give (c0 << 13) rounded and
        // shifted by 11, which is exactly c0 << 2.
        if ((c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56]) == 0) {
            const uint32_t dc = static_cast<uint32_t>(c[0]) << 2;
            for (int32_t r = 0; r < 8; ++r) {
                ws[8 * r + col] = dc;
            }
            continue;
        }
        const auto u = [c](int32_t i) { return static_cast<uint32_t>(c[8 * i]); };
        GJPG_IDCT_PASS(u(0), u(1), u(2), u(3), u(4), u(5), u(6), u(7))
        ws[col] = static_cast<uint32_t>(Descale(a0 + o3, 1024u, 11));
        // Rows r and 7 - r share the same even and odd parts: one takes the sum, the other the
        // difference. Dropping 11 of the 13 constant bits leaves the 2 extra bits for pass 2.
        ws[56 + col] = static_cast<uint32_t>(Descale(a0 - o3, 1024u, 11));
        ws[8 + col] = static_cast<uint32_t>(Descale(a1 + o2, 1024u, 11));
        ws[48 + col] = static_cast<uint32_t>(Descale(a1 - o2, 1024u, 11));
        ws[16 + col] = static_cast<uint32_t>(Descale(a2 + o1, 1024u, 11));
        ws[40 + col] = static_cast<uint32_t>(Descale(a2 - o1, 1024u, 11));
        ws[24 + col] = static_cast<uint32_t>(Descale(a3 + o0, 1024u, 11));
        ws[32 + col] = static_cast<uint32_t>(Descale(a3 - o0, 1024u, 11));
    }
    /* Pass 2: rows; descale, level shift and clamp. */
    for (int32_t row = 0; row < 8; ++row, out += stride) {
        const uint32_t *w = ws + 8 * row;
        // The same shortcut for rows; the shift by 13 puts the value on the scale that Sample
        // expects.
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            std::memset(out, Sample(w[0] << 13), 8);
            continue;
        }
        GJPG_IDCT_PASS(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7])
        out[0] = Sample(a0 + o3);
        out[7] = Sample(a0 - o3);
        out[1] = Sample(a1 + o2);
        out[6] = Sample(a1 - o2);
        out[2] = Sample(a2 + o1);
        out[5] = Sample(a2 - o1);
        out[3] = Sample(a3 + o0);
        out[4] = Sample(a3 - o0);
    }
}
#undef GJPG_IDCT_PASS

// Floating-point counterpart of GJPG_IdctInt with the same steps and unscaled constants. Its
// results may differ from the integer ones in rounding.
void GJPG_IdctFloat(const int32_t *coef, uint8_t *out, int32_t stride)
{
    // One pass for both directions: a step of 8 walks down a column, a step of 1 along a row.
    auto pass = [](const float *c, int32_t step, float *o, int32_t ostep) {
        const float c0 = c[0], c1 = c[step], c2 = c[2 * step], c3 = c[3 * step], c4 = c[4 * step],
                    c5 = c[5 * step], c6 = c[6 * step], c7 = c[7 * step];
        float z1 = (c2 + c6) * 0.541196100f;
        const float t2 = z1 - c6 * 1.847759065f;
        const float t3 = z1 + c2 * 0.765366865f;
        const float t0 = c0 + c4;
        const float t1 = c0 - c4;
        const float a0 = t0 + t3, a3 = t0 - t3, a1 = t1 + t2, a2 = t1 - t2;
        float o0 = c7, o1 = c5, o2 = c3, o3 = c1;
        z1 = o0 + o3;
        float z2 = o1 + o2;
        float z3 = o0 + o2;
        float z4 = o1 + o3;
        const float z5 = (z3 + z4) * 1.175875602f;
        o0 *= 0.298631336f;
        o1 *= 2.053119869f;
        o2 *= 3.072711026f;
        o3 *= 1.501321110f;
        z1 = -(z1 * 0.899976223f);
        z2 = -(z2 * 2.562915447f);
        z3 = z5 - z3 * 1.961570560f;
        z4 = z5 - z4 * 0.390180644f;
        o0 += z1 + z3;
        o1 += z2 + z4;
        o2 += z2 + z3;
        o3 += z1 + z4;
        o[0] = a0 + o3;
        o[7 * ostep] = a0 - o3;
        o[ostep] = a1 + o2;
        o[6 * ostep] = a1 - o2;
        o[2 * ostep] = a2 + o1;
        o[5 * ostep] = a2 - o1;
        o[3 * ostep] = a3 + o0;
        o[4 * ostep] = a3 - o0;
    };
    float in[64];
    float ws[64];
    for (int32_t i = 0; i < 64; ++i) {
        in[i] = static_cast<float>(coef[i]);
    }
    for (int32_t col = 0; col < 8; ++col) {
        const float *c = in + col;
        if (c[8] == 0 && c[16] == 0 && c[24] == 0 && c[32] == 0 && c[40] == 0 && c[48] == 0 && c[56] == 0) {
            for (int32_t r = 0; r < 8; ++r) {
                ws[8 * r + col] = c[0];
            }
            continue;
        }
        pass(c, 8, ws + col, 8);
    }
    float res[64];
    for (int32_t row = 0; row < 8; ++row) {
        pass(ws + 8 * row, 1, res + 8 * row, 1);
    }
    for (int32_t row = 0; row < 8; ++row, out += stride) {
        for (int32_t j = 0; j < 8; ++j) {
            const float f = res[8 * row + j];
            // Damaged data can produce values that do not fit an integer or are not numbers.
            // Limiting them first keeps the cast defined; a value that is not finite ends as
            // mid-grey 128.
            const auto v = static_cast<int64_t>(std::isfinite(f) ? std::clamp(f, -1e9f, 1e9f) : 0.0f);
            // The two passes leave the sample eight times too large, so this divides by 8 with
            // rounding and moves it to 0 to 255: 80 becomes 84 >> 3 = 10, then 138.
            out[j] = Clamp255(((v + 4) >> 3) + 128);
        }
    }
}

void GJPG_IdctMMX(const int32_t *, uint8_t *, int32_t) {}

// Afterwards planes 0, 1 and 2 hold red, green and blue. It must run once per picture, since a
// second run would take RGB for YCbCr; GJPG_OpenMem calls it at EOI. Pictures without exactly
// three components stay as they are.
void GJPG_YCbCrToRGB(tagGJPGDECODER *s)
{
    if (s == nullptr || s->nComponents != 3 || s->apPlane[0] == nullptr || s->apPlane[1] == nullptr ||
        s->apPlane[2] == nullptr) {
        return;
    }
    // Covers the padding as well, which lets the planes be treated as one long row.
    const size_t n = static_cast<size_t>(s->nPaddedWidth) * static_cast<size_t>(s->nPaddedHeight);
    uint8_t *py = s->apPlane[0];
    uint8_t *pcb = s->apPlane[1];
    uint8_t *pcr = s->apPlane[2];
    size_t i = 0;
#if defined(__SSE2__)
    /* Eight samples at a time in 16-bit lanes, with the same floors:
     *   Cr x 91881 >> 16  = Cr + (Cr x 26345 >> 16)
     *   Cb x 116129 >> 16 = 2 Cb + (Cb x -14943 >> 16)
     *   (-Cb x 22553 - Cr x 46801) >> 16 = -Cr + ((-Cb x 22553 + Cr x 18735) >> 16)
     * (each split keeps the product exact, so the results equal the formulas). */
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    // The high-half multiply takes signed 16-bit factors, and 91881 is too large for one. Taking
    // out a whole 65536 leaves 26345, and the removed part is added back as cr itself.
    const __m128i kR = _mm_set1_epi16(26345);
    const __m128i kB = _mm_set1_epi16(-14943);
    // Listed from the highest lane down, so the lowest pair is -22553 for cb and 18735 for cr,
    // matching the interleaved order below.
    const __m128i kG = _mm_set_epi16(18735, -22553, 18735, -22553, 18735, -22553, 18735, -22553);
    for (; i + 8 <= n; i += 8) {
        const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(py + i)), zero);
        const __m128i cb =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pcb + i)), zero), c128);
        const __m128i cr =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pcr + i)), zero), c128);
        const __m128i r = _mm_add_epi16(y, _mm_add_epi16(cr, _mm_mulhi_epi16(cr, kR)));
        const __m128i b = _mm_add_epi16(y, _mm_add_epi16(_mm_add_epi16(cb, cb), _mm_mulhi_epi16(cb, kB)));
        // The two products are summed in 32 bits before the shift, so the green term is floored
        // once, as in the scalar formula.
        const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), kG), 16);
        const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), kG), 16);
        const __m128i g = _mm_add_epi16(_mm_sub_epi16(y, cr), _mm_packs_epi32(lo, hi));
        // The packing saturates to 0 to 255 and does the clamping. Writing in place works because
        // the three inputs were loaded before the first store.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(py + i), _mm_packus_epi16(r, zero));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(pcb + i), _mm_packus_epi16(g, zero));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(pcr + i), _mm_packus_epi16(b, zero));
    }
#endif
    // Takes what the vector loop leaves over, or the whole picture where SSE2 is not available.
    for (; i < n; ++i) {
        const int32_t y = py[i];
        const int32_t cb = pcb[i] - 128;
        const int32_t cr = pcr[i] - 128;
        /* 1.402, 0.34414, 0.71414 and 1.772 in 16.16; the shifts floor. */
        const int32_t r = y + ((cr * 91881) >> 16);
        // Y joins in before the shift so that the sum is floored once. For Y = 100, Cb = 128 and
        // Cr = 178 the differences are 0 and 50, and the result is red 170, green 64, blue 100.
        const int32_t g = (y * 65536 - cb * 22553 - cr * 46801) >> 16;
        const int32_t b = y + ((cb * 116129) >> 16);
        py[i] = static_cast<uint8_t>(std::clamp(r, 0, 255));
        pcb[i] = static_cast<uint8_t>(std::clamp(g, 0, 255));
        pcr[i] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    }
}

// Product of two 16.16 numbers, floored. The 64-bit step keeps the upper bits: 98304 (1.5) times
// 131072 (2.0) gives 196608 (3.0).
int32_t GJPG_FixedMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

int32_t GJPG_InitInternal(tagGJPGDECODER **state)
{
    // Freeing comes first, because the memset would lose the pointers. A state handed out earlier
    // is this same record, so its picture ends here.
    FreeTreesAndPlanes(&s_stInter);
    std::memset(&s_stInter, 0, sizeof(s_stInter));
    std::memset(s_fast, 0, sizeof(s_fast));
    std::memset(s_acFast, 0, sizeof(s_acFast));
    std::fill(std::begin(s_frameIndex), std::end(s_frameIndex), -1);
    if (state != nullptr) {
        *state = &s_stInter;
    }
    return 1;
}

// Clears the whole record, ucError included, and sets the caller's pointer to null. Callers that
// want the error code must save it beforehand.
void GJPG_DeInitInternal(tagGJPGDECODER **state)
{
    if (state == nullptr || *state == nullptr) {
        return;
    }
    FreeTreesAndPlanes(*state);
    std::memset(*state, 0, sizeof(**state));
    *state = nullptr;
}

// Frees trees and planes but leaves sizes and the error code readable, unlike GJPG_DeInitInternal.
int32_t GJPG_Close(tagGJPGDECODER *state)
{
    if (state != nullptr) {
        FreeTreesAndPlanes(state);
    }
    return 0;
}

// Decodes from SOI to EOI; 1 on success, 0 on failure. s should be the record from
// GJPG_InitInternal, because the look-up tables are built from that record's trees. After a
// failure, planes and trees stay with the state until it is released.
int32_t GJPG_OpenMem(tagGJPGDECODER *s, const uint8_t *data, int32_t length, int32_t mode)
{
    if (s == nullptr || data == nullptr || length < 2) {
        return 0;
    }
    // Mode 0 selects the floating-point transform and mode 1 the integer one, which is what
    // GJPG_CreateBuffer and GJPG_CreateFile ask for.
    GJPG_pIdctFunc = mode == 2 ? GJPG_IdctMMX : (mode != 0 ? GJPG_IdctInt : GJPG_IdctFloat);
    if (!EnsurePool()) {
        return 0;
    }
    gpic::Reader rd(data, static_cast<size_t>(length));
    if (rd.u8() != 0xFF || rd.u8() != 0xD8) {
        return 0;
    }
    for (;;) {
        if (!rd.has(2)) {
            return 0;  /* the data ended before EOI */
        }
        if (rd.u8() != 0xFF) {
            return 0;
        }
        uint8_t m = rd.u8();
        // Extra 0xFF bytes may stand before a marker code.
        while (m == 0xFF) {
            if (!rd.has(1)) {
                return 0;
            }
            m = rd.u8();
        }
        // Points into the caller's data and has no life of its own; GJPG_OpenFile clears it for
        // that reason.
        s->pMemCursor = rd.here();
        switch (m) {
        case 0xC0:
            if (!ReadSOF0(s, rd)) {
                s->ucError = GJPG_ERR_SOF0;
                return 0;
            }
            break;
        case 0xC4:
            if (!ReadDHT(s, rd)) {
                s->ucError = GJPG_ERR_DHT;
                return 0;
            }
            break;
        case 0xDB:
            if (!ReadDQT(s, rd)) {
                s->ucError = GJPG_ERR_DQT;
                return 0;
            }
            break;
        case 0xDD: {
            const uint32_t len = rd.u16be();
            const uint32_t interval = rd.u16be();
            // Two bytes of length and two of interval, so 4 is the one valid length.
            if (!rd.ok() || len != 4) {
                s->ucError = GJPG_ERR_DRI;
                return 0;
            }
            s->nRestartInterval = static_cast<int32_t>(interval);
            break;
        }
        case 0xDA:
            // Without a frame header there are neither planes nor sampling factors to decode into,
            // so SOF0 has to come first.
            if (s->nComponents == 0 || !ReadSOS(s, rd)) {
                s->ucError = GJPG_ERR_SOS;
                return 0;
            }
            break;
        case 0xD9:
            // Done here and not per scan, because the components may arrive in separate scans and
            // the conversion needs all three.
            GJPG_YCbCrToRGB(s);
            s->pMemCursor = rd.here();
            return s->nComponents > 0 ? 1 : 0;
        // These markers stand alone without a length field, so there is nothing to skip;
        // SkipSegment would take picture data for a length.
        case 0x01:
        case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
            break;
        default:
            // C4 has its own case above, so tables do not end up here. Refusing the other frame
            // types early avoids decoding them as baseline.
            if (m >= 0xC1 && m <= 0xCF) {
                return 0;  /* extended, progressive, lossless, arithmetic-coded or hierarchical */
            }
            if (!SkipSegment(rd)) {
                return 0;
            }
            break;
        }
        s->pMemCursor = rd.here();
    }
}

int32_t GJPG_OpenFile(const GCHAR *name, int32_t mode, tagGJPGDECODER *state)
{
    uint8_t *data = nullptr;
    int32_t size = 0;
    if (!gpic::ReadWholeFile(name, &data, &size)) {
        return 0;
    }
    const int32_t rc = GJPG_OpenMem(state, data, size, mode);
    Gfree(data);
    // The cursor points into the buffer just freed. The planes are separate memory and remain
    // usable.
    if (state != nullptr) {
        state->pMemCursor = nullptr;
    }
    return rc;
}

// Returns 0 with the state in *state, 1 for bad arguments, or -1 when decoding fails; in the last
// two cases *state is left alone.
int32_t GJPG_CreateBuffer(const uint8_t *buffer, int32_t length, tagGJPGDECODER **state)
{
    if (buffer == nullptr || length <= 0 || state == nullptr) {
        return 1;
    }
    tagGJPGDECODER *s = nullptr;
    GJPG_InitInternal(&s);
    if (GJPG_OpenMem(s, buffer, length, 1) == 0) {
        // The cleanup clears the record and nulls s, so the code is saved first and then written
        // back to the static state.
        const uint8_t error = s->ucError;
        GJPG_DeInitInternal(&s);
        s_stInter.ucError = error;
        return -1;
    }
    *state = s;
    return 0;
}

int32_t GJPG_CreateFile(const GCHAR *name, tagGJPGDECODER **state)
{
    if (name == nullptr || state == nullptr) {
        return 1;
    }
    tagGJPGDECODER *s = nullptr;
    GJPG_InitInternal(&s);
    if (GJPG_OpenFile(name, 1, s) == 0) {
        const uint8_t error = s->ucError;
        GJPG_DeInitInternal(&s);
        s_stInter.ucError = error;
        return -1;
    }
    *state = s;
    return 0;
}

// Reports what a 565 bitmap of the visible picture needs, without padding: 100 x 50 gives 10000
// bytes. The alpha size is 0, as JPEG pictures carry none here.
int32_t GJPG_GetJPGInfo(tagGJPGDECODER *state, int32_t *pixelBytes, int32_t *alphaBytes)
{
    if (state == nullptr || pixelBytes == nullptr || alphaBytes == nullptr) {
        return 1;
    }
    *pixelBytes = 2 * state->nImageWidth * state->nImageHeight;
    *alphaBytes = 0;
    return 0;
}

// The plane pointers are lent, not copied; they end when the state is released or the next picture
// is opened. Rows lie nPaddedWidth bytes apart, not nWidth.
void GJPG_GetImageInfo(const tagGJPGDECODER *state, tagGJPGIMAGEINFO *info)
{
    if (state == nullptr || info == nullptr) {
        return;
    }
    info->nWidth = state->nImageWidth;
    info->nHeight = state->nImageHeight;
    info->nPaddedWidth = state->nPaddedWidth;
    info->nPaddedHeight = state->nPaddedHeight;
    info->nComponents = state->nComponents;
    for (int32_t i = 0; i < GJPG_MAX_PLANES; ++i) {
        info->apPlane[i] = state->apPlane[i];
    }
}

namespace {

/* Packs the planes (RGB, or one grey plane) into 2 or 3 bytes per pixel. */
tagGBITMAP *Pack(tagGJPGDECODER *s, tagGBITMAPMEMORY *mem, bool w565)
{
    if (s == nullptr || (s->nComponents != 3 && s->nComponents != 1) || s->apPlane[0] == nullptr) {
        return nullptr;  /* two, four or five components: no colour model to show them */
    }
    const int32_t w = s->nImageWidth;
    const int32_t h = s->nImageHeight;
    const int32_t bpp = w565 ? 2 : 3;
    // The size is computed in 64 bits. mem may be null, as the GJPG_Load functions pass it; a
    // failed allocation becomes a null result.
    tagGBITMAP *bmp = gpic::AllocOutput(mem, int64_t{bpp} * w * h, 0);
    if (bmp == nullptr) {
        return nullptr;
    }
    bmp->nWidth = w;
    bmp->nHeight = h;
    bmp->nBytesPerPixel = bpp;
    bmp->nBitsPerPixel = 8 * bpp;
    // Rows follow each other without gaps, so the pitch can be odd for 3-byte pixels.
    bmp->nPitch = bpp * w;
    const bool grey = s->nComponents == 1;
    for (int32_t y = 0; y < h; ++y) {
        // The planes are wider than the picture: rows start nPaddedWidth apart, and the padding on
        // the right and at the bottom is left behind.
        const size_t at = static_cast<size_t>(y) * s->nPaddedWidth;
        const uint8_t *r = s->apPlane[0] + at;
        // A grey picture was not converted, so its brightness plane serves as red, green and blue
        // alike.
        const uint8_t *g = grey ? r : s->apPlane[1] + at;
        const uint8_t *b = grey ? r : s->apPlane[2] + at;
        uint8_t *dst = bmp->pPixels + static_cast<size_t>(y) * bmp->nPitch;
        if (w565) {
            for (int32_t x = 0; x < w; ++x) {
                // Keeps the top 5, 6 and 5 bits: red 200, green 100 and blue 50 become 25, 25 and
                // 6, together 0xCB26, stored as 26 then CB.
                const uint32_t v = ((uint32_t{r[x]} >> 3) << 11) | ((uint32_t{g[x]} >> 2) << 5) | (b[x] >> 3);
                dst[2 * x] = static_cast<uint8_t>(v);
                dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            }
        } else {
            for (int32_t x = 0; x < w; ++x) {
                // Blue comes first in memory in the 24-bit form.
                dst[3 * x] = b[x];
                dst[3 * x + 1] = g[x];
                dst[3 * x + 2] = r[x];
            }
        }
    }
    return bmp;
}

}  // namespace

tagGBITMAP *GJPG_LoadBuffer565Internal(tagGJPGDECODER *state, tagGBITMAPMEMORY *mem) { return Pack(state, mem, true); }

tagGBITMAP *GJPG_LoadBuffer888Internal(tagGJPGDECODER *state, tagGBITMAPMEMORY *mem) { return Pack(state, mem, false); }

tagGBITMAP *GJPG_LoadJPGBuffer(tagGJPGDECODER *state, tagGBITMAPMEMORY *mem)
{
    return GJPG_LoadBuffer565Internal(state, mem);
}

// Takes the pointer by value, so the caller's own copy is not cleared and must not be used
// afterwards.
void GJPG_Release(tagGJPGDECODER *state)
{
    if (state != nullptr) {
        GJPG_DeInitInternal(&state);
    }
}

// Decodes a file and packs it as 565. The bitmap holds its own copy of the pixels, so the decoder
// can be released before returning; null on failure.
tagGBITMAP *GJPG_LoadFile(const GCHAR *name)
{
    tagGJPGDECODER *s = nullptr;
    if (GJPG_CreateFile(name, &s) != 0) {
        return nullptr;
    }
    tagGBITMAP *bmp = GJPG_LoadBuffer565Internal(s, nullptr);
    GJPG_Release(s);
    return bmp;
}

tagGBITMAP *GJPG_LoadBuffer(const uint8_t *buffer, int32_t length)
{
    tagGJPGDECODER *s = nullptr;
    if (GJPG_CreateBuffer(buffer, length, &s) != 0) {
        return nullptr;
    }
    tagGBITMAP *bmp = GJPG_LoadBuffer565Internal(s, nullptr);
    GJPG_Release(s);
    return bmp;
}

// Frees the block that starts at the header and does not follow the pixel pointer. Pictures living
// in the pools of the image manager go back through IMGM_ReleasePoolBitmap instead.
int32_t GJPG_UnLoad(tagGBITMAP *bitmap)
{
    if (bitmap == nullptr) {
        return 1;
    }
    std::memset(bitmap, 0, sizeof(*bitmap));
    Gfree(bitmap);
    return 0;
}

int32_t GJPG_IsPointOutside(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return gpic::PointOutside(x, y, width, height);
}

// The last argument of the shared drawing routine tells the formats apart: false here, true for
// 888. It has to match the packer that made the bitmap.
int32_t GJPG_DrawJPG565(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return gpic::DrawPicture(attr, bitmap, dst, src, count, false);
}

int32_t GJPG_DrawJPG888(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return gpic::DrawPicture(attr, bitmap, dst, src, count, true);
}

// Pairs with GJPG_LoadFile, GJPG_LoadBuffer and GJPG_LoadJPGBuffer, which produce 565 bitmaps.
int32_t GJPG_DrawJPG(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                    int32_t count)
{
    return GJPG_DrawJPG565(attr, bitmap, dst, src, count);
}
