// The input decoders' common ground and the code-page selector.
//
// Every decoder (sy_cp_gbk.cpp, sy_cp_big5.cpp, sy_cp_byte.cpp,
// sy_cp_utf8.cpp, sy_cp_utf16.cpp) is a step function that turns input bytes
// into one character at a time; the run logic here cuts those characters
// into runs of one class for the text preprocessor: a run ends when fewer
// than 2 bytes of capacity remain, when a character of another class comes
// (it stays pending for the next call), after a character that stands alone
// (a symbol, a class-4 sequence, a code point), or at the end of the input.
// Dropped characters are skipped. A decoder may also have a whole-run path
// (UTF-8, GBK) that takes whole characters straight from the source's
// window while nothing is pending or held, by the same rules, and hands
// over to the step function at anything else. position is the source's position less the
// pending character and the bytes a decoder holds of an unfinished one, so a
// decoder chosen in the middle of a text goes on at the byte the last one
// had not delivered.
//
// The selector holds the instance's (code page, decoder) pairs and forwards
// to the current one; syCp_CreateDecoder dispatches to the per-code-page
// creators; syCp_SetCodePointMode reaches the shared mapper through the
// decoders.
#include <cassert>
#include <cstring>

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_cp_private.h"

namespace {

constexpr uint32_t kMinCapacity = SY_CP_MIN_CAPACITY;

syCpCore *coreOf(syCpDecoder *dec)
{
    // Only the decoders' own ops tables point here, so dec is a record that
    // starts with syCpCore.
    return reinterpret_cast<syCpCore *>(dec);
}

// Hands the bytes taken from the window to the source.
void flushTaken(syCpCore *core)
{
    if (core->taken != 0) {
        core->src->ops->consume(core->src, core->taken);
        core->taken = 0;
    }
}

// The capacity a character needs: its bytes, and never less than the run's
// minimum (a class-4 sequence counts 2 and writes none).
uint32_t needed(const syCpChar &ch)
{
    return ch.len > kMinCapacity ? ch.len : kMinCapacity;
}

struct Selector {
    syCpSelector base;  // ops first
    syEnv *env;
    uint32_t count;
    uint32_t current;   // index of the current pair; count when there is none
    syCpDecoder *decoders[SY_CP_COUNT];
    uint32_t codePages[SY_CP_COUNT];
};

Selector *selectorOf(syCpSelector *sel)
{
    return reinterpret_cast<Selector *>(sel);
}

syCpDecoder *currentDecoder(Selector *s)
{
    return s->current < s->count ? s->decoders[s->current] : nullptr;
}

void selectorRelease(syCpSelector *sel)
{
    Selector *s = selectorOf(sel);
    syHeap_Free(s->env->arena, s, sizeof(Selector));
}

uint32_t selectorCurrentCodePage(syCpSelector *sel)
{
    Selector *s = selectorOf(sel);
    return s->current < s->count ? s->codePages[s->current] : 0;
}

int selectorSelect(syCpSelector *sel, uint32_t codePage)
{
    Selector *s = selectorOf(sel);
    if (s->current < s->count && s->codePages[s->current] == codePage)
        return 1;
    for (uint32_t i = 0; i < s->count; ++i) {
        if (s->codePages[i] != codePage)
            continue;
        syCpDecoder *old = currentDecoder(s);
        const uint32_t pos = old != nullptr ? old->ops->position(old) : 0;
        s->current = i;
        s->decoders[i]->ops->seek(s->decoders[i], pos);
        return 1;
    }
    return 0;
}

void selectorSeek(syCpSelector *sel, uint32_t pos)
{
    syCpDecoder *dec = currentDecoder(selectorOf(sel));
    if (dec != nullptr)
        dec->ops->seek(dec, pos);
}

void selectorRewind(syCpSelector *sel)
{
    selectorSeek(sel, 0);
}

uint32_t selectorPosition(syCpSelector *sel)
{
    syCpDecoder *dec = currentDecoder(selectorOf(sel));
    return dec != nullptr ? dec->ops->position(dec) : 0;
}

uint32_t selectorReadRun(syCpSelector *sel, uint8_t *out, uint32_t *len)
{
    syCpDecoder *dec = currentDecoder(selectorOf(sel));
    if (dec == nullptr) {
        *len = 0;
        return SY_CP_CLASS_END;
    }
    // Every decoder of this module runs the shared run logic: called
    // directly, the call per run costs no indirect jump.
    if (dec->ops->readRun == syCpCore_ReadRun)
        return syCpCore_ReadRun(dec, out, len);
    return dec->ops->readRun(dec, out, len);
}

const syCpSelectorOps kSelectorOps = {selectorRelease, selectorCurrentCodePage, selectorSelect, selectorRewind,
                                      selectorPosition, selectorSeek,           selectorReadRun};

}  // namespace

extern "C" {

// ---- The shared run logic ----

uint32_t syCp_CreatorArgsOk(syEnv *env, const syByteSource *src, const syCharMap *map)
{
    if (!syEnv_Ok(env))
        return 0;
    if (src == nullptr || map == nullptr) {
        syEnv_Fail(env);
        return 0;
    }
    return 1;
}

void *syCp_AllocZeroed(syEnv *env, uint32_t size)
{
    void *block = syHeap_Alloc(env->arena, size);
    if (block == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    std::memset(block, 0, size);
    return block;
}

syCpCore *syCpCore_New(syEnv *env, uint32_t size, const syCpDecoderOps *ops, syByteSource *src, syCharMap *map,
                       syCpStepFn step, syCpClearFn clear)
{
    auto *core = static_cast<syCpCore *>(syCp_AllocZeroed(env, size));
    if (core == nullptr)
        return nullptr;
    core->base.ops = ops;
    core->base.map = map;
    core->env = env;
    core->src = src;
    core->step = step;
    core->clear = clear;
    core->memo = syCharMap_Memo(map);
    return core;
}

void syCpCore_Delete(syCpCore *core, uint32_t size)
{
    syHeap_Free(core->env->arena, core, size);
}

uint32_t syCpCore_Refill(syCpCore *core)
{
    flushTaken(core);
    const uint8_t *bytes = nullptr;
    const uint32_t n = core->src->ops->map(core->src, &bytes);
    if (n == 0 || bytes == nullptr) {
        core->window = nullptr;
        core->left = 0;
        return 0;
    }
    core->window = bytes;
    core->left = n;
    return 1;
}

uint32_t syCpCore_Position(syCpDecoder *dec)
{
    syCpCore *core = coreOf(dec);
    const uint32_t pos = core->src->ops->position(core->src);
    const uint32_t back = core->held + (core->hasPending != 0 ? core->pending.in : 0u);
    return back < pos ? pos - back : 0;
}

void syCpCore_Seek(syCpDecoder *dec, uint32_t pos)
{
    syCpCore *core = coreOf(dec);
    core->window = nullptr;
    core->left = 0;
    core->taken = 0;
    core->held = 0;
    core->hasPending = 0;
    if (core->clear != nullptr)
        core->clear(core);
    core->src->ops->seek(core->src, pos);
}

uint32_t syCpCore_ReadRun(syCpDecoder *dec, uint8_t *out, uint32_t *len)
{
    syCpCore *core = coreOf(dec);
    const uint32_t capacity = *len;
    *len = 0;
    if (!syEnv_Ok(core->env))
        return SY_CP_CLASS_END;
    syCpRun run = {out, capacity, 0, SY_CP_CLASS_END};
    for (;;) {
        if (core->hasPending == 0) {
            // Whole characters straight from the window while they come
            // without partial state or pack reads; the step takes the rest.
            if (core->fast != nullptr && core->held == 0 && core->left != 0 && core->fast(core, &run) != 0) {
                if (!syEnv_Ok(core->env)) {
                    flushTaken(core);
                    return SY_CP_CLASS_END;
                }
                break;
            }
            const uint32_t before = core->fetched - core->held;
            if (core->step(core, &core->pending) == 0)
                break;
            if (!syEnv_Ok(core->env)) {
                flushTaken(core);
                return SY_CP_CLASS_END;
            }
            core->pending.in = core->fetched - core->held - before;
            if (core->pending.cls == SY_CP_CLASS_END) {
                if ((core->pending.flags & SY_CP_CHAR_BREAK) != 0 && run.written != 0)
                    break;
                continue;
            }
            core->hasPending = 1;
        }
        const syCpChar &ch = core->pending;
        if (capacity - run.written < needed(ch))
            break;
        if (run.cls != SY_CP_CLASS_END && (ch.cls != run.cls || (ch.flags & SY_CP_CHAR_ALONE) != 0))
            break;
        std::memcpy(out + run.written, ch.out, ch.len);
        run.written += ch.len;
        run.cls = ch.cls;
        core->hasPending = 0;
        if ((ch.flags & SY_CP_CHAR_ALONE) != 0)
            break;
    }
    flushTaken(core);
    *len = run.written;
    return run.cls;
}

// ---- Two-byte tables (GBK and Big5) ----

uint32_t syCp_OpenTwoByte(syEnv *env, syResPackList *packs, const syResId *id, syResItem **item)
{
    *item = nullptr;
    syResItem *found = syRes_Find(env, packs, id);
    if (!syEnv_Ok(env))
        return 0;
    if (found == nullptr)
        return 1;
    if (syRes_ItemSize(found) < SY_CP_TWO_BYTE_ENTRIES * 2u) {
        syRes_FreeItem(env, found);
        return 0;
    }
    *item = found;
    return 1;
}

uint32_t syCp_TwoByteEntry(syEnv *env, syResItem *table, uint8_t lead, uint8_t trail)
{
    const uint32_t index = (static_cast<uint32_t>(lead) - SY_CP_LEAD_FIRST) * SY_CP_ROW_ENTRIES +
                           (static_cast<uint32_t>(trail) - SY_CP_TRAIL_FIRST);
    // The index is below SY_CP_TWO_BYTE_ENTRIES by the byte ranges, and the
    // section was checked to hold them all when it was opened: a plain read
    // at the pack level.
    assert(index < SY_CP_TWO_BYTE_ENTRIES && syRes_ItemSize(table) >= SY_CP_TWO_BYTE_ENTRIES * 2u);
    uint8_t entry[2];
    if (syRes_Read(env, table->pack, entry, table->start + index * 2u, 2u) == 0)
        return 0;
    return static_cast<uint32_t>(entry[0]) | static_cast<uint32_t>(entry[1]) << 8;
}

// ---- Decoders and selector ----

syCpDecoderBase *syCp_OwnDecoder(syCpDecoder *dec)
{
    if (dec == nullptr)
        return nullptr;
    const syCpDecoderOps *ops = dec->ops;
    if (ops == &syCp_GbkOps || ops == &syCp_Big5Ops || ops == &syCp_UsOps || ops == &syCp_PhoneticOps ||
        ops == &syCp_Utf8Ops || ops == &syCp_Utf16Ops)
        return reinterpret_cast<syCpDecoderBase *>(dec);
    return nullptr;
}

syCpDecoder *syCp_CreateDecoder(syEnv *env, uint32_t codePage, syByteSource *src, syCharMap *map,
                                syResPackList *packs)
{
    if (!syEnv_Ok(env))
        return nullptr;
    switch (codePage) {
    case SYTTS_CP_GBK:
        return syCp_CreateGbk(env, src, map, packs);
    case SYTTS_CP_BIG5:
        return syCp_CreateBig5(env, src, map, packs);
    case SYTTS_CP_US:
    case SYTTS_CP_PHONETIC:
        return syCp_CreateByte(env, codePage, src, map);
    case SYTTS_CP_UTF8:
        return syCp_CreateUtf8(env, src, map);
    case SYTTS_CP_UTF16LE:
        return syCp_CreateUtf16(env, 0, src, map);
    case SYTTS_CP_UTF16BE:
        return syCp_CreateUtf16(env, 1, src, map);
    default:
        syEnv_Fail(env);
        return nullptr;
    }
}

syCpSelector *syCp_CreateSelector(syEnv *env, syCpDecoder *const *decoders, const uint32_t *codePages,
                                  uint32_t count)
{
    if (!syEnv_Ok(env))
        return nullptr;
    if (count > SY_CP_COUNT || (count != 0 && (decoders == nullptr || codePages == nullptr))) {
        syEnv_Fail(env);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (decoders[i] == nullptr) {
            syEnv_Fail(env);
            return nullptr;
        }
    }
    auto *s = static_cast<Selector *>(syCp_AllocZeroed(env, sizeof(Selector)));
    if (s == nullptr)
        return nullptr;
    s->base.ops = &kSelectorOps;
    s->env = env;
    s->count = count;
    s->current = count != 0 ? 0 : count;
    for (uint32_t i = 0; i < count; ++i) {
        s->decoders[i] = decoders[i];
        s->codePages[i] = codePages[i];
    }
    // The text starts in code page 936 (or the first pair without one).
    for (uint32_t i = 0; i < count; ++i) {
        if (codePages[i] == SYTTS_CP_GBK) {
            s->current = i;
            break;
        }
    }
    return &s->base;
}

void syCp_SetCodePointMode(syCpSelector *sel, uint32_t on)
{
    if (sel == nullptr || sel->ops != &kSelectorOps)
        return;
    Selector *s = selectorOf(sel);
    syCpDecoder *dec = currentDecoder(s);
    syCpDecoderBase *current = syCp_OwnDecoder(dec);
    const uint32_t was = current != nullptr ? syCharMap_CodePointMode(current->map) : 0u;
    for (uint32_t i = 0; i < s->count; ++i) {
        syCpDecoderBase *base = syCp_OwnDecoder(s->decoders[i]);
        if (base != nullptr && base->map != nullptr)
            syCharMap_SetCodePointMode(base->map, on);
    }
    // A pending character decoded under the old mode is decoded again (the
    // source goes back only over that character's bytes).
    if (current != nullptr && (was != 0) != (on != 0) && coreOf(dec)->hasPending != 0)
        dec->ops->seek(dec, dec->ops->position(dec));
}

}  // extern "C"
