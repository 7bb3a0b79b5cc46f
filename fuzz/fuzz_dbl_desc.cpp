// Fuzzes the map database's description readers: global.dat, dbconfig.dat,
// the region configuration, the region and detailed administrative-code
// files, the POI-to-road association file and a city's dbinfo.dat.
//
// A sample database is written once by the map-database writer; each input
// replaces one of its files (first byte: which one; the rest: its bytes),
// the layer is opened and every reader is driven, then the file is restored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/data/associateroad.h"
#include "Engine/data/dbadcode.h"
#include "Engine/data/dbadcode_point.h"
#include "Engine/data/dbconfig.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl.h"
#include "Engine/data/dblpub.h"
#include "tools/mapdb/mapdb_scene.h"

namespace {

// The first input byte modulo the table size picks an entry, so 9 picks index 2, mapconfig.dat.
// The order is part of the input format: moving or adding entries changes which file existing
// inputs replace.
const char *const kFiles[] = {
    "overall/global.dat",         "overall/dbconfig.dat",       "chn/overall/bmd/mapconfig.dat",
    "chn/overall/bmd/adcode.dat", "chn/beijing/bmd/adcodedetail.dat", "chn/beijing/route/poiroad.dat",
    "chn/beijing/dbinfo.dat",
};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

// root ends in a slash, so the relative paths of kFiles can be appended directly. originals runs
// parallel to kFiles, index for index.
struct Database {
    std::string root;
    std::u16string root16;
    std::vector<std::vector<uint8_t>> originals;
};

// The static local is built on the first call and kept for the whole process. Setup failures
// abort, since no input could be tested without the sample.
const Database &database()
{
    static const Database db = [] {
        Database d;
        char pattern[] = "/tmp/navi-fuzz-dbl-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::abort();
        }
        d.root = std::string(pattern) + "/";
        // Widens the path one char at a time, which is enough because it is plain ASCII.
        d.root16.assign(d.root.begin(), d.root.end());
        if (!navi::mapdb::writeScene(navi::mapdb::sampleScene(), d.root)) {
            std::abort();
        }
        for (const char *f : kFiles) {
            std::vector<uint8_t> bytes;
            navi::mapdb::readFile(d.root + f, bytes);
            d.originals.push_back(bytes);
        }
        return d;
    }();
    return db;
}

// Runs over whatever files are on disk at the moment. A database that does not open simply ends
// the run, as a damaged file may be refused.
void exercise()
{
    const GCHAR *root = reinterpret_cast<const GCHAR *>(database().root16.c_str());
    if (dblpub_Init(root) != 0) {
        return;
    }
    dbConfig_GetRoadWidth(0, 1);
    dbConfig_Get3DObjID(0, 2);
    dbConfig_GetPoiGatePicSize(0);
    const tagGADMINCODE beijing{156, 110105};
    dblpub_CheckData(&beijing);
    dblpub_GetAdareaDataStatus(&beijing);
    tagDBDESCRIPTION desc;
    dblpub_GetDescriptionByAdCode(&beijing, &desc, root);
    if (tagDBADCODEHANDLE *h = dbAdCode_CreateAssociationID()) {
        const tagGPOINT points[] = {{116400000, 39870000, 0}, {116446000, 39870000, 0}, {116550000, 39870000, 0},
                                    {116350000, 39620000, 0}, {127000000, 37550000, 0}};
        for (const tagGPOINT &p : points) {
            // Both levels go through the same handle for each point, so ten lookups share it.
            for (int32_t level : {4, 3}) {
                tagDBADCODEREQUEST req{level, 0, nullptr};
                dbAdCode_GetAdmincodes(h, &p, &req);
            }
        }
        dbAdCode_IsCloseAdCodeFile(h, &beijing);
        dbAdCode_ReleaseAssociationID(h);
    }
    if (tagDBASSOCHANDLE *h = associateroad_CreateAssociationID()) {
        // The level 4 mesh of a sample point leads to the region mesh, whose id goes into the POI
        // keys below. When that step fails, only the lookups are skipped and the handle is still
        // released.
        tagGVAEOBJECTID world{4, 0, 0, GLOBAL_GetWorldMeshIDByCoord(116400000, 39870000, 4), 0};
        tagGVAEOBJECTID area{};
        if (GLOBAL_GetRegionMeshID(0, &world, &area) == 0) {
            for (uint32_t poi : {1001u, 1004u, 1005u, 9999u}) {
                // The first key field packs 156 above 16 bits and 4 below, giving 10223620.
                const tagDBASSOCPOI key{(156u << 16) | 4u, area.unMeshID, poi};
                tagGVAEOBJECTID *links = nullptr;
                associateroad_GetLinksByPOI(h, &key, &links);
            }
        }
        associateroad_ReleaseAssociationID(h);
    }
    dblpub_Uninit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Database &db = database();
    if (size < 1) {
        return 0;
    }
    const size_t which = data[0] % kFileCount;
    const std::string path = db.root + kFiles[which];
    // A one-byte input leaves the chosen file empty.
    navi::mapdb::writeFile(path, std::vector<uint8_t>(data + 1, data + size));
    exercise();
    // Undoing the change keeps each input independent, so a finding can be replayed from its input
    // alone.
    navi::mapdb::writeFile(path, db.originals[which]);
    return 0;
}
