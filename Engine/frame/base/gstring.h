/*
 * Engine strings: 16-bit strings are NUL-terminated UTF-16 code units
 * handled as UCS-2; 8-bit engine text is GBK unless a function says UTF-8.
 *
 * The classic copies (Gstrcpy, Gstrcat) trust the caller's buffer; the
 * bounded forms Gstrlcpy and Gstrlcat take the destination's capacity in units,
 * always terminate and report truncation.
 */
#ifndef NAVI_ENGINE_GSTRING_H
#define NAVI_ENGINE_GSTRING_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Units before the terminator; 0 for NULL. */
int32_t Gstrlen(const GCHAR *s);
/* Units before the terminator, at most max. */
int32_t Gstrnlen(const GCHAR *s, int32_t max);
/* Copies including the terminator; nothing when either is NULL. Returns dst. */
GCHAR *Gstrcpy(GCHAR *dst, const GCHAR *src);
/* Copies at most n units, zero-filling the rest of the n; no terminator is
 * added when src has n or more units. Returns dst. */
GCHAR *Gstrncpy(GCHAR *dst, const GCHAR *src, int32_t n);
/* Appends src to dst; nothing when either is NULL. Returns dst. */
GCHAR *Gstrcat(GCHAR *dst, const GCHAR *src);

/* Copies at most capacity - 1 units and terminates. NULL src copies "".
 * Returns 1 when src was cut, else 0. */
int32_t Gstrlcpy(GCHAR *dst, const GCHAR *src, int32_t capacity);
/* Appends within capacity units (terminator included). Returns 1 when cut. */
int32_t Gstrlcat(GCHAR *dst, const GCHAR *src, int32_t capacity);

GEXTERN_C_END

#endif
