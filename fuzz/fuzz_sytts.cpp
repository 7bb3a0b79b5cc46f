// The speech engine's interface over any pack and any text: creation, a run
// of the text, pull mode, symbol labelling and destruction.
//
// Input: [u8 flags][u16 text length L, little-endian][pack bytes][L text
// bytes] (a shorter input gives a shorter text). Flags:
//   bit 0   heap of 70,000 bytes with the host's own block cache (as the
//           synthesis driver does), else 200,000 bytes and no cache (the
//           engine carves one);
//   bits 1-3 input code page (the seven in creation order; 7 is 936);
//   bit 4   text mark-up on;
//   bit 5   pull mode over a 64-byte buffer, drained by syTTS_GetData inside
//           the notifications (the host may read there), no thread.
// The pack is read through a callback that zero-fills up to the next
// 512-byte block past its end and fails further out.
//
// Oracle: no crash and no sanitizer report; every status is one the
// interface documents for that call; a handle is written only on success;
// the destruction gives everything back in order (the arena asserts it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/sytts.h"

namespace {

using navi::packfuzz::check;
using navi::packfuzz::File;
using navi::packfuzz::readFile;

using navi::packfuzz::oneOf;

constexpr uint32_t kCodePages[8] = {SYTTS_CP_GBK,  SYTTS_CP_BIG5,    SYTTS_CP_US,      SYTTS_CP_PHONETIC,
                                    SYTTS_CP_UTF8, SYTTS_CP_UTF16LE, SYTTS_CP_UTF16BE, SYTTS_CP_GBK};
constexpr uint32_t kPullBytes = 64;

// The driver's heap and cache sizes.
constexpr uint32_t kSmallHeap = 70000;
constexpr uint32_t kLargeHeap = 200000;
constexpr uint32_t kCacheBlocks = 1024;
constexpr uint32_t kCacheExtra = 8;
constexpr uint32_t kCacheBlockSize = 512;

struct Host {
    syHandle h = nullptr;
    uint8_t pull[kPullBytes];
};

int outputCb(void *, uint32_t, const void *, uint32_t)
{
    return 0;
}

// Drains the pull buffer inside the notifications.
int notifyCb(void *user, uint32_t code, uint32_t)
{
    Host *host = static_cast<Host *>(user);
    if (code == SYTTS_PULL_END)
        return 0;
    uint8_t out[kPullBytes];
    for (int k = 0; k < 4; ++k) {
        uint32_t length = kPullBytes;
        const syStatus s = syTTS_GetData(host->h, out, &length);
        check(oneOf(s, {SYTTS_OK, SYTTS_NO_DATA}));
        check(length <= kPullBytes);
        if (s != SYTTS_OK)
            break;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t flags = data[0];
    const uint32_t textWanted = data[1] | (uint32_t)data[2] << 8;
    const size_t rest = size - 3;
    const size_t textBytes = textWanted < rest ? textWanted : rest;
    File file = {data + 3, rest - textBytes};
    // A copy with room for a terminator, so that no read runs past it.
    std::vector<uint8_t> text(data + 3 + file.size, data + 3 + file.size + textBytes);
    text.resize(text.size() + 3, 0);

    const bool smallHeap = (flags & 1u) != 0;
    static std::vector<uint64_t> heap(kLargeHeap / sizeof(uint64_t));
    static std::vector<uint8_t> tags(kCacheBlocks + kCacheExtra);
    static std::vector<uint8_t> blocks((size_t)(kCacheBlocks + kCacheExtra) * kCacheBlockSize);
    std::memset(heap.data(), 0, heap.size() * sizeof(uint64_t));

    syResPackDesc desc{};
    desc.host = &file;
    desc.read = readFile;
    if (smallHeap) {
        desc.cacheTags = tags.data();
        desc.cacheBlocks = blocks.data();
        desc.blockSize = kCacheBlockSize;
        desc.blockCount = kCacheBlocks;
        desc.extraBlocks = kCacheExtra;
    }

    Host host;
    syHandle unset = reinterpret_cast<syHandle>(&host);
    syHandle h = unset;
    const syStatus created =
        syTTS_CreateG(&h, heap.data(), smallHeap ? kSmallHeap : kLargeHeap, &host, &desc, 1, 0);
    check(oneOf(created, {SYTTS_OK, SYTTS_ERR_ARGUMENT, SYTTS_ERR_RESOURCE, SYTTS_ERR_STATUS, SYTTS_ERR_MAGIC}));
    if (created != SYTTS_OK) {
        check(h == unset);
        return 0;
    }
    check(h != unset && h != nullptr);
    host.h = h;

    const std::initializer_list<syStatus> setAnswers = {SYTTS_OK, SYTTS_ERR_STATUS};
    check(oneOf(syTTS_SetParam(h, SYTTS_PARAM_OUTPUT_CB, (intptr_t)outputCb), setAnswers));
    check(oneOf(syTTS_SetParam(h, SYTTS_PARAM_CODE_PAGE, kCodePages[(flags >> 1) & 7u]), setAnswers));
    check(oneOf(syTTS_SetParam(h, SYTTS_PARAM_TEXT_MARKUP, (flags >> 4) & 1u), setAnswers));
    const bool pull = (flags & 0x20u) != 0;
    if (pull) {
        check(oneOf(syTTS_SetParam(h, SYTTS_PARAM_PULL_NOTIFY_CB, (intptr_t)notifyCb), setAnswers));
        check(oneOf(syTTS_SetParam(h, SYTTS_PARAM_PULL_BUFFER, (intptr_t)host.pull), setAnswers));
        check(oneOf(syTTS_SetParam(h, SYTTS_PARAM_PULL_BUFFER_SIZE, kPullBytes), setAnswers));
    }

    const syStatus ran = syTTS_SynthText(h, text.data(), (int32_t)textBytes);
    check(oneOf(ran, {SYTTS_OK, SYTTS_ERR_STATUS}));
    if (pull) {
        // What the notifications left, then the end (never padding: the run
        // is over).
        uint8_t out[kPullBytes];
        syStatus s;
        int guard = 0;
        do {
            uint32_t length = kPullBytes;
            s = syTTS_GetData(h, out, &length);
            check(oneOf(s, {SYTTS_OK, SYTTS_END_OF_DATA}));
            check(++guard <= (int)kPullBytes + 1);
        } while (s == SYTTS_OK);
    }

    uint8_t label[64];
    const syStatus labelled =
        syTTS_SymbolLabel(h, text.data(), (int32_t)textBytes, text.data(), -1, label, sizeof label, flags >> 7);
    (void)labelled;  // the preprocessor's own answers pass through

    check(oneOf(syTTS_Destroy(h), {SYTTS_OK, SYTTS_ERR_STATUS}));
    check(syTTS_Exit(h) == SYTTS_ERR_HANDLE);
    return 0;
}
