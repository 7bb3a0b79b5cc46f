// Chinese text in the authored sources: UTF-8 to GBK bytes, pinyin to the
// Mandarin syllable code, the part-of-speech letters. One place for the
// rule pack's strings (rulesrc.cpp), the polyphone and tag-cost sources
// (polysrc.cpp, possrc.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/result.h"

namespace navi::irf {

// Appends the GBK bytes of utf8 to *out; false (nothing appended) when it is
// not UTF-8 or has a character GBK lacks. Empty text appends nothing.
bool toGbk(std::string_view utf8, Bytes *out);

// The Mandarin syllable code ((row + 1) << 4 | tone) of one pinyin syllable
// with an optional tone digit 1..5 (none: 5, neutral): "zhong1", "le", "lv4"
// ("ü" as "v", "u:" or "ü"; the nasal syllables m, n, ng under the table's
// names fm, fn, fng), or 0 when it is no syllable of the table.
uint16_t mandarinSyllableCode(std::string_view pinyin);

// The part-of-speech letters in code order: letter k - 1 is code k (1..20).
constexpr std::string_view kPosLetters = SY_CN_POS_LETTERS;

// The code 1..20 of a part-of-speech letter, or 0 when it is none.
uint8_t posCode(char letter);

}  // namespace navi::irf
