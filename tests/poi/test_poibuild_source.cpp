// poibuild's source model: POI rows of CSV and GeoJSON files (one table of
// good and bad rows, each read in both forms), the GeoNames places of the
// real data set (data/poi/geonames-cn.tsv.gz) turned into settlements, the
// named roads and crossings of a hand-made road file and of the sample
// city's real one, and the command line. Expectations come from the rows
// themselves, the admin table, values worked by hand and the test's own
// plain reading of the road file.
#include <unicode/unistr.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/poi/poi_test_dir.h"
#include "tests/support/run_tool.h"
#include "tools/citybuild/citybuild.h"
#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild_dict.h"
#include "tools/poibuild/poibuild_source.h"

namespace fs = std::filesystem;
namespace pb = navi::poibuild;

namespace {

std::string gunzip(const std::string &path)
{
    std::string out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buf[1 << 16];
    for (int n; (n = gzread(f, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    gzclose(f);
    return out;
}

// A point of the model from degrees.
pb::SourcePoint pt(double lon, double lat)
{
    return {static_cast<int32_t>(std::lround(lon * 1e7)), static_cast<int32_t>(std::lround(lat * 1e7))};
}

// A pinyin syllable as the model writes it: marks dropped, upper case, ü as V.
std::string typedSyllable(const std::string &toned)
{
    static const std::map<std::string, char> plain = {
        {"ā", 'A'}, {"á", 'A'}, {"ǎ", 'A'}, {"à", 'A'}, {"ē", 'E'}, {"é", 'E'}, {"ě", 'E'}, {"è", 'E'},
        {"ê", 'E'}, {"ī", 'I'}, {"í", 'I'}, {"ǐ", 'I'}, {"ì", 'I'}, {"ō", 'O'}, {"ó", 'O'}, {"ǒ", 'O'},
        {"ò", 'O'}, {"ū", 'U'}, {"ú", 'U'}, {"ǔ", 'U'}, {"ù", 'U'}, {"ü", 'V'}, {"ǖ", 'V'}, {"ǘ", 'V'},
        {"ǚ", 'V'}, {"ǜ", 'V'}, {"ń", 'N'}, {"ň", 'N'}, {"ǹ", 'N'}, {"ḿ", 'M'}};
    std::string out;
    for (size_t i = 0; i < toned.size();) {
        const unsigned char c = static_cast<unsigned char>(toned[i]);
        if (c < 0x80) {
            out += static_cast<char>(std::toupper(c));
            ++i;
            continue;
        }
        const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        const auto it = plain.find(toned.substr(i, len));
        out += it == plain.end() ? '?' : it->second;
        i += len;
    }
    return out;
}

size_t utf16Units(const std::string &utf8) { return static_cast<size_t>(icu::UnicodeString::fromUTF8(utf8).length()); }

class TempDir : public navi::test::PoiTestDir {
public:
    TempDir() : PoiTestDir("poibuild_source") {}
};
using navi::test::writeText;

const pb::GeonamesRow *rowNamed(const std::vector<pb::GeonamesRow> &rows, const std::string &name,
                                const std::string &featureCode)
{
    for (const auto &r : rows)
        if (r.name == name && r.featureCode == featureCode) return &r;
    return nullptr;
}

// ---- POI rows -------------------------------------------------------------------------------

// The eight columns of a row.
struct Fields {
    std::string name, nameEn, category, lon, lat, address, phone, adcode;
};

// The row as CSV: every field quoted, inner quotes doubled.
std::string csvRow(const Fields &f)
{
    std::string out;
    for (const std::string *v : {&f.name, &f.nameEn, &f.category, &f.lon, &f.lat, &f.address, &f.phone, &f.adcode}) {
        std::string q = "\"";
        for (char c : *v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += (out.empty() ? "" : ",") + q + "\"";
    }
    return out + "\n";
}

// The row as a GeoJSON feature (coordinates as numbers when they are numbers).
nlohmann::json featureOf(const Fields &f)
{
    auto coordinate = [](const std::string &s) -> nlohmann::json {
        char *end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        if (!s.empty() && *end == '\0') return v;
        return s;
    };
    nlohmann::json props = {{"name", f.name}, {"name_en", f.nameEn}, {"category", f.category},
                            {"address", f.address}, {"phone", f.phone}, {"adcode", f.adcode}};
    return {{"type", "Feature"},
            {"properties", props},
            {"geometry", {{"type", "Point"}, {"coordinates", {coordinate(f.lon), coordinate(f.lat)}}}}};
}

const std::string kHeader = "name,name_en,category,lon,lat,address,phone,adcode\n";

// One table of rows, each read as the second row of a CSV file and as the
// second feature of a GeoJSON file after a good one: the same verdict, the
// line (feature) named, nothing kept from a file with a bad row.
TEST(PoiSourceRows, GoodAndBadRowsInBothForms)
{
    const Fields good{"台东步行街", "Taidong Walking Street", "190101", "120.3512", "36.0881", "台东三路", "0532-1", "370203"};
    struct Case {
        const char *what;
        Fields row;
        const char *error;  // expected part of the message; nullptr: good
        bool csvOnly = false;  // JSON text cannot hold the row
    };
    auto with = [&](auto change) {
        Fields f = good;
        change(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"plain row", good, nullptr},
        {"comma, quote and line break inside fields",
         with([](Fields &f) { f.address = "1 \"Main\" St,\nfloor 2"; f.nameEn = "A, B"; }), nullptr},
        {"empty adcode inside the city's roads", with([](Fields &f) { f.adcode = ""; f.lon = "11.9"; f.lat = "57.7"; }),
         nullptr},
        {"empty English name, address and phone",
         with([](Fields &f) { f.nameEn = ""; f.address = ""; f.phone = ""; }), nullptr},
        {"empty name", with([](Fields &f) { f.name = " "; }), "empty name"},
        {"name not UTF-8", with([](Fields &f) { f.name = "\xC3\x28"; }), "name is not UTF-8", true},
        {"category not a number", with([](Fields &f) { f.category = "shop"; }), "no category code"},
        {"category zero", with([](Fields &f) { f.category = "0"; }), "no category code"},
        {"unknown category", with([](Fields &f) { f.category = "990000"; }), "unknown category 990000"},
        {"longitude out of range", with([](Fields &f) { f.lon = "181"; }), "no longitude"},
        {"latitude not a number", with([](Fields &f) { f.lat = "north"; }), "no latitude"},
        {"longitude empty", with([](Fields &f) { f.lon = ""; }), "no longitude"},
        {"adcode of five digits", with([](Fields &f) { f.adcode = "37020"; }), "no six-digit city or county code"},
        {"adcode of a province", with([](Fields &f) { f.adcode = "370000"; }), "no six-digit city or county code"},
        {"adcode not in the table", with([](Fields &f) { f.adcode = "379999"; }), "not in the admin table"},
        {"empty adcode outside every city",
         with([](Fields &f) { f.adcode = ""; }), "outside the roads of every --city"},
    };
    navi::mapdb::AdminNames admin;
    ASSERT_TRUE(navi::mapdb::loadAdminNames(NAVI_ADMIN_TABLE, admin));
    std::vector<pb::Category> categories;
    std::string error;
    {
        std::ifstream in(NAVI_POI_CATEGORIES);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(pb::parseCategories(text, &categories, &error)) << error;
    }
    pb::SourceContext context;
    context.admin = &admin;
    context.categories = &categories;
    // The sample city's roads lie at 11.86-11.98 E, 57.65-57.75 N.
    context.cityBounds.push_back({370200, {118500000, 576400000, 119800000, 577600000}});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string csv = kHeader + csvRow(good) + csvRow(c.row);
        const std::string json = c.csvOnly ? std::string()
                                           : nlohmann::json{{"type", "FeatureCollection"},
                                                            {"features", {featureOf(good), featureOf(c.row)}}}
                                                 .dump();
        for (const bool geojson : {false, true}) {
            if (geojson && c.csvOnly) continue;
            std::vector<pb::SourcePoi> pois;
            error.clear();
            const bool ok = geojson ? pb::parseSourceGeoJson(json, "f.geojson", context, &pois, &error)
                                    : pb::parseSourceCsv(csv, "f.csv", context, &pois, &error);
            if (c.error != nullptr) {
                EXPECT_FALSE(ok) << (geojson ? "geojson" : "csv");
                EXPECT_NE(error.find(geojson ? "f.geojson: feature 2: " : "f.csv: line 3: "), std::string::npos) << error;
                EXPECT_NE(error.find(c.error), std::string::npos) << error;
                EXPECT_TRUE(pois.empty());
                continue;
            }
            ASSERT_TRUE(ok) << error;
            ASSERT_EQ(pois.size(), 2u);
            const pb::SourcePoi &p = pois[1];
            EXPECT_EQ(p.name, c.row.name);
            EXPECT_EQ(p.nameEn, c.row.nameEn);
            EXPECT_EQ(p.address, c.row.address);
            EXPECT_EQ(p.phone, c.row.phone);
            EXPECT_EQ(p.category, std::stoi(c.row.category));
            EXPECT_EQ(p.at.x, std::lround(std::stod(c.row.lon) * 1e7));
            EXPECT_EQ(p.at.y, std::lround(std::stod(c.row.lat) * 1e7));
            EXPECT_EQ(p.adcode, c.row.adcode.empty() ? 370200u : std::stoul(c.row.adcode));
        }
    }
}

// What only the CSV form can get wrong: its header, quoting, column counts,
// and lines counted through quoted line breaks, CRLF and blank lines.
TEST(PoiSourceRows, CsvSyntax)
{
    const std::string row = "A,,190101,120.1,36.1,,,370203";
    struct Case {
        const char *what;
        std::string text;
        const char *error;  // nullptr: good
        size_t rows;
    };
    const std::vector<Case> cases = {
        {"CRLF, a byte-order mark and blank lines", "\xEF\xBB\xBF" + kHeader + row + "\r\n\r\n" + row + "\r\n", nullptr, 2},
        {"no final line break", kHeader + row, nullptr, 1},
        {"header only", kHeader, nullptr, 0},
        {"empty file", "", "no header line", 0},
        {"columns in another order", "name_en,name,category,lon,lat,address,phone,adcode\n" + row + "\n", "line 1: the header must be", 0},
        {"seven columns", kHeader + row.substr(0, row.rfind(',')) + "\n", "line 2: 7 columns, not 8", 0},
        {"nine columns", kHeader + row + ",x\n", "line 2: 9 columns", 0},
        {"a quote never closed", kHeader + row + "\n\"B,,190101,120.1,36.1,,,370203\n", "line 3: a quote opened here is never closed", 0},
        {"text after a closing quote", kHeader + "\"A\"x,,190101,120.1,36.1,,,370203\n", "line 2: text after a closing quote", 0},
        {"a quote inside an unquoted field", kHeader + "A\"B,,190101,120.1,36.1,,,370203\n", "line 2: a quote inside an unquoted field", 0},
        {"a bad row after a field holding two line breaks",
         kHeader + "\"A\n\nB\",,190101,120.1,36.1,,,370203\n" + "C,,190101,500,36.1,,,370203\n", "line 5: lon", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<pb::SourcePoi> pois;
        std::string error;
        const bool ok = pb::parseSourceCsv(c.text, "f.csv", {}, &pois, &error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(pois.size(), c.rows);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_TRUE(pois.empty());
        }
    }
    // GeoJSON that is no collection of points (a geometry type that is a
    // number was once thrown out of the reader).
    for (const char *bad : {"{", "{\"type\":\"FeatureCollection\"}", "{\"features\":[1]}",
                            "{\"features\":[{\"geometry\":{\"type\":90100,\"coordinates\":[1,2]}}]}",
                            "{\"features\":[{\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]},\"properties\":[]}]}",
                            "{\"features\":[{\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[1,2],[3,4]]}}]}",
                            "{\"features\":[{\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]},\"properties\":{\"name\":\"A\",\"category\":1.5}}]}"}) {
        std::vector<pb::SourcePoi> pois;
        std::string error;
        EXPECT_FALSE(pb::parseSourceGeoJson(bad, "f.geojson", {}, &pois, &error)) << bad;
        EXPECT_EQ(error.rfind("f.geojson: ", 0), 0u) << error;
    }
}

// ---- GeoNames -------------------------------------------------------------------------------

class Geonames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rows_ = new std::vector<pb::GeonamesRow>;
        admin_ = new navi::mapdb::AdminNames;
        std::string error;
        ASSERT_TRUE(pb::parseGeonames(gunzip(NAVI_GEONAMES), "geonames", rows_, &error)) << error;
        ASSERT_TRUE(navi::mapdb::loadAdminNames(NAVI_ADMIN_TABLE, *admin_));
    }
    static void TearDownTestSuite()
    {
        delete rows_;
        delete admin_;
    }
    // The admin code of a name in a province (two digits), from the table.
    static uint32_t codeNamed(uint32_t province, const std::string &name)
    {
        for (const auto &[code, n] : *admin_)
            if (code / 10000 == province && n == name) return code;
        return 0;
    }
    static std::vector<pb::GeonamesRow> *rows_;
    static navi::mapdb::AdminNames *admin_;
};
std::vector<pb::GeonamesRow> *Geonames::rows_ = nullptr;
navi::mapdb::AdminNames *Geonames::admin_ = nullptr;

TEST_F(Geonames, NameChoiceAndCategories)
{
    // The real rows: the longest simplified name of Chinese characters.
    struct Named {
        const char *name, *featureCode, *chinese;
    };
    for (const Named &n : {Named{"Zongzhai", "PPLA4", "总寨镇"}, Named{"Zongga", "PPLA3", "吉隆县"},
                           Named{"Shanghai", "PPLA", "上海市"},  // not 中国上海
                           Named{"Zhengzhou", "PPLA", "郑州市"}, Named{"Majorna", "PPLX", ""}}) {
        const pb::GeonamesRow *r = rowNamed(*rows_, n.name, n.featureCode);
        ASSERT_NE(r, nullptr) << n.name;
        EXPECT_EQ(pb::chineseNameOf(*r), n.chinese) << n.name;
    }
    // Traditional forms, mixed scripts and Latin are passed over; the first
    // of equal length wins.
    pb::GeonamesRow hand;
    hand.alternates = {"Zhongshan", "中山市X", "臺灣縣", "中山市", "东山市", "中山"};
    EXPECT_EQ(pb::chineseNameOf(hand), "中山市");
    hand.alternates = {"臺北", "Taipei"};
    EXPECT_EQ(pb::chineseNameOf(hand), "");

    struct Feature {
        const char *code;
        int32_t category;
    };
    for (const Feature &f : {Feature{"PPLC", 190101}, Feature{"PPLA", 190101}, Feature{"PPLA2", 190101},
                             Feature{"PPLA3", 190102}, Feature{"PPLA4", 190103}, Feature{"PPL", 190100},
                             Feature{"PPLX", 190100}, Feature{"PPLF", 190100}})
        EXPECT_EQ(pb::categoryOfFeature(f.code), f.category) << f.code;
}

// Every province's capital (PPLA, and PPLC for Beijing) lands in a province
// that has the capital's name, with or without 市, among its own names in
// the admin table; the 31 provinces all appear once.
TEST_F(Geonames, ProvinceTableAgreesWithTheCapitals)
{
    std::set<uint32_t> provinces;
    size_t capitals = 0;
    for (const pb::GeonamesRow &r : *rows_) {
        if (r.country != "CN" || (r.featureCode != "PPLA" && r.featureCode != "PPLC")) continue;
        ++capitals;
        const uint32_t p = pb::provinceOfGeonames(r.admin1);
        ASSERT_NE(p, 0u) << r.name;
        EXPECT_TRUE(provinces.insert(p).second) << r.name;
        const std::string name = pb::chineseNameOf(r);
        bool found = false;
        for (const auto &[code, n] : *admin_)
            found = found || (code / 10000 == p && (n == name || n == name + "市" || n + "市" == name));
        EXPECT_TRUE(found) << r.name << " " << name << " in " << p;
    }
    EXPECT_EQ(capitals, 31u);
    EXPECT_EQ(provinces.size(), 31u);
    EXPECT_EQ(pb::provinceOfGeonames("17"), 0u);
    EXPECT_EQ(pb::provinceOfGeonames(""), 0u);
}

TEST_F(Geonames, ConversionOfTheRealRows)
{
    const uint32_t sample = 370200;
    const pb::SourceBounds bounds{118595720, 576481787, 119749980, 577502965};
    pb::SourceModel model;
    pb::GeonamesStats stats;
    std::string error;
    ASSERT_TRUE(pb::convertGeonames(*rows_, *admin_, sample, bounds, &model, &stats, &error)) << error;

    // Every CN row is a place but Qingdao's (its code is the sample
    // city's); a row without a Chinese name too, named by its GeoNames name.
    EXPECT_EQ(stats.rows, rows_->size());
    EXPECT_EQ(stats.noSeat, 0u);
    EXPECT_EQ(stats.places + stats.sampleCityLeftOut + stats.otherCountry, stats.rows);
    EXPECT_EQ(model.counts().pois, stats.places);
    size_t withChinese = 0, qingdao = 0;
    for (const auto &r : *rows_) {
        withChinese += r.country == "CN" && !pb::chineseNameOf(r).empty();
        // Qingdao's land: 35.5-37.2 N, 119.5-121.0 E, less Weifang's and Yantai's edges.
        qingdao += r.country == "CN" && r.lat > 35.3 && r.lat < 37.3 && r.lon > 119.3 && r.lon < 121.2;
    }
    EXPECT_EQ(stats.noChineseName, 15621u - withChinese);
    // The size check of the writer: the national set repeated 45 times
    // (poibuild --scale 45) holds at least 700,000 names.
    pb::SourceModel scaled = model;
    pb::scalePois(&scaled, 45);
    EXPECT_GE(scaled.counts().pois, 700000u);
    EXPECT_GT(stats.sampleCityLeftOut, 20u);
    EXPECT_LT(stats.sampleCityLeftOut, qingdao);
    // A floor against regressions (2036 of 2242 seats at the time of writing).
    EXPECT_GE(stats.seatsMatched, 1950u);
    EXPECT_EQ(stats.seatsMatched, stats.seatsByName + stats.seatsByLeadingChars + stats.seatsByRomanised);
    EXPECT_LE(stats.seatsMatched, stats.seats);
    EXPECT_EQ(stats.km.size() + stats.sampleCityPlaces + stats.capital, stats.places);
    EXPECT_LE(*std::max_element(stats.km.begin(), stats.km.end()), pb::kFarthestSeatKm);
    EXPECT_LT(stats.capital, 50u);

    // Seats by hand: the county or city their name gives.
    std::map<std::string, const pb::SourcePoi *> byEnglish;
    for (const auto &[code, city] : model.cities) {
        EXPECT_EQ(city.adcode, code);
        for (const pb::SourcePoi &p : city.pois) {
            EXPECT_EQ(pb::cityOf(p.adcode), code) << p.name;
            EXPECT_TRUE(admin_->count(p.adcode)) << p.name << " " << p.adcode;
            EXPECT_TRUE(p.phone.empty());
            if (code == sample) continue;
            EXPECT_NE(p.adcode / 100, sample / 100) << p.name;  // Qingdao's own places are left out
            byEnglish.emplace(p.nameEn + "/" + std::to_string(p.category), &p);
        }
    }
    struct Seat {
        const char *key;
        uint32_t province;
        const char *county;  // its admin table name
        const char *address;
    };
    for (const Seat &s : {Seat{"Zongga/190102", 54, "吉隆县", "西藏自治区日喀则市吉隆县"},
                          Seat{"Zito/190102", 54, "洛隆县", "西藏自治区昌都市洛隆县"},
                          Seat{"Zhengzhou/190101", 41, "郑州市", "河南省郑州市"}}) {
        const auto it = byEnglish.find(s.key);
        ASSERT_NE(it, byEnglish.end()) << s.key;
        EXPECT_EQ(it->second->adcode, codeNamed(s.province, s.county)) << s.key;
        EXPECT_EQ(it->second->address, s.address) << s.key;
    }
    // A township takes the code of the nearest matched seat of its province.
    const pb::GeonamesRow *zongzhai = rowNamed(*rows_, "Zongzhai", "PPLA4");
    ASSERT_NE(zongzhai, nullptr);
    const auto town = byEnglish.find("Zongzhai/190103");
    ASSERT_NE(town, byEnglish.end());
    EXPECT_EQ(town->second->name, "总寨镇");
    EXPECT_EQ(town->second->adcode / 10000, 62u);
    EXPECT_EQ(town->second->at.x, std::lround(zongzhai->lon * 1e7));

    // A seat without a Chinese name: named by its GeoNames name, in the
    // county its romanised name reads as.
    const auto kangding = byEnglish.find("Kangding/190101");
    ASSERT_NE(kangding, byEnglish.end());
    EXPECT_EQ(kangding->second->name, "Kangding");
    EXPECT_EQ(kangding->second->adcode, codeNamed(51, "康定市"));

    // Where the places lie against the seats named as their county or city
    // (a seat POI whose first two characters are those of its own code's
    // name in the admin table: 竹溪城关镇 of 竹溪县): each place's city (the
    // county, for counties a province governs directly) has one near.
    // Villages of Garzê (west of 102.5 E) never go to Chengdu, whose land
    // ends east of 102.9 E.
    auto head = [](const std::string &n) { return icu::UnicodeString(icu::UnicodeString::fromUTF8(n), 0, 2); };
    auto areaOf = [&](uint32_t adcode) {
        const auto city = admin_->find(pb::cityOf(adcode));
        return city != admin_->end() && city->second.find("直辖") == std::string::npos ? pb::cityOf(adcode) : adcode;
    };
    std::vector<const pb::SourcePoi *> named;
    for (const auto &[code, city] : model.cities)
        for (const pb::SourcePoi &p : city.pois)
            if ((p.category == 190101 || p.category == 190102) && admin_->count(p.adcode) &&
                head(p.name) == head(admin_->at(p.adcode)))
                named.push_back(&p);
    auto km = [](pb::SourcePoint a, pb::SourcePoint b) {
        const double lat = (a.y + b.y) / 2e7 * M_PI / 180;
        return std::hypot((a.x - b.x) / 1e7 * std::cos(lat), (a.y - b.y) / 1e7) * 111.195;
    };
    size_t placesChecked = 0, noNamedSeat = 0;
    double farthest = 0;
    for (const auto &[code, city] : model.cities) {
        if (code == sample) continue;
        for (const pb::SourcePoi &p : city.pois) {
            double nearest = -1;
            for (const pb::SourcePoi *s : named)
                if (areaOf(s->adcode) == areaOf(p.adcode) && (nearest < 0 || km(p.at, s->at) < nearest))
                    nearest = km(p.at, s->at);
            if (nearest < 0) {
                ++noNamedSeat;
                continue;
            }
            ++placesChecked;
            farthest = std::max(farthest, nearest);
            if (code == 510100) {
                EXPECT_GT(p.at.x, 1025000000) << p.name << " " << p.nameEn;
            }
        }
    }
    std::printf("places within %.0f km of a seat named as their city's (%zu places, %zu in cities without one)\n",
                farthest, placesChecked, noNamedSeat);
    // 455 km at the time of writing: villages of the Tsaidam basin and Tibet's
    // north, whose nearest seats lie that far. The places of cities without
    // such a seat stay few, so that the check covers nearly all.
    EXPECT_LE(farthest, 460.0);
    EXPECT_LT(noNamedSeat, stats.places / 20);

    // The sample city's places: Göteborg by its Chinese name, Majorna by its own.
    const auto &samplePois = model.cities.at(sample).pois;
    ASSERT_EQ(samplePois.size(), 2u);
    std::set<std::string> names;
    for (const auto &p : samplePois) {
        names.insert(p.name + "/" + p.nameEn);
        EXPECT_EQ(p.adcode, sample);
        EXPECT_EQ(p.address, "山东省青岛市");
    }
    EXPECT_EQ(names, (std::set<std::string>{"哥德堡/Göteborg", "Majorna/Majorna"}));

    // The readings taken: Chongqing's, every one accepted by the dictionary
    // writer as a reading of its characters.
    bool chongqing = false;
    pb::DictionarySource dict;
    for (const pb::PinyinOverride &o : model.overrides) {
        chongqing = chongqing || (o.chars == "重庆" && o.reading == "CHONG QING");
        dict.chinese.push_back({o.chars, o.reading});
    }
    EXPECT_TRUE(chongqing);
    EXPECT_EQ(stats.overrides, model.overrides.size());
    pb::Dictionaries built;
    EXPECT_TRUE(pb::buildDictionaries(dict, &built, &error)) << error;
    EXPECT_EQ(built.words.size(), model.overrides.size());
}

// The readings taken from the real rows against the readings Unicode's Han
// database lists for each character (Unihan_Readings, read here with bzcat):
// a taken syllable the database lists for its character is confirmed. The
// romanised names are not all readings of their characters (misspellings,
// other names), so unchecked a floor guards the share (82 % at the time of
// writing); checked against the file by poibuild, all are confirmed.
TEST_F(Geonames, ReadingsAgainstUnicodesHanDatabase)
{
    const std::string unihan = "/usr/share/unicode/Unihan_Readings.txt.bz2";
    ASSERT_TRUE(fs::exists(unihan)) << unihan << " is missing (Debian's unicode-data, scripts/install-deps.sh)";
    // All the fields' readings, and those of the fields of readings in use
    // (kHanyuPinyin also lists readings of old texts).
    std::map<char32_t, std::set<std::string>> readings, current;
    FILE *p = popen(("bzcat " + unihan).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    const std::set<std::string> fields = {"kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu"};
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        std::string line(buf);
        if (line.rfind("U+", 0) != 0) continue;
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t2 == std::string::npos || !fields.count(line.substr(t1 + 1, t2 - t1 - 1))) continue;
        const char32_t c = static_cast<char32_t>(std::stoul(line.substr(2, t1 - 2), nullptr, 16));
        // Values: "zhòng", "63680.020:zhòng,chóng", "zhòng(1823) chóng(329)".
        std::string token;
        for (char ch : line.substr(t2 + 1) + " ") {
            if (ch == ' ' || ch == ',' || ch == '\n' || ch == '(') {
                if (!token.empty()) {
                    const size_t colon = token.find(':');
                    const std::string syllable = typedSyllable(colon == std::string::npos ? token : token.substr(colon + 1));
                    readings[c].insert(syllable);
                    if (line.substr(t1 + 1, t2 - t1 - 1) != "kHanyuPinyin") current[c].insert(syllable);
                }
                token.clear();
                if (ch == '(') token = "(";
            } else if (token != "(") {
                token += ch;
            } else if (ch == ')') {
                token.clear();
            }
        }
    }
    pclose(p);
    ASSERT_GT(readings.size(), 40000u);

    auto listedIn = [](const std::map<char32_t, std::set<std::string>> &table, const pb::PinyinOverride &o) {
        const icu::UnicodeString chars = icu::UnicodeString::fromUTF8(o.chars);
        std::istringstream syllables(o.reading);
        bool all = true;
        for (int32_t i = 0; i < chars.length(); i = chars.moveIndex32(i, 1)) {
            std::string s;
            syllables >> s;
            const char32_t c = static_cast<char32_t>(chars.char32At(i));
            all = all && (c < 0x3400 || (table.count(c) != 0 && table.at(c).count(s) > 0));
        }
        return all;
    };
    auto confirmed = [&](const pb::PinyinOverride &o) { return listedIn(readings, o); };
    auto inUse = [&](const pb::PinyinOverride &o) { return listedIn(current, o); };

    // Unchecked, the romanised names' misspellings come through.
    pb::SourceModel model;
    pb::GeonamesStats stats;
    std::string error;
    ASSERT_TRUE(pb::convertGeonames(*rows_, *admin_, 0, {}, &model, &stats, &error)) << error;
    ASSERT_FALSE(model.overrides.empty());
    EXPECT_FALSE(stats.readingsChecked);
    const size_t unchecked = model.overrides.size();
    const size_t good = static_cast<size_t>(std::count_if(model.overrides.begin(), model.overrides.end(), confirmed));
    std::printf("unchecked readings confirmed by Unihan: %zu of %zu (%.0f %%)\n", good, unchecked,
                100.0 * static_cast<double>(good) / static_cast<double>(unchecked));
    EXPECT_GE(static_cast<double>(good) / static_cast<double>(unchecked), 0.8);

    // Checked by poibuild's own reading of the file: every one taken is
    // confirmed; every one refused is not listed by the fields in use, and
    // every one they list is taken.
    if (!pb::canReadBzip2()) GTEST_SKIP() << "poibuild built without libbz2";
    pb::HanReadings own;
    ASSERT_TRUE(pb::readHanReadings(unihan, &own, &error)) << error;
    pb::SourceModel checked;
    pb::GeonamesStats checkedStats;
    ASSERT_TRUE(pb::convertGeonames(*rows_, *admin_, 0, {}, &checked, &checkedStats, &error, &own)) << error;
    EXPECT_TRUE(checkedStats.readingsChecked);
    for (const pb::PinyinOverride &o : checked.overrides) EXPECT_TRUE(confirmed(o)) << o.chars << " " << o.reading;
    for (const pb::PinyinOverride &o : checkedStats.refused) EXPECT_FALSE(inUse(o)) << o.chars << " " << o.reading;
    EXPECT_EQ(checked.overrides.size(),
              static_cast<size_t>(std::count_if(model.overrides.begin(), model.overrides.end(), inUse)));
    EXPECT_EQ(checked.overrides.size() + checkedStats.refused.size(), unchecked);
    std::printf("checked readings: %zu taken, %zu refused\n", checked.overrides.size(), checkedStats.refused.size());
    // By hand: Chongqing's and Lu'an's readings are taken, 中村 "Zhangcun" is refused.
    auto has = [](const std::vector<pb::PinyinOverride> &list, const std::string &chars, const std::string &reading) {
        return std::any_of(list.begin(), list.end(), [&](const auto &o) { return o.chars == chars && o.reading == reading; });
    };
    EXPECT_TRUE(has(checked.overrides, "重庆", "CHONG QING"));
    EXPECT_TRUE(has(checked.overrides, "六安", "LU AN"));
    EXPECT_TRUE(has(checkedStats.refused, "中村", "ZHANG CUN"));
}

// The county rule on a hand-made prefecture (Garzê's layout, distances
// worked by hand): its seat 康定 is named 炉城镇 in Chinese, no county's name,
// and Chengdu, matched by name, lies 214 km away; 更庆镇 matches nothing and
// the nearest matched seat, 甘孜, lies 133 km away; 新都镇 shares its name
// with a district of Chengdu 332 km away but lies 70 km from 甘孜.
TEST(PoiSourceGeonames, CountyRuleOnAHandMadePrefecture)
{
    const navi::mapdb::AdminNames admin = {
        {510000, "四川省"},         {510100, "成都市"},  {510104, "锦江区"}, {510114, "新都区"},
        {513300, "甘孜藏族自治州"}, {513301, "康定市"},  {513322, "泸定县"}, {513328, "甘孜县"},
        {370000, "山东省"},         {370100, "济南市"},  {370102, "历下区"},
    };
    auto row = [](const char *name, const char *feature, const char *admin1, double lat, double lon,
                  std::vector<std::string> alternates) {
        pb::GeonamesRow r;
        r.name = r.asciiName = name;
        r.featureCode = feature;
        r.admin1 = admin1;
        r.country = "CN";
        r.lat = lat;
        r.lon = lon;
        r.alternates = std::move(alternates);
        return r;
    };
    const std::vector<pb::GeonamesRow> rows = {
        row("Chengdu", "PPLA", "32", 30.66, 104.06, {"成都", "成都市"}),
        row("Kangding", "PPLA2", "32", 30.00, 101.96, {"Dardo", "炉城镇"}),
        row("Luding", "PPLA3", "32", 29.91, 102.23, {"泸定城关镇"}),
        row("Ganzi", "PPLA3", "32", 31.62, 99.99, {"甘孜县", "甘孜镇"}),
        row("Gengqing", "PPLA3", "32", 31.82, 98.60, {"更庆镇"}),
        row("Xindou", "PPLA3", "32", 31.40, 100.68, {"新都", "新都镇"}),
        row("Jinan", "PPLA", "25", 36.67, 116.99, {"济南市"}),
        row("Waze", "PPLA4", "32", 30.05, 101.90, {"瓦泽乡"}),     // next to 康定
        row("Zhonggu", "PPL", "32", 30.10, 101.95, {"Zhong Gu"}),  // no Chinese name
        row("Yala", "PPLA4", "25", 30.02, 101.92, {"雅拉乡"}),     // Shandong's code, 1500 km from Jinan
        row("Yulin", "PPL", "", 30.03, 101.97, {"榆林村"}),        // no province code
        row("Xiaocun", "PPLA4", "32", 31.85, 98.65, {"小村乡"}),   // next to 更庆镇
        row("Xiangcun", "PPLA4", "32", 31.42, 100.70, {"乡村"}),   // next to 新都镇
        row("Jinjiang", "PPL", "32", 30.65, 104.08, {"锦江"}),     // next to Chengdu
    };
    pb::SourceModel model;
    pb::GeonamesStats stats;
    std::string error;
    ASSERT_TRUE(pb::convertGeonames(rows, admin, 0, {}, &model, &stats, &error)) << error;
    std::map<std::string, const pb::SourcePoi *> byEnglish;
    for (const auto &[code, city] : model.cities)
        for (const pb::SourcePoi &p : city.pois) byEnglish[p.nameEn] = &p;
    struct Expect {
        const char *nameEn, *name;
        uint32_t adcode;
        const char *address;
    };
    for (const Expect &e : {
             Expect{"Chengdu", "成都市", 510100, "四川省成都市"},
             Expect{"Kangding", "炉城镇", 513301, "四川省甘孜藏族自治州康定市"},    // by its romanised name
             Expect{"Luding", "泸定城关镇", 513322, "四川省甘孜藏族自治州泸定县"},  // by its leading characters
             Expect{"Waze", "瓦泽乡", 513301, "四川省甘孜藏族自治州康定市"},        // not Chengdu, 214 km away
             Expect{"Zhonggu", "Zhonggu", 513301, "四川省甘孜藏族自治州康定市"},
             Expect{"Yala", "雅拉乡", 513301, "四川省甘孜藏族自治州康定市"},
             Expect{"Yulin", "榆林村", 513301, "四川省甘孜藏族自治州康定市"},
             Expect{"Gengqing", "更庆镇", 513300, "四川省甘孜藏族自治州"},  // 甘孜 too far for its county
             Expect{"Xiaocun", "小村乡", 513300, "四川省甘孜藏族自治州"},
             Expect{"Xindou", "新都镇", 513328, "四川省甘孜藏族自治州甘孜县"},  // not 新都区 of Chengdu
             Expect{"Xiangcun", "乡村", 513328, "四川省甘孜藏族自治州甘孜县"},
             Expect{"Jinjiang", "锦江", 510100, "四川省成都市"},
             Expect{"Jinan", "济南市", 370100, "山东省济南市"},
         }) {
        const auto it = byEnglish.find(e.nameEn);
        ASSERT_NE(it, byEnglish.end()) << e.nameEn;
        EXPECT_EQ(it->second->name, e.name) << e.nameEn;
        EXPECT_EQ(it->second->adcode, e.adcode) << e.nameEn;
        EXPECT_EQ(it->second->address, e.address) << e.nameEn;
    }
    EXPECT_EQ(stats.places, rows.size());
    EXPECT_EQ(stats.noChineseName, 1u);
    EXPECT_EQ(stats.noProvince, 1u);
    EXPECT_EQ(stats.otherProvince, 2u);
    EXPECT_EQ(stats.seats, 7u);
    EXPECT_EQ(stats.seatsMatched, 5u);
    EXPECT_EQ(stats.seatsByRomanised, 1u);
    EXPECT_EQ(stats.seatsByLeadingChars, 1u);
    EXPECT_EQ(stats.seatsRefused, 1u);
    EXPECT_EQ(stats.byNearbyCity, 2u);
    EXPECT_EQ(stats.capital, 0u);

    // No matched seat within 500 km of 更庆镇 (Chengdu lies 531 km from its
    // village): the county unknown, the province's capital city.
    const std::vector<pb::GeonamesRow> sparse = {rows[0], rows[4], rows[11]};
    pb::SourceModel sparseModel;
    ASSERT_TRUE(pb::convertGeonames(sparse, admin, 0, {}, &sparseModel, &stats, &error)) << error;
    EXPECT_EQ(stats.capital, 2u);
    ASSERT_EQ(sparseModel.cities.size(), 1u);
    EXPECT_EQ(sparseModel.cities.begin()->first, 510100u);
    EXPECT_EQ(stats.km.size(), 1u);  // Chengdu's own: the capital is no seat's distance
}

// Readings of romanised names, worked by hand.
TEST(PoiSourceReadings, RomanisedNames)
{
    struct Case {
        const char *chars, *romanised, *taken, *reading;  // taken "": no override
    };
    for (const Case &c : {
             Case{"重庆", "Chongqing", "重庆", "CHONG QING"},
             Case{"六安", "Lu'an", "六安", "LU AN"},
             Case{"重庆市", "Chongqing", "重庆", "CHONG QING"},      // the suffix left out
             Case{"六安2", "Lu'an 2", "六安2", "LU AN ER"},          // a digit read as its numeral
             Case{"六安2", "Lu'an Er", "六安2", "LU AN ER"},
             Case{"总寨镇", "Zongzhai", "", ""},                     // the default readings
             Case{"总寨镇", "Zongzhai Zhen", "", ""},
             Case{"西安", "Xi'an", "", ""},
             Case{"乌鲁木齐", "Ürümqi", "", ""},                     // no reading of the characters
             Case{"拉萨", "Lhasa", "", ""},
             Case{"哥德堡", "Göteborg", "", ""},
             Case{"重庆", "Dazhou", "", ""},                         // other syllables: another name
             Case{"", "Chongqing", "", ""},
         }) {
        const pb::PinyinOverride o = pb::overrideOf(c.chars, c.romanised);
        EXPECT_EQ(o.chars, c.taken) << c.chars << " " << c.romanised;
        EXPECT_EQ(o.reading, c.reading) << c.chars << " " << c.romanised;
        if (*c.taken) {
            EXPECT_EQ(o.name, c.romanised);
        }
    }
}

// Unicode's readings as poibuild reads them: each field of readings in use
// in its own form, the others passed over; bad lines refused by line; a
// compressed file cut short refused; and the overrides they decide.
TEST(PoiSourceReadings, HanReadingsFileAndTheOverridesItDecides)
{
    const std::string text =
        "# Unihan_Readings.txt\n"
        "U+91CD\tkHanyuPinlu\tzhòng(1823) chóng(329)\n"
        "U+91CD\tkMandarin\tzhòng\n"
        "U+5E86\tkTGHZ2013\t482.140:qìng\n"
        "U+5E86\tkHanyuPinyin\t10.01:qiāng\n"      // readings of old texts: passed over
        "U+516D\tkXHC1983\t0744.010:liù 0725.020:lù\n"
        "U+5B89\tkMandarin\tān\n"
        "U+9A74\tkMandarin\tlǘ\n"
        "U+379E\tkXHC1983\t1092.070*,1092.071:sóng\n"
        "U+4E2D\tkMandarin\tzhōng\n"
        "U+6751\tkMandarin\tcūn\n"
        "U+4E2D\tkCantonese\tzung1\n"             // another language: passed over
        "\n";
    pb::HanReadings readings;
    std::string error;
    ASSERT_TRUE(pb::parseHanReadings(text, "r.txt", &readings, &error)) << error;
    const std::map<char32_t, std::set<std::string>> expected = {
        {0x91CD, {"ZHONG", "CHONG"}}, {0x5E86, {"QING"}}, {0x516D, {"LIU", "LU"}}, {0x5B89, {"AN"}},
        {0x9A74, {"LV"}},            {0x379E, {"SONG"}}, {0x4E2D, {"ZHONG"}},     {0x6751, {"CUN"}}};
    EXPECT_EQ(readings.size(), expected.size());
    for (const auto &[c, syllables] : expected) {
        ASSERT_TRUE(readings.count(c)) << std::hex << static_cast<uint32_t>(c);
        EXPECT_EQ(readings.at(c), syllables) << std::hex << static_cast<uint32_t>(c);
    }

    struct Bad {
        const char *text, *why;
    };
    for (const Bad &b : {Bad{"U+4E00\tkMandarin\tyī\nU+ZZ\tkMandarin\tyī\n", "r.txt: line 2: no code point"},
                         Bad{"U+4E00\tkMandarin\t\n", "r.txt: line 1: no reading"},
                         Bad{"U+4E00\tkMandarin\ty1\n", "r.txt: line 1: no reading \"y1\""},
                         Bad{"U+4E00\tkCantonese\tjat1\n", "r.txt: no Han readings"},
                         Bad{"", "r.txt: no Han readings"}}) {
        pb::HanReadings none;
        error.clear();
        EXPECT_FALSE(pb::parseHanReadings(b.text, "r.txt", &none, &error)) << b.text;
        EXPECT_EQ(error, b.why) << b.text;
    }

    // Files: plain; the real compressed one cut short; none.
    TempDir dir;
    writeText(dir / "plain.txt", text);
    pb::HanReadings fromFile;
    ASSERT_TRUE(pb::readHanReadings((dir / "plain.txt").string(), &fromFile, &error)) << error;
    EXPECT_EQ(fromFile, readings);
    EXPECT_FALSE(pb::readHanReadings((dir / "none.txt").string(), &fromFile, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    if (pb::canReadBzip2() && fs::exists(pb::kDefaultHanReadings)) {
        std::ifstream in(pb::kDefaultHanReadings, std::ios::binary);
        std::string head(200000, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(in.gcount()));
        ASSERT_GT(head.size(), 100000u);
        writeText(dir / "cut.txt.bz2", head);
        EXPECT_FALSE(pb::readHanReadings((dir / "cut.txt.bz2").string(), &fromFile, &error));
        EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    }

    // The overrides: 重庆 "Chongqing" and 六安 "Lu'an" are readings listed,
    // 中村 "Zhangcun" is not (中 reads zhōng); unchecked, all three are taken.
    const navi::mapdb::AdminNames admin = {{500000, "重庆市"}, {500100, "市辖区"}, {500101, "万州区"}};
    std::vector<pb::GeonamesRow> rows;
    for (const auto &[name, chinese] : std::vector<std::pair<std::string, std::string>>{
             {"Wanzhou", "万州区"}, {"Chongqing", "重庆"}, {"Lu'an", "六安"}, {"Zhangcun", "中村"}}) {
        pb::GeonamesRow r;
        r.name = r.asciiName = name;
        r.alternates = {chinese};
        r.featureCode = name == "Wanzhou" ? "PPLA2" : "PPL";
        r.country = "CN";
        r.admin1 = "33";
        r.lat = 30.8;
        r.lon = 108.4;
        rows.push_back(r);
    }
    pb::SourceModel checked, unchecked;
    pb::GeonamesStats stats;
    ASSERT_TRUE(pb::convertGeonames(rows, admin, 0, {}, &checked, &stats, &error, &readings)) << error;
    std::vector<std::string> taken, refused;
    for (const auto &o : checked.overrides) taken.push_back(o.chars + " " + o.reading);
    for (const auto &o : stats.refused) refused.push_back(o.chars + " " + o.reading);
    EXPECT_EQ(taken, (std::vector<std::string>{"重庆 CHONG QING", "六安 LU AN"}));
    EXPECT_EQ(refused, (std::vector<std::string>{"中村 ZHANG CUN"}));
    EXPECT_EQ(stats.overrides, 2u);
    EXPECT_NE(pb::geonamesLines(stats).back().find("2 readings other than the default taken, 1 refused"),
              std::string::npos);
    ASSERT_TRUE(pb::convertGeonames(rows, admin, 0, {}, &unchecked, &stats, &error)) << error;
    EXPECT_EQ(unchecked.overrides.size(), 3u);
    EXPECT_TRUE(stats.refused.empty());
    EXPECT_NE(pb::geonamesLines(stats).back().find("3 readings other than the default taken, not checked"),
              std::string::npos);
}

// ---- Roads and crossings --------------------------------------------------------------------

nlohmann::json way(const std::string &highway, const std::string &name, const std::vector<std::pair<double, double>> &pts,
                   int id, const std::string &ref = "")
{
    nlohmann::json props = {{"highway", highway}, {"@id", "way/" + std::to_string(id)}};
    if (!name.empty()) props["name"] = name;
    if (!ref.empty()) props["ref"] = ref;
    nlohmann::json coords = nlohmann::json::array();
    for (const auto &[x, y] : pts) coords.push_back({x, y});
    return {{"type", "Feature"}, {"properties", props}, {"geometry", {{"type", "LineString"}, {"coordinates", coords}}}};
}

TEST(PoiSourceRoads, HandMadeFile)
{
    TempDir dir;
    const double x = 11.9, y = 57.7, d = 0.001;
    nlohmann::json features = {
        // Storgatan in two pieces meeting at (x+2d, y); Kungsgatan crosses it at (x+d, y).
        way("residential", "Storgatan", {{x, y}, {x + d, y}, {x + 2 * d, y}}, 1),
        way("residential", "Storgatan", {{x + 2 * d, y}, {x + 3 * d, y}}, 2),
        way("tertiary", "Kungsgatan", {{x + d, y - d}, {x + d, y}, {x + d, y + d}}, 3),
        // Unnamed road and a named footway through shared nodes: no crossing.
        way("residential", "", {{x, y - d}, {x, y}}, 4),
        way("footway", "Gangvagen", {{x + d, y + d}, {x + 3 * d, y + d}, {x + 3 * d, y}}, 5),
        // A road known by its ref meets both at Kungsgatan's end: one record
        // at a point of three names.
        way("primary", "", {{x, y + d}, {x + d, y + d}}, 6, "E 6"),
        way("service", "Baksidan", {{x + d, y + d}, {x + d, y + 2 * d}}, 7),
        // A service way's ref is no name; an area is no road.
        way("service", "", {{x + 2 * d, y}, {x + 2 * d, y - d}}, 8, "12"),
    };
    nlohmann::json area = way("residential", "Torget", {{x, y}, {x + d, y}, {x + d, y - d}, {x, y}}, 9);
    area["properties"]["area"] = "yes";
    features.push_back(area);
    writeText(dir / "roads.geojson", nlohmann::json{{"type", "FeatureCollection"}, {"features", features}}.dump());

    pb::SourceCity city;
    std::string error;
    ASSERT_TRUE(pb::readCityRoads((dir / "roads.geojson").string(), &city, &error)) << error;
    std::vector<std::string> names;
    for (const auto &r : city.roads) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Storgatan", "Kungsgatan", "E 6", "Baksidan"}));
    ASSERT_EQ(city.roads[0].lines.size(), 2u);  // the two pieces, each with its points
    EXPECT_EQ(city.roads[0].lines[0].size(), 3u);
    EXPECT_EQ(city.roads[0].lines[1].size(), 2u);
    EXPECT_EQ(city.roads[0].lines[1][1], pt(x + 3 * d, y));
    EXPECT_EQ(city.roads[0].nameEn, "Storgatan");

    struct Expected {
        std::string name;
        double px, py;
    };
    const std::vector<Expected> expected = {{"Storgatan-Kungsgatan", x + d, y}, {"Kungsgatan-E 6", x + d, y + d}};
    ASSERT_EQ(city.crossings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const pb::SourceCrossing &c = city.crossings[i];
        EXPECT_EQ(c.name, expected[i].name);
        EXPECT_EQ(c.name, city.roads[c.roadA].name + "-" + city.roads[c.roadB].name);
        EXPECT_EQ(c.category, 190200);
        EXPECT_EQ(c.at, pt(expected[i].px, expected[i].py));
    }
    // The bounds hold every point, the area's too.
    EXPECT_TRUE(city.roadBounds.contains(pt(x, y - d)));
    EXPECT_TRUE(city.roadBounds.contains(pt(x + 3 * d, y + 2 * d)));
    EXPECT_FALSE(city.roadBounds.contains(pt(x + 4 * d, y)));

    EXPECT_FALSE(pb::readCityRoads((dir / "missing.geojson").string(), &city, &error));
    writeText(dir / "bad.geojson", "{\"type\":");
    EXPECT_FALSE(pb::readCityRoads((dir / "bad.geojson").string(), &city, &error));
}

TEST(PoiSourceRoads, CrossingNamesAreCutAtWholeCharacters)
{
    const std::string a40(40, 'a'), b40(40, 'b');
    EXPECT_EQ(pb::crossingName(a40, b40), a40 + "-" + std::string(22, 'b'));
    EXPECT_EQ(pb::crossingName("中山路", "香港路"), "中山路-香港路");
    // A character of two units fits whole or not at all.
    const std::string wide = "\xF0\xA0\x80\x80";  // U+20000, two UTF-16 units
    auto han = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "路";
        return s;
    };
    EXPECT_EQ(pb::crossingName(han(60), wide + wide), han(60) + "-" + wide);  // 63 units
    EXPECT_EQ(utf16Units(pb::crossingName(han(60), wide + wide)), 63u);
    EXPECT_EQ(pb::crossingName(han(61), wide), han(61) + "-");  // 64 with it
    const std::string long62(62, 'x');
    for (const auto &[a, b] : std::vector<std::pair<std::string, std::string>>{{a40, b40}, {long62, wide}})
        EXPECT_LE(utf16Units(pb::crossingName(a, b)), pb::kCrossingNameUnits);
}

// The sample city's real road file: the named roads are the distinct names
// of its drivable ways, read here plainly (the name, else the ref of a road
// that is no service way), and the crossings are the points that ways of
// two such names share.
TEST(PoiSourceRoads, SampleCityFile)
{
    const nlohmann::json doc = nlohmann::json::parse(gunzip(NAVI_SAMPLE_ROADS));
    const std::set<std::string> drivable = {
        "motorway", "trunk", "primary", "secondary", "tertiary", "unclassified", "residential", "living_street",
        "road", "service", "motorway_link", "trunk_link", "primary_link", "secondary_link", "tertiary_link"};
    std::set<std::string> names;
    std::map<std::pair<long, long>, std::set<std::string>> namesAt;
    for (const auto &f : doc["features"]) {
        const auto &p = f["properties"];
        const auto &g = f["geometry"];
        if (!g.is_object() || (g["type"] != "LineString" && g["type"] != "MultiLineString")) continue;
        std::string highway = p.value("highway", "");
        if (highway == "construction") highway = p.value("construction", "road");
        if (!drivable.count(highway) || p.value("area", "") == "yes") continue;
        std::string name = p.value("name", "");
        if (name.empty() && highway != "service") name = p.value("ref", "");
        if (name.empty()) continue;
        name = navi::citybuild::transliterate(name);
        names.insert(name);
        const auto lines = g["type"] == "LineString" ? nlohmann::json::array({g["coordinates"]}) : g["coordinates"];
        for (const auto &line : lines)
            for (const auto &c : line)
                namesAt[{std::lround(c[0].get<double>() * 1e7), std::lround(c[1].get<double>() * 1e7)}].insert(name);
    }
    size_t crossingPoints = 0;
    for (const auto &[at, n] : namesAt) crossingPoints += n.size() >= 2;

    pb::SourceCity city;
    std::string error;
    ASSERT_TRUE(pb::readCityRoads(NAVI_SAMPLE_ROADS, &city, &error)) << error;
    std::set<std::string> found;
    for (const auto &r : city.roads) EXPECT_TRUE(found.insert(r.name).second) << r.name;  // one road per name
    EXPECT_EQ(found, names);
    EXPECT_GT(names.size(), 1000u);
    EXPECT_EQ(city.crossings.size(), crossingPoints);
    for (const pb::SourceCrossing &c : city.crossings) {
        const auto &there = namesAt[{c.at.x, c.at.y}];
        EXPECT_TRUE(there.count(city.roads[c.roadA].name) && there.count(city.roads[c.roadB].name)) << c.name;
        EXPECT_NE(c.roadA, c.roadB);
    }
}

// ---- The command ----------------------------------------------------------------------------

TEST(PoiSourceCommand, OptionsAndTheSummaryLine)
{
    TempDir dir;
    const std::string out = (dir / "out").string();
    writeText(dir / "pois.csv", kHeader + "中山公园,Zhongshan Park,190101,120.34,36.06,,,370202\n" +
                                    "Slottsskogen,,190101,11.94,57.68,,,\n");
    writeText(dir / "bad.csv", kHeader + "A,,190101,500,36,,,370202\n");
    navi::citybuild::Network net;
    const std::string roads = NAVI_SAMPLE_ROADS;
    auto run = [&](std::vector<std::string> args) { return navi::testsupport::RunTool(NAVI_POIBUILD_EXE, args, dir.path()); };

    // Bad command lines: 2.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {},
             {"--out", out},
             {"--out", out, "--scale", "0", "--source", (dir / "pois.csv").string()},
             {"--out", out, "--scale", "x", "--source", (dir / "pois.csv").string()},
             {"--out", out, "--index", "maybe", "--source", (dir / "pois.csv").string()},
             {"--out", out, "--city", "370200"},
             {"--out", out, "--city", "370202", "--roads", roads},
             {"--out", out, "--city", "370000", "--roads", roads},
             {"--out", out, "--geonames", NAVI_GEONAMES},
             {"--out", out, "--source"},
             {"--out", out, "--bogus", "1"},
             {"--out", out, "--readings", "a", "--readings", "b", "--source", (dir / "pois.csv").string()},
         }) {
        std::string line;
        for (const auto &a : args) line += a + " ";
        EXPECT_EQ(run(args).exit, 2) << line;
    }
    // Bad data: 1, with the file and line.
    auto bad = run({"--out", out, "--source", (dir / "bad.csv").string()});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.err.find("bad.csv: line 2: lon"), std::string::npos) << bad.err;
    bad = run({"--out", out, "--source", (dir / "pois.csv").string()});  // Slottsskogen has no city
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.err.find("pois.csv: line 3:"), std::string::npos) << bad.err;
    bad = run({"--out", out, "--admin", NAVI_ADMIN_TABLE, "--geonames", NAVI_GEONAMES, "--readings",
               (dir / "none.txt").string()});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.err.find("cannot read " + (dir / "none.txt").string()), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "out"));

    // The model's counts: two POIs in two cities, the sample city's roads,
    // three copies of each POI with --scale 3.
    pb::SourceCity city;
    std::string error;
    ASSERT_TRUE(pb::readCityRoads(roads, &city, &error)) << error;
    const auto r = run({"--out", out, "--admin", NAVI_ADMIN_TABLE, "--city", "370200", "--roads", roads, "--source",
                        (dir / "pois.csv").string(), "--index", "off", "--scale", "3", "--categories", NAVI_POI_CATEGORIES});
    ASSERT_EQ(r.exit, 0) << r.err;
    unsigned long long cities = 0, pois = 0, nroads = 0, crossings = 0, names = 0, bytes = 0, ms = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + std::min(r.out.size(), r.out.find("poidata ")),
                          "poidata %llu %llu %llu %llu %llu %llu %llu", &cities, &pois, &nroads,
                          &crossings, &names, &bytes, &ms),
              7)
        << r.out;
    EXPECT_EQ(cities, 1u);  // 370202 and the sample city's point both lie in 370200
    EXPECT_EQ(pois, 6u);
    EXPECT_EQ(nroads, city.roads.size());
    EXPECT_EQ(crossings, city.crossings.size());
    std::set<std::string> distinct = {"中山公园", "Slottsskogen"};
    for (const auto &road : city.roads) distinct.insert(road.name);
    for (const auto &c : city.crossings) distinct.insert(c.name);
    EXPECT_EQ(names, distinct.size());
    // The bytes of every file written: the category file and the data set.
    size_t written = 0;
    for (const auto &e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) written += e.file_size();
    EXPECT_EQ(bytes, written);
    EXPECT_TRUE(fs::exists(fs::path(out) / "data/chn/c370200/poi/poibase.dat"));
}

// A source file is read compressed or plain, as GeoJSON when it opens with
// '{' (after blanks) and as CSV otherwise.
TEST(PoiSourceFiles, FormAndCompression)
{
    TempDir dir;
    const std::string json = nlohmann::json{{"type", "FeatureCollection"},
                                            {"features", {featureOf({"A", "", "190101", "120.1", "36.1", "", "", "370203"})}}}
                                 .dump();
    const fs::path gz = dir / "pois.data";
    gzFile f = gzopen(gz.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = "\n  " + json;
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    writeText(dir / "pois.txt", kHeader + "B,,190101,120.1,36.1,,,370203\n");
    std::vector<pb::SourcePoi> pois;
    std::string error;
    ASSERT_TRUE(pb::readSourceFile(gz.string(), {}, &pois, &error)) << error;
    ASSERT_TRUE(pb::readSourceFile((dir / "pois.txt").string(), {}, &pois, &error)) << error;
    ASSERT_EQ(pois.size(), 2u);
    EXPECT_EQ(pois[0].name, "A");
    EXPECT_EQ(pois[1].name, "B");
    EXPECT_FALSE(pb::readSourceFile((dir / "none.csv").string(), {}, &pois, &error));
    EXPECT_NE(error.find("none.csv"), std::string::npos);
    // A compressed file cut short.
    std::string whole;
    {
        std::ifstream in(gz, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    writeText(dir / "cut.gz", whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(pb::readSourceFile((dir / "cut.gz").string(), {}, &pois, &error));
    EXPECT_EQ(pois.size(), 2u);
}

TEST(PoiSourceModel, ScaleRepeatsPoisAtShiftedPositions)
{
    pb::SourceModel model;
    model.cities[370200].pois.push_back({"A", "", 190101, {100, 200}, "", "", 370202});
    pb::scalePois(&model, 3);
    const auto &pois = model.cities[370200].pois;
    ASSERT_EQ(pois.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pois[k].at, (pb::SourcePoint{100 + k * pb::kScaleStep, 200 + k * pb::kScaleStep}));
        EXPECT_EQ(pois[k].name, "A");
    }
    EXPECT_EQ(model.counts().names, 1u);
}

}  // namespace
