/*
 * The business-layer journey module: the journey lock, the demo journey and
 * the journey rows (start, way points 1-5, destination), which it passes on
 * to the middle layer unchanged.
 */
#ifndef NAVI_ENGINE_GJNY_H
#define NAVI_ENGINE_GJNY_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/middle/vmmid_types.h"

GEXTERN_C_BEGIN

int32_t GJNY_Startup(void);
void GJNY_Cleanup(void);
int32_t GJNY_Create(void);
void GJNY_Destroy(void);
int32_t GJNY_LoadDemoJourney(int32_t index);
int32_t GJNY_UnloadDemoJourney(void);

/* Journey rows: each forwards to the middle layer (VMMID_*) and returns its
 * result. rows receives a pointer to the seven tagGPOI rows. */
int32_t GJNY_AddJourneyPoint(int32_t row, tagGPOI *poi, int32_t type);
int32_t GJNY_SetAddJourneyPointCB(GADDJOURNEYPOINTCB callback, void *userData);
int32_t GJNY_DelJourneyPoint(int32_t row);
int32_t GJNY_ClearJourneyPoint(void);
int32_t GJNY_GetJourneyPoint(void *rows);
int32_t GJNY_GetCurrentJourneyPoint(void *rows);
int32_t GJNY_GetDemoJourneyList(int32_t *list);

GEXTERN_C_END

#endif
