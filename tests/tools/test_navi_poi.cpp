// navi-poi as a program on the build tree's data set (build/<preset>/navi-data):
// the category tree it prints against the authored list data/poi/categories.csv
// (read here with the tests' own parser), a category's subtree, the priority
// mask it sets, the keyword search on the sample city against what
// poibuild --dump prints of it, the prediction's line and the keywords it
// answers with nothing, and its refusals: bad arguments, bad keywords,
// limits and areas, a missing data set, and the searches this build cannot
// run yet. The national set's names: test_navi_poi_names.cpp; typing them key
// by key: test_navi_poi_typing.cpp.
#include <unicode/ustring.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/poi/category_truth.h"
#include "tests/tools/command_support.h"

namespace {

using namespace navi::commandtest;
using navi::test::poicat::csvRows;
using navi::test::poicat::Truth;

std::string utf8(const std::u16string &s)
{
    std::string out(s.size() * 4 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar *>(s.data()),
                static_cast<int32_t>(s.size()), &status);
    EXPECT_FALSE(U_FAILURE(status));
    out.resize(static_cast<size_t>(length));
    return out;
}

// The lines of code's subtree, depth first in the list's order.
void expectedLines(const Truth &t, int32_t code, int level, std::vector<std::string> *out)
{
    const auto &row = *t.byCode.at(code);
    out->push_back("category " + std::to_string(code) + " " + std::to_string(level) + " " + utf8(row.names[0]) + " " +
                   utf8(row.names[1]));
    for (int32_t child : t.childrenOf(code)) expectedLines(t, child, level + 1, out);
}

int levelOf(const Truth &t, int32_t code)
{
    int level = 0;
    for (int32_t c = code; c != 0; c = t.byCode.at(c)->parent) ++level;
    return level;
}

class NaviPoi : public testing::Test {
protected:
    Output run(const std::string &args) { return RunShell(Quote(NAVI_POI_EXE) + " " + args, scratch_.path()); }
    std::string data() const { return "--data " + Quote(NAVI_DATA); }
    ScratchFolder scratch_{"navi-poi"};
};

TEST_F(NaviPoi, CategoriesAreTheAuthoredTree)
{
    const Truth truth(csvRows());
    std::vector<std::string> want;
    for (int32_t top : truth.childrenOf(0)) expectedLines(truth, top, 1, &want);
    const Output o = run(data() + " --categories");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Lines(o.out), want);
    EXPECT_GT(want.size(), 20u);
}

TEST_F(NaviPoi, CategoriesOfACodeAreItsSubtree)
{
    const Truth truth(csvRows());
    // A category on each level that has categories: its line and those below it.
    for (int level = 1; level <= 3; ++level) {
        int32_t code = 0;
        for (const auto &row : truth.rows) {
            if (levelOf(truth, row.code) != level) continue;
            if (code == 0 || truth.childrenOf(row.code).size() > truth.childrenOf(code).size()) code = row.code;
        }
        if (code == 0) continue;
        std::vector<std::string> want;
        expectedLines(truth, code, level, &want);
        const Output o = run(data() + " --categories " + std::to_string(code));
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(Lines(o.out), want) << code;
    }
    // A code not in the list.
    const Output o = run(data() + " --categories 999999999");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("no category 999999999"), std::string::npos) << o.err;
}

TEST_F(NaviPoi, PriorityMaskIsSetFromValidIndexesOnly)
{
    struct Case {
        std::string indexes;
        int status;
        std::string out;   // the line printed
        std::string err;   // a part of the message
    };
    const Case cases[] = {
        {"0,3", 0, "priority 9\n", ""},
        {"15", 0, "priority 32768\n", ""},
        {"1,1,2", 0, "priority 6\n", ""},
        {"3,20", 1, "", "refused"},
        {"-1", 1, "", "refused"},
        {"a,b", 2, "", "whole numbers"},
        {"3,", 2, "", "whole numbers"},
    };
    for (const Case &c : cases) {
        const Output o = run(data() + " --priority " + Quote(c.indexes));
        EXPECT_EQ(o.status, c.status) << c.indexes << ": " << o.err;
        EXPECT_EQ(o.out, c.out) << c.indexes;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.indexes << ": " << o.err;
    }
}

TEST_F(NaviPoi, SearchesNotBuiltAndBadArgumentsAreRefused)
{
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const std::string d = data();
    const Case cases[] = {
        {d + " --query cafe --near 11.95,57.70 --radius 500 --limit 5 --lang en", 1, "--near needs the searches around"},
        {d + " --query cafe --kind 190100", 1, "--kind needs the searches around a point, by kind"},
        {d + " --query cafe --along-route 11.95,57.70,11.97,57.71", 1, "along a route"},
        {"--data /nonexistent/navi-poi-data --categories", 1, "holds no data set"},
        {"--data /nonexistent/navi-poi-data --query cafe", 1, "holds no data set"},
        {"--categories", 2, "--data DIR is required"},
        {d, 2, "exactly one of"},
        {d + " --categories --priority 1", 2, "exactly one of"},
        {d + " --query cafe --near 11.95", 2, "--near needs LON,LAT"},
        {d + " --query cafe --lang fr", 2, "--lang is zh or en"},
        {d + " --query cafe --radius -5", 2, "positive whole number"},
        {d + " --categories --near 11.95,57.70", 2, "goes with --query or --predict"},
        {d + " --bogus", 2, "unknown argument --bogus"},
        // The keyword: empty, not UTF-8, 64 UTF-16 units (63 letters and a
        // character outside the BMP, two units).
        {d + " --query ''", 2, "the keyword is empty"},
        {d + " --query \"$(printf '\\377\\376')\"", 2, "not UTF-8"},
        {d + " --query " + std::string(62, 'a') + "\"$(printf '\\360\\237\\230\\200')\"", 2, "64 UTF-16 units"},
        {d + " --query " + std::string(64, 'a'), 2, "64 UTF-16 units"},
        // The limit and the area.
        {d + " --query cafe --limit 201", 2, "--limit is at most 200"},
        {d + " --query cafe --limit 0", 2, "--limit needs a positive whole number"},
        {d + " --query cafe --city -1", 2, "--city needs an admin code"},
        {d + " --query cafe --city 1234567", 2, "--city needs an admin code"},
    };
    for (const Case &c : cases) {
        const Output o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.args;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << o.err;
    }
}

TEST_F(NaviPoi, AreasTheDataDoesNotHoldAreRefused)
{
    // Codes of no province, city or county of the admin areas
    // (data/admin/china-admin-pca-code.json): no search, exit 1.
    for (const std::string code : {"999900", "370299"}) {
        const Output o = run(data() + " --query cafe --city " + code);
        EXPECT_EQ(o.status, 1) << code << ": " << o.err;
        EXPECT_EQ(o.out, "") << code;
        EXPECT_NE(o.err.find("--city " + code + " is no admin area of the data set"), std::string::npos) << o.err;
    }
}

// ---- Keyword search on the sample city -------------------------------------------------

// A result line as the command prints it.
struct PoiLine {
    int rank = 0;
    std::string lon, lat;
    int32_t category = 0;
    std::string distance;
    std::string name;
};

// The words of line separated by single spaces, the last n-1 and the rest.
std::vector<std::string> words(const std::string &line, size_t n)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (out.size() + 1 < n) {
        const size_t space = line.find(' ', at);
        if (space == std::string::npos) break;
        out.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    out.push_back(line.substr(at));
    return out;
}

bool digits(const std::string &s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Degrees with 6 decimals.
bool degrees(const std::string &s)
{
    const std::string d = s.rfind('-', 0) == 0 ? s.substr(1) : s;
    const size_t dot = d.find('.');
    return dot != std::string::npos && digits(d.substr(0, dot)) && d.size() - dot - 1 == 6 && digits(d.substr(dot + 1));
}

// The poi lines and the count of the found line; fails the test on any other line.
std::vector<PoiLine> parseQuery(const std::string &out, int *found)
{
    std::vector<PoiLine> lines;
    *found = -1;
    const std::vector<std::string> all = Lines(out);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::vector<std::string> f = words(all[i], 7);
        if (i + 1 == all.size() && f.size() == 3 && f[0] == "found" && digits(f[1]) && digits(f[2])) {
            *found = std::stoi(f[1]);
        } else if (f.size() == 7 && f[0] == "poi" && digits(f[1]) && degrees(f[2]) && degrees(f[3]) && digits(f[4]) &&
                   (digits(f[5]) || f[5] == "-") && !f[6].empty()) {
            lines.push_back({std::stoi(f[1]), f[2], f[3], std::stoi(f[4]), f[5], f[6]});
        } else {
            ADD_FAILURE() << "unexpected line: " << all[i];
        }
    }
    EXPECT_GE(*found, 0) << "no found line in:\n" << out;
    return lines;
}

// A POI of the sample city as poibuild --dump prints it (the truth here).
struct DumpPoi {
    std::string lon, lat;
    int32_t category = 0;
    std::string name, initials, english;
};

std::vector<DumpPoi> sampleCityPois(const fs::path &scratch)
{
    const Output o = RunShell(Quote(POIBUILD_EXE) + " --dump --data " + Quote(NAVI_DATA) + " --city 370200", scratch);
    EXPECT_EQ(o.status, 0) << o.err;
    // poi <id> <lon> <lat> <category> <name> | <pinyin initials> | <en name>
    std::vector<DumpPoi> pois;
    for (const std::string &l : Lines(o.out)) {
        const std::vector<std::string> f = words(l, 6);
        if (f.size() != 6 || f[0] != "poi") continue;
        const size_t bar1 = f[5].find(" | ");
        const size_t bar2 = f[5].find(" | ", bar1 + 3);
        if (bar1 == std::string::npos || bar2 == std::string::npos) continue;
        pois.push_back({f[2], f[3], std::stoi(f[4]), f[5].substr(0, bar1), f[5].substr(bar1 + 3, bar2 - bar1 - 3),
                        f[5].substr(bar2 + 3)});
    }
    return pois;
}

TEST_F(NaviPoi, QueryFindsTheSampleCitysPoisAtRankOne)
{
    // The sample city's POI records are its GeoNames places (Göteborg,
    // Majorna); its streets and crossings are road and crossing records,
    // which a keyword search does not search.
    const std::vector<DumpPoi> pois = sampleCityPois(scratch_.path());
    ASSERT_FALSE(pois.empty());
    for (const DumpPoi &p : pois) {
        struct Ask {
            std::string keyword;
            std::string lang;
            std::string name;  // the name the line shows
        };
        // The Chinese name when the place has one (a place without one is
        // named by its romanised name, which a Chinese search takes for
        // pinyin initials).
        std::vector<Ask> asks;
        bool han = false;
        for (unsigned char c : p.name) han = han || c >= 0xE3;
        if (han) asks.push_back({p.name, "zh", p.name});
        if (!p.initials.empty()) asks.push_back({p.initials, "zh", p.name});
        if (!p.english.empty()) asks.push_back({p.english, "en", p.english});
        // A prefix of the English name (its first five characters).
        if (icu::UnicodeString::fromUTF8(p.english).length() > 5) {
            std::string prefix;
            icu::UnicodeString::fromUTF8(p.english).tempSubString(0, 5).toUTF8String(prefix);
            asks.push_back({prefix, "en", p.english});
        }
        for (const Ask &a : asks) {
            // The default area is the data's current one, the sample city.
            const Output o = run(data() + " --query " + Quote(a.keyword) + " --lang " + a.lang);
            ASSERT_EQ(o.status, 0) << a.keyword << ": " << o.err;
            int found = 0;
            const std::vector<PoiLine> lines = parseQuery(o.out, &found);
            ASSERT_FALSE(lines.empty()) << a.keyword << ":\n" << o.out;
            EXPECT_EQ(lines[0].rank, 1);
            EXPECT_EQ(lines[0].name, a.name) << a.keyword;
            EXPECT_EQ(lines[0].lon, p.lon) << a.keyword;
            EXPECT_EQ(lines[0].lat, p.lat) << a.keyword;
            EXPECT_EQ(lines[0].category, p.category) << a.keyword;
            EXPECT_GE(found, static_cast<int>(lines.size()));
            for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rank, static_cast<int>(i) + 1);
        }
    }
}

TEST_F(NaviPoi, QueryPrintsFoundZeroWithoutResultsAndKeepsToItsLimit)
{
    // Nothing of the sample city holds these characters.
    Output o = run(data() + " --query 鑫鑫鑫鑫");
    ASSERT_EQ(o.status, 0) << o.err;
    int found = -1;
    EXPECT_TRUE(parseQuery(o.out, &found).empty()) << o.out;
    EXPECT_EQ(found, 0) << o.out;

    // A character of many places of the whole country: --limit lines of the
    // results held.
    for (const std::string limit : {"1", "3"}) {
        o = run(data() + " --query 镇 --city 0 --limit " + limit);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<PoiLine> lines = parseQuery(o.out, &found);
        EXPECT_EQ(lines.size(), static_cast<size_t>(std::stoi(limit))) << o.out;
        EXPECT_GT(found, std::stoi(limit));
        EXPECT_LE(found, 200);
        for (const PoiLine &l : lines) EXPECT_NE(l.name.find("镇"), std::string::npos) << l.name;
    }
}

// ---- Prediction ---------------------------------------------------------------------------

// The candidates of a prediction's output: exactly one line, "next" and then
// candidates separated by single spaces, none empty and none twice; a
// Chinese candidate is one character. Fails the test otherwise.
std::vector<std::string> parsePredict(const std::string &out, bool chinese)
{
    std::vector<std::string> candidates;
    const std::vector<std::string> lines = Lines(out);
    EXPECT_EQ(lines.size(), 1u) << out;
    if (lines.size() != 1 || out.back() != '\n') {
        ADD_FAILURE() << "not one line: " << out;
        return candidates;
    }
    const std::string &line = lines[0];
    EXPECT_TRUE(line == "next" || line.rfind("next ", 0) == 0) << line;
    size_t at = 4;
    while (at < line.size()) {
        const size_t end = line.find(' ', at + 1);
        candidates.push_back(line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end == std::string::npos ? line.size() : end;
    }
    std::vector<std::string> seen;
    for (const std::string &c : candidates) {
        EXPECT_FALSE(c.empty()) << line;
        if (chinese) {
            EXPECT_EQ(icu::UnicodeString::fromUTF8(c).countChar32(), 1) << c << " in " << line;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0) << c << " twice in " << line;
        seen.push_back(c);
    }
    return candidates;
}

TEST_F(NaviPoi, PredictionPrintsOneNextLine)
{
    // Keywords of the sample city and of the whole country, in both
    // languages: one well-formed line and exit 0, whatever the data offers.
    struct Ask {
        std::string args;
        bool chinese;
    };
    const Ask asks[] = {
        {"--predict 镇", true},         {"--predict 镇 --city 0", true}, {"--predict G", true},
        {"--predict 鑫鑫鑫鑫", true},   {"--predict ma --lang en", false}, {"--predict Maj --lang en --city 370200", false},
        {"--predict 石 --city 440000", true},
    };
    for (const Ask &a : asks) {
        const Output o = run(data() + " " + a.args);
        ASSERT_EQ(o.status, 0) << a.args << ": " << o.err;
        parsePredict(o.out, a.chinese);
    }
}

TEST_F(NaviPoi, PredictionOfAnUnpredictableKeywordIsNextAlone)
{
    // Too long for the engine (64 UTF-16 units: 64 letters, or 62 and a
    // character outside the BMP), or Chinese characters and Latin letters
    // mixed (half-width or full-width): "next" and nothing else, exit 0.
    const std::string emoji = "\"$(printf '\\360\\237\\230\\200')\"";
    const std::string cases[] = {
        std::string(64, 'a'),        std::string(62, 'a') + emoji, std::string(64, 'a') + " --lang en",
        Quote("青a"),                 Quote("a青"),                   Quote("石桥Ｚ"),
        Quote("Göteborg港") + " --lang en",
    };
    for (const std::string &c : cases) {
        const Output o = run(data() + " --predict " + c);
        EXPECT_EQ(o.status, 0) << c << ": " << o.err;
        EXPECT_EQ(o.out, "next\n") << c;
    }
    // 63 units is still a keyword: one line, whatever it offers.
    const Output o = run(data() + " --predict " + std::string(63, 'a'));
    EXPECT_EQ(o.status, 0) << o.err;
    parsePredict(o.out, true);
}

TEST_F(NaviPoi, PredictionRefusesBadInput)
{
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const std::string d = data();
    const Case cases[] = {
        {d + " --predict ''", 2, "the keyword is empty"},
        {d + " --predict \"$(printf '\\377\\376')\"", 2, "not UTF-8"},
        {d + " --predict 镇 --limit 5", 2, "--limit goes with --query"},
        {d + " --predict 镇 --lang fr", 2, "--lang is zh or en"},
        {d + " --predict 镇 --query 镇", 2, "exactly one of"},
        {d + " --predict", 2, "--predict needs a value"},
        {d + " --predict 镇 --city 999900", 1, "--city 999900 is no admin area of the data set"},
        {"--data /nonexistent/navi-poi-data --predict 镇", 1, "holds no data set"},
    };
    for (const Case &c : cases) {
        const Output o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.args;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << o.err;
    }
}

}  // namespace
