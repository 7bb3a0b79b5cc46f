/*
 * The car step of the positioning middle layer: once per tick of the
 * car-location loop (GLOC_SetGpsCarLocTimerProc, through VMMID_SetGpsCarLoc)
 * it asks the positioning kernel for the car position of this instant and
 * hands it on: to the avoid store's clock, to guidance (its tick time, its
 * car position, the once-a-second heartbeat and the prompt due), to the map
 * view (centre the main view on the car; in heading-up mode turn the map,
 * smoothly at the end of a turn when G_MAP_ANTIALIAS is 1), to the track
 * recorder, to the administrative-area notice and to the safety and traffic
 * announcements. It also keeps the guide road ids that the kernel's matching
 * prefers, and answers where the car was last placed.
 *
 * The kernel is reached only through the kernel facade (MEK_LOC_*), the map
 * scene through MEK_GRA_*. Callers serialise: the tick holds the engine API
 * lock and the guidance lock. The car step takes no lock of its own; the
 * avoid store keeps its clock in one atomic word, so the step updates it
 * without the detour lock.
 *
 * Coordinates are signed 1e-6 degree (east and north positive) everywhere;
 * kernel headings count degrees from east, counter-clockwise.
 */
#ifndef NAVI_ENGINE_LOC_CARSTEP_H
#define NAVI_ENGINE_LOC_CARSTEP_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* Results of LOC_SetGpsCarLoc. */
#define LOC_CAR_NOT_PLACED 0
#define LOC_CAR_PLACED 1

/* Guide road ids kept for the kernel's matching (each list). */
#define LOC_MAX_GUIDE_ROADS 50
/* Square around the car in which guidance looks for guide road ids (m). */
#define LOC_GUIDE_ROAD_RANGE 500
/* Guidance takes its once-a-second sample when this much time (ms) has
 * passed since the last one. */
#define LOC_HEARTBEAT_MS 1000u
/* Smooth rotation turns the map this many degrees per second of ticks. */
#define LOC_TURN_DEGREES_PER_S 30

/* The car step's share of the position data record. */
typedef struct tagGLOCCARSTEP {
    int32_t bRealInput;                  /* 0 while a demo or a track replay moves the car */
    int32_t bHaveLast;                   /* 1 once a position passed the unchanged test */
    tagGLOCPOSITION stLastPos;           /* the last position that passed it */
    tagGLOCPOSITION stPlaced;            /* the car as last placed */
    tagGLOCPOSITION3D stPlaced3D;
    tagGVAEOBJECTID astGuideRoad[LOC_MAX_GUIDE_ROADS];
    int32_t lGuideRoadCount;
    tagGVAEOBJECTID astGuideRoad3D[LOC_MAX_GUIDE_ROADS];
    int32_t lGuideRoad3DCount;
    int32_t lLastLanguage;               /* engine parameter 1 as last seen */
    void *pGuideRoute;                   /* the guide route the ids were taken for */
    uint32_t ulHeartbeat;                /* engine time of guidance's last sample */
    int32_t lStartAngle;                 /* smooth rotation: where it started, */
    int32_t lStep;                       /* degrees per tick (signed), */
    int32_t lTurn;                       /* and the whole turn (signed, |turn| <= 180) */
    int32_t lTickMs;                     /* tick interval of the loop */
    int32_t bTrackRecording;
    int32_t lTrackSecond;                /* fix second last served to the track; -1 none */
} tagGLOCCARSTEP;
extern tagGLOCCARSTEP *g_pstLocCarStep;

/* Back to the state at creation: real input on, nothing placed, no guide
 * road ids, rotation idle at angle 0, the tick interval read from
 * G_LOC_UPDATE_RATE (1000 / rate ms, 100 ms for rates below 1). Points
 * g_pstLocCar and g_pstLocMapTurn at this module's records. */
void LOC_ResetCarStep(void);
/* What the position data record's clearing (LOC_Destroy) takes of this
 * share: real input back on, no guide road ids (both lists). */
void LOC_DestroyCarStep(void);

/* The car step at engine time nowMs (locclock.h; the bits are read as an
 * unsigned count). LOC_CAR_PLACED when the car was placed this tick, else
 * LOC_CAR_NOT_PLACED (real input off, G_LOC_MATCH_OFF, no kernel position,
 * a position outside -180..180 / -90..90 degrees, or the car has not moved). */
int32_t LOC_SetGpsCarLoc(int32_t nowMs);

/* Places the car where a simulated drive (demo drive, route demo) moved it,
 * as a placed real fix would: the placed records (pos3d may be null: left as
 * it is) and the car the map shows (position, heading, level and roads of
 * pos). Nothing for a null pos. */
void LOC_PlaceSimulatedCar(const tagGLOCPOSITION *pos, const tagGLOCPOSITION3D *pos3d);

/* Refreshes the guide road ids for the kernel when the kernel finds them
 * stale, engine parameter 1 changed or the guide route changed; 0. */
int32_t LOC_UpdateGuideRoadId(void);

/* out[0], out[1]: the placed car's x, y; out[2]: its heading in whole
 * degrees (truncated). Nothing for null. */
void LOC_GetLocInfo(int32_t *out);

/* Map rotation angle of a kernel heading h in degrees: 90 - h for
 * 0 <= h < 270, 450 - h for 270 <= h <= 360, -1 for any other h. */
float LOC_GetMapAngle(float heading);

/* Switches real position input (0 while a demo drive, route demo, model
 * demo or track replay moves the car); returns on. */
int32_t LOC_EnableSetLocInfo(int32_t on);
int32_t LOC_EnableGetLocInfo(void);

GEXTERN_C_END

#endif
