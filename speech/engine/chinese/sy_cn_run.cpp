// Shared readers of a run's slots: numeral characters, the lexicon pair of
// two neighbouring characters, the surname reading.
#include "speech/engine/chinese/sy_cn_run.h"

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_rules.h"
#include "speech/engine/data/sy_cn_syllables.h"

namespace {

// Numeral tests scan fixed GBK tables, the pair test puts two slots' characters to the lexicon,
// and the surname step overwrites a slot's reading in place. Tests answer -1 for yes and 0 for no,
// and no state is kept between calls.
constexpr uint16_t kDigits[] = {
    SY_CN_CHAR_LING,
    SY_CN_CHAR_YI,
    0xB6FE,  // 二
    0xC8FD,  // 三
    0xCBC4,  // 四
    0xCEE5,  // 五
    0xC1F9,  // 六
    0xC6DF,  // 七
    0xB0CB,  // 八
    0xBEC5,  // 九
    SY_CN_CHAR_LIANG,
};

constexpr uint16_t kUnits[] = {
    SY_CN_CHAR_SHI, SY_CN_CHAR_BAI, SY_CN_CHAR_QIAN, SY_CN_CHAR_YI4, SY_CN_CHAR_WAN, SY_CN_CHAR_DIAN,
};

template <size_t N>
int32_t inTable(const uint16_t (&table)[N], uint16_t c)
{
    // syCnRun_CharAt gives 0 for a slot without a Chinese character, so 0 never counts as a
    // numeral.
    if (c == 0)
        return 0;
    for (uint16_t t : table)
        if (t == c)
            return -1;
    return 0;
}

}  // namespace

extern "C" {

int32_t syCnChar_IsDigit(uint16_t gbk)
{
    return inTable(kDigits, gbk);
}

int32_t syCnChar_IsUnit(uint16_t gbk)
{
    return inTable(kUnits, gbk);
}

int32_t syCnRun_LexiconPair(syEnv *env, const syCnPipe *pipe, const syCnRun *run, uint32_t i)
{
    // The last slot has no right neighbour: with 5 slots, i = 4 stops here.
    if (pipe->lex.item == nullptr || i + 1u >= syCnRun_Slots(run))
        return 0;
    const uint16_t a = syCnRun_CharAt(run, i), b = syCnRun_CharAt(run, i + 1u);
    if (a == 0 || b == 0)
        return 0;
    // High byte first, as in the run's text: 0xD2BB becomes D2, BB.
    const uint8_t chars[4] = {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), static_cast<uint8_t>(b >> 8),
                              static_cast<uint8_t>(b)};
    syCnLexMatch m{};
    if (syCnLex_Match(env, &pipe->lex, chars, 2, 2, &m) == 0)
        return 0;
    // Entries are indexed by length minus one, so ref[1] is the two-character word; a match on the
    // first character alone does not count.
    return m.ref[1] != 0 ? -1 : 0;
}

void syCnSurname_Apply(syCnRun *run, uint32_t slot)
{
    syCnSlot &s = run->slots[slot];
    // The script is not tested here, so callers must pass a Chinese slot below the run's capacity.
    const uint16_t code = syCnSurname_Code(syCnRun_TextAt(run, slot));
    if (code == 0 || SY_CN_READING_FIXED(s.flags))
        return;
    uint8_t initial = 0, final_ = 0, tone = 0;
    sySyl_DecodeMandarin(code, &initial, &final_, &tone);
    if ((s.flags & SY_CN_FLAG_TAG_PLUS) == SY_CN_FLAG_TAG_PLUS) {
        if (initial == s.initial && final_ == s.final_)
            s.syl.tone = tone;
        return;
    }
    s.initial = initial;
    s.final_ = final_;
    s.syl.tone = tone;
}

}  // extern "C"
