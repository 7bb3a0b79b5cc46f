// The POI data as the POI data library reads it. See poibuild_dump.h.
#include "tools/poibuild/poibuild_dump.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <unicode/unistr.h>

#include "Engine/data/dblpub.h"
#include "Engine/poi/poil.h"

namespace navi::poibuild {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRegionChina = 156;

// Counts the units up to the terminator first, since UnicodeString is given an explicit length.
// The text has to end in a zero unit, and the cast needs GCHAR to be 16 bits wide.
std::string utf8(const GCHAR *text)
{
    int32_t n = 0;
    while (text[n] != 0) ++n;
    std::string out;
    icu::UnicodeString(reinterpret_cast<const char16_t *>(text), n).toUTF8String(out);
    return out;
}

// Millionths of a degree as degrees with 6 decimals.
std::string degrees(int32_t v)
{
    // Widened before the negation, because the lowest int32_t has no positive counterpart in 32
    // bits. The sign is printed apart from the digits: -500000 gives a whole part of 0 and would
    // otherwise lose its minus, but comes out as "-0.500000".
    const int64_t a = v < 0 ? -int64_t{v} : int64_t{v};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%06lld", v < 0 ? "-" : "", static_cast<long long>(a / 1000000),
                  static_cast<long long>(a % 1000000));
    return buf;
}

// The library's root: the region directory of the data layer's
// configuration when dir holds one (dir is a data set as the other tools take
// it, whose map data lies in dir/data/, or that map data folder itself);
// otherwise the folder that holds the shared POI files: dir itself, dir/data,
// or a folder right under one of them.
bool libraryRoot(const std::string &dir, std::string *root)
{
    // An empty dir stays empty and so means the current directory; adding the slash would turn it
    // into the file system root.
    const std::string withSlash = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    std::error_code ec;
    std::vector<std::string> bases{withSlash};
    if (fs::is_directory(withSlash + "data", ec)) bases.push_back(withSlash + "data/");
    for (const std::string &base : bases) {
        GCHAR wide[GMAX_PATH] = {};
        // Copies at most GMAX_PATH - 1 units, so the zero-filled buffer keeps its terminator.
        for (size_t i = 0; i < base.size() && i + 1 < GMAX_PATH; ++i) wide[i] = static_cast<GCHAR>(base[i]);
        GCHAR region[GMAX_PATH] = {};
        if (dblpub_Init(wide) != 0) continue;
        // The answer goes into a local buffer, so the data layer can be stopped before the result
        // is looked at. Each successful start is thus paired with a stop before the next base is
        // tried.
        const bool found = dblpub_GetRegionDir(kRegionChina, region) == 0;
        dblpub_Uninit();
        std::string candidate = utf8(region);
        if (!candidate.empty() && candidate.back() != '/') candidate += "/";
        // A configured region directory counts only when the shared statistics file is really
        // there; otherwise the search goes on.
        if (found && fs::is_regular_file(fs::path(candidate) / "overall" / "poi" / "poistat.dat", ec)) {
            *root = candidate;
            return true;
        }
    }
    const auto holds = [](const fs::path &p) {
        std::error_code e;
        return fs::is_regular_file(p / "overall" / "poi" / "poistat.dat", e);
    };
    // Reached only when neither base led to a region directory. The folder itself wins over the
    // folders below it, and dir wins over dir/data.
    for (const std::string &base : bases) {
        if (holds(base)) {
            *root = base;
            return true;
        }
        std::vector<fs::path> folders;
        // With ec given, a base that can't be opened yields an empty iteration instead of an
        // exception.
        for (const auto &e : fs::directory_iterator(base, ec))
            if (e.is_directory() && holds(e.path())) folders.push_back(e.path());
        if (folders.empty()) continue;
        // Directory order is unspecified; sorting makes the choice repeatable when several folders
        // qualify.
        std::sort(folders.begin(), folders.end());
        *root = folders.front().string() + "/";
        return true;
    }
    return false;
}

// The request only points into list, so the list must stay alive and unchanged until the library
// call is done.
tagPOILREQUEST request(int32_t type, int32_t code, const std::vector<int32_t> &list)
{
    tagPOILREQUEST r{};
    r.lObjType = type;
    r.lAdCode = code;
    r.plIndex = list.data();
    r.lCount = static_cast<int32_t>(list.size());
    return r;
}

// Records of type numbered 0..count-1, read in runs the library allows.
std::vector<tagVMPOIRESULT> records(int32_t type, int32_t code, int32_t count)
{
    std::vector<tagVMPOIRESULT> out;
    // If the limit were 100, a count of 250 would be read as 0..99, 100..199 and 200..249. A count
    // of zero or less reads nothing.
    for (int32_t from = 0; from < count; from += POILAREA_MAX_READ) {
        std::vector<int32_t> list;
        for (int32_t i = from; i < std::min(count, from + POILAREA_MAX_READ); ++i) list.push_back(i);
        const tagPOILREQUEST r = request(type, code, list);
        std::vector<tagVMPOIRESULT> part(list.size());
        const int32_t n = poil_GetPoiData(&r, part.data(), static_cast<int32_t>(part.size()));
        // Keeps only the records the library reports as filled; a negative result drops the whole
        // run.
        part.resize(static_cast<size_t>(std::max(0, n)));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Goes from text to index numbers (at most 64) and from those to letters (at most 127 units). A
// name that yields no indexes gives an empty string.
std::string initials(const GCHAR *name)
{
    int32_t n = 0;
    while (name[n] != 0) ++n;
    uint16_t indexes[64];
    const int32_t k = poil_ConvTextChars2Index(POIL_LANG_SIMPLIFIED, name, n, indexes, 64);
    GCHAR out[128] = {};
    const int32_t m = k > 0 ? poil_ChnGetPinyinByIndex(1, indexes, k, out, 127) : 0;
    // The clamp keeps the terminator inside the buffer whatever the call returned.
    out[std::clamp(m, 0, 127)] = 0;
    return utf8(out);
}

}  // namespace

bool dumpCity(const std::string &dir, int32_t code, std::vector<std::string> *lines, std::string *error)
{
    lines->clear();
    std::string root;
    if (!libraryRoot(dir, &root)) {
        *error = dir + " holds no POI data set";
        return false;
    }
    tagPOILINITPARAM param{};
    for (size_t i = 0; i < root.size() && i + 1 < POIL_PATH_UNITS; ++i) param.szRootPath[i] = static_cast<GCHAR>(root[i]);
    param.lLanguage = POIL_LANG_SIMPLIFIED;
    // Once this succeeds, each way out has to pass poil_Uninit.
    if (poil_Init(&param) <= 0) {
        *error = dir + " holds no POI data set the library can start over";
        return false;
    }
    // The city's POIs: the sum of its meshes' counts.
    tagPOILREQUEST meshes{};
    meshes.lObjType = POIL_OBJ_MESH;
    meshes.lDataId = POIL_DATA_MESHBASE;
    meshes.lAdCode = code;
    void *table = nullptr;
    int32_t size = 0;
    if (poil_GetSearchData(&meshes, &table, &size) != 1) {
        poil_Uninit();
        *error = "city " + std::to_string(code) + " is not in the data set under " + dir;
        return false;
    }
    int32_t pois = 0;
    // size is in bytes, so the division gives the number of mesh records.
    for (int32_t m = 0; m < size / static_cast<int32_t>(sizeof(tagPOILMESH)); ++m)
        pois += static_cast<const tagPOILMESH *>(table)[m].lPoiCount;
    // Read from the library's global state after the mesh request for this city succeeded, and
    // copied before records() makes further calls.
    const int32_t roads = g_stPoilArea.stCityHead.alWord[POILAREA_H_ROADS];
    const int32_t crossings = g_stPoilArea.stCityHead.alWord[POILAREA_H_CROSSINGS];
    const std::vector<tagVMPOIRESULT> chn = records(POIL_OBJ_POI, code, pois);
    const std::vector<tagVMPOIRESULT> road = records(POIL_OBJ_ROAD, code, roads);
    const std::vector<tagVMPOIRESULT> cross = records(POIL_OBJ_CROSSING, code, crossings);
    // Holds one entry for each element of chn, so both share an index below. It is filled before
    // the language switch, while the library still runs in Chinese.
    std::vector<std::string> pinyin;
    for (const tagVMPOIRESULT &p : chn) pinyin.push_back(initials(p.stPoi.szName));
    std::vector<tagVMPOIRESULT> eng;
    // If the switch is refused, eng stays empty and the English column is left blank.
    if (poil_SetLanguage(POIL_LANG_ENGLISH) == 1) eng = records(POIL_OBJ_POI, code, pois);
    poil_Uninit();

    for (size_t i = 0; i < chn.size(); ++i) {
        const tagVMPOI &p = chn[i].stPoi;
        // The English record is paired by position, not by id; the size test covers an English
        // read that returned fewer records.
        lines->push_back("poi " + std::to_string(p.stObjectID.unObjectID) + " " + degrees(p.x) + " " + degrees(p.y) +
                         " " + std::to_string(p.lCategory) + " " + utf8(p.szName) + " | " + pinyin[i] + " | " +
                         (i < eng.size() ? utf8(eng[i].stPoi.szName) : std::string()));
    }
    for (size_t i = 0; i < road.size(); ++i)
        lines->push_back("road " + std::to_string(i) + " " + degrees(road[i].stPoi.x) + " " + degrees(road[i].stPoi.y) +
                         " " + utf8(road[i].stPoi.szName));
    for (size_t i = 0; i < cross.size(); ++i)
        lines->push_back("crossing " + std::to_string(i) + " " + degrees(cross[i].stPoi.x) + " " +
                         degrees(cross[i].stPoi.y) + " " + utf8(cross[i].stPoi.szName));
    return true;
}

}  // namespace navi::poibuild
