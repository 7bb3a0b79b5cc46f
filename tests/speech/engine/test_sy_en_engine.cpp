// English text through the whole engine interface: syTTS_CreateG over the
// data set's Catherine pack, English language setting, syTTS_SynthText in
// UTF-8, UTF-16LE and GBK, through the decoders, mapper, preprocessor and
// English reading rules, the chunk router, the English processor and its
// pipeline into the real back end. The back end's sentence observer
// records every utterance before it is spoken; the words are read back
// from the processor's text buffer (found through the router's instances).
//
// The data set's voice has no English model yet, so the suite puts a voice
// pack of its own in front of the data set's: speaker 20 with one-leaf
// collections serving both models (the phone-duration tree asks a chain of
// English context questions of every unit), so that every English sentence
// is also synthesised and heard by the host. One suite runs over the data
// set's voice alone, as the products have it.
//
// The English instance and its utterance record must fit the chunk router's
// arena next to the other instances; where they do not, no English can be
// spoken through the interface, and the suites fail saying how much room
// there was.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chain/sy_router.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_private.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/voice.h"
#include "tools/irf/voicetree.h"

namespace {

using navi::speechtest::MemoryPack;
using Bytes = std::vector<uint8_t>;

constexpr int kCatherine = 20;

// ---- The suite's voice: speaker 20, models 1 and 2 ----

void putS16(Bytes &out, int32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// A pitch leaf: voicing weight, three log-pitch means, three precision codes.
Bytes pitchRecord(int32_t voicing, int32_t mean)
{
    Bytes r;
    putS16(r, voicing);
    putS16(r, mean);
    putS16(r, 0);
    putS16(r, 0);
    r.insert(r.end(), {0, 0, 0});
    return r;
}

// A spectrum leaf: the gain record, then 24 rising line-spectral frequencies.
Bytes spectrumRecord()
{
    Bytes r;
    for (int s = 0; s < 25; ++s) {
        putS16(r, s == 0 ? 30000 : s * 1300);
        putS16(r, 0);
        putS16(r, 0);
        r.insert(r.end(), {0, 0, 0});
    }
    return r;
}

Bytes voicePack()
{
    namespace irf = navi::irf;
    std::string error;
    const std::vector<uint16_t> models = {SY_MODEL_CHINESE, SY_MODEL_LATIN};
    // Short units (one frame a state) keep the synthesis quick; the phone
    // tree asks English context questions of every unit on its way to the
    // same record.
    const Bytes phone = irf::leafRecordS16({2500, 0});
    std::vector<std::pair<uint8_t, uint8_t>> questions;
    for (uint8_t q = 1; q <= 87; q += 6)
        questions.push_back({q, static_cast<uint8_t>(q % 5)});
    irf::DurationEntry d;
    d.modelIds = models;
    d.phoneTree = irf::chainTree(questions, std::vector<Bytes>(questions.size() + 1, phone));
    d.stateTree = irf::leafTree(irf::leafRecordS16({500, 0, 500, 0, 500, 0, 500, 0, 500, 0}));
    irf::PitchEntry p;
    p.modelIds = models;
    p.meanPitch = 200;
    for (auto &t : p.trees)
        t = irf::leafTree(pitchRecord(0x7FFF, 0));
    irf::SpectrumEntry s;
    s.modelIds = models;
    for (auto &t : s.trees)
        t = irf::leafTree(spectrumRecord());
    const auto duration = irf::writeDurationCollection({d}, false, &error);
    EXPECT_TRUE(duration) << error;
    const auto pitch = irf::writePitchCollection({p}, false, &error);
    EXPECT_TRUE(pitch) << error;
    const auto spectrum = irf::writeSpectrumCollection({s}, false, &error);
    EXPECT_TRUE(spectrum) << error;
    irf::PackWriter voice;
    voice.add(syId_VoiceDuration, duration.value_or(Bytes{}));
    voice.add(syId_VoicePitch, pitch.value_or(Bytes{}));
    voice.add(syId_VoiceSpectrum, spectrum.value_or(Bytes{}));
    irf::PackWriter pack;
    EXPECT_TRUE(pack.addSubPack(syId_Speaker20, voice));
    return pack.bytes();
}

// ---- What the back end was handed ----

struct Spoken {
    std::string text;                // the buffer the pipeline ran over
    std::vector<std::string> words;  // words with letters, in order
    std::vector<uint8_t> wordBreak;  // break level after each such word's last syllable
    std::vector<uint32_t> codes;     // unit codes, first unit .. end unit
    std::vector<uint32_t> models;    // syllable models of those units
};

class Engine {
public:
    // withVoice: the suite's voice in front of the data set's pack.
    explicit Engine(bool withVoice = true) : data_(navi::speechtest::readFileBytes(
                                                 navi::speechtest::dataSetPackPath("Catherine")))
    {
        if (data_.bytes.empty())
            return;
        // The engine carves a cache for the first pack, whose reads are then
        // whole 512-byte blocks.
        voice_.bound = 512;
        data_.bound = 512;
        std::vector<syResPackDesc> packs;
        if (withVoice) {
            voice_.bytes = voicePack();
            packs.push_back(voice_.desc());
        }
        packs.push_back(data_.desc());
        if (syTTS_CreateG(&h_, heap_.data(), static_cast<uint32_t>(heap_.size() * 8), this, packs.data(),
                          static_cast<uint32_t>(packs.size()), 0) != SYTTS_OK) {
            h_ = nullptr;
            return;
        }
        syTTS_SetParam(h_, SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&Engine::output));
        syTTS_SetParam(h_, SYTTS_PARAM_LANGUAGE, SYTTS_LANGUAGE_ENGLISH);
        syTTS_SetParam(h_, SYTTS_PARAM_SPEAKER, kCatherine);
        codePage(SYTTS_CP_UTF8);
        observer_.user = this;
        observer_.sentence = &Engine::sentence;
        observer_.unit = &Engine::unit;
    }
    ~Engine()
    {
        if (h_ != nullptr) {
            EXPECT_EQ(syTTS_Destroy(h_), SYTTS_OK);
        }
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    bool ok() const { return h_ != nullptr; }
    const syRouter *router() const { return static_cast<const syTTS *>(h_)->router; }
    // Whether speaker 20's voice in the engine's packs holds the model.
    bool hasModel(uint32_t model) const
    {
        const auto *inst = static_cast<const syTTS *>(h_);
        return voiceHasModel(inst->env, inst->packList, model, kCatherine) != 0;
    }
    void codePage(int cp) { EXPECT_EQ(syTTS_SetParam(h_, SYTTS_PARAM_CODE_PAGE, cp), SYTTS_OK); }

    // Speaks the bytes (in the code page set): the run's status; the
    // sentences in spoken.
    syStatus speak(const std::string &bytes)
    {
        spoken.clear();
        units = 0;
        pcmBytes = 0;
        samples.clear();
        syBack_SetObserver(&observer_);
        const syStatus s = syTTS_SynthText(h_, bytes.data(), static_cast<int32_t>(bytes.size()));
        syBack_SetObserver(nullptr);
        return s;
    }

    // All words of the run, in order.
    std::vector<std::string> words() const
    {
        std::vector<std::string> out;
        for (const Spoken &s : spoken)
            out.insert(out.end(), s.words.begin(), s.words.end());
        return out;
    }

    std::vector<Spoken> spoken;
    uint32_t units = 0;     // units the back end laid out
    size_t pcmBytes = 0;    // bytes of samples the host received
    std::vector<int16_t> samples;  // and the samples (16 kHz)

private:
    // The English instance whose record is utt.
    const syEnProcInst *instanceOf(const void *utt) const
    {
        const syRouter *r = static_cast<const syTTS *>(h_)->router;
        for (uint32_t i = 0; r != nullptr && i < r->instCount && i < SY_ROUTER_MAX_INSTANCES; ++i) {
            const syProc *p = r->insts[i];
            if (p != nullptr && p->ops == &syEnInst_Ops) {
                const auto *inst = reinterpret_cast<const syEnProcInst *>(p);
                if (inst->utt == utt)
                    return inst;
            }
        }
        return nullptr;
    }

    static void sentence(void *user, const syBackAccess *a)
    {
        auto *self = static_cast<Engine *>(user);
        Spoken s;
        const auto *u = static_cast<const syEnUtt *>(a->utt);
        const syEnProcInst *inst = self->instanceOf(a->utt);
        if (inst == nullptr) {
            ADD_FAILURE() << "a sentence from no English instance";
            return;
        }
        s.text = reinterpret_cast<const char *>(inst->text);
        for (int32_t w = 0; w < syEnUtt_Words(u); ++w) {
            const syEnWord &word = u->words[w];
            if (word.letters == 0 || word.text + word.letters > s.text.size())
                continue;
            s.words.push_back(s.text.substr(word.text, word.letters));
            const uint32_t last = word.firstSyllable + (word.syllables > 0 ? word.syllables - 1u : 0u);
            s.wordBreak.push_back(last < SY_EN_MAX_SYLLABLES ? u->syllables[last].breakAfter : 0);
        }
        const uint32_t end = a->endUnit(a->utt);
        for (uint32_t p = a->firstUnit(a->utt); p <= end && p < SY_EN_MAX_PHONES; ++p) {
            s.codes.push_back(a->unitCode(a->utt, p));
            s.models.push_back(a->syllableModel(a->utt, a->unitSyllable(a->utt, p)));
        }
        self->spoken.push_back(std::move(s));
    }

    static void unit(void *user, const syBackUnitInfo *) { ++static_cast<Engine *>(user)->units; }

    static int output(void *user, uint32_t code, const void *data, uint32_t length)
    {
        auto *self = static_cast<Engine *>(user);
        if (code == SYTTS_FORMAT_NOTICE)
            return 0;
        self->pcmBytes += length;
        const auto *p = static_cast<const uint8_t *>(data);
        for (uint32_t i = 0; i + 1 < length; i += 2)
            self->samples.push_back(static_cast<int16_t>(p[i] | p[i + 1] << 8));
        return 0;
    }

    MemoryPack voice_;
    MemoryPack data_;
    // The heap the navigation driver gives the engine.
    std::vector<uint64_t> heap_ = std::vector<uint64_t>(70000 / 8);
    syHandle h_ = nullptr;
    syBackObserver observer_{};
};

// ---- Texts ----

std::string utf16le(const std::string &utf8)
{
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) {
        out.push_back(static_cast<char>(s.charAt(i) & 0xFF));
        out.push_back(static_cast<char>(s.charAt(i) >> 8));
    }
    return out;
}

// The GBK bytes of a UTF-8 text; empty when GBK cannot hold it.
std::string gbk(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open("GBK", &status);
    if (U_FAILURE(status))
        return {};
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    std::string out(utf8.size() * 2 + 4, '\0');
    const int32_t n = s.extract(out.data(), static_cast<int32_t>(out.size()), cnv, status);
    ucnv_close(cnv);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string joined(const std::vector<std::string> &words)
{
    std::string out;
    for (const std::string &w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// A UTF-8 text with its accents dropped (decomposed, combining marks left
// out), as the intake folds the letters it has no other form for.
std::string folded(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString d = nfd->normalize(icu::UnicodeString::fromUTF8(utf8), status);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < d.length(); ++i)
        if (d.charAt(i) < 0x300 || d.charAt(i) > 0x36F)
            kept.append(d.charAt(i));
    std::string out;
    kept.toUTF8String(out);
    return out;
}

// How a number of the prompts is read: whole numbers below a thousand by
// value ("one hundred and fifty"), decimals as the whole part, "point" and
// the digits.
const char *const kOnes[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                             "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
                             "eighteen", "nineteen"};
const char *const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

void readBelow1000(int n, std::vector<std::string> &out)
{
    if (n >= 100) {
        out.push_back(kOnes[n / 100]);
        out.push_back("hundred");
        n %= 100;
        if (n == 0)
            return;
        out.push_back("and");
    }
    if (n >= 20) {
        out.push_back(kTens[n / 10]);
        if (n % 10 != 0)
            out.push_back(kOnes[n % 10]);
        return;
    }
    out.push_back(kOnes[n]);
}

std::vector<std::string> numberWords(const std::string &number)
{
    std::vector<std::string> out;
    const size_t point = number.find('.');
    readBelow1000(std::stoi(number.substr(0, point)), out);
    if (point != std::string::npos) {
        out.push_back("point");
        for (size_t i = point + 1; i < number.size(); ++i)
            out.push_back(kOnes[number[i] - '0']);
    }
    return out;
}

// The words a prompt is read as: its letter runs (folded) and its numbers'
// readings, in order.
std::vector<std::string> expectedWords(const std::string &utf8)
{
    const std::string t = folded(utf8);
    std::vector<std::string> out;
    size_t i = 0;
    const auto isAlpha = [&t](size_t k) { return k < t.size() && std::isalpha(static_cast<unsigned char>(t[k])); };
    const auto isDigit = [&t](size_t k) { return k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])); };
    while (i < t.size()) {
        size_t j = i;
        if (isAlpha(i)) {
            while (isAlpha(j))
                ++j;
            out.push_back(t.substr(i, j - i));
        } else if (isDigit(i)) {
            while (isDigit(j))
                ++j;
            if (j < t.size() && t[j] == '.' && isDigit(j + 1)) {
                ++j;
                while (isDigit(j))
                    ++j;
            }
            for (const std::string &w : numberWords(t.substr(i, j - i)))
                out.push_back(w);
        } else {
            j = i + 1;
        }
        i = j;
    }
    return out;
}

// Whether every unit of the sentences is an English phone or an edge or
// pause unit, of model 2; failures name the text.
void expectEnglishUnits(const std::vector<Spoken> &spoken, const std::string &what)
{
    for (const Spoken &s : spoken) {
        ASSERT_FALSE(s.codes.empty()) << what;
        EXPECT_EQ(s.codes.front(), SY_EN_PHONE_START) << what;
        EXPECT_EQ(s.codes.back(), SY_EN_PHONE_END) << what;
        for (size_t k = 0; k < s.codes.size(); ++k) {
            const uint32_t c = s.codes[k];
            EXPECT_TRUE((c >= 1 && c <= SY_EN_LAST_VOWEL) || c == SY_EN_PHONE_START || c == SY_EN_PHONE_END ||
                        c == SY_EN_PHONE_PAUSE)
                << what << ": unit " << k << " code " << c;
            EXPECT_EQ(s.models[k], SY_MODEL_LATIN) << what << ": unit " << k;
        }
    }
}

// Whether the back end laid out the units of the sentences (each one's
// closing edge may go unreported) and the host heard them: each real unit
// is five frames of 80 samples with the suite's voice, of which at least
// half reach the host (quiet samples at the start of a text are dropped).
void expectHeard(const Engine &engine)
{
    uint32_t units = 0;
    for (const Spoken &s : engine.spoken)
        units += static_cast<uint32_t>(s.codes.size());
    EXPECT_LE(engine.units, units);
    EXPECT_GE(engine.units + engine.spoken.size(), units);
    const uint32_t real = units - 2u * static_cast<uint32_t>(engine.spoken.size());
    EXPECT_GE(engine.pcmBytes, 400u * real);
}

// The longest run of zero samples with sound after it (in samples).
size_t longestInnerSilence(const std::vector<int16_t> &samples)
{
    size_t best = 0, run = 0;
    for (int16_t v : samples) {
        if (v == 0) {
            ++run;
            continue;
        }
        best = run > best ? run : best;
        run = 0;
    }
    return best;
}

// ---- The suite ----

// Speaks "left." once: empty when the word reached the back end, else why
// no English is spoken. The English instance is made by the chunk router
// inside its own arena, next to the other instances, and its utterance
// record is the scratch buffer the arena has left: when either does not fit,
// no English sentence can be spoken, and the suites say how much room there
// was.
std::string englishUnavailable(Engine &engine)
{
    const syStatus s = engine.speak("left.");
    if (s == SYTTS_OK && engine.words() == std::vector<std::string>{"left"})
        return {};
    const syRouter *r = engine.router();
    bool english = false;
    for (uint32_t i = 0; i < r->instCount; ++i)
        english = english || r->insts[i]->ops == &syEnInst_Ops;
    std::ostringstream why;
    if (s == SYTTS_ERR_STATUS && engine.spoken.empty() && !english)
        why << "the chunk router cannot make the English instance: " << r->instCount << " instances leave "
            << syArena_FreeSpace(r->arena) << " of " << SY_ROUTER_ARENA_BYTES << " arena bytes; the instance takes "
            << sizeof(syEnProcInst) << " and its back end " << sizeof(syBack);
    else if (s == SYTTS_ERR_STATUS && engine.spoken.empty() && r->scratchSize < sizeof(syEnUtt))
        why << "the chunk router's scratch buffer (" << r->scratchSize << " bytes left in its arena of "
            << SY_ROUTER_ARENA_BYTES << " after " << r->instCount << " instances) cannot hold the English "
            << "utterance record (" << sizeof(syEnUtt) << " bytes)";
    else
        ADD_FAILURE() << "\"left.\": status " << s << ", words \"" << joined(engine.words()) << "\"";
    return why.str();
}

class EnEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.ok()) << "no engine over the data set's Catherine pack";
        ASSERT_TRUE(engine.hasModel(SY_MODEL_LATIN));
        const std::string why = englishUnavailable(engine);
        ASSERT_TRUE(why.empty()) << why;
    }
    Engine engine;
};

// Prompt forms through the reading rules into the utterance: each word of
// the form's reading (as the rules' suite works them out) is a word of the
// sentence, in order. A comma is read by the pause processor: the words
// before it end a sentence of their own (the edge break after the last),
// the host hears a pause (a silence of about a quarter second; the suite's
// voice leaves no other silence inside a text), and the words after it make
// the next sentence.
TEST_F(EnEngine, NavigationFormsAreReadAsWords)
{
    struct Case {
        const char *text;
        std::vector<std::string> sentences;  // each sentence's words
    };
    const std::vector<Case> cases = {
        {"In 2.2 kilometres, turn left.", {"In two point two kilometres", "turn left"}},
        {"In 300 m, turn left.", {"In three hundred m", "turn left"}},
        {"In 500m, turn left.", {"In five hundred meters", "turn left"}},
        {"At 10:05 keep right.", {"At ten five keep right"}},
        {"Take exit No. 5 now.", {"Take exit number five now"}},
        {"Continue on E6.", {"Continue on E six"}},
        {"Turn onto Main St. now.", {"Turn onto Main Street now"}},
        {"Follow the road for 5.3 kilometres.", {"Follow the road for five point three kilometres"}},
    };
    constexpr size_t kPauseSamples = 3200;  // 200 ms
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(engine.speak(c.text), SYTTS_OK);
        std::vector<std::string> sentences;
        for (const Spoken &s : engine.spoken) {
            sentences.push_back(joined(s.words));
            ASSERT_FALSE(s.words.empty());
            EXPECT_EQ(s.wordBreak.back(), SY_EN_BREAK_EDGE);
        }
        EXPECT_EQ(sentences, c.sentences);
        expectEnglishUnits(engine.spoken, c.text);
        expectHeard(engine);
        if (c.sentences.size() > 1)
            EXPECT_GE(longestInnerSilence(engine.samples), kPauseSamples);
        else
            EXPECT_LT(longestInnerSilence(engine.samples), kPauseSamples / 2);
    }
}

// Road names of the sample city with å, ä, ö and é: every letter reaches a
// word (the accented ones as their base letters), the names' words stay
// apart, in UTF-8, UTF-16LE and, where GBK holds the letters, GBK.
TEST_F(EnEngine, AccentedRoadNamesAreFoldedNotDropped)
{
    struct Case {
        const char *text;
        const char *words;
        bool gbk;  // GBK holds every letter
    };
    const std::vector<Case> cases = {
        {"Slight left now onto Södra Hamngatan.", "Slight left now onto Sodra Hamngatan", false},
        {"Take the ramp onto Gustaf Dalénsgatan.", "Take the ramp onto Gustaf Dalensgatan", true},
        {"Take the ramp now onto Dag Hammarskjöldsleden.", "Take the ramp now onto Dag Hammarskjoldsleden", false},
        {"In 2 kilometres, exit onto Västerleden.", "In two kilometres exit onto Vasterleden", false},
        {"Keep right at Åkareplatsen.", "Keep right at Akareplatsen", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The expectation is the folding's own.
        EXPECT_EQ(joined(expectedWords(c.text)), c.words);
        struct Form {
            int cp;
            std::string bytes;
        };
        std::vector<Form> forms = {{SYTTS_CP_UTF8, c.text}, {SYTTS_CP_UTF16LE, utf16le(c.text)}};
        if (c.gbk) {
            const std::string g = gbk(c.text);
            ASSERT_FALSE(g.empty());
            forms.push_back({SYTTS_CP_GBK, g});
        } else {
            EXPECT_TRUE(gbk(c.text).empty()) << "GBK holds the letters after all";
        }
        for (const Form &f : forms) {
            SCOPED_TRACE(f.cp);
            engine.codePage(f.cp);
            ASSERT_EQ(engine.speak(f.bytes), SYTTS_OK);
            EXPECT_EQ(joined(engine.words()), c.words);
            expectEnglishUnits(engine.spoken, c.text);
            expectHeard(engine);
        }
        engine.codePage(SYTTS_CP_UTF8);
    }
}

// The player leads its texts with "[z1]": the prosody is the text's own,
// so break prediction is skipped and the only breaks left are those of the
// punctuation; without it, break prediction puts a phrase break inside a
// long clause.
TEST_F(EnEngine, PlayerLeadSkipsBreakPrediction)
{
    const std::string clause =
        "Take the second exit at the roundabout and continue straight ahead on the main road towards the "
        "city centre for two kilometres.";
    ASSERT_EQ(engine.speak(clause), SYTTS_OK);
    ASSERT_EQ(engine.spoken.size(), 1u);
    const Spoken predicted = std::move(engine.spoken[0]);
    ASSERT_EQ(engine.speak("[z1]" + clause), SYTTS_OK);
    ASSERT_EQ(engine.spoken.size(), 1u);
    const Spoken given = std::move(engine.spoken[0]);
    EXPECT_EQ(given.words, predicted.words);
    EXPECT_EQ(given.words, expectedWords(clause));
    size_t inner = 0;
    for (size_t i = 0; i + 1 < predicted.words.size(); ++i) {
        inner += predicted.wordBreak[i] >= SY_EN_BREAK_PHRASE ? 1u : 0u;
        EXPECT_LT(given.wordBreak[i], SY_EN_BREAK_PHRASE) << given.words[i];
    }
    EXPECT_GE(inner, 1u);
    EXPECT_EQ(given.wordBreak.back(), SY_EN_BREAK_EDGE);
    // With the lead, a comma still ends the words before it.
    ASSERT_EQ(engine.speak("[z1]In 300 metres, keep left onto Oscarsleden."), SYTTS_OK);
    ASSERT_EQ(engine.spoken.size(), 2u);
    EXPECT_EQ(joined(engine.spoken[0].words), "In three hundred metres");
    EXPECT_EQ(joined(engine.spoken[1].words), "keep left onto Oscarsleden");
    for (const Spoken &s : engine.spoken) {
        for (size_t i = 0; i + 1 < s.words.size(); ++i)
            EXPECT_LT(s.wordBreak[i], SY_EN_BREAK_PHRASE) << s.words[i];
        EXPECT_EQ(s.wordBreak.back(), SY_EN_BREAK_EDGE);
    }
}

// The voice check's English prompts, each in UTF-8, UTF-16LE and (where GBK
// holds it) GBK: every letter run and every number's reading reaches the
// sentences' words, in order, no sentence is lost, and every unit is an
// English one of model 2 and synthesised.
TEST_F(EnEngine, VoiceCheckPromptsInEveryCodePage)
{
    std::vector<std::string> prompts;
    {
        std::FILE *f = std::fopen(NAVI_SOURCE_DIR "/data/speech/voice-check-en.txt", "rb");
        ASSERT_NE(f, nullptr);
        char line[512];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            std::string l = line;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
            if (!l.empty() && l[0] != '#')
                prompts.push_back(l);
        }
        std::fclose(f);
    }
    ASSERT_EQ(prompts.size(), 25u);
    size_t inGbk = 0;
    for (const std::string &p : prompts) {
        SCOPED_TRACE(p);
        const std::vector<std::string> expected = expectedWords(p);
        struct Form {
            int cp;
            std::string bytes;
        };
        std::vector<Form> forms = {{SYTTS_CP_UTF8, p}, {SYTTS_CP_UTF16LE, utf16le(p)}};
        const std::string g = gbk(p);
        if (!g.empty()) {
            forms.push_back({SYTTS_CP_GBK, g});
            ++inGbk;
        }
        for (const Form &f : forms) {
            SCOPED_TRACE(f.cp);
            engine.codePage(f.cp);
            ASSERT_EQ(engine.speak(f.bytes), SYTTS_OK);
            ASSERT_GE(engine.spoken.size(), 1u);
            EXPECT_EQ(engine.words(), expected);
            expectEnglishUnits(engine.spoken, p);
            expectHeard(engine);
        }
        engine.codePage(SYTTS_CP_UTF8);
    }
    // The names with å, ä or ö are the ones GBK cannot hold.
    EXPECT_GE(inGbk, 20u);
    EXPECT_LT(inGbk, prompts.size());
}

// The data set's own voice, as the products have it: every sentence
// reaches the back end with all its words and English units; a voice
// without the English model lays out none of them and the run still
// succeeds (the sentences are silent), a voice with it speaks them all.
TEST(EnEngineDataSetVoice, SentencesReachTheBackEnd)
{
    Engine engine(false);
    ASSERT_TRUE(engine.ok()) << "no engine over the data set's Catherine pack";
    const std::string why = englishUnavailable(engine);
    ASSERT_TRUE(why.empty()) << why;
    const bool model2 = engine.hasModel(SY_MODEL_LATIN);
    for (const char *text : {"In 2.2 kilometres, you reach your destination on Vasagatan.",
                             "Take the ramp now onto Dag Hammarskjöldsleden.", "Keep left now."}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(engine.speak(text), SYTTS_OK);
        EXPECT_EQ(engine.words(), expectedWords(text));
        expectEnglishUnits(engine.spoken, text);
        if (model2)
            expectHeard(engine);
        else
            EXPECT_EQ(engine.units, 0u);
    }
}

}  // namespace
