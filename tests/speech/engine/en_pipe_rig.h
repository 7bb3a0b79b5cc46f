// Fixtures the English suites share: lexicon words for the writer, and the
// English pipeline over one pack in memory, keeping a copy of every
// utterance it hands off.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/english/sy_en_pipe.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/lexicons.h"

namespace navi::speechtest {

// A lexicon word: its letters, phone codes, stress pattern number, syllable
// count and word class.
inline navi::irf::EnLexWord enLexWord(std::string letters, std::vector<uint8_t> phones, uint8_t pattern,
                                      uint16_t syllables, uint8_t wordClass = SY_EN_CLASS_NN)
{
    navi::irf::EnLexWord w;
    w.letters = std::move(letters);
    w.pronunciation.phones = std::move(phones);
    w.pronunciation.stress = pattern;
    w.pronunciation.syllables = syllables;
    w.pronunciation.wordClass = wordClass;
    return w;
}

// The engine over one pack: heap, pack list, pipeline, an utterance record
// and the utterances handed off (copied whole).
struct EnPipeRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(1u << 15);
    MemoryPack memory;
    syResPack pack{};
    syResPackList *list = nullptr;
    syEnv *env = nullptr;
    syEnPipe pipe{};
    std::unique_ptr<syEnUtt> utt = std::make_unique<syEnUtt>();
    std::vector<std::unique_ptr<syEnUtt>> handed;
    int failAtHandOff = 0;  // the hand-off that fails the status word (1-based)

    explicit EnPipeRig(std::vector<uint8_t> packBytes) : memory(std::move(packBytes))
    {
        std::memset(utt.get(), 0, sizeof *utt);
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        syResPackDesc desc = memory.desc();
        syRes_PackOpen(&pack, &desc);
        list = syRes_OpenPackList(env, &pack, 1);
        syEnPipe_Init(env, &pipe, list);
    }
    ~EnPipeRig()
    {
        syEnPipe_Release(env, &pipe);
        syRes_ClosePackList(env, list);
        syHeap_Close(env);
    }
    EnPipeRig(const EnPipeRig &) = delete;
    EnPipeRig &operator=(const EnPipeRig &) = delete;

    static void handOff(syEnv *e, void *instance)
    {
        auto *self = static_cast<EnPipeRig *>(instance);
        self->handed.push_back(std::make_unique<syEnUtt>(*self->utt));
        if (static_cast<int>(self->handed.size()) == self->failAtHandOff)
            syEnv_Fail(e);
    }

    // Runs the pipeline over text (the run's result must be 0).
    void run(const std::string &text, int32_t mode = 0)
    {
        text_.assign(text.begin(), text.end());
        text_.push_back(0);
        EXPECT_EQ(syEnPipe_Run(env, &pipe, utt.get(), text_.data(), &EnPipeRig::handOff, this, mode), 0);
    }

private:
    std::vector<uint8_t> text_;
};

}  // namespace navi::speechtest
