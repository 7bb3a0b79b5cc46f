// The code-page 1200 and 1201 decoders: UTF-16, little-endian or
// big-endian units, to code points that the character mapper turns into the
// engine's GBK.
//
// A high surrogate is held; a low surrogate after it makes the
// supplementary code point. A held high surrogate not followed by a low one
// is dropped and the unit is decoded itself; a lone low surrogate goes to
// the mapper as it is (which has no GBK for it). No byte-order mark is
// interpreted; an odd byte at the end of the input is dropped.
//
// Run logic, position and seek are the decoders' shared ones
// (sy_cp_select.cpp).

#include "speech/engine/text/sy_cp_private.h"

namespace {

constexpr uint32_t kHighFirst = 0xD800;
constexpr uint32_t kHighLast = 0xDBFF;
constexpr uint32_t kLowFirst = 0xDC00;
constexpr uint32_t kLowLast = 0xDFFF;
constexpr uint32_t kSupplementaryFirst = 0x10000;

struct Utf16Decoder {
    syCpCore core;       // first
    uint32_t bigEndian;
    uint16_t high;       // held high surrogate, valid while hasHigh
    uint8_t hasHigh;
    uint8_t hasByte;     // first byte of a unit read
    uint8_t byte;
};

Utf16Decoder *utf16Of(syCpCore *core)
{
    return reinterpret_cast<Utf16Decoder *>(core);
}

// The next 16-bit unit: 1, or 0 at the end of the input (a first byte kept).
uint32_t nextUnit(Utf16Decoder *d, uint32_t *unit)
{
    syCpCore *core = &d->core;
    if (d->hasByte == 0) {
        if (syCpCore_NextByte(core, &d->byte) == 0)
            return 0;
        d->hasByte = 1;
        ++core->held;
    }
    uint8_t second = 0;
    if (syCpCore_NextByte(core, &second) == 0)
        return 0;
    d->hasByte = 0;
    --core->held;
    *unit = d->bigEndian != 0 ? static_cast<uint32_t>(d->byte) << 8 | second
                              : static_cast<uint32_t>(second) << 8 | d->byte;
    return 1;
}

void dropHigh(Utf16Decoder *d)
{
    if (d->hasHigh != 0) {
        d->hasHigh = 0;
        d->core.held -= 2;
    }
}

uint32_t utf16Step(syCpCore *core, syCpChar *ch)
{
    Utf16Decoder *d = utf16Of(core);
    for (;;) {
        uint32_t unit = 0;
        if (nextUnit(d, &unit) == 0)
            return 0;
        if (d->hasHigh != 0 && unit >= kLowFirst && unit <= kLowLast) {
            const uint32_t cp = (d->high - kHighFirst) * 1024u + (unit - kLowFirst) + kSupplementaryFirst;
            dropHigh(d);
            syCpCore_MapCodePoint(core, cp, ch);
            return 1;
        }
        dropHigh(d);
        if (unit >= kHighFirst && unit <= kHighLast) {
            d->high = static_cast<uint16_t>(unit);
            d->hasHigh = 1;
            core->held += 2;
            continue;
        }
        syCpCore_MapCodePoint(core, unit, ch);
        return 1;
    }
}

void utf16Clear(syCpCore *core)
{
    Utf16Decoder *d = utf16Of(core);
    d->hasHigh = 0;
    d->hasByte = 0;
}

void utf16Release(syCpDecoder *dec)
{
    syCpCore_Delete(reinterpret_cast<syCpCore *>(dec), sizeof(Utf16Decoder));
}

}  // namespace

extern "C" {

const syCpDecoderOps syCp_Utf16Ops = {utf16Release, syCpCore_Position, syCpCore_Seek, syCpCore_ReadRun};

syCpDecoder *syCp_CreateUtf16(syEnv *env, uint32_t bigEndian, syByteSource *src, syCharMap *map)
{
    if (syCp_CreatorArgsOk(env, src, map) == 0)
        return nullptr;
    auto *d = reinterpret_cast<Utf16Decoder *>(
        syCpCore_New(env, sizeof(Utf16Decoder), &syCp_Utf16Ops, src, map, utf16Step, utf16Clear));
    if (d == nullptr)
        return nullptr;
    d->bigEndian = bigEndian != 0 ? 1u : 0u;
    return reinterpret_cast<syCpDecoder *>(d);
}

}  // extern "C"
