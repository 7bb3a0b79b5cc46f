// The POI kernel's match-position table (see poi_matchpos.h).
#include "Engine/poi/poi_matchpos.h"

#include <mutex>

uint64_t g_vn64PoiMatchPos[POI_MATCHPOS_SIZE][POI_MATCHPOS_SIZE];

namespace {
std::once_flag s_filled;

void fill()
{
    for (int s = 0; s < POI_MATCHPOS_SIZE; ++s) {
        g_vn64PoiMatchPos[s][0] = 0;
        for (int n = 1; n < POI_MATCHPOS_SIZE; ++n) {
            // n < 64, so the shift of the run's ones is defined; bits moved
            // past 63 by the start are dropped.
            g_vn64PoiMatchPos[s][n] = ((uint64_t{1} << n) - 1) << s;
        }
    }
}
}  // namespace

void poi_se_InitMatchPosTable(void) { std::call_once(s_filled, fill); }

uint64_t poi_se_MatchPosMask(int32_t s, int32_t n)
{
    if (s < 0 || n <= 0 || s >= POI_MATCHPOS_SIZE) return 0;
    // A run of 64 units or more has no column: every bit from s on.
    if (n >= POI_MATCHPOS_SIZE) return ~uint64_t{0} << s;
    poi_se_InitMatchPosTable();
    return g_vn64PoiMatchPos[s][n];
}
