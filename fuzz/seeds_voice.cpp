// Seeds of fuzz_sy_voice, written with the voice writers (tools/irf/voice.h):
// small voices of the Chinese model (16,000 Hz) behind an options byte, in
// the target's layout (fuzz/fuzz_sy_voice.cpp): trees of one leaf, trees of
// a few questions, with and without leaf headers, on both heaps, and one
// voice with a second model listed.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "tools/irf/voice.h"

namespace {

namespace irf = navi::irf;
using Bytes = std::vector<uint8_t>;
using navi::packfuzz::writeSeed;

// Appends the low 16 bits of v, low byte first, with no range check. Negative values come out in
// two's complement: -300 is 0xFED4 and is stored as D4 FE.
void S16(Bytes &out, int32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// A pitch leaf: voicing weight, three log-pitch means, three precision codes.
Bytes PitchRecord(int32_t voicing, int32_t logPitch)
{
    Bytes r;
    S16(r, voicing);
    S16(r, logPitch);
    S16(r, 0);
    S16(r, 0);
    r.insert(r.end(), {2, 2, 2});
    return r;
}

// A spectrum leaf: the gain record, then 24 rising line-spectral
// frequencies spread over the band (spacing step).
Bytes SpectrumRecord(int32_t gain, int32_t step)
{
    Bytes r;
    // Entry 0 takes the gain and entries 1 to 24 take s * step. The largest must fit a signed
    // 16-bit value: step 1300 ends at 31200, while a step above 1365 would pass 32767.
    for (int s = 0; s < 25; ++s) {
        S16(r, s == 0 ? gain : s * step);
        S16(r, 0);
        S16(r, 0);
        r.insert(r.end(), {2, 2, 2});
    }
    return r;
}

using irf::chainTree;
using irf::leafTree;

struct Voice {
    std::vector<uint16_t> models = {1};
    bool questions = false;
    bool headers = false;
};

// Three questions go with four leaves at each use below; a question added here needs one more leaf
// in each of those lists.
const std::vector<std::pair<uint8_t, uint8_t>> kQuestions = {{0, 1}, {3, 20}, {40, 2}};

// Builds one seed: the options byte, the duration and pitch sections each behind a two-byte
// length, then the spectrum section, which has no length and runs to the end. Gives nullopt when a
// writer fails or a section is too long for its length field.
std::optional<std::string> Input(uint8_t options, const Voice &v)
{
    irf::DurationEntry d;
    d.modelIds = v.models;
    const Bytes phone = irf::leafRecordS16({2000, 100});
    const Bytes states = irf::leafRecordS16({300, 50, 400, 100, 500, 200, 400, 100, 300, 50});
    irf::PitchEntry p;
    p.modelIds = v.models;
    p.meanPitch = 180;
    irf::SpectrumEntry s;
    s.modelIds = v.models;
    s.sampleRate = 16000;
    if (v.questions) {
        d.phoneTree = chainTree(kQuestions, {irf::leafRecordS16({1200, 50}), phone, irf::leafRecordS16({3000, 300}),
                                         irf::leafRecordS16({800, 0})});
        // One question, so two leaves; the second is the same record that the voice without
        // questions uses as its only leaf.
        d.stateTree = chainTree({{3, 7}}, {irf::leafRecordS16({100, 0, 100, 0, 100, 0, 100, 0, 100, 0}), states});
        for (uint32_t j = 0; j < 5; ++j) {
            p.trees[j] = chainTree(kQuestions, {PitchRecord(0, 0), PitchRecord(0x7FFF, 300), PitchRecord(0x3FFF, -300),
                                            PitchRecord(0x7FFF, 0)});
            s.trees[j] = chainTree(kQuestions, {SpectrumRecord(8000, 1000), SpectrumRecord(16000, 1300),
                                            SpectrumRecord(20000, 1250), SpectrumRecord(12000, 1200)});
        }
    } else {
        d.phoneTree = leafTree(phone);
        d.stateTree = leafTree(states);
        for (uint32_t j = 0; j < 5; ++j) {
            p.trees[j] = leafTree(PitchRecord(0x7FFF, 0));
            s.trees[j] = leafTree(SpectrumRecord(16000, 1300));
        }
    }
    std::string error;
    const auto duration = irf::writeDurationCollection({d}, v.headers, &error);
    const auto pitch = irf::writePitchCollection({p}, v.headers, &error);
    const auto spectrum = irf::writeSpectrumCollection({s}, v.headers, &error);
    // Only these two sizes are limited, because only these two are written as 16-bit lengths.
    if (!duration || !pitch || !spectrum || duration->size() > 0xFFFF || pitch->size() > 0xFFFF)
        return std::nullopt;
    std::string out(1, static_cast<char>(options));
    for (const Bytes *part : {&*duration, &*pitch}) {
        // The length goes low byte first, so a section of 300 bytes starts with 2C 01.
        out += static_cast<char>(part->size() & 0xFF);
        out += static_cast<char>(part->size() >> 8);
        out.append(part->begin(), part->end());
    }
    out.append(spectrum->begin(), spectrum->end());
    return out;
}

}  // namespace

bool VoiceSeeds(const std::string &root)
{
    const std::string dir = root + "/sy_voice/";
    Voice leaves;
    Voice leavesHeaders;
    leavesHeaders.headers = true;
    Voice asked;
    asked.questions = true;
    // Copied after questions is set, so it differs from asked only in its headers.
    Voice askedHeaders = asked;
    askedHeaders.headers = true;
    Voice twoModels = asked;
    // Input gives this list to the duration, pitch and spectrum entries alike, so all three name
    // model 2 before model 1.
    twoModels.models = {2, 1};
    // The chain stops at the first failed write, leaving later seeds unwritten. Seeds sharing a
    // voice differ only in the options byte; even no-spectrum still carries its spectrum section.
    return writeSeed(dir + "leaves", Input(0, leaves)) && writeSeed(dir + "leaves-driver", Input(1, leaves)) &&
           writeSeed(dir + "leaves-headers", Input(1, leavesHeaders)) &&
           writeSeed(dir + "questions", Input(1, asked)) &&
           writeSeed(dir + "questions-headers-fast-high", Input(6, askedHeaders)) &&
           writeSeed(dir + "two-models-low", Input(9, twoModels)) &&
           writeSeed(dir + "no-spectrum", Input(17, leaves));
}
