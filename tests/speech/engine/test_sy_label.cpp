// Phonetic labelling. The alignment and writing operations run here over a
// preprocessor record filled by hand (the characters' code points, their
// byte positions, the collected pinyin) and a reading table over
// writer-made sections, so every expectation is worked out by hand: the
// pinyin each character gets, the bytes of the labelled text per code page,
// and - for the reading-mode search - a literal depth-first search written
// here from the rule itself, compared on random small cases. Then the whole
// labelling through syTTS_SymbolLabel over the data set's voice pack (its
// generated mapper, code-page and reading sections), with the labelled
// texts written by hand.
#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/data/sy_syllables.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_prep_private.h"
#include "speech/engine/text/sy_prep.h"
#include "speech/engine/text/sy_readings.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/tables.h"

namespace navi::speechtest {
namespace {

// A name missing from the inventory is reported by EXPECT_GE but the function still returns the
// negative index, so the test goes on and later failures may only follow from the first.
int syl(const std::string &name)
{
    const int32_t id = sySyllable_Find(name.data(), static_cast<uint32_t>(name.size()));
    EXPECT_GE(id, 0) << name;
    return id;
}

// A reading written as "zhong1".
uint16_t reading(const std::string &text)
{
    // The last character is the tone digit and the rest is the name: "zhong1" gives tone 1 and the
    // syllable "zhong". The text must not be empty, and a tone is one digit.
    const uint8_t tone = static_cast<uint8_t>(text.back() - '0');
    return irf::readingValue(static_cast<uint16_t>(syl(text.substr(0, text.size() - 1))), tone);
}

// Characters (code point -> readings in order) as one keyed section.
struct CharSpec {
    uint32_t cp;
    // The order is significant: when the pinyin carries no tones, the reading listed first wins
    // among equals, as with zhong1 before zhong4.
    std::vector<std::string> readings;
};

// A selector that only answers its code page (the labelling operations ask
// nothing else of it once the text is tokenized).
struct CodePageOnly {
    // Must stay the first member: current() gets a pointer to base and casts it back to the whole
    // object, which works only while both share one address.
    syCpSelector base{};
    uint32_t codePage = SYTTS_CP_GBK;

    static uint32_t current(syCpSelector *s) { return reinterpret_cast<CodePageOnly *>(s)->codePage; }
    // The code-page query is the one slot filled in. An operation under test that called another
    // slot would jump through a null pointer.
    static constexpr syCpSelectorOps kOps = {nullptr, &CodePageOnly::current, nullptr, nullptr,
                                             nullptr, nullptr,                nullptr};
    CodePageOnly() { base.ops = &kOps; }
};

// A preprocessor record as checkLabelText leaves it: one 4-byte code-point
// token per character, the characters' byte positions in the caller's text,
// and the pinyin as collectLabelPinyin leaves it.
class LabelRecord : public ::testing::Test {
protected:
    // The rig owns the environment and packs that the table is opened over, and the record keeps
    // pointers to both table and environment. A test therefore calls readings() before record(),
    // and calls record() again after each new table.
    std::unique_ptr<TextRig> rig;
    syCharReadings *table = nullptr;
    std::unique_ptr<SyPrep> prep;
    CodePageOnly selector;

    void SetUp() override { prep = std::make_unique<SyPrep>(); }

    void TearDown() override { closeTable(); }

    // Safe to repeat: with no rig open it returns at once, so readings() and TearDown can both
    // call it whatever state the test stopped in.
    void closeTable()
    {
        if (!rig)
            return;
        // The table is given back while the rig's environment still exists, since closing it needs
        // that environment. It may be null here if opening failed.
        if (table != nullptr)
            closeCharReadings(rig->env(), table);
        table = nullptr;
        rig->close();
        rig.reset();
    }

    // The reading table over chars (one keyed section over the BMP).
    void readings(const std::vector<CharSpec> &chars)
    {
        // A previous table and its rig go first, so a loop over cases can build a new table each
        // round.
        closeTable();
        std::vector<irf::CharReadings> list;
        for (const CharSpec &c : chars) {
            irf::CharReadings r{c.cp, {}};
            for (const std::string &text : c.readings)
                r.readings.push_back(reading(text));
            // Characters are handed over in the order the test lists them; commonChars() is not
            // sorted by code point.
            list.push_back(r);
        }
        std::string error;
        std::optional<irf::Bytes> bytes = irf::writeReadings(irf::ReadingKind::Keyed, 0x3000, 0xFFFF, list, &error);
        // A fatal assertion leaves this helper only. The calling test continues, with no table
        // open.
        ASSERT_TRUE(bytes.has_value()) << error;
        rig = std::make_unique<TextRig>();
        rig->open(textPack({{syId_Readings0, *bytes}}));
        table = openCharReadings(rig->env(), 1, rig->packs);
        ASSERT_NE(table, nullptr);
    }

    // The characters (code points) with byteWidth bytes each in the caller's
    // text, and the collected pinyin.
    void record(const std::vector<uint32_t> &cps, const std::string &pinyin, uint32_t byteWidth = 2)
    {
        // A fresh record per call drops the names, tones and error flags of the previous
        // alignment, so no case can pass on leftovers.
        prep = std::make_unique<SyPrep>();
        SyPrep &p = *prep;
        // Reads the environment through the rig, so readings() must have run first; without it the
        // rig is null.
        p.env = rig->env();
        p.readings = table;
        // Marked as loaded, so that the table set above is the one the record uses.
        p.readingsState = kSyReadingsLoaded;
        // The record holds a pointer to the selector, not its code page, so a test may change
        // selector.codePage before or after this call.
        p.source = &selector.base;
        ASSERT_LE(cps.size(), kSyPrepLabelChars);
        for (size_t i = 0; i < cps.size(); ++i) {
            p.types[i] = SY_TOKEN_CHINESE;
            p.offsets[i] = static_cast<uint16_t>(4 * i);
            p.lengths[i] = 4;
            // The code point is stored low byte first: U+4E2D becomes 2D 4E 00 00, at offset 4 * i
            // of the token text.
            for (int b = 0; b < 4; ++b)
                p.text[4 * i + b] = static_cast<uint8_t>(cps[i] >> (8 * b));
            // Positions are in the caller's encoding, not in the 4-byte token text. With byteWidth
            // 3 the second character covers bytes 3 up to, not including, 6.
            p.starts[i] = static_cast<uint32_t>(i * byteWidth);
            p.ends[i] = static_cast<uint32_t>((i + 1) * byteWidth);
        }
        p.count = static_cast<uint8_t>(cps.size() + 1);  // the end token follows
        p.types[cps.size()] = SY_TOKEN_NONE;
        // The label counts characters only, one fewer than the token count, which includes the end
        // token.
        p.label.count = static_cast<uint8_t>(cps.size());
        // The label's positions point into the record's own arrays, so they are valid only as long
        // as this record lives.
        p.label.starts = p.starts;
        p.label.ends = p.ends;
        // One byte of the pinyin buffer is kept for the terminating zero written below; the stored
        // length leaves it out.
        ASSERT_LE(pinyin.size(), kSyPrepPinyinBytes - 1);
        std::memcpy(p.label.pinyin, pinyin.data(), pinyin.size());
        p.label.pinyin[pinyin.size()] = 0;
        p.label.pinyinLength = static_cast<uint16_t>(pinyin.size());
    }

    uint32_t align(uint32_t exact) { return syPrep_AlignLabel(&prep->base, exact); }

    // The chosen readings as "name+tone" texts.
    std::vector<std::string> chosen() const
    {
        // Name and tone are joined into the spelling the tables use, so "zhong" with tone 1
        // compares as "zhong1". Meaningful only after an alignment that returned 0.
        std::vector<std::string> out;
        for (uint32_t i = 0; i < prep->label.count; ++i)
            out.push_back(std::string(prep->label.names[i]) + std::to_string(prep->label.tones[i]));
        return out;
    }
};

// The characters are 中 国 重 庆 长 沙 略 嗯 呣 哟. The 4 in kZhong4 only tells 重 from 中; it does not fix
// the reading, as 重 also has chong2.
constexpr uint32_t kZhong = 0x4E2D, kGuo = 0x56FD, kZhong4 = 0x91CD, kQing = 0x5E86, kChang = 0x957F,
                   kSha = 0x6C99, kLve = 0x7565, kEn = 0x55EF, kM = 0x5463, kYo = 0x54DF;

// Holds characters with two syllables (重, 长), with one syllable in two tones (中), and with
// syllables that users spell in a second way (略, 嗯, 呣, 哟).
std::vector<CharSpec> commonChars()
{
    return {{kZhong, {"zhong1", "zhong4"}}, {kGuo, {"guo2"}},  {kZhong4, {"zhong4", "chong2"}},
            {kQing, {"qing4"}},             {kChang, {"zhang3", "chang2"}}, {kSha, {"sha1"}},
            {kLve, {"lve4"}},               {kEn, {"n2", "ng2"}},  {kM, {"m2"}},
            {kYo, {"yo1"}}};
}

// Exact mode cuts the pinyin into letters plus a tone digit and needs one such group per
// character. The table's readings are not consulted for the choice: 中国 with "zhong4guo3" keeps
// tone 3 for 国, though the table lists only guo2.
TEST_F(LabelRecord, ExactModeReadsSyllableAndToneFromThePinyin)
{
    struct Case {
        std::vector<uint32_t> cps;
        const char *pinyin;
        uint32_t result;
        std::vector<std::string> names;
    };
    // The failing rows cover both directions of a count mismatch, missing or misplaced digits, and
    // unknown or overlong names. The row without characters shows that pinyin made of separators
    // alone counts as empty.
    const Case cases[] = {
        {{kZhong, kGuo}, "zhong1guo2", 0, {"zhong1", "guo2"}},
        {{kZhong, kGuo}, "Zhong1 GUO2 ", 0, {"zhong1", "guo2"}},
        {{kZhong, kGuo}, "zhong4guo3", 0, {"zhong4", "guo3"}},  // the pinyin decides, not the readings
        {{kLve}, "lue4", 0, {"lve4"}},                         // user forms find the inventory's names
        {{kLve}, "lve4", 0, {"lve4"}},
        {{kEn}, "fng2", 0, {"ng2"}},
        {{kEn}, "ng2", 0, {"ng2"}},
        {{kEn}, "fn2", 0, {"n2"}},
        {{kM}, "fm2", 0, {"m2"}},
        {{kYo}, "io1", 0, {"yo1"}},
        {{}, " , ", 0, {}},
        {{kZhong, kGuo}, "zhong1", SYTTS_ERR_ARGUMENT, {}},          // a character left
        {{kZhong}, "zhong1guo2", SYTTS_ERR_ARGUMENT, {}},            // a syllable left
        {{kZhong, kGuo}, "zhongguo", SYTTS_ERR_ARGUMENT, {}},        // no tone digit
        {{kZhong}, "zhong", SYTTS_ERR_ARGUMENT, {}},
        {{kZhong}, "zhonx1", SYTTS_ERR_ARGUMENT, {}},                // no syllable
        {{kZhong}, "zhuangzhuang1", SYTTS_ERR_ARGUMENT, {}},         // more than 10 letters
        {{kZhong}, "1zhong1", SYTTS_ERR_ARGUMENT, {}},
        {{kZhong}, "zhong1 2", SYTTS_ERR_ARGUMENT, {}},
    };
    // One table serves every row, since only the characters and the pinyin differ; the record is
    // rebuilt for each.
    readings(commonChars());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pinyin);
        record(c.cps, c.pinyin);
        EXPECT_EQ(align(1), c.result);
        // After a failure the names and tones have no expected value, so they are compared for
        // successful rows only.
        if (c.result == 0) {
            EXPECT_EQ(chosen(), c.names);
        }
    }
}

// Without tone digits, each character must take one of its own readings and together they must use
// up the pinyin. For 重庆 "chongqing" rules out zhong4, leaving chong2 and qing4. A digit in the
// pinyin matches no syllable, so "zhong1guo2" fails in this mode.
TEST_F(LabelRecord, ReadingModeTakesTheTonesFromTheReadings)
{
    struct Case {
        std::vector<CharSpec> chars;
        std::vector<uint32_t> cps;
        const char *pinyin;
        uint32_t result;
        std::vector<std::string> names;
    };
    const uint32_t kXi = 0x897F, kAn = 0x5B89;
    // Both characters are given readings that make "xinan" ambiguous: xi1 + nan2 and xin1 + an1
    // spell the same five letters.
    const std::vector<CharSpec> xian = {{kXi, {"xi1", "xin1"}}, {kAn, {"an1", "nan2"}}};
    const std::vector<Case> cases = {
        {commonChars(), {kZhong, kGuo}, "zhongguo", 0, {"zhong1", "guo2"}},  // the tone listed first
        {commonChars(), {kZhong, kGuo}, "ZhongGuo", 0, {"zhong1", "guo2"}},
        {commonChars(), {kZhong4, kQing}, "chongqing", 0, {"chong2", "qing4"}},
        {commonChars(), {kChang, kSha}, "changsha", 0, {"chang2", "sha1"}},
        {commonChars(), {kLve}, "lue", 0, {"lve4"}},  // user forms match the inventory's names
        {commonChars(), {kEn}, "fng", 0, {"ng2"}},
        {commonChars(), {kEn}, "n", 0, {"n2"}},
        {commonChars(), {kYo}, "io", 0, {"yo1"}},
        {commonChars(), {kZhong, kGuo}, "zhongguoa", SYTTS_ERR_ARGUMENT, {}},
        {commonChars(), {kZhong, kGuo}, "zhong1guo2", SYTTS_ERR_ARGUMENT, {}},
        {commonChars(), {kZhong, kGuo}, "zhonggu", SYTTS_ERR_ARGUMENT, {}},
        // xi|nan and xin|an both use the whole pinyin: with equal marks the
        // first in candidate order wins; a capital after a syllable outranks.
        {xian, {kXi, kAn}, "xinan", 0, {"xi1", "nan2"}},
        {xian, {kXi, kAn}, "XinAn", 0, {"xin1", "an1"}},
        {xian, {kXi, kAn}, "xi nan", 0, {"xi1", "nan2"}},
        {xian, {kXi, kAn}, "xin an", 0, {"xin1", "an1"}},
        {{{kXi, {"xi1"}}}, {kXi, kAn}, "xian", SYTTS_ERR_ARGUMENT, {}},  // a character without readings
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pinyin);
        // Rows bring their own characters, so the table is reopened for each. It has to come
        // before record(), which copies the table pointer and the environment.
        readings(c.chars);
        record(c.cps, c.pinyin);
        EXPECT_EQ(align(0), c.result);
        if (c.result == 0) {
            EXPECT_EQ(chosen(), c.names);
        }
    }
}

TEST_F(LabelRecord, AnErrorFlagStopsAlignmentAndWriting)
{
    readings(commonChars());
    record({kZhong}, "zhong1");
    // Set after record(), because record() replaces the whole preprocessor record and would lose
    // the flag.
    prep->label.errors = kSyLabelNotChinese;
    // The two operations report the flag differently: alignment returns 0xFFFF, writing returns
    // the argument error.
    EXPECT_EQ(align(1), 0xFFFFu);
    const uint8_t text[2] = {0xD6, 0xD0};
    uint8_t out[64];
    uint32_t size = sizeof out;
    // The 64-byte buffer has ample room for the 11 bytes of one labelled character, so the refusal
    // comes from the flag and not from lack of space.
    EXPECT_EQ(syPrep_WriteLabel(&prep->base, text, 2, out, &size, 1), SYTTS_ERR_ARGUMENT);
}

// ---- Reading mode against a literal depth-first search ----

struct Assignment {
    std::vector<std::pair<int, int>> picks;  // syllable, tone per character
    bool found = false;
};

// Spellings of a syllable name: itself and its pair's other form.
std::vector<std::string> spellings(const std::string &name)
{
    // Either form can be the inventory's name, so both sides of a pair are checked against the
    // given name. "n" yields "n" and "fn"; "yo" yields "yo" and "io"; a name in no pair yields
    // itself alone.
    static const std::pair<const char *, const char *> kPairs[] = {{"lue", "lve"}, {"nue", "nve"}, {"ng", "fng"},
                                                                   {"n", "fn"},    {"io", "yo"},   {"m", "fm"}};
    std::vector<std::string> out{name};
    for (const auto &pair : kPairs) {
        if (name == pair.first)
            out.push_back(pair.second);
        if (name == pair.second)
            out.push_back(pair.first);
    }
    return out;
}

// Skips everything that is neither letter nor digit. The cast matters because isalnum is undefined
// for negative char values.
size_t skipSeparators(const std::string &p, size_t pos)
{
    while (pos < p.size() && !std::isalnum(static_cast<unsigned char>(p[pos])))
        ++pos;
    return pos;
}

// Every complete assignment in depth-first order (characters in order,
// candidates in reading order); the first with the highest sum of marks.
void dfs(const std::vector<std::vector<std::pair<int, int>>> &readingsOf, const std::string &pinyin, size_t i,
         size_t pos, int score, std::vector<std::pair<int, int>> &path, int &bestScore, Assignment &best)
{
    // Skipping before the end test lets separators after the last syllable count as used, so "nan
    // " is complete with one character.
    pos = skipSeparators(pinyin, pos);
    if (i == readingsOf.size()) {
        // A complete assignment must use the whole pinyin. The strict comparison keeps the earlier
        // of two equal scores, which is what makes candidate order decide ties.
        if (pos == pinyin.size() && score > bestScore) {
            bestScore = score;
            best.picks = path;
            best.found = true;
        }
        return;
    }
    // Repeated readings of a character are walked once. A repeat could only tie with the first
    // walk and lose, so skipping it saves time without changing the result.
    std::vector<std::pair<int, int>> seen;
    for (const auto &r : readingsOf[i]) {
        if (std::find(seen.begin(), seen.end(), r) != seen.end())
            continue;
        seen.push_back(r);
        for (const std::string &s : spellings(sySyllable_Name(static_cast<uint32_t>(r.first)))) {
            // Checked before the letters are compared, so the loop below cannot index past the end
            // of the pinyin.
            if (pos + s.size() > pinyin.size())
                continue;
            bool match = true;
            // Only the pinyin is lowered, since the syllable names are lower case already.
            for (size_t k = 0; k < s.size(); ++k)
                match = match && std::tolower(static_cast<unsigned char>(pinyin[pos + k])) == s[k];
            if (!match)
                continue;
            const size_t end = pos + s.size();
            // A syllable followed directly by a capital scores 65, any other 64. For "XinAn", xin
            // + an gives 65 + 64 = 129 and xi + nan gives 64 + 64 = 128, so the capital A moves
            // the cut. A separator after the syllable scores 64 as well.
            const int mark = end < pinyin.size() && std::isupper(static_cast<unsigned char>(pinyin[end])) ? 'A' : '@';
            // The path is extended for the recursive call and restored afterwards, so the next
            // candidate starts from the same prefix.
            path.push_back(r);
            dfs(readingsOf, pinyin, i + 1, end, score + mark, path, bestScore, best);
            path.pop_back();
        }
    }
}

TEST_F(LabelRecord, ReadingModeEqualsTheLiteralSearchOnRandomCases)
{
    // Short syllables that run into each other, so most pinyin strings can be
    // cut in several ways.
    const std::vector<std::string> pool = {"a", "an", "ang", "na", "nan", "nang", "ga", "gan", "gang",
                                           "n",  "ng", "e",   "en", "ne",  "nen",  "ge", "gen"};
    // A fixed seed, and plain remainders instead of library distributions, give the same cases on
    // every platform, so a failing round can be repeated.
    std::mt19937 random(20261215u);
    int compared = 0, solved = 0;
    for (int round = 0; round < 300; ++round) {
        // One to six characters with at most four readings each keep the exhaustive search small
        // enough to run 300 times.
        const size_t count = 1 + random() % 6;
        std::vector<CharSpec> chars;
        std::vector<uint32_t> cps;
        std::vector<std::vector<std::pair<int, int>>> readingsOf;
        std::string pinyin;
        for (size_t i = 0; i < count; ++i) {
            // Each position gets its own code point, so no two characters of a round share an
            // entry in the table.
            const uint32_t cp = 0x4E00 + static_cast<uint32_t>(i);
            CharSpec spec{cp, {}};
            std::vector<std::pair<int, int>> list;
            const size_t n = 1 + random() % 4;
            for (size_t k = 0; k < n; ++k) {
                const std::string name = pool[random() % pool.size()];
                const int tone = 1 + static_cast<int>(random() % 5);
                // Both lists are filled together and in the same order. The table and the literal
                // search must see identical candidate orders, or ties would be settled
                // differently.
                spec.readings.push_back(name + std::to_string(tone));
                list.push_back({syl(name), tone});
            }
            // The pinyin mostly follows one of the readings.
            std::string piece = spec.readings[random() % n];
            // Reading mode takes pinyin without tones, so the digit is removed from the chosen
            // reading.
            piece.pop_back();  // the tone digit
            // About one piece in eight is drawn from the pool regardless of the character's
            // readings, which produces rounds that cannot be aligned.
            if (random() % 8 == 0)
                piece = pool[random() % pool.size()];
            // Capitals on about a third of the pieces give assignments unequal marks, so the
            // scoring is tested as well as the tie rule.
            if (random() % 3 == 0)
                piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
            pinyin += piece;
            if (random() % 6 == 0)
                pinyin += random() % 2 == 0 ? " " : "'";
            chars.push_back(spec);
            cps.push_back(cp);
            readingsOf.push_back(list);
        }
        SCOPED_TRACE(pinyin);
        readings(chars);
        record(cps, pinyin);
        Assignment expected;
        std::vector<std::pair<int, int>> path;
        // Below any reachable score, so the first complete assignment is accepted.
        int bestScore = -1;
        dfs(readingsOf, pinyin, 0, 0, 0, path, bestScore, expected);
        const uint32_t result = align(0);
        ++compared;
        // When the literal search finds nothing the operation must fail too, and there are no
        // picks to compare.
        if (!expected.found) {
            EXPECT_EQ(result, SYTTS_ERR_ARGUMENT);
            continue;
        }
        ++solved;
        ASSERT_EQ(result, 0u);
        for (size_t i = 0; i < count; ++i) {
            // Name and tone are compared separately for each character, so an equally complete but
            // differently cut result is still caught.
            EXPECT_STREQ(prep->label.names[i], sySyllable_Name(static_cast<uint32_t>(expected.picks[i].first)));
            EXPECT_EQ(prep->label.tones[i], expected.picks[i].second);
        }
    }
    // Guards against an empty comparison: enough rounds must align, and at least one must not.
    EXPECT_GT(solved, 100) << "the random cases hardly ever align";
    EXPECT_LT(solved, compared) << "the random cases never fail";
}

// 33 characters of short polyphones that can be cut in many ways: the
// literal search would walk an astronomic number of paths.
TEST_F(LabelRecord, ReadingModeOfThirtyThreeAmbiguousCharactersEnds)
{
    std::vector<CharSpec> chars;
    std::vector<uint32_t> cps;
    std::string pinyin;
    for (uint32_t i = 0; i < kSyPrepLabelChars; ++i) {
        // Of these readings nan1 is the longest that fits the text, as no g occurs in it. 33
        // characters must cover 33 * 3 = 99 letters, so the only full alignment takes nan1 for
        // every character, although a, an, na and n all match along the way.
        chars.push_back({0x4E00 + i, {"a1", "an1", "na1", "nan1", "n1", "ang1", "nang1", "ng1", "e1", "en1"}});
        cps.push_back(0x4E00 + i);
        pinyin += "nan";
    }
    pinyin += "b";  // nothing can use this letter: no alignment at all
    readings(chars);
    record(cps, pinyin);
    EXPECT_EQ(align(0), SYTTS_ERR_ARGUMENT);
    // Without the last letter the same table and characters align, which shows that the failure
    // above came from the "b" alone.
    pinyin.pop_back();
    record(cps, pinyin);
    EXPECT_EQ(align(0), 0u);
}

// ---- Writing ----

TEST_F(LabelRecord, WritesEveryCodePageByHand)
{
    readings(commonChars());
    struct Case {
        uint32_t codePage;
        std::vector<uint8_t> text;  // the caller's 中国
        uint32_t width;             // bytes per character in it
        uint32_t exact;
        std::vector<uint8_t> expected;
        uint32_t result;
    };
    // Takes the characters without the terminating zero, as the labelled text has none either.
    auto ascii = [](const char *s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
    auto cat = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Widens ASCII to UTF-16 by adding a zero byte to each character, before it for big-endian and
    // after it for little-endian: "[" becomes 00 5B or 5B 00.
    auto wide = [](const char *s, bool be) {
        std::vector<uint8_t> out;
        for (; *s != 0; ++s) {
            if (be)
                out.push_back(0);
            out.push_back(static_cast<uint8_t>(*s));
            if (!be)
                out.push_back(0);
        }
        return out;
    };
    const std::vector<uint8_t> gbk = {0xD6, 0xD0, 0xB9, 0xFA}, big5 = {0xA4, 0xA4, 0xB0, 0xEA},
                               utf8 = {0xE4, 0xB8, 0xAD, 0xE5, 0x9B, 0xBD}, le = {0x2D, 0x4E, 0xFD, 0x56},
                               be = {0x4E, 0x2D, 0x56, 0xFD};
    // The second row aligns in exact mode like the others but writes with exact 0, so the "+"
    // follows the argument of the writing call, not the way the readings were found. Each row's
    // character bytes are expected back unchanged; only the labels take the width of the code
    // page. An unknown code page gives 0xFFFF, not the argument error.
    const std::vector<Case> cases = {
        {SYTTS_CP_GBK, gbk, 2, 1, cat({{0xD6, 0xD0}, ascii("[=zhong1]"), {0xB9, 0xFA}, ascii("[=guo2]")}), 0},
        {SYTTS_CP_GBK, gbk, 2, 0, cat({{0xD6, 0xD0}, ascii("[+zhong1]"), {0xB9, 0xFA}, ascii("[+guo2]")}), 0},
        {SYTTS_CP_BIG5, big5, 2, 1, cat({{0xA4, 0xA4}, ascii("[=zhong1]"), {0xB0, 0xEA}, ascii("[=guo2]")}), 0},
        {SYTTS_CP_UTF8, utf8, 3, 1,
         cat({{0xE4, 0xB8, 0xAD}, ascii("[=zhong1]"), {0xE5, 0x9B, 0xBD}, ascii("[=guo2]")}), 0},
        {SYTTS_CP_UTF16LE, le, 2, 1, cat({{0x2D, 0x4E}, wide("[=zhong1]", false), {0xFD, 0x56}, wide("[=guo2]", false)}),
         0},
        {SYTTS_CP_UTF16BE, be, 2, 1, cat({{0x4E, 0x2D}, wide("[=zhong1]", true), {0x56, 0xFD}, wide("[=guo2]", true)}),
         0},
        {SYTTS_CP_US, gbk, 2, 1, cat({{0xD6, 0xD0}, ascii("[=zhong1]"), {0xB9, 0xFA}, ascii("[=guo2]")}), 0},
        {SYTTS_CP_PHONETIC, gbk, 2, 1, cat({{0xD6, 0xD0}, ascii("[=zhong1]"), {0xB9, 0xFA}, ascii("[=guo2]")}), 0},
        {12345, gbk, 2, 1, {}, 0xFFFFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codePage);
        selector.codePage = c.codePage;
        // The width sets the character positions: the UTF-8 row needs 3 bytes per character, the
        // others 2.
        record({kZhong, kGuo}, "zhong1guo2", c.width);
        ASSERT_EQ(align(1), 0u);
        // Sixteen bytes more than needed, filled with 0xEE, so that the success rows are not
        // limited by space and extra output shows.
        std::vector<uint8_t> out(c.expected.size() + 16, 0xEE);
        // Passed in as the capacity and read back as the number of bytes written.
        uint32_t size = static_cast<uint32_t>(out.size());
        EXPECT_EQ(syPrep_WriteLabel(&prep->base, c.text.data(), static_cast<uint32_t>(c.text.size()), out.data(),
                                    &size, c.exact),
                  c.result);
        if (c.result != 0)
            continue;
        // Fatal, because the range compared below and the byte looked at after it are both
        // addressed through size.
        ASSERT_EQ(size, c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + size), c.expected);
        EXPECT_EQ(out[size], 0xEE) << "no terminator is written";
    }
}

// The label holds the engine's own spelling, whichever form the user typed: n, m and ng are
// written as fn, fm and fng, lue as lve and io as yo.
TEST_F(LabelRecord, WritesTheEngineNamesOfUserForms)
{
    readings(commonChars());
    const std::vector<uint8_t> text = {0xB0, 0xA1, 0xB0, 0xA2, 0xB0, 0xA3, 0xB0, 0xA4};  // four stand-in characters
    record({kLve, kEn, kM, kYo}, "lue4 n2 m2 io1");
    ASSERT_EQ(align(1), 0u);
    uint8_t out[128];
    uint32_t size = sizeof out;
    ASSERT_EQ(syPrep_WriteLabel(&prep->base, text.data(), static_cast<uint32_t>(text.size()), out, &size, 1), 0u);
    const std::string written(reinterpret_cast<const char *>(out), size);
    EXPECT_EQ(written, "\xB0\xA1[=lve4]\xB0\xA2[=fn2]\xB0\xA3[=fm2]\xB0\xA4[=yo1]");
    record({kEn}, "ng2");
    ASSERT_EQ(align(1), 0u);
    // The previous call replaced size with the length it wrote, so the full capacity is set again.
    size = sizeof out;
    ASSERT_EQ(syPrep_WriteLabel(&prep->base, text.data(), 2, out, &size, 1), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), size), "\xB0\xA1[=fng2]");
}

// Runs every capacity from 0 up to the exact need, so the buffer ends once at each possible point:
// inside a character, inside a label and between the two.
TEST_F(LabelRecord, AFullBufferFailsWithoutAByteBeyondItsSize)
{
    readings(commonChars());
    // The same four bytes serve for both code pages, since only the result, the size and the bytes
    // past the capacity are checked here, not the content.
    const std::vector<uint8_t> text = {0x2D, 0x4E, 0xFD, 0x56};
    const uint32_t full = 2 + 9 * 2 + 2 + 7 * 2;  // 中[=zhong1]国[=guo2] in UTF-16
    for (uint32_t codePage : {SYTTS_CP_UTF16LE, SYTTS_CP_GBK}) {
        selector.codePage = codePage;
        // The need is 2 + 9 + 2 + 7 = 20 bytes in GBK. In UTF-16 the 16 label characters take two
        // bytes each, giving 36.
        const uint32_t needed = codePage == SYTTS_CP_GBK ? 2 + 9 + 2 + 7 : full;
        for (uint32_t capacity = 0; capacity <= needed; ++capacity) {
            SCOPED_TRACE(std::to_string(codePage) + " capacity " + std::to_string(capacity));
            // The record is rebuilt and aligned for every capacity, so a failed write cannot
            // influence the next one.
            record({kZhong, kGuo}, "zhong1guo2");
            ASSERT_EQ(align(1), 0u);
            std::vector<uint8_t> out(needed + 8, 0xEE);
            uint32_t size = capacity;
            const uint32_t result = syPrep_WriteLabel(&prep->base, text.data(), 4, out.data(), &size, 1);
            EXPECT_EQ(result, capacity == needed ? 0u : SYTTS_ERR_ARGUMENT);
            // Holds on failure too: the size reported back must not exceed the capacity given.
            EXPECT_LE(size, capacity);
            for (size_t i = capacity; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xEE) << "byte " << i << " written";
        }
    }
}

TEST_F(LabelRecord, AViewPastTheCallersTextIsRefused)
{
    readings(commonChars());
    record({kZhong, kGuo}, "zhong1guo2");
    ASSERT_EQ(align(1), 0u);
    const uint8_t text[4] = {0xD6, 0xD0, 0xB9, 0xFA};
    uint8_t out[64];
    uint32_t size = sizeof out;
    // The second character covers bytes 2 to 4 but the text is given as 3 bytes long, so its view
    // reaches past the end.
    EXPECT_EQ(syPrep_WriteLabel(&prep->base, text, 3, out, &size, 1), SYTTS_ERR_ARGUMENT);
    // At most the first character and its label, 2 + 9 bytes, may have been written by the time
    // the second is refused.
    EXPECT_LE(size, 2u + 9u);
}


// ---- Through syTTS_SymbolLabel over the data set's voice pack ----

// An engine instance over the data set's pack of XiaoYan (generated mapper,
// code-page and reading sections).
struct Engine {
    MemoryPack pack;
    // Held as 64-bit words so the engine gets 8-byte aligned memory: 400000 bytes are 50000 words.
    // heapBytes should be a multiple of 8, because the engine is told heapBytes while the division
    // rounds down.
    std::vector<uint64_t> heap;
    syHandle h = nullptr;
    // The constructor cannot use a fatal assertion, so the status is kept for SetUp to check. The
    // starting value stands until the creation call returns.
    syStatus created = 0xFFFFFFFFu;

    explicit Engine(uint32_t heapBytes = 400000)
        : pack(readFileBytes(dataSetPackPath("XiaoYan"))), heap(heapBytes / sizeof(uint64_t))
    {
        pack.bound = 512;
        const syResPackDesc d = pack.desc();
        created = syTTS_CreateG(&h, heap.data(), heapBytes, this, &d, 1, 0);
    }
    // Runs before the members are destroyed, so the instance is shut down while its heap and pack
    // still exist.
    ~Engine()
    {
        if (h != nullptr)
            syTTS_Destroy(h);
    }
    // A copy would share the handle and destroy the same instance twice.
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Reaches through the checked handle into the preprocessor's record, so a test can see which
    // error flag lies behind a status that is the same for many failures.
    SyLabel &label() { return syPrep_Record(syTTS_check(h)->prep)->label; }
};

using Bytes = std::vector<uint8_t>;

Bytes utf8(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// The text in a code page, through ICU's converters.
Bytes encode(const std::string &text, uint32_t codePage)
{
    // The UTF-16 names state their byte order, so ICU writes no byte order mark that would end up
    // in front of the pinyin. Code pages not listed fall back to UTF-8.
    const char *name = codePage == SYTTS_CP_GBK      ? "GBK"
                       : codePage == SYTTS_CP_BIG5    ? "windows-950"
                       : codePage == SYTTS_CP_UTF16LE ? "UTF-16LE"
                       : codePage == SYTTS_CP_UTF16BE ? "UTF-16BE"
                                                      : "UTF-8";
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    // Four output bytes per UTF-8 input byte is ample: ASCII needs at most two, in UTF-16.
    std::vector<char> out(4 * text.size() + 8);
    const int32_t n = u.extract(0, u.length(), out.data(), static_cast<int32_t>(out.size()), name);
    EXPECT_GT(n, 0) << name;
    return Bytes(out.begin(), out.begin() + (n > 0 ? n : 0));
}

class SymbolLabel : public ::testing::Test {
protected:
    std::unique_ptr<Engine> engine;

    void SetUp() override
    {
        engine = std::make_unique<Engine>();
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // handle that was not created.
        ASSERT_EQ(engine->created, SYTTS_OK);
    }

    void codePage(uint32_t cp) { ASSERT_EQ(syTTS_SetParam(engine->h, SYTTS_PARAM_CODE_PAGE, cp), SYTTS_OK); }

    // Labels text with pinyin (both already in the code page); out holds
    // the written bytes (those before the first untouched fill byte run
    // cannot be told apart, so the caller's expectation decides the length).
    syStatus label(const Bytes &text, const Bytes &pinyin, uint32_t mode, Bytes *out, uint32_t outSize = 256)
    {
        // The buffer is 16 bytes longer than the size the engine is told, and filled with 0xEE, so
        // a write past outSize lands in memory the test can inspect.
        out->assign(outSize + 16, 0xEE);
        return syTTS_SymbolLabel(engine->h, text.data(), static_cast<int32_t>(text.size()), pinyin.data(),
                                 static_cast<int32_t>(pinyin.size()), out->data(), outSize, mode);
    }

    // Whether out starts with expected and is untouched after it.
    static ::testing::AssertionResult wrote(const Bytes &out, const Bytes &expected)
    {
        // The length is tested first, so std::equal does not read beyond a shorter output.
        if (out.size() < expected.size() || !std::equal(expected.begin(), expected.end(), out.begin()))
        {
            std::string hex;
            // Shows up to four bytes past the expected length, which makes surplus output visible
            // in the message.
            for (size_t i = 0; i < out.size() && i < expected.size() + 4; ++i) {
                // Two hex digits, a blank and the terminating zero fill the four bytes exactly.
                char b[4];
                std::snprintf(b, sizeof b, "%02X ", out[i]);
                hex += b;
            }
            return ::testing::AssertionFailure() << "the labelled text differs: " << hex;
        }
        for (size_t i = expected.size(); i < out.size(); ++i)
            if (out[i] != 0xEE)
                return ::testing::AssertionFailure() << "byte " << i << " written past the labelled text";
        return ::testing::AssertionSuccess();
    }
};

// One engine goes through all the code pages in turn, so switching the parameter between calls is
// covered too. The pinyin is encoded in the same code page as the text.
TEST_F(SymbolLabel, ZhongGuoInEveryCodePage)
{
    struct Case {
        uint32_t codePage;
        Bytes text;
        Bytes exact;    // 中[=zhong1]国[=guo2], written by hand
        Bytes reading;  // 中[+zhong1]国[+guo2]
    };
    auto narrow = [](Bytes zhong, Bytes guo, char mark) {
        Bytes b = zhong;
        for (char c : std::string("[") + mark + "zhong1]")
            b.push_back(static_cast<uint8_t>(c));
        b.insert(b.end(), guo.begin(), guo.end());
        for (char c : std::string("[") + mark + "guo2]")
            b.push_back(static_cast<uint8_t>(c));
        return b;
    };
    auto wide = [](Bytes zhong, Bytes guo, char mark, bool be) {
        Bytes b = zhong;
        auto put = [&](const std::string &s) {
            for (char c : s) {
                if (be)
                    b.push_back(0);
                b.push_back(static_cast<uint8_t>(c));
                if (!be)
                    b.push_back(0);
            }
        };
        put(std::string("[") + mark + "zhong1]");
        b.insert(b.end(), guo.begin(), guo.end());
        put(std::string("[") + mark + "guo2]");
        return b;
    };
    const std::vector<Case> cases = {
        {SYTTS_CP_GBK, {0xD6, 0xD0, 0xB9, 0xFA}, narrow({0xD6, 0xD0}, {0xB9, 0xFA}, '='),
         narrow({0xD6, 0xD0}, {0xB9, 0xFA}, '+')},
        {SYTTS_CP_BIG5, {0xA4, 0xA4, 0xB0, 0xEA}, narrow({0xA4, 0xA4}, {0xB0, 0xEA}, '='),  // 中國
         narrow({0xA4, 0xA4}, {0xB0, 0xEA}, '+')},
        {SYTTS_CP_UTF8, {0xE4, 0xB8, 0xAD, 0xE5, 0x9B, 0xBD}, narrow({0xE4, 0xB8, 0xAD}, {0xE5, 0x9B, 0xBD}, '='),
         narrow({0xE4, 0xB8, 0xAD}, {0xE5, 0x9B, 0xBD}, '+')},
        {SYTTS_CP_UTF16LE, {0x2D, 0x4E, 0xFD, 0x56}, wide({0x2D, 0x4E}, {0xFD, 0x56}, '=', false),
         wide({0x2D, 0x4E}, {0xFD, 0x56}, '+', false)},
        {SYTTS_CP_UTF16BE, {0x4E, 0x2D, 0x56, 0xFD}, wide({0x4E, 0x2D}, {0x56, 0xFD}, '=', true),
         wide({0x4E, 0x2D}, {0x56, 0xFD}, '+', true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codePage);
        codePage(c.codePage);
        Bytes out;
        EXPECT_EQ(label(c.text, encode("zhong1guo2", c.codePage), 1, &out), SYTTS_OK);
        EXPECT_TRUE(wrote(out, c.exact));
        // The pinyin has no tones here; the 1 and 2 in the expected labels come from the voice
        // pack's readings.
        EXPECT_EQ(label(c.text, encode("zhongguo", c.codePage), 0, &out), SYTTS_OK);
        EXPECT_TRUE(wrote(out, c.reading));
    }
}

// The same character gets different labels depending on the pinyin: 重 is chong2 in 重庆 and zhong4
// in 重要. For mode 0 rows the tone is looked up, for mode 1 rows it is the digit typed.
TEST_F(SymbolLabel, PolyphonesTakeTheReadingThePinyinSpells)
{
    struct Case {
        const char *text;
        const char *pinyin;
        uint32_t mode;
        const char *expected;
    };
    const Case cases[] = {
        {"重庆", "chongqing", 0, "重[+chong2]庆[+qing4]"},
        {"长沙", "changsha", 0, "长[+chang2]沙[+sha1]"},
        {"长沙", "Chang Sha", 0, "长[+chang2]沙[+sha1]"},
        {"重要", "zhongyao", 0, "重[+zhong4]要[+yao4]"},
        // 鄠 (hù) is outside GB2312: the mapper gives it its direct-reading
        // code, the reading sections its reading.
        {"鄠邑", "hu4yi4", 1, "鄠[=hu4]邑[=yi4]"},
        {"鄠邑", "huyi", 0, "鄠[+hu4]邑[+yi4]"},
        {"略", "lue4", 1, "略[=lve4]"},
        {"虐", "nue4", 1, "虐[=nve4]"},
        {"银行", "yin2hang2", 1, "银[=yin2]行[=hang2]"},
    };
    codePage(SYTTS_CP_UTF8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Bytes out;
        EXPECT_EQ(label(utf8(c.text), utf8(c.pinyin), c.mode, &out), SYTTS_OK);
        EXPECT_TRUE(wrote(out, utf8(c.expected)));
    }
}

TEST_F(SymbolLabel, ErrorsAndLimits)
{
    codePage(SYTTS_CP_UTF8);
    std::string chars33, pinyin33;
    for (int i = 0; i < 33; ++i) {
        chars33 += "中";
        pinyin33 += "zhong1";
    }
    struct Case {
        const char *what;
        std::string text;
        std::string pinyin;
        uint32_t result;
        uint32_t errors;
    };
    // A flag is expected where the text or the pinyin is refused while being collected. Rows with
    // an argument error and flag 0 fail without one, such as too many characters or a pinyin that
    // does not align.
    const std::vector<Case> cases = {
        {"a comma in the text", "中，国", "zhong1guo2", SYTTS_ERR_ARGUMENT, kSyLabelNotChinese},
        {"a letter in the text", "中a", "zhong1", SYTTS_ERR_ARGUMENT, kSyLabelNotChinese},
        // Characters the decoders drop would vanish from the labelled text.
        {"a control byte between", "中\x01国", "zhong1guo2", SYTTS_ERR_ARGUMENT, kSyLabelNotChinese},
        {"a control byte at the end", "中国\x01", "zhong1guo2", SYTTS_ERR_ARGUMENT, kSyLabelNotChinese},
        // 㐂 (U+3402): no reading, so no direct-reading code either.
        {"a character the mapper leaves out", "㐂邑", "xi3yi4", SYTTS_ERR_ARGUMENT, kSyLabelNotChinese},
        {"the character left out at the end", "邑㐂", "yi4xi3", SYTTS_ERR_ARGUMENT, kSyLabelNotChinese},
        {"Chinese in the pinyin", "中国", "zhong1国", SYTTS_ERR_ARGUMENT, kSyLabelBadPinyin},
        {"319 pinyin bytes", "中", std::string(319, 'a'), SYTTS_ERR_ARGUMENT, kSyLabelPinyinTooLong},
        {"318 pinyin bytes: collected, not aligned", "中", std::string(318, 'a'), SYTTS_ERR_ARGUMENT, 0},
        {"33 characters", chars33, pinyin33, SYTTS_OK, 0},
        {"34 characters", chars33 + "中", pinyin33 + "zhong1", SYTTS_ERR_ARGUMENT, 0},
        {"no alignment", "中国", "zhong1", SYTTS_ERR_ARGUMENT, 0},
        {"symbols in the pinyin are blanks", "中国", "zhong1,guo2.", SYTTS_OK, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        // The 33-character row writes 33 * (3 + 9) = 396 bytes, more than the default of 256,
        // hence the larger buffer.
        EXPECT_EQ(label(utf8(c.text), utf8(c.pinyin), 1, &out, 1024), c.result);
        // All rows share one engine, so the rows expecting 0 after a flagged row also show that
        // the flags are cleared by each call.
        EXPECT_EQ(engine->label().errors, c.errors);
    }
}

TEST_F(SymbolLabel, AFullBufferGivesAnErrorAndNoByteBeyondIt)
{
    codePage(SYTTS_CP_UTF8);
    const Bytes expected = utf8("中[=zhong1]国[=guo2]");
    // The full text takes 3 + 9 + 3 + 7 = 22 bytes, so sizes 1 to 21 must fail and 22 must succeed
    // with no room for a terminator.
    for (uint32_t size = 1; size <= expected.size(); ++size) {
        SCOPED_TRACE(size);
        Bytes out;
        EXPECT_EQ(label(utf8("中国"), utf8("zhong1guo2"), 1, &out, size),
                  size == expected.size() ? SYTTS_OK : SYTTS_ERR_ARGUMENT);
        // Starts at the size given to the engine; the 16 bytes behind it must still hold the fill
        // value.
        for (size_t i = size; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "byte " << i;
    }
}

// With the parameter switched on, both the labels and the status must be the same as without it.
TEST_F(SymbolLabel, PinyinInputRecognitionDoesNotChangeLabelling)
{
    codePage(SYTTS_CP_UTF8);
    ASSERT_EQ(syTTS_SetParam(engine->h, SYTTS_PARAM_PINYIN_INPUT, 1), SYTTS_OK);
    Bytes out;
    EXPECT_EQ(label(utf8("中国"), utf8("zhong1guo2"), 1, &out), SYTTS_OK);
    EXPECT_TRUE(wrote(out, utf8("中[=zhong1]国[=guo2]")));
}

}  // namespace
}  // namespace navi::speechtest
