// The junction zoom's size, scale and cross-view rules are being written; until then they change nothing.
#include "Engine/map/view/mapdraw.h"

int32_t MAPGUD_GetZoomRect(tagGRECT *rect)
{
    if (rect != nullptr) {
        *rect = tagGRECT{0, 0, 0, 0};
    }
    return 0;
}
int32_t MAPGUD_GetZoomViewKind(void) { return 0; }
int32_t MAPGUD_SetZoomSize(int32_t) { return 0; }
int32_t MAPGUD_PreGetZoomMapData(void *, void *) { return 0; }
int32_t MAPGUD_ZoomPointTransfer(void) { return 0; }
int32_t MAPGUD_GetRoundPoint(void *, void *) { return 0; }
int32_t MAPGUD_ViewCrossMove(int32_t, int32_t) { return 0; }
int32_t MAPGUD_ViewCrossZoom(int32_t, int32_t) { return 0; }
