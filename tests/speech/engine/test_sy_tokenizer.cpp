// The preprocessor's tokenizer over scripted decoder runs: merges of
// contractions, decimals, tags and typed pinyin; the tags that act at once;
// the window's limits (60 slots, 384 text bytes) and how it moves on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "speech/engine/data/sy_props.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/prep_rig.h"
#include "tests/speech/engine/text_fixture.h"

namespace {

using navi::speechtest::gbkString;
using navi::speechtest::Heard;
using navi::speechtest::ScriptSource;
using navi::speechtest::TextRig;
using navi::speechtest::Tok;
using navi::speechtest::typed;
using navi::speechtest::windowTokens;

// "type:GBK text" of an expected token (the text given in UTF-8).
std::string T(int type, const std::string &utf8)
{
    return std::to_string(type) + ":" + gbkString(utf8);
}
// Type 0 with no text: the entry that closes a window once the input has ended. A fill that stops
// at the slot or text limit leaves it out, so its presence also shows that the whole text was
// read.
const std::string kEnd = "0:";

// The GBK bytes of an ASCII "[...]" tag as the selector delivers them.
std::string fullWidthTag(const std::string &ascii)
{
    // Only the two brackets change: "[m15]" gives the full-width pair around "m15". A tag with "="
    // or "+" cannot be built this way, because those signs come back full-width too and are left
    // as ASCII here.
    return gbkString("［") + ascii.substr(1, ascii.size() - 2) + gbkString("］");
}

// The bit of speaker n in the section mask.
uint32_t speakerBit(uint32_t n)
{
    // Speaker 1 is the top bit and speaker 32 the lowest, so 15 gives 1 << 17 and 22 gives 1 <<
    // 10. n must be 1 to 32; outside that range the shift count leaves the width of the type.
    return 1u << (32 - n);
}

// Each test drives one zero-initialised SyPrep by hand: load a text, clear, fill, then look at the
// window or at what the recorders kept. SyPrep holds plain pointers to the rig's objects and to
// src, which is why p is declared last and destroyed first.
class TokenizerTest : public ::testing::Test {
protected:
    TextRig rig;
    ScriptSource src;
    std::unique_ptr<SyPrep> p{new SyPrep{}};

    void SetUp() override
    {
        rig.open({});
        rig.rig.listen();
        p->env = rig.env();
        p->source = src.selector();
        p->params = rig.params();
    }
    void TearDown() override { rig.close(); }

    // The window after one fill of text from an empty window.
    std::vector<std::string> fill(const std::string &text, bool markup, bool pinyin = false)
    {
        // The text and both switches have to be in place before the fill, which reads them. They
        // stay set afterwards, so a test may call syPrep_Fill again to go on with the same text.
        src.setText(text);
        p->markup = markup;
        p->pinyinInput = pinyin;
        // Table rows share one SyPrep; without the clear, tokens of the row before would stand
        // ahead of this row's.
        syPrep_ClearWindow(p.get());
        syPrep_Fill(p.get());
        return typed(windowTokens(*p));
    }
};

// The type numbers in the rows: 1 a tag, 2 a symbol, 3 digits, 4 a decimal, 5 Latin letters, 6
// Chinese text, 7 a pinyin syllable with its tone, 8 typed pinyin without one.
struct MergeCase {
    const char *text;
    bool markup;
    bool pinyin;
    std::vector<std::string> tokens;
};

// Many rows come in pairs that differ only in a switch or a single character, so that each merge
// is shown next to the nearest input that must not merge. "[=chuang...]" style rows, for instance,
// differ by one letter or by the sign in front.
TEST_F(TokenizerTest, MergesOnTheTail)
{
    // Only reading annotations put a space after the code. In typed pinyin the code stands alone,
    // as the "a:b" row expects.
    const std::string cf = "\xCF ";  // "：" rewritten: pinyin colon code, space
    const std::string cc = "\xCE ";  // "，" rewritten
    // Some expected strings are split, as in "\xCD" "an", because a hex escape takes in all hex
    // digits that follow it and "a" would be read as one. Joining the two halves would change the
    // byte.
    const std::vector<MergeCase> cases = {
        // Contractions and hyphenated words.
        {"don't", true, false, {T(5, "don't"), kEnd}},
        {"e-mail", true, false, {T(5, "e-mail"), kEnd}},
        {"o'-clock", true, false, {T(5, "o'-clock"), kEnd}},
        {"students' x", true, false, {T(5, "students"), T(2, "　"), T(5, "x"), kEnd}},
        {"students'", true, false, {T(5, "students"), kEnd}},
        {"cat'", true, false, {T(5, "cat"), T(2, "＇"), kEnd}},
        // Decimals, but not version or address numbers.
        {"3.14", true, false, {T(4, "3.14"), kEnd}},
        {"3.14米", true, false, {T(4, "3.14"), T(6, "米"), kEnd}},
        {"1.2.3", true, false, {T(3, "1"), T(2, "．"), T(3, "2"), T(2, "．"), T(3, "3"), kEnd}},
        {"1.2", true, false, {T(4, "1.2"), kEnd}},
        {"1.2.", true, false, {T(4, "1.2"), T(2, "．"), kEnd}},
        {".5.6", true, false, {T(2, "．"), T(3, "5"), T(2, "．"), T(3, "6"), kEnd}},
        // Tag shapes.
        {"[s5]", true, false, {T(1, "［s5］"), kEnd}},
        {"[s5]", false, false, {T(2, "［"), T(5, "s"), T(3, "5"), T(2, "］"), kEnd}},
        {"[a5]", true, false, {T(2, "［"), T(5, "a"), T(3, "5"), T(2, "］"), kEnd}},
        {"[q5]", true, false, {T(2, "［"), T(5, "q"), T(3, "5"), T(2, "］"), kEnd}},
        {"[u5]", true, false, {T(2, "［"), T(5, "u"), T(3, "5"), T(2, "］"), kEnd}},
        {"[p99999]", true, false, {T(1, "［p99999］"), kEnd}},
        {"[p99999]", false, false, {T(2, "［"), T(5, "p"), T(3, "99999"), T(2, "］"), kEnd}},
        {"［c3］路", false, false, {T(2, "［"), T(5, "c"), T(3, "3"), T(2, "］"), T(6, "路"), kEnd}},
        {"[]", true, false, {T(1, "［］"), kEnd}},
        {"[d]", true, false, {T(1, "［d］"), kEnd}},
        {"[w]", true, false, {T(1, "［w］"), kEnd}},
        {"[x]", true, false, {T(2, "［"), T(5, "x"), T(2, "］"), kEnd}},
        {"[ab]", true, false, {T(1, "［ab］"), kEnd}},
        {"[lb]", true, false, {T(2, "［"), T(5, "lb"), T(2, "］"), kEnd}},
        {"[Ab]", true, false, {T(2, "［"), T(5, "Ab"), T(2, "］"), kEnd}},
        {"[mc12]", true, false, {T(1, "［mc12］"), kEnd}},
        {"[me3]", true, false, {T(1, "［me3］"), kEnd}},
        {"[mx3]", true, false, {T(2, "［"), T(5, "mx"), T(3, "3"), T(2, "］"), kEnd}},
        {"[=zhong1]", true, false, {T(1, "［＝zhong1］"), kEnd}},
        {"[+chuang2]", true, false, {T(1, "［＋chuang2］"), kEnd}},
        {"[=chuangg2]", true, false,
         {T(2, "［"), T(2, "＝"), T(5, "chuangg"), T(3, "2"), T(2, "］"), kEnd}},
        {"[=hello]", true, false, {T(1, "［＝hello］"), kEnd}},
        {"[+hello]", true, false, {T(2, "［"), T(2, "＋"), T(5, "hello"), T(2, "］"), kEnd}},
        // Reading annotations with marks: each mark becomes its code and a
        // space, parentheses two spaces.
        {"[=a:b,c]", true, false, {"1:" + gbkString("［＝a") + cf + "b" + cc + "c" + gbkString("］"), kEnd}},
        {"[=(ab)]", true, false, {"1:" + gbkString("［＝") + "  ab  " + gbkString("］"), kEnd}},
        {"[=ni3 hao3]", true, false,
         {T(2, "［"), T(2, "＝"), T(5, "ni"), T(3, "3"), T(2, "　"), T(5, "hao"), T(3, "3"), T(2, "］"), kEnd}},
        // Pinyin typed by the user.
        {"bei3jing1", true, true, {T(7, "bei3"), T(7, "jing1"), kEnd}},
        {"bei3jing1", true, false, {T(5, "bei"), T(3, "3"), T(5, "jing"), T(3, "1"), kEnd}},
        {"lü4", true, true, {T(7, "lv4"), kEnd}},
        {"lǚ", true, true, {T(7, "lv3"), kEnd}},
        {"hǎo", true, true, {T(7, "hao3"), kEnd}},
        {"hǎo", true, false, {T(5, "h"), T(2, "ǎ"), T(5, "o"), kEnd}},
        {"ǎi", true, true, {T(7, "ai3"), kEnd}},
        {"ê", true, true, {T(2, "ê"), kEnd}},
        {"xi'an", true, true, {"8:xi\xCD" "an", kEnd}},
        {"a:b", true, true, {"8:a\xCF" "b", kEnd}},
        {"(ni)", true, true, {"8:", T(8, "ni"), "8:", kEnd}},
        {"[=zhong1]", true, true, {T(1, "［＝zhong1］"), kEnd}},
        {"12", true, true, {T(3, "12"), kEnd}},
    };
    // All rows run even when one fails, and the message names the text and both switches, since
    // the same text occurs under different settings.
    for (const MergeCase &c : cases) {
        EXPECT_EQ(fill(c.text, c.markup, c.pinyin), c.tokens)
            << c.text << " markup " << c.markup << " pinyin " << c.pinyin;
        // No row may switch the code page. The one with "c3" in it runs with markup off, so it
        // must stay plain tokens. The clear that follows keeps one failure from spreading to later
        // rows.
        EXPECT_TRUE(src.selected.empty()) << c.text;
        src.selected.clear();
    }
}

// The closing bracket is what triggers the search for an opening one, so the distance is counted
// in tokens already in the window, not in bytes.
TEST_F(TokenizerTest, TagLooksBackTwelveTokensAtMost)
{
    // "［" twelve tokens before "］": a tag; thirteen: none.
    EXPECT_EQ(fill("[=a,a,a,a,a,]", true).size(), 2u);
    EXPECT_EQ(windowTokens(*p)[0].type, SY_TOKEN_TAG);
    // The first text puts "［" at 0, "＝" at 1, five letter and comma pairs at 2 to 11 and "］" at
    // 12. The added "b" moves "］" to 13, so nothing merges: 14 tokens and the end entry make 15.
    const std::vector<std::string> far = fill("[=a,a,a,a,a,b]", true);
    ASSERT_EQ(far.size(), 15u);
    EXPECT_EQ(far[0], T(2, "［"));
    EXPECT_EQ(far[13], T(2, "］"));
}

TEST_F(TokenizerTest, TokensKeepTheirInputRanges)
{
    // UTF-8 widths: letters 1, 中 3, "，" 3, digits 1.
    fill("ab中，3.5 students' x", true);
    const std::vector<Tok> t = windowTokens(*p);
    // Start and end offsets, the end not included. Each range begins where the last one ended, so
    // no input byte is lost even when a token's text drops one: "students'" covers 12 to 21, nine
    // bytes for eight letters. The end entry is the empty range 23 to 23.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{0, 2},   {2, 5},   {5, 8},   {8, 11}, {11, 12},
                                                             {12, 21}, {21, 22}, {22, 23}, {23, 23}};
    ASSERT_EQ(t.size(), want.size());
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].start, want[i].first) << i;
        EXPECT_EQ(t[i].end, want[i].second) << i;
    }
    EXPECT_EQ(t[3].text, "3.5");
    EXPECT_EQ(t[5].text, "students");  // the apostrophe's byte stays in its range
}

// heard lists property and value pairs in the order they were reported, -1 for on and 0 for off;
// codePages lists the selections asked of the source.
struct TagCase {
    const char *text;
    std::vector<Heard> heard;
    std::vector<uint32_t> codePages;
    bool kept;  // the tag stays in the window
};

TEST_F(TokenizerTest, TagsActAtOnce)
{
    // Only these two speakers count as present. "[m10]" and "[m0]" therefore change nothing, while
    // 51 and 99, which have no bit in the mask, still turn both rule sets off.
    p->sectionMask = speakerBit(15) | speakerBit(22);
    // Whether a tag stays does not depend on its having an effect: "[c4]" selects nothing and is
    // still taken out, "[j12]" reports nothing and still stays.
    const std::vector<TagCase> cases = {
        {"[m15]", {{syProp_HongKongRules, -1}, {syProp_TaiwanTextRules, 0}}, {}, true},
        {"[m22]", {{syProp_HongKongRules, 0}, {syProp_TaiwanTextRules, -1}}, {}, true},
        {"[m10]", {}, {}, true},  // speaker 10 not in the packs
        {"[m0]", {}, {}, true},
        {"[m99]", {{syProp_HongKongRules, 0}, {syProp_TaiwanTextRules, 0}}, {}, true},
        {"[m51]", {{syProp_HongKongRules, 0}, {syProp_TaiwanTextRules, 0}}, {}, true},
        {"[j1]", {{syProp_TaiwanTextRules, -1}}, {}, true},
        {"[j0]", {{syProp_TaiwanTextRules, 0}}, {}, true},
        {"[j12]", {}, {}, true},
        {"[d]", {{syProp_Pinyin, 0}}, {}, true},
        {"[i1]", {{syProp_Pinyin, -1}}, {}, false},
        {"[i0]", {{syProp_Pinyin, 0}}, {}, false},
        {"[c0]", {}, {SYTTS_CP_GBK}, false},
        {"[c1]", {}, {SYTTS_CP_BIG5}, false},
        {"[c2]", {}, {SYTTS_CP_GBK}, false},
        {"[c3]", {}, {SYTTS_CP_UTF16LE}, false},
        {"[c4]", {}, {}, false},
        {"[s5]", {}, {}, true},
    };
    for (const TagCase &c : cases) {
        // Both recorders add to their lists, so they are emptied before the fill; otherwise a row
        // would be compared with the events of earlier rows as well.
        rig.rig.heard.clear();
        src.selected.clear();
        const std::vector<std::string> tokens = fill(c.text, true);
        EXPECT_EQ(rig.rig.heard, c.heard) << c.text;
        EXPECT_EQ(src.selected, c.codePages) << c.text;
        if (c.kept)
            EXPECT_EQ(tokens, (std::vector<std::string>{"1:" + fullWidthTag(c.text), kEnd})) << c.text;
        else
            EXPECT_EQ(tokens, (std::vector<std::string>{kEnd})) << c.text;
    }
    // Markup off: no tag, nothing acts.
    rig.rig.heard.clear();
    src.selected.clear();
    fill("[c3][i1][m15]", false);
    EXPECT_TRUE(rig.rig.heard.empty());
    EXPECT_TRUE(src.selected.empty());
    // Each of the three shapes splits into four tokens, bracket, letter, digits, bracket, and the
    // end entry makes 13.
    EXPECT_EQ(p->count, 13u);
}

TEST_F(TokenizerTest, WindowHoldsSixtySlots)
{
    // 70 symbols, no three alike in a row.
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += i % 2 == 0 ? "，" : "。";
    fill(text, true);
    EXPECT_EQ(p->count, kSyPrepTokenSlots);
    // Ten of the 70 symbols are still unread, so the stop came from the slots and not from the end
    // of the text.
    EXPECT_EQ(p->endOfInput, 0u);
    // Consumed slots count until they move down at 16.
    syPrep_Advance(p.get(), 10);
    // 10 is below 16, so the consumed slots stay in front. The next fill finds 10 + 50 = 60 slots
    // taken and can add nothing.
    EXPECT_EQ(p->windowStart, 10u);
    syPrep_Fill(p.get());
    EXPECT_EQ(p->count, 50u);
    // The stretch starts at slot 20, but the window then advances to 41. A start that lies among
    // the dropped slots becomes 0 instead of wrapping below it.
    p->stretchStart = 20;
    syPrep_Advance(p.get(), 31);
    EXPECT_EQ(p->windowStart, 0u);
    EXPECT_EQ(p->stretchStart, 0u);
    EXPECT_EQ(p->count, 19u);
    syPrep_Fill(p.get());
    // 19 tokens were left and the last 10 symbols now fit, followed by the end entry.
    const std::vector<Tok> t = windowTokens(*p);
    ASSERT_EQ(t.size(), 19u + 10u + 1u);
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        // 10 + 31 = 41 symbols were consumed before the window's first token, and each takes three
        // UTF-8 bytes. This shows that moving slots down keeps text and input offsets with their
        // tokens.
        const size_t ch = 41 + i;  // character index in the text
        EXPECT_EQ(t[i].text, gbkString(ch % 2 == 0 ? "，" : "。")) << i;
        EXPECT_EQ(t[i].start, 3 * ch) << i;
    }
    EXPECT_EQ(t.back().type, SY_TOKEN_NONE);
}

TEST_F(TokenizerTest, MovingDownKeepsTheStretchStart)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += i % 2 == 0 ? "，" : "。";
    fill(text, true);
    // At 15 nothing moves yet. The further 2 make 17, which passes the limit, and the stretch
    // start follows by the same amount: 20 - 17 = 3.
    syPrep_Advance(p.get(), 15);
    p->stretchStart = 20;
    syPrep_Advance(p.get(), 2);
    EXPECT_EQ(p->windowStart, 0u);
    EXPECT_EQ(p->stretchStart, 3u);
    EXPECT_EQ(windowTokens(*p)[0].start, 3u * 17u);
}

TEST_F(TokenizerTest, TextMovesToTheStartPast128Bytes)
{
    // 中文 (4 bytes) and "，" (2 bytes) by turns: 6 bytes a pair.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "中文，";
    fill(text, true);
    EXPECT_EQ(p->count, kSyPrepTokenSlots);
    // 21 pairs = 126 bytes: stays; one more token (4 bytes) passes 128.
    syPrep_Advance(p.get(), 42);
    // 42 consumed slots have already passed the slot limit, yet the text stays put: slots and text
    // bytes move down by separate limits.
    EXPECT_EQ(p->consumed, 126u);
    // 126 + 4 = 130 bytes consumed, so the remaining text is moved to the front and the offsets
    // are lowered with it.
    syPrep_Advance(p.get(), 1);
    EXPECT_EQ(p->consumed, 0u);
    EXPECT_EQ(p->offsets[p->windowStart], 0u);
    const std::vector<Tok> t = windowTokens(*p);
    // 60 - 43 = 17 tokens, with no end entry, because nothing was filled again after the advance.
    ASSERT_EQ(t.size(), 17u);
    EXPECT_EQ(t[0].text, gbkString("，"));
    EXPECT_EQ(t[1].text, gbkString("中文"));
    // Nine commas and eight words are left: 8 * 6 + 2 = 50 bytes.
    EXPECT_EQ(p->used, 17u / 2 * 6 + 2);
}

TEST_F(TokenizerTest, FullTextBufferStopsTheFill)
{
    // 200 Chinese characters: 400 GBK bytes, more than the buffer holds.
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "路";
    fill(text, true);
    ASSERT_EQ(p->count, 1u);
    // The characters merge into one token, which takes 384 / 2 = 192 of them and ends on a whole
    // character.
    EXPECT_EQ(p->lengths[0], kSyPrepTextBytes);
    EXPECT_EQ(p->endOfInput, 0u);
    // Consuming the only token frees the whole buffer, so the second fill has room for the other 8
    // characters. Their 16 bytes must start at input byte 576: the character that did not fit is
    // neither lost nor read twice.
    syPrep_Advance(p.get(), 1);
    syPrep_Fill(p.get());
    const std::vector<Tok> t = windowTokens(*p);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text.size(), 16u);
    EXPECT_EQ(t[0].start, 192u * 3u);
    EXPECT_EQ(t[0].end, 200u * 3u);
    EXPECT_EQ(t[1].type, SY_TOKEN_NONE);
}

// A source that answers runs that deliver nothing and never move on.
struct StuckSource {
    // Must stay the first member: self() casts the selector's address straight back to the
    // StuckSource around it.
    syCpSelector base{&kOps};
    uint32_t reads = 0;
    static StuckSource *self(syCpSelector *s) { return reinterpret_cast<StuckSource *>(s); }
    static void release(syCpSelector *) {}
    static uint32_t currentCodePage(syCpSelector *) { return SYTTS_CP_GBK; }
    static int selectCodePage(syCpSelector *, uint32_t) { return 0; }
    static void rewind(syCpSelector *) {}
    static uint32_t position(syCpSelector *) { return 7; }
    static void seek(syCpSelector *, uint32_t) {}
    // Answers with a class and no bytes, while position() stays at 7, so neither the length nor
    // the position shows progress. The counter tells how often the tokenizer asked again.
    static uint32_t readRun(syCpSelector *s, uint8_t *, uint32_t *len)
    {
        ++self(s)->reads;
        *len = 0;
        return SY_CP_CLASS_GB4;
    }
    // The entries are matched by position, so their order must follow the fields of
    // syCpSelectorOps.
    static constexpr syCpSelectorOps kOps = {&release, &currentCodePage, &selectCodePage, &rewind,
                                             &position, &seek,            &readRun};
};

TEST_F(TokenizerTest, SourceThatNeverMovesEndsTheInput)
{
    StuckSource stuck;
    p->source = &stuck.base;
    syPrep_ClearWindow(p.get());
    syPrep_Fill(p.get());
    // Without a limit on reads that bring nothing, the fill would loop for good. It gives up after
    // exactly this many and closes the window as at a normal end of input.
    EXPECT_EQ(stuck.reads, kSyPrepStallReads);
    EXPECT_EQ(p->endOfInput, 1u);
    EXPECT_EQ(typed(windowTokens(*p)), std::vector<std::string>{kEnd});
}

}  // namespace
