/*
 * Receiver text input of the positioning middle layer: NMEA 0183 sentences of
 * a GPS receiver ("$GP" talker) and of a BeiDou or mixed GNSS receiver ("$GN"
 * and "$BD" talkers), and the national offset of a satellite position.
 *
 * Raw bytes arrive in pieces of any size. Each format has an assembler that
 * cuts them into sentences ('$' to CR LF, at most LOC_NMEA_MAX_CHARS
 * characters), checks each sentence's checksum and keeps it in the position
 * data record (loc_input.h, tagGLOCSENTENCES) until the next RMC sentence;
 * the RMC then has every kept sentence parsed, in the order RMC, GGA, GSV,
 * GSA, into the current fix and the satellite table of the record.
 * LOC_ParseGpsInfo picks the format by engine parameter G_LOC_GPS_TYPE
 * (0 GPS, 1 BeiDou/GNSS, 2 HIPPO frames, which loc_hippo.h parses).
 *
 * The fix keeps signed coordinates (south and west negative) next to the
 * hemisphere letters. GPS sentences dated after 2009 have their time moved
 * from UTC to UTC+8 (the receiver's local time); BeiDou times stay in UTC.
 *
 * Parsers read a sentence as zero-terminated text and never more than
 * LOC_NMEA_SENTENCE bytes of it. Results: parsers 0 parsed, -1 refused
 * (checksum, not a sentence of that kind).
 *
 * Callers serialise: every entry runs under the engine API lock (the GPS
 * dispatch thread or the GPS replay); nothing here is re-entrant.
 */
#ifndef NAVI_ENGINE_LOC_NMEA_H
#define NAVI_ENGINE_LOC_NMEA_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* The longest sentence taken, '$' through CR LF; a longer one is dropped. */
#define LOC_NMEA_MAX_CHARS (LOC_NMEA_SENTENCE - 1)

/* G_LOC_GPS_TYPE values. */
#define LOC_GPS_TYPE_NMEA 0
#define LOC_GPS_TYPE_BEIDOU 1
#define LOC_GPS_TYPE_HIPPO 2

/* ---- Middle facade entries (VMMID_Loc*) ---------------------------------- */

/* Takes length raw receiver bytes (nothing past them is read; a zero byte is
 * not an end) in the format of G_LOC_GPS_TYPE. Returns 0 when no fix was
 * completed, else 1 (NMEA, BeiDou: an RMC sentence was parsed) or the number
 * of HIPPO messages applied; then the current fix (tagGGPSINFOEX) is copied
 * to fix when it is not null. flags go to the HIPPO dispatch only. 0 for
 * null input or a length of 0 or less. */
int32_t LOC_ParseGpsInfo(char *input, int32_t length, int32_t flags, void *fix);
/* What raw input looks like: -1 for null or a length of 0 or less; 1 for
 * HIPPO frames (HIPPO_IsHippo), which also marks the record's input as HIPPO;
 * 0 when the first length bytes hold "$GP"; else -1. */
int32_t LOC_CheckGpsSingalType(const char *input, int32_t length);
/* The length of the kept RMC sentence (0 when none is kept); its text is
 * LOC_GetRmcText(). A facade result is 32 bits wide: it cannot carry the
 * text's address. */
int32_t LOC_GetRmcData(void);
/* The kept RMC sentence, zero-terminated (empty when none); owned by the
 * position data record, valid until the next sentence is kept. */
const char *LOC_GetRmcText(void);
/* No satellites in view: every slot empty (number -1, signal 0), satellites
 * used 0, status 'V'; 0. */
int32_t LOC_ResetGpsInfo(void);

/* ---- Assemblers ----------------------------------------------------------- */

/* GPS text ("$GPRMC", "$GPGGA", "$GPGSV", "$GPGSA") / BeiDou text ("$GNRMC"
 * or "$BDRMC", "$GNGGA" or "$BDGGA", "$BDGSV", "$GNGSA" or "$BDGSA"): 1 when
 * an RMC sentence completed and the kept sentences were parsed, else 0. A
 * sentence of a kind already kept since the last RMC is dropped, and so is
 * one with a bad checksum, one longer than LOC_NMEA_MAX_CHARS, one broken by
 * a zero byte, and any byte outside a sentence. */
int32_t Location_NmeaDealGpsInfo(const char *bytes, int32_t length);
int32_t Location_BdDealGpsInfo(const char *bytes, int32_t length);
/* Parses the kept sentences (RMC, GGA, the GSV run, GSA) and clears their
 * kept flags. The GSV run is parsed only when sentences 1 to its count
 * (at most LOC_GSV_SENTENCES) are all kept. BDGPS_Parse returns 0, or -1
 * when a parser refused its sentence. */
void Location_GetGpsData(void);
int32_t BDGPS_Parse(void);
/* Back to no partial sentence and slot index 0 in both assemblers. */
void LOC_ResetNmeaInput(void);
/* The BeiDou parser's lifecycle: BDGPS_Create empties its assembler and
 * returns 1; BDGPS_Destroy does nothing. */
int32_t BDGPS_Create(void);
void BDGPS_Destroy(void);

/* ---- Parsers of one sentence ---------------------------------------------- */

/* RMC: time, status, position and hemispheres, speed (knots to km/h; an empty
 * speed is 0), course, date, mode (GPS: 'A' when the sentence has none).
 * GGA: satellites used (empty is 0), dilution of precision, altitude.
 * GSV (index: the sentence's place in its run from 0; 0 empties the table
 * first): satellites in groups of four into the next free slots, the signal
 * clamped to 0..60; GPS numbers 1-32, BeiDou numbers 161-197, anything else
 * is not stored; the table stops at GLOC_MAX_SATELLITES. GSA: the used
 * flags of the table from the satellite list. An empty field leaves its
 * value as it is. GPS parsers refuse a sentence without '$' or with a bad
 * checksum; BeiDou parsers refuse a bad checksum and take text without '$'
 * unchecked. 0 parsed, -1 refused. */
int32_t Location_FlashRMC(const char *sentence);
int32_t Location_FlashGGA(const char *sentence);
int32_t Location_FlashGSV(const char *sentence, int32_t index);
int32_t Location_FlashGSA(const char *sentence);
int32_t BDGPS_ParseRMC(const char *sentence);
int32_t BDGPS_ParseGGA(const char *sentence);
int32_t BDGPS_ParseGSV(const char *sentence, int32_t index);
int32_t BDGPS_ParseGSA(const char *sentence);

/* ---- Small routines ------------------------------------------------------- */

/* 1 when the XOR of the characters between '$' and '*' equals the two
 * hexadecimal digits (either case) after '*', else 0. */
int32_t Location_TestGpsValid(const char *sentence);
/* The same test: 0 when the checksum matches, -1 when not. */
int32_t BDGPS_ChecksumValue(const char *sentence);
/* length (1 or 2) hexadecimal digits of either case to their value; -1 when
 * a character is not a hexadecimal digit or the length is not 1 or 2. */
int32_t Location_StrToHex(const char *text, int32_t length);
int32_t BDGPS__StrToHex(const char *text, int32_t length);
/* A coordinate field "dddmm.mmmm" of length characters (the degrees and
 * whole minutes as one number, then the fraction of a minute) to millionths
 * of a degree, truncated, in value; returns the characters used (length), or
 * 0 when the field is empty, not of that form, or its minutes reach 60. */
int32_t Location_TransGpsToVm(const char *field, int32_t length, int32_t *value);
/* 1 for a leap year of the Gregorian calendar (year in full), else 0. */
int32_t Location_Leap(int32_t year);
/* The day after *day of *month in 2000 + *year; past the month's last day
 * it moves to the first of the next month, past 31 December to 1 January of
 * the next year. A month outside 1-12 only counts the day on. */
void Location_GetNextDay(int32_t *year, int32_t *month, int32_t *day);

/* ---- National offset ------------------------------------------------------ */

/* A fix's position (fix's date, time and altitude in whole metres) moved into
 * the map's offset frame: 1 with the moved position written out, 0 (outputs
 * untouched) when null, or when the offset does not apply (O2 refused). */
int32_t Location_SetGpsToVM(const tagGGPSINFOEX *fix, int32_t *longitude, int32_t *latitude);
/* fix: its date (year in full) and time, altitude in metres (lValue) and
 * position (x longitude, y latitude, 1e-6 degree WGS-84). moved[0], moved[1]:
 * the position in the offset frame. Returns 1 when moved; 0 when the offset
 * refused (outside its area, too high, an implausible jump, a date before
 * 6 January 1980 or not a date, a negative coordinate): moved then holds the
 * input position. Both must not be null (0 otherwise). */
int32_t O2(const tagGO2FIX *fix, int32_t *moved);
/* Between 1/1024 arc-second units and 1e-6 degree, truncated: direction 1
 * reads *arcLongitude, *arcLatitude and writes *longitude, *latitude; any
 * other direction the reverse. 0, or 1 when a pointer is null. */
int32_t WGSToVM(int32_t direction, int32_t *arcLongitude, int32_t *arcLatitude, int32_t *longitude,
                int32_t *latitude);

GEXTERN_C_END

#endif
