// A voice sub-pack through the whole engine: the data set's pack, built in
// memory from the sections the build writes (data/speech/XiaoYan.manifest),
// with speaker 3's sub-pack holding the input's three voice collections;
// the engine is created on it and speaks a fixed Chinese text through the
// Chinese front end, the acoustic back end and the waveform generator.
//
// Input: [options][u16 duration length][duration bytes][u16 pitch length]
// [pitch bytes][spectrum bytes: the rest]
//   options: bit 0 the driver's heap of 70,000 bytes with the host's block
//   cache, else 400,000 bytes and no cache (the engine carves one); bit 1
//   speed 32767, bit 2 pitch 32767, bit 3 pitch -32768; bit 4 no spectrum
//   collection in the sub-pack.
// The pack is read through a callback that zero-fills up to the next
// 512-byte block past its end and fails further out.
//
// Oracle: no crash and no sanitizer report; creation and synthesis return
// (a hang is caught by libFuzzer's timeout), each with a status the
// interface documents; the host stops a run after 20 s of audio (a hostile
// leaf may ask for minutes of it, which is bounded but slow to fuzz), and
// that stop is the run's result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/sytts.h"
#include "tools/irf/container.h"
#include "tools/irf/manifest.h"

namespace {

using navi::packfuzz::check;
using navi::packfuzz::File;
using navi::packfuzz::oneOf;
using navi::packfuzz::readFile;
using navi::packfuzz::takePart;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDriverHeap = 70000;
constexpr uint32_t kLargeHeap = 400000;
constexpr uint32_t kCacheBlocks = 1024;
constexpr uint32_t kCacheExtra = 8;
constexpr uint32_t kCacheBlockSize = 512;
constexpr uint32_t kStopAfterSamples = 20 * 16000;
constexpr int kStopResult = 7;

const char kText[] = "前方500米右转";

// The data set's manifest, read once; the fuzz run stops at once when it
// cannot be read.
const navi::irf::ManifestParts &dataSet()
{
    static const navi::irf::ManifestParts parts = [] {
        std::string error;
        auto read = navi::irf::readManifestParts(std::string(NAVI_SPEECH_BUILD) + "/XiaoYan.manifest", &error, &syId_Speaker3);
        check(read.has_value());
        return std::move(*read);
    }();
    return parts;
}

// The pack with the input's voice as speaker 3's (the spectrum collection
// left out when spectrum is null).
Bytes packWithVoice(const Bytes &duration, const Bytes &pitch, const Bytes *spectrum)
{
    std::vector<navi::irf::ManifestSection> voice = {{syId_VoiceDuration, duration}, {syId_VoicePitch, pitch}};
    if (spectrum != nullptr)
        voice.push_back({syId_VoiceSpectrum, *spectrum});
    return navi::irf::packWithVoice(dataSet(), syId_Speaker3, &voice);
}

struct Host {
    uint64_t samples = 0;
};

int output(void *user, uint32_t code, const void *, uint32_t length)
{
    Host *host = static_cast<Host *>(user);
    if (code != SYTTS_FORMAT_NOTICE)
        host->samples += length / 2;
    return host->samples > kStopAfterSamples ? kStopResult : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    ++data;
    --size;
    const Bytes duration = takePart(data, size);
    const Bytes pitch = takePart(data, size);
    const Bytes spectrum(data, data + size);
    Bytes bytes = packWithVoice(duration, pitch, (options & 16) != 0 ? nullptr : &spectrum);
    File file{bytes.data(), bytes.size()};

    const bool driver = (options & 1) != 0;
    // Each heap exactly as large as the engine is told, so an overrun lands outside it.
    static std::vector<uint64_t> driverHeap(kDriverHeap / 8);
    static std::vector<uint64_t> largeHeap(kLargeHeap / 8);
    static std::vector<uint8_t> tags(kCacheBlocks + kCacheExtra);
    static std::vector<uint8_t> blocks(static_cast<size_t>(kCacheBlocks + kCacheExtra) * kCacheBlockSize);
    syResPackDesc desc{};
    desc.host = &file;
    desc.read = &readFile;
    if (driver) {
        desc.cacheTags = tags.data();
        desc.cacheBlocks = blocks.data();
        desc.blockSize = kCacheBlockSize;
        desc.blockCount = kCacheBlocks;
        desc.extraBlocks = kCacheExtra;
    }
    Host host;
    syHandle h = nullptr;
    const syStatus created =
        syTTS_CreateG(&h, driver ? driverHeap.data() : largeHeap.data(), driver ? kDriverHeap : kLargeHeap, &host,
                      &desc, 1, 0);
    check(oneOf(created, {SYTTS_OK, SYTTS_ERR_RESOURCE, SYTTS_ERR_STATUS}));
    if (created != SYTTS_OK) {
        check(h == nullptr);
        return 0;
    }
    check(syTTS_SetParam(h, SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&output)) == SYTTS_OK);
    check(syTTS_SetParam(h, SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8) == SYTTS_OK);
    check(syTTS_SetParam(h, SYTTS_PARAM_LANGUAGE, SYTTS_LANGUAGE_CHINESE) == SYTTS_OK);
    if ((options & 2) != 0)
        check(syTTS_SetParam(h, SYTTS_PARAM_SPEED, 32767) == SYTTS_OK);
    if ((options & 12) != 0)
        check(syTTS_SetParam(h, SYTTS_PARAM_PITCH, (options & 4) != 0 ? 32767 : -32768) == SYTTS_OK);
    const syStatus speaker = syTTS_SetParam(h, SYTTS_PARAM_SPEAKER, 3);
    check(oneOf(speaker, {SYTTS_OK, SYTTS_ERR_NOT_PRESENT, SYTTS_ERR_RESOURCE, SYTTS_ERR_STATUS}));
    const syStatus spoken = syTTS_SynthText(h, kText, static_cast<int32_t>(sizeof kText - 1));
    check(oneOf(spoken, {SYTTS_OK, SYTTS_ERR_RESOURCE, SYTTS_ERR_STATUS, static_cast<syStatus>(kStopResult)}));
    check(host.samples <= kStopAfterSamples + 16000);
    check(syTTS_Destroy(h) == SYTTS_OK);
    return 0;
}
