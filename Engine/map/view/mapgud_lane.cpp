// The lane board's drawer is being written; until then it draws nothing.
#include "Engine/map/view/mapdraw.h"

int32_t MAPGUD_DrawLane(void *) { return 0; }
int32_t MAPGUD_ClassifyLanes(tagGRECT *, int32_t *, const uint16_t *, int32_t) { return 0; }
