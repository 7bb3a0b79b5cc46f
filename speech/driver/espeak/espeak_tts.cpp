// espeak-ng behind the synthesis driver's seam.
//
// A prompt player calls TTS_funEspeak where it would call TTS_fun. The text is
// made UTF-8 (ICU, when it comes as GBK), stripped of the markup only our own
// engine understands, and spoken by espeak-ng in one synchronous call; the
// samples arrive through espeak-ng's callback into a buffer of the call, are
// resampled from espeak-ng's 22,050 Hz to the prompt wave's 16 kHz
// (resample_16k.h) and written behind the canonical 44-byte head with their
// final sizes.
//
// espeak-ng keeps its voice, rate and callback in process-wide state, so one
// mutex serialises everything that touches it; resampling and writing run
// outside it. The callback is one per process and anyone may replace it, so
// every synthesis sets ours again under the mutex.
#include "speech/driver/espeak/espeak_tts.h"

#include <espeak-ng/espeak_ng.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/wave_reader.h"
#include "speech/driver/espeak/resample_16k.h"

namespace navi::speech {
namespace {

namespace wave = navi::platform::wave;

// The prompt wave: 16 kHz, mono, 16-bit linear PCM.
constexpr uint32_t kWaveRate = 16000;
constexpr uint16_t kWaveChannels = 1;
constexpr uint16_t kWaveBits = 16;
constexpr uint16_t kWaveBlockAlign = kWaveChannels * kWaveBits / 8;

// Voices: the English roles, and Chinese read through the pinyin dictionary
// (the plain Chinese voice reads latin letters as English).
constexpr int kRoleEnglishMale = 17;
constexpr int kRoleEnglishFemale = 20;
constexpr const char *kVoiceEnglish = "en";
constexpr const char *kVoiceChinese = "cmn-latn-pinyin";

// Speaking rate in words per minute: the engine's speed parameter spans
// -32768..32767 around 0 (normal); a full step of 32768 adds the normal rate.
constexpr int kRateNormal = espeakRATE_NORMAL;  // 175
constexpr int kRateMin = espeakRATE_MINIMUM;    // 80
constexpr int kRateMax = espeakRATE_MAXIMUM;    // 450
constexpr int64_t kSpeedStep = 32768;

// Samples per write of the file.
constexpr size_t kWriteChunk = 4096;

// UTF-8 forms of the full-width brackets.
constexpr char kWideOpen[] = "\xEF\xBC\xBB";   // U+FF3B
constexpr char kWideClose[] = "\xEF\xBC\xBD";  // U+FF3D
constexpr size_t kWideBytes = 3;

// ---------------------------------------------------------------------------
// Engine state, all of it guarded by engineMutex().

std::mutex &engineMutex() {
    static std::mutex m;
    return m;
}

enum class EngineState { Fresh, Ready, Failed };

struct Engine {
    EngineState state = EngineState::Fresh;
    int sampleRate = 0;
    std::string voice;  // the voice set last; empty: none or unknown
};

Engine &engine() {
    static Engine e;
    return e;
}

// What one synthesis collects through the callback.
struct Capture {
    std::vector<int16_t> samples;
};

// Set when a callback arrived without the call's buffer: the samples could
// not be kept, so the call fails rather than write a shortened prompt.
bool g_lostCallback = false;

int onSynth(short *wav, int count, espeak_EVENT *events) {
    Capture *capture = events != nullptr ? static_cast<Capture *>(events->user_data) : nullptr;
    if (capture == nullptr) {
        if (wav != nullptr && count > 0) g_lostCallback = true;
        return wav != nullptr && count > 0 ? 1 : 0;
    }
    if (wav != nullptr && count > 0) capture->samples.insert(capture->samples.end(), wav, wav + count);
    return 0;
}

// Initialises espeak-ng on first use (synchronous output) and keeps it for
// the life of the process. A failure is kept: later calls fail at once.
// Caller holds the lock.
bool ensureEngine() {
    Engine &e = engine();
    if (e.state == EngineState::Fresh) {
        e.state = EngineState::Failed;
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS init = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (init != ENS_OK) return false;
        if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK) return false;
        const int rate = espeak_ng_GetSampleRate();
        if (rate <= 0) return false;
        e.sampleRate = rate;
        e.state = EngineState::Ready;
    }
    return e.state == EngineState::Ready;
}

int wordsPerMinute(int speed) {
    const int64_t wpm = kRateNormal + static_cast<int64_t>(speed) * kRateNormal / kSpeedStep;
    if (wpm < kRateMin) return kRateMin;
    if (wpm > kRateMax) return kRateMax;
    return static_cast<int>(wpm);
}

// Speaks utf8 into capture with the given voice and rate. Caller holds the lock.
bool synthesize(const std::string &utf8, const char *voice, int wpm, Capture &capture) {
    Engine &e = engine();
    if (e.voice != voice) {
        e.voice.clear();
        if (espeak_ng_SetVoiceByName(voice) != ENS_OK) return false;
        e.voice = voice;
    }
    if (espeak_ng_SetParameter(espeakRATE, wpm, 0) != ENS_OK) return false;
    if (utf8.empty()) return true;
    espeak_SetSynthCallback(onSynth);
    g_lostCallback = false;
    const espeak_ng_STATUS status = espeak_ng_Synthesize(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                                         espeakCHARS_UTF8, nullptr, &capture);
    return status == ENS_OK && !g_lostCallback;
}

// ---------------------------------------------------------------------------
// Text.

// The text as UTF-8: checked when it is UTF-8 already, converted when GBK.
// False for bytes that are not valid in their coding.
bool toUtf8(const char *text, int coding, std::string &out) {
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> utf16;
    int32_t units = 0;
    if (coding == 1) {
        // Validation only: every ill-formed sequence is an error here.
        u_strFromUTF8(nullptr, 0, &units, text, static_cast<int32_t>(length), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
        out.assign(text, length);
        return true;
    }
    UConverter *gbk = ucnv_open("GBK", &status);
    if (U_FAILURE(status)) return false;
    std::unique_ptr<UConverter, void (*)(UConverter *)> owner(gbk, ucnv_close);
    ucnv_setToUCallBack(gbk, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return false;
    // Each GBK byte gives at most one UTF-16 unit.
    utf16.resize(length + 1);
    units = ucnv_toUChars(gbk, utf16.data(), static_cast<int32_t>(utf16.size()), text,
                          static_cast<int32_t>(length), &status);
    if (U_FAILURE(status)) return false;
    // Each UTF-16 unit gives at most three UTF-8 bytes.
    out.resize(static_cast<size_t>(units) * 3 + 1);
    int32_t bytes = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, utf16.data(), units, &status);
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<size_t>(bytes));
    return true;
}

// ---------------------------------------------------------------------------
// Resampling and the file.

// Resamples mono samples from espeak-ng's rate to kWaveRate; false for a
// rate there is no resampler for.
bool resample(const std::vector<int16_t> &in, int rate, std::vector<int16_t> &out) {
    if (static_cast<uint32_t>(rate) == kWaveRate) {
        out = in;
        return true;
    }
    static_assert(kWaveRate == kResampleOutRate);
    if (static_cast<uint32_t>(rate) != kResampleInRate) return false;
    resampleTo16k(in.data(), in.size(), out);
    return true;
}

void putU16(uint8_t *at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v & 0xFF);
    at[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void putU32(uint8_t *at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

void putId(uint8_t *at, const char *id) { std::memcpy(at, id, 4); }

// Writes the head and the samples, little-endian, to an open file and closes
// it. False when the data does not fit the head's sizes or any write fails.
bool writeWave(FILE *file, const std::vector<int16_t> &samples) {
    const uint64_t dataBytes = static_cast<uint64_t>(samples.size()) * kWaveBlockAlign;
    const bool fits = dataBytes <= std::numeric_limits<uint32_t>::max() - wave::kCanonicalHeadBytes;
    std::array<uint8_t, wave::kCanonicalHeadBytes> head{};
    uint8_t *fmt = head.data() + wave::kCanonicalFmtBody;
    putId(head.data(), "RIFF");
    putU32(head.data() + wave::kCanonicalRiffSize,
           static_cast<uint32_t>(dataBytes + wave::kCanonicalHeadBytes - wave::kChunkHeaderBytes));
    putId(head.data() + 8, "WAVE");
    putId(fmt - wave::kChunkHeaderBytes, "fmt ");
    putU32(fmt - wave::kChunkHeaderBytes + 4, wave::kFormatMinBytes);
    putU16(fmt + wave::kFmtFormatCode, wave::kFormatPcm);
    putU16(fmt + wave::kFmtChannels, kWaveChannels);
    putU32(fmt + wave::kFmtSampleRate, kWaveRate);
    putU32(fmt + wave::kFmtByteRate, kWaveRate * kWaveBlockAlign);
    putU16(fmt + wave::kFmtBlockAlign, kWaveBlockAlign);
    putU16(fmt + wave::kFmtBitsPerSample, kWaveBits);
    putId(head.data() + wave::kCanonicalDataSize - 4, "data");
    putU32(head.data() + wave::kCanonicalDataSize, static_cast<uint32_t>(dataBytes));

    bool ok = fits && std::fwrite(head.data(), 1, head.size(), file) == head.size();
    std::vector<uint8_t> bytes(kWriteChunk * kWaveBlockAlign);
    for (size_t i = 0; ok && i < samples.size(); i += kWriteChunk) {
        const size_t n = samples.size() - i < kWriteChunk ? samples.size() - i : kWriteChunk;
        for (size_t k = 0; k < n; ++k) putU16(bytes.data() + 2 * k, static_cast<uint16_t>(samples[i + k]));
        ok = std::fwrite(bytes.data(), kWaveBlockAlign, n, file) == n;
    }
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

struct Bracket {
    size_t at;
    size_t bytes;
    bool wide;
    bool open;
};

}  // namespace

std::string espeakPlainText(const std::string &utf8) {
    // Pair the brackets of each kind innermost first; what is left unpaired
    // is a lone bracket.
    std::vector<Bracket> brackets;
    for (size_t i = 0; i < utf8.size();) {
        if (utf8[i] == '[' || utf8[i] == ']') {
            brackets.push_back({i, 1, false, utf8[i] == '['});
            ++i;
        } else if (utf8.compare(i, kWideBytes, kWideOpen) == 0 || utf8.compare(i, kWideBytes, kWideClose) == 0) {
            brackets.push_back({i, kWideBytes, true, utf8.compare(i, kWideBytes, kWideOpen) == 0});
            i += kWideBytes;
        } else {
            ++i;
        }
    }
    // Ranges that go (whole spans and lone brackets) as +1 at their first byte
    // and -1 past their last; a byte goes while the running sum is positive.
    // Nested spans thus cost no more than flat ones.
    std::vector<int> edges(utf8.size() + 1, 0);
    auto dropRange = [&edges](size_t from, size_t to) {
        ++edges[from];
        --edges[to];
    };
    std::vector<size_t> openAscii, openWide;
    for (const Bracket &b : brackets) {
        std::vector<size_t> &stack = b.wide ? openWide : openAscii;
        if (b.open) {
            stack.push_back(b.at);
        } else if (!stack.empty()) {
            dropRange(stack.back(), b.at + b.bytes);
            stack.pop_back();
        } else {
            dropRange(b.at, b.at + b.bytes);
        }
    }
    for (size_t at : openAscii) dropRange(at, at + 1);
    for (size_t at : openWide) dropRange(at, at + kWideBytes);
    std::string plain;
    plain.reserve(utf8.size());
    int depth = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        depth += edges[i];
        if (depth == 0) plain.push_back(utf8[i]);
    }
    return plain;
}

}  // namespace navi::speech

int TTS_funEspeak(const char *wavePath, const char *text, int coding, const char * /*resourceFolder*/, int role,
                  int speed, int /*promptTones*/) {
    using namespace navi::speech;
    if (wavePath == nullptr || *wavePath == '\0' || text == nullptr) return 0;
    std::string utf8;
    if (!toUtf8(text, coding, utf8)) return 0;
    const std::string plain = espeakPlainText(utf8);
    const char *voice = role == kRoleEnglishMale || role == kRoleEnglishFemale ? kVoiceEnglish : kVoiceChinese;

    FILE *file = std::fopen(wavePath, "wb");
    if (file == nullptr) return 0;
    Capture capture;
    int rate = 0;
    bool spoken = false;
    {
        std::lock_guard<std::mutex> lock(engineMutex());
        if (ensureEngine()) {
            rate = engine().sampleRate;
            spoken = synthesize(plain, voice, wordsPerMinute(speed), capture);
        }
    }
    std::vector<int16_t> samples;
    if (!spoken || !resample(capture.samples, rate, samples)) {
        std::fclose(file);
        return 0;
    }
    return writeWave(file, samples) ? 1 : 0;
}
