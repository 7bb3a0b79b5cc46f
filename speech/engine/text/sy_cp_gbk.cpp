// The code-page 936 decoder: GBK two-byte pairs and GB18030 four-byte
// sequences, through the packs' two-byte table and four-byte range table to
// code points that the character mapper turns into the engine's GBK.
//
// Per byte: 0x81-0xFE is a lead byte; any other byte alone is a code point.
// After a lead, a trail 0x40-0xFE makes a pair (table entry at
// (lead - 0x81) x 191 + (trail - 0x40)); an ASCII digit makes half of a
// four-byte sequence (first, then second); any other byte drops both.
// Without the two-byte table a pair is delivered as it is where it is a
// GB2312 code (digits and letters of row A3 become ASCII) and dropped
// elsewhere; without the range table four-byte sequences are dropped.
// A stored half that is not followed by its second half is dropped.
//
// Run logic, position and seek are the decoders' shared ones
// (sy_cp_select.cpp).

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/text/sy_cp_private.h"

namespace {

// The GB18030 linear index: b1 x 12600 + b2 x 1260 + b3 x 10 + b4 less
// the value of 81 30 81 30.
constexpr uint32_t kIndexB1 = 12600;
constexpr uint32_t kIndexB2 = 1260;
constexpr uint32_t kIndexB3 = 10;
constexpr uint32_t kIndexBase = 1687218;
// The highest code point a sequence may give.
constexpr uint32_t kLastCodePoint = 0x10FFFF;

// Row A3 of GBK: full-width digits and letters, delivered as ASCII without
// the table; GB2312 leads and trails otherwise delivered as they are.
constexpr uint8_t kFullWidthRow = 0xA3;
constexpr uint8_t kGbLeadFirst = 0xA1;
constexpr uint8_t kGbLeadLast = 0xF7;
constexpr uint8_t kGbTrailFirst = 0xA1;
constexpr uint8_t kGbTrailLast = 0xFE;
constexpr uint8_t kHanziLeadFirst = 0xB0;  // below: symbols (class 2)

struct GbkDecoder {
    syCpCore core;            // first
    syResItem *twoByte;       // null: no table
    syResItem *ranges;        // null: no range table
    uint32_t rangeCount;
    uint8_t lead;             // valid while hasLead
    uint8_t hasLead;
    uint8_t half[2];          // first half of a four-byte sequence
    uint8_t hasHalf;
};

GbkDecoder *gbkOf(syCpCore *core)
{
    return reinterpret_cast<GbkDecoder *>(core);
}

bool isDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

void dropHalf(GbkDecoder *d)
{
    if (d->hasHalf != 0) {
        d->hasHalf = 0;
        d->core.held -= 2;
    }
}

// A pair without the two-byte table.
void rawPair(uint8_t lead, uint8_t trail, syCpChar *ch)
{
    if (lead == kFullWidthRow && trail >= 0xB0 && trail <= 0xB9) {
        syCpCore_SetBytes(ch, SY_CP_CLASS_DIGITS, static_cast<uint8_t>(trail & 0x7F), 0, 1);
        return;
    }
    if (lead == kFullWidthRow && ((trail >= 0xC1 && trail <= 0xDA) || (trail >= 0xE1 && trail <= 0xFA))) {
        syCpCore_SetBytes(ch, SY_CP_CLASS_LETTERS, static_cast<uint8_t>(trail & 0x7F), 0, 1);
        return;
    }
    if (lead >= kGbLeadFirst && lead <= kGbLeadLast && trail >= kGbTrailFirst && trail <= kGbTrailLast) {
        syCpCore_SetBytes(ch, lead < kHanziLeadFirst ? SY_CP_CLASS_SYMBOL : SY_CP_CLASS_CHINESE, lead, trail, 2);
        return;
    }
    syCpCore_SetBytes(ch, SY_CP_CLASS_END, 0, 0, 0);
}

// A complete four-byte sequence through the range table.
void fourByte(GbkDecoder *d, const uint8_t b[4], syCpChar *ch)
{
    syCpCore_SetBytes(ch, SY_CP_CLASS_END, 0, 0, 0);
    if (d->ranges == nullptr || d->rangeCount == 0)
        return;
    const uint32_t index = b[0] * kIndexB1 + b[1] * kIndexB2 + b[2] * kIndexB3 + b[3] - kIndexBase;
    syEnv *env = d->core.env;
    // The last range whose start does not exceed the index (starts ascend,
    // checked when the table was opened).
    uint32_t lo = 0;
    uint32_t hi = d->rangeCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        uint32_t start = 0;
        if (syRes_ReadU32At(env, d->ranges, 4u + 4ull * mid, &start) == 0)
            return;
        if (start <= index)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return;
    uint32_t offset = 0;
    if (syRes_ReadU32At(env, d->ranges, 4u + 4ull * d->rangeCount + 4ull * (lo - 1), &offset) == 0)
        return;
    if (offset == SY_CP_RANGE_DROPPED)
        return;
    if (offset == SY_CP_RANGE_CLASS4) {
        ch->cls = SY_CP_CLASS_GB4;
        ch->len = 0;
        ch->flags = SY_CP_CHAR_ALONE;
        return;
    }
    const uint64_t cp = static_cast<uint64_t>(index) + offset;
    if (cp > kLastCodePoint)
        return;
    syCpCore_MapCodePoint(&d->core, static_cast<uint32_t>(cp), ch);
}

// A pair the two-byte table answers, whole at the front of the window.
void tablePair(GbkDecoder *d, uint8_t lead, uint8_t trail, syCpChar *ch)
{
    const uint32_t cp = syCp_TwoByteEntry(d->core.env, d->twoByte, lead, trail);
    if (cp == 0)
        syCpCore_SetBytes(ch, SY_CP_CLASS_END, 0, 0, 0);
    else
        syCpCore_MapCodePoint(&d->core, cp, ch);
}

// With nothing held: a single byte or a lead and trail pair whole at the
// front of the window, taken at once (the window moved past it as the
// byte-at-a-time path below would leave it). 0 and nothing moved for
// anything else (that path then takes it).
uint32_t wholeCharacter(GbkDecoder *d, syCpChar *ch)
{
    syCpCore *core = &d->core;
    if (d->hasLead != 0 || d->hasHalf != 0 || core->left == 0)
        return 0;
    const uint8_t *w = core->window;
    uint32_t n = 1;
    if (w[0] >= SY_CP_LEAD_FIRST && w[0] <= SY_CP_LEAD_LAST) {
        if (d->twoByte == nullptr || core->left < 2 || w[1] < SY_CP_TRAIL_FIRST || w[1] > SY_CP_TRAIL_LAST)
            return 0;
        n = 2;
    }
    core->window += n;
    core->left -= n;
    core->taken += n;
    core->fetched += n;
    if (n == 1)
        syCpCore_MapCodePoint(core, w[0], ch);
    else
        tablePair(d, w[0], w[1], ch);
    return 1;
}

// The whole-run path: ASCII bytes, and pairs whose table entry lies in a
// block the pack cache holds.
uint32_t gbkFast(syCpCore *core, syCpRun *run)
{
    const syResItem *table = gbkOf(core)->twoByte;
    if (table == nullptr)
        return 0;
    return syCpCore_FastRun<2>(core, run, [table](const uint8_t *w, uint32_t left, uint32_t *cp) -> uint32_t {
        if (w[0] < 0x80) {
            *cp = w[0];
            return 1;
        }
        if (w[0] < SY_CP_LEAD_FIRST || w[0] > SY_CP_LEAD_LAST || left < 2 || w[1] < SY_CP_TRAIL_FIRST ||
            w[1] > SY_CP_TRAIL_LAST)
            return 0;
        const uint32_t index = (static_cast<uint32_t>(w[0]) - SY_CP_LEAD_FIRST) * SY_CP_ROW_ENTRIES +
                               (static_cast<uint32_t>(w[1]) - SY_CP_TRAIL_FIRST);
        // Inside the table by the byte ranges (checked when it was opened).
        const uint8_t *entry = syRes_Held(table->pack, table->start + index * 2u, 2u);
        if (entry == nullptr)
            return 0;
        *cp = static_cast<uint32_t>(entry[0]) | static_cast<uint32_t>(entry[1]) << 8;
        return 2;
    });
}

uint32_t gbkStep(syCpCore *core, syCpChar *ch)
{
    GbkDecoder *d = gbkOf(core);
    if (wholeCharacter(d, ch) != 0)
        return 1;
    for (;;) {
        uint8_t b = 0;
        if (syCpCore_NextByte(core, &b) == 0)
            return 0;
        if (d->hasLead == 0) {
            if (b >= SY_CP_LEAD_FIRST && b <= SY_CP_LEAD_LAST) {
                d->lead = b;
                d->hasLead = 1;
                ++core->held;
                continue;
            }
            dropHalf(d);
            syCpCore_MapCodePoint(core, b, ch);
            return 1;
        }
        const uint8_t lead = d->lead;
        d->hasLead = 0;
        --core->held;
        if (b < SY_CP_TRAIL_FIRST || b > SY_CP_TRAIL_LAST) {
            if (!isDigit(b)) {
                dropHalf(d);
                syCpCore_SetBytes(ch, SY_CP_CLASS_END, 0, 0, 0);
                return 1;
            }
            if (d->hasHalf == 0) {
                d->half[0] = lead;
                d->half[1] = b;
                d->hasHalf = 1;
                core->held += 2;
                continue;
            }
            const uint8_t seq[4] = {d->half[0], d->half[1], lead, b};
            dropHalf(d);
            fourByte(d, seq, ch);
            return 1;
        }
        dropHalf(d);
        if (d->twoByte == nullptr) {
            rawPair(lead, b, ch);
            return 1;
        }
        tablePair(d, lead, b, ch);
        return 1;
    }
}

void gbkClear(syCpCore *core)
{
    GbkDecoder *d = gbkOf(core);
    d->hasLead = 0;
    d->hasHalf = 0;
}

// Frees what creation allocated, in the reverse order.
void gbkFree(syEnv *env, GbkDecoder *d)
{
    syRes_FreeItem(env, d->ranges);
    syRes_FreeItem(env, d->twoByte);
    syCpCore_Delete(&d->core, sizeof(GbkDecoder));
}

void gbkRelease(syCpDecoder *dec)
{
    GbkDecoder *d = reinterpret_cast<GbkDecoder *>(dec);
    gbkFree(d->core.env, d);
}

// Opens the range table: 1 when it is absent or sound (count fits, starts
// strictly ascending), 0 when malformed (status kept) or a read failed.
uint32_t openRanges(syEnv *env, syResPackList *packs, GbkDecoder *d)
{
    d->ranges = syRes_Find(env, packs, &syId_Gb18030Ranges);
    if (!syEnv_Ok(env))
        return 0;
    if (d->ranges == nullptr)
        return 1;
    const uint32_t size = syRes_ItemSize(d->ranges);
    uint32_t n = 0;
    if (size < 4u)
        return 0;
    if (syRes_ReadU32At(env, d->ranges, 0, &n) == 0)
        return 0;
    if (4ull + 8ull * n > size)
        return 0;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t start = 0;
        if (syRes_ReadU32At(env, d->ranges, 4u + 4ull * i, &start) == 0)
            return 0;
        if (i > 0 && start <= previous)
            return 0;
        previous = start;
    }
    d->rangeCount = n;
    return 1;
}

}  // namespace

extern "C" {

const syCpDecoderOps syCp_GbkOps = {gbkRelease, syCpCore_Position, syCpCore_Seek, syCpCore_ReadRun};

syCpDecoder *syCp_CreateGbk(syEnv *env, syByteSource *src, syCharMap *map, syResPackList *packs)
{
    if (syCp_CreatorArgsOk(env, src, map) == 0)
        return nullptr;
    auto *d = reinterpret_cast<GbkDecoder *>(
        syCpCore_New(env, sizeof(GbkDecoder), &syCp_GbkOps, src, map, gbkStep, gbkClear));
    if (d == nullptr)
        return nullptr;
    d->core.fast = gbkFast;
    // The range table is read only with the two-byte table.
    if (syCp_OpenTwoByte(env, packs, &syId_GbkTwoByte, &d->twoByte) == 0 ||
        (d->twoByte != nullptr && openRanges(env, packs, d) == 0)) {
        gbkFree(env, d);
        return nullptr;
    }
    return reinterpret_cast<syCpDecoder *>(d);
}

}  // extern "C"
