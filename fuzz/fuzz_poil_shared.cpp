// Fuzzes the POI data library's shared files: byte 0 chooses the file
// replaced by the rest of the input (its value modulo 6: poistat.dat,
// poiacb.dat, poiacbchn.dat, poiacbeng.dat, userdicchn.dat, poiidx.dat) and,
// by its bit 3, English as the start language; the other files are
// poibuild's example data set. The target starts the library over the files
// and, when it starts, walks every list through its child pointers, reads
// every mesh block, asks the admin-code functions about every code of the
// tree, switches the language back and forth and stops it; then it starts
// the light way too. Seeds (fuzz/corpus/poil_shared): the example's files and
// their damaged and cut copies (fuzz_make_seeds).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "Engine/poi/poil.h"
#include "Engine/poi/poil_state.h"
#include "tools/poibuild/poibuild_shared.h"

namespace pb = navi::poibuild;

namespace {

// One data root per process with the example's files; removed at exit.
std::string g_root;
pb::SharedFiles g_files;

const char *const kFiles[] = {POILSH_FILE_STAT,    POILSH_FILE_ACB,     POILSH_FILE_ACB_CHN,
                              POILSH_FILE_ACB_ENG, POILSH_FILE_USERDIC, POILSH_FILE_MESHIDX};

std::string pathOf(const std::string &name)
{
    const char *folder = name == POILSH_FILE_ACB_ENG                                   ? POILSH_FOLDER_ENG
                         : name == POILSH_FILE_ACB_CHN || name == POILSH_FILE_USERDIC ? POILSH_FOLDER_CHN
                                                                                       : POILSH_FOLDER_POI;
    return g_root + POILSH_OVERALL "/" + folder + "/" + name;
}

bool writeBytes(const std::string &path, const uint8_t *data, size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

bool setUp()
{
    if (!g_root.empty()) return true;
    char path[64];
    std::snprintf(path, sizeof path, "%s/fuzz_poil_shared_%d/", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp",
                  static_cast<int>(::getpid()));
    g_root = path;
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(g_root, e);
    });
    std::string error;
    return pb::encodeShared(pb::exampleSharedSource(2), &g_files, &error) &&
           pb::writeShared(g_root, g_files, true, &error);
}

void walkAreas(const tagPOILADAREAOUT *node, int32_t count, int depth)
{
    GCHAR path[GMAX_PATH];
    GCHAR version[POILSH_VERSION_BYTES + 1];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = node[i].lAdCode;
        for (int32_t level : {1, 3, 4}) {
            int32_t out = 0;
            poil_GetSpecLevelAdCode(0, code, level, &out);
        }
        tagPOILADAREAEXTRA extra;
        poil_GetAdareaExtraInfo(code, nullptr, &extra);
        poil_GetAdareaDataPath(code, path, GMAX_PATH);
        poil_GetDataVersionByAdCode(code, version);
        const tagGADMINCODE adcode{156, code};
        poil_UpdateCityDBFinished(&adcode, 1);
        if (depth < 3 && node[i].pstFirstChild != nullptr) walkAreas(node[i].pstFirstChild, node[i].lChildren, depth + 1);
    }
}

void walkCategories(const tagPOILCATEGORYOUT *node, int32_t count, int depth)
{
    volatile uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum = sum + node[i].szName[0] + static_cast<uint32_t>(node[i].lCode);
        if (depth < 3 && node[i].pstFirstChild != nullptr)
            walkCategories(node[i].pstFirstChild, node[i].lChildren, depth + 1);
    }
}

void exercise()
{
    tagPOILADAREAOUT *areas = nullptr;
    const int32_t provinces = poil_GetAdareaList(0, &areas);
    walkAreas(areas, provinces, 1);
    tagPOILCATEGORYOUT *categories = nullptr;
    const int32_t top = poil_GetCategoryList(&categories);
    walkCategories(categories, top, 1);
    tagPOILBRANDOUT *brands = nullptr;
    poil_GetBrandTypeList(&brands);
    tagPOILREQUEST r{};
    r.lObjType = POIL_OBJ_MESH;
    r.lDataId = POIL_DATA_INDEXEXIST;
    for (int32_t mesh = -1; mesh < 12; ++mesh) {
        r.lMeshId = mesh;
        void *out = nullptr;
        int32_t size = 0;
        if (poil_GetSearchData(&r, &out, &size) == 1 && size > 0) {
            volatile uint8_t last = static_cast<uint8_t *>(out)[size - 1];
            (void)last;
        }
    }
    r.lObjType = POIL_OBJ_CATEGORYMAP;
    void *map = nullptr;
    int32_t bytes = 0;
    if (poil_GetSearchData(&r, &map, &bytes) == 1 && bytes > 0) {
        volatile uint8_t last = static_cast<uint8_t *>(map)[bytes - 1];
        (void)last;
    }
    tagPOILSYNONYM *synonyms = nullptr;
    tagPOILSYMCHAR *symbols = nullptr;
    poil_ChnGetSynonymsList(&synonyms);
    poil_ChnGetSymCharsList(&symbols);
    for (int32_t language : {1, 2, 0, 1}) {
        poil_SetLanguage(language);
        const int32_t n = poil_GetAdareaList(0, &areas);
        walkAreas(areas, n, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20) || !setUp()) return 0;
    const std::string name = kFiles[data[0] % 6];
    const std::string path = pathOf(name);
    if (!writeBytes(path, data + 1, size - 1)) return 0;
    tagPOILINITPARAM param{};
    for (size_t i = 0; i < g_root.size() && i + 1 < POIL_PATH_UNITS; ++i) param.szRootPath[i] = g_root[i];
    param.lLanguage = (data[0] & 8) != 0 ? POIL_LANG_ENGLISH : POIL_LANG_SIMPLIFIED;
    if (poil_Init(&param) > 0) exercise();
    poil_Uninit();
    if (poil_InitBase(&param) > 0) exercise();
    poil_UinitBase();
    const pb::Bytes &good = *pb::sharedFile(g_files, name);
    writeBytes(path, good.data(), good.size());
    return 0;
}
