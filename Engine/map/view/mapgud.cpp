// The guidance overlays' state and hit results are being written; until then nothing is kept or hit.
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"

int32_t MAPGUD_Create(void) { return 1; }
void MAPGUD_Destroy(void) {}
int32_t MAPGUD_SetMainRoad(int32_t) { return 0; }
int32_t MAPGUD_GetMainRoad(void) { return 0; }
void *MAPGUD_GetHitRoutes(void) { return nullptr; }
void *MAPGUD_GetHitEvents(void) { return nullptr; }
