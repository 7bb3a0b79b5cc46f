/* The operators of compiled rule conditions: string tests of a unit's bytes
 * against a rule's operand, integer tests of a unit's value against a
 * rule's number (operator numbers in speech/engine/data/sy_layouts.h). The
 * merge rules of the Chinese prosody step and the back end's rules share
 * them. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* String operator op (SY_COND_STR_*) on a (aLength bytes, the tested unit)
 * and b (bLength bytes, the rule's operand): 1 when it holds, else 0.
 * Containment is a byte search whose pattern is at most 256 bytes: an empty
 * pattern or a longer one is never contained. Operator 6 and numbers above
 * 7 never hold. Operator 7 tries each non-empty piece of b between '`'
 * marks. */
int32_t syCond_String(uint32_t op, const uint8_t *a, uint32_t aLength, const uint8_t *b, uint32_t bLength);

/* Integer operator op (SY_COND_INT_*) on a (tested) and b (the rule's):
 * 1 when it holds, else 0; numbers above 4 never hold. */
int32_t syCond_Int(uint32_t op, uint32_t a, uint32_t b);

#ifdef __cplusplus
}
#endif
