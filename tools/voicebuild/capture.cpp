#include "tools/voicebuild/capture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/chinese/sy_cn_question.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_questions.h"
#include "speech/engine/data/sy_units.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/sytts.h"
#include "tools/irf/manifest.h"
#include "tools/irf/voice.h"
#include "tools/voicebuild/leaves.h"

namespace navi::voicebuild {

// ---- Candidate pairs ----

std::vector<uint8_t> chineseQuestionIds()
{
    std::vector<uint8_t> ids;
    for (uint8_t id = 0; id <= 52; ++id)
        ids.push_back(id);
    ids.push_back(87);
    return ids;
}

namespace {

// The candidate (question, value) pairs of one language, built id by id.
struct PairList {
    std::vector<QuestionPair> out;

    void add(uint32_t id, uint32_t v) { out.push_back({static_cast<uint8_t>(id), static_cast<uint8_t>(v)}); }
    void range(uint32_t id, uint32_t lo, uint32_t hi)
    {
        for (uint32_t v = lo; v <= hi; ++v)
            add(id, v);
    }
    // Unit codes lo..hi, the pause and the utterance edge.
    void units(uint32_t id, uint32_t lo, uint32_t hi)
    {
        range(id, lo, hi);
        add(id, SY_UNIT_PAUSE);
        add(id, SY_UNIT_EDGE);
    }
    // The unit sets that hold codes, and the set numbers 246..255; without
    // 251 and 252 (the pause alone, the edge alone) when silence is asked as
    // one.
    void unitSets(uint32_t id, bool silenceAsOne = false)
    {
        for (uint32_t set = 0; set < SY_UNIT_SETS; ++set) {
            uint32_t count = 0;
            if (syUnitSet_Codes(set, &count) != nullptr && count > 0)
                add(id, set);
        }
        for (uint32_t set = 246; set <= 255; ++set)
            if (!silenceAsOne || (set != 251 && set != 252))
                add(id, set);
    }
    void positions(uint32_t id)
    {
        add(id, SY_POSITION_FIRST);
        add(id, SY_POSITION_MIDDLE);
        add(id, SY_POSITION_LAST);
        add(id, SY_POSITION_ALONE);
    }
    // Level pairs: lo in the low nibble, hi (at least lo) in the high one.
    void levelPairs(uint32_t id)
    {
        for (uint32_t lo = 0; lo <= 15; ++lo)
            for (uint32_t hi = lo; hi <= 15; ++hi)
                add(id, hi << 4 | lo);
    }
};

}  // namespace

std::vector<QuestionPair> chineseCandidatePairs()
{
    PairList l;
    const uint32_t tones[] = {0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (uint8_t id : chineseQuestionIds()) {
        switch (id) {
        case 0:
            l.add(id, 0);  // the value is not read
            break;
        case 1:
            l.range(id, 0, 4);  // units ahead
            break;
        case 2:
        case 3:
        case 4:
            l.units(id, SY_UNIT_FIRST_INITIAL, SY_UNIT_LAST_FINAL);
            break;
        case 5:
        case 6:
        case 7:
            l.unitSets(id);
            break;
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            for (uint32_t t : tones)
                l.add(id, t);
            break;
        case 13:
        case 14:
        case 15:
        case 47:
        case 48:
            l.range(id, 0, SY_TONE_SETS - 1);
            break;
        case 16:
        case 17:
            // First tone in the low nibble, second in the high one (a value
            // below 16 is a pair of equal tones).
            l.add(id, 0);
            for (uint32_t a : tones)
                for (uint32_t b : tones)
                    if (b != 0)
                        l.add(id, b << 4 | a);
            break;
        case 18:
            l.range(id, 1, 10);
            l.range(id, 128, 131);
            break;
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 49:
        case 50:
            l.positions(id);
            break;
        case 34:
            l.range(id, 0, 90);  // part-of-speech bytes (the ranges of 35 reach 84)
            break;
        case 35:
            l.range(id, 0, SY_POS_RANGES - 1);
            break;
        case 36:
            l.range(id, 0, 1);
            break;
        case 37:
        case 38:
        case 39:
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
            l.range(id, 0, 10);
            break;
        case 45:
            l.levelPairs(id);
            break;
        case 87:
            l.range(id, 0, 15);
            break;
        default:  // counts: 24-33, 46, 51, 52
            l.range(id, 0, 15);
            break;
        }
    }
    return l.out;
}

std::vector<uint8_t> englishQuestionIds()
{
    std::vector<uint8_t> ids;
    for (uint8_t id = 2; id <= 87; ++id) {
        const bool never = (id >= 16 && id <= 18) || id == 24 || id == 25 || id == 34 || id == 35 ||
                           (id >= 37 && id <= 46);
        if (!never)
            ids.push_back(id);
    }
    return ids;
}

std::vector<QuestionPair> englishCandidatePairs()
{
    PairList l;
    for (uint8_t id : englishQuestionIds()) {
        // Model 2's trees also serve Latin words inside Chinese utterances,
        // whose edge is 244 where an English utterance's edge is the pause
        // 243: a question on the pause alone or the edge alone (the code
        // itself, sets 251 and 252) would send a word at the end of a
        // Chinese sentence down the branch of a word followed by speech.
        // Silence is asked through the sets that take both (253, 254).
        if (id <= 4 || id == 71) {
            l.range(id, SY_UNIT_FIRST_ENGLISH, SY_UNIT_LAST_ENGLISH);
        } else if (id <= 7 || id == 72) {
            l.unitSets(id, true);
        } else if (id <= 12) {
            l.range(id, 1, 4);  // light, primary, secondary, one-syllable stress
        } else if (id <= 15 || id == 47 || id == 48) {
            l.range(id, 0, SY_TONE_SETS - 1);
        } else if (id <= 23 || id == 49 || id == 50) {
            l.positions(id);
        } else if (id == 36) {
            l.range(id, 0, 1);
        } else if (id >= 59 && id <= 66) {
            l.levelPairs(id);
        } else if ((id >= 67 && id <= 70) || (id >= 83 && id <= 86)) {
            l.range(id, 0, 15);
            l.add(id, 255);  // a phrase edge
        } else if (id >= 73 && id <= 77) {
            l.range(id, 0, 1);
            l.add(id, 255);  // a sentinel syllable
        } else if (id >= 78 && id <= 82) {
            l.range(id, 0, 1);
        } else {  // counts: 26-33, 51-58, 87
            l.range(id, 0, 15);
        }
    }
    return l.out;
}

// ---- The bootstrap voice ----

VoiceSections bootstrapVoice()
{
    const auto oneLeaf = irf::leafTree;
    // One frame a state (500 duration units): the capture only needs the
    // sentences handed over, so the voice speaks as little as it can; a
    // voiced 150 Hz pitch and a flat, rising spectrum.
    VoiceSections out;
    std::string error;
    irf::DurationEntry d;
    d.modelIds = {SY_MODEL_CHINESE, SY_MODEL_LATIN};
    d.phoneTree = oneLeaf(unitDurationLeaf(5 * 500.0, 1e4));
    d.stateTree = oneLeaf(stateDurationLeaf({500, 500, 500, 500, 500}, {1e4, 1e4, 1e4, 1e4, 1e4}));
    out.duration = irf::writeDurationCollection({d}, false, &error).value_or(std::vector<uint8_t>{});
    irf::PitchEntry p;
    p.modelIds = {SY_MODEL_CHINESE, SY_MODEL_LATIN};
    p.meanPitch = 150;
    StreamStats pitch;
    pitch.variance = {1e6, 1e6, 1e6};
    for (auto &t : p.trees)
        t = oneLeaf(pitchLeaf(1.0, pitch, PrecisionScale(1e6)));
    out.pitch = irf::writePitchCollection({p}, false, &error).value_or(std::vector<uint8_t>{});
    irf::SpectrumEntry s;
    s.modelIds = {SY_MODEL_CHINESE, SY_MODEL_LATIN};
    s.sampleRate = 16000;
    std::array<StreamStats, kSpectrumStreams> streams{};
    std::array<PrecisionScale, kSpectrumStreams> scales{};
    streams[0].mean[kStatic] = gainUnits(200.0);
    for (size_t k = 1; k < kSpectrumStreams; ++k)
        streams[k].mean[kStatic] = 32768.0 * static_cast<double>(k) / static_cast<double>(kSpectrumStreams);
    for (auto &st : streams)
        st.variance = {1.0, 1.0, 1.0};
    for (auto &t : s.trees)
        t = oneLeaf(spectrumLeaf(streams, scales, 64.0));
    out.spectrum = irf::writeSpectrumCollection({s}, false, &error).value_or(std::vector<uint8_t>{});
    return out;
}

bool packWithVoice(const std::string &manifest, uint32_t speaker, const VoiceSections &voice,
                   std::vector<uint8_t> *pack, std::string *error)
{
    if (voice.duration.empty() || voice.pitch.empty() || voice.spectrum.empty()) {
        *error = "the voice has an empty collection";
        return false;
    }
    const std::optional<syResId> id = irf::parseResId("speaker-" + std::to_string(speaker));
    if (!id) {
        *error = "no speaker " + std::to_string(speaker);
        return false;
    }
    const std::optional<irf::ManifestParts> parts = irf::readManifestParts(manifest, error, &*id);
    if (!parts)
        return false;
    const std::vector<irf::ManifestSection> sections = {
        {syId_VoiceDuration, voice.duration}, {syId_VoicePitch, voice.pitch}, {syId_VoiceSpectrum, voice.spectrum}};
    *pack = irf::packWithVoice(*parts, *id, &sections);
    return true;
}

// ---- The engine ----

struct Capture::Engine {
    std::vector<uint64_t> heap;
    syResPackDesc desc{};
    syHandle handle = nullptr;
    syBackObserver observer{};
};

struct CaptureSink {
    static void sentence(void *user, const syBackAccess *access)
    {
        static_cast<Capture *>(user)->onSentence(access);
    }
    static void unit(void *user, const syBackUnitInfo *info)
    {
        CaptureStats &s = static_cast<Capture *>(user)->stats_;
        ++s.unitsSpoken;
        if (info->model == SY_MODEL_CHINESE)
            ++s.unitsModel1;
        else if (info->model == SY_MODEL_LATIN)
            ++s.unitsModel2;
    }
};

namespace {

// The engine's block cache reads whole blocks: the block holding the pack's
// end reads as zeros past it (as a file read to its end would leave them).
constexpr uint64_t kReadSlack = 1u << 16;

int readPack(void *host, void *dest, uint32_t offset, uint32_t length)
{
    const auto *pack = static_cast<const std::vector<uint8_t> *>(host);
    if (static_cast<uint64_t>(offset) + length > pack->size() + kReadSlack)
        return 0;
    auto *out = static_cast<uint8_t *>(dest);
    const uint64_t have = offset < pack->size() ? std::min<uint64_t>(length, pack->size() - offset) : 0;
    if (have > 0)
        std::memcpy(out, pack->data() + offset, have);
    std::memset(out + have, 0, length - have);
    return 1;
}

int discardOutput(void *, uint32_t, const void *, uint32_t) { return 0; }

}  // namespace

Capture::~Capture()
{
    if (engine_ && engine_->handle != nullptr)
        syTTS_Destroy(engine_->handle);
}

std::unique_ptr<Capture> Capture::open(const CaptureOptions &options, std::string *error)
{
    std::unique_ptr<Capture> c(new Capture());
    c->english_ = options.english;
    c->pairs_ = !options.pairs.empty() ? options.pairs
                : options.english         ? englishCandidatePairs()
                                          : chineseCandidatePairs();
    c->rowWords_ = (c->pairs_.size() + 63) / 64;
    c->hook_ = options.sentenceHook;
    const VoiceSections voice = options.voice.duration.empty() ? bootstrapVoice() : options.voice;
    if (!packWithVoice(options.manifest, options.speaker, voice, &c->pack_, error))
        return nullptr;
    c->engine_ = std::make_unique<Engine>();
    Engine &e = *c->engine_;
    e.heap.assign(options.heapBytes / 8, 0);
    e.desc.host = &c->pack_;
    e.desc.read = &readPack;
    syStatus st = syTTS_CreateG(&e.handle, e.heap.data(), static_cast<uint32_t>(e.heap.size() * 8), c.get(), &e.desc,
                                1, 0);
    if (st != SYTTS_OK) {
        e.handle = nullptr;
        *error = "the engine refused the pack (status " + std::to_string(st) + ")";
        return nullptr;
    }
    const std::pair<uint32_t, intptr_t> params[] = {
        {SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&discardOutput)},
        {SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8},
        {SYTTS_PARAM_LANGUAGE, options.english ? SYTTS_LANGUAGE_ENGLISH : SYTTS_LANGUAGE_CHINESE},
        {SYTTS_PARAM_SPEAKER, static_cast<intptr_t>(options.speaker)},
    };
    for (const auto &[id, value] : params) {
        st = syTTS_SetParam(e.handle, id, value);
        if (st != SYTTS_OK) {
            *error = "engine parameter " + std::to_string(id) + " refused (status " + std::to_string(st) + ")";
            return nullptr;
        }
    }
    e.observer.user = c.get();
    e.observer.sentence = &CaptureSink::sentence;
    e.observer.unit = &CaptureSink::unit;
    return c;
}

bool Capture::speak(const std::string &text, std::string *error)
{
    const auto t0 = std::chrono::steady_clock::now();
    currentText_ = text;
    syBack_SetObserver(&engine_->observer);
    const syStatus st = syTTS_SynthText(engine_->handle, text.data(), static_cast<int32_t>(text.size()));
    syBack_SetObserver(nullptr);
    ++stats_.texts;
    stats_.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (st != SYTTS_OK) {
        ++stats_.failedTexts;
        *error = "the engine failed on \"" + text + "\" (status " + std::to_string(st) + ", " +
                 std::to_string(sentences_.size()) + " sentences captured)";
        return false;
    }
    return true;
}

void Capture::onSentence(const void *raw)
{
    const auto *access = static_cast<const syBackAccess *>(raw);
    if (access->utt == nullptr || access->firstUnit == nullptr || access->endUnit == nullptr ||
        access->unitCode == nullptr || access->unitSyllable == nullptr || access->askQuestion == nullptr)
        return;
    ++stats_.sentences;
    CapturedSentence s;
    s.text = currentText_;
    const uint32_t first = access->firstUnit(access->utt);
    const uint32_t end = access->endUnit(access->utt);
    std::vector<uint32_t> unitIndex;
    if (english_) {
        if (!readEnglish(access, &s, &unitIndex)) {
            ++stats_.rejected;
            return;
        }
    } else {
        // The Chinese processor's utterance: the syllables' readings are read
        // from its record (the accessor table has no call for them).
        const auto *utt = static_cast<const syCnUtt *>(access->utt);
        std::vector<int> sylOf(SY_CN_MAX_SYLLABLES, -1);
        for (uint32_t u = first; u <= end && u < utt->unitCount; ++u) {
            const uint32_t code = access->unitCode(access->utt, u);
            if (code == SY_UNIT_EDGE || code == SY_UNIT_SPAN_START || code == SY_UNIT_SPAN_END)
                continue;
            if (code == 0 || (code > SY_UNIT_LAST_FINAL && code != SY_UNIT_PAUSE)) {
                ++stats_.rejected;
                return;
            }
            const uint32_t syl = access->unitSyllable(access->utt, u);
            CapturedUnit cu;
            cu.code = static_cast<uint8_t>(code);
            if (syl < utt->sylCount && syl < SY_CN_MAX_SYLLABLES) {
                if (sylOf[syl] < 0) {
                    CapturedSyllable cs;
                    cs.initial = utt->sylInitial[syl];
                    cs.final_ = utt->sylFinal[syl];
                    cs.tone = utt->syl[syl].tone;
                    const uint32_t row = sySyl_ByPhonesMandarin(cs.initial, cs.final_);
                    if (row == SY_CN_NONE || utt->syl[syl].script != SY_CN_SCRIPT_CHINESE) {
                        ++stats_.rejected;
                        return;
                    }
                    cs.row = row;
                    sylOf[syl] = static_cast<int>(s.syllables.size());
                    s.syllables.push_back(cs);
                }
                cu.syllable = sylOf[syl];
            }
            s.units.push_back(cu);
            unitIndex.push_back(u);
        }
    }
    if (s.units.empty())
        return;
    // Every pair's answer for every unit, asked now (the record is the
    // processor's scratch and is gone once the sentence is spoken) and asked
    // as the back end asks: unless the sentence is spoken in one pass, each
    // run of units of one syllable group is isolated between span edges.
    bits_.resize((contexts_ + s.units.size()) * rowWords_, 0);
    for (size_t i = 0; i < s.units.size(); ++i)
        s.units[i].context = contexts_ + i;
    auto askUnits = [&](uint32_t lo, uint32_t hi) {
        for (size_t i = 0; i < s.units.size(); ++i) {
            if (unitIndex[i] < lo || unitIndex[i] > hi)
                continue;
            uint64_t *row = &bits_[s.units[i].context * rowWords_];
            const uint32_t syl = access->unitSyllable(access->utt, unitIndex[i]);
            for (size_t p = 0; p < pairs_.size(); ++p) {
                syQuery q{};
                q.utt = access->utt;
                q.word = access->query;
                q.phone = static_cast<uint16_t>(unitIndex[i]);
                q.syl = static_cast<uint8_t>(syl);
                q.v = pairs_[p].value;
                if (access->askQuestion(access->utt, &q, pairs_[p].question) != 0)
                    row[p / 64] |= uint64_t{1} << (p % 64);
            }
        }
    };
    auto group = [access](uint32_t u) {
        return access->syllableText != nullptr ? access->syllableText(access->utt, access->unitSyllable(access->utt, u))
                                               : nullptr;
    };
    if (access->style != 0 || access->isolateSpan == nullptr || access->restoreSpan == nullptr) {
        askUnits(first, end);
    } else {
        uint32_t u = first + 1u;
        while (u < end) {
            const uint8_t *g = group(u);
            uint32_t v = u;
            while (v + 1u < end && group(v + 1u) == g)
                ++v;
            access->isolateSpan(access->utt, u, v);
            askUnits(u, v);
            access->restoreSpan(access->utt, u, v);
            u = v + 1u;
        }
    }
    contexts_ += s.units.size();
    if (hook_)
        hook_(access, s);
    sentences_.push_back(std::move(s));
}

bool Capture::readEnglish(const void *raw, CapturedSentence *s, std::vector<uint32_t> *unitIndex)
{
    // The English processor's utterance (its own question routine, model 2
    // for every syllable): the stress and the word of each syllable are read
    // from its record. A sentence of the Chinese processor (Latin words in
    // Chinese) is not taken here.
    const auto *access = static_cast<const syBackAccess *>(raw);
    if (access->askQuestion == &syCnQuestion_Ask || access->syllableModel == nullptr)
        return false;
    const auto *utt = static_cast<const syEnUtt *>(access->utt);
    const int32_t phones = syEnUtt_Clamp(utt->phoneCount, SY_EN_MAX_PHONES);
    const int32_t syllables = syEnUtt_Clamp(utt->syllableCount, SY_EN_MAX_SYLLABLES);
    const int32_t words = syEnUtt_Words(utt);
    s->model = static_cast<uint8_t>(SY_MODEL_LATIN);
    std::vector<int> sylOf(static_cast<size_t>(syllables), -1);
    const uint32_t first = access->firstUnit(access->utt);
    const uint32_t end = access->endUnit(access->utt);
    for (uint32_t u = first; u <= end && u < static_cast<uint32_t>(phones); ++u) {
        // The processor's unit codes are its phone codes: the unit is the
        // phone's through the English phone map (the pause 254 as 243); the
        // utterance's edges are left out.
        const uint32_t phone = access->unitCode(access->utt, u);
        if (phone == SY_EN_PHONE_START || phone == SY_EN_PHONE_END)
            continue;
        const uint32_t code = syUnit_MapEnPhone(phone);
        if (code != SY_UNIT_PAUSE && (code < SY_UNIT_FIRST_ENGLISH || code > SY_UNIT_LAST_ENGLISH))
            return false;
        CapturedUnit cu;
        cu.code = static_cast<uint8_t>(code);
        const uint32_t syl = access->unitSyllable(access->utt, u);
        if (code != SY_UNIT_PAUSE && syl < static_cast<uint32_t>(syllables)) {
            if (access->syllableModel(access->utt, syl) != SY_MODEL_LATIN)
                return false;
            if (sylOf[syl] < 0) {
                CapturedSyllable cs;
                cs.stress = utt->syllables[syl].stress;
                cs.label = utt->syllables[syl].syllableLabel;
                for (int32_t w = 0; w < words; ++w) {
                    const syEnWord &word = utt->words[w];
                    if (syl >= word.firstSyllable && syl < static_cast<uint32_t>(word.firstSyllable) + word.syllables)
                        cs.word = static_cast<int>(w);
                }
                sylOf[syl] = static_cast<int>(s->syllables.size());
                s->syllables.push_back(cs);
            }
            cu.syllable = sylOf[syl];
        }
        s->units.push_back(cu);
        unitIndex->push_back(u);
    }
    return true;
}

std::vector<CapturedSentence> Capture::takeSentences()
{
    std::vector<CapturedSentence> out = std::move(sentences_);
    sentences_.clear();
    return out;
}

AnswerCache Capture::answerCache(unsigned threads) const
{
    // The oracle is asked by (question, value): the pair's index from a table.
    std::vector<int32_t> index(128 * 256, -1);
    for (size_t p = 0; p < pairs_.size(); ++p)
        index[static_cast<size_t>(pairs_[p].question & 0x7F) * 256 + pairs_[p].value] = static_cast<int32_t>(p);
    return AnswerCache(
        contexts_, pairs_,
        [this, &index](size_t context, uint8_t question, uint8_t value) {
            const int32_t p = index[static_cast<size_t>(question & 0x7F) * 256 + value];
            return p >= 0 && answer(context, static_cast<size_t>(p));
        },
        threads);
}

}  // namespace navi::voicebuild
