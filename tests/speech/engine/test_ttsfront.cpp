// The command-line text front end: its printed forms and code-page
// conversions (expected bytes worked from the code-page charts), its
// failures, and runs over the data set's voice pack: the language regions
// of the authored sound configuration's English prompts and of a Chinese
// prompt holding a sample-city road name, progress of successive runs,
// labelling in each code page (中国, 重庆, 长沙), and the command's
// output lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/speech/engine/text_fixture.h"
#include "tools/ttsfront/ttsfront_lib.h"

namespace {

namespace tf = navi::ttsfront;
using Bytes = std::vector<uint8_t>;

TEST(TtsFront, ChunkTextPrintsTextOrHex)
{
    struct Case {
        uint32_t type;
        Bytes bytes;
        const char *printed;
    };
    const Case cases[] = {
        {3, {0xD6, 0xD0, 0xB9, 0xFA}, "中国"},
        {4, {'l', 'e', 'f', 't'}, "left"},
        {2, {0xA3, 0xAC}, "，"},
        {7, {'5', '0', '0'}, "500"},
        {5, {}, ""},
        {11, {0x01, 0x00, 0x00, 0x00}, "<01 00 00 00>"},  // a prompt sound's value
        {11, {'a', 'b'}, "<61 62>"},
        {10, {0xCC}, "<cc>"},                             // a pinyin code, no GBK text
        {3, {0xD6}, "<d6>"},                              // half a character
        {4, {'a', 0x0A}, "<61 0a>"},                      // control bytes
    };
    for (const Case &c : cases) {
        tf::Chunk chunk;
        chunk.type = c.type;
        chunk.bytes = c.bytes;
        EXPECT_EQ(tf::chunkText(chunk), c.printed) << "type " << c.type;
    }
}

TEST(TtsFront, TextInEveryCodePage)
{
    struct Case {
        uint32_t codePage;
        const char *utf8;
        Bytes bytes;  // empty: the code page has no code for the text
    };
    const Case cases[] = {
        {936, "中A", {0xD6, 0xD0, 'A'}},
        {23456, "中", {0xD6, 0xD0}},
        {950, "中", {0xA4, 0xA4}},
        {65001, "中", {0xE4, 0xB8, 0xAD}},
        {1200, "中", {0x2D, 0x4E}},
        {1201, "中", {0x4E, 0x2D}},
        {437, "A", {'A'}},
        {437, "中", {}},
        {936, "\xF0\x9F\x98\x80", {0x94, 0x39, 0xFC, 0x36}},  // U+1F600: four bytes
    };
    for (const Case &c : cases) {
        Bytes out;
        std::string error;
        const bool ok = tf::encodeText(c.utf8, c.codePage, &out, &error);
        EXPECT_EQ(ok, !c.bytes.empty()) << c.codePage << " " << c.utf8 << ": " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(out, c.bytes) << c.codePage << " " << c.utf8;
        std::string back;
        EXPECT_TRUE(tf::decodeText(out, c.codePage, &back, &error)) << error;
        EXPECT_EQ(back, c.utf8);
    }
    Bytes out;
    std::string error, back;
    EXPECT_FALSE(tf::encodeText("a", 1252, &out, &error));             // no such input code page
    EXPECT_FALSE(tf::encodeText("\xC3\x28", 936, &out, &error));       // not UTF-8
    EXPECT_FALSE(tf::decodeText({0xE4, 0xB8}, 65001, &back, &error));  // cut short
    EXPECT_FALSE(tf::decodeText({0x81}, 936, &back, &error));
}

TEST(TtsFront, OpenRefusesWhatIsNoPack)
{
    std::string error;
    EXPECT_EQ(tf::Front::open("/nonexistent/Resource.irf", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/Resource.irf"), std::string::npos) << error;

    const std::string path = ::testing::TempDir() + "ttsfront_not_a_pack.irf";
    {
        std::ofstream f(path, std::ios::binary);
        f << "not a voice pack";
    }
    error.clear();
    EXPECT_EQ(tf::Front::open(path, &error), nullptr);
    EXPECT_FALSE(error.empty());
    std::remove(path.c_str());
}

// ---- Runs over the data set's pack ----

class TtsFrontPack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        front_ = tf::Front::open(navi::speechtest::dataSetPackPath("XiaoYan"), &error).release();
        ASSERT_NE(front_, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete front_;
        front_ = nullptr;
    }

    // The chunks of utf8 (as UTF-8 input) under language; some, unless
    // the text is one the preprocessor drops whole.
    static std::vector<tf::Chunk> run(const std::string &utf8, uint32_t language, bool dropped = false)
    {
        tf::Options o;
        o.codePage = 65001;
        o.language = language;
        std::vector<tf::Chunk> chunks;
        std::string error;
        EXPECT_TRUE(front_->run(Bytes(utf8.begin(), utf8.end()), o, &chunks, &error)) << utf8 << ": " << error;
        EXPECT_TRUE(front_->finished()) << utf8;
        EXPECT_EQ(chunks.empty(), dropped) << utf8;
        return chunks;
    }

    static tf::Front *front_;
};

tf::Front *TtsFrontPack::front_ = nullptr;

// Whether bytes hold needle.
bool holds(const Bytes &bytes, const std::string &needle)
{
    const Bytes n(needle.begin(), needle.end());
    return std::search(bytes.begin(), bytes.end(), n.begin(), n.end()) != bytes.end();
}

std::string gbkOf(const std::string &utf8)
{
    Bytes b;
    std::string error;
    EXPECT_TRUE(tf::encodeText(utf8, 936, &b, &error)) << error;
    return std::string(b.begin(), b.end());
}

// The English prompts of the authored sound configuration: each phrase's
// English text with its placeholders filled (a distance, an action's words,
// road and place names) and each action's English words alone.
std::vector<std::string> englishPrompts()
{
    std::ifstream f(std::string(NAVI_SOURCE_DIR) + "/data/sound/soundcfg.txt");
    EXPECT_TRUE(f.good());
    std::vector<std::string> phrases, actions;
    std::string line;
    while (std::getline(f, line)) {
        std::vector<std::string> quoted;
        for (size_t a = line.find('"'); a != std::string::npos; a = line.find('"', a + 1)) {
            const size_t b = line.find('"', a + 1);
            if (b == std::string::npos)
                break;
            quoted.push_back(line.substr(a + 1, b - a - 1));
            a = b;
        }
        if (line.rfind("phrase ", 0) == 0 && quoted.size() == 2 && !quoted[1].empty())
            phrases.push_back(quoted[1]);
        if (line.rfind("action ", 0) == 0 && quoted.size() == 2)
            actions.push_back(quoted[1]);
    }
    EXPECT_GE(phrases.size(), 5u);
    EXPECT_GE(actions.size(), 5u);
    const std::pair<std::string, std::string> fills[] = {
        {"\\D", "300 meters"}, {"$S", "toward Kungsgatan"}, {"$R", "at Kungsgatan"}, {"$F", "onto Kungsgatan"},
        {"\\P", "Lilla Torget"}, {"\\S", "Torslanda"}, {"[lc]", ""}, {"[nearby]", ""}, {"[dir]", ""}, {"[dis]", ""}};
    std::vector<std::string> prompts = actions;
    for (size_t i = 0; i < phrases.size(); ++i) {
        std::string p = phrases[i];
        for (const auto &[from, to] : fills)
            for (size_t at = p.find(from); at != std::string::npos; at = p.find(from, at + to.size()))
                p.replace(at, from.size(), to);
        const std::string &action = actions[i % actions.size()];
        for (size_t at = p.find("\\A"); at != std::string::npos; at = p.find("\\A", at + action.size()))
            p.replace(at, 2, action);
        prompts.push_back(p);
    }
    return prompts;
}

TEST_F(TtsFrontPack, SoundConfigurationEnglishPromptsAreEnglish)
{
    for (const std::string &prompt : englishPrompts()) {
        for (const tf::Chunk &c : run(prompt, tf::kLanguageAuto))
            EXPECT_TRUE(c.english) << prompt << ": chunk " << c.type << " " << tf::chunkText(c);
    }
}

TEST_F(TtsFrontPack, RoadNameInChinesePrompt)
{
    // A sample-city name in a Chinese prompt (the mapper folds its accents).
    const std::string prompt = "前方500米右转进入Södra Allégatan";
    for (const tf::Chunk &c : run(prompt, tf::kLanguageChinese))
        EXPECT_FALSE(c.english) << "chunk " << c.type << " " << tf::chunkText(c);
    for (const tf::Chunk &c : run(prompt, tf::kLanguageEnglish))
        EXPECT_TRUE(c.english) << "chunk " << c.type << " " << tf::chunkText(c);

    bool nameEnglish = false, chineseChinese = false;
    for (const tf::Chunk &c : run(prompt, tf::kLanguageAuto)) {
        if (holds(c.bytes, "Sodra") || holds(c.bytes, "Allegatan")) {
            EXPECT_TRUE(c.english) << tf::chunkText(c);
            nameEnglish = true;
        }
        if (holds(c.bytes, gbkOf("右转")) || holds(c.bytes, gbkOf("前方"))) {
            EXPECT_FALSE(c.english) << tf::chunkText(c);
            chineseChinese = true;
        }
    }
    EXPECT_TRUE(nameEnglish);
    EXPECT_TRUE(chineseChinese);
}

TEST_F(TtsFrontPack, EveryRunReportsProgressFromItsOwnStart)
{
    // A long text first, then one whose three dashes are dropped without a
    // report (its progress only advances): the second run's progress lies
    // inside its own text and begins at its first byte.
    for (const std::string &text : {std::string("前方500米右转进入Södra Allégatan"), std::string("———")}) {
        run(text, tf::kLanguageAuto, text == "———");
        ASSERT_FALSE(front_->progress().empty());
        EXPECT_EQ(front_->progress().front().position, 0u) << text;
        for (const tf::Progress &p : front_->progress())
            EXPECT_LE(p.position + p.length, text.size()) << text << ": (" << p.position << ", " << p.length << ")";
    }
}

TEST_F(TtsFrontPack, LabelsInEveryCodePage)
{
    // The pinyin reaches the engine in the text's own code page, and the
    // labelled text comes back in it.
    struct Case {
        uint32_t codePage;
        const char *text;
        const char *pinyin;
        bool exact;
        const char *labelled;
    };
    const Case cases[] = {
        {936, "中国", "zhong1guo2", true, "中[=zhong1]国[=guo2]"},
        {950, "中國", "zhong1guo2", true, "中[=zhong1]國[=guo2]"},
        {65001, "中国", "zhong1guo2", true, "中[=zhong1]国[=guo2]"},
        {1200, "中国", "zhong1guo2", true, "中[=zhong1]国[=guo2]"},
        {1201, "中国", "zhong1guo2", true, "中[=zhong1]国[=guo2]"},
        {936, "重庆", "chongqing", false, "重[+chong2]庆[+qing4]"},
        {936, "长沙", "changsha", false, "长[+chang2]沙[+sha1]"},
    };
    for (const Case &c : cases) {
        tf::Options o;
        o.codePage = c.codePage;
        Bytes text, out;
        std::string error, utf8;
        ASSERT_TRUE(tf::encodeText(c.text, c.codePage, &text, &error)) << error;
        ASSERT_TRUE(front_->label(text, o, c.pinyin, c.exact, &out, &error))
            << c.codePage << " " << c.text << ": " << error;
        ASSERT_TRUE(tf::decodeText(out, c.codePage, &utf8, &error)) << error;
        EXPECT_EQ(utf8, c.labelled) << c.codePage;
    }
    // Pinyin that does not fit the text is refused with the engine's code.
    tf::Options o;
    Bytes text, out;
    std::string error;
    ASSERT_TRUE(tf::encodeText("中国", 936, &text, &error));
    EXPECT_FALSE(front_->label(text, o, "zhong1", true, &out, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(TtsFrontPack, CommandPrintsOneLinePerChunk)
{
    const std::string text = "前方500米右转，进入G15";
    const std::string command = std::string(TTSFRONT_EXE) + " --pack " +
                                navi::speechtest::dataSetPackPath("XiaoYan") + " --text '" + text +
                                "' --codepage 65001 --language 1 --stage chunks";
    std::FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << out;

    // The same run through the library, printed as the command must.
    std::string expected;
    for (const tf::Chunk &c : run(text, tf::kLanguageChinese))
        expected += "chunk " + std::to_string(c.type) + " " + tf::chunkText(c) + "\n";
    EXPECT_EQ(out, expected);
    // Every line is "chunk <type> <text>" with a chunk type of the router.
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned type = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "chunk %u ", &type), 1) << line;
        EXPECT_GE(type, 1u);
        EXPECT_LE(type, 14u);
    }
    EXPECT_NE(out.find("前方"), std::string::npos) << out;
}

}  // namespace
