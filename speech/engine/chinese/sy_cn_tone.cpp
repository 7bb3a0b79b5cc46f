// Tone rules of Mandarin runs: one-syllable runs, neutral final particles,
// third-tone sandhi within and across rhythm units, and the readings of
// "不" and "一". A slot whose reading is fixed (SY_CN_READING_FIXED) never
// changes; a tone-only reading (0x200) may.
//
// Characters are compared as the GBK bytes of the run's text at each slot.
#include "speech/engine/chinese/sy_cn_rules.h"

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_run.h"

namespace {

// ---- Characters (GBK, first byte high) ----

constexpr uint16_t kBu = 0xB2BB;   // 不
constexpr uint16_t kYi = SY_CN_CHAR_YI;
constexpr uint16_t kRi = 0xC8D5;   // 日
constexpr uint16_t kYue = 0xD4C2;  // 月
constexpr uint16_t kHao = 0xBAC5;  // 号
constexpr uint16_t kZhi = 0xD6C1;  // 至
constexpr uint16_t kDi = 0xB5DA;   // 第

// Sentence-final particles read with the neutral tone.
constexpr uint16_t kParticles[] = {
    0xB0A1,  // 啊
    0xB0C8,  // 叭
    0xB0C9,  // 吧
    0xB9FE,  // 哈
    0xBFA9,  // 咯
    0xC0B2,  // 啦
    0xC1A4,  // 沥
    0xC2BE,  // 戮
    0xC2F0,  // 吗
    0xC4C4,  // 哪
    0xC4C5,  // 呐
    0xC4D8,  // 呢
    0xC5B6,  // 哦
    0xCED8,  // 呜
    0xCDDB,  // 哇
    0xD1BD,  // 呀
    0xDFB7,  // 叻
    0xDFB9,  // 吖
    0xDFBA,  // 吆
    0xDFC0,  // 呃
    0xDFC2,  // 呗
    0xDFCF,  // 呦
    0xDFED,  // 唔
};

template <size_t N>
bool inTable(const uint16_t (&table)[N], uint16_t c)
{
    for (uint16_t t : table)
        if (t == c)
            return true;
    return false;
}

bool isNumeral(uint16_t c)
{
    return syCnChar_IsDigit(c) || syCnChar_IsUnit(c);
}

bool afterLargeOrZero(uint16_t c)
{
    return c == SY_CN_CHAR_YI4 || c == SY_CN_CHAR_WAN || c == SY_CN_CHAR_LING;
}

// ---- Slots ----

bool isFixed(const syCnRun *run, uint32_t i)
{
    return SY_CN_READING_FIXED(run->slots[i].flags);
}

bool isThird(uint8_t tone)
{
    return tone == SY_CN_TONE_3 || tone == SY_CN_TONE_3 + SY_CN_TONE_ALT;
}

bool isFourth(uint8_t tone)
{
    return tone == SY_CN_TONE_4 || tone == SY_CN_TONE_4 + SY_CN_TONE_ALT;
}

uint8_t toneAt(const syCnRun *run, uint32_t i)
{
    return run->slots[i].syl.tone;
}

// Third tone to second (in either set).
void lower(syCnRun *run, uint32_t i)
{
    run->slots[i].syl.tone = static_cast<uint8_t>(run->slots[i].syl.tone - 1u);
}

// The tone of "一" at slot k (not the run's last) in the unit starting at
// unitStart.
uint8_t yiTone(const syCnPipe *pipe, const syCnRun *run, uint32_t k, uint32_t unitStart, uint32_t count)
{
    const uint16_t prev = k > 0 ? syCnRun_CharAt(run, k - 1u) : 0;
    const uint16_t next = syCnRun_CharAt(run, k + 1u);
    const uint8_t nextTone = toneAt(run, k + 1u);

    // a. Under user mode 1, away from numerals.
    if (pipe->userMode == 1 && !isNumeral(prev) && !isNumeral(next))
        return SY_CN_TONE_1;
    // b. Before a neutral tone.
    if (syCnTone_IsNeutral(nextTone))
        return SY_CN_TONE_1;
    // c. Dates.
    if (next == kRi)
        return unitStart == 0 ? SY_CN_TONE_2 : SY_CN_TONE_1;
    if (next == kYue || next == kHao || next == kZhi)
        return SY_CN_TONE_1;
    // d. Ordinals.
    if (prev == kDi && k != unitStart && !syCnChar_IsUnit(next))
        return SY_CN_TONE_1;
    // e. Inside a number.
    if (isNumeral(prev) && (next == SY_CN_CHAR_DIAN || !afterLargeOrZero(prev)))
        return SY_CN_TONE_1;
    // f. Before 点. This system's own rule: a 点 followed by a digit is a
    // decimal point, and 一 before it is the digit one (一点五 yi1 dian3 wu3,
    // like 十一点五 under e); any other 点 (一点儿, 一点钟, 一点 at the run's
    // end) takes the fourth tone.
    if (next == SY_CN_CHAR_DIAN) {
        if (k + 2u < count && syCnChar_IsDigit(syCnRun_CharAt(run, k + 2u)))
            return SY_CN_TONE_1;
        return SY_CN_TONE_4;
    }
    // g. Before a fourth tone.
    if (isFourth(nextTone))
        return SY_CN_TONE_2;
    // h. Before a numeral.
    if (isNumeral(next))
        return next == SY_CN_CHAR_QIAN || next == SY_CN_CHAR_BAI ? SY_CN_TONE_4 : SY_CN_TONE_1;
    // i. Otherwise.
    return afterLargeOrZero(prev) ? SY_CN_TONE_1 : SY_CN_TONE_4;
}

}  // namespace

extern "C" {

void syCnTone_ThirdTone(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    if (!syEnv_Ok(env) || pipe == nullptr || run == nullptr || pipe->kind != SY_CN_LANG_MANDARIN)
        return;
    const uint32_t count = syCnRun_Slots(run);

    // Within units.
    for (uint32_t i = 0; i < count;) {
        const uint32_t len = syCnRun_UnitLength(run, i, count);
        const uint32_t unit = i;
        i += len;
        if (len < 2 || !syCnRun_IsChinese(run, unit))
            continue;
        if (len == 4 && isThird(toneAt(run, unit + 1u)) && isThird(toneAt(run, unit + 2u)) &&
            isThird(toneAt(run, unit + 3u))) {
            // 3-3-3-3 becomes 2-3-2-3.
            if (isThird(toneAt(run, unit)) && !isFixed(run, unit))
                lower(run, unit);
            if ((run->slots[unit + 2u].flags & SY_CN_FLAG_FIXED) == 0)
                lower(run, unit + 2u);
            continue;
        }
        if (len == 3 && isThird(toneAt(run, unit)) && isThird(toneAt(run, unit + 1u)) &&
            isThird(toneAt(run, unit + 2u))) {
            // 2 + 1: 2-2-3; 1 + 2 (or a lexicon word at the end): 3-2-3.
            if (!isFixed(run, unit + 1u))
                lower(run, unit + 1u);
            if (run->slots[unit].rhythm == SY_CN_RHYTHM_19)
                continue;
            const bool pair = syCnRun_LexiconPair(env, pipe, run, unit + 1u);
            if (!syEnv_Ok(env))
                return;
            if (pair)
                continue;
            if (!isFixed(run, unit))
                lower(run, unit);
            syCnSlot &lastSlot = run->slots[unit + 2u];
            lastSlot.flags = static_cast<uint16_t>((lastSlot.flags | SY_CN_FLAG_FIXED) & ~SY_CN_FLAG_TONE_ONLY);
            continue;
        }
        // A stretch of third tones ends as second tones and one third; the
        // neighbour's tone is the one before any change.
        bool nextThird = isThird(toneAt(run, unit + len - 1u));
        for (uint32_t k = unit + len - 1u; k-- > unit;) {
            const bool third = isThird(toneAt(run, k));
            if (third && nextThird && !isFixed(run, k))
                lower(run, k);
            nextThird = third;
        }
    }

    // Across close unit boundaries.
    for (uint32_t i = 0; i < count;) {
        const uint32_t len = syCnRun_UnitLength(run, i, count);
        const uint32_t end = i + len - 1u;
        i += len;
        if (i >= count || !syCnRun_IsChinese(run, end) || run->slots[i].syl.breakBefore > 3)
            continue;
        if (isThird(toneAt(run, end)) && isThird(toneAt(run, i)) && !isFixed(run, end))
            lower(run, end);
    }
}

void syCnTone_Apply(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    if (!syEnv_Ok(env) || pipe == nullptr || run == nullptr || pipe->kind != SY_CN_LANG_MANDARIN)
        return;
    const uint32_t count = syCnRun_Slots(run);
    if (count == 0)
        return;

    // A one-syllable run: the alternative set's tones become the plain ones.
    if (count == 1) {
        syCnSlot &s = run->slots[0];
        if (syCnRun_IsChinese(run, 0) && !isFixed(run, 0) && s.syl.tone > SY_CN_TONE_NEUTRAL)
            s.syl.tone = static_cast<uint8_t>(s.syl.tone - SY_CN_TONE_ALT);
        return;
    }

    // A final particle.
    const uint32_t last = count - 1u;
    if (!isFixed(run, last) && inTable(kParticles, syCnRun_CharAt(run, last)))
        run->slots[last].syl.tone = SY_CN_TONE_NEUTRAL;

    syCnTone_ThirdTone(env, pipe, run);
    if (!syEnv_Ok(env))
        return;

    // 不 and 一, on every syllable of a unit but its last (a one-syllable
    // unit when another slot follows).
    for (uint32_t i = 0; i < count;) {
        const uint32_t len = syCnRun_UnitLength(run, i, count);
        const uint32_t unit = i;
        i += len;
        if (!syCnRun_IsChinese(run, unit))
            continue;
        const uint32_t stop = len == 1 ? (unit + 1u < count ? unit + 1u : unit) : unit + len - 1u;
        for (uint32_t k = unit; k < stop; ++k) {
            if (isFixed(run, k))
                continue;
            const uint16_t c = syCnRun_CharAt(run, k);
            if (c == kBu) {
                if (isFourth(toneAt(run, k + 1u)))
                    run->slots[k].syl.tone = SY_CN_TONE_2;
            } else if (c == kYi) {
                run->slots[k].syl.tone = yiTone(pipe, run, k, unit, count);
            }
        }
    }
}

}  // extern "C"
