// The preprocessor's run over scripted decoder runs and writer-made rule
// packs, with a recording router: the order of a run, the token groups
// (tags, pinyin, marks, prompt sounds, rules, the default reading when no
// rule matches), stopping, the user-mode switch and creation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/codepage_rig.h"
#include "tests/speech/engine/prep_rig.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/minrules.h"
#include "tools/irf/rules.h"
#include "tools/irf/soundlex.h"
#include "tools/irf/tables.h"

namespace {

using navi::speechtest::gbkString;
using navi::speechtest::RecordingRouter;
using navi::speechtest::ScriptSource;
using navi::speechtest::Section;
using navi::speechtest::TextRig;
using navi::speechtest::textPack;

std::vector<uint8_t> rules(const navi::irf::RulePack &pack)
{
    std::string error;
    auto bytes = navi::irf::writeRulePack(pack, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// Root count 0: no rule ever matches.
std::vector<uint8_t> emptyRules()
{
    return rules(navi::irf::RulePack{});
}

// One root per token type, each feeding its token (digits as a value).
std::vector<uint8_t> minimalRules()
{
    return rules(navi::irf::minimalRulePack());
}

// "type:GBK text" of an expected chunk.
std::string C(int type, const std::string &utf8)
{
    return std::to_string(type) + ":" + gbkString(utf8);
}

struct PrepRun {
    TextRig rig;
    ScriptSource src;
    syPromptSounds sounds{};
    syPrep *prep = nullptr;
    SyPrep *rec = nullptr;

    // The preprocessor over the pack of sections; with the pack's sound
    // lexicon when it has one.
    void open(const std::vector<Section> &sections, uint8_t userMode = 0)
    {
        rig.open(textPack(sections));
        syEnv *env = rig.env();
        sounds.env = env;
        sounds.lexicon = syRes_Find(env, rig.packs, &syId_SoundLexicon);
        sounds.data = syRes_Find(env, rig.packs, &syId_SoundData);
        prep = createTextPreprocessor(env, rig.packs, src.selector(), rig.router.router(), rig.filter.filter(),
                                      rig.channel(), rig.params(), sounds.lexicon != nullptr ? &sounds : nullptr,
                                      userMode);
        ASSERT_NE(prep, nullptr);
        rec = syPrep_Record(prep);
        rec->onDefaultFeed = &RecordingRouter::onDefaultFeed;
        rec->onDefaultFeedUser = &rig.router;
        rig.rig.listen();
    }

    void close()
    {
        rig.rig.unlisten();
        if (prep != nullptr)
            prep->ops->destroy(prep);
        if (sounds.data != nullptr)
            syRes_FreeItem(rig.env(), sounds.data);
        if (sounds.lexicon != nullptr)
            syRes_FreeItem(rig.env(), sounds.lexicon);
        rig.close();
    }

    void broadcast(const char *name, intptr_t value) { rig.rig.broadcast(name, value); }

    // Runs text; returns the chunks as "type:bytes".
    std::vector<std::string> run(const std::string &text)
    {
        src.setText(text);
        rig.router.calls.clear();
        rig.progress.clear();
        prep->ops->run(prep);
        std::vector<std::string> v;
        for (const RecordingRouter::Call &c : rig.router.chunks())
            v.push_back(std::to_string(c.type) + ":" + std::string(c.bytes.begin(), c.bytes.end()));
        return v;
    }

    // Whether every chunk of the last run came from the default reading.
    std::vector<bool> byDefault() const
    {
        std::vector<bool> v;
        for (const RecordingRouter::Call &c : rig.router.chunks())
            v.push_back(c.byDefault);
        return v;
    }

    std::vector<const char *> heardNames(const char *name) const
    {
        std::vector<const char *> v;
        for (const auto &h : rig.rig.heard)
            if (h.name == name)
                v.push_back(h.name);
        return v;
    }
};

class PrepRunTest : public ::testing::Test {
protected:
    PrepRun r;
    void TearDown() override { r.close(); }
};

TEST_F(PrepRunTest, RunResetsFeedsEndsDrainsAndClearsTheState)
{
    r.open({{syId_RulesMode0, emptyRules()}});
    const std::vector<std::string> chunks = r.run("前方500米，");
    EXPECT_EQ(chunks, (std::vector<std::string>{C(3, "前方"), C(7, "500"), C(3, "米"), C(2, "，")}));
    const auto &calls = r.rig.router.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().kind, RecordingRouter::Kind::Reset);
    EXPECT_EQ(calls.back().kind, RecordingRouter::Kind::End);
    // The router learns the end of the text with the last content group.
    const std::vector<RecordingRouter::Call> fed = r.rig.router.chunks();
    ASSERT_EQ(fed.size(), 4u);
    EXPECT_EQ(fed[0].textEnd, 0);
    EXPECT_EQ(fed[1].textEnd, 0);
    EXPECT_EQ(fed[2].textEnd, -1);
    EXPECT_EQ(r.src.rewinds, 1u);
    EXPECT_GE(r.rig.filter.drains, 1u);
    // "TTS 状态" 1 first and 0 last; the internal language before each group
    // (four groups and the end token).
    const auto &heard = r.rig.rig.heard;
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().name, syProp_State);
    EXPECT_EQ(heard.front().value, 1);
    EXPECT_EQ(heard.back().name, syProp_State);
    EXPECT_EQ(heard.back().value, 0);
    EXPECT_EQ(r.heardNames(syProp_InternalLanguage).size(), 5u);
    // Each group's input range, then the advance past it.
    const std::vector<navi::speechtest::ProgressEvent> progress = {{0, 6}, {6, 0}, {6, 3}, {9, 0},
                                                                    {9, 3}, {12, 0}, {12, 3}, {15, 0}, {15, 0}};
    EXPECT_EQ(r.rig.progress, progress);
}

struct DefaultCase {
    uint8_t strategy;
    int32_t textRange;
    int five;  // chunk of "12345"
    int six;   // chunk of "123456"
};

TEST_F(PrepRunTest, NoRuleMatchesEveryTokenIsReadByItsType)
{
    r.open({{syId_RulesMode0, emptyRules()}});
    const std::vector<DefaultCase> cases = {
        {0, 0, 7, 5}, {1, 0, 5, 5}, {2, 0, 7, 7}, {2, 0x10001, 5, 5}, {1, 0x10002, 7, 7}, {9, 0, 7, 5},
    };
    for (const DefaultCase &c : cases) {
        r.broadcast(syProp_NumberStrategy, c.strategy);
        r.broadcast(syProp_TextRange, c.textRange);
        EXPECT_EQ(r.run("路12345 123456 3.5 abc，"),
                  (std::vector<std::string>{C(3, "路"), C(c.five, "12345"), C(2, "　"), C(c.six, "123456"),
                                            C(2, "　"), C(7, "3.5"), C(2, "　"), C(4, "abc"), C(2, "，")}))
            << int(c.strategy) << " " << c.textRange;
        EXPECT_EQ(r.byDefault(), std::vector<bool>(9, true));
    }
    // Tags, typed pinyin and phone letters have chunks of their own.
    r.broadcast(syProp_NumberStrategy, 0);
    r.broadcast(syProp_TextRange, 0);
    r.broadcast(syProp_TextMarkup, 1);
    r.broadcast(syProp_Pinyin, -1);
    EXPECT_EQ(r.run("[s5]bei3 ab"), (std::vector<std::string>{C(1, "［s5］"), C(9, "bei3"), C(2, "　"), C(10, "ab")}));
}

TEST_F(PrepRunTest, MatchingRuleReadsTheGroup)
{
    r.open({{syId_RulesMode0, minimalRules()}});
    EXPECT_EQ(r.run("路123456，"), (std::vector<std::string>{C(3, "路"), C(7, "123456"), C(2, "，")}));
    EXPECT_EQ(r.byDefault(), std::vector<bool>(3, false));
    // English groups do not walk the rules.
    r.broadcast(syProp_Language, reinterpret_cast<intptr_t>(syData_LangEnglish));
    r.rig.rig.heard.clear();
    // Six digits are read one by one, in English words, the fourth
    // beginning a new phrase.
    EXPECT_EQ(r.run("abc 123456"),
              (std::vector<std::string>{C(4, "abc"), C(2, "　"), C(4, "one"), C(4, "two"), C(4, "three"),
                                        C(14, "four"), C(4, "five"), C(4, "six")}));
    EXPECT_EQ(r.byDefault(), std::vector<bool>(8, true));
    for (const auto &h : r.rig.rig.heard) {
        if (h.name == syProp_InternalLanguage) {
            EXPECT_EQ(h.value, reinterpret_cast<intptr_t>(syData_LangEnglish));
        }
    }
}

TEST_F(PrepRunTest, AutomaticLanguageFollowsTheRegions)
{
    r.open({{syId_RulesMode0, minimalRules()}});
    r.broadcast(syProp_Language, reinterpret_cast<intptr_t>(syData_LangAuto));
    struct Case {
        const char *text;
        intptr_t language;  // of every group; 0: mixed
        std::vector<bool> byDefault;
    };
    const intptr_t english = reinterpret_cast<intptr_t>(syData_LangEnglish);
    const intptr_t chinese = reinterpret_cast<intptr_t>(syData_LangChinese);
    const std::vector<Case> cases = {
        // English words with a few commas: English as a whole, read by the
        // English default, not the rules.
        {"turn left, then right, now", english, std::vector<bool>(11, true)},
        // Chinese with numbers and a road code: the rules read every group.
        {"前方500米，左转G15", chinese, std::vector<bool>(7, false)},
        // A Chinese word among English ones: the window's vote is Chinese,
        // its English stretches stay English; each group is read in its
        // stretch's language.
        {"turn left, 然后 right", 0, {true, true, true, true, true, false, true, true}},
    };
    for (const Case &c : cases) {
        r.rig.rig.heard.clear();
        r.run(c.text);
        EXPECT_EQ(r.byDefault(), c.byDefault) << c.text;
        size_t groups = 0;
        for (const auto &h : r.rig.rig.heard) {
            if (h.name == syProp_InternalLanguage) {
                ++groups;
                if (c.language != 0) {
                    EXPECT_EQ(h.value, c.language) << c.text;
                }
            }
        }
        EXPECT_GT(groups, 0u) << c.text;
    }
}

TEST_F(PrepRunTest, ThreeOrMoreIdenticalMarksAreDropped)
{
    r.open({{syId_RulesMode0, emptyRules()}});
    struct Case {
        const char *text;
        std::vector<std::string> chunks;
    };
    const std::vector<Case> cases = {
        {"——", {C(2, "—"), C(2, "—")}},
        {"———", {}},
        {"————", {}},
        {"—————", {}},
        {"———路", {C(3, "路")}},
        {"路———", {C(3, "路")}},
        {"—，—，—", {C(2, "—"), C(2, "，"), C(2, "—"), C(2, "，"), C(2, "—")}},
        {"，，，。", {C(2, "。")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.run(c.text), c.chunks) << c.text;
}

TEST_F(PrepRunTest, TagsOnlyWithMarkupOn)
{
    r.open({{syId_RulesMode0, emptyRules()}});
    r.broadcast(syProp_TextMarkup, 0);
    // Texts from outside (road names) keep their brackets as text.
    EXPECT_EQ(r.run("［c3］路"), (std::vector<std::string>{C(2, "［"), C(4, "c"), C(7, "3"), C(2, "］"), C(3, "路")}));
    EXPECT_EQ(r.run("[p99999]路"),
              (std::vector<std::string>{C(2, "［"), C(4, "p"), C(7, "99999"), C(2, "］"), C(3, "路")}));
    EXPECT_EQ(r.run("[i1]ab"), (std::vector<std::string>{C(2, "［"), C(4, "i"), C(7, "1"), C(2, "］"), C(4, "ab")}));
    EXPECT_TRUE(r.src.selected.empty());
    r.broadcast(syProp_TextMarkup, 1);
    EXPECT_EQ(r.run("［c3］路"), (std::vector<std::string>{C(3, "路")}));
    EXPECT_EQ(r.src.selected, std::vector<uint32_t>{SYTTS_CP_UTF16LE});
    EXPECT_EQ(r.run("[p99999]路"), (std::vector<std::string>{C(1, "［p99999］"), C(3, "路")}));
    // ［i1］ turns pinyin input on for the letters after it.
    EXPECT_EQ(r.run("[i1]ab"), (std::vector<std::string>{C(10, "ab")}));
    EXPECT_NE(r.rec->pinyinInput, 0);
}

TEST_F(PrepRunTest, PromptSoundsMatchTheLongestName)
{
    std::string error;
    // Names by token count: "叮咚" (sound 0), "ding" (1), "ding" "1" (2).
    const auto lexicon = navi::irf::writeSoundLexicon(
        {{{{6, 4}}, gbkString("叮咚")}, {{{5, 4}}, "ding"}, {{{5, 4}, {3, 1}}, "ding1"}}, &error);
    ASSERT_TRUE(lexicon) << error;
    r.open({{syId_RulesMode0, emptyRules()}, {syId_SoundLexicon, *lexicon}, {syId_SoundData, {0, 0, 0, 0}}});
    auto sound = [](char n) { return std::string("11:") + n + std::string(3, '\0'); };
    EXPECT_EQ(r.run("ding1，叮咚，ding"),
              (std::vector<std::string>{sound(2), C(2, "，"), sound(0), C(2, "，"), sound(1)}));
    // The group's range covers both tokens of "ding1".
    ASSERT_FALSE(r.rig.progress.empty());
    EXPECT_EQ(r.rig.progress[0], (navi::speechtest::ProgressEvent{0, 5}));
    // A token longer than a name can be (over 255 bytes) is no part of one,
    // even when it begins with a name.
    std::string longToken;
    for (int i = 0; i < 65; ++i)
        longToken += "叮咚";
    EXPECT_EQ(r.run(longToken), (std::vector<std::string>{C(3, longToken)}));
    // Prompt sounds off: the names are text.
    r.broadcast(syProp_PromptTones, 0);
    EXPECT_EQ(r.run("ding，叮咚"), (std::vector<std::string>{C(4, "ding"), C(2, "，"), C(3, "叮咚")}));
}

TEST_F(PrepRunTest, FullWindowIsHandledDownToNineteenBeforeRefill)
{
    r.open({{syId_RulesMode0, emptyRules()}});
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += i % 2 == 0 ? "，" : "。";
    std::vector<uint32_t> counts;
    r.src.onRead = [this, &counts] { counts.push_back(r.rec->count); };
    const std::vector<std::string> chunks = r.run(text);
    EXPECT_EQ(chunks.size(), 70u);
    ASSERT_GT(counts.size(), 61u);
    EXPECT_EQ(counts[59], 59u);
    EXPECT_EQ(counts[60], 19u);
}

// The channel's poll hook of the stop tests: at call stopAt, how to stop.
struct StopPlan {
    static inline int calls = 0;
    static inline int stopAt = 0;
    static inline int how = 0;  // 0 the state word, 1 the channel's run state, 2 the status word
    static inline PrepRun *run = nullptr;
    static void poll(syEnv *env)
    {
        if (++calls != stopAt)
            return;
        if (how == 0)
            run->broadcast(syProp_State, 0);
        else if (how == 1)
            run->rig.rig.runState = 0;
        else
            env->status = 0;
    }
};

TEST_F(PrepRunTest, StopBeforeTheNextGroup)
{
    r.open({{syId_RulesMode0, emptyRules()}});
    for (int how = 0; how < 3; ++how) {
        StopPlan::calls = 0;
        StopPlan::stopAt = 3;
        StopPlan::how = how;
        StopPlan::run = &r;
        r.rig.rig.ch.poll = &StopPlan::poll;
        r.rig.rig.heard.clear();
        r.rig.filter.drains = 0;
        EXPECT_EQ(r.run("甲，乙，丙，丁"), (std::vector<std::string>{C(3, "甲"), C(2, "，")})) << how;
        const auto &calls = r.rig.router.calls;
        if (how < 2) {
            // The router still ends; nothing is drained; the state ends at 0.
            EXPECT_EQ(calls.back().kind, RecordingRouter::Kind::End) << how;
            EXPECT_EQ(r.rig.filter.drains, 0u) << how;
            EXPECT_EQ(r.rig.rig.heard.back().name, syProp_State) << how;
            EXPECT_EQ(r.rig.rig.heard.back().value, 0) << how;
        } else {
            // A failure ends the run at once.
            EXPECT_EQ(calls.back().kind, RecordingRouter::Kind::Feed);
            r.rig.env()->status = 1;
        }
        r.rig.rig.runState = 1;
    }
    r.rig.rig.ch.poll = nullptr;
}

TEST_F(PrepRunTest, UserModeSwitchNeedsTheModeAndASoundPack)
{
    // Mode 1 (rules and dictionary) can be chosen; mode 2 lacks its
    // dictionary.
    r.open({{syId_RulesMode0, emptyRules()},
            {syId_RulesMode1, minimalRules()},
            {syId_UserDictMode1, {0, 0, 0, 0}},
            {syId_RulesMode2, minimalRules()}});
    EXPECT_EQ(r.rec->availableModes, 3u);
    EXPECT_EQ(r.run("123456"), std::vector<std::string>{C(5, "123456")});
    r.broadcast(syProp_UserMode, 2);
    EXPECT_EQ(r.rec->userMode, 0u);
    EXPECT_EQ(r.run("123456"), std::vector<std::string>{C(5, "123456")});
    r.broadcast(syProp_UserMode, 1);
    EXPECT_EQ(r.rec->userMode, 1u);
    EXPECT_EQ(r.run("123456"), std::vector<std::string>{C(7, "123456")});
    r.broadcast(syProp_UserMode, 3);
    EXPECT_EQ(r.rec->userMode, 0u);
    EXPECT_EQ(r.run("123456"), std::vector<std::string>{C(5, "123456")});
    EXPECT_EQ(r.rig.env()->status, 1);
}

TEST_F(PrepRunTest, MalformedPackOfANewModeKeepsTheOld)
{
    // A child offset past the section.
    std::vector<uint8_t> bad = minimalRules();
    bad[5 + 1] |= SY_RULES_FLAG_CHILDREN;
    r.open({{syId_RulesMode0, emptyRules()}, {syId_RulesMode1, bad}, {syId_UserDictMode1, {0, 0, 0, 0}}});
    r.broadcast(syProp_UserMode, 1);
    EXPECT_EQ(r.rec->userMode, 0u);
    EXPECT_EQ(r.rig.env()->status, 1);
    EXPECT_EQ(r.run("123456"), std::vector<std::string>{C(5, "123456")});
}

TEST(PrepCreate, FailsWithoutASoundRulePack)
{
    std::vector<uint8_t> bad = minimalRules();
    bad[5 + 1] |= SY_RULES_FLAG_CHILDREN;
    struct Case {
        const char *what;
        std::vector<Section> sections;
        uint8_t userMode;
    };
    const std::vector<Case> cases = {
        {"no rules", {{syId_RulesMode1, minimalRules()}}, 0},
        {"malformed", {{syId_RulesMode0, bad}}, 0},
        {"mode 1 missing", {{syId_RulesMode0, minimalRules()}}, 1},
    };
    for (const Case &c : cases) {
        TextRig rig;
        rig.open(textPack(c.sections));
        ScriptSource src;
        EXPECT_EQ(createTextPreprocessor(rig.env(), rig.packs, src.selector(), rig.router.router(),
                                         rig.filter.filter(), rig.channel(), rig.params(), nullptr, c.userMode),
                  nullptr)
            << c.what;
        // Malformed or missing: the status word stays (creation answers
        // a resource error).
        EXPECT_EQ(rig.env()->status, 1) << c.what;
        rig.close();
    }
    // User mode 3 is mode 0.
    TextRig rig;
    rig.open(textPack({{syId_RulesMode0, minimalRules()}}));
    ScriptSource src;
    syPrep *prep = createTextPreprocessor(rig.env(), rig.packs, src.selector(), rig.router.router(),
                                          rig.filter.filter(), rig.channel(), rig.params(), nullptr, 3);
    ASSERT_NE(prep, nullptr);
    EXPECT_EQ(syPrep_Record(prep)->userMode, 0u);
    prep->ops->destroy(prep);
    // A failed environment: nothing is touched.
    rig.env()->status = 0;
    EXPECT_EQ(createTextPreprocessor(rig.env(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              nullptr);
    rig.env()->status = 1;
    rig.close();
}

// Character boundaries of a UTF-8 text, walked by hand from its lead bytes.
std::vector<uint32_t> utf8Boundaries(const std::string &t)
{
    std::vector<uint32_t> b;
    for (uint32_t i = 0; i < t.size(); ++i)
        if ((static_cast<uint8_t>(t[i]) & 0xC0) != 0x80)
            b.push_back(i);
    b.push_back(static_cast<uint32_t>(t.size()));
    return b;
}

// Character boundaries of UTF-16LE bytes (a high surrogate takes the next
// unit with it).
std::vector<uint32_t> utf16Boundaries(const std::vector<uint8_t> &t)
{
    std::vector<uint32_t> b;
    for (uint32_t i = 0; i + 1 < t.size(); i += 2) {
        b.push_back(i);
        const uint32_t unit = t[i] | (t[i + 1] << 8);
        if (unit >= 0xD800 && unit < 0xDC00)
            i += 2;
    }
    b.push_back(static_cast<uint32_t>(t.size()));
    return b;
}

// Progress of a real intake (mapper, decoders, selector) over UTF-8 and
// UTF-16: every group's range starts and ends on a character boundary, the
// ranges come in order, and together they cover every character the
// mapper does not drop.
TEST(PrepProgress, RangesFollowTheCharactersOfTheInput)
{
    const std::string text = "前方500米右转，进入G15沈海高速。☃ 3.5公里 don't";
    // The mapper's general table: every non-ASCII character but the
    // snowman, to its GBK code (ICU).
    std::vector<navi::irf::MappedCode> codes;
    std::set<uint32_t> dropped;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const size_t w = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string one = text.substr(i, w);
        i += w;
        if (w == 1)
            continue;
        const uint32_t cp = navi::speechtest::codePointOf(one);
        if (one == "☃") {
            dropped.insert(cp);
            continue;
        }
        const std::string g = gbkString(one);
        ASSERT_EQ(g.size(), 2u) << one;
        const uint16_t code = static_cast<uint16_t>((static_cast<uint8_t>(g[0]) << 8) | static_cast<uint8_t>(g[1]));
        if (std::none_of(codes.begin(), codes.end(), [cp](const navi::irf::MappedCode &c) { return c.codePoint == cp; }))
            codes.push_back({cp, code});
    }
    std::sort(codes.begin(), codes.end(),
              [](const navi::irf::MappedCode &a, const navi::irf::MappedCode &b) { return a.codePoint < b.codePoint; });
    std::string error;
    const auto general = navi::irf::writeMapperSorted(0, codes, &error);
    ASSERT_TRUE(general) << error;

    struct Page {
        uint32_t cp;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> boundaries;
    };
    const std::vector<uint8_t> utf8(text.begin(), text.end());
    const std::vector<uint8_t> utf16 = navi::speechtest::inPage(SYTTS_CP_UTF16LE, text);
    const std::vector<Page> pages = {{SYTTS_CP_UTF8, utf8, utf8Boundaries(text)},
                                     {SYTTS_CP_UTF16LE, utf16, utf16Boundaries(utf16)}};
    for (const Page &page : pages) {
        navi::speechtest::Intake in;
        in.open({{syId_RulesMode0, emptyRules()}, {syId_MapperGeneral, *general}});
        ASSERT_TRUE(in.sel->ops->selectCodePage(in.sel, page.cp));
        in.src.setText(page.bytes);
        syPrep *prep = createTextPreprocessor(in.rig.env(), in.rig.packs, in.sel, in.rig.router.router(),
                                              in.rig.filter.filter(), in.rig.channel(), in.rig.params(), nullptr, 0);
        ASSERT_NE(prep, nullptr);
        prep->ops->run(prep);
        const std::set<uint32_t> bounds(page.boundaries.begin(), page.boundaries.end());
        // The characters (by their start) that the ranges must cover: all
        // but the dropped one.
        std::set<uint32_t> uncovered(page.boundaries.begin(), page.boundaries.end() - 1);
        uint32_t snowman = 0;
        if (page.cp == SYTTS_CP_UTF8)
            snowman = static_cast<uint32_t>(text.find("☃"));
        else
            snowman = static_cast<uint32_t>(
                navi::speechtest::inPage(SYTTS_CP_UTF16LE, text.substr(0, text.find("☃"))).size());
        uncovered.erase(snowman);
        uint32_t previousEnd = 0;
        uint32_t reports = 0;
        for (const navi::speechtest::ProgressEvent &e : in.rig.progress) {
            if (e.length == 0)
                continue;  // an advance
            ++reports;
            EXPECT_TRUE(bounds.count(e.position)) << page.cp << " start " << e.position;
            EXPECT_TRUE(bounds.count(e.position + e.length)) << page.cp << " end " << e.position + e.length;
            EXPECT_GE(e.position, previousEnd) << page.cp;
            previousEnd = e.position + e.length;
            for (auto it = uncovered.lower_bound(e.position); it != uncovered.end() && *it < previousEnd;)
                it = uncovered.erase(it);
        }
        EXPECT_GT(reports, 10u) << page.cp;
        EXPECT_TRUE(uncovered.empty()) << page.cp << ": " << uncovered.size() << " characters not covered, first at "
                                       << (uncovered.empty() ? 0 : *uncovered.begin());
        prep->ops->destroy(prep);
    }
    EXPECT_EQ(dropped.size(), 1u);
}

}  // namespace
