// The sign posts' pictures (kind 5) in a map database (see zoom_db.h): index
// "sign.idx" (one record number a picture) and data "sign.dat", each record
// with a day and a night variant where the test needs one.
#pragma once

#include <string>

#include "tests/mapview/zoom_db.h"

namespace navi::test {

struct SignPostPictures {
    static constexpr int32_t kW = 50;   // every sign picture's own size
    static constexpr int32_t kH = 20;
    // Picture numbers.
    static constexpr uint32_t kBackground = 1;  // two halves (day, night)
    static constexpr uint32_t kArrow = 2;       // a patch on a transparent picture (day only)
    static constexpr uint32_t kBadArrow = 3;    // the arrow with its zlib stream garbled
    static constexpr uint32_t kCount = 3;

    static constexpr Colour kDayLeft{255, 128, 0}, kDayRight{128, 128, 128};
    static constexpr Colour kNightLeft{0, 0, 128}, kNightRight{0, 128, 0};
    static constexpr Colour kArrowColour{255, 255, 255};
    // The arrow's patch in the picture's own pixels.
    static constexpr int32_t kArrowX0 = 10, kArrowX1 = 20;
    static constexpr int32_t kArrowY0 = 5, kArrowY1 = 15;

    // Writes the scene with the sign pictures and opens it.
    static bool build(PictureDb &db, const std::string &root, std::string *error);
};

}  // namespace navi::test
