// navi-poi: POI search on a data set through the engine's public API.
//
//   navi-poi --data DIR --query TEXT [--city ADCODE] [--near LON,LAT] [--radius M] [--kind CODE]
//            [--along-route FROM_LON,FROM_LAT,TO_LON,TO_LAT] [--limit N] [--lang zh|en]
//   navi-poi --data DIR --predict TEXT [--city ADCODE] [--lang zh|en]
//   navi-poi --data DIR --categories [CODE]
//   navi-poi --data DIR --priority I,J,...
//
// DIR is a data set (PathorRes/Gconfig.dat and the map data, as
// build/<preset>/navi-data). The command starts the engine on it as a host
// does (application path, resource check, start-up), asks, and cleans the
// engine up.
//
// --categories prints the category tree of the category file
// (PathorRes/GPOIType.dat), depth first in the file's order, one line a
// category:
//   category <code> <level> <Chinese name> <English name>
// level 1 to 3, names in UTF-8. With CODE only that category and the
// categories below it.
//
// --priority sets the priority categories (indexes 0 to 15; the map shows
// those POI classes with priority) and prints the mask the map then holds:
//   priority <mask>
//
// --query searches the POIs by name (tools/navi-poi/poi_query.h): in the
// area --city names (an admin code; a province walks its cities, 0 the whole
// country; by default the data's current area), in Chinese names and
// keywords, or English ones with --lang en. One line a result, best first,
// at most --limit (default 10, at most 200):
//   poi <rank> <lon> <lat> <kind code> <distance m or -> <name>
// (rank from 1, degrees with 6 decimals, the category code, metres from the
// search centre or - without one, the name in UTF-8), then
//   found <n> <ms>
// with the number of results the engine holds and the wall time from the
// request to the search's end (message 1028). Nothing found: "found 0 <ms>".
//
// --predict prints what may be typed next after TEXT in the same area and
// language as --query (tools/navi-poi/poi_query.h): the engine's candidate
// list of a name keyword, on one line in the engine's order,
//   next <candidate> <candidate> ...
// single characters for Chinese, words for English (--lang en). A keyword
// nothing can follow, one of 64 UTF-16 units or more, or one that mixes
// Chinese characters and Latin letters prints "next" alone.
//
// --near, --radius, --kind and --along-route need searches that this build
// does not run yet: they are refused with a message saying so.
//
// Exit 0; 2 with the usage for a bad argument (also an empty keyword or one
// not in UTF-8, a --query keyword of 64 UTF-16 units or more, a --limit
// above 200); 1 with a message when the
// data set is missing, the engine does not start, a category code is not in
// the tree, the engine refuses the priority indexes, --city names no area of
// the engine's area tree, a search is asked for that is not built, or the
// search fails. (When the engine lists no areas at all, --city is searched
// unchecked, with a line on stderr saying so.)
#include <unicode/ustring.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/poi/poi_category_layout.h"
#include "Engine/poi/poi_priority.h"
#include "Engine/poi/poi_services.h"
#include "tools/navi-poi/poi_query.h"

namespace {

constexpr int kBadArgument = 2;
constexpr int kFailed = 1;

// Levels of the category tree below its root, and the engine's languages the
// two name columns are read in.
constexpr int32_t kCategoryLevels = 3;
constexpr int32_t kChinese = 0;
constexpr int32_t kEnglish = 1;

const char kUsage[] =
    "usage: navi-poi --data DIR --query TEXT [--city ADCODE] [--near LON,LAT] [--radius M] [--kind CODE]\n"
    "                [--along-route FROM_LON,FROM_LAT,TO_LON,TO_LAT] [--limit N] [--lang zh|en]\n"
    "       navi-poi --data DIR --predict TEXT [--city ADCODE] [--lang zh|en]\n"
    "       navi-poi --data DIR --categories [CODE]\n"
    "       navi-poi --data DIR --priority I,J,...   (indexes 0-15)\n";

[[noreturn]] void BadArgument(const std::string &why)
{
    std::fprintf(stderr, "navi-poi: %s\n%s", why.c_str(), kUsage);
    std::exit(kBadArgument);
}

[[noreturn]] void Fail(const std::string &why)
{
    std::fprintf(stderr, "navi-poi: %s\n", why.c_str());
    std::exit(kFailed);
}

bool Integer(std::string_view s, long min, long max, long *out)
{
    const std::string text(s);
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) return false;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || v < min || v > max) return false;
    *out = v;
    return true;
}

bool Reals(std::string_view s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const size_t at = s.find(',');
        const bool last = i + 1 == n;
        if (last != (at == std::string_view::npos)) return false;
        const std::string text(s.substr(0, at));
        char *end = nullptr;
        errno = 0;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
        s = last ? std::string_view() : s.substr(at + 1);
    }
    return true;
}

struct Options {
    std::string data;
    std::optional<std::string> query;
    std::optional<std::string> predict;
    std::vector<std::string> searchOptions;  // given, for the refusal
    std::vector<std::string> laterOptions;   // search options not served yet
    std::optional<int32_t> city;
    int limit = navi::poiquery::kDefaultLimit;
    navi::poiquery::Language language = navi::poiquery::Language::Chinese;
    bool categories = false;
    long categoryCode = 0;                   // 0: the whole tree
    std::optional<std::vector<int32_t>> priority;
};

Options Parse(int argc, char **argv)
{
    Options o;
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc) BadArgument(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--data") {
            o.data = value(i);
        } else if (a == "--query") {
            o.query = value(i);
        } else if (a == "--predict") {
            o.predict = value(i);
        } else if (a == "--city") {
            if (!Integer(value(i), 0, 999999, &n)) BadArgument("--city needs an admin code (0: the whole country)");
            o.city = static_cast<int32_t>(n);
            o.searchOptions.emplace_back(a);
        } else if (a == "--limit") {
            if (!Integer(value(i), 1, 0x7FFFFFFF, &n)) BadArgument("--limit needs a positive whole number");
            if (n > navi::poiquery::kMaxLimit)
                BadArgument("--limit is at most " + std::to_string(navi::poiquery::kMaxLimit));
            o.limit = static_cast<int>(n);
            o.searchOptions.emplace_back(a);
        } else if (a == "--radius" || a == "--kind") {
            const std::string v = value(i);
            if (!Integer(v, 1, 0x7FFFFFFF, &n)) BadArgument(std::string(a) + " needs a positive whole number");
            o.searchOptions.emplace_back(a);
            o.laterOptions.emplace_back(a);
        } else if (a == "--near") {
            if (!Reals(value(i), 2)) BadArgument("--near needs LON,LAT");
            o.searchOptions.emplace_back(a);
            o.laterOptions.emplace_back(a);
        } else if (a == "--along-route") {
            if (!Reals(value(i), 4)) BadArgument("--along-route needs FROM_LON,FROM_LAT,TO_LON,TO_LAT");
            o.searchOptions.emplace_back(a);
            o.laterOptions.emplace_back(a);
        } else if (a == "--lang") {
            const std::string v = value(i);
            if (v != "zh" && v != "en") BadArgument("--lang is zh or en");
            o.language = v == "en" ? navi::poiquery::Language::English : navi::poiquery::Language::Chinese;
            o.searchOptions.emplace_back(a);
        } else if (a == "--categories") {
            o.categories = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (!Integer(argv[++i], 1, 0x7FFFFFFF, &o.categoryCode))
                    BadArgument("--categories takes a positive category code");
            }
        } else if (a == "--priority") {
            std::vector<int32_t> indexes;
            if (i + 1 >= argc) BadArgument("--priority needs I,J,...");
            std::string_view list = argv[++i];
            while (true) {
                const size_t at = list.find(',');
                if (!Integer(list.substr(0, at), -0x7FFFFFFF, 0x7FFFFFFF, &n))
                    BadArgument("--priority needs whole numbers separated by commas");
                indexes.push_back(static_cast<int32_t>(n));
                if (at == std::string_view::npos) break;
                list = list.substr(at + 1);
            }
            o.priority = indexes;
        } else {
            BadArgument("unknown argument " + std::string(a));
        }
    }
    if (o.data.empty()) BadArgument("--data DIR is required");
    const int asks = (o.query ? 1 : 0) + (o.predict ? 1 : 0) + (o.categories ? 1 : 0) + (o.priority ? 1 : 0);
    if (asks != 1) BadArgument("give exactly one of --query, --predict, --categories, --priority");
    if (!o.searchOptions.empty() && !o.query && !o.predict)
        BadArgument(o.searchOptions.front() + " goes with --query or --predict");
    if (o.predict && o.limit != navi::poiquery::kDefaultLimit) BadArgument("--limit goes with --query");
    if (o.query) {
        if (const std::string bad = navi::poiquery::checkKeyword(*o.query); !bad.empty()) BadArgument(bad);
    }
    if (o.predict) {
        if (const std::string bad = navi::poiquery::checkTyped(*o.predict); !bad.empty()) BadArgument(bad);
    }
    return o;
}

std::string Utf8(const GCHAR *units)
{
    std::string out(4 * 64, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar *>(units), -1,
                &status);
    if (U_FAILURE(status)) return "?";
    out.resize(static_cast<size_t>(length));
    return out;
}

// The engine started on a data set, cleaned up at the end of the scope (the
// search library's host, which the keyword search runs on too).
class Engine {
public:
    explicit Engine(const std::string &dir)
    {
        std::string why;
        if (!host_.start(dir, &why)) Fail(why);
    }

private:
    navi::poiquery::Host host_;
};

// ---- Categories ------------------------------------------------------------------------

struct Category {
    int32_t code = 0;
    int32_t level = 0;
    std::string names[2];  // Chinese, English
    std::vector<Category> children;
};

// The categories under key in the engine's current language, with their
// subtrees down to the third level.
std::vector<Category> ReadTree(int32_t key, int32_t level, int name)
{
    tagGPOICATEGORYLIST *list = nullptr;
    const int32_t result = VMBL_GetPOICategoryList(key, &list);
    if (result != 0 || list == nullptr) Fail("the engine gave no category list (" + std::to_string(result) + ")");
    // The module's list lasts until the next call: take it first.
    std::vector<Category> out;
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < list->lNumberOfCategory; ++i) {
        const tagGPOICATEGORY &c = list->pCategory[i];
        Category node;
        node.code = c.nCategoryIDNum > 0 ? c.pnCategoryID[0] : 0;  // its own code comes first
        node.level = level;
        node.names[name] = Utf8(c.szName);
        out.push_back(node);
        keys.push_back(c.lSubCategoryKey);
    }
    if (level < kCategoryLevels)
        for (size_t i = 0; i < out.size(); ++i) out[i].children = ReadTree(keys[i], level + 1, name);
    return out;
}

void SetLanguage(int32_t language)
{
    if (VMBL_SetParam(G_SYS_LANGUAGE, &language) != 0) Fail("the engine refused its language setting");
}

// English names onto the tree read in Chinese (the same file, so the same shape).
void MergeNames(std::vector<Category> &into, const std::vector<Category> &from)
{
    for (size_t i = 0; i < into.size() && i < from.size(); ++i) {
        into[i].names[1] = from[i].names[1];
        MergeNames(into[i].children, from[i].children);
    }
}

void Print(const Category &c)
{
    std::printf("category %d %d %s %s\n", c.code, c.level, c.names[0].c_str(), c.names[1].c_str());
    for (const Category &child : c.children) Print(child);
}

const Category *Find(const std::vector<Category> &tree, int32_t code)
{
    for (const Category &c : tree) {
        if (c.code == code) return &c;
        if (const Category *below = Find(c.children, code)) return below;
    }
    return nullptr;
}

int Categories(const Options &o)
{
    const std::filesystem::path file = std::filesystem::path(o.data) / "PathorRes" / GPOITYPE_FILE_NAME;
    if (!std::filesystem::is_regular_file(file)) Fail("no category file " + file.string());
    Engine engine(o.data);
    int32_t language = 0;
    VMBL_GetParam(G_SYS_LANGUAGE, &language);
    SetLanguage(kChinese);
    std::vector<Category> tree = ReadTree(0, 1, 0);
    SetLanguage(kEnglish);
    MergeNames(tree, ReadTree(0, 1, 1));
    SetLanguage(language);
    if (o.categoryCode == 0) {
        for (const Category &c : tree) Print(c);
        return 0;
    }
    const Category *c = Find(tree, static_cast<int32_t>(o.categoryCode));
    if (c == nullptr) Fail("no category " + std::to_string(o.categoryCode) + " in " + file.string());
    Print(*c);
    return 0;
}

// ---- Priority categories ---------------------------------------------------------------

int Priority(const Options &o)
{
    // The engine judges the indexes: a list with one outside 0-15 changes nothing.
    Engine engine(o.data);
    const std::vector<int32_t> &indexes = *o.priority;
    const int32_t set = VMBL_SetPriorityCategory(static_cast<int32_t>(indexes.size()), indexes.data());
    if (set != 0)
        Fail("the engine refused the priority categories (" + std::to_string(set) + "): indexes are 0-15");
    tagGPRIORITYCATEGORYLIST *list = nullptr;
    if (VMBL_GetPriorityCategoryList(&list) != 0 || list == nullptr) Fail("the engine gave no priority list");
    int32_t mask = 0;
    for (int32_t i = 0; i < list->lNumberOfCategory; ++i)
        if (list->pCategory[i].bOn != 0) mask |= list->pCategory[i].lBit;
    std::printf("priority %d\n", mask);
    return 0;
}

// ---- Keyword search --------------------------------------------------------------------

int Query(const Options &o)
{
    navi::poiquery::Host host;
    std::string why;
    if (!host.start(o.data, &why)) Fail(why);
    navi::poiquery::Query q;
    q.text = *o.query;
    q.city = o.city;
    q.language = o.language;
    q.limit = o.limit;
    navi::poiquery::Answer answer;
    if (!host.run(q, &answer, &why)) Fail(why);
    for (size_t i = 0; i < answer.hits.size(); ++i)
        std::printf("%s\n", navi::poiquery::hitLine(static_cast<int>(i) + 1, answer.hits[i]).c_str());
    std::printf("%s\n", navi::poiquery::foundLine(answer).c_str());
    return 0;
}

// ---- Prediction ------------------------------------------------------------------------

int Predict(const Options &o)
{
    navi::poiquery::Host host;
    std::string why;
    if (!host.start(o.data, &why)) Fail(why);
    navi::poiquery::Query q;
    q.text = *o.predict;
    q.city = o.city;
    q.language = o.language;
    navi::poiquery::Prediction prediction;
    if (!host.predict(q, &prediction, &why)) Fail(why);
    std::printf("%s\n", navi::poiquery::nextLine(prediction).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const Options o = Parse(argc, argv);
    if (!std::filesystem::is_regular_file(std::filesystem::path(o.data) / "PathorRes" / "Gconfig.dat"))
        Fail(o.data + " holds no data set (PathorRes/Gconfig.dat is missing)");
    if (o.query && !o.laterOptions.empty()) {
        Fail(o.laterOptions.front() +
             " needs the searches around a point, by kind and along a route, which this build does not have yet");
    }
    if (o.query) return Query(o);
    if (o.predict) return Predict(o);
    if (o.categories) return Categories(o);
    return Priority(o);
}
