/* Property store (sy_param.h). */
#include "speech/engine/frame/sy_param.h"

#include <assert.h>

#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_scale.h"

namespace {

bool isSpeedName(const char *name)
{
    return name == syProp_Speed || name == syProp_SpeedCE || name == syProp_SpeedPE;
}

bool isPitchName(const char *name)
{
    return name == syProp_Pitch || name == syProp_PitchCE || name == syProp_PitchPE;
}

// Parameters are 16-bit; a wider value is taken at the nearest end, so the
// factors stay inside their 16-bit fields.
int32_t parameterValue(intptr_t value)
{
    return static_cast<int32_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

// Converts the parameter to a factor of base `base` and stores it as the user
// or the voice factor; returns the factor passed on (it times the other
// factor, over base).
intptr_t convert(syEnv *env, int16_t *user, int16_t *voice, int32_t factor, int32_t base)
{
    if (env->userLevel != 0) {
        *user = static_cast<int16_t>(factor);
        return static_cast<intptr_t>(*voice) * factor / base;
    }
    *voice = static_cast<int16_t>(factor);
    return static_cast<intptr_t>(factor) * *user / base;
}

}  // namespace

extern "C" {

void syParam_InitList(syParamListener **head)
{
    *head = nullptr;
}

void syParam_AddListener(syEnv *env, syParamListener **head, syParamCB cb, void *data)
{
    if (!syEnv_Ok(env))
        return;
    auto *node = static_cast<syParamListener *>(syHeap_Alloc(env->arena, sizeof(syParamListener)));
    if (node == nullptr) {
        syEnv_Fail(env);
        return;
    }
    node->cb = cb;
    node->data = data;
    node->next = *head;
    *head = node;
}

void syParam_RemoveListener(syEnv *env, syParamListener **head)
{
    // Freeing never fails: it runs whatever the status word says, so that
    // releases after a failure keep the arena's order.
    assert(*head != nullptr);
    if (env == nullptr || *head == nullptr)
        return;
    syParamListener *node = *head;
    *head = node->next;
    syHeap_Free(env->arena, node, sizeof(syParamListener));
}

int syParam_Broadcast(syEnv *env, syParamListener **head, const char *name, intptr_t value)
{
    if (!syEnv_Ok(env))
        return 0;
    const bool speed = isSpeedName(name);
    const bool pitch = isPitchName(name);
    intptr_t pass = value;
    int32_t raw = 0;
    if (speed) {
        raw = parameterValue(value);
        pass = convert(env, &env->userSpeed, &env->voiceSpeed, syScale_Speed(SY_SPEED_NEUTRAL, raw),
                       SY_SPEED_NEUTRAL);
    } else if (pitch) {
        raw = parameterValue(value);
        pass = convert(env, &env->userPitch, &env->voicePitch, syScale_Pitch(raw), SY_PITCH_NEUTRAL);
    }
    for (syParamListener *node = *head; node != nullptr; node = node->next) {
        // The last node is the instance's own listener: it shows the host the
        // raw value the user set.
        if (node->next == nullptr && env->userLevel != 0 && env->publicValues != nullptr) {
            if (speed)
                env->publicValues->speed = raw;
            else if (pitch)
                env->publicValues->pitch = raw;
        }
        node->cb(env, node->data, name, pass);
        if (!syEnv_Ok(env))
            break;
    }
    return 0;
}

}  // extern "C"
