// The Chinese lexicon as the Chinese front end opens it: a section taken from
// the input and placed in a voice pack (the container writer of tools/irf)
// as the Mandarin lexicon, or as the Cantonese one with the Cantonese marker
// in speaker 3's sub-pack; opened (the whole section is checked there), then
// a text from the input is segmented and every word's entry queried.
//
// Input: [flags][text length n][n text bytes][section body...]
//   flags bit 0: Cantonese; bit 1: the pack is read through a cache of
//   64-byte blocks (else straight through the read callback); bit 2: Taiwan
//   readings on; bit 3: user mode 1 (without a dictionary).
//
// Oracle: the pack is well formed, so every read of an accepted section lies
// inside it and the status word stays set; a refused section leaves no item
// and the status word set; segmentation makes one slot per character whose
// word lengths tile the run; the queries answer within their records.
//
// Seeds (fuzz/corpus/sy_cn_lexicon/): fuzz_make_seeds (seeds_cn_lexicon.cpp).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_res.h"
#include "tools/irf/container.h"

namespace {

using navi::packfuzz::check;

// Flags bit 1's cache: 64-byte blocks x 16 + 2.
constexpr navi::packfuzz::CacheShape kCache = {64, 16, 2};

// The entry queries of one reference.
void probeRef(syEnv *env, const syCnLex *lex, uint32_t ref)
{
    syCnPosCodes pos;
    check(syCnLex_PosCodes(env, lex, ref, &pos) != 0);
    check(pos.count >= 1 && pos.count <= SY_CN_LEX_MAX_POS);
    for (uint32_t i = 0; i < pos.count; ++i)
        check(pos.codes[i] >= 1 && pos.codes[i] <= 20);
    syCnTagLetters tags;
    check(syCnLex_TagLetters(env, lex, ref, &tags) != 0);
    check(tags.count <= SY_CN_LEX_MAX_TAGS);
    const int32_t flagged = syCnLex_IsFlagged(env, lex, ref);
    check(flagged == 0 || flagged == 1);
    if (SY_CN_REF_LENGTH(ref) != 1)
        check(syCnLex_ExtraCost(env, lex, ref) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 400000)
        return 0;
    const uint8_t flags = data[0];
    const uint32_t textLen = data[1];
    if (size < 2u + textLen)
        return 0;
    const uint8_t *text = data + 2;
    const bool cantonese = (flags & 1u) != 0;
    navi::irf::PackWriter writer;
    writer.add(cantonese ? syId_LexiconCantonese : syId_LexiconMandarin,
               std::vector<uint8_t>(data + 2 + textLen, data + size));
    if (cantonese) {
        navi::irf::PackWriter speaker;
        speaker.add(syId_CantoneseMarker, std::vector<uint8_t>(4, 0));
        check(writer.addSubPack(*syData_SpeakerId(3), speaker));
    }
    const std::vector<uint8_t> bytes = writer.bytes();
    navi::packfuzz::File file{bytes.data(), bytes.size()};

    static navi::packfuzz::PackRig rig(64 * 1024, {kCache});
    check(rig.open(file, (flags & 2u) != 0 ? 1 : 0));
    syEnv *env = rig.env();
    syResPackList *packs = rig.packs();
    check(packs != nullptr);

    auto pipe = std::make_unique<syCnPipe>();
    std::memset(pipe.get(), 0, sizeof *pipe);
    const int32_t opened = syCnLex_Open(env, &pipe->lex, packs, 3);
    check(syEnv_Ok(env));
    check(pipe->lex.kind == (cantonese ? SY_CN_LANG_CANTONESE : SY_CN_LANG_MANDARIN));
    check(opened == -1 ? pipe->lex.item != nullptr : (opened == 0 && pipe->lex.item == nullptr));
    pipe->kind = pipe->lex.kind;
    pipe->taiwan = (flags & 4u) != 0 ? 1 : 0;
    pipe->userMode = (flags & 8u) != 0 ? 1 : 0;

    if (opened == -1) {
        // The text as a run of at most 108 bytes (whole characters).
        auto run = std::make_unique<syCnRun>();
        std::memset(run.get(), 0, sizeof *run);
        uint8_t sentence[SY_CN_SENTENCE_BYTES + 1] = {};
        const uint32_t n = (textLen < SY_CN_RUN_BYTES ? textLen : SY_CN_RUN_BYTES) & ~1u;
        std::memcpy(sentence, text, n);
        run->text = sentence;
        run->pending = static_cast<uint8_t>(n);
        run->kind = SY_CN_SCRIPT_CHINESE;
        check(syCnSeg_Run(env, pipe.get(), run.get()) != 0);
        check(syEnv_Ok(env));
        check(run->slotCount == n / 2u);
        for (uint32_t s = 0; s < run->slotCount;) {
            const syCnSlot &slot = run->slots[s];
            check(slot.wordLen >= 1 && s + static_cast<uint32_t>(slot.wordLen) <= run->slotCount);
            for (int k = 1; k < slot.wordLen; ++k)
                check(run->slots[s + static_cast<uint32_t>(k)].wordLen == -k);
            if (slot.lexRef != 0)
                probeRef(env, &pipe->lex, slot.lexRef);
            s += static_cast<uint32_t>(slot.wordLen);
        }
        // Matches at every position, and the reading lists they name.
        for (uint32_t at = 0; at + 1 < textLen; at += 2) {
            syCnLexMatch m;
            check(syCnLex_Match(env, &pipe->lex, text + at, (textLen - at) / 2u, 4, &m) != 0);
            for (uint32_t l = 0; l < SY_CN_LEX_MAX_WORD; ++l)
                if (m.ref[l] != 0) {
                    check(SY_CN_REF_LENGTH(m.ref[l]) == l + 1);
                    probeRef(env, &pipe->lex, m.ref[l]);
                }
            for (uint32_t r = 0; r < m.readingCount; ++r) {
                uint8_t initial = 0, final_ = 0, tone = 0;
                check(syCnLex_CharReading(env, &pipe->lex, m.readings, r, &initial, &final_, &tone) != 0);
            }
        }
        check(syEnv_Ok(env));
    }
    syCnLex_Close(env, &pipe->lex);
    rig.close();
    return 0;
}
