/*
 * The HIPPO positioning frame as it travels from the receiver: the one place
 * that gives the meaning of its bytes. The frame parser (loc_hippo.cpp) and
 * the frame writer of the tests and tools (tools/hippowriter) both read it.
 *
 * A frame as received:
 *
 *   0x81 | id high | id low | content, escaped ... | check | 0x82
 *
 * - The byte sum of the whole frame as received (start and end included) is
 *   0 modulo 256. Escaping does not change that sum (0x80 + (b + 0x80) is b
 *   modulo 256), so the check byte is worked out over the unescaped frame.
 * - Inside a frame the bytes 0x7A to 0x83 are sent escaped: the byte b goes
 *   out as 0x80 followed by b + 0x80 (modulo 256); a receiver turns 0x80 x
 *   back into x - 0x80. A start or end byte therefore never appears inside a
 *   frame, and the byte before the end byte can never be the escape byte.
 * - A frame is at most HIPPO_FRAME_MAX bytes as received.
 *
 * Messages are known by their id and their length after unescaping (start
 * and end included); frames of another id or length are dropped.
 *
 * Byte placement (decided here, for every message alike): the check byte is
 * the last byte before the end byte, and the content runs from frame byte 3
 * up to the check byte. Every message record keeps the unescaped frame from
 * byte 1 on, so the record's offset r is frame byte r + 1 (numbering the
 * unescaped frame from 0 at its start byte). The fields read from the records:
 *
 *   position and motion, 0x3002, 51 bytes (record of kind 1):
 *     record  0..3   frame  1..4   u32 status word: the id's two bytes, then
 *                                  the status byte (frame byte 3; bit 0, the
 *                                  word's bit 16, set for a valid fix) and a
 *                                  reserved byte
 *     record  4..11  frame  5..12  reserved (the receiver's, not read)
 *     record 12..15  frame 13..16  i32 latitude, 180 / 2^31 degree, north +
 *     record 16..19  frame 17..20  i32 longitude, 180 / 2^31 degree, east +
 *     record 20..21  frame 21..22  i16 altitude, centimetres
 *     record 22..23  frame 23..24  u16 course, 360 / 65,536 degree
 *     record 24..25  frame 25..26  u16 speed, centimetres per second
 *     record 26..47  frame 27..48  reserved (not read)
 *                    frame 49      check byte; frame 50 the end byte
 *   The kind-1 record also keeps the raw frame and its length (tagGHIPPOPOSREC).
 *
 *   0x3102, 43 bytes (kind 2): frame bytes 1..40 kept, nothing read.
 *
 *   date and time, 0x3201, 23 bytes (kind 3; record = frame bytes 1..20):
 *     record  2..3   u16 year (four digits)
 *     record  4..8   month, day, hour, minute, second (one byte each)
 *     record 12..13  u16 dilution of precision x 100
 *
 *   one satellite, 0x3301, 12 bytes (kind 4; record = frame bytes 1..9):
 *     record  3      satellite number in its low 5 bits
 *     record  5      signal-to-noise ratio x 5
 *     record  6      azimuth, degrees
 *     record  7      elevation, degrees (signed)
 *
 * Multi-byte values are little-endian; the id is high byte first.
 */
#ifndef NAVI_ENGINE_HIPPO_LAYOUT_H
#define NAVI_ENGINE_HIPPO_LAYOUT_H

#include <stdint.h>

/* Frame bytes. */
#define HIPPO_FRAME_START 0x81
#define HIPPO_FRAME_END 0x82
#define HIPPO_ESCAPE 0x80
/* Bytes sent escaped inside a frame, and what the escape adds to them. */
#define HIPPO_ESCAPED_LOW 0x7A
#define HIPPO_ESCAPED_HIGH 0x83
#define HIPPO_ESCAPE_SHIFT 0x80
/* Longest frame as received. */
#define HIPPO_FRAME_MAX 127
/* Bytes of the unescaped frame around the content: start, two id bytes,
 * check and end. */
#define HIPPO_FRAME_HEAD 3
#define HIPPO_FRAME_OVERHEAD 5

/* Message ids and their lengths after unescaping (start and end included). */
#define HIPPO_ID_POSITION 0x3002
#define HIPPO_LEN_POSITION 51
#define HIPPO_ID_3102 0x3102
#define HIPPO_LEN_3102 43
#define HIPPO_ID_DATETIME 0x3201
#define HIPPO_LEN_DATETIME 23
#define HIPPO_ID_SATELLITE 0x3301
#define HIPPO_LEN_SATELLITE 12

/* Queue kinds of the messages (0: no message). */
#define HIPPO_KIND_NONE 0
#define HIPPO_KIND_POSITION 1
#define HIPPO_KIND_3102 2
#define HIPPO_KIND_DATETIME 3
#define HIPPO_KIND_SATELLITE 4
#define HIPPO_KINDS 4

/* Record sizes by kind, and the bytes of the unescaped frame each keeps:
 * from byte 1 up to the check byte (the frame less its start, check and end
 * bytes). */
#define HIPPO_REC_POSITION 188
#define HIPPO_REC_3102 48
#define HIPPO_REC_DATETIME 20
#define HIPPO_REC_SATELLITE 9
#define HIPPO_REC_MAX HIPPO_REC_POSITION
#define HIPPO_KEEP(length) ((length) - 3)
#define HIPPO_KEEP_POSITION HIPPO_KEEP(HIPPO_LEN_POSITION)

/* Field offsets in the records (record offset r = unescaped frame byte r + 1). */
#define HIPPO_POS_STATUS 0     /* u32; HIPPO_POS_VALID_BIT set for a valid fix */
#define HIPPO_POS_VALID_BIT 16
#define HIPPO_POS_LATITUDE 12  /* i32, HIPPO_ANGLE_DEGREES / 2^HIPPO_ANGLE_SHIFT degree */
#define HIPPO_POS_LONGITUDE 16 /* i32, same unit */
#define HIPPO_POS_ALTITUDE 20  /* i16, cm */
#define HIPPO_POS_COURSE 22    /* u16, 360 / 65,536 degree */
#define HIPPO_POS_SPEED 24     /* u16, cm/s */
#define HIPPO_DT_YEAR 2        /* u16, four digits */
#define HIPPO_DT_MONTH 4       /* then day, hour, minute, second: one byte each */
#define HIPPO_DT_DAY 5
#define HIPPO_DT_HOUR 6
#define HIPPO_DT_MINUTE 7
#define HIPPO_DT_SECOND 8
#define HIPPO_DT_DILUTION 12   /* u16, dilution x 100 */
#define HIPPO_SAT_NUMBER 3     /* low HIPPO_SAT_NUMBER_MASK bits */
#define HIPPO_SAT_NUMBER_MASK 0x1F
#define HIPPO_SAT_SNR 5        /* ratio x HIPPO_SAT_SNR_SCALE */
#define HIPPO_SAT_SNR_SCALE 5
#define HIPPO_SAT_AZIMUTH 6
#define HIPPO_SAT_ELEVATION 7  /* signed */

/* Angles: value x HIPPO_ANGLE_DEGREES / 2^HIPPO_ANGLE_SHIFT degrees. */
#define HIPPO_ANGLE_DEGREES 180
#define HIPPO_ANGLE_SHIFT 31
/* Course: value x HIPPO_COURSE_UNIT / 100 degrees (360 / 65,536). */
#define HIPPO_COURSE_UNIT 0.54931640625

/* The kind-1 record: the unescaped frame from byte 1 on (the fields above),
 * then the frame as received and its length. */
typedef struct tagGHIPPOPOSREC {
    uint8_t aucFields[HIPPO_KEEP_POSITION];
    int32_t lRawLength;                     /* bytes of aucRaw used */
    uint8_t aucRaw[HIPPO_FRAME_MAX + 1];    /* the frame as received */
    uint8_t aucReserved[HIPPO_REC_POSITION - HIPPO_KEEP_POSITION - 4 - (HIPPO_FRAME_MAX + 1)];
} tagGHIPPOPOSREC;

#ifdef __cplusplus
static_assert(sizeof(tagGHIPPOPOSREC) == HIPPO_REC_POSITION, "kind-1 record layout");
static_assert(HIPPO_POS_SPEED + 2 <= HIPPO_KEEP_POSITION, "position fields inside the kept bytes");
static_assert(HIPPO_KEEP(HIPPO_LEN_DATETIME) == HIPPO_REC_DATETIME, "date record = frame bytes 1..20");
static_assert(HIPPO_KEEP(HIPPO_LEN_SATELLITE) == HIPPO_REC_SATELLITE, "satellite record = frame bytes 1..9");
static_assert(HIPPO_DT_DILUTION + 2 <= HIPPO_REC_DATETIME, "date fields inside the kept bytes");
static_assert(HIPPO_SAT_ELEVATION + 1 <= HIPPO_REC_SATELLITE, "satellite fields inside the kept bytes");
static_assert(HIPPO_KEEP(HIPPO_LEN_3102) <= HIPPO_REC_3102, "0x3102 bytes inside its record");
#endif

#endif
