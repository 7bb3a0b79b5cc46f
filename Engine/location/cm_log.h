/*
 * Positioning log: the kernel's text trace, one record per line ("@" tag,
 * space-separated fields, "!" and two check digits, CR LF), held in one
 * in-memory buffer of 16,384 bytes. The car-location loop drains it into
 * the ".loc" dump while dumping is on. A line that does not fit is replaced
 * by the loss marker "@LST" LF; the buffer never grows past its size.
 *
 * Check digits: the exclusive-or of every character after the "@" up to and
 * including the last character of the fields, as two uppercase hexadecimal
 * digits. Integer fields are 32-bit and printed with fixed-width formats.
 *
 * Written by the kernel facade, the signal layer and the common layer;
 * drained by the business layer through loc_GetLogString. Single-threaded
 * under the engine API lock.
 */
#ifndef NAVI_ENGINE_CM_LOG_H
#define NAVI_ENGINE_CM_LOG_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define CM_LOG_BYTES 16384
/* Longest formatted line (text before the check digits). */
#define CM_LOG_LINE_MAX 512

typedef struct tagCMLOGSTRING {
    int32_t lUsed;
    char szText[CM_LOG_BYTES + 1];
} tagCMLOGSTRING;
extern tagCMLOGSTRING g_stLogString;

/* Copies text into out and appends "!", the two check digits, CR, LF and a
 * zero; result the text length + 5, 0 for an empty or missing text (nothing
 * written). out must hold the text length + 6 bytes. */
int32_t cmAddCheckString(const char *text, char *out);
/* Appends a line; the new byte count. Refused (nothing appended, result the
 * count) for no line or a length <= 0. */
int32_t cmSaveLogString(const char *line, int32_t length);
/* Takes up to max bytes from the front; the rest moves to the front. */
int32_t cmGetLogString(char *out, int32_t max);
void cmClearLogString(void);
/* Check digits of a whole text and a zero into out (three bytes); 0. */
int32_t cmCalcSumCheck(const char *text, char *out);
/* 0 once the buffer is full and ends with the loss marker (nobody drains
 * it): a line added then changes nothing, and the writers below skip making
 * it; 1 otherwise. Callers that make a line elsewhere ask first. */
int32_t cmLogTakesLines(void);
/* Formats a line (printf style, the text up to the check), adds the check
 * and appends it; the new byte count. */
int32_t cmWriteLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* snprintf, with its result and its text (cut to size - 1 characters),
 * for the log lines: a format whose conversions are all plain %d, %u, %c,
 * %s or %% is written here directly (the log writes one to several lines a
 * fix), any other through the C library. */
int cmFormatLine(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
/* Appends a line made elsewhere as cmWriteLog("%s", text) would (cut to
 * CM_LOG_LINE_MAX - 1 characters), without formatting it again; the new
 * byte count. Nothing for no text or an empty one. */
int32_t cmWriteLogText(const char *text);
/* The three header lines of a new log. */
void cmSaveLogHeading(void);

GEXTERN_C_END

#endif
