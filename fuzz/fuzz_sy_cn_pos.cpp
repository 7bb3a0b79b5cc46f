// Tag-pair cost sections: the check at open and the tagging of a run.
//
// Input: [options][u16 section length][section bytes][run description]
//   options: bits 0..1 the pack's cache (% 3: none, 64 x 16, 512 x 1 + 8),
//   bit 2 a lexicon in the pack (part-of-speech strings of one to five
//   letters, flagged two-character verbs; the words of the run then carry
//   their entries), bit 3 a run count one past the slots (the spare slot
//   must stay untouched).
//   Run description: one byte per word until the run's text is full: length
//   (bits 0..1) + 1, first character (bits 2..4) from a small set (走, 得,
//   地, 人, 了, 好, 开, or a Latin slot of its own), then a fixed partner
//   (so that 走开, 得了, 人了 and 好人 meet their entries), bit 4 also sets
//   a break flag on the word's slots, bits 5..7 the slots' part-of-speech
//   byte from a small set (0, 6, 12, 13, 110, 20, 255, 3).
//
// Oracle: the pack is well formed, so the status word stays set whatever
// the section holds (a malformed section is refused at open, never read out
// of bounds); without an accepted section the run stays byte for byte as it
// was; with one every slot's tag is in 1..20, a word's slots share its tag,
// nothing but tags and the verb bit changes, and the verb bit is only newly
// set on the first slot of a verb of two or more slots.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/cn_run_fuzz.h"
#include "speech/engine/chinese/sy_cn_pos.h"
#include "speech/engine/data/sy_cn_syllables.h"

namespace {

using namespace navi::cnfuzz;

// GBK codes of the run's characters; index 7 is a Latin slot.
const uint16_t kChars[7] = {
    0xD7DF,  // 走
    0xB5C3,  // 得
    0xB5D8,  // 地
    0xC8CB,  // 人
    0xC1CB,  // 了
    0xBAC3,  // 好
    0xBFAA,  // 开
};
constexpr uint32_t kLatin = 7;
// The character after the first in a longer word: 走开, 得了, 地了, 人了,
// 了了, 好人, 开开 (four of them two-character words of the lexicon).
const uint8_t kPartner[7] = {6, 4, 4, 4, 4, 3, 6};
const uint8_t kPosBytes[8] = {0, 6, 12, 13, 110, 20, 255, 3};

// The lexicon of option bit 2, written once.
const std::vector<uint8_t> &lexicon()
{
    static const std::vector<uint8_t> bytes = [] {
        navi::irf::CnLexicon lex;
        lex.posStrings = {"n", "nv", "vu", "vud", "uyv", "avdnm", "v", "", "}Rk"};
        const uint8_t pos[7] = {1, 2, 3, 0, 4, 5, 6};
        const uint16_t reading = static_cast<uint16_t>((sySyl_FindMandarin("ka", 2) + 1u) << 4 | 3u);
        for (uint32_t i = 0; i < 7; ++i) {
            navi::irf::CnChar ch;
            ch.code = kChars[i];
            ch.readings = {reading};
            ch.pos.index = pos[i];
            lex.characters.push_back(ch);
        }
        auto word = [&](uint32_t first, uint32_t second, uint16_t index, bool flagged) {
            navi::irf::CnWord w;
            w.rest = {kChars[second]};
            w.pos.index = index;
            w.flagged = flagged;
            lex.characters[first].words.push_back(w);
        };
        word(0, 6, 6, true);   // 走开 "v", flagged
        word(5, 3, 1, true);   // 好人 "nv", flagged
        word(3, 4, 7, false);  // 人了 empty string
        word(1, 4, 8, true);   // 得了 "}Rk", flagged
        return lexiconBytes(lex);
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StepInput input;
    if (!input.read(data, size))
        return 0;
    const uint8_t options = input.options;
    const bool withLexicon = (options & 4) != 0;
    static syCnPipe pipe;
    if (!input.open(syId_PosBigrams, withLexicon ? &lexicon() : nullptr, &pipe, SY_CN_LANG_MANDARIN))
        return 0;
    syEnv *env = input.env;
    syResPackList *list = input.list;
    const int32_t opened = syCnPos_Init(env, &pipe.pos, list);
    check(env->status != 0);
    check(opened == -1 || pipe.pos.item == nullptr);

    // The run.
    static syCnRun run;
    static syCnRun before;
    static uint8_t text[SY_CN_RUN_BYTES + 2];
    clearRun(&run, text);
    const uint32_t most = SY_CN_RUN_BYTES / 2;
    uint32_t slots = 0;
    for (size_t b = 0; b < size && slots < most; ++b) {
        const uint8_t d = data[b];
        const uint32_t which = (d >> 2) & 7u;
        const bool latin = which == kLatin;
        uint32_t len = latin ? 1u : (d & 3u) + 1u;
        if (len > most - slots)
            len = most - slots;
        for (uint32_t k = 0; k < len; ++k) {
            const uint16_t c = latin ? static_cast<uint16_t>(0x4142u) : kChars[k == 0 ? which : kPartner[which]];
            syCnSlot &s = run.slots[slots + k];
            putChar(&s, text, slots + k, c);
            s.syl.script = latin ? SY_CN_SCRIPT_LATIN : SY_CN_SCRIPT_CHINESE;
            s.syl.tone = SY_CN_TONE_1;
            s.syl.pos = kPosBytes[d >> 5];
            s.wordLen = latin ? 0 : wordCode(k, len);
            s.rhythm = s.wordLen;
            s.flags = static_cast<uint16_t>(d & 0x10u ? SY_CN_FLAG_BREAK_FIXED : 0u);
            s.stage = SY_CN_STAGE_SEGMENTED;
        }
        if (withLexicon && !latin && len <= 2)
            run.slots[slots].lexRef = lexRef(env, &pipe, text, slots, len);
        slots += len;
    }
    endRun(&run, slots);
    if ((options & 8) != 0 && slots == SY_CN_RUN_BYTES / 2) {
        // Slots past the text: a full run of 120 and the spare slot.
        for (uint32_t i = slots; i <= SY_CN_RUN_SLOTS; ++i)
            run.slots[i] = run.slots[i % slots];
        run.slotCount = SY_CN_RUN_SLOTS + 1;
    }
    std::memcpy(&before, &run, sizeof run);

    check(syCnPos_Run(env, &pipe, &run) == -1);
    check(env->status != 0);
    const uint32_t count = run.slotCount < SY_CN_RUN_SLOTS ? run.slotCount : SY_CN_RUN_SLOTS;
    if (pipe.pos.item == nullptr || count == 0) {
        check(std::memcmp(&before, &run, sizeof run) == 0);
    } else {
        for (uint32_t i = 0; i <= SY_CN_RUN_SLOTS; ++i) {
            syCnSlot now;
            std::memcpy(&now, &run.slots[i], sizeof now);
            const syCnSlot &was = before.slots[i];
            if (i < count) {
                check(now.syl.pos >= 1 && now.syl.pos <= 20);
                // Continuation slots share the tag of their word's first slot.
                if (now.wordLen < 0 && i >= static_cast<uint32_t>(-now.wordLen)) {
                    const syCnSlot &head = run.slots[i + static_cast<uint32_t>(now.wordLen)];
                    if (head.wordLen > -now.wordLen)
                        check(head.syl.pos == now.syl.pos);
                }
                const uint16_t added = static_cast<uint16_t>(now.flags & ~was.flags);
                check((added & ~SY_CN_FLAG_FLAGGED_VERB) == 0);
                if (added != 0)
                    check(now.wordLen >= 2 && now.syl.pos == 13 && now.lexRef != 0);
                check((now.flags & was.flags) == was.flags);
                now.syl.pos = was.syl.pos;
                now.flags = was.flags;
            }
            check(std::memcmp(&now, &was, sizeof now) == 0);
        }
        check(before.slotCount == run.slotCount && before.pending == run.pending && before.kind == run.kind);
    }

    syCnPos_Release(env, &pipe.pos);
    check(pipe.pos.item == nullptr);
    syCnLex_Close(env, &pipe.lex);
    input.close();
    return 0;
}
