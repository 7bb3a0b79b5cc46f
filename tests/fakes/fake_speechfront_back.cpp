// Stand-ins of the acoustic back end and the Latin reader (fake_speechfront_back.h).
#include "tests/fakes/fake_speechfront_back.h"

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chinese/sy_cn_latin.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"

// Lets the Chinese front end run without the real acoustic back end and Latin reader. The reader
// functions append slots to a run, and syBack_Speak later receives the finished utterance through
// an accessor table, copies what it answers into a Sentence, calls the test's probe and then
// sounds one tone per syllable on the output channel. Calls go to the recorder as well, while
// sentences, Latin calls and the probe live in statics shared under one mutex until a reset.
// Status results follow one convention: -1 for success, 0 for failure.
#define NAVI_WEAK __attribute__((weak))

using namespace navi::fake;

namespace {

namespace sb = navi::fake::speechback;

// Guards the two lists and the probe below. It is not recursive, so it is held just long enough to
// copy or change them and is released before test code runs.
std::mutex s_mutex;
std::vector<sb::Sentence> s_sentences;
std::vector<sb::LatinCall> s_latin;
std::function<void(const syBackAccess *)> s_probe;
// The value is of no interest; initialising it registers the callback at program start, so that a
// reset empties the lists and drops the probe, which may capture objects of a finished test.
const bool s_registered = onReset([] {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_sentences.clear();
    s_latin.clear();
    s_probe = nullptr;
});

// What stands behind the opaque syBack pointer. It borrows the environment, channel and prosody:
// releasing the back end frees this block alone.
struct Back {
    syEnv *env;
    syOutChannel *channel;
    uint32_t speakerId;
    const syBackProsody *prosody;
    bool started;  // the start notice went out for the current text
};

bool isWordByte(uint8_t b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

// A slot written by the reader: the marks already on it are kept.
syCnSlot *newSlot(syCnRun *run)
{
    // A full run yields null, on which both callers stop, so the remaining bytes or symbols are
    // dropped.
    if (run->slotCount >= SY_CN_RUN_SLOTS)
        return nullptr;
    syCnSlot *slot = &run->slots[run->slotCount++];
    // Flags and break can be set on a slot before its syllable exists, so they are saved across
    // the memset that wipes what an earlier use of the slot left behind.
    const uint16_t flags = slot->flags;
    const uint8_t brk = slot->syl.breakBefore;
    std::memset(slot, 0, sizeof *slot);
    slot->flags = flags;
    slot->syl.breakBefore = brk;
    slot->syl.script = SY_CN_SCRIPT_LATIN;
    slot->syl.pos = SY_CN_POS_NOUN;
    slot->wordLen = 1;
    slot->rhythm = 1;
    slot->stage = SY_CN_STAGE_SEGMENTED;
    slot->unitCount = 1;
    return slot;
}

}  // namespace

namespace navi::fake::speechback {

NAVI_WEAK std::vector<Sentence> sentences()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_sentences;
}

NAVI_WEAK void onSpeak(std::function<void(const syBackAccess *)> probe)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_probe = std::move(probe);
}

NAVI_WEAK std::vector<LatinCall> latinCalls()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_latin;
}

}  // namespace navi::fake::speechback

extern "C" {

NAVI_WEAK int32_t voiceHasModel(syEnv *env, syResPackList *packs, uint32_t modelId, uint32_t speakerId)
{
    bool present = false;
    const syResId *id = syData_SpeakerId(static_cast<int32_t>(speakerId));
    if ((modelId == SY_MODEL_CHINESE || modelId == SY_MODEL_LATIN) && id != nullptr && syEnv_Ok(env) &&
        packs != nullptr) {
        // Opening the speaker's sub-pack is the actual test of presence. It is closed at once, and
        // the answer is yes only if the environment is still without error afterwards.
        syResPackList *voice = syRes_OpenSubPack(env, packs, id);
        if (voice != nullptr) {
            syRes_ClosePackList(env, voice);
            present = syEnv_Ok(env);
        }
    }
    const int32_t scriptedAnswer = record(__func__, {arg(static_cast<int64_t>(modelId)),
                                                     arg(static_cast<int64_t>(speakerId)), present ? "1" : "0"});
    // The computed answer was recorded above in any case; a scripted one replaces only the value
    // returned.
    if (scripted(__func__))
        return scriptedAnswer;
    return present ? -1 : 0;
}

NAVI_WEAK syBack *syBack_Create(syEnv *env, syResPackList *packs, syOutChannel *channel, uint32_t speakerId,
                                const syBackProsody *prosody)
{
    record(__func__, {argPtr(packs), argPtr(channel), arg(static_cast<int64_t>(speakerId)), argPtr(prosody)});
    if (!syEnv_Ok(env))
        return nullptr;
    void *block = syHeap_Alloc(env->arena, sizeof(Back));
    if (block == nullptr) {
        // Running out of arena memory is also noted in the environment, so later syEnv_Ok checks
        // see the failure and not just this caller.
        syEnv_Fail(env);
        return nullptr;
    }
    auto *b = new (block) Back{env, channel, speakerId, prosody, false};
    return reinterpret_cast<syBack *>(b);
}

NAVI_WEAK void syBack_Release(syEnv *env, syBack *back)
{
    record(__func__);
    // Back has no destructor work to do, so returning the block is enough. The size has to match
    // the one given to syHeap_Alloc.
    if (back != nullptr)
        syHeap_Free(env->arena, back, sizeof(Back));
}

NAVI_WEAK int32_t syBack_Speak(syEnv *env, syBack *back, const syBackAccess *a)
{
    auto *b = reinterpret_cast<Back *>(back);
    // The stand-in reads Chinese utterances; an English one (from the real
    // English processor, where a program links it) is only noted.
    if (a->language == SY_LANGUAGE_ENGLISH) {
        // This path leaves before a Sentence is built: the utterance shows up in the recorder but
        // not in sentences(), reaches no probe and makes no sound.
        record(__func__, {"english", arg(static_cast<int64_t>(a->textStart)), arg(static_cast<int64_t>(a->textEnd))});
        return syEnv_Ok(env) ? -1 : 0;
    }
    sb::Sentence s;
    s.textStart = a->textStart;
    s.textEnd = a->textEnd;
    s.language = a->language;
    s.uttLanguage = syCnUtt_Language(a->utt);
    s.style = a->style;
    s.firstUnit = a->firstUnit(a->utt);
    s.endUnit = a->endUnit(a->utt);
    s.slowDown = a->slowDown(a->utt);
    // Called twice: without a buffer it gives the number of syllables, then it fills the vector
    // sized to that number.
    const uint32_t count = syCnUtt_Syllables(a->utt, nullptr, 0);
    s.syllables.resize(count);
    syCnUtt_Syllables(a->utt, s.syllables.data(), count);
    // endUnit is inclusive, so 3 to 5 reads units 3, 4 and 5. The limit of 4096 keeps a wrong
    // endUnit from running the loop on and on.
    for (uint32_t u = s.firstUnit; u <= s.endUnit && u < 4096; ++u)
        s.units.push_back({a->unitCode(a->utt, u), a->unitSyllable(a->utt, u)});
    s.startEdgeModel = a->syllableModel(a->utt, a->unitSyllable(a->utt, s.firstUnit));
    // The end edge is the unit after the last one: with endUnit 5 this asks for the syllable of
    // unit 6.
    s.endEdgeModel = a->syllableModel(a->utt, a->unitSyllable(a->utt, s.endUnit + 1u));
    for (uint32_t k = 0; k < count; ++k) {
        // The accessors count the sentinel syllables in front, while s.syllables starts at the
        // first real one; without the offset, models and text would belong to the wrong syllables.
        const uint32_t syl = SY_CN_SENTINELS + k;
        s.models.push_back(a->syllableModel(a->utt, syl));
        const uint8_t *t = a->syllableText(a->utt, syl);
        if (s.syllables[k].script == SY_CN_SCRIPT_LATIN) {
            s.text.push_back(static_cast<char>(t[0]));
        } else {
            s.text.push_back(static_cast<char>(t[0]));
            s.text.push_back(static_cast<char>(t[1]));
        }
    }
    record(__func__, {arg(static_cast<int64_t>(count)), arg(static_cast<int64_t>(a->textStart)),
                      arg(static_cast<int64_t>(a->textEnd))});
    // The probe is copied under the lock and called after it is released, so it may call
    // sentences() or onSpeak() itself without deadlock. The current sentence is already in the
    // list by then.
    std::function<void(const syBackAccess *)> probe;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_sentences.push_back(s);
        probe = s_probe;
    }
    if (probe)
        probe(a);
    // Without a back end the sentence is still kept and probed; only the sound is left out, and
    // that counts as success.
    if (b == nullptr || !syEnv_Ok(env))
        return syEnv_Ok(env) ? -1 : 0;
    syOutChannel *ch = b->channel;
    if (ch != nullptr && !b->started) {
        // A format chosen earlier stays; the default is set only where none is, and before the
        // start notice.
        if (ch->format == 0)
            syOut_SetFormat(ch, SYTTS_FORMAT_16K_S16);
        syOut_Start(ch);
        b->started = true;
    }
    for (const syCnSylView &v : s.syllables) {
        const uint32_t code =
            v.script == SY_CN_SCRIPT_LATIN ? v.text[0] : (static_cast<uint32_t>(v.text[0]) << 8 | v.text[1]);
        // The tone is picked by character code: one byte for Latin, otherwise two with the first
        // in the high half, so 0xB0 and 0xA1 give 0xB0A1.
        speechfront::speakTone(env, ch, code);
    }
    // A nonzero textEnd closes the text, so the next sentence sends a new start notice.
    if (a->textEnd != 0)
        b->started = false;
    return syEnv_Ok(env) ? -1 : 0;
}

NAVI_WEAK int32_t syCnLatin_Read(syEnv *env, syCnPipe *pipe, syCnRun *run, const uint8_t *text, uint32_t len)
{
    (void)pipe;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_latin.push_back({false, std::string(reinterpret_cast<const char *>(text), len), 0});
    }
    record(__func__, {std::string(reinterpret_cast<const char *>(text), len), arg(static_cast<int64_t>(len))});
    if (!syEnv_Ok(env))
        return 0;
    // Text inside the run's own buffer keeps its true offsets. Text from elsewhere has none, so it
    // is numbered from run->pending on.
    const bool inRun = text >= run->text && text + len <= run->text + run->pending;
    const uint32_t base = inRun ? static_cast<uint32_t>(text - run->text) : run->pending;
    for (uint32_t i = 0; i < len; ++i) {
        syCnSlot *slot = newSlot(run);
        if (slot == nullptr)
            break;
        const uint32_t at = base + i;
        // With kindStart 0 and the text "a-b", offset 0 starts a word, offset 1 does not because
        // 'a' precedes it, and offset 2 does because '-' is no word byte. For text outside the run
        // there is no previous byte to look at, so each byte counts as a start.
        const bool wordStart = !inRun || at == run->kindStart || !isWordByte(run->text[at - 1]);
        slot->syl.textOffset = static_cast<uint8_t>(at);
        slot->syl.tone = wordStart ? 2 : 1;
        slot->syl.label = wordStart ? 2 : 0;
        slot->units[0] = text[i];
    }
    return -1;
}

NAVI_WEAK int32_t syCnLatin_Phones(syEnv *env, syCnPipe *pipe, syCnRun *run, const uint8_t *symbols, uint32_t len,
                                   int32_t reread)
{
    (void)pipe;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_latin.push_back({true, std::string(reinterpret_cast<const char *>(symbols), len), reread});
    }
    record(__func__, {std::string(reinterpret_cast<const char *>(symbols), len), arg(static_cast<int64_t>(len)),
                      arg(static_cast<int64_t>(reread))});
    if (!syEnv_Ok(env))
        return 0;
    uint32_t offset = run->pending;
    // Copied now because the clearing loop of a reread also wipes the slot at slotCount.
    const syCnSlot next = run->slots[run->slotCount];  // marks for the syllable after the run
    if (reread != 0) {
        uint32_t first = run->slotCount;
        // Walks back to the slot labelled 2, the start of the last Latin word. With five slots
        // whose last three are labelled 2, 0, 0, first ends at 2 and slots 2 to 4 are replaced. If
        // the last slot is not Latin, nothing is dropped and the symbols are appended.
        while (first > 0 && run->slots[first - 1].syl.script == SY_CN_SCRIPT_LATIN) {
            --first;
            if (run->slots[first].syl.label == 2)
                break;
        }
        if (first < run->slotCount) {
            offset = run->slots[first].syl.textOffset;
            const syCnSlot keep = run->slots[first];
            for (uint32_t s = first; s <= run->slotCount && s <= SY_CN_RUN_SLOTS; ++s)
                std::memset(&run->slots[s], 0, sizeof run->slots[s]);
            // The new first slot inherits the marks of the word it replaces; newSlot then carries
            // them over its own memset.
            run->slots[first].flags = keep.flags;
            run->slots[first].syl.breakBefore = keep.syl.breakBefore;
            run->slotCount = static_cast<uint8_t>(first);
        }
    }
    for (uint32_t i = 0; i < len; ++i) {
        syCnSlot *slot = newSlot(run);
        if (slot == nullptr)
            break;
        slot->syl.textOffset = static_cast<uint8_t>(offset);
        slot->syl.tone = 1;
        slot->syl.label = i == 0 ? 2 : 0;
        slot->units[0] = symbols[i];
    }
    run->slots[run->slotCount].flags = next.flags;
    run->slots[run->slotCount].syl.breakBefore = next.syl.breakBefore;
    return -1;
}

}  // extern "C"
