// The journey points the map draws: their reader is being written; until then no point is set.
#include <cstring>

#include "Engine/map/view/mapdraw.h"

int32_t MAPGUD_GetJnyPointForDraw(tagGPOI *points, int32_t)
{
    if (points == nullptr) {
        return 1;
    }
    std::memset(points, 0, 7 * sizeof(tagGPOI));
    return 0;
}
