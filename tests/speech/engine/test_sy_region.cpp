// The region classification of the preprocessor's window over windows
// written as text (token_window.h), loaded straight into the preprocessor's
// record. Expected regions are worked by hand: one letter per token, C for
// Chinese and E for English, counted from the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "speech/engine/text/sy_prep_private.h"
#include "tests/speech/engine/token_window.h"

namespace {

using navi::speechtest::tokens;
using navi::speechtest::TokenWindow;

// A record with w in its slots from slot 0 on; the window covers slots
// [windowStart, windowStart + count) (count 0: every token from windowStart).
std::unique_ptr<SyPrep> load(const TokenWindow &w, uint32_t windowStart = 0, uint32_t count = 0)
{
    auto p = std::make_unique<SyPrep>();
    EXPECT_LE(w.text.size(), kSyPrepTextBytes);
    EXPECT_LE(w.size(), kSyPrepTokenSlots);
    for (size_t i = 0; i < w.text.size(); ++i)
        p->text[i] = w.text[i];
    for (uint32_t i = 0; i < w.size(); ++i) {
        p->types[i] = w.types[i];
        p->offsets[i] = w.offsets[i];
        p->lengths[i] = w.lengths[i];
    }
    p->used = static_cast<uint16_t>(w.text.size());
    p->windowStart = static_cast<uint8_t>(windowStart);
    p->count = static_cast<uint8_t>(count != 0 ? count : w.size() - windowStart);
    syPrep_ResetRegions(p.get());
    return p;
}

// The window's regions, one letter per token.
std::string regions(const SyPrep &p)
{
    std::string s;
    for (uint32_t i = p.windowStart; i < static_cast<uint32_t>(p.windowStart) + p.count; ++i)
        s += p.regions[i] == kSyRegionChinese ? 'C' : p.regions[i] == kSyRegionEnglish ? 'E' : '-';
    return s;
}

struct Case {
    const char *text;
    char verdict;        // C or E: the whole-window vote
    const char *regions;
};

void runTable(const Case *cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        auto p = load(tokens(cases[i].text));
        p->endOfInput = 1;
        syPrep_Classify(p.get());
        EXPECT_EQ(p->verdict, cases[i].verdict == 'E' ? kSyRegionEnglish : kSyRegionChinese) << cases[i].text;
        EXPECT_EQ(regions(*p), cases[i].regions) << cases[i].text;
    }
}

TEST(SyRegion, WholeWindowVote)
{
    const Case cases[] = {
        // All English words with commas: English throughout.
        {"Turn left, then keep right, and go on", 'E', "EEEEEEEEEEEEEEEEE"},
        // 2 English words of 3 counted tokens: 3 x 2 >= 2 x 3.
        {"go 5 now", 'E', "EEEEE"},
        {"go, 5, now", 'E', "EEEEEEE"},
        // 1 of 2: 3 < 4; the one stretch is no better.
        {"go 5", 'C', "CCC"},
        {"5 6 7", 'C', "CCCCC"},
        // An address counts for nothing: 1 English word of 3 counted (as
        // words, www navi com would make it 4 of 6).
        {"5 6 www.navi.com go", 'C', "CCCCCCCCCCC"},
        {"5 6 x@y.org go", 'C', "CCCCCCCCCCC"},
        // An abbreviation is one word: 1 of 3 (as letters, 6 of 8).
        {"5 6 U.S.A.B.C.D.", 'C', "CCCCCCCCCCCCCCCC"},
        {"U.S.A. go", 'E', "EEEEEEEE"},
        // One Chinese character makes the vote Chinese; its neighbours are
        // then voted on as stretches.
        {"Turn left 路 then right", 'C', "EEEECEEEE"},
        {"路", 'C', "C"},
    };
    runTable(cases, sizeof cases / sizeof cases[0]);
}

TEST(SyRegion, Stretches)
{
    const Case cases[] = {
        // A sentence mark ends a stretch: the digits before it have no
        // English word and follow the Chinese token; a clause mark does not.
        {"路1 2 3. go on now", 'C', "CCCCCCCEEEEEE"},
        {"路1 2 3, go on now", 'C', "CEEEEEEEEEEEE"},
        {"路1 2 3 go on now", 'C', "CEEEEEEEEEEE"},
        {"路1 2 3。go on now", 'C', "CCCCCCCEEEEE"},
        {"路1 2 3……go on now", 'C', "CCCCCCCCEEEEE"},
        // So does the language tag, and no other tag.
        {"路1 2 3{g1}go on now", 'C', "CCCCCCCEEEEE"},
        {"路1 2 3{s5}go on now", 'C', "CEEEEEEEEEEE"},
        // Full stops inside an address or an abbreviation end nothing.
        {"路www.navi.com go on", 'C', "CEEEEEEEEE"},
        // English words must average two letters.
        {"a b c路", 'C', "CCCCCC"},
        {"ab cd路", 'C', "EEEC"},
        // Two words of three counted tokens, not of four; three words are
        // always enough.
        {"go on 1路", 'C', "EEEEEC"},
        {"go on 1 2路", 'C', "CCCCCCCC"},
        {"go on now 1 2 3 4 5路", 'C', "EEEEEEEEEEEEEEEC"},
        // A stretch without English words takes the region of the one before
        // it; the first one is Chinese.
        {"5 6。go on now。7 8。路9", 'C', "CCCCEEEEEEEEEECC"},
    };
    runTable(cases, sizeof cases / sizeof cases[0]);
}

TEST(SyRegion, SpaceAndDashCodesAreNoChineseStretchEnd)
{
    // Either code typed Chinese makes the vote Chinese, but the stretch goes
    // on through it; a real Chinese character splits it.
    for (const std::vector<uint8_t> &code : {std::vector<uint8_t>{0xA8, 0x43}, std::vector<uint8_t>{0xA1, 0xA1}}) {
        TokenWindow w = tokens("go on now");
        w.add(SY_TOKEN_CHINESE, code).append("1 2");
        auto p = load(w);
        p->endOfInput = 1;
        syPrep_Classify(p.get());
        EXPECT_EQ(p->verdict, kSyRegionChinese);
        EXPECT_EQ(regions(*p), "EEEEEEEEE");
    }
    auto p = load(tokens("go on now路1 2"));
    p->endOfInput = 1;
    syPrep_Classify(p.get());
    EXPECT_EQ(regions(*p), "EEEEECCCC");
}

TEST(SyRegion, ChineseIsRememberedUntilReset)
{
    // The window moves past the Chinese token; the next vote stays Chinese,
    // so the digits' stretch follows the Chinese token before it.
    const TokenWindow w = tokens("路5. go on now");
    auto p = load(w, 0, 1);
    syPrep_Classify(p.get());
    EXPECT_EQ(regions(*p), "C");
    p->windowStart = 1;
    p->count = static_cast<uint8_t>(w.size() - 1);
    p->endOfInput = 1;
    syPrep_Classify(p.get());
    EXPECT_EQ(p->verdict, kSyRegionChinese);
    EXPECT_EQ(regions(*p), "CCEEEEEE");

    // A reset forgets it: 3 English words of 4 counted tokens.
    syPrep_ResetRegions(p.get());
    syPrep_Classify(p.get());
    EXPECT_EQ(p->verdict, kSyRegionEnglish);
    EXPECT_EQ(regions(*p), "EEEEEEEE");
}

TEST(SyRegion, OpenStretchIsClassifiedAgainAfterTheNextFill)
{
    // The first fill ends inside a stretch of one word among three counted
    // tokens; the next brings two more words into the same stretch.
    const TokenWindow w = tokens("路go 1 2 on now");
    auto p = load(w, 0, 6);
    syPrep_Classify(p.get());
    EXPECT_EQ(regions(*p), "CCCCCC");
    EXPECT_EQ(p->stretchStart, 1);
    p->count = static_cast<uint8_t>(w.size());
    p->endOfInput = 1;
    syPrep_Classify(p.get());
    EXPECT_EQ(regions(*p), "CEEEEEEEEE");
    EXPECT_EQ(p->stretchStart, w.size());  // the input has ended: nothing left open
}

TEST(SyRegion, EmptyWindowChangesNothing)
{
    auto p = load(TokenWindow{});
    p->stretchStart = 3;
    syPrep_Classify(p.get());
    EXPECT_EQ(p->stretchStart, 3);
    EXPECT_EQ(p->verdict, kSyRegionNone);
}

}  // namespace
