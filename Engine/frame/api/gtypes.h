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
