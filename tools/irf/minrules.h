// The smallest normalisation rule pack a voice can work with: one root rule
// per token type, each feeding its token as the chunk type that type reads
// as. The data set's packs carry it as their user-mode-0 rules until an
// authored pack replaces it; the engine's tests build it too.
#pragma once

#include "tools/irf/rules.h"

namespace navi::irf {

// Roots, all testing the window's first token, priority 1, one action byte:
// Chinese -> Chinese text, digits and decimal numbers -> a number read as a
// value, letters -> English, a symbol -> the symbol.
RulePack minimalRulePack();

}  // namespace navi::irf
