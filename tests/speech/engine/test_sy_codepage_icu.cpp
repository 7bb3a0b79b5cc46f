// The input decoders over the data set's generated tables, against ICU:
// every administrative name of data/admin, dressed with full-width
// punctuation, ASCII and four-byte GB18030 characters, encoded by ICU in
// code pages 936 (GB18030), 65001, 1200 and 1201, decodes to the same runs
// (936 without the characters above U+FFFF, which its range table leaves
// out);
// a GB2312 character gives the bytes of ICU's GBK converter, an ideograph
// outside GB2312 the GB2312 code of its simplified form, else its code
// among the lexicon's extra characters, else the direct-reading code of
// ICU's Mandarin reading; the others are dropped alike. In 950 the names are
// ICU's traditional forms where Big5 holds them, coming out the same way.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_codepage.h"
#include "tests/speech/engine/codepage_rig.h"
#include "tests/speech/engine/direct_reading.h"
#include "tests/speech/engine/driver_setup.h"
#include "tests/speech/engine/text_fixture.h"

namespace {

using namespace navi::speechtest;

std::vector<std::string> adminNames()
{
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/admin/china-admin-pca-code.json");
    EXPECT_TRUE(in.good());
    std::vector<std::string> names;
    if (!in.good())
        return names;
    const nlohmann::json tree = nlohmann::json::parse(in);
    std::vector<const nlohmann::json *> stack{&tree};
    while (!stack.empty()) {
        const nlohmann::json *list = stack.back();
        stack.pop_back();
        for (const nlohmann::json &node : *list) {
            names.push_back(node.at("name").get<std::string>());
            if (node.contains("children"))
                stack.push_back(&node.at("children"));
        }
    }
    return names;
}

std::string utf8Of(const icu::UnicodeString &s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::vector<std::string> characterList(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        out.push_back(utf8Of(icu::UnicodeString(c)));
        i += U16_LENGTH(c);
    }
    return out;
}

// ICU's transliterators, one character at a time (cached).
class Forms {
public:
    Forms()
    {
        UErrorCode status = U_ZERO_ERROR;
        toTraditional_.reset(icu::Transliterator::createInstance("Simplified-Traditional", UTRANS_FORWARD, status));
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        status = U_ZERO_ERROR;
        toSimplified_.reset(icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    }
    std::string traditional(const std::string &c) { return apply(toTraditional_.get(), traditional_, c); }
    std::string simplified(const std::string &c) { return apply(toSimplified_.get(), simplified_, c); }
    // The direct-reading code of the one character c (empty: none).
    std::vector<uint8_t> direct(const std::string &c)
    {
        const icu::UnicodeString s = icu::UnicodeString::fromUTF8(c);
        return s.countChar32() == 1 ? readings_.bytes(s.char32At(0)) : std::vector<uint8_t>{};
    }

private:
    static std::string apply(icu::Transliterator *t, std::map<std::string, std::string> &cache, const std::string &c)
    {
        auto it = cache.find(c);
        if (it != cache.end())
            return it->second;
        icu::UnicodeString s = icu::UnicodeString::fromUTF8(c);
        if (t != nullptr)
            t->transliterate(s);
        return cache[c] = utf8Of(s);
    }
    std::unique_ptr<icu::Transliterator> toTraditional_;
    std::unique_ptr<icu::Transliterator> toSimplified_;
    std::map<std::string, std::string> traditional_;
    std::map<std::string, std::string> simplified_;
    DirectReadings readings_;
};

// A GB2312 character by its GBK code (ICU's GBK converter): (class, bytes).
std::optional<Run> gb2312Char(const std::string &c)
{
    const std::optional<std::vector<uint8_t>> g = encodeExactly("GBK", c);
    if (!g.has_value() || g->size() != 2 || (*g)[1] < 0xA1)
        return std::nullopt;
    const uint8_t b1 = (*g)[0];
    const uint8_t b2 = (*g)[1];
    if (b1 >= 0xB0 && b1 <= 0xF7)
        return Run{SY_CP_CLASS_CHINESE, *g};
    if (b1 == 0xA3 && b2 >= 0xB0 && b2 <= 0xB9)
        return Run{SY_CP_CLASS_DIGITS, {static_cast<uint8_t>(b2 & 0x7F)}};
    if (b1 == 0xA3 && ((b2 >= 0xC1 && b2 <= 0xDA) || (b2 >= 0xE1 && b2 <= 0xFA)))
        return Run{SY_CP_CLASS_LETTERS, {static_cast<uint8_t>(b2 & 0x7F)}};
    if (b1 >= 0xA1 && b1 <= 0xA9)
        return Run{SY_CP_CLASS_SYMBOL, *g};
    return std::nullopt;
}

// The code of a lexicon extra character (B0 + index, FF), by its GBK code.
std::optional<Run> extraChar(const std::string &c)
{
    const std::optional<std::vector<uint8_t>> g = encodeExactly("GBK", c);
    if (!g.has_value() || g->size() != 2)
        return std::nullopt;
    const uint16_t code = uint16_t((*g)[0] << 8 | (*g)[1]);
    for (uint32_t i = 0; i < SY_CNLEX_EXTRA_CHARS; ++i)
        if (sySyl_ExtraGbk[i] == code)
            return Run{SY_CP_CLASS_CHINESE, {uint8_t(0xB0 + i), 0xFF}};
    return std::nullopt;
}

// What one character of the texts below becomes: ASCII letters, digits and
// the space by the single-byte rule; a GB2312 character its code; another
// its simplified form's, when that is one GB2312 character; else an extra
// character's code; else, with a Mandarin reading, the direct-reading code;
// else nothing.
std::optional<Run> expectedChar(const std::string &c, Forms &forms)
{
    if (c.size() == 1) {
        const uint8_t b = static_cast<uint8_t>(c[0]);
        if (b == ' ')
            return Run{SY_CP_CLASS_SYMBOL, {0xA1, 0xA1}};
        if (b >= '0' && b <= '9')
            return Run{SY_CP_CLASS_DIGITS, {b}};
        return Run{SY_CP_CLASS_LETTERS, {b}};
    }
    if (std::optional<Run> own = gb2312Char(c))
        return own;
    const std::string simple = forms.simplified(c);
    if (simple != c && characterList(simple).size() == 1)
        if (std::optional<Run> s = gb2312Char(simple))
            return s;
    if (std::optional<Run> extra = extraChar(c))
        return extra;
    const std::vector<uint8_t> direct = forms.direct(c);
    if (!direct.empty())
        return Run{SY_CP_CLASS_CHINESE, direct};
    return std::nullopt;
}

// Characters grouped into runs as a decoder with ample room cuts them;
// bmpOnly: characters above U+FFFF are dropped (the GB18030 range table
// shipped with the code-page tables covers the four-byte sequences of the
// BMP only).
Runs runsOf(const std::vector<std::string> &chars, Forms &forms, bool bmpOnly = false)
{
    Runs out;
    for (const std::string &c : chars) {
        if (bmpOnly && c.size() == 4)
            continue;  // UTF-8 of a character above U+FFFF
        const std::optional<Run> e = expectedChar(c, forms);
        if (!e.has_value())
            continue;
        if (!out.empty() && out.back().cls == e->cls && e->cls != SY_CP_CLASS_SYMBOL)
            out.back().bytes.insert(out.back().bytes.end(), e->bytes.begin(), e->bytes.end());
        else
            out.push_back(*e);
    }
    return out;
}

size_t chineseCount(const Runs &runs)
{
    size_t n = 0;
    for (const Run &r : runs)
        n += r.cls == SY_CP_CLASS_CHINESE ? r.bytes.size() / 2 : 0;
    return n;
}

// The name dressed up: full-width punctuation, ASCII, and characters only
// GB18030's four-byte sequences hold, in the supplementary planes and in
// the BMP (Ext A, Thai), in turn by the name's index; of the ideographs
// among them 𠀀 hē, 㐀 qiū and 𪚥 zhé have a reading, 㐂 and 𠀋 none.
std::string dressed(const std::string &name, size_t i)
{
    switch (i % 4) {
    case 0:
        return "【" + name + "】，G15 Exit 3";
    case 1:
        return "（" + name + "）：𠀀A1㐀㐂";
    case 2:
        return "𪚥𠀋" + name + "；Road 66！";
    default:
        return name + "、" + name + "《7》😀ก";
    }
}

// Over the data set's pack read directly, and through a pack cache of the
// synthesis driver's size (the decoders then also take whole characters
// from the cached blocks of the tables).
class AdminNames : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const std::vector<uint8_t> pack = readFileBytes(dataSetPackPath("XiaoYan"));
        ASSERT_FALSE(pack.empty()) << dataSetPackPath("XiaoYan");
        in.openPack(pack, GetParam() ? &cache : nullptr);
        names = adminNames();
        ASSERT_GT(names.size(), 3000u);
    }

    PackCache cache{driver::kCacheBlockSize, driver::kCacheBlockCount, driver::kCacheExtraBlocks};
    Intake in;
    std::vector<std::string> names;
    Forms forms;
};

TEST_P(AdminNames, EveryCodePageGivesTheRunsOfIcuGbk)
{
    const struct {
        uint32_t cp;
        const char *converter;
    } pages[] = {{SYTTS_CP_GBK, "GB18030"}, {SYTTS_CP_UTF8, "UTF-8"}, {SYTTS_CP_UTF16LE, "UTF-16LE"},
                 {SYTTS_CP_UTF16BE, "UTF-16BE"}};
    size_t failures = 0;
    size_t dropped = 0;
    size_t direct = 0;
    size_t chinese = 0;
    for (size_t i = 0; i < names.size() && failures < 10; ++i) {
        const std::string text = dressed(names[i], i);
        const std::vector<std::string> chars = characterList(text);
        const Runs expected = runsOf(chars, forms);
        const Runs gb18030 = runsOf(chars, forms, true);
        chinese += chineseCount(expected);
        for (const std::string &c : chars) {
            const auto e = expectedChar(c, forms);
            dropped += e.has_value() ? 0 : 1;
            direct += e.has_value() && e->bytes.size() == 2 && e->bytes[0] >= 0x81 && e->bytes[1] < 0x80 ? 1 : 0;
        }
        for (const auto &page : pages) {
            const std::optional<std::vector<uint8_t>> bytes = encodeExactly(page.converter, text);
            ASSERT_TRUE(bytes.has_value()) << text;
            const Runs got = in.runs(page.cp, *bytes);
            if (got != (page.cp == SYTTS_CP_GBK ? gb18030 : expected)) {
                ++failures;
                ADD_FAILURE() << text << " in " << page.cp << ": got " << ::testing::PrintToString(got)
                              << ", expected "
                              << ::testing::PrintToString(page.cp == SYTTS_CP_GBK ? gb18030 : expected);
            }
        }
    }
    // The four-byte characters and the names' few characters outside
    // GB2312 were among the texts, with and without a reading.
    EXPECT_GT(dropped, names.size() / 2);
    EXPECT_GT(direct, names.size() / 2);
    EXPECT_GT(chinese, names.size() * 2);
    EXPECT_TRUE(syEnv_Ok(in.rig.env()));
}

// The decoders take whole characters straight from the source's window (a
// remembered answer, the direct table) and leave the rest to the
// byte-by-byte step; a source that hands out one byte at a time forces the
// step throughout. Both must give the same runs and positions, here over
// the real tables, with the mapper's memo cold and then warm (and its slots
// shared by colliding characters), with malformed and cut-short pieces
// between the names and capacities that stop runs anywhere.
TEST_P(AdminNames, WholeCharactersAndTheByteStepGiveTheSameRunsAndPositions)
{
    // Pieces between the names: malformed UTF-8 (stray continuations,
    // overlong, surrogates, past U+10FFFF, cut short, a lead broken by
    // ASCII), four-byte characters, single-byte rule characters; for GBK
    // broken pairs and cut four-byte sequences.
    const std::vector<std::vector<uint8_t>> utf8Pieces = {
        {0x80},
        {0xBF, 0x80},
        {0xC0, 0xAF},
        {0xC1, 0xBF},
        {0xE0, 0x80, 0x80},
        {0xE0, 0x9F, 0xBF},
        {0xE0, 0xA0, 0x80},
        {0xED, 0xA0, 0x80},
        {0xED, 0x9F, 0xBF},
        {0xEF, 0xBC},
        {0xE4, 0xB8},
        {0xE4, 0x41},
        {0xE4, 0xB8, 0x41},
        {0xF0, 0x8F, 0xBF, 0xBF},
        {0xF0, 0x9F, 0x98, 0x80},
        {0xF4, 0x8F, 0xBF, 0xBF},
        {0xF4, 0x90, 0x80, 0x80},
        {0xF5, 0x80},
        {0xFF},
        {0xC2, 0xA0},
        {0xE2, 0x82, 0xAC},
        {'A', '1', ' ', '$', '~', '\n', 0x7F, 0x01},
        {},
    };
    const std::vector<std::vector<uint8_t>> gbkPieces = {
        {0x81}, {0x81, 0x20}, {0x81, 0x30}, {0x81, 0x30, 0x81}, {0x81, 0x30, 0x81, 0x30}, {0xFF}, {0x80},
        {0xA1, 0x7F}, {0xA3, 0xB1}, {0xA3, 0xC1}, {'a', '9', ' '}, {0xFE, 0xFE}, {},
    };
    for (const auto &[cp, pieces] : {std::pair{SYTTS_CP_UTF8, utf8Pieces}, std::pair{SYTTS_CP_GBK, gbkPieces}}) {
        std::vector<uint8_t> text;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string &name = names[i];
            const std::optional<std::vector<uint8_t>> encoded =
                cp == SYTTS_CP_UTF8 ? encodeExactly("UTF-8", name + "，") : encodeExactly("GBK", name + "，");
            ASSERT_TRUE(encoded.has_value()) << name;
            text.insert(text.end(), encoded->begin(), encoded->end());
            const std::vector<uint8_t> &piece = pieces[i % pieces.size()];
            text.insert(text.end(), piece.begin(), piece.end());
        }
        // Every run with the decoder's position after it, at capacity
        // capacity(call) and with the source handing out step bytes a time.
        auto runsAndPositions = [&](uint32_t step, const std::function<uint32_t(size_t)> &capacity) {
            in.src.setText(text);
            in.src.step = step;
            syCpDecoder *d = in.decoder(cp);
            d->ops->seek(d, 0);
            std::vector<std::pair<navi::speechtest::Run, uint32_t>> out;
            uint8_t buf[64];
            for (size_t call = 0; call < 4 * text.size() + 16; ++call) {
                uint32_t len = capacity(call);
                const uint32_t cls = d->ops->readRun(d, buf, &len);
                if (cls == SY_CP_CLASS_END && len == 0)
                    break;
                out.push_back({navi::speechtest::Run{cls, std::vector<uint8_t>(buf, buf + len)}, d->ops->position(d)});
            }
            return out;
        };
        for (const uint32_t runCapacity : {64u, 2u, 3u, 5u}) {
            SCOPED_TRACE(std::to_string(cp) + " capacity " + std::to_string(runCapacity));
            const auto cold = runsAndPositions(0, [&](size_t) { return runCapacity; });
            const auto warm = runsAndPositions(0, [&](size_t) { return runCapacity; });
            const auto stepped = runsAndPositions(1, [&](size_t) { return runCapacity; });
            ASSERT_GT(cold.size(), names.size());
            EXPECT_TRUE(cold == warm);
            ASSERT_EQ(stepped.size(), cold.size());
            for (size_t k = 0; k < cold.size(); ++k) {
                ASSERT_EQ(stepped[k].first, cold[k].first) << "run " << k;
                ASSERT_EQ(stepped[k].second, cold[k].second) << "run " << k;
            }
        }
        // Capacities changing call by call.
        const auto varied = [&](size_t call) { return static_cast<uint32_t>(2 + call * 7 % 11); };
        EXPECT_TRUE(runsAndPositions(0, varied) == runsAndPositions(1, varied));
    }
    EXPECT_TRUE(syEnv_Ok(in.rig.env()));
}

TEST_P(AdminNames, TraditionalFormsInBig5GiveTheSimplifiedCodes)
{
    size_t failures = 0;
    size_t changed = 0;
    size_t chinese = 0;
    for (size_t i = 0; i < names.size() && failures < 10; ++i) {
        // Each character in its traditional form where Big5 holds that,
        // else as it is where Big5 holds it, else left out.
        std::string text = (i % 2 == 0) ? "（" : "A1 ";
        for (const std::string &c : characterList(names[i])) {
            const std::string t = forms.traditional(c);
            if (characterList(t).size() == 1 && encodeExactly("windows-950", t).has_value()) {
                changed += t != c ? 1 : 0;
                text += t;
            } else if (encodeExactly("windows-950", c).has_value()) {
                text += c;
            }
        }
        text += (i % 2 == 0) ? "）" : "，";
        const Runs expected = runsOf(characterList(text), forms);
        chinese += chineseCount(expected);
        const std::optional<std::vector<uint8_t>> bytes = encodeExactly("windows-950", text);
        ASSERT_TRUE(bytes.has_value()) << text;
        const Runs got = in.runs(SYTTS_CP_BIG5, *bytes);
        if (got != expected) {
            ++failures;
            ADD_FAILURE() << text << ": got " << ::testing::PrintToString(got) << ", expected "
                          << ::testing::PrintToString(expected);
        }
    }
    EXPECT_GT(changed, names.size() / 2);
    EXPECT_GT(chinese, names.size() * 2);

    // 乾 is a GB2312 character itself: 乾县 in traditional forms keeps it.
    const std::optional<std::vector<uint8_t>> qian = encodeExactly("windows-950", "乾縣");
    ASSERT_TRUE(qian.has_value());
    EXPECT_EQ(in.runs(SYTTS_CP_BIG5, *qian), Runs({R(SY_CP_CLASS_CHINESE, cat({gbk("乾"), gbk("县")}))}));
}

INSTANTIATE_TEST_SUITE_P(CacheOrNot, AdminNames, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
    return info.param ? std::string("Cached") : std::string("Uncached");
});

}  // namespace
