// The sound configuration reader and its look-ups: configurations made by
// the tools/soundcfg writer are read back table by table; the look-ups are
// checked against small configurations built for one rule each (rule order,
// masks, skipped sections, the fixed codes, repeat-distance groups); a
// missing file and hostile files (every lie of the writer, broken limits,
// truncations) leave an empty configuration and never read out of bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/prompt/soundfile.h"
#include "tools/soundcfg/soundcfg_write.h"

namespace {

namespace sc = navi::soundcfg;

std::u16string u16(const GCHAR *text)
{
    std::u16string s;
    for (int32_t i = 0; text != nullptr && text[i] != 0; ++i) s.push_back(static_cast<char16_t>(text[i]));
    return s;
}

std::vector<uint8_t> list(const uint8_t *values, uint8_t count)
{
    return values == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(values, values + count);
}

int32_t parse(const std::vector<uint8_t> &image, int32_t frequent = 0)
{
    return RouteSouEx_ParseSoundCfig(image.data(), static_cast<uint32_t>(image.size()), frequent);
}

// A road type from lists of classes and kinds (bit k - 1 for value k).
sc::RoadType roads(std::initializer_list<int> classes, std::initializer_list<int> kinds)
{
    sc::RoadType t;
    for (int c : classes) t.classMask |= 1u << (c - 1);
    for (int k : kinds) t.kindMask |= 1u << (k - 1);
    return t;
}

// A configuration with something in every table: two languages, texts of
// one-, three- and four-byte UTF-8 sequences.
sc::Config richConfig()
{
    sc::Config c;
    c.frequent = true;
    c.roadTypes = {{5u, 1u},                                   // classes {1, 3}, kind {1}
                   roads({3, 4, 5, 6, 7}, {1, 4}),            // urban
                   roads({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {2}),  // links
                   {0x40000000u, 0x40000001u}};                // value 31 (and kind 1)
    c.steps = {{2000, 500, 3, 1, false, {{90, 2300, 2500}, {0, 2160, 2300}}},
               {500, 200, 4, 2, false, {{0, 700, 800}}},
               {0, 0, 255, 127, true, {{0, 0, 150}, {30, 10, 20}, {60, 30, 40}}}};
    c.codeMap = {{0x01000001u, 21}, {0x01000002u, 22}, {7u, 300}};
    c.sections = {{2, {{1, 2, {1, 2, 3}}, {2, 3, {3, 0, -4}}}},
                  {1, {{4, 0, {2}}}},
                  {4, {{2, 0, {1, 3}}}},
                  {6, {{2, 0, {3}}}},
                  {8, {{1, 0, {1}}}},
                  {9, {{1, 0, {2}}}},
                  {10, {{1, 0, {3}}}},
                  {11, {{2, 0, {1}}}},
                  {12, {{3, 0, {2}}}}};
    c.actions = {{0, 0, {"", ""}}, {13, 1, {"出发", "start"}}, {2, 21, {"左转", "turn left"}},
                 {9, 36, {"服务区🚗", "service area 🚗"}}};
    c.phrases = {{{"", ""}}, {{"前方\\D\\A", "In \\D, \\A"}}, {{"请\\A", "\\A now"}},
                 {{"，随后\\D\\A", ", then in \\D \\A"}}, {{"[lc]", "$S"}}};
    c.follow = {{2, 2, {{3000, 1}, {600, 3}}}, {4, 1, {{100, 255}}}};
    c.repeat = {{1, 2000, 3000, 1500}, {1, 8000, 12000, 6000}, {2, 1000, 2000, 1000}, {3, 1000, 1500, 800}};
    c.wayArrive = {120, 7, 4};
    c.destArrive = {50, 0, 2};
    c.arrive1 = 40;
    c.arrive2 = -30;
    c.place = 200;
    return c;
}

// Every count of the loaded configuration is 0 and no table is hung on it.
void expectEmpty(const tagVMSOUCONFIG *cfg)
{
    ASSERT_NE(cfg, nullptr);
    const uint8_t counts[] = {cfg->ucTurnRules, cfg->ucSingleRules, cfg->ucWayPointRules, cfg->ucDestinationRules,
                              cfg->ucFollowRules, cfg->ucType9Rules, cfg->ucType8Rules, cfg->ucType10Rules,
                              cfg->ucType11Rules, cfg->ucType12Rules};
    for (uint8_t n : counts) EXPECT_EQ(n, 0);
    EXPECT_EQ(cfg->usActionCount, 0);
    EXPECT_EQ(cfg->usPhraseCount, 0);
    EXPECT_EQ(cfg->usCodeMapCount, 0);
    EXPECT_EQ(cfg->usRepDisCount, 0);
    EXPECT_EQ(cfg->nLanguageCount, 0);
    for (const tagVMSOURULE *r : cfg->apstRules) EXPECT_EQ(r, nullptr);
    EXPECT_EQ(cfg->pstActions, nullptr);
    EXPECT_EQ(cfg->pstPhrases, nullptr);
    EXPECT_EQ(cfg->pstCodeMap, nullptr);
    EXPECT_EQ(cfg->pstRepDis, nullptr);
    EXPECT_EQ(cfg->stDestArrive.usDistance, 0);
    EXPECT_EQ(cfg->nPlaceDis, 0);
    // And the look-ups find nothing.
    tagVMSOUSTEP *steps = nullptr;
    EXPECT_EQ(RouteSouEx_FindRoadSouProp(1, 1, 3, 1, 2, 0, &steps), 0);
    EXPECT_EQ(RouteSouEx_GetActionSouType(1), 0);
    EXPECT_EQ(RouteSouEx_GetTurnImgID(2), 0);
    EXPECT_EQ(RouteSouEx_GetActionSouID(7), 0);
    EXPECT_EQ(RouteSouEx_GetRepDisIdx(1, 5000), 0);
}

class SoundConfig : public ::testing::Test {
protected:
    void TearDown() override { RouteSouEx_FreeSoundCfig(); }
};

TEST_F(SoundConfig, RoundTripKeepsEveryTable)
{
    const sc::Config model = richConfig();
    ASSERT_EQ(parse(sc::write(model), 1), 1);
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->ucFrequent, 1);
    ASSERT_EQ(cfg->nLanguageCount, 2);
    EXPECT_EQ(cfg->pnLanguages[0], 0);
    EXPECT_EQ(cfg->pnLanguages[1], 1);

    // Rule lists: counts, the road types' masks as value lists, steps copied
    // by index (index 0 and below: a zero step).
    EXPECT_EQ(cfg->ucTurnRules, 2);
    EXPECT_EQ(cfg->ucSingleRules, 1);
    EXPECT_EQ(cfg->ucWayPointRules, 1);
    EXPECT_EQ(cfg->ucDestinationRules, 1);
    EXPECT_EQ(cfg->ucType8Rules, 1);
    EXPECT_EQ(cfg->ucType9Rules, 1);
    EXPECT_EQ(cfg->ucType10Rules, 1);
    EXPECT_EQ(cfg->ucType11Rules, 1);
    EXPECT_EQ(cfg->ucType12Rules, 1);
    EXPECT_EQ(cfg->ucFollowRules, 2);
    const tagVMSOURULE &t0 = cfg->apstRules[RSX_RULES_TURN][0];
    EXPECT_EQ(t0.nType, 2);
    EXPECT_EQ(list(t0.pucClassesA, t0.ucClassesACount), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(list(t0.pucKindsA, t0.ucKindsACount), (std::vector<uint8_t>{1}));
    EXPECT_EQ(list(t0.pucClassesB, t0.ucClassesBCount), (std::vector<uint8_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(list(t0.pucKindsB, t0.ucKindsBCount), (std::vector<uint8_t>{1, 4}));
    ASSERT_EQ(t0.ucStepCount, 3);
    const tagVMSOUSTEP &s0 = t0.pstSteps[0];
    EXPECT_EQ(s0.usDistance, 2000);
    EXPECT_EQ(s0.usWindow, 500);
    EXPECT_EQ(s0.ucPhrase, 3);
    EXPECT_EQ(s0.ucLevel, 1);
    EXPECT_EQ(s0.ucFollowOn, 0);
    ASSERT_EQ(s0.ucExtraCount, 2);
    EXPECT_EQ(s0.astExtra[0].usSpeed, 90);
    EXPECT_EQ(s0.astExtra[0].usLow, 2300);
    EXPECT_EQ(s0.astExtra[0].usHigh, 2500);
    EXPECT_EQ(s0.astExtra[1].usSpeed, 0);
    EXPECT_EQ(s0.astExtra[1].usLow, 2160);
    EXPECT_EQ(s0.astExtra[1].usHigh, 2300);
    const tagVMSOUSTEP &s2 = t0.pstSteps[2];
    EXPECT_EQ(s2.usDistance, 0);
    EXPECT_EQ(s2.ucPhrase, 255);
    EXPECT_EQ(s2.ucLevel, 127);
    EXPECT_EQ(s2.ucFollowOn, 1);
    ASSERT_EQ(s2.ucExtraCount, 3);
    EXPECT_EQ(s2.astExtra[2].usSpeed, 60);
    EXPECT_EQ(s2.astExtra[2].usHigh, 40);
    const tagVMSOURULE &t1 = cfg->apstRules[RSX_RULES_TURN][1];
    EXPECT_EQ(list(t1.pucClassesA, t1.ucClassesACount), (std::vector<uint8_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(list(t1.pucKindsB, t1.ucKindsBCount), (std::vector<uint8_t>{2}));
    ASSERT_EQ(t1.ucStepCount, 3);
    EXPECT_EQ(t1.pstSteps[0].ucFollowOn, 1);
    for (int i = 1; i < 3; ++i) {  // indexes 0 and -4
        EXPECT_EQ(t1.pstSteps[i].usDistance, 0);
        EXPECT_EQ(t1.pstSteps[i].usWindow, 0);
        EXPECT_EQ(t1.pstSteps[i].ucExtraCount, 0);
        EXPECT_EQ(t1.pstSteps[i].ucPhrase, 0);
    }
    const tagVMSOURULE &single = cfg->apstRules[RSX_RULES_SINGLE][0];
    EXPECT_EQ(single.nType, 1);
    EXPECT_EQ(list(single.pucClassesA, single.ucClassesACount), (std::vector<uint8_t>{31}));
    EXPECT_EQ(list(single.pucKindsA, single.ucKindsACount), (std::vector<uint8_t>{1, 31}));
    EXPECT_EQ(single.ucClassesBCount, 0);
    EXPECT_EQ(cfg->apstRules[RSX_RULES_TYPE8][0].nType, 8);
    EXPECT_EQ(cfg->apstRules[RSX_RULES_TYPE9][0].pstSteps[0].usDistance, 500);
    EXPECT_EQ(cfg->apstRules[RSX_RULES_TYPE12][0].nType, 12);

    // Follow-on rules: the type they announce, road type A, (distance, phrase) steps.
    const tagVMSOURULE &f0 = cfg->apstRules[RSX_RULES_FOLLOW][0];
    EXPECT_EQ(f0.nType, 2);
    EXPECT_EQ(list(f0.pucClassesA, f0.ucClassesACount), (std::vector<uint8_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(f0.ucClassesBCount, 0);
    ASSERT_EQ(f0.ucStepCount, 2);
    EXPECT_EQ(f0.pstSteps[0].usDistance, 3000);
    EXPECT_EQ(f0.pstSteps[0].ucPhrase, 1);
    EXPECT_EQ(f0.pstSteps[1].usDistance, 600);
    EXPECT_EQ(f0.pstSteps[1].ucPhrase, 3);
    EXPECT_EQ(f0.pstSteps[1].ucLevel, 0);
    EXPECT_EQ(cfg->apstRules[RSX_RULES_FOLLOW][1].pstSteps[0].ucPhrase, 255);

    // Code map, actions and phrases, texts in UTF-16 (a four-byte sequence
    // becomes a surrogate pair).
    ASSERT_EQ(cfg->usCodeMapCount, 3);
    EXPECT_EQ(cfg->pstCodeMap[1].unCode, 0x01000002u);
    EXPECT_EQ(cfg->pstCodeMap[1].usAction, 22);
    EXPECT_EQ(cfg->pstCodeMap[2].usAction, 300);
    ASSERT_EQ(cfg->usActionCount, 4);
    EXPECT_EQ(cfg->pstActions[2].nType, 2);
    EXPECT_EQ(cfg->pstActions[2].usImage, 21);
    EXPECT_EQ(u16(cfg->pstActions[2].apszWord[0]), u"\u5DE6\u8F6C");
    EXPECT_EQ(u16(cfg->pstActions[2].apszWord[1]), u"turn left");
    EXPECT_EQ(u16(cfg->pstActions[3].apszWord[0]), u"\u670D\u52A1\u533A\xD83D\xDE97");
    EXPECT_EQ(u16(cfg->pstActions[3].apszWord[1]), u"service area \xD83D\xDE97");
    ASSERT_NE(cfg->pstActions[0].apszWord[0], nullptr);  // an empty text is an empty string
    EXPECT_EQ(cfg->pstActions[0].apszWord[0][0], 0);
    ASSERT_EQ(cfg->usPhraseCount, 5);
    EXPECT_EQ(u16(cfg->pstPhrases[1].apszText[0]), u"\u524D\u65B9\\D\\A");
    EXPECT_EQ(u16(cfg->pstPhrases[3].apszText[1]), u", then in \\D \\A");
    EXPECT_EQ(u16(cfg->pstPhrases[4].apszText[1]), u"$S");

    // Repeat distances, arrival steps and distances.
    ASSERT_EQ(cfg->usRepDisCount, 4);
    EXPECT_EQ(cfg->pstRepDis[1].ucGroup, 1);
    EXPECT_EQ(cfg->pstRepDis[1].nThreshold, 8000);
    EXPECT_EQ(cfg->pstRepDis[1].nBandLimit, 12000);
    EXPECT_EQ(cfg->pstRepDis[1].nRepeat, 6000);
    EXPECT_EQ(cfg->pstRepDis[3].ucGroup, 3);
    EXPECT_EQ(cfg->stWayArrive.usDistance, 120);
    EXPECT_EQ(cfg->stWayArrive.ucFollowOn, 1);  // any non-zero flag
    EXPECT_EQ(cfg->stWayArrive.ucPhrase, 4);
    EXPECT_EQ(cfg->stWayArrive.ucLevel, 0);
    EXPECT_EQ(cfg->stDestArrive.usDistance, 50);
    EXPECT_EQ(cfg->stDestArrive.ucFollowOn, 0);
    EXPECT_EQ(cfg->stDestArrive.ucPhrase, 2);
    EXPECT_EQ(cfg->nArriveDis1, 40);
    EXPECT_EQ(cfg->nArriveDis2, -30);
    EXPECT_EQ(cfg->nPlaceDis, 200);

    // Everything lies inside the one block.
    const auto *block = reinterpret_cast<const uint8_t *>(cfg);
    auto inBlock = [&](const void *p) {
        const auto *b = static_cast<const uint8_t *>(p);
        return b >= block && b < block + RSX_CONFIG_BYTES;
    };
    EXPECT_TRUE(inBlock(cfg->pstActions[3].apszWord[1]));
    EXPECT_TRUE(inBlock(t1.pucKindsB));
    EXPECT_TRUE(inBlock(cfg->pstRepDis));
}

// The simple-file flag is stored as given, and a file read from disk gives
// the same tables as the image.
TEST_F(SoundConfig, ReadsTheFileOnDisk)
{
    sc::Config model = richConfig();
    model.frequent = false;
    const std::vector<uint8_t> image = sc::write(model);
    char path[] = "/tmp/soundcfg-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    ::close(fd);
    EXPECT_EQ(RouteSouEx_ReadSoundCfigFile(path, 0), 1);
    std::remove(path);
    ASSERT_NE(g_pstGuideSouConfig, nullptr);
    EXPECT_EQ(g_pstGuideSouConfig->ucFrequent, 0);
    EXPECT_EQ(g_pstGuideSouConfig->usActionCount, 4);
    EXPECT_EQ(u16(g_pstGuideSouConfig->pstPhrases[2].apszText[1]), u"\\A now");
    EXPECT_EQ(RouteSouEx_GetTurnImgID(3), 36);
}

// Texts: the length byte may count a terminating zero (the text ends at its
// first zero byte), invalid UTF-8 is dropped, and a one-language file keeps
// no second text.
TEST_F(SoundConfig, TextsEndAtZeroAndDropInvalidBytes)
{
    sc::Config c;
    c.actions = {{2, 1, {std::string("left\0xyz", 8), "a\xFF" "b\xC3" "c\xE5\xB7"}},
                 {2, 2, {"\xF0\x9F\x9A\x97", "\xC0\xAF" "d\xED\xA0\x80" "e\xF4\x90\x80\x80"}}};
    ASSERT_EQ(parse(sc::write(c)), 1);
    const tagVMSOUACTION *a = g_pstGuideSouConfig->pstActions;
    EXPECT_EQ(u16(a[0].apszWord[0]), u"left");
    EXPECT_EQ(u16(a[0].apszWord[1]), u"abc");                 // stray, cut two- and three-byte sequences
    EXPECT_EQ(u16(a[1].apszWord[0]), u"\xD83D\xDE97");
    EXPECT_EQ(u16(a[1].apszWord[1]), u"de");                  // overlong, surrogate, beyond U+10FFFF

    sc::Config one;
    one.languages = {0};
    one.phrases = {{{"only", "never written"}}};
    ASSERT_EQ(parse(sc::write(one)), 1);
    EXPECT_EQ(g_pstGuideSouConfig->nLanguageCount, 1);
    EXPECT_EQ(u16(g_pstGuideSouConfig->pstPhrases[0].apszText[0]), u"only");
    EXPECT_EQ(g_pstGuideSouConfig->pstPhrases[0].apszText[1], nullptr);
}

// The rule search: which rule list a type selects, the order of the tests,
// the first of two matching rules, index A 0, sections without rules, a
// repeated section type, the follow-on list's type key.
TEST_F(SoundConfig, RuleSearch)
{
    sc::Config c;
    c.roadTypes = {{5u, 1u}, roads({3}, {1, 4}), roads({1, 2, 3}, {1, 2, 4})};
    c.steps = {{2000, 0, 1, 0, false, {}}, {1000, 0, 2, 0, false, {}}, {300, 0, 3, 0, false, {}}};
    c.sections = {{3, {{1, 1, {1}}, {1, 1, {1}}}},                  // type 3: count only, no rules follow
                  {2, {{0, 2, {3}}, {1, 2, {1, 2}}, {3, 2, {2}}}},  // A = 0 never; the second and third overlap
                  {4, {{1, 0, {3}}}},
                  {4, {{3, 0, {2, 3}}}},                           // replaces the first type-4 list
                  {12, {{2, 0, {1, 2, 3}}}}};
    c.follow = {{4, 3, {{500, 1}}}, {2, 3, {{900, 2}, {0, 3}}}};
    ASSERT_EQ(parse(sc::write(c)), 1);
    struct Case {
        const char *what;
        uint8_t classA, kindA, classB, kindB, type;
        int32_t key;
        int32_t steps;
        uint16_t firstDistance;
    };
    const Case cases[] = {
        {"turn: first matching rule wins", 1, 1, 3, 4, 2, 0, 2, 2000},
        {"turn: class 3 of the mask 5", 3, 1, 3, 1, 2, 0, 2, 2000},
        {"turn: class 2 only in the third rule", 2, 1, 3, 1, 2, 0, 1, 1000},
        {"turn: kind 2 of A only in the third rule", 1, 2, 3, 1, 2, 0, 1, 1000},
        {"turn: road B class outside every rule", 1, 1, 4, 1, 2, 0, 0, 0},
        {"turn: road B kind outside every rule", 1, 1, 3, 2, 2, 0, 0, 0},
        {"turn: class 0 is never in a list", 0, 1, 3, 1, 2, 0, 0, 0},
        {"type 4: the repeated section's list", 2, 2, 0, 0, 4, 0, 2, 1000},
        {"type 4: the replaced list is gone", 1, 1, 0, 0, 4, 0, 2, 1000},
        {"type 4: the replaced list's road type", 3, 4, 0, 0, 4, 0, 2, 1000},
        {"type 12: road B ignored", 3, 4, 9, 9, 12, 0, 3, 2000},
        {"type 12: road A must match", 1, 1, 3, 4, 12, 0, 0, 0},
        {"type 3 section gave no list", 1, 1, 3, 1, 3, 0, 0, 0},
        {"type 1 never written", 1, 1, 3, 1, 1, 0, 0, 0},
        {"follow-on: key selects the rule", 2, 2, 0, 0, RSX_RULE_TYPE_FOLLOW, 2, 2, 900},
        {"follow-on: the other key", 2, 2, 0, 0, RSX_RULE_TYPE_FOLLOW, 4, 1, 500},
        {"follow-on: no rule of the key", 2, 2, 0, 0, RSX_RULE_TYPE_FOLLOW, 6, 0, 0},
        {"unknown rule type", 1, 1, 3, 1, 7, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        tagVMSOUSTEP *steps = nullptr;
        EXPECT_EQ(RouteSouEx_FindRoadSouProp(k.classA, k.kindA, k.classB, k.kindB, k.type, k.key, &steps), k.steps);
        if (k.steps > 0) {
            ASSERT_NE(steps, nullptr);
            EXPECT_EQ(steps[0].usDistance, k.firstDistance);
        }
    }
    // Road type index A 0: the rule has empty A lists (it cannot match).
    const tagVMSOURULE &never = g_pstGuideSouConfig->apstRules[RSX_RULES_TURN][0];
    EXPECT_EQ(never.ucClassesACount, 0);
    EXPECT_EQ(never.ucKindsACount, 0);
    EXPECT_EQ(g_pstGuideSouConfig->ucWayPointRules, 1);
}

// Maneuver codes to action ids, action attributes, repeat-distance indexes.
TEST_F(SoundConfig, CodeActionAndRepeatLookups)
{
    sc::Config c;
    c.codeMap = {{88, 200}, {0x02000005u, 40}, {0x02000005u, 41}, {23, 0}};
    c.actions.resize(307);
    c.actions[13] = {4, 13, {"途经点3", "way point 3"}};
    c.actions[40] = {2, 77, {"", ""}};
    c.actions[306] = {2, 306, {"掉头", "U-turn"}};
    // Two group-1 entries, two group-3 entries, a single group-2 entry last.
    c.repeat = {{1, 2000, 3000, 1500}, {1, 9000, 12000, 6000}, {3, 1000, 1500, 800}, {3, 5000, 8000, 4000},
                {2, 500, 900, 700}};
    ASSERT_EQ(parse(sc::write(c)), 1);

    struct CodeCase { uint32_t code; uint16_t action; };
    const CodeCase codes[] = {{21, 1},  {22, 5},   {86, 11},  {88, 13}, {90, 15}, {99, 6},
                              {305, 305}, {306, 306}, {85, 0}, {91, 0}, {96, 0},
                              {0x02000005u, 40},  // the first entry of a code
                              {23, 0}, {24, 0}};
    for (const CodeCase &k : codes) EXPECT_EQ(RouteSouEx_GetActionSouID(k.code), k.action) << "code " << k.code;

    EXPECT_EQ(RouteSouEx_GetActionSouType(13), 4);
    EXPECT_EQ(RouteSouEx_GetTurnImgID(40), 77);
    EXPECT_EQ(RouteSouEx_GetActionSouType(306), 2);
    EXPECT_EQ(RouteSouEx_GetTurnImgID(306), 306);
    EXPECT_EQ(RouteSouEx_GetActionSouType(307), 0);  // the action count itself
    EXPECT_EQ(RouteSouEx_GetTurnImgID(307), 0);
    EXPECT_EQ(RouteSouEx_GetActionSouType(-1), 0);
    EXPECT_EQ(RouteSouEx_GetTurnImgID(-1), 0);

    struct RepCase { uint8_t cls; int32_t distance; int32_t index; };
    const RepCase reps[] = {
        {1, 2000, 0}, {1, 2001, 1}, {1, 50000, 1},  // threshold below the distance: the next entry
        {7, 800, 2},  {7, 1000, 2}, {7, 1200, 3},   // every other class is group 3
        {0, 1200, 3}, {20, 999, 2}, {3, 1001, 3},
        {2, 100, 4},  {2, 600, 4},                  // a group of one entry keeps it
    };
    for (const RepCase &k : reps)
        EXPECT_EQ(RouteSouEx_GetRepDisIdx(k.cls, k.distance), k.index) << "class " << int(k.cls) << " at " << k.distance;

    // The numbers of the format's own example: [group 1, group 1, group 3
    // (threshold 1,000), group 3], class 7.
    sc::Config ex;
    ex.repeat = {{1, 100, 0, 0}, {1, 200, 0, 0}, {3, 1000, 0, 0}, {3, 3000, 0, 0}};
    ASSERT_EQ(parse(sc::write(ex)), 1);
    EXPECT_EQ(RouteSouEx_GetRepDisIdx(7, 800), 2);
    EXPECT_EQ(RouteSouEx_GetRepDisIdx(7, 1200), 3);
    EXPECT_EQ(RouteSouEx_GetRepDisIdx(2, 1200), 0);  // no group-2 entry
    EXPECT_EQ(RouteSouEx_GetActionSouID(23), 0);      // empty code map
    EXPECT_EQ(RouteSouEx_GetActionSouID(88), 13);
}

TEST_F(SoundConfig, MissingFileLeavesAnEmptyConfiguration)
{
    ASSERT_EQ(parse(sc::write(richConfig())), 1);
    ASSERT_GT(g_pstGuideSouConfig->usActionCount, 0);
    EXPECT_EQ(RouteSouEx_ReadSoundCfigFile("/nonexistent/dir/simplesoundinfo.dat", 1), 0);
    expectEmpty(g_pstGuideSouConfig);
    EXPECT_EQ(g_pstGuideSouConfig->ucFrequent, 1);  // the choice is recorded all the same
    // The fixed codes still map.
    EXPECT_EQ(RouteSouEx_GetActionSouID(21), 1);
    EXPECT_EQ(RouteSouEx_GetActionSouID(89), 14);
    EXPECT_EQ(RouteSouEx_ReadSoundCfigFile(nullptr, 0), 0);
    expectEmpty(g_pstGuideSouConfig);
    // A directory cannot be read as a file.
    EXPECT_EQ(RouteSouEx_ReadSoundCfigFile("/tmp", 0), 0);
    expectEmpty(g_pstGuideSouConfig);

    RouteSouEx_FreeSoundCfig();
    EXPECT_EQ(g_pstGuideSouConfig, nullptr);
    tagVMSOUSTEP *steps = nullptr;
    EXPECT_EQ(RouteSouEx_FindRoadSouProp(1, 1, 1, 1, 2, 0, &steps), 0);
    EXPECT_EQ(RouteSouEx_GetActionSouType(0), 0);
    EXPECT_EQ(RouteSouEx_GetRepDisIdx(1, 0), 0);
    EXPECT_EQ(RouteSouEx_GetActionSouID(7), 0);
}

// A configuration small enough that a text past the action section's end
// runs past the end of the file.
sc::Config smallConfig()
{
    sc::Config c;
    c.roadTypes = {roads({1}, {1})};
    c.steps = {{1000, 0, 1, 1, false, {}}};
    c.sections = {{2, {{1, 1, {1}}}}};
    c.actions = {{2, 1, {"左", "left"}}};
    return c;
}

struct Hostile {
    std::string what;
    std::function<void(sc::Config &)> change;
    sc::Lies lies;
};

// The section offsets as the writer put them.
std::vector<uint32_t> sectionStarts(const std::vector<uint8_t> &image)
{
    std::vector<uint32_t> starts;
    for (uint32_t at = RSXF_AT_LANGUAGES; at <= RSXF_AT_ARRIVE_DIS; at += 4)
        starts.push_back(image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) | (uint32_t(image[at + 3]) << 24));
    return starts;
}

std::vector<Hostile> hostileCases()
{
    std::vector<Hostile> cases;
    auto none = [](sc::Config &) {};
    const std::vector<uint8_t> clean = sc::write(richConfig());
    for (int32_t at = RSXF_AT_LANGUAGES; at <= RSXF_AT_ARRIVE_DIS; at += 4) {
        const std::string s = std::to_string(at);
        sc::Lies past;
        past.section = at;
        past.offsetValue = static_cast<uint32_t>(clean.size()) + 1;
        cases.push_back({"offset " + s + " past the end", none, past});
        sc::Lies far = past;
        far.offsetValue = 0xFFFFFFF0u;
        cases.push_back({"offset " + s + " far past the end", none, far});
        sc::Lies head = past;
        head.offsetValue = 100;
        cases.push_back({"offset " + s + " into the head", none, head});
        sc::Lies offsets = past;
        offsets.offsetValue = RSXF_AT_ARRIVE_DIS;
        cases.push_back({"offset " + s + " into the section offsets", none, offsets});
    }
    // Counts far beyond what the file holds (the 16-bit counts to their maximum).
    for (int32_t at : {RSXF_AT_LANGUAGES, RSXF_AT_CODEMAP, RSXF_AT_ROADTYPES, RSXF_AT_RULES, RSXF_AT_STEPS,
                       RSXF_AT_ACTIONS, RSXF_AT_FOLLOW}) {
        sc::Lies l;
        l.countSection = at;
        l.countDelta = 0x00FFFFFF;
        cases.push_back({"count of section " + std::to_string(at) + " huge", none, l});
        l.countDelta = -1 - 0x100;  // wraps to nearly 2^32
        cases.push_back({"count of section " + std::to_string(at) + " wrapped", none, l});
    }
    for (int32_t at : {RSXF_AT_PHRASES, RSXF_AT_REPEAT}) {
        sc::Lies l;
        l.countSection = at;
        l.countDelta = 0xFFFF - (at == RSXF_AT_PHRASES ? 5 : 4);
        cases.push_back({"count of section " + std::to_string(at) + " 65535", none, l});
    }
    sc::Lies threeLanguages;
    threeLanguages.countSection = RSXF_AT_LANGUAGES;
    threeLanguages.countDelta = 1;
    cases.push_back({"language count + 1", none, threeLanguages});
    // Truncations at every section start and just before the end.
    const std::vector<uint32_t> starts = sectionStarts(clean);
    for (size_t i = 0; i < starts.size(); ++i) {
        sc::Lies l;
        l.truncate = starts[i];
        cases.push_back({"cut at the start of section " + std::to_string(RSXF_AT_LANGUAGES + 4 * i), none, l});
        l.truncate = starts[i] + 1;
        cases.push_back({"cut inside the count of section " + std::to_string(RSXF_AT_LANGUAGES + 4 * i), none, l});
    }
    sc::Lies lastByte;
    lastByte.truncate = static_cast<uint32_t>(clean.size() - 1);
    cases.push_back({"cut one byte short", none, lastByte});
    sc::Lies headOnly;
    headOnly.truncate = RSXF_FIRST_SECTION - 1;
    cases.push_back({"cut inside the section offsets", none, headOnly});

    sc::Lies textPast;
    textPast.textLengthDelta = 200;
    cases.push_back({"action text past the end", [](sc::Config &c) { c = smallConfig(); }, textPast});

    const sc::Lies no;
    auto add = [&](const std::string &what, std::function<void(sc::Config &)> f) { cases.push_back({what, f, no}); };
    add("road type A out of range", [](sc::Config &c) { c.sections[0].rules[0].typeA = 5; });
    add("road type B out of range", [](sc::Config &c) { c.sections[0].rules[1].typeB = 5; });
    add("follow-on road type out of range", [](sc::Config &c) { c.follow[1].typeA = 5; });
    add("step index out of range", [](sc::Config &c) { c.sections[2].rules[0].steps[1] = 4; });
    add("step index in a table of no steps", [](sc::Config &c) { c.steps.clear(); });
    add("11 step indexes", [](sc::Config &c) { c.sections[0].rules[0].steps.assign(11, 1); });
    add("11 follow-on steps", [](sc::Config &c) { c.follow[0].steps.assign(11, {100, 1}); });
    add("4 extra windows", [](sc::Config &c) { c.steps[1].extras.assign(4, {0, 1, 2}); });
    add("step phrase 256", [](sc::Config &c) { c.steps[0].phrase = 256; });
    add("follow-on phrase 256", [](sc::Config &c) { c.follow[0].steps[1].phrase = 256; });
    add("way-point arrival phrase 256", [](sc::Config &c) { c.wayArrive.phrase = 256; });
    add("destination arrival phrase 2^32 - 1", [](sc::Config &c) { c.destArrive.phrase = 0xFFFFFFFFu; });
    add("three languages", [](sc::Config &c) { c.languages = {0, 1, 2}; });
    add("no language", [](sc::Config &c) { c.languages.clear(); });
    add("class mask bit 31", [](sc::Config &c) { c.roadTypes[2].classMask |= 0x80000000u; });
    add("kind mask bit 31", [](sc::Config &c) { c.roadTypes[0].kindMask = 0x80000000u; });
    add("256 rules of a type", [](sc::Config &c) { c.sections[1].rules.assign(256, {1, 0, {1}}); });
    add("256 follow-on rules", [](sc::Config &c) { c.follow.assign(256, {2, 1, {}}); });
    add("65,536 code-map entries", [](sc::Config &c) { c.codeMap.assign(65536, {7, 1}); });
    add("65,536 actions", [](sc::Config &c) { c.actions.assign(65536, {2, 1, {"", ""}}); });
    // Repeated sections whose rules together overflow the configuration block.
    add("rules beyond the block", [](sc::Config &c) {
        sc::Section big{2, std::vector<sc::Rule>(255, {2, 2, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}})};
        c.sections.assign(40, big);
    });
    return cases;
}

TEST_F(SoundConfig, HostileFilesAreRefusedLikeAMissingFile)
{
    for (const Hostile &h : hostileCases()) {
        SCOPED_TRACE(h.what);
        sc::Config c = richConfig();
        h.change(c);
        const std::vector<uint8_t> image = sc::write(c, h.lies);
        // A heap copy of exactly the image's size, so that a read past its
        // end is caught.
        auto *copy = static_cast<uint8_t *>(std::malloc(image.size()));
        ASSERT_NE(copy, nullptr);
        std::memcpy(copy, image.data(), image.size());
        EXPECT_EQ(RouteSouEx_ParseSoundCfig(copy, static_cast<uint32_t>(image.size()), 1), 0);
        std::free(copy);
        expectEmpty(g_pstGuideSouConfig);
        EXPECT_EQ(g_pstGuideSouConfig->ucFrequent, 1);
    }
}

// The clean variants next to the hostile ones load: the hostile table's
// refusals come from the one thing each case breaks.
TEST_F(SoundConfig, LimitsThemselvesAreAccepted)
{
    const std::vector<std::pair<std::string, std::function<void(sc::Config &)>>> cases = {
        {"unchanged", [](sc::Config &) {}},
        {"10 step indexes", [](sc::Config &c) { c.sections[0].rules[0].steps.assign(10, 3); }},
        {"10 follow-on steps", [](sc::Config &c) { c.follow[0].steps.assign(10, {100, 255}); }},
        {"3 extra windows", [](sc::Config &c) { c.steps[1].extras.assign(3, {0, 1, 2}); }},
        {"phrase 255 everywhere", [](sc::Config &c) { c.steps[0].phrase = c.wayArrive.phrase = c.destArrive.phrase = 255; }},
        {"bit 30 of the masks", [](sc::Config &c) { c.roadTypes[2] = {0x7FFFFFFFu, 0x7FFFFFFFu}; }},
        {"255 rules of a type", [](sc::Config &c) { c.sections[1].rules.assign(255, {1, 0, {1}}); }},
        {"255 follow-on rules", [](sc::Config &c) { c.follow.assign(255, {2, 1, {}}); }},
        {"one language", [](sc::Config &c) { c.languages = {0}; }},
        {"no road types, steps or rules", [](sc::Config &c) {
             c.roadTypes.clear();
             c.steps.clear();
             c.sections.clear();
             c.follow.clear();
         }},
    };
    for (const auto &[what, change] : cases) {
        SCOPED_TRACE(what);
        sc::Config c = richConfig();
        change(c);
        EXPECT_EQ(parse(sc::write(c)), 1);
    }
    // The widest rule: 10 steps of index 3 (three extra windows each) all copied.
    sc::Config wide = richConfig();
    wide.sections[0].rules[0].steps.assign(10, 3);
    ASSERT_EQ(parse(sc::write(wide)), 1);
    tagVMSOUSTEP *steps = nullptr;
    ASSERT_EQ(RouteSouEx_FindRoadSouProp(1, 1, 3, 1, 2, 0, &steps), 10);
    EXPECT_EQ(steps[9].ucExtraCount, 3);
    EXPECT_EQ(steps[9].astExtra[2].usLow, 30);
    // 255 rules of a type are all searched.
    sc::Config many = richConfig();
    many.sections[1].rules.assign(255, {2, 0, {1}});
    many.sections[1].rules[254] = {4, 0, {2}};
    ASSERT_EQ(parse(sc::write(many)), 1);
    EXPECT_EQ(g_pstGuideSouConfig->ucSingleRules, 255);
    ASSERT_EQ(RouteSouEx_FindRoadSouProp(31, 31, 0, 0, 1, 0, &steps), 1);
    EXPECT_EQ(steps[0].usDistance, 500);
}

// Images that are not files at all, and a file above the size limit.
TEST_F(SoundConfig, ImagesTooSmallOrTooLarge)
{
    EXPECT_EQ(RouteSouEx_ParseSoundCfig(nullptr, 1000, 0), 0);
    expectEmpty(g_pstGuideSouConfig);
    const std::vector<uint8_t> image = sc::write(richConfig());
    EXPECT_EQ(RouteSouEx_ParseSoundCfig(image.data(), 0, 0), 0);
    expectEmpty(g_pstGuideSouConfig);
    std::vector<uint8_t> big = image;
    big.resize(RSXF_MAX_FILE_BYTES, 0);
    EXPECT_EQ(parse(big), 1);  // zero padding after the sections is fine
    big.push_back(0);
    EXPECT_EQ(parse(big), 0);
    expectEmpty(g_pstGuideSouConfig);
    // A head of zeros: every section offset lies in the head.
    EXPECT_EQ(parse(std::vector<uint8_t>(4096, 0)), 0);
    expectEmpty(g_pstGuideSouConfig);
}

}  // namespace
