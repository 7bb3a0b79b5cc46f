/*
 * The demo module's state, shared by the file readers and journeys
 * (mdl.cpp) and the model demo (mdl_model.cpp). One record, cleared at
 * start-up and at clean-up.
 */
#ifndef NAVI_ENGINE_GUIDE_MDL_STATE_H
#define NAVI_ENGINE_GUIDE_MDL_STATE_H

#include "Engine/guide/jny.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/mdl/mdl.h"

typedef struct tagGMDLPARAM {
    int32_t nLastJourney;                       /* last journey read, -1 none */
    int32_t nLastGroup;                         /* last model group read, -1 none */
    int32_t nGroups;
    int32_t nJourneys;
    tagGDEMOMODELGROUP astGroup[MDL_MAX_GROUPS];
    tagGDEMOMODEL astModel[MDL_MAX_GROUPS][MDL_MAX_MODELS];
    /* The names as the files give them (up to three with "::"). */
    GCHAR aszGroupNames[MDL_MAX_GROUPS][MDL_NAME_UNITS];
    GCHAR aszModelNames[MDL_MAX_GROUPS][MDL_MAX_MODELS][MDL_NAME_UNITS];
    tagGDEMOJOURNEY astJourney[MDL_MAX_JOURNEYS];
    GCHAR aszJourneyNames[MDL_MAX_JOURNEYS][MDL_NAME_UNITS];
    tagGDEMOJOURNEYITEM astItem[MDL_MAX_JOURNEYS];
    int32_t nStep;                              /* degrees a turning step */
    int32_t nAngle;                             /* current turning angle */
    int32_t bModelRunning;
    int32_t bJourneyRunning;
    int32_t bModelRead;
    int32_t bJourneyRead;
    /* What a journey demo replaced. */
    int32_t bHadRoute;                          /* a route summary was saved */
    tagVMGUIDEROUTEINFO stRouteInfo;
    tagGPOI astJourneyPoint[JNY_ROWS];
    int32_t anJourneyOption[JNY_ROWS];
    tagVMCARLOC stCar;
    int32_t nViewType;
    int32_t nRouteRule;
} tagGMDLPARAM;

extern tagGMDLPARAM g_stMDLParam;

/* The current system language (0-2; 0 when it cannot be read). */
int32_t mdl_Language(void);
/* Decodes a position code; 1 when it gives a point. */
int32_t mdl_Decode(const GCHAR *code, tagGCOORD *at);
/* 1 when the map data has an administrative area at the point. */
int32_t mdl_HasMapData(const tagGCOORD *at);

#endif
