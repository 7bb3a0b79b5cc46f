// The authored text form of the Chinese tag classes and tag-pair costs
// (pos-bigrams), as data/speech/cn-pos-costs.txt holds it.
//
// One statement per line; "#" starts a comment, blank lines are skipped.
//
//   class <index> <letters...>   tags of matrix class 0..13: part-of-speech
//                                letters (a token of several = each one) or
//                                "edge", the sentence edge (tag 0)
//   default <index>              class 0..13 of every tag no class lists
//   fill <cost>                  cost of every cell no pair line gives
//   <earlier> <later> <cost>     the cell of the two tags' classes: a letter
//                                or "edge" each, cost 0..65535
//
// A tag belongs to at most one class, a class has one line, a cell is given
// once (two pair lines whose tags share classes give the same cell);
// "default" and "fill" are required, once each. Pairs are written in the
// order of the class lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/irf/result.h"
#include "tools/irf/tables.h"

namespace navi::irf {

// The table the text describes, or nothing and "line N: reason" in *error.
std::optional<PosBigrams> parsePosCostSource(std::string_view text, std::string *error);

// parsePosCostSource then writePosBigrams: the section's bytes.
std::optional<Bytes> compilePosCostSource(std::string_view text, std::string *error);

}  // namespace navi::irf
