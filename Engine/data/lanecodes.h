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
 *
 * Lane mark (a junction's entry in the guidance data, u32): a 2-bit field per
 * lane, lane 0 in the lowest bits, whose value is the lane state the lane
 * takes on the board for that turn: GLANE_STATE_ROUTE (0) for a lane the turn
 * can be driven from, GLANE_STATE_OTHER (1) for a lane it cannot, 2 for the
 * third state. The city builder writes the fields with GLANE_MarkField, the
 * guidance loader puts a field into the lane's state bits with GLANE_Marked
 * (a field of 0 leaves the lane one of the route) and the lane drawer reads
 * the state back with GLANE_State.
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
#define GLANE_STATE_THIRD 2

#define GLANE_MARK_BITS 2
#define GLANE_MARK_MAX_LANES 16

#ifdef __cplusplus
#define GLANE_CONSTEXPR constexpr
#else
#define GLANE_CONSTEXPR
#endif

/* The drawing code of a stored turn mask (low four bits used) with a lane state (0..2). */
GLANE_CONSTEXPR static inline uint16_t GLANE_Code(uint8_t mask, int state)
{
    const int m = mask & GLANE_MASK_ALL;
    const int c = m < 10 ? '0' + m : 'A' + m - 10;
    return (uint16_t)(((unsigned)(state & 3) << GLANE_STATE_SHIFT) | (unsigned)c);
}

/* The lane state of a code (bits 14-15). */
GLANE_CONSTEXPR static inline int GLANE_State(uint16_t code) { return (code >> GLANE_STATE_SHIFT) & 3; }

/* The arrow value of a code: the base-36 value of its low byte ('0'-'9' 0..9,
 * 'A'-'Z' 10..35); -1 when the byte is neither. */
GLANE_CONSTEXPR static inline int GLANE_ArrowValue(uint16_t code)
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

/* The field of a lane mark that gives lane `lane` (0..15) the state `state` (0..2). */
GLANE_CONSTEXPR static inline uint32_t GLANE_MarkField(int lane, int state)
{
    return (uint32_t)(state & 3) << (GLANE_MARK_BITS * lane);
}

/* The state a lane mark gives lane `lane` (0..15). */
GLANE_CONSTEXPR static inline int GLANE_MarkState(uint32_t mark, int lane)
{
    return (int)((mark >> (GLANE_MARK_BITS * lane)) & 3u);
}

/* A lane's u16 (its stored turn mask in the low byte) with a lane mark's
 * state or'ed into bits 14-15; state 0 leaves it as it is. */
GLANE_CONSTEXPR static inline uint16_t GLANE_Marked(uint16_t lane, int state)
{
    return (uint16_t)(lane | ((unsigned)(state & 3) << GLANE_STATE_SHIFT));
}

#ifdef __cplusplus
/* Every lane of a mark and every state: the field the builder writes, put on
 * a stored lane by the loader and turned into a drawing code, reads back as
 * the same state and keeps the lane's arrow, whatever its neighbour's field. */
constexpr bool GLANE_MarkRoundTrips()
{
    for (int lane = 0; lane < GLANE_MARK_MAX_LANES; ++lane) {
        for (int state = GLANE_STATE_ROUTE; state <= GLANE_STATE_THIRD; ++state) {
            for (int mask = 1; mask <= GLANE_MASK_ALL; ++mask) {
                const int neighbour = (lane + 1) % GLANE_MARK_MAX_LANES;
                const uint32_t mark = GLANE_MarkField(lane, state) | GLANE_MarkField(neighbour, 3 - state);
                const uint16_t stored = GLANE_Marked((uint16_t)mask, GLANE_MarkState(mark, lane));
                const uint16_t code = GLANE_Code((uint8_t)(stored & GLANE_MASK_ALL), GLANE_State(stored));
                if (GLANE_State(code) != state || GLANE_ArrowValue(code) != mask) {
                    return false;
                }
            }
        }
    }
    return true;
}
static_assert(GLANE_MarkRoundTrips(), "a lane mark's state reaches the lane board unchanged");
static_assert(GLANE_MarkField(GLANE_MARK_MAX_LANES - 1, 3) == 0xC0000000u, "sixteen 2-bit fields fill a mark");
#endif

#endif
