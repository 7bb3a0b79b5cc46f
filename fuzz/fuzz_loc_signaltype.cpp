// Raw receiver input of any content classified (LOC_CheckGpsSingalType, with
// the real HIPPO frame test), in a block of exactly its length. Checked: the
// answer is -1, 0 or 1; input that is no HIPPO frame is 0 exactly when "$GP"
// lies within it; the HIPPO-input mark is set exactly when the answer is 1.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/location/loc_input.h"
#include "Engine/location/loc_nmea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto *bytes = static_cast<char *>(std::malloc(size > 0 ? size : 1));
    if (size > 0) std::memcpy(bytes, data, size);
    g_pstLocInput->bHippo = 0;
    const int32_t answer = LOC_CheckGpsSingalType(size > 0 ? bytes : nullptr, static_cast<int32_t>(size));
    const bool gp = size >= 3 && memmem(bytes, size, "$GP", 3) != nullptr;
    std::free(bytes);
    if (answer < -1 || answer > 1) std::abort();
    if (answer == 0 && !gp) std::abort();
    if (answer == -1 && gp) std::abort();
    if ((g_pstLocInput->bHippo == 1) != (answer == 1)) std::abort();
    return 0;
}
