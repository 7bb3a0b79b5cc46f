/*
 * Per-prompt set-up of the speech engine, as the synthesis driver does it
 * for every prompt before the text is handed in, against espeak-ng loading a
 * voice.
 *
 * ours: a 20 MB voice pack made by navi_irf (the user-mode-0 rule pack, a
 * 20 MB filler section, the sub-packs of speakers 3 and 20) is written once
 * to a temporary folder. Each iteration does what TTS_fun does before its
 * SynthText: a zeroed 70,000-byte heap, the 528,384 block bytes and 1,032
 * tags of the pack cache, the pack file opened and sized, the engine created
 * over the driver's file callback (ReadResCB) and cache, the driver's seven
 * parameters, destroy, the file closed. Speakers 3 (Chinese) and 20
 * (English) in turn.
 *
 * espeak-ng: initialised once (synchronous, no audio device); each
 * iteration loads a voice with its dictionary, "cmn" and "en" in turn.
 *
 * Neither side synthesises; both read their data through the page cache.
 * The engine is linked as the product links it (the umbrella, with the
 * weak stand-ins filling only the modules not built yet), so the figure
 * follows the product's creation cost. bench/run.sh prints
 *   engine set-up: ours <v> us/iter, espeak-ng <v> us/iter, ratio <x>
 */
#ifdef NAVI_BENCH_ESPEAK

#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "speech/driver/tts_fun.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/driver_setup.h"
#include "tools/irf/container.h"
#include "tools/irf/minrules.h"
#include "tools/irf/rules.h"

namespace {

namespace driver = navi::speechtest::driver;

constexpr size_t kFillerBytes = 20u * 1024u * 1024u;
// The filler's identifier: no section the engine looks up.
constexpr syResId kFillerId = {0x5E7F111Eu, 0x5E70, 0x0F11, {0x20, 0x4D, 0x42, 0x00, 0x5E, 0x7F, 0x11, 0x1E}};

struct Voice {
    int speaker;
    int language;
    const char *espeakName;
};
constexpr Voice kVoices[2] = {{3, SYTTS_LANGUAGE_CHINESE, "cmn"}, {20, SYTTS_LANGUAGE_ENGLISH, "en"}};

// The pack file, written at the first use and removed at exit.
struct PackFile {
    std::string folder;
    std::string path;
    bool ok = false;

    PackFile()
    {
        char pattern[] = "/tmp/navi-engine-setup-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        path = folder + "/Resource.irf";
        std::string error;
        auto rules = navi::irf::writeRulePack(navi::irf::minimalRulePack(), &error);
        if (!rules) {
            std::fprintf(stderr, "engine set-up: rule pack: %s\n", error.c_str());
            return;
        }
        navi::irf::PackWriter pack;
        pack.add(syId_RulesMode0, std::move(*rules));
        pack.add(kFillerId, std::vector<uint8_t>(kFillerBytes, 0x5A));
        pack.addSubPack(syId_Speaker3, navi::irf::PackWriter{});
        pack.addSubPack(syId_Speaker20, navi::irf::PackWriter{});
        const std::vector<uint8_t> bytes = pack.bytes();
        FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return;
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        ok = std::fclose(file) == 0 && ok;
    }

    ~PackFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
        if (!folder.empty())
            rmdir(folder.c_str());
    }
};

const PackFile &packFile()
{
    static const PackFile file;
    return file;
}

std::unique_ptr<uint8_t[]> zeroed(size_t n)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]());
}

// One set-up as the driver does it; false when any step failed (every
// parameter must be taken: the driver's sequence is the product's).
bool setUp(const char *packPath, const Voice &voice)
{
    auto heap = zeroed(driver::kHeapBytes);
    auto tags = zeroed(driver::kCacheTagBytes);
    auto blocks = zeroed(driver::kCacheBlockBytes);
    if (!heap || !tags || !blocks)
        return false;
    TtsCall call;
    FILE *pack = std::fopen(packPath, "rb");
    if (pack == nullptr)
        return false;
    bool ok = fseeko(pack, 0, SEEK_END) == 0;
    const off_t size = ftello(pack);
    ok = ok && size > 0;
    call.pack = pack;
    call.packSize = static_cast<uint64_t>(size);

    syResPackDesc desc = driver::packDesc(&call, tags.get(), blocks.get());
    syHandle engine = nullptr;
    ok = ok && syTTS_CreateG(&engine, heap.get(), driver::kHeapBytes, &call, &desc, 1, 0) == SYTTS_OK &&
         engine != nullptr;
    if (ok) {
        for (const driver::Param &p : driver::params(voice.language, voice.speaker))
            ok = syTTS_SetParam(engine, p.id, p.value) == SYTTS_OK && ok;
        syTTS_Destroy(engine);
    }
    std::fclose(pack);
    return ok;
}

void BM_ours(benchmark::State &state)
{
    const PackFile &file = packFile();
    if (!file.ok) {
        state.SkipWithError("the pack file could not be written");
        return;
    }
    for (const Voice &voice : kVoices) {
        if (!setUp(file.path.c_str(), voice)) {
            state.SkipWithError("the engine refused the driver's set-up");
            return;
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        if (!setUp(file.path.c_str(), kVoices[i++ & 1u])) {
            state.SkipWithError("a set-up failed");
            return;
        }
    }
}

bool espeakReady()
{
    static const bool ready = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) > 0;
    return ready;
}

void BM_espeak(benchmark::State &state)
{
    if (!espeakReady()) {
        state.SkipWithError("espeak-ng: no data");
        return;
    }
    for (const Voice &voice : kVoices) {
        if (espeak_SetVoiceByName(voice.espeakName) != EE_OK) {
            state.SkipWithError("espeak-ng: a voice is missing");
            return;
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        if (espeak_SetVoiceByName(kVoices[i++ & 1u].espeakName) != EE_OK) {
            state.SkipWithError("espeak-ng: loading a voice failed");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_ours)->Name("BM_engine set-up/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_espeak)->Name("BM_engine set-up/espeak-ng")->Unit(benchmark::kMicrosecond);

#endif  // NAVI_BENCH_ESPEAK
