// Main roads, traffic events on the route and route hits: their drawer is being written; until then nothing is drawn or hit.
#include "Engine/frame/api/vmbl_types.h"
#include "Engine/map/view/mapdraw.h"

int32_t MAPGUD_DrawMainRoad(void *) { return 0; }
int32_t MAPGUD_GetTrafEventOnPath(void *, void *, void **events, int32_t *count)
{
    if (events != nullptr) {
        *events = nullptr;
    }
    if (count != nullptr) {
        *count = 0;
    }
    return 0;
}
int32_t MAPGUD_DrawTrafEventOnPath(void *, void *, int32_t) { return 0; }
int32_t MAPGUD_SelectGuideRouteByHit(int32_t, int32_t, int32_t *) { return 0; }
int32_t MAPGUD_GetEvenInfoByHit(const tagGSELECTPARAM *, int32_t *) { return 0; }
