/*
 * Copies between the fixed 16-bit text fields of records.
 */
#ifndef NAVI_ENGINE_GFIELD_H
#define NAVI_ENGINE_GFIELD_H

#include <cstddef>

#include "Engine/frame/api/gtypes.h"

/* Copies a 16-bit text between fixed fields: at most the smaller field less
 * one unit, ended, the rest of dst cleared (a source that fills its field
 * without an end is cut inside dst). */
template <size_t N, size_t M>
inline void GstrcpyField(GCHAR (&dst)[N], const GCHAR (&src)[M])
{
    constexpr size_t most = (N < M ? N : M) - 1;
    size_t i = 0;
    for (; i < most && src[i] != 0; ++i) dst[i] = src[i];
    for (; i < N; ++i) dst[i] = 0;
}

#endif
