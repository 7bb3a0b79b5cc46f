// Shared by the Chinese front-end fuzz targets that read one section out of
// the input and run a step over a run built from the rest: the reading of
// the input's length-prefixed parts, the pack they make, the pipeline's
// lexicon and the run's slots as the targets lay them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_res.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"

namespace navi::cnfuzz {

using packfuzz::check;

// The pack's caches (options % 3: 1, 2; 0 reads straight through).
constexpr packfuzz::CacheShape kCacheSmall = {64, 16, 0};
constexpr packfuzz::CacheShape kCacheLarge = {512, 1, 8};

using packfuzz::takePart;

// [options][u16 section length][section bytes][rest]: false when the input
// is shorter than its header; else the options and the section, the input
// moved to the rest.
inline bool takeSectioned(const uint8_t *&data, size_t &size, uint8_t *options, std::vector<uint8_t> *section)
{
    if (size < 3)
        return false;
    *options = data[0];
    ++data;
    --size;
    *section = takePart(data, size);
    return true;
}

// A pack of the given sections, in order.
inline std::vector<uint8_t> packOf(std::initializer_list<std::pair<syResId, const std::vector<uint8_t> *>> sections)
{
    irf::PackWriter writer;
    for (const auto &s : sections)
        if (s.second != nullptr)
            writer.add(s.first, *s.second);
    return writer.bytes();
}

// The bytes of a lexicon a target builds once; a lexicon the writer refuses
// is a broken target.
inline std::vector<uint8_t> lexiconBytes(const irf::CnLexicon &lex)
{
    std::string error;
    auto written = irf::writeChineseLexicon(lex, &error);
    check(written.has_value());
    return *written;
}

// The pipeline of one input: cleared, of the given language, with the
// pack's Mandarin lexicon open when asked for.
inline void openPipe(syEnv *env, syResPackList *list, syCnPipe *pipe, uint8_t kind, bool withLexicon)
{
    std::memset(pipe, 0, sizeof *pipe);
    pipe->kind = kind;
    if (withLexicon) {
        check(syCnLex_Open(env, &pipe->lex, list, 3) == -1);
        check(pipe->lex.item != nullptr);
    }
}

// The rig of the targets that read one section and a run: a 32 KiB heap
// and the two caches, kept for the whole fuzzing run.
inline packfuzz::PackRig &stepRig()
{
    static packfuzz::PackRig rig(32 * 1024, {kCacheSmall, kCacheLarge});
    return rig;
}

// One input of such a target: [options][u16 section length][section][run
// description]; the pack of the section (and the lexicon) open on stepRig()
// and the pipeline over it.
struct StepInput {
    uint8_t options = 0;
    std::vector<uint8_t> section;
    std::vector<uint8_t> bytes;
    packfuzz::File file{};
    syEnv *env = nullptr;
    syResPackList *list = nullptr;

    // Reads the header: false when the input is shorter; else the input is
    // moved to the run description.
    bool read(const uint8_t *&data, size_t &size) { return takeSectioned(data, size, &options, &section); }

    // Opens the pack of the section under id, followed by the Mandarin
    // lexicon when one is given, through the cache of options % 3, then
    // *pipe of the language kind over it (the lexicon opened in it). False
    // when the heap does not open.
    bool open(const syResId &id, const std::vector<uint8_t> *lexicon, syCnPipe *pipe, uint8_t kind)
    {
        bytes = packOf({{id, &section}, {syId_LexiconMandarin, lexicon}});
        file = {bytes.data(), bytes.size()};
        packfuzz::PackRig &rig = stepRig();
        if (!rig.open(file, options % 3))
            return false;
        env = rig.env();
        list = rig.packs();
        openPipe(env, list, pipe, kind, lexicon != nullptr);
        return true;
    }

    // Closes the list and the heap (the steps closed first).
    void close() { stepRig().close(); }
};

// An empty run of Chinese text over text (SY_CN_RUN_BYTES + 2 bytes).
inline void clearRun(syCnRun *run, uint8_t *text)
{
    std::memset(run, 0, sizeof *run);
    std::memset(text, 0, SY_CN_RUN_BYTES + 2);
    run->kind = 1;
    run->text = text;
}

// Puts the GBK character c at text slot t and points the slot at it.
inline void putChar(syCnSlot *slot, uint8_t *text, uint32_t t, uint16_t c)
{
    text[2 * t] = static_cast<uint8_t>(c >> 8);
    text[2 * t + 1] = static_cast<uint8_t>(c);
    slot->syl.textOffset = static_cast<uint8_t>(2 * t);
}

// The word length code of the k-th slot of a word of len slots: len, then
// -1, -2 ... .
inline int8_t wordCode(uint32_t k, uint32_t len)
{
    return static_cast<int8_t>(k == 0 ? static_cast<int32_t>(len) : -static_cast<int32_t>(k));
}

// The lexicon entry of the word of len characters at text slot t.
inline uint32_t lexRef(syEnv *env, syCnPipe *pipe, const uint8_t *text, uint32_t t, uint32_t len)
{
    syCnLexMatch m{};
    check(syCnLex_Match(env, &pipe->lex, text + 2 * t, len, len, &m) == -1);
    return m.ref[len - 1];
}

// Ends a run of slots slots, each with its text.
inline void endRun(syCnRun *run, uint32_t slots)
{
    run->slotCount = static_cast<uint8_t>(slots);
    run->pending = static_cast<uint8_t>(2 * slots);
}

}  // namespace navi::cnfuzz
