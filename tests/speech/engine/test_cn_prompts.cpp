// Goldens of the Chinese front end on the shipped data: texts go through the
// whole engine over the data set's XiaoYan pack (code-page decoder, mapper,
// preprocessor with the shipped rule pack, router, the Chinese processor
// with the shipped Mandarin lexicon and rhythm rules) into the recording
// back end, whose sentences are the observation point.
//
//   - guidance prompts: a table of the texts guidance composes (distances,
//     crossings, times, toll gates, service areas, way points, the
//     destination, a Latin road code), each with the characters and the
//     readings a Mandarin speaker gives it, worked out by hand: the words'
//     dictionary readings, then third-tone sandhi and the rules of 一 and 不;
//     said on the pack as shipped and on the same pack without its prosody
//     sections (polyphones, part-of-speech bigrams, merge rules, phrase
//     breaks), where every step leaves the sentence as the rhythm rules
//     made it;
//   - place names: every name of the administrative tree reads as the
//     hand-kept reading files and ICU's Han-Latin (read here with a parse of
//     their own) say, with the tone rules applied here; every line of
//     cn-names-check.txt reads as listed there, after sandhi;
//   - navi-drive's prompt lines on the sample city: every Chinese character
//     has a reading, every number is spoken, and the Chinese around a Latin
//     road name reads the same with the Latin part taken out.
#include <gtest/gtest.h>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/cn_heard.h"
#include "tests/speech/engine/cn_sources.h"
#include "tests/speech/engine/admin_names.h"
#include "tests/speech/engine/navi_drive_prompts.h"
#include "tests/speech/engine/proc_rig.h"
#include "tests/speech/engine/prosody_packs.h"
#include "tests/speech/engine/text_fixture.h"

namespace {

using navi::fake::speechback::Sentence;
using navi::speechtest::sourceFields;
using navi::speechtest::sourceLines;
using navi::speechtest::dataSetPackPath;
using navi::speechtest::readFileBytes;

// The engine and the text helpers the Chinese suites share (cn_heard.h).
using namespace navi::speechtest::cn;

// ---- Syllables ----

// A Mandarin reading: initial and final codes of the syllable table, tone
// digit 1 to 5 (5 neutral). Latin letters of the Latin reader carry their
// letter instead.
struct Syl {
    uint8_t initial = 0;
    uint8_t final_ = 0;
    uint8_t tone = 0;      // digit; 0: any tone (an expectation left open)
    char latin = 0;        // a Latin slot: its letter
    bool operator==(const Syl &o) const
    {
        if (latin != 0 || o.latin != 0)
            return latin == o.latin;
        return initial == o.initial && final_ == o.final_ && (tone == 0 || o.tone == 0 || tone == o.tone);
    }
    bool operator!=(const Syl &o) const { return !(*this == o); }
};

// A pinyin syllable ("xia4", "lv4", "de", "de5", "wu*": any tone); a Latin
// letter is written "<G>". A syllable the table lacks gives initial and
// final 0 (and fails every comparison with a real reading).
Syl syl(std::string s)
{
    Syl out;
    if (s.size() == 3 && s[0] == '<' && s[2] == '>') {
        out.latin = s[1];
        return out;
    }
    const WrittenSyllable w = readPinyin(std::move(s));
    if (w.row == SY_CN_NONE) {
        ADD_FAILURE() << "no Mandarin syllable " << w.form;
        return out;
    }
    phonesOfRow(w.row, &out.initial, &out.final_);
    out.tone = static_cast<uint8_t>(w.digit);
    return out;
}

std::vector<Syl> syls(const std::string &pinyin)
{
    std::istringstream in(pinyin);
    std::vector<Syl> out;
    for (std::string w; in >> w;)
        out.push_back(syl(w));
    return out;
}

std::string spell(const Syl &s)
{
    if (s.latin != 0)
        return std::string("<") + s.latin + ">";
    return formOfPhones(s.initial, s.final_) + (s.tone == 0 ? std::string("*") : std::to_string(s.tone));
}

std::string spell(const std::vector<Syl> &v)
{
    std::string out;
    for (const Syl &s : v)
        out += (out.empty() ? "" : " ") + spell(s);
    return out;
}

// What the engine said: per real syllable its character (UTF-8; a Latin
// slot its letter) and its reading, over all sentences of the text.
struct Heard {
    std::vector<std::string> chars;
    std::vector<Syl> syllables;
    size_t sentences = 0;

    std::string text() const
    {
        std::string out;
        for (const std::string &c : chars)
            out += c;
        return out;
    }
    // The Chinese syllables only.
    std::vector<Syl> chinese() const
    {
        std::vector<Syl> out;
        for (const Syl &s : syllables)
            if (s.latin == 0)
                out.push_back(s);
        return out;
    }
};

Syl heardSyl(const syCnSylView &v)
{
    Syl s;
    if (isLatinSlot(v)) {
        s.latin = static_cast<char>(v.text[0]);
        return s;
    }
    s.initial = v.initial;
    s.final_ = v.final_;
    s.tone = toneDigit(v.tone);
    return s;
}

// The engine over the data set's Mandarin pack, created once for the suite
// (speaker 3, the driver's default; UTF-8 texts; Chinese), or over the
// bytes given (the same pack without its prosody sections).
class Speaker : public CnSpeaker {
public:
    using CnSpeaker::CnSpeaker;

    Heard say(const std::string &text)
    {
        Heard h;
        for (const Sentence &s : speak(text)) {
            ++h.sentences;
            for (const syCnSylView &v : s.syllables) {
                h.chars.push_back(heardChar(v));
                h.syllables.push_back(heardSyl(v));
            }
        }
        return h;
    }
};

class CnGoldens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        speaker = new Speaker();
        if (!speaker->open()) {
            delete speaker;
            speaker = nullptr;
        }
        const std::vector<uint8_t> stripped =
            navi::speechtest::packWithoutProsody(readFileBytes(dataSetPackPath("XiaoYan")));
        plain = stripped.empty() ? nullptr : new Speaker(stripped);
        if (plain != nullptr && !plain->open()) {
            delete plain;
            plain = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete speaker;
        speaker = nullptr;
        delete plain;
        plain = nullptr;
    }
    void SetUp() override { ASSERT_NE(speaker, nullptr) << "no engine over " << dataSetPackPath("XiaoYan"); }

    static Speaker *speaker;  // the data set's pack
    static Speaker *plain;    // the same pack without the prosody sections
};
Speaker *CnGoldens::speaker = nullptr;
Speaker *CnGoldens::plain = nullptr;

// Whether the characters spoken are the text's: characters outside
// GB2312 reach the processor as the mapper's direct-reading codes, so
// only their count is compared.
bool inGb2312(char32_t c)
{
    const std::vector<uint8_t> b = navi::fake::speechfront::toGbk(utf8(std::u32string(1, c)));
    return b.size() == 2 && b[0] >= 0xA1 && b[0] <= 0xF7 && b[1] >= 0xA1 && b[1] <= 0xFE;
}

bool sameCharacters(const std::string &text, const Heard &h)
{
    const std::u32string t = utf32(text);
    if (t.size() != h.chars.size())
        return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (inGb2312(t[i]) && utf32(h.chars[i]) != std::u32string(1, t[i]))
            return false;
    return true;
}

// ---- Guidance prompts ----

TEST_F(CnGoldens, GuidancePromptsReadAsASpeakerReadsThem)
{
    // Readings: the words' dictionary readings, then third-tone sandhi (a
    // third tone before a third tone becomes second; a stretch of them
    // ends in one third) and the rules of 一. "*": tone left open (see the
    // row).
    //
    // Each row runs twice: on the pack without its prosody sections, where
    // the rhythm rules alone cut the units (readings), and on the whole
    // pack, where merging joins units into feet and may set a tone the
    // first left open or change a third-tone sandhi across a joint (full;
    // null: the same readings). Every such change is worked out in the
    // row's comment.
    struct Row {
        const char *text;
        const char *chars;     // the characters spoken (numbers as read)
        const char *readings;  // expected, after the tone rules
        const char *full = nullptr;
    };
    const Row rows[] = {
        // Distances.
        {"前方50米右转", "前方五十米右转", "qian2 fang1 wu3 shi2 mi3 you4 zhuan3"},
        // 一 before a first tone reads yi4 when it counts (一公里), on both
        // packs: merging makes 一公里 one 1 + 2 foot, never 还剩一 | 公里.
        {"还剩一公里", "还剩一公里", "hai2 sheng4 yi4 gong1 li3"},
        // 百米 and 左转: 3-3 becomes 2-3.
        {"300米后左转", "三百米后左转", "san1 bai2 mi3 hou4 zuo2 zhuan3"},
        // 一 before 点 and a digit keeps the first tone; 点五: 3-3 -> 2-3.
        {"1.5公里后右转", "一点五公里后右转", "yi1 dian2 wu3 gong1 li3 hou4 you4 zhuan3"},
        // 2 before a measure reads 两.
        {"前方2公里左转", "前方两公里左转", "qian2 fang1 liang3 gong1 li3 zuo2 zhuan3"},
        // 五点: 3-3 -> 2-3.
        {"前方25.3公里", "前方二十五点三公里", "qian2 fang1 er4 shi2 wu2 dian3 san1 gong1 li3"},
        // 五百米: three third tones, 2-2-3 whether read as one unit or as
        // 五百 and 米 across a close break. Merging joins 五百 first (a
        // number's syllables group before its measure word), then 米: one
        // 2 + 1 foot, 2-2-3 inside it.
        {"前方500米右转", "前方五百米右转", "qian2 fang1 wu2 bai2 mi3 you4 zhuan3"},
        // 一 before a first tone reads the fourth; before 百 the fourth;
        // 里驶 and 百五: 3-3 -> 2-3.
        {"前方1公里驶出", "前方一公里驶出", "qian2 fang1 yi4 gong1 li2 shi3 chu1"},
        {"随后150米进入匝道", "随后一百五十米进入匝道", "sui2 hou4 yi4 bai2 wu3 shi2 mi3 jin4 ru4 za1 dao4"},
        {"前方850米靠右", "前方八百五十米靠右", "qian2 fang1 ba1 bai2 wu3 shi2 mi3 kao4 you4"},
        {"随后50米稍向右转", "随后五十米稍向右转", "sui2 hou4 wu3 shi2 mi3 shao1 xiang4 you4 zhuan3"},
        // 模拟导航: 拟导 3-3 -> 2-3 across the two words; 调头 diao4 tou2.
        {"模拟导航开始,前方调头", "模拟导航开始前方调头", "mo2 ni2 dao3 hang2 kai1 shi3 qian2 fang1 diao4 tou2"},
        {"请注意变换车道", "请注意变换车道", "qing3 zhu4 yi4 bian4 huan4 che1 dao4"},
        // Crossings. 第一: 一 after 第 reads the first tone. 路口左转: 左转
        // is a word first (zuo2 zhuan3), so 口 meets a second tone and
        // keeps its third, whether 路口左转 is one rhythm unit (x-3-3-3 ->
        // x-3-2-3) or two.
        {"第一个路口左转", "第一个路口左转", "di4 yi1 ge4 lu4 kou3 zuo2 zhuan3"},
        {"前方第二个路口右转", "前方第二个路口右转", "qian2 fang1 di4 er4 ge4 lu4 kou3 you4 zhuan3"},
        {"前方第2个路口右转", "前方第二个路口右转", "qian2 fang1 di4 er4 ge4 lu4 kou3 you4 zhuan3"},
        // A time as the rule pack writes it: hour, 点, minutes with the
        // leading zero spoken.
        {"14:05出发", "十四点零五出发", "shi2 si4 dian3 ling2 wu3 chu1 fa1"},
        // Facilities.
        {"前方收费站", "前方收费站", "qian2 fang1 shou1 fei4 zhan4"},
        {"前方服务区", "前方服务区", "qian2 fang1 fu2 wu4 qu1"},
        // 五百米有: four third tones; 米 keeps its third tone when 五百米
        // is one unit (its last syllable is then fixed), becomes second
        // when the rhythm rules cut it 五百 | 米有: left open. Merged,
        // 五百米 is one 2 + 1 foot whose last syllable the sandhi fixes: 米
        // keeps its third tone before 有.
        {"前方500米有收费站", "前方五百米有收费站", "qian2 fang1 wu2 bai2 mi* you3 shou1 fei4 zhan4",
         "qian2 fang1 wu2 bai2 mi3 you3 shou1 fei4 zhan4"},
        // Way points: 一 after the unit 点 reads the first tone.
        {"到达途经点1", "到达途经点一", "dao4 da2 tu2 jing1 dian3 yi1"},
        {"到达途经点", "到达途经点", "dao4 da2 tu2 jing1 dian3"},
        // The destination: 的 of 目的地 reads di4, 地 di4; 您已: no sandhi
        // (nin2).
        {"您已到达目的地", "您已到达目的地", "nin2 yi3 dao4 da2 mu4 di4 di4"},
        {"目的地位于道路右侧", "目的地位于道路右侧", "mu4 di4 di4 wei4 yu2 dao4 lu4 you4 ce4"},
        // A road code: its letter goes to the Latin reader, its number is
        // read digit by digit as a code, 1 as 幺 (the rule pack gives road
        // numbers as digits, the number-one reading of Mandarin digits);
        // 沈海: 3-3 -> 2-3. The tone of 五 is left open:
        // whether it meets 沈 across a close break depends on where the
        // rhythm rules put the break after the road number. Merged, the
        // digits 幺五 are one foot and 沈海 another: 沈 is already second
        // when 五 meets it, so 五 keeps its third tone.
        {"进入G15沈海高速", "进入G幺五沈海高速", "jin4 ru4 <G> yao1 wu* shen2 hai3 gao1 su4",
         "jin4 ru4 <G> yao1 wu3 shen2 hai3 gao1 su4"},
    };
    ASSERT_NE(plain, nullptr) << "no engine over the pack without its prosody sections";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(whole ? "whole pack" : "without the prosody sections");
            const Heard h = (whole ? speaker : plain)->say(row.text);
            EXPECT_EQ(h.text(), row.chars);
            const std::vector<Syl> want = syls(whole && row.full != nullptr ? row.full : row.readings);
            EXPECT_TRUE(h.syllables == want) << "heard    " << spell(h.syllables) << "\nexpected " << spell(want);
        }
    }
    // The road code's letter reached the Latin reader.
    navi::fake::reset();
    speaker->say("进入G15沈海高速");
    bool latin = false;
    for (const auto &call : navi::fake::speechback::latinCalls())
        latin = latin || call.bytes.find('G') != std::string::npos;
    EXPECT_TRUE(latin);
}

// ---- The hand-kept reading sources, read here on their own ----

// ICU's Han-Latin with numeric tones: one pinyin per character, or empty
// when the output does not split into one syllable per character.
class Icu {
public:
    Icu()
    {
        UErrorCode status = U_ZERO_ERROR;
        pinyin_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
        EXPECT_TRUE(U_SUCCESS(status));
    }

    std::vector<std::string> read(const std::u32string &text) const
    {
        icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8(text));
        if (pinyin_)
            pinyin_->transliterate(s);
        std::string out;
        s.toUTF8String(out);
        std::istringstream in(out);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.size() == text.size() || text.size() == 1)
            return words;
        words.clear();
        for (char32_t c : text) {
            const std::vector<std::string> one = read(std::u32string(1, c));
            words.push_back(one.empty() ? std::string() : one[0]);
        }
        return words;
    }

private:
    std::unique_ptr<icu::Transliterator> pinyin_;
};

// A pinyin with its tone digit (ICU writes the neutral tone without one).
std::string withDigit(std::string s)
{
    if (s.empty() || s.back() < '1' || s.back() > '5')
        s += '5';
    return s;
}

struct Sources {
    std::map<char32_t, std::string> replace, place;
    std::map<std::u32string, std::vector<std::string>> words;  // cn-words.txt lines with readings
    std::set<std::u32string> lexiconWords;                      // every word the lexicon holds, as far as known
    std::vector<std::u32string> suffixes;

    Sources()
    {
        for (const std::vector<std::string> &f : sourceLines(NAVI_SOURCE_DIR, "data/speech/cn-readings-fix.txt")) {
            const char32_t c = utf32(f[0]).at(0);
            for (size_t i = 1; i < f.size(); ++i) {
                if (f[i][0] == '=')
                    replace[c] = withDigit(f[i].substr(1));
                else if (f[i][0] == '@')
                    place[c] = withDigit(f[i].substr(1));
            }
        }
        for (std::vector<std::string> f : sourceLines(NAVI_SOURCE_DIR, "data/speech/cn-words.txt")) {
            if (f[0] == "suffix") {
                f.erase(f.begin());
                suffixes.push_back(utf32(f[0]));
            }
            lexiconWords.insert(utf32(f[0]));
            if (f.size() <= 2)
                continue;
            std::vector<std::string> r;
            for (size_t i = 2; i < f.size(); ++i)
                r.push_back(withDigit(f[i]));
            words[utf32(f[0])] = r;
        }
    }

    // The readings the sources give a text: from left to right the longest
    // word with readings of cn-words.txt, ICU (with the "=" corrections, in
    // place names the "@" ones) for the characters between.
    std::vector<std::string> resolve(const Icu &icu, const std::u32string &text, bool inPlace) const
    {
        std::vector<std::string> out;
        std::u32string run;
        auto flush = [&] {
            if (run.empty())
                return;
            std::vector<std::string> r = icu.read(run);
            r.resize(run.size());
            for (size_t i = 0; i < run.size(); ++i) {
                r[i] = withDigit(r[i]);
                const std::vector<std::string> alone = icu.read(std::u32string(1, run[i]));
                const std::string usual = alone.empty() ? std::string() : withDigit(alone[0]);
                if (inPlace && place.count(run[i]))
                    r[i] = place.at(run[i]);
                else if (replace.count(run[i]) && r[i] == usual)
                    r[i] = replace.at(run[i]);
            }
            out.insert(out.end(), r.begin(), r.end());
            run.clear();
        };
        for (size_t i = 0; i < text.size();) {
            size_t n = std::min<size_t>(text.size() - i, 8);
            while (n >= 2 && !words.count(text.substr(i, n)))
                --n;
            if (n < 2) {
                run += text[i++];
                continue;
            }
            flush();
            const std::vector<std::string> &r = words.at(text.substr(i, n));
            out.insert(out.end(), r.begin(), r.end());
            i += n;
        }
        flush();
        return out;
    }

    // A name without the ending it is cut at (the longest listed ending
    // that leaves two characters or more), or the name itself.
    std::u32string stem(const std::u32string &name) const
    {
        size_t best = 0;
        for (const std::u32string &s : suffixes)
            if (s.size() > best && name.size() >= s.size() + 2 &&
                name.compare(name.size() - s.size(), s.size(), s) == 0)
                best = s.size();
        return name.substr(0, name.size() - best);
    }
};

// ---- The tone rules, applied here to one word read alone ----

const std::u32string kParticles = U"啊叭吧哈咯啦沥戮吗哪呐呢哦呜哇呀叻吖吆呃呗呦唔";
const std::u32string kDigitChars = U"零一二三四五六七八九两";
const std::u32string kUnitChars = U"十百千亿万点";

bool in(const std::u32string &set, char32_t c) { return set.find(c) != std::u32string::npos; }

// The tones (digits) of a name or word spoken on its own, read as the
// given rhythm units (lengths, in order): the final particle, third-tone
// sandhi inside each unit (3-3-3-3 -> 2-3-2-3, 3-3-3 -> 2-2-3 or 3-2-3 when
// the last two characters are a word, a stretch of third tones else ending
// in one third), then across the close boundaries between units (a third
// tone before a third tone, as the units left them, becomes second unless
// its unit fixed it), then 不 and 一. twoCharWord tells whether two
// characters form a lexicon word.
std::vector<int> wordTones(const std::u32string &text, std::vector<int> t,
                           const std::function<bool(const std::u32string &)> &twoCharWord,
                           std::vector<size_t> units = {})
{
    const size_t n = t.size();
    if (units.empty())
        units.push_back(n);
    if (n >= 2 && in(kParticles, text[n - 1]))
        t[n - 1] = 5;
    std::vector<bool> fixed(n, false);
    size_t start = 0;
    for (size_t len : units) {
        const std::vector<int> before(t.begin() + static_cast<long>(start),
                                      t.begin() + static_cast<long>(start + len));
        auto third = [&](size_t i) { return before[i] == 3; };
        int *u = t.data() + start;
        if (len == 4 && third(1) && third(2) && third(3)) {
            if (third(0))
                u[0] = 2;
            u[2] = 2;
        } else if (len == 3 && third(0) && third(1) && third(2)) {
            u[1] = 2;
            if (!twoCharWord(text.substr(start + 1, 2))) {
                u[0] = 2;
                fixed[start + 2] = true;
            }
        } else if (len >= 2) {
            for (size_t i = len - 1; i-- > 0;)
                if (third(i) && third(i + 1))
                    u[i] = 2;
        }
        start += len;
    }
    start = 0;
    for (size_t len : units) {
        const size_t last = start + len - 1;
        if (last + 1 < n && t[last] == 3 && t[last + 1] == 3 && !fixed[last])
            t[last] = 2;
        start += len;
    }
    auto isNum = [&](size_t i) { return i < n && (in(kDigitChars, text[i]) || in(kUnitChars, text[i])); };
    for (size_t i = 0; i + 1 < n; ++i) {
        const char32_t next = text[i + 1];
        if (text[i] == U'不') {
            if (t[i + 1] == 4)
                t[i] = 2;
            continue;
        }
        if (text[i] != U'一')
            continue;
        const char32_t prev = i > 0 ? text[i - 1] : 0;
        if (t[i + 1] == 5)
            t[i] = 1;
        else if (next == U'日')
            t[i] = i == 0 ? 2 : 1;
        else if (next == U'月' || next == U'号' || next == U'至')
            t[i] = 1;
        else if (prev == U'第' && !in(kUnitChars, next))
            t[i] = 1;
        else if (i > 0 && isNum(i - 1) && (next == U'点' || (prev != U'亿' && prev != U'万' && prev != U'零')))
            t[i] = 1;
        else if (next == U'点')
            t[i] = 4;
        else if (t[i + 1] == 4)
            t[i] = 2;
        else if (isNum(i + 1))
            t[i] = next == U'千' || next == U'百' ? 4 : 1;
        else
            t[i] = prev == U'亿' || prev == U'万' || prev == U'零' ? 1 : 4;
    }
    return t;
}

// The rhythm units of a name longer than four characters, as its parts
// are stored: from the left the longest known word of two to four
// characters, the characters between known words a part of their own.
std::vector<size_t> partsOf(const std::u32string &text, const std::function<bool(const std::u32string &)> &known)
{
    std::vector<size_t> parts;
    if (text.size() <= 4)
        return parts;
    size_t unknown = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        for (size_t n = std::min<size_t>(text.size() - i, 4); n >= 2 && length == 0; --n)
            if (known(text.substr(i, n)))
                length = n;
        if (length == 0) {
            ++unknown;
            ++i;
            continue;
        }
        if (unknown > 0)
            parts.push_back(unknown);
        unknown = 0;
        parts.push_back(length);
        i += length;
    }
    if (unknown > 0)
        parts.push_back(unknown);
    return parts;
}

// Readings (pinyin with digits) with the tones of the word rules.
std::vector<Syl> spokenAlone(const std::u32string &text, const std::vector<std::string> &readings,
                             const std::function<bool(const std::u32string &)> &twoCharWord,
                             const std::vector<size_t> &units = {})
{
    std::vector<Syl> out;
    std::vector<int> tones;
    for (const std::string &r : readings) {
        out.push_back(syl(withDigit(r)));
        tones.push_back(out.back().tone);
    }
    tones = wordTones(text, tones, twoCharWord, units);
    for (size_t i = 0; i < out.size(); ++i)
        out[i].tone = static_cast<uint8_t>(tones[i]);
    return out;
}

TEST_F(CnGoldens, ToneRulesOfTheTestItself)
{
    // The rules as the test applies them, on the cases a speaker knows.
    const auto none = [](const std::u32string &) { return false; };
    const auto all = [](const std::u32string &) { return true; };
    struct Row {
        const char32_t *text;
        std::vector<int> tones, expected;
        bool lastTwoAWord;
    };
    const Row rows[] = {
        {U"你好", {3, 3}, {2, 3}, false},
        {U"展览馆", {3, 3, 3}, {2, 2, 3}, false},
        {U"纸老虎", {3, 3, 3}, {3, 2, 3}, true},
        {U"海口", {3, 3}, {2, 3}, false},
        {U"古北口", {3, 3, 3}, {2, 2, 3}, false},
        {U"五指山市", {3, 3, 1, 4}, {2, 3, 1, 4}, false},
        {U"小组长好", {3, 3, 3, 3}, {2, 3, 2, 3}, false},
        {U"不是", {4, 4}, {2, 4}, false},
        {U"不好", {4, 3}, {4, 3}, false},
        {U"一样", {1, 4}, {2, 4}, false},
        {U"一天", {1, 1}, {4, 1}, false},
        {U"第一", {4, 1}, {4, 1}, false},
        {U"十一", {2, 1}, {2, 1}, false},
        {U"一千", {1, 1}, {4, 1}, false},
        {U"一万", {1, 4}, {2, 4}, false},
        {U"一月", {1, 4}, {1, 4}, false},
        {U"好吗", {3, 1}, {3, 5}, false},
    };
    // Units: inside each first, then across the boundary with the tones
    // the units left.
    struct UnitRow {
        const char32_t *text;
        std::vector<size_t> units;
        std::vector<int> tones, expected;
    };
    const UnitRow unitRows[] = {
        {U"察北管理区", {2, 3}, {2, 3, 3, 3, 1}, {2, 3, 2, 3, 1}},
        {U"五百米有", {2, 2}, {3, 3, 3, 3}, {2, 3, 2, 3}},
        {U"五百米有", {2, 1, 1}, {3, 3, 3, 3}, {2, 2, 2, 3}},
        {U"五百米有", {3, 1}, {3, 3, 3, 3}, {2, 2, 3, 3}},
        {U"内蒙古自治区", {3, 3}, {4, 3, 3, 4, 4, 1}, {4, 2, 3, 4, 4, 1}},
    };
    for (const UnitRow &row : unitRows)
        EXPECT_EQ(wordTones(row.text, row.tones, none, row.units), row.expected) << utf8(row.text);
    for (const Row &row : rows) {
        const std::u32string text(row.text);
        EXPECT_EQ(wordTones(text, row.tones, row.lastTwoAWord ? std::function<bool(const std::u32string &)>(all)
                                                              : std::function<bool(const std::u32string &)>(none)),
                  row.expected)
            << utf8(text);
    }
}

// ---- Place names ----

TEST_F(CnGoldens, AdministrativeNamesReadAsTheirSources)
{
    const std::vector<std::string> names = navi::speechtest::readAdminNames(NAVI_SOURCE_DIR);
    ASSERT_GT(names.size(), 3000u);
    Icu icu;
    Sources src;
    std::set<std::u32string> known = src.lexiconWords;
    for (const std::string &name : names) {
        known.insert(utf32(name));
        known.insert(src.stem(utf32(name)));
    }
    for (const std::u32string &s : src.suffixes)
        known.insert(s);
    const auto twoCharWord = [&](const std::u32string &w) { return w.size() == 2 && known.count(w) != 0; };
    const auto isKnown = [&](const std::u32string &w) { return known.count(w) != 0; };
    // A name of up to four characters is one unit; a longer one its stem's
    // parts, then its ending.
    const auto unitsOf = [&](const std::u32string &name) {
        std::vector<size_t> units;
        if (name.size() <= 4)
            return units;
        const std::u32string stem = src.stem(name);
        units = partsOf(stem, isKnown);
        if (units.empty())
            units.push_back(stem.size());
        if (stem.size() < name.size())
            units.push_back(name.size() - stem.size());
        return units;
    };
    std::set<std::string> seen;
    size_t checked = 0, wrong = 0;
    for (const std::string &name : names) {
        if (!seen.insert(name).second)
            continue;
        const std::u32string text = utf32(name);
        bool han = !text.empty();
        for (char32_t c : text)
            han = han && isHan(c);
        if (!han)
            continue;
        ++checked;
        const std::vector<Syl> want =
            spokenAlone(text, src.resolve(icu, text, true), twoCharWord, unitsOf(text));
        const Heard h = speaker->say(name);
        if (!sameCharacters(name, h) || !(h.syllables == want)) {
            if (++wrong <= 40)
                ADD_FAILURE() << name << ": heard " << h.text() << " " << spell(h.syllables) << ", expected "
                              << spell(want);
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked << " names";
    EXPECT_GT(checked, 3000u);
}

TEST_F(CnGoldens, HandCheckedNamesReadAsListed)
{
    Sources src;
    const auto twoCharWord = [&](const std::u32string &w) { return w.size() == 2 && src.lexiconWords.count(w) != 0; };
    size_t lines = 0;
    for (const std::vector<std::string> &f : sourceLines(NAVI_SOURCE_DIR, "data/speech/cn-names-check.txt")) {
        const std::u32string text = utf32(f[0]);
        ASSERT_EQ(f.size(), text.size() + 1) << f[0];
        ++lines;
        const std::vector<Syl> want =
            spokenAlone(text, std::vector<std::string>(f.begin() + 1, f.end()), twoCharWord);
        const Heard h = speaker->say(f[0]);
        EXPECT_TRUE(sameCharacters(f[0], h)) << f[0] << ": heard " << h.text();
        EXPECT_TRUE(h.syllables == want) << f[0] << ": heard " << spell(h.syllables) << ", expected " << spell(want);
    }
    EXPECT_GT(lines, 50u);
    // The file's own example: 海口 hai3 kou3 is said hai2 kou3.
    EXPECT_TRUE(speaker->say("海口").syllables == syls("hai2 kou3")) << spell(speaker->say("海口").syllables);
}

// ---- navi-drive's prompt lines ----

#ifdef NAVI_DRIVE_EXE
// The text with its Latin names taken out: every run that starts with a
// Latin letter, with the letters, digits, blanks, dots, apostrophes and
// hyphens that follow it (a trailing blank stays out too).
std::u32string withoutLatin(const std::u32string &text, bool *had)
{
    std::u32string out;
    *had = false;
    for (size_t i = 0; i < text.size();) {
        if (!isLatinLetter(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        *had = true;
        while (i < text.size() && (isLatinLetter(text[i]) || isDigit(text[i]) || text[i] == ' ' || text[i] == '.' ||
                                   text[i] == '\'' || text[i] == '-'))
            ++i;
    }
    return out;
}

const std::u32string kNumerals = U"零一二两三四五六七八九十百千万亿点幺";

// Checks one prompt: every Chinese character of the text is spoken in order
// with a reading; every number of the text is spoken as numerals at its place,
// each of its non-zero digits among them.
void expectSpoken(const std::string &text, const Heard &h)
{
    const std::u32string t = utf32(text);
    std::vector<char32_t> chars;
    for (const std::string &c : h.chars)
        chars.push_back(c.size() == 1 ? static_cast<char32_t>(c[0]) : utf32(c).empty() ? 0 : utf32(c)[0]);
    for (size_t i = 0; i < h.syllables.size(); ++i) {
        const Syl &s = h.syllables[i];
        if (s.latin != 0)
            continue;
        EXPECT_TRUE(s.final_ != 0 && sySyl_ByPhonesMandarin(s.initial, s.final_) != SY_CN_NONE && s.tone >= 1 &&
                    s.tone <= 5)
            << text << ": " << h.chars[i] << " has no reading (" << spell(s) << ")";
    }
    size_t at = 0;  // the next spoken syllable to match
    for (size_t i = 0; i < t.size();) {
        if (isHan(t[i])) {
            size_t pos = at;
            while (pos < chars.size() && chars[pos] != t[i])
                ++pos;
            if (pos == chars.size()) {
                ADD_FAILURE() << text << ": " << utf8(std::u32string(1, t[i])) << " is not spoken in order: "
                              << h.text();
                return;
            }
            // Everything skipped must be numerals (a number read before it).
            for (size_t k = at; k < pos; ++k)
                EXPECT_TRUE(in(kNumerals, chars[k]) || h.syllables[k].latin != 0)
                    << text << ": " << h.chars[k] << " spoken where the text has none";
            at = pos + 1;
            ++i;
        } else if (isDigit(t[i])) {
            size_t end = i;
            while (end < t.size() && (isDigit(t[end]) || (t[end] == '.' && end + 1 < t.size() && isDigit(t[end + 1]))))
                ++end;
            // The Latin reader takes digits glued to letters (a road code);
            // otherwise the number is read as numerals here.
            const bool glued = i > 0 && isLatinLetter(t[i - 1]);
            size_t stop = at;
            while (stop < chars.size() && (in(kNumerals, chars[stop]) || (glued && h.syllables[stop].latin != 0)))
                ++stop;
            const std::u32string numerals(chars.begin() + static_cast<long>(at), chars.begin() + static_cast<long>(stop));
            EXPECT_FALSE(numerals.empty()) << text << ": the number " << utf8(t.substr(i, end - i))
                                           << " is not spoken: " << h.text();
            for (size_t k = i; k < end; ++k) {
                const char32_t d = t[k];
                if (d == '0' || d == '.' || numerals.empty())
                    continue;
                const char32_t reading = U"零一二三四五六七八九"[d - '0'];
                const bool found = numerals.find(reading) != std::u32string::npos ||
                                   (d == '2' && numerals.find(U'两') != std::u32string::npos) ||
                                   (d == '1' && (numerals.find(U'幺') != std::u32string::npos ||
                                                 numerals.find(U'十') != std::u32string::npos));
                EXPECT_TRUE(found) << text << ": digit " << static_cast<char>(d) << " not in " << utf8(numerals);
            }
            at = stop;
            i = end;
        } else {
            ++i;
        }
    }
}

TEST_F(CnGoldens, NaviDrivePromptsAreSpokenWhole)
{
    size_t prompts = 0, withLatin = 0;
    for (const navi::speechtest::DriveRoute &route : navi::speechtest::driveRoutes()) {
        SCOPED_TRACE(std::string(route.from) + " -> " + route.to);
        const std::vector<std::string> texts = navi::speechtest::drivePromptTexts(route);
        EXPECT_FALSE(texts.empty());
        for (const std::string &text : texts) {
            ++prompts;
            const Heard h = speaker->say(text);
            expectSpoken(text, h);
            bool had = false;
            const std::u32string bare = withoutLatin(utf32(text), &had);
            if (!had)
                continue;
            ++withLatin;
            // The Chinese syllables keep their readings without the Latin
            // name; a tone before the gap may differ only where the
            // syllable after the gap is a third tone (sandhi across the
            // new neighbours).
            const Heard plain = speaker->say(utf8(bare));
            const std::vector<Syl> a = h.chinese(), b = plain.chinese();
            if (a.size() != b.size()) {
                ADD_FAILURE() << text << ": " << spell(a) << " | without the Latin name: " << spell(b);
                continue;
            }
            for (size_t i = 0; i < a.size(); ++i) {
                Syl x = a[i], y = b[i];
                if (i + 1 < b.size() && b[i + 1].tone == 3 && y.tone == 2 && x.tone == 3)
                    x.tone = y.tone;
                EXPECT_TRUE(x == y) << text << ": syllable " << i << " " << spell(a[i]) << " vs " << spell(b[i])
                                    << " without the Latin name (" << utf8(bare) << ")";
            }
        }
    }
    EXPECT_GT(prompts, 10u);
    std::printf("%zu prompts, %zu with a Latin name\n", prompts, withLatin);
}
#else
TEST_F(CnGoldens, NaviDrivePromptsAreSpokenWhole)
{
    GTEST_SKIP() << "navi-drive is not built in this configuration";
}
#endif

}  // namespace
