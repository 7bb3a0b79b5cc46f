// Phrase-break sections: the checks at open (scoring tree, length costs) and
// the scoring and cutting over a run.
//
// Input: [options][u16 tree length][tree][u16 cost length][costs][run]
//   options: bits 0..1 the pack's cache (% 3: none, 64 x 16, 512 x 1 + 8).
//   Run description: two bytes per word until the run holds 120 slots:
//     a: length (bits 0..2) + 1, character (bits 3..5) from 五 十 百 千 万
//        点 两 路, break level before (bits 6..7) from 0, 2, 3, 4;
//     b: tag (bits 0..4, above 20 included), bit 5 a user word, bit 6 break
//        fixed, bit 7 a Latin word (no word length, labels 2, 0, 0 ...).
//   The byte b is also the first slot's label; tones cycle through 5..14.
//
// Oracle: the pack is well formed, so the status word stays set whatever
// the sections hold (a malformed section is refused at open, never read out
// of bounds); scores and bonuses are 0/0 off word starts, bonus -1 at the
// run's end; the run's breaks only change to 4, only at word starts, never
// on a slot whose break is fixed; the cutting ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/cn_run_fuzz.h"
#include "speech/engine/chinese/sy_cn_break.h"

namespace {

using namespace navi::cnfuzz;

// GBK codes of the run's characters.
const uint16_t kChars[8] = {
    0xCEE5,  // 五
    0xCAAE,  // 十
    0xB0D9,  // 百
    0xC7A7,  // 千
    0xCDF2,  // 万
    0xB5E3,  // 点
    0xC1BD,  // 两
    0xC2B7,  // 路
};
const uint8_t kLevels[4] = {0, 2, 3, 4};

bool wordStart(const syCnSlot &s)
{
    return s.wordLen > 0 || (s.wordLen == 0 && (s.syl.script != SY_CN_SCRIPT_LATIN || s.syl.label == 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    ++data;
    --size;
    const std::vector<uint8_t> tree = takePart(data, size);
    const std::vector<uint8_t> costs = takePart(data, size);

    const std::vector<uint8_t> bytes = packOf({{syId_ZhBreakTree, &tree}, {syId_ZhLengthCosts, &costs}});
    navi::packfuzz::File file{bytes.data(), bytes.size()};

    // Room for the open check of the largest tree a 16-bit length can give.
    static navi::packfuzz::PackRig rig(256 * 1024, {kCacheSmall, kCacheLarge});
    if (!rig.open(file, options % 3))
        return 0;
    syEnv *env = rig.env();

    static syCnBreak brk;
    std::memset(&brk, 0, sizeof brk);
    const int32_t opened = syCnBreak_Init(env, &brk, rig.packs());
    check(env->status != 0);
    check(opened == -1 || (brk.tree == nullptr && brk.costs == nullptr));

    static syCnRun run;
    static uint8_t text[SY_CN_RUN_BYTES + 2];
    clearRun(&run, text);
    const uint32_t textSlots = SY_CN_RUN_BYTES / 2;
    uint32_t slots = 0;
    for (size_t i = 0; i + 1 < size && slots < SY_CN_RUN_SLOTS; i += 2) {
        const uint8_t a = data[i];
        const uint8_t b = data[i + 1];
        uint32_t len = (a & 7u) + 1u;
        if (len > SY_CN_RUN_SLOTS - slots)
            len = SY_CN_RUN_SLOTS - slots;
        const uint16_t c = kChars[(a >> 3) & 7u];
        const bool latin = (b & 0x80u) != 0;
        for (uint32_t k = 0; k < len; ++k) {
            const uint32_t at = slots + k;
            syCnSlot &s = run.slots[at];
            putChar(&s, text, at % textSlots, c);
            s.syl.script = latin ? SY_CN_SCRIPT_LATIN : SY_CN_SCRIPT_CHINESE;
            s.syl.tone = static_cast<uint8_t>(5u + (a + k) % 10u);
            s.syl.pos = static_cast<uint8_t>(b & 0x1Fu);
            s.syl.breakBefore = k == 0 ? kLevels[a >> 6] : 0;
            if (latin) {
                s.syl.label = k == 0 ? 2 : 0;
                s.wordLen = 0;
            } else {
                s.syl.label = k == 0 ? b : 0;
                s.wordLen = wordCode(k, len);
            }
            s.rhythm = s.wordLen;
        }
        uint16_t flags = 0;
        if ((b & 0x20u) != 0)
            flags |= SY_CN_FLAG_USER_WORD;
        if ((b & 0x40u) != 0)
            flags |= SY_CN_FLAG_BREAK_FIXED;
        run.slots[slots].flags = flags;
        slots += len;
    }
    run.slotCount = static_cast<uint8_t>(slots);
    run.pending = static_cast<uint8_t>(2 * (slots < textSlots ? slots : textSlots));

    if (brk.tree != nullptr && slots > 0) {
        static int32_t score[SY_CN_RUN_SLOTS + 1];
        static int16_t bonus[SY_CN_RUN_SLOTS + 1];
        check(syCnBreak_Score(env, &brk, &run, score, bonus) == -1);
        check(env->status != 0);
        check(bonus[slots] == -1 && score[slots] == 0);
        check(score[0] == 0 && bonus[0] == 0);
        for (uint32_t i = 1; i < slots; ++i) {
            check(score[i] >= 0 && score[i] <= 0xFFFF);
            if (!wordStart(run.slots[i]))
                check(score[i] == 0 && bonus[i] == 0);
            else
                check(bonus[i] != 0);
        }
    }

    static syCnSlot before[SY_CN_RUN_SLOTS + 1];
    std::memcpy(before, run.slots, sizeof before);
    check(syCnBreak_Run(env, &brk, &run) == -1);
    check(env->status != 0);
    for (uint32_t i = 0; i < slots; ++i) {
        const uint8_t was = before[i].syl.breakBefore;
        const uint8_t now = run.slots[i].syl.breakBefore;
        if (was == now)
            continue;
        check(now == 4);
        check(i > 0 && wordStart(run.slots[i]));
        check((run.slots[i].flags & SY_CN_FLAG_BREAK_FIXED) == 0);
        run.slots[i].syl.breakBefore = was;
    }
    check(std::memcmp(before, run.slots, sizeof before) == 0);

    syCnBreak_Release(env, &brk);
    rig.close();
    return 0;
}
