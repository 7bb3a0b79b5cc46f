// The POI index files end to end: poibuild writes the dictionaries and the
// index files of a few cities from their names, the POI data library's index
// reader reads them back. What the readers return is checked against the
// names themselves: for a character, a first-letter key, a digit or an
// English word, the posting list names exactly the POIs whose names hold it,
// at the places where they hold it, and the next-character lists give what
// follows there in the name. The first-letter strings of the names are worked
// by hand (and, for names of Chinese characters and digits, are those the
// dictionary reader gives). English keyword matches are checked against the
// words of the names and by hand. Damaged and cut files are refused or read
// as absent, never past their ends (the suite runs under AddressSanitizer).
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/poi/poil_db_index.h"
#include "Engine/poi/poil_dict.h"
#include "tools/poibuild/poibuild_dict.h"
#include "tools/poibuild/poibuild_index.h"

namespace fs = std::filesystem;
namespace pb = navi::poibuild;

namespace {

std::u16string u16(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    return std::u16string(reinterpret_cast<const char16_t *>(s.getBuffer()), static_cast<size_t>(s.length()));
}

std::u16string ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// The Chinese names and their first-letter strings worked by hand: first
// letters of the readings, digits and Latin letters as themselves, "-" takes
// no place.
struct ChineseFixture {
    const char *name;
    const char *reading;
    const char *letters;
};
const ChineseFixture kChinese[] = {
    {"北京大学", "", "BJDX"},
    {"北京西站", "", "BJXZ"},
    {"大学路", "", "DXL"},
    {"7天酒店", "", "7TJD"},
    {"重庆火锅", "chong qing huo guo", "CQHG"},
    {"中华书局", "", "ZHSJ"},
    {"五道口", "", "WDK"},
    {"KTV广场", "", "KTVGC"},
    {"5号-线", "", "5HX"},
    {"京A12", "", "JA12"},
    {"北京北站", "", "BJBZ"},
};

// English names. Words of two or more letters are dictionary words; "66" is
// one too.
const char *const kEnglish[] = {
    "Beijing Railway Station", "Beijing West", "Park (East)", "KFC",        "Route 66",       "West Lake Park",
    "Beihai Park",             "Bei Bei Restaurant",         "Best Western", "Bell Tower",  "Parkside Cafe",
    "Skypark",                 "Blake Street",
};

pb::DictionarySource source()
{
    pb::DictionarySource s;
    for (const ChineseFixture &c : kChinese) s.chinese.push_back({c.name, c.reading});
    for (const char *e : kEnglish) s.english.emplace_back(e);
    return s;
}

// Region selection as the tests set it up: admin code -> (data code, POIs).
struct Region {
    int32_t dataCode;
    int32_t pois;
};
std::map<int32_t, Region> g_regions;
int32_t g_selectCalls = 0;

int32_t selectRegion(tagPOILREQUEST *request)
{
    ++g_selectCalls;
    if (request->lAdCode <= 0) return -1;
    const auto it = g_regions.find(request->lAdCode);
    if (it == g_regions.end()) return 0;
    request->lAdCode = it->second.dataCode;
    g_stPoilIdx.lCityCode = it->second.dataCode;
    g_stPoilIdx.lCityPois = it->second.pois;
    return 1;
}

struct Entry {
    int32_t count = 0;
    int32_t offset = 0;
    bool operator==(const Entry &o) const { return count == o.count && offset == o.offset; }
};

// (POI, position, letter after) of a posting entry.
using Place = std::tuple<uint32_t, uint32_t, uint32_t>;

const int32_t kCityA = 110100; // all names
const int32_t kCityB = 310100; // a few names, another order
const int32_t kCityC = 440100; // listed without an index
const int32_t kCityLarge = 440300; // not in the file, 150000 POIs

class PoilIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/navi-poil-index-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
        std::string error;
        ASSERT_TRUE(pb::buildDictionaries(source(), &dict_, &error)) << error;
        ASSERT_TRUE(pb::writeDictionaries(root_, source(), &error)) << error;
        tagPOILINITPARAM p{};
        std::copy(root_.begin(), root_.end(), p.szRootPath);
        p.lLanguage = POIL_LANG_SIMPLIFIED;
        ASSERT_EQ(poil_dict_Init(&p), 1);
        g_regions = {{kCityA, {kCityA, 11}}, {kCityB, {kCityB, 3}}, {kCityC, {kCityC, 20}},
                     {kCityLarge, {kCityLarge, 150000}}, {110108, {kCityA, 11}}};
        g_selectCalls = 0;
        text_.assign(64 * 1024, 0);
        area_.assign(4096, 0);
        list_.assign(4096, 0);
    }
    void TearDown() override
    {
        poil_db_IdxStateReset();
        poil_dict_UnInit();
        fs::remove_all(root_);
    }

    // The cities of the fixture: A holds every name, B three of them in
    // another order, C is listed without an index.
    std::vector<pb::IndexCity> cities(bool chinese) const
    {
        const auto &names = chinese ? dict_.chineseIndexes : dict_.englishIndexes;
        pb::IndexCity a{kCityA, true, names, {}};
        pb::IndexCity b{kCityB, true, {names[2], names[0], names[1]}, {}};
        pb::IndexCity c{kCityC, false, {}, {}};
        return {c, a, b};
    }
    std::vector<std::string> cityNames(int32_t code, bool chinese) const
    {
        std::vector<std::string> all;
        if (chinese)
            for (const ChineseFixture &c : kChinese) all.emplace_back(c.name);
        else
            for (const char *e : kEnglish) all.emplace_back(e);
        if (code == kCityA) return all;
        return {all[2], all[0], all[1]};
    }

    // Starts the reader as the library would: language, format, buffers,
    // region selection; writes the file and opens it.
    void start(int32_t language, bool newFormat, const pb::Bytes &file)
    {
        ASSERT_EQ(poil_dict_SetLanguage(language), 1);
        poil_db_IdxStateReset();
        tagPOILIDXSTATE &s = g_stPoilIdx;
        s.lLanguage = language;
        s.lNewFormat = newFormat ? 1 : 0;
        s.pucText = text_.data();
        s.lTextBytes = static_cast<int32_t>(text_.size());
        s.plTextTag = &tag_;
        s.pcWordArea = area_.data();
        s.lWordAreaBytes = static_cast<int32_t>(area_.size());
        s.pwWordList = list_.data();
        s.lWordListBytes = static_cast<int32_t>(2 * list_.size());
        s.pfnSelectRegion = selectRegion;
        writeIndex(language == POIL_LANG_ENGLISH, file);
    }
    void writeIndex(bool english, const pb::Bytes &file)
    {
        std::string error;
        const std::string path = root_ + "area/" + (english ? POILIDX_ENG_FOLDER POILIDX_ENG_FILE_NAME
                                                            : POILIDX_CHN_FOLDER POILIDX_CHN_FILE_NAME);
        ASSERT_TRUE(pb::writeFileAtomically(path, file, &error)) << error;
    }
    int32_t open()
    {
        const std::string dir = root_ + "area/";
        std::vector<GCHAR> path(dir.begin(), dir.end());
        path.push_back(0);
        return poil_db_OpenPIdxFile(path.data());
    }
    pb::IndexFile chineseFile() const
    {
        pb::IndexFile f;
        std::string error;
        EXPECT_TRUE(pb::encodeChineseIndex(dict_, cities(true), "27.1.0.5", &f, &error)) << error;
        return f;
    }
    pb::IndexFile englishFile(pb::EngIndexFormat format, std::vector<std::vector<uint16_t>> extra = {}) const
    {
        std::vector<pb::IndexCity> c = cities(false);
        c[1].extraWords = std::move(extra);
        pb::IndexFile f;
        std::string error;
        EXPECT_TRUE(pb::encodeEnglishIndex(dict_, c, format, "27.1.0.5", &f, &error)) << error;
        return f;
    }

    static tagPOILREQUEST request(int32_t code, int32_t dataId)
    {
        tagPOILREQUEST r{};
        r.lObjType = POIL_OBJ_POI;
        r.lDataId = dataId;
        r.lAdCode = code;
        return r;
    }
    using Reader = int32_t (*)(const tagPOILREQUEST *, void **, int32_t *);
    // An 8-byte entry, or count -1 when the reader returned 0.
    static Entry entry(Reader reader, const tagPOILREQUEST &r)
    {
        void *out = reinterpret_cast<void *>(1);
        int32_t size = -1;
        if (reader(&r, &out, &size) != 1) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(size, 0);
            return {-1, 0};
        }
        EXPECT_EQ(size, 8);
        const auto *v = static_cast<const int32_t *>(out);
        return {v[0], v[1]};
    }
    static Entry charEntry(int32_t code, char16_t c, bool old = false)
    {
        tagPOILREQUEST r = request(code, POIL_DATA_CHARINDEX);
        r.key.chn.wChar = c;
        return entry(old ? poil_db_GetPoiChnCharIdxData_Old : poil_db_GetPoiChnCharIdxData, r);
    }
    static Entry wordEntry(int32_t code, int32_t word, bool old)
    {
        tagPOILREQUEST r = request(code, POIL_DATA_CHARINDEX);
        r.key.lEngWord = word;
        return entry(old ? poil_db_GetPoiChnCharIdxData_Old : poil_db_GetPoiChnCharIdxData, r);
    }
    static Entry spellEntry(int32_t code, char16_t f, char16_t g)
    {
        tagPOILREQUEST r = request(code, POIL_DATA_SPELLINDEX);
        r.key.chn.wChar = f;
        r.key.chn.wSecondChar = g;
        return entry(poil_db_GetPoiChnSpellIdxData, r);
    }
    // A posting or next-character list; empty when the reader returned 0.
    template <typename T>
    std::vector<T> list(Reader reader, int32_t code, int32_t count, int32_t offset, int32_t dataId)
    {
        tagPOILREQUEST r = request(code, dataId);
        r.lCount = count;
        r.lPostOffset = offset;
        void *out = nullptr;
        int32_t size = 0;
        if (reader(&r, &out, &size) != 1) {
            EXPECT_EQ(out, nullptr);
            return {};
        }
        EXPECT_EQ(size, count * static_cast<int32_t>(sizeof(T)));
        EXPECT_EQ(out, text_.data());
        EXPECT_EQ(tag_, dataId);
        const auto *v = static_cast<const T *>(out);
        return std::vector<T>(v, v + count);
    }
    std::vector<uint32_t> postings(int32_t code, Entry e)
    {
        return list<uint32_t>(poil_db_GetPoiChnIdxPoiData, code, e.count, e.offset, POIL_DATA_POSTINGS);
    }

    std::string root_;
    pb::Dictionaries dict_;
    std::vector<uint8_t> text_;
    std::vector<int8_t> area_;
    std::vector<uint16_t> list_;
    int32_t tag_ = 0;
};

// Chinese postings in file order as (POI, position, 0).
std::vector<Place> chnPlaces(const std::vector<uint32_t> &p)
{
    std::vector<Place> out;
    for (uint32_t e : p) {
        EXPECT_EQ(e >> POILIDX_CHN_GAP_BIT & 1u, 0u);
        out.emplace_back(e & POILIDX_CHN_POI_MASK, e >> POILIDX_CHN_POS_SHIFT, 0);
    }
    return out;
}

std::vector<Place> pyPlaces(const std::vector<uint32_t> &p)
{
    std::vector<Place> out;
    for (uint32_t e : p)
        out.emplace_back(e & POILIDX_PY_POI_MASK, e >> POILIDX_PY_POS_SHIFT,
                         e >> POILIDX_PY_LETTER_SHIFT & POILIDX_PY_LETTER_MASK);
    return out;
}

TEST_F(PoilIndexTest, FirstLetterStringsAreTheReadersAndWorkedByHand)
{
    for (size_t k = 0; k < std::size(kChinese); ++k) {
        const std::u16string model = pb::firstLetterString(dict_, dict_.chineseIndexes[k]);
        EXPECT_EQ(model, ascii(kChinese[k].letters)) << kChinese[k].name;
        // Names of Chinese characters and digits read so in the dictionary.
        const std::u16string name = u16(kChinese[k].name);
        if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x100 && !(c >= '0' && c <= '9'); }))
            continue;
        std::vector<GCHAR> out(64);
        const auto &idx = dict_.chineseIndexes[k];
        const int32_t n =
            poil_dict_GetChnFPYWithNumByIdx(idx.data(), static_cast<int32_t>(idx.size()), out.data(), 64);
        EXPECT_EQ(std::u16string(out.begin(), out.begin() + n), ascii(kChinese[k].letters)) << kChinese[k].name;
    }
}

TEST_F(PoilIndexTest, ChineseCharacterPostingsAndNextCharactersNameTheNames)
{
    const pb::IndexFile f = chineseFile();
    start(POIL_LANG_SIMPLIFIED, true, f.bytes);
    ASSERT_EQ(open(), 1);
    for (int32_t code : {kCityA, kCityB}) {
        const std::vector<std::string> names = cityNames(code, true);
        // Truth: every (POI, place) of every character, and what follows.
        std::map<char16_t, std::vector<Place>> truth;
        std::map<char16_t, std::vector<uint16_t>> next;
        std::set<char16_t> all;
        for (const ChineseFixture &c : kChinese)
            for (char16_t ch : u16(c.name)) all.insert(ch);
        for (size_t poi = 0; poi < names.size(); ++poi) {
            const std::u16string n = u16(names[poi]);
            for (size_t p = 0; p < n.size(); ++p) {
                truth[n[p]].emplace_back(static_cast<uint32_t>(poi), static_cast<uint32_t>(p), 0);
                next[n[p]].push_back(
                    p + 1 < n.size() ? static_cast<uint16_t>(poil_dict_GetChnCharIndex(n[p + 1])) : uint16_t{0});
            }
        }
        for (char16_t ch : all) {
            SCOPED_TRACE(testing::Message() << "city " << code << " character U+" << std::hex << int(ch));
            const Entry e = charEntry(code, ch);
            ASSERT_GE(e.count, 0);
            EXPECT_EQ(charEntry(code, ch, true), e);  // the old format reads Chinese alike
            const std::vector<Place> want = truth.count(ch) ? truth[ch] : std::vector<Place>{};
            ASSERT_EQ(e.count, static_cast<int32_t>(want.size()));
            if (want.empty()) {
                EXPECT_EQ(e.offset, 0);
                continue;
            }
            EXPECT_EQ(chnPlaces(postings(code, e)), want);
            const auto nx = list<uint16_t>(poil_db_GetPoiChnIdxNxtCharData, code, e.count, e.offset + 4 * e.count,
                                           POIL_DATA_NEXTCHARS);
            EXPECT_EQ(nx, next[ch]);
            EXPECT_EQ(list<uint16_t>(poil_db_GetPoiChnIdxNxtCharData_Old, code, e.count, e.offset + 4 * e.count,
                                     POIL_DATA_NEXTCHARS),
                      next[ch]);
        }
    }
    // By hand: 京 in city A: 北京大学 1, 北京西站 1, 京A12 0, 北京北站 1.
    const Entry jing = charEntry(kCityA, u'京');
    EXPECT_EQ(chnPlaces(postings(kCityA, jing)),
              (std::vector<Place>{{0, 1, 0}, {1, 1, 0}, {9, 0, 0}, {10, 1, 0}}));
    // A district code reads its city's index; a character in the dictionary
    // that no name holds has an empty entry; one outside the dictionary (GBK
    // lacks Hangul, no name holds it) finds nothing.
    EXPECT_EQ(charEntry(110108, u'京'), jing);
    EXPECT_EQ(charEntry(kCityA, u'龍').count, 0);
    EXPECT_EQ(charEntry(kCityA, u'\uD55C').count, -1);
}

TEST_F(PoilIndexTest, FirstLetterKeysNameThePlacesOfTheirLetters)
{
    const pb::IndexFile f = chineseFile();
    start(POIL_LANG_SIMPLIFIED, true, f.bytes);
    ASSERT_EQ(open(), 1);
    const char kNumeral[] = "LYESSWLQBJ";
    auto asLetter = [&](char16_t c) -> char16_t { return c >= '0' && c <= '9' ? kNumeral[c - '0'] : c; };
    auto isLetter = [](char16_t c) { return c >= 'A' && c <= 'Z'; };
    auto number = [&](char16_t c) -> uint32_t { return isLetter(c) ? c - 'A' + 1u : 0u; };
    for (int32_t code : {kCityA, kCityB}) {
        std::vector<std::u16string> strings;
        for (const std::string &n : cityNames(code, true))
            for (const ChineseFixture &c : kChinese)
                if (n == c.name) strings.push_back(ascii(c.letters));
        // Truth: a typed pair matches a place whose letter (or digit read as
        // its numeral) is followed by the other; a digit matches itself; a
        // letter alone matches a letter followed by nothing that reads as one.
        std::map<std::pair<char16_t, char16_t>, std::vector<Place>> pairs;
        std::map<char16_t, std::vector<Place>> digits, alone;
        for (size_t poi = 0; poi < strings.size(); ++poi) {
            const std::u16string &s = strings[poi];
            auto at = [&](size_t k) -> char16_t { return k < s.size() ? s[k] : 0; };
            for (size_t p = 0; p < s.size(); ++p) {
                const auto P = static_cast<uint32_t>(poi), Q = static_cast<uint32_t>(p);
                if (s[p] >= '0' && s[p] <= '9') digits[s[p]].emplace_back(P, Q, number(at(p + 1)));
                if (isLetter(asLetter(s[p])) && isLetter(asLetter(at(p + 1))))
                    pairs[{asLetter(s[p]), asLetter(at(p + 1))}].emplace_back(P, Q, number(at(p + 2)));
                else if (isLetter(s[p]))
                    alone[s[p]].emplace_back(P, Q, 0);
            }
        }
        for (char16_t f = 'A'; f <= 'Z'; ++f) {
            // The block: the letter alone, then its 26 pairs back to back.
            tagPOILREQUEST r = request(code, POIL_DATA_SPELLINDEX);
            r.key.chn.wChar = f;
            void *out = nullptr;
            int32_t size = 0;
            ASSERT_EQ(poil_db_GetPoiChnSpellIdxData(&r, &out, &size), 1);
            ASSERT_EQ(size, POILIDX_LETTER_BLOCK_BYTES);
            const std::vector<int32_t> block(static_cast<int32_t *>(out), static_cast<int32_t *>(out) + 54);
            const Entry self{block[0], block[1]};
            EXPECT_EQ(pyPlaces(postings(code, self)), alone[f]) << char(f);
            std::vector<Place> combined;
            int32_t sum = 0;
            for (char16_t g = 'A'; g <= 'Z'; ++g) {
                const Entry e = spellEntry(code, f, g);
                EXPECT_EQ(e, (Entry{block[2 + 2 * (g - 'A')], block[3 + 2 * (g - 'A')]}));
                const std::vector<Place> want = pairs[{f, g}];
                ASSERT_EQ(e.count, static_cast<int32_t>(want.size())) << char(f) << char(g);
                if (!want.empty()) { EXPECT_EQ(pyPlaces(postings(code, e)), want) << char(f) << char(g); }
                combined.insert(combined.end(), want.begin(), want.end());
                sum += e.count;
            }
            // The letter's combined list starts at its first pair entry.
            if (sum > 0) { EXPECT_EQ(pyPlaces(postings(code, {sum, block[3]})), combined) << char(f); }
        }
        for (char16_t d = '0'; d <= '9'; ++d) {
            const Entry e = spellEntry(code, d, 0);
            ASSERT_EQ(e.count, static_cast<int32_t>(digits[d].size())) << char(d);
            if (e.count > 0) { EXPECT_EQ(pyPlaces(postings(code, e)), digits[d]) << char(d); }
        }
    }
    // By hand in city A: z+h is the pair Z,H (中华书局 at 0, the letter after
    // is S); 7 is followed by T; 5 by H; K,T in KTV广场; J,A in 京A12, A,Y
    // from A1 (1 reads Y), Y,E from 12 (12 reads YE).
    EXPECT_EQ(pyPlaces(postings(kCityA, spellEntry(kCityA, 'z', 'h'))), (std::vector<Place>{{5, 0, 'S' - 64}}));
    EXPECT_EQ(pyPlaces(postings(kCityA, spellEntry(kCityA, '7', 0))), (std::vector<Place>{{3, 0, 'T' - 64}}));
    EXPECT_EQ(pyPlaces(postings(kCityA, spellEntry(kCityA, '5', 'x'))), (std::vector<Place>{{8, 0, 'H' - 64}}));
    EXPECT_EQ(pyPlaces(postings(kCityA, spellEntry(kCityA, 'K', 'T'))), (std::vector<Place>{{7, 0, 'V' - 64}}));
    EXPECT_EQ(pyPlaces(postings(kCityA, spellEntry(kCityA, 'A', 'Y'))), (std::vector<Place>{{9, 1, 0}}));
    EXPECT_EQ(pyPlaces(postings(kCityA, spellEntry(kCityA, 'Y', 'E'))), (std::vector<Place>{{9, 2, 0}}));
    // z with a non-letter takes the whole block of Z; anything else no key.
    for (char16_t second : {char16_t{'1'}, char16_t{0}, char16_t{'-'}, char16_t{0x4E2D}}) {
        tagPOILREQUEST r = request(kCityA, POIL_DATA_SPELLINDEX);
        r.key.chn.wChar = 'z';
        r.key.chn.wSecondChar = second;
        void *out = nullptr;
        int32_t size = 0;
        EXPECT_EQ(poil_db_GetPoiChnSpellIdxData(&r, &out, &size), 1);
        EXPECT_EQ(size, POILIDX_LETTER_BLOCK_BYTES);
    }
    for (char16_t f : {char16_t{'-'}, char16_t{'@'}, char16_t{'['}, char16_t{0x4E2D}})
        EXPECT_EQ(spellEntry(kCityA, f, 'A').count, -1);
}

TEST_F(PoilIndexTest, IndexPresenceAndCitiesWithoutAnIndex)
{
    const pb::IndexFile f = chineseFile();
    start(POIL_LANG_SIMPLIFIED, true, f.bytes);
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(poil_db_GetCityIdxPosition(kCityC), -1);
    EXPECT_GE(poil_db_GetCityIdxPosition(kCityA), 0);
    struct Case {
        int32_t code;
        int32_t pois;
        int32_t result;
        int32_t exist;
    };
    for (const Case &c : std::vector<Case>{{kCityA, 11, 1, 1},
                                           {kCityA, 150000, 1, 1},
                                           {kCityC, 20, 1, 0},
                                           {kCityLarge, 150000, 1, -1},
                                           {kCityLarge, 149999, 1, 0},
                                           {999999, 0, 0, 0},
                                           {-5, 0, -1, 0}}) {
        if (g_regions.count(c.code)) g_regions[c.code].pois = c.pois;
        tagPOILREQUEST r = request(c.code, POIL_DATA_INDEXEXIST);
        void *out = nullptr;
        int32_t size = -1;
        EXPECT_EQ(poil_db_GetPoiIdxExistData(&r, &out, &size), c.result) << c.code;
        if (c.result >= 1) {
            ASSERT_EQ(size, 4);
            EXPECT_EQ(*static_cast<int32_t *>(out), c.exist) << c.code << " " << c.pois;
        } else {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(size, 0);
        }
    }
    // Nothing else reads for a city without an index or without a region.
    for (int32_t code : {kCityC, kCityLarge, 999999, -5}) {
        EXPECT_EQ(charEntry(code, u'京').count, -1);
        EXPECT_EQ(spellEntry(code, 'B', 'J').count, -1);
        const Entry jing = charEntry(kCityA, u'京');
        EXPECT_TRUE(postings(code, jing).empty());
    }
    // Offsets and counts of 0 or less read nothing; English words do not
    // read from the Chinese file.
    const Entry jing = charEntry(kCityA, u'京');
    EXPECT_TRUE(postings(kCityA, {jing.count, 0}).empty());
    EXPECT_TRUE(postings(kCityA, {jing.count, -8}).empty());
    EXPECT_TRUE(postings(kCityA, {0, jing.offset}).empty());
    EXPECT_TRUE(postings(kCityA, {-1, jing.offset}).empty());
    // Without region selection nothing is read at all.
    g_stPoilIdx.pfnSelectRegion = nullptr;
    EXPECT_EQ(charEntry(kCityA, u'京').count, -1);
    void *out = nullptr;
    int32_t size = 0;
    tagPOILREQUEST r = request(kCityA, POIL_DATA_INDEXEXIST);
    EXPECT_EQ(poil_db_GetPoiIdxExistData(&r, &out, &size), 0);
    EXPECT_EQ(poil_db_GetPoiIdxExistData(nullptr, &out, &size), 0);
    // After a switch to English the Chinese file answers nothing.
    g_stPoilIdx.pfnSelectRegion = selectRegion;
    g_stPoilIdx.lLanguage = POIL_LANG_ENGLISH;
    EXPECT_EQ(charEntry(kCityA, u'京').count, -1);
    EXPECT_EQ(poil_db_GetCityIdxPosition(kCityA), -1);
}

TEST_F(PoilIndexTest, PostingListsLargerThanTheTextBufferOrPastTheFileAreNotRead)
{
    const pb::IndexFile f = chineseFile();
    start(POIL_LANG_SIMPLIFIED, true, f.bytes);
    ASSERT_EQ(open(), 1);
    const Entry jing = charEntry(kCityA, u'京');
    g_stPoilIdx.lTextBytes = 4 * jing.count;  // just fits
    EXPECT_EQ(postings(kCityA, jing).size(), static_cast<size_t>(jing.count));
    g_stPoilIdx.lTextBytes = 4 * jing.count - 1;
    tag_ = 77;
    EXPECT_TRUE(postings(kCityA, jing).empty());
    EXPECT_EQ(tag_, 77);  // nothing was read into the buffer
    g_stPoilIdx.lTextBytes = static_cast<int32_t>(text_.size());
    const auto end = static_cast<int32_t>(f.bytes.size());
    EXPECT_TRUE(postings(kCityA, {2, end - 4}).empty());
    EXPECT_EQ(postings(kCityA, {1, end - 4}).size(), 1u);
    EXPECT_TRUE(postings(kCityA, {0x7FFFFFFF, jing.offset}).empty());
    EXPECT_TRUE(list<uint16_t>(poil_db_GetPoiChnIdxNxtCharData, kCityA, 3, end - 4, POIL_DATA_NEXTCHARS).empty());
    EXPECT_EQ(list<uint16_t>(poil_db_GetPoiChnIdxNxtCharData, kCityA, 2, end - 4, POIL_DATA_NEXTCHARS).size(), 2u);
    g_stPoilIdx.pucText = nullptr;
    EXPECT_TRUE(postings(kCityA, jing).empty());
}

// An English city's words as the names hold them: lower-case text -> the
// (POI, position) of each occurrence, and the word that follows each.
struct EnglishTruth {
    std::map<std::string, std::vector<Place>> places;
    std::map<std::string, std::vector<std::string>> next; // "" at the end
};

// Words cut at spaces (new format) or alphanumeric runs (old format).
EnglishTruth englishTruth(const std::vector<std::string> &names, bool oldFormat)
{
    EnglishTruth t;
    for (size_t poi = 0; poi < names.size(); ++poi) {
        const std::string n = lower(names[poi]);
        std::vector<std::pair<std::string, size_t>> words;
        for (size_t p = 0; p < n.size();) {
            auto inWord = [&](char c) {
                return oldFormat ? std::isalnum(static_cast<unsigned char>(c)) != 0 : c != ' ';
            };
            if (!inWord(n[p])) {
                ++p;
                continue;
            }
            size_t q = p;
            while (q < n.size() && inWord(n[q])) ++q;
            words.emplace_back(n.substr(p, q - p), p);
            p = q;
        }
        for (size_t k = 0; k < words.size(); ++k) {
            t.places[words[k].first].emplace_back(static_cast<uint32_t>(poi), static_cast<uint32_t>(words[k].second),
                                                  0);
            t.next[words[k].first].push_back(k + 1 < words.size() ? words[k + 1].first : "");
        }
    }
    return t;
}

std::vector<Place> engPlaces(const std::vector<uint32_t> &p)
{
    std::vector<Place> out;
    for (uint32_t e : p) {
        EXPECT_EQ(e >> POILIDX_ENG_EXACT_BIT & 7u, 0u);
        out.emplace_back(e & POILIDX_ENG_POI_MASK, e >> POILIDX_ENG_POS_SHIFT, 0);
    }
    return out;
}

// The lower-case text of English dictionary indexes, through the dictionary.
std::string engText(const uint16_t *indexes, int32_t count)
{
    std::vector<GCHAR> out(128);
    const int32_t n = poil_dict_GetEngTextByIndex(indexes, count, out.data(), 128);
    return lower(std::string(out.begin(), out.begin() + n));
}

// The city's words by their text: area numbers (new) or list positions (old).
std::map<std::string, int32_t> wordNumbers()
{
    std::map<std::string, int32_t> numbers;
    for (int32_t a = 0;; ++a) {
        uint16_t *list = nullptr;
        int32_t count = -1;
        if (poil_GetEngWordIdxByAreaIdx(a, &list, &count) != 1) break;
        if (count > 0) { EXPECT_TRUE(numbers.emplace(engText(list, count), a).second); }
    }
    return numbers;
}

TEST_F(PoilIndexTest, EnglishWordPostingsAndNextWordsNameTheNamesInBothFormats)
{
    for (const bool oldFormat : {false, true}) {
        SCOPED_TRACE(oldFormat ? "old format" : "new format");
        const pb::IndexFile f = englishFile(oldFormat ? pb::EngIndexFormat::Old : pb::EngIndexFormat::New);
        start(POIL_LANG_ENGLISH, !oldFormat, f.bytes);
        ASSERT_EQ(open(), 1);
        for (int32_t code : {kCityA, kCityB}) {
            SCOPED_TRACE(code);
            ASSERT_EQ(poil_db_LoadEngWordIdx(poil_db_GetCityIdxPosition(code)), 1);
            const EnglishTruth truth = englishTruth(cityNames(code, false), oldFormat);
            const std::map<std::string, int32_t> numbers = wordNumbers();
            // The city's word index holds exactly the words of its names.
            std::set<std::string> words, want;
            for (const auto &n : numbers) words.insert(n.first);
            for (const auto &p : truth.places) want.insert(p.first);
            EXPECT_EQ(words, want);
            for (const auto &[text, number] : numbers) {
                SCOPED_TRACE(text);
                const Entry e = wordEntry(code, number, oldFormat);
                ASSERT_EQ(e.count, static_cast<int32_t>(truth.places.at(text).size()));
                EXPECT_EQ(engPlaces(postings(code, e)), truth.places.at(text));
                std::vector<std::string> next;
                if (oldFormat) {
                    for (uint16_t v : list<uint16_t>(poil_db_GetPoiChnIdxNxtCharData_Old, code, e.count,
                                                     e.offset + 4 * e.count, POIL_DATA_NEXTCHARS))
                        next.push_back(v == 0 ? "" : engText(&v, 1));
                } else {
                    std::map<int32_t, std::string> byNumber;
                    for (const auto &n : numbers) byNumber[n.second] = n.first;
                    for (int32_t v : list<int32_t>(poil_db_GetPoiChnIdxNxtCharData, code, e.count,
                                                   e.offset + 4 * e.count, POIL_DATA_NEXTCHARS))
                        next.push_back(v < 0 ? "" : byNumber.at(v));
                }
                EXPECT_EQ(next, truth.next.at(text));
            }
            // Word numbers past the city's words read nothing.
            EXPECT_EQ(wordEntry(code, static_cast<int32_t>(numbers.size()) + 5, oldFormat).count, -1);
            EXPECT_EQ(wordEntry(code, -1, oldFormat).count, -1);
        }
        // By hand: "bei" twice in "Bei Bei Restaurant" (POI 7), at 0 and 4.
        ASSERT_EQ(poil_db_LoadEngWordIdx(poil_db_GetCityIdxPosition(kCityA)), 1);
        const Entry bei = wordEntry(kCityA, wordNumbers().at("bei"), oldFormat);
        EXPECT_EQ(engPlaces(postings(kCityA, bei)), (std::vector<Place>{{7, 0, 0}, {7, 4, 0}}));
        // The first-letter table is Chinese only.
        EXPECT_EQ(spellEntry(kCityA, 'B', 'J').count, -1);
    }
}

// Runs the public matcher; the list as int32 values.
std::vector<int32_t> match(int32_t area, const std::string &keyword, int32_t mode, int32_t capacity, bool oldFormat,
                           int32_t *result, int32_t first = 0x5A5A)
{
    const std::u16string kw(keyword.begin(), keyword.end());
    std::vector<int32_t> out32(static_cast<size_t>(capacity) + 2, 0x5A5A);
    std::vector<int16_t> out16(static_cast<size_t>(capacity) + 2, 0x5A5A);
    out32[0] = first;
    out16[0] = static_cast<int16_t>(first);
    void *out = oldFormat ? static_cast<void *>(out16.data()) : static_cast<void *>(out32.data());
    *result = poil_GetEngKeyMatchWordIdx(area, reinterpret_cast<const GCHAR *>(kw.c_str()), mode, out, capacity);
    std::vector<int32_t> v;
    for (int32_t k = 0; k < capacity + 2; ++k)
        v.push_back(oldFormat ? static_cast<int32_t>(static_cast<uint16_t>(out16[static_cast<size_t>(k)]))
                              : out32[static_cast<size_t>(k)]);
    // Nothing past the capacity.
    EXPECT_EQ(v[static_cast<size_t>(capacity)], 0x5A5A);
    EXPECT_EQ(v[static_cast<size_t>(capacity) + 1], 0x5A5A);
    v.resize(static_cast<size_t>(capacity));
    return v;
}

TEST_F(PoilIndexTest, EnglishKeywordsMatchTheWordsOfTheNewFormat)
{
    // An index word without indexes is listed last; one of 127 indexes reads
    // far past the 64 characters matched.
    const auto &restaurant = dict_.englishIndexes[7];  // Bei, " ", Bei, " ", Restaurant
    ASSERT_EQ(restaurant.size(), 5u);
    const std::vector<uint16_t> longWord(POILIDX_ENG_AREA_MAX_WORDS, restaurant[4]);
    const pb::IndexFile f = englishFile(pb::EngIndexFormat::New, {{}, longWord});
    start(POIL_LANG_ENGLISH, true, f.bytes);
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(poil_db_LoadEngWordIdx(poil_db_GetCityIdxPosition(kCityA)), 1);
    const std::map<std::string, int32_t> n = wordNumbers();
    const int32_t areas = g_stPoilIdx.lWordAreas;
    uint16_t *list = nullptr;
    int32_t count = -1;
    ASSERT_EQ(poil_GetEngWordIdxByAreaIdx(areas - 1, &list, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(poil_GetEngWordIdxByAreaIdx(areas, &list, &count), 0);
    EXPECT_EQ(poil_GetEngWordIdxByAreaIdx(-1, &list, &count), 0);
    int32_t longArea = -1;
    for (const auto &w : n)
        if (w.first.size() > 64) longArea = w.second;
    ASSERT_GE(longArea, 0);
    ASSERT_EQ(poil_GetEngWordIdxByAreaIdx(longArea, &list, &count), 1);
    EXPECT_EQ(count, POILIDX_ENG_AREA_MAX_WORDS);
    EXPECT_EQ(std::vector<uint16_t>(list, list + count), longWord);

    // Every keyword's containment list against the words (in their order):
    // out[0] the equal word, then those starting with it in word order, then
    // the others.
    int32_t r = 0;
    for (const char *kw : {"park", "bei", "e", "lake", "66", "(east)", "west", "zzz", "restaurant"}) {
        SCOPED_TRACE(kw);
        std::vector<std::pair<int32_t, std::string>> ordered;
        for (const auto &w : n) ordered.emplace_back(w.second, w.first);
        std::sort(ordered.begin(), ordered.end());
        int32_t equal = -1;
        std::vector<int32_t> front;
        std::set<int32_t> later;
        for (const auto &[a, text] : ordered) {
            const size_t at = text.find(kw);
            if (at == std::string::npos) continue;
            if (text == kw) equal = a;
            if (at == 0) front.push_back(a);
            else later.insert(a);
        }
        const size_t matches = front.size() + later.size();
        const std::vector<int32_t> got = match(0, kw, 0, 32, false, &r);
        EXPECT_EQ(got[0], equal);
        EXPECT_EQ(r, matches >= 1 ? static_cast<int32_t>(matches) + 1 : 0);
        if (matches == 0) continue;
        EXPECT_EQ(std::vector<int32_t>(got.begin() + 1, got.begin() + 1 + static_cast<long>(front.size())), front);
        EXPECT_EQ(std::set<int32_t>(got.begin() + 1 + static_cast<long>(front.size()),
                                    got.begin() + 1 + static_cast<long>(matches)),
                  later);
    }
    // The empty word never matches; the long one is matched on its first 64
    // characters only.
    for (const char *kw : {"e", "a", "restaurant"}) {
        const std::vector<int32_t> got = match(0, kw, 0, 64, false, &r);
        EXPECT_EQ(std::count(got.begin(), got.begin() + r, areas - 1), 0) << kw;
    }
    std::vector<int32_t> got = match(0, "restaurant", 0, 8, false, &r);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(std::set<int32_t>(got.begin() + 1, got.begin() + 3), (std::set<int32_t>{n.at("restaurant"), longArea}));
    std::string sixty(60, ' ');
    for (size_t k = 0; k < 60; ++k) sixty[k] = "restaurant"[k % 10];
    EXPECT_EQ(match(0, sixty + "rest", 0, 8, false, &r)[1], longArea);
    EXPECT_EQ(match(0, sixty + "resta", 0, 8, false, &r)[0], -1);
    EXPECT_EQ(r, 0);
    // By hand: "lake" is found in "blake" first and then equals "lake": it
    // takes position 0 and the front.
    EXPECT_EQ(match(0, "lake", 0, 8, false, &r), (std::vector<int32_t>{n.at("lake"), n.at("lake"), n.at("blake"),
                                                                       0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A}));
    EXPECT_EQ(r, 3);
    // "park": park and parkside start with it, skypark holds it.
    EXPECT_EQ(match(0, "park", 0, 4, false, &r),
              (std::vector<int32_t>{n.at("park"), n.at("park"), n.at("parkside"), n.at("skypark")}));
    EXPECT_EQ(r, 4);
    // Full: the last position is overwritten, the front keeps the prefixes.
    EXPECT_EQ(match(0, "park", 0, 3, false, &r), (std::vector<int32_t>{n.at("park"), n.at("park"), n.at("parkside")}));
    EXPECT_EQ(r, 3);
    EXPECT_EQ(match(0, "ar", 0, 3, false, &r)[0], -1);

    // Prefix: the words of the keyword's first letter; five start with "be",
    // capacity 4 takes the first three in word order.
    const std::vector<int32_t> be = {-1, n.at("bei"), n.at("beihai"), n.at("beijing")};
    EXPECT_EQ(match(0, "be", 1, 4, false, &r), be);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(match(0, "be", 1, 16, false, &r)[5], n.at("best"));
    EXPECT_EQ(r, 6);
    // An upper-case first letter is folded.
    EXPECT_EQ(match(0, "Be", 1, 4, false, &r), be);
    EXPECT_EQ(match(0, "BEI", 1, 4, false, &r)[0], n.at("bei"));
    // Prefix does not find what is only contained; keyword equal to the
    // word takes position 0.
    EXPECT_EQ(match(0, "ark", 1, 8, false, &r)[0], -1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(match(0, "kfc", 1, 4, false, &r), (std::vector<int32_t>{n.at("kfc"), n.at("kfc"), 0x5A5A, 0x5A5A}));
    EXPECT_EQ(r, 2);
    EXPECT_EQ(match(0, "6", 1, 4, false, &r)[1], n.at("66"));
    // Below area 0, an empty keyword, a capacity below 2, another mode: 0.
    EXPECT_EQ(match(-1, "park", 0, 4, false, &r)[0], -1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(match(0, "", 0, 4, false, &r)[0], -1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(match(0, "park", 0, 1, false, &r)[0], -1);
    EXPECT_EQ(r, 0);
    match(0, "park", 2, 4, false, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(match(0, std::string(70, 'a'), 0, 4, false, &r)[0], -1);
    EXPECT_EQ(r, 0);

    // The match rules on their own.
    auto rule = [](auto fn, const std::string &k, const std::string &t) {
        const std::u16string kw(k.begin(), k.end()), tx(t.begin(), t.end());
        return fn(reinterpret_cast<const GCHAR *>(kw.data()), static_cast<int32_t>(kw.size()),
                  reinterpret_cast<const GCHAR *>(tx.data()), static_cast<int32_t>(tx.size()));
    };
    EXPECT_EQ(rule(poil_db_KeywordMatchWord, "park", "park"), 3);
    EXPECT_EQ(rule(poil_db_KeywordMatchWord, "park", "parkside"), 2);
    EXPECT_EQ(rule(poil_db_KeywordMatchWord, "park", "skypark"), 1);
    EXPECT_EQ(rule(poil_db_KeywordMatchWord, "park", "par"), 0);
    EXPECT_EQ(rule(poil_db_KeywordMatchWord, "a", "banana"), 1);
    EXPECT_EQ(rule(poil_db_KeywordMatchWord2, "park", "skypark"), 0);
    EXPECT_EQ(rule(poil_db_KeywordMatchWord2, "park", "parks"), 2);
    EXPECT_EQ(rule(poil_db_KeywordMatchWord2, "park", "park"), 3);
    int32_t at = 9;
    EXPECT_EQ(poil_db_KeywordMatchWord_Old("an", 2, "banana", 6, &at), 0);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(poil_db_KeywordMatchWord_Old("ab", 2, "banana", 6, &at), 0);
    EXPECT_EQ(at, -1);
    EXPECT_EQ(poil_db_KeywordMatchWord_Old("kfc", 3, "kfc", 3, &at), 1);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(poil_db_KeywordMatchWord2_Old("kf", 2, "kfc", 3), 0);
    EXPECT_EQ(poil_db_KeywordMatchWord2_Old("kfc", 3, "kfc", 3), 1);
    EXPECT_EQ(poil_db_KeywordMatchWord2_Old("fc", 2, "kfc", 3), -1);

    // Another language or no word index: nothing.
    poil_db_ClosePIdxFile();
    EXPECT_EQ(poil_GetEngWordIdxByAreaIdx(0, &list, &count), 0);
    match(0, "park", 0, 4, false, &r);
    EXPECT_EQ(r, 0);
}

TEST_F(PoilIndexTest, EnglishKeywordsMatchTheWordListAndTheDictionaryOfTheOldFormat)
{
    const pb::IndexFile f = englishFile(pb::EngIndexFormat::Old);
    start(POIL_LANG_ENGLISH, false, f.bytes);
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(poil_db_LoadEngWordIdx(poil_db_GetCityIdxPosition(kCityA)), 1);
    const std::map<std::string, int32_t> n = wordNumbers();
    auto index = [&](const std::string &w) {
        uint16_t *list = nullptr;
        int32_t count = 0;
        EXPECT_EQ(poil_GetEngWordIdxByAreaIdx(n.at(w), &list, &count), 1);
        return static_cast<int32_t>(*list);
    };
    int32_t r = 0;
    // List positions in list order of the words starting with a keyword.
    auto startingWith = [&](const std::string &kw) {
        std::vector<int32_t> v;
        for (const auto &w : n)
            if (w.first.rfind(kw, 0) == 0) v.push_back(w.second);
        std::sort(v.begin(), v.end());
        return v;
    };
    // Containment, list positions (mode 0) and English indexes (mode 1);
    // position 0 stays as passed unless a word equals the keyword.
    std::vector<int32_t> want = {n.at("park")};
    for (int32_t p : startingWith("park")) want.push_back(p);
    want.push_back(n.at("skypark"));
    EXPECT_EQ(match(0, "park", 0, 4, true, &r, 7), want);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(match(0, "lake", 1, 4, true, &r, 7),
              (std::vector<int32_t>{index("lake"), index("lake"), index("blake"), 0x5A5A}));
    EXPECT_EQ(r, 3);
    EXPECT_EQ(match(0, "ark", 0, 8, true, &r, 7)[0], 7);
    EXPECT_EQ(r, 4);
    // Prefix: five words start with "be"; capacity 4 takes one position
    // fewer than the new format.
    const std::vector<int32_t> be = startingWith("be");
    ASSERT_EQ(be.size(), 5u);
    EXPECT_EQ(match(0, "be", 2, 4, true, &r, 7), (std::vector<int32_t>{7, be[0], be[1], 0x5A5A}));
    EXPECT_EQ(r, 3);
    EXPECT_EQ(match(0, "Bei", 3, 8, true, &r, 7)[0], index("bei"));
    EXPECT_EQ(match(0, "be", 2, 2, true, &r, 7)[0], 7);
    EXPECT_EQ(r, 0);
    // Below area 0 the whole dictionary is searched (every word record):
    // the index of the word "station" and of the upper-case word "KFC".
    std::set<std::string> words;
    for (const std::string &w : dict_.upperWords) words.insert(w);
    for (const std::string &w : dict_.otherWords) words.insert(w);
    ASSERT_TRUE(words.count("KFC"));
    const std::vector<int32_t> kfc = match(-1, "kfc", 0, 4, true, &r, 0);
    EXPECT_EQ(r, 2);
    const auto kfcIndex = static_cast<uint16_t>(kfc[0]);
    EXPECT_EQ(engText(&kfcIndex, 1), "kfc");
    const std::vector<int32_t> st = match(-1, "st", 2, 16, true, &r, 0);
    std::set<std::string> got;
    for (int32_t k = 1; k < r; ++k) {
        const auto v = static_cast<uint16_t>(st[static_cast<size_t>(k)]);
        got.insert(engText(&v, 1));
    }
    EXPECT_EQ(got, (std::set<std::string>{"station", "street"}));
    // The last word record (past the first NL records, as the upper-case
    // group comes first) is searched too.
    ASSERT_FALSE(dict_.upperWords.empty());
    const std::string last = lower(dict_.otherWords.back());
    const std::vector<int32_t> lastFound = match(-1, last, 2, 4, true, &r, 0);
    EXPECT_EQ(lastFound[0], static_cast<int32_t>(dict_.singles.size() + dict_.upperWords.size() +
                                                 dict_.otherWords.size() - 1))
        << last;
    // The old format's readers do not run on a new-format word index.
    g_stPoilIdx.lNewFormat = 1;
    EXPECT_EQ(poil_db_GetEngKeyMatchWordIdx_Old(0, reinterpret_cast<const GCHAR *>(u"park"), 4, 0,
                                                std::vector<int16_t>(4).data(), 4),
              0);
}

TEST_F(PoilIndexTest, DamagedIndexFilesAreRefused)
{
    using D = pb::IndexDamage;
    // Files refused at open.
    const pb::IndexFile chn = chineseFile();
    for (D d : {D::PairCountOver500, D::PairCountNegative, D::HeadPastEnd}) {
        start(POIL_LANG_SIMPLIFIED, true, pb::damagedIndex(chn, d));
        EXPECT_EQ(open(), 0) << static_cast<int>(d);
        EXPECT_EQ(g_stPoilIdx.pFile, nullptr);
        EXPECT_EQ(charEntry(kCityA, u'京').count, -1);
    }
    // The writer refuses an index word of more than 127 indexes.
    {
        std::vector<pb::IndexCity> c = cities(false);
        c[1].extraWords = {std::vector<uint16_t>(POILIDX_ENG_AREA_MAX_WORDS + 1, dict_.englishIndexes[3][0])};
        pb::IndexFile f;
        std::string error;
        EXPECT_FALSE(pb::encodeEnglishIndex(dict_, c, pb::EngIndexFormat::New, "27.1.0.5", &f, &error));
        EXPECT_NE(error.find("127"), std::string::npos) << error;
    }
    // 500 pairs are read; 501 are not.
    {
        std::vector<pb::IndexCity> many(POILIDX_MAX_PAIRS);
        for (size_t k = 0; k < many.size(); ++k) many[k] = {static_cast<int32_t>(100000 + k), false, {}, {}};
        many.back() = {kCityA, true, dict_.chineseIndexes, {}};
        pb::IndexFile f;
        std::string error;
        ASSERT_TRUE(pb::encodeChineseIndex(dict_, many, "27.1.0.5", &f, &error)) << error;
        start(POIL_LANG_SIMPLIFIED, true, f.bytes);
        ASSERT_EQ(open(), 1);
        EXPECT_EQ(charEntry(kCityA, u'京').count, 4);
        many.push_back({1, false, {}, {}});
        EXPECT_FALSE(pb::encodeChineseIndex(dict_, many, "27.1.0.5", &f, &error));
    }
    // English word indexes that do not fit or are damaged are not loaded.
    const pb::IndexFile eng = englishFile(pb::EngIndexFormat::New);
    for (D d : {D::EngAreasHuge, D::EngFirstLettersOver, D::EngCountNegative, D::EngCountsPastLists,
                D::EngListsBeforeCounts}) {
        start(POIL_LANG_ENGLISH, true, pb::damagedIndex(eng, d));
        ASSERT_EQ(open(), 1);
        EXPECT_EQ(poil_db_LoadEngWordIdx(poil_db_GetCityIdxPosition(kCityA)), -1) << static_cast<int>(d);
        uint16_t *list = nullptr;
        int32_t count = 0;
        EXPECT_EQ(poil_GetEngWordIdxByAreaIdx(0, &list, &count), 0);
        int32_t r = 0;
        match(0, "park", 0, 4, false, &r);
        EXPECT_EQ(r, 0);
    }
    const pb::IndexFile old = englishFile(pb::EngIndexFormat::Old);
    start(POIL_LANG_ENGLISH, false, pb::damagedIndex(old, D::EngOldWordsPastEnd));
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(poil_db_LoadEngWordIdx(poil_db_GetCityIdxPosition(kCityA)), -1);

    // Buffers smaller than the word index: refused; exactly its size: loaded.
    for (const bool oldFormat : {false, true}) {
        start(POIL_LANG_ENGLISH, !oldFormat, oldFormat ? old.bytes : eng.bytes);
        ASSERT_EQ(open(), 1);
        const int32_t position = poil_db_GetCityIdxPosition(kCityA);
        int32_t areaBytes = 0, listBytes = 0;
        ASSERT_EQ(poil_db_GetEngWordIdxNeeds(position, &areaBytes, &listBytes), 1);
        EXPECT_GT(listBytes, 0);
        EXPECT_EQ(areaBytes > 0, !oldFormat);
        g_stPoilIdx.lWordListBytes = listBytes;
        g_stPoilIdx.lWordAreaBytes = areaBytes;
        EXPECT_EQ(poil_db_LoadEngWordIdx(position), 1);
        g_stPoilIdx.lWordListBytes = listBytes - 1;
        EXPECT_EQ(poil_db_LoadEngWordIdx(position), -1);
        g_stPoilIdx.lWordListBytes = listBytes;
        if (!oldFormat) {
            g_stPoilIdx.lWordAreaBytes = areaBytes - 1;
            EXPECT_EQ(poil_db_LoadEngWordIdx(position), -1);
        }
        g_stPoilIdx.pwWordList = nullptr;
        EXPECT_EQ(poil_db_LoadEngWordIdx(position), -1);
        // Nothing to load for a city without an index or in Chinese.
        EXPECT_EQ(poil_db_LoadEngWordIdx(-1), 0);
    }
}

// Every read the searches make, over whatever a file holds.
void readEverything(int32_t code, bool english)
{
    std::vector<Entry> entries;
    void *out = nullptr;
    int32_t size = 0;
    tagPOILREQUEST r{};
    r.lAdCode = code;
    poil_db_GetPoiIdxExistData(&r, &out, &size);
    for (int32_t k = -2; k < 80; ++k) {
        if (english) r.key.lEngWord = k;
        else r.key.chn.wChar = static_cast<GCHAR>(k < 0 ? 0x4E00 + k : k);
        for (auto reader : {poil_db_GetPoiChnCharIdxData, poil_db_GetPoiChnCharIdxData_Old})
            if (reader(&r, &out, &size) == 1)
                entries.push_back({static_cast<int32_t *>(out)[0], static_cast<int32_t *>(out)[1]});
    }
    for (const ChineseFixture &c : kChinese)
        for (char16_t ch : u16(c.name)) {
            r.key.chn.wChar = ch;
            if (poil_db_GetPoiChnCharIdxData(&r, &out, &size) == 1)
                entries.push_back({static_cast<int32_t *>(out)[0], static_cast<int32_t *>(out)[1]});
        }
    for (char16_t f : {u'0', u'9', u'A', u'z', u'-'})
        for (char16_t g : {u'0', u'a', u'Z'}) {
            r.key.chn.wChar = f;
            r.key.chn.wSecondChar = g;
            if (poil_db_GetPoiChnSpellIdxData(&r, &out, &size) != 1) continue;
            for (int32_t k = 0; k + 8 <= size; k += 8)
                entries.push_back({static_cast<int32_t *>(out)[k / 4], static_cast<int32_t *>(out)[k / 4 + 1]});
        }
    for (const Entry &e : entries) {
        r.lCount = e.count;
        r.lPostOffset = e.offset;
        poil_db_GetPoiChnIdxPoiData(&r, &out, &size);
        r.lPostOffset = e.offset + 4 * e.count;
        poil_db_GetPoiChnIdxNxtCharData(&r, &out, &size);
        poil_db_GetPoiChnIdxNxtCharData_Old(&r, &out, &size);
    }
    if (english) {
        poil_db_LoadEngWordIdx(poil_db_GetCityIdxPosition(code));
        uint16_t *list = nullptr;
        int32_t count = 0;
        for (int32_t a = 0; poil_GetEngWordIdxByAreaIdx(a, &list, &count) == 1; ++a) {
        }
        std::vector<int32_t> out32(8);
        for (int32_t mode = 0; mode < 4; ++mode)
            for (int32_t area : {0, -1})
                poil_GetEngKeyMatchWordIdx(area, reinterpret_cast<const GCHAR *>(u"be"), mode, out32.data(), 8);
    }
}

TEST_F(PoilIndexTest, CutFilesAreReadOnlyAsFarAsTheyReach)
{
    struct File {
        int32_t language;
        bool newFormat;
        pb::IndexFile file;
    };
    const std::vector<File> files = {{POIL_LANG_SIMPLIFIED, true, chineseFile()},
                                     {POIL_LANG_ENGLISH, true, englishFile(pb::EngIndexFormat::New)},
                                     {POIL_LANG_ENGLISH, false, englishFile(pb::EngIndexFormat::Old)}};
    for (const File &f : files) {
        const pb::IndexBlocks &a = f.file.cities[1];
        ASSERT_EQ(a.code, kCityA);
        int32_t lastHead = 0;
        for (const pb::IndexBlocks &c : f.file.cities) lastHead = std::max(lastHead, c.head);
        std::vector<int32_t> cuts = {0, 100, POILIDX_PAIRS_AT + 4, POILIDX_PAIRS_AT + 24, a.head + 6, a.offset1 + 3,
                                     a.listsAt - 1, a.listsAt + 6, (a.listsAt + a.end) / 2, a.end - 1};
        if (f.newFormat && f.language == POIL_LANG_ENGLISH) cuts.push_back(a.countsAt + 2);
        if (a.offset2 > 0) cuts.push_back(a.offset2 + 100);
        for (int32_t cut : cuts) {
            SCOPED_TRACE(testing::Message() << "language " << f.language << " cut at " << cut);
            start(f.language, f.newFormat, pb::Bytes(f.file.bytes.begin(), f.file.bytes.begin() + cut));
            const int32_t opened = open();
            // The pairs and heads must be whole for the file to open.
            EXPECT_EQ(opened, cut >= lastHead + POILIDX_CITY_HEAD_BYTES ? 1 : 0);
            readEverything(kCityA, f.language == POIL_LANG_ENGLISH);
            readEverything(kCityB, f.language == POIL_LANG_ENGLISH);
        }
    }
}

TEST_F(PoilIndexTest, ResetForgetsTheFileAndOpenFailsForMissingFiles)
{
    start(POIL_LANG_SIMPLIFIED, true, chineseFile().bytes);
    ASSERT_EQ(open(), 1);
    poil_db_IdxStateReset();
    EXPECT_EQ(g_stPoilIdx.pFile, nullptr);
    EXPECT_EQ(poil_db_GetCityIdxPosition(kCityA), -1);
    EXPECT_EQ(poil_db_OpenPIdxFile(nullptr), 0);
    const std::string missing = root_ + "nowhere/";
    std::vector<GCHAR> path(missing.begin(), missing.end());
    path.push_back(0);
    EXPECT_EQ(poil_db_OpenPIdxFile(path.data()), 0);
    // An English file is looked for under eng/.
    start(POIL_LANG_ENGLISH, true, englishFile(pb::EngIndexFormat::New).bytes);
    fs::remove(root_ + "area/" POILIDX_ENG_FOLDER POILIDX_ENG_FILE_NAME);
    EXPECT_EQ(open(), 0);
}

}  // namespace
