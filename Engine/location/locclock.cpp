/*
 * The engine clock of positioning (see locclock.h): the host loop's clock
 * less the time of the start, cut to 32 bits.
 */
#include "Engine/location/locclock.h"

#include <atomic>
#include <climits>

#include "Engine/frame/api/gpi.h"

namespace {

constexpr int64_t kNotStarted = INT64_MIN;
std::atomic<int64_t> s_startMs{kNotStarted};

}  // namespace

uint32_t LOCCLK_NowMs(void)
{
    const int64_t now = GPI_GetTimeMs();
    int64_t start = s_startMs.load();
    if (start == kNotStarted) {
        // First use: whoever gets here first fixes the start.
        if (!s_startMs.compare_exchange_strong(start, now)) {
            return static_cast<uint32_t>(now - start);
        }
        return 0;
    }
    return static_cast<uint32_t>(now - start);
}

void LOCCLK_Restart(void) { s_startMs.store(GPI_GetTimeMs()); }
