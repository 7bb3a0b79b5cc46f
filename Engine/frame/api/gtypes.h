/*
 * Basic types and shared records of the navigation engine.
 *
 * Every engine header includes this one. The types are plain C so that any
 * host can embed the engine; records that hold pointers use pointer-sized
 * fields, while file and wire layouts are read field by field elsewhere.
 */
#ifndef NAVI_ENGINE_GTYPES_H
#define NAVI_ENGINE_GTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define GEXTERN_C_BEGIN extern "C" {
#define GEXTERN_C_END }
#else
#define GEXTERN_C_BEGIN
#define GEXTERN_C_END
#endif

GEXTERN_C_BEGIN

/* A 16-bit engine character: one UTF-16 code unit. */
typedef uint16_t GCHAR;

/* An opaque platform handle (lock, semaphore, thread). */
typedef void *GHANDLE;

/* Result code of an engine function that fails without a more precise code. */
#define GD_ERR_FAILED 0x0FFFFFFF
#define GD_OK 0

/* Units of the engine's fixed string buffers. */
#define GMAX_PATH 260
#define GMAX_NAME 64

/* A point in millionths of a degree: x longitude, y latitude. */
typedef struct tagGCOORD {
    int32_t x;
    int32_t y;
} tagGCOORD;

/* A screen point in pixels (fractions kept). */
typedef struct tagFGCOORD {
    float x;
    float y;
} tagFGCOORD;

/* A rectangle: left, top, right, bottom. */
typedef struct tagGRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} tagGRECT;

/* A point of three 32-bit integers (the third a height or unused). */
typedef struct tagGPOINT {
    int32_t x;
    int32_t y;
    int32_t z;
} tagGPOINT;

/* A colour of four bytes. */
typedef struct tagGRGBA {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
} tagGRGBA;

/* An engine object id (a road, an area, a point of the map data). The map
 * layers' own forms share the first five fields; unRev is this form's own. */
typedef struct tagGOBJECTID {
    uint8_t u8LayerID;
    uint8_t u8Rev;
    uint16_t u16AdareaID;
    uint32_t unMeshID;
    uint32_t unObjectID;
    uint32_t unRev;
} tagGOBJECTID;

/* The same id in the kernel modules' form: its first five fields (12 bytes). */
typedef struct tagGVAEOBJECTID {
    uint8_t u8LayerID;
    uint8_t u8Rev;
    uint16_t u16AdareaID;
    uint32_t unMeshID;
    uint32_t unObjectID;
} tagGVAEOBJECTID;

typedef struct tagGDATE {
    uint16_t year;
    uint8_t month;
    uint8_t day;
} tagGDATE;

typedef struct tagGTIME {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t reserved;
} tagGTIME;

typedef struct tagGDATETIME {
    tagGDATE date;
    tagGTIME time;
} tagGDATETIME;

/* An administrative-area key: a country (area code 0) or a city. */
typedef struct tagGADMINCODE {
    int32_t lCountryCode; /* 156 for China */
    int32_t lAdminCode;
} tagGADMINCODE;

/* A POI record (384 bytes): a search result, a favourite or a journey row. */
typedef struct tagGPOI {
    tagGCOORD stCoord;
    int32_t lPriority;
    int32_t lCategoryID;
    int32_t lDistance;
    int32_t lMatchCode;
    int32_t bHighlight;
    int32_t lAdminCode;
    tagGOBJECTID stObjectID;
    tagGCOORD stNaviCoord;   /* navigation entry point */
    GCHAR szName[GMAX_NAME];
    GCHAR szAddr[GMAX_NAME];
    GCHAR szTel[32];
    int32_t lIndex;
    uint8_t ucFlag;
    uint8_t ucPassed;        /* journey rows of a guided route: 1 once the car passed this way point */
    uint8_t aucReserved[2];
} tagGPOI;

/* Administrative-area details (filled by the POI module). */
typedef struct tagGADAREAINFOEX {
    int32_t lAdminCode;
    GCHAR szProvName[32];
    GCHAR szCityName[32];
    GCHAR szTownName[32];
    int32_t nTel;          /* telephone area code */
    tagGCOORD coorCenter;
    int32_t bHasData;      /* 1 when the area's map data is usable */
} tagGADAREAINFOEX;

GEXTERN_C_END

#endif
