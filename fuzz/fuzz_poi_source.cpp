// poibuild's source readers over any bytes: the input is read as a CSV POI
// file, as a GeoJSON POI file and as a GeoNames table; each either accepts
// it or refuses it with a message, and every POI it gives back holds a name
// and a point within the degrees' range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/poibuild/poibuild_source.h"

namespace pb = navi::poibuild;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    pb::SourceContext context;
    context.cityBounds.push_back({370200, {118500000, 576400000, 119800000, 577600000}});
    for (int form = 0; form < 2; ++form) {
        std::vector<pb::SourcePoi> pois;
        std::string error;
        const bool ok = form == 0 ? pb::parseSourceCsv(text, "f", context, &pois, &error)
                                  : pb::parseSourceGeoJson(text, "f", context, &pois, &error);
        if (!ok && (error.empty() || !pois.empty())) std::abort();
        for (const pb::SourcePoi &p : pois) {
            if (p.name.empty() || p.at.x < -1800000000 || p.at.x > 1800000000 || p.at.y < -900000000 ||
                p.at.y > 900000000)
                std::abort();
        }
    }
    std::vector<pb::GeonamesRow> rows;
    std::string error;
    if (pb::parseGeonames(text, "g", &rows, &error)) {
        for (const pb::GeonamesRow &r : rows) {
            const std::string name = pb::chineseNameOf(r);
            if (!name.empty()) (void)pb::overrideOf(name, r.name);
        }
    }
    return 0;
}
