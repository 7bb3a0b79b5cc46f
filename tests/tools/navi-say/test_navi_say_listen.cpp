// How much of what navi-say's voices speak a recogniser hears, against the
// peer voices on the same texts, and whether XiaoYan's four tones are told
// apart by a pitch tracker (listener.h; nothing here uses the engine's own
// intermediate results: references come from the prompt texts and ICU).
//
// ListenerTools: the listener's own parts against hand-worked truths (word
// edits, number words, the model's probabilities summing to one, the
// pinyin and IPA phone maps inside the recogniser's phone set, the pitch
// tracker and the tone reading on synthetic waves of known pitch, waves
// refused when broken).
// SayListen: English word error rate of ours (Catherine, and XiaoYan
// speaking English), espeak-ng en-us and festival's kal_diphone over
// guidance prompts with the sample city's road names and the sound
// configuration's other phrases; Chinese syllable error rate of XiaoYan and
// espeak-ng's Mandarin over the check prompts; XiaoYan's four tones on ma.
// Each prints its table; programs that are missing skip the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/command_support.h"
#include "tests/tools/navi-say/listener.h"

namespace {

namespace ls = navi::listen;
using navi::commandtest::ScratchFolder;

ls::Setup OurSetup() { return {NAVI_SAY_EXE, NAVI_DATA}; }

// ---- The listener's parts ---------------------------------------------------------

TEST(ListenerTools, WordsAndEdits)
{
    struct Case {
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"In 300 metres, turn right onto Vasagatan.", {"in", "three", "hundred", "metres", "turn", "right", "onto", "vasagatan"}},
        {"In 2.2 kilometres, enter the roundabout and take the 2nd exit.",
         {"in", "two", "point", "two", "kilometres", "enter", "the", "roundabout", "and", "take", "the", "second", "exit"}},
        {"Slight left now onto S\xc3\xb6" "dra Hamngatan.", {"slight", "left", "now", "onto", "sodra", "hamngatan"}},
        {"make an U-turn on the left", {"make", "an", "u", "turn", "on", "the", "left"}},
        {"In 1250 metres; 15th, 21st, 40th", {"in", "one", "thousand", "two", "hundred", "fifty", "metres", "fifteenth",
                                              "twenty", "first", "fortieth"}},
        {"way point 1.", {"way", "point", "one"}},
    };
    for (const Case &c : cases) EXPECT_EQ(ls::EnglishWords(c.text), c.words) << c.text;

    struct Edit {
        std::vector<std::string> a, b;
        size_t edits;
    } edits[] = {
        {{"turn", "right", "now"}, {"turn", "right", "now"}, 0},
        {{"turn", "right", "now"}, {"turn", "left", "now"}, 1},
        {{"turn", "right", "now"}, {"turn", "now"}, 1},
        {{"turn", "right"}, {"return", "turn", "right", "away"}, 2},
        {{"a", "b", "c"}, {}, 3},
        {{}, {"x", "y"}, 2},
        {{"a", "b", "c", "d"}, {"b", "a", "d", "c"}, 3},
    };
    for (const Edit &e : edits) EXPECT_EQ(ls::EditDistance(e.a, e.b), e.edits);

    struct Han {
        std::string text, numerals;
        std::vector<std::string> syllables;
    } han[] = {
        {"前方500米右转", "前方五百米右转", {"qian", "fang", "wu", "bai", "mi", "you", "zhuan"}},
        {"随后50米稍向右转", "随后五十米稍向右转", {"sui", "hou", "wu", "shi", "mi", "shao", "xiang", "you", "zhuan"}},
        {"前方2.2公里", "前方二点二公里", {"qian", "fang", "er", "dian", "er", "gong", "li"}},
        {"第15出口, 1005米", "第十五出口, 一千零五米", {"di", "shi", "wu", "chu", "kou", "yi", "qian", "ling", "wu", "mi"}},
        {"绿", "绿", {"lv"}},
    };
    for (const Han &h : han) {
        EXPECT_EQ(ls::ChineseNumerals(h.text), h.numerals);
        EXPECT_EQ(ls::HanSyllables(ls::ChineseNumerals(h.text)), h.syllables) << h.text;
    }
}

// The model as the recogniser reads it: for every history, the
// probabilities of all words (seen ones directly, the rest through the
// back-off weight and their unigram) sum to one.
TEST(ListenerTools, BigramModelIsNormalised)
{
    const std::vector<std::vector<std::string>> sentences = {
        {"turn", "left", "now"}, {"turn", "right", "now"}, {"keep", "left"}, {"turn", "left", "onto", "vasagatan"},
        {"in", "three", "hundred", "metres", "turn", "left"}, {"keep", "right", "now"}};
    const std::string arpa = ls::ArpaBigram(sentences);
    std::map<std::string, double> p1, bow;
    std::map<std::string, std::map<std::string, double>> p2;
    std::istringstream in(arpa);
    int section = 0;
    size_t declared1 = 0, declared2 = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "\\1-grams:") section = 1;
        else if (line == "\\2-grams:") section = 2;
        else if (line == "\\end\\") section = 3;
        else if (line.rfind("ngram 1=", 0) == 0) declared1 = std::stoul(line.substr(8));
        else if (line.rfind("ngram 2=", 0) == 0) declared2 = std::stoul(line.substr(8));
        else if (!line.empty() && section == 1) {
            std::istringstream f(line);
            double lp = 0, b = 0;
            std::string w;
            f >> lp >> w;
            p1[w] = std::pow(10.0, lp);
            if (f >> b) bow[w] = std::pow(10.0, b);
        } else if (!line.empty() && section == 2) {
            std::istringstream f(line);
            double lp = 0;
            std::string h, w;
            f >> lp >> h >> w;
            p2[h][w] = std::pow(10.0, lp);
        }
    }
    ASSERT_EQ(section, 3) << arpa;
    EXPECT_EQ(declared1, p1.size());
    size_t bigrams = 0;
    for (const auto &[h, ws] : p2) bigrams += ws.size();
    EXPECT_EQ(declared2, bigrams);
    double unigramSum = 0;
    for (const auto &[w, p] : p1)
        if (w != "<s>") unigramSum += p;
    EXPECT_NEAR(unigramSum, 1.0, 1e-4);
    for (const auto &[h, seen] : p2) {
        double sum = 0;
        for (const auto &[w, p] : p1) {
            if (w == "<s>") continue;
            const auto it = seen.find(w);
            sum += it != seen.end() ? it->second : bow[h] * p;
        }
        EXPECT_NEAR(sum, 1.0, 1e-4) << "after " << h;
    }
    // The seen continuation is likelier than an unseen one.
    EXPECT_GT(p2["turn"]["left"], bow["turn"] * p1["metres"]);
}

// Every phone the dictionaries written here use is one of the acoustic
// model's phones (those of its own dictionary), and every syllable of the
// check prompts has a pronunciation.
TEST(ListenerTools, PhonesAreTheRecognisersOwn)
{
    const std::string missing = ls::RecogniserMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    std::set<std::string> phones;
    {
        std::ifstream in(ls::RecogniserDictionary());
        for (std::string line; std::getline(in, line);) {
            std::istringstream f(line);
            std::string w, p;
            f >> w;
            while (f >> p) phones.insert(p);
        }
    }
    ASSERT_GT(phones.size(), 30u);
    auto inSet = [&phones](const std::string &pron) {
        std::istringstream f(pron);
        size_t n = 0;
        for (std::string p; f >> p; ++n)
            if (phones.count(p) == 0) return false;
        return n > 0;
    };
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(ls::ChinesePrompts(NAVI_SOURCE_DIR, &texts, &error)) << error;
    std::set<std::string> syllables;
    for (const std::string &t : texts)
        for (const std::string &s : ls::HanSyllables(t)) syllables.insert(s);
    for (const char *s : {"yu", "yue", "yuan", "yun", "wu", "wo", "yi", "ying", "you", "zhi", "ci", "ri", "jue", "qu", "lv",
                          "nve", "er", "ng", "xiong", "kuang"})
        syllables.insert(s);
    for (const std::string &s : syllables) EXPECT_TRUE(inSet(ls::PinyinPhones(s))) << s << ": " << ls::PinyinPhones(s);
    EXPECT_EQ(ls::PinyinPhones("zhuan"), "JH W AA N");
    EXPECT_EQ(ls::PinyinPhones("xue"), "SH Y UW EH");
    EXPECT_EQ(ls::PinyinPhones("si"), "S IH");
    EXPECT_EQ(ls::PinyinPhones("qx"), "");
    for (const char *w : {"vasagatan", "hammarskjoldsleden", "lundbyleden", "jarnvagsgatan", "tuvevagen"}) {
        const std::string guess = ls::GuessPronunciation(w);
        EXPECT_TRUE(inSet(guess)) << w << ": " << guess;
    }
}

// A wave of known pitch: a sawtooth-rich pulse train whose frequency follows
// f(t), 16 kHz, with a fade at both ends.
ls::Wave Voiced(double seconds, double (*hz)(double))
{
    ls::Wave w;
    w.rate = 16000;
    const size_t n = static_cast<size_t>(seconds * w.rate);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / w.rate;
        phase += hz(t / seconds) / w.rate;
        const double frac = phase - std::floor(phase);
        const double fade = std::min({1.0, t / 0.02, (seconds - t) / 0.02});
        // A few harmonics with falling weight, as a glottal source has.
        double v = 0;
        for (int k = 1; k <= 6; ++k) v += std::sin(2 * M_PI * k * frac) / k;
        w.samples.push_back(static_cast<int16_t>(8000 * fade * v));
    }
    return w;
}

TEST(ListenerTools, PitchTrackerAndToneReading)
{
    struct Case {
        const char *name;
        double (*hz)(double);   // frequency over the syllable, x in 0..1
        int tone;
    } cases[] = {
        {"level 240 Hz", [](double) { return 240.0; }, 1},
        {"rising 170 to 260 Hz", [](double x) { return 170 + 90 * x; }, 2},
        {"dipping 172 to 140 to 212 Hz", [](double x) { return 140 + 200 * (x - 0.4) * (x - 0.4); }, 3},
        {"falling 280 to 160 Hz", [](double x) { return 280 - 120 * x; }, 4},
        {"level low 150 Hz", [](double) { return 150.0; }, 3},
    };
    constexpr double kSpeakerHz = 200;
    for (const Case &c : cases) {
        const ls::Wave w = Voiced(0.4, c.hz);
        const std::vector<double> track = ls::PitchTrack(w);
        ASSERT_FALSE(track.empty());
        // Inside the syllable (away from the fades) every frame is voiced and
        // within 2 % of the frequency the wave has at the frame's centre.
        size_t checked = 0;
        for (size_t i = 3; i + 6 < track.size(); ++i) {
            const double centre = (i * 0.010 + 0.020) / 0.4;
            const double truth = c.hz(centre);
            EXPECT_NEAR(track[i], truth, truth * 0.02) << c.name << " frame " << i;
            ++checked;
        }
        EXPECT_GT(checked, 25u);
        EXPECT_EQ(ls::ToneOf(ls::ReadContour(track, kSpeakerHz)), c.tone) << c.name;
    }
    // Silence has no pitch and no tone.
    ls::Wave silence;
    silence.rate = 16000;
    silence.samples.assign(8000, 0);
    for (double f : ls::PitchTrack(silence)) EXPECT_EQ(f, 0);
    EXPECT_EQ(ls::ToneOf(ls::ReadContour(ls::PitchTrack(silence), kSpeakerHz)), 0);
}

TEST(ListenerTools, WavesRoundTripResampleAndRefuseBrokenFiles)
{
    ScratchFolder dir("listen-test");
    const std::string path = (dir.path() / "tone.wav").string();
    ls::Wave tone = Voiced(0.5, [](double) { return 200.0; });
    tone.rate = 22050;   // the same samples read as a 22.05 kHz wave: 200 * 22050 / 16000 Hz
    std::string error;
    ASSERT_TRUE(ls::WriteWave(path, tone, &error)) << error;
    ls::Wave back;
    ASSERT_TRUE(ls::ReadWave(path, &back, &error)) << error;
    EXPECT_EQ(back.rate, 22050);
    EXPECT_EQ(back.samples, tone.samples);
    // Resampled to 16 kHz: the length scales, the pitch stays.
    const ls::Wave down = ls::Resample(back, 16000);
    EXPECT_NEAR(static_cast<double>(down.samples.size()), tone.samples.size() * 16000.0 / 22050, 1.0);
    const std::vector<double> track = ls::PitchTrack(down);
    const double expected = 200.0 * 22050 / 16000;
    ASSERT_GT(track.size(), 20u);
    EXPECT_NEAR(track[track.size() / 2], expected, expected * 0.01);

    // Broken files: refused with a reason.
    const std::string bytes = navi::commandtest::ReadAll(path);
    struct Broken {
        const char *name;
        std::string content;
    } broken[] = {
        {"empty", ""},
        {"head only", bytes.substr(0, 10)},
        {"no data chunk", bytes.substr(0, 36)},
        {"not RIFF", "RIFX" + bytes.substr(4)},
        {"8-bit", bytes.substr(0, 34) + std::string("\x08\x00", 2) + bytes.substr(36)},
        {"chunk size past the end", bytes.substr(0, 16) + std::string("\xff\xff\xff\x7f", 4) + bytes.substr(20)},
    };
    for (const Broken &b : broken) {
        const std::string p = (dir.path() / "broken.wav").string();
        std::ofstream(p, std::ios::binary) << b.content;
        ls::Wave w;
        error.clear();
        EXPECT_FALSE(ls::ReadWave(p, &w, &error)) << b.name;
        EXPECT_FALSE(error.empty()) << b.name;
    }
    // A data chunk that claims more than the file holds is read to the end.
    const std::string cut = (dir.path() / "cut.wav").string();
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 100);
    ls::Wave partial;
    ASSERT_TRUE(ls::ReadWave(cut, &partial, &error)) << error;
    EXPECT_EQ(partial.samples.size(), tone.samples.size() - 50);
    EXPECT_FALSE(ls::ReadWave((dir.path() / "absent.wav").string(), &partial, &error));
}

// ---- The voices as a recogniser hears them ---------------------------------------

std::string Percent(const ls::Score &s)
{
    char line[96];
    std::snprintf(line, sizeof line, "%5.1f %% (%zu edits / %zu)", 100 * s.rate(), s.edits, s.referenceWords);
    return line;
}

// English: our two voices and the peers over the same prompts, the
// recogniser's model and dictionary made from the sound configuration's
// phrases and the city's road names.
TEST(SayListen, EnglishWordErrorRates)
{
    const std::string missing = ls::RecogniserMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    ScratchFolder dir("listen-en");
    ls::EnglishRun run;
    std::string error;
    ASSERT_TRUE(ls::PrepareEnglish(NAVI_SOURCE_DIR, dir.path().string(), &run, &error)) << error;
    ASSERT_GE(run.texts.size(), 40u);
    std::printf("English prompts: %zu, reference words: ", run.texts.size());
    size_t words = 0;
    for (const auto &r : run.references) words += r.size();
    std::printf("%zu; dictionary words from espeak-ng's IPA: %zu\n", words, run.guessed.size());

    const ls::Setup setup = OurSetup();
    std::map<std::string, ls::Score> scores;
    for (const ls::Voice &voice : {ls::Catherine(), ls::XiaoYan(), ls::EspeakEnglish(), ls::KalDiphone()}) {
        const std::string absent = ls::MissingProgram(setup, voice);
        if (!absent.empty()) {
            std::printf("%-22s skipped: needs %s\n", voice.name.c_str(), absent.c_str());
            continue;
        }
        ls::Score s;
        ASSERT_TRUE(ls::ScoreVoice(setup, voice, run.texts, run.references, run.recogniser, dir.path().string(), &s,
                                   &error))
            << error;
        scores[voice.name] = s;
    }
    std::printf("English word error rate (recogniser, domain bigram model):\n");
    for (const auto &[name, s] : scores) std::printf("  %-22s %s\n", name.c_str(), Percent(s).c_str());
    const auto kal = scores.find(ls::KalDiphone().name);
    if (kal != scores.end()) {
        std::printf("  target: ours at most kal_diphone's %.1f %%\n", 100 * kal->second.rate());
    }
    // The peers are heard: the model and dictionary work (a broken model or
    // dictionary leaves every voice near 100 %).
    const auto espeak = scores.find(ls::EspeakEnglish().name);
    ASSERT_NE(espeak, scores.end());
    EXPECT_LT(espeak->second.rate(), 0.5);
    // Regression floors for ours, loose above today's figures (printed
    // above: Catherine some 7 %, XiaoYan reading English some 30 %); the
    // aim is at most kal_diphone's rate.
    EXPECT_LT(scores.at(ls::Catherine().name).rate(), 0.25);
    EXPECT_LT(scores.at(ls::XiaoYan().name).rate(), 0.60);
}

// Chinese: XiaoYan and espeak-ng's Mandarin (reading ICU's pinyin of the
// text: it does not read characters) over the check prompts, heard as
// toneless syllables, through a loop grammar and through a syllable bigram
// model of the prompts; the references are ICU's Han-Latin of the same
// characters.
TEST(SayListen, ChineseSyllableErrorRates)
{
    const std::string missing = ls::RecogniserMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    ScratchFolder dir("listen-zh");
    ls::ChineseRun run;
    std::string error;
    ASSERT_TRUE(ls::PrepareChinese(NAVI_SOURCE_DIR, dir.path().string(), &run, &error)) << error;
    ASSERT_GE(run.texts.size(), 20u);
    const ls::Setup setup = OurSetup();
    struct Row {
        const char *name;
        const ls::Recogniser *recogniser;
        std::map<std::string, ls::Score> scores;
    } rows[] = {{"syllable loop", &run.recogniser, {}}, {"syllable bigram", &run.domain, {}}};
    for (Row &row : rows) {
        for (const ls::Voice &voice : {ls::XiaoYan(), ls::EspeakMandarin()}) {
            const std::string absent = ls::MissingProgram(setup, voice);
            if (!absent.empty()) GTEST_SKIP() << "needs " << absent;
            ls::Score s;
            ASSERT_TRUE(ls::ScoreVoice(setup, voice, run.texts, run.references, *row.recogniser, dir.path().string(), &s,
                                       &error))
                << error;
            row.scores[voice.name] = s;
        }
    }
    std::printf("Chinese syllable error rate (English recogniser, toneless pinyin), %zu prompts:\n", run.texts.size());
    for (const Row &row : rows) {
        std::printf("  %s:\n", row.name);
        for (const auto &[name, s] : row.scores) std::printf("    %-26s %s\n", name.c_str(), Percent(s).c_str());
    }
    // The aim is ours at most espeak-ng's; regression floors for ours above
    // today's figures.
    EXPECT_LT(rows[0].scores.at(ls::XiaoYan().name).rate(), 1.0);
    EXPECT_LT(rows[1].scores.at(ls::XiaoYan().name).rate(), 0.65);
}

// The four tones on one syllable (妈 麻 马 骂, ma1-ma4), each spoken on its
// own, read by the pitch tracker against the median pitch of the four.
struct ToneReading {
    double median = 0;
    std::vector<ls::Contour> contours;
    std::vector<int> heard;
};

bool ReadTones(const ls::Setup &setup, const ls::Voice &voice, const std::string &dir, ToneReading *out, std::string *error)
{
    const char *const kSyllables[] = {"妈", "麻", "马", "骂"};
    std::vector<std::vector<double>> tracks;
    std::vector<double> voiced;
    for (int t = 0; t < 4; ++t) {
        const std::string wav = dir + "/" + std::to_string(voice.role) + "-ma" + std::to_string(t + 1) + ".wav";
        ls::Wave w;
        if (!ls::Speak(setup, voice, kSyllables[t], wav, error) || !ls::ReadWave(wav, &w, error)) return false;
        tracks.push_back(ls::PitchTrack(ls::Resample(w, 16000)));
        for (double f : tracks.back())
            if (f > 0) voiced.push_back(f);
    }
    if (voiced.empty()) {
        *error = voice.name + ": no voiced frame in the four syllables";
        return false;
    }
    std::sort(voiced.begin(), voiced.end());
    out->median = voiced[voiced.size() / 2];
    std::printf("%s's tones on ma (semitones against the median %.0f Hz):\n", voice.name.c_str(), out->median);
    for (int t = 0; t < 4; ++t) {
        const ls::Contour c = ls::ReadContour(tracks[t], out->median);
        out->contours.push_back(c);
        out->heard.push_back(ls::ToneOf(c));
        std::printf("  ma%d  start %+5.1f end %+5.1f mean %+5.1f low %+5.1f at %.2f, first half %+5.1f..%+5.1f"
                    " -> heard as tone %d\n",
                    t + 1, c.start, c.end, c.mean, c.low, c.lowAt, c.firstHalfLow, c.firstHalfHigh, out->heard.back());
    }
    return true;
}

// XiaoYan's four tones are told apart: each tone's own mark is strongest
// in its syllable (tone 1 the highest level, tone 2 the largest rise to its
// end, tone 3 the lowest level, tone 4 the largest fall from its first half
// to its end). Whether a listener reads each as its tone on its own
// (ToneOf's thresholds: a fall of 3 semitones, a rise of 2) is printed with
// espeak-ng's Mandarin beside it; the aim is all four.
TEST(SayListen, XiaoYanFourTonesAreToldApart)
{
    const ls::Setup setup = OurSetup();
    const std::string absent = ls::MissingProgram(setup, ls::XiaoYan());
    if (!absent.empty()) GTEST_SKIP() << "needs " << absent;
    ScratchFolder dir("listen-tones");
    std::string error;
    ToneReading ours;
    ASSERT_TRUE(ReadTones(setup, ls::XiaoYan(), dir.path().string(), &ours, &error)) << error;
    if (ls::MissingProgram(setup, ls::EspeakMandarin()).empty()) {
        ToneReading peer;
        ASSERT_TRUE(ReadTones(setup, ls::EspeakMandarin(), dir.path().string(), &peer, &error)) << error;
        int right = 0;
        for (int t = 0; t < 4; ++t) right += peer.heard[t] == t + 1;
        std::printf("  espeak-ng: %d of 4 tones heard as themselves\n", right);
    }
    int right = 0;
    for (int t = 0; t < 4; ++t) right += ours.heard[t] == t + 1;
    std::printf("  XiaoYan: %d of 4 tones heard as themselves (target 4)\n", right);

    for (const ls::Contour &c : ours.contours) ASSERT_TRUE(c.voiced);
    auto strongest = [&ours](int tone, double (*mark)(const ls::Contour &)) {
        for (int t = 0; t < 4; ++t) {
            if (t + 1 != tone) {
                EXPECT_GT(mark(ours.contours[tone - 1]), mark(ours.contours[t])) << "ma" << tone << " against ma" << t + 1;
            }
        }
    };
    strongest(1, [](const ls::Contour &c) { return c.mean; });
    strongest(2, [](const ls::Contour &c) { return c.end - c.firstHalfLow; });
    strongest(3, [](const ls::Contour &c) { return -c.mean; });
    strongest(4, [](const ls::Contour &c) { return c.firstHalfHigh - c.end; });
}

}  // namespace
