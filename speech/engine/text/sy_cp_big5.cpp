// The code-page 950 decoder: Big5 pairs through the packs' two-byte table
// (and its extension list for pairs the table leaves 0) to code points that
// the character mapper turns into the engine's GBK.
//
// A byte 0x81-0xFE is a lead byte; any other byte alone is a code point.
// After a lead, a byte below 0x40 or 0xFF drops both; a trail gives the
// table entry at (lead - 0x81) x 191 + (trail - 0x40). Without the two-byte
// table every pair is dropped and only single bytes come through.
//
// Run logic, position and seek are the decoders' shared ones
// (sy_cp_select.cpp).

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/text/sy_cp_private.h"

namespace {

// Extension keys read from the section at a time.
constexpr uint32_t kKeyBatch = 64;

struct Big5Decoder {
    syCpCore core;        // first
    syResItem *twoByte;   // null: no table
    syResItem *extension; // null: none
    uint32_t extensionCount;
    uint8_t lead;         // valid while hasLead
    uint8_t hasLead;
};

Big5Decoder *big5Of(syCpCore *core)
{
    return reinterpret_cast<Big5Decoder *>(core);
}

// The extension list's code point of the pair, searched from the first key
// (lead in the low byte, trail in the high byte); 0 when not listed.
uint32_t extensionCodePoint(Big5Decoder *d, uint8_t lead, uint8_t trail)
{
    if (d->extension == nullptr)
        return 0;
    syEnv *env = d->core.env;
    const uint32_t n = d->extensionCount;
    const uint32_t key = static_cast<uint32_t>(lead) | static_cast<uint32_t>(trail) << 8;
    const uint64_t keys = 4ull + 4ull * n;
    uint16_t batch[kKeyBatch];
    for (uint32_t first = 0; first < n; first += kKeyBatch) {
        const uint32_t count = n - first < kKeyBatch ? n - first : kKeyBatch;
        if (syRes_SeekFor(env, d->extension, keys + 2ull * first, 2u * count) == 0 ||
            syRes_ReadU16s(env, d->extension, batch, count) == 0)
            return 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (batch[i] != key)
                continue;
            uint32_t cp = 0;
            if (syRes_ReadU32At(env, d->extension, 4ull + 4ull * (first + i), &cp) == 0)
                return 0;
            return cp;
        }
    }
    return 0;
}

uint32_t big5Step(syCpCore *core, syCpChar *ch)
{
    Big5Decoder *d = big5Of(core);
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
            syCpCore_MapCodePoint(core, b, ch);
            return 1;
        }
        const uint8_t lead = d->lead;
        d->hasLead = 0;
        --core->held;
        syCpCore_SetBytes(ch, SY_CP_CLASS_END, 0, 0, 0);
        if (b < SY_CP_TRAIL_FIRST || b > SY_CP_TRAIL_LAST || d->twoByte == nullptr)
            return 1;
        uint32_t cp = syCp_TwoByteEntry(core->env, d->twoByte, lead, b);
        if (cp == 0 && syEnv_Ok(core->env))
            cp = extensionCodePoint(d, lead, b);
        if (cp != 0)
            syCpCore_MapCodePoint(core, cp, ch);
        return 1;
    }
}

void big5Clear(syCpCore *core)
{
    big5Of(core)->hasLead = 0;
}

// Frees what creation allocated, in the reverse order.
void big5Free(syEnv *env, Big5Decoder *d)
{
    syRes_FreeItem(env, d->extension);
    syRes_FreeItem(env, d->twoByte);
    syCpCore_Delete(&d->core, sizeof(Big5Decoder));
}

void big5Release(syCpDecoder *dec)
{
    Big5Decoder *d = reinterpret_cast<Big5Decoder *>(dec);
    big5Free(d->core.env, d);
}

// Opens the extension list: 1 when it is absent or its count fits the
// section, 0 when malformed (status kept) or a read failed.
uint32_t openExtension(syEnv *env, syResPackList *packs, Big5Decoder *d)
{
    d->extension = syRes_Find(env, packs, &syId_Big5Extension);
    if (!syEnv_Ok(env))
        return 0;
    if (d->extension == nullptr)
        return 1;
    const uint32_t size = syRes_ItemSize(d->extension);
    uint32_t n = 0;
    if (size < 4u || syRes_ReadU32At(env, d->extension, 0, &n) == 0)
        return 0;
    if (4ull + 6ull * n > size)
        return 0;
    d->extensionCount = n;
    return 1;
}

}  // namespace

extern "C" {

const syCpDecoderOps syCp_Big5Ops = {big5Release, syCpCore_Position, syCpCore_Seek, syCpCore_ReadRun};

syCpDecoder *syCp_CreateBig5(syEnv *env, syByteSource *src, syCharMap *map, syResPackList *packs)
{
    if (syCp_CreatorArgsOk(env, src, map) == 0)
        return nullptr;
    auto *d = reinterpret_cast<Big5Decoder *>(
        syCpCore_New(env, sizeof(Big5Decoder), &syCp_Big5Ops, src, map, big5Step, big5Clear));
    if (d == nullptr)
        return nullptr;
    // The extension is read only with the two-byte table.
    if (syCp_OpenTwoByte(env, packs, &syId_Big5TwoByte, &d->twoByte) == 0 ||
        (d->twoByte != nullptr && openExtension(env, packs, d) == 0)) {
        big5Free(env, d);
        return nullptr;
    }
    return reinterpret_cast<syCpDecoder *>(d);
}

}  // extern "C"
