// The junction zoom's drawer is being written; until then it draws nothing.
#include "Engine/map/view/mapdraw.h"

int32_t MAPGUD_ClrZoomMemBlock(void) { return 0; }
int32_t MAPGUD_DrawZoom(void *, void *) { return 0; }
int32_t MAPGUD_DrawRoundPoint(void *) { return 0; }
int32_t MAPGUD_DrawZoomJourneyPoint(void *) { return 0; }
