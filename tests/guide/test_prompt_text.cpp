// Prompt text assembly (Engine/guide/prompt/rsx_text.h):
//   - the distance, kilometre, next-service-area and place wordings against
//     hand-written texts in both languages, and their bounded output;
//   - the side text of an arrival angle at every border of its table;
//   - phrase expansion: first occurrence only, placeholders in inserted
//     names never replaced, markup removed from map texts only, prompts
//     with 100-unit names (follow-on dropped first, then the last name cut
//     without splitting a surrogate pair, the authored part never cut);
//   - the U-turn wording and the markup strip;
//   - the four string helpers, and expansion agreeing with placeholder
//     replacement done step by step with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/prompt/rsx_text.h"

namespace {

using U16 = std::u16string;

// GCHAR and char16_t are distinct types of the same width: copy, never cast.
std::vector<GCHAR> g(const U16 &s)
{
    std::vector<GCHAR> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

U16 u(const GCHAR *s)
{
    U16 out;
    for (int32_t k = 0; s != nullptr && s[k] != 0; ++k) out.push_back(static_cast<char16_t>(s[k]));
    return out;
}

// The kernel's words of both languages.
struct Words {
    U16 km, m;
};
const Words kZh{u"公里", u"米"};
const Words kEn{u" kilometers", u" meters"};

enum class Wording { Distance, Kilometre, ServiceArea };

U16 wording(Wording kind, int32_t metres, const Words &w, int32_t *length = nullptr)
{
    GCHAR out[64];
    out[0] = 0x5555;  // must be overwritten, also when there is no text
    const auto km = g(w.km);
    const auto m = g(w.m);
    int32_t n = 0;
    switch (kind) {
    case Wording::Distance: n = RouteSouEx_DistanceText(metres, km.data(), m.data(), out, 64); break;
    case Wording::Kilometre: n = RouteSouEx_KilometreText(metres, km.data(), out, 64); break;
    case Wording::ServiceArea: n = RouteSouEx_ServiceAreaDistanceText(metres, km.data(), m.data(), out, 64); break;
    }
    EXPECT_EQ(n, static_cast<int32_t>(u(out).size()));
    if (length != nullptr) *length = n;
    return u(out);
}

// A wording row: the number as spoken and its unit; "" = no text.
struct WordingRow {
    Wording kind;
    int32_t metres;
    const char16_t *number;
    bool kilometres;
};

TEST(PromptText, Wordings)
{
    const WordingRow rows[] = {
        // Distance: >= 1,000 raised to 100; 100-999 raised to 50 (1,000 speaks as 1 km); 1-99 raised to 10.
        {Wording::Distance, 1050, u"1.1", true},
        {Wording::Distance, 2000, u"2", true},
        {Wording::Distance, 1000, u"1", true},
        {Wording::Distance, 1001, u"1.1", true},
        {Wording::Distance, 10001, u"10.1", true},
        {Wording::Distance, 120, u"150", false},
        {Wording::Distance, 150, u"150", false},
        {Wording::Distance, 151, u"200", false},
        {Wording::Distance, 100, u"100", false},
        {Wording::Distance, 980, u"1", true},
        {Wording::Distance, 999, u"1", true},
        {Wording::Distance, 950, u"950", false},
        {Wording::Distance, 99, u"100", false},
        {Wording::Distance, 7, u"10", false},
        {Wording::Distance, 1, u"10", false},
        {Wording::Distance, 0, u"", false},
        {Wording::Distance, -5, u"", false},
        {Wording::Distance, std::numeric_limits<int32_t>::min(), u"", false},
        // No overflow while raising the largest distance: 2,147,483,647 m -> 2,147,483,700 m.
        {Wording::Distance, std::numeric_limits<int32_t>::max(), u"2147483.7", true},
        // Kilometre wording of the follow-the-road prompt: always kilometres; above 10,000 raised to 1,000.
        {Wording::Kilometre, 12000, u"12", true},
        {Wording::Kilometre, 350, u"0.4", true},
        {Wording::Kilometre, 1, u"0.1", true},
        {Wording::Kilometre, 999, u"1", true},
        {Wording::Kilometre, 1000, u"1", true},
        {Wording::Kilometre, 10000, u"10", true},
        {Wording::Kilometre, 10001, u"11", true},
        {Wording::Kilometre, 12345, u"13", true},
        {Wording::Kilometre, 0, u"", false},
        {Wording::Kilometre, std::numeric_limits<int32_t>::max(), u"2147484", true},
        // Next service area: above 10,000 raised to 1,000, else the distance wording.
        {Wording::ServiceArea, 25300, u"26", true},
        {Wording::ServiceArea, 4040, u"4.1", true},
        {Wording::ServiceArea, 10000, u"10", true},
        {Wording::ServiceArea, 10001, u"11", true},
        {Wording::ServiceArea, 999, u"1", true},
        {Wording::ServiceArea, 120, u"150", false},
        {Wording::ServiceArea, 7, u"10", false},
        {Wording::ServiceArea, 0, u"", false},
    };
    for (const WordingRow &row : rows) {
        for (const Words *w : {&kZh, &kEn}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(row.kind) << ", " << row.metres << " m, "
                                            << (w == &kEn ? "English" : "Chinese"));
            const U16 number = row.number;
            U16 unit = row.kilometres ? w->km : w->m;
            // "1 kilometer": an English unit after exactly one is singular.
            if (number == u"1" && !unit.empty() && unit.back() == u's') unit.pop_back();
            const U16 expected = number.empty() ? U16() : number + unit;
            EXPECT_EQ(wording(row.kind, row.metres, *w), expected);
        }
    }
}

TEST(PromptText, WordingNeverOverrunsItsBuffer)
{
    const auto km = g(kZh.km);
    const auto m = g(kZh.m);
    // "1.1公里" is 5 units: 6 with the terminator fit, 5 do not (nothing, not a cut number).
    GCHAR out[8];
    for (GCHAR &c : out) c = 0x7777;
    EXPECT_EQ(RouteSouEx_DistanceText(1050, km.data(), m.data(), out, 6), 5);
    EXPECT_EQ(u(out), u"1.1公里");
    for (GCHAR &c : out) c = 0x7777;
    EXPECT_EQ(RouteSouEx_DistanceText(1050, km.data(), m.data(), out, 5), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[5], 0x7777);
    EXPECT_EQ(RouteSouEx_KilometreText(12000, km.data(), out, 1), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(RouteSouEx_PlaceText(120, 1, km.data(), m.data(), out, 0), 0);
    EXPECT_EQ(RouteSouEx_SideText(90, 0, nullptr, 10), 0);
    EXPECT_EQ(RouteSouEx_ServiceAreaDistanceText(25300, km.data(), m.data(), nullptr, 8), 0);
    // Missing unit words: the number alone.
    EXPECT_EQ(RouteSouEx_DistanceText(120, nullptr, nullptr, out, 8), 3);
    EXPECT_EQ(u(out), u"150");
}

TEST(PromptText, PlaceText)
{
    struct Row {
        int32_t metres, language;
        const Words *w;
        const char16_t *expected;
    };
    const Row rows[] = {
        {120, 1, &kEn, u"in 150 meters"},
        {120, 0, &kZh, u"150米处"},
        {120, 2, &kZh, u"150米处"},
        {1050, 1, &kEn, u"in 1.1 kilometers"},
        {980, 0, &kZh, u"1公里处"},
        {0, 1, &kEn, u""},
        {-3, 0, &kZh, u""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.metres << " m, language " << row.language);
        GCHAR out[64];
        const auto km = g(row.w->km);
        const auto m = g(row.w->m);
        const int32_t n = RouteSouEx_PlaceText(row.metres, row.language, km.data(), m.data(), out, 64);
        EXPECT_EQ(u(out), U16(row.expected));
        EXPECT_EQ(n, static_cast<int32_t>(U16(row.expected).size()));
    }
}

TEST(PromptText, SideTextAtEveryBorder)
{
    struct Row {
        double angle;
        const char16_t *en, *zh;
    };
    const Row rows[] = {
        {0, u"", u"位于您的正前方"},
        {4.9, u"", u"位于您的正前方"},
        {5, u"on your right ", u"位于您的右前方"},
        {49.9, u"on your right ", u"位于您的右前方"},
        {50, u"on the right side of the road ", u"位于道路右侧"},
        {179.9, u"on the right side of the road ", u"位于道路右侧"},
        {180, u"on the left side of the road ", u"位于道路左侧"},
        {309.9, u"on the left side of the road ", u"位于道路左侧"},
        {310, u"on your left ", u"位于您的左前方"},
        {354.9, u"on your left ", u"位于您的左前方"},
        {355, u"", u"位于您的正前方"},
        // Angles outside one turn are taken modulo 360.
        {-10, u"on your left ", u"位于您的左前方"},
        {365, u"on your right ", u"位于您的右前方"},
        {720 + 200, u"on the left side of the road ", u"位于道路左侧"},
        {std::nan(""), u"", u""},
        {std::numeric_limits<double>::infinity(), u"", u""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "angle " << row.angle);
        GCHAR out[64];
        EXPECT_EQ(RouteSouEx_SideText(row.angle, 1, out, 64), static_cast<int32_t>(U16(row.en).size()));
        EXPECT_EQ(u(out), U16(row.en));
        EXPECT_EQ(RouteSouEx_SideText(row.angle, 0, out, 64), static_cast<int32_t>(U16(row.zh).size()));
        EXPECT_EQ(u(out), U16(row.zh));
        RouteSouEx_SideText(row.angle, 2, out, 64);  // every language but 1 speaks Chinese
        EXPECT_EQ(u(out), U16(row.zh));
    }
}

TEST(PromptText, UTurnWording)
{
    struct Row {
        const char16_t *text;
        int32_t side;
        const char16_t *expected;
    };
    const Row rows[] = {
        {u"make an U-turn on the left", 0, u"make an U-turn"},
        {u"make an U-turn on the left", 1, u"make an U-turn on the left"},
        {u"make an U-turn on the right", 1, u"make an U-turn"},
        {u"make an U-turn on the right", 0, u"make an U-turn on the right"},
        {u"In 300 meters, make an U-turn on the left onto Main Street", 0,
         u"In 300 meters, make an U-turn onto Main Street"},
        {u"左调头", 0, u"调头"},
        {u"左调头", 1, u"左调头"},
        {u"右调头", 1, u"调头"},
        {u"前方300米右调头进入中山路", 1, u"前方300米调头进入中山路"},
        {u"前方300米右调头进入中山路", 0, u"前方300米右调头进入中山路"},
        // Only the U-turn words lose their side.
        {u"turn left", 0, u"turn left"},
        {u"左转", 0, u"左转"},
        {u"", 1, u""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "side " << row.side);
        auto text = g(row.text);
        RouteSouEx_UTurnWording(text.data(), row.side);
        EXPECT_EQ(u(text.data()), U16(row.expected));
    }
    RouteSouEx_UTurnWording(nullptr, 0);
}

TEST(PromptText, StripMarkup)
{
    struct Row {
        const char16_t *in, *out;
    };
    const Row rows[] = {
        {u"［v0］中山路[p99999]", u"v0中山路p99999"},
        {u"[[]]", u""},
        {u"Main Street", u"Main Street"},
        {u"", u""},
    };
    for (const Row &row : rows) {
        GCHAR out[64];
        const auto in = g(row.in);
        EXPECT_EQ(RouteSouEx_StripMarkup(in.data(), out, 64), static_cast<int32_t>(U16(row.out).size()));
        EXPECT_EQ(u(out), U16(row.out));
    }
    // Bounded: 4 units + terminator; a pair that does not fit whole is left out.
    const auto pairs = g(u"ab[c]\U00020BB7d");
    GCHAR out[8];
    EXPECT_EQ(RouteSouEx_StripMarkup(pairs.data(), out, 5), 3);
    EXPECT_EQ(u(out), u"abc");
    EXPECT_EQ(RouteSouEx_StripMarkup(pairs.data(), out, 6), 5);
    EXPECT_EQ(u(out), u"abc\U00020BB7");
    EXPECT_EQ(RouteSouEx_StripMarkup(nullptr, out, 6), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(RouteSouEx_StripMarkup(pairs.data(), out, 0), 0);
}

TEST(PromptText, FindPlaceholder)
{
    const auto s = g(u"前方\\D\\A\\S\\P$S$R$F[lc][nearby][dir][dis]NSA");
    const int32_t expected[RSX_PH_COUNT] = {2, 4, 6, 8, 10, 12, 14, 16, 20, 28, 33, 38};
    for (int32_t ph = 0; ph < RSX_PH_COUNT; ++ph) EXPECT_EQ(RouteSouEx_FindPlaceholder(s.data(), ph), expected[ph]);
    const auto none = g(u"前方D A \\ $ [lc NS");
    for (int32_t ph = 0; ph < RSX_PH_COUNT; ++ph) EXPECT_EQ(RouteSouEx_FindPlaceholder(none.data(), ph), -1);
    EXPECT_EQ(RouteSouEx_FindPlaceholder(s.data(), -1), -1);
    EXPECT_EQ(RouteSouEx_FindPlaceholder(s.data(), RSX_PH_COUNT), -1);
    EXPECT_EQ(RouteSouEx_FindPlaceholder(nullptr, RSX_PH_DISTANCE), -1);
}

// A fill built from (placeholder, mode, text) entries; the texts live in the fill.
struct Fill {
    tagRSXFILL f{};
    std::vector<std::vector<GCHAR>> texts;
    Fill &set(int32_t ph, uint8_t mode, const U16 &text = U16())
    {
        texts.push_back(g(text));
        f.aucMode[ph] = mode;
        f.apszText[ph] = mode == RSX_FILL_TEXT || mode == RSX_FILL_MAPTEXT ? texts.back().data() : nullptr;
        return *this;
    }
    Fill() { texts.reserve(RSX_PH_COUNT * 2); }
};

U16 expand(const U16 &phrase, const Fill &fill, int32_t *result = nullptr)
{
    const auto p = g(phrase);
    tagRSXTEXT out;
    out.nLength = -7;
    const int32_t r = RouteSouEx_ExpandPhrase(p.data(), &fill.f, &out);
    if (result != nullptr) *result = r;
    EXPECT_EQ(out.nLength, static_cast<int32_t>(u(out.szText).size()));
    return u(out.szText);
}

TEST(PromptText, ExpandReplacesFirstOccurrencesOnly)
{
    Fill fill;
    fill.set(RSX_PH_DISTANCE, RSX_FILL_TEXT, u"300米")
        .set(RSX_PH_ACTION, RSX_FILL_TEXT, u"左转")
        .set(RSX_PH_SIGN_S, RSX_FILL_MAPTEXT, u"中山路")
        .set(RSX_PH_LANE, RSX_FILL_REMOVE)
        .set(RSX_PH_NSA, RSX_FILL_KEEP);
    struct Row {
        const char16_t *phrase, *expected;
    };
    const Row rows[] = {
        {u"前方\\D\\A$S", u"前方300米左转中山路"},
        // Later occurrences stay; an absent placeholder is left alone.
        {u"\\D后\\D", u"300米后\\D"},
        {u"请\\A", u"请左转"},
        {u"前方\\D\\A[lc]$S[lc]", u"前方300米左转中山路[lc]"},
        // Placeholders the composer does not fill stay as they are.
        {u"NSA\\S\\P", u"NSA\\S\\P"},
        // Placeholders are replaced where they stand in the phrase, whatever the search order.
        {u"$S\\A\\D", u"中山路左转300米"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        int32_t r = -1;
        EXPECT_EQ(expand(row.phrase, fill, &r), U16(row.expected));
        EXPECT_EQ(r, 0);
    }
}

TEST(PromptText, ExpandNeverReplacesInsideInsertedNames)
{
    // A road name holding placeholder text: with replacement over the growing text, the name's "NSA" (which
    // comes first in the text) would take the service-area text, and its "\A" the action word.
    Fill fill;
    fill.set(RSX_PH_DISTANCE, RSX_FILL_TEXT, u"2公里")
        .set(RSX_PH_ACTION, RSX_FILL_TEXT, u"右转")
        .set(RSX_PH_SIGN_R, RSX_FILL_MAPTEXT, u"NSA\\A\\D路")
        .set(RSX_PH_LANE, RSX_FILL_TEXT, u"请注意变换车道")
        .set(RSX_PH_NSA, RSX_FILL_TEXT, u"距离下一个服务区26公里");
    EXPECT_EQ(expand(u"进入$R，\\A[lc]NSA\\D", fill), u"进入NSA\\A\\D路，右转请注意变换车道距离下一个服务区26公里2公里");
    // Removing markup from a name never makes a placeholder either: "[lc]" in a name becomes "lc".
    Fill lane;
    lane.set(RSX_PH_NAME, RSX_FILL_MAPTEXT, u"［lc］路[lc]").set(RSX_PH_LANE, RSX_FILL_TEXT, u"变道");
    EXPECT_EQ(expand(u"\\S[lc]", lane), u"lc路lc变道");
}

TEST(PromptText, ExpandStripsMarkupFromMapTextsOnly)
{
    Fill fill;
    fill.set(RSX_PH_POINT, RSX_FILL_MAPTEXT, u"［v0］火车站[p99999]")
        .set(RSX_PH_ACTION, RSX_FILL_TEXT, u"[到达]")
        .set(RSX_PH_NEARBY, RSX_FILL_REMOVE)
        .set(RSX_PH_DIR, RSX_FILL_TEXT, u"位于道路右侧");
    EXPECT_EQ(expand(u"\\A\\P[nearby][dir]", fill), u"[到达]v0火车站p99999位于道路右侧");
}

TEST(PromptText, ExpandRefusals)
{
    Fill fill;
    fill.set(RSX_PH_DISTANCE, RSX_FILL_TEXT, u"300米");
    int32_t r = 0;
    EXPECT_EQ(expand(u"", fill, &r), U16());
    EXPECT_EQ(r, GUIDE_FAIL);
    tagRSXTEXT out;
    EXPECT_EQ(RouteSouEx_ExpandPhrase(nullptr, &fill.f, &out), GUIDE_FAIL);
    EXPECT_EQ(out.nLength, 0);
    EXPECT_EQ(out.szText[0], 0);
    const auto p = g(u"前方\\D");
    EXPECT_EQ(RouteSouEx_ExpandPhrase(p.data(), &fill.f, nullptr), GUIDE_FAIL);
    // No fill: the phrase as it is.
    EXPECT_EQ(RouteSouEx_ExpandPhrase(p.data(), nullptr, &out), 0);
    EXPECT_EQ(u(out.szText), u"前方\\D");

    // The authored part alone beyond 199 units: refused, never cut. Exactly 199: composed.
    Fill word;
    word.set(RSX_PH_ACTION, RSX_FILL_TEXT, U16(60, u'转'));
    EXPECT_EQ(expand(U16(139, u'前') + u"\\A", word, &r).size(), 199u);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(expand(U16(140, u'前') + u"\\A", word, &r), U16());
    EXPECT_EQ(r, GUIDE_FAIL);
    EXPECT_EQ(expand(U16(200, u'前'), word, &r), U16());
    EXPECT_EQ(r, GUIDE_FAIL);
}

TEST(PromptText, HundredUnitNames)
{
    const U16 name1 = U16(100, u'甲');
    const U16 name2 = U16(100, u'乙');
    Fill fill;
    fill.set(RSX_PH_DISTANCE, RSX_FILL_TEXT, u"300米")
        .set(RSX_PH_ACTION, RSX_FILL_TEXT, u"左转")
        .set(RSX_PH_SIGN_S, RSX_FILL_MAPTEXT, name1);

    // Phrase and one name fit; a 100-unit follow-on after them is dropped whole, the prompt stays as it was.
    tagRSXTEXT text;
    const auto phrase = g(u"前方\\D\\A进入$S");
    ASSERT_EQ(RouteSouEx_ExpandPhrase(phrase.data(), &fill.f, &text), 0);
    const U16 prompt = u"前方300米左转进入" + name1;
    EXPECT_EQ(u(text.szText), prompt);
    const auto followOn = g(u"，随后" + U16(97, u'丙'));
    EXPECT_EQ(RouteSouEx_AppendText(&text, followOn.data(), 1), GUIDE_FAIL);
    EXPECT_EQ(u(text.szText), prompt);
    EXPECT_EQ(text.nLength, static_cast<int32_t>(prompt.size()));
    const auto shortFollowOn = g(u"，随后右转");
    EXPECT_EQ(RouteSouEx_AppendText(&text, shortFollowOn.data(), 1), 0);
    EXPECT_EQ(u(text.szText), prompt + u"，随后右转");

    // Two names of 100 units: the authored part is whole, the first name whole, the last name cut to fit 199.
    fill.set(RSX_PH_POINT, RSX_FILL_MAPTEXT, name2);
    const U16 authoredHead = u"前方300米左转进入";
    const U16 authoredTail = u"，到达";
    const U16 cut = expand(u"前方\\D\\A进入$S\\P，到达", fill);
    EXPECT_EQ(cut.size(), 199u);
    const size_t left = 199 - authoredHead.size() - name1.size() - authoredTail.size();
    EXPECT_EQ(cut, authoredHead + name1 + name2.substr(0, left) + authoredTail);

    // Names of surrogate pairs (U+20BB7, two units): a cut never keeps half a pair.
    U16 pairs;
    for (int k = 0; k < 50; ++k) pairs += u"\U00020BB7";
    Fill wide;
    wide.set(RSX_PH_NAME, RSX_FILL_MAPTEXT, pairs).set(RSX_PH_POINT, RSX_FILL_MAPTEXT, pairs);
    // 98 authored units + 100 + 100: 1 unit left for the last name's first pair -> nothing of it.
    const U16 head = U16(98, u'前');
    const U16 text2 = expand(head + u"\\S\\P", wide);
    EXPECT_EQ(text2, head + pairs.substr(0, 100));
    const U16 text3 = expand(head + u"\\P\\S", wide);  // the later one in the text gives way, whatever its kind
    EXPECT_EQ(text3, head + pairs.substr(0, 100));
    // 96 authored units: 3 units left -> one pair (2 units), not one and a half.
    const U16 head4 = U16(96, u'前');
    EXPECT_EQ(expand(head4 + u"\\S\\P", wide), head4 + pairs + pairs.substr(0, 2));
    // Both names give way when the first alone does not fit: 190 authored units leave 9 -> 4 pairs of the first.
    const U16 head5 = U16(190, u'前');
    EXPECT_EQ(expand(head5 + u"\\S\\P", wide), head5 + pairs.substr(0, 8));
}

// Random phrases of placeholders and plain text with random fills, against the prompt worked out from the
// pieces the phrase was built of: authored pieces whole, map texts without markup, and when the prompt would
// not fit, the map texts earlier in the text keep what they can (no half pair) and the ones after a cut one
// are dropped; an authored part beyond 199 units is refused.
TEST(PromptText, ExpandRandomPhrases)
{
    const U16 placeholders[RSX_PH_COUNT] = {u"\\D", u"\\A", u"\\S", u"\\P", u"$S", u"$R", u"$F",
                                            u"[lc]", u"[nearby]", u"[dir]", u"[dis]", u"NSA"};
    std::mt19937 rng(0x74787431);
    auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    auto chinese = [&](int32_t n) {
        U16 t;
        for (int32_t k = 0; k < n; ++k) t.push_back(static_cast<char16_t>(0x4E00 + pick(0, 0x4FF)));
        return t;
    };
    int32_t refused = 0, cut = 0, whole = 0;
    for (int32_t round = 0; round < 3000; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Fill fill;
        U16 mapRaw[RSX_PH_COUNT];
        for (int32_t ph = 0; ph < RSX_PH_COUNT; ++ph) {
            const uint8_t mode = static_cast<uint8_t>(pick(0, 3));
            if (mode == RSX_FILL_MAPTEXT) {
                // Names with markup, surrogate pairs and plain characters.
                U16 name;
                for (int32_t n = pick(0, 70); n > 0; --n) {
                    switch (pick(0, 4)) {
                    case 0: name += u"\U00020BB7"; break;
                    case 1: name += pick(0, 1) ? u"[" : u"］"; break;
                    default: name += chinese(1);
                    }
                }
                mapRaw[ph] = name;
                fill.set(ph, mode, name);
            } else {
                fill.set(ph, mode, mode == RSX_FILL_TEXT ? chinese(pick(0, 30)) : U16());
            }
        }
        // The phrase, and the prompt's pieces: authored text or (map) the placeholder whose text goes there.
        U16 phrase;
        struct Piece {
            U16 text;
            bool map;
        };
        std::vector<Piece> pieces;
        bool replaced[RSX_PH_COUNT] = {};
        for (int32_t tokens = pick(1, 12); tokens > 0; --tokens) {
            if (pick(0, 2) == 0) {
                const U16 plain = chinese(pick(0, 60));
                phrase += plain;
                pieces.push_back({plain, false});
                continue;
            }
            const int32_t ph = pick(0, RSX_PH_COUNT - 1);
            phrase += placeholders[ph];
            const uint8_t mode = fill.f.aucMode[ph];
            if (mode == RSX_FILL_KEEP || replaced[ph]) {
                pieces.push_back({placeholders[ph], false});
                continue;
            }
            replaced[ph] = true;
            if (mode == RSX_FILL_TEXT) pieces.push_back({u(fill.f.apszText[ph]), false});
            if (mode == RSX_FILL_MAPTEXT) {
                U16 plain;
                for (char16_t c : mapRaw[ph]) {
                    if (c != u'[' && c != u']' && c != u'［' && c != u'］') plain.push_back(c);
                }
                pieces.push_back({plain, true});
            }
        }
        size_t authored = 0;
        for (const Piece &p : pieces) authored += p.map ? 0 : p.text.size();
        U16 expected;
        bool wasCut = false;
        size_t used = 0;
        for (const Piece &p : pieces) {
            if (!p.map) {
                expected += p.text;
                continue;
            }
            // Once a map text is cut, the later ones are dropped (even when the cut left a unit free).
            const size_t room = authored <= 199 && !wasCut ? 199 - authored - used : 0;
            size_t keep = std::min(p.text.size(), room);
            if (keep < p.text.size() && keep > 0 && p.text[keep - 1] >= 0xD800 && p.text[keep - 1] <= 0xDBFF) --keep;
            wasCut = wasCut || keep < p.text.size();
            expected += p.text.substr(0, keep);
            used += keep;
        }
        int32_t r = 0;
        const U16 got = expand(phrase, fill, &r);
        if (phrase.empty() || authored > 199) {
            EXPECT_EQ(r, GUIDE_FAIL);
            EXPECT_EQ(got, U16());
            ++refused;
            continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(got, expected);
        EXPECT_LE(got.size(), 199u);
        ++(wasCut ? cut : whole);
    }
    // The generator reaches all three outcomes often.
    EXPECT_GT(refused, 100);
    EXPECT_GT(cut, 100);
    EXPECT_GT(whole, 100);
}

TEST(PromptText, AppendText)
{
    tagRSXTEXT t{};
    const auto a = g(U16(150, u'a'));
    const auto b = g(U16(49, u'b'));
    EXPECT_EQ(RouteSouEx_AppendText(&t, a.data(), 1), 0);
    EXPECT_EQ(RouteSouEx_AppendText(&t, b.data(), 1), 0);  // exactly 199
    EXPECT_EQ(t.nLength, 199);
    const auto one = g(u"c");
    EXPECT_EQ(RouteSouEx_AppendText(&t, one.data(), 1), GUIDE_FAIL);
    EXPECT_EQ(RouteSouEx_AppendText(&t, one.data(), 0), GUIDE_FAIL);
    EXPECT_EQ(t.nLength, 199);
    EXPECT_EQ(t.szText[199], 0);
    EXPECT_EQ(RouteSouEx_AppendText(&t, nullptr, 1), 0);  // nothing to append
    EXPECT_EQ(RouteSouEx_AppendText(nullptr, one.data(), 1), GUIDE_FAIL);

    // Not whole: as much as fits, cut before a pair that does not fit whole.
    tagRSXTEXT p{};
    const auto head = g(U16(196, u'x'));
    RouteSouEx_AppendText(&p, head.data(), 1);
    const auto pairs = g(u"\U00020BB7\U00020BB7");
    EXPECT_EQ(RouteSouEx_AppendText(&p, pairs.data(), 0), GUIDE_FAIL);
    EXPECT_EQ(u(p.szText), U16(196, u'x') + u"\U00020BB7");
    EXPECT_EQ(p.nLength, 198);

    // A record whose length does not describe its text is measured again.
    tagRSXTEXT bad{};
    bad.szText[0] = u'前';
    bad.szText[1] = 0;
    bad.nLength = 5000;
    const auto tail = g(u"方");
    EXPECT_EQ(RouteSouEx_AppendText(&bad, tail.data(), 1), 0);
    EXPECT_EQ(u(bad.szText), u"前方");
    EXPECT_EQ(bad.nLength, 2);
}

// A text that begins with a separator mark brings its own separator when
// it is joined to another; anything else, a space included, does not.
TEST(PromptText, LeadingSeparator)
{
    const struct {
        const char16_t *text;
        int32_t leads;
    } rows[] = {
        {u"，随后30米右转", 1}, {u", then in 30 meters turn right", 1}, {u"：随后", 1}, {u":then", 1},
        {u"；", 1},           {u";", 1},                              {u"、", 1},     {u"。", 1},
        {u".", 1},            {u"随后30米右转", 0},                    {u"then", 0},   {u" , then", 0},
        {u"", 0},
    };
    for (const auto &row : rows) {
        const auto s = g(row.text);
        EXPECT_EQ(RouteSouEx_LeadsWithSeparator(s.data()), row.leads) << "row " << (&row - rows);
    }
    EXPECT_EQ(RouteSouEx_LeadsWithSeparator(nullptr), 0);
}

TEST(PromptText, StringHelpers)
{
    std::vector<GCHAR> s;
    auto reset = [&s](const U16 &text) {
        s = g(text);
        s.resize(64, 0);  // room for inserts
    };
    // Remove as many units as the pattern has, at pos.
    struct DeleteRow {
        const char16_t *text, *pattern;
        int32_t pos;
        const char16_t *expected;
    };
    const DeleteRow deletes[] = {
        {u"前方\\D米", u"\\D", 2, u"前方米"},
        {u"前方\\D米", u"xy", 0, u"\\D米"},  // the pattern's length counts, not its units
        {u"前方\\D米", u"\\D", -1, u"前方\\D米"},
        {u"前方\\D米", u"", 2, u"前方\\D米"},
        {u"abc", u"xyz", 2, u"ab"},  // clamped to the string's end
        {u"abc", u"x", 3, u"abc"},
        {u"abc", u"x", 99, u"abc"},
    };
    for (const DeleteRow &row : deletes) {
        reset(row.text);
        const auto pattern = g(row.pattern);
        EXPECT_EQ(RouteSouEx_DeleteGcharStr_s(s.data(), pattern.data(), row.pos), s.data());
        EXPECT_EQ(u(s.data()), U16(row.expected));
    }
    struct InsertRow {
        const char16_t *text, *insert;
        int32_t pos;
        const char16_t *expected;
    };
    const InsertRow inserts[] = {
        {u"前方米", u"300", 2, u"前方300米"},
        {u"前方米", u"请", 0, u"请前方米"},
        {u"前方米", u"处", 3, u"前方米处"},
        {u"前方米", u"处", 4, u"前方米"},
        {u"前方米", u"处", -1, u"前方米"},
        {u"前方米", u"", 1, u"前方米"},
    };
    for (const InsertRow &row : inserts) {
        reset(row.text);
        const auto insert = g(row.insert);
        EXPECT_EQ(RouteSouEx_GcharInsertGchar(s.data(), insert.data(), row.pos), s.data());
        EXPECT_EQ(u(s.data()), U16(row.expected));
    }
    reset(u"［v0］路[x]");
    const auto set = g(u"[]［］");
    RouteSouEx_DeleteGcharStr(s.data(), set.data());
    EXPECT_EQ(u(s.data()), u"v0路x");
    reset(u"A-B-路口-");
    EXPECT_EQ(RouteSouEx_DeleteGchar(s.data(), u'-'), 4);
    EXPECT_EQ(u(s.data()), u"AB路口");
    EXPECT_EQ(RouteSouEx_DeleteGchar(nullptr, u'-'), 0);
    EXPECT_EQ(RouteSouEx_DeleteGcharStr_s(nullptr, set.data(), 0), nullptr);
    EXPECT_EQ(RouteSouEx_GcharInsertGchar(nullptr, set.data(), 0), nullptr);
    EXPECT_EQ(RouteSouEx_DeleteGcharStr(nullptr, set.data()), nullptr);
}

// Placeholder replacement done step by step with the string helpers (find the first occurrence in the text
// so far, remove it, insert the replacement), in the search order: for authored phrases and inserts that hold
// no placeholder it gives the same text as the one-pass expansion.
TEST(PromptText, ExpandAgreesWithStepByStepReplacement)
{
    const U16 fills[RSX_PH_COUNT] = {u"1.1公里", u"左转", u"中山路", u"火车站", u"往中山路方向", u"人民路",
                                     u"解放路",  u"请注意变换车道", u"附近", u"位于道路右侧", u"150米处",
                                     u"距离下一个服务区26公里"};
    const U16 placeholders[RSX_PH_COUNT] = {u"\\D", u"\\A", u"\\S", u"\\P", u"$S", u"$R", u"$F",
                                            u"[lc]", u"[nearby]", u"[dir]", u"[dis]", u"NSA"};
    const char16_t *phrases[] = {
        u"前方\\D\\A$S",        u"In \\D, \\A$R",          u"请\\A$F",
        u"，随后\\D\\A",        u"\\P[nearby][dir][dis]", u"前方\\D\\A[lc]$S，NSA",
        u"到达\\P，\\D后\\A\\D", u"\\S到了",                u"没有占位符",
    };
    Fill fill;
    for (int32_t ph = 0; ph < RSX_PH_COUNT; ++ph) fill.set(ph, RSX_FILL_TEXT, fills[ph]);
    for (const char16_t *phrase : phrases) {
        std::vector<GCHAR> s = g(phrase);
        s.resize(256, 0);
        for (int32_t ph = 0; ph < RSX_PH_COUNT; ++ph) {
            const int32_t at = RouteSouEx_FindPlaceholder(s.data(), ph);
            if (at < 0) continue;
            const auto p = g(placeholders[ph]);
            const auto text = g(fills[ph]);
            RouteSouEx_DeleteGcharStr_s(s.data(), p.data(), at);
            RouteSouEx_GcharInsertGchar(s.data(), text.data(), at);
        }
        EXPECT_EQ(expand(phrase, fill), u(s.data()));
    }
}

}  // namespace
