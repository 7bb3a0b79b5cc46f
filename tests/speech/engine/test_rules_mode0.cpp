// The data set's user-mode-0 rule pack (data/speech/rules-mode0.txt, built
// into <build>/data/speech/rules_mode0.bin) walked over token windows as the
// preprocessor cuts them: a hand-written table of inputs and the chunks
// (types and texts) each kind of content must give. The windows are run
// group by group as the preprocessor does: walk at the window start, run the
// chosen program, consume the tokens it covers; a group no rule matches
// fails the case.
#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/text/sy_rules.h"
#include "tests/speech/engine/text_fixture.h"

namespace {

using namespace navi::speechtest;
using Bytes = std::vector<uint8_t>;

std::string convert(const char *from, const char *to, const std::string &in)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *f = ucnv_open(from, &status);
    UConverter *t = ucnv_open(to, &status);
    std::vector<char> out(in.size() * 3 + 8);
    char *target = out.data();
    const char *source = in.data();
    ucnv_convertEx(t, f, &target, out.data() + out.size(), &source, in.data() + in.size(), nullptr, nullptr, nullptr,
                   nullptr, true, true, &status);
    ucnv_close(f);
    ucnv_close(t);
    EXPECT_TRUE(U_SUCCESS(status)) << in;
    return std::string(out.data(), target);
}

std::string gbk(const std::string &utf8) { return convert("UTF-8", "GBK", utf8); }
std::string utf8(const std::string &gbkText) { return convert("GBK", "UTF-8", gbkText); }

// A token as the tokenizer gives it: type and text (UTF-8 here; Chinese and
// symbols are stored as GBK, the rest is ASCII).
struct Tok {
    uint8_t type;
    std::string text;
};
Tok C(const char *s) { return {SY_TOKEN_CHINESE, s}; }
Tok D(const char *s) { return {SY_TOKEN_DIGITS, s}; }
Tok N(const char *s) { return {SY_TOKEN_DECIMAL, s}; }
Tok L(const char *s) { return {SY_TOKEN_LETTERS, s}; }
Tok S(const char *s) { return {SY_TOKEN_SYMBOL, s}; }

// A chunk: type and text in UTF-8.
struct Chunk {
    uint32_t type;
    std::string text;
    bool operator==(const Chunk &o) const { return type == o.type && text == o.text; }
};
std::ostream &operator<<(std::ostream &os, const Chunk &c) { return os << "{" << c.type << " " << c.text << "}"; }

int32_t record(void *user, uint32_t type, const uint8_t *text, uint32_t length)
{
    static_cast<std::vector<Chunk> *>(user)->push_back(
        {type, utf8(std::string(reinterpret_cast<const char *>(text), length))});
    return -1;
}

// The shipped pack, opened and checked as the preprocessor opens it.
class ShippedRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bytes section = readFileBytes(std::string(NAVI_SPEECH_BUILD) + "/rules_mode0.bin");
        ASSERT_FALSE(section.empty());
        rig.open(textPack({{syId_RulesMode0, section}}));
        item = syRes_Find(rig.env(), rig.packs, &syId_RulesMode0);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(syRules_Check(rig.env(), item), 1);
        roots = syRules_RootCount(rig.env(), item);
    }
    void TearDown() override
    {
        if (item != nullptr)
            syRes_FreeItem(rig.env(), item);
        rig.close();
    }

    // The chunks of a token sequence, group by group; *unmatched counts the
    // groups no rule matched (each then consumes one token, feeding nothing).
    std::vector<Chunk> normalise(const std::vector<Tok> &tokens, int *unmatched)
    {
        std::vector<uint8_t> types;
        std::vector<uint16_t> offsets, lengths;
        Bytes text(384, 0);
        uint16_t at = 0;
        for (const Tok &t : tokens) {
            const std::string bytes =
                t.type == SY_TOKEN_CHINESE || t.type == SY_TOKEN_SYMBOL ? gbk(t.text) : t.text;
            types.push_back(t.type);
            offsets.push_back(at);
            lengths.push_back(static_cast<uint16_t>(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), text.begin() + at);
            at = static_cast<uint16_t>(at + bytes.size());
        }
        std::vector<Chunk> chunks;
        *unmatched = 0;
        for (uint32_t start = 0; start < tokens.size();) {
            const syTokenView view{static_cast<uint32_t>(tokens.size()) - start, types.data() + start, text.data(),
                                   offsets.data() + start, lengths.data() + start};
            syRuleMatch match{};
            if (syRules_Walk(rig.env(), item, roots, &view, &match) == 0) {
                ++*unmatched;
                ++start;
                continue;
            }
            // Packed texts go over the window's own text, as the preprocessor packs.
            EXPECT_EQ(syRules_Execute(rig.env(), item, &view, &match, text.data() + offsets[start],
                                      384 - offsets[start], record, &chunks),
                      1);
            start += match.tokens;
        }
        EXPECT_TRUE(syEnv_Ok(rig.env()));
        return chunks;
    }

    TextRig rig;
    syResItem *item = nullptr;
    uint32_t roots = 0;
};

// Chunk types as the Chinese reader reads them.
constexpr uint32_t kSym = 2, kCn = 3, kEn = 4, kDigits = 5, kCode = 6, kValue = 7, kMinutes = 12;

TEST_F(ShippedRules, EachKindOfContentGivesItsChunks)
{
    struct Case {
        const char *what;
        std::vector<Tok> tokens;
        std::vector<Chunk> chunks;
    };
    const Case cases[] = {
        // Defaults of each token type.
        {"Chinese", {C("前方右转")}, {{kCn, "前方右转"}}},
        {"letters", {L("Linnegatan")}, {{kEn, "Linnegatan"}}},
        {"symbol", {S("，")}, {{kSym, "，"}}},
        // Numbers with Chinese and abbreviated units.
        {"metres", {C("前方"), D("500"), C("米右转")}, {{kCn, "前方"}, {kValue, "500"}, {kCn, "米右转"}}},
        {"kilometres", {D("3"), C("公里")}, {{kValue, "3"}, {kCn, "公里"}}},
        {"km", {D("5"), L("km")}, {{kValue, "5"}, {kCn, "公里"}}},
        {"KM", {N("3.5"), L("KM")}, {{kValue, "3.5"}, {kCn, "公里"}}},
        {"m", {D("500"), L("m")}, {{kValue, "500"}, {kCn, "米"}}},
        {"M is no unit", {D("500"), L("M")}, {{kValue, "500"}, {kEn, "M"}}},
        {"speed", {D("60"), L("km"), S("／"), L("h")}, {{kValue, "60"}, {kCn, "公里每小时"}}},
        {"degrees", {D("20"), S("℃")}, {{kValue, "20"}, {kCn, "摄氏度"}}},
        // Decimals.
        {"decimal", {N("1.5"), C("公里后到达")}, {{kValue, "1.5"}, {kCn, "公里后到达"}}},
        // Counts and ordinals.
        {"ordinal", {C("前方第"), D("2"), C("个路口右转")},
         {{kCn, "前方第"}, {kValue, "2"}, {kCn, "个路口右转"}}},
        {"ordinal alone", {C("第"), D("12"), C("个")}, {{kCn, "第"}, {kValue, "12"}, {kCn, "个"}}},
        {"count", {D("3"), C("个路口")}, {{kValue, "3"}, {kCn, "个路口"}}},
        // A lone 2 before a measure word reads 两; not before others.
        {"two crossings", {D("2"), C("个路口")}, {{kCn, "两"}, {kCn, "个路口"}}},
        {"two kilometres", {D("2"), C("公里后左转")}, {{kCn, "两"}, {kCn, "公里后左转"}}},
        {"two km", {D("2"), L("km")}, {{kCn, "两"}, {kCn, "公里"}}},
        {"two hours", {D("2"), C("小时")}, {{kCn, "两"}, {kCn, "小时"}}},
        {"February", {D("2"), C("月")}, {{kValue, "2"}, {kCn, "月"}}},
        {"number 2", {D("2"), C("号线")}, {{kValue, "2"}, {kCn, "号线"}}},
        {"twenty", {D("20"), C("个")}, {{kValue, "20"}, {kCn, "个"}}},
        // Times.
        {"time", {D("14"), S("："), D("05")}, {{kValue, "14"}, {kCn, "点"}, {kMinutes, "05"}}},
        {"time with seconds", {D("14"), S("："), D("05"), S("："), D("30")},
         {{kValue, "14"}, {kCn, "点"}, {kMinutes, "05"}, {kCn, "分"}, {kValue, "30"}, {kCn, "秒"}}},
        {"no time", {D("25"), S("："), D("00")}, {{kValue, "25"}, {kSym, "："}, {kValue, "00"}}},
        {"duration", {D("1"), C("小时"), D("20"), C("分钟")},
         {{kValue, "1"}, {kCn, "小时"}, {kValue, "20"}, {kCn, "分钟"}}},
        // Dates: the year digit by digit without 幺.
        {"date", {D("2003"), S("－"), D("05"), S("－"), D("07")},
         {{kCode, "2003"}, {kCn, "年"}, {kValue, "05"}, {kCn, "月"}, {kValue, "07"}, {kCn, "日"}}},
        {"date with slashes", {D("2003"), S("／"), D("5"), S("／"), D("7")},
         {{kCode, "2003"}, {kCn, "年"}, {kValue, "5"}, {kCn, "月"}, {kValue, "7"}, {kCn, "日"}}},
        {"Chinese date", {D("2003"), C("年"), D("5"), C("月"), D("7"), C("日")},
         {{kCode, "2003"}, {kCn, "年"}, {kValue, "5"}, {kCn, "月"}, {kValue, "7"}, {kCn, "日"}}},
        {"month name", {L("May"), S("　"), D("5")}, {{kCn, "五月"}, {kValue, "5"}, {kCn, "日"}}},
        // Percentages and ranges.
        {"percent", {D("50"), S("％")}, {{kCn, "百分之"}, {kValue, "50"}}},
        {"decimal percent", {N("2.5"), S("％")}, {{kCn, "百分之"}, {kValue, "2.5"}}},
        {"range", {D("3"), S("－"), D("5"), C("公里")}, {{kValue, "3"}, {kCn, "至"}, {kValue, "5"}, {kCn, "公里"}}},
        {"range with a tilde", {D("3"), S("～"), D("5")}, {{kValue, "3"}, {kCn, "至"}, {kValue, "5"}}},
        // Road numbers: the letter, then the digits one by one.
        {"G15", {L("G"), D("15"), C("沈海高速")}, {{kEn, "G"}, {kDigits, "15"}, {kCn, "沈海高速"}}},
        {"S20", {L("S"), D("20")}, {{kEn, "S"}, {kDigits, "20"}}},
        {"G104", {L("G"), D("104")}, {{kEn, "G"}, {kDigits, "104"}}},
        {"lower case", {L("g"), D("104")}, {{kEn, "g"}, {kDigits, "104"}}},
        {"no road letter", {L("K"), D("15")}, {{kEn, "K"}, {kValue, "15"}}},
        {"no road: two letters", {L("GS"), D("15")}, {{kEn, "GS"}, {kValue, "15"}}},
        // Telephone numbers.
        {"mobile", {D("13912345678")}, {{kDigits, "13912345678"}}},
        {"with area code", {D("0592"), S("－"), D("1234567")}, {{kDigits, "0592"}, {kDigits, "1234567"}}},
        {"service line", {D("400"), S("－"), D("800"), S("－"), D("1234")},
         {{kDigits, "400"}, {kDigits, "800"}, {kDigits, "1234"}}},
        // Thousands with commas.
        {"1,000", {D("1"), S("，"), D("000"), C("米")}, {{kValue, "1000"}, {kCn, "米"}}},
        {"1,000,000", {D("1"), S("，"), D("000"), S("，"), D("000")}, {{kValue, "1000000"}}},
        {"a list is no number", {D("1"), S("，"), D("2")}, {{kValue, "1"}, {kSym, "，"}, {kValue, "2"}}},
        // Negative numbers.
        {"negative", {C("气温"), S("－"), D("5"), C("度")}, {{kCn, "气温"}, {kCn, "负"}, {kValue, "5"}, {kCn, "度"}}},
        {"negative decimal", {S("－"), N("1.5")}, {{kCn, "负"}, {kValue, "1.5"}}},
        {"a dash alone", {S("－"), C("路")}, {{kSym, "－"}, {kCn, "路"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int unmatched = 0;
        EXPECT_EQ(normalise(c.tokens, &unmatched), c.chunks);
        EXPECT_EQ(unmatched, 0);
    }
}

}  // namespace
