/*
 * Engine strings (see gstring.h).
 */
#include "Engine/frame/base/gstring.h"

int32_t Gstrlen(const GCHAR *s)
{
    if (!s) {
        return 0;
    }
    int32_t n = 0;
    while (s[n]) {
        ++n;
    }
    return n;
}

int32_t Gstrnlen(const GCHAR *s, int32_t max)
{
    if (!s) {
        return 0;
    }
    int32_t n = 0;
    while (n < max && s[n]) {
        ++n;
    }
    return n;
}

GCHAR *Gstrcpy(GCHAR *dst, const GCHAR *src)
{
    if (!dst || !src) {
        return dst;
    }
    int32_t i = 0;
    do {
        dst[i] = src[i];
    } while (src[i++]);
    return dst;
}

GCHAR *Gstrncpy(GCHAR *dst, const GCHAR *src, int32_t n)
{
    if (!dst || !src) {
        return dst;
    }
    int32_t i = 0;
    for (; i < n && src[i]; ++i) {
        dst[i] = src[i];
    }
    for (; i < n; ++i) {
        dst[i] = 0;
    }
    return dst;
}

GCHAR *Gstrcat(GCHAR *dst, const GCHAR *src)
{
    if (!dst || !src) {
        return dst;
    }
    Gstrcpy(dst + Gstrlen(dst), src);
    return dst;
}

int32_t Gstrlcpy(GCHAR *dst, const GCHAR *src, int32_t capacity)
{
    if (!dst || capacity <= 0) {
        return src && src[0] ? 1 : 0;
    }
    int32_t i = 0;
    if (src) {
        for (; i < capacity - 1 && src[i]; ++i) {
            dst[i] = src[i];
        }
    }
    dst[i] = 0;
    return (src && src[i]) ? 1 : 0;
}

int32_t Gstrlcat(GCHAR *dst, const GCHAR *src, int32_t capacity)
{
    if (!dst || capacity <= 0) {
        return src && src[0] ? 1 : 0;
    }
    const int32_t used = Gstrnlen(dst, capacity);
    if (used >= capacity) {
        // No terminator inside the buffer: terminate it and report the cut.
        dst[capacity - 1] = 0;
        return 1;
    }
    return Gstrlcpy(dst + used, src, capacity - used);
}
