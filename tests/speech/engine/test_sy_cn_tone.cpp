// Tone rules over runs built by hand: one-syllable runs, final particles,
// third-tone sandhi within and across rhythm units, 不 and the rules of 一,
// fixed readings, Cantonese runs. The run's text is encoded by ICU's GBK
// converter from UTF-8, so every character the rules compare (particles,
// digits, units, 日月号至第) is checked against ICU's code for it.
//
// Tones in the tables: '1'..'5' the codes 5..9 (first to neutral), 'A'..'E'
// the alternative set 10..14. Units: the rhythm code of each unit in order
// (its length is the code's low 4 bits).
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/chinese/sy_cn_rules.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"

namespace {

// GBK bytes by ICU, with no substitution: a character without a code fails.
std::vector<uint8_t> gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open("GBK", &status);
    EXPECT_TRUE(U_SUCCESS(status));
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<char> out(utf8.size() * 2 + 8);
    const int32_t n = ucnv_fromAlgorithmic(cnv, UCNV_UTF8, out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                           static_cast<int32_t>(utf8.size()), &status);
    ucnv_close(cnv);
    EXPECT_TRUE(U_SUCCESS(status)) << utf8 << ": " << u_errorName(status);
    if (U_FAILURE(status))
        return {};
    return std::vector<uint8_t>(out.begin(), out.begin() + n);
}

uint8_t toneCode(char c)
{
    if (c >= '1' && c <= '5')
        return static_cast<uint8_t>(SY_CN_TONE_1 + (c - '1'));
    return static_cast<uint8_t>(SY_CN_TONE_1 + SY_CN_TONE_ALT + (c - 'A'));
}

char toneChar(uint8_t code)
{
    if (code >= SY_CN_TONE_1 && code <= SY_CN_TONE_NEUTRAL)
        return static_cast<char>('1' + (code - SY_CN_TONE_1));
    if (code >= SY_CN_TONE_1 + SY_CN_TONE_ALT && code <= SY_CN_TONE_NEUTRAL + SY_CN_TONE_ALT)
        return static_cast<char>('A' + (code - SY_CN_TONE_1 - SY_CN_TONE_ALT));
    return '?';
}

// A Mandarin pipeline and a run whose slots are laid out from a text, its
// tones and its units (each unit one word).
struct ToneRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(2048);
    syEnv *env = nullptr;
    syCnPipe pipe{};
    std::unique_ptr<syCnRun> run = std::make_unique<syCnRun>();
    uint8_t text[SY_CN_RUN_BYTES + 2] = {};

    ToneRig()
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        pipe.kind = SY_CN_LANG_MANDARIN;
        std::memset(run.get(), 0, sizeof(syCnRun));
        run->kind = 1;
        run->text = text;
    }

    void build(const std::string &utf8, const std::string &tones, const std::vector<int> &units)
    {
        const std::vector<uint8_t> bytes = gbk(utf8);
        ASSERT_EQ(bytes.size(), 2 * tones.size()) << utf8;
        ASSERT_LE(bytes.size(), SY_CN_RUN_BYTES);
        std::memcpy(text, bytes.data(), bytes.size());
        run->pending = static_cast<uint8_t>(bytes.size());
        run->slotCount = static_cast<uint8_t>(tones.size());
        for (size_t i = 0; i < tones.size(); ++i) {
            syCnSlot &s = run->slots[i];
            s.syl.textOffset = static_cast<uint8_t>(2 * i);
            s.syl.script = SY_CN_SCRIPT_CHINESE;
            s.syl.tone = toneCode(tones[i]);
            s.syl.breakBefore = 1;
            s.stage = SY_CN_STAGE_SEGMENTED;
        }
        size_t at = 0;
        for (int code : units) {
            const size_t len = static_cast<size_t>(code) & 0xF;
            ASSERT_LE(at + len, tones.size());
            for (size_t k = 0; k < len; ++k) {
                run->slots[at + k].rhythm = static_cast<int8_t>(k == 0 ? code : -static_cast<int>(k));
                run->slots[at + k].wordLen = static_cast<int8_t>(k == 0 ? static_cast<int>(len) : -static_cast<int>(k));
            }
            at += len;
        }
        ASSERT_EQ(at, tones.size()) << "units must cover the run";
    }

    std::string tones() const
    {
        std::string out;
        for (uint32_t i = 0; i < run->slotCount; ++i)
            out += toneChar(run->slots[i].syl.tone);
        return out;
    }
};

struct Case {
    const char *what;
    const char *text;
    const char *tones;
    std::vector<int> units;
    const char *expect;
};

void runCases(const std::vector<Case> &cases, uint8_t userMode = 0)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.text);
        ToneRig rig;
        rig.pipe.userMode = userMode;
        rig.build(c.text, c.tones, c.units);
        syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
        EXPECT_EQ(rig.tones(), c.expect);
        EXPECT_EQ(rig.env->status, 1);
    }
}

TEST(SyCnTone, ThirdToneSandhiWithinUnits)
{
    runCases({
        {"two thirds", "你好", "33", {2}, "23"},
        {"two thirds, alternative set", "你好", "CC", {2}, "BC"},
        {"2 + 1 unit of three thirds", "展览馆", "333", {3}, "223"},
        {"1 + 2 unit of three thirds", "小老虎", "333", {19}, "323"},
        {"2 + 2 unit of four thirds", "我很友好", "3333", {36}, "2323"},
        {"1 + 3 unit of four thirds", "我很友好", "3333", {20}, "2323"},
        {"four, the first not third", "他很友好", "1333", {36}, "1323"},
        // Last three not all third: the stretch rule, from the right, on
        // the tones before any change (3-3-3-1 ends 2-2-3-1).
        {"four, stretch of three thirds", "我也很高", "3331", {36}, "2231"},
        {"three, not all third", "好好学", "332", {3}, "232"},
        {"unit of one", "好", "3", {1}, "3"},
        {"five-syllable stretch", "我也很好走", "33333", {0x15}, "22223"},
        {"third after a non-third", "他也好", "133", {3}, "123"},
    });
}

TEST(SyCnTone, ThirdToneSandhiAcrossUnits)
{
    struct Row {
        const char *what;
        const char *text;
        const char *tones;
        std::vector<int> units;
        uint8_t breakLevel;  // before the second unit
        const char *expect;
    };
    const Row rows[] = {
        {"break 3 joins", "好酒", "33", {1, 1}, 3, "23"},
        {"break 1 joins", "好酒", "33", {1, 1}, 1, "23"},
        {"break 4 separates", "好酒", "33", {1, 1}, 4, "33"},
        {"after a two-syllable unit", "你好马", "333", {2, 1}, 3, "223"},
        {"after a two-syllable unit, break 4", "你好马", "333", {2, 1}, 4, "233"},
        // The last of a 2 + 1 unit of thirds is marked fixed: it stays.
        {"after a 2 + 1 unit of thirds", "展览馆里", "3333", {3, 1}, 1, "2233"},
        {"after a 1 + 2 unit of thirds", "小老虎好", "3333", {19, 1}, 1, "3223"},
        {"third before a non-third", "好人", "32", {1, 1}, 1, "32"},
        {"left to right over singles", "买好酒", "333", {1, 1, 1}, 1, "223"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ToneRig rig;
        rig.build(r.text, r.tones, r.units);
        const size_t second = static_cast<size_t>(r.units[0] & 0xF);
        for (size_t i = second; i < std::strlen(r.tones); ++i)
            rig.run->slots[i].syl.breakBefore = r.breakLevel;
        syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
        EXPECT_EQ(rig.tones(), r.expect);
    }
}

TEST(SyCnTone, FixedReadingsNeverChange)
{
    struct Row {
        const char *what;
        const char *text;
        const char *tones;
        std::vector<int> units;
        uint32_t slot;
        uint16_t flags;
        const char *expect;
    };
    const Row rows[] = {
        {"tag-fixed third", "你好", "33", {2}, 0, SY_CN_FLAG_FIXED, "33"},
        {"tone-only third may change", "你好", "33", {2}, 0, SY_CN_FLAG_TAG_PLUS, "23"},
        {"tag-fixed middle of three", "展览馆", "333", {3}, 1, SY_CN_FLAG_FIXED, "233"},
        {"tag-fixed first of three", "展览馆", "333", {3}, 0, SY_CN_FLAG_FIXED, "323"},
        // The third of four is tested on its flag 0x2 alone.
        {"four: tone-only third of them stays", "我很友好", "3333", {36}, 2, SY_CN_FLAG_TAG_PLUS, "2333"},
        {"four: tag-fixed first", "我很友好", "3333", {36}, 0, SY_CN_FLAG_FIXED, "3323"},
        {"across units: tag-fixed end", "好酒", "33", {1, 1}, 0, SY_CN_FLAG_FIXED, "33"},
        {"tag-fixed 不", "不是", "44", {2}, 0, SY_CN_FLAG_FIXED, "44"},
        {"tone-only 不", "不是", "44", {2}, 0, SY_CN_FLAG_TAG_PLUS, "24"},
        {"tag-fixed 一", "一样", "14", {2}, 0, SY_CN_FLAG_FIXED, "14"},
        {"tone-only 一", "一样", "14", {2}, 0, SY_CN_FLAG_TAG_PLUS, "24"},
        {"tag-fixed final particle", "好吗", "31", {1, 1}, 1, SY_CN_FLAG_FIXED, "31"},
        {"tone-only final particle", "好吗", "31", {1, 1}, 1, SY_CN_FLAG_TAG_PLUS, "35"},
        {"one-syllable run, tag-fixed", "好", "C", {1}, 0, SY_CN_FLAG_FIXED, "C"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ToneRig rig;
        rig.build(r.text, r.tones, r.units);
        rig.run->slots[r.slot].flags = r.flags;
        syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
        EXPECT_EQ(rig.tones(), r.expect);
    }
}

TEST(SyCnTone, ThreeThirdsMarkTheLastFixed)
{
    ToneRig rig;
    rig.build("展览馆", "333", {3});
    rig.run->slots[2].flags = SY_CN_FLAG_TAG_PLUS;
    syCnTone_ThirdTone(rig.env, &rig.pipe, rig.run.get());
    EXPECT_EQ(rig.tones(), "223");
    EXPECT_EQ(rig.run->slots[2].flags & (SY_CN_FLAG_FIXED | SY_CN_FLAG_TONE_ONLY), SY_CN_FLAG_FIXED);

    ToneRig oneTwo;
    oneTwo.build("小老虎", "333", {19});
    syCnTone_ThirdTone(oneTwo.env, &oneTwo.pipe, oneTwo.run.get());
    EXPECT_EQ(oneTwo.tones(), "323");
    EXPECT_EQ(oneTwo.run->slots[2].flags, 0u);
}

// 2 + 1 units of three thirds whose last two characters form a word of the
// lexicon read 3-2-3; the lexicon is written by writeChineseLexicon: 小老
// and 老虎 are words, 展览馆 none.
TEST(SyCnTone, ThreeThirdsEndingInALexiconWord)
{
    auto codeOf = [](const char *c) {
        const std::vector<uint8_t> b = gbk(c);
        return static_cast<uint16_t>(b.at(0) << 8 | b.at(1));
    };
    navi::irf::CnLexicon lex;
    lex.posStrings = {"n"};
    lex.tagStrings = {""};
    for (const char *c : {"小", "老", "虎"}) {
        navi::irf::CnChar ch;
        ch.code = codeOf(c);
        ch.readings = {static_cast<uint16_t>((sySyl_FindMandarin("a", 1) + 1u) << 4 | 3u)};
        lex.characters.push_back(ch);
    }
    navi::irf::CnWord xiaoLao, laoHu;
    xiaoLao.rest = {codeOf("老")};
    laoHu.rest = {codeOf("虎")};
    lex.characters[0].words.push_back(xiaoLao);
    lex.characters[1].words.push_back(laoHu);
    std::string error;
    const auto section = navi::irf::writeChineseLexicon(lex, &error);
    ASSERT_TRUE(section.has_value()) << error;

    navi::irf::PackWriter writer;
    writer.add(syId_LexiconMandarin, *section);
    navi::speechtest::MemoryPack memory(writer.bytes());

    struct Row {
        const char *text;
        int code;
        const char *expect;
    };
    const Row rows[] = {
        {"小老虎", SY_CN_RHYTHM_3, "323"},   // 老虎 a word
        {"小老小", SY_CN_RHYTHM_3, "223"},   // 小老 a word, but at the start
        {"虎小老", SY_CN_RHYTHM_3, "323"},   // 小老 at the end
        {"展览馆", SY_CN_RHYTHM_3, "223"},   // no word
        {"小老虎", SY_CN_RHYTHM_19, "323"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ToneRig rig;
        syResPackDesc desc = memory.desc();
        syResPack pack{};
        syRes_PackOpen(&pack, &desc);
        syResPackList *list = syRes_OpenPackList(rig.env, &pack, 1);
        ASSERT_EQ(syCnLex_Open(rig.env, &rig.pipe.lex, list, 3), -1);
        ASSERT_NE(rig.pipe.lex.item, nullptr);
        rig.build(r.text, "333", {r.code});
        syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
        EXPECT_EQ(rig.tones(), r.expect);
        EXPECT_EQ(rig.env->status, 1);
        // The last is marked fixed only on the 2-2-3 way.
        EXPECT_EQ(SY_CN_READING_FIXED(rig.run->slots[2].flags), std::string(r.expect) == "223");
        syCnLex_Close(rig.env, &rig.pipe.lex);
    }
}

TEST(SyCnTone, OneSyllableRun)
{
    runCases({
        {"alternative first", "好", "A", {1}, "1"},
        {"alternative third", "好", "C", {1}, "3"},
        {"alternative neutral", "吗", "E", {1}, "5"},
        {"plain third stays", "好", "3", {1}, "3"},
        {"plain neutral stays", "好", "5", {1}, "5"},
        // A one-syllable run is not a "longer run": no neutral particle.
        {"particle alone", "吗", "1", {1}, "1"},
    });

    ToneRig latin;
    latin.build("好", "C", {1});
    latin.run->slots[0].syl.script = SY_CN_SCRIPT_LATIN;
    syCnTone_Apply(latin.env, &latin.pipe, latin.run.get());
    EXPECT_EQ(latin.tones(), "C");
}

TEST(SyCnTone, FinalParticlesTakeTheNeutralTone)
{
    const char *const particles[] = {"啊", "叭", "吧", "哈", "咯", "啦", "沥", "戮", "吗", "哪", "呐", "呢",
                                     "哦", "呜", "哇", "呀", "叻", "吖", "吆", "呃", "呗", "呦", "唔"};
    for (const char *p : particles) {
        SCOPED_TRACE(p);
        ToneRig rig;
        rig.build(std::string("是") + p, "41", {1, 1});
        syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
        EXPECT_EQ(rig.tones(), "45");
    }
    runCases({
        {"not a particle", "是他", "41", {1, 1}, "41"},
        {"particle not last", "吗是", "14", {1, 1}, "14"},
        {"sentence ending in 吗", "你好吗", "331", {2, 1}, "235"},
        {"inside a word at the end", "是吧", "41", {2}, "45"},
    });

    ToneRig latin;
    latin.build("是吗", "41", {1, 1});
    latin.run->slots[1].syl.script = SY_CN_SCRIPT_LATIN;
    syCnTone_Apply(latin.env, &latin.pipe, latin.run.get());
    EXPECT_EQ(latin.tones(), "41");
}

TEST(SyCnTone, Bu)
{
    runCases({
        {"before a fourth tone", "不是", "44", {2}, "24"},
        {"before an alternative fourth", "不是", "4D", {2}, "2D"},
        {"before a third tone", "不好", "43", {2}, "43"},
        {"one-syllable unit, another slot follows", "不是", "44", {1, 1}, "24"},
        {"last of its unit", "我不去", "344", {2, 1}, "344"},
        {"last of the run", "是不", "44", {1, 1}, "44"},
    });
}

// Tone of 一 under each rule; the tone of the syllables around it is set
// by hand (the lexicon's, not necessarily the characters' dictionary tone).
// 一 starts with the neutral tone, which no rule gives it, so that every
// rule's answer shows.
TEST(SyCnTone, YiRules)
{
    runCases({
        // g: before a fourth tone.
        {"一样", "一样", "54", {2}, "24"},
        {"before an alternative fourth", "一样", "5D", {2}, "2D"},
        // i: otherwise.
        {"一天", "一天", "51", {2}, "41"},
        // b: before a neutral tone.
        {"before a neutral", "一个", "55", {2}, "15"},
        {"before an alternative neutral", "一个", "5E", {2}, "1E"},
        // c: dates.
        {"一日 at the run's start", "一日", "54", {2}, "24"},
        {"一日 after the run's start", "三月一日", "3454", {2, 2}, "3414"},
        {"一月", "一月", "54", {2}, "14"},
        {"一号", "一号", "54", {2}, "14"},
        {"一至", "一至", "54", {2}, "14"},
        // d: after 第, not at the unit's start, the next not a unit.
        {"第一次", "第一次", "454", {3}, "414"},
        {"第一天", "第一天", "451", {3}, "411"},
        {"第 in another unit", "第一天", "451", {1, 2}, "441"},
        {"第一 then a unit character", "第一百", "453", {3}, "443"},
        {"第一 as one word keeps its reading", "第一", "45", {2}, "45"},
        // e: after a digit or unit. (点 before 五, both third, takes the
        // second tone across the unit boundary.)
        {"十一个", "十一个", "254", {3}, "214"},
        {"十一 as singles", "十一岁", "254", {1, 1, 1}, "214"},
        {"十一点五", "十一点五", "2533", {1, 1, 1, 1}, "2123"},
        {"after 万 before 点", "万一点", "453", {1, 1, 1}, "413"},
        {"after 零, before a fourth", "零一次", "254", {1, 1, 1}, "224"},
        {"after 亿, before a fourth", "亿一次", "454", {1, 1, 1}, "424"},
        // f and this system's decimal rule.
        {"一点五", "一点五", "533", {1, 1, 1}, "123"},
        {"一点五 as a word and a digit", "一点五", "533", {2, 1}, "123"},
        {"一点 at the run's end", "一点", "53", {1, 1}, "43"},
        {"一点儿", "一点儿", "532", {3}, "432"},
        {"一点钟", "一点钟", "531", {3}, "431"},
        {"一点 then a unit", "一点十", "532", {1, 1, 1}, "432"},
        // h: before a digit or unit.
        {"一千", "一千", "51", {2}, "41"},
        {"一百", "一百", "53", {2}, "43"},
        {"一十", "一十", "52", {2}, "12"},
        {"一两", "一两", "53", {2}, "13"},
        // 万 carries the fourth tone: rule g comes before rule h.
        {"一万", "一万", "54", {2}, "24"},
        {"一亿", "一亿", "54", {2}, "24"},
        // i after 亿, 万 or 零.
        {"after 万", "万一天", "451", {1, 1, 1}, "411"},
        {"after 零", "零一天", "251", {1, 1, 1}, "211"},
        // Not processed: the unit's last, the run's last.
        {"last of its unit", "统一天", "351", {2, 1}, "351"},
        {"last of the run", "十一", "25", {1, 1}, "25"},
        {"alone in the run", "一", "5", {1}, "5"},
    });
}

// Rule a: user mode 1, away from numerals.
TEST(SyCnTone, YiUnderUserModeOne)
{
    runCases(
        {
            {"一天", "一天", "51", {2}, "11"},
            {"一样", "一样", "54", {2}, "14"},
            {"一日 at the start", "一日", "54", {2}, "14"},
            {"before a unit: h", "一千", "51", {2}, "41"},
            {"before 点: f", "一点", "53", {1, 1}, "43"},
            {"before a digit: h", "一五", "53", {1, 1}, "13"},
            {"after a digit: e", "十一天", "251", {1, 1, 1}, "211"},
            {"after 零: i", "零一天", "251", {1, 1, 1}, "211"},
            {"after 亿 before a fourth: g", "亿一次", "454", {1, 1, 1}, "424"},
            {"after 第 (no numeral)", "第一次", "454", {3}, "414"},
        },
        1);
}

// Every digit and unit of the 一 rules, through the rules that tell them
// apart: after it (e, or i after 亿, 万, 零) and before it (h, f).
TEST(SyCnTone, YiDigitsAndUnits)
{
    const char *const digits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "两"};
    const char *const units[] = {"十", "百", "千", "亿", "万", "点"};
    const char *const others[] = {"好", "第", "日", "年", "个"};

    auto yiAfter = [](const std::string &prev, const char *tones) {
        ToneRig rig;
        rig.build(prev + "一天", std::string("1") + tones, {1, 1, 1});
        syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
        return toneChar(rig.run->slots[1].syl.tone);
    };
    auto yiBefore = [](const std::string &next, uint8_t mode) {
        ToneRig rig;
        rig.pipe.userMode = mode;
        rig.build("一" + next + "好", "513", {1, 1, 1});
        syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
        return toneChar(rig.run->slots[0].syl.tone);
    };

    for (const char *d : digits) {
        SCOPED_TRACE(d);
        const bool large = std::string(d) == "零";
        EXPECT_EQ(yiAfter(d, "51"), '1');             // e, or i after 零
        EXPECT_EQ(yiAfter(d, "54"), large ? '2' : '1');  // e; after 零 on to g
        EXPECT_EQ(yiBefore(d, 0), '1');               // h
        EXPECT_EQ(yiBefore(d, 1), '1');               // not a; h
    }
    for (const char *u : units) {
        SCOPED_TRACE(u);
        const std::string s(u);
        const bool large = s == "亿" || s == "万";
        const bool high = s == "千" || s == "百";
        const bool point = s == "点";
        EXPECT_EQ(yiAfter(u, "51"), '1');
        EXPECT_EQ(yiAfter(u, "54"), large ? '2' : '1');
        EXPECT_EQ(yiBefore(u, 0), high || point ? '4' : '1');
        EXPECT_EQ(yiBefore(u, 1), high || point ? '4' : '1');
    }
    for (const char *o : others) {
        SCOPED_TRACE(o);
        EXPECT_EQ(yiAfter(o, "51"), '4');  // i
        EXPECT_EQ(yiAfter(o, "54"), '2');  // g
        EXPECT_EQ(yiBefore(o, 1), '1');    // a
    }
    EXPECT_EQ(yiBefore("天", 0), '4');  // i
}

TEST(SyCnTone, CantoneseRunsKeepTheirTones)
{
    ToneRig rig;
    rig.pipe.kind = SY_CN_LANG_CANTONESE;
    rig.build("你好不是一样吗", "33441D1", {2, 2, 2, 1});
    syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
    EXPECT_EQ(rig.tones(), "33441D1");
    syCnTone_ThirdTone(rig.env, &rig.pipe, rig.run.get());
    EXPECT_EQ(rig.tones(), "33441D1");

    ToneRig one;
    one.pipe.kind = SY_CN_LANG_CANTONESE;
    one.build("好", "C", {1});
    syCnTone_Apply(one.env, &one.pipe, one.run.get());
    EXPECT_EQ(one.tones(), "C");
}

TEST(SyCnTone, UnitsStartingWithLatinAreSkipped)
{
    ToneRig rig;
    rig.build("你好不是", "3344", {2, 2});
    rig.run->slots[0].syl.script = SY_CN_SCRIPT_LATIN;
    rig.run->slots[2].syl.script = SY_CN_SCRIPT_LATIN;
    syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
    EXPECT_EQ(rig.tones(), "3344");
}

TEST(SyCnTone, FailedEnvironmentChangesNothing)
{
    ToneRig rig;
    rig.build("你好不是", "3344", {2, 2});
    rig.env->status = 0;
    syCnTone_Apply(rig.env, &rig.pipe, rig.run.get());
    EXPECT_EQ(rig.tones(), "3344");
    syCnTone_Apply(nullptr, &rig.pipe, rig.run.get());
    rig.env->status = 1;
    syCnTone_Apply(rig.env, nullptr, rig.run.get());
    syCnTone_Apply(rig.env, &rig.pipe, nullptr);
    EXPECT_EQ(rig.tones(), "3344");
}

TEST(SyCnSurname, ReadingsOfTheTable)
{
    struct Row {
        const char *character;
        const char *form;  // pinyin of the reading, 0 for no entry
        uint8_t tone;
    };
    const Row rows[] = {
        {"单", "shan", SY_CN_TONE_4}, {"曾", "zeng", SY_CN_TONE_1}, {"区", "ou", SY_CN_TONE_1},
        {"仇", "qiu", SY_CN_TONE_2},  {"长", "zhang", SY_CN_TONE_3}, {"召", "shao", SY_CN_TONE_4},
        {"朴", "piao", SY_CN_TONE_2}, {"薄", "bo", SY_CN_TONE_2},   {"卡", "ka", SY_CN_TONE_3},
        {"王", nullptr, 0},          {"一", nullptr, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.character);
        const std::vector<uint8_t> b = gbk(r.character);
        ASSERT_EQ(b.size(), 2u);
        const uint16_t code = syCnSurname_Code(static_cast<uint16_t>(b[0] << 8 | b[1]));
        if (r.form == nullptr) {
            EXPECT_EQ(code, 0u);
            continue;
        }
        ASSERT_NE(code, 0u);
        char form[SY_CN_FORM_BYTES] = {};
        ASSERT_GT(sySyl_SpellMandarin((code >> 4) - 1u, form), 0u);
        EXPECT_STREQ(form, r.form);
        uint8_t tone = 0;
        sySyl_DecodeMandarin(code, nullptr, nullptr, &tone);
        EXPECT_EQ(tone, r.tone);
    }
    EXPECT_EQ(syCnSurname_Code(0), 0u);
}

}  // namespace
