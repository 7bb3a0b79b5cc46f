// Decoding of maneuver codes into their fields (rsou_decode.h): the code's
// top two bits select one of three layouts, each of which packs up to
// fourteen small fields. Read by the tracking (field 5 = 7 or 8 singles out
// U-turns), the route preparation, the guide-post query (layout 1, field 3)
// and the prompt composition.
#include "Engine/guide/kernel/rsou_decode.h"

#include <cstring>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/maneuvercodes.h"

namespace {

namespace mc = navi::maneuvercodes;

// One field: record byte, lowest code bit, bit count.
struct Field {
    uint8_t index;
    uint8_t shift;
    uint8_t bits;
};

// Layout 3.
constexpr Field kLayout3[] = {{1, 26, 4}, {4, 19, 7}, {5, 15, 4}, {6, 13, 2},
                              {13, 10, 3}, {3, 6, 4},  {14, 4, 2}, {7, 2, 2}};
// Layouts 1 and 2 (layout 2 adds field 12, bit 5).
constexpr Field kLayout12[] = {{1, 26, 4}, {4, 19, 7}, {5, 15, 4}, {6, 13, 2}, {3, 9, 4}, {7, 6, 2}};
constexpr Field kLayout2Extra = {12, 5, 1};
// Layout 0 (the layout of the maneuver-code table).
constexpr Field kLayout0[] = {{1, 29, 1}, {5, 25, 4}, {6, 23, 2}, {3, 22, 1}, {7, 21, 1},
                              {8, 18, 3}, {9, 17, 1}, {11, 13, 4}, {10, 12, 1}};

void put(tagVMMANEUVERREC *out, uint32_t code, const Field &f)
{
    out->aucField[f.index] = static_cast<uint8_t>((code >> f.shift) & ((1u << f.bits) - 1u));
}

template <size_t N>
void putAll(tagVMMANEUVERREC *out, uint32_t code, const Field (&fields)[N])
{
    for (const Field &f : fields) put(out, code, f);
}

// The start, destination and way-point codes carry no fields.
bool fixedCode(uint32_t code)
{
    return code == mc::kCodeStart || code == mc::kCodeDestination ||
           (code >= mc::kCodeWayPointFirst && code <= mc::kCodeWayPointLast);
}

}  // namespace

int32_t RouteSou_GetRoadInfoFromSound(uint32_t code, tagVMMANEUVERREC *out)
{
    if (out == nullptr) return GUIDE_FAIL;
    std::memset(out, 0, sizeof(*out));
    if (fixedCode(code)) return GUIDE_OK;
    const uint32_t layout = code >> 30;
    out->aucField[0] = static_cast<uint8_t>(layout);
    switch (layout) {
    case 3:
        putAll(out, code, kLayout3);
        break;
    case 1:
    case 2:
        putAll(out, code, kLayout12);
        if (layout == 2) put(out, code, kLayout2Extra);
        break;
    default:
        putAll(out, code, kLayout0);
        break;
    }
    return GUIDE_OK;
}
