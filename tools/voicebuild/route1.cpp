/*
 * Builds a three-file voice from espeak-ng's speech. buildEspeakVoice makes the corpora and runs
 * buildModel for the Mandarin texts and, if asked, the English ones, then writes both models'
 * entries as one set of collections. For each text buildModel captures the engine's own units, has
 * the aligner speak the same sentence, pairs the two unit by unit and trains duration, pitch and
 * spectrum trees on the paired frames. Guard questions for silence go on top of the trained trees
 * last. The stages depend on their order, and the report gathers counts and timings along the way.
 */
#include "tools/voicebuild/route1.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/data/sy_units.h"
#include "speech/engine/data/sy_wave_tables.h"
#include "tools/irf/manifest.h"
#include "tools/irf/voice.h"
#include "tools/voicebuild/formants.h"  // the questions the trees ask
#include "tools/voicebuild/leaves.h"

namespace navi::voicebuild {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The edges' leaves: each state 10 ms (the authored voice's edges), a spread
// of a fifth.
constexpr double kEdgeStateMs = 10.0;
constexpr double kEdgeSpread = 0.2;
// The unit set of the edge 244, and of the pause 243 or the edge
// (sy_units.h).
constexpr uint8_t kSetEdge = 252;
constexpr uint8_t kSetSilence = 253;
// The level of a sentence's first edge, dBFS.
constexpr double kEdgeStartDbfs = -70.0;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Makes one shell word of s, since the aligner is started through a command string. Inside single
// quotes the shell leaves everything alone but the quote itself, so each one closes the word, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The tone digit espeak-ng reads: 1..4, 5 for the neutral tone; the
// alternative sets (10..14) read as their base tone.
int toneDigit(uint8_t tone)
{
    // Moves 10..14 down onto 5..9, the range the next line reads: tone 12 becomes 7, which gives
    // digit 3.
    const int t = tone >= 10 ? tone - 5 : tone;
    // 5..8 give 1..4, and 9 gives 5. A value outside 5..9, such as 0, also reads as the neutral 5.
    return t >= 5 && t <= 9 ? t - 4 : 5;
}

// Keeps the first 20 messages and drops later ones, so a corpus that fails throughout doesn't fill
// the report. It takes no lock: buildModel calls it from its own thread, while the workers leave
// their messages in Aligned::error.
void addNote(Route1Report *r, const std::string &note)
{
    if (r->notes.size() < 20)
        r->notes.push_back(note);
}

// What one worker leaves for one sentence. ok starts false, so a worker that gives up early has
// only to set error; the matching loop then counts the sentence as failed and skips it.
struct Aligned {
    bool ok = false;
    Utterance utt;
    std::string error;
};

// The samples of the trees, context = the unit's capture row.
struct Samples {
    // The first argument is how many values an observation holds. The second is true for pitch and
    // spectrum, whose observe calls also pass a presence flag for each value; the duration sets
    // pass values alone.
    SampleSet unitDuration{1, false};
    SampleSet stateDuration{kStates, false};
    std::vector<SampleSet> pitch;
    std::vector<SampleSet> spectrum;
    Samples()
    {
        for (int j = 0; j < kStates; ++j) {
            pitch.emplace_back(kWindows, true);
            spectrum.emplace_back(kSpectrumStreams * kWindows, true);
        }
    }
};

// The gain stream of a sentence: its calibrated log gains when there are
// some, else each frame's residual RMS x gainScale.
void addSentence(const CapturedSentence &s, const Utterance &u, const std::vector<MatchedUnit> &matched,
                 double baseHz, const std::vector<int16_t> &logGains, double gainScale, Samples *out,
                 Route1Report *report)
{
    // The windows below are taken over the sentence's whole tracks, before anything is cut into
    // units, so frames at a unit's border are not treated as the end of the signal.
    const size_t n = u.frames.size();
    std::vector<double> logPitch(n, 0.0), gain(n, 0.0);
    std::vector<uint8_t> voiced(n, 0);
    std::vector<std::vector<double>> lsf(kLpcOrder, std::vector<double>(n, 0.0));
    for (size_t t = 0; t < n; ++t) {
        const Frame &f = u.frames[t];
        // A frame marked voiced but without a positive F0 counts as unvoiced, which keeps zero out
        // of the logarithm in the next line. Its pitch of 0.0 is only a filler: windowFeatures
        // gets the voiced flags along with the track.
        voiced[t] = f.pitch.voiced && f.pitch.hz > 0 ? 1 : 0;
        logPitch[t] = voiced[t] != 0 ? logPitchUnits(f.pitch.hz, baseHz) : 0.0;
        // The size tells which source is used: buildModel leaves a sentence's logGains empty when
        // calibration is off, and the frame's RMS is used instead.
        gain[t] = logGains.size() == n ? logGains[t] : gainUnits(f.residualRms * gainScale);
        for (int k = 0; k < kLpcOrder; ++k)
            lsf[static_cast<size_t>(k)][t] = f.lsf[static_cast<size_t>(k)];  // already 32768 w / pi
    }
    const std::vector<WindowedFrame> wp = windowFeatures(logPitch, &voiced);
    std::vector<std::vector<WindowedFrame>> ws;
    // Stream 0 is the gain and stream k + 1 is line spectral frequency k. The packing of v below,
    // widenLeafResonances and the edge records rely on this order.
    ws.push_back(windowFeatures(gain, nullptr));
    for (int k = 0; k < kLpcOrder; ++k)
        ws.push_back(windowFeatures(lsf[static_cast<size_t>(k)], nullptr));

    for (size_t i = 0; i < s.units.size(); ++i) {
        const MatchedUnit &m = matched[i];
        // A unit without frames, such as a pause the rendering lacks, gives no sample and is not
        // counted in the report.
        if (m.endFrame <= m.firstFrame)
            continue;
        const uint32_t context = static_cast<uint32_t>(s.units[i].context);
        ++report->units;
        report->frames += static_cast<size_t>(m.endFrame - m.firstFrame);
        const double frameUnits = 500.0;
        // Durations are trained in units, not frames: a unit of 12 frames counts as 12 x 500 =
        // 6000.
        const double d = (m.endFrame - m.firstFrame) * frameUnits;
        out->unitDuration.observe(out->unitDuration.addSample(context), &d);
        double sd[kStates];
        // states holds kStates + 1 borders, state j running from states[j] up to but not including
        // states[j + 1]. A state with no frames still gives a duration of 0 here, though it gives
        // no pitch or spectrum sample below.
        for (int j = 0; j < kStates; ++j)
            sd[j] = (m.states[static_cast<size_t>(j + 1)] - m.states[static_cast<size_t>(j)]) * frameUnits;
        out->stateDuration.observe(out->stateDuration.addSample(context), sd);
        for (int j = 0; j < kStates; ++j) {
            const int a = m.states[static_cast<size_t>(j)], b = m.states[static_cast<size_t>(j + 1)];
            if (b <= a)
                continue;
            SampleSet &ps = out->pitch[static_cast<size_t>(j)];
            SampleSet &ss = out->spectrum[static_cast<size_t>(j)];
            // One sample per unit and state, with one observation per frame added to it. The
            // duration sets above get a single observation per sample.
            const size_t pi = ps.addSample(context), si = ss.addSample(context);
            for (int t = a; t < b; ++t) {
                const WindowedFrame &w = wp[static_cast<size_t>(t)];
                ps.observe(pi, w.value.data(), w.present.data());
                double v[kSpectrumStreams * kWindows];
                uint8_t p[kSpectrumStreams * kWindows];
                for (size_t k = 0; k < kSpectrumStreams; ++k)
                    for (size_t x = 0; x < kWindows; ++x) {
                        v[k * kWindows + x] = ws[k][static_cast<size_t>(t)].value[x];
                        p[k * kWindows + x] = ws[k][static_cast<size_t>(t)].present[x];
                    }
                ss.observe(si, v, p);
            }
        }
    }
}

}  // namespace

// Writes the sentence as the aligner's input: pinyin syllables parted by spaces, with a comma
// wherever the engine put a pause, so that espeak-ng is led to pause there too. With a pause after
// the second of three syllables the text reads "a b, c" in form. A pause after the last syllable
// adds nothing.
std::string alignerText(const CapturedSentence &sentence)
{
    std::string out;
    for (size_t i = 0; i < sentence.syllables.size(); ++i) {
        const CapturedSyllable &syl = sentence.syllables[i];
        if (!out.empty())
            out += ' ';
        out += pinyinForRow(syl.row, toneDigit(syl.tone));
        // A pause of ours after the syllable's units: a comma.
        bool pause = false;
        for (const CapturedUnit &u : sentence.units)
            if (u.syllable == static_cast<int>(i) && u.code == kPauseUnit)
                pause = true;
        if (pause && i + 1 < sentence.syllables.size())
            out += ',';
    }
    return out;
}

// Pairs our units with the analysed ones in order. Other units must agree one for one in code and
// number, but pauses may differ: one of ours without a counterpart keeps its default MatchedUnit
// and is counted, and an extra one of theirs is passed over. For ours A, pause, B against A, B the
// result is true with one pause counted. On false, matched is only partly filled, and buildModel
// leaves the sentence out.
bool matchUnits(const CapturedSentence &ours, const std::vector<UnitFrames> &analysed,
                std::vector<MatchedUnit> *matched, size_t *pausesWithout)
{
    // The analysed units between non-pause units: index of the k-th
    // non-pause unit, and per gap k (before non-pause unit k) the first pause.
    std::vector<size_t> theirs;
    // Has one entry more than theirs at each moment: the gap before every non-pause unit, and the
    // one after the last. That keeps gapPause[k] below in range even when k has reached
    // theirs.size().
    std::vector<int> gapPause(1, -1);
    for (size_t i = 0; i < analysed.size(); ++i) {
        if (analysed[i].unit == kPauseUnit) {
            // Only the first pause of a gap is kept; further ones in the same gap are ignored.
            if (gapPause.back() < 0)
                gapPause.back() = static_cast<int>(i);
        } else {
            theirs.push_back(i);
            gapPause.push_back(-1);
        }
    }
    matched->assign(ours.units.size(), MatchedUnit{});
    size_t k = 0;
    for (size_t i = 0; i < ours.units.size(); ++i) {
        const uint8_t code = ours.units[i].code;
        const UnitFrames *f = nullptr;
        if (code == kPauseUnit) {
            const int p = gapPause[k];
            if (p >= 0) {
                f = &analysed[static_cast<size_t>(p)];
                // A second pause of ours in the same gap finds -1 and is counted as having none,
                // so no frames are trained on twice.
                gapPause[k] = -1;  // one pause of ours takes it
            } else if (pausesWithout != nullptr) {
                ++*pausesWithout;
            }
        } else {
            if (k >= theirs.size() || analysed[theirs[k]].unit != code)
                return false;
            f = &analysed[theirs[k]];
            ++k;
        }
        if (f != nullptr) {
            (*matched)[i].firstFrame = f->firstFrame;
            (*matched)[i].endFrame = f->endFrame;
            (*matched)[i].states = f->states;
        }
    }
    // Units of theirs left over at the end are a mismatch as well.
    return k == theirs.size();
}

// The questions that pick out a span's edges, by unit set or by code. guardEdges asks them in this
// order, and one yes is enough.
std::vector<QuestionPair> edgeQuestions()
{
    return {{kQuestionUnitSet, kSetEdge}, {kQuestionUnitCode, SY_UNIT_SPAN_START}, {kQuestionUnitCode, SY_UNIT_SPAN_END}};
}

// For English the pause counts as an edge too, so it takes the fixed edge record and does not
// reach the trained leaves. In Mandarin trees the pause goes on to the trained part.
std::vector<QuestionPair> englishEdgeQuestions()
{
    std::vector<QuestionPair> out = edgeQuestions();
    out.push_back({kQuestionUnitCode, kPauseUnit});
    return out;
}

// Puts a chain of questions above the trained tree. A yes to any of them ends at a leaf with
// edgeRecord, and a no to all goes on to the old root. The trained nodes are not touched, and an
// empty list leaves the root as it was.
void guardEdges(irf::VoiceTree *tree, std::vector<uint8_t> edgeRecord, const std::vector<QuestionPair> &questions)
{
    // The index is taken before the push, so it names the record about to be appended.
    // guardSentenceStart counts on that record still being the last one.
    const uint32_t record = static_cast<uint32_t>(tree->records.size());
    tree->records.push_back(std::move(edgeRecord));
    uint32_t next = tree->root;
    // Built from the last question up, since each node needs its no branch to exist first;
    // questions[0] ends up at the root and is asked first.
    for (size_t i = questions.size(); i-- > 0;) {
        const uint32_t yes = irf::addLeafNode(tree, record);
        next = irf::addQuestionNode(tree, questions[i].question, questions[i].value, yes, next);
    }
    tree->root = next;
}

// Gives silence at the start of a sentence its own record. The new root sends the span-start code
// straight to startRecord. A unit in silenceSet goes there as well if one of the before questions,
// which ask about the unit before it, says yes, and otherwise gets the edge record; everything
// else goes on to the old root. Call it right after guardEdges on the same tree, as it takes the
// last record for the edge's.
void guardSentenceStart(irf::VoiceTree *tree, std::vector<uint8_t> startRecord, uint8_t silenceSet,
                        const std::vector<QuestionPair> &before)
{
    const uint32_t floor = static_cast<uint32_t>(tree->records.size() - 1);
    const uint32_t start = static_cast<uint32_t>(tree->records.size());
    tree->records.push_back(std::move(startRecord));
    // The no end of the chain: silence that doesn't open a sentence.
    uint32_t first = irf::addLeafNode(tree, floor);
    for (size_t i = before.size(); i-- > 0;)
        first = irf::addQuestionNode(tree, before[i].question, before[i].value, irf::addLeafNode(tree, start), first);
    const uint32_t silent = irf::addQuestionNode(tree, kQuestionUnitSet, silenceSet, first, tree->root);
    tree->root = irf::addQuestionNode(tree, kQuestionUnitCode, SY_UNIT_SPAN_START, irf::addLeafNode(tree, start),
                                      silent);
}

// Widens a spectrum leaf's narrow low resonances to at least minBandwidthHz by way of its mean
// line spectral frequencies. Only the static means change; variances and the other windows' means
// stay as trained. False means the leaf is as it was: no width was asked for, a mean is missing,
// nothing needed widening or the way back to frequencies failed.
bool widenLeafResonances(LeafStats *leaf, double belowHz, double minBandwidthHz)
{
    // Written as a negation so that NaN is turned away along with zero and negative widths.
    if (!(minBandwidthHz > 0.0))
        return false;
    // Follows the packing in addSentence: frequency 0 is in stream 1, so its static mean is at
    // kWindows + kStatic.
    auto at = [](int i) { return static_cast<size_t>(i + 1) * kWindows + kStatic; };  // stream 0 is the gain
    std::array<double, kLpcOrder> lsf{};
    for (int i = 0; i < kLpcOrder; ++i) {
        if (at(i) >= leaf->mean.size() || std::isnan(leaf->mean[at(i)]))
            return false;
        lsf[static_cast<size_t>(i)] = lsfRadians(leaf->mean[at(i)]);
    }
    // The conversion to a predictor expects the frequencies in ascending order.
    std::sort(lsf.begin(), lsf.end());
    Lpc a = lsfRadiansToLpc(lsf);
    std::array<double, kLpcOrder> widened{};
    // widenResonances changes a in place, and the result goes to widened first, so a failed
    // conversion leaves the leaf's means alone.
    if (widenResonances(&a, kAnalysisRate, belowHz, minBandwidthHz) == 0 || !lpcToLsfRadians(a, &widened))
        return false;
    for (int i = 0; i < kLpcOrder; ++i)
        leaf->mean[at(i)] = lsfUnits(widened[static_cast<size_t>(i)]);
    return true;
}

namespace {

// One model's entries of the three collections.
struct ModelEntries {
    irf::DurationEntry duration;
    irf::PitchEntry pitch;
    irf::SpectrumEntry spectrum;
};

// Captures texts (English ones through the English processor when english),
// has espeak-ng speak them, analyses and matches them and trains the model's
// trees; the figures go to report. False with a message when nothing can be
// trained on.
bool buildModel(const Route1Options &options, uint16_t model, bool english, const EnglishPhones *phones,
                const std::vector<std::string> &texts, Route1Report *report, ModelEntries *out, std::string *error)
{
    // 2. Our units and their answers.
    auto t0 = Clock::now();
    // The capture must outlive the training: the answer cache and the inspect callback further
    // down still use it.
    CaptureOptions co;
    co.manifest = options.manifest;
    co.speaker = options.speaker;
    co.english = english;
    std::unique_ptr<Capture> capture = Capture::open(co, error);
    if (!capture)
        return false;
    for (const std::string &text : texts) {
        std::string e;
        // A text the engine can't speak costs only itself: it is noted and the rest go on.
        if (!capture->speak(text, &e))
            addNote(report, e);
    }
    std::vector<CapturedSentence> sentences = capture->takeSentences();
    report->sentences = sentences.size();
    report->rejected = capture->stats().rejected;
    report->contexts = capture->contexts();
    report->seconds.capture = since(t0);
    // Only English gets its own message here. A Mandarin run without sentences ends at the "no
    // sentence could be used" check below.
    if (english && sentences.empty()) {
        *error = "the engine's English processor handed over no sentence (" + std::to_string(report->rejected) +
                 " rejected; is the English processor linked into this program?)";
        return false;
    }

    // 3. espeak-ng's rendering of each sentence, analysed.
    t0 = Clock::now();
    std::string work = options.workDir;
    bool removeWork = false;
    if (work.empty()) {
        // A writable array, because mkdtemp replaces the X's in place with the name it made. Only
        // a folder made here is deleted afterwards; one named in the options keeps its files.
        char pattern[] = "/tmp/voicebuild-align-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            *error = "cannot make a temporary folder";
            return false;
        }
        work = pattern;
        removeWork = true;
    } else {
        std::error_code ec;
        fs::create_directories(work, ec);
    }
    // Sized before the threads start, so the vector never moves and each worker writes only its
    // own elements without a lock.
    std::vector<Aligned> aligned(sentences.size());
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        // next++ is atomic and returns the old value, so no index goes to two workers, and a slow
        // sentence holds up only the thread that has it.
        for (size_t i = next++; i < sentences.size(); i = next++) {
            Aligned &a = aligned[i];
            // The letter keeps the two models apart: with a folder from the options both write
            // there, and sentence 0 would otherwise have the same file names in each.
            const std::string base = (fs::path(work) / ((english ? "e" : "s") + std::to_string(i))).string();
            std::string cmd = quote(options.alignExe);
            if (!options.espeakData.empty())
                cmd += " --data " + quote(options.espeakData);
            cmd += " " + quote(english ? options.englishVoice : options.espeakVoice) + " " +
                   quote(english ? englishAlignerText(sentences[i], *phones) : alignerText(sentences[i])) + " " +
                   quote(base + ".wav") + " " + quote(base + ".times") + " >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0) {
                a.error = "aligner failed: " + cmd;
                // ok stays false, so the matching loop counts this sentence under alignFailed.
                continue;
            }
            if (english) {
                std::vector<uint8_t> units;
                for (const CapturedUnit &u : sentences[i].units)
                    units.push_back(u.code);
                a.ok = analyseEnglish(base + ".wav", base + ".times", units, *phones, options.analysis, &a.utt,
                                      &a.error);
            } else {
                std::vector<SyllableUnits> syl;
                for (const CapturedSyllable &s : sentences[i].syllables)
                    syl.push_back({s.initial, s.final_});
                a.ok = analyseMandarin(base + ".wav", base + ".times", syl, options.analysis, &a.utt, &a.error);
            }
            if (!a.ok)
                a.error = sentences[i].text + ": " + a.error;
            // Deleting each pair of files once it is analysed keeps the temporary folder small
            // during a long corpus. What a failed run leaves behind goes with the folder below.
            if (removeWork) {
                std::error_code ec;
                fs::remove(base + ".wav", ec);
                fs::remove(base + ".times", ec);
            }
        }
    };
    {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < std::max(1u, options.threads); ++t)
            pool.emplace_back(worker);
        // aligned may be read only after every worker has joined.
        for (std::thread &t : pool)
            t.join();
    }
    if (removeWork) {
        std::error_code ec;
        fs::remove_all(work, ec);
    }

    // Matching, and the voice's mean pitch: the median F0 of the matched
    // units' voiced frames.
    std::vector<std::vector<MatchedUnit>> matched(sentences.size());
    // Written here on one thread and only read by the calibrators. vector<bool> packs its flags
    // into shared words, so setting them from several threads would be a data race.
    std::vector<bool> use(sentences.size(), false);
    std::vector<double> f0;
    for (size_t i = 0; i < sentences.size(); ++i) {
        if (!aligned[i].ok) {
            ++report->alignFailed;
            addNote(report, aligned[i].error);
            continue;
        }
        if (!matchUnits(sentences[i], aligned[i].utt.units, &matched[i], &report->pausesWithout)) {
            ++report->mismatched;
            addNote(report, sentences[i].text + ": units differ from espeak-ng's (" +
                                (english ? englishAlignerText(sentences[i], *phones) : alignerText(sentences[i])) +
                                ")");
            continue;
        }
        use[i] = true;
        ++report->used;
        for (size_t k = 0; k < sentences[i].units.size(); ++k) {
            // A pause may have been matched to nothing, and its frames say nothing about the
            // voice's pitch.
            if (sentences[i].units[k].code == kPauseUnit)
                continue;
            for (int t = matched[i][k].firstFrame; t < matched[i][k].endFrame; ++t) {
                const Frame &f = aligned[i].utt.frames[static_cast<size_t>(t)];
                if (f.pitch.voiced && f.pitch.hz > 0)
                    f0.push_back(f.pitch.hz);
            }
        }
    }
    report->seconds.align = since(t0);
    // Also shields the median below, which needs at least one value.
    if (report->used == 0 || f0.empty()) {
        *error = "no sentence could be used (" + std::to_string(report->alignFailed) + " failed in the aligner, " +
                 std::to_string(report->mismatched) + " did not match)" +
                 (report->notes.empty() ? std::string() : ": " + report->notes.front());
        return false;
    }
    // Only the middle element has to be in place, so no full sort is needed. For an even count
    // this is the upper of the two middle values: 180, 200, 210, 230 gives 210.
    std::nth_element(f0.begin(), f0.begin() + static_cast<std::ptrdiff_t>(f0.size() / 2), f0.end());
    report->medianF0 = f0[f0.size() / 2];
    // Two pitches come out of the median. Training measures log pitch against the unshifted
    // baseHz, while the shift goes only into the stored mean: a median of 203.4 with a shift of
    // 1.1 trains against 203 and stores 224.
    const double baseHz = std::round(report->medianF0);
    const double shift = options.pitchShift > 0.0 ? options.pitchShift : 1.0;
    // The upper limit lets the value fit the 16-bit field it is cast to at the end.
    report->meanPitch = static_cast<uint32_t>(std::clamp(std::round(report->medianF0 * shift), 1.0, 65535.0));

    // 4. Each used sentence's gains calibrated through the generator, at the
    // voice's mean pitch (and so its register), every frame's pitch shifted
    // as the voice will speak it.
    t0 = Clock::now();
    // Stays a list of empty vectors when calibration is off, which makes addSentence fall back to
    // the residual's RMS.
    std::vector<std::vector<int16_t>> logGains(sentences.size());
    if (options.calibrate) {
        std::vector<Calibration> figures(sentences.size());
        CopyVoice voice;
        voice.meanPitchHz = report->meanPitch;
        std::atomic<size_t> nextUsed{0};
        auto calibrator = [&]() {
            for (size_t i = nextUsed++; i < sentences.size(); i = nextUsed++) {
                if (!use[i])
                    continue;
                // The shift is applied to a copy, because addSentence still needs the analysed
                // pitch to measure against baseHz.
                std::vector<Frame> shifted = aligned[i].utt.frames;
                for (Frame &f : shifted)
                    f.pitch.hz *= shift;
                figures[i] = calibrateGains(shifted, voice, options.calibration);
                logGains[i] = std::move(figures[i].logGains);
                // Drops the rendered samples at once; only the counts are needed later, and
                // keeping the audio of every sentence would cost much memory.
                figures[i].samples = {};
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < std::max(1u, options.threads); ++t)
            pool.emplace_back(calibrator);
        for (std::thread &t : pool)
            t.join();
        for (const Calibration &c : figures) {
            report->calibrationFrames += c.counted;
            report->calibrationMatched += c.matched;
            report->calibrationClipped += c.clipped;
            report->calibrationWorstDb = std::max(report->calibrationWorstDb, c.worstDb);
        }
    }
    report->seconds.calibrate = since(t0);

    // 5. The trees.
    t0 = Clock::now();
    Samples samples;
    for (size_t i = 0; i < sentences.size(); ++i)
        if (use[i])
            addSentence(sentences[i], aligned[i].utt, matched[i], baseHz, logGains[i], options.gainScale, &samples,
                        report);
    // The frames now live on in samples, so the analysed utterances can go before training starts.
    aligned.clear();

    AnswerCache answers = capture->answerCache(std::max(1u, options.threads));
    // A copy, since English may replace its root pair; the other configs are used as given.
    TrainerConfig pitchConfig = options.pitch;
    if (english && options.englishPitchRoot)
        pitchConfig.rootPair = options.englishPitchRoot;
    std::vector<QuestionPair> named;
    // Points to the local pitchConfig and not to options.pitch, so that an English root pair is
    // among those handed to prune.
    const TrainerConfig *configs[] = {&options.unitDuration, &options.stateDuration, &pitchConfig, &options.spectrum};
    for (const TrainerConfig *c : configs)
        if (c->rootPair)
            named.push_back(*c->rootPair);
    answers.prune(named);
    report->pairs = answers.pairCount();

    auto train = [&](const SampleSet &set, TrainerConfig config, size_t recordBytes, bool voicing) {
        config.voicing = voicing;
        config.threads = std::max(1u, options.threads);
        // Keeps room for the records the guards append after training: one in a duration or pitch
        // tree, two in a spectrum tree. A maxLeaves of 0 sets no limit of its own and becomes the
        // budget, as does one above it.
        const size_t budget = maxLeafRecords(recordBytes, false) - kEdgeRecords;
        if (config.maxLeaves == 0 || config.maxLeaves > budget)
            config.maxLeaves = budget;
        return trainTree(set, answers, config);
    };
    TrainedTree unitTree = train(samples.unitDuration, options.unitDuration, 4, false);  // records: one {mean, variance} pair
    TrainedTree stateTree = train(samples.stateDuration, options.stateDuration, 4 * kStates, false);
    std::vector<TrainedTree> pitchTrees, specTrees;
    for (int j = 0; j < kStates; ++j) {
        pitchTrees.push_back(train(samples.pitch[static_cast<size_t>(j)], pitchConfig, SY_WAVE_PITCH_LEAF, true));
        specTrees.push_back(
            train(samples.spectrum[static_cast<size_t>(j)], options.spectrum, SY_WAVE_STREAMS * SY_WAVE_STREAM_RECORD, false));
    }
    fillUnitDurationRecords(unitTree);
    fillStateDurationRecords(stateTree);
    std::vector<const TrainedTree *> pp, sp;
    for (int j = 0; j < kStates; ++j) {
        pp.push_back(&pitchTrees[static_cast<size_t>(j)]);
        sp.push_back(&specTrees[static_cast<size_t>(j)]);
    }
    // The scales are shared by the trees of all states, one for pitch and one per spectrum stream,
    // so every tree has to be trained before they can be worked out and before any record is
    // filled.
    const std::vector<PrecisionScale> pitchScales = precisionScales(pp, 1);
    const std::vector<PrecisionScale> specScales = precisionScales(sp, kSpectrumStreams);
    const double minBandwidth = english ? options.englishMinBandwidthHz : options.mandarinMinBandwidthHz;
    // Must come before fillSpectrumRecords, which turns the leaf means into records; a later
    // change to the means would not reach the voice.
    for (TrainedTree &tree : specTrees)
        for (LeafStats &leaf : tree.leaves)
            widenLeafResonances(&leaf, options.lowResonanceHz, minBandwidth);
    for (int j = 0; j < kStates; ++j) {
        fillPitchRecords(pitchTrees[static_cast<size_t>(j)], pitchScales[0]);
        fillSpectrumRecords(specTrees[static_cast<size_t>(j)], specScales, options.analysis.lsfMinGap);
    }
    // The edges' leaves above every tree.
    {
        // With the constants above an edge state lasts 10 ms with a deviation of 0.2 x 10 = 2 ms,
        // stored squared as a variance. The unit's mean is kStates times as long, with a deviation
        // of a fifth of that.
        std::array<double, kStates> stateMeans{}, stateVariances{};
        for (int j = 0; j < kStates; ++j) {
            stateMeans[static_cast<size_t>(j)] = kEdgeStateMs * kDurationUnitsPerMs;
            stateVariances[static_cast<size_t>(j)] = kEdgeSpread * kEdgeSpread * kEdgeStateMs * kEdgeStateMs *
                                                     kDurationUnitsPerMs * kDurationUnitsPerMs;
        }
        const double unitMean = kStates * kEdgeStateMs * kDurationUnitsPerMs;
        const std::vector<QuestionPair> edges = english ? englishEdgeQuestions() : edgeQuestions();
        guardEdges(&unitTree.tree, unitDurationLeaf(unitMean, kEdgeSpread * kEdgeSpread * unitMean * unitMean), edges);
        guardEdges(&stateTree.tree, stateDurationLeaf(stateMeans, stateVariances), edges);
        StreamStats still;  // means 0, variances at the scale's reference: the most precise code
        for (size_t w = 0; w < kWindows; ++w)
            still.variance[w] = pitchScales[0].reference();
        const std::vector<uint8_t> unvoiced = pitchLeaf(0.0, still, pitchScales[0]);
        std::array<StreamStats, kSpectrumStreams> quiet{};
        std::array<PrecisionScale, kSpectrumStreams> quietScales{};
        for (size_t k = 0; k < kSpectrumStreams; ++k) {
            quietScales[k] = specScales[k];
            // The frequencies split the range up to pi evenly: with an order of 24, stream 5 would
            // lie at 5/25, a fifth of the way.
            quiet[k].mean[0] = k == 0 ? -32767.0 : kLsfPi * static_cast<double>(k) / (kLpcOrder + 1);
            for (size_t w = 0; w < kWindows; ++w)
                quiet[k].variance[w] = specScales[k].reference();
        }
        // Encoded before the gain is overwritten below: silent keeps the floor of -32767, and
        // starting differs from it in that one mean.
        const std::vector<uint8_t> silent = spectrumLeaf(quiet, quietScales, options.analysis.lsfMinGap);
        // A sentence's first edge speaks at kEdgeStartDbfs through the flat
        // filter of the edges' evenly spaced frequencies (the excitation's
        // RMS is gain / 8, the driver's volume multiplies by kDriverVolume /
        // SY_WAVE_VOLUME_REFERENCE): silent still, but the gain's trajectory
        // into the first unit starts there and not at the floor 25 dB lower,
        // from which a nasal or a glide took 20 ms more to rise to the level
        // a listener hears as the start. The other edges keep the floor: the
        // generator fades a sentence's end only when the text ends there.
        quiet[0].mean[0] = gainUnits(static_cast<double>(1u << SY_WAVE_LEVEL_SHIFT) * kFullScale *
                                     std::pow(10.0, kEdgeStartDbfs / 20.0) * SY_WAVE_VOLUME_REFERENCE /
                                     static_cast<double>(kDriverVolume));
        const std::vector<uint8_t> starting = spectrumLeaf(quiet, quietScales, options.analysis.lsfMinGap);
        for (int j = 0; j < kStates; ++j) {
            // Every tree gets the same edge questions, so an edge is answered by fixed records in
            // duration, pitch and spectrum alike.
            guardEdges(&pitchTrees[static_cast<size_t>(j)].tree, unvoiced, edges);
            guardEdges(&specTrees[static_cast<size_t>(j)].tree, silent, edges);
            // Only the spectrum trees need this, as the gain is one of their streams. The silence
            // set follows the edge questions: in English the pause shares the edge record, so the
            // wider set is asked for, while in Mandarin only the edge itself is.
            guardSentenceStart(&specTrees[static_cast<size_t>(j)].tree, starting, english ? kSetSilence : kSetEdge,
                               english ? std::vector<QuestionPair>{{kQuestionPreviousUnitCode, 0},
                                                                   {kQuestionPreviousUnitSet, kSetEdge}}
                                       : std::vector<QuestionPair>{{kQuestionPreviousUnitSet, kSetEdge}});
        }
    }
    // These count the trained leaves; the guards' leaves are in the tree but not in this list.
    report->unitDurationLeaves = unitTree.leaves.size();
    report->stateDurationLeaves = stateTree.leaves.size();
    for (int j = 0; j < kStates; ++j) {
        report->pitchLeaves[j] = pitchTrees[static_cast<size_t>(j)].leaves.size();
        report->spectrumLeaves[j] = specTrees[static_cast<size_t>(j)].leaves.size();
    }
    report->seconds.train = since(t0);
    if (options.inspect && !english) {
        // The callback sees the finished trees, guards included, in the order unit duration, state
        // duration, pitch by state, spectrum by state. The pointers are good only during the call,
        // because the trees are moved out below.
        std::vector<const irf::VoiceTree *> trees = {&unitTree.tree, &stateTree.tree};
        for (const TrainedTree &t : pitchTrees)
            trees.push_back(&t.tree);
        for (const TrainedTree &t : specTrees)
            trees.push_back(&t.tree);
        options.inspect(*capture, sentences, trees);
    }


    // The model's entries.
    out->duration.modelIds = {model};
    out->duration.phoneTree = std::move(unitTree.tree);
    out->duration.stateTree = std::move(stateTree.tree);
    out->pitch.modelIds = {model};
    // The trained log pitch counts from the analysed median: the stored mean
    // moves the whole voice to its register.
    out->pitch.meanPitch = static_cast<uint16_t>(report->meanPitch);
    out->spectrum.modelIds = {model};
    out->spectrum.sampleRate = kAnalysisRate;
    for (int j = 0; j < kStates; ++j) {
        out->pitch.trees[static_cast<size_t>(j)] = std::move(pitchTrees[static_cast<size_t>(j)].tree);
        out->spectrum.trees[static_cast<size_t>(j)] = std::move(specTrees[static_cast<size_t>(j)].tree);
    }
    return true;
}

}  // namespace

// Runs the whole build and returns true only once all three files are written. report is reset at
// the start; on false, error holds the message and report->failure the stage that failed.
bool buildEspeakVoice(const Route1Options &options, Route1Report *report, std::string *error)
{
    const auto tStart = Clock::now();
    *report = Route1Report{};
    // The failure is set before each stage and not at each return, so an early exit already
    // carries the right one. A new stage has to set its own first.
    report->failure = Route1Failure::Aligner;
    if (options.alignExe.empty() || access(options.alignExe.c_str(), X_OK) != 0) {
        *error = "the aligner (voicebuild-align) is not available: espeak-ng was not found when building, "
                 "so no voice can be built from it";
        return false;
    }
    report->failure = Route1Failure::Write;
    // Checked before any work, since the files come last, after the long training.
    if (options.outDir.empty()) {
        *error = "no output folder";
        return false;
    }
    report->failure = Route1Failure::Build;

    // 1. The corpora.
    auto t0 = Clock::now();
    std::vector<std::string> texts, englishTexts;
    if (!buildCorpus(options.corpus, &texts, error))
        return false;
    report->texts = texts.size();
    EnglishPhones phones;
    if (options.english) {
        // English has its own report, because buildModel assigns and adds to the figures of the
        // one it is given and would mix them with the Mandarin ones.
        report->english = std::make_shared<Route1Report>();
        if (!readEnglishPhones(options.englishPhones, &phones, error) ||
            !buildEnglishCorpus(options.englishCorpus, &englishTexts, error))
            return false;
        report->english->texts = englishTexts.size();
    }
    report->seconds.corpus = since(t0);

    // 2-5. Model 1 from the Mandarin texts, model 2 from the English ones.
    ModelEntries mandarin, latin;
    if (!buildModel(options, SY_MODEL_CHINESE, false, nullptr, texts, report, &mandarin, error))
        return false;
    if (options.english) {
        const auto tEnglish = Clock::now();
        // Kept apart from error so that the message can say which model failed.
        std::string e;
        if (!buildModel(options, SY_MODEL_LATIN, true, &phones, englishTexts, report->english.get(), &latin, &e)) {
            *error = "English (model 2): " + e;
            return false;
        }
        report->english->seconds.total = since(tEnglish);
    }

    // 6. The collections: model 1's entries, then model 2's.
    t0 = Clock::now();
    report->failure = Route1Failure::Write;
    // The moves leave the ModelEntries empty of their trees; from here on the vectors own them.
    std::vector<irf::DurationEntry> d = {std::move(mandarin.duration)};
    std::vector<irf::PitchEntry> p = {std::move(mandarin.pitch)};
    std::vector<irf::SpectrumEntry> s = {std::move(mandarin.spectrum)};
    if (options.english) {
        d.push_back(std::move(latin.duration));
        p.push_back(std::move(latin.pitch));
        s.push_back(std::move(latin.spectrum));
    }
    // All three collections are encoded before the first file is opened, so an entry that can't be
    // encoded leaves the output folder as it was.
    const auto duration = irf::writeDurationCollection(d, false, error);
    if (!duration)
        return false;
    const auto pitch = irf::writePitchCollection(p, false, error);
    if (!pitch)
        return false;
    const auto spectrum = irf::writeSpectrumCollection(s, false, error);
    if (!spectrum)
        return false;
    const fs::path out(options.outDir);
    if (!irf::writeFileBytes((out / "voice_duration.bin").string(), *duration, error) ||
        !irf::writeFileBytes((out / "voice_pitch.bin").string(), *pitch, error) ||
        !irf::writeFileBytes((out / "voice_spectrum.bin").string(), *spectrum, error))
        return false;
    report->seconds.write = since(t0);
    // Covers both models, as the clock started before the corpora.
    report->seconds.total = since(tStart);
    report->failure = Route1Failure::None;
    return true;
}

}  // namespace navi::voicebuild
