// The POIs of a data set as the POI data library reads them, city by city,
// as `poibuild --dump` prints them: position, category, Chinese name, its
// pinyin initials and the English name. The truth the keyword search's
// results are checked against: the library's records under the search
// kernel, read without it (one library start for every city, where the dump
// starts the library once a city). Run it before the engine starts: it
// starts and stops the library itself.
#pragma once

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/poi/poil.h"
#include "Engine/poi/poil_area_layout.h"
#include "Engine/poi/poil_db_area.h"
#include "Engine/poi/poil_types.h"

namespace navi::test::poiplaces {

struct Place {
    int32_t city = 0;       // the city whose data holds it (its folder c<code>)
    int32_t x = 0;          // millionths of a degree
    int32_t y = 0;
    int32_t category = 0;
    std::string name;       // Chinese name, UTF-8
    std::string initials;   // its pinyin initials: the decoded name's characters each in
                            // their first reading, as the dump prints them (the data
                            // may hold a place's own reading of a character: 长宁 CN)
    std::string english;    // English name ("" when the data has none)
};

inline std::string utf8(const GCHAR *text)
{
    int32_t n = 0;
    while (text[n] != 0) ++n;
    std::string out;
    icu::UnicodeString(reinterpret_cast<const char16_t *>(text), n).toUTF8String(out);
    return out;
}

// Records 0..count-1 of a city, in the runs the library reads.
inline std::vector<tagVMPOIRESULT> cityRecords(int32_t code, int32_t count)
{
    std::vector<tagVMPOIRESULT> out;
    for (int32_t from = 0; from < count; from += POILAREA_MAX_READ) {
        std::vector<int32_t> list;
        for (int32_t i = from; i < std::min(count, from + POILAREA_MAX_READ); ++i) list.push_back(i);
        tagPOILREQUEST r{};
        r.lObjType = POIL_OBJ_POI;
        r.lAdCode = code;
        r.plIndex = list.data();
        r.lCount = static_cast<int32_t>(list.size());
        std::vector<tagVMPOIRESULT> part(list.size());
        const int32_t n = poil_GetPoiData(&r, part.data(), static_cast<int32_t>(part.size()));
        part.resize(static_cast<size_t>(std::max(0, n)));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline int32_t cityPoiCount(int32_t code)
{
    tagPOILREQUEST meshes{};
    meshes.lObjType = POIL_OBJ_MESH;
    meshes.lDataId = POIL_DATA_MESHBASE;
    meshes.lAdCode = code;
    void *table = nullptr;
    int32_t size = 0;
    if (poil_GetSearchData(&meshes, &table, &size) != 1) return 0;
    int32_t pois = 0;
    for (int32_t m = 0; m < size / static_cast<int32_t>(sizeof(tagPOILMESH)); ++m)
        pois += static_cast<const tagPOILMESH *>(table)[m].lPoiCount;
    return pois;
}

inline std::string initialsOf(const GCHAR *name)
{
    int32_t n = 0;
    while (name[n] != 0) ++n;
    uint16_t indexes[64];
    const int32_t k = poil_ConvTextChars2Index(POIL_LANG_SIMPLIFIED, name, n, indexes, 64);
    GCHAR out[128] = {};
    const int32_t m = k > 0 ? poil_ChnGetPinyinByIndex(1, indexes, k, out, 127) : 0;
    out[std::clamp(m, 0, 127)] = 0;
    return utf8(out);
}

// Every POI of the data set whose region folder is root (the folder of
// "overall" and the c<code> city folders, e.g. navi-data/data/chn). Empty
// when the library does not start there.
inline std::vector<Place> readPlaces(const std::filesystem::path &root)
{
    std::vector<int32_t> cities;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(root, ec)) {
        const std::string n = e.path().filename().string();
        if (e.is_directory() && n.size() == 7 && n[0] == 'c' && std::filesystem::is_directory(e.path() / "poi"))
            cities.push_back(std::stoi(n.substr(1)));
    }
    std::sort(cities.begin(), cities.end());
    std::string base = root.string();
    if (base.back() != '/') base += '/';
    tagPOILINITPARAM param{};
    for (size_t i = 0; i < base.size() && i + 1 < POIL_PATH_UNITS; ++i) param.szRootPath[i] = static_cast<GCHAR>(base[i]);
    param.lLanguage = POIL_LANG_SIMPLIFIED;
    std::vector<Place> places;
    if (poil_Init(&param) <= 0) return places;
    std::vector<int32_t> counts;  // records of each city in the data
    std::vector<size_t> read;     // of them read in Chinese
    for (int32_t city : cities) {
        counts.push_back(cityPoiCount(city));
        const std::vector<tagVMPOIRESULT> chn = cityRecords(city, counts.back());
        read.push_back(chn.size());
        for (const tagVMPOIRESULT &r : chn) {
            Place p;
            p.city = city;
            p.x = r.stPoi.x;
            p.y = r.stPoi.y;
            p.category = r.stPoi.lCategory;
            p.name = utf8(r.stPoi.szName);
            p.initials = initialsOf(r.stPoi.szName);
            places.push_back(std::move(p));
        }
    }
    if (poil_SetLanguage(POIL_LANG_ENGLISH) == 1) {
        size_t at = 0;
        for (size_t c = 0; c < cities.size(); ++c) {
            const std::vector<tagVMPOIRESULT> eng = cityRecords(cities[c], counts[c]);
            for (size_t i = 0; i < eng.size() && i < read[c]; ++i) places[at + i].english = utf8(eng[i].stPoi.szName);
            at += read[c];
        }
    }
    poil_Uninit();
    return places;
}

}  // namespace navi::test::poiplaces
