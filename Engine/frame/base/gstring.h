/*
 * Engine strings and character conversion.
 *
 * 16-bit strings are NUL-terminated UTF-16 code units handled as UCS-2 (a
 * surrogate is one character like any other); 8-bit engine text is GBK unless
 * a function says UTF-8. The GBK tables are generated at build time from
 * ICU's converter data.
 *
 * Bounds: the classic copies (Gstrcpy, Gstrcat) trust the caller's buffer.
 * Everything that writes text of unknown length into a caller's buffer has a
 * bounded form that takes the destination's capacity and never writes past
 * it: Gstrlcpy, Gstrlcat, Gstrparse, GstrcpyGAn, GstrcpyAGn, Gsnprintf,
 * GsnprintfA. In C++ the names GstrcpyGA, GstrcpyAG, Gsprintf, Gvsprintf and
 * GsprintfA take a destination array and use its size as the capacity.
 */
#ifndef NAVI_ENGINE_GSTRING_H
#define NAVI_ENGINE_GSTRING_H

#include <stdarg.h>
#include <stdio.h>

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Units of the conversion work areas of GstrcpyGA / GstrcpyAG. */
#define GSTR_WORK_UNITS 260
/* Units of the static buffer of toGchars. */
#define GSTR_TOGCHARS_UNITS 1023

/* ---- Copy, length, search, compare --------------------------------------- */

GCHAR *Gstrcpy(GCHAR *dst, const GCHAR *src);
char *GstrcpyA(char *dst, const char *src);
/* At most n elements; zero-fills the rest of the n; no terminator when src has n or more. */
GCHAR *Gstrncpy(GCHAR *dst, const GCHAR *src, int32_t n);
char *GstrncpyA(char *dst, const char *src, int32_t n);
GCHAR *Gstrcat(GCHAR *dst, const GCHAR *src);
char *GstrcatA(char *dst, const char *src);
int32_t Gstrlen(const GCHAR *s);
int32_t GstrlenA(const char *s);
int32_t Gstrnlen(const GCHAR *s, int32_t max);
GCHAR *Gstrchr(const GCHAR *s, GCHAR c);
GCHAR *Gstrrchr(const GCHAR *s, GCHAR c);
GCHAR *Gstrstr(const GCHAR *hay, const GCHAR *needle);
char *GstrstrA(const char *hay, const char *needle);
/* -1, 0 or 1 over unsigned 16-bit units. */
int32_t Gstrcmp(const GCHAR *a, const GCHAR *b);
/* -1, 0 or 1 over SIGNED bytes (GBK bytes order before ASCII). */
int32_t GstrcmpA(const char *a, const char *b);
GCHAR *Gstrlwr(GCHAR *s);
GCHAR *Gstrupr(GCHAR *s);

/* Copies at most capacity - 1 units and terminates (NULL src copies "").
 * Returns 1 when src was cut, else 0. */
int32_t Gstrlcpy(GCHAR *dst, const GCHAR *src, int32_t capacity);
/* Appends within capacity units (terminator included). Returns 1 when cut. */
int32_t Gstrlcat(GCHAR *dst, const GCHAR *src, int32_t capacity);

/* Configuration-line reader: CR or LF in the last two places of line become
 * terminators (in place); when key occurs in line, the text after it is
 * copied to out (at most capacity - 1 units, terminated); when it does not,
 * out is emptied. Returns out. */
GCHAR *Gstrparse(GCHAR *line, const GCHAR *key, GCHAR *out, int32_t capacity);
char *GstrparseA(char *line, const char *key, char *out, int32_t capacity);

/* ---- GBK ----------------------------------------------------------------- */

/* GBK to 16-bit; n counts units including the terminator. Returns the number
 * of BYTES written (2 per character), terminator excluded. */
int32_t Gmbstowcs(GCHAR *dst, int32_t n, const char *src);
/* One GBK character (lead >= 0x80, trail >= 0x40, n >= 2): 1 and the unit, else 0. */
int32_t Gmbtowc(GCHAR *out, const char *src, int32_t n);
/* One unit to two GBK bytes (n >= 2 and the unit has an entry): 1, else 0. A
 * single-byte replacement is written as that byte and a NUL. */
int32_t Gwctomb(char *out, GCHAR u, int32_t n);
/* 16-bit to GBK; n counts bytes including the terminator, never exceeded; a
 * character that does not fit or has no entry ends the text. A character
 * whose best-fit replacement is one ASCII byte is written as that one byte,
 * so the text goes on. Returns the bytes written, terminator excluded. */
int32_t Gwcstombs(char *dst, int32_t n, const GCHAR *src);
/* GBK to 16-bit through a 260-unit work area (at most 259 characters), then
 * into dst (capacity units, terminated). A NULL src empties dst. Returns dst. */
GCHAR *GstrcpyGAn(GCHAR *dst, int32_t capacity, const char *src);
/* 16-bit to GBK through a 260-byte work area (at most 259 bytes), then into
 * dst (capacity bytes, terminated). A NULL src empties dst. Returns dst. */
char *GstrcpyAGn(char *dst, int32_t capacity, const GCHAR *src);
/* GBK to 16-bit in one static buffer of 1,023 units (not reentrant). */
GCHAR *toGchars(const char *src);

/* ---- UTF-8 --------------------------------------------------------------- */

/* 16-bit to UTF-8 (surrogates one by one as three-byte sequences): the
 * longest prefix of whole characters that fits n bytes, then a terminator
 * (dst holds n + 1 bytes). Returns the bytes written; with NULL dst or n 0
 * the encoded length of the whole text. */
int32_t Gwcstoutf8(char *dst, int32_t n, const GCHAR *src);
/* UTF-8 to 16-bit: the longest valid prefix of one- to three-byte sequences,
 * at most n characters, then a terminator (dst holds n + 1 units). Returns the
 * characters converted; with NULL dst or n 0 the count of the valid prefix. */
int32_t Gutf8towcs(GCHAR *dst, int32_t n, const char *src);

/* ---- Formatted output ---------------------------------------------------- */

/* The engine's 16-bit formatter into capacity units (terminator included);
 * over-long output is cut. Conversions: % c s d i u o x X p f a A with the
 * flags - + space # 0, width, precision and the qualifiers h l L; %n stores
 * nothing. Returns the units written, terminator excluded. */
int32_t Gsnprintf(GCHAR *buf, int32_t capacity, const GCHAR *fmt, ...);
int32_t Gvsnprintf(GCHAR *buf, int32_t capacity, const GCHAR *fmt, va_list args);
/* One integer in base 2..36 (NULL and nothing written for another base);
 * flags as GFMT_*. Writes at most capacity units. Returns the position after it. */
GCHAR *format_integer(GCHAR *out, int32_t capacity, uint32_t value, int32_t base, int32_t width,
                      int32_t precision, uint32_t flags);
/* 8-bit formatting by the standard library, bounded: over-long output is cut. */
int32_t GsnprintfA(char *buf, int32_t capacity, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

#define GFMT_ZEROPAD 1
#define GFMT_SIGNED 2
#define GFMT_PLUS 4
#define GFMT_SPACE 8
#define GFMT_LEFT 16
#define GFMT_ALT 32
#define GFMT_UPPER 64

GEXTERN_C_END

#ifdef __cplusplus
template <size_t N>
inline GCHAR *GstrcpyGA(GCHAR (&dst)[N], const char *src)
{
    return GstrcpyGAn(dst, (int32_t)N, src);
}
template <size_t N>
inline char *GstrcpyAG(char (&dst)[N], const GCHAR *src)
{
    return GstrcpyAGn(dst, (int32_t)N, src);
}
template <size_t N>
inline int32_t Gvsprintf(GCHAR (&buf)[N], const GCHAR *fmt, va_list args)
{
    return Gvsnprintf(buf, (int32_t)N, fmt, args);
}
template <size_t N>
inline int32_t Gsprintf(GCHAR (&buf)[N], const GCHAR *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const int32_t n = Gvsnprintf(buf, (int32_t)N, fmt, args);
    va_end(args);
    return n;
}
template <size_t N>
__attribute__((format(printf, 2, 3))) inline int32_t GsprintfA(char (&buf)[N], const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const int32_t n = vsnprintf(buf, N, fmt, args);
    va_end(args);
    return n < 0 ? 0 : (n >= (int32_t)N ? (int32_t)N - 1 : n);
}
#endif

#endif
