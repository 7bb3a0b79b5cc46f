/* Normalisation rules: the check of a rule pack when it is opened, the walk
 * of its rule trees over a token window and the execution of the chosen
 * terminal's action program. Layout in speech/engine/data/sy_layouts.h
 * (SY_RULES_*). The preprocessor is one caller; the rules can be checked,
 * walked and executed on their own (tests, fuzzing). C-compatible.
 *
 * A pack is valid when every record reached from the roots lies inside the
 * section and is reached exactly once (no loop, no shared subtree), the tree
 * is at most SY_RULES_MAX_DEPTH deep, every selector names token index 0..14
 * and a test kind 0..14, every string and program lies inside the section,
 * and every program decodes into whole operations of the defined kinds with
 * no skip past its end, its packing operations (0x7N) naming distinct
 * tokens among those the rule covers. Only syRules_Check decides validity;
 * the walk and the execution rely on it and still never read outside the
 * section. */
#pragma once

#include <stdint.h>

#include "speech/engine/frame/sy_res.h"
#include "speech/engine/text/sy_recognise.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Deepest rule path a pack may hold (a deeper one is rejected). */
#define SY_RULES_MAX_DEPTH 32u
/* Highest token index a selector may name (high nibble 15). */
#define SY_RULES_MAX_TOKEN 14u
/* Longest token a kind-10 test compares. */
#define SY_RULES_MAX_UPPER_BYTES 32u

/* The result of a walk. table/tableLength: the reading action 0xA0 feeds
 * (GBK, const data of the month or unit table), or null. */
typedef struct syRuleMatch {
    uint8_t priority;   /* best terminal's priority; 0: no match */
    uint8_t tokens;     /* tokens the best terminal covers */
    uint16_t action;    /* its action program's offset */
    const uint8_t *table;
    uint32_t tableLength;
} syRuleMatch;

/* Hands one chunk to the sink (the router's feed, or a recorder). */
typedef int32_t (*syRulesFeedCB)(void *user, uint32_t type, const uint8_t *text, uint32_t length);

/* Checks the rule pack over rules (whole section). 1 valid; 0 invalid: a
 * malformed pack leaves the status word as it was, a failed read leaves it
 * 0. Uses bottom-end scratch that it frees again. */
int syRules_Check(syEnv *env, syResItem *rules);

/* The root count of the pack's header (a failed read: 0, status 0). */
uint32_t syRules_RootCount(syEnv *env, syResItem *rules);

/* Walks the rootCount rule trees of a checked pack over the window and
 * fills match (cleared first). The table reading is the later of the last
 * month hit (on any branch) and the unit hit of the chosen terminal itself.
 * 1 when a terminal matched; 0 when none did or a read failed (status 0;
 * then match is cleared: no tokens consumed). */
int syRules_Walk(syEnv *env, syResItem *rules, uint32_t rootCount, const syTokenView *window, syRuleMatch *match);

/* Runs the action program of match over the window, feeding each chunk in
 * program order through feed. work (workSize bytes) takes the packed texts
 * of operation 0x7N (it may be the window's own text from its first token
 * on: only distinct tokens of the match->tokens consumed are packed, so the
 * text of the tokens after them stays); a packed text that does not fit is
 * not fed. An operation naming a token past the window, or a skip that
 * leaves nothing of the token, feeds nothing; nothing of length 0 is fed.
 * 1 done; 0 a failed read (status 0). */
int syRules_Execute(syEnv *env, syResItem *rules, const syTokenView *window, const syRuleMatch *match,
                    uint8_t *work, uint32_t workSize, syRulesFeedCB feed, void *user);

/* The month table: the Chinese reading (GBK) of an English month name or
 * its three-letter form (case-insensitive, whole text), or null. */
const uint8_t *syRules_MonthReading(const uint8_t *text, uint32_t length, uint32_t *readingLength);
/* The unit table, searched in order (each entry exact or case-insensitive):
 * the Chinese reading (GBK) of a unit, or null. */
const uint8_t *syRules_UnitReading(const uint8_t *text, uint32_t length, uint32_t *readingLength);

#ifdef __cplusplus
}
#endif
