// A whole POI data set written by poibuild's writers into a temporary folder:
// the shared files of the writer's example set (names of the POIs added as
// brands, so that the dictionaries hold them), the per-area files of two
// cities (Guangzhou and Shenzhen) and their index files, laid out as the data
// kind asks. The records here are the truth the tests compare the library's
// answers with.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "Engine/data/dblpub.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/poi/poil.h"
#include "tools/poibuild/poibuild_area.h"
#include "tools/poibuild/poibuild_index.h"
#include "tools/poibuild/poibuild_shared.h"

namespace navi::test {

namespace lib {

namespace pb = navi::poibuild;

inline std::u16string u16(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    return std::u16string(reinterpret_cast<const char16_t *>(s.getBuffer()), static_cast<size_t>(s.length()));
}

inline std::u16string str(const GCHAR *s)
{
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
}

// The POI and road names: Chinese, English.
struct Name {
    const char *chinese;
    const char *english;
};
inline const std::vector<Name> &names()
{
    static const std::vector<Name> n = {
        {"广州塔", "Canton Tower"},   {"北京路", "Beijing Road"},     {"天河公园", "Tianhe Park"},
        {"白云山", "Baiyun Mountain"}, {"深圳湾", "Shenzhen Bay"},     {"世界之窗", "Window Of World"},
        {"人民路", "Renmin Road"},     {"中山路", "Zhongshan Road"},   {"十八号", "No Eighteen"},
        {"东门", "East Gate"}};
    return n;
}
enum NameId { kTower, kBeijingRoad, kPark, kMountain, kBay, kWindow, kRenmin, kZhongshan, kNo18, kEastGate };

constexpr int32_t kGuangzhou = 440100;
constexpr int32_t kShenzhen = 440300;  // the code a request names
constexpr int32_t kLinkId = 555;

// One data set of a data kind and index format.
class DataSet {
public:
    // region: the data set lies in a region folder of the temporary folder
    // (top()) as an installed one does; empty: in the temporary folder.
    DataSet(uint8_t kind, bool newFormat, const std::string &region = "") : kind_(kind), newFormat_(newFormat)
    {
        char tmpl[] = "/tmp/poillib-XXXXXX";
        top_ = std::string(mkdtemp(tmpl)) + "/";
        root_ = region.empty() ? top_ : top_ + region + "/";
        std::filesystem::create_directories(root_);
    }
    ~DataSet()
    {
        poil_Uninit();
        std::filesystem::remove_all(top_);
    }
    const std::string &top() const { return top_; }
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    const std::string &root() const { return root_; }
    uint8_t kind() const { return kind_; }
    const pb::AreaSet &set() const { return set_; }
    const pb::Dictionaries &dictionaries() const { return files_.dictionaries; }
    // Shenzhen's data code: its last code for the whole-country and the
    // province sets (its data byte names the last slot or none), the code of
    // the directory it is installed under (slot 0) per city.
    int32_t shenzhenData() const { return kind_ == POIL_DATAKIND_CITY ? 440300 : 440307; }
    // The folder of a city's files.
    std::string dirOf(int32_t dataCode) const
    {
        if (kind_ == POIL_DATAKIND_COUNTRY) return root_ + POILAREA_COUNTRY_DIR;
        if (kind_ == POIL_DATAKIND_PROVINCE) return root_ + "gd/";
        return root_ + (dataCode == kGuangzhou ? "gz/" : "sz0/");
    }
    const pb::AreaText &text(NameId n) const { return texts_[static_cast<size_t>(n)]; }
    // The category code of a category index (the example's category map).
    int32_t category(int32_t index) const { return source_.categoryMap[static_cast<size_t>(index)].first; }
    const pb::IndexCity &indexCity(size_t i, bool english) const { return english ? engCities_[i] : chnCities_[i]; }

    // Writes every file. false (with a test failure) when a writer refuses.
    bool write()
    {
        std::string error;
        source_ = pb::exampleSharedSource(kind_);
        source_.version = newFormat_ ? "25.1.0.3" : "23.6.0.10";
        const size_t brands = source_.brands.size();
        for (const Name &n : names()) source_.brands.push_back({{0, 0}, {n.chinese, n.english}});
        if (!check(pb::encodeShared(source_, &files_, &error), error) ||
            !check(pb::writeShared(root_, files_, source_.userDictionary, &error), error))
            return false;
        const size_t first = static_cast<size_t>(files_.areaCount + files_.categoryCount) + brands;
        for (size_t i = 0; i < names().size(); ++i)
            texts_.push_back({files_.dictionaries.chineseIndexes[first + i], files_.dictionaries.englishIndexes[first + i]});
        buildCities();
        const std::vector<int32_t> codes = {kGuangzhou, shenzhenData()};
        if (kind_ == POIL_DATAKIND_CITY) {
            for (size_t c = 0; c < 2; ++c)
                if (!writeDir(dirOf(codes[c]), {c})) return false;
            return true;
        }
        return writeDir(dirOf(kGuangzhou), {0, 1});
    }

    tagPOILINITPARAM param(int32_t language = POIL_LANG_SIMPLIFIED) const
    {
        tagPOILINITPARAM p{};
        for (size_t i = 0; i < root_.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = static_cast<GCHAR>(root_[i]);
        p.lLanguage = language;
        return p;
    }
    int32_t start(int32_t language = POIL_LANG_SIMPLIFIED)
    {
        const tagPOILINITPARAM p = param(language);
        return poil_Init(&p);
    }

private:
    static bool check(bool ok, const std::string &error)
    {
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    pb::AreaPoi poi(int32_t id, NameId n, int16_t category, int32_t ox, int32_t oy, int32_t dx, int32_t dy, int32_t group)
    {
        pb::AreaPoi p;
        p.id = id;
        p.category = category;
        p.x = ox + stepX_ * dx;
        p.y = oy + stepY_ * dy;
        p.name = text(n);
        p.address = text(kBeijingRoad);
        p.group = group;
        return p;
    }

    // Guangzhou: two meshes (3 and 2 POIs), two roads with a crossing and a
    // house number, a related list, a building, gates and a route link.
    // Shenzhen: one mesh of two POIs.
    void buildCities()
    {
        pub_XYToWor(0, 0, &stepX_, &stepY_, 1, 1, POILAREA_GRID_LEVEL);
        set_ = pb::AreaSet{};
        set_.version = source_.version;
        set_.gridStepX = stepX_;
        set_.gridStepY = stepY_;
        const int32_t ox = 113250000, oy = 23100000, ox2 = ox + 4000, oy2 = oy - 3000;
        pb::AreaCity gz;
        gz.dataCode = kGuangzhou;
        gz.meshes.push_back({ox, oy, 1001, {poi(9001, kTower, 0, ox, oy, 100, 200, 0), poi(9002, kBeijingRoad, 1, ox, oy, 0, 0, 0),
                                            poi(9003, kPark, 1, ox, oy, 300, 7, 1)}});
        gz.meshes.push_back({ox2, oy2, 1002, {poi(9101, kMountain, 0, ox2, oy2, 10, 20, 0), poi(9102, kTower, 1, ox2, oy2, 30, 40, 2)}});
        pb::AreaRoad r0{113300000, 23120000, 0, text(kRenmin), {}, {}};
        pb::AreaRoad r1{113310000, 23130000, 0, text(kZhongshan), {}, {}};
        r0.crossings.push_back({1, 0, 0, 7001, ox + stepX_ * 5, oy + stepY_ * 6});
        r1.houses.push_back({0, 1, ox2 + stepX_ * 13, oy2 + stepY_ * 14, text(kNo18)});
        gz.roads = {r0, r1};
        gz.related = {pb::AreaRelated{0, {{3, kGuangzhou}, {1, kGuangzhou}}}};
        gz.buildings = {pb::AreaBuilding{2, {{2, {0, 0, 1}}, {4, {1, 2, 3}}}}};
        gz.gates = {pb::AreaGateGroup{1, 77, {{0, 1, {10, 20}, 0}, {2, 2, {30, 40}, 0}}}};
        // The gate blocks as the engine's configuration lays them out.
        gz.gateExtra = dblpub_GetPoiGateSize(POILAREA_GATE_COUNTRY_CN) == POILAREA_GATE_MODE_EXTRA;
        gz.links = {pb::AreaRouteLink{kLinkId, {{source_.categoryMap[0].first, {3, 1}}}}};
        pb::AreaCity sz;
        sz.dataCode = shenzhenData();
        const int32_t sx = 114000000, sy = 22500000;
        sz.meshes.push_back({sx, sy, 2001, {poi(9201, kBay, 0, sx, sy, 1, 2, 0), poi(9202, kWindow, 1, sx, sy, 3, 4, 0)}});
        set_.cities = {gz, sz};
        chnCities_.clear();
        engCities_.clear();
        for (const pb::AreaCity &c : set_.cities) {
            pb::IndexCity chn, eng;
            chn.code = eng.code = c.dataCode;
            for (const pb::AreaMesh &m : c.meshes)
                for (const pb::AreaPoi &p : m.pois) {
                    chn.names.push_back(p.name.chn);
                    eng.names.push_back(p.name.eng);
                }
            chnCities_.push_back(chn);
            engCities_.push_back(eng);
        }
    }

    // The per-area and index files of the cities (positions in set_) under dir.
    bool writeDir(const std::string &dir, const std::vector<size_t> &cities)
    {
        pb::AreaSet s = set_;
        s.cities.clear();
        std::vector<pb::IndexCity> chn, eng;
        for (size_t c : cities) {
            s.cities.push_back(set_.cities[c]);
            chn.push_back(chnCities_[c]);
            eng.push_back(engCities_[c]);
        }
        std::string error;
        pb::IndexFile ci, ei;
        if (!check(pb::writeArea(dir, s, &error), error) ||
            !check(pb::encodeChineseIndex(files_.dictionaries, chn, s.version, &ci, &error), error) ||
            !check(pb::encodeEnglishIndex(files_.dictionaries, eng, newFormat_ ? pb::EngIndexFormat::New : pb::EngIndexFormat::Old,
                                          s.version, &ei, &error),
                   error))
            return false;
        std::ofstream(dir + POILIDX_CHN_FOLDER POILIDX_CHN_FILE_NAME, std::ios::binary)
            .write(reinterpret_cast<const char *>(ci.bytes.data()), static_cast<std::streamsize>(ci.bytes.size()));
        std::ofstream(dir + POILIDX_ENG_FOLDER POILIDX_ENG_FILE_NAME, std::ios::binary)
            .write(reinterpret_cast<const char *>(ei.bytes.data()), static_cast<std::streamsize>(ei.bytes.size()));
        return true;
    }

    uint8_t kind_;
    bool newFormat_;
    std::string top_, root_;
    pb::SharedSource source_;
    pb::SharedFiles files_;
    std::vector<pb::AreaText> texts_;
    pb::AreaSet set_;
    std::vector<pb::IndexCity> chnCities_, engCities_;
    int32_t stepX_ = 0, stepY_ = 0;
};

}  // namespace lib

}  // namespace navi::test
