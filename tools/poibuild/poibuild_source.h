// The source side of poibuild: the records a city's POI data is made of, read
// from the sources a user names on the command line, before any file is
// written. A part of poibuild's library; the POI file writers take the model
// as it is here.
//
//   POIs       --source FILE: CSV (header name,name_en,category,lon,lat,
//              address,phone,adcode; RFC 4180 quoting) or GeoJSON points
//              with those properties; --geonames FILE: GeoNames places
//              (data/poi/geonames-cn.tsv.gz) turned into settlements
//   roads      --city ADCODE --roads FILE: the city's named drivable roads
//              as the city builder reads them (tools/citybuild: the same
//              road table and the same transliteration of names), merged by
//              name, each source line's points kept
//   crossings  every point that two differently named roads of a city
//              share: one record per point, named "A-B"
//   readings   the readings of GeoNames places whose romanised name spells
//              another reading of their characters than the default one,
//              checked against Unicode's Han readings where they are given
//
// Every reader refuses bad input with a message that names the file and
// the line (the feature, for GeoJSON); none drops a record silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild.h"

namespace navi::poibuild {

// Category codes the source model gives its own records (data/poi/categories.csv).
inline constexpr int32_t kCategorySettlement = 190100;  // settlements (other places)
inline constexpr int32_t kCategoryCity = 190101;        // capitals and prefecture seats
inline constexpr int32_t kCategoryCounty = 190102;      // county seats
inline constexpr int32_t kCategoryTown = 190103;        // township seats
inline constexpr int32_t kCategoryCrossing = 190200;    // crossings of two named roads

// A crossing's name holds at most this many UTF-16 units.
inline constexpr size_t kCrossingNameUnits = 63;

// A point in ten-millionths of a degree (x longitude, y latitude), the
// precision of the sources: road nodes that are shared stay equal, nodes
// that differ stay apart. The engine's map coordinates are millionths.
struct SourcePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const SourcePoint &) const = default;
};

// A rectangle of SourcePoint coordinates (inclusive).
struct SourceBounds {
    int32_t left = 0, bottom = 0, right = -1, top = -1;
    bool empty() const { return right < left || top < bottom; }
    bool contains(SourcePoint p) const { return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top; }
};

struct SourcePoi {
    std::string name;     // UTF-8
    std::string nameEn;   // English (Latin) name; may be empty
    int32_t category = 0;
    SourcePoint at;
    std::string address;
    std::string phone;
    uint32_t adcode = 0;  // the county or district (a city's own code where it has none)
};

// A house number along a road.
struct SourceHouse {
    std::string number;    // as shown in Chinese ("12号")
    std::string numberEn;  // Latin form ("12"); may be empty
    SourcePoint at;
};

struct SourceRoad {
    std::string name;                          // as the city's map names it
    std::string nameEn;                        // the name when it is Latin, else empty
    std::vector<std::vector<SourcePoint>> lines;  // each source line's points, in file order
    std::vector<SourceHouse> houses;           // its house numbers, in order
};

struct SourceCrossing {
    uint32_t roadA = 0;  // indexes into the city's roads
    uint32_t roadB = 0;
    SourcePoint at;
    std::string name;    // "A-B", at most kCrossingNameUnits UTF-16 units
    int32_t category = kCategoryCrossing;
};

// All of one city (a six-digit city code, XXYY00).
struct SourceCity {
    uint32_t adcode = 0;
    std::vector<SourcePoi> pois;
    std::vector<SourceRoad> roads;
    std::vector<SourceCrossing> crossings;
    SourceBounds roadBounds;  // of every point of the road file (empty without roads)
};

// A reading of a place's characters that differs from their default
// readings: the dictionaries get it as a word.
struct PinyinOverride {
    std::string name;     // the romanised name it was taken from ("Chongqing")
    std::string chars;    // the characters, UTF-8 ("重庆")
    std::string reading;  // one upper-case syllable per character ("CHONG QING")
};

struct SourceCounts {
    size_t cities = 0;
    size_t pois = 0;
    size_t roads = 0;
    size_t crossings = 0;
    size_t names = 0;  // distinct names of POIs, roads and crossings
};

// Whether the data set gets index files: auto lets the writer decide by the
// size of an area's data.
enum class IndexMode { Auto, On, Off };

struct SourceModel {
    std::map<uint32_t, SourceCity> cities;  // by city code
    std::vector<PinyinOverride> overrides;
    IndexMode index = IndexMode::Auto;
    int scale = 1;  // how many times the POIs are repeated (scalePois)
    SourceCounts counts() const;
};

// The city code (XXYY00) of a county code; a province-level municipality's
// districts keep their city code (110105 -> 110100).
inline uint32_t cityOf(uint32_t adcode) { return adcode / 100 * 100; }

// ---- POI sources --------------------------------------------------------------------------

// What the POI readers check a row against.
struct SourceContext {
    const mapdb::AdminNames *admin = nullptr;        // known codes (nullptr: any six digits)
    const std::vector<Category> *categories = nullptr;  // known categories (nullptr: any positive code)
    // The cities given with their roads: a row without an admin code takes
    // the code of the first whose road bounds hold its point.
    std::vector<std::pair<uint32_t, SourceBounds>> cityBounds;
};

// Parses the POIs of a CSV text (name is the file's name for messages).
// Every row must be good: false with *error "NAME: line N: why" for the
// first bad one (wrong header or column count, an open quote, text not in
// UTF-8, an empty name, an unknown category, a coordinate that is no number
// or out of range, an admin code that is not six digits or not in the
// table, an empty admin code outside every given city), and nothing added.
bool parseSourceCsv(std::string_view text, const std::string &name, const SourceContext &context,
                    std::vector<SourcePoi> *pois, std::string *error);
// The same for a GeoJSON feature collection of points (properties as the
// CSV's columns, category and adcode as numbers or strings); messages name
// the feature ("feature 3", counted from 1).
bool parseSourceGeoJson(std::string_view text, const std::string &name, const SourceContext &context,
                        std::vector<SourcePoi> *pois, std::string *error);
// The whole text of a file, gzip-compressed or plain. false with *error when
// it cannot be read or decompressed.
bool readSourceText(const std::string &path, std::string *text, std::string *error);
// Reads a source file (plain or gzip-compressed): GeoJSON when its first
// non-blank character is '{', CSV otherwise.
bool readSourceFile(const std::string &path, const SourceContext &context, std::vector<SourcePoi> *pois,
                    std::string *error);

// ---- Roads and crossings ------------------------------------------------------------------

// The named drivable roads of a road network file (the city builder's GeoJSON,
// plain or gzip-compressed) into city: roads of the drivable kinds of the
// road table (whatever their access), named as the city builder names them
// (their name, else their ref), merged by name; the crossings between them;
// the bounds of the file. False with *error when the file cannot be read.
bool readCityRoads(const std::string &path, SourceCity *city, std::string *error);

// The crossings of a city's roads: every point shared by roads of two or
// more names gives one record, of the first two names among them (in road
// order).
std::vector<SourceCrossing> findCrossings(const std::vector<SourceRoad> &roads);

// "A-B", cut to at most kCrossingNameUnits UTF-16 units (never inside a
// character).
std::string crossingName(const std::string &a, const std::string &b);

// ---- GeoNames ----------------------------------------------------------------------------

// The province code (two digits) of a Chinese GeoNames admin1 code; 0 for
// one the table does not hold.
uint32_t provinceOfGeonames(std::string_view admin1);

// One row of the GeoNames table, the columns poibuild uses.
struct GeonamesRow {
    int line = 0;
    std::string name;       // GeoNames' name
    std::string asciiName;
    std::vector<std::string> alternates;
    double lat = 0, lon = 0;
    std::string featureCode;
    std::string country;
    std::string admin1;
};

// Parses the tab-separated GeoNames table (19 columns a row). false with
// *error naming the line for a short row or a coordinate that is no number.
bool parseGeonames(std::string_view text, const std::string &name, std::vector<GeonamesRow> *rows,
                   std::string *error);

// The alternate names made of Chinese characters only that read the same in
// simplified script, in the row's order (but none led by 中国, the country's
// name, which GeoNames puts before a few places' names).
std::vector<std::string> chineseNamesOf(const GeonamesRow &row);
// The longest alternate name made of Chinese characters only that reads the
// same in simplified script (the first of equal length); empty for none.
std::string chineseNameOf(const GeonamesRow &row);
// The settlement category of a feature code: capitals and prefecture seats
// kCategoryCity, county seats kCategoryCounty, township seats kCategoryTown,
// everything else kCategorySettlement.
int32_t categoryOfFeature(std::string_view featureCode);
// The reading a romanised name spells for the characters of name (UTF-8):
// one syllable per character, upper case, ü as V, separated by spaces,
// digits read as their numerals; it may cover the first characters only
// (a name given without its suffix: "Zongzhai" for 总寨镇). Of the ways to
// cut the name into syllables the one with the most default readings
// counts. Empty when the romanised name spells no reading of them, only
// their default readings, or more than one other syllable, or one that
// differs from the character's default reading in both its initial and its
// final (another name rather than another reading).
PinyinOverride overrideOf(const std::string &chars, const std::string &romanised);

// The Mandarin readings Unicode's Han database lists for each character
// (Unihan_Readings.txt, fields kMandarin, kHanyuPinlu, kXHC1983 and
// kTGHZ2013), each syllable upper case without tone marks, ü as V ("LV").
using HanReadings = std::unordered_map<char32_t, std::set<std::string>>;

// Where Debian's unicode-data installs the readings.
inline constexpr const char *kDefaultHanReadings = "/usr/share/unicode/Unihan_Readings.txt.bz2";

// Parses the readings of the database's text (lines "U+91CD<TAB>kMandarin<TAB>zhòng";
// other fields and comments are passed over). false with *error naming the
// line for a line of those fields that is malformed, or when the text holds
// no readings at all.
bool parseHanReadings(std::string_view text, const std::string &name, HanReadings *readings, std::string *error);
// Reads the readings of a file, bzip2-compressed or plain. false with *error
// when it cannot be read or decompressed or holds no readings.
bool readHanReadings(const std::string &path, HanReadings *readings, std::string *error);
// Whether readHanReadings reads bzip2-compressed files (poibuild built with libbz2).
bool canReadBzip2();

// A place farther than this from every seat of its province lies elsewhere
// (a row whose admin1 code is wrong: villages of Qinghai under Jiangsu's
// code); no county of the province is its. Nor is a matched seat farther
// than this the seat of its city.
inline constexpr double kFarthestSeatKm = 500.0;
// A place whose nearest seat matched no county takes the county of the
// nearest matched seat only this near: farther away it is another county,
// often of another city (villages of Garzê would go to Chengdu).
inline constexpr double kUnmatchedSeatKm = 100.0;

// What the conversion did, for the summary lines.
struct GeonamesStats {
    size_t rows = 0;
    size_t places = 0;           // POIs made
    size_t noChineseName = 0;    // CN rows without a Chinese name (named by their GeoNames name)
    size_t noProvince = 0;       // CN rows of an admin1 code the table lacks (placed by any province's seats)
    size_t otherProvince = 0;    // CN rows taken to the province of the nearest seat (a wrong or unknown admin1 code)
    size_t byNearbySeat = 0;     // CN places whose nearest seat matched no county: the nearest matched seat's
    size_t byNearbyCity = 0;     //   or, that seat farther away, its city's
    size_t capital = 0;          // CN places given their province's capital city (no matched seat near)
    size_t noSeat = 0;           // CN rows with no seat to place them by (left out)
    size_t sampleCityLeftOut = 0;  // CN rows that fall in the sample city's code (left out)
    size_t otherCountry = 0;     // rows of another country outside the sample city (left out)
    size_t sampleCityPlaces = 0; // the sample city's places
    size_t seats = 0;            // seats (PPLC, PPLA, PPLA2, PPLA3, and namedPlaces) of a known province
    size_t namedPlaces = 0;      // places of other feature codes named as a county or city in full
    size_t seatsMatched = 0;     // of them, given a county or city of their province:
    size_t seatsByName = 0;      //   named as it
    size_t seatsByLeadingChars = 0;  //   by a Chinese name that begins its name
    size_t seatsByRomanised = 0;     //   by a romanised name that reads as its name's beginning
    size_t seatsRefused = 0;     // seats whose match lay far from its city's other seats (unmatched)
    std::vector<double> km;      // each CN place's distance to the seat it took its code from
    size_t overrides = 0;
    bool readingsChecked = false;          // the overrides were checked against Unicode's readings
    std::vector<PinyinOverride> refused;   // overrides whose syllables Unicode does not list for their characters
};

// Turns GeoNames rows into settlement POIs of model's cities, every CN row
// a place but those of sampleCity's code: name the Chinese name (the GeoNames
// name where it has none), English name the GeoNames name (its ASCII form
// when it is not Latin-1), category by feature code, address the names of
// the province, city and county. The admin code: a seat's (PPLC, PPLA,
// PPLA2, PPLA3, or a place named as a county in full) is the county or city
// its names give in its province (by name, by leading characters, by
// romanised name; refused where it lies far from its city's other seats);
// any other place's is that of the nearest seat of its province, where that
// seat matched nothing the nearest matched seat's within kUnmatchedSeatKm
// (farther, within kFarthestSeatKm, that seat's city), else the province's
// capital city. A place
// far from every seat of its province and near another's (a wrong admin1
// code) is of the other province. Rows of sampleCity's bounds (any country)
// go to sampleCity's code. Readings that differ from the defaults go to
// model->overrides: with readings, only those whose every syllable readings
// lists for its character (the others to stats->refused). false with *error
// when no row made a place.
bool convertGeonames(const std::vector<GeonamesRow> &rows, const mapdb::AdminNames &admin, uint32_t sampleCity,
                     const SourceBounds &sampleBounds, SourceModel *model, GeonamesStats *stats,
                     std::string *error, const HanReadings *readings = nullptr);

// The summary lines: "poibuild: geonames: 15623 rows, 15589 places (2 of the
// sample city, 891 named by their GeoNames name) ...", the seats matched and
// the distances to them, how the places of unmatched seats were placed, the
// readings taken and refused (or that they were not checked).
std::vector<std::string> geonamesLines(const GeonamesStats &stats);

// ---- The whole model ----------------------------------------------------------------------

// Repeats every POI copies times, copy k shifted by k * kScaleStep in both
// coordinates (copies = 1 keeps the model as it is).
inline constexpr int32_t kScaleStep = 1000;  // ten-millionths of a degree, about 11 m
void scalePois(SourceModel *model, int copies);

}  // namespace navi::poibuild
