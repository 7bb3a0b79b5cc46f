// The soundcfg command's --dump: a configuration file read through the
// engine's own reader (RouteSouEx_ParseSoundCfig) and printed as text, so
// that what is printed is what the engine will use.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "Engine/guide/kernel/rsx_config.h"

namespace navi::soundcfg {

// Prints a loaded configuration (the frequent flag, then as dump() below).
void describe(const tagVMSOUCONFIG &c, std::ostream &out);

// Parses bytes with the engine's reader and prints the rules with their steps
// and windows, the follow-on rules, repeat distances, arrival steps and
// distances, the code map, the actions in use and the phrases. false (and a
// line saying so) when the reader refuses the file. The loaded configuration
// is freed again.
bool dump(const std::vector<uint8_t> &bytes, std::ostream &out);

}  // namespace navi::soundcfg
