// The POI data as the POI data library reads it: poibuild --dump starts the
// library over an installed data set and prints one line a record of a
// city, for users who want to see what a data set holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::poibuild {

// The lines of city `code` of the data set under dir (the folder whose
// region directory holds "overall" and the area folders):
//   poi <id> <lon> <lat> <category> <name> | <pinyin initials> | <en name>
//   road <n> <lon> <lat> <name>
//   crossing <n> <lon> <lat> <name>
// positions in degrees with 6 decimals, texts in UTF-8; the English name is
// the same POI read with the library switched to English (empty when the
// data has no English texts). false with *error for a folder without a data
// set or a city the data set does not hold. The library is stopped again.
bool dumpCity(const std::string &dir, int32_t code, std::vector<std::string> *lines, std::string *error);

}  // namespace navi::poibuild
