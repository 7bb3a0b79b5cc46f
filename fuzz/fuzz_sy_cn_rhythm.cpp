// Rhythm-rule sections: the check at open and the rules over a run, then the
// tone rules over the result.
//
// Input: [options][u16 section length][section bytes][run description]
//   options: bits 0..1 the pack's cache (% 3: none, 64 x 16, 512 x 1 + 8),
//   bit 2 a Cantonese pipeline, bit 3 a lexicon in the pack (tag letters
//   with score bytes, extra costs, the byte 13, a two-character word; the
//   words of the run then carry their entries), bits 4..7 the first slot
//   the rules start at.
//   Run description: one byte per word until the run's text is full: length
//   (bits 0..1) + 1, character (bits 2..4) from a small set (repeats, 尔, 斯,
//   特, 卡, the characters of the 一 and 不 rules), bit 5 gives a
//   four-syllable word the code 36, bits 6..7 the tone.
//
// Oracle: the pack is well formed, so the status word stays set whatever
// the section holds (a malformed section is refused at open, never read out
// of bounds); the rules end (looping children included); the run's word
// lengths and rhythm codes stay well laid out (a first slot's code, then
// -1, -2 ... over the unit's slots).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/cn_run_fuzz.h"
#include "speech/engine/chinese/sy_cn_rules.h"
#include "speech/engine/data/sy_cn_syllables.h"

namespace {

using namespace navi::cnfuzz;

// GBK codes of the run's characters.
const uint16_t kChars[8] = {
    0xBAC3,  // 好
    0xB6FB,  // 尔
    0xCBB9,  // 斯
    0xCCD8,  // 特
    0xBFA8,  // 卡
    0xD2BB,  // 一
    0xB2BB,  // 不
    0xB5E3,  // 点
};

// The lexicon of option bit 3, written once: tag letters on 好 ("x"), 尔
// ("n" and the byte 13), 斯 ("x", "s"), 卡 ("x", a surname), extra costs
// from 0 to 231, and the word 好尔 ("x").
const std::vector<uint8_t> &lexicon()
{
    static const std::vector<uint8_t> bytes = [] {
        navi::irf::CnLexicon lex;
        lex.posStrings = {"n"};
        lex.tagStrings = {"", "x", "n\x0D", "xs"};
        const uint8_t tags[8] = {1, 2, 3, 0, 1, 0, 0, 0};
        const uint8_t costs[8] = {150, 231, 19, 0, 150, 200, 150, 100};
        const uint16_t reading = static_cast<uint16_t>((sySyl_FindMandarin("ka", 2) + 1u) << 4 | 3u);
        for (uint32_t i = 0; i < 8; ++i) {
            navi::irf::CnChar ch;
            ch.code = kChars[i];
            ch.cost = costs[i];
            ch.readings = {reading};
            ch.tags.index = tags[i];
            if (tags[i] == 1)
                ch.tags.scores = {200};
            else if (tags[i] != 0)
                ch.tags.scores = {190, 0};
            lex.characters.push_back(ch);
        }
        navi::irf::CnWord word;
        word.rest = {kChars[1]};
        word.tags.index = 1;
        word.tags.scores = {210};
        lex.characters[0].words.push_back(word);
        return lexiconBytes(lex);
    }();
    return bytes;
}

// Every unit laid out: a positive code on its first slot (its length the
// code's low 4 bits for rhythm codes), then -1, -2 ... .
bool laidOut(const syCnRun *run, bool rhythm)
{
    uint32_t i = 0;
    while (i < run->slotCount) {
        const int32_t code = rhythm ? run->slots[i].rhythm : run->slots[i].wordLen;
        if (code <= 0)
            return false;
        const uint32_t len = rhythm ? static_cast<uint32_t>(code) & 0xFu : static_cast<uint32_t>(code);
        if (len == 0 || len > run->slotCount - i)
            return false;
        for (uint32_t k = 1; k < len; ++k) {
            const int32_t next = rhythm ? run->slots[i + k].rhythm : run->slots[i + k].wordLen;
            if (next != -static_cast<int32_t>(k))
                return false;
        }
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
    const bool withLexicon = (options & 8) != 0;
    static syCnPipe pipe;
    const uint8_t kind = (options & 4) != 0 ? SY_CN_LANG_CANTONESE : SY_CN_LANG_MANDARIN;
    if (!input.open(syId_Rhythm, withLexicon ? &lexicon() : nullptr, &pipe, kind))
        return 0;
    syEnv *env = input.env;
    syResPackList *list = input.list;
    const int32_t opened = syCnRhythm_Open(env, &pipe.rhythm, list);
    check(env->status != 0);
    check(opened == -1 || pipe.rhythm.item == nullptr);

    // The run.
    static syCnRun run;
    static uint8_t text[SY_CN_RUN_BYTES + 2];
    clearRun(&run, text);
    const uint32_t most = SY_CN_RUN_BYTES / 2;
    uint32_t slots = 0;
    for (size_t b = 0; b < size && slots < most; ++b) {
        const uint8_t d = data[b];
        uint32_t len = (d & 3u) + 1u;
        if (len > most - slots)
            len = most - slots;
        const uint16_t c = kChars[(d >> 2) & 7u];
        for (uint32_t k = 0; k < len; ++k) {
            syCnSlot &s = run.slots[slots + k];
            putChar(&s, text, slots + k, c);
            s.syl.script = SY_CN_SCRIPT_CHINESE;
            s.syl.tone = static_cast<uint8_t>(SY_CN_TONE_1 + ((d >> 6) & 3u) + k % 2u);
            s.syl.breakBefore = static_cast<uint8_t>(1u + (d >> 6));
            s.syl.pos = SY_CN_POS_NOUN;
            s.wordLen = wordCode(k, len);
            s.rhythm = s.wordLen;
            s.stage = SY_CN_STAGE_SEGMENTED;
        }
        if (len == 4 && (d & 0x20u) != 0)
            run.slots[slots].rhythm = SY_CN_RHYTHM_36;
        if (withLexicon && len <= 2)
            run.slots[slots].lexRef = lexRef(env, &pipe, text, slots, len);
        slots += len;
    }
    endRun(&run, slots);

    if (slots > 0) {
        check(syCnRhythm_Apply(env, &pipe, &run, options >> 4) == -1);
        check(env->status != 0);
        check(laidOut(&run, false));
        check(laidOut(&run, true));
        syCnTone_Apply(env, &pipe, &run);
        check(env->status != 0);
    }

    syCnRhythm_Close(env, &pipe.rhythm);
    syCnLex_Close(env, &pipe.lex);
    input.close();
    return 0;
}
