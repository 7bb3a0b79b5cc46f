// The junction zoom's data: its preparation is being written; until then there is no zoom.
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapzoom.h"

int32_t MAPDATA_GetZoomData(void) { return 0; }
int32_t MAPDATA_CreateZoomMapViewObj(int32_t, int32_t) { return 0; }
void MAPDATA_FreeZoomObject(void) {}
int32_t MAPDATA_GetZoomViewObject(void *) { return 0; }
