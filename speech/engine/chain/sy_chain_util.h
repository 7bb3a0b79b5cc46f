// Record set-up and release shared by the chain's processors, classes and
// filter (C++ only, internal to the chain).
#pragma once

#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"

// A value-initialised record from env->arena, or null with the status word 0.
template <class T>
T *syChain_New(syEnv *env)
{
    auto *record = static_cast<T *>(syHeap_Alloc(env->arena, sizeof(T)));
    if (record == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    *record = T{};
    return record;
}

// Registers the record's listener on head. When that fails the record is
// freed and false comes back (the status word is already 0).
template <class T>
bool syChain_Listen(syEnv *env, syParamListener **head, syParamCB cb, T *record)
{
    syParam_AddListener(env, head, cb, record);
    if (syEnv_Ok(env))
        return true;
    syHeap_Free(env->arena, record, sizeof(T));
    return false;
}

// Takes a record's listener off its list and frees the record (env and
// head are the ones it was created with).
template <class T>
void syChain_Unlisten(T *record)
{
    syEnv *env = record->env;
    syParam_RemoveListener(env, record->head);
    syHeap_Free(env->arena, record, sizeof(T));
}

// A processor class record (fields base, env, channel, filter, head) with
// its ops, those fields set, and init(cls) for the rest, then its listener
// on head; null with the status word 0.
template <class Class, class Init>
syProcClass *syChain_CreateClass(syEnv *env, const syProcClassOps *ops, syOutChannel *channel, syFilter *filter,
                                 syParamListener **head, syParamCB onParam, Init init)
{
    if (!syEnv_Ok(env) || head == nullptr)
        return nullptr;
    auto *cls = syChain_New<Class>(env);
    if (cls == nullptr)
        return nullptr;
    cls->base.ops = ops;
    cls->env = env;
    cls->channel = channel;
    cls->filter = filter;
    cls->head = head;
    init(cls);
    return syChain_Listen(env, head, onParam, cls) ? &cls->base : nullptr;
}

template <class Class>
syProcClass *syChain_CreateClass(syEnv *env, const syProcClassOps *ops, syOutChannel *channel, syFilter *filter,
                                 syParamListener **head, syParamCB onParam)
{
    return syChain_CreateClass<Class>(env, ops, channel, filter, head, onParam, [](Class *) {});
}

// The release entry of a class record that listens on a parameter list.
template <class Class>
void syChain_ReleaseClass(syProcClass *base)
{
    syChain_Unlisten(reinterpret_cast<Class *>(base));
}

// A zeroed instance of cls with its ops, from cls->env->arena; null when
// the status word is already 0 or the arena is exhausted.
template <class Proc, class Class>
Proc *syChain_NewProc(Class *cls, const syProcOps *ops)
{
    if (!syEnv_Ok(cls->env))
        return nullptr;
    auto *proc = syChain_New<Proc>(cls->env);
    if (proc == nullptr)
        return nullptr;
    proc->base.ops = ops;
    proc->cls = cls;
    return proc;
}
