// Fixed data of the speech engine's interface and chain (sy_engine_data.h).
#include "speech/engine/data/sy_engine_data.h"

extern "C" {

// Defines the interface's constant tables and converts between speaker numbers and resource
// identifiers. Both directions share kSpeakers, where number n stands at index n - 1, while 99 is
// handled apart. The language pointers refer to rows of syData_Lang itself, so comparing addresses
// works.
const uint8_t syData_HandleSignature[SY_SIGNATURE_BYTES] = {0x4E, 0x41, 0x56, 0x49, 0x2D, 0x53, 0x59, 0x54,
                                                             0x54, 0x53, 0x9C, 0x3B, 0x71, 0xE4, 0x05, 0xA8};

const uint8_t syData_Lang[SY_LANG_DESCRIPTORS][SY_LANG_DESC_BYTES] = {
    {0xFF, 0x01, 0x01},
    {0x00, 0x01, 0x01},
    {0x01, 0x01, 0x01},
    {0x01, 0x01, 0x02},
};
const uint8_t *const syData_LangAuto = syData_Lang[0];
const uint8_t *const syData_LangChinese = syData_Lang[1];
const uint8_t *const syData_LangEnglish = syData_Lang[2];

// Row 0 belongs to speaker id 51 and row 5 to 56.
const syVoiceChangeRow syData_VoiceChange[SY_VOICE_CHANGE_COUNT] = {
    {3, -10549, 0, -24149},
    {3, -13600, 0, -32768},
    {3, -4981, 0, -3942},
    {3, 9786, 0, -13600},
    {3, 9786, 0, 9401},
    {15, -10000, 0, -30000},
};

}  // extern "C"

namespace {

const syResId *const kSpeakers[25] = {
    &syId_Speaker1,  &syId_Speaker2,  &syId_Speaker3,  &syId_Speaker4,  &syId_Speaker5,
    &syId_Speaker6,  &syId_Speaker7,  &syId_Speaker8,  &syId_Speaker9,  &syId_Speaker10,
    &syId_Speaker11, &syId_Speaker12, &syId_Speaker13, &syId_Speaker14, &syId_Speaker15,
    &syId_Speaker16, &syId_Speaker17, &syId_Speaker18, &syId_Speaker19, &syId_Speaker20,
    &syId_Speaker21, &syId_Speaker22, &syId_Speaker23, &syId_Speaker24, &syId_Speaker25,
};

// Compares contents, so a copy equals its original.
bool sameId(const syResId *a, const syResId *b)
{
    if (a->d1 != b->d1 || a->d2 != b->d2 || a->d3 != b->d3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a->d4[i] != b->d4[i])
            return false;
    }
    return true;
}

}  // namespace

extern "C" {

const syResId *syData_SpeakerId(int32_t n)
{
    if (n >= 1 && n <= 25)
        return kSpeakers[n - 1];
    // Outside the table's run: numbers 26 to 98 give null.
    if (n == 99)
        return &syId_Speaker99;
    return nullptr;
}

int32_t syData_SpeakerNumber(const syResId *id)
{
    if (id == nullptr)
        return 0;
    // Addresses go first, so a speaker's own object gets its own number even if another identifier
    // held equal contents.
    for (int32_t n = 1; n <= 25; ++n) {
        if (id == kSpeakers[n - 1])
            return n;
    }
    if (id == &syId_Speaker99)
        return 99;
    // Reached by copies, which match by contents only.
    for (int32_t n = 1; n <= 25; ++n) {
        if (sameId(id, kSpeakers[n - 1]))
            return n;
    }
    return sameId(id, &syId_Speaker99) ? 99 : 0;
}

}  // extern "C"
