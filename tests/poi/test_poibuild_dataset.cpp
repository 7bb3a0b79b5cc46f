// poibuild's whole data set read back through the POI data library: the
// library started over the written folder, the per-area readers handed its
// tables and read buffers, every POI, road and crossing of every city read
// and compared with the source records: names in Chinese and English,
// categories, positions (within the grid's rounding), addresses,
// telephones, districts, pinyin initials through the dictionary against
// ICU's readings (the source's reading overrides excepted, which give their
// own), and the global mesh index against the national grid.
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/poi/poil.h"
#include "Engine/poi/poil_area_layout.h"
#include "Engine/poi/poil_db_area.h"
#include "Engine/poi/poil_db_index.h"
#include "Engine/poi/poil_index_layout.h"
#include "Engine/poi/poil_db_shared.h"
#include "Engine/poi/poil_dict.h"
#include "Engine/poi/poil_state.h"
#include "tests/poi/poi_test_dir.h"
#include "tests/poi/poi_test_sources.h"
#include "tests/support/run_tool.h"
#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_dataset.h"
#include "tools/poibuild/poibuild_source.h"

namespace {

namespace fs = std::filesystem;
namespace pb = navi::poibuild;
using navi::test::adminTable;
using navi::test::categoryList;

// Passes only a name to the shared test directory class; the files and output written by a test go
// under it.
class TempDir : public navi::test::PoiTestDir {
public:
    TempDir() : PoiTestDir("poibuild_dataset") {}
};
using navi::test::writeText;

// The source is read up to its first zero unit, so the array must hold a terminator. The cast
// takes each unit as one UTF-16 code unit.
std::string utf8(const GCHAR *s)
{
    size_t n = 0;
    while (s[n] != 0) ++n;
    std::string out;
    icu::UnicodeString(reinterpret_cast<const char16_t *>(s), static_cast<int32_t>(n)).toUTF8String(out);
    return out;
}

// For text whose length comes from a call's return value and not from a terminator. A negative
// count is raised to 0, so a failed call compares as an empty string.
std::string utf8(const std::vector<GCHAR> &s, int32_t n)
{
    std::string out;
    icu::UnicodeString(reinterpret_cast<const char16_t *>(s.data()), std::max(n, 0)).toUTF8String(out);
    return out;
}

// ICU's first pinyin letter of each Han character (other characters give none).
std::string icuInitials(const std::string &name)
{
    // Built on the first call and shared by later ones. The second step strips the tone marks, so
    // the first byte of a result is a plain letter: 安 becomes "ān", then "an", and adds A.
    static std::unique_ptr<icu::Transliterator> t = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> tr(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        EXPECT_TRUE(U_SUCCESS(status));
        return tr;
    }();
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
    std::string out;
    // Each character is transliterated by itself, so each one adds its own letter and its
    // neighbours play no part in the reading.
    for (int32_t i = 0; i < u.length(); ++i) {
        const UChar32 c = u.charAt(i);
        UErrorCode status = U_ZERO_ERROR;
        // Letters, digits and punctuation are skipped, not copied: "A座" gives Z alone.
        if (uscript_getScript(c, &status) != USCRIPT_HAN) continue;
        icu::UnicodeString one(c);
        t->transliterate(one);
        std::string s;
        one.toUTF8String(s);
        if (!s.empty()) out += static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    }
    return out;
}

// The admin names of the table, for the district names.
// The telephone text a source number reads back as: its digits, without
// the zeros that lead them (numbers beyond two words are left out).
std::string expectedPhone(const std::string &source)
{
    // Worked out here without the builder's phoneWords, so that the data set is checked against a
    // second calculation. "0532-85912345" becomes 053285912345, then 53285912345.
    std::string d;
    for (char c : source)
        if (c >= '0' && c <= '9') d += c;
    // When no digit other than 0 exists the search returns npos; the minimum turns that into the
    // whole length, so "000" becomes empty.
    d.erase(0, std::min(d.size(), d.find_first_not_of('0')));
    // The last four digits are split off and the rest must fit a signed 32-bit word: 2147483647
    // 0001 is kept, 2147483648 0001 gives an empty text. Testing the length first leaves stoull
    // ten digits at most, and the test for more than nine keeps size minus 4 from wrapping on
    // short numbers.
    return d.size() > 14 || (d.size() > 9 && std::stoull(d.substr(0, d.size() - 4)) > 2147483647ull) ? std::string() : d;
}

// One record as read back or as expected from the source.
struct Row {
    // The order of the members matters, since rows are filled by position in braces. Crossings
    // carry only a name and a point; their other fields stay empty or zero on both sides, so the
    // same comparison serves them.
    std::string name, nameEn, address, phone, district;
    int32_t category = 0, adcode = 0, x = 0, y = 0;
};

// The library started over a data root, the per-area readers over its
// tables and buffers.
class Library {
public:
    // The library's state is reached through globals, so one Library must be gone before the next
    // is made. Callers test ok() before reading, because a failed start leaves the constructor
    // early.
    Library(const std::string &root, int32_t language)
    {
        tagPOILINITPARAM p{};
        // The terminating zero comes from the zeroed parameter block, so the root must be shorter
        // than the array.
        std::copy(root.begin(), root.end(), p.szRootPath);
        p.lLanguage = language;
        ok_ = poil_Init(&p) > 0;
        if (!ok_) return;
        // The global tables are read only after poil_Init has succeeded.
        tagPOILPARAMS *s = g_pstPoilParams;
        poil_db_InitAdareaDataExistFlag(&s->stTree, s->pucDataBytes, s->pstAdareas);
        const tagPOILOUTPARAMS *o = g_pstPoilOutParams;
        // The one buffer that does not come from the library's output parameters. It is a member
        // and is never resized later, so the pointer handed over below stays valid until the
        // destructor has shut the readers down.
        route_.assign(1024, 0);
        tagPOILAREASTART st{};
        st.pstTree = &s->stTree;
        st.stBuffers = tagPOILAREABUFFERS{o->pucMesh,   o->pucTextMesh, o->pucFlag,     o->pucTextFlag, o->pucId,
                                          o->pucBaseInfo, o->pucText,   o->stSizes,     route_.data(),
                                          static_cast<int32_t>(route_.size())};
        st.plCategoryMap = s->plCatMap;
        st.lCategoryPairs = s->lCatMapPairs;
        ok_ = poil_db_AreaInit(&st) == 1;
    }
    // The reverse of the start: the readers were given pointers into the library's tables and
    // buffers, so they stop before the library does. Both calls run after a failed start too.
    ~Library()
    {
        poil_db_AreaUnInit();
        poil_Uninit();
    }
    bool ok() const { return ok_; }

    // n records of a kind of a city, read 200 at a time.
    std::vector<tagVMPOIRESULT> read(int32_t city, int32_t type, size_t n)
    {
        std::vector<tagVMPOIRESULT> out;
        // For n = 450 the batches are 0 to 199, 200 to 399 and 400 to 449; for n = 0 nothing is
        // requested and the result is empty.
        for (size_t first = 0; first < n; first += 200) {
            std::vector<int32_t> list;
            for (size_t i = first; i < std::min(n, first + 200); ++i) list.push_back(static_cast<int32_t>(i));
            tagPOILREQUEST r{};
            r.lAdCode = city;
            r.lObjType = type;
            r.plIndex = list.data();
            r.lCount = static_cast<int32_t>(list.size());
            std::vector<tagVMPOIRESULT> recs(list.size());
            const int32_t cap = static_cast<int32_t>(recs.size());
            // The three readers take the same request and differ only in the kind they return; a
            // type that is neither POI nor road goes to the crossing reader.
            const int32_t got = type == POIL_OBJ_POI    ? poil_db_GetCityPoiData(&r, recs.data(), cap)
                                : type == POIL_OBJ_ROAD ? poil_db_GetCityRoadData(&r, recs.data(), cap)
                                                        : poil_db_GetCityCrossRoadData(&r, recs.data(), cap);
            // A short batch is reported but does not stop the loop. The result then holds fewer
            // than n records, which the callers catch by comparing sizes before they index it.
            EXPECT_EQ(got, cap) << "city " << city << " type " << type << " from " << first;
            // A negative result adds nothing instead of moving the end before the beginning.
            out.insert(out.end(), recs.begin(), recs.begin() + std::max(got, 0));
        }
        return out;
    }

    // The dictionary indexes of every POI name of a city, in file order.
    std::vector<std::vector<uint16_t>> nameIndexes(int32_t city, size_t n)
    {
        // Two requests are needed: the text flags give each name's length, the name data holds the
        // indexes of all names one after another.
        tagPOILREQUEST r{};
        r.lAdCode = city;
        r.lObjType = POIL_OBJ_POI;
        void *flags = nullptr, *text = nullptr;
        int32_t flagBytes = 0, textBytes = 0;
        r.lDataId = POIL_DATA_TEXTFLAG;
        EXPECT_EQ(poil_db_GetPoiTxtFlagData(&r, &flags, &flagBytes), 1);
        // Copied out before the second request, so the lengths do not depend on what that call
        // does to the library's buffers.
        std::vector<uint8_t> f(static_cast<uint8_t *>(flags), static_cast<uint8_t *>(flags) + std::max(flagBytes, 0));
        r.lDataId = POIL_DATA_NAME;
        EXPECT_EQ(poil_db_GetPoiNameData(&r, &text, &textBytes), 1);
        // Each record has one flag word of two bytes.
        EXPECT_EQ(f.size(), 2 * n);
        std::vector<std::vector<uint16_t>> out;
        // The running position in the name data, counted in 16-bit indexes. No separator lies
        // between names, so with lengths 4 and 2 the second name starts at index 4, byte 8; one
        // wrong length would shift all the names after it.
        size_t at = 0;
        const auto *t = static_cast<const uint8_t *>(text);
        for (size_t i = 0; 2 * i + 1 < f.size(); ++i) {
            // The low byte comes first. Only the bits of the name's length are kept from the flag
            // word.
            const int len = (f[2 * i] | f[2 * i + 1] << 8) & POILAREA_TFLAG_NAME_MASK;
            std::vector<uint16_t> idx;
            // The second condition ends a name at the end of the data, so lengths that add up to
            // too much give short names and not a read beyond the block.
            for (int k = 0; k < len && 2 * (at + 1) <= static_cast<size_t>(textBytes); ++k, ++at)
                idx.push_back(static_cast<uint16_t>(t[2 * at] | t[2 * at + 1] << 8));
            out.push_back(idx);
        }
        return out;
    }

private:
    bool ok_ = false;
    std::vector<int32_t> route_;
};

// The expected district of a source POI: its county when the admin table
// has it under the city, else the city itself.
std::pair<int32_t, std::string> districtOf(uint32_t adcode, uint32_t city)
{
    // Whether adcode belongs to city is not tested here; the callers rely on the model having
    // grouped its POIs by city.
    const auto &admin = adminTable();
    if (adcode != city && admin.count(adcode) != 0) return {static_cast<int32_t>(adcode), admin.at(adcode)};
    std::string name = admin.count(city) ? admin.at(city) : "";
    // Some city entries bear only a generic name, so the province's name stands in: for 110100,
    // 110100 / 10000 * 10000 is 110000. The code returned is still the city's.
    if (name == "市辖区" || name == "县" || name.find("直辖") != std::string::npos)
        name = admin.at(city / 10000 * 10000);
    return {static_cast<int32_t>(city), name};
}

// The grid's mesh number of a point in map coordinates.
int32_t gridMesh(int32_t x, int32_t y)
{
    // Rows are counted from 0 southwards from 56 degrees north, columns from 1 eastwards from 72
    // degrees east. For (120385000, 36062000) the row is 19938000 / 83333 = 239 and the column
    // 48385000 / 125000 + 1 = 388, so the mesh is 239 * 576 + 388 = 138052.
    const int32_t row = (56000000 - y) / 83333, column = (x - 72000000) / 125000 + 1;
    // The origin needs its own tests because integer division rounds towards zero: a point just
    // north of 56000000 would otherwise fall in row 0. Zero means outside, as real numbers start
    // at 1.
    if (y > 56000000 || x < 72000000 || row >= 576 || column > 576) return 0;
    return row * 576 + column;
}

// Each source row has its own read row: equal in every field, the position
// within the grid's rounding (4 by 3 millionths).
void expectSameRows(const std::vector<Row> &got, const std::vector<Row> &want)
{
    // With equal sizes and each wanted row using up a different read row, no read row can be left
    // over. So the loop below needs to search in one direction only.
    ASSERT_EQ(got.size(), want.size());
    auto text = [](const Row &r) {
        return r.name + " | " + r.nameEn + " | " + r.address + " | " + r.phone + " | " + r.district + " | " +
               std::to_string(r.category) + " " + std::to_string(r.adcode) + " (" + std::to_string(r.x) + ", " +
               std::to_string(r.y) + ")";
    };
    // The position is left out of the key because it matches only within a tolerance, which a map
    // lookup cannot express.
    auto key = [](const Row &r) {
        return std::make_tuple(r.name, r.nameEn, r.address, r.phone, r.district, r.category, r.adcode);
    };
    // The lists hold pointers into got, which outlives them. Several rows may share a key, such as
    // a chain's branches with the same texts.
    std::map<decltype(key(Row{})), std::vector<const Row *>> byKey;
    for (const Row &g : got) byKey[key(g)].push_back(&g);
    size_t bad = 0;
    for (const Row &w : want) {
        auto &list = byKey[key(w)];
        const auto it = std::find_if(list.begin(), list.end(), [&](const Row *g) {
            // Rounding to the nearest step moves a value by at most half of it: 2 for a step of 4,
            // 1.5 for a step of 3.
            return std::abs(g->x - w.x) <= 2 && std::abs(g->y - w.y) <= 2;
        });
        if (it != list.end()) {
            // A matched row is taken out, so two identical source rows need two read rows.
            list.erase(it);
        } else if (++bad <= 5) {
            // Only the first five missing rows are printed in full; the check after the loop gives
            // the total.
            ADD_FAILURE() << "not read back: " << text(w);
        }
    }
    EXPECT_EQ(bad, 0u);
}

// Reads the whole data set under root and compares it with model. With
// checkMeshes, every POI's grid mesh must list its city and mesh.
void expectDataset(const std::string &root, const pb::SourceModel &model, bool checkMeshes)
{
    std::map<std::string, std::string> overrides;  // characters -> initials of the given reading
    for (const pb::PinyinOverride &o : model.overrides) {
        std::string ini;
        std::istringstream in(o.reading);
        // Takes the first letter of each space-separated syllable with its case unchanged: "CHONG
        // QING" gives CQ.
        for (std::string s; in >> s;) ini += s[0];
        overrides[o.chars] = ini;
    }
    // Kept outside the library's scope, because the final comparison joins records of the Chinese
    // and the English run.
    std::map<int32_t, std::vector<tagVMPOIRESULT>> chinese, english;
    std::map<int32_t, std::vector<std::vector<uint16_t>>> nameIdx;
    size_t checkedInitials = 0, overridden = 0;
    {
        // The enclosing block ends this library before the English one starts, as both would use
        // the same globals.
        Library lib(root, POIL_LANG_SIMPLIFIED);
        ASSERT_TRUE(lib.ok());
        for (const auto &[code, city] : model.cities) {
            // A city with neither POIs nor roads has nothing to compare and is not asked for.
            if (city.pois.empty() && city.roads.empty()) continue;
            SCOPED_TRACE("city " + std::to_string(code));
            chinese[code] = lib.read(code, POIL_OBJ_POI, city.pois.size());
            nameIdx[code] = lib.nameIndexes(code, city.pois.size());
            ASSERT_EQ(nameIdx[code].size(), chinese[code].size());
            for (size_t i = 0; i < chinese[code].size(); ++i) {
                const std::vector<uint16_t> &idx = nameIdx[code][i];
                // One unit more than the capacity passed below, so a zero always follows the text.
                std::vector<GCHAR> text(128, 0), ini(128, 0);
                const int32_t nt = poil_dict_GetChnCurTextByIndex(idx.data(), static_cast<int32_t>(idx.size()),
                                                                 text.data(), 127);
                const int32_t ni = poil_dict_GetChnFstPyinByIndex(idx.data(), static_cast<int32_t>(idx.size()),
                                                                 ini.data(), 127);
                const std::string name = utf8(text, nt);
                // The text rebuilt from the indexes must equal the record's name; otherwise the
                // initials below would be those of another name.
                ASSERT_EQ(name, utf8(chinese[code][i].stPoi.szName));
                std::string expected = icuInitials(name);
                // Looks for the longest overridden beginning of the name and reads the rest
                // through ICU. With an override of 重庆 to CQ, 重庆火锅 is expected to give CQ and then
                // HG. Lengths are in bytes; a cut inside a character matches no key, since the
                // keys are whole characters.
                for (size_t len = name.size(); len > 0; --len) {
                    const auto o = overrides.find(name.substr(0, len));
                    if (o == overrides.end()) continue;
                    expected = o->second + icuInitials(name.substr(len));
                    ++overridden;
                    break;
                }
                EXPECT_EQ(utf8(ini, ni), expected) << name;
                ++checkedInitials;
            }
            // Roads: names and first points; crossings: "A-B" and points.
            const auto roads = lib.read(code, POIL_OBJ_ROAD, city.roads.size());
            // Roads are compared by index and to the exact unit, so their order in the file and
            // their first point must be kept. Crossings below are matched in any order and within
            // the grid's rounding.
            ASSERT_EQ(roads.size(), city.roads.size());
            for (size_t r = 0; r < roads.size(); ++r) {
                EXPECT_EQ(utf8(roads[r].stPoi.szName), city.roads[r].name);
                EXPECT_EQ(roads[r].stPoi.x, pb::mapCoordinate(city.roads[r].lines[0][0].x));
                EXPECT_EQ(roads[r].stPoi.y, pb::mapCoordinate(city.roads[r].lines[0][0].y));
            }
            const auto crossings = lib.read(code, POIL_OBJ_CROSSING, city.crossings.size());
            ASSERT_EQ(crossings.size(), city.crossings.size());
            std::vector<Row> got, want;
            for (const auto &c : crossings)
                got.push_back({utf8(c.stPoi.szName), "", "", "", "", 0, 0, c.stPoi.x, c.stPoi.y});
            for (const auto &c : city.crossings)
                want.push_back({c.name, "", "", "", "", 0, 0, pb::mapCoordinate(c.at.x), pb::mapCoordinate(c.at.y)});
            expectSameRows(got, want);
            if (checkMeshes) {
                for (size_t i = 0; i < chinese[code].size(); ++i) {
                    const tagVMPOI &p = chinese[code][i].stPoi;
                    const int32_t no = gridMesh(p.x, p.y);
                    // Points outside the grid have no mesh to look up.
                    if (no == 0) continue;
                    void *block = nullptr;
                    const int32_t n = poil_db_GetMeshIdxData(no, &block);
                    ASSERT_GT(n, 0) << "mesh " << no;
                    bool found = false;
                    // The block is a run of 8-byte pairs whose first number is a city code; n is
                    // its size in bytes. An incomplete pair at the end would be ignored.
                    for (int32_t k = 0; k + 8 <= n; k += 8) {
                        int32_t pair[2];
                        // Copied, so that the block's alignment does not matter.
                        std::memcpy(pair, static_cast<uint8_t *>(block) + k, 8);
                        found = found || pair[0] == static_cast<int32_t>(code);
                    }
                    // The record carries the mesh's national number.
                    EXPECT_EQ(static_cast<int32_t>(p.stObjectID.unMeshID), no);
                    EXPECT_TRUE(found) << "mesh " << no << " lacks city " << code;
                }
            }
        }
    }
    {
        Library lib(root, POIL_LANG_ENGLISH);
        ASSERT_TRUE(lib.ok());
        // The cities and counts come from the Chinese run, so both runs ask for the same indexes.
        for (const auto &[code, recs] : chinese) english[code] = lib.read(code, POIL_OBJ_POI, recs.size());
    }
    // Without these counts the run would also pass if no name, or no overridden name, had been
    // looked at.
    EXPECT_GT(checkedInitials, 0u);
    if (!model.overrides.empty()) {
        EXPECT_GT(overridden, 0u);
    }

    // Every POI against the source rows (matched as sorted lists).
    for (const auto &[code, city] : model.cities) {
        if (city.pois.empty()) continue;
        SCOPED_TRACE("city " + std::to_string(code));
        std::vector<Row> got, want;
        const auto &zh = chinese[code];
        const auto &en = english[code];
        ASSERT_EQ(zh.size(), city.pois.size());
        ASSERT_EQ(en.size(), city.pois.size());
        for (size_t i = 0; i < zh.size(); ++i) {
            const tagVMPOI &p = zh[i].stPoi;
            // Only the English name comes from the English run. Joining the runs by index requires
            // record i to be the same POI in both languages.
            got.push_back({utf8(p.szName), utf8(en[i].stPoi.szName), utf8(p.szAddr), utf8(p.szTel),
                           utf8(zh[i].szDistrict), p.lCategory, p.lAdminCode, p.x, p.y});
        }
        for (const pb::SourcePoi &s : city.pois) {
            // The expected code is the normalised one: a county that the admin table lacks is
            // expected under its city's code and name.
            const auto [adcode, district] = districtOf(s.adcode, code);
            want.push_back({s.name, s.nameEn, s.address, expectedPhone(s.phone), district, s.category, adcode,
                            pb::mapCoordinate(s.at.x), pb::mapCoordinate(s.at.y)});
        }
        expectSameRows(got, want);
    }
}

// Region selection for the index reader: the request's city is current.
std::map<int32_t, int32_t> g_cityPois;
// Installed as a plain function pointer, which can carry no captured data; hence the global map. A
// city that is not in the map is refused with 0.
int32_t selectCity(tagPOILREQUEST *request)
{
    const auto it = g_cityPois.find(request->lAdCode);
    if (it == g_cityPois.end()) return 0;
    g_stPoilIdx.lCityCode = it->first;
    g_stPoilIdx.lCityPois = it->second;
    return 1;
}

// The Chinese index of every city: the posting list of each POI's first
// character holds that POI at position 0, read into the library's text
// buffer as the statistics sized it.
void expectChineseIndex(const std::string &root, const pb::SourceModel &model)
{
    Library lib(root, POIL_LANG_SIMPLIFIED);
    ASSERT_TRUE(lib.ok());
    for (const auto &[code, city] : model.cities) {
        if (city.pois.empty()) continue;
        SCOPED_TRACE("city " + std::to_string(code));
        const auto recs = lib.read(static_cast<int32_t>(code), POIL_OBJ_POI, city.pois.size());
        // Clears what the previous city left. It has to come before the assignments below, which
        // set up the reader that opens the file.
        poil_db_IdxStateReset();
        int32_t tag = 0;
        tagPOILIDXSTATE &s = g_stPoilIdx;
        s.lLanguage = POIL_LANG_SIMPLIFIED;
        s.lNewFormat = 1;
        s.pucText = g_pstPoilOutParams->pucText;
        s.lTextBytes = g_pstPoilOutParams->stSizes.lText;
        // The tag lives for one round of the loop only; the reset at the end of the round comes
        // before it goes away.
        s.plTextTag = &tag;
        s.pfnSelectRegion = selectCity;
        // Replaces the map, so the callback accepts this city alone.
        g_cityPois = {{static_cast<int32_t>(code), static_cast<int32_t>(city.pois.size())}};
        const std::string dir = root + "c" + std::to_string(code) + "/";
        const std::vector<GCHAR> path = [&] {
            std::vector<GCHAR> p(dir.begin(), dir.end());
            p.push_back(0);
            return p;
        }();
        ASSERT_EQ(poil_db_OpenPIdxFile(path.data()), 1);
        ASSERT_GE(poil_db_GetCityIdxPosition(static_cast<int32_t>(code)), 0);
        // Each lookup takes two steps: the character's index entry gives a count and an offset,
        // and these select the posting list that the second request reads.
        for (size_t i = 0; i < recs.size(); ++i) {
            tagPOILREQUEST r{};
            r.lObjType = POIL_OBJ_POI;
            r.lAdCode = static_cast<int32_t>(code);
            r.lDataId = POIL_DATA_CHARINDEX;
            // The key is one 16-bit unit, the first of the name.
            r.key.chn.wChar = recs[i].stPoi.szName[0];
            void *out = nullptr;
            int32_t size = 0;
            ASSERT_EQ(poil_db_GetPoiChnCharIdxData(&r, &out, &size), 1) << utf8(recs[i].stPoi.szName);
            int32_t entry[2];
            // Copied out first, because out is used again for the posting list.
            std::memcpy(entry, out, sizeof entry);
            r.lDataId = POIL_DATA_POSTINGS;
            r.lCount = entry[0];
            r.lPostOffset = entry[1];
            ASSERT_EQ(poil_db_GetPoiChnIdxPoiData(&r, &out, &size), 1) << utf8(recs[i].stPoi.szName);
            const auto *p = static_cast<const uint32_t *>(out);
            EXPECT_TRUE(std::any_of(p, p + entry[0], [&](uint32_t e) {
                // A posting packs the POI's number in its low bits and the character's position in
                // the name above them. The number is the POI's index in file order, so it can be
                // compared with i.
                return (e & POILIDX_CHN_POI_MASK) == i && (e >> POILIDX_CHN_POS_SHIFT) == 0;
            })) << utf8(recs[i].stPoi.szName);
        }
        poil_db_IdxStateReset();
    }
}

// The rows of the test's CSV must give their fields in this order.
constexpr const char *kHeader = "name,name_en,category,lon,lat,address,phone,adcode\n";

// A small source: POIs of two cities, two crossing roads of the first, the
// GeoNames places of one province (with readings other than the default).
struct SmallSource {
    pb::SourceModel model;
    // The source context and the data set options take the address of this list, so it is kept
    // beside the model for as long as both are in use.
    std::vector<pb::Category> categories = categoryList();
};

// The assertions here leave only this function, so the caller must check for a fatal failure
// before it uses the model.
void buildSmall(const TempDir &dir, SmallSource *s)
{
    // Between them the rows cover a missing English name, address or telephone, a code of the city
    // itself instead of a county, a short number, an address with doubled quotes and a comma, and
    // a number of 15 digits that must be dropped.
    writeText(dir / "pois.csv",
              std::string(kHeader) +
                  "五四广场,May Fourth Square,190000,120.3845,36.0619,山东省青岛市市南区东海西路,0532-85912345,370202\n"
                  "栈桥,Zhanqiao Pier,150401,120.3189,36.0603,市南区太平路,,370202\n"
                  "青岛大学,Qingdao University,190101,120.4228,36.0706,崂山区宁夏路308号,+86 532 8595 3000,370212\n"
                  "城阳商场,,190100,120.3963,36.3071,,85001234,370214\n"
                  "青岛站,Qingdao Railway Station,150200,120.3126,36.0645,,,370200\n"
                  "天安门,Tian'anmen,190000,116.3975,39.9087,北京市东城区东长安街,010-65132255,110101\n"
                  "北京站,Beijing Railway Station,150200,116.4270,39.9027,北京市东城区毛家湾胡同甲13号,12306,110101\n"
                  "重庆火锅,Hot Pot,190000,116.4000,39.9000,\"A \"\"quoted\"\", long address\",123456789012345,110105\n");
    // Two roads crossing near the first POIs.
    writeText(dir / "roads.geojson",
              R"({"type":"FeatureCollection","features":[)"
              R"({"type":"Feature","properties":{"highway":"primary","name":"香港中路"},"geometry":{"type":"LineString","coordinates":[[120.380,36.062],[120.385,36.062],[120.390,36.062]]}},)"
              R"({"type":"Feature","properties":{"highway":"secondary","name":"Nanjing Road"},"geometry":{"type":"LineString","coordinates":[[120.385,36.058],[120.385,36.062],[120.385,36.066]]}}]})");
    pb::SourceContext context;
    context.admin = &adminTable();
    context.categories = &s->categories;
    std::string error;
    pb::SourceCity &qingdao = s->model.cities[370200];
    qingdao.adcode = 370200;
    ASSERT_TRUE(pb::readCityRoads((dir / "roads.geojson").string(), &qingdao, &error)) << error;
    // The two lines share the vertex (120.385, 36.062), which is their one crossing.
    ASSERT_EQ(qingdao.crossings.size(), 1u);
    std::vector<pb::SourcePoi> pois;
    ASSERT_TRUE(pb::readSourceFile((dir / "pois.csv").string(), context, &pois, &error)) << error;
    for (pb::SourcePoi &p : pois) {
        // The county code selects the city, so 370202 and 370212 both join the entry 370200 that
        // already has the roads.
        pb::SourceCity &c = s->model.cities[pb::cityOf(p.adcode)];
        c.adcode = pb::cityOf(p.adcode);
        c.pois.push_back(std::move(p));
    }
    // The places of Chongqing's province from the GeoNames set.
    std::string text;
    std::vector<pb::GeonamesRow> rows, chongqing;
    ASSERT_TRUE(pb::readSourceText(NAVI_GEONAMES, &text, &error)) << error;
    ASSERT_TRUE(pb::parseGeonames(text, NAVI_GEONAMES, &rows, &error)) << error;
    for (const auto &r : rows)
        if (r.country == "CN" && pb::provinceOfGeonames(r.admin1) == 50) chongqing.push_back(r);
    ASSERT_GT(chongqing.size(), 10u);
    pb::GeonamesStats stats;
    ASSERT_TRUE(pb::convertGeonames(chongqing, adminTable(), 0, pb::SourceBounds{}, &s->model, &stats, &error))
        << error;
    // expectDataset can test the reading overrides only if the model holds some.
    ASSERT_GT(stats.overrides, 0u);
}

TEST(PoiDataset, SmallSourceReadsBack)
{
    TempDir dir;
    SmallSource s;
    buildSmall(dir, &s);
    if (HasFatalFailure()) return;
    // Auto (the default) indexes every city, small ones too, like on.
    for (pb::IndexMode mode : {pb::IndexMode::On, pb::IndexMode::Off, pb::IndexMode::Auto}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // All three modes write the same model into the same folder. Off comes after On, so the
        // checks for missing index files also require that those of the first round are gone.
        s.model.index = mode;
        const bool indexed = mode != pb::IndexMode::Off;
        pb::DatasetOptions options;
        options.admin = &adminTable();
        options.categories = &s.categories;
        pb::DatasetCounts counts;
        std::string error;
        const std::string out = (dir / "out").string();
        ASSERT_TRUE(pb::writeDataset(out, s.model, options, &counts, &error)) << error;
        const std::string root = pb::dataRoot(out);
        EXPECT_EQ(counts.cities, s.model.cities.size());
        EXPECT_EQ(counts.phonesLeftOut, 1u);  // 15 digits
        size_t bytes = 0;
        for (const auto &e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) bytes += e.file_size();
        // The reported size must equal that of all files present, so a file left from an earlier
        // round would show here too.
        EXPECT_EQ(counts.bytes, bytes);
        EXPECT_EQ(fs::exists(root + "c370200/chn/poiidxchn.dat"), indexed);
        EXPECT_EQ(fs::exists(root + "c110100/eng/poiidxeng.dat"), indexed);
        EXPECT_EQ(counts.indexedCities, indexed ? s.model.cities.size() : 0u);
        expectDataset(root, s.model, true);
        // Without an index there is no file for the index reader to open.
        if (indexed) expectChineseIndex(root, s.model);
    }
}

TEST(PoiDataset, NeedsTheAdminTableAndKnownCities)
{
    pb::SourceModel model;
    model.cities[990100].adcode = 990100;
    model.cities[990100].pois.push_back({"某地", "", 190000, {1200000000, 360000000}, "", "", 990101});
    std::string error;
    pb::DatasetOptions options;
    // Fails because no admin table is set; the counts pointer may be null.
    EXPECT_FALSE(pb::writeDataset("/nonexistent", model, options, nullptr, &error));
    options.admin = &adminTable();
    EXPECT_FALSE(pb::writeDataset("/nonexistent", model, options, nullptr, &error));
    // With the table set, the call fails on the city, and the message must name its code so that
    // the faulty source row can be found.
    EXPECT_NE(error.find("990100"), std::string::npos) << error;
}

// The telephone words: the library's text of them is the source's digits.
TEST(PoiDataset, TelephoneWords)
{
    // The expected texts are written out by hand. The pair around 2147483647 marks the limit of
    // the leading word, and those of 14 and 15 digits mark the limit of the length.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0532-85912345", "53285912345"}, {"+86 532 8595 3000", "8653285953000"}, {"12306", "12306"},
        {"000", ""}, {"", ""}, {"123456789", "123456789"}, {"1234567890", "1234567890"},
        {"12345678901234", "12345678901234"}, {"123456789012345", ""}, {"2147483647 0001", "21474836470001"},
        {"2147483648 0001", ""},
    };
    for (const auto &[in, want] : cases) EXPECT_EQ(pb::phoneText(pb::phoneWords(in)), want) << in;
}

// The national grid's mesh of a point, against the grid worked by hand.
TEST(PoiDataset, MeshCells)
{
    struct Case {
        int32_t x, y, number;
    };
    // The second point is the last of the first cell: 124999 / 125000 and 83332 / 83333 are both
    // 0. One unit further each way is row 1, column 2, or 576 + 2. At the southern edge 47999800 /
    // 83333 is 575, the last row, while 47999900 / 83333 is 576 and outside.
    for (const Case &c : std::vector<Case>{{72000000, 56000000, 1},
                                           {72124999, 55916668, 1},
                                           {72125000, 55916667, 576 + 2},
                                           {120385000, 36062000, 239 * 576 + 388},
                                           {11900000, 57700000, 0},
                                           {143999999, 8000200, 575 * 576 + 576}, {143999999, 8000100, 0}}) {
        EXPECT_EQ(pb::meshCellOf(c.x, c.y).number(), c.number) << c.x << "," << c.y;
        if (c.number > 0) {
            // Checks the helper as well, since expectDataset relies on it for its mesh lookups.
            EXPECT_EQ(gridMesh(c.x, c.y), c.number);
        }
    }
}

// The sample city and the national set as the build writes them: every
// name reads back identical.
TEST(PoiDataset, BuildTreeDataSetReadsBack)
{
    const std::string root = NAVI_POI_DATA_ROOT;
    // The data set is a product of the build, so its absence skips the test instead of failing it.
    if (!fs::exists(root + "overall/poi/poistat.dat")) GTEST_SKIP() << "no data set in " << root;
    std::vector<pb::Category> categories = categoryList();
    pb::SourceModel model;
    pb::SourceCity &sample = model.cities[370200];
    sample.adcode = 370200;
    std::string error, text;
    // The roads are read first because the conversion below is given their bounds.
    ASSERT_TRUE(pb::readCityRoads(NAVI_SAMPLE_ROADS, &sample, &error)) << error;
    std::vector<pb::GeonamesRow> rows;
    ASSERT_TRUE(pb::readSourceText(NAVI_GEONAMES, &text, &error)) << error;
    ASSERT_TRUE(pb::parseGeonames(text, NAVI_GEONAMES, &rows, &error)) << error;
    // The build's poibuild checks the readings against Unicode's where they are installed.
    pb::HanReadings readings;
    // The expected model has to be derived as the build derived the data, or the overrides and so
    // the expected initials could differ. The readings are therefore used only if they can be
    // unpacked and are installed.
    const bool checked = pb::canReadBzip2() && fs::exists(pb::kDefaultHanReadings);
    if (checked) {
        ASSERT_TRUE(pb::readHanReadings(pb::kDefaultHanReadings, &readings, &error)) << error;
    }
    pb::GeonamesStats stats;
    ASSERT_TRUE(pb::convertGeonames(rows, adminTable(), 370200, sample.roadBounds, &model, &stats, &error,
                                    checked ? &readings : nullptr))
        << error;
    // Compares texts, positions and initials but leaves out the mesh index lookups.
    expectDataset(root, model, false);
}

}  // namespace
