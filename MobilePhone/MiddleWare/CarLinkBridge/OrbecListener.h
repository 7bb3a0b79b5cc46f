// The bridge to the car head unit's link: what the navigation tells the car.
//
// Stand-in until the car link comes: it keeps every sound status it is given
// (tests read them back). Safe from any thread.
#pragma once

#include <vector>

class OrbecListener {
public:
    // 1: a voice prompt starts, 0: it ends; forwarded to the car link.
    static void setOrbecSoundStatus(int status);

    static std::vector<int> soundStatuses();
    static void reset();
};
