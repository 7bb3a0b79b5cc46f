/* English reading rules: how the preprocessor turns an English token group
 * (dates, times, money, units, web addresses, abbreviations, years, scores,
 * ranges, plain numbers) into the words the chunk router receives. A fixed
 * chain of recognisers looks at the tokens from the window start; the first
 * that knows the form feeds its reading and tells how many tokens it read.
 * Numbers go through the English number readers (sy_numbers.h), whose words
 * reach the router one chunk each. C-compatible.
 *
 * Every token access is checked against the view's count; a form that runs
 * past the window simply does not match. */
#pragma once

#include <stdint.h>

#include "speech/engine/text/sy_recognise.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one chunk for the router: type, bytes, length. */
typedef int32_t (*syEnChunkFeed)(void *user, uint32_t type, const uint8_t *text, uint32_t length);

/* What the rules need besides the tokens. */
typedef struct syEnReader {
    syEnChunkFeed feed;    /* to the chunk router */
    void *user;
    uint32_t zeroAsO;      /* "TTS 英文号码0读法": nonzero reads a digit 0 as "O", 0 as "zero" */
    /* In and out: the last English word read was capitalised ("Main" before
     * "St."): "st" and "dr" before a full stop are then road types. A blank
     * keeps it, anything else sets it anew. */
    uint32_t afterCapital;
} syEnReader;

/* Feeds one reading: chunk types 5 (digits one by one), 7 (a number as a
 * value, integer or decimal) and 8 (an ordinal) go through the English
 * number readers, each word as chunk 4 (or 14 when it begins a new phrase);
 * any other type goes to the router as it is. */
void emitReading(syEnReader *reader, uint32_t type, const uint8_t *text, uint32_t length);

/* Runs the recogniser chain over the view from its token 0: feeds the
 * reading of the first form that matches and returns the tokens it read;
 * 0 (nothing fed) when no form matches. Updates reader->afterCapital only
 * through syEnRules_Track. */
uint32_t syEnRules_Match(syEnReader *reader, const syTokenView *view);

/* Updates reader->afterCapital after the first n tokens of view were read. */
void syEnRules_Track(syEnReader *reader, const syTokenView *view, uint32_t n);

#ifdef __cplusplus
}
#endif
