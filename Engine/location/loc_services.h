/*
 * What the engine frame uses of positioning: the business-layer location and
 * diagnostics modules (GLOC_*, GDIG_*) and the location manager (LOC_*).
 */
#ifndef NAVI_ENGINE_LOC_SERVICES_H
#define NAVI_ENGINE_LOC_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* The GPS state the location manager reports (LOC_GetGpsInfo, 24 bytes):
 * the latest fix's date and time (universal time, the year in full), valid 1
 * when the fix is usable ('A' with at least 3 satellites); all zero while
 * car-location updates are off. */
typedef struct tagGGPSINFO {
    tagGDATE stDate;
    tagGTIME stTime;
    uint8_t ucValid;
    uint8_t ucSatellites;      /* satellites used */
    uint8_t ucEstimated;       /* 1 for a dead-reckoned fix */
    uint8_t ucReserved;
    int32_t lSpeed;            /* km/h */
    int32_t lCourse;           /* degrees */
    int32_t lAltitude;         /* metres */
} tagGGPSINFO;

/* Business-layer location state; its first word is the view-ready flag:
 * the car-location timer draws only once it is 1. */
typedef struct tagGBLLOC {
    int32_t bRefresh;
} tagGBLLOC;
extern tagGBLLOC *g_pstBLLoc;

int32_t GLOC_Startup(void);
int32_t GLOC_Cleanup(void);
/* Creates the engine's global API lock. */
int32_t GDIG_Startup(void);
void GDIG_Clearup(void);

/* The positioning middle layer's start (its position data record, and the
 * BeiDou and HIPPO parsers) and stop (the kernel, the record, the parsers);
 * both 0. */
int32_t LOC_Startup(void);
int32_t LOC_Cleanup(void);

/* The car as the location manager last placed it: the fields the middle
 * layer reads (the car queries and the hand placement of the car). */
typedef struct tagGLOCCAR {
    int32_t bFixValid;         /* 1 while the last satellite fix is valid */
    tagGCOORD stCoord;         /* millionths of a degree */
    float fDirection;          /* degrees */
    int32_t lLevel;            /* road level of the position */
    int32_t lMatchValue;       /* the matched position's word reported with the car */
    tagGVAEOBJECTID stRoadID;    /* the matched road */
    tagGVAEOBJECTID stRoadID2;   /* the second candidate road */
    int32_t lRoadDir;          /* direction on the matched road: 0 along its points, 1 against */
    int32_t lRoadDir2;         /* and on the second road */
} tagGLOCCAR;
extern tagGLOCCAR *g_pstLocCar;

/* One GPS fix as the position data record keeps it: position in millionths
 * of a degree, then the sentence letters and date/time bytes, then speed
 * (km/h), course (degrees), dilution and altitude (metres). */
typedef struct tagGGPSINFOEX {
    int32_t lLongitude;
    int32_t lLatitude;
    uint8_t ucStatus;          /* 'A' valid, 'V' void */
    uint8_t ucEastWest;
    uint8_t ucNorthSouth;
    uint8_t ucYear;            /* year - 2000 */
    uint8_t ucMonth;
    uint8_t ucDay;
    uint8_t ucHour;
    uint8_t ucMinute;
    uint8_t ucSecond;
    uint8_t ucSatellites;
    uint8_t ucMode;            /* 'A', 'D', 'E' estimated, 'N' */
    double dSpeed;
    double dCourse;
    double dDilution;
    double dAltitude;
} tagGGPSINFOEX;
/* The last parsed fix with its position in the map's frame, and the raw
 * platform fix as stored (both zeroed when there is none). */
void LOC_GetOrigianlGpsInfo(tagGGPSINFOEX *fix);
void LOC_GetOrigianlGpsInfoEx(tagGGPSINFOEX *fix);

/* Satellites in view: the position data record keeps a table of
 * GLOC_MAX_SATELLITES slots (a number below 0 marks an empty slot). */
#define GLOC_MAX_SATELLITES 12
typedef struct tagGSATELLITE {
    int32_t lNumber;           /* satellite number; -1 for an empty slot */
    int32_t lUsed;             /* 1 when used in the fix */
    int32_t lElevation;        /* degrees */
    int32_t lAzimuth;          /* degrees */
    int32_t lSnr;              /* signal-to-noise ratio, dB (0..60) */
} tagGSATELLITE;
/* What the application reads (LOC_GetSatelliteInfo): the satellites of the
 * non-empty slots in table order and their count. LOC_SetSatelliteInfo takes
 * all GLOC_MAX_SATELLITES entries, empty ones included, and ignores lCount. */
typedef struct tagGSATELLITEINFO {
    int32_t lCount;
    tagGSATELLITE astSatellite[GLOC_MAX_SATELLITES];
} tagGSATELLITEINFO;

/* The car position record the positioning kernel hands out each tick
 * (MEK_LOC_GetLocInfo, 84 bytes), read by the car step, guidance, safety and
 * the map view. Coordinates in 1e-6 degree (map frame); the heading in
 * degrees counted from east, counter-clockwise. */
typedef struct tagGLOCPOSITION {
    int32_t bValid;            /* always 1 */
    int32_t x;
    int32_t y;
    int32_t lLevel;            /* level value of the position (third coordinate) */
    float fHeading;
    float fAltitude;           /* metres */
    float fSpeed;              /* km/h */
    float afReserved[4];
    int32_t bTurning;          /* 1 while the car is turning */
    int32_t bReverse;          /* 1: against the matched road's point order */
    tagGVAEOBJECTID stRoadID;  /* the matched road */
    tagGVAEOBJECTID stNearRoadID;
    int32_t lRoadNumber;
    uint8_t ucRoadClass;       /* 0 without a matched road */
    uint8_t aucRoadBytes[2];   /* the matched road's kind byte and the byte after it */
    uint8_t ucEstimated;       /* 1 while the position is reckoned without fixes */
} tagGLOCPOSITION;

/* The elevated-road position record (MEK_LOC_GetLocInfo's second record,
 * 72 bytes): the car's place on an elevated road when bOnElevated is 1. */
typedef struct tagGLOCPOSITION3D {
    int32_t bOnElevated;
    int32_t x;
    int32_t y;
    int32_t lLevel;
    float fHeading;
    float fSlope;
    float fAltitude;
    float fSpeed;
    int32_t bTurning;
    int32_t bReverse;
    tagGVAEOBJECTID stRoadID;
    uint8_t aucAttr[2];        /* two attribute bytes of the elevated road */
    uint8_t aucPad[2];
    int32_t alReserved[4];
} tagGLOCPOSITION3D;

/* The heading-up map's smooth rotation as the car step runs it: while
 * bRotating is 1 the map turns by steps lStep of lSteps; lMapAngle is the
 * map rotation now (degrees); bPending is set while a rotation waits for
 * its start. The map elements clear bRotating once the last step is shown. */
typedef struct tagGLOCMAPTURN {
    int32_t bRotating;
    int32_t lStep;
    int32_t lSteps;
    int32_t lMapAngle;
    int32_t bPending;
} tagGLOCMAPTURN;
extern tagGLOCMAPTURN *g_pstLocMapTurn;

/* A satellite position handed to the national offset (O2, loc_nmea.h): its
 * date (year in full) and time, its altitude in metres (lValue) and the
 * position (x longitude, y latitude, 1e-6 degree WGS-84). O2 writes the moved
 * position (x, y) to its second argument and returns 1 when it could. */
typedef struct tagGO2FIX {
    tagGDATETIME stTime;
    int32_t lValue;
    int32_t x;
    int32_t y;
} tagGO2FIX;

/* Roads parallel to the car's road: the kernel's list (204 bytes), which
 * MEK_LOC_GetParallelRoad copies out whole. */
#define GLOC_MAX_PARALLEL 10
typedef struct tagGLOCPARALLEL {
    int32_t nCount;                              /* 0 .. GLOC_MAX_PARALLEL */
    tagGVAEOBJECTID astRoad[GLOC_MAX_PARALLEL];  /* object ids */
    int32_t alRoadNo[GLOC_MAX_PARALLEL];         /* road numbers */
    int32_t alSide[GLOC_MAX_PARALLEL];           /* 1, 2, ... right; -1, -2, ... left */
} tagGLOCPARALLEL;

/* The position record's blink flag of the safety pictures (1: the blinking
 * variant is shown). */
int32_t LOC_GetSafeBlink(void);

/* ---- What the location module calls of modules that do not declare it yet -- */

/* The national offset of a fix: the fix's position (with its date and
 * altitude) moved into the map's frame; 1 when converted, else 0. */
int32_t Location_SetGpsToVM(const tagGGPSINFOEX *fix, int32_t *longitude, int32_t *latitude);

/* The BeiDou sentence parser and the HIPPO frame parser: their states'
 * creation (1) and destruction. */
int32_t BDGPS_Create(void);
void BDGPS_Destroy(void);
int32_t HIPPO_Create(void);
void HIPPO_Destroy(void);
/* HIPPO receiver input (loc_hippo.h): raw bytes cut into frames and queued
 * (the number of messages queued), the queued messages applied to the fix
 * and the satellite table, and 1 when bytes look like HIPPO frames. */
int32_t HIPPO_Parse(const void *bytes, int32_t length);
void HIPPO_Dispatch(int32_t count, int32_t flags);
int32_t HIPPO_IsHippo(const void *bytes, int32_t length);

/* The GPS replay: its state's creation and destruction, and 1 while a replay
 * feeds the location queue (platform records are refused then). */
int32_t GGPSRP_Create(void);
int32_t GGPSRP_Destroy(void);
int32_t GGPSRP_IsReplaying(void);

/* Traffic boards: asks for the board list of an administrative area (kind 2:
 * the car entered the area). */
int32_t GTFB_ReqTrafficBoardList(int32_t adminCode, int32_t kind);

/* Guidance: 1 while a route is guided. */
extern int32_t g_IsStartGuiding;

/* The guidance middle layer's state (Engine/guide/middle/gud_state.h): the
 * car step leaves the tick time and the car position of each tick there and
 * speaks through its sound callback (kind GUD_SOUND_AREA: the car entered
 * another administrative area). */
struct tagGGUIDANCE;
extern struct tagGGUIDANCE *g_pstguidance;
/* Hands the prompt due at this car step to the sound callback. */
int32_t GUD_PlayNaviSound(void);

/* The next maneuver as guidance reports it (VMMID_GetManeuverInfo). */
typedef struct tagGMANEUVERINFO {
    tagGOBJECTID stCurRoad;    /* the road the car is on */
    uint32_t ulTurnKind;       /* turn picture number; bit 31 is a flag */
    int32_t lDistance;         /* metres to the maneuver */
    int32_t lMinutes;
    int32_t lRemainDistance;   /* metres to the destination */
    int32_t lRemainMinutes;
    GCHAR szRoadName[64];
    GCHAR szNextName[64];
} tagGMANEUVERINFO;
/* Turn kind of the destination (bit 31 cleared). */
#define GMANEUVER_TURN_DESTINATION 6

GEXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(tagGLOCPOSITION) == 84, "car position record layout");
static_assert(sizeof(tagGLOCPOSITION3D) == 72, "elevated-road position record layout");
static_assert(sizeof(tagGSATELLITEINFO) == 4 + GLOC_MAX_SATELLITES * 20, "satellite record layout");
#endif

#endif
