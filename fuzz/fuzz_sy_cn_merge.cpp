// Rhythm-unit merge sections: the check at open and the merging of a run.
//
// Input: [options][u16 section length][section bytes][run description]
//   options: bits 0..1 the pack's cache (% 3: none, 64 x 16, 512 x 1 + 8),
//   bit 2 a lexicon in the pack (the words of one and two characters then
//   carry their entries, and 前方 is a word), bit 3 the first slot gets the
//   break-fixed flag, bit 4 the second the four-singles mark.
//   Run description: one byte per word until the run's text is full: length
//   (bits 0..1) + 1, character (bits 2..4) from a small set (了 and 的 are
//   read with the neutral tone, index 7 is a Latin syllable), part of
//   speech (bits 5..7) from n v m q u d c p.
//
// Oracle: the pack is well formed, so the status word stays set whatever
// the section holds (a malformed section is refused at open, never read out
// of bounds); merging ends; the rhythm codes stay well laid out (a first
// slot's code of 1 to 6 syllables, then -1, -2 ... over Chinese slots);
// Latin slots keep their codes and breaks; Chinese breaks are 0, 1 or 2
// unless fixed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/cn_run_fuzz.h"
#include "speech/engine/chinese/sy_cn_merge.h"
#include "speech/engine/data/sy_cn_syllables.h"

namespace {

using namespace navi::cnfuzz;

// GBK codes of the run's characters; the last index is a Latin syllable.
const uint16_t kChars[8] = {
    0xC7B0,  // 前
    0xB7BD,  // 方
    0xD3D2,  // 右
    0xD7AA,  // 转
    0xC1CB,  // 了 (neutral)
    0xB5C4,  // 的 (neutral)
    0xBECD,  // 就
    0x4141,  // Latin
};
constexpr uint32_t kLatin = 7;
const uint8_t kPos[8] = {6, 13, 5, 9, 12, 3, 2, 8};

const std::vector<uint8_t> &lexicon()
{
    static const std::vector<uint8_t> bytes = [] {
        navi::irf::CnLexicon lex;
        lex.posStrings = {"n", "v", "fv"};
        const uint16_t reading = static_cast<uint16_t>((sySyl_FindMandarin("ka", 2) + 1u) << 4 | 3u);
        for (uint32_t i = 0; i < kLatin; ++i) {
            navi::irf::CnChar ch;
            ch.code = kChars[i];
            ch.readings = {reading};
            ch.pos.index = static_cast<uint8_t>(i % 3);
            lex.characters.push_back(ch);
        }
        navi::irf::CnWord word;  // 前方
        word.rest = {kChars[1]};
        word.readings = std::vector<uint8_t>{0, 0};
        lex.characters[0].words.push_back(word);
        return lexiconBytes(lex);
    }();
    return bytes;
}

// Chinese units laid out: a code of 1..6 syllables, then -1, -2 ... over
// Chinese slots.
bool laidOut(const syCnRun *run)
{
    uint32_t i = 0;
    while (i < run->slotCount) {
        if (run->slots[i].syl.script != SY_CN_SCRIPT_CHINESE) {
            ++i;
            continue;
        }
        const int32_t code = run->slots[i].rhythm;
        if (code <= 0)
            return false;
        const uint32_t len = static_cast<uint32_t>(code) & 0xFu;
        if (len == 0 || len > 6 || len > run->slotCount - i)
            return false;
        for (uint32_t k = 1; k < len; ++k)
            if (run->slots[i + k].rhythm != -static_cast<int32_t>(k) ||
                run->slots[i + k].syl.script != SY_CN_SCRIPT_CHINESE)
                return false;
        i += len;
    }
    return true;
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
    if (!input.open(syId_MergeRules, withLexicon ? &lexicon() : nullptr, &pipe, SY_CN_LANG_MANDARIN))
        return 0;
    syEnv *env = input.env;
    syResPackList *list = input.list;
    const int32_t opened = syCnMerge_Open(env, &pipe.merge, list);
    check(env->status != 0);
    check(opened == -1 || pipe.merge.item == nullptr);

    static syCnRun run;
    static syCnRun before;
    static uint8_t text[SY_CN_RUN_BYTES + 2];
    clearRun(&run, text);
    const uint32_t most = SY_CN_RUN_BYTES / 2;
    uint32_t slots = 0;
    for (size_t b = 0; b < size && slots < most; ++b) {
        const uint8_t d = data[b];
        const uint32_t ch = (d >> 2) & 7u;
        uint32_t len = ch == kLatin ? 1u : (d & 3u) + 1u;
        if (len > most - slots)
            len = most - slots;
        for (uint32_t k = 0; k < len; ++k) {
            syCnSlot &s = run.slots[slots + k];
            putChar(&s, text, slots + k, kChars[ch]);
            s.syl.breakBefore = static_cast<uint8_t>(3u + (d & 1u));
            s.syl.pos = kPos[d >> 5];
            s.syl.label = d;
            s.stage = SY_CN_STAGE_SEGMENTED;
            if (ch == kLatin) {
                s.syl.script = SY_CN_SCRIPT_LATIN;
                s.syl.tone = 2;
                continue;
            }
            s.syl.script = SY_CN_SCRIPT_CHINESE;
            s.syl.tone = static_cast<uint8_t>(ch == 4 || ch == 5 ? SY_CN_TONE_NEUTRAL : SY_CN_TONE_1 + (d & 3u));
            s.wordLen = wordCode(k, len);
            s.rhythm = s.wordLen;
        }
        if (withLexicon && ch != kLatin && len <= 2)
            run.slots[slots].lexRef = lexRef(env, &pipe, text, slots, len);
        slots += len;
    }
    endRun(&run, slots);
    if ((options & 8) != 0)
        run.slots[0].flags |= SY_CN_FLAG_BREAK_FIXED;
    if ((options & 16) != 0)
        run.slots[1].flags |= SY_CN_FLAG_MERGE_MARK;
    before = run;

    check(syCnMerge_Run(env, &pipe, &run) == -1);
    check(env->status != 0);
    check(laidOut(&run));
    for (uint32_t i = 0; i < slots; ++i) {
        const syCnSlot &s = run.slots[i], &was = before.slots[i];
        if (s.syl.script != SY_CN_SCRIPT_CHINESE) {
            check(s.rhythm == was.rhythm && s.syl.breakBefore == was.syl.breakBefore);
            continue;
        }
        const bool fixed = (s.flags & (SY_CN_FLAG_BREAK_FIXED | SY_CN_FLAG_QUOTE)) != 0;
        check(s.syl.breakBefore <= 2 || s.syl.breakBefore == was.syl.breakBefore);
        if (fixed)
            check(s.syl.breakBefore == was.syl.breakBefore);
    }
    if (pipe.merge.item == nullptr)
        check(std::memcmp(&run, &before, sizeof run) == 0);

    syCnMerge_Close(env, &pipe.merge);
    syCnLex_Close(env, &pipe.lex);
    input.close();
    return 0;
}
