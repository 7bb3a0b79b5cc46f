// The property store: speed and pitch names converted to factors under both
// user-level flags (the numbers of the scaling curves: -32768 -> 2048,
// 16384 -> 704, pitch 32767 -> 255) and multiplied by the other factor,
// listeners called most recent first with the instance's own (added first)
// last and the raw value stored for it, a listener that clears the status
// stopping the broadcast, names told apart by address only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"

namespace {

struct Call {
    int listener;
    const char *name;
    intptr_t value;
    syPublicValues publicAtCall;  // what the instance's slot held during the call
};

struct Recorder {
    std::vector<Call> calls;
    syPublicValues *slot = nullptr;
};

struct ListenerData {
    Recorder *recorder;
    int number;
    bool clearStatus;
};

void record(syEnv *env, void *data, const char *name, intptr_t value)
{
    auto *d = static_cast<ListenerData *>(data);
    d->recorder->calls.push_back({d->number, name, value, d->recorder->slot ? *d->recorder->slot : syPublicValues{}});
    if (d->clearStatus)
        env->status = 0;
}

struct Store {
    std::vector<uint64_t> heap = std::vector<uint64_t>(4096);
    syEnv *env = nullptr;
    syParamListener *head = nullptr;
    Recorder recorder;
    syPublicValues publicValues{-1, -1};
    ListenerData data[3];

    // Three listeners, added 1, 2, 3 (1 is the instance's own).
    Store()
    {
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        env->publicValues = &publicValues;
        recorder.slot = &publicValues;
        syParam_InitList(&head);
        for (int i = 0; i < 3; ++i) {
            data[i] = {&recorder, i + 1, false};
            syParam_AddListener(env, &head, record, &data[i]);
        }
    }
};

TEST(SyParam, SpeedAndPitchBecomeFactorsTimesTheOtherFactor)
{
    struct Row {
        const char *name;
        int32_t userLevel;
        int16_t otherFactor;  // the factor not being set
        intptr_t value;
        int16_t stored;       // the factor the value converts to
        intptr_t passed;
    };
    const Row rows[] = {
        // Voice values (flag 0): the voice factor is stored, the user's multiplies.
        {syProp_Speed, 0, 1024, -32768, 2048, 2048},
        {syProp_Speed, 0, 1472, -32768, 2048, 2048 * 1472 / 1024},  // 2944
        {syProp_SpeedCE, 0, 1024, 16384, 704, 704},
        {syProp_SpeedPE, 0, 1472, 16384, 704, 704 * 1472 / 1024},    // 1012
        // User values (flag -1): the user factor is stored, the voice's multiplies.
        {syProp_Speed, -1, 1472, -32768, 2048, 2944},
        {syProp_SpeedPE, -1, 1024, 16384, 704, 704},
        {syProp_Pitch, 0, 128, 32767, 255, 255},
        {syProp_PitchCE, 0, 64, 32767, 255, 255 * 64 / 128},
        {syProp_PitchPE, -1, 256, -32768, 64, 64 * 256 / 128},
        {syProp_Pitch, -1, 128, 0, 128, 128},
        // Values wider than 16 bits are taken at the nearest end.
        {syProp_Speed, 0, 1024, -100000, 2048, 2048},
        {syProp_Pitch, 0, 128, 100000, 255, 255},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "value " << row.value << " flag " << row.userLevel);
        Store s;
        const bool speed = row.name == syProp_Speed || row.name == syProp_SpeedCE || row.name == syProp_SpeedPE;
        int16_t &user = speed ? s.env->userSpeed : s.env->userPitch;
        int16_t &voice = speed ? s.env->voiceSpeed : s.env->voicePitch;
        s.env->userLevel = row.userLevel;
        (row.userLevel != 0 ? voice : user) = row.otherFactor;
        EXPECT_EQ(syParam_Broadcast(s.env, &s.head, row.name, row.value), 0);
        EXPECT_EQ(row.userLevel != 0 ? user : voice, row.stored);
        EXPECT_EQ(row.userLevel != 0 ? voice : user, row.otherFactor) << "the other factor is unchanged";
        ASSERT_EQ(s.recorder.calls.size(), 3u);
        for (const Call &c : s.recorder.calls) {
            EXPECT_EQ(c.value, row.passed);
            EXPECT_EQ(c.name, row.name);
        }
    }
}

TEST(SyParam, ListenersRunMostRecentFirstAndTheLastSeesTheRawValueStored)
{
    Store s;
    s.env->userLevel = -1;
    syParam_Broadcast(s.env, &s.head, syProp_Speed, 16384);
    ASSERT_EQ(s.recorder.calls.size(), 3u);
    EXPECT_EQ(s.recorder.calls[0].listener, 3);
    EXPECT_EQ(s.recorder.calls[1].listener, 2);
    EXPECT_EQ(s.recorder.calls[2].listener, 1);
    // Before the instance's listener the public slot did not hold the value
    // yet; during it, the raw value, while the factor is what was passed.
    EXPECT_EQ(s.recorder.calls[1].publicAtCall.speed, -1);
    EXPECT_EQ(s.recorder.calls[2].publicAtCall.speed, 16384);
    EXPECT_EQ(s.recorder.calls[2].value, 704);
    EXPECT_EQ(s.publicValues.pitch, -1);

    s.recorder.calls.clear();
    syParam_Broadcast(s.env, &s.head, syProp_PitchPE, 32767);
    EXPECT_EQ(s.publicValues.pitch, 32767);
    EXPECT_EQ(s.recorder.calls[2].value, 255);

    // A voice's own value (flag 0) is no public value.
    s.env->userLevel = 0;
    syParam_Broadcast(s.env, &s.head, syProp_Speed, -32768);
    EXPECT_EQ(s.publicValues.speed, 16384);
    // Other names store nothing either.
    s.env->userLevel = -1;
    syParam_Broadcast(s.env, &s.head, syProp_Volume, 5);
    EXPECT_EQ(s.publicValues.speed, 16384);
    EXPECT_EQ(s.publicValues.pitch, 32767);
}

TEST(SyParam, AListenerThatClearsTheStatusEndsTheBroadcast)
{
    Store s;
    s.data[2].clearStatus = true;  // listener 3, called first
    EXPECT_EQ(syParam_Broadcast(s.env, &s.head, syProp_Volume, 7), 0);
    ASSERT_EQ(s.recorder.calls.size(), 1u);
    EXPECT_EQ(s.recorder.calls[0].listener, 3);
    // And with the status already 0 nothing is called at all.
    s.recorder.calls.clear();
    syParam_Broadcast(s.env, &s.head, syProp_Volume, 7);
    EXPECT_TRUE(s.recorder.calls.empty());

    Store t;
    t.data[1].clearStatus = true;  // listener 2
    syParam_Broadcast(t.env, &t.head, syProp_Volume, 7);
    ASSERT_EQ(t.recorder.calls.size(), 2u);
    EXPECT_EQ(t.recorder.calls[1].listener, 2);
}

TEST(SyParam, NamesAreToldApartByAddress)
{
    Store s;
    // Other names pass their value unchanged: a pointer-sized value.
    const intptr_t speaker = reinterpret_cast<intptr_t>(&syId_Speaker3);
    syParam_Broadcast(s.env, &s.head, syProp_Speaker, speaker);
    ASSERT_EQ(s.recorder.calls.size(), 3u);
    EXPECT_EQ(s.recorder.calls[0].value, speaker);
    EXPECT_EQ(reinterpret_cast<const syResId *>(s.recorder.calls[2].value), &syId_Speaker3);

    // The same bytes at another address are another name: no conversion.
    std::vector<char> copy(std::strlen(syProp_Speed) + 1);
    std::memcpy(copy.data(), syProp_Speed, copy.size());
    ASSERT_STREQ(copy.data(), syProp_Speed);
    s.recorder.calls.clear();
    syParam_Broadcast(s.env, &s.head, copy.data(), -32768);
    EXPECT_EQ(s.recorder.calls[0].value, -32768);
    EXPECT_EQ(s.env->voiceSpeed, 1024);
    // This test's own syProp_Speed is the frame's: converted.
    s.recorder.calls.clear();
    syParam_Broadcast(s.env, &s.head, syProp_Speed, -32768);
    EXPECT_EQ(s.recorder.calls[0].value, 2048);
    EXPECT_EQ(s.env->voiceSpeed, 2048);

    // The backend's listener sees the same objects: this test's syProp_Timbre
    // changes the output channel's factor, a copy of its bytes does not.
    syOutChannel channel{};
    channel.env = s.env;
    for (int16_t &t : channel.timbre)
        t = 128;
    syParam_AddListener(s.env, &s.head, syOut_OnParam, &channel);
    std::vector<char> timbre(std::strlen(syProp_Timbre) + 1);
    std::memcpy(timbre.data(), syProp_Timbre, timbre.size());
    syParam_Broadcast(s.env, &s.head, timbre.data(), 32767);
    EXPECT_EQ(channel.timbre[0], 128);
    syParam_Broadcast(s.env, &s.head, syProp_Timbre, 32767);
    EXPECT_EQ(channel.timbre[0], 64);
    EXPECT_EQ(channel.timbre[2], 64);
    syParam_RemoveListener(s.env, &s.head);
}

TEST(SyParam, AddingOnAFullArenaFailsAndRemovingGoesInReverse)
{
    Store s;
    syArena *arena = s.env->arena;
    uint8_t *high = arena->high;
    const uint32_t rest = syHeap_FreeSpace(arena);
    void *filler = syHeap_Alloc(arena, rest - 8);
    ASSERT_NE(filler, nullptr);
    syParamListener *before = s.head;
    ListenerData extra{&s.recorder, 4, false};
    syParam_AddListener(s.env, &s.head, record, &extra);
    EXPECT_EQ(s.env->status, 0);
    EXPECT_EQ(s.head, before) << "nothing added";
    syHeap_Free(arena, filler, rest - 8);
    EXPECT_EQ(arena->high, high);

    // The front node is the last added; removing pops it and frees its block.
    s.env->status = 1;
    EXPECT_EQ(s.head->data, &s.data[2]);
    syParam_RemoveListener(s.env, &s.head);
    EXPECT_EQ(s.head->data, &s.data[1]);
    EXPECT_GT(arena->high, high);
    syParam_RemoveListener(s.env, &s.head);
    syParam_RemoveListener(s.env, &s.head);
    EXPECT_EQ(s.head, nullptr);
    syParam_Broadcast(s.env, &s.head, syProp_Speed, 0);
    EXPECT_TRUE(s.recorder.calls.empty());
}

}  // namespace
