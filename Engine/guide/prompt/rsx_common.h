/*
 * What every prompt composer shares (internal to the voice prompts): the
 * band rule that decides which step of a prompt rule is due, the
 * follow-the-road prompt, the band speed of a road class, the current
 * repeat-distance entry, and access to the loaded configuration's phrases
 * and action words and to the kernel's words in the current language.
 *
 * Every accessor returns null or a neutral value when nothing is loaded or
 * an index lies outside its table, so a composer never reads past a table.
 */
#ifndef NAVI_ENGINE_RSX_COMMON_H
#define NAVI_ENGINE_RSX_COMMON_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/prompt/rsx_text.h"

namespace navi::rsx {

// A UTF-16 literal as a GCHAR array (GCHAR is a plain 16-bit integer).
template <std::size_t N>
constexpr std::array<GCHAR, N> gtext(const char16_t (&s)[N])
{
    std::array<GCHAR, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<GCHAR>(s[i]);
    return out;
}

// The follow-the-road words in the current language; the kilometre wording
// of the distance follows them.
const GCHAR *followLead();
// Appends the crossing text of count c in the current language: "\A in the
// third intersection" (English has ordinals for the second to the tenth
// crossing only), "前方第3个路口\A," otherwise. false when there is none for
// c or it does not fit whole.
bool appendCrossingText(tagRSXTEXT *t, int32_t c);

// Bits of the maneuver prompt mask: the main bit and the first extra-window
// bit of each composer that announces the next maneuver.
inline constexpr int32_t kTurnMainBit = 0;
inline constexpr int32_t kTurnExtraBase = 1;
inline constexpr int32_t kJourneyMainBit = 8;
inline constexpr int32_t kJourneyExtraBase = 9;
inline constexpr int32_t kTollMainBit = 16;
inline constexpr int32_t kTollExtraBase = 17;

struct Band { enum Kind { None, Main, Extra, Far } kind = None; int32_t step = -1; };
// The band rule over steps in file order. bandLimit: the current repeat entry's (INT32_MAX without one).
// mainBelowFirst: facility types 9-12 (a main prompt also needs d below steps[0].distance).
// A step is announced at most once per maneuver: its main prompt also spends
// its extra windows.
Band bandRule(const tagVMSOUSTEP *steps, int32_t count, int32_t d, uint32_t *mask, int32_t mainBit, int32_t extraBase,
              int32_t speed, int32_t bandLimit, bool mainBelowFirst);
// Follow-the-road prompt for the maneuver at the end of road `announced` (mask and main bit of the composer);
// 0 composed into out (whole text), GUIDE_FAIL none.
int32_t followRoad(tagGUIDEROUTE *r, int32_t announced, int32_t d, uint32_t *mask, int32_t mainBit, tagRSXTEXT *out);
// The distance a prompt of the band rule speaks for a car d metres before
// the place (spoken_distance.h): the step's distance or d, rounded, as the
// driver hears it true.
int32_t spokenOf(const Band &band, const tagVMSOUSTEP &step, int32_t d);
// The steps of the turn rule that announces the turn at the end of road m
// (the road after it: *nIndex, -1 none); 0 when no rule applies. A keep at a
// fork where the route keeps its road and bends little has only the rule's
// nearest step: one prompt at the fork.
int32_t turnSteps(tagGUIDEROUTE *r, const tagGUIDEROADEX *m, tagVMSOUSTEP **steps, int32_t *nIndex);
// A start prompt has just spoken the prompt on demand of the maneuver at
// the end of road `announced`, d metres ahead: what its composer would say
// again on the next ticks for the same step (the main prompt or an extra
// prompt of the band the car is in, or the follow-the-road prompt far out)
// counts as spoken.
void spendAnnounced(tagGUIDEROUTE *r, int32_t announced, int32_t d);
const tagVMSOUREPDIS *repeatEntry();            // entry sRepeatIndex, null when out of the table
int32_t bandLimit();                             // repeatEntry()->nBandLimit or INT32_MAX
int32_t bandSpeed(uint8_t roadClass);            // astSpeed[roadcodes::guidanceSpeedEntry(class)].nAvg
int32_t language();                              // 1 English, else 0 (text index)
const GCHAR *phrase(uint32_t index);             // null when out of the table or empty
const GCHAR *actionWord(uint32_t action);        // null when out of the table or empty
const GCHAR *kernelWord(int32_t slot);           // g_pstGuideDataEx->aszText[slot]
void fillRecord(tagVMPROMPTREC *rec, int32_t level, int32_t distance, int32_t code, GCHAR *cur, GCHAR *next);

}  // namespace navi::rsx

#endif
