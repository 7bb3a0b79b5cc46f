/*
 * Location input of the positioning middle layer: the location records
 * (locdata.h) that the GPS dispatch thread hands over one by one come in
 * through LOC_SetLocData, which keeps the current fix up to date field by
 * field and passes each record on to the positioning kernel
 * (MEK_LOC_SetSignInfo) in the kernel's form.
 *
 * Callers serialise: every entry runs under the engine API lock held by the
 * dispatch thread or the car-location tick.
 */
#ifndef NAVI_ENGINE_LOC_INPUT_H
#define NAVI_ENGINE_LOC_INPUT_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/loc_services.h"
#include "Engine/location/locdata.h"

GEXTERN_C_BEGIN

/* Results. */
#define LOC_OK 0
#define LOC_ERR_ARGUMENT 1   /* null, short or malformed record, undefined kind */
#define LOC_ERR_REFUSED 9    /* kind 0, or a compass record while the compass is off */

/* Receiver sentences kept for diagnostics, each with its stored flag: a
 * sentence is stored when its flag is clear, which sets the flag. */
#define LOC_NMEA_SENTENCE 100
#define LOC_GSV_SENTENCES 4
typedef struct tagGLOCSENTENCES {
    char szRmc[LOC_NMEA_SENTENCE];
    char szGga[LOC_NMEA_SENTENCE];
    char aszGsv[LOC_GSV_SENTENCES][LOC_NMEA_SENTENCE];
    char szGsa[LOC_NMEA_SENTENCE];
    uint8_t ucRmcStored;
    uint8_t ucGgaStored;
    uint8_t aucGsvStored[LOC_GSV_SENTENCES];
    uint8_t ucGsaStored;
} tagGLOCSENTENCES;

/* The input's share of the position data record (the car step keeps the
 * rest: real input, the car positions, guide road ids, the map rotation). */
typedef struct tagGLOCINPUT {
    tagGGPSINFOEX stFix;          /* the current fix, position as received (signed) */
    int32_t bOffset;              /* 1: fixes are moved into the map's frame */
    int32_t lOffsetLongitude;     /* the fix's position in the map's frame */
    int32_t lOffsetLatitude;
    tagGLOCCOMPASSREC stCompass;  /* the last compass record, kernel form */
    tagGSATELLITE astSatellite[GLOC_MAX_SATELLITES];  /* numbers -1 when empty */
    tagGGPSINFOEX stPlatformFix;  /* the raw platform fix (map frame while the offset is on) */
    int32_t bHippo;               /* 1: the receiver speaks the HIPPO frame protocol */
    tagGLOCSENTENCES stSentences;
    double dGgaDilution;          /* dilution of precision of the last GGA sentence */
} tagGLOCINPUT;
extern tagGLOCINPUT *g_pstLocInput;

/* Back to the state at creation: everything zeroed, the satellite table
 * empty, offset on (HIPPO input off: LOC_Create sets it from the engine
 * parameters). */
void LOC_ResetInput(void);
/* Empties the satellite table: every slot number -1, the rest 0. */
void LOC_ClearSatellites(void);

/* Takes one record of length bytes. The length must be at least the kind's
 * record length (GLOCDATA_RecordLength); nothing past that length is read.
 * Returns LOC_OK, LOC_ERR_ARGUMENT (null, too short, undefined kind, a
 * coordinate, date or orientation out of range) or LOC_ERR_REFUSED (kind 0,
 * compass while G_LOC_COMPASS_OFF is 1). A refused record changes nothing. */
int32_t LOC_SetLocData(int32_t kind, void *data, int32_t length);

/* Builds the record of a kind from a fix, stamped with time, into record
 * (which must hold GLOCDATA_RecordLength(kind) bytes; nothing past them is
 * written): the record that LOC_SetLocData turns back into the same fields
 * of the fix. Kinds 1 (letters and position as in the fix; x, y 0), 3, 4, 6
 * and 8 (course, speed, altitude, the dilution times 100, as f32), 5
 * (satellites), 7 (date and time, the year as the fix keeps it), 9 (status
 * letter) and 12 (mode letter): LOC_OK. Kinds 0 and 2: LOC_ERR_REFUSED;
 * every other kind, or null: LOC_ERR_ARGUMENT, and nothing is written. */
int32_t LOC_GetLocSignData(int32_t kind, int32_t time, const tagGGPSINFOEX *fix, void *record);

/* A compass, gyro or wheel-pulse sample in the host's form (locdata.h), as
 * LOC_SetLocData takes kinds 10, 13 and 14; the gyro and pulse samples carry
 * the time given here instead of their own. Whatever kind word the record
 * holds, it is taken as the setter's kind. LOC_ERR_ARGUMENT for null, else
 * LOC_SetLocData's result. */
int32_t LOC_SetECompassData(const tagGLOCCOMPASSIN *compass);
int32_t LOC_SetGyroData(const tagGLOCGYROIN *gyro, uint32_t time);
int32_t LOC_SetPulseData(const tagGLOCPULSEIN *pulse, uint32_t time);

/* The GPS state for the application (all zero while G_LOC_MATCH_OFF is 1);
 * 1 for null, else 0. */
int32_t LOC_GetGpsInfo(tagGGPSINFO *info);

GEXTERN_C_END

#endif
