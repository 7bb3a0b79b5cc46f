// Voice pack container writer (see irfpack.h), over the pack builder's library.
#include "tools/irfpack/irfpack.h"

#include "tools/irf/container.h"
#include "tools/irf/manifest.h"

namespace navi::irfpack {

std::vector<uint8_t> headOnlyPack(const PackHead &head)
{
    irf::PackWriter pack;
    // Fields are passed on unchecked and no section is added, so entryCount can name entries the
    // pack does not hold.
    pack.head().magic = head.magic;
    pack.head().second = head.second;
    pack.head().packSize = head.packSize;
    pack.head().entryCount = head.entryCount;
    return pack.bytes();
}

bool writePack(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error)
{
    return irf::writeFileBytes(path, bytes, error);
}

std::vector<std::string> dataSetSpeakers() { return {"XiaoYan", "Catherine"}; }

bool writeDataSetPacks(const std::string &dir, std::string *error)
{
    for (const std::string &speaker : dataSetSpeakers()) {
        // The manifests come from the configured folder; dir only decides where the packs go.
        const std::optional<std::vector<uint8_t>> pack =
            irf::buildManifest(std::string(NAVI_SPEECH_MANIFEST_DIR) + "/" + speaker + ".manifest", error);
        // A failed build skips the write. The first failure ends the loop, and packs already
        // written for earlier speakers stay on disk.
        if (!pack || !writePack(dir + "/Dialect/" + speaker + "/" + irf::kPackFileName, *pack, error))
            return false;
    }
    return true;
}

}  // namespace navi::irfpack
