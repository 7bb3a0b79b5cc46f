// Shared by fuzz_poil_index and its seed writer (seeds_poil_index.cpp): the
// names whose dictionaries the target loads once and whose index files the
// seeds are, so that the character and word numbers of the seeds name
// entries of the dictionaries the target reads with; and the layout of an
// input: byte 0 bit 0 English (else Chinese), bit 1 the old index format,
// the rest the index file.
#pragma once

#include "tools/poibuild/poibuild_dict.h"

namespace navi::poilindexfuzz {

inline constexpr uint8_t kEnglish = 1;
inline constexpr uint8_t kOldFormat = 2;

inline poibuild::DictionarySource source()
{
    poibuild::DictionarySource s;
    s.chinese = {{"北京大学", ""}, {"重庆火锅", "chong qing huo guo"}, {"7天酒店", ""}, {"中华书局", ""},
                 {"KTV广场", ""},  {"5号-线", ""},                      {"京A12", ""}};
    s.english = {"Beijing Railway Station", "Park (East)", "KFC", "Route 66", "Bei Bei Restaurant", "Skypark"};
    return s;
}

}  // namespace navi::poilindexfuzz
