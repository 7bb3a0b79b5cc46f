// Receiver text of any content through both sentence assemblers (GPS and
// BeiDou) and their parsers into the position data record, and the fix on
// into the national offset. The input is handed over in pieces, each copied
// into a block of exactly its length (no terminating zero), so a read past
// a piece is caught; a piece is 1 to 61 bytes long, as its first byte says.
// The sentence parsers also get the input's first 100 bytes as they are.
// The kept sentences and the assemblers' state carry over from one input to
// the next, as they do between receiver reads.
//
// Checked after each input: every satellite slot is empty or holds a number
// of a system the table takes, with elevation, azimuth and signal in range;
// the fix's position lies on the globe.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/location/loc_data.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_nmea.h"

namespace {

constexpr size_t kMaxPiece = 61;

void Check()
{
    for (const tagGSATELLITE &s : g_pstLocInput->astSatellite) {
        const bool gps = s.lNumber >= 1 && s.lNumber <= 32;
        const bool beidou = s.lNumber >= 161 && s.lNumber <= 197;
        if (!(s.lNumber == -1 || gps || beidou)) std::abort();
        if (s.lSnr < 0 || s.lSnr > 60 || s.lElevation < 0 || s.lElevation > 90 || s.lAzimuth < 0 ||
            s.lAzimuth > 360 || (s.lUsed != 0 && s.lUsed != 1)) {
            std::abort();
        }
    }
    const tagGGPSINFOEX &fix = g_pstLocInput->stFix;
    if (fix.lLatitude < -90000000 || fix.lLatitude > 90000000 || fix.lLongitude < -180000000 ||
        fix.lLongitude > 180000000) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (size_t i = 0; i < size;) {
        size_t n = 1 + data[i] % kMaxPiece;
        if (n > size - i) n = size - i;
        auto *piece = static_cast<char *>(std::malloc(n));
        std::memcpy(piece, data + i, n);
        Location_NmeaDealGpsInfo(piece, static_cast<int32_t>(n));
        Location_BdDealGpsInfo(piece, static_cast<int32_t>(n));
        std::free(piece);
        i += n;
    }

    // The parsers read zero-terminated text, and never more than
    // LOC_NMEA_SENTENCE bytes of it: a longer input is handed over as its
    // first LOC_NMEA_SENTENCE bytes, without a terminator.
    const bool whole = size < LOC_NMEA_SENTENCE;
    const size_t n = whole ? size : LOC_NMEA_SENTENCE;
    auto *text = static_cast<char *>(std::malloc(whole ? n + 1 : n));
    std::memcpy(text, data, n);
    if (whole) text[n] = '\0';
    const int32_t index = static_cast<int32_t>(size % 6) - 1;  // -1 to 4: out of range at both ends
    Location_FlashRMC(text);
    Location_FlashGGA(text);
    Location_FlashGSV(text, index);
    Location_FlashGSA(text);
    BDGPS_ParseRMC(text);
    BDGPS_ParseGGA(text);
    BDGPS_ParseGSV(text, index);
    BDGPS_ParseGSA(text);
    Location_TestGpsValid(text);
    int32_t value = 0;
    Location_TransGpsToVm(text, static_cast<int32_t>(n), &value);
    std::free(text);
    Check();

    int32_t lon = 0, lat = 0;
    Location_SetGpsToVM(&g_pstLocInput->stFix, &lon, &lat);
    tagGSATELLITEINFO info;
    LOC_GetSatelliteInfo(&info);
    if (info.lCount < 0 || info.lCount > GLOC_MAX_SATELLITES) std::abort();
    return 0;
}
