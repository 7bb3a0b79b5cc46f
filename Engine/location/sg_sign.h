/*
 * Signal input of the positioning kernel: every location record passes
 * here first. It is converted to the kernel's integer form, kept in the
 * sign history (newest first, packed) and, for GPS records, assembled with
 * the other records of the same instant into a GPS sample (position,
 * course, speed, altitude, status) that is filtered against its
 * predecessors and extrapolated one step ahead (dead reckoning). The
 * matching modules read the GPS history.
 *
 * Records of one instant: a record opens a new sample when its time is more
 * than 300 ms after the open sample's (unsigned difference, every mode).
 * A position arriving sooner, after the open sample is complete, is the next
 * fix of a receiver faster than that (5 or 10 fixes a second): it too pushes
 * the complete sample into the history and opens a new one.
 * Courses: the host sends a bearing in degrees (clockwise from north); a
 * negative or non-finite bearing is no course. The kernel form keeps -1 for
 * no course and 0 ... 3,599,999 (kernel convention) for a course, and each
 * sample carries its own "course valid" flag, so due north is a course like
 * any other. Positions are signed (south and west negative); each sample
 * says which fields it holds, so no coordinate value stands for "missing".
 *
 * The jump correction (a fix three times farther than the step before,
 * within 1,200 ms) is not run: the gate that would run it compares a word
 * that never reaches its threshold, and the filter and the matching already
 * cope with single outliers.
 *
 * Called by the kernel facade (loc_kernel.cpp); calls the geometry
 * (cm_geo.h), the common state (cm_kernel.h) and the log (cm_log.h).
 */
#ifndef NAVI_ENGINE_SG_SIGN_H
#define NAVI_ENGINE_SG_SIGN_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/locdata.h"

GEXTERN_C_BEGIN

/* Record times above this have it subtracted. */
#define SG_TIME_WRAP 2100000000u
/* A record more than this after the open sample opens a new one. */
#define SG_NEW_INSTANT_MS 300u
/* Sign history and GPS history limits. */
#define SG_SIGN_MAX 2048
#define SG_GPS_HIST_MAX 64
/* No course in a kernel course record. */
#define SG_NO_COURSE (-1)
/* Empty values of a sample's fields. */
#define SG_EMPTY_ALTITUDE (-10000)
#define SG_EMPTY_SPEED (-10000)

/* Kernel form of kinds 3, 4, 6 (value x 10,000), 5 (count), 9 and 12 (letter). */
typedef struct tagSGVALUE {
    int32_t lKind;
    int32_t lValue;
    uint32_t ulTime;
} tagSGVALUE;
/* Kernel form of kind 8: the three values x 10,000. */
typedef struct tagSGPREC {
    int32_t lKind;
    int32_t alValue[3];
    uint32_t ulTime;
} tagSGPREC;
/* Kernel form of kind 10: the heading x 10,000 as sent (a bearing). */
typedef struct tagSGCOMPASS {
    int32_t lKind;
    uint8_t ucOrientation;
    uint8_t aucPad[3];
    int32_t lHeading;
    uint32_t ulTime;
} tagSGCOMPASS;

/* A kernel record: the location record's area in kernel form. */
typedef struct tagSGSIGN {
    union {
        int32_t lKind;
        tagGLOCFIXREC stFix;
        tagGLOCNMEAREC stNmea;
        tagSGVALUE stValue;
        tagGLOCDATEREC stDate;
        tagSGPREC stPrec;
        tagSGCOMPASS stCompass;
        tagGLOCSENSORREC stSensor;
        tagGLOCGYROREC stGyro;
        tagGLOCPULSEREC stPulse;
        uint8_t aucBytes[GLOCDATA_KERNEL_RECORD];
    } u;
} tagSGSIGN;

/* Fields a sample holds (tagSGGPSPOS.ucFields). */
#define SG_FIELD_POS 0x01
#define SG_FIELD_COURSE 0x02
#define SG_FIELD_SPEED 0x04
#define SG_FIELD_ALTITUDE 0x08
#define SG_FIELD_STATUS 0x10
#define SG_FIELDS_ALL 0x1F

/* One GPS sample (entry 0 of the history is the one being assembled). */
typedef struct tagSGGPSPOS {
    int32_t x;
    int32_t y;
    int32_t level;
    int32_t lLongitude;
    int32_t lLatitude;
    int32_t lReserved;
    int32_t lReckonX;
    int32_t lReckonY;
    int32_t lReckonLevel;
    int32_t lCourse;   /* kernel heading, -1 none */
    int32_t lAltitude; /* m x 10,000 */
    int32_t lSpeed;    /* km/h x 10,000 */
    uint32_t ulTime;
    uint8_t ucStatus; /* 'A', 'V' or 'N' */
    uint8_t ucComplete;
    uint8_t ucFields;   /* SG_FIELD_* */
    uint8_t ucReckoned; /* the reckoning produced the reckoned position */
} tagSGGPSPOS;

void sgInit(void);
void sgUnInit(void);
/* Converts a location record (kernel record area of 136 bytes, as the middle
 * layer hands it) to kernel form, with the time wrap applied to both. */
void sgSignTrans(void *record, tagSGSIGN *out);
/* A course bearing becomes a kernel heading. */
void sgCorrectInvalidSign(tagSGSIGN *sign);
/* Stored length of a kind; 0 for kinds outside 1..14. */
int32_t sgSignLength(int32_t kind);
/* Stores a record at the front of the sign history; the new count, -1 when
 * refused (kind outside 1..14). */
int32_t sgAddSignInfo(const tagSGSIGN *sign);
int32_t sgGetCount(void);
int32_t sgGetSignCount(int32_t kind);
/* The k-th newest record of a kind: its index, or -1. */
int32_t sgGetSign(int32_t kind, int32_t k, tagSGSIGN *out);
/* The first record of a kind at or after an index: its index, or -1. */
int32_t sgGetSignFromStart(int32_t kind, int32_t from, tagSGSIGN *out);
/* The fix, gyro and pulse records (kinds 1, 13 and 14) from the first fix at
 * or after index from (0 newest) on towards older records, up to and
 * including the n-th fix met: pointers to their stored bytes (each record
 * starts with its kind and is sgSignLength(kind) bytes long) in out, at most
 * max of them. The number written; 0 for n below 1; -1 when fewer than n
 * fixes lie at or after from, when out is NULL or when max is too small to
 * hold them all (out is left untouched then). The pointers stay valid until
 * the next sgAddSignInfo or sgInit. */
int32_t sgGetSignExGGP(int32_t from, int32_t n, const void **out, int32_t max);
uint32_t sgGetTickTime(void);
uint32_t sgGetSignTickTime(const tagSGSIGN *sign);
int32_t sgCheckSignIsGps(const tagSGSIGN *sign);
/* The input log line ("@POS" ... "@MOV") of a record, or NULL for a kind
 * without one; one static buffer. */
const char *sgGenerateLogString(const tagSGSIGN *sign);
/* Takes a GPS record into the samples; 1 when a sample was completed. */
int32_t sgGenerateGpsPosition(const tagSGSIGN *sign);
void sgGenNewRecode(void);
/* Copies a record's field into the open sample; without a record fills the
 * open sample's missing fields from the previous one (-1 when none). */
int32_t sgFillFullGps(const tagSGSIGN *sign);
int32_t sgGetGpsHistCount(void);
/* Copy of entry index; 1 ok, 0 out of range. */
int32_t sgGetGpsHistData(int32_t index, tagSGGPSPOS *out);
tagSGGPSPOS *sgGetGpsHistDataPt(int32_t index);
void sgDealData(void);
void sgFilterSign(void);
void sgReckonNextPos(void);

GEXTERN_C_END

#endif
