/*
 * Numeric helpers: table trigonometry in tenths of a degree (pi taken as
 * 3.1415926), wrappers of the maths library, text and number conversion, the
 * clock and the 32-bit XOR checksum of the configuration files.
 */
#ifndef NAVI_ENGINE_GNUMERIC_H
#define NAVI_ENGINE_GNUMERIC_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define GPI_VALUE 3.1415926

/* Table sine and cosine of an angle in degrees (0.1-degree resolution). */
double Gsinx(double degrees);
double Gcosx(double degrees);
/* Table arc tangents, in radians. */
double Gatanx(double t);
double Gatan2x(double y, double x);

double Gsin(double x);
double Gcos(double x);
double Gtan(double x);
double Gasin(double x);
double Gacos(double x);
double Gatan(double x);
double Gatan2(double y, double x);
double Glog(double x);
double Gpow(double x, double y);
double Gsqrt(double x);
double Gfabs(double x);

int32_t Gatoi(const GCHAR *text);
int32_t GatoiA(const char *text);
int64_t Gatoi64(const char *text);
double Gatof(const GCHAR *text);
double GatofA(const char *text);
/* Decimal text of value into buf (at least 12 units); returns buf, NULL for NULL. */
GCHAR *Gitoa(int32_t value, GCHAR *buf);

/* Local date and time now; 0. */
int32_t Glocaltime(tagGDATETIME *out);
/* Milliseconds since 1970, as a 32-bit count that wraps. */
uint32_t GTickCount(void);
uint64_t GTickCountUS(void);
int64_t Gtime(void);

/* XOR of the little-endian 32-bit words at byte offsets below size / 4; 0
 * for size below 4. */
uint32_t GGetCheckSum(const void *buffer, uint32_t size);

GEXTERN_C_END

#endif
