// Character readings over writer-made reading sections (tools/irf
// writeReadings): direct and keyed lookups, list expansion, the order in
// which sections are searched, and sections that are broken on purpose,
// which must fail the opening (status word kept) or answer no reading -
// never a read past the section.
#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_syllables.h"
#include "speech/engine/text/sy_prep.h"
#include "speech/engine/text/sy_readings.h"
#include "tests/speech/engine/text_fixture.h"
#include "speech/engine/sytts.h"
#include "tools/irf/minrules.h"
#include "tools/irf/rules.h"
#include "tools/irf/tables.h"

namespace navi::speechtest {
namespace {

using Reading = std::pair<int, int>;  // syllable id, tone
using Readings = std::vector<Reading>;

int syl(const char *name)
{
    const int32_t id = sySyllable_Find(name, static_cast<uint32_t>(std::strlen(name)));
    EXPECT_GE(id, 0) << name;
    return id;
}

uint16_t value(const char *name, uint8_t tone)
{
    return irf::readingValue(static_cast<uint16_t>(syl(name)), tone);
}

std::vector<uint8_t> section(irf::ReadingKind kind, uint32_t lowest, uint32_t highest,
                             const std::vector<irf::CharReadings> &chars)
{
    std::string error;
    std::optional<irf::Bytes> bytes = irf::writeReadings(kind, lowest, highest, chars, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

void putU16(std::vector<uint8_t> &b, size_t at, uint16_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void putU32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t getU16(const std::vector<uint8_t> &b, size_t at)
{
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

const syResId *const kIds[6] = {&syId_Readings0, &syId_Readings1, &syId_Readings2,
                                &syId_Readings3, &syId_Readings4, &syId_Readings5};

class CharReadingsTest : public ::testing::Test {
protected:
    std::unique_ptr<TextRig> rig;
    syCharReadings *table = nullptr;

    // Opens the table over sections[i] as reading section i (empty bytes:
    // the section is left out), closing what an earlier call opened.
    void open(const std::vector<std::vector<uint8_t>> &sections, uint32_t all = 1)
    {
        closeAll();
        std::vector<Section> pack;
        for (size_t i = 0; i < sections.size(); ++i)
            if (!sections[i].empty())
                pack.push_back({*kIds[i], sections[i]});
        rig = std::make_unique<TextRig>();
        rig->open(textPack(pack));
        table = openCharReadings(env(), all, rig->packs);
    }

    void closeAll()
    {
        if (!rig)
            return;
        if (table != nullptr)
            closeCharReadings(env(), table);
        table = nullptr;
        rig->close();
        rig.reset();
    }

    void TearDown() override { closeAll(); }

    syEnv *env() const { return rig->env(); }

    Readings look(uint32_t cp)
    {
        const uint8_t bytes[4] = {static_cast<uint8_t>(cp), static_cast<uint8_t>(cp >> 8),
                                  static_cast<uint8_t>(cp >> 16), static_cast<uint8_t>(cp >> 24)};
        int16_t syllables[SY_READINGS_MAX];
        uint8_t tones[SY_READINGS_MAX];
        uint32_t count = 99;
        EXPECT_EQ(getCharReadings(env(), table, bytes, 4, syllables, tones, &count), 0u);
        EXPECT_LE(count, SY_READINGS_MAX);
        Readings out;
        for (uint32_t i = 0; i < count && i < SY_READINGS_MAX; ++i)
            out.push_back({syllables[i], tones[i]});
        return out;
    }
};

// A direct section over U+4E00-4EFF and a keyed one over U+9000-9FFF.
std::vector<std::vector<uint8_t>> twoSections()
{
    return {section(irf::ReadingKind::Direct, 0x4E00, 0x4EFF,
                    {{0x4E2D, {value("zhong", 1), value("zhong", 4)}},  // 中
                     {0x4E01, {value("ding", 1)}}}),                    // 丁
            section(irf::ReadingKind::Keyed, 0x9000, 0x9FFF,
                    {{0x91CD, {value("zhong", 4), value("chong", 2)}},  // 重
                     {0x957F, {value("chang", 2), value("zhang", 3), value("chang", 3)}}})};  // 长
}

TEST_F(CharReadingsTest, AnswersEveryReadingWithTheFlagAndTheFirstWithout)
{
    struct Case {
        uint32_t cp;
        Readings all;
    };
    const Case cases[] = {
        {0x4E2D, {{syl("zhong"), 1}, {syl("zhong"), 4}}},
        {0x4E01, {{syl("ding"), 1}}},
        {0x91CD, {{syl("zhong"), 4}, {syl("chong"), 2}}},
        {0x957F, {{syl("chang"), 2}, {syl("zhang"), 3}, {syl("chang"), 3}}},
        {0x4E00, {}},   // in the direct range, no reading
        {0x91CC, {}},   // in the keyed range, no key
        {0x4F00, {}},   // between the sections
        {0x3000, {}},   // below every section
        {0x20000, {}},  // beyond every section
        {'a', {{-1, 0}}},
        {'m', {{-13, 0}}},
        {'z', {{-26, 0}}},
        {'A', {}},  // only lower-case letters have a pseudo reading
        {'`', {}},
        {'{', {}},
    };
    for (uint32_t all : {1u, 0u}) {
        SCOPED_TRACE(all);
        open(twoSections(), all);
        ASSERT_NE(table, nullptr);
        for (const Case &c : cases) {
            Readings expected = c.all;
            if (all == 0 && expected.size() > 1)
                expected.resize(1);
            EXPECT_EQ(look(c.cp), expected) << std::hex << c.cp;
        }
        EXPECT_TRUE(syEnv_Ok(env()));
    }
}

TEST_F(CharReadingsTest, SyllableNames)
{
    EXPECT_EQ(syllableCount(), 421u);
    ASSERT_NE(syllableName(0), nullptr);
    EXPECT_STREQ(syllableName(0), "a");
    EXPECT_STREQ(syllableName(419), "zuo");
    ASSERT_NE(syllableName(420), nullptr);
    EXPECT_STREQ(syllableName(420), "\xA8\xBA");  // ê in GBK
    EXPECT_EQ(syllableName(421), nullptr);
    EXPECT_EQ(syllableName(0xFFFFFFFFu), nullptr);
}

// Bisection over 1 to 9 keys: every key is found with its own value, every
// code point between, before and after them is not.
TEST_F(CharReadingsTest, KeyedSearchFindsEveryKeyAndNothingBetween)
{
    const uint32_t lowest = 0x3400;
    for (uint32_t keys = 1; keys <= 9; ++keys) {
        SCOPED_TRACE(keys);
        std::vector<irf::CharReadings> chars;
        for (uint32_t k = 0; k < keys; ++k)
            chars.push_back({lowest + 2 + 2 * k, {irf::readingValue(static_cast<uint16_t>(k + 5), 1 + k % 4)}});
        open({section(irf::ReadingKind::Keyed, lowest, lowest + 100, chars)});
        ASSERT_NE(table, nullptr);
        for (uint32_t cp = lowest; cp <= lowest + 2 * keys + 3; ++cp) {
            const uint32_t offset = cp - lowest;
            Readings expected;
            if (offset >= 2 && offset % 2 == 0 && (offset - 2) / 2 < keys) {
                const uint32_t k = (offset - 2) / 2;
                expected = {{static_cast<int>(k + 5), static_cast<int>(1 + k % 4)}};
            }
            EXPECT_EQ(look(cp), expected) << std::hex << cp;
        }
    }
}

TEST_F(CharReadingsTest, FirstFiveSectionsSearchedInOrderTheSixthNever)
{
    const uint16_t a1 = value("a", 1), ba2 = value("ba", 2), ca3 = value("ca", 3);
    open({
        section(irf::ReadingKind::Keyed, 0x5000, 0x5FFF, {{0x5001, {a1}}}),
        // Covers 0x5002 too, but section 0's range holds it: no reading.
        section(irf::ReadingKind::Keyed, 0x5000, 0x6FFF, {{0x5002, {ba2}}, {0x6001, {ba2}}}),
        {},
        {},
        section(irf::ReadingKind::Direct, 0x7000, 0x7003, {{0x7003, {ca3}}}),
        section(irf::ReadingKind::Keyed, 0x8000, 0x8FFF, {{0x8001, {ca3}}}),  // not searched
    });
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(look(0x5001), (Readings{{syl("a"), 1}}));
    EXPECT_EQ(look(0x5002), Readings{});
    EXPECT_EQ(look(0x6001), (Readings{{syl("ba"), 2}}));
    EXPECT_EQ(look(0x7003), (Readings{{syl("ca"), 3}}));
    EXPECT_EQ(look(0x8001), Readings{});
}

TEST_F(CharReadingsTest, MoreThanTenReadingsGiveNone)
{
    std::vector<uint16_t> ten, eleven;
    Readings expectedTen;
    for (uint16_t i = 0; i < 11; ++i) {
        const uint16_t v = irf::readingValue(static_cast<uint16_t>(20 + i), 1 + i % 5);
        eleven.push_back(v);
        if (i < 10) {
            ten.push_back(v);
            expectedTen.push_back({20 + i, 1 + i % 5});
        }
    }
    for (uint32_t all : {1u, 0u}) {
        open({section(irf::ReadingKind::Keyed, 0x4E00, 0x4EFF, {{0x4E10, ten}, {0x4E11, eleven}})}, all);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(look(0x4E10), all != 0 ? expectedTen : Readings{expectedTen.front()});
        EXPECT_EQ(look(0x4E11), Readings{});
    }
}

// ---- Broken sections ----

// A keyed section over U+4E00-4EFF: 丁 one reading, 中 a list of two (the
// last list, ending at the section's end).
std::vector<uint8_t> keyedBase()
{
    return section(irf::ReadingKind::Keyed, 0x4E00, 0x4EFF,
                   {{0x4E01, {value("ding", 1)}}, {0x4E2D, {value("zhong", 1), value("zhong", 4)}}});
}

std::vector<uint8_t> directBase()
{
    return section(irf::ReadingKind::Direct, 0x4E00, 0x4E0F, {{0x4E01, {value("ding", 1)}}});
}

TEST_F(CharReadingsTest, MalformedHeadersFailTheOpeningWithTheStatusKept)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, std::vector<uint8_t> b, auto patch) {
        patch(b);
        cases.push_back({name, std::move(b)});
    };
    add("range runs backwards", keyedBase(), [](auto &b) { putU32(b, SY_READ_LOWEST_OFFSET, 0x4F00); });
    add("direct range one past the values", directBase(),
        [](auto &b) { putU32(b, SY_READ_HIGHEST_OFFSET, 0x4E10); });
    add("direct value offset past the end", directBase(), [](auto &b) { putU16(b, SY_READ_VALUES_OFFSET, 0x7FFF); });
    add("key count past the end", keyedBase(), [](auto &b) { putU16(b, SY_READ_KEY_COUNT_OFFSET, 0xFFFF); });
    add("keyed values past the end", keyedBase(),
        [](auto &b) { putU16(b, SY_READ_VALUES_OFFSET, static_cast<uint16_t>(b.size() / 2 - 3)); });
    add("keys descending", keyedBase(), [](auto &b) {
        const uint16_t k0 = getU16(b, 16), k1 = getU16(b, 18);
        putU16(b, 16, k1);
        putU16(b, 18, k0);
    });
    add("keys equal", keyedBase(), [](auto &b) { putU16(b, 18, getU16(b, 16)); });
    add("list offset past the end", keyedBase(),
        [](auto &b) { putU16(b, SY_READ_LISTS_OFFSET, static_cast<uint16_t>(b.size() / 2 + 1)); });
    add("shorter than a header", keyedBase(), [](auto &b) { b.resize(15); });

    for (const Case &c : cases) {
        for (size_t slot : {size_t{0}, size_t{5}}) {  // the sixth is checked too
            SCOPED_TRACE(std::string(c.name) + " in section " + std::to_string(slot));
                std::vector<std::vector<uint8_t>> sections(6);
            sections[slot] = c.bytes;
            if (slot != 0)
                sections[0] = keyedBase();
            open(sections);
            EXPECT_EQ(table, nullptr);
            EXPECT_TRUE(syEnv_Ok(env())) << "a malformed section is not a failed read";
        }
    }
}

TEST_F(CharReadingsTest, BrokenValuesAndListsAnswerNoReading)
{
    const uint16_t zhongValueAt = 16 + 2 * 2 + 2 * 1;  // keys 2, values: 丁 then 中
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        Readings zhong;  // what 中 answers
    };
    std::vector<Case> cases;
    {
        auto b = keyedBase();
        cases.push_back({"as written", b, {{syl("zhong"), 1}, {syl("zhong"), 4}}});
    }
    {
        auto b = keyedBase();
        putU16(b, zhongValueAt, 0x8000 | 0x7FFF);
        cases.push_back({"list index past the section", b, {}});
    }
    {
        auto b = keyedBase();
        putU16(b, zhongValueAt, 0x8001);  // the list's second value: bit 15 set
        cases.push_back({"list index inside a list", b, {}});
    }
    {
        auto b = keyedBase();
        putU16(b, zhongValueAt, SY_READ_NONE);
        cases.push_back({"no reading", b, {}});
    }
    {
        auto b = keyedBase();
        for (int i = 0; i < 12; ++i) {  // the last list runs on to the end
            b.push_back(static_cast<uint8_t>(value("a", 1)));
            b.push_back(static_cast<uint8_t>((value("a", 1) | 0x8000) >> 8));
        }
        cases.push_back({"endless list", b, {}});
    }
    {
        auto b = keyedBase();
        for (int i = 0; i < 8; ++i) {  // ten readings up to the section's end
            b.push_back(static_cast<uint8_t>(value("a", 1)));
            b.push_back(static_cast<uint8_t>((value("a", 1) | 0x8000) >> 8));
        }
        Readings ten = {{syl("zhong"), 1}, {syl("zhong"), 4}};
        for (int i = 0; i < 8; ++i)
            ten.push_back({syl("a"), 1});
        cases.push_back({"ten readings ending at the section's end", b, ten});
    }
    {
        auto b = keyedBase();
        putU16(b, SY_READ_KIND_OFFSET, 0x4321);
        cases.push_back({"unknown kind", b, {}});
    }
    {
        auto b = keyedBase();
        putU16(b, zhongValueAt, 0x0003);  // syllable -1 with tone 3
        cases.push_back({"value below the first syllable", b, {}});
    }
    {
        auto b = keyedBase();
        putU16(b, zhongValueAt, static_cast<uint16_t>((SY_SYLLABLE_COUNT + 1) * 16 + 1));
        cases.push_back({"syllable past the inventory", b, {}});
    }
    {
        auto b = keyedBase();
        putU16(b, zhongValueAt, static_cast<uint16_t>(SY_SYLLABLE_COUNT * 16 + 1));  // ê, the last
        cases.push_back({"the inventory's last syllable", b, {{SY_SYLLABLE_COUNT - 1, 1}}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open({c.bytes});
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(look(0x4E2D), c.zhong);
        EXPECT_TRUE(syEnv_Ok(env()));
    }
}

TEST_F(CharReadingsTest, NoSectionsAndBadArguments)
{
    open({});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(look(0x4E2D), Readings{});
    int16_t s[SY_READINGS_MAX];
    uint8_t t[SY_READINGS_MAX];
    uint32_t count = 7;
    const uint8_t a[4] = {'a', 0, 0, 0};
    EXPECT_EQ(getCharReadings(env(), table, a, 3, s, t, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(getCharReadings(env(), nullptr, a, 4, s, t, &count), 0u);
    EXPECT_EQ(count, 0u);
}


// ---- The generated sections of the data set ----

// ICU's first reading of one character as (syllable id, tone), or none when
// ICU gives no single syllable of the inventory.
std::optional<Reading> icuReading(icu::Transliterator &pinyin, uint32_t cp)
{
    const icu::UnicodeString original(static_cast<UChar32>(cp));
    icu::UnicodeString text(original);
    pinyin.transliterate(text);
    if (text == original)
        return std::nullopt;
    std::string utf8, letters;
    text.toUTF8String(utf8);
    int tone = 5;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (utf8.compare(i, 2, "\xC3\xBC") == 0) {
            letters += 'v';
            ++i;
        } else if (c >= '1' && c <= '5' && i + 1 == utf8.size()) {
            tone = c - '0';
        } else if (c >= 'a' && c <= 'z') {
            letters += c;
        } else {
            return std::nullopt;
        }
    }
    const int32_t id = sySyllable_Find(letters.data(), static_cast<uint32_t>(letters.size()));
    if (id < 0)
        return std::nullopt;
    return Reading{id, tone};
}

// The hand-kept readings of data/speech/readings-extra.txt: code point ->
// readings as written.
std::map<uint32_t, Readings> extraReadings()
{
    std::map<uint32_t, Readings> out;
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/speech/readings-extra.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string ch, r;
        if (!(words >> ch))
            continue;
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(ch);
        Readings &list = out[static_cast<uint32_t>(u.char32At(0))];
        while (words >> r) {
            int tone = 5;
            if (r.back() >= '1' && r.back() <= '5') {
                tone = r.back() - '0';
                r.pop_back();
            }
            list.push_back({syl(r.c_str()), tone});
        }
    }
    return out;
}

TEST_F(CharReadingsTest, GeneratedSectionsHoldIcusFirstReadingThenTheExtras)
{
    std::vector<std::vector<uint8_t>> sections;
    for (int i = 0; i < 6; ++i) {
        sections.push_back(readFileBytes(std::string(NAVI_SPEECH_BUILD) + "/readings" + std::to_string(i) + ".bin"));
        ASSERT_FALSE(sections.back().empty()) << "readings" << i << ".bin";
    }
    open(sections);
    ASSERT_NE(table, nullptr);

    // Readings worked by hand.
    struct Case {
        uint32_t cp;
        Readings first;  // the list starts so
    };
    const Case cases[] = {
        {0x4E2D, {{syl("zhong"), 1}, {syl("zhong"), 4}}},  // 中
        {0x56FD, {{syl("guo"), 2}}},                       // 国
        {0x91CD, {{syl("zhong"), 4}, {syl("chong"), 2}}},  // 重
        {0x957F, {{syl("zhang"), 3}, {syl("chang"), 2}}},  // 长
        {0x6C99, {{syl("sha"), 1}}},                       // 沙
        {0x5E86, {{syl("qing"), 4}}},                      // 庆
        {0x3007, {{syl("ling"), 2}}},                      // 〇
        {0x5F97, {{syl("de"), 2}, {syl("de"), 5}, {syl("dei"), 3}}},  // 得
        {0x55F2, {{syl("die"), 1}, {syl("dia"), 3}}},                 // 嗲
        {0x8FD9, {{syl("zhe"), 4}, {syl("zhei"), 4}}},                // 这
        {0x7565, {{syl("lve"), 4}}},                                  // 略
        {0x4E86, {{syl("le"), 5}, {syl("liao"), 3}}},                 // 了
    };
    for (const Case &c : cases) {
        const Readings got = look(c.cp);
        ASSERT_GE(got.size(), c.first.size()) << std::hex << c.cp;
        EXPECT_EQ(Readings(got.begin(), got.begin() + static_cast<long>(c.first.size())), c.first) << std::hex << c.cp;
    }

    // Every ideograph: ICU's reading first, then the file's further ones.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> pinyin(
        icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
    ASSERT_TRUE(U_SUCCESS(status) && pinyin);
    const std::map<uint32_t, Readings> extras = extraReadings();
    EXPECT_GT(extras.size(), 50u);
    uint32_t checked = 0;
    for (const auto &range : {std::pair<uint32_t, uint32_t>{0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}}) {
        for (uint32_t cp = range.first; cp <= range.second; ++cp) {
            Readings expected;
            if (const std::optional<Reading> r = icuReading(*pinyin, cp))
                expected.push_back(*r);
            if (const auto e = extras.find(cp); e != extras.end())
                for (const Reading &r : e->second)
                    if (std::find(expected.begin(), expected.end(), r) == expected.end())
                        expected.push_back(r);
            if (expected.size() > SY_READINGS_MAX)
                expected.clear();
            ASSERT_EQ(look(cp), expected) << std::hex << cp;
            checked += expected.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(checked, 27000u);
}


// Creation reads no reading section: the driver creates an instance for
// every prompt, and only reading-mode labelling needs the readings. Their
// sections are found and checked at the first such labelling, so a pack
// whose reading section is malformed (two equal keys) is created, and that
// labelling - not the creation - fails as a bad pack (32776), at every
// call without reading the section again, while exact-mode labelling, which
// needs no readings, goes on. A failed read at that first labelling is
// reported as one (the status word 0). The instance reads the pack in
// 512-byte blocks: fillers keep the reading section in blocks of its own.
TEST(CharReadingsCreation, ReadingSectionsAreReadAtTheFirstReadingLabellingOnly)
{
    // A section identifier the engine never looks up.
    constexpr syResId kFiller = {0x0F111E55u, 0x5E70, 0x0F11, {0x7E, 0x57, 0x00, 0x00, 0x0F, 0x11, 0x1E, 0x55}};
    std::vector<uint8_t> broken = keyedBase();
    putU16(broken, 18, getU16(broken, 16));  // two equal keys
    std::string error;
    const std::optional<irf::Bytes> rules = irf::writeRulePack(irf::minimalRulePack(), &error);
    ASSERT_TRUE(rules.has_value()) << error;
    const std::optional<irf::Bytes> mapper = irf::writeMapperSorted(0, {{0x4E2D, 0xD6D0}}, &error);  // 中
    ASSERT_TRUE(mapper.has_value()) << error;
    struct Case {
        const char *what;
        std::vector<uint8_t> readings;
        bool failReads;         // the pack's reads fail once the instance is created
        syStatus reading;       // reading-mode labelling of 中 with "zhong"
        const char *labelled;   // its output, when it succeeds
        syStatus exact;         // then exact-mode labelling of 中 with "zhong1"
    };
    const Case cases[] = {
        {"intact", keyedBase(), false, SYTTS_OK, "中[+zhong1]", SYTTS_OK},
        {"two equal keys", broken, false, SYTTS_ERR_RESOURCE, nullptr, SYTTS_OK},
        {"a failed read", keyedBase(), true, SYTTS_ERR_STATUS, nullptr, SYTTS_ERR_STATUS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        irf::PackWriter writer;
        writer.add(syId_RulesMode0, *rules);
        writer.add(syId_MapperGeneral, *mapper);
        writer.add(kFiller, std::vector<uint8_t>(2048, 0x5A));
        writer.add(syId_Readings1, c.readings);
        writer.add(kFiller, std::vector<uint8_t>(2048, 0x5A));
        writer.addSubPack(syId_Speaker3, irf::PackWriter{});
        const uint64_t from = writer.sectionOffset(3), to = from + c.readings.size();
        auto readsInside = [&](const MemoryPack &pack) {
            size_t n = 0;
            for (const auto &[offset, length] : pack.reads)
                n += offset < to && offset + static_cast<uint64_t>(length) > from ? 1 : 0;
            return n;
        };

        MemoryPack pack(writer.bytes());
        pack.bound = 512;
        std::vector<uint64_t> heap(300000 / sizeof(uint64_t));
        const syResPackDesc d = pack.desc();
        syHandle h = nullptr;
        ASSERT_EQ(syTTS_CreateG(&h, heap.data(), 300000, nullptr, &d, 1, 0), SYTTS_OK);
        EXPECT_EQ(readsInside(pack), 0u) << "creation read the reading section";
        EXPECT_GT(pack.reads.size(), 0u);
        ASSERT_EQ(syTTS_SetParam(h, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8), SYTTS_OK);
        pack.failReads = c.failReads;

        const char *zhong = "中";
        char out[64] = {};
        EXPECT_EQ(syTTS_SymbolLabel(h, zhong, -1, "zhong", -1, out, sizeof out, 0), c.reading);
        if (c.labelled != nullptr) {
            EXPECT_STREQ(out, c.labelled);
        }
        // The first reading labelling loads the section (with failing reads:
        // the first failed read is the section's, as any earlier one would
        // have stopped the labelling).
        const size_t firstReads = readsInside(pack);
        EXPECT_GT(firstReads, 0u);
        // Later reading labellings give the same answer; a failed load is
        // not tried again.
        EXPECT_EQ(syTTS_SymbolLabel(h, zhong, -1, "zhong", -1, out, sizeof out, 0), c.reading);
        if (c.reading != SYTTS_OK) {
            EXPECT_EQ(readsInside(pack), firstReads);
        }
        EXPECT_EQ(syTTS_SymbolLabel(h, zhong, -1, "zhong1", -1, out, sizeof out, 1), c.exact);
        EXPECT_EQ(syTTS_Destroy(h), SYTTS_OK);
    }
}

}  // namespace
}  // namespace navi::speechtest
