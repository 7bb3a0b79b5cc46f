// HIPPO receiver bytes of any content through the frame parser and the
// dispatch into the position data record. Input: the first byte sets the
// size of the pieces (1 to 256 bytes) in which the rest arrives, as a
// receiver hands over what it has; every piece is copied into a block of
// exactly its length, so a read past it is caught, and the queued messages
// are applied after each piece. The whole input also goes through the
// recogniser and the single-frame routines. The parser keeps its state from
// one input to the next, as it does between reads of the receiver.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/location/loc_hippo.h"
#include "Engine/location/loc_input.h"

// The national offset: a fixed shift on half the positions.
extern "C" int32_t O2(const tagGO2FIX *fix, int32_t *moved)
{
    if ((fix->x & 1) != 0) return 0;
    moved[0] = fix->x + 100;
    moved[1] = fix->y + 100;
    return 1;
}

namespace {

const bool s_started = [] {
    LOC_ResetInput();
    return HIPPO_Create() == 1;
}();

uint8_t *Copy(const uint8_t *data, size_t size)
{
    auto *block = static_cast<uint8_t *>(std::malloc(size > 0 ? size : 1));
    if (size > 0) std::memcpy(block, data, size);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || !s_started) return 0;
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    const uint8_t *rest = data + 1;
    const size_t length = size - 1;

    uint8_t *whole = Copy(rest, length);
    const int32_t n = static_cast<int32_t>(length);
    HIPPO_IsHippo(whole, n);
    HIPPO_CheckValid(whole, n);
    uint8_t out[2 * HIPPO_RECEIVE_BUFFER];
    if (length <= HIPPO_RECEIVE_BUFFER) {
        HIPPO_UnstuffHCC(whole, n, out, static_cast<int32_t>(sizeof out));
        HIPPO_StuffHCC(whole, n, out, static_cast<int32_t>(sizeof out));
    }
    std::free(whole);

    for (size_t at = 0; at < length; at += piece) {
        const size_t take = length - at < piece ? length - at : piece;
        uint8_t *block = Copy(rest + at, take);
        const int32_t queued = HIPPO_Parse(block, static_cast<int32_t>(take));
        std::free(block);
        if (queued < 0 || queued > HIPPO_QUEUE_MAX) std::abort();
        HIPPO_Dispatch(queued, 0);
    }

    const tagGGPSINFOEX &fix = g_pstLocInput->stFix;
    if (fix.lLatitude < -90000000 || fix.lLatitude > 90000000 || fix.ucSatellites > HIPPO_MAX_SATELLITES) {
        std::abort();
    }
    for (const tagGSATELLITE &s : g_pstLocInput->astSatellite) {
        if (s.lNumber > 31 || s.lSnr > 255 / 5) std::abort();
    }
    return 0;
}
