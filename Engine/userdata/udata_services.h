/*
 * What the engine frame uses of user data: the business-layer track module
 * (GTRC_*) and the favourites, track, safety, travel-guide and user
 * safety-point managers.
 */
#ifndef NAVI_ENGINE_UDATA_SERVICES_H
#define NAVI_ENGINE_UDATA_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t GTRC_Startup(void);
int32_t GTRC_Cleanup(void);

int32_t FAV_Startup(void);
int32_t FAV_Cleanup(void);
/* Keeps the favourites of the given categories (bits) for the map. */
int32_t FAV_GetFavoriteListForDraw(int32_t categories);
int32_t TRC_Startup(void);
int32_t TRC_Cleanup(void);
int32_t SAF_Startup(void);
int32_t SAF_Cleanup(void);
int32_t TRV_Startup(void);
int32_t TRV_Cleanup(void);
int32_t USA_Startup(void);
int32_t USA_Cleanup(void);

/* ---- Safety hints as the map's safety layer reads them ----------------------------
 * The safety module tracks the next cameras, speed limits and danger zones
 * ahead of the car in five hint slots: 0 and 1 camera-like hints (type 4 a
 * speed camera with its limit), 2 and 3 speed-limit hints, 4 danger warnings. */
#define GSAF_HINT_SLOTS 5
typedef struct tagGSAFHINT {
    int16_t sType;              /* 0: the slot is empty */
    int16_t sValue;             /* speed hints: the limit in km/h */
    int32_t lX;                 /* position, millionths of a degree */
    int32_t lY;
    int32_t lDistance;          /* slots 0 and 1: metres to the hint */
} tagGSAFHINT;
typedef struct tagGSAFPARAM {
    int32_t lActiveCount;       /* active safety items */
    tagGSAFHINT astHint[GSAF_HINT_SLOTS];
    tagGRECT astHintRect[2];    /* the hint panel: landscape, portrait (all zero: none) */
} tagGSAFPARAM;
extern tagGSAFPARAM g_stSAFParam;
/* The user safety points' state: the count of active points. */
typedef struct tagGUSAPARAM {
    int32_t lActiveCount;
} tagGUSAPARAM;
extern tagGUSAPARAM g_stUSAParam;
/* The picture of a hint: place 0 on the map, 1 in the panel; blink selects
 * the blinking variant; 0 when there is none. */
int32_t SAF_GetBitmapID(int32_t slot, int32_t language, int32_t place, int32_t type, int32_t blink, int32_t value);
/* 1 when a danger type is high risk. */
int32_t SAF_IsHighRisk(int32_t type);
/* Takes a guide route's road list for the safety-camera filter; 0 on success. */
int32_t SAF_GetStaticRoadList(void *route);
/* Forgets the safety points collected along the guided route. */
void SAF_ClearStaticRoadList(void);

/* ---- Favourites as the kernel store hands them out ---------------------------------- */

/* Class mask of every favourite class. */
#define GFAV_ALL_CLASSES 255
/* One kernel favourite record (MEK_FAV_GetList hands out an array of them). */
typedef struct tagVMFAVORITEPOI {
    int32_t FavType;             /* class value */
    GCHAR czAddr[64];
    GCHAR czName[64];
    GCHAR czTel[32];
    GCHAR czTownName[32];
    int32_t nCatCode;            /* POI category code */
    tagGVAEOBJECTID stObjectID;  /* the POI in the map data */
    int32_t nRegionID;           /* administrative-area code */
    int32_t Lon;                 /* millionths of a degree */
    int32_t Lat;
    int32_t ELonOff;             /* navigation entry point */
    int32_t ELatOff;
    uint8_t ucYear;              /* save time: year - 2000 */
    uint8_t ucMonth;
    uint8_t ucDay;
    uint8_t ucHour;
    uint8_t ucMinute;
    uint8_t ucSecond;
    uint32_t uIconID;            /* 1..12 */
} tagVMFAVORITEPOI;

GEXTERN_C_END

#endif
