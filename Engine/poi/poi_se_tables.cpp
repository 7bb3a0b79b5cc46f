/*
 * The POI search kernel's admin-area and category tables and its admin-code
 * lookups (see poi_se_tables.h).
 */
#include "Engine/poi/poi_se_tables.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "Engine/data/dbl_poil.h"

// Turns the data library's admin-area and category trees into fixed arrays that callers browse,
// and answers code lookups on the trees themselves. The tree builders write siblings as
// consecutive blocks and link a parent to the first entry of its block. The getters hand out
// pointers into these arrays, and a request in another admin mode rebuilds the list in place, so
// earlier pointers then see new entries. Index lookups walk the library's tree, so their positions
// count hidden provinces and differ from list positions. The category code map must be filled
// before categories can be marked, because the marks are kept per map entry.
std::span<const tagPOILADAREAOUT> poi_se_LibraryProvinces()
{
    tagPOILADAREAOUT *out = nullptr;
    const int32_t n = dbl_poil_GetAdareaList(0, &out);
    if (n <= 0 || out == nullptr) return {};
    return {out, static_cast<size_t>(n)};
}

// The span views the library's own memory and copies nothing. A count without a child pointer is
// treated as no children, so callers can loop without checks.
std::span<const tagPOILADAREAOUT> poi_se_LibraryChildren(const tagPOILADAREAOUT &area)
{
    if (area.lChildren <= 0 || area.pstFirstChild == nullptr) return {};
    return {area.pstFirstChild, static_cast<size_t>(area.lChildren)};
}

namespace {

constexpr int32_t kCountryChina = 156;
// Levels of dbl_poil_GetSpecLevelAdCode.
constexpr int32_t kLevelCountry = 0;
constexpr int32_t kLevelProvince = 1;
constexpr int32_t kLevelCity = 3;
constexpr int32_t kLevelCounty = 4;

// Spells of the whole-country and whole-area entries.
constexpr char16_t kSpellCountry[] = u"QG";
constexpr char16_t kSpellWhole[] = u"QS";

// Applies to three codes only. Without a configuration record they are hidden, as they are for
// every flag value other than POI_REGION_SHOWN.
bool hidden(int32_t code)
{
    const bool special = code == 710000 || code == 810000 || code == 820000;
    return special && (g_pstPoiConfig == nullptr || g_pstPoiConfig->lRegionFlag != POI_REGION_SHOWN);
}

// The whole-province entry of these provinces reads "whole city".
bool cityLikeProvince(int32_t code)
{
    // 710000 is left out although poi_se_IsMunicipality accepts it, so its whole-area entry uses
    // the word for a province.
    return code == 110000 || code == 120000 || code == 310000 || code == 500000 || code == 810000 || code == 820000;
}

// Falls back to simplified Chinese so that texts can be chosen before the configuration record
// exists.
int32_t language() { return g_pstPoiConfig != nullptr ? g_pstPoiConfig->lLanguage : POI_LANG_SIMPLIFIED; }

template <size_t N>
void copyText(GCHAR (&to)[N], const char16_t *from)
{
    // Zeroing the whole target first and copying at most N - 1 units guarantees a terminator: an
    // array of 8 takes 7 units and cuts the rest.
    std::fill(std::begin(to), std::end(to), GCHAR{0});
    for (size_t i = 0; i + 1 < N && from[i] != 0; ++i) to[i] = static_cast<GCHAR>(from[i]);
}

template <size_t N, size_t M>
void copyUnits(GCHAR (&to)[N], const GCHAR (&from)[M])
{
    std::fill(std::begin(to), std::end(to), GCHAR{0});
    // Also stops at the source's own size M, so a source array filled to its last unit without a
    // terminator is not read past its end.
    for (size_t i = 0; i + 1 < N && i < M && from[i] != 0; ++i) to[i] = from[i];
}

// Maps a special city code to its regular one and returns every other code unchanged, so it can be
// applied to any city.
int32_t regularCode(int32_t code)
{
    int32_t regular = 0;
    return dbl_poil_RestoreToNomalAdCode(code, &regular) == 1 ? regular : code;
}

std::span<const tagPOILADAREAOUT> libraryProvinces() { return poi_se_LibraryProvinces(); }

std::span<const tagPOILADAREAOUT> children(const tagPOILADAREAOUT &a) { return poi_se_LibraryChildren(a); }

std::span<const tagPOILCATEGORYOUT> libraryCategories()
{
    tagPOILCATEGORYOUT *out = nullptr;
    const int32_t n = dbl_poil_GetCategoryList(&out);
    if (n <= 0 || out == nullptr) return {};
    return {out, static_cast<size_t>(n)};
}

std::span<const tagPOILCATEGORYOUT> children(const tagPOILCATEGORYOUT &c)
{
    if (c.lChildren <= 0 || c.pstFirstChild == nullptr) return {};
    return {c.pstFirstChild, static_cast<size_t>(c.lChildren)};
}

// Appends entries to the admin-area list within its capacity.
class AreaWriter {
public:
    explicit AreaWriter(tagVMADAREA *list) : list_(list) {}
    tagVMADAREA *add(int32_t code, const char16_t *spell, const char16_t *name)
    {
        // A refused entry is remembered in full_, so a builder may ignore single results and ask
        // full() once at the end.
        if (used_ >= POI_MAX_ADAREAS) {
            full_ = true;
            return nullptr;
        }
        tagVMADAREA &e = list_[used_++];
        // Clearing the entry matters because the array is reused by each rebuild: an old child
        // pointer would otherwise survive. Entries that get no link later keep a null pSubAdarea.
        std::memset(&e, 0, sizeof e);
        e.lDataFlag = 1;
        e.lAdminCode = code;
        copyText(e.szSpell, spell);
        copyText(e.szName, name);
        return &e;
    }
    tagVMADAREA *add(int32_t code, const tagPOILADAREAOUT &from, int32_t subCount)
    {
        // Starts from an entry with empty texts, then copies the library's name and spell, each
        // cut to the size of its target.
        tagVMADAREA *e = add(code, u"", u"");
        if (e == nullptr) return nullptr;
        copyUnits(e->szName, from.szName);
        copyUnits(e->szSpell, from.szSpell);
        e->lNumberOfSubAdarea = subCount;
        return e;
    }
    int32_t used() const { return used_; }
    bool full() const { return full_; }
    // Does no range check; the position must be that of an entry already added. The array never
    // moves, so the pointer stays good while more entries are appended.
    tagVMADAREA *at(int32_t i) { return &list_[i]; }

private:
    tagVMADAREA *list_;
    int32_t used_ = 0;
    bool full_ = false;
};

const char16_t *wholeName(bool city)
{
    // Only English needs its own words here, since these two Chinese words are written alike in
    // both scripts.
    if (language() == POI_LANG_ENGLISH) return city ? u"City" : u"Province";
    return city ? u"全市" : u"全省";
}

const char16_t *countryName()
{
    switch (language()) {
    case POI_LANG_ENGLISH: return u"Country";
    case POI_LANG_TRADITIONAL: return u"全國";
    default: return u"全国";
    }
}

// Writes three blocks one after the other: provinces, cities, counties. Each count is the growth
// of used() since the block before, so 30 entries after the first block and 330 after the second
// give 300 cities. The entries are not linked to each other; callers find a block through the
// counts.
bool buildFlat(std::span<const tagPOILADAREAOUT> provinces, AreaWriter &w, tagPOIOUTPARAMS &out)
{
    for (const tagPOILADAREAOUT &p : provinces)
        if (!hidden(p.lAdCode)) w.add(p.lAdCode, p, p.lChildren);
    out.lProvCount = w.used();
    for (const tagPOILADAREAOUT &p : provinces) {
        if (hidden(p.lAdCode)) continue;
        // A municipality stands in the city block as itself, under its province code. Its own
        // cities are left out here, and the county block skips it as well.
        if (poi_se_IsMunicipality(p.lAdCode)) {
            w.add(p.lAdCode, p, p.lChildren);
            continue;
        }
        // City codes are stored in regular form, while the county codes below are taken from the
        // library as they are.
        for (const tagPOILADAREAOUT &c : children(p)) w.add(regularCode(c.lAdCode), c, c.lChildren);
    }
    out.lCityCount = w.used() - out.lProvCount;
    for (const tagPOILADAREAOUT &p : provinces) {
        if (hidden(p.lAdCode) || poi_se_IsMunicipality(p.lAdCode)) continue;
        for (const tagPOILADAREAOUT &c : children(p))
            for (const tagPOILADAREAOUT &d : children(c)) w.add(d.lAdCode, d, 0);
    }
    out.lCountyCount = w.used() - out.lProvCount - out.lCityCount;
    // Overflow is checked once here because the loops above ignore refused entries.
    return !w.full();
}

// Builds the linked form level by level. A level is finished before the next one starts, which
// keeps the children of one parent side by side, so a pointer and a count describe them.
bool buildTree(std::span<const tagPOILADAREAOUT> provinces, AreaWriter &w, tagPOIOUTPARAMS &out)
{
    // Level 1: the shown provinces, then the whole country.
    std::vector<const tagPOILADAREAOUT *> shown;
    for (const tagPOILADAREAOUT &p : provinces)
        if (!hidden(p.lAdCode)) {
            shown.push_back(&p);
            // One more than the library's count, for the whole-province entry that opens the child
            // block.
            w.add(p.lAdCode, p, p.lChildren + 1);
        }
    // The country entry goes last so that shown province i keeps list position i, which the
    // linking steps below rely on.
    w.add(0, kSpellCountry, countryName());
    out.lProvCount = w.used();
    if (w.full()) return false;
    // Level 2: per province a whole-province entry, then its cities.
    std::vector<int32_t> cityEntries;  // list position of each city entry, in walk order
    for (size_t i = 0; i < shown.size(); ++i) {
        const tagPOILADAREAOUT &p = *shown[i];
        tagVMADAREA *whole = w.add(p.lAdCode, kSpellWhole, wholeName(cityLikeProvince(p.lAdCode)));
        if (whole == nullptr) return false;
        // The whole-province entry is the first of its block, so it serves as the link to the
        // block.
        w.at(static_cast<int32_t>(i))->pSubAdarea = whole;
        for (const tagPOILADAREAOUT &c : children(p)) {
            // The position is noted before the entry is added, when used() is still the index the
            // new entry will get.
            cityEntries.push_back(w.used());
            if (w.add(regularCode(c.lAdCode), c, c.lChildren + 1) == nullptr) return false;
        }
    }
    out.lCityCount = w.used() - out.lProvCount;
    // Level 3: per city a whole-city entry, then its counties.
    size_t k = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const tagPOILADAREAOUT &p = *shown[i];
        bool redirected = false;
        for (const tagPOILADAREAOUT &c : children(p)) {
            const bool province = p.lAdCode == 710000;
            tagVMADAREA *whole = w.add(regularCode(c.lAdCode), kSpellWhole, wholeName(!province));
            if (whole == nullptr) return false;
            // The third level walks provinces and cities in the same order as the second, so k
            // finds each city's entry without a search. Changing one loop's order or filter means
            // changing the other.
            tagVMADAREA *city = w.at(cityEntries[k++]);
            city->pSubAdarea = whole;
            for (const tagPOILADAREAOUT &d : children(c))
                if (w.add(d.lAdCode, d, 0) == nullptr) return false;
            // A municipality's tree has two levels: its entry leads to its districts.
            if (poi_se_IsMunicipality(p.lAdCode) && !redirected) {
                tagVMADAREA *entry = w.at(static_cast<int32_t>(i));
                entry->pSubAdarea = whole;
                // The province entry now leads past its city level, so its count must change too.
                // With one city of 16 districts it goes from 2 (whole entry and city) to 17 (whole
                // entry and districts). Only the first city is used for this.
                entry->lNumberOfSubAdarea = city->lNumberOfSubAdarea;
                redirected = true;
            }
        }
    }
    out.lCountyCount = w.used() - out.lProvCount - out.lCityCount;
    return !w.full();
}

// The three flat modes share one build; they differ only in the block that is handed out.
bool flatMode(int32_t mode) { return mode == POI_ADLIST_PROVINCES || mode == POI_ADLIST_CITIES || mode == POI_ADLIST_COUNTIES; }

// The lists answer after either start (the base start builds the admin-area list).
bool listsReady() { return g_pstPoiParams != nullptr && g_pstPoiOutParams != nullptr && g_pstPoiParams->lListsReady == 1; }

// The map entry of a stored code (the last one), -1 when none.
int32_t mapEntry(int32_t oriCode)
{
    // Answers -1 while the map is missing, so callers that test the result may then use the
    // parameters record without a check of their own.
    if (g_pstPoiParams == nullptr || g_pstPoiParams->pstMap == nullptr) return -1;
    for (int32_t i = g_pstPoiParams->lMapCount - 1; i >= 0; --i)
        if (g_pstPoiParams->pstMap[i].lOriCode == oriCode) return i;
    return -1;
}

}  // namespace

// Matches full province codes only: 110000 gives 1 but 110100 gives 0. A caller holding a city
// code must first reduce it to its province digits.
int32_t poi_se_IsMunicipality(int32_t code)
{
    switch (code) {
    case 110000: case 120000: case 310000: case 500000: case 710000: case 810000: case 820000:
        return 1;
    default:
        return 0;
    }
}

int32_t poi_se_InitAdareaList(int32_t mode)
{
    if (g_pstPoiOutParams == nullptr || g_pstPoiOutParams->pstAdareas == nullptr) return POI_SE_FAILURE;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    const auto provinces = libraryProvinces();
    // The counts are cleared before the library's answer is tested, so a failed read leaves an
    // empty list and not the previous one.
    out.lProvCount = out.lCityCount = out.lCountyCount = 0;
    if (provinces.empty()) return POI_SE_FAILURE;
    AreaWriter w(out.pstAdareas);
    // Every mode other than the three flat ones builds the tree.
    const bool ok = flatMode(mode) ? buildFlat(provinces, w, out) : buildTree(provinces, w, out);
    out.lAdminMode = mode;
    if (!ok) {
        // The tree does not fit the list: no half-built list is handed out.
        out.lProvCount = out.lCityCount = out.lCountyCount = 0;
        if (g_pstPoiParams != nullptr) g_pstPoiParams->lListsReady = 0;
        return POI_SE_FAILURE;
    }
    return POI_SE_OK;
}

int32_t poi_se_GetAdareaList(int32_t parent, int32_t mode, tagVMADAREA **list)
{
    if (list == nullptr) return 0;
    *list = nullptr;
    if (!listsReady()) return 0;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    if (mode != POI_ADLIST_TREE) {
        // A list built in any flat mode already holds all three blocks, so only a tree list has to
        // be rebuilt. The parent argument plays no part in these modes.
        if (!flatMode(out.lAdminMode) && poi_se_InitAdareaList(mode) != POI_SE_OK) return 0;
        tagVMADAREA *a = out.pstAdareas;
        switch (mode) {
        case POI_ADLIST_PROVINCES: *list = a; return out.lProvCount;
        case POI_ADLIST_CITIES: *list = a + out.lProvCount; return out.lCityCount;
        case POI_ADLIST_COUNTIES: *list = a + out.lProvCount + out.lCityCount; return out.lCountyCount;
        default: return 0;
        }
    }
    if (out.lAdminMode != POI_ADLIST_TREE && poi_se_InitAdareaList(POI_ADLIST_TREE) != POI_SE_OK) return 0;
    tagVMADAREA *a = out.pstAdareas;
    // With no parent the top level is answered, and its count includes the whole-country entry at
    // the end.
    if (parent <= 0) {
        *list = a;
        return out.lProvCount;
    }
    // Provinces (the whole-country entry last has code 0).
    for (int32_t i = 0; i < out.lProvCount; ++i)
        if (a[i].lAdminCode == parent) {
            *list = a[i].pSubAdarea;
            // The count includes the whole-province entry. The country entry has no child block,
            // but its code 0 cannot match here because the parent is above 0.
            return a[i].pSubAdarea != nullptr ? a[i].lNumberOfSubAdarea : 0;
        }
    // Second level: a city under a municipality (the code's province digits)
    // answers itself.
    const int32_t second = out.lProvCount, third = out.lProvCount + out.lCityCount;
    for (int32_t i = second; i < third; ++i) {
        if (a[i].lAdminCode != parent) continue;
        // The division drops the last four digits: 110100 / 10000 * 10000 is 110000, a
        // municipality, so that city is answered as a list of one.
        if (poi_se_IsMunicipality(parent / 10000 * 10000) || a[i].pSubAdarea == nullptr) {
            *list = &a[i];
            return 1;
        }
        *list = a[i].pSubAdarea;
        return a[i].lNumberOfSubAdarea;
    }
    for (int32_t i = third; i < third + out.lCountyCount; ++i)
        if (a[i].lAdminCode == parent) {
            *list = &a[i];
            // A county has nothing below it, so it is answered as a list holding only itself.
            return 1;
        }
    return 0;
}

// Searches the whole province level first, then all cities, then all counties, so a code present
// on two levels is reported at the upper one. Levels below the match stay -1, as do all three when
// nothing is found. Codes are compared in the library's own form, not the regular one, and each
// output pointer may be null.
int32_t poi_se_GetAdareaIndex(int32_t code, int32_t *province, int32_t *city, int32_t *county)
{
    int32_t p = -1, c = -1, d = -1;
    bool found = false;
    const auto provinces = libraryProvinces();
    for (size_t i = 0; i < provinces.size() && !found; ++i)
        if (provinces[i].lAdCode == code) {
            p = static_cast<int32_t>(i);
            found = true;
        }
    for (size_t i = 0; i < provinces.size() && !found; ++i) {
        const auto cities = children(provinces[i]);
        for (size_t j = 0; j < cities.size() && !found; ++j)
            if (cities[j].lAdCode == code) {
                p = static_cast<int32_t>(i);
                c = static_cast<int32_t>(j);
                found = true;
            }
    }
    for (size_t i = 0; i < provinces.size() && !found; ++i) {
        const auto cities = children(provinces[i]);
        for (size_t j = 0; j < cities.size() && !found; ++j) {
            const auto counties = children(cities[j]);
            for (size_t k = 0; k < counties.size() && !found; ++k)
                if (counties[k].lAdCode == code) {
                    p = static_cast<int32_t>(i);
                    c = static_cast<int32_t>(j);
                    d = static_cast<int32_t>(k);
                    found = true;
                }
        }
    }
    if (province != nullptr) *province = p;
    if (city != nullptr) *city = c;
    if (county != nullptr) *county = d;
    return found ? 1 : 0;
}

int32_t poi_se_GetAdareaCode(int32_t code, int32_t *provinceCode, int32_t *cityCode)
{
    // Both outputs are cleared first, so an unknown code leaves 0 in them.
    if (provinceCode != nullptr) *provinceCode = 0;
    if (cityCode != nullptr) *cityCode = 0;
    int32_t p = -1, c = -1;
    if (poi_se_GetAdareaIndex(code, &p, &c, nullptr) != 1) return 0;
    const auto provinces = libraryProvinces();
    const tagPOILADAREAOUT &province = provinces[static_cast<size_t>(p)];
    if (provinceCode != nullptr) *provinceCode = province.lAdCode;
    // A province code has no city position and leaves the city code 0; a county code gives the
    // codes of its province and city.
    if (c >= 0 && cityCode != nullptr) *cityCode = children(province)[static_cast<size_t>(c)].lAdCode;
    return 1;
}

// Tells whether code is the area itself or one of the units above it, by asking for the area's
// code at each level from county up to country. If the library gives 440300 as the city and 440000
// as the province of 440305, then code 440000 matches at the third step. The order of the
// arguments matters: a county never contains its province.
int32_t poi_se_AdcodeCompare(int32_t code, int32_t area)
{
    for (int32_t level : {kLevelCounty, kLevelCity, kLevelProvince, kLevelCountry}) {
        int32_t at = 0;
        // This library call reports success with 0, unlike the data reads, which answer a positive
        // value.
        if (dbl_poil_GetSpecLevelAdCode(kCountryChina, area, level, &at) == 0 && at == code) return 1;
    }
    return 0;
}

int32_t poi_se_InitCategoryList(void)
{
    if (g_pstPoiOutParams == nullptr || g_pstPoiOutParams->pstCategories == nullptr) return POI_SE_FAILURE;
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    // The count stays 0 until the whole list is built. Any early return therefore leaves a list
    // that poi_se_GetCategoryList refuses to hand out.
    out.lCatTopCount = 0;
    const auto tops = libraryCategories();
    if (tops.empty()) return POI_SE_FAILURE;
    tagVMCATEGORY *list = out.pstCategories;
    int32_t used = 0;
    // Appends one cleared entry, or answers null when the table is full. The copy stops one unit
    // short of the name's size, so the cleared last unit ends the text.
    auto add = [&](int32_t code, int32_t subCount, const GCHAR *name) -> tagVMCATEGORY * {
        if (used >= POI_MAX_CATEGORIES) return nullptr;
        tagVMCATEGORY &e = list[used++];
        std::memset(&e, 0, sizeof e);
        e.lCategoryCode = code;
        e.lNumberOfSubCategory = subCount;
        for (size_t i = 0; name != nullptr && i + 1 < GPOI_CATEGORY_NAME_UNITS && name[i] != 0; ++i) e.szName[i] = name[i];
        return &e;
    };
    // The entry for all categories takes position 0 with code 0, which moves top-level category i
    // to position i + 1. It cannot be refused, since the table is still empty.
    tagVMCATEGORY *all = add(0, 0, nullptr);
    copyText(all->szName, language() == POI_LANG_ENGLISH ? u"All" : u"全部");
    for (const tagPOILCATEGORYOUT &t : tops)
        if (add(t.lCode, t.lChildren, t.szName) == nullptr) return POI_SE_FAILURE;
    // Second-level blocks, one per top-level category.
    std::vector<int32_t> secondAt;
    for (size_t i = 0; i < tops.size(); ++i) {
        // The address of the next free entry is taken before the children are added, so it points
        // at the first of them. A category without children gets null, not a pointer to its
        // neighbour's block.
        list[i + 1].pSubCategory = children(tops[i]).empty() ? nullptr : list + used;
        for (const tagPOILCATEGORYOUT &s : children(tops[i])) {
            // Remembers where each second-level entry lies, because its own child block is not
            // known until the next pass.
            secondAt.push_back(used);
            if (add(s.lCode, s.lChildren, s.szName) == nullptr) return POI_SE_FAILURE;
        }
    }
    // Third-level blocks, one per second-level category.
    size_t k = 0;
    for (const tagPOILCATEGORYOUT &t : tops)
        for (const tagPOILCATEGORYOUT &s : children(t)) {
            // This pass visits the second level in the order in which secondAt was filled, so k
            // needs no lookup.
            tagVMCATEGORY &entry = list[secondAt[k++]];
            entry.pSubCategory = children(s).empty() ? nullptr : list + used;
            for (const tagPOILCATEGORYOUT &d : children(s))
                if (add(d.lCode, 0, d.szName) == nullptr) return POI_SE_FAILURE;
        }
    // Set last, once all levels are in place. With 20 top-level categories the count is 21,
    // including the entry for all.
    out.lCatTopCount = static_cast<int32_t>(tops.size()) + 1;
    return POI_SE_OK;
}

int32_t poi_se_GetCategoryList(int32_t parent, tagVMCATEGORY **list)
{
    if (list == nullptr) return 0;
    *list = nullptr;
    // A zero top count means the build failed or never ran, so the array's content must not be
    // shown.
    if (!listsReady() || g_pstPoiOutParams->lCatTopCount <= 0) return 0;
    tagVMCATEGORY *c = g_pstPoiOutParams->pstCategories;
    if (parent <= 0) {
        *list = c;
        return g_pstPoiOutParams->lCatTopCount;
    }
    int32_t top = -1, second = -1, third = -1;
    // The positions come from the library's tree, which works because the list was built from it
    // in the same order.
    if (poi_se_GetCategoryIndex(parent, &top, &second, &third) != 1) return 0;
    const int32_t topCount = g_pstPoiOutParams->lCatTopCount;
    // Skips the entry for all categories at position 0.
    tagVMCATEGORY &t = c[top + 1];
    if (second < 0) {
        *list = t.pSubCategory;
        return t.pSubCategory != nullptr ? t.lNumberOfSubCategory : 0;
    }
    // Checks that the position falls inside the child block and that the block starts behind the
    // top level before the entry is used.
    if (t.pSubCategory == nullptr || second >= t.lNumberOfSubCategory || t.pSubCategory < c + topCount) return 0;
    tagVMCATEGORY &s = t.pSubCategory[second];
    if (third < 0) {
        *list = s.pSubCategory;
        return s.pSubCategory != nullptr ? s.lNumberOfSubCategory : 0;
    }
    // A third-level category has no children, so it is answered as a list of one, like a county in
    // the admin-area list.
    if (s.pSubCategory == nullptr || third >= s.lNumberOfSubCategory) return 0;
    *list = &s.pSubCategory[third];
    return 1;
}

// Works level by level like poi_se_GetAdareaIndex: a match on an upper level wins, and the levels
// below it stay -1. Positions are those in the library's tree, without the extra entry the list
// puts first.
int32_t poi_se_GetCategoryIndex(int32_t code, int32_t *top, int32_t *second, int32_t *third)
{
    int32_t t = -1, s = -1, d = -1;
    bool found = false;
    const auto tops = libraryCategories();
    for (size_t i = 0; i < tops.size() && !found; ++i)
        if (tops[i].lCode == code) {
            t = static_cast<int32_t>(i);
            found = true;
        }
    for (size_t i = 0; i < tops.size() && !found; ++i) {
        const auto seconds = children(tops[i]);
        for (size_t j = 0; j < seconds.size() && !found; ++j)
            if (seconds[j].lCode == code) {
                t = static_cast<int32_t>(i);
                s = static_cast<int32_t>(j);
                found = true;
            }
    }
    for (size_t i = 0; i < tops.size() && !found; ++i) {
        const auto seconds = children(tops[i]);
        for (size_t j = 0; j < seconds.size() && !found; ++j) {
            const auto thirds = children(seconds[j]);
            for (size_t k = 0; k < thirds.size() && !found; ++k)
                if (thirds[k].lCode == code) {
                    t = static_cast<int32_t>(i);
                    s = static_cast<int32_t>(j);
                    d = static_cast<int32_t>(k);
                    found = true;
                }
        }
    }
    if (top != nullptr) *top = t;
    if (second != nullptr) *second = s;
    if (third != nullptr) *third = d;
    return found ? 1 : 0;
}

int32_t poi_se_InitOri2PndMap(void)
{
    if (g_pstPoiParams == nullptr || g_pstPoiParams->pstMap == nullptr) return POI_SE_FAILURE;
    tagPOIPARAMS &p = *g_pstPoiParams;
    // Emptied first and counted last, so after a failure the lookups find no code instead of a
    // partly filled map.
    p.lMapCount = 0;
    // The tree must be readable now, because each entry's positions are worked out here and not
    // when a search asks for them.
    if (libraryCategories().empty()) return POI_SE_FAILURE;
    tagPOILREQUEST &r = p.stRequest;
    std::memset(&r, 0, sizeof r);
    r.lObjType = POIL_OBJ_CATEGORYMAP;
    void *data = nullptr;
    int32_t size = 0;
    constexpr int32_t kPairBytes = 8;
    // Each pair is two 32-bit words, the stored code and then its category. A size that is not a
    // multiple of 8 is refused as damaged; 800 bytes make 100 pairs.
    if (dbl_poil_GetSearchData(&r, &data, &size) <= 0 || data == nullptr || size <= 0 || size % kPairBytes != 0)
        return POI_SE_FAILURE;
    const int32_t pairs = size / kPairBytes;
    // A map larger than the table is refused as a whole: cutting it would
    // leave the categories of later records unknown without a word.
    if (pairs > POI_MAX_CATMAP) return POI_SE_FAILURE;
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (int32_t i = 0; i < pairs; ++i) {
        tagPOICATMAP &e = p.pstMap[i];
        // Copying the words out avoids relying on the alignment of the library's block.
        std::memcpy(&e.lOriCode, bytes + i * kPairBytes, sizeof(int32_t));
        std::memcpy(&e.lCategory, bytes + i * kPairBytes + 4, sizeof(int32_t));
        int32_t t = -1, s = -1, d = -1;
        // The result is not tested on purpose of the format: a category outside the tree keeps its
        // entry, with -1 in all three positions.
        poi_se_GetCategoryIndex(e.lCategory, &t, &s, &d);
        e.cTop = static_cast<int8_t>(t);
        e.cSecond = static_cast<int8_t>(s);
        e.cThird = static_cast<int8_t>(d);
        e.cReserved = 0;
    }
    p.lMapCount = pairs;
    return POI_SE_OK;
}

// Answers the position in the map, or -1 for an unknown code. A known code may still give -1
// positions when its category is not in the tree, so the two cases are told apart by the return
// value.
int32_t poi_se_GetCategoryIndexByOri(int32_t oriCode, int32_t *top, int32_t *second, int32_t *third)
{
    const int32_t i = mapEntry(oriCode);
    const tagPOICATMAP *e = i >= 0 ? &g_pstPoiParams->pstMap[i] : nullptr;
    if (top != nullptr) *top = e != nullptr ? e->cTop : -1;
    if (second != nullptr) *second = e != nullptr ? e->cSecond : -1;
    if (third != nullptr) *third = e != nullptr ? e->cThird : -1;
    return i;
}

// Adds one stored code to the wanted set without clearing earlier marks;
// poi_se_CheckSearchCategory starts a new set. The class flag marks the top-level category and the
// map flag the exact code.
int32_t poi_se_MarkSearchCategory(int32_t code)
{
    const int32_t i = mapEntry(code);
    if (i < 0) return 0;
    tagPOIPARAMS &p = *g_pstPoiParams;
    const int32_t top = p.pstMap[i].cTop;
    // An entry without a place in the tree, or with a top position of 24 or more, gets no class
    // flag but still counts as marked through its map flag.
    if (top >= 0 && top < POI_CLASS_FLAGS && p.pucClassFlags != nullptr) p.pucClassFlags[top] = 1;
    if (p.pucMapFlags != nullptr) p.pucMapFlags[i] = 1;
    return 1;
}

// Replaces the wanted set. The old marks are cleared before the arguments are tested, so a refused
// call also leaves nothing of the previous search.
int32_t poi_se_CheckSearchCategory(const int32_t *codes, int32_t count)
{
    if (g_pstPoiParams == nullptr) return 0;
    tagPOIPARAMS &p = *g_pstPoiParams;
    if (p.pucClassFlags != nullptr) std::memset(p.pucClassFlags, 0, POI_CLASS_FLAGS);
    if (p.pucMapFlags != nullptr) std::memset(p.pucMapFlags, 0, POI_MAX_CATMAP);
    if (p.lMapCount <= 0 || (count > 0 && codes == nullptr)) return 0;
    // The first unknown code ends the loop with 0, and the marks of the codes before it remain
    // set. A count of 0 succeeds with no marks at all.
    for (int32_t i = 0; i < count; ++i)
        if (poi_se_MarkSearchCategory(codes[i]) != 1) return 0;
    return 1;
}

// Expands a category into the codes to search for. A third-level code gives itself, a second-level
// code gives its third-level codes, and a top-level code gives itself and all third-level codes
// below it. The second-level codes are not listed.
int32_t poi_se_GetCategoryAllSubCode(int32_t code, int32_t *codes, int32_t capacity)
{
    if (codes == nullptr || capacity <= 0) return 0;
    int32_t t = -1, s = -1, d = -1;
    if (poi_se_GetCategoryIndex(code, &t, &s, &d) != 1) return 0;
    if (d >= 0) {
        codes[0] = code;
        return 1;
    }
    int32_t n = 0;
    const auto tops = libraryCategories();
    const tagPOILCATEGORYOUT &top = tops[static_cast<size_t>(t)];
    if (s < 0) {
        // For a top-level category with two children of 3 and 4 subcategories this makes 1 + 3 + 4
        // = 8 codes.
        codes[n++] = code;
        for (const tagPOILCATEGORYOUT &second : children(top))
            for (const tagPOILCATEGORYOUT &third : children(second)) {
                // A full buffer ends the walk with the codes gathered so far, so a result equal to
                // the capacity may be incomplete.
                if (n >= capacity) return n;
                codes[n++] = third.lCode;
            }
        return n;
    }
    // The code itself is not added here, so a second-level category without children gives 0.
    for (const tagPOILCATEGORYOUT &third : children(children(top)[static_cast<size_t>(s)])) {
        if (n >= capacity) return n;
        codes[n++] = third.lCode;
    }
    return n;
}
