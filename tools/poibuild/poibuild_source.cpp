// The source model of poibuild (poibuild_source.h): the POI readers (CSV,
// GeoJSON, GeoNames), the roads and crossings of a city from the city
// builder's reading of its road file, and the readings of romanised names.
#include "tools/poibuild/poibuild_source.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <zlib.h>
#ifndef NAVI_POIBUILD_BZIP2
#define NAVI_POIBUILD_BZIP2 0
#endif
#if NAVI_POIBUILD_BZIP2
#include <bzlib.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Engine/data/roadcodes.h"
#include "tools/citybuild/citybuild.h"
#include "tools/poibuild/poibuild_dict.h"

namespace navi::poibuild {
namespace {

namespace rc = navi::roadcodes;

// The CSV's columns, in the order the header gives them.
constexpr const char *kColumns[] = {"name", "name_en", "category", "lon", "lat", "address", "phone", "adcode"};
constexpr size_t kColumnCount = std::size(kColumns);
// GeoNames' table: 19 tab-separated columns.
constexpr size_t kGeonamesColumns = 19;
// A seat matched by less than its county's full name is taken for another
// place of the same name when every other seat of its city lies farther than
// both this and kStraySeatRatio times the nearest seat of another city.
constexpr double kStraySeatKm = 100.0;
constexpr double kStraySeatRatio = 4.0;
// A place farther than this from every seat of its province, and
// kStraySeatRatio times nearer to another province's, has a wrong province
// code. Villages of sparse borderlands lie up to about 190 km from the
// nearest seat of their own province (Morin Dawa's, whose seat GeoNames
// lacks, next to Heilongjiang's).
constexpr double kWrongProvinceKm = 200.0;
constexpr double kKmPerDegree = 111.195;  // one degree of a great circle on the mean Earth radius
constexpr double kFine = 1e7;             // SourcePoint units per degree
constexpr int32_t kFinePerUnit = 10;      // SourcePoint units per millionth of a degree

bool fail(std::string *error, const std::string &why)
{
    if (error != nullptr) *error = why;
    return false;
}

bool isUtf8(std::string_view text)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string back;
    s.toUTF8String(back);
    return back == text;
}

std::u32string codePoints(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    std::u32string out;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

std::string utf8Of(const std::u32string &cps)
{
    icu::UnicodeString s;
    for (char32_t c : cps) s.append(static_cast<UChar32>(c));
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<double> numberOf(std::string_view s)
{
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<uint32_t> digitsOf(std::string_view s, size_t count)
{
    s = trimmed(s);
    if (s.size() != count || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint32_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

SourcePoint pointOf(double lon, double lat)
{
    return {static_cast<int32_t>(std::lround(lon * kFine)), static_cast<int32_t>(std::lround(lat * kFine))};
}

}  // namespace

bool readSourceText(const std::string &path, std::string *out, std::string *error)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) return fail(error, "cannot read " + path);
    out->clear();
    char buf[1 << 16];
    int n = 0;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    const bool bad = n < 0;
    gzclose(f);
    if (bad) return fail(error, "cannot read or decompress " + path);
    return true;
}

namespace {

// ---- One POI row, whatever file it came from ---------------------------------------------

struct RawRow {
    std::string fields[kColumnCount];  // in kColumns order
};

// Checks a row and makes its POI; false with the reason.
bool poiOf(const RawRow &row, const SourceContext &context, SourcePoi *poi, std::string *why)
{
    for (size_t c = 0; c < kColumnCount; ++c) {
        if (!isUtf8(row.fields[c])) return fail(why, std::string(kColumns[c]) + " is not UTF-8");
    }
    poi->name = std::string(trimmed(row.fields[0]));
    poi->nameEn = std::string(trimmed(row.fields[1]));
    if (poi->name.empty()) return fail(why, "empty name");
    const auto category = digitsOf(row.fields[2], trimmed(row.fields[2]).size());
    if (!category || *category == 0 || *category > 999999)
        return fail(why, "category \"" + row.fields[2] + "\" is no category code");
    poi->category = static_cast<int32_t>(*category);
    if (context.categories != nullptr &&
        std::none_of(context.categories->begin(), context.categories->end(),
                     [&](const Category &c) { return c.code == poi->category; }))
        return fail(why, "unknown category " + std::to_string(*category));
    const auto lon = numberOf(row.fields[3]);
    const auto lat = numberOf(row.fields[4]);
    if (!lon || *lon < -180.0 || *lon > 180.0) return fail(why, "lon \"" + row.fields[3] + "\" is no longitude");
    if (!lat || *lat < -90.0 || *lat > 90.0) return fail(why, "lat \"" + row.fields[4] + "\" is no latitude");
    poi->at = pointOf(*lon, *lat);
    poi->address = std::string(trimmed(row.fields[5]));
    poi->phone = std::string(trimmed(row.fields[6]));
    if (trimmed(row.fields[7]).empty()) {
        poi->adcode = 0;
        for (const auto &[code, bounds] : context.cityBounds) {
            if (bounds.contains(poi->at)) {
                poi->adcode = code;
                break;
            }
        }
        if (poi->adcode == 0) return fail(why, "no adcode, and the point lies outside the roads of every --city");
        return true;
    }
    const auto adcode = digitsOf(row.fields[7], 6);
    if (!adcode || *adcode % 10000 == 0 || *adcode < 110000)
        return fail(why, "adcode \"" + row.fields[7] + "\" is no six-digit city or county code");
    if (context.admin != nullptr && context.admin->count(*adcode) == 0)
        return fail(why, "adcode " + std::to_string(*adcode) + " is not in the admin table");
    poi->adcode = *adcode;
    return true;
}

// ---- CSV (RFC 4180) ----------------------------------------------------------------------

// The next record from pos: its fields and the line it starts on. false at
// the end of the text; *why set when the record is malformed.
bool nextCsvRecord(std::string_view text, size_t &pos, int &line, std::vector<std::string> *fields, int *start,
                   std::string *why)
{
    why->clear();
    // Blank lines between records are no records.
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) {
        if (text[pos] == '\n') ++line;
        ++pos;
    }
    if (pos >= text.size()) return false;
    *start = line;
    fields->assign(1, std::string());
    while (pos < text.size()) {
        std::string &field = fields->back();
        if (text[pos] == '"' && field.empty()) {
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                const char c = text[pos++];
                if (c == '"') {
                    if (pos < text.size() && text[pos] == '"') {
                        field += '"';
                        ++pos;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (c == '\n') ++line;
                field += c;
            }
            if (!closed) {
                *why = "a quote opened here is never closed";
                pos = text.size();
                return true;
            }
            if (pos < text.size() && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r') {
                *why = "text after a closing quote";
            }
        }
        while (pos < text.size() && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r') {
            if (text[pos] == '"' && why->empty()) *why = "a quote inside an unquoted field";
            field += text[pos++];
        }
        if (pos >= text.size()) break;
        if (text[pos] == ',') {
            ++pos;
            fields->emplace_back();
            continue;
        }
        // The end of the record: \n or \r\n.
        if (text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') {
            ++pos;
            ++line;
        }
        break;
    }
    return true;
}

std::string atLine(const std::string &name, int line) { return name + ": line " + std::to_string(line) + ": "; }

// The crossing name's cut: whole characters up to the unit limit.
size_t unitsOf(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// ---- Roads --------------------------------------------------------------------------------

uint64_t keyOf(SourcePoint p)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
}

bool isAscii(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ---- GeoNames -----------------------------------------------------------------------------

struct Icu {
    std::unique_ptr<icu::Transliterator> hantHans;
    const icu::Normalizer2 *nfd = nullptr;
};

const Icu &icu()
{
    static Icu tools;
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        tools.hantHans.reset(icu::Transliterator::createInstance("Hant-Hans", UTRANS_FORWARD, status));
        status = U_ZERO_ERROR;
        tools.nfd = icu::Normalizer2::getNFDInstance(status);
    });
    return tools;
}

bool isHan(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F);
}

// The syllables of the numerals 0-9, whose initials are the letters the
// keyword parser reads digits as (0 L, 1 Y, 2 E, 3 S, 4 S, 5 W, 6 L, 7 Q,
// 8 B, 9 J), so that a digit's reading and its typed initial agree.
constexpr const char *kDigitSyllables[] = {"LING", "YI", "ER", "SAN", "SI", "WU", "LIU", "QI", "BA", "JIU"};
constexpr char kDigitInitials[] = "LYESSWLQBJ";
constexpr bool digitTablesAgree()
{
    for (size_t d = 0; d < 10; ++d)
        if (kDigitSyllables[d][0] != kDigitInitials[d]) return false;
    return true;
}
static_assert(digitTablesAgree(), "a numeral's syllable starts with the digit's initial");

// Every syllable ICU reads a common Han character as (upper case, ü as V).
const std::set<std::string> &syllables()
{
    static const std::set<std::string> all = [] {
        std::set<std::string> s;
        for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) {
            // Syllables without a vowel (M, N, NG, HM, HNG: interjections) are no place name's.
            const std::string syl = defaultSyllable(static_cast<char16_t>(c));
            if (syl.find_first_of("AEIOUV") != std::string::npos) s.insert(syl);
        }
        return s;
    }();
    return all;
}

// The initial consonant of a syllable ("ZH" of "ZHONG"; empty for none).
std::string_view initialOf(std::string_view s)
{
    if (s.size() >= 2 && (s[0] == 'Z' || s[0] == 'C' || s[0] == 'S') && s[1] == 'H') return s.substr(0, 2);
    if (!s.empty() && std::string_view("BPMFDTNLGKHJQXRZCSYW").find(s[0]) != std::string_view::npos)
        return s.substr(0, 1);
    return s.substr(0, 0);
}

// A syllable that may be another reading of a character read as def: it
// keeps the initial or the final.
bool anotherReading(std::string_view s, std::string_view def)
{
    const std::string_view a = initialOf(s), b = initialOf(def);
    return a == b || s.substr(a.size()) == def.substr(b.size());
}

// A romanised name as runs of letters (upper case, ü as V, marks dropped)
// and single digits; every other character separates syllables.
std::vector<std::string> romanisedChunks(const std::string &romanised)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString d = icu().nfd->normalize(icu::UnicodeString::fromUTF8(romanised), status);
    std::vector<std::string> chunks;
    bool open = false;
    for (int32_t i = 0; U_SUCCESS(status) && i < d.length(); ++i) {
        const char16_t c = d.charAt(i);
        if (c == 0x0308 && open && chunks.back().back() == 'U') {
            chunks.back().back() = 'V';
        } else if (c >= 0x0300 && c <= 0x036F) {
            continue;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            if (!open) chunks.emplace_back();
            chunks.back() += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
            open = true;
        } else if (c >= '0' && c <= '9') {
            chunks.emplace_back(1, static_cast<char>(c));
            open = false;
        } else {
            open = false;
        }
    }
    return chunks;
}

// How a seat's names gave its county or city.
enum class SeatMatch { None, FullName, Name, LeadingChars, Romanised };

bool isPlainAdminName(const std::string &name)
{
    return name != "市辖区" && name != "县" && name.find("直辖") == std::string::npos;
}

// A name without its last character when that is 市, 区 or 县.
std::string stripped(const std::string &name)
{
    for (const char *suffix : {"市", "区", "县"}) {
        const std::string_view s(suffix);
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
            return name.substr(0, name.size() - s.size());
    }
    return name;
}

// A seat's name is its county's (the county town 夏邑城关镇 of 夏邑县, the
// town 巴里坤镇 of 巴里坤哈萨克自治县) but for an ending that says what kind
// of place the seat itself is; longer endings first.
constexpr const char *kSeatEndings[] = {"城关镇", "城关", "街道", "镇", "乡"};
// The same endings as the romanised names spell them (separate words).
constexpr const char *kRomanisedEndings[] = {"CHENGGUANZHEN", "CHENGGUAN", "JIEDAO", "ZHEN", "XIANG", "XIAN", "SHI", "QU"};
// A name's leading characters match a county's only from this many on: one
// character names no county.
constexpr size_t kLeadingChars = 2;

// One county or city of a province: its name as the admin table gives it,
// and the default readings of its characters run together ("KANGDINGSHI"),
// with where each character's reading ends.
struct AdminEntry {
    uint32_t code = 0;
    std::string name;
    std::u32string chars;
    std::string letters;
    std::vector<size_t> ends;  // letters.size() after each character (0 for none without a reading)
};

struct Admin {
    // Per province code (two digits): stripped name -> codes, counties and cities apart.
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> counties, cities;
    // Per province code: every county and city with a plain name, apart.
    std::map<uint32_t, std::vector<AdminEntry>> countyEntries, cityEntries;
};

Admin adminOf(const mapdb::AdminNames &names)
{
    Admin a;
    for (const auto &[code, name] : names) {
        if (code % 10000 == 0) continue;
        auto &table = code % 100 == 0 ? a.cities : a.counties;
        table[code / 10000][stripped(name)].push_back(code);
        if (!isPlainAdminName(name)) continue;
        AdminEntry e{code, name, codePoints(name), {}, {}};
        bool read = true;
        for (char32_t c : e.chars) {
            const std::string s = c <= 0xFFFF && isHan(c) ? defaultSyllable(static_cast<char16_t>(c)) : std::string();
            read = read && !s.empty();
            e.letters += s;
            e.ends.push_back(read ? e.letters.size() : 0);
        }
        (code % 100 == 0 ? a.cityEntries : a.countyEntries)[code / 10000].push_back(std::move(e));
    }
    return a;
}

// The code a seat's name gives in its province: the one county or, failing
// that, the one city named so; 0 for none or several.
uint32_t seatCode(const Admin &admin, uint32_t province, const std::string &name)
{
    for (const auto *table : {&admin.counties, &admin.cities}) {
        const auto p = table->find(province);
        if (p == table->end()) continue;
        const auto hit = p->second.find(stripped(name));
        if (hit != p->second.end() && hit->second.size() == 1) return hit->second[0];
    }
    return 0;
}

// The one county or, failing that, the one city of a province that entry
// matches (0 for none or several).
uint32_t uniqueEntry(const Admin &admin, uint32_t province, const std::function<bool(const AdminEntry &)> &matches)
{
    for (const auto *table : {&admin.countyEntries, &admin.cityEntries}) {
        const auto p = table->find(province);
        if (p == table->end()) continue;
        uint32_t found = 0;
        size_t count = 0;
        for (const AdminEntry &e : p->second) {
            if (!matches(e)) continue;
            found = e.code;
            ++count;
        }
        if (count == 1) return found;
        if (count > 1) return 0;
    }
    return 0;
}

// The code of the county or city whose name begins with a seat's Chinese
// name less its ending (巴里坤镇 -> 巴里坤哈萨克自治县, 夏邑城关镇 -> 夏邑县); 0
// for none or several.
uint32_t seatCodeByLeadingChars(const Admin &admin, uint32_t province, const std::string &name)
{
    std::string stem = name;
    for (const char *ending : kSeatEndings) {
        const std::string_view e(ending);
        if (stem.size() > e.size() && stem.compare(stem.size() - e.size(), e.size(), e) == 0) {
            stem.resize(stem.size() - e.size());
            break;
        }
    }
    stem = stripped(stem);
    if (codePoints(stem).size() < kLeadingChars) return 0;
    return uniqueEntry(admin, province, [&](const AdminEntry &e) { return e.name.starts_with(stem); });
}

// Whether the first two or more characters of name read as key (the
// letters of their default readings run together).
bool leadingCharsRead(const std::u32string &name, const std::string &key)
{
    std::string letters;
    for (size_t k = 0; k < name.size() && letters.size() < key.size(); ++k) {
        const char32_t c = name[k];
        const std::string s = c <= 0xFFFF && isHan(c) ? defaultSyllable(static_cast<char16_t>(c)) : std::string();
        if (s.empty()) return false;
        letters += s;
        if (k + 1 >= kLeadingChars && letters == key) return true;
    }
    return false;
}

// A romanised name's letters run together, less an ending word ("Zhuxi
// Chengguanzhen" -> "ZHUXI"); empty for a numbered place (no county's).
std::string romanisedKey(const std::string &romanised)
{
    std::vector<std::string> words = romanisedChunks(romanised);
    if (words.size() > 1 &&
        std::any_of(std::begin(kRomanisedEndings), std::end(kRomanisedEndings), [&](const char *e) { return words.back() == e; }))
        words.pop_back();
    std::string key;
    for (const std::string &w : words) {
        if (w.size() == 1 && w[0] >= '0' && w[0] <= '9') return {};
        key += w;
    }
    return key;
}

// The code of the county or city whose leading characters (two or more)
// read as a seat's romanised name less its ending ("Kangding" -> 康定市);
// 0 for none or several, and for a romanised name that reads as the seat's
// own Chinese name (凯江 "Kaijiang" is no 开江县: the same sounds).
uint32_t seatCodeByRomanised(const Admin &admin, uint32_t province, const std::string &romanised,
                             const std::vector<std::string> &chinese)
{
    const std::string key = romanisedKey(romanised);
    if (key.empty()) return 0;
    for (const std::string &own : chinese)
        if (leadingCharsRead(codePoints(own), key)) return 0;
    return uniqueEntry(admin, province, [&](const AdminEntry &e) {
        for (size_t k = kLeadingChars; k <= e.ends.size(); ++k)
            if (e.ends[k - 1] == key.size() && e.letters.compare(0, key.size(), key) == 0) return true;
        return false;
    });
}

std::string addressOf(const mapdb::AdminNames &admin, uint32_t code)
{
    std::string out;
    for (uint32_t c : {code / 10000 * 10000, code / 100 * 100, code}) {
        const auto it = admin.find(c);
        if (it == admin.end() || !isPlainAdminName(it->second) || out.ends_with(it->second)) continue;
        out += it->second;
    }
    return out;
}

double kmBetween(double lat1, double lon1, double lat2, double lon2)
{
    const double dx = (lon2 - lon1) * std::cos((lat1 + lat2) / 2 * M_PI / 180.0);
    return std::hypot(dx, lat2 - lat1) * kKmPerDegree;
}

bool isLatin1(const std::string &s)
{
    const std::u32string cps = codePoints(s);
    return std::all_of(cps.begin(), cps.end(), [](char32_t c) { return c >= 0x20 && c <= 0xFF; });
}

}  // namespace

// ---- The model ------------------------------------------------------------------------------

SourceCounts SourceModel::counts() const
{
    SourceCounts n;
    std::unordered_set<std::string> names;
    for (const auto &[code, city] : cities) {
        ++n.cities;
        n.pois += city.pois.size();
        n.roads += city.roads.size();
        n.crossings += city.crossings.size();
        for (const SourcePoi &p : city.pois) names.insert(p.name);
        for (const SourceRoad &r : city.roads) names.insert(r.name);
        for (const SourceCrossing &c : city.crossings) names.insert(c.name);
    }
    n.names = names.size();
    return n;
}

void scalePois(SourceModel *model, int copies)
{
    model->scale = std::max(copies, 1);
    for (auto &[code, city] : model->cities) {
        const size_t original = city.pois.size();
        city.pois.reserve(original * static_cast<size_t>(std::max(copies, 1)));
        for (int k = 1; k < copies; ++k) {
            for (size_t i = 0; i < original; ++i) {
                SourcePoi p = city.pois[i];
                p.at.x += k * kScaleStep;
                p.at.y += k * kScaleStep;
                city.pois.push_back(std::move(p));
            }
        }
    }
}

// ---- POI sources ----------------------------------------------------------------------------

bool parseSourceCsv(std::string_view text, const std::string &name, const SourceContext &context,
                    std::vector<SourcePoi> *pois, std::string *error)
{
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    size_t pos = 0;
    int line = 1, start = 0;
    std::vector<std::string> fields;
    std::string why;
    if (!nextCsvRecord(text, pos, line, &fields, &start, &why)) return fail(error, name + ": no header line");
    std::string expected;
    for (const char *c : kColumns) expected += std::string(expected.empty() ? "" : ",") + c;
    std::string header;
    for (const std::string &f : fields) header += std::string(header.empty() ? "" : ",") + std::string(trimmed(f));
    if (!why.empty() || header != expected)
        return fail(error, atLine(name, start) + "the header must be " + expected);
    std::vector<SourcePoi> read;
    while (nextCsvRecord(text, pos, line, &fields, &start, &why)) {
        if (!why.empty()) return fail(error, atLine(name, start) + why);
        if (fields.size() != kColumnCount)
            return fail(error, atLine(name, start) + std::to_string(fields.size()) + " columns, not " +
                                   std::to_string(kColumnCount));
        RawRow row;
        std::move(fields.begin(), fields.end(), row.fields);
        SourcePoi poi;
        if (!poiOf(row, context, &poi, &why)) return fail(error, atLine(name, start) + why);
        read.push_back(std::move(poi));
    }
    pois->insert(pois->end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

bool parseSourceGeoJson(std::string_view text, const std::string &name, const SourceContext &context,
                        std::vector<SourcePoi> *pois, std::string *error)
{
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("features") || !doc["features"].is_array())
        return fail(error, name + ": not a GeoJSON feature collection");
    std::vector<SourcePoi> read;
    size_t number = 0;
    for (const nlohmann::json &f : doc["features"]) {
        const std::string at = name + ": feature " + std::to_string(++number) + ": ";
        const nlohmann::json *geometry = f.is_object() && f.contains("geometry") ? &f["geometry"] : nullptr;
        if (geometry == nullptr || !geometry->is_object() || !geometry->contains("type") ||
            (*geometry)["type"] != "Point" ||
            !geometry->contains("coordinates") || !(*geometry)["coordinates"].is_array() ||
            (*geometry)["coordinates"].size() < 2)
            return fail(error, at + "not a point");
        const nlohmann::json props = f.value("properties", nlohmann::json::object());
        if (!props.is_object()) return fail(error, at + "properties are not an object");
        RawRow row;
        for (size_t c = 0; c < kColumnCount; ++c) {
            if (c == 3 || c == 4) {
                // A number as JSON writes it; anything else is refused as the CSV's text would be.
                const nlohmann::json &v = (*geometry)["coordinates"][c - 3];
                row.fields[c] = v.is_string() ? v.get<std::string>() : v.dump();
                continue;
            }
            const auto v = props.find(kColumns[c]);
            if (v == props.end() || v->is_null()) continue;
            if (v->is_string()) row.fields[c] = v->get<std::string>();
            else if (v->is_number_unsigned()) row.fields[c] = std::to_string(v->get<uint64_t>());
            else return fail(error, at + kColumns[c] + " is neither text nor a whole number");
        }
        SourcePoi poi;
        std::string why;
        if (!poiOf(row, context, &poi, &why)) return fail(error, at + why);
        read.push_back(std::move(poi));
    }
    pois->insert(pois->end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

bool readSourceFile(const std::string &path, const SourceContext &context, std::vector<SourcePoi> *pois,
                    std::string *error)
{
    std::string text;
    if (!readSourceText(path, &text, error)) return false;
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') return parseSourceGeoJson(text, path, context, pois, error);
    return parseSourceCsv(text, path, context, pois, error);
}

// ---- Roads and crossings --------------------------------------------------------------------

std::string crossingName(const std::string &a, const std::string &b)
{
    const std::u32string whole = codePoints(a + "-" + b);
    std::u32string cut;
    size_t units = 0;
    for (char32_t c : whole) {
        if (units + unitsOf(c) > kCrossingNameUnits) break;
        units += unitsOf(c);
        cut.push_back(c);
    }
    return utf8Of(cut);
}

std::vector<SourceCrossing> findCrossings(const std::vector<SourceRoad> &roads)
{
    // The roads through each point, in road order (roads are one per name).
    std::unordered_map<uint64_t, std::vector<uint32_t>> through;
    for (uint32_t r = 0; r < roads.size(); ++r) {
        for (const auto &line : roads[r].lines) {
            for (const SourcePoint &p : line) {
                auto &list = through[keyOf(p)];
                if (list.empty() || list.back() != r) list.push_back(r);
            }
        }
    }
    std::vector<SourceCrossing> out;
    std::unordered_set<uint64_t> done;
    for (const SourceRoad &road : roads) {
        for (const auto &line : road.lines) {
            for (const SourcePoint &p : line) {
                const auto &list = through[keyOf(p)];
                if (list.size() < 2 || !done.insert(keyOf(p)).second) continue;
                SourceCrossing c;
                c.roadA = list[0];
                c.roadB = list[1];
                c.at = p;
                c.name = crossingName(roads[list[0]].name, roads[list[1]].name);
                out.push_back(std::move(c));
            }
        }
    }
    return out;
}

bool readCityRoads(const std::string &path, SourceCity *city, std::string *error)
{
    citybuild::Network network;
    if (!citybuild::readGeoJson(path, network, error)) return false;
    city->roads.clear();
    std::unordered_map<std::string, size_t> byName;
    for (const citybuild::Road &r : network.roads) {
        if (r.name.empty() || r.codes.row == nullptr || r.codes.row->use != rc::Use::Car) continue;
        auto [it, added] = byName.emplace(r.name, city->roads.size());
        if (added) city->roads.push_back({r.name, isAscii(r.name) ? r.name : std::string(), {}, {}});
        std::vector<SourcePoint> line;
        for (const citybuild::Fine &p : r.points) line.push_back({p.x, p.y});
        city->roads[it->second].lines.push_back(std::move(line));
    }
    city->crossings = findCrossings(city->roads);
    // The city builder's bounds are in millionths of a degree, rounded: half
    // a millionth more on every side holds every point of the file.
    const mapdb::Rect &b = network.bounds;
    const int32_t half = kFinePerUnit / 2;
    city->roadBounds = {b.left * kFinePerUnit - half, b.bottom * kFinePerUnit - half, b.right * kFinePerUnit + half,
                        b.top * kFinePerUnit + half};
    return true;
}

// ---- GeoNames -------------------------------------------------------------------------------

uint32_t provinceOfGeonames(std::string_view admin1)
{
    // GeoNames' first-order divisions of China and the provinces' codes.
    static const std::map<std::string_view, uint32_t> table = {
        {"01", 34}, {"02", 33}, {"03", 36}, {"04", 32}, {"05", 22}, {"06", 63}, {"07", 35}, {"08", 23},
        {"09", 41}, {"10", 13}, {"11", 43}, {"12", 42}, {"13", 65}, {"14", 54}, {"15", 62}, {"16", 45},
        {"18", 52}, {"19", 21}, {"20", 15}, {"21", 64}, {"22", 11}, {"23", 31}, {"24", 14}, {"25", 37},
        {"26", 61}, {"28", 12}, {"29", 53}, {"30", 44}, {"31", 46}, {"32", 51}, {"33", 50}};
    const auto it = table.find(admin1);
    return it == table.end() ? 0 : it->second;
}

bool parseGeonames(std::string_view text, const std::string &name, std::vector<GeonamesRow> *rows,
                   std::string *error)
{
    int line = 0;
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        std::string_view l = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.empty()) continue;
        std::vector<std::string_view> cols;
        for (size_t from = 0;;) {
            const size_t tab = l.find('\t', from);
            cols.push_back(l.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        if (cols.size() != kGeonamesColumns)
            return fail(error, atLine(name, line) + std::to_string(cols.size()) + " columns, not " +
                                   std::to_string(kGeonamesColumns));
        if (!isUtf8(l)) return fail(error, atLine(name, line) + "not UTF-8");
        GeonamesRow r;
        r.line = line;
        r.name = cols[1];
        r.asciiName = cols[2];
        for (size_t from = 0; !cols[3].empty();) {
            const size_t comma = cols[3].find(',', from);
            r.alternates.emplace_back(cols[3].substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
        const auto lat = numberOf(cols[4]);
        const auto lon = numberOf(cols[5]);
        if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180)
            return fail(error, atLine(name, line) + "coordinates that are no latitude and longitude");
        r.lat = *lat;
        r.lon = *lon;
        r.featureCode = cols[7];
        r.country = cols[8];
        r.admin1 = cols[10];
        rows->push_back(std::move(r));
    }
    return true;
}

std::vector<std::string> chineseNamesOf(const GeonamesRow &row)
{
    std::vector<std::string> out;
    if (icu().hantHans == nullptr) return out;
    for (const std::string &alt : row.alternates) {
        const std::u32string cps = codePoints(alt);
        if (cps.empty() || !std::all_of(cps.begin(), cps.end(), isHan)) continue;
        // A name led by the country's ("中国上海") is the place's name qualified, not its own.
        if (alt.starts_with("中国") && cps.size() > 2) continue;
        icu::UnicodeString s = icu::UnicodeString::fromUTF8(alt);
        const icu::UnicodeString before = s;
        icu().hantHans->transliterate(s);
        if (s == before) out.push_back(alt);  // not in traditional script
    }
    return out;
}

std::string chineseNameOf(const GeonamesRow &row)
{
    std::string best;
    size_t bestLength = 0;
    for (const std::string &name : chineseNamesOf(row)) {
        const size_t length = codePoints(name).size();
        if (length > bestLength) {
            best = name;
            bestLength = length;
        }
    }
    return best;
}

int32_t categoryOfFeature(std::string_view f)
{
    if (f == "PPLC" || f == "PPLA" || f == "PPLA2" || f == "PPLG") return kCategoryCity;
    if (f == "PPLA3") return kCategoryCounty;
    if (f == "PPLA4") return kCategoryTown;
    return kCategorySettlement;
}

PinyinOverride overrideOf(const std::string &chars, const std::string &romanised)
{
    const std::u32string cps = codePoints(chars);
    const std::vector<std::string> chunks = romanisedChunks(romanised);
    if (cps.empty() || chunks.empty()) return {};
    // What each character may be read as: a digit its numeral, a Han
    // character its default reading or another of the same initial or final.
    std::vector<std::string> defaults;
    for (char32_t c : cps) {
        if (c >= '0' && c <= '9') defaults.emplace_back(kDigitSyllables[c - '0']);
        else if (c <= 0xFFFF && isHan(c)) defaults.push_back(defaultSyllable(static_cast<char16_t>(c)));
        else defaults.emplace_back();
    }
    const auto &valid = syllables();
    constexpr size_t kLongestSyllable = 6;
    constexpr size_t kOtherReadings = 1;  // syllables of a name that may differ from the defaults
    // Best alignment of the chunks with the first k characters: the most
    // syllables equal to the default readings (-1: none); of equal ones the
    // one that covers more characters.
    std::pair<int, std::string> chosen{-1, {}};
    size_t chosenK = 0;
    for (size_t k = cps.size(); k >= 1; --k) {
        std::map<std::tuple<size_t, size_t, size_t>, std::pair<int, std::string>> memo;
        std::function<std::pair<int, std::string>(size_t, size_t, size_t)> best =
            [&](size_t c, size_t o, size_t j) -> std::pair<int, std::string> {
            if (c == chunks.size()) return {j == k ? 0 : -1, {}};
            if (j == k) return {-1, {}};
            const auto key = std::make_tuple(c, o, j);
            if (const auto m = memo.find(key); m != memo.end()) return m->second;
            std::pair<int, std::string> result{-1, {}};
            const std::string &chunk = chunks[c];
            const std::string &def = defaults[j];
            for (size_t len = 1; !def.empty() && len <= kLongestSyllable && o + len <= chunk.size(); ++len) {
                const std::string s = chunk.substr(o, len);
                const bool digit = cps[j] >= '0' && cps[j] <= '9';
                int score = 0;
                if (digit) {
                    if (s != std::string(1, static_cast<char>(cps[j])) && s != def) continue;
                    score = 1;
                } else if (s == def) {
                    score = 1;
                } else if (valid.count(s) == 0 || !anotherReading(s, def)) {
                    continue;
                }
                const bool last = o + len == chunk.size();
                const auto rest = best(last ? c + 1 : c, last ? 0 : o + len, j + 1);
                if (rest.first < 0 || rest.first + score <= result.first) continue;
                result = {rest.first + score, (digit ? def : s) + (rest.second.empty() ? "" : " " + rest.second)};
            }
            memo[key] = result;
            return result;
        };
        const auto found = best(0, 0, 0);
        if (found.first > chosen.first) {
            chosen = found;
            chosenK = k;
        }
    }
    // Only the default readings, or more than one other: no reading to take
    // (a name that differs in more syllables is another name).
    if (chosen.first < 0 || static_cast<size_t>(chosen.first) + kOtherReadings != chosenK) return {};
    return {romanised, utf8Of(cps.substr(0, chosenK)), chosen.second};
}

bool parseHanReadings(std::string_view text, const std::string &name, HanReadings *readings, std::string *error)
{
    // The fields that give a character's Mandarin readings in use; the
    // others (kHanyuPinyin among them) list readings of old texts too.
    static const std::set<std::string_view> fields = {"kMandarin", "kHanyuPinlu", "kXHC1983", "kTGHZ2013"};
    HanReadings out;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        std::string_view l = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        const size_t t1 = l.find('\t');
        const size_t t2 = t1 == std::string_view::npos ? t1 : l.find('\t', t1 + 1);
        if (!l.starts_with("U+") || t2 == std::string_view::npos || !fields.count(l.substr(t1 + 1, t2 - t1 - 1)))
            continue;
        uint32_t cp = 0;
        const std::string_view hex = l.substr(2, t1 - 2);
        const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), cp, 16);
        if (hex.empty() || r.ec != std::errc() || r.ptr != hex.data() + hex.size() || cp > 0x10FFFF)
            return fail(error, atLine(name, line) + "no code point");
        // Values: "zhòng chóng" (kMandarin), "zhòng(1823) chóng(329)"
        // (kHanyuPinlu), "63680.020:zhòng,chóng" and "1092.070*,1092.071:sóng"
        // (kXHC1983, kTGHZ2013: where in the dictionary, then the readings).
        std::string_view values = l.substr(t2 + 1);
        size_t taken = 0;
        while (!values.empty()) {
            const size_t space = values.find(' ');
            std::string_view entry = values.substr(0, space);
            values.remove_prefix(space == std::string_view::npos ? values.size() : space + 1);
            if (const size_t colon = entry.find(':'); colon != std::string_view::npos) entry.remove_prefix(colon + 1);
            while (!entry.empty()) {
                const size_t comma = entry.find(',');
                std::string_view token = entry.substr(0, comma);
                entry.remove_prefix(comma == std::string_view::npos ? entry.size() : comma + 1);
                if (const size_t paren = token.find('('); paren != std::string_view::npos) token = token.substr(0, paren);
                if (token.empty()) continue;
                const std::vector<std::string> syllable = romanisedChunks(std::string(token));
                if (!isUtf8(token) || syllable.size() != 1 || syllable[0].find_first_of("0123456789") != std::string::npos)
                    return fail(error, atLine(name, line) + "no reading \"" + std::string(token) + "\"");
                out[static_cast<char32_t>(cp)].insert(syllable[0]);
                ++taken;
            }
        }
        if (taken == 0) return fail(error, atLine(name, line) + "no reading");
    }
    if (out.empty()) return fail(error, name + ": no Han readings");
    *readings = std::move(out);
    return true;
}

bool readHanReadings(const std::string &path, HanReadings *readings, std::string *error)
{
    std::string raw;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) raw.append(buf, n);
        const bool bad = std::ferror(f) != 0;
        std::fclose(f);
        if (bad) return fail(error, "cannot read " + path);
    } else {
        return fail(error, "cannot read " + path);
    }
    if (!raw.starts_with("BZh")) return parseHanReadings(raw, path, readings, error);
#if !NAVI_POIBUILD_BZIP2
    return fail(error, path + " is bzip2-compressed and poibuild was built without libbz2");
#else
    // bzip2: one or more streams one after another.
    std::string text;
    size_t at = 0;
    while (at < raw.size()) {
        bz_stream z{};
        if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return fail(error, "cannot decompress " + path);
        z.next_in = raw.data() + at;
        z.avail_in = static_cast<unsigned>(std::min<size_t>(raw.size() - at, UINT32_MAX));
        int rc = BZ_OK;
        char buf[1 << 16];
        while (rc == BZ_OK) {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            const unsigned before = z.avail_in;
            rc = BZ2_bzDecompress(&z);
            text.append(buf, sizeof buf - z.avail_out);
            // Input spent without the stream's end: the file is cut short.
            if (rc == BZ_OK && z.avail_in == 0 && z.avail_out == sizeof buf && before == 0) rc = BZ_UNEXPECTED_EOF;
        }
        at = raw.size() - z.avail_in;
        BZ2_bzDecompressEnd(&z);
        if (rc != BZ_STREAM_END) return fail(error, "cannot decompress " + path + " (damaged or cut short)");
    }
    return parseHanReadings(text, path, readings, error);
#endif
}

bool canReadBzip2() { return NAVI_POIBUILD_BZIP2 != 0; }

// Whether Unicode lists every syllable of an override for its character
// (digits, read as their numerals, are no Han characters to check).
bool readingsList(const HanReadings &readings, const PinyinOverride &o)
{
    const std::u32string cps = codePoints(o.chars);
    size_t from = 0;
    for (char32_t c : cps) {
        size_t to = o.reading.find(' ', from);
        if (to == std::string::npos) to = o.reading.size();
        const std::string syllable = o.reading.substr(from, to - from);
        from = to + 1;
        if (!isHan(c)) continue;
        const auto it = readings.find(c);
        if (it == readings.end() || it->second.count(syllable) == 0) return false;
    }
    return true;
}

bool convertGeonames(const std::vector<GeonamesRow> &rows, const mapdb::AdminNames &admin, uint32_t sampleCity,
                     const SourceBounds &sampleBounds, SourceModel *model, GeonamesStats *stats,
                     std::string *error, const HanReadings *readings)
{
    *stats = GeonamesStats{};
    stats->rows = rows.size();
    stats->readingsChecked = readings != nullptr;
    const Admin table = adminOf(admin);
    // Each CN row's name and province (0 for an admin1 code the table lacks);
    // the code a seat's names give.
    struct Place {
        const GeonamesRow *row;
        std::string name;
        uint32_t province;
        bool seat;      // PPLC, PPLA, PPLA2 or PPLA3
        uint32_t code;  // the county or city its names give (seats only)
        SeatMatch how;  // how its names gave it
    };
    std::vector<Place> places;
    std::set<std::pair<std::string, std::string>> overrideSeen;
    auto addPoi = [&](const GeonamesRow &r, const std::string &name, uint32_t code) {
        SourcePoi p;
        p.name = name;
        p.nameEn = isLatin1(r.name) ? r.name : r.asciiName;
        p.category = categoryOfFeature(r.featureCode);
        p.at = pointOf(r.lon, r.lat);
        p.address = addressOf(admin, code);
        p.adcode = code;
        SourceCity &city = model->cities[cityOf(code)];
        city.adcode = cityOf(code);
        city.pois.push_back(std::move(p));
        ++stats->places;
        const PinyinOverride o = overrideOf(name, r.name);
        if (o.reading.empty() || !overrideSeen.insert({o.chars, o.reading}).second) return;
        // A romanised name may be misspelt (中村 "Zhangcun"): Unicode's
        // readings decide where they are at hand.
        if (readings != nullptr && !readingsList(*readings, o)) {
            stats->refused.push_back(o);
            return;
        }
        model->overrides.push_back(o);
        ++stats->overrides;
    };
    for (const GeonamesRow &r : rows) {
        if (r.country != "CN") {
            if (sampleCity != 0 && sampleBounds.contains(pointOf(r.lon, r.lat))) {
                const std::string chinese = chineseNameOf(r);
                addPoi(r, chinese.empty() ? r.name : chinese, sampleCity);
                ++stats->sampleCityPlaces;
            } else {
                ++stats->otherCountry;
            }
            continue;
        }
        std::string name = chineseNameOf(r);
        if (name.empty()) {
            // A real place all the same: its GeoNames name names it.
            name = r.name;
            ++stats->noChineseName;
        }
        uint32_t province = provinceOfGeonames(r.admin1);
        if (province != 0 && admin.count(province * 10000) == 0) province = 0;
        if (province == 0) ++stats->noProvince;
        const std::string &f = r.featureCode;
        const bool seat = f == "PPLC" || f == "PPLA" || f == "PPLA2" || f == "PPLA3";
        places.push_back({&r, std::move(name), province, seat, 0, SeatMatch::None});
    }
    // The nearest seat to a place among list, of province (0: of any); nullptr for none.
    auto nearestOf = [](const Place &p, const auto &list, uint32_t province, double *km) {
        const Place *nearest = nullptr;
        for (const Place *s : list) {
            if (province != 0 && s->province != province) continue;
            const double d = kmBetween(p.row->lat, p.row->lon, s->row->lat, s->row->lon);
            if (nearest == nullptr || d < *km) {
                nearest = s;
                *km = d;
            }
        }
        return nearest;
    };
    // A place far from every seat of its province and near another
    // province's has a wrong admin1 code (villages of Hebei under Henan's, a
    // seat of Xinjiang under Heilongjiang's), its coordinates right all the
    // same: it is of the province of the nearest seat. Seats are judged so
    // before they are matched, by the seats of the table's feature codes.
    std::vector<const Place *> featureSeats;
    for (const Place &p : places)
        if (p.seat && p.province != 0) featureSeats.push_back(&p);
    std::vector<uint32_t> provinces(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const Place &p = places[i];
        provinces[i] = p.province;
        double ownKm = 0, anyKm = 0;
        const Place *own = nullptr, *any = nullptr;
        for (const Place *s : featureSeats) {
            if (s == &p) continue;
            const double d = kmBetween(p.row->lat, p.row->lon, s->row->lat, s->row->lon);
            if (s->province == p.province && (own == nullptr || d < ownKm)) {
                own = s;
                ownKm = d;
            }
            if (any == nullptr || d < anyKm) {
                any = s;
                anyKm = d;
            }
        }
        // (A province's only seat has none of its own to be judged by; a
        // seat named as a county of its province is of it.)
        bool named = false;
        if (p.seat && p.province != 0)
            for (const std::string &n : chineseNamesOf(*p.row)) named = named || seatCode(table, p.province, n) != 0;
        const bool wrong = p.province == 0 || (own == nullptr && !p.seat) ||
                           (own != nullptr && !named &&
                            (ownKm > kFarthestSeatKm || (ownKm > kWrongProvinceKm && ownKm > kStraySeatRatio * anyKm)));
        if (any != nullptr && wrong) {
            provinces[i] = any->province;
            ++stats->otherProvince;
        }
    }
    for (size_t i = 0; i < places.size(); ++i) places[i].province = provinces[i];

    // The seats' codes: by a Chinese name that is the county's or city's
    // (any of them: 孜托镇 is also 洛隆县), by a Chinese name that begins
    // it, by a romanised name that reads as its beginning.
    // A place of another feature code named as a county or city in full
    // (大连市, 旅顺口区: GeoNames has them as plain places) is its seat too.
    std::vector<Place *> seats;
    for (Place &p : places) {
        if (p.province == 0) continue;
        const std::vector<std::string> chinese = chineseNamesOf(*p.row);
        for (const std::string &other : chinese) {
            const auto it = admin.find(seatCode(table, p.province, other));
            if (it != admin.end() && it->second == other) {
                p.code = it->first;
                p.how = SeatMatch::FullName;
            }
        }
        if (!p.seat && p.code == 0) continue;
        if (!p.seat) ++stats->namedPlaces;
        p.seat = true;
        seats.push_back(&p);
        p.code = p.code != 0 ? p.code : seatCode(table, p.province, p.name);
        for (const std::string &other : chinese)
            if (p.code == 0) p.code = seatCode(table, p.province, other);
        if (p.code != 0) {
            if (p.how == SeatMatch::None) p.how = SeatMatch::Name;
            continue;
        }
        for (const std::string &other : chinese)
            if (p.code == 0) p.code = seatCodeByLeadingChars(table, p.province, other);
        if (p.code != 0) {
            p.how = SeatMatch::LeadingChars;
            continue;
        }
        std::vector<std::string> romanised = {p.row->name, p.row->asciiName};
        for (const std::string &alt : p.row->alternates)
            if (isLatin1(alt)) romanised.push_back(alt);
        for (const std::string &other : romanised)
            if (p.code == 0 && !other.empty()) p.code = seatCodeByRomanised(table, p.province, other, chinese);
        if (p.code != 0) p.how = SeatMatch::Romanised;
    }
    // A name a county shares with a town elsewhere matches the wrong seat
    // (新都镇, the seat of a county of Garzê, as 新都区 of Chengdu): a seat
    // matched by less than its county's full name that lies far from every
    // other seat of its city but near another city's is refused. The
    // counties a province governs directly make no area of their own.
    std::vector<Place *> refused;
    for (Place *p : seats) {
        if (p->how == SeatMatch::None || p->how == SeatMatch::FullName) continue;
        const auto city = admin.find(cityOf(p->code));
        if (city == admin.end() || !isPlainAdminName(city->second)) continue;
        double same = -1, other = -1;
        for (const Place *q : seats) {
            if (q == p || q->code == 0 || q->province != p->province) continue;
            const double d = kmBetween(p->row->lat, p->row->lon, q->row->lat, q->row->lon);
            double &nearest = cityOf(q->code) == cityOf(p->code) ? same : other;
            if (nearest < 0 || d < nearest) nearest = d;
        }
        if (same > kStraySeatKm && other >= 0 && same > kStraySeatRatio * other) refused.push_back(p);
    }
    for (Place *p : refused) {
        p->code = 0;
        p->how = SeatMatch::None;
        ++stats->seatsRefused;
    }
    std::vector<const Place *> matched;
    std::map<uint32_t, uint32_t> capitals;  // province -> its capital's city
    for (const Place *p : seats) {
        ++stats->seats;
        if (p->code == 0) continue;
        ++stats->seatsMatched;
        if (p->how == SeatMatch::LeadingChars) ++stats->seatsByLeadingChars;
        else if (p->how == SeatMatch::Romanised) ++stats->seatsByRomanised;
        else ++stats->seatsByName;
        matched.push_back(p);
        const std::string &f = p->row->featureCode;
        if ((f == "PPLA" || f == "PPLC") && capitals.count(p->province) == 0) capitals[p->province] = cityOf(p->code);
    }
    // A province whose capital's row did not match: its first city in the table.
    for (const auto &[code, name] : admin) {
        const uint32_t province = code / 10000;
        if (code % 10000 != 0 && code % 100 == 0 && isPlainAdminName(name) && capitals.count(province) == 0)
            capitals[province] = code;
    }

    for (const Place &p : places) {
        uint32_t code = p.code;  // a matched seat keeps its own
        double km = 0;
        bool fromSeat = true;
        if (code == 0) {
            const uint32_t province = p.province;
            double ownKm = 0;
            const Place *own = province == 0 ? nullptr : nearestOf(p, seats, province, &ownKm);
            if (own == nullptr) {
                ++stats->noSeat;
                continue;
            }
            // The county of the nearest seat of the province; where that seat
            // matched none, the nearest matched seat's if it is near enough,
            // else that seat's city (the county unknown; a city of the
            // sparse west spans hundreds of km), else the province's capital
            // city.
            double matchedKm = 0;
            const Place *near = own->code != 0 ? own : nearestOf(p, matched, province, &matchedKm);
            if (own->code != 0) {
                code = own->code;
                km = ownKm;
            } else if (near != nullptr && matchedKm <= kUnmatchedSeatKm) {
                code = near->code;
                km = matchedKm;
                ++stats->byNearbySeat;
            } else if (near != nullptr && matchedKm <= kFarthestSeatKm) {
                // A county a province governs directly has no city above it.
                const auto city = admin.find(cityOf(near->code));
                code = city != admin.end() && isPlainAdminName(city->second) ? city->first : near->code;
                km = matchedKm;
                ++stats->byNearbyCity;
            } else if (const auto capital = capitals.find(province); capital != capitals.end()) {
                code = capital->second;
                fromSeat = false;
                ++stats->capital;
            } else {
                ++stats->noSeat;
                continue;
            }
        }
        if (sampleCity != 0 && cityOf(code) == sampleCity) {
            ++stats->sampleCityLeftOut;
            continue;
        }
        if (fromSeat) stats->km.push_back(km);
        addPoi(*p.row, p.name, code);
    }
    if (stats->places == 0 && !rows.empty()) return fail(error, "no GeoNames row made a place");
    return true;
}

std::vector<std::string> geonamesLines(const GeonamesStats &s)
{
    std::vector<double> km = s.km;
    std::sort(km.begin(), km.end());
    auto at = [&](double q) { return km.empty() ? 0.0 : km[static_cast<size_t>(q * static_cast<double>(km.size() - 1))]; };
    char buf[768];
    std::vector<std::string> lines;
    std::snprintf(buf, sizeof buf,
                  "poibuild: geonames: %zu rows, %zu places (%zu of the sample city, %zu named by their GeoNames "
                  "name); left out: %zu of the sample city's code, %zu of another country, %zu without a seat to "
                  "place them by",
                  s.rows, s.places, s.sampleCityPlaces, s.noChineseName, s.sampleCityLeftOut, s.otherCountry,
                  s.noSeat);
    lines.emplace_back(buf);
    std::snprintf(buf, sizeof buf,
                  "poibuild: geonames: %zu of %zu seats (%zu of them places named as a county or city) matched a "
                  "county or city of their province (%zu by name, "
                  "%zu by leading characters, %zu by romanised name; %zu refused, far from their city's other "
                  "seats); distance to the seat: median %.1f km, 90%% %.1f km, max %.1f km",
                  s.seatsMatched, s.seats, s.namedPlaces, s.seatsByName, s.seatsByLeadingChars, s.seatsByRomanised, s.seatsRefused,
                  at(0.5), at(0.9), at(1.0));
    lines.emplace_back(buf);
    std::snprintf(buf, sizeof buf,
                  "poibuild: geonames: %zu places whose nearest seat matched nothing by the nearest matched seat "
                  "within %.0f km, %zu by its city within %.0f km, %zu by their province's capital city; %zu rows "
                  "taken to the province of the nearest seat (%zu of an unknown province, the others far from every "
                  "seat of theirs)",
                  s.byNearbySeat, kUnmatchedSeatKm, s.byNearbyCity, kFarthestSeatKm, s.capital, s.otherProvince,
                  s.noProvince);
    lines.emplace_back(buf);
    if (s.readingsChecked)
        std::snprintf(buf, sizeof buf,
                      "poibuild: geonames: %zu readings other than the default taken, %zu refused (syllables "
                      "Unicode's Han readings do not list for their characters)",
                      s.overrides, s.refused.size());
    else
        std::snprintf(buf, sizeof buf,
                      "poibuild: geonames: %zu readings other than the default taken, not checked (no Han "
                      "readings file)",
                      s.overrides);
    lines.emplace_back(buf);
    return lines;
}

}  // namespace navi::poibuild
