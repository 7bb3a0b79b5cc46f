// The data set's user-mode-0 rule pack behind the whole text front end
// (tools/ttsfront over the data set's voice pack: decoders, mapper,
// preprocessor, rules), Chinese language:
//   - a hand-written table of prompt texts and the chunks (types and texts)
//     each kind of content gives;
//   - coverage: every Chinese phrase (placeholders filled) and action word
//     of the authored sound configuration (data/sound/soundcfg.txt and the
//     maneuver table), and every `prompt` line of navi-drive on the sample
//     city over eleven routes, give chunks that hold every letter, digit
//     and Chinese character of the text in order (a 2 may read 两), with no
//     digit fed by the preprocessor's no-match default.
#include <gtest/gtest.h>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/guide/maneuvercodes.h"
#include "speech/engine/text/sy_rules.h"
#include "tests/speech/engine/navi_drive_prompts.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/soundcfg/soundcfg_source.h"
#include "tools/ttsfront/ttsfront_lib.h"

namespace {

namespace tf = navi::ttsfront;
using navi::speechtest::dataSetPackPath;

struct Chunk {
    uint32_t type;
    std::string text;
    bool operator==(const Chunk &o) const { return type == o.type && text == o.text; }
};
std::ostream &operator<<(std::ostream &os, const Chunk &c) { return os << "{" << c.type << " " << c.text << "}"; }

class FrontRules : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        front = tf::Front::open(dataSetPackPath("XiaoYan"), &error).release();
        ASSERT_NE(front, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete front;
        front = nullptr;
    }

    // The chunks of a UTF-8 text read as Chinese.
    static std::vector<tf::Chunk> chunksOf(const std::string &utf8)
    {
        std::vector<tf::Chunk> chunks;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(tf::encodeText(utf8, 65001, &bytes, &error)) << error;
        tf::Options options;
        options.codePage = 65001;
        options.markup = 0;
        options.language = tf::kLanguageChinese;
        EXPECT_TRUE(front->run(bytes, options, &chunks, &error)) << utf8 << ": " << error;
        return chunks;
    }

    static tf::Front *front;
};
tf::Front *FrontRules::front = nullptr;

constexpr uint32_t kSym = 2, kCn = 3, kEn = 4, kDigits = 5, kCode = 6, kValue = 7, kMinutes = 12;

TEST_F(FrontRules, PromptTextsGiveTheChunksOfTheirContent)
{
    struct Case {
        const char *text;
        std::vector<Chunk> chunks;
    };
    const Case cases[] = {
        {"前方500米右转", {{kCn, "前方"}, {kValue, "500"}, {kCn, "米右转"}}},
        {"前方1.5公里进入环岛", {{kCn, "前方"}, {kValue, "1.5"}, {kCn, "公里进入环岛"}}},
        {"5km", {{kValue, "5"}, {kCn, "公里"}}},
        {"500m", {{kValue, "500"}, {kCn, "米"}}},
        {"前方第2个路口右转", {{kCn, "前方第"}, {kValue, "2"}, {kCn, "个路口右转"}}},
        {"2个路口后左转", {{kCn, "两"}, {kCn, "个路口后左转"}}},
        {"2km", {{kCn, "两"}, {kCn, "公里"}}},
        {"14:05出发", {{kValue, "14"}, {kCn, "点"}, {kMinutes, "05"}, {kCn, "出发"}}},
        {"1小时20分钟", {{kValue, "1"}, {kCn, "小时"}, {kValue, "20"}, {kCn, "分钟"}}},
        {"2003-05-07", {{kCode, "2003"}, {kCn, "年"}, {kValue, "05"}, {kCn, "月"}, {kValue, "07"}, {kCn, "日"}}},
        {"2003年5月7日", {{kCode, "2003"}, {kCn, "年"}, {kValue, "5"}, {kCn, "月"}, {kValue, "7"}, {kCn, "日"}}},
        {"50%", {{kCn, "百分之"}, {kValue, "50"}}},
        {"3-5公里", {{kValue, "3"}, {kCn, "至"}, {kValue, "5"}, {kCn, "公里"}}},
        {"G15沈海高速", {{kEn, "G"}, {kDigits, "15"}, {kCn, "沈海高速"}}},
        {"S20", {{kEn, "S"}, {kDigits, "20"}}},
        {"G104", {{kEn, "G"}, {kDigits, "104"}}},
        {"13912345678", {{kDigits, "13912345678"}}},
        {"0592-1234567", {{kDigits, "0592"}, {kDigits, "1234567"}}},
        {"1,000米", {{kValue, "1000"}, {kCn, "米"}}},
        {"气温-5度", {{kCn, "气温"}, {kCn, "负"}, {kValue, "5"}, {kCn, "度"}}},
        {"前方，右转", {{kCn, "前方"}, {kSym, "，"}, {kCn, "右转"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Chunk> got;
        for (const tf::Chunk &chunk : chunksOf(c.text)) {
            EXPECT_FALSE(chunk.defaultFed);
            got.push_back({chunk.type, tf::chunkText(chunk)});
        }
        EXPECT_EQ(got, c.chunks);
    }
}

// ---- Coverage ----

// A UTF-8 text with accents folded and full-width forms made ASCII (ICU).
icu::UnicodeString folded(const std::string &utf8)
{
    static std::unique_ptr<icu::Transliterator> fold = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Latin-ASCII; Fullwidth-Halfwidth", UTRANS_FORWARD, status));
        EXPECT_TRUE(U_SUCCESS(status));
        return t;
    }();
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    if (fold)
        fold->transliterate(text);
    return text;
}

bool isLetter(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isContent(UChar32 c) { return isLetter(c) || (c >= '0' && c <= '9') || (c >= 0x4E00 && c <= 0x9FFF); }

// The letters, digits and Chinese characters of a text, in order.
std::u32string contentOf(const std::string &utf8)
{
    const icu::UnicodeString text = folded(utf8);
    std::u32string out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (isContent(c))
            out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::u32string u32(const std::string &utf8)
{
    std::u32string out;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// What a piece of the text's content may read as: itself; a 2 also as 两;
// a run of letters that is a unit also as the unit's Chinese reading.
std::vector<std::u32string> readingsOf(const std::u32string &piece)
{
    std::vector<std::u32string> out{piece};
    if (piece == U"2")
        out.push_back(U"两");
    if (isLetter(static_cast<UChar32>(piece[0]))) {
        std::string ascii(piece.begin(), piece.end());
        uint32_t n = 0;
        const uint8_t *reading =
            syRules_UnitReading(reinterpret_cast<const uint8_t *>(ascii.data()), static_cast<uint32_t>(ascii.size()), &n);
        if (reading != nullptr) {
            std::string text, error;
            EXPECT_TRUE(tf::decodeText(std::vector<uint8_t>(reading, reading + n), 936, &text, &error)) << error;
            out.push_back(u32(text));
        }
    }
    return out;
}

// Whether the chunks of text hold its content in order: each piece of it
// (a character, or a run of letters) in turn is found, in one of its
// readings, in the chunks' content after the last piece found.
void expectCovered(const std::string &text, const std::vector<tf::Chunk> &chunks)
{
    std::string joined;
    for (const tf::Chunk &chunk : chunks) {
        const std::string shown = tf::chunkText(chunk);
        EXPECT_TRUE(chunk.type == kSym || chunk.type == kCn || chunk.type == kEn || chunk.type == kDigits ||
                    chunk.type == kCode || chunk.type == kValue || chunk.type == kMinutes)
            << text << ": chunk type " << chunk.type;
        if (chunk.defaultFed) {
            for (char ch : shown)
                EXPECT_FALSE(ch >= '0' && ch <= '9') << text << ": digits fed by the default: " << shown;
        }
        joined += shown;
    }
    const std::u32string want = contentOf(text), have = contentOf(joined);
    size_t at = 0;
    for (size_t i = 0; i < want.size();) {
        size_t end = i + 1;
        if (isLetter(static_cast<UChar32>(want[i])))
            while (end < want.size() && isLetter(static_cast<UChar32>(want[end])))
                ++end;
        size_t best = std::u32string::npos;
        for (const std::u32string &reading : readingsOf(want.substr(i, end - i))) {
            size_t pos = at;
            bool found = true;
            for (char32_t c : reading) {
                pos = have.find(c, pos);
                if (pos == std::u32string::npos) {
                    found = false;
                    break;
                }
                ++pos;
            }
            if (found && (best == std::u32string::npos || pos < best))
                best = pos;
        }
        if (best == std::u32string::npos) {
            ADD_FAILURE() << text << ": content from character " << i << " is not in the chunks in order: " << joined;
            return;
        }
        at = best;
        i = end;
    }
}

// The Chinese phrases of the sound configuration with their placeholders
// filled, and every Chinese action word.
std::vector<std::string> soundConfigurationTexts()
{
    navi::soundcfg::Source src;
    std::string error;
    EXPECT_TRUE(navi::soundcfg::loadSource(std::string(NAVI_SOURCE_DIR) + "/data/sound/soundcfg.txt", &src, &error))
        << error;
    std::vector<std::string> words;
    for (const auto &row : navi::maneuvercodes::kManeuvers)
        words.push_back(row.textZh);
    for (const auto &row : navi::maneuvercodes::kFacilities)
        words.push_back(row.textZh);
    for (const navi::soundcfg::ActionDef &a : src.actions)
        words.push_back(a.zh);
    const std::pair<const char *, const char *> fills[] = {
        {"\\D", "300米"}, {"\\P", "途经点1"}, {"\\S", "收费站"}, {"$S", "往Oljevagen方向"},
        {"$R", "至Järntorget"}, {"$F", "至Järntorget"}, {"[lc]", "请注意变换车道"}, {"NSA", "，下一服务区25公里"},
        {"[nearby]", ""}, {"[dir]", ""}, {"[dis]", ""},
    };
    const char *distances[] = {"300米", "1.5公里", "2公里", "2km"};
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (const std::string &w : words)
        if (!w.empty() && seen.insert(w).second)
            texts.push_back(w);
    for (const navi::soundcfg::PhraseDef &p : src.phrases) {
        if (p.zh.empty())
            continue;
        for (const char *distance : distances) {
            for (const std::string &word : {words.front(), words.back()}) {
                std::string t = p.zh;
                for (const auto &[from, to] : fills) {
                    const std::string value = std::string(from) == "\\D" ? distance : to;
                    for (size_t at; (at = t.find(from)) != std::string::npos;)
                        t.replace(at, std::string(from).size(), value);
                }
                for (size_t at; (at = t.find("\\A")) != std::string::npos;)
                    t.replace(at, 2, word);
                if (seen.insert(t).second)
                    texts.push_back(t);
            }
        }
    }
    return texts;
}

TEST_F(FrontRules, SoundConfigurationPhrasesAreCoveredInOrder)
{
    const std::vector<std::string> texts = soundConfigurationTexts();
    ASSERT_GT(texts.size(), 40u);
    for (const std::string &text : texts)
        expectCovered(text, chunksOf(text));
}

// navi-drive's routes on the sample city (west Gothenburg).
const navi::speechtest::DriveRoute kRoutes[] = {
    {"11.9500,57.7000", "11.9650,57.7050"}, {"11.9300,57.6750", "11.9400,57.6800"},
    {"11.8950,57.6900", "11.9150,57.6850"}, {"11.8800,57.7400", "11.9000,57.7200"},
    {"11.9600,57.6700", "11.9400,57.6650"}, {"11.9200,57.7000", "11.9600,57.7000"},
    {"11.9650,57.7050", "11.9500,57.7000"}, {"11.9100,57.6800", "11.9300,57.6950"},
    {"11.9450,57.7080", "11.9700,57.6900"}, {"11.9560,57.7040", "11.9680,57.7060"},
    {"11.8800,57.6800", "11.9050,57.6870"},
};

TEST_F(FrontRules, NaviDrivePromptsAreCoveredInOrder)
{
    size_t prompts = 0;
    for (const navi::speechtest::DriveRoute &route : kRoutes) {
        SCOPED_TRACE(std::string(route.from) + " -> " + route.to);
        const std::vector<std::string> texts = navi::speechtest::drivePromptTexts(route);
        EXPECT_FALSE(texts.empty());
        prompts += texts.size();
        for (const std::string &text : texts)
            expectCovered(text, chunksOf(text));
    }
    EXPECT_GE(prompts, 50u);
}

}  // namespace
