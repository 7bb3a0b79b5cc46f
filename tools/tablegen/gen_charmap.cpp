// The character mapper's tables (tablegen.h). For now every table is an
// empty sorted list, so the data build and the packs work; the tables from
// ICU replace them.
#include "tools/irf/tables.h"
#include "tools/tablegen/tablegen.h"

namespace navi::tablegen {

bool genCharmap(std::vector<SectionFile> *out, std::string *error)
{
    auto add = [&](const std::string &file) {
        std::optional<irf::Bytes> bytes = irf::writeMapperSorted(0, {}, error);
        if (!bytes)
            return false;
        out->push_back({file, std::move(*bytes)});
        return true;
    };
    for (int i = 0; i < 6; ++i)
        if (!add("charmap_main" + std::to_string(i) + ".bin"))
            return false;
    for (int i = 0; i < 6; ++i)
        if (!add("charmap_var" + std::to_string(i) + ".bin"))
            return false;
    return add("charmap_general.bin");
}

}  // namespace navi::tablegen
