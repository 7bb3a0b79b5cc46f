// The voice's keys and entries, and the probes that tell what a voice pack
// holds without opening a model: the Chinese and English processors ask them
// before the back end is created, so they live apart from the back end.
#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_voice.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"

namespace {

// ---- Voice keys ----

// Speakers 26-50: the extra speaker-key table.
const syResId *const kExtraSpeakers[] = {
    &syId_Speaker26, &syId_Speaker27, &syId_Speaker28, &syId_Speaker29, &syId_Speaker30,
    &syId_Speaker31, &syId_Speaker32, &syId_Speaker33, &syId_Speaker34, &syId_Speaker35,
    &syId_Speaker36, &syId_Speaker37, &syId_Speaker38, &syId_Speaker39, &syId_Speaker40,
    &syId_Speaker41, &syId_Speaker42, &syId_Speaker43, &syId_Speaker44, &syId_Speaker45,
    &syId_Speaker46, &syId_Speaker47, &syId_Speaker48, &syId_Speaker49, &syId_Speaker50,
};
// The key is picked as kExtraSpeakers[speakerId - 26], so the order of that array is part of the
// mapping: speaker 26 takes index 0 and speaker 50 index 24, its last element.
constexpr uint32_t kFirstExtraSpeaker = 26;
constexpr uint32_t kLastExtraSpeaker = 50;
// Voice-change speakers borrow a base speaker's voice.
constexpr uint32_t kFirstVariantOfThree = 51;
// The ids 51 to 55 all resolve to speaker 3's key, so they open the same voice sub-pack.
constexpr uint32_t kLastVariantOfThree = 55;
constexpr uint32_t kVariantOfFifteen = 56;
constexpr int32_t kSpeakerThree = 3;
constexpr int32_t kSpeakerFifteen = 15;
constexpr uint32_t kOwnKeySpeaker = 99;

}  // namespace

// Maps a speaker number to the key of its voice sub-pack. Numbers outside the ranges, such as 0,
// 57 or 100, give null, which both probes below answer with 0 before they open a pack.
const syResId *syVoice_SpeakerKey(uint32_t speakerId)
{
    if ((speakerId >= 1 && speakerId <= 25) || speakerId == kOwnKeySpeaker)
        return syData_SpeakerId(static_cast<int32_t>(speakerId));
    if (speakerId >= kFirstExtraSpeaker && speakerId <= kLastExtraSpeaker)
        return kExtraSpeakers[speakerId - kFirstExtraSpeaker];
    if (speakerId >= kFirstVariantOfThree && speakerId <= kLastVariantOfThree)
        return syData_SpeakerId(kSpeakerThree);
    if (speakerId == kVariantOfFifteen)
        return syData_SpeakerId(kSpeakerFifteen);
    return nullptr;
}

namespace {

// Entry framing: u32 size, u16 id count, the ids.
constexpr uint32_t kEntryHeadBytes = 6u;
// Counted from the entry's data, which starts after the id list, not from the entry's start.
constexpr uint32_t kStateWordAt = 4u;  // mean pitch or sample rate
constexpr uint32_t kRequiredRate = SY_WAVE_RATE;

}  // namespace

// Walks the entries one after another from byte 2, behind the u16 entry count, and fills out for
// the first id that matches. A result of 0 means not found as well as unreadable; an entry with an
// impossible size also fails the environment, so callers check that to tell the two apart.
int32_t syVoice_FindEntry(syEnv *env, syResItem *item, uint32_t modelId, int32_t lowByte, syVoiceEntry *out)
{
    uint32_t count = 0;
    if (item == nullptr || syRes_ReadU16At(env, item, 0, &count) == 0)
        return 0;
    const uint64_t size = syRes_ItemSize(item);
    uint64_t p = 2;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t entrySize = 0, ids = 0;
        if (syRes_ReadU32At(env, item, p, &entrySize) == 0 || syRes_ReadU16At(env, item, p + 4u, &ids) == 0)
            return 0;
        // An entry must hold its own head and ids (two ids need 6 + 4 = 10 bytes) and end inside
        // the item. The lower bound also keeps p moving forward on every round.
        if (entrySize < kEntryHeadBytes + 2u * static_cast<uint64_t>(ids) || p + entrySize > size) {
            syEnv_Fail(env);
            return 0;
        }
        for (uint32_t i = 0; i < ids; ++i) {
            uint32_t id = 0;
            if (syRes_ReadU16At(env, item, p + kEntryHeadBytes + 2u * i, &id) == 0)
                return 0;
            // With lowByte set, the high byte of the stored id is ignored: id 0x0102 matches model
            // 2, which the full comparison would reject.
            const bool hit = lowByte == 0 ? id == modelId : (id & 0xFFu) == modelId;
            if (hit) {
                // Both are offsets in the item, with end exclusive. A first entry at p = 2 with
                // one id and size 40 gives data = 10 and end = 42.
                out->data = static_cast<uint32_t>(p + kEntryHeadBytes + 2u * ids);
                out->end = static_cast<uint32_t>(p + entrySize);
                return 1;
            }
        }
        p += entrySize;
    }
    return 0;
}

uint32_t probeVoice(syEnv *env, syResPackList *packs, uint32_t speakerId)
{
    const syResId *key = syVoice_SpeakerKey(speakerId);
    if (!syEnv_Ok(env) || packs == nullptr || key == nullptr)
        return 0;
    syResPackList *voice = syRes_OpenSubPack(env, packs, key);
    if (voice == nullptr)
        return 0;
    uint32_t code = 0;
    syResItem *spectrum = syRes_Find(env, voice, &syId_VoiceSpectrum);
    if (spectrum != nullptr) {
        uint32_t count = 0, entrySize = 0, ids = 0, rate = 0;
        // The first entry alone is examined: its size lies at byte 2, behind the count, and its id
        // count at byte 6.
        if (syRes_ReadU16At(env, spectrum, 0, &count) != 0 && count > 0 &&
            syRes_ReadU32At(env, spectrum, 2, &entrySize) != 0 && syRes_ReadU16At(env, spectrum, 6, &ids) != 0) {
            // With one id, data is 10 and the rate word lies at 14, so the entry needs at least 10
            // - 2 + 4 + 2 = 14 bytes for the rate to be inside it.
            const uint64_t data = 2u + kEntryHeadBytes + 2u * static_cast<uint64_t>(ids);
            if (entrySize >= data - 2u + kStateWordAt + 2u && 2u + static_cast<uint64_t>(entrySize) <=
                                                                  syRes_ItemSize(spectrum) &&
                syRes_ReadU16At(env, spectrum, data + kStateWordAt, &rate) != 0 && rate == kRequiredRate)
                code = SY_WAVE_FORMAT;
        }
        syRes_FreeItem(env, spectrum);
    }
    syRes_ClosePackList(env, voice);
    return syEnv_Ok(env) ? code : 0;
}

// Returns -1 for yes and 0 for no. The no-Latin marker is answered by the mere presence of its own
// item; the other model ids are looked up by low byte among the spectrum entries.
int32_t voiceHasModel(syEnv *env, syResPackList *packs, uint32_t modelId, uint32_t speakerId)
{
    const syResId *key = syVoice_SpeakerKey(speakerId);
    if (!syEnv_Ok(env) || packs == nullptr || key == nullptr)
        return 0;
    syResPackList *voice = syRes_OpenSubPack(env, packs, key);
    if (voice == nullptr)
        return 0;
    bool has = false;
    const syResId *marker = modelId == SY_MODEL_NO_LATIN ? &syId_VoiceModel5 : nullptr;
    syResItem *item = marker != nullptr ? syRes_Find(env, voice, marker) : syRes_Find(env, voice, &syId_VoiceSpectrum);
    if (item != nullptr) {
        syVoiceEntry e{};
        has = marker != nullptr || syVoice_FindEntry(env, item, modelId, 1, &e) != 0;
        syRes_FreeItem(env, item);
    } else if (marker == nullptr) {
        // Without a spectrum item, the presence of this item is a yes for whichever model was
        // asked; modelId is not compared here.
        item = syRes_Find(env, voice, &syId_VoiceNoSpectrum);
        has = item != nullptr;
        if (item != nullptr)
            syRes_FreeItem(env, item);
    }
    syRes_ClosePackList(env, voice);
    // A failure on the way turns a hit into a no, so a damaged pack does not count as holding the
    // model.
    return has && syEnv_Ok(env) ? -1 : 0;
}
