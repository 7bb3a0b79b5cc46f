// The command-line text front end: its printed forms and code-page
// conversions (expected bytes worked from the code-page charts), its
// failures, and runs over the data set's voice pack: the language regions
// of the authored sound configuration's English prompts and of a Chinese
// prompt holding a sample-city road name, progress of successive runs,
// labelling in each code page (中国, 重庆, 长沙), the command's
// output lines, and the syllables stage: printed forms of syllables and
// the sentences and silences of texts through the Chinese processor.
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

#include "speech/engine/chinese/sy_cn_private.h"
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

TEST(TtsFront, SyllablePrintedForms)
{
    // Initials 1..21 are z c s zh ch sh j q x r b p f d t g k h m n l; finals
    // from 22: a e uo er i u v ai ei uei o ao iou ou ie ... (see the syllable
    // table); tone codes 5..9 and 10..14 are tones 1..5.
    struct Case {
        uint8_t script, initial, final_, tone;
        const char *letters;
        const char *printed;
    };
    const Case cases[] = {
        {1, 4, 41, 5, "", "zhong1"},   // zh + ong
        {1, 16, 24, 6, "", "guo2"},    // g + uo
        {1, 21, 36, 8, "", "lie4"},    // l + ie
        {1, 0, 25, 9, "", "er5"},      // er alone, neutral tone
        {1, 0, 22, 10, "", "a1"},      // the second tone range starts again at 1
        {1, 4, 41, 12, "", "zhong3"},
        {1, 14, 22, 14, "", "da5"},    // d + a, last code of the range
        {1, 0, 60, 7, "", "ê3"},       // the table's GBK form printed as UTF-8
        {1, 0, 0, 9, "", "-5"},        // an empty reading
        {1, 0, 0, 0, "", "-"},         // no tone code: no digit
        {1, 4, 41, 4, "", "zhong"},    // codes below and above the tones: no digit
        {1, 4, 41, 15, "", "zhong"},
        {1, 11, 64, 5, "", "?1"},      // b + io: no such syllable
        {2, 0, 0, 2, "GPS", "GPS"},    // Latin: its letters, no digit
        {2, 0, 0, 6, "A", "A2"},
    };
    for (const Case &c : cases) {
        tf::Syllable syl;
        syl.script = c.script;
        syl.initial = c.initial;
        syl.final_ = c.final_;
        syl.tone = c.tone;
        syl.letters = c.letters;
        EXPECT_EQ(tf::pinyinOf(syl), c.printed)
            << int(c.script) << " " << int(c.initial) << " " << int(c.final_) << " " << int(c.tone);
    }

    const std::pair<uint8_t, char> letters[] = {{1, 'a'},  {2, 'c'},  {3, 'd'},  {4, 'f'},  {5, 'm'},  {6, 'n'},
                                                {7, '|'},  {8, 'p'},  {9, 'q'},  {10, 's'}, {11, 't'}, {12, 'u'},
                                                {13, 'v'}, {14, 'h'}, {15, 'k'}, {16, 'o'}, {17, 'r'}, {18, 'R'},
                                                {19, 'y'}, {20, '}'}, {0, 'n'},  {21, 'n'}, {255, 'n'}};
    for (const auto &[code, letter] : letters)
        EXPECT_EQ(tf::posLetter(code), letter) << int(code);
}

TEST(TtsFront, SyllableLinesNumberSentencesOnly)
{
    tf::Syllable zhong;
    zhong.script = 1;
    zhong.initial = 4;
    zhong.final_ = 41;
    zhong.tone = 5;
    zhong.breakBefore = 10;
    zhong.pos = 10;
    zhong.rhythm = 2;
    tf::Syllable guo = zhong;
    guo.initial = 16;
    guo.final_ = 24;
    guo.tone = 6;
    guo.breakBefore = 0;
    guo.rhythm = -1;
    std::vector<tf::Spoken> spoken(4);
    spoken[0].syllables = {zhong, guo};
    spoken[1].silence = true;
    spoken[1].ms = 50;
    spoken[2].syllables = {guo};
    spoken[3].silence = true;
    spoken[3].ms = 7;
    const std::vector<std::string> expected = {"sentence 1", "syl zhong1 10 s 2", "syl guo2 0 s -1", "silence 50",
                                               "sentence 2", "syl guo2 0 s -1",   "silence 7"};
    EXPECT_EQ(tf::syllableLines(spoken), expected);
    EXPECT_TRUE(tf::syllableLines({}).empty());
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

// ---- The syllables stage over the data set's pack ----

// The pinyin of each syllable of a sentence, joined by blanks.
std::string pinyinOf(const tf::Spoken &s)
{
    std::string out;
    for (const tf::Syllable &syl : s.syllables)
        out += (out.empty() ? "" : " ") + tf::pinyinOf(syl);
    return out;
}

// The sentences (their pinyin) and silences ("silence <ms>") of a run.
std::vector<std::string> outline(const std::vector<tf::Spoken> &spoken)
{
    std::vector<std::string> out;
    for (const tf::Spoken &s : spoken)
        out.push_back(s.silence ? "silence " + std::to_string(s.ms) : pinyinOf(s));
    return out;
}

TEST_F(TtsFrontPack, SyllablesOfSentencesAndNumberGroups)
{
    // Readings worked by hand (standard Mandarin, no third-tone pairs); a
    // mobile number is spoken 3-4-4 with 1 as yao, each group a sentence of
    // its own and 50 ms of silence between groups; the text before the
    // number is finished first. A full stop ends a sentence.
    struct Case {
        const char *text;
        std::vector<std::string> outline;
    };
    const Case cases[] = {
        {"前方右转。注意安全", {"qian2 fang1 you4 zhuan3", "zhu4 yi4 an1 quan2"}},
        {"电话13912345678",
         {"dian4 hua4", "yao1 san1 jiu3", "silence 50", "yao1 er4 san1 si4", "silence 50", "wu3 liu4 qi1 ba1"}},
        {"前方", {"qian2 fang1"}},
        {"，。", {}},  // punctuation alone: nothing to say
    };
    for (const Case &c : cases) {
        tf::Options o;
        o.codePage = 65001;
        o.language = tf::kLanguageEnglish;  // the stage reads Chinese whatever is asked
        std::vector<tf::Spoken> spoken;
        std::string error;
        ASSERT_TRUE(front_->syllables(Bytes(c.text, c.text + std::string(c.text).size()), o, &spoken, &error))
            << c.text << ": " << error;
        EXPECT_EQ(outline(spoken), c.outline) << c.text;
        if (spoken.empty())
            continue;
        // The text's first syllable carries the start-of-text break; only
        // the last sentence is told that the text ends there.
        ASSERT_FALSE(spoken.front().silence);
        ASSERT_FALSE(spoken.front().syllables.empty());
        EXPECT_EQ(spoken.front().syllables.front().breakBefore, 10) << c.text;
        for (size_t i = 0; i < spoken.size(); ++i) {
            if (!spoken[i].silence) {
                EXPECT_EQ(spoken[i].textEnd != 0, i + 1 == spoken.size()) << c.text << " sentence " << i;
            }
        }
    }
}

TEST_F(TtsFrontPack, SyllablesRunAgainAndLeaveChunksAlone)
{
    // The processor keeps its instance between texts: a second run gives
    // the same lines, and a chunks run afterwards feeds no processor.
    const std::string text = "电话13912345678";
    tf::Options o;
    o.codePage = 65001;
    std::vector<tf::Spoken> first, second;
    std::string error;
    ASSERT_TRUE(front_->syllables(Bytes(text.begin(), text.end()), o, &first, &error)) << error;
    ASSERT_TRUE(front_->syllables(Bytes(text.begin(), text.end()), o, &second, &error)) << error;
    EXPECT_EQ(tf::syllableLines(first), tf::syllableLines(second));
    EXPECT_TRUE(front_->finished());

    // A chunks run between reaches no processor: the next syllables run
    // reads the text as before.
    run(text, tf::kLanguageChinese);
    std::vector<tf::Spoken> third;
    ASSERT_TRUE(front_->syllables(Bytes(text.begin(), text.end()), o, &third, &error)) << error;
    EXPECT_EQ(tf::syllableLines(third), tf::syllableLines(first));
}

TEST_F(TtsFrontPack, LatinSyllablesCarryTheirUnits)
{
    // Letters inside Chinese text are read by the engine's Latin reader:
    // each Latin syllable carries its units (81-127), and the letter names
    // agree with each other as the alphabet says: E is one vowel, D and G
    // end in that vowel after their consonant, L puts the vowel of "led"
    // before its l, and "led" itself is one syllable of l, that vowel and
    // d. Road numbers spell the letter, then the Chinese number.
    const std::string text = "进入G15，LED和led";
    tf::Options o;
    o.codePage = 65001;
    std::vector<tf::Spoken> spoken;
    std::string error;
    ASSERT_TRUE(front_->syllables(Bytes(text.begin(), text.end()), o, &spoken, &error)) << error;
    std::vector<std::vector<uint8_t>> latin;
    std::string outlineText;
    for (const tf::Spoken &s : spoken) {
        for (const tf::Syllable &syl : s.syllables) {
            outlineText += (outlineText.empty() ? "" : " ") + (syl.script == SY_CN_SCRIPT_LATIN ? std::string("#")
                                                                                                : tf::pinyinOf(syl));
            if (syl.script != SY_CN_SCRIPT_LATIN)
                continue;
            ASSERT_FALSE(syl.units.empty());
            for (uint8_t u : syl.units) {
                EXPECT_GE(u, 81);
                EXPECT_LE(u, 127);
            }
            latin.push_back(syl.units);
        }
    }
    EXPECT_EQ(outlineText, "jin4 ru4 # yao1 wu3 # # # he2 #");
    ASSERT_EQ(latin.size(), 5u);
    const auto &g = latin[0], &l = latin[1], &e = latin[2], &d = latin[3], &led = latin[4];
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(g.size(), 2u);
    ASSERT_EQ(d.size(), 2u);
    ASSERT_EQ(l.size(), 2u);
    ASSERT_EQ(led.size(), 3u);
    EXPECT_EQ(g[1], e[0]);
    EXPECT_EQ(d[1], e[0]);
    EXPECT_NE(g[0], d[0]);
    EXPECT_EQ(led[0], l[1]);
    EXPECT_EQ(led[1], l[0]);
    EXPECT_EQ(led[2], d[0]);
    // The printed line appends the units to the letters.
    const std::vector<std::string> lines = tf::syllableLines(spoken);
    const std::string gUnits = " units " + std::to_string(g[0]) + "," + std::to_string(g[1]);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string &line) {
                               return line.rfind("syl G ", 0) == 0 && line.size() > gUnits.size() &&
                                      line.compare(line.size() - gUnits.size(), gUnits.size(), gUnits) == 0;
                           }),
              lines.end());
}

TEST_F(TtsFrontPack, CommandPrintsSyllableLines)
{
    const std::string text = "前方右转，电话13912345678";
    const std::string command = std::string(TTSFRONT_EXE) + " --pack " +
                                navi::speechtest::dataSetPackPath("XiaoYan") + " --text '" + text +
                                "' --codepage 65001 --stage syllables";
    std::FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << out;

    tf::Options o;
    o.codePage = 65001;
    std::vector<tf::Spoken> spoken;
    std::string error;
    ASSERT_TRUE(front_->syllables(Bytes(text.begin(), text.end()), o, &spoken, &error)) << error;
    std::string expected;
    for (const std::string &line : tf::syllableLines(spoken))
        expected += line + "\n";
    EXPECT_EQ(out, expected);
    // Every syllable line has its five fields: a known part-of-speech letter
    // and a signed rhythm code.
    std::istringstream lines(out);
    std::string line;
    uint32_t sentences = 0, silences = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("sentence ", 0) == 0) {
            EXPECT_EQ(line, "sentence " + std::to_string(++sentences));
            continue;
        }
        if (line.rfind("silence ", 0) == 0) {
            EXPECT_EQ(line, "silence 50");
            ++silences;
            continue;
        }
        char pinyin[32] = {};
        unsigned brk = 0;
        char pos = 0;
        int rhythm = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "syl %31s %u %c %d", pinyin, &brk, &pos, &rhythm), 4) << line;
        EXPECT_NE(std::string("acdfmn|pqstuvhkorRy}").find(pos), std::string::npos) << line;
    }
    EXPECT_GE(sentences, 4u) << out;
    EXPECT_EQ(silences, 2u) << out;
    EXPECT_NE(out.find("syl yao1 "), std::string::npos) << out;
}

}  // namespace
