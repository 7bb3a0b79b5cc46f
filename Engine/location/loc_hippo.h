/*
 * HIPPO receiver input: some receivers deliver positions as binary frames
 * (hippo_layout.h) instead of NMEA text. When G_LOC_GPS_TYPE is 2 the raw
 * receiver bytes given to LOC_ParseGpsInfo come here: HIPPO_Parse cuts them
 * into frames, verifies and unescapes the frames and queues the messages by
 * kind; HIPPO_Dispatch then applies the queued messages, oldest first, to
 * the current fix and the satellite table of the position data record
 * (loc_input.h). LOC_CheckGpsSingalType recognises such input with
 * HIPPO_IsHippo.
 *
 * Protocol state is one per process, cleared by HIPPO_Create. Callers
 * serialise: every entry runs under the engine API lock.
 *
 * HIPPO_Create, HIPPO_Destroy, HIPPO_Parse, HIPPO_Dispatch and HIPPO_IsHippo
 * are declared in loc_services.h.
 */
#ifndef NAVI_ENGINE_LOC_HIPPO_H
#define NAVI_ENGINE_LOC_HIPPO_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/hippo_layout.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* Receive buffer: input is taken in pieces of at most HIPPO_RECEIVE_MAX
 * bytes, so input of any length passes without loss. */
#define HIPPO_RECEIVE_BUFFER 4096
#define HIPPO_RECEIVE_MAX (HIPPO_RECEIVE_BUFFER - 1)
/* Messages waiting: at most HIPPO_QUEUE_MAX (over all kinds); when a new one
 * arrives at a full queue, the oldest is dropped. */
#define HIPPO_QUEUE_MAX 60
/* Satellites stored per run of satellite messages. */
#define HIPPO_MAX_SATELLITES GLOC_MAX_SATELLITES
/* HIPPO_GetPos finds at most this many positions. */
#define HIPPO_MAX_POSITIONS 61

/* Counters of the protocol state since HIPPO_Create. */
typedef struct tagGHIPPOSTATS {
    int32_t lRejected;   /* frames skipped: too long, no end byte, bad sum, bad escape */
    int32_t lDropped;    /* messages dropped from a full queue unapplied */
    int32_t lQueued;     /* messages waiting now */
} tagGHIPPOSTATS;

/* Declared in loc_services.h:
 *
 * HIPPO_Create () clears the protocol state (buffer, queues, the date of
 * the last date message, the satellite run, the counters); 1.
 * HIPPO_Destroy () does nothing.
 *
 * HIPPO_Parse (bytes, length) appends the bytes to what is left of earlier
 * input, cuts it into frames and queues every verified message whose id and
 * length the layout knows. Bytes before a frame start are dropped; a frame
 * cut off at the end waits for the rest in the next input. Returns the
 * number of messages waiting (all kinds); null bytes or a length of 0 or
 * less add nothing.
 *
 * HIPPO_Dispatch (count, flags) takes up to count of the waiting messages,
 * oldest first, and applies them: date and time, dilution, position, motion
 * and status to the fix (the position signed, north and east positive, with
 * its hemisphere letters; the record's offset position from
 * HIPPO_SetGpsToVM while the offset is on, else the position as received);
 * satellites to the satellite table (the first of a run of satellite
 * messages empties the table; at most HIPPO_MAX_SATELLITES per run, further
 * ones dropped). flags is not read.
 *
 * HIPPO_IsHippo (bytes, length): 1 when the bytes hold at least two frame
 * starts and the frame from the first start up to the second is a sound
 * frame (HIPPO_CheckValid); else 0. NMEA text never is.
 */

/* The oldest waiting message: its kind (HIPPO_KIND_*; HIPPO_KIND_NONE when
 * none waits), its record copied to record (which must hold HIPPO_REC_MAX
 * bytes; null only drops the message) and removed from the queue. */
int32_t HIPPO_GetParseData(void *record);

/* The position (1e-6 degree, altitude in metres) moved into the map's
 * offset frame with the date and time of the last date message: 1 and the
 * moved position when converted; 0 (nothing written) before any date message
 * or when the offset declines. */
int32_t HIPPO_SetGpsToVM(int32_t longitude, int32_t latitude, int32_t altitude, int32_t *longitudeOut,
                         int32_t *latitudeOut);

/* 1 when the length bytes are one sound frame as received: start and end
 * bytes, at most HIPPO_FRAME_MAX bytes, byte sum 0, no escape byte without a
 * byte after it inside the frame; else 0. Reads nothing past length. */
int32_t HIPPO_CheckValid(const uint8_t *frame, int32_t length);

/* Positions of value in the length bytes, in order, at most
 * min(capacity, HIPPO_MAX_POSITIONS); their count. */
int32_t HIPPO_GetPos(const uint8_t *bytes, int32_t length, uint8_t value, int32_t *positions, int32_t capacity);

/* Escapes removed from the length bytes into out (capacity bytes): the
 * count written, or -1 when an escape byte is the last byte or out is too
 * small. Reads nothing past length. */
int32_t HIPPO_UnstuffHCC(const uint8_t *in, int32_t length, uint8_t *out, int32_t capacity);
/* Escapes added (bytes 0x7A to 0x83): the count written, or -1 when out is
 * too small. */
int32_t HIPPO_StuffHCC(const uint8_t *in, int32_t length, uint8_t *out, int32_t capacity);

/* One message record from an unescaped frame of length bytes (start to end
 * byte): 1 and the record written when the frame's id and length are the
 * message's, else 0. The position record also keeps the frame as received
 * (raw, rawLength at most HIPPO_FRAME_MAX). */
int32_t HIPPO_Parse_3002(const uint8_t *frame, int32_t length, const uint8_t *raw, int32_t rawLength,
                         tagGHIPPOPOSREC *record);
int32_t HIPPO_Parse_3102(const uint8_t *frame, int32_t length, uint8_t record[HIPPO_REC_3102]);
int32_t HIPPO_Parse_3201(const uint8_t *frame, int32_t length, uint8_t record[HIPPO_REC_DATETIME]);
int32_t HIPPO_Parse_3301(const uint8_t *frame, int32_t length, uint8_t record[HIPPO_REC_SATELLITE]);

/* An outgoing frame of HIPPO_MMF_LENGTH bytes before escaping: start, id,
 * the content (zero-padded to HIPPO_MMF_CONTENT bytes), the check byte and
 * the end byte, escaped into out. The frame's length as sent, or -1 for
 * null, content longer than HIPPO_MMF_CONTENT or out too small. */
#define HIPPO_MMF_LENGTH 82
#define HIPPO_MMF_CONTENT (HIPPO_MMF_LENGTH - HIPPO_FRAME_OVERHEAD)
int32_t HIPPO_Pack_MMF(uint16_t id, const uint8_t *content, int32_t length, uint8_t *out, int32_t capacity);

/* The counters; 1 for null, else 0. */
int32_t HIPPO_GetStats(tagGHIPPOSTATS *stats);

GEXTERN_C_END

#endif
