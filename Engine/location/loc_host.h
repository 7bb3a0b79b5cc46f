/*
 * Host adapter of location input: turns what the host's location service
 * reports (a satellite fix, a compass heading, the passing of time) into the
 * engine's location records (locdata.h) and hands them to a sink, by default
 * VMBL_SetLocData.
 *
 *   - a fix gives kinds 1, 3 (only with a valid course), 4, 5, 6, 7, 8 and 9,
 *     in that order, all stamped with the same time;
 *   - a heading gives one kind 10;
 *   - when 20 s pass without a fix, one kind-9 record with status 'V' says
 *     that the fix is lost (once, until the next fix).
 *
 * One adapter per location source; its calls are not locked (the host calls
 * them from its location thread or main loop, one at a time).
 */
#ifndef NAVI_ENGINE_LOC_HOST_H
#define NAVI_ENGINE_LOC_HOST_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* A satellite fix as the host's location service reports it. */
typedef struct tagGLOCHOSTFIX {
    double dLongitude;         /* degrees, east positive (WGS-84) */
    double dLatitude;          /* degrees, north positive */
    double dAltitude;          /* metres */
    double dSpeed;             /* km/h */
    double dCourse;            /* degrees from north, clockwise */
    int32_t bCourseValid;      /* 0: the course is unknown (standing still) */
    int32_t lSatellites;       /* satellites used */
    double dDilution;          /* horizontal dilution of precision */
    tagGDATETIME stUtc;        /* universal time of the fix, year in full */
} tagGLOCHOSTFIX;

/* Where the records go: (kind, record, length) -> the queue's result. */
typedef int32_t (*GLOCHOST_SINK)(int32_t kind, void *data, int32_t length);

/* Milliseconds without a fix after which the fix is reported lost. */
#define GLOCHOST_FIX_TIMEOUT_MS 20000

typedef struct tagGLOCHOST {
    GLOCHOST_SINK pfnSink;
    uint32_t ulLastFixMs;      /* engine time of the last fix (or of the start) */
    int32_t bLostSent;         /* the 'V' record went out since the last fix */
} tagGLOCHOST;

/* Starts an adapter at engine time nowMs; a null sink means VMBL_SetLocData. */
void LOCHOST_Init(tagGLOCHOST *host, GLOCHOST_SINK sink, uint32_t nowMs);
/* The records of one fix at engine time nowMs; the number of records the
 * sink took (result 0), or -1 for a null argument or a position out of range. */
int32_t LOCHOST_OnFix(tagGLOCHOST *host, const tagGLOCHOSTFIX *fix, uint32_t nowMs);
/* One compass record (orientation 0 none, 1..4 the screen's orientation);
 * the sink's result, or -1 for a null adapter. */
int32_t LOCHOST_OnHeading(tagGLOCHOST *host, float heading, int32_t orientation, uint32_t nowMs);
/* Call regularly (e.g. once a second): sends the one 'V' record when
 * GLOCHOST_FIX_TIMEOUT_MS passed since the last fix; 1 when it did, else 0. */
int32_t LOCHOST_OnTime(tagGLOCHOST *host, uint32_t nowMs);

GEXTERN_C_END

#endif
