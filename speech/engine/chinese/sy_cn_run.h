/* Small readers of a run's slots shared by the rules that work on a flushed
 * run (rhythm, tagging, polyphones, merging, phrase breaks, tones), and the
 * numeral characters they test. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/chinese/sy_cn_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slots of the run, bounded by the run's capacity. */
static inline uint32_t syCnRun_Slots(const syCnRun *run)
{
    return run->slotCount < SY_CN_RUN_SLOTS ? run->slotCount : SY_CN_RUN_SLOTS;
}

static inline int32_t syCnRun_IsChinese(const syCnRun *run, uint32_t i)
{
    return run->slots[i].syl.script == SY_CN_SCRIPT_CHINESE ? -1 : 0;
}

/* The two text bytes of slot i as a GBK code (first byte high), 0 when the
 * run has no text there. Callers that need a Chinese character test the
 * script first (syCnRun_CharAt does). */
static inline uint16_t syCnRun_TextAt(const syCnRun *run, uint32_t i)
{
    const uint32_t at = run->slots[i].syl.textOffset;
    if (run->text == 0 || at + 2u > SY_CN_RUN_BYTES)
        return 0;
    return (uint16_t)(run->text[at] << 8 | run->text[at + 1]);
}

/* The GBK code of a Chinese slot's character; 0 for other slots and for a
 * slot without text. */
static inline uint16_t syCnRun_CharAt(const syCnRun *run, uint32_t i)
{
    return syCnRun_IsChinese(run, i) ? syCnRun_TextAt(run, i) : 0;
}

/* Neutral tone, in either tone set. */
static inline int32_t syCnTone_IsNeutral(uint8_t tone)
{
    return tone == SY_CN_TONE_NEUTRAL || tone == SY_CN_TONE_NEUTRAL + SY_CN_TONE_ALT ? -1 : 0;
}

/* Syllables of the rhythm unit starting at slot i of count slots: the low 4
 * bits of its code; a slot that starts no unit counts as a unit of one. */
static inline uint32_t syCnRun_UnitLength(const syCnRun *run, uint32_t i, uint32_t count)
{
    const int32_t code = run->slots[i].rhythm;
    uint32_t len = code > 0 ? (uint32_t)code & 0xFu : 1u;
    if (len == 0)
        len = 1;
    return len < count - i ? len : count - i;
}

/* Numeral characters (GBK): digits 零 to 九 and 两; the units 十 百 千 万
 * 亿 and the decimal point 点. */
#define SY_CN_CHAR_LING 0xC1E3u /* 零 */
#define SY_CN_CHAR_YI 0xD2BBu   /* 一 */
#define SY_CN_CHAR_LIANG 0xC1BDu /* 两 */
#define SY_CN_CHAR_SHI 0xCAAEu  /* 十 */
#define SY_CN_CHAR_BAI 0xB0D9u  /* 百 */
#define SY_CN_CHAR_QIAN 0xC7A7u /* 千 */
#define SY_CN_CHAR_WAN 0xCDF2u  /* 万 */
#define SY_CN_CHAR_YI4 0xD2DAu  /* 亿 */
#define SY_CN_CHAR_DIAN 0xB5E3u /* 点 */

/* -1 for 零 一 二 三 四 五 六 七 八 九 两. */
int32_t syCnChar_IsDigit(uint16_t gbk);
/* -1 for 十 百 千 亿 万 点. */
int32_t syCnChar_IsUnit(uint16_t gbk);

/* -1 when the characters of slots i and i + 1 form a two-character word of
 * the pipeline's lexicon; 0 otherwise, also with the status word 0 after a
 * failed read. */
int32_t syCnRun_LexiconPair(syEnv *env, const syCnPipe *pipe, const syCnRun *run, uint32_t i);

/* Gives slot the surname reading of its character (Mandarin), unless its
 * reading is fixed; a ［＋…］ reading only takes the tone, and only when the
 * initial and final agree. Nothing for a character without one. */
void syCnSurname_Apply(syCnRun *run, uint32_t slot);

#ifdef __cplusplus
}
#endif
