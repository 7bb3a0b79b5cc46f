/* Prosodic-word grouping of an English sentence: after tagging, short words
 * that are spoken together ("up and down", "has a", "as if") are joined
 * into one prosodic word by a small rule set with weights, the best
 * grouping of the sentence chosen by a best-path search over its words.
 * Joined words lose or keep their stress as the rule says, and a single
 * consonant before a joined word's vowel moves into it. C-compatible.
 *
 * Rule texts: terms separated by one blank, all of which must hold. A term
 * is a digit d (it speaks of word i + d), an operand letter and a test.
 * Operands: "b" the word's letters, "x" its tag byte as one character (a
 * tag byte of 0 fails), "y" its syllable count, "X" followed by a character
 * (the tag byte equals it); any other letter fails the term. Tests: "#" the
 * operand equals the text up to the next blank, "{" it equals one of the
 * "`"-separated items up to the next blank, "<" followed by a digit v the
 * syllable count is below v. Texts compare case-insensitively. A term about
 * a word past the sentence fails. The "x" and "X" terms of the compiled
 * rules name characters that no tag (0..33) equals, so they never hold; the
 * rules are kept as they are all the same. */
#pragma once

#include <stdint.h>

#include "speech/engine/english/sy_en_utt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One grouping rule. cover: high 4 bits n (the group spans n + 2 words),
 * low 4 bits a mask over the several-syllable bits of the position (a rule
 * whose mask meets them is not tried). stress: high 4 bits g (the group's
 * first g + 1 words stay prosodic words of their own, the rest join the
 * last of them); bit 0: that last separate word takes primary stress when
 * it has one syllable (with the bit clear it is made light); bits 1..3: the
 * same for the first, second and third joined word. */
typedef struct syEnRule {
    const char *text;
    uint16_t weight;
    uint8_t cover;
    uint8_t stress;
} syEnRule;

#define SY_EN_RULE_COUNT 15
/* The compiled rules, in the order they are tried. */
extern const syEnRule syEnRules[SY_EN_RULE_COUNT];

/* Groups a whole sentence (tagged, with its syllables): writes the
 * prosodic-word starts and count and adjusts the stress and onsets of
 * joined words. text is the text the word records' text fields are offsets
 * into. Returns -1 when done; 0 when the scratch arena could not give the
 * search table (the record is then left as it was). The scratch cursor is
 * restored before returning. */
int32_t syEnProsody_Group(syEnUtt *utt, const uint8_t *text);

/* Candidate rules for groups starting at word i: out[n] receives the first
 * rule (in rule order) that holds for a group of n + 2 words, or null.
 * Returns the number of slots filled. */
int32_t syEnProsody_Candidates(const syEnUtt *utt, const uint8_t *text, int32_t i, const syEnRule *out[3]);

/* -1 when every term of rule holds for the words from i on, else 0. */
int32_t syEnRule_Test(const char *rule, const syEnUtt *utt, const uint8_t *text, int32_t i);

/* -1 when the length bytes at data equal pattern up to its next blank or
 * NUL (ASCII letters compared case-insensitively), else 0. */
int32_t syEnRule_Equals(const uint8_t *data, int32_t length, const char *pattern);
/* -1 when they equal one of pattern's "`"-separated items (the list ends at
 * a blank or NUL), else 0. */
int32_t syEnRule_InList(const uint8_t *data, int32_t length, const char *pattern);

#ifdef __cplusplus
}
#endif
