// Route marks and journey points: their drawer is being written; until then they draw nothing.
#include "Engine/map/view/mapdraw.h"

int32_t MAPROUTE_DrawDriveDir(void *, void *, int32_t) { return 0; }
int32_t MAPROUTE_DrawRouteArrow(void *, void *, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t MAPROUTE_DrawJourneyPoint(void *, int32_t) { return 0; }
int32_t MAPROUTE_DrawRoutePoint(void *, void *, int32_t) { return 0; }
int32_t MAPROUTE_GetArrowWidth(int32_t, int32_t *innerWidth, int32_t *outerWidth)
{
    if (innerWidth != nullptr) {
        *innerWidth = 0;
    }
    if (outerWidth != nullptr) {
        *outerWidth = 0;
    }
    return 0;
}
int32_t MAPROUTE_GetArrowColor(int32_t, int32_t, tagGRGBA *fill, tagGRGBA *border)
{
    if (fill != nullptr) {
        *fill = tagGRGBA{0, 0, 0, 0};
    }
    if (border != nullptr) {
        *border = tagGRGBA{0, 0, 0, 0};
    }
    return 0;
}
