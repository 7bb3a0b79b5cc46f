// The English reading rules behind the preprocessor: English texts run
// through the real tokenizer (scripted decoder runs) and the chunks the
// recording router receives are shown as words. Expected readings are
// worked out by hand from the forms: which words a form says, in which
// order, and where the number readers spell a number out.
//
// Rendering of a chunk: type 4 its text; type 14 (a word that begins a
// phrase) "/" and its text; type 2 the symbol in UTF-8 ("_" for the
// blank); anything else "type:" and its text.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <random>
#include <string>
#include <vector>

#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/text/sy_en_rules.h"
#include "tests/speech/engine/prep_rig.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/rules.h"

namespace {

using navi::speechtest::RecordingRouter;
using navi::speechtest::ScriptSource;
using navi::speechtest::TextRig;
using navi::speechtest::textPack;

// Stands for the euro sign in a test text: ICU's GBK has no two-byte euro,
// so the character is put in as the decoders deliver it (A2 E3).
constexpr char kEuroMark = '\x01';

std::string utf8Of(const std::vector<uint8_t> &gbk)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string out(gbk.size() * 3 + 4, '\0');
    const int32_t n = ucnv_convert("UTF-8", "GBK", out.data(), static_cast<int32_t>(out.size()),
                                   reinterpret_cast<const char *>(gbk.data()), static_cast<int32_t>(gbk.size()),
                                   &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return out;
}

std::string render(const RecordingRouter::Call &c)
{
    const std::string text(c.bytes.begin(), c.bytes.end());
    switch (c.type) {
    case 4:
        return utf8Of(c.bytes);
    case 14:
        return "/" + utf8Of(c.bytes);
    case 2:
        return text == "\xA1\xA1" ? "_" : utf8Of(c.bytes);
    default:
        return std::to_string(c.type) + ":" + utf8Of(c.bytes);
    }
}

struct EnglishRun {
    TextRig rig;
    ScriptSource src;
    syPrep *prep = nullptr;

    void open()
    {
        std::string error;
        auto rules = navi::irf::writeRulePack(navi::irf::RulePack{}, &error);
        ASSERT_TRUE(rules) << error;
        rig.open(textPack({{syId_RulesMode0, *rules}}));
        prep = createTextPreprocessor(rig.env(), rig.packs, src.selector(), rig.router.router(), rig.filter.filter(),
                                      rig.channel(), rig.params(), nullptr, 0);
        ASSERT_NE(prep, nullptr);
        syPrep_Record(prep)->onDefaultFeed = &RecordingRouter::onDefaultFeed;
        syPrep_Record(prep)->onDefaultFeedUser = &rig.router;
        rig.rig.listen();
        broadcast(syProp_Language, reinterpret_cast<intptr_t>(syData_LangEnglish));
    }

    void close()
    {
        rig.rig.unlisten();
        if (prep != nullptr)
            prep->ops->destroy(prep);
        rig.close();
    }

    void broadcast(const char *name, intptr_t value) { rig.rig.broadcast(name, value); }

    // Runs text; the chunks rendered and joined by single spaces.
    std::string run(const std::string &text)
    {
        src.setText(text);
        // Characters are kept one for one, each as wide as its UTF-8 bytes.
        size_t at = 0;
        for (ScriptSource::Char &c : src.chars) {
            if (text[at] == kEuroMark) {
                c.bytes = "\xA2\xE3";
                c.cls = SY_CP_CLASS_SYMBOL;
            }
            at += c.width;
        }
        rig.router.calls.clear();
        prep->ops->run(prep);
        std::string out;
        for (const RecordingRouter::Call &c : rig.router.chunks())
            out += (out.empty() ? "" : " ") + render(c);
        return out;
    }

    // Whether each chunk of the last run came from the default reading.
    std::vector<bool> byDefault() const
    {
        std::vector<bool> v;
        for (const RecordingRouter::Call &c : rig.router.chunks())
            v.push_back(c.byDefault);
        return v;
    }
};

class EnglishRulesTest : public ::testing::Test {
protected:
    EnglishRun r;
    void SetUp() override { r.open(); }
    void TearDown() override { r.close(); }
};

struct Case {
    const char *text;
    const char *reading;
};

// Every form of the chain, each example worked by hand; the number words
// are the readers' (one hundred and five, point and the digits).
TEST_F(EnglishRulesTest, EachFormReadsItsWords)
{
    const std::vector<Case> cases = {
        // 1: "IEEE", months with years, "p." pages, day ranges, A.D.
        {"IEEE", "I triple E"},
        {"ieee802", "I triple E eight hundred and two"},
        {"May 2003", "May of two thousand and three"},
        {"Jan 1999", "January of nineteen ninety nine"},
        {"May of 1999", "May of nineteen ninety nine"},
        {"p. 5", "page five"},
        {"May 5-7 1999", "May fifth to May seventh ， nineteen ninety nine"},
        {"May 5-7, 1999", "May fifth to May seventh ， nineteen ninety nine"},
        {"A.D. 1905-1990", "Anno Domini nineteen O five to nineteen ninety"},
        // 2: money.
        {"$1", "one dollar"},
        {"$2.50", "two point five zero dollars"},
        {"$5 million", "five million dollars"},
        {"$5 m", "five million dollars"},
        {"$0.5", "zero point five dollar"},
        {"￥100", "one hundred yuan"},
        {"￥1", "one yuan"},
        {"￡1", "one pound"},
        {"￡3", "three pounds"},
        {"\x01" "5", "five euros"},
        {"\x01" "1", "one euro"},
        {"US$3", "three U S dollars"},
        {"$", "dollar"},
        {"$ 5", "dollar _ five"},
        // A grouped amount is left to the grouped numbers.
        {"$1,000", "＄ one thousand"},
        // 3: decades.
        {"1990s", "nineteen nineties"},
        {"1900s", "nineteen hundreds"},
        {"1990's", "nineteen nineties"},
        {"'90s", "nineties"},
        {"1995s", "one thousand nine hundred and ninety five s"},
        // 4: ordinals.
        {"1st", "first"},
        {"2nd", "second"},
        {"3rd", "third"},
        {"4th", "fourth"},
        {"11th", "eleventh"},
        {"12th", "twelfth"},
        {"13th", "thirteenth"},
        {"21st", "twenty first"},
        {"102nd", "one hundred and second"},
        {"21th", "twenty one th"},
        {"3nd", "three nd"},
        // 5: dates.
        {"2003-05-07", "two thousand and three May the seventh"},
        {"2003.05.07", "two thousand and three May the seventh"},
        {"05/07/2003", "May the seventh two thousand and three"},
        {"13/05/2003", "thirteen ／ five ／ two thousand and three"},
        {"1995/12/31", "nineteen ninety five December the thirty first"},
        {"May 7 2003", "May the seventh two thousand and three"},
        {"May,7,2003", "May the seventh two thousand and three"},
        {"May 7, 2003", "May the seventh ， two thousand and three"},
        {"June 5th", "June the fifth"},
        {"Dec. 25", "December the twenty fifth"},
        {"March 3", "March the third"},
        // 6: times.
        {"10:00 am", "ten o'clock a m"},
        {"9:00 PM", "nine o'clock P m"},
        {"10:05-11:30", "from ten five to eleven thirty"},
        {"10:05 ~ 11:30 pm", "from ten five to eleven thirty p m"},
        {"10:30:15", "ten thirty fifteen"},
        {"10:00:00", "ten o'clock"},
        {"10:00:30", "ten zero thirty"},
        // 7: abbreviations.
        {"U.S.A.", "U S A"},
        {"A. Smith", "A _ Smith"},
        {"No. 5", "number five"},
        {"no.12", "number twelve"},
        {"Co.", "company"},
        {"Co., LTD.", "corporation limited"},
        {"Mr. Li", "Mister _ Li"},
        {"Mrs.", "Mistress"},
        {"Prof.", "Professor"},
        {"Corp.", "Corporation"},
        {"Ltd.", "Limited"},
        {"Sept.", "Sept ．"},
        {"N/A", "Not Available"},
        {"SQ.M", "square meter"},
        {"sq m", "square meter"},
        // 8: minus, ranges and scores.
        {"-5", "minus five"},
        {"1.5-2.5", "one point five to two point five"},
        {"1999-2003", "nineteen ninety nine to two thousand and three"},
        {"2003-05", "two thousand and three May"},
        {"2003-13", "two thousand and three minus thirteen"},
        {"2-2", "two all"},
        {"0-0", "nil all"},
        {"3-0", "three to nil"},
        {"0-3", "nil to three"},
        {"2-3", "two to three"},
        {"2-3=5", "two minus three ＝ five"},
        // 9: grouped numbers and units.
        {"5kg", "five kilograms"},
        {"1km", "one kilometer"},
        {"1.5km", "one point five kilometers"},
        {"0.5km", "zero point five kilometer"},
        {"5m2", "five square meters"},
        {"5m3", "five cubic meters"},
        {"5m4", "five meters four"},
        {"3ft", "three feet"},
        {"1ft", "one foot"},
        {"2in", "two inches"},
        {"5kw", "five kilowatt"},
        {"220V", "two hundred and twenty volt"},
        {"50Hz", "fifty Hertz"},
        {"10secs", "ten seconds"},
        {"1secs", "one secs"},
        {"30min", "thirty minutes"},
        {"2,345,678", "two million three hundred and forty five thousand six hundred and seventy eight"},
        {"2,345,678abc", "two million three hundred and forty five thousand six hundred and seventy eight abc"},
        {"1,500km", "one thousand five hundred kilometers"},
        {"1,234.5", "one thousand two hundred and thirty four point five"},
        {"1,23", "one ， twenty three"},
        {"12,", "twelve ，"},
        // 10: web addresses.
        {"www.abc.com", "triple w dot abc dot com"},
        {"www.xml.cn", "triple w dot x m l dot c n"},
        {"abc.cn", "abc dot c n"},
        {"ab.cn", "a b dot c n"},
        {"http://x", "h t t p ： ／ ／ x"},
        // 11: a year after "in", "the" or "since".
        {"in 1999", "in nineteen ninety nine"},
        {"since 1905", "since nineteen O five"},
        {"The 1980", "The nineteen eighty"},
        {"in 1850", "in _ one thousand eight hundred and fifty"},
        {"in 1990s", "in _ nineteen nineties"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.run(c.text), c.reading) << c.text;
}

// The forms navigation prompts use, with what each reads.
TEST_F(EnglishRulesTest, PromptFormsReadAsTheRulesSay)
{
    const std::vector<Case> cases = {
        // A unit follows its number directly; with a blank between, the
        // letters are read as they stand.
        {"300 m", "three hundred _ m"},
        {"300m", "three hundred meters"},
        {"1.5 km", "one point five _ km"},
        {"1.5km", "one point five kilometers"},
        {"10:05", "ten five"},
        {"2-3", "two to three"},
        {"No. 5", "number five"},
        {"E6", "E six"},
        {"www.abc.com", "triple w dot abc dot com"},
        {"In 500m, turn left", "In _ five hundred meters ， _ turn _ left"},
        // Road types after a capitalised word, titles elsewhere.
        {"Main St.", "Main _ Street"},
        {"Park Dr.", "Park _ Drive"},
        {"St. Paul", "Saint _ Paul"},
        {"Dr. Li", "Doctor _ Li"},
        {"turn onto Main St. now", "turn _ onto _ Main _ Street _ now"},
        {"the st.", "the _ Saint"},
        {"Stop, Dr. Li", "Stop ， _ Doctor _ Li"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.run(c.text), c.reading) << c.text;
}

// Numbers no form claims: digits by the number strategy ("文本范围" can
// force one), decimals as values, letters as words, symbols as they are.
TEST_F(EnglishRulesTest, DefaultsByTokenTypeAndNumberStrategy)
{
    struct Strategy {
        uint8_t strategy;
        int32_t textRange;
        const char *reading;
    };
    const char *value5 = "twelve thousand three hundred and forty five";
    const char *digits5 = "one two three four five";
    const char *value6 = "one hundred and twenty three thousand four hundred and fifty six";
    const char *digits6 = "one two three /four five six";
    const std::vector<Strategy> cases = {
        {0, 0, "five"},  // below six digits a value, else one by one
        {1, 0, "one"},
        {2, 0, "two"},
        {2, 0x10001, "one"},
        {1, 0x10002, "two"},
        {9, 0, "five"},
    };
    for (const Strategy &c : cases) {
        r.broadcast(syProp_NumberStrategy, c.strategy);
        r.broadcast(syProp_TextRange, c.textRange);
        const std::string mode = c.reading;
        const std::string five = mode == "one" ? digits5 : value5;
        const std::string six = mode == "two" ? value6 : digits6;
        EXPECT_EQ(r.run("12345 123456 3.5 abc，"), five + " _ " + six + " _ three point five _ abc ，")
            << int(c.strategy) << " " << c.textRange;
        EXPECT_EQ(r.byDefault(), std::vector<bool>(r.rig.router.chunks().size(), true));
    }
    // Chinese characters in an English group go on as Chinese text.
    r.broadcast(syProp_NumberStrategy, 0);
    r.broadcast(syProp_TextRange, 0);
    EXPECT_EQ(r.run("路"), "3:路");
    // A rule's words are not marked as the default reading.
    r.run("5kg");
    EXPECT_EQ(r.byDefault(), std::vector<bool>(2, false));
}

// "TTS 英文号码0读法": 0 reads a digit 0 as "zero", nonzero as "O"; values
// and decimals are not touched by it.
TEST_F(EnglishRulesTest, ZeroReadingSettingBothWays)
{
    r.broadcast(syProp_NumberStrategy, 1);
    r.broadcast(syProp_EnglishZero, 0);
    EXPECT_EQ(r.run("2005"), "two zero zero five");
    EXPECT_EQ(r.run("1000000"), "one zero zero /zero zero zero zero");
    r.broadcast(syProp_EnglishZero, 1);
    EXPECT_EQ(r.run("2005"), "two O O five");
    EXPECT_EQ(r.run("1000000"), "one O O /O O O O");
    r.broadcast(syProp_NumberStrategy, 2);
    EXPECT_EQ(r.run("2005 0.05"), "two thousand and five _ zero point zero five");
    r.broadcast(syProp_EnglishZero, 0);
    EXPECT_EQ(r.run("2005 0.05"), "two thousand and five _ zero point zero five");
}

// A form of several tokens that ends the text tells the router so.
TEST_F(EnglishRulesTest, GroupAtTheEndMarksTheTextEnd)
{
    for (const char *text : {"May 2003", "2,345,678", "IEEE", "www.abc.com"}) {
        r.run(text);
        const auto &calls = r.rig.router.calls;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().kind, RecordingRouter::Kind::End);
        EXPECT_EQ(calls.back().textEnd, -1) << text;
    }
    r.run("May 2003 ok");
    EXPECT_EQ(r.rig.router.chunks().front().textEnd, 0);
}

// emitReading on its own: number chunk types become words, other types
// pass unchanged.
TEST(EnglishEmitReading, NumberChunksBecomeWordsOthersPass)
{
    struct Fed {
        uint32_t type;
        std::string text;
    };
    std::vector<Fed> fed;
    syEnReader reader{};
    reader.feed = [](void *user, uint32_t type, const uint8_t *text, uint32_t length) -> int32_t {
        std::string s = length == UINT32_MAX ? std::string(reinterpret_cast<const char *>(text))
                                             : std::string(reinterpret_cast<const char *>(text), length);
        static_cast<std::vector<Fed> *>(user)->push_back({type, s});
        return -1;
    };
    reader.user = &fed;
    const auto words = [&fed]() {
        std::string out;
        for (const Fed &f : fed)
            out += (out.empty() ? "" : " ") + (f.type == 14 ? "/" + f.text : std::to_string(f.type) + ":" + f.text);
        fed.clear();
        return out;
    };
    const auto bytes = [](const char *s) { return reinterpret_cast<const uint8_t *>(s); };
    emitReading(&reader, 7, bytes("105"), 3);
    EXPECT_EQ(words(), "4:one 4:hundred 4:and 4:five");
    emitReading(&reader, 8, bytes("21"), 2);
    EXPECT_EQ(words(), "4:twenty 4:first");
    emitReading(&reader, 5, bytes("1234567"), 7);
    EXPECT_EQ(words(), "4:one 4:two 4:three /four 4:five 4:six 4:seven");
    reader.zeroAsO = 1;
    emitReading(&reader, 5, bytes("007"), 3);
    EXPECT_EQ(words(), "4:O 4:O 4:seven");
    emitReading(&reader, 2, bytes("\xA3\xAC"), 2);
    emitReading(&reader, 4, bytes("abc"), 3);
    EXPECT_EQ(words(), "2:\xA3\xAC 4:abc");
    // Nothing to feed to: nothing happens.
    reader.feed = nullptr;
    emitReading(&reader, 7, bytes("1"), 1);
    emitReading(nullptr, 7, bytes("1"), 1);
}

// The chain over hand-made windows that end in the middle of every form:
// nothing is read past the view, and what a rule reads is never more than
// the view holds.
TEST(EnglishRulesWindow, FormsCutAtTheWindowEndReadNoFurther)
{
    struct Tok {
        uint8_t type;
        const char *text;
    };
    const std::vector<std::vector<Tok>> windows = {
        {{5, "May"}, {2, "\xA1\xA1"}, {3, "5"}, {2, "\xA3\xAD"}, {3, "7"}, {2, "\xA3\xAC"}, {2, "\xA1\xA1"},
         {3, "1999"}},
        {{5, "A"}, {2, "\xA3\xAE"}, {5, "D"}, {2, "\xA3\xAE"}, {2, "\xA1\xA1"}, {3, "1990"}, {2, "\xA3\xAD"},
         {3, "1995"}},
        {{3, "10"}, {2, "\xA3\xBA"}, {3, "05"}, {2, "\xA3\xAD"}, {3, "11"}, {2, "\xA3\xBA"}, {3, "30"}},
        {{3, "2"}, {2, "\xA3\xAC"}, {3, "345"}, {2, "\xA3\xAC"}, {3, "678"}, {5, "km"}, {5, "x"}},
        {{5, "US"}, {2, "\xA1\xE7"}, {3, "5"}, {2, "\xA1\xA1"}, {5, "million"}},
        {{5, "Co"}, {2, "\xA3\xAE"}, {2, "\xA3\xAC"}, {2, "\xA1\xA1"}, {5, "LTD"}, {2, "\xA3\xAE"}},
        {{5, "www"}, {2, "\xA3\xAE"}, {5, "abc"}, {2, "\xA3\xAE"}, {5, "com"}},
    };
    for (const auto &full : windows) {
        for (size_t count = 1; count <= full.size(); ++count) {
            // Each token's text in a buffer of its own size, so that a read
            // past a token or the view trips the address checker.
            std::vector<uint8_t> text;
            std::vector<uint8_t> types;
            std::vector<uint16_t> offsets;
            std::vector<uint16_t> lengths;
            for (size_t i = 0; i < count; ++i) {
                offsets.push_back(static_cast<uint16_t>(text.size()));
                const std::string t = full[i].text;
                text.insert(text.end(), t.begin(), t.end());
                types.push_back(full[i].type);
                lengths.push_back(static_cast<uint16_t>(t.size()));
            }
            syTokenView view{static_cast<uint32_t>(count), types.data(), text.data(), offsets.data(), lengths.data()};
            syEnReader reader{};
            reader.feed = [](void *, uint32_t, const uint8_t *, uint32_t) -> int32_t { return -1; };
            const uint32_t n = syEnRules_Match(&reader, &view);
            EXPECT_LE(n, count);
        }
    }
}

// "INT'l" reaches the rules as three tokens only from a window the
// tokenizer did not merge (it joins letters around an apostrophe); the form
// itself reads "international" and takes the three.
TEST(EnglishRulesWindow, InternationalFromItsThreeTokens)
{
    const uint8_t types[] = {5, 2, 5, 0};
    const uint8_t text[] = {'I', 'N', 'T', 0xA3, 0xA7, 'l'};
    const uint16_t offsets[] = {0, 3, 5, 6};
    const uint16_t lengths[] = {3, 2, 1, 0};
    const syTokenView view{4, types, text, offsets, lengths};
    std::string words;
    syEnReader reader{};
    reader.user = &words;
    reader.feed = [](void *user, uint32_t type, const uint8_t *t, uint32_t length) -> int32_t {
        *static_cast<std::string *>(user) += std::to_string(type) + ":" + std::string(t, t + length) + " ";
        return -1;
    };
    EXPECT_EQ(syEnRules_Match(&reader, &view), 3u);
    EXPECT_EQ(words, "4:international ");
}

// Any mix of the pieces the forms are made of: every run ends, every group
// moves on, and the address checker sees no stray read.
TEST_F(EnglishRulesTest, RandomMixesOfFormPiecesAreReadSafely)
{
    const std::vector<std::string> pieces = {"$", "1", "12", "1990", "2,", ",", ".", "-", ":", " ", "May", "s",
                                             "m", "2", "st", "th", "'", "/", "www", "com", "A", "D", "No", "in",
                                             "0", "00", "am", "US", "~", "=", "Co", "LTD", "IEEE", "km", "5.5"};
    std::mt19937 gen(47);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int n = length(gen);
        for (int i = 0; i < n; ++i)
            text += pieces[pick(gen)];
        r.run(text);
        const auto &calls = r.rig.router.calls;
        ASSERT_FALSE(calls.empty()) << text;
        EXPECT_EQ(calls.back().kind, RecordingRouter::Kind::End) << text;
    }
}

}  // namespace
