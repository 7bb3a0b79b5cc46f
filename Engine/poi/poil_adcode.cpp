// The POI data library's administrative-code levels. Codes have six digits,
// two for the province, two for the city and two for the district: level 4
// is the district itself, level 3 its city (a municipality's or special
// region's province code stands for a city of its own: 110000 becomes
// 110100), level 2 and below its province. The rule needs no area table, so
// it answers before any POI data is installed (poil_GetSpecLevelAdCode asks
// it while the library has no tables).
#include "Engine/data/dbadcode.h"
#include "Engine/poi/poil.h"

namespace {
constexpr int32_t kCityLevel = 3;
constexpr int32_t kDistrictLevel = 4;
constexpr int32_t kCityDigits = 100;
constexpr int32_t kProvinceDigits = 10000;
}  // namespace

int32_t poil_adcode_LevelByDigits(int32_t country, int32_t code, int32_t level, int32_t *out)
{
    (void)country;  // one country's codes
    int32_t result = 0;
    if (code > 0 && level >= kDistrictLevel) {
        result = code;
    } else if (code > 0 && level == kCityLevel) {
        result = code / kCityDigits * kCityDigits;
        // The data's rule maps a municipality's city code to its province code;
        // its inverse gives the province code the municipality's city code.
        if (result % kProvinceDigits == 0 && dbAdCode_MunicipalityRule(result + kCityDigits) == result) {
            result += kCityDigits;
        }
    } else if (code > 0) {
        result = code / kProvinceDigits * kProvinceDigits;
    }
    if (out != nullptr) *out = result;
    return result > 0 ? 0 : GD_ERR_FAILED;
}
