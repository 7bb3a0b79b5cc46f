// A prompt text read as a driver hears it, in Chinese or English: the
// distance it speaks first, the roundabout exit it names, the road it
// names, and what makes it sound wrong (stray blanks, commas without a
// pause, a number and its unit at odds, a stand-in spoken for a missing
// road name). The reading knows the wordings only as a listener would: no
// engine table is consulted.
#pragma once

#include <string>
#include <vector>

namespace navi::drivetest {

enum class Language { Chinese, English };

// The texts spoken in place of a missing road name: the engine's phrase for
// a road without a name, for a special road without one, and its kernel
// word for an unknown road.
inline const char *const kNoNameChinese[] = {"无名路", "特殊道路", "未知道路"};
inline const char *const kNoNameEnglish[] = {"Unnamed road", "Special road", "No Defined Road"};

// Whether a road name is one of those stand-ins (English ones in any case).
bool IsNoName(const std::string &name);

// The part of a prompt about the maneuver it announces: the text before a
// follow-on that tells the next one ("，随后40米左转", ", then in 40 meters
// turn left").
std::string AboutThisManeuver(const std::string &text, Language language);

// The first distance spoken in the text ("前方1.5公里", "In 300 meters",
// "Please follow the road 2 kilometers"), in metres; false when it speaks
// none.
bool FirstDistance(const std::string &text, Language language, double *metres);

// Whether the prompt is the follow-the-road prompt, which tells how far the
// next maneuver is but not what it is.
bool FollowsTheRoad(const std::string &text, Language language);

// An exit number named in the text ("第2出口", "2nd exit", "second exit").
struct ExitNamed {
    int number = 0;
    std::string words;      // as spoken
    bool wellFormed = true; // English: the ordinal's ending fits the number
};
std::vector<ExitNamed> ExitsNamed(const std::string &text, Language language);

// The road a prompt names as the one the maneuver enters ("至X", "onto X",
// "at X"); empty when it names none. A direction ("往X方向", "toward X")
// names a road farther on, as a signpost does, and is not such a road.
std::string RoadNamed(const std::string &text, Language language);

// What sounds wrong in a prompt text, one short phrase each; empty when
// nothing does.
std::vector<std::string> TextFaults(const std::string &text, Language language);

}  // namespace navi::drivetest
