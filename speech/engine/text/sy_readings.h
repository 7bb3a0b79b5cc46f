/* Character readings: every Mandarin reading (syllable and tone) of a
 * character given as a Unicode code point, from the six reading sections of
 * the packs (syId_Readings0..5, layout SY_READ_* in
 * speech/engine/data/sy_layouts.h), and the syllable names. C-compatible.
 *
 * A reading value is (syllable id + 1) * 16 + tone. Lower-case ASCII
 * letters have one pseudo reading each: syllable id 96 - c (-1 for "a" to
 * -26 for "z"), tone 0. */
#pragma once

#include <stdint.h>

#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reading sections; the first SY_READINGS_SEARCHED are searched in order. */
#define SY_READINGS_SECTIONS 6u
#define SY_READINGS_SEARCHED 5u
/* Most readings a lookup answers; a character with more has none. */
#define SY_READINGS_MAX 10u

typedef struct syCharReadings syCharReadings;

/* Builds the table over the packs' reading sections (a missing one covers
 * nothing); each section's header is checked when opened. allReadings
 * nonzero: lookups answer every reading, else only the first. null on
 * failure: with the status word kept, a malformed section; with it 0, a
 * failed read or exhaustion. newCharReadings then loadCharReadings. */
syCharReadings *openCharReadings(syEnv *env, uint32_t allReadings, syResPackList *packs);
/* The record alone (one heap block, the section readers inside), covering
 * nothing until loaded; nothing of the packs is read. null (status 0) on
 * exhaustion. */
syCharReadings *newCharReadings(syEnv *env, uint32_t allReadings);
/* Finds and checks the packs' reading sections into table; the heap is as
 * before when it returns. 1 on success; 0 with the table covering nothing:
 * with the status word kept, a malformed section; with it 0, a failed read
 * or exhaustion. */
uint32_t loadCharReadings(syEnv *env, syCharReadings *table, syResPackList *packs);
/* Releases the record (null: nothing). */
void closeCharReadings(syEnv *env, syCharReadings *table);
/* Looks up the code point given as 4 bytes little-endian (len must be 4):
 * writes up to SY_READINGS_MAX syllable ids and tones and their count
 * (0: none, more than SY_READINGS_MAX, a list running past its section, or
 * a failed read, which also leaves the status word 0). Always returns 0. */
uint32_t getCharReadings(syEnv *env, syCharReadings *table, const uint8_t cp[4], uint32_t len, int16_t *syllables,
                         uint8_t *tones, uint32_t *count);

/* The syllable inventory: 421 names (420 syllables without tone, in
 * alphabetical order, then "ê" as GBK A8 BA). syllableName: the 8-byte
 * zero-padded name of id, or null for an id past the inventory. */
uint32_t syllableCount(void);
const char *syllableName(uint32_t id);

#ifdef __cplusplus
}
#endif
