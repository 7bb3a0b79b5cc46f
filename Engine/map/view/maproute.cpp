// The route line (MAPROUTE_*): its drawer is being written; until then it draws nothing.
#include "Engine/map/view/mapdraw.h"

int32_t MAPROUTE_Create(void) { return 1; }
void MAPROUTE_Destroy(void) {}
int32_t MAPROUTE_DrawRoute(void *, void *, int32_t, int32_t) { return 0; }
