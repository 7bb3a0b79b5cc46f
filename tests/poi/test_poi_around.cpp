// The POI kernel's searches by place over small data sets written by
// poibuild's writers: the mesh grid's rings (worked by hand from the grid's
// rows and columns), the admin areas around a point, the around search and
// its per-mesh worker (box, radius, category selection, keyword), the nearest
// search and the on-route search. Positions are in millionths of a degree;
// the expected metres come from the haversine formula computed here, the
// expected match values and highlights from the matcher's documented scores
// (20,000 minus the name's length for an unbroken run, its positions as the
// mask).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unicode/unistr.h>

#include "Engine/poi/poi_kernel.h"
#include "Engine/poi/poi_se_around.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_se_tables.h"
#include "Engine/poi/poil.h"
#include "Engine/poi/poil_index_layout.h"
#include "tools/poibuild/poibuild_area.h"
#include "tools/poibuild/poibuild_index.h"
#include "tools/poibuild/poibuild_shared.h"

namespace {

namespace pb = navi::poibuild;

std::string utf8(const GCHAR *s)
{
    icu::UnicodeString u;
    for (; s != nullptr && *s != 0; ++s) u.append(static_cast<char16_t>(*s));
    std::string out;
    return u.toUTF8String(out);
}

// ---- The grid, as the test states it ------------------------------------------------------

// Row r (0-based) spans latitudes 56,000,000 - 83,333 (r + 1) to
// 56,000,000 - 83,333 r; column c (1-based) longitudes 72,000,000 +
// 125,000 (c - 1) onward; mesh number r * 576 + c.
constexpr int32_t mesh(int32_t row, int32_t column) { return row * 576 + column; }
constexpr int32_t rowNorth(int32_t row) { return 56000000 - 83333 * row; }
constexpr int32_t columnWest(int32_t column) { return 72000000 + 125000 * (column - 1); }

// Metres between two positions on a sphere of the earth's mean radius.
double haversine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    constexpr double kRad = M_PI / 180e6;
    const double p1 = y1 * kRad, p2 = y2 * kRad;
    const double dp = (y2 - y1) * kRad, dl = (x2 - x1) * kRad;
    const double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * 6371008.8 * std::asin(std::sqrt(a));
}

void expectMetres(int32_t got, double truth)
{
    EXPECT_NEAR(got, truth, truth * 0.01 + 2) << "metres";
}

// ---- The data set ---------------------------------------------------------------------------

constexpr int32_t kGuangzhou = 440100;
// Shenzhen is known by the last of its eight codes; its files lie under that
// code's directory.
constexpr int32_t kShenzhen = 440307;

// One POI: its name (UTF-8, Chinese), category map entry, class (group) and
// the position it should have; the writer's grid puts it on the nearest
// position the mesh's offsets can express (x = origin + 4 dx, y = origin -
// 3 dy), which the test reads back from the written set.
struct Poi {
    std::string name;
    int16_t entry;
    int32_t group;
    int32_t x, y;
    std::string english = "Place";
};
struct Mesh {
    int32_t grid;  // grid mesh number; the origin is its north-west corner
    int32_t id;
    std::vector<Poi> pois;
};
struct City {
    int32_t code;
    std::string dir;
    std::vector<Mesh> meshes;
    std::vector<pb::AreaRouteLink> links;
};

// The category map: stored code 10100 (Chinese food) and 10200 (Western
// food) in class 0 (food), 20000 (shopping) in class 1.
constexpr int32_t kChineseFood = 10100, kWesternFood = 10200, kShopping = 20000;

class Data {
public:
    explicit Data(std::vector<City> cities) : cities_(std::move(cities))
    {
        char tmpl[] = "/tmp/poiaround-XXXXXX";
        root_ = std::string(mkdtemp(tmpl)) + "/";
    }
    ~Data()
    {
        poi_Uninit();
        poil_Uninit();
        std::filesystem::remove_all(root_);
    }
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;

    // Writes every file and starts the data library and the kernel.
    bool start()
    {
        pb::SharedSource s = pb::exampleSharedSource(POIL_DATAKIND_CITY);
        s.maxima[0] = 3000;
        s.maxima[1] = 8;
        s.secondMaxima[0] = 2000;
        s.langMaxima = {{20000, 0, 40000, 16, 0, 0, 0, 0, 0, 0, 0, 0}, {24000, 0, 60000, 28, 36, 44, 0, 0, 0, 0, 0, 0}};
        s.categoryMap = {{kChineseFood, kChineseFood}, {kWesternFood, kWesternFood}, {kShopping, kShopping}};
        const size_t brands = s.brands.size();
        std::vector<std::string> names;
        for (const City &c : cities_)
            for (const Mesh &m : c.meshes)
                for (const Poi &p : m.pois)
                    if (std::find(names.begin(), names.end(), p.name) == names.end()) {
                        names.push_back(p.name);
                        s.brands.push_back({{0, 0}, {p.name, p.english}});
                    }
        // The area pairs of the grid meshes, in the cities' order.
        std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> pairs;
        for (const City &c : cities_)
            for (size_t m = 0; m < c.meshes.size(); ++m) pairs[c.meshes[m].grid].push_back({c.code, static_cast<int32_t>(m + 1)});
        for (auto &[grid, list] : extraPairs_) pairs[grid].insert(pairs[grid].begin(), list.begin(), list.end());
        s.meshBlocks.assign(static_cast<size_t>(pairs.rbegin()->first), {});
        for (const auto &[grid, list] : pairs) {
            pb::Bytes &b = s.meshBlocks[static_cast<size_t>(grid - 1)];
            for (const auto &[code, areaMesh] : list)
                for (int32_t v : {code, areaMesh})
                    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        }
        pb::SharedFiles files;
        std::string error;
        if (!pb::encodeShared(s, &files, &error) || !pb::writeShared(root_, files, true, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        const size_t first = static_cast<size_t>(files.areaCount + files.categoryCount) + brands;
        std::map<std::string, pb::AreaText> texts;
        for (size_t i = 0; i < names.size(); ++i)
            texts[names[i]] = {files.dictionaries.chineseIndexes[first + i], files.dictionaries.englishIndexes[first + i]};

        for (const City &c : cities_) {
            pb::AreaSet set;
            set.version = s.version;
            set.gridStepX = 4;
            set.gridStepY = -3;
            pb::AreaCity city;
            city.dataCode = c.code;
            city.links = c.links;
            pb::IndexCity chn, eng;
            chn.code = eng.code = c.code;
            for (const Mesh &m : c.meshes) {
                const int32_t row = (m.grid - 1) / 576, column = (m.grid - 1) % 576 + 1;
                pb::AreaMesh am{columnWest(column), rowNorth(row), m.id, {}};
                for (const Poi &p : m.pois) {
                    pb::AreaPoi ap;
                    ap.id = 9000 + static_cast<int32_t>(positions_.size());
                    ap.category = p.entry;
                    ap.group = p.group;
                    ap.x = am.originX + 4 * static_cast<int32_t>(std::lround((p.x - am.originX) / 4.0));
                    ap.y = am.originY - 3 * static_cast<int32_t>(std::lround((am.originY - p.y) / 3.0));
                    ap.name = texts[p.name];
                    ap.address = texts[p.name];
                    positions_[p.name] = {ap.x, ap.y};
                    am.pois.push_back(ap);
                    chn.names.push_back(ap.name.chn);
                    eng.names.push_back(ap.name.eng);
                }
                city.meshes.push_back(am);
            }
            set.cities = {city};
            const std::string dir = root_ + c.dir + "/";
            pb::IndexFile ci, ei;
            if (!pb::writeArea(dir, set, &error) || !pb::encodeChineseIndex(files.dictionaries, {chn}, set.version, &ci, &error) ||
                !pb::encodeEnglishIndex(files.dictionaries, {eng}, pb::EngIndexFormat::New, set.version, &ei, &error)) {
                ADD_FAILURE() << error;
                return false;
            }
            std::ofstream(dir + POILIDX_CHN_FOLDER POILIDX_CHN_FILE_NAME, std::ios::binary)
                .write(reinterpret_cast<const char *>(ci.bytes.data()), static_cast<std::streamsize>(ci.bytes.size()));
            std::ofstream(dir + POILIDX_ENG_FOLDER POILIDX_ENG_FILE_NAME, std::ios::binary)
                .write(reinterpret_cast<const char *>(ei.bytes.data()), static_cast<std::streamsize>(ei.bytes.size()));
        }
        tagPOILINITPARAM p{};
        for (size_t i = 0; i < root_.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = static_cast<GCHAR>(root_[i]);
        p.lLanguage = POIL_LANG_SIMPLIFIED;
        return poil_Init(&p) > 0 && poi_Init() == 0;
    }

    // Pairs listed before the cities' own in a grid mesh's block.
    void addPairs(int32_t grid, std::vector<std::pair<int32_t, int32_t>> list) { extraPairs_[grid] = std::move(list); }
    // Where a POI was written.
    std::pair<int32_t, int32_t> at(const std::string &name) const { return positions_.at(name); }

private:
    std::vector<City> cities_;
    std::string root_;
    std::map<std::string, std::pair<int32_t, int32_t>> positions_;
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> extraPairs_;
};

// The reports of a search: one batch per callback.
std::vector<std::vector<tagVMPOIRESULT>> g_batches;
int32_t g_stopAfter = 0;  // set the run state to 2 after this many batches (0: never)

int32_t record(void *results, int32_t count)
{
    const auto *r = static_cast<const tagVMPOIRESULT *>(results);
    g_batches.emplace_back(r, r + count);
    if (g_stopAfter > 0 && static_cast<int32_t>(g_batches.size()) >= g_stopAfter) poi_SetParam(POI_PARAM_RUN, POI_RUN_STOP);
    return 0;
}

std::vector<std::string> names(const std::vector<tagVMPOIRESULT> &batch)
{
    std::vector<std::string> out;
    for (const tagVMPOIRESULT &r : batch) out.push_back(utf8(r.stPoi.szName));
    std::sort(out.begin(), out.end());
    return out;
}

// ---- Rings --------------------------------------------------------------------------------

class PoiAroundGrid : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(data_.start()); }
    Data data_{{City{kGuangzhou, "gz", {Mesh{mesh(394, 331), 1001, {{"花园", 0, 0, 113300000, 23120000}}}}, {}}}};
};

TEST_F(PoiAroundGrid, OneRingIsTheFourMeshesAroundTheNearestCornerNearestFirst)
{
    int32_t out[POI_AROUND_MESHES_MAX];
    // (113,300,000, 23,120,000) lies in row 394 (23,083,465 .. 23,166,798),
    // south of its middle, and in column 331 (113,250,000 ..), west of its
    // middle: the nearest corner joins rows 394-395 and columns 330-331.
    // Centre distances: (394, 331) 12,501 + 5,131; (395, 331) 12,501 +
    // 78,202; (394, 330) 112,499 + 5,131; (395, 330) 112,499 + 78,202.
    const std::vector<int32_t> ring1 = {mesh(394, 331), mesh(395, 331), mesh(394, 330), mesh(395, 330)};
    for (int32_t rings : {1, 0, -5}) {
        const int32_t n = poi_se_GetAroundMeshNo(113300000, 23120000, 0, rings, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + n), ring1) << rings;
    }
    // North of the middle and east of it: rows 393-394, columns 331-332.
    const int32_t n = poi_se_GetAroundMeshNo(113360000, 23150000, 0, 1, out);
    std::vector<int32_t> got(out, out + n);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{mesh(393, 331), mesh(393, 332), mesh(394, 331), mesh(394, 332)}));
    EXPECT_EQ(out[0], mesh(394, 331));
}

TEST_F(PoiAroundGrid, MoreRingsAddARowAndAColumnOnEverySideAndStopAtTen)
{
    const int32_t x = 113300000, y = 23120000;
    int32_t out[POI_AROUND_MESHES_MAX];
    const struct {
        int32_t rings;
        int32_t firstRow, lastRow, firstColumn, lastColumn;
    } cases[] = {{2, 393, 396, 329, 332}, {3, 392, 397, 328, 333}, {10, 385, 404, 321, 340}, {11, 385, 404, 321, 340}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rings);
        const int32_t n = poi_se_GetAroundMeshNo(x, y, 0, c.rings, out);
        std::vector<int32_t> want;
        for (int32_t r = c.firstRow; r <= c.lastRow; ++r)
            for (int32_t col = c.firstColumn; col <= c.lastColumn; ++col) want.push_back(mesh(r, col));
        std::vector<int32_t> got(out, out + n);
        // Nearest first: centre distances never fall.
        auto distance = [&](int32_t m) {
            const int32_t row = (m - 1) / 576, col = (m - 1) % 576 + 1;
            return std::abs(72062501 + 125000 * (col - 1) - x) + std::abs(55958333 - 83333 * row - y);
        };
        for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(distance(got[i - 1]), distance(got[i])) << i;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(PoiAroundGrid, TheGridEdgesCutTheRingAndAPointFarOffItHasNone)
{
    int32_t out[POI_AROUND_MESHES_MAX];
    // North of latitude 56,000,000 and west of longitude 72,000,000: row 0
    // and column 1 only.
    int32_t n = poi_se_GetAroundMeshNo(71990000, 56050000, 0, 1, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + n), std::vector<int32_t>{mesh(0, 1)});
    // Two rings there: rows 0-1, columns 1-2.
    n = poi_se_GetAroundMeshNo(71990000, 56050000, 0, 2, out);
    std::vector<int32_t> got(out, out + n);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{mesh(0, 1), mesh(0, 2), mesh(1, 1), mesh(1, 2)}));
    // Far south and east of the grid (its last row ends at 8,000,192, its
    // last column at 144,000,000).
    EXPECT_EQ(poi_se_GetAroundMeshNo(150000000, 1000000, 0, 10, out), 0);
    EXPECT_EQ(poi_se_GetAroundMeshNo(113300000, 23120000, 0, 1, nullptr), 0);
}

// ---- Areas around a point -------------------------------------------------------------------

TEST(PoiAroundAreas, StoredOrderWithoutAPositionTheAreaAtThePointFirstWithOne)
{
    // Grid mesh (394, 331) holds Shenzhen's data before Guangzhou's.
    Data data({City{kGuangzhou, "gz", {Mesh{mesh(394, 331), 1001, {{"花园", 0, 0, 113300000, 23120000}}}}, {}},
               City{kShenzhen, "sz7", {Mesh{mesh(400, 337), 2001, {{"深圳湾", 0, 0, 114000000, 22600000}}}}, {}}});
    data.addPairs(mesh(394, 331), {{kShenzhen, 1}});
    ASSERT_TRUE(data.start());
    int32_t codes[16];
    auto list = [&](int32_t x, int32_t y, int32_t parent) {
        const int32_t n = poi_se_GetAroundAdarea(x, y, 0, parent, codes);
        return std::vector<int32_t>(codes, codes + n);
    };
    // The example's provinces in stored order: Beijing, Guangdong, Shanghai;
    // Guangdong's children Guangzhou, Shenzhen.
    EXPECT_EQ(list(0, 0, 0), (std::vector<int32_t>{110000, 440000, 310000}));
    EXPECT_EQ(list(113300000, 0, 440000), (std::vector<int32_t>{440100, 440307}));
    EXPECT_EQ(list(0, 0, 123456), std::vector<int32_t>{});
    EXPECT_EQ(list(0, 0, 110100), std::vector<int32_t>{});  // a city is not a parent
    // At the point the mesh's first area is Shenzhen: it comes first among
    // Guangdong's children, and Guangdong first among the provinces.
    EXPECT_EQ(list(113300000, 23120000, 440000), (std::vector<int32_t>{440307, 440100}));
    const std::vector<int32_t> provinces = list(113300000, 23120000, 0);
    ASSERT_EQ(provinces.size(), 3u);
    EXPECT_EQ(provinces[0], 440000);
    // A point whose mesh has no data: no area is at the point, and the areas
    // (without centres) tie and keep their order.
    EXPECT_EQ(list(100000000, 40000000, 440000), (std::vector<int32_t>{440100, 440307}));
}

// ---- Around -------------------------------------------------------------------------------

// Around the point P = (113,300,000, 23,120,000) with a radius of 1,000 m the
// box reaches 16,837 units east and west and 8,984 north and south (about
// 1,720 m and 1,000 m there). Guangzhou's mesh 1 (grid (394, 331)) holds, in
// index order: 花园 (117 m), 天河公园 (inside the box's corner, 1,270 m),
// 园林路 (379 m), 人民路 and 中山路 (outside the box), then in class 1
// 白云山 (outside) and 世界之窗 (205 m); its mesh 2 (grid (395, 331)) 东门.
// Shenzhen shares grid (394, 331): 深圳湾 (about 150 m).
constexpr int32_t kPx = 113300000, kPy = 23120000;

std::vector<City> aroundCities()
{
    City gz{kGuangzhou, "gz", {}, {}};
    gz.meshes.push_back(Mesh{mesh(394, 331),
                             1001,
                             {{"花园", 0, 0, kPx + 1000, kPy + 500, "Flower Garden"},
                              {"天河公园", 0, 0, kPx + 12000, kPy + 3000, "Tianhe Park"},
                              {"园林路", 1, 0, kPx - 3000, kPy - 2000, "Garden Road"},
                              {"人民路", 0, 0, 113300000, 23089000},
                              {"中山路", 0, 0, 113297000, 23150000},
                              {"白云山", 2, 1, kPx, kPy + 20000},
                              {"世界之窗", 2, 1, kPx + 2000, kPy}}});
    gz.meshes.push_back(Mesh{mesh(395, 331), 1002, {{"东门", 0, 0, 113300000, 23082000}}});
    // Route links: 555 lists 花园 and 园林路; 556 lists 花园 again and 世界之窗.
    gz.links = {pb::AreaRouteLink{555, {{kChineseFood, {0, 2}}}},
                pb::AreaRouteLink{556, {{kChineseFood, {0}}, {kShopping, {6}}}}};
    City sz{kShenzhen, "sz7", {Mesh{mesh(394, 331), 2001, {{"深圳湾", 0, 0, kPx - 1000, kPy + 1000}}}}, {}};
    return {sz, gz};
}

class PoiAround : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data_.start());
        g_batches.clear();
        g_stopAfter = 0;
        ASSERT_EQ(poi_SetParam(POI_PARAM_RUN, POI_RUN_GOING), 0);
    }
    tagVMSEARCHCONDITION around(int32_t radius, int32_t adcode = 0, const char16_t *keyword = nullptr)
    {
        tagVMSEARCHCONDITION c{};
        c.lKind = POI_KIND_POSITION;
        c.lSubKind = POI_SUB_POI | POI_SUB_CHINESE;
        c.lAdminCode = adcode;
        c.lRadius = radius;
        c.x = kPx;
        c.y = kPy;
        c.pszKeyword = reinterpret_cast<const GCHAR *>(keyword);
        return c;
    }
    void select(tagVMSEARCHCONDITION *c, std::vector<int32_t> codes)
    {
        c->lCategoryCount = static_cast<int32_t>(codes.size());
        std::copy(codes.begin(), codes.end(), c->alCategory);
        ASSERT_EQ(poi_se_CheckSearchCategory(codes.data(), static_cast<int32_t>(codes.size())), 1);
    }
    // Checks a reported record against the written POI.
    void expectRecord(const tagVMPOIRESULT &r, int32_t x, int32_t y)
    {
        const std::string name = utf8(r.stPoi.szName);
        SCOPED_TRACE(name);
        EXPECT_EQ(r.stPoi.x, data_.at(name).first);
        EXPECT_EQ(r.stPoi.y, data_.at(name).second);
        expectMetres(r.stPoi.lDistance, haversine(x, y, r.stPoi.x, r.stPoi.y));
    }
    Data data_{aroundCities()};
};

TEST_F(PoiAround, ReportsEveryPoiWithinTheRadiusAndNoneBeyondItInTheBox)
{
    tagVMSEARCHCONDITION c = around(1000);
    // Guangzhou fetched four records (天河公园 among them, then dropped), Shenzhen one.
    EXPECT_EQ(poi_se_SearchPoiAround(&c, record), 5);
    ASSERT_EQ(g_batches.size(), 2u);
    // Without an admin code the mesh's areas come in stored order.
    EXPECT_EQ(names(g_batches[0]), std::vector<std::string>{"深圳湾"});
    EXPECT_EQ(names(g_batches[1]), (std::vector<std::string>{"世界之窗", "园林路", "花园"}));
    for (const auto &batch : g_batches)
        for (const tagVMPOIRESULT &r : batch) {
            expectRecord(r, kPx, kPy);
            EXPECT_LE(r.stPoi.lDistance, 1000);
            EXPECT_EQ(r.stPoi.lMatchCode, 10000);
        }
    // The index of a record is its index in the area: 世界之窗 is Guangzhou's seventh.
    for (const tagVMPOIRESULT &r : g_batches[1])
        if (utf8(r.stPoi.szName) == "世界之窗") {
            EXPECT_EQ(r.stPoi.lPoiIndex, 6);
        }
    // 天河公园 lies 1,270 m away: a radius of 1,300 m takes it.
    g_batches.clear();
    c = around(1300);
    poi_se_SearchPoiAround(&c, record);
    ASSERT_EQ(g_batches.size(), 2u);
    EXPECT_EQ(names(g_batches[1]), (std::vector<std::string>{"世界之窗", "园林路", "天河公园", "花园"}));
    // No area stays current.
    EXPECT_EQ(g_pstPoiParams->lAreaCode, 0);
}

TEST_F(PoiAround, TheConditionsAreaIsSearchedFirstInASharedMesh)
{
    tagVMSEARCHCONDITION c = around(1000, kGuangzhou);
    poi_se_SearchPoiAround(&c, record);
    ASSERT_EQ(g_batches.size(), 2u);
    EXPECT_EQ(names(g_batches[0]), (std::vector<std::string>{"世界之窗", "园林路", "花园"}));
    EXPECT_EQ(names(g_batches[1]), std::vector<std::string>{"深圳湾"});
}

TEST_F(PoiAround, ACategorySelectionKeepsOnlyWantedEntries)
{
    const struct {
        std::vector<int32_t> codes;
        const char16_t *keyword;
        std::vector<std::string> guangzhou, shenzhen;
    } cases[] = {
        {{kChineseFood}, nullptr, {"花园"}, {"深圳湾"}},
        {{kWesternFood}, nullptr, {"园林路"}, {}},
        {{kShopping}, nullptr, {"世界之窗"}, {}},
        {{kChineseFood, kShopping}, nullptr, {"世界之窗", "花园"}, {"深圳湾"}},
        // Class 0 is skipped: the names of class 1 are still found.
        {{kShopping}, u"窗", {"世界之窗"}, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.codes.size());
        g_batches.clear();
        tagVMSEARCHCONDITION c = around(1000, kGuangzhou, k.keyword);
        select(&c, k.codes);
        poi_se_SearchPoiAround(&c, record);
        std::vector<std::string> gz, sz;
        for (const auto &b : g_batches) {
            for (const std::string &n : names(b)) (n == "深圳湾" ? sz : gz).push_back(n);
            for (const tagVMPOIRESULT &r : b) expectRecord(r, kPx, kPy);
        }
        EXPECT_EQ(gz, k.guangzhou);
        EXPECT_EQ(sz, k.shenzhen);
    }
}

TEST_F(PoiAround, AKeywordKeepsTheMatchingNamesWithTheirValuesAndHighlights)
{
    const struct {
        const char16_t *keyword;
        std::map<std::string, std::pair<int32_t, int32_t>> want;  // name: value, highlight
    } cases[] = {
        {u"路", {{"园林路", {20000 - 3, 0b100}}}},
        {u"园", {{"花园", {20000 - 2, 0b10}}, {"园林路", {20000 - 3, 0b1}}}},
        {u"深圳", {{"深圳湾", {20000 - 3, 0b11}}}},
        {u"世界窗", {{"世界之窗", {10000 - 4, 0b1011}}}},  // in order, not unbroken
        {u"山", {}},                                       // 白云山 is outside the box
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(utf8(reinterpret_cast<const GCHAR *>(k.keyword)));
        g_batches.clear();
        tagVMSEARCHCONDITION c = around(1000, 0, k.keyword);
        poi_se_SearchPoiAround(&c, record);
        std::map<std::string, std::pair<int32_t, int32_t>> got;
        for (const auto &b : g_batches)
            for (const tagVMPOIRESULT &r : b) got[utf8(r.stPoi.szName)] = {r.stPoi.lMatchCode, r.stPoi.lHilightFlag};
        EXPECT_EQ(got, k.want);
    }
}

TEST_F(PoiAround, APinyinKeywordMatchesTheNamesInitials)
{
    tagVMSEARCHCONDITION c = around(1000, 0, u"YL");
    c.lSubKind = POI_SUB_POI | POI_SUB_PINYIN;
    poi_se_SearchPoiAround(&c, record);
    std::map<std::string, std::pair<int32_t, int32_t>> got;
    for (const auto &b : g_batches)
        for (const tagVMPOIRESULT &r : b) got[utf8(r.stPoi.szName)] = {r.stPoi.lMatchCode, r.stPoi.lHilightFlag};
    // 园林路 is YLL: "YL" is its first two initials.
    EXPECT_EQ(got, (std::map<std::string, std::pair<int32_t, int32_t>>{{"园林路", {20000 - 3, 0b11}}}));
}

TEST_F(PoiAround, EnglishNamesAreMatchedWordByWordInLowerCase)
{
    ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, POI_LANG_ENGLISH), 0);
    tagVMSEARCHCONDITION c = around(1300, 0, u"GARDEN");
    poi_se_SearchPoiAround(&c, record);
    std::map<std::string, std::pair<int32_t, int32_t>> got;
    for (const auto &b : g_batches)
        for (const tagVMPOIRESULT &r : b) got[utf8(r.stPoi.szName)] = {r.stPoi.lMatchCode, r.stPoi.lHilightFlag};
    // "garden" is the run of positions 7-12 of "Flower Garden" (13 letters)
    // and 0-5 of "Garden Road" (11).
    EXPECT_EQ(got, (std::map<std::string, std::pair<int32_t, int32_t>>{{"Flower Garden", {20000 - 13, 0x1F80}},
                                                                       {"Garden Road", {20000 - 11, 0x3F}}}));
    g_batches.clear();
    c = around(1300, 0, u"tianhe (park)");
    poi_se_SearchPoiAround(&c, record);
    ASSERT_EQ(g_batches.size(), 1u);
    ASSERT_EQ(g_batches[0].size(), 1u);
    EXPECT_EQ(utf8(g_batches[0][0].stPoi.szName), "Tianhe Park");
    EXPECT_EQ(g_batches[0][0].stPoi.lMatchCode, 20000 - 11);
}

TEST_F(PoiAround, ARecordDroppedBeyondTheRadiusTakesItsCandidateWithIt)
{
    // 花园, 天河公园 and 园林路 all match "园" with values and highlights of
    // their own; 天河公园, between the other two in index order, lies beyond
    // the radius.
    ASSERT_EQ(poi_SetSearchAdarea(kGuangzhou), 0);
    tagVMSEARCHCONDITION c = around(1000, kGuangzhou, u"园");
    c.lAreaMesh = 1;
    EXPECT_EQ(poi_se_SearchMeshPoiAround(&c, record), 3);
    ASSERT_EQ(g_batches.size(), 1u);
    std::map<std::string, std::pair<int32_t, int32_t>> got;
    for (const tagVMPOIRESULT &r : g_batches[0]) got[utf8(r.stPoi.szName)] = {r.stPoi.lMatchCode, r.stPoi.lHilightFlag};
    EXPECT_EQ(got, (std::map<std::string, std::pair<int32_t, int32_t>>{{"花园", {19998, 0b10}}, {"园林路", {19997, 0b1}}}));
    // The candidates the post-processing reads are those of the reported
    // records: the same values, highlights and distances, one for one.
    const int32_t n = g_pstPoiOutParams->lResultCount;
    ASSERT_EQ(n, 2);
    std::multiset<std::tuple<int32_t, uint32_t, int32_t>> candidates, results;
    for (int32_t i = 0; i < n; ++i) {
        const tagPOICANDIDATE &e = g_pstPoiParams->pstCandidates[i];
        candidates.insert({e.lMatchValue, e.ulMaskLow, e.lDistance});
        const tagVMPOI &p = g_pstPoiOutParams->pstResults[i].stPoi;
        results.insert({p.lMatchCode, static_cast<uint32_t>(p.lHilightFlag), p.lDistance});
    }
    EXPECT_EQ(candidates, results);
}

TEST_F(PoiAround, TheRadiusChoosesTheRings)
{
    // From (113,300,000, 23,126,131), north of row 394's middle, one ring is
    // rows 393-394; 东门 lies in row 395, 44,131 units (4.9 km) south: within
    // 5,000 m but only in the second ring.
    const int32_t y = 23126131;
    for (const auto &[radius, found] : {std::pair{5000, false}, std::pair{5001, true}}) {
        g_batches.clear();
        tagVMSEARCHCONDITION c = around(radius, 0, u"东门");
        c.y = y;
        poi_se_SearchPoiAround(&c, record);
        SCOPED_TRACE(radius);
        ASSERT_EQ(g_batches.size(), found ? 1u : 0u);
        if (found) {
            ASSERT_EQ(g_batches[0].size(), 1u);
            expectRecord(g_batches[0][0], kPx, y);
            EXPECT_LT(g_batches[0][0].stPoi.lDistance, 5000);
        }
    }
}

TEST_F(PoiAround, TheRunStateStopsTheWalkAndNothingIsSearchedWithoutData)
{
    g_stopAfter = 1;
    tagVMSEARCHCONDITION c = around(1000);
    EXPECT_EQ(poi_se_SearchPoiAround(&c, record), 1);
    EXPECT_EQ(g_batches.size(), 1u);
    // A mesh position beyond the area's table, an unknown area.
    ASSERT_EQ(poi_SetParam(POI_PARAM_RUN, POI_RUN_GOING), 0);
    c.lAdminCode = kGuangzhou;
    c.lAreaMesh = 3;
    EXPECT_EQ(poi_se_SearchMeshPoiAround(&c, record), 0);
    c.lAreaMesh = 0;
    EXPECT_EQ(poi_se_SearchMeshPoiAround(&c, record), 0);
    c.lAdminCode = 123456;
    c.lAreaMesh = 1;
    EXPECT_EQ(poi_se_SearchMeshPoiAround(&c, record), 0);
    EXPECT_EQ(poi_se_SearchMeshPoiAround(nullptr, record), 0);
    EXPECT_EQ(poi_se_SearchPoiAround(nullptr, record), 0);
    EXPECT_EQ(g_batches.size(), 1u);
}

// Four grid meshes around a corner, each Guangzhou's with 200 POIs near it
// (40 units apart, so that none is a duplicate of another): the walk stops
// once more than 512 records were fetched (after the third mesh).
TEST(PoiAroundWalk, StopsOnceMoreThan512RecordsWereFetched)
{
    City gz{kGuangzhou, "gz", {}, {}};
    const int32_t grids[] = {mesh(394, 331), mesh(395, 331), mesh(394, 330), mesh(395, 330)};
    for (int32_t m = 0; m < 4; ++m) {
        Mesh me{grids[m], 1001 + m, {}};
        // Positions inside each mesh's own cell, near the shared corner.
        const int32_t row = (grids[m] - 1) / 576, col = (grids[m] - 1) % 576 + 1;
        const int32_t sx = col == 331 ? 1 : -1, sy = row == 394 ? 1 : -1;
        for (int32_t i = 0; i < 200; ++i)
            me.pois.push_back({"花园", 0, 0, columnWest(331) + sx * (400 + 40 * i), rowNorth(395) + sy * (300 + 6 * (i % 7))});
        gz.meshes.push_back(me);
    }
    Data data({gz});
    ASSERT_TRUE(data.start());
    g_batches.clear();
    g_stopAfter = 0;
    ASSERT_EQ(poi_SetParam(POI_PARAM_RUN, POI_RUN_GOING), 0);
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_POSITION;
    c.lSubKind = POI_SUB_POI;
    c.lRadius = 5000;
    c.x = columnWest(331) + 100;
    c.y = rowNorth(395) + 100;
    EXPECT_EQ(poi_se_SearchPoiAround(&c, record), 600);
    ASSERT_EQ(g_batches.size(), 3u);
    for (const auto &b : g_batches) EXPECT_EQ(b.size(), 200u);
}

// 1,100 POIs inside the box of one mesh, stored farthest first: the table
// fills, keeps its nearest half and goes on; the 200 reported are the 200
// nearest by box distance (|dx| + |dy| + 1 in map units, no two equal here).
TEST(PoiAroundWalk, AFullCandidateTableKeepsTheNearest)
{
    const int32_t x = columnWest(331) + 20000, y = rowNorth(394) - 30000;
    auto position = [&](int32_t i) { return std::pair{x + 40 * i, y - 30 * (i % 3)}; };
    Mesh me{mesh(394, 331), 1001, {}};
    for (int32_t i = 1100; i >= 1; --i) me.pois.push_back({"花园", 0, 0, position(i).first, position(i).second});
    Data data({City{kGuangzhou, "gz", {me}, {}}});
    ASSERT_TRUE(data.start());
    g_batches.clear();
    g_stopAfter = 0;
    ASSERT_EQ(poi_SetParam(POI_PARAM_RUN, POI_RUN_GOING), 0);
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_POSITION;
    c.lSubKind = POI_SUB_POI;
    c.lAdminCode = kGuangzhou;
    c.lAreaMesh = 1;
    c.lRadius = 5000;
    c.x = x - 1;
    c.y = y;
    ASSERT_EQ(poi_se_SearchMeshPoiAround(&c, record), 200);
    ASSERT_EQ(g_batches.size(), 1u);
    std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> byBox;
    for (int32_t i = 1; i <= 1100; ++i) {
        const auto [px, py] = position(i);
        byBox.push_back({std::abs(px - c.x) + std::abs(py - c.y) + 1, {px, py}});
    }
    std::sort(byBox.begin(), byBox.end());
    std::set<std::pair<int32_t, int32_t>> want, got;
    for (size_t i = 0; i < 200; ++i) want.insert(byBox[i].second);
    for (const tagVMPOIRESULT &r : g_batches[0]) got.insert({r.stPoi.x, r.stPoi.y});
    EXPECT_EQ(got, want);
}

// The nearest search over 1,100 POIs within a few hundred units, the nearest
// stored first: when its list of 1,024 fills with none to drop, it measures
// them all, and the nearest stays found after the rest is scanned.
TEST(PoiAroundWalk, NearestMeasuresAFullListAndKeepsItsBest)
{
    const int32_t x = columnWest(331) + 20001, y = rowNorth(394) - 30001;
    Mesh me{mesh(394, 331), 1001, {}};
    for (int32_t a = 0; a < 33; ++a)
        for (int32_t b = 0; b < 34; ++b) me.pois.push_back({"花园", 0, 0, x + 3 + 4 * a, y - 2 - 3 * b});
    Data data({City{kGuangzhou, "gz", {me}, {}}});
    ASSERT_TRUE(data.start());
    ASSERT_EQ(poi_SetParam(POI_PARAM_RUN, POI_RUN_GOING), 0);
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_POSITION;
    c.lSubKind = POI_SUB_NEAREST;
    c.lAdminCode = kGuangzhou;
    c.lAreaMesh = 1;
    c.x = x;
    c.y = y;
    tagVMPOIRESULT r{};
    int32_t best = 500, limit = 100000;
    ASSERT_EQ(poi_se_GetMeshPoiNearest(&c, &best, &limit, &r), 1);
    // The first POI, 3 units east and 2 south (about 0.4 m).
    EXPECT_EQ(r.stPoi.lPoiIndex, 0);
    EXPECT_EQ(r.stPoi.x, x + 3);
    EXPECT_EQ(r.stPoi.y, y - 2);
    EXPECT_LE(best, 1);
}

// ---- Nearest ------------------------------------------------------------------------------

TEST_F(PoiAround, NearestFindsTheNearestWithin500MetresAcrossMeshesAndNothingBeyond)
{
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_POSITION;
    c.lSubKind = POI_SUB_NEAREST;
    // (113,300,000, 23,085,000) in grid (394, 331): 人民路 lies 443 m north in
    // the same mesh, 东门 332 m south in grid (395, 331), reached through the
    // box's corner (x - 5,000, y - 5,000).
    c.x = 113300000;
    c.y = 23085000;
    EXPECT_EQ(poi_se_GetPoiNearest(&c, record), 1);
    ASSERT_EQ(g_batches.size(), 1u);
    ASSERT_EQ(g_batches[0].size(), 1u);
    EXPECT_EQ(utf8(g_batches[0][0].stPoi.szName), "东门");
    EXPECT_EQ(g_batches[0][0].stPoi.lPoiIndex, 7);
    expectRecord(g_batches[0][0], c.x, c.y);
    EXPECT_EQ(g_pstPoiParams->lAreaCode, 0);
    // A Western-food selection: only 园林路, 3.9 km away.
    g_batches.clear();
    tagVMSEARCHCONDITION s = c;
    s.lCategoryCount = 1;
    s.alCategory[0] = kWesternFood;
    ASSERT_EQ(poi_se_CheckSearchCategory(s.alCategory, 1), 1);
    EXPECT_EQ(poi_se_GetPoiNearest(&s, record), 0);
    // (113,290,000, 23,150,000): 中山路 lies 7,000 units east, inside the
    // box of 500 m but 716 m away.
    g_batches.clear();
    ASSERT_EQ(poi_se_CheckSearchCategory(nullptr, 0), 1);
    c.x = 113290000;
    c.y = 23150000;
    EXPECT_GT(haversine(c.x, c.y, data_.at("中山路").first, data_.at("中山路").second), 700);
    EXPECT_EQ(poi_se_GetPoiNearest(&c, record), 0);
    EXPECT_TRUE(g_batches.empty());
    // 100 units south of 中山路 it is found, 11 m away.
    c.x = data_.at("中山路").first;
    c.y = data_.at("中山路").second - 99;
    EXPECT_EQ(poi_se_GetPoiNearest(&c, record), 1);
    ASSERT_EQ(g_batches.size(), 1u);
    EXPECT_EQ(utf8(g_batches[0][0].stPoi.szName), "中山路");
    expectMetres(g_batches[0][0].stPoi.lDistance, haversine(c.x, c.y, data_.at("中山路").first, data_.at("中山路").second));
}

TEST_F(PoiAround, TheMeshWorkerOfNearestKeepsItsBoundsAndNeedsABetterPoi)
{
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_POSITION;
    c.lSubKind = POI_SUB_NEAREST;
    c.lAdminCode = kGuangzhou;
    c.lAreaMesh = 1;
    c.x = 113300000;
    c.y = 23085000;
    tagVMPOIRESULT r{};
    int32_t best = 500, limit = 100000;
    ASSERT_EQ(poi_se_GetMeshPoiNearest(&c, &best, &limit, &r), 1);
    EXPECT_EQ(utf8(r.stPoi.szName), "人民路");
    EXPECT_EQ(best, r.stPoi.lDistance);
    expectMetres(best, haversine(c.x, c.y, data_.at("人民路").first, data_.at("人民路").second));
    // The box limit: the box distance of 人民路 (|dy| + 1) plus 1,000.
    EXPECT_EQ(limit, std::abs(data_.at("人民路").second - c.y) + std::abs(data_.at("人民路").first - c.x) + 1 + 1000);
    EXPECT_EQ(r.stPoi.lPoiIndex, 3);
    // Nothing nearer than what was found.
    const int32_t found = best;
    EXPECT_EQ(poi_se_GetMeshPoiNearest(&c, &best, &limit, &r), 0);
    EXPECT_EQ(best, found);
    EXPECT_EQ(r.stPoi.szName[0], 0);
    EXPECT_EQ(poi_se_GetMeshPoiNearest(&c, nullptr, &limit, &r), 0);
}

// ---- On route -----------------------------------------------------------------------------

class PoiOnRoute : public PoiAround {
protected:
    tagVMSEARCHCONDITION route(const std::vector<tagGVAEOBJECTID> &links, const char16_t *keyword = nullptr)
    {
        links_ = links;
        tagVMSEARCHCONDITION c = around(1000, 0, keyword);
        c.lSubKind = POI_SUB_ONROUTE | POI_SUB_CHINESE;
        c.lListCount = static_cast<int32_t>(links_.size());
        c.pstList = links_.data();
        return c;
    }
    static tagGVAEOBJECTID link(int32_t grid, int32_t id)
    {
        tagGVAEOBJECTID o{};
        o.unMeshID = static_cast<uint32_t>(grid);
        o.unObjectID = static_cast<uint32_t>(id);
        return o;
    }
    std::vector<tagGVAEOBJECTID> links_;
};

TEST_F(PoiOnRoute, APoiListedTwiceIsReportedOnce)
{
    // Links 555 and 556 of grid (394, 331) list 花园 twice (and under one
    // category twice over the two links).
    tagVMSEARCHCONDITION c = route({link(mesh(394, 331), 555), link(mesh(394, 331), 556)});
    EXPECT_EQ(poi_se_SearchPoiOnRoute(&c, record), 3);
    ASSERT_EQ(g_batches.size(), 1u);
    EXPECT_EQ(names(g_batches[0]), (std::vector<std::string>{"世界之窗", "园林路", "花园"}));
    for (const tagVMPOIRESULT &r : g_batches[0]) expectRecord(r, kPx, kPy);
    EXPECT_EQ(g_pstPoiParams->lAreaCode, 0);
}

TEST_F(PoiOnRoute, KeywordsCategoriesAndLinksChooseThePois)
{
    const struct {
        std::vector<tagGVAEOBJECTID> links;
        const char16_t *keyword;
        std::vector<int32_t> codes;
        std::map<std::string, std::pair<int32_t, int32_t>> want;  // name: value, highlight
    } cases[] = {
        {{link(mesh(394, 331), 555)}, nullptr, {}, {{"花园", {0, 0}}, {"园林路", {0, 0}}}},
        {{link(mesh(394, 331), 556), link(mesh(394, 331), 555)}, u"园", {}, {{"花园", {19998, 0b10}}, {"园林路", {19997, 0b1}}}},
        {{link(mesh(394, 331), 555), link(mesh(394, 331), 556)}, nullptr, {kShopping}, {{"世界之窗", {10000, 0}}}},
        {{link(mesh(394, 331), 555), link(mesh(394, 331), 556)}, nullptr, {kWesternFood}, {}},
        {{link(mesh(394, 331), 999)}, nullptr, {}, {}},  // a link without POIs
        {{link(mesh(100, 100), 555)}, nullptr, {}, {}},  // a mesh without data
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &k = cases[i];
        SCOPED_TRACE(i);
        g_batches.clear();
        tagVMSEARCHCONDITION c = route(k.links, k.keyword);
        if (!k.codes.empty()) select(&c, k.codes);
        else ASSERT_EQ(poi_se_CheckSearchCategory(nullptr, 0), 1);
        poi_se_SearchPoiOnRoute(&c, record);
        std::map<std::string, std::pair<int32_t, int32_t>> got;
        for (const auto &b : g_batches)
            for (const tagVMPOIRESULT &r : b) got[utf8(r.stPoi.szName)] = {r.stPoi.lMatchCode, r.stPoi.lHilightFlag};
        EXPECT_EQ(got, k.want);
    }
    tagVMSEARCHCONDITION empty = route({});
    EXPECT_EQ(poi_se_SearchPoiOnRoute(&empty, record), 0);
}

TEST_F(PoiOnRoute, TheMeshWorkerTakesOnlyItsMeshsPoisEachOnce)
{
    ASSERT_EQ(poi_SetSearchAdarea(kGuangzhou), 0);
    tagVMSEARCHCONDITION c = route({});
    c.lAdminCode = kGuangzhou;
    c.lAreaMesh = 1;
    // -1 entries are skipped; 7 (东门) belongs to mesh 2; 6 and 0 come twice.
    int32_t listed[] = {6, -1, 0, 7, 6, 0, 2};
    tagPOIONROUTEREQ request{static_cast<int32_t>(std::size(listed)), listed};
    EXPECT_EQ(poi_se_SearchMeshPoiOnRoute(&request, &c, record), 3);
    ASSERT_EQ(g_batches.size(), 1u);
    EXPECT_EQ(names(g_batches[0]), (std::vector<std::string>{"世界之窗", "园林路", "花园"}));
    tagPOIONROUTEREQ bad{3, nullptr};
    EXPECT_EQ(poi_se_SearchMeshPoiOnRoute(&bad, &c, record), 0);
}

// ---- Through the kernel's entry -------------------------------------------------------------

// The route fixture, for the on-route case among the others.
using PoiOnRouteEntry = PoiOnRoute;

TEST_F(PoiOnRouteEntry, TheKernelsEntryRunsThePositionSearchesOnACheckedCondition)
{
    const struct {
        int32_t subKind;
        const char16_t *keyword;
        std::vector<int32_t> codes;
        int32_t x, y;
        std::vector<std::string> want;
    } cases[] = {
        {POI_SUB_POI, nullptr, {}, kPx, kPy, {"世界之窗", "园林路", "深圳湾", "花园"}},
        {POI_SUB_POI, u"园", {kChineseFood}, kPx, kPy, {"花园"}},
        {POI_SUB_NEAREST, nullptr, {}, 113300000, 23085000, {"东门"}},
        {POI_SUB_ONROUTE, nullptr, {kShopping}, kPx, kPy, {"世界之窗"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &k = cases[i];
        SCOPED_TRACE(i);
        g_batches.clear();
        tagVMSEARCHCONDITION c = route({link(mesh(394, 331), 555), link(mesh(394, 331), 556)}, k.keyword);
        c.lSubKind = k.subKind;
        c.x = k.x;
        c.y = k.y;
        c.lCategoryCount = static_cast<int32_t>(k.codes.size());
        std::copy(k.codes.begin(), k.codes.end(), c.alCategory);
        ASSERT_EQ(poi_SetParam(POI_PARAM_RUN, POI_RUN_STOP), 0);  // the entry starts the run
        poi_SearchPOI(&c, record);
        std::vector<std::string> got;
        for (const auto &b : g_batches)
            for (const tagVMPOIRESULT &r : b) got.push_back(utf8(r.stPoi.szName));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, k.want);
    }
}

}  // namespace
