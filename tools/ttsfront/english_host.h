// The English front-end pipeline over a voice pack held in memory, in an
// engine heap of its own: what the tools that run the pipeline outside the
// engine share (ttsfront's english stage, englex's break evaluation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/english/sy_en_pipe.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tools/ttsfront/cached_pack.h"

namespace navi::ttsfront {

struct EnglishPipeHost {
    CachedPack pack;  // fill pack.bytes before open()
    std::vector<uint64_t> heap;
    syEnv *env = nullptr;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syEnPipe pipe{};
    bool pipeMade = false;

    explicit EnglishPipeHost(size_t heapBytes) : heap(heapBytes / sizeof(uint64_t)) {}
    EnglishPipeHost(const EnglishPipeHost &) = delete;
    EnglishPipeHost &operator=(const EnglishPipeHost &) = delete;

    // Releases the pipeline, the pack list and the heap, in that order (a
    // derived host releases what it made on top of them first).
    ~EnglishPipeHost()
    {
        if (env == nullptr)
            return;
        if (pipeMade)
            syEnPipe_Release(env, &pipe);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }

    // Opens the heap, the pack list over pack.bytes and the pipeline: "" or
    // what was refused.
    std::string open()
    {
        const syResPackDesc desc = pack.describe();
        if (!syRes_DescValid(&desc))
            return "pack descriptor refused";
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * sizeof(uint64_t)));
        if (env == nullptr)
            return "engine heap refused";
        syRes_PackOpen(&resPack, &desc);
        if (resPack.packSize == 0)
            return "not a voice pack (no size word)";
        packs = syRes_OpenPackList(env, &resPack, 1);
        if (packs == nullptr || !syEnv_Ok(env))
            return "pack list refused";
        syEnPipe_Init(env, &pipe, packs);
        pipeMade = true;
        if (!syEnv_Ok(env))
            return "English sections refused";
        return {};
    }
};

}  // namespace navi::ttsfront
