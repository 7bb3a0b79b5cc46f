/*
 * Engine clock helpers over the standard library's time of day.
 */
#include "Engine/frame/base/gtime.h"

#include <sys/time.h>

uint32_t GTickCount(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    const uint64_t ms = ((uint64_t)tv.tv_sec * 1000000u + (uint64_t)tv.tv_usec) / 1000u;
    return (uint32_t)ms;
}
