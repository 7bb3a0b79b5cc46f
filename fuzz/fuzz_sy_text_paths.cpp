// Any text through the product's whole speech engine over the data set's
// voice packs: the input decoders, text intake with its English reading
// rules, the Chinese processor with the Latin reader for letters and English
// words inside Chinese, the English processor class and the voice, as a
// navigation prompt takes them (the engine heap and block cache of the
// synthesis driver). Linked as the products link the engine: the test
// stand-ins that follow it fill only what the engine does not build.
//
// Input: [flags][text]. Flags:
//   bits 0-1  code page: 0 UTF-8 (65001), 1 GBK (936), 2 UTF-16LE (1200),
//             3 UTF-8
//   bit 2     speaker pack: 0 XiaoYan (speaker 3), 1 Catherine (speaker 20)
//   bits 3-4  language: 0 automatic, 1 Chinese, 2 English, 3 automatic
//   bit 5     inline mark-up on
//   bits 6-7  speed: 0 normal, 1 fastest (32767), 2 slowest (-32768),
//             3 normal
// The rest is the text, cut at 400 bytes so that a run stays short; it is
// handed over with its length, so it may hold zero bytes and, in UTF-16, end
// in half a unit.
//
// The packs are read once from $NAVI_DATA_SET (the data set's folder), else
// from the fuzz build's own data set. Each run creates an engine over one
// pack in a 70,000-byte heap, sets its parameters, synthesises the text into
// an output callback that drops the samples, and destroys the engine.
//
// Oracle: no crash, no sanitizer report, no hang. Creation over the shipped
// packs and every parameter set here must succeed (the speaker may be
// refused by a pack that lacks it: its first speaker speaks). The run's
// status is one of: 0 (spoken), SYTTS_ERR_STATUS (the heap ran out or a
// read failed on an odd text), SYTTS_ERR_RESOURCE (a module found its data
// lacking) or SYTTS_ERR_ARGUMENT (nothing to read); never a handle or busy
// error. Destroying the engine afterwards succeeds.
//
// With $FUZZ_SY_TEXT_PATHS_TRACE set, each run prints its flags, the run's
// status and the sample bytes it produced (to see what a corpus exercises).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "speech/engine/sytts.h"

namespace {

constexpr size_t kMaxText = 400;
constexpr uint32_t kHeapBytes = 70000;
// The synthesis driver's block cache: 1,024 blocks of 512 bytes and 8 extra.
constexpr uint32_t kBlockSize = 512;
constexpr uint32_t kBlockCount = 1024;
constexpr uint32_t kExtraBlocks = 8;
constexpr size_t kTagBytes = kBlockCount + kExtraBlocks;

constexpr int32_t kCodePages[4] = {SYTTS_CP_UTF8, SYTTS_CP_GBK, SYTTS_CP_UTF16LE, SYTTS_CP_UTF8};
constexpr int32_t kSpeeds[4] = {0, 32767, -32768, 0};
constexpr int32_t kLanguages[4] = {SYTTS_LANGUAGE_AUTO, SYTTS_LANGUAGE_CHINESE, SYTTS_LANGUAGE_ENGLISH,
                                   SYTTS_LANGUAGE_AUTO};

struct Speaker {
    const char *folder;
    int32_t speaker;
};
constexpr Speaker kSpeakers[2] = {{"XiaoYan", 3}, {"Catherine", 20}};

void check(bool ok, const char *what, uint32_t status)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_sy_text_paths: %s (status %u)\n", what, status);
        std::abort();
    }
}

std::vector<uint8_t> readPack(const char *folder)
{
    const char *env = std::getenv("NAVI_DATA_SET");
    const std::string path = std::string(env != nullptr ? env : NAVI_DATA_SET) + "/Dialect/" + folder + "/Resource.irf";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        bytes.clear();
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "fuzz_sy_text_paths: no voice pack at %s; set NAVI_DATA_SET\n", path.c_str());
        std::exit(1);
    }
    return bytes;
}

const std::vector<uint8_t> &pack(size_t index)
{
    static const std::vector<uint8_t> packs[2] = {readPack(kSpeakers[0].folder), readPack(kSpeakers[1].folder)};
    return packs[index];
}

int readCB(void *host, void *dest, uint32_t offset, uint32_t length)
{
    // As the synthesis driver reads a pack file: the block cache reads whole
    // blocks, so what lies past the end of the pack reads as zeros.
    const std::vector<uint8_t> &bytes = *static_cast<const std::vector<uint8_t> *>(host);
    if (dest == nullptr || offset > bytes.size()) {
        return 0;
    }
    const size_t present = bytes.size() - offset;
    const size_t n = length < present ? length : present;
    std::memcpy(dest, bytes.data() + offset, n);
    std::memset(static_cast<uint8_t *>(dest) + n, 0, length - n);
    return 1;
}

// Sample bytes of the current run (kept only for the trace).
uint64_t g_outputBytes = 0;

int outputCB(void *, uint32_t code, const void *, uint32_t length)
{
    if (code != SYTTS_FORMAT_NOTICE) {
        g_outputBytes += length;
    }
    return 0;
}

bool tracing()
{
    static const bool on = std::getenv("FUZZ_SY_TEXT_PATHS_TRACE") != nullptr;
    return on;
}

// The engine's memory, kept across runs and cleared before each.
struct Memory {
    uint8_t heap[kHeapBytes];
    uint8_t tags[kTagBytes];
    uint8_t blocks[kTagBytes * kBlockSize];
};

Memory &memory()
{
    static Memory *m = new Memory;
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    pack(0);  // both packs are read before the first run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t flags = data[0];
    const int32_t codePage = kCodePages[flags & 3u];
    const Speaker &speaker = kSpeakers[(flags >> 2) & 1u];
    const int32_t language = kLanguages[(flags >> 3) & 3u];
    const int32_t markup = (flags >> 5) & 1u;
    const int32_t speed = kSpeeds[(flags >> 6) & 3u];
    const size_t n = size - 1 < kMaxText ? size - 1 : kMaxText;
    // A copy of its own, so that a read past the text is caught.
    const std::vector<uint8_t> text(data + 1, data + 1 + n);

    Memory &m = memory();
    std::memset(&m, 0, sizeof m);
    syResPackDesc desc{};
    desc.host = const_cast<std::vector<uint8_t> *>(&pack((flags >> 2) & 1u));
    desc.read = readCB;
    desc.cacheTags = m.tags;
    desc.cacheBlocks = m.blocks;
    desc.blockSize = kBlockSize;
    desc.blockCount = kBlockCount;
    desc.extraBlocks = kExtraBlocks;

    syHandle engine = nullptr;
    syStatus status = syTTS_CreateG(&engine, m.heap, kHeapBytes, nullptr, &desc, 1, 0);
    check(status == SYTTS_OK && engine != nullptr, "creation over the shipped pack failed", status);

    const struct {
        uint32_t id;
        intptr_t value;
    } params[] = {
        {SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&outputCB)},
        {SYTTS_PARAM_CODE_PAGE, codePage},
        {SYTTS_PARAM_LANGUAGE, language},
        {SYTTS_PARAM_TEXT_MARKUP, markup},
        {SYTTS_PARAM_VOLUME, 32767},
        {SYTTS_PARAM_SPEED, speed},
    };
    for (const auto &p : params) {
        status = syTTS_SetParam(engine, p.id, p.value);
        check(status == SYTTS_OK, "a parameter was refused", status);
    }
    // A pack without the speaker refuses it; its first speaker speaks.
    syTTS_SetParam(engine, SYTTS_PARAM_SPEAKER, speaker.speaker);

    g_outputBytes = 0;
    status = syTTS_SynthText(engine, text.empty() ? nullptr : text.data(), static_cast<int32_t>(text.size()));
    check(status == SYTTS_OK || status == SYTTS_ERR_STATUS || status == SYTTS_ERR_RESOURCE ||
              status == SYTTS_ERR_ARGUMENT,
          "the run ended with an unexpected status", status);
    if (tracing()) {
        std::fprintf(stderr, "fuzz_sy_text_paths: flags 0x%02x, %zu text bytes: status %u, %llu sample bytes\n",
                     flags, text.size(), status, static_cast<unsigned long long>(g_outputBytes));
    }

    status = syTTS_Destroy(engine);
    check(status == SYTTS_OK, "the engine could not be destroyed after its run", status);
    return 0;
}
