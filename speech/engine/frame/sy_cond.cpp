/* Rule-condition operators (sy_cond.h). */
#include "speech/engine/frame/sy_cond.h"

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_mem.h"

namespace {

// Whether text holds pattern (the frame's byte search: an empty or
// over-long pattern is never found).
bool contains(const uint8_t *text, uint32_t textLength, const uint8_t *pattern, uint32_t patternLength)
{
    return syMem_Find(text, textLength, pattern, patternLength) != nullptr;
}

// Lengths decide first, and two empty strings are equal without a compare, so a null pointer with
// length 0 is never passed on.
bool equal(const uint8_t *a, uint32_t aLength, const uint8_t *b, uint32_t bLength)
{
    return aLength == bLength && (aLength == 0 || syMem_Compare(a, b, aLength) == 0);
}

// Whether a holds one of b's non-empty pieces between '`' marks.
bool containsPiece(const uint8_t *a, uint32_t aLength, const uint8_t *b, uint32_t bLength)
{
    uint32_t start = 0;
    // Runs one step past the last byte so that the end of b closes its final piece: for "ab`c", i
    // = 2 tries "ab" and i = 4 tries "c".
    for (uint32_t i = 0; i <= bLength; ++i) {
        if (i < bLength && b[i] != SY_COND_STR_PIECE_MARK)
            continue;
        // i equals start for an empty piece, as between two adjacent marks, and such a piece is
        // skipped.
        if (i > start && contains(a, aLength, b + start, i - start))
            return true;
        start = i + 1u;
    }
    return false;
}

}  // namespace

extern "C" {

int32_t syCond_String(uint32_t op, const uint8_t *a, uint32_t aLength, const uint8_t *b, uint32_t bLength)
{
    // A null pointer with a nonzero length gives 0 for every operator, including the "lacks" and
    // "differ" ones.
    if ((a == nullptr && aLength != 0) || (b == nullptr && bLength != 0))
        return 0;
    switch (op) {
    case SY_COND_STR_B_HAS_A:
        return contains(b, bLength, a, aLength) ? 1 : 0;
    case SY_COND_STR_A_HAS_B:
        return contains(a, aLength, b, bLength) ? 1 : 0;
    // Plain negation of the search, so an empty a, which is never found, makes this operator hold.
    case SY_COND_STR_B_LACKS_A:
        return contains(b, bLength, a, aLength) ? 0 : 1;
    case SY_COND_STR_A_LACKS_B:
        return contains(a, aLength, b, bLength) ? 0 : 1;
    case SY_COND_STR_EQUAL:
        return equal(a, aLength, b, bLength) ? 1 : 0;
    case SY_COND_STR_DIFFER:
        return equal(a, aLength, b, bLength) ? 0 : 1;
    case SY_COND_STR_A_HAS_PIECE:
        return containsPiece(a, aLength, b, bLength) ? 1 : 0;
    default:  // SY_COND_STR_NONE and numbers no rule uses
        return 0;
    }
}

// Both values compare as unsigned: 0xFFFFFFFF is greater than 1, not less.
int32_t syCond_Int(uint32_t op, uint32_t a, uint32_t b)
{
    switch (op) {
    case SY_COND_INT_LESS:
        return a < b ? 1 : 0;
    // Every bit of b must be set in a: a = 6 holds for b = 2 but not for b = 3. With b = 0 it
    // holds for any a.
    case SY_COND_INT_ALL_BITS:
        return (a & b) == b ? 1 : 0;
    case SY_COND_INT_GREATER:
        return a > b ? 1 : 0;
    case SY_COND_INT_NO_BIT:
        return (a & b) == 0 ? 1 : 0;
    case SY_COND_INT_EQUAL:
        return a == b ? 1 : 0;
    default:
        return 0;
    }
}

}  // extern "C"
