// Normalisation rules (speech/engine/text/sy_rules.h) over writer-made rule
// packs: the tests and their operators, the walk (window bounds,
// priorities, table readings), the action programs, the month and unit
// tables against their readings converted by ICU, and the check at open
// against hostile packs (tools/irf/hostile.h).
#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/sytts.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "speech/engine/text/sy_prep.h"
#include "speech/engine/text/sy_rules.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/hostile.h"
#include "tools/irf/minrules.h"
#include "tools/irf/rules.h"
#include "tools/irf/rulesrc.h"

namespace {

using namespace navi::speechtest;
namespace irf = navi::irf;
using Bytes = std::vector<uint8_t>;

// UTF-8 to GBK through ICU.
Bytes gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *from = ucnv_open("UTF-8", &status);
    UConverter *to = ucnv_open("GBK", &status);
    std::vector<char> out(utf8.size() * 2 + 8);
    char *target = out.data();
    const char *source = utf8.data();
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, utf8.data() + utf8.size(), nullptr, nullptr,
                   nullptr, nullptr, true, true, &status);
    ucnv_close(from);
    ucnv_close(to);
    EXPECT_TRUE(U_SUCCESS(status)) << utf8;
    return Bytes(out.data(), target);
}

Bytes ascii(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

struct Tok {
    uint8_t type;
    Bytes text;
};
Tok cn(const std::string &s) { return {SY_TOKEN_CHINESE, gbk(s)}; }
Tok digits(const std::string &s) { return {SY_TOKEN_DIGITS, ascii(s)}; }
Tok decimal(const std::string &s) { return {SY_TOKEN_DECIMAL, ascii(s)}; }
Tok letters(const std::string &s) { return {SY_TOKEN_LETTERS, ascii(s)}; }
Tok symbol(const std::string &s) { return {SY_TOKEN_SYMBOL, gbk(s)}; }
Tok pinyin(const std::string &s) { return {SY_TOKEN_PINYIN, ascii(s)}; }

// A token window laid out as the preprocessor keeps it: texts back to back
// in a 384-byte buffer from offset start.
struct Window {
    std::vector<uint8_t> types;
    std::vector<uint16_t> offsets, lengths;
    Bytes text = Bytes(384, 0);

    explicit Window(const std::vector<Tok> &tokens, uint16_t start = 0)
    {
        uint16_t at = start;
        for (const Tok &t : tokens) {
            types.push_back(t.type);
            offsets.push_back(at);
            lengths.push_back(static_cast<uint16_t>(t.text.size()));
            std::copy(t.text.begin(), t.text.end(), text.begin() + at);
            at = static_cast<uint16_t>(at + t.text.size());
        }
    }
    syTokenView view() const
    {
        return {static_cast<uint32_t>(types.size()), types.data(), text.data(), offsets.data(), lengths.data()};
    }
    Bytes tokenText(size_t i) const { return Bytes(text.begin() + offsets[i], text.begin() + offsets[i] + lengths[i]); }
};

struct Chunk {
    uint32_t type;
    Bytes bytes;
    bool operator==(const Chunk &o) const { return type == o.type && bytes == o.bytes; }
};
std::ostream &operator<<(std::ostream &os, const Chunk &c)
{
    os << "{" << c.type << ":";
    for (uint8_t b : c.bytes)
        os << " " << std::hex << static_cast<int>(b) << std::dec;
    return os << "}";
}

int32_t record(void *user, uint32_t type, const uint8_t *text, uint32_t length)
{
    static_cast<std::vector<Chunk> *>(user)->push_back({type, Bytes(text, text + length)});
    return -1;
}

Bytes compile(const std::string &source)
{
    std::string error;
    std::optional<Bytes> bytes = irf::compileRuleSource(source, &error);
    EXPECT_TRUE(bytes.has_value()) << error << "\n" << source;
    return bytes ? *bytes : Bytes{};
}

Bytes written(const irf::RulePack &pack)
{
    std::string error;
    std::optional<Bytes> bytes = irf::writeRulePack(pack, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes ? *bytes : Bytes{};
}

// One rule-pack section in a pack, opened as the preprocessor opens it.
struct Rules {
    TextRig rig;
    syResItem *item = nullptr;

    explicit Rules(const Bytes &section)
    {
        rig.open(textPack({{syId_RulesMode0, section}}));
        if (rig.packs != nullptr)
            item = syRes_Find(rig.env(), rig.packs, &syId_RulesMode0);
        EXPECT_NE(item, nullptr);
    }
    ~Rules()
    {
        if (item != nullptr)
            syRes_FreeItem(rig.env(), item);
        rig.close();
    }
    syEnv *env() { return rig.env(); }
    int check() { return syRules_Check(env(), item); }

    syRuleMatch walk(const Window &w)
    {
        syRuleMatch match{};
        const syTokenView view = w.view();
        syRules_Walk(env(), item, syRules_RootCount(env(), item), &view, &match);
        return match;
    }

    // Walk and run the chosen program; work defaults to a buffer of its own.
    std::vector<Chunk> run(const Window &w, uint8_t *work = nullptr, uint32_t workSize = 384)
    {
        std::vector<Chunk> chunks;
        const syRuleMatch match = walk(w);
        if (match.priority == 0)
            return chunks;
        Bytes own(workSize);
        const syTokenView view = w.view();
        EXPECT_EQ(syRules_Execute(env(), item, &view, &match, work != nullptr ? work : own.data(), workSize, record,
                                  &chunks),
                  1);
        return chunks;
    }
};

// ---- Tests and operators ----

// Each test kind and operator decides on one token as the kind says; the
// rule is a root over token 0.
TEST(RuleTests, KindsAndOperatorsDecideOnTheToken)
{
    struct Case {
        const char *rule;
        Tok token;
        bool pass;
    };
    const std::string long32(32, 'a'), long33(33, 'a');
    const Case cases[] = {
        // Month names: whole token, any case, letters only.
        {"t0 month", letters("may"), true},
        {"t0 month", letters("SEPTEMBER"), true},
        {"t0 month", letters("Sep"), true},
        {"t0 month", letters("Sept"), false},
        {"t0 month", letters("mayo"), false},
        {"t0 month", cn("五月"), false},
        // Units: exact entries stay exact.
        {"t0 unit", letters("kg"), true},
        {"t0 unit", letters("KG"), true},
        {"t0 unit", letters("h"), true},
        {"t0 unit", letters("H"), false},
        {"t0 unit", letters("m"), true},
        {"t0 unit", letters("M"), false},
        {"t0 unit", letters("G"), false},
        {"t0 unit", letters("Min"), true},
        {"t0 unit", letters("kgs"), false},
        {"t0 unit", digits("5"), false},
        // Whole-token strings.
        {"t0 text \"米\"", cn("米"), true},
        {"t0 text \"米\"", cn("米中"), false},
        {"t0 text != \"米\"", cn("米中"), true},
        {"t0 text != \"米\"", cn("米"), false},
        {"t0 text in \"公里米\"", cn("里"), true},
        {"t0 text in \"公里米\"", cn("公米"), false},
        {"t0 text has \"公里\"", cn("两公里后"), true},
        {"t0 text has \"公里\"", cn("公"), false},
        {"t0 text any-of \"个`条`辆\"", cn("条路"), true},
        {"t0 text any-of \"个`条`辆\"", cn("路"), false},
        {"t0 text none-of \"个`条\"", cn("路"), true},
        {"t0 text none-of \"个`条\"", cn("一个"), false},
        // Empty items of a list match nothing.
        {"t0 text any-of \"`个`\"", cn("路"), false},
        // Double-byte text compares at character boundaries only: 米中 is
        // C3 D7 D6 D0, and D7 D6 is 字.
        {"t0 text has \"字\"", cn("米中"), false},
        {"t0 text has \"字\"", cn("文字"), true},
        {"t0 text in \"米中\"", cn("字"), false},
        {"t0 text any-of \"字\"", cn("米中"), false},
        {"t0 text has \"km\"", letters("xkm"), true},
        // Operators a string test does not know fail.
        {"t0 text op(4) \"米\"", cn("米"), false},
        {"t0 text op(0) \"米\"", cn("米"), false},
        // Prefix: the token's first bytes; a shorter token fails.
        {"t0 prefix \"G\"", letters("GS"), true},
        {"t0 prefix \"G\"", letters("SG"), false},
        {"t0 prefix \"km\"", letters("k"), false},
        {"t0 prefix != \"km\"", letters("k"), false},
        // Upper: 0x20 cleared; more than 32 bytes fails.
        {"t0 upper \"KM\"", letters("km"), true},
        {"t0 upper \"KM\"", letters("Km"), true},
        {"t0 upper \"KM\"", letters("kmh"), false},
        {"t0 upper != \"X\"", letters(long32), true},
        {"t0 upper != \"X\"", letters(long33), false},
        // Head and tail: the first / last n bytes.
        {"t0 head \"第\"", cn("第二"), true},
        {"t0 head \"第\"", cn("前第"), false},
        {"t0 head \"路口\"", cn("路"), false},
        {"t0 head(2) any-of \"个`条\"", cn("条路"), true},
        {"t0 head(2) any-of \"个`条\"", cn("路条"), false},
        {"t0 tail \"第\"", cn("前方第"), true},
        {"t0 tail \"第\"", cn("第一"), false},
        {"t0 tail(2) none-of \"第`约\"", cn("第一"), true},
        // Length and value: signed numbers against the datum.
        {"t0 length < 3", digits("12"), true},
        {"t0 length < 3", digits("123"), false},
        {"t0 length > 6", digits("1234567"), true},
        {"t0 length != 2", digits("12"), false},
        {"t0 length == 6", cn("前方第"), true},
        {"t0 value < 13", digits("12"), true},
        {"t0 value < 13", digits("13"), false},
        {"t0 value == 7", digits("007"), true},
        {"t0 value == 12", letters("12ab"), true},
        {"t0 value < 1", Tok{SY_TOKEN_DIGITS, ascii("  -5")}, true},
        {"t0 value == 0", letters("-"), true},
        {"t0 value > 65534", digits("99999999999999999999"), true},
        {"t0 value op(7) 1", digits("1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        Rules rules(compile(std::string(c.rule) + " => prio 1 do cn(0)\n"));
        ASSERT_EQ(rules.check(), 1);
        const syRuleMatch m = rules.walk(Window({c.token}));
        EXPECT_EQ(m.priority != 0, c.pass);
        EXPECT_TRUE(syEnv_Ok(rules.env()));
    }
}

// Kinds 0-5 test the token's type.
TEST(RuleTests, TypeKindsPassTheirTypes)
{
    const Tok tokens[] = {cn("路"), digits("12"), decimal("1.5"), letters("km"), symbol("，"), pinyin("bei3")};
    struct Kind {
        const char *name;
        std::vector<uint8_t> types;
    };
    const Kind kinds[] = {
        {"any", {6, 3, 4, 5, 2, 7}}, {"digits", {3}}, {"symbol", {2}},
        {"letters", {5}},            {"chinese", {6}}, {"number", {3, 4}},
    };
    for (const Kind &k : kinds) {
        Rules rules(compile(std::string("t0 ") + k.name + " => prio 1 do cn(0)\n"));
        for (const Tok &t : tokens) {
            const bool expected = std::find(k.types.begin(), k.types.end(), t.type) != k.types.end();
            EXPECT_EQ(rules.walk(Window({t})).priority != 0, expected) << k.name << " on type " << int(t.type);
        }
    }
}

// ---- Walk ----

// A rule naming token 3 fails with three tokens and covers four with four;
// a child may name an earlier token than its parent, and the deepest index
// on the path decides the tokens covered.
TEST(RuleWalk, SelectorsNameTokensInsideTheWindow)
{
    Rules rules(compile("t3 any => prio 1 do cn(3)\n"
                        "t2 digits\n"
                        "    t0 any => prio 2 do cn(0)\n"));
    ASSERT_EQ(rules.check(), 1);
    const syRuleMatch three = rules.walk(Window({cn("路"), cn("口"), cn("前")}));
    EXPECT_EQ(three.priority, 0);
    EXPECT_EQ(three.tokens, 0);
    const syRuleMatch four = rules.walk(Window({cn("路"), cn("口"), cn("前"), cn("方")}));
    EXPECT_EQ(four.priority, 1);
    EXPECT_EQ(four.tokens, 4);
    const syRuleMatch child = rules.walk(Window({cn("路"), cn("口"), digits("5")}));
    EXPECT_EQ(child.priority, 2);
    EXPECT_EQ(child.tokens, 3);
}

// Equal priorities keep the terminal met first (depth first); a strictly
// higher one replaces it; a failing rule's children are not tried.
TEST(RuleWalk, HigherPriorityWinsAndTiesKeepTheFirst)
{
    const std::string ties = "t0 any => prio 7 do entext(\"a\")\n"
                             "t0 any\n"
                             "    t1 any => prio 7 do entext(\"b\")\n"
                             "t0 digits\n"
                             "    t0 any => prio 9 do entext(\"x\")\n";
    const Window w({letters("k"), letters("m")});
    {
        Rules rules(compile(ties));
        EXPECT_EQ(rules.run(w), (std::vector<Chunk>{{4, ascii("a")}}));
        EXPECT_EQ(rules.walk(w).tokens, 1);
    }
    {
        Rules rules(compile(ties + "t1 any => prio 8 do entext(\"c\")\n"));
        EXPECT_EQ(rules.run(w), (std::vector<Chunk>{{4, ascii("c")}}));
        EXPECT_EQ(rules.walk(w).tokens, 2);
    }
}

// A unit hit gives the table reading only when its rule ends up the chosen
// terminal; a month hit gives it on any branch.
TEST(RuleWalk, TableReadingsOfUnitsAndMonths)
{
    struct Case {
        const char *pack;
        std::vector<Tok> tokens;
        std::vector<Chunk> chunks;
    };
    const Case cases[] = {
        {"t0 unit => prio 2 do table\n", {letters("kg")}, {{3, gbk("千克")}}},
        {"t0 unit => prio 2 do table\n", {letters("KG")}, {{3, gbk("千克")}}},
        {"t0 unit => prio 2 do table\n", {letters("H")}, {}},
        // Unit test on a branch without a terminal.
        {"t0 unit\nt0 any => prio 2 do en(0) table\n", {letters("kg")}, {{4, ascii("kg")}}},
        // The unit terminal lost to a higher one.
        {"t0 unit => prio 1 do table\nt0 any => prio 2 do en(0) table\n", {letters("kg")}, {{4, ascii("kg")}}},
        // The unit was found by the parent, not by the terminal.
        {"t0 unit\n    t0 any => prio 2 do table\n", {letters("kg")}, {}},
        // Month: taken at once, on any branch.
        {"t0 month\nt0 any => prio 2 do table\n", {letters("May")}, {{3, gbk("五月")}}},
        {"t0 month => prio 1 do cn(0)\nt0 any => prio 2 do table en(0)\n", {letters("dec")},
         {{3, gbk("十二月")}, {4, ascii("dec")}}},
        // Both: the one taken last is the reading.
        {"t0 unit => prio 2 do table\nt1 month\n", {letters("kg"), letters("May")}, {{3, gbk("五月")}}},
        {"t1 month\nt0 unit => prio 2 do table\n", {letters("kg"), letters("May")}, {{3, gbk("千克")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pack);
        Rules rules(compile(c.pack));
        ASSERT_EQ(rules.check(), 1);
        EXPECT_EQ(rules.run(Window(c.tokens)), c.chunks);
    }
}

// A failed read stops the walk with nothing matched and the status word 0.
TEST(RuleWalk, FailedReadClearsTheStatusAndConsumesNothing)
{
    Rules rules(compile("t0 any => prio 1 do cn(0)\n"));
    ASSERT_EQ(rules.check(), 1);
    rules.rig.pack.failReads = true;
    const syRuleMatch m = rules.walk(Window({cn("路")}));
    EXPECT_EQ(m.priority, 0);
    EXPECT_EQ(m.tokens, 0);
    EXPECT_FALSE(syEnv_Ok(rules.env()));
}

// ---- Actions ----

// Every operation over one window; the rule covers `covered` tokens.
TEST(RuleActions, ProgramsFeedTheirChunksInOrder)
{
    const Window w({cn("前方第"), digits("1"), symbol("，"), digits("000"), letters("km")});
    const Bytes liang = gbk("两"), ge = gbk("个"), comma = gbk("，");
    struct Case {
        const char *name;
        uint8_t covered;
        Bytes program;
        std::vector<Chunk> chunks;
    };
    const Case cases[] = {
        {"Chinese token", 1, {0x00}, {{3, gbk("前方第")}}},
        {"token 1 by each type", 2, {0x01, 0x21, 0x41, 0x51, 0x61, 0xC1},
         {{3, ascii("1")}, {4, ascii("1")}, {5, ascii("1")}, {6, ascii("1")}, {7, ascii("1")}, {12, ascii("1")}}},
        {"token past the window", 1, {0x05, 0x6F, 0x00}, {{3, gbk("前方第")}}},
        {"Chinese literal", 1, {0x12, liang[0], liang[1], ge[0], ge[1]}, {{3, gbk("两个")}}},
        {"empty literals", 1, {0x10, 0x30}, {}},
        {"English literal", 1, {0x32, 'k', 'm'}, {{4, ascii("km")}}},
        {"packed value", 4, {0x72, 1, 3}, {{7, ascii("1000")}}},
        {"packed with the mark", 4, {0x73, 1, 2, 3}, {{7, Bytes{'1', comma[0], comma[1], '0', '0', '0'}}}},
        {"symbol of a token", 3, {0x82, 0x80, 0x81}, {{2, comma}, {2, gbk("前")}}},
        {"symbol literal skips 2N+1", 1, {0x92, comma[0], comma[1], 0x01, 0x01, 0x00},
         {{2, comma}, {3, gbk("前方第")}}},
        {"symbol literal", 1, {0x91, comma[0], comma[1], 0x00}, {{2, comma}, {3, gbk("前方第")}}},
        {"no table reading", 1, {0xA0}, {}},
        {"token without its first bytes", 1, {0xB0, 2}, {{3, gbk("方第")}}},
        {"skip of all the token", 1, {0xB0, 6, 0xB0, 7, 0xB0, 0}, {{3, gbk("前方第")}}},
        {"minutes", 4, {0xC3}, {{12, ascii("000")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        irf::RulePack pack;
        irf::RuleNode node;
        node.token = static_cast<uint8_t>(c.covered - 1);
        node.terminal = irf::RuleTerminal{1, c.program};
        pack.roots.push_back(node);
        Rules rules(written(pack));
        ASSERT_EQ(rules.check(), 1);
        EXPECT_EQ(rules.walk(w).tokens, c.covered);
        EXPECT_EQ(rules.run(w), c.chunks);
    }
}

// Packing in place, over the window's own text from its first token: the
// tokens after the ones consumed keep their text; a packed text larger than
// the space given is not fed; an unchecked program naming a token twice or
// past the tokens consumed packs nothing.
TEST(RuleActions, PackingNeverOverwritesTokensNotConsumed)
{
    const std::vector<Tok> tokens{digits("1"), symbol("，"), digits("000"), letters("km")};
    auto packWith = [](uint8_t covered, Bytes program) {
        irf::RulePack pack;
        irf::RuleNode node;
        node.token = static_cast<uint8_t>(covered - 1);
        node.terminal = irf::RuleTerminal{1, std::move(program)};
        pack.roots.push_back(node);
        return written(pack);
    };
    {
        Window w(tokens, 10);
        Rules rules(packWith(3, {0x72, 0, 2}));
        ASSERT_EQ(rules.check(), 1);
        EXPECT_EQ(rules.run(w, w.text.data() + 10, 384 - 10), (std::vector<Chunk>{{7, ascii("1000")}}));
        EXPECT_EQ(w.tokenText(3), ascii("km"));
        EXPECT_EQ(Bytes(w.text.begin() + 10, w.text.begin() + 14), ascii("1000"));
    }
    {
        Window w(tokens);
        Rules rules(packWith(3, {0x72, 0, 2}));
        EXPECT_EQ(rules.run(w, nullptr, 3), std::vector<Chunk>{});
        EXPECT_EQ(rules.run(w, nullptr, 4), (std::vector<Chunk>{{7, ascii("1000")}}));
    }
    for (const Bytes &program : {Bytes{0x73, 2, 2, 2, 0x40}, Bytes{0x72, 0, 3, 0x40}}) {
        Window w(tokens);
        Rules rules(packWith(3, program));
        EXPECT_EQ(rules.check(), 0);
        EXPECT_TRUE(syEnv_Ok(rules.env()));
        EXPECT_EQ(rules.run(w, w.text.data(), 384), (std::vector<Chunk>{{5, ascii("1")}}));
        EXPECT_EQ(w.tokenText(3), ascii("km"));
    }
}

// ---- Tables ----

// The month and unit tables, every entry against its reading typed here in
// UTF-8 and converted by ICU.
TEST(RuleTables, MonthAndUnitReadings)
{
    const char *names[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                             "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    const char *readings[12] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                "七月", "八月", "九月", "十月", "十一月", "十二月"};
    for (int i = 0; i < 12; ++i) {
        const std::string full = names[i];
        std::string lower = full;
        for (char &ch : lower)
            ch = static_cast<char>(ch - 'A' + 'a');
        for (const std::string &name : {full, lower, full.substr(0, 3), lower.substr(0, 3)}) {
            uint32_t n = 0;
            const uint8_t *r = syRules_MonthReading(reinterpret_cast<const uint8_t *>(name.data()),
                                                    static_cast<uint32_t>(name.size()), &n);
            ASSERT_NE(r, nullptr) << name;
            EXPECT_EQ(Bytes(r, r + n), gbk(readings[i])) << name;
        }
    }
    struct Unit {
        const char *text;
        const char *reading;  // nullptr: no entry
    };
    const Unit units[] = {
        {"h", "小时"},     {"MMHG", "毫米汞"}, {"cmHg", "厘米汞"}, {"gall", "加仑"},     {"KGF", "千克力"},
        {"dal", "十升"},   {"DAG", "十克"},    {"gam", "十米"},     {"mol", "摩尔"},     {"eV", "电子伏特"},
        {"Hz", "赫兹"},    {"cm", "厘米"},     {"dm", "分米"},       {"kg", "千克"},      {"mm", "毫米"},
        {"qt", "夸脱"},    {"m", "米"},        {"kl", "千升"},       {"km", "公里"},      {"yd", "码"},
        {"mg", "毫克"},    {"ml", "毫升"},     {"atm", "标准大气压"}, {"lux", "勒克斯"},   {"cal", "卡"},
        {"MPa", "毫帕"},   {"Pa", "帕斯卡"},   {"oz", "盎司"},       {"pt", "品脱"},      {"in", "英寸"},
        {"ft", "英尺"},    {"kV", "千伏"},     {"g", "克"},          {"min", "分钟"},     {"KG", "千克"},
        {"H", nullptr},    {"M", nullptr},     {"G", nullptr},       {"kmh", nullptr},    {"", nullptr},
    };
    for (const Unit &u : units) {
        uint32_t n = 99;
        const uint8_t *r = syRules_UnitReading(reinterpret_cast<const uint8_t *>(u.text),
                                               static_cast<uint32_t>(std::string(u.text).size()), &n);
        if (u.reading == nullptr) {
            EXPECT_EQ(r, nullptr) << u.text;
            EXPECT_EQ(n, 0u);
            continue;
        }
        ASSERT_NE(r, nullptr) << u.text;
        EXPECT_EQ(Bytes(r, r + n), gbk(u.reading)) << u.text;
    }
}

// ---- Check ----

// Packs the reader must accept: the writer's minimal pack, the data set's
// compiled rule source, a pack without roots, a rule with 255 children, a
// tree of 32 levels; every statement of the text form.
TEST(RuleCheck, ValidPacksAreAccepted)
{
    std::vector<std::pair<std::string, Bytes>> packs;
    packs.emplace_back("minimal", written(irf::minimalRulePack()));
    packs.emplace_back("data set", readFileBytes(std::string(NAVI_SPEECH_BUILD) + "/rules_mode0.bin"));
    packs.emplace_back("base of the hostile packs", irf::hostileRuleBase());
    packs.emplace_back("no roots", Bytes{0, 0, 0, 0, 0});
    {
        irf::RulePack pack;
        irf::RuleNode root;
        for (int i = 0; i < 255; ++i) {
            irf::RuleNode child;
            child.token = static_cast<uint8_t>(i % 15);
            child.test = 13;
            child.op = 6;
            child.number = static_cast<uint16_t>(i);
            child.terminal = irf::RuleTerminal{static_cast<uint8_t>(i + 1), {0x00}};
            root.children.push_back(child);
        }
        pack.roots.push_back(root);
        packs.emplace_back("255 children", written(pack));
    }
    {
        irf::RuleNode node;
        node.terminal = irf::RuleTerminal{1, {0x00}};
        for (int level = 1; level < 32; ++level) {
            irf::RuleNode parent;
            parent.children.push_back(node);
            node = parent;
        }
        irf::RulePack pack;
        pack.roots.push_back(node);
        packs.emplace_back("32 levels", written(pack));
    }
    packs.emplace_back("every statement", compile("t0 any\n"
                                                  "    t1 text any-of \"个`条\" => prio 2 do cntext(\"两\") cn(1)\n"
                                                  "    t1 head(2) none-of \"月\"\n"
                                                  "        t2 tail \"x\" => prio 3 do pack(0,1,2) table\n"
                                                  "t0 value > 3 => prio 1 do symtext(\"，\") entext(\"ab\")\n"
                                                  "t14 length != 0 => prio 4 do cnfeed(14,2) minutes(0) code(1)\n"
                                                  "t0 upper in \"KM\" => prio 1 do digits(0) sym(0) en(0)\n"));
    for (const auto &[name, bytes] : packs) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.empty());
        Rules rules(bytes);
        EXPECT_EQ(rules.check(), 1);
        EXPECT_TRUE(syEnv_Ok(rules.env()));
    }
}

// Every hostile pack is refused at open with the status word kept (a
// malformed section, 32776 at creation), without a read outside its
// section (the pack's reader flags any read past the pack).
TEST(RuleCheck, HostilePacksAreRefusedWithTheStatusKept)
{
    const std::vector<irf::HostileVariant> variants = irf::hostileRulePacks();
    ASSERT_GE(variants.size(), 20u);
    for (const irf::HostileVariant &v : variants) {
        SCOPED_TRACE(v.name);
        ASSERT_FALSE(v.bytes.empty());
        Rules rules(v.bytes);
        EXPECT_EQ(rules.check(), 0);
        EXPECT_TRUE(syEnv_Ok(rules.env()));
    }
}

// A failed read during the check refuses the pack with the status word 0
// (32777 at creation).
TEST(RuleCheck, FailedReadIsNotAMalformedPack)
{
    Rules rules(irf::hostileRuleBase());
    rules.rig.pack.failReads = true;
    EXPECT_EQ(rules.check(), 0);
    EXPECT_FALSE(syEnv_Ok(rules.env()));
}

// The data set's voice pack with its user-mode-0 rule pack replaced by
// section (appended at the end, the entry pointed at it).
Bytes withRules(Bytes pack, const Bytes &section)
{
    auto u32At = [&](size_t at) {
        return static_cast<uint32_t>(pack[at] | pack[at + 1] << 8 | pack[at + 2] << 16 |
                                     static_cast<uint32_t>(pack[at + 3]) << 24);
    };
    auto putU32At = [&](size_t at, size_t v) {
        for (int i = 0; i < 4; ++i)
            pack[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const uint32_t count = u32At(SY_IRF_ENTRY_COUNT_OFFSET);
    bool found = false;
    for (uint32_t e = 0; e < count && !found; ++e) {
        const size_t entry = SY_IRF_HEAD_BYTES + static_cast<size_t>(e) * SY_IRF_ENTRY_BYTES;
        const syResId &id = syId_RulesMode0;
        if (u32At(entry + SY_IRF_ENTRY_ID_D1) != id.d1 ||
            (pack[entry + SY_IRF_ENTRY_ID_D2] | pack[entry + SY_IRF_ENTRY_ID_D2 + 1] << 8) != id.d2 ||
            (pack[entry + SY_IRF_ENTRY_ID_D3] | pack[entry + SY_IRF_ENTRY_ID_D3 + 1] << 8) != id.d3 ||
            !std::equal(id.d4, id.d4 + 8, pack.begin() + entry + SY_IRF_ENTRY_ID_D4))
            continue;
        putU32At(entry + SY_IRF_ENTRY_OFFSET, pack.size());
        putU32At(entry + SY_IRF_ENTRY_SIZE, section.size());
        found = true;
    }
    EXPECT_TRUE(found);
    pack.insert(pack.end(), section.begin(), section.end());
    putU32At(SY_IRF_PACK_SIZE_OFFSET, pack.size());
    return pack;
}

syStatus createOver(const Bytes &packBytes)
{
    MemoryPack pack(packBytes);
    pack.bound = 512;  // a cache carved from the heap reads whole blocks
    std::vector<uint64_t> heap(4u << 20 >> 3);
    const syResPackDesc desc = pack.desc();
    syHandle handle = nullptr;
    const syStatus status =
        syTTS_CreateG(&handle, heap.data(), static_cast<uint32_t>(heap.size() * 8), nullptr, &desc, 1, 0);
    if (status == SYTTS_OK) {
        EXPECT_EQ(syTTS_Destroy(handle), SYTTS_OK);
    }
    return status;
}

// Creation over the data set's voice pack: its own rule pack and the valid
// base are accepted; every hostile rule pack fails creation with 32776 (a
// bad voice pack), not 32777 and not later in a synthesis.
TEST(RuleCheck, HostilePacksFailCreationAsABadVoicePack)
{
    const Bytes dataSet = readFileBytes(dataSetPackPath("XiaoYan"));
    ASSERT_FALSE(dataSet.empty());
    EXPECT_EQ(createOver(dataSet), SYTTS_OK);
    EXPECT_EQ(createOver(withRules(dataSet, irf::hostileRuleBase())), SYTTS_OK);
    for (const irf::HostileVariant &v : irf::hostileRulePacks()) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(createOver(withRules(dataSet, v.bytes)), SYTTS_ERR_RESOURCE);
    }
}

}  // namespace
