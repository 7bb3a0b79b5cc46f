// Fuzzes the online description readers: the online data's global.dat,
// dbconfig.dat, region administrative-code file (the online form) and region
// configuration, all downloaded from the map-data service.
//
// The online tree of the sample scene is written once by tools/mapdb; each
// input replaces one of its files (first byte: which one; the rest: its
// bytes), the online readers are opened and driven, then the file is restored.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/data/netdb.h"
#include "tools/mapdb/mapdb_online_tree.h"

namespace {

const char *const kFiles[] = {
    "overall/global.dat",
    "overall/dbconfig.dat",
    "chn/overall/bmd/adcode.dat",
    "chn/overall/bmd/mapconfig.dat",
};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

struct Tree {
    std::string root;
    std::u16string root16;
    std::vector<std::vector<uint8_t>> originals;
};

const Tree &tree()
{
    static const Tree t = [] {
        Tree d;
        char pattern[] = "/tmp/navi-fuzz-online-desc-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::abort();
        }
        d.root = std::string(pattern) + "/";
        d.root16.assign(d.root.begin(), d.root.end());
        const std::vector<navi::mapdb::OnlineTreeFile> files = navi::mapdb::onlineTreeFiles(navi::mapdb::sampleScene());
        for (const char *f : kFiles) {
            for (const auto &file : files) {
                if (file.path == f) {
                    d.originals.push_back(file.bytes);
                }
            }
        }
        for (const auto &file : files) {
            if (!navi::mapdb::writeFile(d.root + file.path, file.bytes)) {
                std::abort();
            }
        }
        if (d.originals.size() != kFileCount) {
            std::abort();
        }
        return d;
    }();
    return t;
}

void exercise()
{
    if (netdblpub_Init(reinterpret_cast<const GCHAR *>(tree().root16.c_str())) != 0) {
        netdblpub_Uninit();
        return;
    }
    netdbAdCode_ReadRegionInfo(0);
    uint32_t value = 0;
    netdblpub_GetPoiType(0, 1, &value);
    netdbConfig_GetFileInfo(netdbConfig_GetLanguageFileType(0, 6));
    const tagGRECT view{116300000, 39950000, 116500000, 39800000};
    tagGVAEOBJECTID keys[16] = {};
    for (int32_t level = 1; level <= 4; ++level) {
        const int32_t n = netdblpub_GetWorldMeshIIDArray(level, &view, 16, keys);
        for (int32_t i = 0; i < n && i < 4; ++i) {
            for (uint32_t type : {40u, 35u, 55u}) {
                tagDBFILEOBJECT objects[4] = {};
                const int32_t k = netdblpub_GetAreaMeshIDList(&keys[i], type, 4, objects);
                for (int32_t j = 0; j < k; ++j) {
                    GCHAR dir[GMAX_PATH];
                    GCHAR name[GMAX_PATH];
                    tagGPOINT centre;
                    netdblpub_GetFileDirByFileObjectID(&objects[j], dir);
                    netdbAdCode_GetFileNameByFileObjectID(&objects[j], dir, name);
                    netdbAdCode_GetAreaLevelInfo(&objects[j]);
                    netdblpub_GetMeshIDCenterPoint(&objects[j], 4, 4, 16, &centre);
                }
            }
        }
    }
    netdblpub_Uninit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Tree &t = tree();
    if (size < 1) {
        return 0;
    }
    const size_t which = data[0] % kFileCount;
    const std::string path = t.root + kFiles[which];
    navi::mapdb::writeFile(path, std::vector<uint8_t>(data + 1, data + size));
    exercise();
    navi::mapdb::writeFile(path, t.originals[which]);
    return 0;
}
