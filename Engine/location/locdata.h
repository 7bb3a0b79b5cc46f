/*
 * Location records: the typed samples (fixes, course, speed, date, precision,
 * compass, gyro, wheel pulses, ...) that the host hands to the engine with
 * VMBL_SetLocData, that the GPS replay builds, and that the positioning
 * kernel keeps. This header is the one place that says what their bytes
 * mean: the business-layer queue, the middle layer's input, the host adapter
 * and the kernel all use these records and lengths.
 *
 * Every record starts with its kind (an i32, tagGLOCDATATYPE) and carries the
 * time of the sample in milliseconds of the engine clock (locclock.h). Words
 * are 32-bit positions counted from 0. Records are native structs of exactly
 * the lengths below (checked at compile time): a record of a kind is always
 * GLOCDATA_LEN_<kind> bytes long, and a shorter one is refused unread.
 *
 * Kinds 10, 13 and 14 have two forms: the host's (what VMBL_SetLocData
 * takes) and the kernel's (what the middle layer converts it into). Both
 * forms of a kind have the same length.
 */
#ifndef NAVI_ENGINE_LOCDATA_H
#define NAVI_ENGINE_LOCDATA_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

typedef enum tagGLOCDATATYPE {
    GLOCDATA_NONE = 0,         /* refused (9) */
    GLOCDATA_FIX = 1,          /* position */
    GLOCDATA_NMEA = 2,         /* one raw receiver sentence (dumped, not parsed) */
    GLOCDATA_COURSE = 3,       /* f32 degrees */
    GLOCDATA_SPEED = 4,        /* f32 km/h */
    GLOCDATA_SATELLITES = 5,   /* i32 satellites used */
    GLOCDATA_ALTITUDE = 6,     /* f32 metres */
    GLOCDATA_DATETIME = 7,     /* universal date and time of the fix */
    GLOCDATA_PRECISION = 8,    /* dilution of precision x 100 and two more values */
    GLOCDATA_STATUS = 9,       /* 'A' valid, 'V' void */
    GLOCDATA_COMPASS = 10,
    GLOCDATA_SENSOR = 11,      /* block of twelve sensor readings */
    GLOCDATA_MODE = 12,        /* positioning mode letter */
    GLOCDATA_GYRO = 13,
    GLOCDATA_PULSE = 14,       /* wheel pulses */
    GLOCDATA_RESERVED15 = 15,  /* accepted, nothing done */
    GLOCDATA_RESERVED16 = 16,  /* accepted, nothing done */
    GLOCDATA_UNDEFINED17 = 17, /* refused (1) */
    GLOCDATA_RESERVED18 = 18,  /* accepted, nothing done */
    GLOCDATA_KIND_COUNT = 19
} tagGLOCDATATYPE;

/* Record lengths in bytes. */
#define GLOCDATA_LEN_FIX 36
#define GLOCDATA_LEN_NMEA 136
#define GLOCDATA_LEN_VALUE 12      /* kinds 3, 4, 5, 6, 9 and 12 */
#define GLOCDATA_LEN_DATETIME 32
#define GLOCDATA_LEN_PRECISION 20
#define GLOCDATA_LEN_COMPASS 16
#define GLOCDATA_LEN_SENSOR 72
#define GLOCDATA_LEN_GYRO 76
#define GLOCDATA_LEN_PULSE 20
#define GLOCDATA_LEN_KIND_ONLY 4   /* kinds 15, 16 and 18: the kind word alone */
/* The kernel's record area: the longest record. */
#define GLOCDATA_KERNEL_RECORD 136
/* Characters of NMEA text a kind-2 record holds (zero-terminated within). */
#define GLOCDATA_NMEA_TEXT 128

/* Kind 1. The host fills the letters, the position and the time; the middle
 * layer writes x, y (the position in the map's frame) before the kernel gets
 * the record. Longitude and latitude are signed (east and north positive);
 * a host that sends magnitudes marks the hemisphere with the letters. */
typedef struct tagGLOCFIXREC {
    int32_t lKind;
    uint8_t ucNorthSouth;      /* 'N' or 'S' */
    uint8_t ucEastWest;        /* 'E' or 'W' */
    uint8_t aucPad[2];
    int32_t x;                 /* map frame, 1e-6 degree */
    int32_t y;
    int32_t lReserved1;        /* 0 */
    int32_t lLongitude;        /* WGS-84, 1e-6 degree */
    int32_t lLatitude;
    int32_t lReserved2;        /* 0 */
    uint32_t ulTime;
} tagGLOCFIXREC;

/* Kind 2. */
typedef struct tagGLOCNMEAREC {
    int32_t lKind;
    char szText[GLOCDATA_NMEA_TEXT];
    uint32_t ulTime;
} tagGLOCNMEAREC;

/* Kinds 3, 4, 6 (fValue), 5 (lValue), 9 and 12 (aucLetter[0]). */
typedef struct tagGLOCVALUEREC {
    int32_t lKind;
    union {
        float fValue;
        int32_t lValue;
        uint8_t aucLetter[4];
    } u;
    uint32_t ulTime;
} tagGLOCVALUEREC;

/* Kind 7: year in full (2014) or in two digits (14). */
typedef struct tagGLOCDATEREC {
    int32_t lKind;
    int32_t lYear;
    int32_t lMonth;
    int32_t lDay;
    int32_t lHour;
    int32_t lMinute;
    int32_t lSecond;
    uint32_t ulTime;
} tagGLOCDATEREC;

/* Kind 8: afValue[0] is the horizontal dilution of precision times 100; the
 * other two belong to the sensor-aided positioning. */
typedef struct tagGLOCPRECREC {
    int32_t lKind;
    float afValue[3];
    uint32_t ulTime;
} tagGLOCPRECREC;

/* Kind 10 as the host sends it: screen orientation code 0 (none) to 4, and the
 * heading in degrees. */
typedef struct tagGLOCCOMPASSIN {
    int32_t lKind;
    uint32_t ulTime;
    int32_t lOrientation;
    float fHeading;
} tagGLOCCOMPASSIN;
/* Kind 10 as the kernel keeps it. */
typedef struct tagGLOCCOMPASSREC {
    int32_t lKind;
    uint8_t ucOrientation;
    uint8_t aucPad[3];
    float fHeading;
    uint32_t ulTime;
} tagGLOCCOMPASSREC;
#define GLOCDATA_MAX_ORIENTATION 4

/* Kind 11 (the same in both forms). */
typedef struct tagGLOCSENSORREC {
    int32_t lKind;
    int32_t alReserved[3];
    float afReading[12];
    int32_t lValue;
    uint32_t ulTime;
} tagGLOCSENSORREC;

/* Kind 13 as the host sends it: two integers and four readings at the head. */
typedef struct tagGLOCGYROIN {
    int32_t lKind;
    uint32_t ulTime;
    int32_t lA;
    int32_t lB;
    float afReading[4];
    int32_t alReserved[11];
} tagGLOCGYROIN;
/* Kind 13 as the kernel keeps it; lGyroUsed is the engine's gyro switch. */
typedef struct tagGLOCGYROREC {
    int32_t lKind;
    int32_t lGyroUsed;
    int32_t lA;
    int32_t alReserved1[5];
    float afReading[4];
    int32_t alReserved2[5];
    int32_t lB;
    uint32_t ulTime;
} tagGLOCGYROREC;

/* What the gyro record's words carry, in both forms:
 *   a (lA)        bits 0-7 the gyro type (GLOCGYRO_TYPE_*), bits 8-15 the
 *                 number of samples in the record (1 to 4); a count of 0 or
 *                 above 4 makes the record carry nothing;
 *   b (lB)        the sample interval in ms;
 *   readings      the samples, whole numbers in the gyro type's raw units,
 *                 carried as f32;
 *   gyro used     (kernel form) bit 0 set: the record is valid; the middle
 *                 layer copies the engine's gyro switch into it.
 * The heading change of one sample, in 1e-4 degree with a positive change
 * turning the car clockwise, by gyro type (piCalGyroAzi, pi_sensor.h):
 *   0 the change itself (a drift per ms corrects it);
 *   1 a 12-bit converter, 2,048 at rest, 0.001220703125 V per step and
 *     25 mV per degree per second, over the interval;
 *   2 as 0 with the sign turned;
 *   3 a rate in millidegrees per second over the interval;
 *   4 a digital converter of 0.0875 degree per digit (the interval is not
 *     used). */
#define GLOCGYRO_TYPE_RATE 0
#define GLOCGYRO_TYPE_ADC12 1
#define GLOCGYRO_TYPE_RATE_NEG 2
#define GLOCGYRO_TYPE_MDPS 3
#define GLOCGYRO_TYPE_DIGITAL 4
#define GLOCGYRO_SAMPLES_MAX 4
#define GLOCGYRO_VALID 0x1
static inline int32_t GLOCGYRO_MakeA(int32_t type, int32_t count) { return (type & 0xFF) | ((count & 0xFF) << 8); }
static inline int32_t GLOCGYRO_Type(int32_t a) { return a & 0xFF; }
static inline int32_t GLOCGYRO_Count(int32_t a)
{
    const int32_t n = (a >> 8) & 0xFF;
    return n <= GLOCGYRO_SAMPLES_MAX ? n : 0;
}

/* What the pulse record's words carry, in both forms: a (lA) the pulse type,
 * b (lB) its value. Type 0: wheel pulses counted since the last record
 * (metres per pulse by positioning mode); type 2: the distance in 0.1 m
 * since the last record (a distance sensor, positioning mode 8). A negative
 * value is a car moving backwards. */
#define GLOCPULSE_TYPE_COUNT 0
#define GLOCPULSE_TYPE_DISTANCE 2

/* Kind 14 as the host sends it, and as the kernel keeps it. */
typedef struct tagGLOCPULSEIN {
    int32_t lKind;
    uint32_t ulTime;
    int32_t lA;
    int32_t lB;
    int32_t lReserved;
} tagGLOCPULSEIN;
typedef struct tagGLOCPULSEREC {
    int32_t lKind;
    int32_t lReserved;
    int32_t lA;
    int32_t lB;
    uint32_t ulTime;
} tagGLOCPULSEREC;

/* The length a record of kind must have: GLOCDATA_LEN_* for kinds 1 to 14,
 * the kind word alone for 15, 16 and 18, 0 for kinds that are refused (0, 17
 * and every kind outside 0..18). */
static inline int32_t GLOCDATA_RecordLength(int32_t kind)
{
    switch (kind) {
    case GLOCDATA_FIX: return GLOCDATA_LEN_FIX;
    case GLOCDATA_NMEA: return GLOCDATA_LEN_NMEA;
    case GLOCDATA_COURSE:
    case GLOCDATA_SPEED:
    case GLOCDATA_SATELLITES:
    case GLOCDATA_ALTITUDE:
    case GLOCDATA_STATUS:
    case GLOCDATA_MODE: return GLOCDATA_LEN_VALUE;
    case GLOCDATA_DATETIME: return GLOCDATA_LEN_DATETIME;
    case GLOCDATA_PRECISION: return GLOCDATA_LEN_PRECISION;
    case GLOCDATA_COMPASS: return GLOCDATA_LEN_COMPASS;
    case GLOCDATA_SENSOR: return GLOCDATA_LEN_SENSOR;
    case GLOCDATA_GYRO: return GLOCDATA_LEN_GYRO;
    case GLOCDATA_PULSE: return GLOCDATA_LEN_PULSE;
    case GLOCDATA_RESERVED15:
    case GLOCDATA_RESERVED16:
    case GLOCDATA_RESERVED18: return GLOCDATA_LEN_KIND_ONLY;
    default: return 0;
    }
}

GEXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(tagGLOCFIXREC) == GLOCDATA_LEN_FIX, "kind 1 layout");
static_assert(sizeof(tagGLOCNMEAREC) == GLOCDATA_LEN_NMEA, "kind 2 layout");
static_assert(sizeof(tagGLOCVALUEREC) == GLOCDATA_LEN_VALUE, "value record layout");
static_assert(sizeof(tagGLOCDATEREC) == GLOCDATA_LEN_DATETIME, "kind 7 layout");
static_assert(sizeof(tagGLOCPRECREC) == GLOCDATA_LEN_PRECISION, "kind 8 layout");
static_assert(sizeof(tagGLOCCOMPASSIN) == GLOCDATA_LEN_COMPASS, "kind 10 host layout");
static_assert(sizeof(tagGLOCCOMPASSREC) == GLOCDATA_LEN_COMPASS, "kind 10 kernel layout");
static_assert(sizeof(tagGLOCSENSORREC) == GLOCDATA_LEN_SENSOR, "kind 11 layout");
static_assert(sizeof(tagGLOCGYROIN) == GLOCDATA_LEN_GYRO, "kind 13 host layout");
static_assert(sizeof(tagGLOCGYROREC) == GLOCDATA_LEN_GYRO, "kind 13 kernel layout");
static_assert(sizeof(tagGLOCPULSEIN) == GLOCDATA_LEN_PULSE, "kind 14 host layout");
static_assert(sizeof(tagGLOCPULSEREC) == GLOCDATA_LEN_PULSE, "kind 14 kernel layout");
#endif

#endif
