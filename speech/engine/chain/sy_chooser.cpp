// The handler chooser (sy_chooser.h): keeps a copy of the instance's
// prompt-sound decoder classes and, for a sound section, creates the decoder
// of the first class whose codec the section names. Creation asks it for the
// packs' sound-data section; the letter-sound class asks it for its own.
#include "speech/engine/chain/sy_chooser.h"

#include "speech/engine/frame/sy_heap.h"

namespace {

void release(syChooser *chooser)
{
    syHeap_Free(chooser->env->arena, chooser, sizeof(syChooser));
}

// A class that accepts but fails to create leaves the choice at null: the
// later classes are not asked (the first that accepts is the one).
sySoundDecoder *choose(syChooser *chooser, syResItem *section)
{
    syEnv *env = chooser->env;
    if (!syEnv_Ok(env) || section == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < chooser->count; ++i) {
        sySoundClass *cls = chooser->classes[i];
        if (cls->ops->accepts(cls, section) != 0)
            return cls->ops->create(cls, section);
        if (!syEnv_Ok(env))
            return nullptr;
    }
    return nullptr;
}

const syChooserOps kOps = {release, choose};

}  // namespace

extern "C" syChooser *createHandlerChooser(syEnv *env, sySoundClass *const *classes, uint32_t n)
{
    if (!syEnv_Ok(env))
        return nullptr;
    if (n > SY_CHOOSER_MAX_CLASSES || (n > 0 && classes == nullptr)) {
        syEnv_Fail(env);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (classes[i] == nullptr) {
            syEnv_Fail(env);
            return nullptr;
        }
    }
    auto *chooser = static_cast<syChooser *>(syHeap_Alloc(env->arena, sizeof(syChooser)));
    if (chooser == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    chooser->ops = &kOps;
    chooser->env = env;
    for (uint32_t i = 0; i < SY_CHOOSER_MAX_CLASSES; ++i)
        chooser->classes[i] = i < n ? classes[i] : nullptr;
    chooser->count = n;
    return chooser;
}
