// The recording back end of the syllables stage: it makes no sound. Speak
// reads each sentence through the processor's view (syCnUtt_Syllables) and
// the accessor table, and hands it to the front end's run in progress
// (navi::ttsfront::backSentence). These are strong definitions: the library
// names this file as a source of every program that links it, so they win
// over any weak stand-in of the back end.
#include <cstdint>
#include <utility>
#include <vector>

#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/frame/sy_heap.h"
#include "tools/ttsfront/ttsfront_lib.h"

namespace {

namespace tf = navi::ttsfront;

// The back end record: the heap wants something to hand out.
struct Back {
    uint32_t speakerId;
};

// A Latin syllable's letters: the letters and digits from its text up to
// the next syllable's (when that lies a little further on), else its
// first letter.
std::string latinLetters(const syBackAccess *a, uint32_t syl, uint32_t last, uint8_t first)
{
    constexpr std::ptrdiff_t kMaxLetters = 16;
    const uint8_t *from = a->syllableText(a->utt, syl);
    if (from != nullptr && syl < last) {
        const uint8_t *to = a->syllableText(a->utt, syl + 1);
        if (to != nullptr && to > from && to - from <= kMaxLetters) {
            std::string letters;
            for (const uint8_t *p = from; p < to; ++p) {
                const bool word = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9');
                if (word)
                    letters.push_back(static_cast<char>(*p));
            }
            if (!letters.empty())
                return letters;
        }
    }
    return std::string(1, static_cast<char>(first));
}

// The unit codes of syllable syl, in order (the units from the first to
// the end unit whose syllable it is).
std::vector<uint8_t> syllableUnits(const syBackAccess *a, uint32_t syl)
{
    std::vector<uint8_t> units;
    if (a->firstUnit == nullptr || a->endUnit == nullptr || a->unitSyllable == nullptr || a->unitCode == nullptr)
        return units;
    const uint32_t end = a->endUnit(a->utt);
    for (uint32_t u = a->firstUnit(a->utt); u <= end; ++u) {
        if (a->unitSyllable(a->utt, u) == syl)
            units.push_back(static_cast<uint8_t>(a->unitCode(a->utt, u)));
    }
    return units;
}

}  // namespace

extern "C" {

syBack *syBack_Create(syEnv *env, syResPackList *, syOutChannel *, uint32_t speakerId, const syBackProsody *)
{
    if (!syEnv_Ok(env))
        return nullptr;
    auto *b = static_cast<Back *>(syHeap_Alloc(env->arena, sizeof(Back)));
    if (b == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    b->speakerId = speakerId;
    tf::backCreated();
    return reinterpret_cast<syBack *>(b);
}

void syBack_Release(syEnv *env, syBack *back)
{
    if (back != nullptr)
        syHeap_Free(env->arena, back, sizeof(Back));
}

int32_t syBack_Speak(syEnv *env, syBack *, const syBackAccess *a)
{
    if (!syEnv_Ok(env) || a == nullptr)
        return 0;
    // The syllables stage reads Chinese utterances only; a program that
    // links the English processor hands its sentences here too.
    if (a->language == SY_LANGUAGE_ENGLISH)
        return -1;
    const uint32_t count = syCnUtt_Syllables(a->utt, nullptr, 0);
    std::vector<syCnSylView> views(count);
    syCnUtt_Syllables(a->utt, views.data(), count);
    tf::Spoken s;
    s.textStart = a->textStart;
    s.textEnd = a->textEnd;
    for (uint32_t k = 0; k < count; ++k) {
        const syCnSylView &v = views[k];
        tf::Syllable syl;
        syl.script = v.script;
        syl.initial = v.initial;
        syl.final_ = v.final_;
        syl.tone = v.tone;
        syl.breakBefore = v.breakBefore;
        syl.pos = v.pos;
        syl.rhythm = v.rhythm;
        if (v.script == SY_CN_SCRIPT_LATIN) {
            syl.letters = latinLetters(a, SY_CN_SENTINELS + k, SY_CN_SENTINELS + count - 1, v.text[0]);
            syl.units = syllableUnits(a, SY_CN_SENTINELS + k);
        }
        s.syllables.push_back(std::move(syl));
    }
    tf::backSentence(std::move(s));
    return -1;
}

}  // extern "C"
