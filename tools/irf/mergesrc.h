// The authored text form of the Chinese rhythm-unit merge rules (merge-rules)
// section, as data/speech/cn-merge.txt holds it. One rule a line, in list
// order; "#" starts a comment outside strings; blank lines are skipped.
//
//   LIST score=N [shape=N] [kind=N left=N] rhythm=N pos=P [if COND [and COND]...]
//
// LIST   pair, triple, four (four single syllables) or pattern.
// score  0..32767; shape 0..15 (the rule is skipped where it meets the shape
//        bits), default 0; kind 0..15 and left 1..6 (the merge kind and the
//        window unit the result goes to; not for pattern rules), default 1
//        and 1; rhythm 0..127 (0: by length).
// pos    a part-of-speech letter ("a" .. "}"), right (the right unit's code)
//        or keep (the left unit's code).
// COND   K.ATTR OP OPERAND, K the window unit 1..7.
//        Integer attributes place flags lexpair len toneless-len, operators
//        < all > none == (all: every bit of the operand set; none: no bit in
//        common), operand a number 0..65535 (decimal or 0x hex).
//        String attributes chars first last pos lexpos, operators in (the
//        unit's bytes occur in the operand), has (the operand occurs in the
//        unit's), not-in, lacks, == , != , has-any (one of the operand's
//        "`"-separated pieces occurs in the unit's); operand a quoted string:
//        chars/first/last UTF-8 text stored as GBK, pos/lexpos part-of-speech
//        letters stored as their codes ("`" kept as the piece mark). List
//        characters with "`" between them, so a two-byte code can never match
//        across two characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/irf/result.h"
#include "tools/irf/rules.h"

namespace navi::irf {

// The rules the text describes, or nothing and "line N: reason" in *error.
std::optional<MergeRules> parseMergeSource(std::string_view text, std::string *error);

// parseMergeSource then writeMergeRules: the section's bytes.
std::optional<Bytes> compileMergeSource(std::string_view text, std::string *error);

}  // namespace navi::irf
