// The character readings (tablegen.h). For now every section is keyed with
// no key (no character has a reading); the readings from ICU and the
// hand-kept extras replace them.
#include "tools/irf/tables.h"
#include "tools/tablegen/tablegen.h"

namespace navi::tablegen {

bool genReadings(std::vector<SectionFile> *out, std::string *error)
{
    for (int i = 0; i < 6; ++i) {
        std::optional<irf::Bytes> bytes = irf::writeReadings(irf::ReadingKind::Keyed, 0, 0, {}, error);
        if (!bytes)
            return false;
        out->push_back({"readings" + std::to_string(i) + ".bin", std::move(*bytes)});
    }
    return true;
}

}  // namespace navi::tablegen
