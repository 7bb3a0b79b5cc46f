// The journey module's seven rows as a map view suite scripts them: a program
// that links journey_rows.cpp and wraps JNY_GetCurrentJourneyPoint and
// JNY_GetJourneyPoint (-Wl,--wrap=...) hands the rows set here to the real
// readers of the map (MAPGUD_GetJnyPointForDraw). A fake reset empties them
// and makes both calls fail with 6 (nothing guided).
#pragma once

#include <cstdint>

#include "Engine/frame/api/gtypes.h"

namespace navi::test {

// Rows of the guided route (current) and of the plan; result 0 hands them out,
// any other value is the call's error.
void setJourneyRows(const tagGPOI *rows, int32_t result = 0);
void setPlannedJourneyRows(const tagGPOI *rows, int32_t result = 0);
// How often each reader was called since the last fake reset.
int32_t currentJourneyCalls();
int32_t plannedJourneyCalls();

}  // namespace navi::test
