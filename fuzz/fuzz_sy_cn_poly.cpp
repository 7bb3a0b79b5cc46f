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

#include "fuzz/cn_run_fuzz.h"
#include "speech/engine/chinese/sy_cn_poly.h"
#include "speech/engine/data/sy_cn_syllables.h"

namespace {

using namespace navi::cnfuzz;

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
    StepInput input;
    if (!input.read(data, size))
        return 0;
    const bool cantonese = (input.options & 4) != 0;
    const int32_t nameFlag = (input.options & 8) != 0 ? -1 : 0;
    static syCnPipe pipe;
    if (!input.open(cantonese ? syId_PolyphonesCantonese : syId_PolyphonesMandarin, nullptr, &pipe,
                    cantonese ? SY_CN_LANG_CANTONESE : SY_CN_LANG_MANDARIN))
        return 0;
    syEnv *env = input.env;
    syResPackList *list = input.list;
    const int32_t opened = syCnPoly_Open(env, &pipe.poly, list, pipe.kind);
    check(env->status != 0);
    check(opened == -1 || pipe.poly.item == nullptr);

    // The run.
    static syCnRun run, before;
    static uint8_t text[SY_CN_RUN_BYTES + 2];
    clearRun(&run, text);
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
            putChar(&s, text, slots + k, kChars[(which + k) % 7u]);
            s.syl.script = SY_CN_SCRIPT_CHINESE;
            const char *form = kForms[(which + k) % 7u];
            const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(std::strlen(form)));
            const uint16_t code = static_cast<uint16_t>((row + 1u) << 4 | kDigits[(which + k) % 7u]);
            if (cantonese)
                sySyl_DecodeCantonese(code, &s.initial, &s.final_, &s.syl.tone);
            else
                sySyl_DecodeMandarin(code, &s.initial, &s.final_, &s.syl.tone);
            s.wordLen = wordCode(k, len);
        }
        slots += len;
    }
    endRun(&run, slots);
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
    input.close();
    return 0;
}
