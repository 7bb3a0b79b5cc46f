// Polyphone sections: the check at open and the rules over a run (with the
// surname reading under the name flag).
//
// Input: [options][u16 section length][section bytes][run description]
//   options: bits 0..1 the pack's cache (% 3: none, 64 x 16, 512 x 1 + 8),
//   bit 2 a Cantonese pipeline (the section is then the Cantonese one),
//   bit 3 the name flag.
//   Run description: two bytes per word until the run's text is full:
//   byte 0: length (bits 0..1, % 3) + 1, character (bits 2..4) from 为 得 了
//   地 行 单 成 or a Latin letter (a word of one slot), flags (bits 5..6: 0,
//   a fixed reading, a tone-only reading, 0); byte 1: the part-of-speech
//   code of every slot of the word.
//
// Oracle: the pack is well formed, so the status word stays set whatever
// the section holds (a malformed section is refused at open, never read out
// of bounds); the step ends; the word layout is unchanged; Latin slots, the
// slots of words of three characters or more and fixed readings keep every
// byte of their reading; a reading that changed is a syllable of the
// language's table; a part-of-speech code that changed is 1..20.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/chinese/sy_cn_poly.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_res.h"
#include "tools/irf/container.h"

namespace {

using navi::packfuzz::check;

constexpr navi::packfuzz::CacheShape kCacheSmall = {64, 16, 0};
constexpr navi::packfuzz::CacheShape kCacheLarge = {512, 1, 8};

constexpr uint32_t kLatin = 7;

// GBK codes of the run's characters, and the Mandarin reading each starts
// with (form, tone digit).
const uint16_t kChars[7] = {
    0xCEAA,  // 为
    0xB5C3,  // 得
    0xC1CB,  // 了
    0xB5D8,  // 地
    0xD0D0,  // 行
    0xB5A5,  // 单
    0xB3C9,  // 成
};
const char *const kForms[7] = {"wei", "de", "le", "di", "xing", "dan", "cheng"};
const uint32_t kDigits[7] = {4, 2, 5, 4, 2, 1, 2};

const uint16_t kFlags[4] = {0, SY_CN_FLAG_FIXED, SY_CN_FLAG_TAG_PLUS, 0};

bool isSyllable(uint8_t kind, uint8_t initial, uint8_t final_)
{
    if (initial == 0 && final_ == 34)  // the final io without an initial
        return true;
    const uint32_t row = kind == SY_CN_LANG_CANTONESE ? sySyl_ByPhonesCantonese(initial, final_)
                                                      : sySyl_ByPhonesMandarin(initial, final_);
    return row != SY_CN_NONE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t options = data[0];
    size_t length = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    data += 3;
    size -= 3;
    if (length > size)
        length = size;

    const bool cantonese = (options & 4) != 0;
    const int32_t nameFlag = (options & 8) != 0 ? -1 : 0;
    navi::irf::PackWriter writer;
    writer.add(cantonese ? syId_PolyphonesCantonese : syId_PolyphonesMandarin,
               std::vector<uint8_t>(data, data + length));
    const std::vector<uint8_t> bytes = writer.bytes();
    navi::packfuzz::File file{bytes.data(), bytes.size()};
    data += length;
    size -= length;

    static navi::packfuzz::PackRig rig(32 * 1024, {kCacheSmall, kCacheLarge});
    if (!rig.open(file, options % 3))
        return 0;
    syEnv *env = rig.env();
    syResPackList *list = rig.packs();

    static syCnPipe pipe;
    std::memset(&pipe, 0, sizeof pipe);
    pipe.kind = cantonese ? SY_CN_LANG_CANTONESE : SY_CN_LANG_MANDARIN;
    const int32_t opened = syCnPoly_Open(env, &pipe.poly, list, pipe.kind);
    check(env->status != 0);
    check(opened == -1 || pipe.poly.item == nullptr);

    // The run.
    static syCnRun run, before;
    static uint8_t text[SY_CN_RUN_BYTES + 2];
    std::memset(&run, 0, sizeof run);
    std::memset(text, 0, sizeof text);
    run.kind = 1;
    run.text = text;
    const uint32_t most = SY_CN_RUN_BYTES / 2;
    uint32_t slots = 0;
    for (size_t b = 0; b + 1 < size && slots < most; b += 2) {
        const uint8_t d = data[b];
        const uint32_t which = (d >> 2) & 7u;
        uint32_t len = which == kLatin ? 1u : (d & 3u) % 3u + 1u;
        if (len > most - slots)
            len = most - slots;
        for (uint32_t k = 0; k < len; ++k) {
            syCnSlot &s = run.slots[slots + k];
            s.syl.textOffset = static_cast<uint8_t>(2 * (slots + k));
            s.syl.pos = data[b + 1];
            s.stage = SY_CN_STAGE_SEGMENTED;
            s.flags = kFlags[(d >> 5) & 3u];
            if (which == kLatin) {
                text[2 * (slots + k)] = 'a';
                text[2 * (slots + k) + 1] = 'b';
                s.syl.script = SY_CN_SCRIPT_LATIN;
                s.syl.tone = 2;
                s.wordLen = 0;
                continue;
            }
            const uint16_t c = kChars[(which + k) % 7u];
            text[2 * (slots + k)] = static_cast<uint8_t>(c >> 8);
            text[2 * (slots + k) + 1] = static_cast<uint8_t>(c);
            s.syl.script = SY_CN_SCRIPT_CHINESE;
            const char *form = kForms[(which + k) % 7u];
            const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
            const uint16_t code = static_cast<uint16_t>((row + 1u) << 4 | kDigits[(which + k) % 7u]);
            if (cantonese)
                sySyl_DecodeCantonese(code, &s.initial, &s.final_, &s.syl.tone);
            else
                sySyl_DecodeMandarin(code, &s.initial, &s.final_, &s.syl.tone);
            s.wordLen = static_cast<int8_t>(k == 0 ? static_cast<int32_t>(len) : -static_cast<int32_t>(k));
        }
        slots += len;
    }
    run.slotCount = static_cast<uint8_t>(slots);
    run.pending = static_cast<uint8_t>(2 * slots);
    std::memcpy(&before, &run, sizeof run);

    check(syCnPoly_Run(env, &pipe, &run, nameFlag) == -1);
    check(env->status != 0);
    check(run.slotCount == before.slotCount && run.text == before.text);
    for (uint32_t i = 0; i < slots;) {
        const syCnSlot &w = before.slots[i];
        const uint32_t len = w.wordLen > 0 ? static_cast<uint32_t>(w.wordLen) : 1u;
        for (uint32_t k = 0; k < len && i + k < slots; ++k) {
            const syCnSlot &s0 = before.slots[i + k];
            const syCnSlot &s1 = run.slots[i + k];
            check(s1.wordLen == s0.wordLen && s1.flags == s0.flags && s1.syl.script == s0.syl.script);
            check(s1.syl.pos == s0.syl.pos || (s1.syl.pos >= 1 && s1.syl.pos <= 20));
            const bool same = s1.initial == s0.initial && s1.final_ == s0.final_ && s1.syl.tone == s0.syl.tone;
            // The surname reading takes the run's first slot whatever its word.
            const bool surname = nameFlag != 0 && !cantonese && i + k == 0;
            if (s0.syl.script != SY_CN_SCRIPT_CHINESE || (len > 2 && !surname) || SY_CN_READING_FIXED(s0.flags))
                check(same);
            if (s0.syl.script != SY_CN_SCRIPT_CHINESE || len > 2)
                check(s1.syl.pos == s0.syl.pos);
            if (!same && (s0.flags & SY_CN_FLAG_TAG_PLUS) == SY_CN_FLAG_TAG_PLUS)
                check(s1.initial == s0.initial && s1.final_ == s0.final_);
            if (!same)
                check(isSyllable(pipe.kind, s1.initial, s1.final_));
            // Under the name flag (Mandarin) only the first slot may change.
            if (nameFlag != 0 && !cantonese && i + k > 0)
                check(same && s1.syl.pos == s0.syl.pos);
        }
        i += len;
    }

    syCnPoly_Close(env, &pipe.poly);
    rig.close();
    return 0;
}
