// navi-poi as a program on the build tree's data set (build/<preset>/navi-data):
// the category tree it prints against the authored list data/poi/categories.csv
// (read here with the tests' own parser), a category's subtree, the priority
// mask it sets, and its refusals: bad arguments, a missing data set, and the
// searches this build cannot run yet.
#include <unicode/ustring.h>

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

TEST_F(NaviPoi, SearchesAndBadArgumentsAreRefused)
{
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const std::string d = data();
    const Case cases[] = {
        {d + " --query 'railway station'", 1, "POI search kernel and the POI data"},
        {d + " --query cafe --near 11.95,57.70 --radius 500 --limit 5 --lang en", 1, "POI search kernel"},
        {d + " --query cafe --along-route 11.95,57.70,11.97,57.71", 1, "POI search kernel"},
        {d + " --predict ca --city 440100", 1, "--predict needs the POI search kernel"},
        {"--data /nonexistent/navi-poi-data --categories", 1, "holds no data set"},
        {"--categories", 2, "--data DIR is required"},
        {d, 2, "exactly one of"},
        {d + " --categories --priority 1", 2, "exactly one of"},
        {d + " --query cafe --near 11.95", 2, "--near needs LON,LAT"},
        {d + " --query cafe --lang fr", 2, "--lang is zh or en"},
        {d + " --query cafe --radius -5", 2, "positive whole number"},
        {d + " --categories --near 11.95,57.70", 2, "goes with --query or --predict"},
        {d + " --bogus", 2, "unknown argument --bogus"},
    };
    for (const Case &c : cases) {
        const Output o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.args;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << o.err;
    }
}

}  // namespace
