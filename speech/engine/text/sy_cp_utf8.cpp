// The code-page 65001 decoder: UTF-8 to code points that the character
// mapper turns into the engine's GBK.
//
// Only well-formed sequences make characters: C2-DF take one continuation
// byte, E0-EF two, F0-F4 three, and the first continuation byte's range
// rules out overlong forms (E0 A0-BF, F0 90-BF), surrogates (ED 80-9F) and
// code points above U+10FFFF (F4 80-8F). C0, C1 and F5-FF never start a
// sequence and a continuation byte with no sequence open is dropped. A byte
// that breaks a sequence drops the sequence and is decoded itself; a
// sequence cut short by the end of the input is dropped.
//
// Run logic, position and seek are the decoders' shared ones
// (sy_cp_select.cpp).

#include "speech/engine/text/sy_cp_private.h"

namespace {

constexpr uint8_t kContinuationFirst = 0x80;
constexpr uint8_t kContinuationLast = 0xBF;

struct Utf8Decoder {
    syCpCore core;    // first
    uint8_t count;    // bytes of the open sequence collected
    uint8_t need;     // continuation bytes still expected
    uint8_t low;      // range of the next continuation byte
    uint8_t high;
    uint32_t cp;      // code point so far
};

Utf8Decoder *utf8Of(syCpCore *core)
{
    return reinterpret_cast<Utf8Decoder *>(core);
}

// Opens a sequence on lead byte b: 1, or 0 when b starts none.
uint32_t openSequence(Utf8Decoder *d, uint8_t b)
{
    d->low = kContinuationFirst;
    d->high = kContinuationLast;
    if (b >= 0xC2 && b <= 0xDF) {
        d->need = 1;
        d->cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d->need = 2;
        d->cp = b & 0x0Fu;
        if (b == 0xE0)
            d->low = 0xA0;  // below: overlong
        else if (b == 0xED)
            d->high = 0x9F;  // above: surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        d->need = 3;
        d->cp = b & 0x07u;
        if (b == 0xF0)
            d->low = 0x90;  // below: overlong
        else if (b == 0xF4)
            d->high = 0x8F;  // above: past U+10FFFF
    } else {
        return 0;
    }
    d->count = 1;
    return 1;
}

void closeSequence(Utf8Decoder *d)
{
    d->core.held -= d->count;
    d->count = 0;
    d->need = 0;
}

// A whole one-, two- or three-byte sequence at w (left bytes there): its
// length with its code point in *cp, or 0 for anything else (a four-byte
// sequence, a sequence cut short or broken, a byte that starts none), which
// the byte-at-a-time path takes.
inline uint32_t wholeAt(const uint8_t *w, uint32_t left, uint32_t *cp)
{
    const uint8_t b0 = w[0];
    // Three-byte sequences first: they carry Chinese text.
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const uint8_t low = b0 == 0xE0 ? 0xA0 : kContinuationFirst;
        const uint8_t high = b0 == 0xED ? 0x9F : kContinuationLast;
        if (left < 3 || w[1] < low || w[1] > high || w[2] < kContinuationFirst || w[2] > kContinuationLast)
            return 0;
        *cp = (b0 & 0x0Fu) << 12 | (w[1] & 0x3Fu) << 6 | (w[2] & 0x3Fu);
        return 3;
    }
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || w[1] < kContinuationFirst || w[1] > kContinuationLast)
            return 0;
        *cp = (b0 & 0x1Fu) << 6 | (w[1] & 0x3Fu);
        return 2;
    }
    return 0;
}

// The whole-run path: whole one- to three-byte sequences.
uint32_t utf8Fast(syCpCore *core, syCpRun *run)
{
    // Through a lambda, not the function's address: the decoding is then
    // inlined into the run loop instead of called per character.
    return syCpCore_FastRun<3>(core, run,
                               [](const uint8_t *w, uint32_t left, uint32_t *cp) { return wholeAt(w, left, cp); });
}

uint32_t utf8Step(syCpCore *core, syCpChar *ch)
{
    Utf8Decoder *d = utf8Of(core);
    uint32_t whole = 0;
    const uint32_t wholeLen = d->need == 0 && core->left != 0 ? wholeAt(core->window, core->left, &whole) : 0u;
    if (wholeLen != 0) {
        syCpCore_Took(core, wholeLen);
        syCpCore_MapCodePoint(core, whole, ch);
        return 1;
    }
    uint8_t b = 0;
    if (syCpCore_NextByte(core, &b) == 0)
        return 0;
    for (;;) {
        if (d->need == 0) {
            if (b < 0x80) {
                syCpCore_MapCodePoint(core, b, ch);
                return 1;
            }
            if (openSequence(d, b) == 0) {
                syCpCore_SetBytes(ch, SY_CP_CLASS_END, 0, 0, 0);
                return 1;
            }
            ++core->held;
        } else if (b >= d->low && b <= d->high) {
            d->cp = d->cp << 6 | (b & 0x3Fu);
            ++d->count;
            ++core->held;
            --d->need;
            d->low = kContinuationFirst;
            d->high = kContinuationLast;
            if (d->need == 0) {
                const uint32_t cp = d->cp;
                closeSequence(d);
                syCpCore_MapCodePoint(core, cp, ch);
                return 1;
            }
        } else {
            // The sequence is broken: dropped; b starts afresh.
            closeSequence(d);
            continue;
        }
        if (syCpCore_NextByte(core, &b) == 0)
            return 0;
    }
}

void utf8Clear(syCpCore *core)
{
    Utf8Decoder *d = utf8Of(core);
    d->count = 0;
    d->need = 0;
}

void utf8Release(syCpDecoder *dec)
{
    syCpCore_Delete(reinterpret_cast<syCpCore *>(dec), sizeof(Utf8Decoder));
}

}  // namespace

extern "C" {

const syCpDecoderOps syCp_Utf8Ops = {utf8Release, syCpCore_Position, syCpCore_Seek, syCpCore_ReadRun};

syCpDecoder *syCp_CreateUtf8(syEnv *env, syByteSource *src, syCharMap *map)
{
    if (syCp_CreatorArgsOk(env, src, map) == 0)
        return nullptr;
    syCpCore *core = syCpCore_New(env, sizeof(Utf8Decoder), &syCp_Utf8Ops, src, map, utf8Step, utf8Clear);
    if (core != nullptr)
        core->fast = utf8Fast;
    return reinterpret_cast<syCpDecoder *>(core);
}

}  // extern "C"
