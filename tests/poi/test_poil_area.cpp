// The per-area POI files end to end: poibuild writes two cities' files from
// plain records (names through the dictionary writer), the POI data library's
// per-area module selects cities over a hand-made admin-area table and reads
// every kind of record back. Values are checked against the writer's input
// records and against texts and codes worked by hand; positions against the
// map coordinates the records were given in. Damaged files (each count,
// offset and length broken in turn, truncations) are refused or give absent
// records, never a read outside a buffer (the suite runs under ASan).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include "Engine/map/scene/geoservice.h"
#include "Engine/poi/poil_db_area.h"
#include "Engine/poi/poil_dict.h"
#include "tools/poibuild/poibuild_area.h"
#include "tools/poibuild/poibuild_dict.h"

namespace fs = std::filesystem;
namespace pb = navi::poibuild;

// ---- Doubles of the file layer and the data layer's gate layout ------------------

namespace {
// Counts attempts to open a path containing poibase.dat, so a test can tell whether a region
// switch reopened the city's files. It is a global and outlives a fixture, which is why SetUp
// clears it. A test that wants the opens of one stretch clears it again after start().
int g_baseOpens = 0;
// The value that the double of dblpub_GetPoiGateSize hands out. At 0 the library reads the plain
// gate layout. The gate test sets 2 before it asks for city B, whose gate records hold an extra
// word.
uint32_t g_gateMode = 0;
// Region codes the library passed when it asked for the gate layout, in call order. The gate test
// looks at the last one and expects the country code 156, not the city's code.
std::vector<uint32_t> g_gateCountries;
}  // namespace

extern "C" GFILE *__real_Gfopen(const GCHAR *path, const GCHAR *mode);
// These names follow the linker's wrap convention: calls to Gfopen arrive here, and the __real_
// name reaches the true function. Each call is forwarded with its arguments unchanged, so the
// double only observes.
extern "C" GFILE *__wrap_Gfopen(const GCHAR *path, const GCHAR *mode)
{
    // The path is copied unit by unit up to its zero. A null path gives an empty string, matches
    // nothing and is still forwarded.
    std::u16string p;
    for (const GCHAR *c = path; c != nullptr && *c != 0; ++c) p.push_back(static_cast<char16_t>(*c));
    // The match is a substring search, so it holds for whichever directory the data kind uses. The
    // count rises before the real call, so a failed open counts too.
    if (p.find(u"poibase.dat") != std::u16string::npos) ++g_baseOpens;
    return __real_Gfopen(path, mode);
}

// Stands in for the data layer's gate layout lookup. It answers with g_gateMode whatever the
// region is, so a test must set the mode that fits the city it reads next.
extern "C" uint32_t __wrap_dblpub_GetPoiGateSize(uint32_t regionCode)
{
    g_gateCountries.push_back(regionCode);
    return g_gateMode;
}

namespace {

// Converts the expected UTF-8 literals to UTF-16 for comparison with the library's texts. The
// length is passed explicitly because the ICU buffer need not end in a zero, and the copy is made
// while the ICU string is still alive.
std::u16string u16(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    return std::u16string(reinterpret_cast<const char16_t *>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// Copies a library text up to its zero unit. The pointer must not be null and the text must be
// terminated, since nothing else bounds the loop.
std::u16string str(const GCHAR *s)
{
    std::u16string out;
    for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
}

// Widens byte by byte, which is right for ASCII only: a Chinese character in UTF-8 would turn into
// three wrong units. Use u16() for such texts.
std::u16string ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Names of the fixture: Chinese and English at the same position.
const char *const kChn[] = {"北京大学", "天安门广场", "王府井大街", "长安街", "东单", "西单", "朝阳区", "海淀区",
                            "南山区",   "18号",       "人民路",     "解放路", "中山路", "北京饭店", "深圳湾",
                            "广州塔",   "越秀区",     "天河区",     "福田区", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"};
// Runs parallel to kChn: SetUp pairs the two arrays by position and takes the count from kChn. A
// name added to one array must be added to the other at the same place, or the loop pairs wrong
// names or reads past the end of this one.
const char *const kEng[] = {"Peking University", "Tiananmen Square", "Wangfujing Street", "Changan Avenue",
                            "Dongdan",           "Xidan",            "Chaoyang",          "Haidian",
                            "Nanshan",           "No 18",            "Renmin Road",       "Jiefang Road",
                            "Zhongshan Road",    "Beijing Hotel",    "Shenzhen Bay",      "Canton Tower",
                            "Yuexiu",            "Tianhe",           "Futian",            "Long"};
constexpr int kNames = sizeof kChn / sizeof kChn[0];
// Each value is a position in kChn and kEng, and in the dictionaries' index lists built from them.
// Adding a name in the middle means changing both arrays and this list together. kLong stays last
// because the 60 POIs of the third mesh cycle through positions 0 to 18 to avoid it.
enum Name {
    kUniversity, kSquare, kStreet, kAvenue, kDongdan, kXidan, kChaoyang, kHaidian, kNanshan, kNo18,
    kRenmin, kJiefang, kZhongshan, kHotel, kBay, kTower, kYuexiu, kTianhe, kFutian, kLong
};

// City C appears in the admin-area table only, and buildSet writes no data for it. That makes it
// the case of a city whose directory has files without the city in them.
constexpr int32_t kCityA = 440100, kCityB = 440300, kCityC = 320100;
constexpr int32_t kDistA1 = 440103, kDistA2 = 440104, kDistB1 = 440304;
constexpr int32_t kProvGD = 440000, kProvJS = 320000;
// Pairs laid out flat, four of them. A POI's stored category is the number of a pair, and the
// first value of the pair is the code expected in its record: category 1 gives kCategoryMap[2],
// which is 50100, and category 3 gives kCategoryMap[6], which is 80300.
constexpr int32_t kCategoryMap[] = {100100, 7, 50100, 8, 60000, 9, 80300, 10};

// Holds what one test needs: the dictionaries, the writer's records in set_, the admin-area table
// and the library's buffers. SetUp prepares the dictionaries and records, then start() builds the
// table, writes the files, allocates the buffers and starts the area module. Tests send requests
// built by req() and compare the answers with set_. The library works on raw pointers into the
// members, so these must not be resized while it runs.
class PoilAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal. Afterwards it holds the real directory name.
        char pattern[] = "/tmp/navi-poil-area-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash matters: later paths are made by plain concatenation, such as root_ +
        // "gz/".
        root_ = std::string(pattern) + "/";
        pb::DictionarySource src;
        for (int i = 0; i < kNames; ++i) {
            src.chinese.push_back({kChn[i], ""});
            src.english.push_back(kEng[i]);
        }
        std::string error;
        ASSERT_TRUE(pb::buildDictionaries(src, &dict_, &error)) << error;
        source_ = src;
        ASSERT_TRUE(pb::writeDictionaries(root_, src, &error)) << error;
        // Zero-initialised because the copy below brings no terminator; the zeros already in place
        // end the path.
        tagPOILINITPARAM p{};
        std::copy(root_.begin(), root_.end(), p.szRootPath);
        ASSERT_EQ(poil_dict_Init(&p), 1);
        // The area table takes its root as wide characters, so the path is kept a second time with
        // its own terminating zero. tree_ later points into this vector.
        rootW_.assign(root_.begin(), root_.end());
        rootW_.push_back(0);
        // Yields the size of one grid step in map coordinates. It has to run before buildSet(),
        // because wx() and wy() multiply by these steps and the same values go to the writer.
        pub_XYToWor(0, 0, &stepX_, &stepY_, 1, 1, POILAREA_GRID_LEVEL);
        g_baseOpens = 0;
        g_gateMode = 0;
        g_gateCountries.clear();
        buildSet();
    }
    // The area module is shut down while its buffers and the dictionaries still exist, then the
    // dictionaries, and the directory goes last, once both modules have been shut down. The
    // buffers themselves are members and are released after this.
    void TearDown() override
    {
        poil_db_AreaUnInit();
        poil_dict_UnInit();
        fs::remove_all(root_);
    }

    // A name's texts as the writer looks them up from its UTF-8 forms.
    pb::AreaText text(Name n)
    {
        // A failed lookup is recorded as a test failure but does not stop the caller, which goes
        // on with whatever t holds. The first failure reported is therefore the one to look at.
        pb::AreaText t;
        std::string error;
        EXPECT_TRUE(pb::areaText(source_, dict_, kChn[n], kEng[n], &t, &error)) << error;
        return t;
    }

    // Turns an offset in grid steps into a map coordinate, so wx(ox, 100) is ox plus 100 steps.
    // Fixture positions are made this way because the writer refuses a point that is not a whole
    // number of steps from its mesh origin.
    int32_t wx(int32_t ox, int32_t dx) { return ox + stepX_ * dx; }
    int32_t wy(int32_t oy, int32_t dy) { return oy + stepY_ * dy; }

    // City A: three meshes (the third with 60 POIs for the related list),
    // three roads with crossings and house numbers, relations, gates, links.
    // City B: one mesh, one road, gates with the extra word.
    void buildSet()
    {
        // The writer must get the same steps that wx() and wy() used, otherwise the positions
        // below would not fall on its grid.
        set_.gridStepX = stepX_;
        set_.gridStepY = stepY_;
        set_.version = "2.1.0.5";
        pb::AreaCity a;
        a.dataCode = kCityA;
        const int32_t ox = 113250000, oy = 23100000;
        // POIs are numbered through the city in mesh order: this mesh holds 0 to 2, the second 3
        // and 4, the third 5 to 64. The relation, building, gate and route lists below use these
        // numbers, so a POI added here shifts them.
        pb::AreaMesh m1{ox, oy, 1001, {}};
        pb::AreaPoi p;
        p.id = 9001;
        p.category = 1;
        p.priority = 5;
        p.indicatorA = true;
        p.indicatorC = true;
        p.x = wx(ox, 100);
        p.y = wy(oy, 200);
        p.hasNavi = true;
        p.naviX = wx(ox, 110);
        p.naviY = wy(oy, 190);
        p.phone = {2085551234u};
        p.name = text(kUniversity);
        p.address = text(kStreet);
        p.district = 1;
        p.group = 0;
        m1.pois.push_back(p);
        // Starts from a fresh record so that the navigation point, indicators and telephone of the
        // previous POI do not carry over. The tests rely on this POI having no navigation point.
        p = pb::AreaPoi{};
        p.id = 9002;
        p.category = 2;
        p.priority = 15;
        p.indicatorB = true;
        p.x = wx(ox, 0);
        p.y = wy(oy, 0);
        // Two words make one number text: 20 followed by 1234 padded to at least four digits gives
        // 201234.
        p.phone = {20, 1234};
        p.name = text(kSquare);
        p.address = text(kAvenue);
        p.district = 0;
        p.group = 0;
        m1.pois.push_back(p);
        p = pb::AreaPoi{};
        p.id = 9003;
        p.category = 3;
        // Offsets of 65535 steps, the largest unsigned 16-bit value, put this POI at the far end
        // of the range, while the previous one sits on the origin itself.
        p.x = wx(ox, 65535);
        p.y = wy(oy, 65535);
        p.hasNavi = true;
        p.naviX = wx(ox, 1);
        p.naviY = wy(oy, 2);
        p.phone = {7654321, 1000000};
        p.name = text(kLong); // 60 characters: cut to 31 units by the flag? no: the writer checks
        // Cuts the Chinese index list to 31 entries, the most that five bits can hold. The text
        // flag checked in the data reader test packs the name length into the bits below the
        // address length. The English list stays as looked up.
        p.name.chn.resize(std::min<size_t>(p.name.chn.size(), 31));
        // An empty address covers the zero-length text: it adds nothing to the address block, and
        // the record's address must come back empty.
        p.address = {};
        p.district = 2;
        // Skips group 1, which leaves an empty group between 0 and 2. Group numbers may repeat or
        // jump within a mesh but must not go down, or the writer refuses the set.
        p.group = 2;
        m1.pois.push_back(p);
        a.meshes.push_back(m1);
        const int32_t ox2 = ox + 4000, oy2 = oy - 3000;
        pb::AreaMesh m2{ox2, oy2, 1002, {}};
        // The two POIs differ in district and group but share category 0 and have no telephone, so
        // the expected telephone text is empty.
        for (int i = 0; i < 2; ++i) {
            pb::AreaPoi q;
            q.id = 9100 + i;
            q.category = 0;
            q.x = wx(ox2, 10 * i);
            q.y = wy(oy2, 20 * i);
            q.name = text(i == 0 ? kHotel : kTower);
            q.address = text(i == 0 ? kDongdan : kXidan);
            q.district = static_cast<uint8_t>(i);
            q.group = i;
            m2.pois.push_back(q);
        }
        a.meshes.push_back(m2);
        pb::AreaMesh m3{ox, oy2, 1003, {}};
        // Enough POIs for a related list longer than the 48 records a reader is asked for. Ids run
        // from 20000, so city number g has id 19995 + g: POI 50 has id 20045 and, with 45 % 19 =
        // 7, the name kHaidian.
        for (int i = 0; i < 60; ++i) {
            pb::AreaPoi q;
            q.id = 20000 + i;
            q.x = wx(ox, i);
            q.y = wy(oy2, i);
            q.name = text(static_cast<Name>(i % 19));
            q.phone = {static_cast<uint32_t>(1000 + i)};
            m3.pois.push_back(q);
        }
        a.meshes.push_back(m3);
        // Roads: 0 Renmin (district 1), 1 Jiefang, 2 Zhongshan (district 2).
        pb::AreaRoad r0{113300000, 23120000, 1, text(kRenmin), {}, {}};
        pb::AreaRoad r1{113310000, 23130000, 0, text(kJiefang), {}, {}};
        pb::AreaRoad r2{113320000, 23140000, 2, text(kZhongshan), {}, {}};
        // The first number is the other road's position in the city and the third is the mesh's
        // position, whose origin the point is measured from. Crossing 7002 below has 2 and 1: it
        // meets Zhongshan Road and lies in mesh 1002. Points are numbered on through the roads, so
        // this road has 0 and 1, and r2 has 2.
        r0.crossings.push_back({1, 1, 0, 7001, wx(ox, 5), wy(oy, 6)});
        r0.crossings.push_back({2, 0, 1, 7002, wx(ox2, 7), wy(oy2, 8)});
        r2.crossings.push_back({0, 2, 2, 7003, wx(ox, 9), wy(oy2, 10)});
        // The second number is the position of the mesh from whose origin the point is taken.
        // House numbers also count on through the roads: this one is 0, and the two of r2 are 1
        // and 2, since r1 has none.
        r0.houses.push_back({1, 0, wx(ox, 11), wy(oy, 12), text(kNo18)});
        r2.houses.push_back({2, 1, wx(ox2, 13), wy(oy2, 14), text(kNo18)});
        r2.houses.push_back({0, 2, wx(ox, 15), wy(oy2, 16), text(kDongdan)});
        a.roads = {r0, r1, r2};
        // Related: POI 5 heads 60 entries (indexes 63..4, descending), every
        // tenth under another admin code; POI 1 heads a short list.
        pb::AreaRelated big{5, {}};
        // Entry i names POI 63 - i, so the list runs down from 63 to 4 and includes its own head
        // 5. Entries 9, 19, 29 and so on carry another code and must be left out of an answer for
        // the city.
        for (int i = 0; i < 60; ++i) big.entries.push_back({63 - i, (i % 10 == 9) ? kDistA1 : kCityA});
        // The order of the groups matters. POI 8 is an entry of the group of 50 and also of the
        // big one, and the tests expect the group of 50, which comes first here.
        a.related = {pb::AreaRelated{50, {{7, kCityA}, {8, kCityA}}},
                     pb::AreaRelated{1, {{3, kCityA}, {4, kCityA}, {2, kDistA2}}}, big};
        // The entries are out of order on purpose, so the reader's sorting shows, and each has
        // different attributes, so a sort that moved only the indexes would be caught.
        a.buildings = {pb::AreaBuilding{0, {{4, {1, -2, 3}}, {0, {0, 0, 1}}, {2, {-1, 5, 0}}}}};
        // POI 0 is an entry here and not the head, so the gate test finds the group through a
        // member. The gates are expected back in this order, 4, 0, 2, not sorted.
        a.gates = {pb::AreaGateGroup{1, 77, {{4, 3, {10, 20}, 0}, {0, 1, {30, 40}, 0}, {2, 2, {50, 60}, 0}}}};
        a.links = {pb::AreaRouteLink{555, {{100100, {3, 1}}, {50100, {4}}, {60000, {0, 2, 62}}}},
                   pb::AreaRouteLink{556, {{100100, {7}}}}};
        pb::AreaCity b;
        b.dataCode = kCityB;
        const int32_t bx = 114000000, by = 22500000;
        pb::AreaMesh mb{bx, by, 2001, {}};
        for (int i = 0; i < 2; ++i) {
            pb::AreaPoi q;
            q.id = 30000 + i;
            q.x = wx(bx, 3 + i);
            q.y = wy(by, 4 + i);
            q.name = text(i == 0 ? kBay : kNanshan);
            q.address = text(kFutian);
            q.district = static_cast<uint8_t>(i);
            q.category = 3;
            mb.pois.push_back(q);
        }
        b.meshes.push_back(mb);
        b.roads.push_back(pb::AreaRoad{114010000, 22510000, 1, text(kBay), {}, {}});
        // Makes the gate records of this city longer than those of city A. The odd extra values
        // below help to show a wrong record length: a reader using the plain length would take
        // them for part of the next gate.
        b.gateExtra = true;
        b.gates = {pb::AreaGateGroup{0, 99, {{1, 4, {11, 12}, 0xDEADBEEF}, {0, 5, {13, 14}, 0xCAFEBABE}}}};
        // The only category here is 80300, which no link of city A has. The same category request
        // therefore matches in different places for the two cities.
        b.links = {pb::AreaRouteLink{700, {{80300, {1, 0}}}}};
        set_.cities = {a, b};
    }

    // The admin-area table: two provinces, three cities, three districts.
    // Data kind 3: A in "gz", B in "sz", C in "gz" (so its files exist but
    // hold no city C); data kind 2: Guangdong in "gd", Jiangsu in "js".
    void buildTree(int32_t kind, int32_t language = POIL_LANG_SIMPLIFIED)
    {
        // Zero-filled records matter to the steps below: strncpy copies at most one byte less than
        // the directory field, and the zero already there ends the text.
        areas_.assign(8, tagPOILADAREA{});
        auto setArea = [&](int i, int32_t code, const char *dir, int children, int first, Name name) {
            tagPOILADAREA &a = areas_[i];
            a.alCodes[0] = code;
            std::strncpy(a.aacDir[0], dir, POIL_AREA_DIR_BYTES - 1);
            a.ucChildren = static_cast<uint8_t>(children);
            // Children are stored next to each other, so a first index and a count describe them.
            // Guangdong has first 2 and count 2, which means areas 2 and 3; city A has first 5 and
            // count 2, its districts 5 and 6. Leaves use -1.
            a.lFirstChild = first;
            // Area names are dictionary indexes of one language, not text. The table must
            // therefore be rebuilt when the language changes, and the byte length is twice the
            // number of 16-bit indexes.
            const std::vector<uint16_t> &idx =
                language == POIL_LANG_ENGLISH ? dict_.englishIndexes[name] : dict_.chineseIndexes[name];
            std::copy(idx.begin(), idx.end(), a.awName);
            a.ucNameBytes = static_cast<uint8_t>(2 * idx.size());
        };
        setArea(0, kProvGD, "gd", 2, 2, kTower);
        setArea(1, kProvJS, "js", 1, 4, kBay);
        setArea(2, kCityA, "gz", 2, 5, kTower);
        setArea(3, kCityB, "sz", 1, 7, kBay);
        setArea(4, kCityC, "gz", 0, -1, kHotel);
        setArea(5, kDistA1, "", 0, -1, kYuexiu);
        setArea(6, kDistA2, "", 0, -1, kTianhe);
        setArea(7, kDistB1, "", 0, -1, kFutian);
        // One byte per area says where data is installed: on the cities for the city kind, on the
        // provinces for the province kind, and nowhere for the country kind. City C is marked
        // although its directory's files do not hold it.
        bytes_.assign(8, 0);
        if (kind == POIL_DATAKIND_CITY) bytes_[2] = bytes_[3] = bytes_[4] = 1;
        if (kind == POIL_DATAKIND_PROVINCE) bytes_[0] = bytes_[1] = 1;
        // The tree only borrows areas_, bytes_ and rootW_. Calling buildTree() again refills them
        // and makes new pointers, so a running module must be started again afterwards.
        tree_ = tagPOILAREATREE{areas_.data(), bytes_.data(), 8, 2, kind, rootW_.data(), language};
    }

    void writeFiles(int32_t kind)
    {
        std::string error;
        if (kind == POIL_DATAKIND_CITY) {
            // Both copies keep the version and grid steps of the full set and differ only in their
            // city. The other data kinds write one set of files with both cities, which makes the
            // reader choose a city inside a file.
            pb::AreaSet a = set_, b = set_;
            a.cities = {set_.cities[0]};
            b.cities = {set_.cities[1]};
            ASSERT_TRUE(pb::writeArea(root_ + "gz/", a, &error)) << error;
            ASSERT_TRUE(pb::writeArea(root_ + "sz/", b, &error)) << error;
        } else {
            ASSERT_TRUE(pb::writeArea(root_ + (kind == POIL_DATAKIND_PROVINCE ? "gd/" : "richnav/"), set_, &error))
                << error;
        }
    }

    // Buffers sized by the arena formulas from the fixture's maxima.
    void allocBuffers(bool small = false)
    {
        tagPOILRANMAXIMA m{};
        // The small setting allows 4 POIs and one mesh, while city A has 65 POIs in three meshes.
        // Selecting it must then either grow the buffers or fail.
        m.alMax[0] = small ? 4 : 100; // POIs of a city
        m.alMax[1] = small ? 1 : 8;   // meshes
        m.alMax[5] = 8;               // roads
        m.alMax[6] = 8;               // crossings
        m.alMax[10] = 8;              // house-number flags
        m.alLang[0] = 4096;
        m.alLang[2] = 512;
        m.alLang[3] = 512;
        // Must cover the largest mesh of the fixture, which has 60 POIs.
        m.lMeshPois = 64;
        // Taken from the tree, so buildTree() has to run before this function.
        m.lLanguage = tree_.lLanguage;
        m.lNewIndexFormat = 1;
        // Kept because grow() passes these maxima on when a city needs more room.
        maxima_ = m;
        ASSERT_EQ(poil_mem_GetRanMaxSize(&m, &sizes_), 1);
        allocate(sizes_);
    }

    void allocate(const tagPOILRANSIZES &s)
    {
        store_.assign(7, {});
        // The order of the sizes must match the order of the pointers in the buffer structure
        // below; swapping two would give a buffer the wrong length.
        const int32_t n[] = {s.lMesh, s.lTextMesh, s.lFlag, s.lTextFlag, s.lId, s.lBaseInfo, s.lText};
        // Each buffer is a vector of exactly the stated size, so ASan reports a read or write past
        // its end. The fill value keeps bytes that were never loaded from passing as zeros.
        for (int i = 0; i < 7; ++i) store_[i].assign(static_cast<size_t>(n[i]), 0xCD);
        route_.assign(64, -1);
        buf_ = tagPOILAREABUFFERS{store_[0].data(), store_[1].data(), store_[2].data(), store_[3].data(),
                                  store_[4].data(), store_[5].data(), store_[6].data(), s, route_.data(), 64};
    }

    void start(int32_t kind, int32_t language = POIL_LANG_SIMPLIFIED, POILAREA_GROW grow = nullptr,
               bool small = false)
    {
        // The steps depend on each other: the tree gives allocBuffers() its language, the files
        // must exist before a region is selected, and the module is started with buf_, which
        // allocBuffers() fills.
        buildTree(kind, language);
        writeFiles(kind);
        allocBuffers(small);
        // Zero-initialised, so the index hooks stay null and region selection runs without an
        // index module. The test of the hooks fills them in itself.
        tagPOILAREASTART st{};
        st.pstTree = &tree_;
        st.stBuffers = buf_;
        st.plCategoryMap = kCategoryMap;
        st.lCategoryPairs = 4;
        st.pfnGrow = grow;
        // Comes back as the first argument of grow(), which needs it to find this fixture.
        st.pGrowContext = this;
        ASSERT_EQ(poil_db_AreaInit(&st), 1);
        if (language == POIL_LANG_ENGLISH) {
            ASSERT_EQ(poil_dict_SetLanguage(POIL_LANG_ENGLISH), 1);
        }
        // With the country kind both cities share one set of files, which is opened here at the
        // start. For the other kinds the files are opened when a region is selected.
        if (kind == POIL_DATAKIND_COUNTRY) {
            ASSERT_EQ(poil_db_OpenPdtFile(0), 1);
            ASSERT_EQ(poil_db_OpenExtFile(0), 1);
            ASSERT_EQ(poil_db_OpenPoiOnRouteIdxFile(0), 1);
        }
    }

    tagPOILREQUEST req(int32_t code, int32_t type = POIL_OBJ_POI, int32_t data = 0, int32_t mesh = 0,
                       const std::vector<int32_t> *list = nullptr)
    {
        tagPOILREQUEST r{};
        r.lAdCode = code;
        r.lObjType = type;
        r.lDataId = data;
        r.lMeshId = mesh;
        if (list != nullptr) {
            // The request borrows the list, so the vector must outlive the request and must not be
            // resized. Without a list the pointer stays null and the count zero.
            r.plIndex = list->data();
            r.lCount = static_cast<int32_t>(list->size());
        }
        return r;
    }

    // The writer's POIs of a city in file order.
    std::vector<pb::AreaPoi> pois(int city) const
    {
        // Returns copies joined in mesh order, so the position in the result is the POI number
        // used in requests. For city A number 3 is the first POI of the second mesh.
        std::vector<pb::AreaPoi> out;
        for (const pb::AreaMesh &m : set_.cities[city].meshes) out.insert(out.end(), m.pois.begin(), m.pois.end());
        return out;
    }
    const pb::AreaMesh &meshOf(int city, int32_t poi) const
    {
        // Walks the meshes with a running first number. For POI 4 of city A the first mesh ends at
        // 3, so first becomes 3, and 4 lies below 3 + 2, which gives the second mesh. A number
        // past the end falls back to the last mesh.
        int32_t first = 0;
        for (const pb::AreaMesh &m : set_.cities[city].meshes) {
            if (poi < first + static_cast<int32_t>(m.pois.size())) return m;
            first += static_cast<int32_t>(m.pois.size());
        }
        return set_.cities[city].meshes.back();
    }

    std::u16string nameOf(const pb::AreaText &t, bool english) const
    {
        // The expected text goes through the same dictionary library as the record does, with a
        // limit of 63 units. This checks that the area module fetched the right indexes; texts
        // worked by hand are compared separately in the tests. A negative result counts as an
        // empty text.
        const std::vector<uint16_t> &idx = english ? t.eng : t.chn;
        std::vector<GCHAR> out(256, 0);
        const int32_t n = english ? poil_dict_GetEngTextByIndex(idx.data(), static_cast<int32_t>(idx.size()),
                                                               out.data(), 63)
                                  : poil_dict_GetChnCurTextByIndex(idx.data(), static_cast<int32_t>(idx.size()),
                                                                   out.data(), 63);
        return std::u16string(out.begin(), out.begin() + std::max(n, 0));
    }

    // Checks a POI record against the writer's POI of city city, number g.
    void expectPoi(const tagVMPOIRESULT &r, int city, int32_t g, bool english = false)
    {
        const pb::AreaPoi p = pois(city)[static_cast<size_t>(g)];
        const pb::AreaMesh &m = meshOf(city, g);
        SCOPED_TRACE("POI " + std::to_string(p.id));
        EXPECT_EQ(r.stPoi.lSource, 1);
        EXPECT_EQ(r.stPoi.stObjectID.unObjectID, static_cast<uint32_t>(p.id));
        EXPECT_EQ(r.stPoi.stObjectID.unMeshID, static_cast<uint32_t>(m.id));
        EXPECT_EQ(r.stPoi.stObjectID.u16AdareaID, 156);
        EXPECT_EQ(r.stPoi.ucIndicatorA, p.indicatorA ? 1 : 0);
        EXPECT_EQ(r.stPoi.ucIndicatorB, p.indicatorB ? 1 : 0);
        EXPECT_EQ(r.stPoi.ucIndicatorC, p.indicatorC ? 1 : 0);
        EXPECT_EQ(r.stPoi.ucPriority, p.priority);
        // The stored category numbers a pair of the map and the record carries the pair's first
        // value, hence the doubled position.
        EXPECT_EQ(r.stPoi.lCategory, kCategoryMap[2 * p.category]);
        EXPECT_EQ(r.stPoi.x, p.x);
        EXPECT_EQ(r.stPoi.y, p.y);
        // Without a navigation point the record must hold zeros, not the POI's own position.
        EXPECT_EQ(r.stPoi.lNaviX, p.hasNavi ? p.naviX : 0);
        EXPECT_EQ(r.stPoi.lNaviY, p.hasNavi ? p.naviY : 0);
        EXPECT_EQ(str(r.stPoi.szName), nameOf(p.name, english));
        EXPECT_EQ(str(r.stPoi.szAddr), nameOf(p.address, english));
        std::string tel;
        if (p.phone.size() == 1) tel = std::to_string(p.phone[0]);
        // The second word is padded to at least four digits, so 20 and 7 would give 200007, while
        // five or six digits stay as they are. A second word above 999999 adds nothing: 7654321
        // and 1000000 give 7654321.
        if (p.phone.size() == 2)
            tel = std::to_string(p.phone[0]) +
                  (p.phone[1] <= 999999 ? std::string(4 - std::min<size_t>(4, std::to_string(p.phone[1]).size()), '0') +
                                              std::to_string(p.phone[1])
                                        : "");
        EXPECT_EQ(str(r.stPoi.szTel), ascii(tel));
        // District: city A's ordinals 1, 2 are Yuexiu and Tianhe; B's 1 is Futian.
        static const int32_t codes[2][3] = {{kCityA, kDistA1, kDistA2}, {kCityB, kDistB1, kDistB1}};
        // Ordinal 0 is the city itself, so such a POI shows the city's code and name. City B has
        // one district, and its last column only fills the table.
        static const Name names[2][3] = {{kTower, kYuexiu, kTianhe}, {kBay, kFutian, kFutian}};
        EXPECT_EQ(r.stPoi.lAdminCode, codes[city][p.district]);
        EXPECT_EQ(str(r.szDistrict), english ? ascii(kEng[names[city][p.district]]) : u16(kChn[names[city][p.district]]));
    }

    // The library start's grow hook: the arena formulas' growth, new buffers.
    static int32_t grow(void *context, const tagPOILCITYNEEDS *needs, tagPOILAREABUFFERS *buffers)
    {
        // The hook is a plain function pointer and cannot carry the fixture, so the fixture
        // arrives as the context.
        auto *t = static_cast<PoilAreaTest *>(context);
        // Growth starts from a copy of the sizes in use, because allocate() replaces the stored
        // ones. A negative answer from the size formulas is passed on as 0, a refusal.
        tagPOILRANSIZES s = buffers->stSizes;
        if (poil_mem_GrowRanSizes(&t->maxima_, needs, &s) < 0) return 0;
        // Replaces the storage, so earlier buffer pointers are dead from here on. The new set must
        // be handed back through buffers before returning success.
        t->allocate(s);
        *buffers = t->buf_;
        return 1;
    }

    std::string root_;
    std::vector<GCHAR> rootW_;
    pb::DictionarySource source_;
    pb::Dictionaries dict_;
    pb::AreaSet set_;
    int32_t stepX_ = 0, stepY_ = 0;
    std::vector<tagPOILADAREA> areas_;
    std::vector<uint8_t> bytes_;
    tagPOILAREATREE tree_{};
    tagPOILRANMAXIMA maxima_{};
    tagPOILRANSIZES sizes_{};
    // Owns the bytes that buf_ points into, one vector per buffer in the order used by allocate().
    std::vector<std::vector<uint8_t>> store_;
    std::vector<int32_t> route_;
    tagPOILAREABUFFERS buf_{};
};

// ---- Every reader over the three data kinds ------------------------------------------

class PoilAreaKinds : public PoilAreaTest, public ::testing::WithParamInterface<int32_t> {};

// Reads the same records by city, by mesh and through a district code. The expectations are
// identical for the three data kinds, although the files lie in different places.
TEST_P(PoilAreaKinds, PoiRecordsOfTheWholeCityAndOfAMeshMatchTheWrittenPois)
{
    start(GetParam());
    std::vector<int32_t> all;
    // City A has 3 + 2 + 60 = 65 POIs, so this list names every one, and 65 itself is the first
    // index out of range.
    for (int32_t i = 0; i < 65; ++i) all.push_back(i);
    std::vector<tagVMPOIRESULT> out(80);
    tagPOILREQUEST r = req(kCityA, POIL_OBJ_POI, 0, 0, &all);
    ASSERT_EQ(poil_db_GetCityPoiData(&r, out.data(), 80), 65);
    for (int32_t g = 0; g < 65; ++g) expectPoi(out[static_cast<size_t>(g)], 0, g);
    // Telephones by hand: one word; "%ld%04ld"; a second word of 1000000 dropped.
    EXPECT_EQ(str(out[0].stPoi.szTel), u"2085551234");
    EXPECT_EQ(str(out[1].stPoi.szTel), u"201234");
    EXPECT_EQ(str(out[2].stPoi.szTel), u"7654321");
    // Capacity and request count cap the records.
    EXPECT_EQ(poil_db_GetCityPoiData(&r, out.data(), 3), 3);
    // A mesh: indexes count from the mesh's first POI.
    std::vector<int32_t> inMesh = {0, 1};
    // Mesh 1002 starts at city number 3, so its indexes 0 and 1 must return city POIs 3 and 4.
    tagPOILREQUEST rm = req(kCityA, POIL_OBJ_POI, 0, 1002, &inMesh);
    ASSERT_EQ(poil_db_GetCityMeshPoiData(&rm, out.data(), 80), 2);
    expectPoi(out[0], 0, 3);
    expectPoi(out[1], 0, 4);
    // A district's request reads its city; city B in its own files or block.
    std::vector<int32_t> two = {0, 1};
    tagPOILREQUEST rb = req(kDistB1, POIL_OBJ_POI, 0, 0, &two);
    ASSERT_EQ(poil_db_GetCityPoiData(&rb, out.data(), 80), 2);
    expectPoi(out[0], 1, 0);
    expectPoi(out[1], 1, 1);
    // A listed index outside the city: no records.
    std::vector<int32_t> bad = {0, 65};
    // Index 0 is valid, yet the answer is zero records: one index out of range fails the request
    // as a whole instead of being skipped.
    tagPOILREQUEST rx = req(kCityA, POIL_OBJ_POI, 0, 0, &bad);
    EXPECT_EQ(poil_db_GetCityPoiData(&rx, out.data(), 80), 0);
}

// Checks the raw blocks behind the records, with sizes in bytes. The answers point into the
// library's own buffers, and a later read may overwrite them, so each result is examined before
// the next call.
TEST_P(PoilAreaKinds, DataReadersHandOutTheWrittenBlocks)
{
    start(GetParam());
    const std::vector<pb::AreaPoi> a = pois(0);
    void *out = nullptr;
    int32_t size = 0;
    // Ids of the whole city and of one mesh.
    tagPOILREQUEST r = req(kCityA, POIL_OBJ_POI, POIL_DATA_ID);
    ASSERT_EQ(poil_db_GetPoiIdData(&r, &out, &size), 1);
    ASSERT_EQ(size, 4 * 65);
    for (int32_t i = 0; i < 65; ++i) EXPECT_EQ(static_cast<int32_t *>(out)[i], a[static_cast<size_t>(i)].id);
    r.lMeshId = 1001;
    ASSERT_EQ(poil_db_GetPoiIdData(&r, &out, &size), 1);
    ASSERT_EQ(size, 12);
    EXPECT_EQ(static_cast<int32_t *>(out)[2], 9003);
    // Base flags: navigation bit and telephone words.
    ASSERT_EQ(poil_db_GetPoiBaseFlagData(&r, &out, &size), 1);
    ASSERT_EQ(size, 3);
    // The top two bits hold the number of telephone words: 0x40 is one and 0x80 is two. The first
    // POI has a navigation point and one word; the second has two words and no navigation point.
    EXPECT_EQ(static_cast<uint8_t *>(out)[0], POILAREA_FLAG_NAVI | 0x40);
    EXPECT_EQ(static_cast<uint8_t *>(out)[1], 0x80);
    // Base info of group 3 (the third POI alone) and of the whole mesh.
    r.lGroup = 3;
    // Requests count groups from 1 and use 0 for the whole mesh, so group 3 is the writer's group
    // 2. It holds one POI, hence one record of 8 bytes; the whole mesh gives 3 * 8 = 24.
    ASSERT_EQ(poil_db_GetPoiBaseInfoData(&r, &out, &size), 1);
    ASSERT_EQ(size, 8);
    EXPECT_EQ(static_cast<int16_t>(static_cast<uint8_t *>(out)[2] | (static_cast<uint8_t *>(out)[3] << 8)), 3);
    r.lGroup = 0;
    ASSERT_EQ(poil_db_GetPoiBaseInfoData(&r, &out, &size), 1);
    EXPECT_EQ(size, 24);
    // Telephones of mesh 1001: 1 + 2 + 2 words.
    ASSERT_EQ(poil_db_GetPoiTelData(&r, &out, &size), 1);
    ASSERT_EQ(size, 20);
    EXPECT_EQ(static_cast<uint32_t *>(out)[0], 2085551234u);
    // The raw block keeps the second word 1000000, although the telephone text of the record
    // leaves it out.
    EXPECT_EQ(static_cast<uint32_t *>(out)[4], 1000000u);
    // Names and addresses of the mesh: the writer's index lists back to back.
    ASSERT_EQ(poil_db_GetPoiNameData(&r, &out, &size), 1);
    std::vector<uint16_t> want;
    // The third POI has an empty address, so in the address block below it adds nothing, and the
    // size follows from the first two alone.
    for (int i = 0; i < 3; ++i) want.insert(want.end(), a[i].name.chn.begin(), a[i].name.chn.end());
    ASSERT_EQ(size, static_cast<int32_t>(2 * want.size()));
    EXPECT_EQ(std::memcmp(out, want.data(), static_cast<size_t>(size)), 0);
    ASSERT_EQ(poil_db_GetPoiAddrData(&r, &out, &size), 1);
    want.clear();
    for (int i = 0; i < 3; ++i) want.insert(want.end(), a[i].address.chn.begin(), a[i].address.chn.end());
    ASSERT_EQ(size, static_cast<int32_t>(2 * want.size()));
    EXPECT_EQ(std::memcmp(out, want.data(), static_cast<size_t>(size)), 0);
    ASSERT_EQ(poil_db_GetPoiTxtFlagData(&r, &out, &size), 1);
    ASSERT_EQ(size, 6);
    // The flag packs three values: the name's index count in the low five bits, the address's
    // count in the next five, and the district from bit 10 up. District 1 therefore adds 1024.
    EXPECT_EQ(static_cast<uint16_t *>(out)[0], a[0].name.chn.size() | (a[0].address.chn.size() << 5) | (1 << 10));
    // Mesh tables.
    ASSERT_EQ(poil_db_GetMeshBaseData(&r, &out, &size), 1);
    // The request still names mesh 1001, but the table comes back for the whole city: three
    // records of 128 bytes, and below three of 12.
    EXPECT_EQ(size, 3 * 128);
    ASSERT_EQ(poil_db_GetMeshTextData(&r, &out, &size), 1);
    EXPECT_EQ(size, 3 * 12);
    // Roads: text flags, names, coordinates.
    tagPOILREQUEST rr = req(kCityA, POIL_OBJ_ROAD, POIL_DATA_TEXTFLAG);
    ASSERT_EQ(poil_db_GetRoadTxtFlagData(&rr, &out, &size), 1);
    ASSERT_EQ(size, 6);
    // Two bytes per road, the district ordinal and then the number of name indexes, so three roads
    // make 6 bytes.
    EXPECT_EQ(static_cast<uint8_t *>(out)[0], 1);
    EXPECT_EQ(static_cast<uint8_t *>(out)[1], dict_.chineseIndexes[kRenmin].size());
    ASSERT_EQ(poil_db_GetRoadNameData(&rr, &out, &size), 1);
    EXPECT_EQ(size, static_cast<int32_t>(2 * (dict_.chineseIndexes[kRenmin].size() +
                                              dict_.chineseIndexes[kJiefang].size() +
                                              dict_.chineseIndexes[kZhongshan].size())));
    ASSERT_EQ(poil_db_GetRoadCoordData(&rr, &out, &size), 1);
    ASSERT_EQ(size, 24);
    // Coordinates are x, y pairs of 32-bit values, so element 4 is the x of road 2.
    EXPECT_EQ(static_cast<int32_t *>(out)[4], 113320000);
    // The whole city's names fill the text buffer past the road data's place:
    // the coordinates are read again, not served from overwritten bytes.
    tagPOILREQUEST rw = req(kCityA, POIL_OBJ_POI, POIL_DATA_NAME);
    ASSERT_EQ(poil_db_GetPoiNameData(&rw, &out, &size), 1);
    // Guards the check that follows. The names must reach beyond the 24 bytes of road coordinates
    // at lTextAt; if they did not, nothing would have been overwritten and the second read would
    // prove nothing.
    ASSERT_GT(size, g_stPoilArea.stBuf.stSizes.lTextAt + 24);
    ASSERT_EQ(poil_db_GetRoadCoordData(&rr, &out, &size), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<int32_t *>(out)[2 * i], set_.cities[0].roads[static_cast<size_t>(i)].x);
        EXPECT_EQ(static_cast<int32_t *>(out)[2 * i + 1], set_.cities[0].roads[static_cast<size_t>(i)].y);
    }
    // Crossings and house numbers.
    ASSERT_EQ(poil_db_GetCrossRoadCountData(&rr, &out, &size), 1);
    ASSERT_EQ(size, 6);
    // One 16-bit count per road: 2, 0 and 1. The road without crossings keeps its place, so a
    // road's number indexes the block directly.
    EXPECT_EQ(static_cast<int16_t *>(out)[0], 2);
    EXPECT_EQ(static_cast<int16_t *>(out)[2], 1);
    ASSERT_EQ(poil_db_GetCrossRoadPointData(&rr, &out, &size), 1);
    ASSERT_EQ(size, 48);
    // A point takes 16 bytes, or four words, with the object id in the third. Point 2 starts at
    // word 8, so its id is word 10.
    EXPECT_EQ(static_cast<int32_t *>(out)[4 * 2 + 2], 7003);
    ASSERT_EQ(poil_db_GetHouseNoCountData(&rr, &out, &size), 1);
    EXPECT_EQ(static_cast<int16_t *>(out)[2], 2);
    ASSERT_EQ(poil_db_GetHouseNoTxtFlagData(&rr, &out, &size), 1);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(static_cast<uint8_t *>(out)[2], dict_.chineseIndexes[kDongdan].size());
    ASSERT_EQ(poil_db_GetHouseNoNameData(&rr, &out, &size), 1);
    EXPECT_EQ(size, static_cast<int32_t>(2 * (2 * dict_.chineseIndexes[kNo18].size() +
                                              dict_.chineseIndexes[kDongdan].size())));
}

// Checks records that are put together from several blocks: a crossing takes its name from two
// roads, and a house number from its road and its own text.
TEST_P(PoilAreaKinds, RoadsCrossingsAndHouseNumbersBecomeRecords)
{
    start(GetParam());
    std::vector<tagVMPOIRESULT> out(8);
    std::vector<int32_t> roads = {0, 1, 2};
    tagPOILREQUEST r = req(kCityA, POIL_OBJ_ROAD, 0, 0, &roads);
    ASSERT_EQ(poil_db_GetCityRoadData(&r, out.data(), 8), 3);
    const Name roadNames[] = {kRenmin, kJiefang, kZhongshan};
    // Road 1 has district ordinal 0, so its record carries the city's code, and its district text
    // is the city's name, which buildTree sets to kTower.
    const int32_t roadCodes[] = {kDistA1, kCityA, kDistA2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(str(out[i].stPoi.szName), u16(kChn[roadNames[i]]));
        EXPECT_EQ(out[i].stPoi.lAdminCode, roadCodes[i]);
        EXPECT_EQ(out[i].stPoi.x, set_.cities[0].roads[i].x);
        EXPECT_EQ(out[i].stPoi.y, set_.cities[0].roads[i].y);
    }
    EXPECT_EQ(str(out[1].szDistrict), u16("广州塔"));
    // Crossing points 0..2: "road-other road", category 190200, mesh position.
    std::vector<int32_t> points = {0, 1, 2};
    tagPOILREQUEST rc = req(kCityA, POIL_OBJ_CROSSING, 0, 0, &points);
    ASSERT_EQ(poil_db_GetCityCrossRoadData(&rc, out.data(), 8), 3);
    EXPECT_EQ(str(out[0].stPoi.szName), u16("人民路-解放路"));
    EXPECT_EQ(str(out[1].stPoi.szName), u16("人民路-中山路"));
    EXPECT_EQ(str(out[2].stPoi.szName), u16("中山路-人民路"));
    // Point 1 is the second crossing of road 0, since points count through the roads in order.
    const pb::AreaCrossing &x1 = set_.cities[0].roads[0].crossings[1];
    EXPECT_EQ(out[1].stPoi.x, x1.x);
    EXPECT_EQ(out[1].stPoi.y, x1.y);
    EXPECT_EQ(out[1].stPoi.lCategory, 190200);
    EXPECT_EQ(out[1].stPoi.stObjectID.unObjectID, 7002u);
    EXPECT_EQ(out[1].stPoi.stObjectID.unMeshID, 1002u);
    EXPECT_EQ(out[0].stPoi.lAdminCode, kDistA1);
    EXPECT_EQ(out[2].stPoi.lAdminCode, kDistA2);
    // House numbers: road name then number (Chinese).
    std::vector<int32_t> houses = {0, 1, 2};
    tagPOILREQUEST rh = req(kCityA, POIL_OBJ_HOUSENO, 0, 0, &houses);
    ASSERT_EQ(poil_db_GetCityHouseNoData(&rh, out.data(), 8), 3);
    EXPECT_EQ(str(out[0].stPoi.szName), u16("人民路18号"));
    EXPECT_EQ(str(out[1].stPoi.szName), u16("中山路18号"));
    EXPECT_EQ(str(out[2].stPoi.szName), u16("中山路东单"));
    // House number 2 is the second one of road 2: road 0 holds number 0 and road 1 holds none.
    const pb::AreaHouse &h2 = set_.cities[0].roads[2].houses[1];
    EXPECT_EQ(out[2].stPoi.x, h2.x);
    EXPECT_EQ(out[2].stPoi.y, h2.y);
    EXPECT_EQ(out[1].stPoi.lAdminCode, kDistA2);
    EXPECT_EQ(str(out[1].szDistrict), u16("天河区"));
}

TEST_P(PoilAreaKinds, RelationsGatesOnRouteAndNameLengths)
{
    start(GetParam());
    const std::vector<pb::AreaPoi> a = pois(0);
    // POI 5 heads 60 entries: the first 48 with the request's code (every
    // tenth has another), sorted ascending.
    std::vector<int32_t> five = {5};
    tagPOILREQUEST r = req(kCityA, POIL_OBJ_POI, 0, 0, &five);
    tagPOILRELPOI rel[48];
    // The cap works on the list order before sorting. Skipping entries 9, 19, 29, 39 and 49, the
    // 48th match is entry 52, so POIs 63 down to 11 are taken and the lower ones are left out
    // although some have the right code.
    ASSERT_EQ(poil_db_GetRelshipPoiData(&r, rel, 48), 48);
    std::vector<int32_t> expect;
    for (int i = 0; i < 60 && expect.size() < 48; ++i)
        if (i % 10 != 9) expect.push_back(63 - i);
    std::sort(expect.begin(), expect.end());
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(rel[i].lPoiIndex, expect[static_cast<size_t>(i)]);
        EXPECT_EQ(rel[i].lKind, 1);
        EXPECT_EQ(rel[i].x, a[static_cast<size_t>(expect[static_cast<size_t>(i)])].x);
        EXPECT_EQ(str(rel[i].awName), nameOf(a[static_cast<size_t>(expect[static_cast<size_t>(i)])].name, false));
    }
    // POI 3 is an entry of POI 1's group: the head first, then the entries of
    // the request's code, sorted.
    std::vector<int32_t> three = {3};
    tagPOILREQUEST r3 = req(kCityA, POIL_OBJ_POI, 0, 0, &three);
    // The group has a head and three entries, but entry 2 carries a district's code, not the
    // city's, so head 1 and entries 3 and 4 remain.
    ASSERT_EQ(poil_db_GetRelshipPoiData(&r3, rel, 48), 3);
    EXPECT_EQ(rel[0].lPoiIndex, 1);
    EXPECT_EQ(rel[1].lPoiIndex, 3);
    EXPECT_EQ(rel[2].lPoiIndex, 4);
    EXPECT_EQ(str(rel[0].awName), u16(kChn[kSquare]));
    // POI 8 is an entry of POI 50's group: sorted (7, 8, 50), then the head
    // and the first record exchange places.
    std::vector<int32_t> eight = {8};
    tagPOILREQUEST r8 = req(kCityA, POIL_OBJ_POI, 0, 0, &eight);
    ASSERT_EQ(poil_db_GetRelshipPoiData(&r8, rel, 48), 3);
    EXPECT_EQ(rel[0].lPoiIndex, 50);
    EXPECT_EQ(rel[1].lPoiIndex, 8);
    EXPECT_EQ(rel[2].lPoiIndex, 7);
    EXPECT_EQ(str(rel[0].awName), nameOf(a[50].name, false));
    EXPECT_EQ(rel[2].y, a[7].y);
    // Building: POI 2 is in the group; sorted with the attributes.
    std::vector<int32_t> two = {2};
    tagPOILREQUEST r2 = req(kCityA, POIL_OBJ_POI, 0, 0, &two);
    // Expected in the order 0, 2, 4, while the writer was given 4, 0, 2. The attributes must have
    // moved along: POI 2 keeps -1, 5, 0.
    ASSERT_EQ(poil_db_GetFloorPoiData(&r2, rel, 48), 3);
    EXPECT_EQ(rel[0].lPoiIndex, 0);
    EXPECT_EQ(rel[1].lPoiIndex, 2);
    EXPECT_EQ(rel[1].asAttr[0], -1);
    EXPECT_EQ(rel[1].asAttr[1], 5);
    EXPECT_EQ(rel[2].lPoiIndex, 4);
    EXPECT_EQ(rel[2].asAttr[1], -2);
    EXPECT_EQ(rel[2].lKind, 2);
    // Both lists back to back: POI 4 is related (group of 1) and in the building.
    std::vector<int32_t> four = {4};
    tagPOILREQUEST r4 = req(kCityA, POIL_OBJ_POI, 0, 0, &four);
    tagPOILRELATION info{};
    ASSERT_EQ(poil_db_GetRelationInfo(&r4, &info), 1);
    // Three related records, 1, 3 and 4, come first, and the building's 0, 2 and 4 follow, so the
    // first record of kind 2 is at position 3.
    ASSERT_EQ(info.lCount, 6);
    EXPECT_EQ(info.pstPois[0].lPoiIndex, 1);
    EXPECT_EQ(info.pstPois[3].lKind, 2);
    // POI 64 is the last of the city and in no group, since the big list ends at 63. No relation
    // is reported as 0.
    std::vector<int32_t> none = {64};
    tagPOILREQUEST rn = req(kCityA, POIL_OBJ_POI, 0, 0, &none);
    EXPECT_EQ(poil_db_GetRelationInfo(&rn, &info), 0);
    // Gates of POI 0 (listed in the group of head 1), plain layout.
    std::vector<int32_t> zero = {0};
    tagPOILREQUEST rg = req(kCityA, POIL_OBJ_POI, 0, 0, &zero);
    tagPOILGATEINFO gates{};
    ASSERT_EQ(poil_db_GetGateData(&rg, &gates), 3);
    EXPECT_EQ(g_gateCountries.back(), 156u);
    EXPECT_EQ(gates.lGroupValue, 77);
    EXPECT_EQ(gates.lCount, 3);
    EXPECT_EQ(gates.ulMeshId, 1001u);
    const pb::AreaGateGroup &gg = set_.cities[0].gates[0];
    // Compared in the writer's order. A gate record takes its id, position and name from the POI
    // it names, and its type and two values from the gate list.
    for (int i = 0; i < 3; ++i) {
        const pb::AreaPoi &p = a[static_cast<size_t>(gg.gates[i].poi)];
        EXPECT_EQ(gates.pstGates[i].lObjectId, p.id);
        EXPECT_EQ(gates.pstGates[i].lType, gg.gates[i].type);
        EXPECT_EQ(gates.pstGates[i].awValue[0], gg.gates[i].value[0]);
        EXPECT_EQ(gates.pstGates[i].awValue[1], gg.gates[i].value[1]);
        EXPECT_EQ(gates.pstGates[i].x, p.x);
        EXPECT_EQ(str(gates.pstGates[i].awName), nameOf(p.name, false));
    }
    // City B's gates carry 4 more bytes per gate (gate mode 2).
    g_gateMode = 2;
    tagPOILREQUEST rgb = req(kCityB, POIL_OBJ_POI, 0, 0, &zero);
    ASSERT_EQ(poil_db_GetGateData(&rgb, &gates), 2);
    EXPECT_EQ(gates.lGroupValue, 99);
    // The first gate of the group names POI 1 of city B, whose id is 30001. The order is again the
    // writer's and not by number.
    EXPECT_EQ(gates.pstGates[0].lObjectId, 30001);
    EXPECT_EQ(gates.pstGates[0].lType, 4);
    EXPECT_EQ(gates.pstGates[0].awValue[0], 11);
    EXPECT_EQ(gates.pstGates[1].awValue[1], 14);
    // On-route: categories 60000 and 100100 of link 555; 80300 has no pair.
    std::vector<int32_t> cats = {60000, 80300, 100100};
    tagPOILREQUEST ro = req(kCityA, POIL_OBJ_POI, POIL_DATA_ONROUTE, 555, &cats);
    void *out = nullptr;
    int32_t size = 0;
    // The result counts the requested categories that were found, not the POIs. The lists follow
    // the order of the request: 0, 2, 62 for 60000, then 3, 1 for 100100, five values or 20 bytes,
    // although the file has 100100 first.
    ASSERT_EQ(poil_db_GetPoiOnRouteData(&ro, &out, &size), 2);
    ASSERT_EQ(size, 20);
    const std::vector<int32_t> route(static_cast<int32_t *>(out), static_cast<int32_t *>(out) + 5);
    EXPECT_EQ(route, (std::vector<int32_t>{0, 2, 62, 3, 1}));
    // A link that is not in the city's table gives 0, even though the categories exist for other
    // links.
    ro.lMeshId = 999;
    EXPECT_EQ(poil_db_GetPoiOnRouteData(&ro, &out, &size), 0);
    tagPOILREQUEST rob = req(kCityB, POIL_OBJ_POI, POIL_DATA_ONROUTE, 700, &cats);
    // Here 80300 is the only category that matches, and its two POIs make 8 bytes.
    ASSERT_EQ(poil_db_GetPoiOnRouteData(&rob, &out, &size), 1);
    EXPECT_EQ(size, 8);
    // Name lengths in characters of the text.
    std::vector<int32_t> listed = {0, 2, 5};
    tagPOILREQUEST rl = req(kCityA, POIL_OBJ_POI, POIL_DATA_NAMELENGTH, 0, &listed);
    // Lengths are counted in characters of the finished text. An index can stand for more than one
    // character, so the stored index count would not do.
    ASSERT_EQ(poil_db_GetPoiNameLen(&rl, &out, &size), 3);
    ASSERT_EQ(size, 12);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<int32_t *>(out)[i],
                  static_cast<int32_t>(nameOf(a[static_cast<size_t>(listed[static_cast<size_t>(i)])].name, false).size()));
}

// Runs every TEST_P above once per data kind, so a failure in one kind points at how the files are
// found or shared and not at the records.
INSTANTIATE_TEST_SUITE_P(DataKinds, PoilAreaKinds,
                         ::testing::Values(POIL_DATAKIND_COUNTRY, POIL_DATAKIND_PROVINCE, POIL_DATAKIND_CITY));

// ---- English ------------------------------------------------------------------------

TEST_F(PoilAreaTest, EnglishTextsAndHouseNumberOrder)
{
    start(POIL_DATAKIND_CITY, POIL_LANG_ENGLISH);
    std::vector<int32_t> all = {0, 1, 2, 3, 4};
    std::vector<tagVMPOIRESULT> out(8);
    tagPOILREQUEST r = req(kCityA, POIL_OBJ_POI, 0, 0, &all);
    ASSERT_EQ(poil_db_GetCityPoiData(&r, out.data(), 8), 5);
    for (int32_t g = 0; g < 5; ++g) expectPoi(out[static_cast<size_t>(g)], 0, g, true);
    EXPECT_EQ(str(out[0].stPoi.szName), u"Peking University");
    std::vector<int32_t> houses = {0, 2};
    tagPOILREQUEST rh = req(kCityA, POIL_OBJ_HOUSENO, 0, 0, &houses);
    ASSERT_EQ(poil_db_GetCityHouseNoData(&rh, out.data(), 8), 2);
    // In English the number stands before the road with a space between, while the Chinese texts
    // have the road first and no space.
    EXPECT_EQ(str(out[0].stPoi.szName), u"No 18 Renmin Road");
    EXPECT_EQ(str(out[1].stPoi.szName), u"Dongdan Zhongshan Road");
    std::vector<int32_t> points = {0};
    tagPOILREQUEST rc = req(kCityA, POIL_OBJ_CROSSING, 0, 0, &points);
    ASSERT_EQ(poil_db_GetCityCrossRoadData(&rc, out.data(), 8), 1);
    EXPECT_EQ(str(out[0].stPoi.szName), u"Renmin Road-Jiefang Road");
}

// ---- Region selection -------------------------------------------------------------------

TEST_F(PoilAreaTest, RegionSelectionEdgeCases)
{
    start(POIL_DATAKIND_CITY);
    tagPOILREQUEST r = req(kProvGD);
    EXPECT_EQ(poil_db_SetCurRegion(&r), 0) << "a province is not a region";
    r = req(0);
    // A zero code gives -1, an invalid request, whereas an area that exists but cannot be selected
    // gives 0.
    EXPECT_EQ(poil_db_SetCurRegion(&r), -1);
    // Two districts of one city open its files once.
    g_baseOpens = 0;
    r = req(kDistA1);
    ASSERT_EQ(poil_db_SetCurRegion(&r), 1);
    r = req(kDistA2);
    ASSERT_EQ(poil_db_SetCurRegion(&r), 1);
    r = req(kCityA);
    ASSERT_EQ(poil_db_SetCurRegion(&r), 1);
    // Both districts resolve to city A, and the city's files are kept open, so three selections
    // cost one open of the base file.
    EXPECT_EQ(g_baseOpens, 1);
    // Another city opens its own.
    r = req(kCityB);
    ASSERT_EQ(poil_db_SetCurRegion(&r), 1);
    EXPECT_EQ(g_baseOpens, 2);
    // Address without a mesh, a mesh id absent.
    void *out = reinterpret_cast<void *>(1);
    int32_t size = 7;
    tagPOILREQUEST ra = req(kCityA, POIL_OBJ_POI, POIL_DATA_ADDRESS);
    EXPECT_EQ(poil_db_GetPoiAddrData(&ra, &out, &size), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0);
    ra.lMeshId = 4242;
    EXPECT_EQ(poil_db_SetCurRegion(&ra), 0);
    // A valid mesh after a failed selection must work again, so the failure may not leave the city
    // unusable.
    ra.lMeshId = 1002;
    EXPECT_EQ(poil_db_GetPoiAddrData(&ra, &out, &size), 1);
    // City C: its directory's files hold no city C; its files are left closed.
    r = req(kCityC);
    EXPECT_EQ(poil_db_SetCurRegion(&r), 0);
    // The directory's base file had to be opened to find that the city is missing from it, so this
    // checks that the failed selection closed it again.
    EXPECT_EQ(g_stPoilArea.stBase.pFile, nullptr);
    // A code nowhere in the table.
    r = req(999999);
    EXPECT_EQ(poil_db_SetCurRegion(&r), 0);
    // Data codes and paths.
    EXPECT_EQ(poil_db_GetAvailableAdCode(kDistA1), kDistA1);
    EXPECT_EQ(poil_db_GetAvailableAdCode(0), 0);
    EXPECT_EQ(poil_db_GetAvailableAdCode(123), 0);
    GCHAR path[POIL_PATH_UNITS];
    ASSERT_EQ(poil_db_GetAdareaPdbPath(kCityB, path), 1);
    EXPECT_EQ(str(path), ascii(root_ + "sz/"));
    // District records have an empty directory in the table, so they have no path of their own,
    // even though their city's data is installed.
    EXPECT_EQ(poil_db_GetAdareaPdbPath(kDistA1, path), 0);
}

TEST_F(PoilAreaTest, DataBytesFollowTheInstalledTextFiles)
{
    // The area module is not started here: the function under test takes the tree directly and
    // writes its findings into a separate byte array, so the bytes set by buildTree() do not
    // decide the result.
    buildTree(POIL_DATAKIND_CITY);
    writeFiles(POIL_DATAKIND_CITY);
    std::vector<uint8_t> b(8, 0);
    ASSERT_EQ(poil_db_InitAdareaDataExistFlag(&tree_, b.data(), areas_.data()), 1);
    // City C is marked as present because it shares the directory gz with city A. The check goes
    // by the files of the directory, not by the cities inside them.
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 0, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(areas_[0].ucDataMarker, 1);
    EXPECT_EQ(areas_[1].ucDataMarker, 1);
    // Removing the text file alone is enough to make city B count as not installed, while its base
    // file is still there.
    fs::remove(root_ + "sz/chn/poichn.dat");
    std::fill(b.begin(), b.end(), 0);
    // The null argument leaves out the area markers, and the data bytes must still be filled.
    ASSERT_EQ(poil_db_InitAdareaDataExistFlag(&tree_, b.data(), nullptr), 1);
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 0, 1, 0, 1, 0, 0, 0}));
    buildTree(POIL_DATAKIND_PROVINCE);
    writeFiles(POIL_DATAKIND_PROVINCE);
    std::fill(b.begin(), b.end(), 0);
    ASSERT_EQ(poil_db_InitAdareaDataExistFlag(&tree_, b.data(), nullptr), 1);
    // Only gd has province files. The city files written earlier are still on disk and must not
    // count for this kind.
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- The index module's part of region selection ---------------------------------------

struct IndexCalls {
    std::vector<int32_t> opened, cityLookups, wordLoads;
    int closed = 0;
};
// Global because the hooks are plain function pointers: the lambdas that fill them cannot capture
// anything, so they record their calls here. The test resets it before starting.
IndexCalls g_index;

TEST_F(PoilAreaTest, RegionSelectionDrivesTheIndexHooks)
{
    g_index = IndexCalls{};
    start(POIL_DATAKIND_CITY, POIL_LANG_ENGLISH);
    tagPOILAREASTART st{};
    // The module is started a second time with the hooks set, on the tree and buffers prepared by
    // start().
    st.pstTree = &tree_;
    st.stBuffers = buf_;
    st.stIndex.pfnOpenIndex = [](int32_t code) {
        g_index.opened.push_back(code);
        return 1;
    };
    st.stIndex.pfnCloseIndex = [] { ++g_index.closed; };
    st.stIndex.pfnCityIndex = [](int32_t code) {
        g_index.cityLookups.push_back(code);
        // City A is reported at position 3 of the index and city B as not indexed, so both
        // outcomes of the lookup are covered.
        return code == kCityA ? 3 : -1;
    };
    st.stIndex.pfnLoadWordIndex = [](int32_t position) {
        g_index.wordLoads.push_back(position);
        return 1;
    };
    ASSERT_EQ(poil_db_AreaInit(&st), 1);
    tagPOILREQUEST r = req(kDistA2);
    ASSERT_EQ(poil_db_SetCurRegion(&r), 1);
    r = req(kCityB);
    ASSERT_EQ(poil_db_SetCurRegion(&r), 1);
    // The request named district A2, yet the hooks receive the code of its city.
    EXPECT_EQ(g_index.opened, (std::vector<int32_t>{kCityA, kCityB}));
    EXPECT_EQ(g_index.cityLookups, (std::vector<int32_t>{kCityA, kCityB}));
    EXPECT_EQ(g_index.wordLoads, (std::vector<int32_t>{3})) << "only an indexed city loads its word index";
    // Only a lower bound: the test requires the index to be closed when the city changes, without
    // fixing how often it is closed.
    EXPECT_GE(g_index.closed, 1);
}

// ---- Buffers too small for a city ----------------------------------------------------------

TEST_F(PoilAreaTest, ACityBeyondTheBuffersIsRefusedWithoutGrowthAndReadAfterIt)
{
    start(POIL_DATAKIND_CITY, POIL_LANG_SIMPLIFIED, nullptr, true);
    // POIs 0 and 64 are the first and last of the city, so both ends of the enlarged tables are
    // read once growth is allowed.
    std::vector<int32_t> all = {0, 64};
    std::vector<tagVMPOIRESULT> out(4);
    tagPOILREQUEST r = req(kCityA, POIL_OBJ_POI, 0, 0, &all);
    EXPECT_EQ(poil_db_GetCityPoiData(&r, out.data(), 4), 0);
    poil_db_AreaUnInit();
    start(POIL_DATAKIND_CITY, POIL_LANG_SIMPLIFIED, grow, true);
    // Taken from sizes_, which only allocBuffers() sets. grow() works on its own copy, so this
    // stays the small starting size.
    const int32_t before = sizes_.lMesh;
    ASSERT_EQ(poil_db_GetCityPoiData(&r, out.data(), 4), 2);
    expectPoi(out[0], 0, 0);
    expectPoi(out[1], 0, 64);
    EXPECT_GT(g_stPoilArea.stBuf.stSizes.lMesh, before);
}

// ---- Damaged files ---------------------------------------------------------------------------

int32_t rd32(const pb::Bytes &b, size_t at)
{
    // Puts the bytes together low byte first, whatever the host's order: 01 02 00 00 gives 513.
    // The top byte is widened to unsigned first, so that shifting it by 24 cannot overflow a
    // signed int. The caller must leave four bytes after at.
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}
void wr32(pb::Bytes *b, size_t at, int32_t v)
{
    // Goes through unsigned so that -1 becomes four bytes of FF. The write replaces bytes and
    // never extends the file, so the offset must lie inside it.
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Runs every reader over city A; the counts only matter to ASan.
void readEverything(int32_t code)
{
    // Lists 70 indexes for a city of 65, so indexes out of range reach the readers along with
    // valid ones, even when the files are intact.
    std::vector<int32_t> list;
    for (int i = 0; i < 70; ++i) list.push_back(i);
    std::vector<tagVMPOIRESULT> out(80);
    void *p = nullptr;
    int32_t size = 0;
    // Mesh 0 stands for the whole city; the others are the three meshes of city A.
    for (int32_t mesh : {0, 1001, 1002, 1003}) {
        tagPOILREQUEST r{};
        r.lAdCode = code;
        r.lMeshId = mesh;
        r.plIndex = list.data();
        r.lCount = 70;
        r.lGroup = mesh == 1001 ? 3 : 0;
        poil_db_GetCityPoiData(&r, out.data(), 80);
        poil_db_GetCityMeshPoiData(&r, out.data(), 80);
        // These readers share one signature and can be run in a loop. On damaged data a refusal is
        // as good as a result, so a pointer and a size are demanded only when a reader reports 1.
        for (auto fn : {poil_db_GetPoiBaseFlagData, poil_db_GetPoiIdData, poil_db_GetPoiBaseInfoData,
                        poil_db_GetPoiTelData, poil_db_GetPoiTxtFlagData, poil_db_GetPoiNameData,
                        poil_db_GetPoiAddrData, poil_db_GetRoadTxtFlagData, poil_db_GetRoadNameData,
                        poil_db_GetRoadCoordData, poil_db_GetCrossRoadCountData, poil_db_GetCrossRoadPointData,
                        poil_db_GetHouseNoCountData, poil_db_GetHouseNoTxtFlagData, poil_db_GetHouseNoNameData,
                        poil_db_GetMeshBaseData, poil_db_GetMeshTextData, poil_db_GetPoiNameLen}) {
            if (fn(&r, &p, &size) == 1) {
                EXPECT_NE(p, nullptr);
                EXPECT_GE(size, 0);
            }
        }
        poil_db_GetCityRoadData(&r, out.data(), 80);
        poil_db_GetCityCrossRoadData(&r, out.data(), 80);
        poil_db_GetCityHouseNoData(&r, out.data(), 80);
        tagPOILRELATION rel{};
        poil_db_GetRelationInfo(&r, &rel);
        // Requests for a single POI, because the gate and relation readers look up one POI. The
        // choices cover POIs that are heads and entries in the fixture's groups.
        for (int32_t first : {0, 1, 3, 5}) {
            std::vector<int32_t> one = {first};
            tagPOILREQUEST q = r;
            q.plIndex = one.data();
            q.lCount = 1;
            tagPOILGATEINFO gates{};
            poil_db_GetGateData(&q, &gates);
            poil_db_GetRelationInfo(&q, &rel);
        }
        std::vector<int32_t> cats = {60000, 100100, 50100};
        tagPOILREQUEST ro = r;
        ro.lMeshId = 555;
        ro.plIndex = cats.data();
        ro.lCount = 3;
        poil_db_GetPoiOnRouteData(&ro, &p, &size);
    }
}

TEST_F(PoilAreaTest, DamagedFilesAreRefusedOrGiveAbsentRecords)
{
    // start() is not used because the files of city A change with every case. Only the tree and
    // the buffers are shared; files are written and the module is started inside the loop.
    buildTree(POIL_DATAKIND_CITY);
    allocBuffers();
    pb::AreaSet one = set_;
    one.cities = {set_.cities[0]};
    pb::AreaFiles good;
    std::string error;
    ASSERT_TRUE(pb::encodeArea(one, &good, &error)) << error;
    ASSERT_TRUE(pb::writeArea(root_ + "sz/", pb::AreaSet{set_.version, stepX_, stepY_, {set_.cities[1]}}, &error));
    // Offsets are followed through the intact files: the table entry leads to the city's head, and
    // the head leads to the text head and the relation block. The edits below write at these fixed
    // places, so one damaged field does not move the others.
    const size_t cityHead = static_cast<size_t>(rd32(good.base, POILAREA_CITY_TABLE_AT + 4));
    const size_t textHead = static_cast<size_t>(rd32(good.base, cityHead + 4 * POILAREA_H_CHN_TEXT));
    const size_t relBlock = static_cast<size_t>(rd32(good.base, cityHead + 4 * POILAREA_H_RELATE));
    struct Damage {
        std::string what;
        pb::AreaFiles files;
        // False does not mean that selection must succeed, only that the case makes no demand on
        // it. The readers still have to cope with the file.
        bool refused; // region selection must fail
    };
    std::vector<Damage> cases;
    // Copies the intact files before editing, so each case holds one kind of damage and does not
    // build on the one before.
    auto variant = [&](const std::string &what, bool refused, auto edit) {
        Damage d{what, good, refused};
        edit(&d.files);
        cases.push_back(std::move(d));
    };
    variant("city count 501", true, [&](pb::AreaFiles *f) { wr32(&f->base, POILAREA_CITY_COUNT_AT, 501); });
    variant("city count negative", true, [&](pb::AreaFiles *f) { wr32(&f->base, POILAREA_CITY_COUNT_AT, -1); });
    // A count of 499 stays within the limit of 500, so the reader must notice that the table would
    // run past the end of the file.
    variant("city count past end", true, [&](pb::AreaFiles *f) { wr32(&f->base, POILAREA_CITY_COUNT_AT, 499); });
    variant("city head past end", true, [&](pb::AreaFiles *f) { wr32(&f->base, POILAREA_CITY_TABLE_AT + 4, 1 << 30); });
    for (int k = 0; k < POILAREA_CITY_HEAD_WORDS; ++k) {
        // The values attack different checks: a negative one, one far past the file, one that
        // overflows as soon as something is added to it, and a moderate one that looks like a real
        // offset.
        for (int32_t v : {-1, 1 << 30, INT32_MAX, 70000}) {
            variant("city head [" + std::to_string(k) + "] = " + std::to_string(v), false,
                    [&](pb::AreaFiles *f) { wr32(&f->base, cityHead + 4 * k, v); });
        }
    }
    for (int k = 0; k < POILAREA_TEXT_HEAD_WORDS; ++k) {
        for (int32_t v : {-1, 1 << 30, 70000, 3}) {
            variant("text head [" + std::to_string(k) + "] = " + std::to_string(v), false,
                    [&](pb::AreaFiles *f) { wr32(&f->chn, textHead + 4 * k, v); });
        }
    }
    // Every mesh record field, every text-mesh offset.
    const size_t meshTable = static_cast<size_t>(rd32(good.base, cityHead + 4 * POILAREA_H_MESH_TABLE));
    for (int m = 0; m < 3; ++m)
        for (int at = 0; at < 36; at += 4)
            for (int32_t v : {-1, 1 << 30, 65}) {
                variant("mesh " + std::to_string(m) + " @" + std::to_string(at), false, [&](pb::AreaFiles *f) {
                    wr32(&f->base, meshTable + POILAREA_MESH_BYTES * m + at, v);
                });
            }
    const size_t textMeshes = static_cast<size_t>(rd32(good.chn, textHead + 4 * POILAREA_T_MESH_TABLE));
    for (int m = 0; m < 3; ++m)
        for (int at : {4, 8})
            for (int32_t v : {-1, 1 << 30, 112}) {
                variant("text mesh " + std::to_string(m), false, [&](pb::AreaFiles *f) {
                    wr32(&f->chn, textMeshes + POILAREA_TEXTMESH_BYTES * m + at, v);
                });
            }
    // Relation block: bases, counts, group records.
    for (int at = 4; at < POILAREA_REL_BLOCK_BYTES; at += 4)
        for (int32_t v : {-1, 1 << 30, 100000}) {
            variant("relation block @" + std::to_string(at), false,
                    [&](pb::AreaFiles *f) { wr32(&f->relate, relBlock + at, v); });
        }
    for (int kindAt : {POILAREA_REL_GATES_AT, POILAREA_REL_FLOORS_AT, POILAREA_REL_RELATED_AT}) {
        const int32_t base = rd32(good.relate, relBlock + kindAt);
        const int32_t groups = rd32(good.relate, relBlock + kindAt + 4);
        // The group records follow an index of 8 bytes per group, so they start at the base plus 8
        // times the number of groups.
        const size_t records = static_cast<size_t>(base) + 8 * static_cast<size_t>(groups);
        for (int at : {4, 8})
            for (int32_t v : {-1, 1 << 30, 1000000}) {
                variant("group record", false, [&](pb::AreaFiles *f) { wr32(&f->relate, records + at, v); });
            }
    }
    // On-route: count beyond 500 and past the file, offsets and counts.
    variant("route count 501", false, [&](pb::AreaFiles *f) { wr32(&f->onroute, POILAREA_ROUTE_COUNT_AT, 501); });
    // A count of 300 passes the limit of 500, but the file is too short for such a table.
    variant("route count past end", false,
            [&](pb::AreaFiles *f) { wr32(&f->onroute, POILAREA_ROUTE_COUNT_AT, 300); });
    const size_t routeBlock = static_cast<size_t>(rd32(good.onroute, POILAREA_ROUTE_TABLE_AT + 4));
    for (size_t at : {size_t{POILAREA_ROUTE_TABLE_AT + 4}, routeBlock, routeBlock + 12, routeBlock + 16})
        for (int32_t v : {-1, 1 << 30, 100000}) {
            variant("route field", false, [&](pb::AreaFiles *f) { wr32(&f->onroute, at, v); });
        }
    // Truncation of each file at several points through its blocks.
    for (int file = 0; file < 4; ++file) {
        const pb::Bytes &b = file == 0 ? good.base : file == 1 ? good.chn : file == 2 ? good.relate : good.onroute;
        // About 23 cuts per file, at least one byte apart, so the cuts spread over the blocks
        // without one case per byte.
        for (size_t cut = 100; cut < b.size(); cut += std::max<size_t>(1, b.size() / 23)) {
            variant("file " + std::to_string(file) + " cut at " + std::to_string(cut), file == 0 && cut < 116,
                    [&](pb::AreaFiles *f) {
                        pb::Bytes &t = file == 0 ? f->base : file == 1 ? f->chn : file == 2 ? f->relate : f->onroute;
                        t.resize(cut);
                    });
        }
    }
    // Truncation at each block's start (and one byte into it).
    std::vector<std::pair<int, size_t>> starts;
    // Pairs of a file number and an offset: 0 is the base file, 1 the text file, 2 the relations
    // and 3 the on-route file.
    for (int k : {POILAREA_H_MESH_TABLE, POILAREA_H_ROAD_COORDS, POILAREA_H_CROSS_COUNTS, POILAREA_H_HOUSE_COUNTS})
        starts.push_back({0, static_cast<size_t>(rd32(good.base, cityHead + 4 * k))});
    // The per-POI blocks lie directly behind the three mesh records: 65 flag bytes, then 65 ids of
    // 4 bytes, then 65 base infos of 8 bytes. Their boundaries are therefore at 65, 5 * 65 and 13
    // * 65.
    const size_t flags = meshTable + POILAREA_MESH_BYTES * 3;
    for (size_t at : {cityHead, flags, flags + 65, flags + 5 * 65, flags + 13 * 65})
        starts.push_back({0, at});
    for (int m = 0; m < 3; ++m)
        for (int at : {POILAREA_MESH_NAVI_AT, POILAREA_MESH_PHONE_AT})
            starts.push_back({0, static_cast<size_t>(rd32(good.base, meshTable + POILAREA_MESH_BYTES * m + at))});
    starts.push_back({1, textHead});
    for (int k : {POILAREA_T_MESH_TABLE, POILAREA_T_NAMES, POILAREA_T_NAMES_END, POILAREA_T_ROAD_FLAGS,
                  POILAREA_T_HOUSE_FLAGS, POILAREA_T_HOUSE_END})
        starts.push_back({1, static_cast<size_t>(rd32(good.chn, textHead + 4 * k))});
    starts.push_back({2, relBlock});
    for (int kindAt : {POILAREA_REL_GATES_AT, POILAREA_REL_FLOORS_AT, POILAREA_REL_RELATED_AT})
        starts.push_back({2, static_cast<size_t>(rd32(good.relate, relBlock + kindAt))});
    starts.push_back({3, routeBlock});
    starts.push_back({3, static_cast<size_t>(rd32(good.onroute, routeBlock + 8 + 8))});
    for (const auto &[file, at] : starts)
        for (size_t cut : {at, at + 1}) {
            variant("file " + std::to_string(file) + " cut at block start " + std::to_string(cut), false,
                    [&](pb::AreaFiles *f) {
                        pb::Bytes &t = file == 0 ? f->base : file == 1 ? f->chn : file == 2 ? f->relate : f->onroute;
                        // A block can start at the very end of a file, and resizing to one byte
                        // more would make the file longer instead of cutting it.
                        if (cut < t.size()) t.resize(cut);
                    });
        }
    // Makes sure the loops above produced their cases; an empty list would let the test pass
    // without checking anything.
    ASSERT_GT(cases.size(), 200u);
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(pb::writeAreaFiles(root_ + "gz/", d.files, &error)) << error;
        tagPOILAREASTART st{};
        st.pstTree = &tree_;
        st.stBuffers = buf_;
        st.plCategoryMap = kCategoryMap;
        st.lCategoryPairs = 4;
        // Started and shut down once per case, so no open file or loaded block from one damaged
        // set can serve the next.
        ASSERT_EQ(poil_db_AreaInit(&st), 1);
        tagPOILREQUEST r = req(kCityA);
        const int32_t selected = poil_db_SetCurRegion(&r);
        if (d.refused) {
            EXPECT_EQ(selected, 0);
        }
        // Tests whether the name starts with these words, so the two count cases match and the
        // "route field" cases do not. Renaming those cases would silently drop this check.
        if (d.what.rfind("route count", 0) == 0) {
            // An area table beyond 500 pairs or past the file: no on-route lists.
            std::vector<int32_t> cats = {60000};
            tagPOILREQUEST ro = req(kCityA, POIL_OBJ_POI, POIL_DATA_ONROUTE, 555, &cats);
            void *p = nullptr;
            int32_t size = 0;
            EXPECT_EQ(poil_db_GetPoiOnRouteData(&ro, &p, &size), 0);
            EXPECT_EQ(size, 0);
        }
        // Runs even when selection has failed, because callers may go on to use the readers after
        // a refusal.
        readEverything(kCityA);
        // The other city still reads after a damaged one.
        std::vector<int32_t> two = {0, 1};
        std::vector<tagVMPOIRESULT> out(2);
        // City B lies in its own directory with intact files, so a failure here means that state
        // left from city A got in the way.
        tagPOILREQUEST rb = req(kCityB, POIL_OBJ_POI, 0, 0, &two);
        EXPECT_EQ(poil_db_GetCityPoiData(&rb, out.data(), 2), 2);
        poil_db_AreaUnInit();
    }
}

TEST_F(PoilAreaTest, WriterRefusesPositionsOffTheGridAndBadRecords)
{
    pb::AreaFiles files;
    std::string error;
    // A fresh copy for the cases that follow; without it an earlier bad value could be the reason
    // for a later refusal.
    pb::AreaSet s = set_;
    s.cities[0].meshes[0].pois[0].x += 1; // not a whole step from the origin
    EXPECT_FALSE(pb::encodeArea(s, &files, &error));
    s = set_;
    s.cities[0].meshes[0].pois[0].y = s.cities[0].meshes[0].originY + 3; // before the origin
    EXPECT_FALSE(pb::encodeArea(s, &files, &error));
    s = set_;
    s.cities[0].meshes[0].pois[2].group = 1; // after group 2... no: 0, 0, 1 is in order
    EXPECT_TRUE(pb::encodeArea(s, &files, &error)) << error;
    s.cities[0].meshes[0].pois[0].group = 3; // 3, 0, 1: out of order
    EXPECT_FALSE(pb::encodeArea(s, &files, &error));
    s = set_;
    // Three telephone words are refused; the fixture's records use none, one or two.
    s.cities[0].meshes[0].pois[0].phone = {1, 2, 3};
    EXPECT_FALSE(pb::encodeArea(s, &files, &error));
    s = set_;
    // The writer refuses 501 cities, the same count that the reader refuses in the damaged files,
    // so both keep to one limit.
    s.cities.resize(501, set_.cities[1]);
    EXPECT_FALSE(pb::encodeArea(s, &files, &error));
    pb::AreaText t;
    // A name missing from the dictionary fails in either language. The other form is left empty in
    // both calls, so the refusal comes from the one that is given.
    EXPECT_FALSE(pb::areaText(source_, dict_, "不在", "", &t, &error));
    EXPECT_FALSE(pb::areaText(source_, dict_, "", "Nowhere", &t, &error));
}

}  // namespace
