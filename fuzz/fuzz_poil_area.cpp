// Fuzzes the POI data library's per-area files: byte 0 chooses which file of
// a sample area written by tools/poibuild the rest of the input replaces
// (poibase.dat, the text file, poirelate.dat, poionroute.dat), the gate mode
// and the language (fuzz/poil_area_fuzz_common.h). The target then selects
// the city and runs every reader of the module over the whole city and each
// mesh, as the search kernel would. Seeds (fuzz/corpus/poil_area): the sample
// files and cut copies (fuzz_make_seeds).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "Engine/map/scene/geoservice.h"
#include "Engine/poi/poil_db_area.h"
#include "Engine/poi/poil_dict.h"
#include "fuzz/poil_area_fuzz_common.h"

namespace paf = navi::poilareafuzz;
namespace pb = navi::poibuild;

namespace {

uint32_t g_gateMode = 0;

// State built once per process and then only read: inputs change the files on disk, not this. The
// area tree handed to the library points into areas, bytes and rootW, so these vectors must not be
// resized once built.
struct Fixture {
    std::string root;
    std::vector<GCHAR> rootW;
    pb::AreaFiles files[2]; // without and with the gate word
    std::vector<tagPOILADAREA> areas;
    std::vector<uint8_t> bytes;
};

// Builds the fixture on the first call and returns the same object afterwards. A failed step
// aborts, so a broken setup can't pass for a quiet run. The object is never deleted, which lets
// the exit handler still read root.
Fixture *fixture()
{
    static Fixture *f = nullptr;
    if (f != nullptr) return f;
    f = new Fixture;
    char path[64];
    // The process id keeps targets running in parallel out of each other's files.
    std::snprintf(path, sizeof path, "%s/fuzz_poil_area_%d/",
                  ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", static_cast<int>(::getpid()));
    f->root = path;
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(fixture()->root, e);
    });
    std::string error;
    pb::Dictionaries d;
    if (!pb::buildDictionaries(paf::sampleNames(), &d, &error) ||
        !pb::writeDictionaries(f->root, paf::sampleNames(), &error))
        std::abort();
    tagPOILINITPARAM p{};
    // Stops one unit short of the array, so the zero from p{} still ends the path.
    for (size_t i = 0; i < f->root.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = f->root[i];
    if (poil_dict_Init(&p) != 1) std::abort();
    int32_t sx = 0, sy = 0;
    pub_XYToWor(0, 0, &sx, &sy, 1, 1, POILAREA_GRID_LEVEL);
    for (int extra = 0; extra < 2; ++extra)
        if (!pb::encodeArea(paf::sampleArea(d, sx, sy, extra != 0), &f->files[extra], &error)) std::abort();
    // Widened copy with its own terminator, since the tree takes a bare pointer without a length.
    f->rootW.assign(f->root.begin(), f->root.end());
    f->rootW.push_back(0);
    // Province 440000 with the city, the city with one district.
    f->areas.assign(3, tagPOILADAREA{});
    f->areas[0].alCodes[0] = 440000;
    f->areas[0].ucChildren = 1;
    // Children are linked by position in areas: 0 leads to 1, 1 to 2, and -1 ends the chain.
    f->areas[0].lFirstChild = 1;
    f->areas[1].alCodes[0] = paf::kCity;
    // Must match the "gz/" folder the target writes its files to.
    std::strcpy(f->areas[1].aacDir[0], "gz");
    f->areas[1].ucChildren = 1;
    f->areas[1].lFirstChild = 2;
    f->areas[2].alCodes[0] = paf::kDistrict;
    f->areas[2].lFirstChild = -1;
    for (int a = 1; a < 3; ++a) {
        // Area 1 takes name 2 and area 2 takes name 3. The length is in bytes, two for each index,
        // so a name of three indexes gives 6.
        const std::vector<uint16_t> &n = d.chineseIndexes[static_cast<size_t>(a + 1)];
        std::copy(n.begin(), n.end(), f->areas[static_cast<size_t>(a)].awName);
        f->areas[static_cast<size_t>(a)].ucNameBytes = static_cast<uint8_t>(2 * n.size());
    }
    f->bytes = {0, 1, 0};
    return f;
}

// Results are ignored, because refusing damaged data is a valid outcome.
void readAll()
{
    std::vector<int32_t> list;
    for (int i = 0; i < 16; ++i) list.push_back(i);
    static tagVMPOIRESULT out[16];
    void *p = nullptr;
    int32_t size = 0;
    // The district's request selects its city; then each mesh of it.
    const struct {
        int32_t code, mesh;
    } regions[] = {{paf::kDistrict, 0}, {paf::kCity, 1001}, {paf::kCity, 1002}};
    for (const auto &[code, mesh] : regions) {
            tagPOILREQUEST r{};
            r.lAdCode = code;
            r.lMeshId = mesh;
            r.plIndex = list.data();
            r.lCount = 16;
            // The last group, 2, stays in r and so applies to the calls below and to the copies q
            // and ro.
            for (int32_t group : {0, 1, 2}) {
                r.lGroup = group;
                poil_db_GetPoiBaseInfoData(&r, &p, &size);
            }
            poil_db_GetCityPoiData(&r, out, 16);
            poil_db_GetCityMeshPoiData(&r, out, 16);
            // The braced list needs one common function type, so a reader with other parameters
            // has to be called separately.
            for (auto fn : {poil_db_GetPoiBaseFlagData, poil_db_GetPoiIdData, poil_db_GetPoiTelData,
                            poil_db_GetPoiTxtFlagData, poil_db_GetPoiNameData, poil_db_GetPoiAddrData,
                            poil_db_GetRoadTxtFlagData, poil_db_GetRoadNameData, poil_db_GetRoadCoordData,
                            poil_db_GetCrossRoadCountData, poil_db_GetCrossRoadPointData,
                            poil_db_GetHouseNoCountData, poil_db_GetHouseNoTxtFlagData, poil_db_GetHouseNoNameData,
                            poil_db_GetMeshBaseData, poil_db_GetMeshTextData, poil_db_GetPoiNameLen})
                fn(&r, &p, &size);
            poil_db_GetCityRoadData(&r, out, 16);
            poil_db_GetCityCrossRoadData(&r, out, 16);
            poil_db_GetCityHouseNoData(&r, out, 16);
            // Asks for single entries 0, 2, 4 and 6. Working on a copy leaves r whole for the
            // calls that follow.
            for (int32_t first = 0; first < 8; first += 2) {
                tagPOILREQUEST q = r;
                q.plIndex = list.data() + first;
                q.lCount = 1;
                tagPOILRELATION rel{};
                tagPOILGATEINFO gates{};
                poil_db_GetRelationInfo(&q, &rel);
                poil_db_GetGateData(&q, &gates);
            }
            // The first two codes are in the target's category map; 7 is not, which tries an
            // unmapped category. Here plIndex carries category codes instead of entry indexes.
            const int32_t cats[] = {100100, 50100, 7};
            tagPOILREQUEST ro = r;
            ro.lMeshId = 555;
            ro.plIndex = cats;
            ro.lCount = 3;
            poil_db_GetPoiOnRouteData(&ro, &p, &size);
        }
}

// Opening with "wb" truncates, so no tail of a longer earlier input remains, and size 0 leaves an
// empty file. A folder error is not checked separately, as the open then fails and returns false.
bool writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    return true;
}

}  // namespace

// With the linker's --wrap option, calls to dblpub_GetPoiGateSize land here. The argument is
// ignored, so one mode holds for the whole input.
extern "C" uint32_t __wrap_dblpub_GetPoiGateSize(uint32_t) { return g_gateMode; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    Fixture *f = fixture();
    // Position in files[] below, whose order must therefore stay as it is: 2 replaces the relation
    // file, for example.
    const int choice = data[0] & 3;
    const bool extra = (data[0] & paf::kChoiceGateExtra) != 0;
    const bool english = (data[0] & paf::kChoiceEnglish) != 0;
    g_gateMode = extra ? POILAREA_GATE_MODE_EXTRA : 0;
    const pb::AreaFiles &good = f->files[extra ? 1 : 0];
    const std::string dir = f->root + "gz/";
    const std::string poi = dir + POILAREA_POI_FOLDER "/";
    const std::string text = english ? dir + POILAREA_ENG_FOLDER "/" POILAREA_ENG_FILE
                                     : dir + POILAREA_CHN_FOLDER "/" POILAREA_CHN_FILE;
    const pb::Bytes &goodText = english ? good.eng : good.chn;
    const struct {
        std::string path;
        const pb::Bytes *bytes;
    } files[] = {{poi + POILAREA_BASE_FILE, &good.base},
                 {text, &goodText},
                 {poi + POILAREA_RELATE_FILE, &good.relate},
                 {poi + POILAREA_ONROUTE_FILE, &good.onroute}};
    // All four are rewritten each time, because the previous input may have replaced a different
    // one. With choice 1 and 101 input bytes, the text file gets the last 100 and the others their
    // sample content.
    for (int i = 0; i < 4; ++i) {
        if (i == choice) writeFile(files[i].path, data + 1, size - 1);
        else writeFile(files[i].path, files[i].bytes->data(), files[i].bytes->size());
    }
    poil_dict_SetLanguage(english ? POIL_LANG_ENGLISH : POIL_LANG_SIMPLIFIED);
    const tagPOILAREATREE tree{f->areas.data(), f->bytes.data(), 3, 1, POIL_DATAKIND_CITY, f->rootW.data(),
                               english ? POIL_LANG_ENGLISH : POIL_LANG_SIMPLIFIED};
    // Buffers of modest fixed sizes: what does not fit is refused.
    static uint8_t mesh[1024], textMesh[256], flag[256], textFlag[256], id[256], info[512], textBuf[4096];
    static int32_t route[64];
    tagPOILAREASTART st{};
    st.pstTree = &tree;
    st.stBuffers = tagPOILAREABUFFERS{mesh, textMesh, flag, textFlag, id, info, textBuf, {}, route, 64};
    // These sizes have to be kept in step with the arrays above, since the library is given only
    // pointers to them.
    st.stBuffers.stSizes = tagPOILRANSIZES{1024, 256, 256, 256, 64, 256, 512, 4096, 1024, 0, 0, 0};
    static const int32_t categories[] = {100100, 0, 50100, 0};
    st.plCategoryMap = categories;
    // Counts pairs, not values: the four numbers above make two.
    st.lCategoryPairs = 2;
    // The result is not checked, so the readers also run after a refused start.
    poil_db_AreaInit(&st);
    readAll();
    poil_db_AreaUnInit();
    return 0;
}
