/*
 * Fixed-point wrapper (see gfixed.h): the one source of the engine that sees
 * the dependency's header, whose common names (BITMAP, fixed, MATRIX, ...)
 * must not reach any other file. The library is used without being started:
 * only its fixed-point functions and their tables are called.
 */
#include "Engine/map/scene/gfixed.h"

#include <allegro.h>

namespace {

/* The fixed-point functions report a saturated result through the library's
 * error pointer, which only the library's start-up would set. The engine
 * never reads the report; it goes to a word of its own. */
int s_nRangeReports = 0;

inline void EnsureErrorWord()
{
    if (allegro_errno == nullptr) {
        allegro_errno = &s_nRangeReports;
    }
}

}  // namespace

gfixed gfix_itofix(int32_t x) { return itofix(x); }

gfixed gfix_ftofix(double x)
{
    EnsureErrorWord();
    /* Not a number has no fixed-point value; it converts as 0 rather than
     * through an undefined conversion. */
    if (x != x) {
        return 0;
    }
    return ftofix(x);
}

double gfix_fixtof(gfixed x) { return fixtof(x); }

gfixed gfix_fixtan(gfixed angle) { return fixtan(angle); }

gfixed gfix_fixsin(gfixed angle) { return fixsin(angle); }

gfixed gfix_fixcos(gfixed angle) { return fixcos(angle); }

gfixed gfix_fixhypot(gfixed x, gfixed y)
{
    EnsureErrorWord();
    return fixhypot(x, y);
}

gfixed gfix_fixsub(gfixed x, gfixed y)
{
    EnsureErrorWord();
    /* The dependency saturates after a 32-bit subtraction that has already
     * overflowed; the same saturated results without the overflow. */
    const int64_t difference = int64_t{x} - y;
    if (difference > INT32_MAX) {
        return 0x7FFFFFFF;
    }
    if (difference < INT32_MIN) {
        return -0x7FFFFFFF;
    }
    return fixsub(x, y);
}

const gfixed *gfix_CosTable(void) { return _cos_tbl; }

const gfixed *gfix_TanTable(void) { return _tan_tbl; }
