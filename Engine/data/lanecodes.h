/*
 * Lane codes: the one place that holds what the lane bytes of the road data
 * and the lane codes of the lane board mean.
 *
 * Stored lane byte (one per lane from left to right, in the city database and
 * in a guide route's lane list): a turn mask, the OR of the GLANE_MASK_* bits
 * (0: a lane without turn marks).
 *
 * Lane code for drawing (u16): bits 14-15 the lane state (0 a lane of the
 * route, 1 another lane, 2 as the lane drawer's table says); the low byte an
 * arrow character, a digit or capital letter whose base-36 value selects the
 * arrow picture. A turn mask m becomes the character of value m ('1'..'9',
 * 'A'..'F'), so the arrow value of a code equals the stored mask.
 */
#ifndef NAVI_ENGINE_DATA_LANECODES_H
#define NAVI_ENGINE_DATA_LANECODES_H

#include <stdint.h>

#define GLANE_MASK_LEFT 1
#define GLANE_MASK_THROUGH 2
#define GLANE_MASK_RIGHT 4
#define GLANE_MASK_REVERSE 8
#define GLANE_MASK_ALL 15

#define GLANE_STATE_SHIFT 14
#define GLANE_STATE_ROUTE 0
#define GLANE_STATE_OTHER 1

/* The drawing code of a stored turn mask (low four bits used) with a lane state (0..2). */
static inline uint16_t GLANE_Code(uint8_t mask, int state)
{
    const int m = mask & GLANE_MASK_ALL;
    const int c = m < 10 ? '0' + m : 'A' + m - 10;
    return (uint16_t)(((unsigned)(state & 3) << GLANE_STATE_SHIFT) | (unsigned)c);
}

/* The lane state of a code (bits 14-15). */
static inline int GLANE_State(uint16_t code) { return (code >> GLANE_STATE_SHIFT) & 3; }

/* The arrow value of a code: the base-36 value of its low byte ('0'-'9' 0..9,
 * 'A'-'Z' 10..35); -1 when the byte is neither. */
static inline int GLANE_ArrowValue(uint16_t code)
{
    const int c = code & 0xFF;
    if (c >= '0' && c <= '9') {
        return c - 48;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 55;
    }
    return -1;
}

#endif
