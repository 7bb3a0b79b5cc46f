// Fuzzes the POI index reader: byte 0 chooses the language and the index
// format (poil_index_fuzz_common.h), the rest is the index file. The target
// opens it as the library does and, for each indexed city (the first four),
// makes every read the index searches make: index presence, character or
// word entries over a range of keys, the first-letter table, the posting and
// next-character lists of every entry it got back, the English word index and
// keyword matches in all modes. The dictionaries are those of the seeds'
// names, written once by tools/poibuild.
// Seeds (fuzz/corpus/poil_index): files written by tools/poibuild, their
// damaged and cut copies (fuzz_make_seeds).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "Engine/poi/poil_db_index.h"
#include "Engine/poi/poil_dict.h"
#include "fuzz/poil_index_fuzz_common.h"

namespace pif = navi::poilindexfuzz;

namespace {

// One data root per process: the dictionaries, and the index file rewritten
// with each input. In memory (/dev/shm) where the host has it; removed at
// exit.
std::string g_root;
std::vector<uint8_t> g_text(64 * 1024);
std::vector<int8_t> g_area(8 * 1024);
std::vector<uint16_t> g_list(8 * 1024);

bool setUp()
{
    char path[64];
    std::snprintf(path, sizeof path, "%s/fuzz_poil_index_%d/", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp",
                  static_cast<int>(::getpid()));
    g_root = path;
    std::error_code ec;
    std::filesystem::create_directories(g_root + "area/" POILIDX_CHN_FOLDER, ec);
    std::filesystem::create_directories(g_root + "area/" POILIDX_ENG_FOLDER, ec);
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(g_root, e);
    });
    std::string error;
    if (!navi::poibuild::writeDictionaries(g_root, pif::source(), &error)) return false;
    tagPOILINITPARAM param{};
    for (size_t i = 0; i < g_root.size() && i + 1 < POIL_PATH_UNITS; ++i) param.szRootPath[i] = g_root[i];
    param.lLanguage = POIL_LANG_SIMPLIFIED;
    return poil_dict_Init(&param) == 1;
}

int32_t selectRegion(tagPOILREQUEST *request)
{
    if (request->lAdCode <= 0) return -1;
    g_stPoilIdx.lCityCode = request->lAdCode;
    g_stPoilIdx.lCityPois = 150000;
    return 1;
}

void readCity(int32_t code, bool english)
{
    struct Entry {
        int32_t count, offset;
    };
    std::vector<Entry> entries;
    void *out = nullptr;
    int32_t size = 0;
    tagPOILREQUEST r{};
    r.lObjType = POIL_OBJ_POI;
    r.lAdCode = code;
    poil_db_GetPoiIdxExistData(&r, &out, &size);
    auto keep = [&](int32_t result) {
        if (result != 1) return;
        const auto *v = static_cast<const int32_t *>(out);
        for (int32_t k = 0; k + 8 <= size; k += 8) entries.push_back({v[k / 4], v[k / 4 + 1]});
    };
    for (int32_t k = -2; k < 64; ++k) {
        if (english) r.key.lEngWord = k;
        else r.key.chn.wChar = static_cast<GCHAR>(k < 0 ? 0x4E00 + k : k);
        keep(poil_db_GetPoiChnCharIdxData(&r, &out, &size));
        keep(poil_db_GetPoiChnCharIdxData_Old(&r, &out, &size));
    }
    for (const GCHAR c : {0x5317, 0x4EAC, 0x91CD, 0x5E86, 0x4E2D}) {  // characters of the seeds' names
        r.key.chn.wChar = c;
        keep(poil_db_GetPoiChnCharIdxData(&r, &out, &size));
    }
    for (const GCHAR f : {'0', '7', 'B', 'z', 'K', '-'})
        for (const GCHAR g : {GCHAR{0}, GCHAR{'J'}, GCHAR{'h'}, GCHAR{'1'}}) {
            r.key.chn.wChar = f;
            r.key.chn.wSecondChar = g;
            keep(poil_db_GetPoiChnSpellIdxData(&r, &out, &size));
        }
    for (size_t k = 0; k < entries.size() && k < 256; ++k) {
        r.lCount = entries[k].count;
        r.lPostOffset = entries[k].offset;
        poil_db_GetPoiChnIdxPoiData(&r, &out, &size);
        const uint32_t listEnd =
            static_cast<uint32_t>(entries[k].offset) + 4u * static_cast<uint32_t>(entries[k].count);
        r.lPostOffset = static_cast<int32_t>(listEnd);
        poil_db_GetPoiChnIdxNxtCharData(&r, &out, &size);
        poil_db_GetPoiChnIdxNxtCharData_Old(&r, &out, &size);
    }
    if (!english) return;
    int32_t areaBytes = 0, listBytes = 0;
    const int32_t position = poil_db_GetCityIdxPosition(code);
    poil_db_GetEngWordIdxNeeds(position, &areaBytes, &listBytes);
    poil_db_LoadEngWordIdx(position);
    uint16_t *list = nullptr;
    int32_t count = 0;
    for (int32_t a = 0; a < 4096 && poil_GetEngWordIdxByAreaIdx(a, &list, &count) == 1; ++a) {
    }
    static const GCHAR kKeywords[][8] = {{'b', 'e', 0}, {'P', 'a', 'r', 'k', 0}, {'6', 0}, {'(', 0}, {0xFF, 'a', 0}};
    int32_t result[16];
    for (const auto &kw : kKeywords)
        for (int32_t mode = 0; mode < 4; ++mode)
            for (int32_t area : {0, -1})
                for (int32_t capacity : {2, 3, 16}) poil_GetEngKeyMatchWordIdx(area, kw, mode, result, capacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = setUp();
    if (!ready || size < 1 || size > (1u << 20)) return 0;
    const bool english = (data[0] & pif::kEnglish) != 0;
    const char *name = english ? POILIDX_ENG_FOLDER POILIDX_ENG_FILE_NAME : POILIDX_CHN_FOLDER POILIDX_CHN_FILE_NAME;
    const std::string path = g_root + "area/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    const int32_t language = english ? POIL_LANG_ENGLISH : POIL_LANG_SIMPLIFIED;
    poil_dict_SetLanguage(language);
    poil_db_IdxStateReset();
    tagPOILIDXSTATE &s = g_stPoilIdx;
    s.lLanguage = language;
    s.lNewFormat = (data[0] & pif::kOldFormat) != 0 ? 0 : 1;
    s.pucText = g_text.data();
    s.lTextBytes = static_cast<int32_t>(g_text.size());
    s.pcWordArea = g_area.data();
    s.lWordAreaBytes = static_cast<int32_t>(g_area.size());
    s.pwWordList = g_list.data();
    s.lWordListBytes = static_cast<int32_t>(2 * g_list.size());
    s.pfnSelectRegion = selectRegion;
    const std::string dir = g_root + "area/";
    std::vector<GCHAR> wide(dir.begin(), dir.end());
    wide.push_back(0);
    if (poil_db_OpenPIdxFile(wide.data()) == 1) {
        const int32_t cities = s.lCities < 4 ? s.lCities : 4;
        std::vector<int32_t> codes(s.alCityCodes, s.alCityCodes + cities);
        for (int32_t code : codes) readCity(code, english);
    }
    poil_db_IdxStateReset();
    std::remove(path.c_str());
    return 0;
}
