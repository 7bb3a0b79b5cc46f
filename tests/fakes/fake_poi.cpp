// Recording fake of POI search's services.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "Engine/frame/base/gfield.h"
#include "Engine/poi/poi_services.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/mapdb/mapdb_admin.h"

using namespace navi::fake;

int32_t GPOI_Startup(void) { return FAKE_CALL(); }
void GPOI_Cleanup(void) { FAKE_CALL(); }
int32_t GMCC_Startup(void) { return FAKE_CALL(); }
int32_t GMCC_Cleanup(void) { return FAKE_CALL(); }
int32_t POI_Startup(void) { return FAKE_CALL(); }
int32_t POI_Cleanup(void) { return FAKE_CALL(); }
int32_t PRI_Startup(void) { return FAKE_CALL(); }
int32_t PRI_Cleanup(void) { return FAKE_CALL(); }
int32_t MCC_Startup(void) { return FAKE_CALL(); }
int32_t mcc_SetParam(int32_t option, int32_t *value) { return FAKE_CALL(arg(option), value ? arg(*value) : "null"); }

// ---- Administrative areas ------------------------------------------------------------

namespace {

// The administrative table (codes and Chinese names), read once.
const navi::mapdb::AdminNames &adminNames()
{
    static const navi::mapdb::AdminNames names = [] {
        navi::mapdb::AdminNames n;
        if (!navi::mapdb::loadAdminNames(NAVI_ADMIN_TABLE, n)) n.clear();
        return n;
    }();
    return names;
}

// The province-level municipalities and special regions, whose areas have no
// city name.
bool provinceLevelCity(int32_t province)
{
    switch (province) {
    case 110000: case 120000: case 310000: case 500000: case 710000: case 810000: case 820000:
        return true;
    default:
        return false;
    }
}

// A UTF-8 name as at most N - 1 units (UTF-16), zero-filled; a character that
// does not fit whole is left out.
template <size_t N>
void copyName(GCHAR (&to)[N], const std::string &from)
{
    std::fill(std::begin(to), std::end(to), GCHAR{0});
    size_t n = 0;
    for (size_t i = 0; i < from.size();) {
        const auto c = static_cast<unsigned char>(from[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > from.size()) break;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(from[i + k]) & 0x3Fu);
        const size_t units = cp >= 0x10000 ? 2 : 1;
        if (n + units > N - 1) break;
        if (units == 2) {
            to[n++] = static_cast<GCHAR>(0xD800 + ((cp - 0x10000) >> 10));
            to[n++] = static_cast<GCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            to[n++] = static_cast<GCHAR>(cp);
        }
        i += len;
    }
}

std::string nameOf(uint32_t code)
{
    const auto &names = adminNames();
    const auto it = names.find(code);
    return it != names.end() ? it->second : std::string();
}

}  // namespace

// The area of a code from the administrative table: its province, its city
// (none for a province-level municipality) and its county. The table holds
// Chinese names only, so both languages get them. A test's scripted result or
// hook replaces this behaviour (the call is recorded either way).
int32_t poi_GetAdareaExtraInfo(int32_t adcode, int32_t *language, void *info)
{
    const bool byScript = scripted(__func__);
    const int32_t result = FAKE_CALL(argValue(adcode), argValue(language), argValue(info));
    if (byScript) return result;
    if (info == nullptr) return GPOI_ADAREA_UNKNOWN;
    auto *area = static_cast<tagGADAREAINFOEX *>(info);
    std::memset(area, 0, sizeof(*area));
    const auto code = static_cast<uint32_t>(adcode);
    if (adcode <= 0 || adcode > 999999 || adminNames().count(code) == 0) return GPOI_ADAREA_UNKNOWN;
    const uint32_t province = code / 10000 * 10000;
    const uint32_t city = code / 100 * 100;
    area->lAdminCode = adcode;
    copyName(area->szProvName, nameOf(province));
    if (!provinceLevelCity(static_cast<int32_t>(province)) && city != province) {
        copyName(area->szCityName, nameOf(city));
    }
    if (code != city) copyName(area->szTownName, nameOf(code));
    return 0;
}
