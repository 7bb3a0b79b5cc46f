// The user-mode dictionary as the Chinese front end opens it: a section
// taken from the input and placed alone in a voice pack (the container
// writer of tools/irf) under the key of user mode 1 or 2, opened, then asked
// for the word at every position of a text from the input and for every
// accessor of each match.
//
// Input: [flags][text length n][n text bytes][section body...]
//   flags bit 0: user mode 2 (else 1); bit 1: the pack is read through a
//   cache of 64-byte blocks (else straight through the read callback).
//
// Oracle: the pack is well formed, so every read of an accepted section lies
// inside it and the status word stays set; a refused section leaves mode 0
// and matches nothing; a match is no longer than the text left, its
// sub-words add up to its length, a reading fits its 16 bytes and answers
// -3 past the word; every walk ends (libFuzzer's -timeout catches a hang).
//
// Seeds (fuzz/corpus/sy_cn_udict/): fuzz_make_seeds (seeds_cn_udict.cpp).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/chinese/sy_cn_udict.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_res.h"
#include "tools/irf/container.h"

namespace {

using navi::packfuzz::check;

// Flags bit 1's cache: 64-byte blocks x 16 + 2.
constexpr navi::packfuzz::CacheShape kCache = {64, 16, 2};
constexpr uint8_t kUnwritten = 0xEE;

// Every accessor of the match just made from text (len bytes).
void probeMatch(syEnv *env, syCnUdict *dict, uint32_t len)
{
    const int32_t length = matchLength(dict);
    if (length == -2) {
        check(wordClass(dict) == SY_UDICT_NO_MATCH);
        check(subWordCount(env, dict) == SY_UDICT_NO_MATCH);
        check(subWordLength(env, dict, 0) == SY_UDICT_NO_MATCH);
        uint8_t out[SY_UDICT_READING_BYTES];
        check(charReading(env, dict, 0, out) == -2);
        return;
    }
    check(length >= 1 && static_cast<uint32_t>(length) <= len / 2u);
    const uint32_t count = subWordCount(env, dict);
    check(count >= 1 && count <= static_cast<uint32_t>(length) && count < SY_UDICT_NO_MATCH);
    uint32_t sum = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        const uint32_t sub = subWordLength(env, dict, i);
        if (i == count) {
            check(sub == SY_UDICT_NO_MATCH);
        } else {
            check(sub >= 1 && sub <= 4);
            sum += sub;
        }
    }
    check(sum == static_cast<uint32_t>(length));
    for (uint32_t k = 0; k <= static_cast<uint32_t>(length) + 1u; ++k) {
        uint8_t out[SY_UDICT_READING_BYTES + 4];
        std::memset(out, kUnwritten, sizeof out);
        const int32_t n = charReading(env, dict, k, out);
        if (k >= static_cast<uint32_t>(length)) {
            check(n == -3);
        } else {
            check(n >= 0 && n <= static_cast<int32_t>(SY_UDICT_READING_BYTES));
            for (uint32_t i = static_cast<uint32_t>(n); i < sizeof out; ++i)
                check(out[i] == kUnwritten);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 70000)
        return 0;
    const uint8_t flags = data[0];
    const uint32_t textLen = data[1];
    if (size < 2u + textLen)
        return 0;
    const uint8_t *text = data + 2;
    navi::irf::PackWriter writer;
    const bool modeTwo = (flags & 1u) != 0;
    writer.add(modeTwo ? syId_UserDictMode2 : syId_UserDictMode1,
               std::vector<uint8_t>(data + 2 + textLen, data + size));
    const std::vector<uint8_t> bytes = writer.bytes();
    navi::packfuzz::File file{bytes.data(), bytes.size()};

    static navi::packfuzz::PackRig rig(64 * 1024, {kCache});
    check(rig.open(file, (flags & 2u) != 0 ? 1 : 0));
    syEnv *env = rig.env();
    syResPackList *packs = rig.packs();
    check(packs != nullptr);

    syCnUdict dict;
    std::memset(&dict, 0x5A, sizeof dict);  // the open needs no initialised record
    uint8_t mode = modeTwo ? 2 : 1;
    const int32_t opened = openUserDictionary(env, &dict, packs, &mode);
    check(syEnv_Ok(env));
    check(opened == -1 ? mode == (modeTwo ? 2 : 1) : (opened == 0 && mode == 0));

    for (uint32_t at = 0; at <= textLen; ++at) {
        const int32_t found = matchWord(env, &dict, text + at, textLen - at);
        check(syEnv_Ok(env));
        check(opened == -1 || found == 0);
        check((found != 0) == (matchLength(&dict) > 0));
        probeMatch(env, &dict, textLen - at);
        check(syEnv_Ok(env));
    }

    // Switching away and back gives the same dictionary.
    uint8_t inUse = 0xAA;
    check(selectUserDictionary(env, &dict, packs, &inUse, 0) == 0 && inUse == 0);
    check(matchWord(env, &dict, text, textLen) == 0);
    const uint8_t again = selectUserDictionary(env, &dict, packs, &inUse, modeTwo ? 2 : 1);
    check(again == inUse && again == mode);
    check(syEnv_Ok(env));
    closeUserDictionary(env, &dict);

    rig.close();
    return 0;
}
