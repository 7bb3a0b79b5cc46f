// The whole POI data set of a source model: shared files, dictionaries, and
// per city its area files and index files.
#include "tools/poibuild/poibuild_dataset.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "Engine/poi/poil_area_layout.h"
#include "Engine/poi/poil_index_layout.h"
#include "tools/poibuild/poibuild_area.h"
#include "tools/poibuild/poibuild_dict.h"
#include "tools/poibuild/poibuild_index.h"
#include "tools/poibuild/poibuild_shared.h"

namespace navi::poibuild {
namespace {

// The per-area files' grid step in map coordinates (what the map's
// conversion gives for offsets (1, 1) at their level): x grows east, y is
// counted southward from the mesh origin.
constexpr int32_t kGridStepX = 4, kGridStepY = -3;
// Measured in dictionary index units, not bytes or characters. Longer lists are cut to this length
// before encoding, because encodeArea refuses a text that is too long.
constexpr size_t kTextUnits = 31;     // a POI's name or address
constexpr size_t kRoadTextUnits = 255;
// The highest district ordinal a record can carry. Counties after the 63rd of a city get no
// ordinal, and their POIs fall back to 0, the city itself.
constexpr int32_t kMaxDistrict = 63;
constexpr uint8_t kDataKindCity = 3;

// Rounds toward minus infinity, where plain C++ division rounds toward zero: floorDiv(-1, 10) is
// -((1 + 9) / 10) = -1, not 0. b must be positive.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Returns false so that a caller can report and leave in one statement. A null error drops the
// message.
bool fail(std::string *error, const std::string &why)
{
    if (error != nullptr) *error = why;
    return false;
}

// Code points of UTF-8 text; false for text that is not UTF-8.
bool codePoints(const std::string &s, std::vector<UChar32> *out)
{
    out->clear();
    const auto *p = reinterpret_cast<const uint8_t *>(s.data());
    const int32_t n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        // U8_NEXT moves i past the sequence it read and sets c negative for an ill-formed one, so
        // the loop needs no step of its own.
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
        out->push_back(c);
    }
    return true;
}

// Text the English dictionary holds: Latin-1 characters, no control ones.
bool englishText(const std::string &s)
{
    std::vector<UChar32> cps;
    if (!codePoints(s, &cps)) return false;
    return std::all_of(cps.begin(), cps.end(), [](UChar32 c) { return c >= 0x20 && c <= 0xFF && c != 0x7F; });
}

// Category names come in GBK while the shared files' source takes UTF-8. A failed conversion gives
// an empty name rather than an error.
std::string gbkToUtf8(const std::string &gbk)
{
    if (gbk.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    // One GBK byte gives at most three UTF-8 bytes, so the result fits in one call. The surplus is
    // cut off below to the length ucnv_convert returns.
    std::string out(gbk.size() * 3 + 4, '\0');
    const int32_t n = ucnv_convert("UTF-8", "GBK", out.data(), static_cast<int32_t>(out.size()), gbk.data(),
                                   static_cast<int32_t>(gbk.size()), &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

// Every distinct name of the data set, in the order first met.
struct NameTable {
    DictionarySource source;
    // Text to its position in the source list of that language. chnText and engText add this
    // position to the first extra name's place in the dictionaries, so the source lists must only
    // be appended to.
    std::unordered_map<std::string, size_t> chinese, english;
    // Borrowed from the source model. It must be set before the first addChinese, which
    // dereferences it.
    const std::vector<PinyinOverride> *overrides = nullptr;

    void addChinese(const std::string &text)
    {
        if (text.empty() || chinese.count(text) != 0) return;
        // The position is taken before the push, so it is the index the new name is about to get.
        chinese.emplace(text, source.chinese.size());
        source.chinese.push_back({text, readingOf(text, *overrides)});
    }
    void addEnglish(const std::string &text)
    {
        if (text.empty() || english.count(text) != 0) return;
        english.emplace(text, source.english.size());
        source.english.push_back(text);
    }
};

// The admin-area tree of the admin table: provinces, their cities, the
// cities' counties, each by code.
struct AdminCity {
    uint32_t code = 0;
    std::string name;
    std::vector<std::pair<uint32_t, std::string>> counties;
};
// Keeps its cities in the order the admin table gives them, the order in which the shared area
// tree is written too.
struct AdminProvince {
    uint32_t code = 0;
    std::string name;
    std::vector<AdminCity> cities;
};

// Codes have six digits by level: 110000 is a province, 110100 a city in it, 110105 a county of
// that city. Three passes, one per level, make sure a parent is in the tree before its children
// look for it. A record whose parent is absent is dropped. The maps hold indexes, not pointers,
// because the vectors still grow.
std::vector<AdminProvince> adminTree(const mapdb::AdminNames &admin)
{
    std::vector<AdminProvince> tree;
    std::map<uint32_t, size_t> provinces;
    std::map<uint32_t, std::pair<size_t, size_t>> cities;
    for (const auto &[code, name] : admin) {
        if (code % 10000 == 0) {
            provinces[code] = tree.size();
            tree.push_back({code, name, {}});
        }
    }
    for (const auto &[code, name] : admin) {
        if (code % 10000 == 0 || code % 100 != 0) continue;
        // Clears the last four digits to get the province: 110100 / 10000 * 10000 = 110000.
        const auto p = provinces.find(code / 10000 * 10000);
        if (p == provinces.end()) continue;
        AdminProvince &prov = tree[p->second];
        // A municipality's or province's grouping record ("市辖区", "县",
        // "省直辖县级行政区划") carries the province's name.
        const bool grouping = name == "市辖区" || name == "县" || name.find("直辖") != std::string::npos;
        cities[code] = {p->second, prov.cities.size()};
        prov.cities.push_back({code, grouping ? prov.name : name, {}});
    }
    for (const auto &[code, name] : admin) {
        if (code % 100 == 0) continue;
        // Clears the last two digits to get the city: 110105 / 100 * 100 = 110100.
        const auto c = cities.find(code / 100 * 100);
        if (c == cities.end()) continue;
        tree[c->second.first].cities[c->second.second].counties.emplace_back(code, name);
    }
    return tree;
}

// Both the shared area tree and the output path take the directory name from here, for example
// "c110100". The two must agree for a city's files to be found.
std::string cityDir(uint32_t code) { return "c" + std::to_string(code); }

// A source position moved onto the grid of its mesh, so that meshOffsets can express it in whole
// steps.
struct Snapped {
    size_t mesh = 0;  // index in the city's mesh table
    int32_t x = 0, y = 0;
};

// A city's work: meshes and where every POI and crossing lies in them.
struct CityLayout {
    // Sorted and free of duplicates. An index into this list is the mesh index that the city's
    // records use.
    std::vector<MeshCell> cells;          // the city's meshes in order
    std::vector<Snapped> pois, crossings; // per source record
    std::vector<Snapped> houses;          // per house number, road by road
};

// Rounds to the nearest grid step and holds the offset within 16 bits, since encodeArea refuses a
// position between steps or out of range. A point 10 east and 10 south of the origin gives 10 / 4
// = 2.5, rounded to 3 steps, and -10 / -3 = 3.33, rounded to 3 steps, so it is stored at +12, -9.
Snapped snapIn(const MeshCell &cell, size_t mesh, int32_t x, int32_t y)
{
    const int64_t dx = std::clamp<int64_t>(std::llround(double(x - cell.originX()) / kGridStepX), 0, 0xFFFF);
    const int64_t dy = std::clamp<int64_t>(std::llround(double(y - cell.originY()) / kGridStepY), 0, 0xFFFF);
    return {mesh, static_cast<int32_t>(cell.originX() + dx * kGridStepX),
            static_cast<int32_t>(cell.originY() + dy * kGridStepY)};
}

// Works in two passes: the first collects the cells of all POIs, crossings and houses, the second
// places each point. Mesh indexes are final only once the whole set is known, as a later cell may
// sort before an earlier one. Road positions take no part, because they are stored without a mesh.
CityLayout layOut(const SourceCity &city)
{
    CityLayout l;
    std::set<MeshCell> cells;
    auto cellOf = [](SourcePoint p) { return meshCellOf(mapCoordinate(p.x), mapCoordinate(p.y)); };
    for (const SourcePoi &p : city.pois) cells.insert(cellOf(p.at));
    for (const SourceCrossing &c : city.crossings) cells.insert(cellOf(c.at));
    for (const SourceRoad &r : city.roads)
        for (const SourceHouse &h : r.houses) cells.insert(cellOf(h.at));
    l.cells.assign(cells.begin(), cells.end());
    auto place = [&](SourcePoint p) {
        const MeshCell cell = cellOf(p);
        // The search hits the exact cell, because the first pass inserted the cell of every point
        // placed here. A new kind of point must be added to both passes.
        const size_t m = static_cast<size_t>(std::lower_bound(l.cells.begin(), l.cells.end(), cell) - l.cells.begin());
        return snapIn(cell, m, mapCoordinate(p.x), mapCoordinate(p.y));
    };
    for (const SourcePoi &p : city.pois) l.pois.push_back(place(p.at));
    for (const SourceCrossing &c : city.crossings) l.crossings.push_back(place(c.at));
    // One flat list over all roads. writeDataset reads it back with a running counter, so both
    // loops must visit roads and houses in the same order.
    for (const SourceRoad &r : city.roads)
        for (const SourceHouse &h : r.houses) l.houses.push_back(place(h.at));
    return l;
}

// The largest value of each buffer-sizing figure over the cities written.
struct Maxima {
    int32_t pois = 0, meshes = 0, roads = 0, crossings = 0, meshPois = 0, postings = 0;
    // Index 0 holds the Chinese figures, index 1 the English ones.
    struct Lang {
        int32_t text = 0;      // the largest block read from a text buffer's start
        int32_t roadText = 0;  // road text flags and names
        int32_t wordAreas = 0, wordLists = 0;
    } lang[2];
};

// Raises the slot to v if v is larger and never lowers it. Values beyond 32 bits are held at
// INT32_MAX instead of wrapping to a negative size.
void put(int32_t *slot, int64_t v) { *slot = std::max(*slot, static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX))); }

}  // namespace

// Rows count from 0 southward from kMeshTop, columns from 1 eastward from kMeshLeft. The floor
// division matters for points north or west of that corner: rounding toward zero would put them
// into the first row or column together with points inside the grid.
MeshCell meshCellOf(int32_t x, int32_t y)
{
    MeshCell c;
    c.row = static_cast<int32_t>(floorDiv(int64_t{kMeshTop} - y, kMeshHeight));
    c.column = static_cast<int32_t>(floorDiv(int64_t{x} - kMeshLeft, kMeshWidth)) + 1;
    return c;
}

// A tenth of the source value, rounded to nearest with halves going up: 14 gives 1, 15 gives 2, -5
// gives 0, -6 gives -1. The sum is made in 64 bits so that adding 5 cannot overflow.
int32_t mapCoordinate(int32_t sourceValue) { return static_cast<int32_t>(floorDiv(int64_t{sourceValue} + 5, 10)); }

// Keeps the digits only and drops leading zeros. Up to 9 digits make one word; 10 to 14 make two,
// the last four digits being the second. "010-12345678" becomes 1012345678 and so {101234, 5678}.
// An empty result means there is no number to store; the caller counts it as left out if the text
// was not empty.
std::vector<uint32_t> phoneWords(const std::string &text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    const size_t lead = digits.find_first_not_of('0');
    // No digits at all, or nothing but zeros.
    if (lead == std::string::npos) return {};
    digits.erase(0, lead);
    if (digits.size() <= 9) return {static_cast<uint32_t>(std::stoul(digits))};
    if (digits.size() > 14) return {};
    const uint64_t w = std::stoull(digits.substr(0, digits.size() - 4));
    // Ten leading digits can reach 9999999999, while phoneText reads the first word back as a
    // signed 32-bit value.
    if (w > INT32_MAX) return {};
    return {static_cast<uint32_t>(w), static_cast<uint32_t>(std::stoul(digits.substr(digits.size() - 4)))};
}

// The reverse of phoneWords, except that dropped zeros and punctuation do not come back. The
// second word is padded to four digits: {101234, 56} gives "1012340056". If the second word is
// above the limit, the first is printed alone.
std::string phoneText(const std::vector<uint32_t> &words)
{
    char buf[32] = {};
    if (words.size() == 2 && words[1] <= POILAREA_PHONE_SECOND_MAX)
        std::snprintf(buf, sizeof buf, "%ld%04ld", static_cast<long>(static_cast<int32_t>(words[0])),
                      static_cast<long>(words[1]));
    else if (!words.empty())
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(static_cast<int32_t>(words[0])));
    return buf;
}

// Finds the longest override that starts the name, the first one on a tie, and adds default
// syllables for the characters after it. With an override for the first two characters of a
// four-character name, the result is its reading followed by two default syllables. Without a
// matching override, or for text that is not UTF-8, the reading is empty.
std::string readingOf(const std::string &name, const std::vector<PinyinOverride> &overrides)
{
    const PinyinOverride *best = nullptr;
    for (const PinyinOverride &o : overrides)
        if (!o.chars.empty() && name.starts_with(o.chars) && (best == nullptr || o.chars.size() > best->chars.size()))
            best = &o;
    if (best == nullptr) return {};
    std::vector<UChar32> all, head;
    if (!codePoints(name, &all) || !codePoints(best->chars, &head)) return {};
    std::string reading = best->reading;
    for (size_t i = head.size(); i < all.size(); ++i) {
        // defaultSyllable takes one UTF-16 unit, so a character above 0xFFFF cannot be asked for.
        // It gets "-", like one without a syllable, which keeps one entry per character.
        const std::string s = all[i] <= 0xFFFF ? defaultSyllable(static_cast<char16_t>(all[i])) : std::string();
        reading += " " + (s.empty() ? std::string("-") : s);
    }
    return reading;
}

// Adds the slash only where one is missing. An empty outDir stays empty, so the root is then
// relative to the working directory.
std::string dataRoot(const std::string &outDir)
{
    return (outDir.empty() || outDir.back() == '/' ? outDir : outDir + "/") + kDataRegionDir;
}

// Builds everything in memory first and then writes: shared files are encoded for their
// dictionaries, cities are turned into records and measured, indexes are encoded, shared files are
// encoded again with the figures, and then the files go out city by city. Failures up to the
// second shared encoding leave the disk untouched; a later one can leave some cities written.
// counts is filled on success only.
bool writeDataset(const std::string &outDir, const SourceModel &model, const DatasetOptions &options,
                  DatasetCounts *counts, std::string *error)
{
    if (options.admin == nullptr || options.admin->empty()) return fail(error, "the POI data needs the admin table");
    DatasetCounts n;
    const std::string root = dataRoot(outDir);
    // cityOfCode keeps pointers into this tree, so it must stay unchanged until the cities are
    // done.
    const std::vector<AdminProvince> tree = adminTree(*options.admin);

    // Where each city lies in the tree, and its counties' ordinals.
    std::map<uint32_t, const AdminCity *> cityOfCode;
    for (const AdminProvince &p : tree)
        for (const AdminCity &c : p.cities) cityOfCode[c.code] = &c;
    std::vector<const SourceCity *> cities;
    for (const auto &[code, city] : model.cities) {
        // A city with neither POIs nor roads gets no directory, even if it has crossings.
        if (city.pois.empty() && city.roads.empty()) continue;
        if (cityOfCode.count(code) == 0)
            return fail(error, "city " + std::to_string(code) + " is not a city of the admin table");
        // From here on a city is known by its adcode, which must equal the model's key:
        // cityOfCode.at(src->adcode) below would throw otherwise.
        cities.push_back(&city);
    }

    // Categories: the list's tree and map, or the codes the POIs use.
    SharedSource shared;
    shared.kind = kDataKindCity;
    shared.version = options.version;
    shared.languages = 2;
    // Category code to its place in shared.categoryMap, the number a POI record stores.
    std::map<int32_t, int16_t> categoryIndex;
    // Category code to the group that orders POIs inside a mesh.
    std::map<int32_t, int32_t> groupOf;
    if (options.categories != nullptr) {
        std::map<int32_t, SharedCategory *> byCode;
        std::map<int32_t, int32_t> topOf;
        std::vector<int32_t> tops;
        // Children are added after their parent (the list defines a parent
        // on an earlier line); the nodes are placed once the tree is whole.
        std::map<int32_t, std::vector<int32_t>> children;
        std::map<int32_t, const Category *> rows;
        for (const Category &c : *options.categories) {
            rows[c.code] = &c;
            if (c.parent == 0) {
                tops.push_back(c.code);
                topOf[c.code] = c.code;
            } else {
                children[c.parent].push_back(c.code);
                // Takes over the parent's top, so a category at any depth gets its root without a
                // walk up the tree. This relies on the parent's row having been handled already.
                topOf[c.code] = topOf[c.parent];
            }
        }
        // The lambda is handed itself as self because it cannot name itself while it is being
        // defined. Children keep the order of the list.
        auto nodeOf = [&](auto &self, int32_t code) -> SharedCategory {
            SharedCategory node;
            node.code = code;
            node.name = {gbkToUtf8(rows[code]->names[0]), gbkToUtf8(rows[code]->names[1])};
            for (int32_t k : children[code]) node.children.push_back(self(self, k));
            return node;
        };
        for (int32_t t : tops) shared.categories.push_back(nodeOf(nodeOf, t));
        for (const Category &c : *options.categories) {
            categoryIndex[c.code] = static_cast<int16_t>(shared.categoryMap.size());
            shared.categoryMap.emplace_back(c.code, topOf[c.code]);
            // The group is the ordinal of the top category: the third one gives group 2. Top
            // categories past the last group share that last group, as a mesh has a fixed number
            // of them.
            const auto t = std::find(tops.begin(), tops.end(), topOf[c.code]);
            groupOf[c.code] = std::min<int32_t>(static_cast<int32_t>(t - tops.begin()), POILAREA_MESH_GROUPS - 1);
        }
    } else {
        // The set yields the codes in ascending order, so the indexes do not depend on the order
        // of cities or POIs. Each code is its own top, and all share group 0.
        std::set<int32_t> used;
        for (const SourceCity *c : cities)
            for (const SourcePoi &p : c->pois) used.insert(p.category);
        for (int32_t code : used) {
            categoryIndex[code] = static_cast<int16_t>(shared.categoryMap.size());
            shared.categoryMap.emplace_back(code, code);
            groupOf[code] = 0;
        }
    }
    // Must come before the records are built: there categoryIndex.at would throw for an unknown
    // code.
    for (const SourceCity *c : cities)
        for (const SourcePoi &p : c->pois)
            if (categoryIndex.count(p.category) == 0)
                return fail(error, "category " + std::to_string(p.category) + " is not in the category list");

    // The admin-area tree; cities with data name their directory.
    std::set<uint32_t> written;
    for (const SourceCity *c : cities) written.insert(c->adcode);
    for (const AdminProvince &p : tree) {
        SharedArea prov;
        prov.level = 1;
        prov.codes = {static_cast<int32_t>(p.code)};
        prov.name.chinese = p.name;
        for (const AdminCity &c : p.cities) {
            SharedArea city;
            city.level = 2;
            city.codes = {static_cast<int32_t>(c.code)};
            // Cities without data stay in the tree but name no directory.
            if (written.count(c.code) != 0) city.dirs = {cityDir(c.code)};
            city.name.chinese = c.name;
            for (const auto &[code, name] : c.counties) {
                SharedArea county;
                county.level = 3;
                county.codes = {static_cast<int32_t>(code)};
                county.name.chinese = name;
                city.children.push_back(std::move(county));
            }
            prov.children.push_back(std::move(city));
        }
        shared.provinces.push_back(std::move(prov));
    }

    // Every name of the cities' records.
    NameTable names;
    names.overrides = &model.overrides;
    // English text outside the accepted characters is not an error. It is left out here, engText
    // later finds no entry for it, and the record's English text stays empty.
    auto addText = [&](const std::string &chinese, const std::string &english) {
        names.addChinese(chinese);
        if (englishText(english)) names.addEnglish(english);
    };
    // Must cover every Chinese text that chnText is asked for below, since that lookup throws for
    // a missing one. Names go in whole; cutting to the length limit happens later, on the index
    // lists.
    for (const SourceCity *c : cities) {
        for (const SourcePoi &p : c->pois) {
            addText(p.name, p.nameEn);
            addText(p.address, "");
        }
        for (const SourceRoad &r : c->roads) {
            addText(r.name, r.nameEn);
            for (const SourceHouse &h : r.houses) addText(h.number, h.numberEn);
        }
    }
    shared.extraNames = names.source;
    shared.userDictionary = true;

    // Per city: its records in the files' form, measured for the maxima.
    SharedFiles files;
    std::vector<std::pair<AreaSet, std::vector<IndexCity>>> areas;
    Maxima mx;
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> meshPairs;  // mesh number -> (city, mesh id)
    // The dictionaries come with the shared files, whose statistics need the
    // cities' figures: a first encoding gives the dictionaries (which do not
    // depend on the statistics), the final one follows the cities.
    if (!encodeShared(shared, &files, error)) return false;
    // A reference into files, which the second encodeShared fills again. All uses of dict lie
    // before that call.
    const Dictionaries &dict = files.dictionaries;
    // extraChinese is where the cities' names start in the dictionary's list, so the name's own
    // position is added to it. An empty text gives an empty list, and each cut is counted in
    // textsCut.
    auto chnText = [&](const std::string &s, size_t limit) {
        std::vector<uint16_t> t;
        if (!s.empty()) t = dict.chineseIndexes[files.extraChinese + names.chinese.at(s)];
        if (t.size() > limit) {
            t.resize(limit);
            ++n.textsCut;
        }
        return t;
    };
    auto engText = [&](const std::string &s, size_t limit) {
        std::vector<uint16_t> t;
        // find and not at, because a name that englishText refused was never added.
        const auto it = names.english.find(s);
        if (!s.empty() && it != names.english.end()) t = dict.englishIndexes[files.extraEnglish + it->second];
        if (t.size() > limit) {
            t.resize(limit);
            ++n.textsCut;
        }
        return t;
    };

    for (const SourceCity *src : cities) {
        const AdminCity &admin = *cityOfCode.at(src->adcode);
        std::map<uint32_t, uint8_t> district;
        // District ordinals start at 1 and follow the county order of the shared area tree: the
        // first county is 1, the second 2.
        for (size_t i = 0; i < admin.counties.size() && i < kMaxDistrict; ++i)
            district[admin.counties[i].first] = static_cast<uint8_t>(i + 1);
        const CityLayout layout = layOut(*src);

        // Every set holds exactly one city, as each city has its own directory.
        AreaSet set;
        set.version = options.version;
        set.gridStepX = kGridStepX;
        set.gridStepY = kGridStepY;
        AreaCity city;
        city.dataCode = static_cast<int32_t>(src->adcode);
        city.meshes.resize(layout.cells.size());
        // A mesh's id is its national mesh number, which the records carry
        // and a search by id looks up in the global mesh index; a city with
        // a mesh off the national grid numbers its meshes 1, 2, ... instead.
        const bool onGrid = std::all_of(layout.cells.begin(), layout.cells.end(),
                                        [](const MeshCell &cell) { return cell.number() > 0; });
        for (size_t m = 0; m < layout.cells.size(); ++m) {
            city.meshes[m].originX = layout.cells[m].originX();
            city.meshes[m].originY = layout.cells[m].originY();
            // One cell off the grid switches the whole city to running numbers, so the two kinds
            // of id are not mixed within a city.
            city.meshes[m].id = onGrid ? layout.cells[m].number() : static_cast<int32_t>(m + 1);
        }
        // POIs by mesh, by group inside a mesh, in source order otherwise.
        std::vector<size_t> order(src->pois.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // encodeArea wants a mesh's POIs in ascending group order. The stable sort keeps source
        // order within a group, so the same input gives the same numbering.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const size_t ma = layout.pois[a].mesh, mb = layout.pois[b].mesh;
            return ma != mb ? ma < mb : groupOf[src->pois[a].category] < groupOf[src->pois[b].category];
        });
        int64_t chnNames = 0, engNames = 0, chnAddr = 0, phones = 0;
        std::vector<int64_t> addrPerMesh(layout.cells.size(), 0);
        // Filled in the same loop that numbers the POIs, so names[k] belongs to the POI with id k
        // + 1. A name must be pushed for each POI, even an empty one, to keep that match.
        IndexCity chnIndex, engIndex;
        chnIndex.code = engIndex.code = city.dataCode;
        int32_t id = 0;
        for (size_t i : order) {
            const SourcePoi &s = src->pois[i];
            AreaPoi p;
            p.id = ++id;
            p.category = categoryIndex.at(s.category);
            p.group = groupOf[s.category];
            p.x = layout.pois[i].x;
            p.y = layout.pois[i].y;
            p.phone = phoneWords(s.phone);
            // Counts phones that were given but could not be stored, not POIs without one.
            if (p.phone.empty() && !s.phone.empty()) ++n.phonesLeftOut;
            p.name = {chnText(s.name, kTextUnits), engText(s.nameEn, kTextUnits)};
            p.address = {chnText(s.address, kTextUnits), {}};
            const auto d = district.find(s.adcode);
            p.district = d == district.end() ? 0 : d->second;
            // These sums are in bytes: two per text unit, four per phone word.
            chnNames += 2 * int64_t(p.name.chn.size());
            engNames += 2 * int64_t(p.name.eng.size());
            chnAddr += 2 * int64_t(p.address.chn.size());
            addrPerMesh[layout.pois[i].mesh] += 2 * int64_t(p.address.chn.size());
            phones += 4 * int64_t(p.phone.size());
            chnIndex.names.push_back(p.name.chn);
            engIndex.names.push_back(p.name.eng);
            // p is moved away here, so the measures and index names above have to be taken first.
            city.meshes[layout.pois[i].mesh].pois.push_back(std::move(p));
        }
        int64_t chnRoads = 0, engRoads = 0;
        // Runs on across roads and is not reset, matching the flat layout.houses.
        size_t houseNo = 0;
        for (const SourceRoad &r : src->roads) {
            AreaRoad road;
            // A road's position is the first point of its first line, not snapped to the grid
            // since road positions are stored as they are. A road without points stays at 0, 0.
            if (!r.lines.empty() && !r.lines[0].empty()) {
                road.x = mapCoordinate(r.lines[0][0].x);
                road.y = mapCoordinate(r.lines[0][0].y);
            }
            road.name = {chnText(r.name, kRoadTextUnits), engText(r.nameEn, kRoadTextUnits)};
            // Two bytes of flags per road plus two per unit: a name of 4 units takes 10 bytes.
            chnRoads += 2 + 2 * int64_t(road.name.chn.size());
            engRoads += 2 + 2 * int64_t(road.name.eng.size());
            for (const SourceHouse &h : r.houses) {
                const Snapped &at = layout.houses[houseNo++];
                AreaHouse house;
                house.mesh = static_cast<uint16_t>(at.mesh);
                house.x = at.x;
                house.y = at.y;
                house.number = {chnText(h.number, kRoadTextUnits), engText(h.numberEn, kRoadTextUnits)};
                road.houses.push_back(std::move(house));
            }
            city.roads.push_back(std::move(road));
        }
        for (size_t k = 0; k < src->crossings.size(); ++k) {
            const SourceCrossing &c = src->crossings[k];
            // A crossing that names a road the city does not have is skipped. k still advances, so
            // objectId and the lookup in layout.crossings keep following the source position.
            if (c.roadA >= city.roads.size() || c.roadB >= city.roads.size()) continue;
            AreaCrossing x;
            x.otherRoad = static_cast<int32_t>(c.roadB);
            x.mesh = static_cast<uint16_t>(layout.crossings[k].mesh);
            x.objectId = static_cast<int32_t>(k + 1);
            x.x = layout.crossings[k].x;
            x.y = layout.crossings[k].y;
            // The crossing is stored under roadA only, with roadB as the other road.
            city.roads[c.roadA].crossings.push_back(x);
        }

        // Measures.
        const int32_t np = static_cast<int32_t>(src->pois.size());
        put(&mx.pois, np);
        put(&mx.meshes, static_cast<int64_t>(city.meshes.size()));
        put(&mx.roads, static_cast<int64_t>(city.roads.size()));
        put(&mx.crossings, static_cast<int64_t>(src->crossings.size()));
        for (const AreaMesh &m : city.meshes) put(&mx.meshPois, static_cast<int64_t>(m.pois.size()));
        // A city without any placed point has no meshes, and max_element on an empty list would
        // give an end iterator that must not be read.
        const int64_t addrMax = addrPerMesh.empty() ? 0 : *std::max_element(addrPerMesh.begin(), addrPerMesh.end());
        // The largest block counts, not the sum, because each block is read from the start of the
        // buffer.
        put(&mx.lang[0].text, std::max({chnNames, chnAddr, addrMax, phones, chnRoads}));
        put(&mx.lang[1].text, std::max({engNames, addrMax, phones, engRoads}));
        put(&mx.lang[0].roadText, chnRoads);
        put(&mx.lang[1].roadText, engRoads);
        // Counts what a name adds to the index: for Chinese the entries nameCharacters returns,
        // for English the units of the text.
        int64_t places = 0;
        for (const auto &name : chnIndex.names) places += static_cast<int64_t>(nameCharacters(dict, name).size());
        int64_t engPlaces = 0;
        for (const auto &name : engIndex.names) engPlaces += static_cast<int64_t>(name.size());
        put(&mx.postings, std::max(places, engPlaces) + 1);

        // Every city is indexed unless the index is switched off: the
        // kernel's name searches read it instead of scanning the names.
        const bool indexed = model.index != IndexMode::Off;
        std::vector<IndexCity> index;
        // Chinese first, English second. An empty list marks a city without index, which the later
        // loops test.
        if (indexed) index = {chnIndex, engIndex};
        // Records the mesh's position in the city, counted from 1, under its national number.
        // Meshes off the grid or without POIs are left out. It reads city.meshes, so it must run
        // before city is moved into the set.
        for (size_t m = 0; m < layout.cells.size(); ++m)
            if (const int32_t no = layout.cells[m].number(); no > 0 && !city.meshes[m].pois.empty())
                meshPairs[no].emplace_back(city.dataCode, static_cast<int32_t>(m + 1));
        set.cities.push_back(std::move(city));
        areas.emplace_back(std::move(set), std::move(index));
        ++n.cities;
        n.pois += src->pois.size();
        n.roads += src->roads.size();
        n.crossings += src->crossings.size();
        n.nameRecords += src->pois.size() + src->roads.size();
    }

    // Index files: encoded now, measured for the English word index.
    std::vector<std::pair<IndexFile, IndexFile>> indexFiles(areas.size());
    // indexFiles runs parallel to areas; the entry of a city without index stays empty and is not
    // used.
    for (size_t i = 0; i < areas.size(); ++i) {
        if (areas[i].second.empty()) continue;
        if (!encodeChineseIndex(dict, {areas[i].second[0]}, options.version, &indexFiles[i].first, error) ||
            !encodeEnglishIndex(dict, {areas[i].second[1]}, EngIndexFormat::New, options.version,
                                &indexFiles[i].second, error))
            return false;
        for (const IndexBlocks &b : indexFiles[i].second.cities) {
            // A block with head 0 has no tables to measure.
            if (b.head == 0) continue;
            // The table sizes are the distances between neighbouring offsets in the block.
            put(&mx.lang[1].wordAreas, b.listsAt - b.countsAt);
            put(&mx.lang[1].wordLists, b.offset2 - b.listsAt);
        }
        ++n.indexedCities;
    }

    // The statistics, and the global mesh index.
    shared.maxima[0] = mx.pois;
    shared.maxima[1] = mx.meshes;
    shared.maxima[5] = mx.roads;
    shared.maxima[6] = mx.crossings;
    shared.maxima[12] = mx.postings;
    shared.secondMaxima[0] = mx.meshPois;
    shared.langMaxima.assign(2, {});
    shared.langExtra.assign(2, {});
    for (int k = 0; k < 2; ++k) {
        shared.langMaxima[k][0] = mx.lang[k].text;
        shared.langMaxima[k][3] = mx.lang[k].roadText;
        shared.langMaxima[k][4] = mx.lang[k].wordAreas;
        shared.langMaxima[k][5] = mx.lang[k].wordLists;
        // The product is formed in 64 bits and then capped, as four times a large posting count
        // can exceed 32 bits.
        shared.langExtra[k][1] = static_cast<int32_t>(std::min<int64_t>(4 * int64_t{mx.postings}, INT32_MAX));
    }
    // The map is sorted, so its last key is the highest mesh number. Blocks lie at number - 1; if
    // the highest is 500, there are 500 blocks, and numbers without data keep an empty one.
    if (!meshPairs.empty()) shared.meshBlocks.resize(static_cast<size_t>(meshPairs.rbegin()->first));
    for (const auto &[no, pairs] : meshPairs) {
        Bytes &b = shared.meshBlocks[static_cast<size_t>(no) - 1];
        for (const auto &[code, mesh] : pairs) {
            if (b.size() + 8 > POILSH_MESH_BLOCK_MAX) break;  // 24 cities share no mesh in practice
            // Eight bytes per pair, city code then mesh, each with its low byte first: 0x00010203
            // is stored as 03 02 01 00.
            for (int32_t v : {code, mesh})
                for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
        }
    }
    if (!encodeShared(shared, &files, error)) return false;

    for (size_t i = 0; i < areas.size(); ++i) {
        const AreaSet &set = areas[i].first;
        const std::string dir = root + cityDir(static_cast<uint32_t>(set.cities[0].dataCode)) + "/";
        AreaFiles f;
        if (!encodeArea(set, &f, error) || !writeAreaFiles(dir, f, error)) return false;
        for (const Bytes *b : {&f.base, &f.chn, &f.eng, &f.relate, &f.onroute, &f.ext}) n.bytes += b->size();
        if (areas[i].second.empty()) {
            // An earlier run may have left index files in this directory that no longer fit the
            // new POI numbering. The error code overload is used because a file that is not there
            // is no failure.
            std::error_code ec;
            std::filesystem::remove(dir + POILAREA_CHN_FOLDER "/" POILIDX_CHN_FILE_NAME, ec);
            std::filesystem::remove(dir + POILAREA_ENG_FOLDER "/" POILIDX_ENG_FILE_NAME, ec);
            continue;
        }
        if (!writeFileAtomically(dir + POILAREA_CHN_FOLDER "/" POILIDX_CHN_FILE_NAME, indexFiles[i].first.bytes,
                                 error) ||
            !writeFileAtomically(dir + POILAREA_ENG_FOLDER "/" POILIDX_ENG_FILE_NAME, indexFiles[i].second.bytes,
                                 error))
            return false;
        n.bytes += indexFiles[i].first.bytes.size() + indexFiles[i].second.bytes.size();
    }
    // The shared files last: a data set whose statistics file is there is
    // whole (the build takes that file for the data set).
    if (!writeShared(root, files, true, error)) return false;
    for (const Bytes *b : {&files.stat, &files.acb, &files.meshIdx, &files.acbChn, &files.acbEng, &files.userDic,
                           &files.dicChn, &files.dicEng})
        n.bytes += b->size();
    if (counts != nullptr) *counts = n;
    return true;
}

}  // namespace navi::poibuild
