// The synthesis driver: one prompt text into one wave file, through a fresh
// speech engine instance per call (speech/engine/sytts.h).
//
// Called on a prompt player's synthesis thread. Each call owns its engine
// heap, its pack cache and a TtsCall context that is both the engine's user
// data and the pack's host handle, so calls on different wave files run at
// once without sharing anything. The wave file gets a 44-byte head with
// placeholder sizes first; the engine's sample blocks follow as they come,
// and the head is completed (sizes, and the format of the first block) when
// synthesis succeeded.
#include "speech/driver/tts_fun.h"

#include <sys/types.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/audio/wave_reader.h"
#include "speech/engine/irf_format.h"
#include "speech/engine/sytts.h"

namespace {

namespace wave = navi::platform::wave;

// Engine heap of one call.
constexpr uint32_t kHeapBytes = 70000;
// The pack's block cache: 1,024 blocks of 512 bytes and 8 extra.
constexpr uint32_t kCacheBlockSize = 512;
constexpr uint32_t kCacheBlockCount = 1024;
constexpr uint32_t kCacheExtraBlocks = 8;
constexpr size_t kCacheTagBytes = kCacheBlockCount + kCacheExtraBlocks;
constexpr size_t kCacheBlockBytes = kCacheTagBytes * kCacheBlockSize;
static_assert(kCacheTagBytes == 1032 && kCacheBlockBytes == 0x81000);

// Longest pack path (folder, speaker folder, file name) taken.
constexpr size_t kMaxPackPath = 199;
// Longest speaker folder name (the name buffer holds 64 bytes with its NUL).
constexpr size_t kSpeakerNameBytes = 64;

// The head written before synthesis: 16 kHz mono 16-bit PCM with sizes that
// stand until the file is completed.
constexpr uint32_t kPlaceholderRiffSize = 424636;
constexpr uint32_t kPlaceholderDataSize = 424600;
constexpr uint32_t kHeadSampleRate = 16000;
constexpr uint16_t kHeadBits = 16;
constexpr uint16_t kChannels = 1;

constexpr int kUtf8Coding = 1;
constexpr int kDefaultSpeaker = 3;  // role 0 speaks with speaker 3
constexpr int kFullVolume = 32767;

struct Speaker {
    int role;
    const char *folder;
};
constexpr Speaker kSpeakers[] = {
    {3, "XiaoYan"},  {4, "XiaoFeng"}, {11, "XiaoQian"}, {14, "XiaoRong"},  {15, "XiaoMei"}, {17, "John"},
    {20, "Catherine"}, {22, "XiaoLin"}, {24, "XiaoQiang"}, {25, "XiaoKun"}, {99, "Quendra"},
};

// The tool hook (see TTS_setEngineHook).
std::atomic<TtsEngineHook> g_engineHook{nullptr};
// The heap hook (see TTS_setHeapHook).
std::atomic<TtsHeapHook> g_heapHook{nullptr};

bool englishRole(int role) { return role == 17 || role == 20; }

void putU16(uint8_t *out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void putU32(uint8_t *out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The "fmt " fields from channels on (offsets 22..35 of the head): mono.
void putFormat(uint8_t *body, uint32_t rate, uint16_t bits)
{
    const uint16_t align = static_cast<uint16_t>(kChannels * (bits / 8));
    putU16(body + wave::kFmtChannels, kChannels);
    putU32(body + wave::kFmtSampleRate, rate);
    putU32(body + wave::kFmtByteRate, rate * align);
    putU16(body + wave::kFmtBlockAlign, align);
    putU16(body + wave::kFmtBitsPerSample, bits);
}

void placeholderHead(uint8_t head[wave::kCanonicalHeadBytes])
{
    std::memset(head, 0, wave::kCanonicalHeadBytes);
    std::memcpy(head, "RIFF", 4);
    putU32(head + wave::kCanonicalRiffSize, kPlaceholderRiffSize);
    std::memcpy(head + 8, "WAVE", 4);
    std::memcpy(head + wave::kRiffHeaderBytes, "fmt ", 4);
    putU32(head + wave::kRiffHeaderBytes + 4, static_cast<uint32_t>(wave::kFormatMinBytes));
    uint8_t *body = head + wave::kCanonicalFmtBody;
    putU16(body + wave::kFmtFormatCode, wave::kFormatPcm);
    putFormat(body, kHeadSampleRate, kHeadBits);
    std::memcpy(head + wave::kCanonicalDataSize - 4, "data", 4);
    putU32(head + wave::kCanonicalDataSize, kPlaceholderDataSize);
}

// Writes n bytes at an absolute offset of the wave file and returns to its
// end.
bool writeAt(FILE *file, off_t offset, const uint8_t *bytes, size_t n)
{
    return fseeko(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, n, file) == n &&
           fseeko(file, 0, SEEK_END) == 0;
}

// A speaker folder given by the caller must be one plain name inside the
// resource folder.
bool plainFolderName(const char *name)
{
    const size_t n = std::strlen(name);
    return n < kSpeakerNameBytes && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

int languageFor(const TtsVoice &voice)
{
    if (voice.language == SYTTS_LANGUAGE_CHINESE || voice.language == SYTTS_LANGUAGE_ENGLISH) {
        return voice.language;
    }
    return englishRole(voice.role) ? SYTTS_LANGUAGE_ENGLISH : SYTTS_LANGUAGE_CHINESE;
}

struct FileCloser {
    void operator()(FILE *file) const
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::unique_ptr<uint8_t[]> zeroedBytes(size_t n) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]()); }

// The engine part of a call: create, set up, synthesise, destroy. True when
// synthesis ran to its end.
bool synthesize(TtsCall &call, const char *text, int coding, const TtsVoice &voice)
{
    auto heap = zeroedBytes(kHeapBytes);
    auto tags = zeroedBytes(kCacheTagBytes);
    auto blocks = zeroedBytes(kCacheBlockBytes);
    if (!heap || !tags || !blocks) {
        return false;
    }
    syResPackDesc pack{};
    pack.host = &call;
    pack.read = ReadResCB;
    pack.map = nullptr;
    pack.reserved = 0;
    pack.cacheTags = tags.get();
    pack.cacheBlocks = blocks.get();
    pack.blockSize = kCacheBlockSize;
    pack.blockCount = kCacheBlockCount;
    pack.extraBlocks = kCacheExtraBlocks;

    const TtsHeapHook heapHook = g_heapHook.load(std::memory_order_acquire);
    if (heapHook != nullptr) {
        heapHook(heap.get(), kHeapBytes, false);
    }
    syHandle engine = nullptr;
    if (syTTS_CreateG(&engine, heap.get(), kHeapBytes, &call, &pack, 1, 0) != SYTTS_OK || engine == nullptr) {
        if (heapHook != nullptr) {
            heapHook(heap.get(), kHeapBytes, true);
        }
        return false;
    }
    // Results other than the speaker's are not checked: every value here is
    // one the engine takes.
    syTTS_SetParam(engine, SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&OutputCB));
    syTTS_SetParam(engine, SYTTS_PARAM_CODE_PAGE, coding == kUtf8Coding ? SYTTS_CP_UTF8 : SYTTS_CP_GBK);
    syTTS_SetParam(engine, SYTTS_PARAM_LANGUAGE, languageFor(voice));
    syTTS_SetParam(engine, SYTTS_PARAM_VOLUME, kFullVolume);
    syTTS_SetParam(engine, SYTTS_PARAM_SPEED, voice.speed);
    syTTS_SetParam(engine, SYTTS_PARAM_PROMPT_TONES, voice.promptTones);
    const int speaker = voice.role == 0 ? kDefaultSpeaker : voice.role;
    const syStatus speakerStatus = syTTS_SetParam(engine, SYTTS_PARAM_SPEAKER, speaker);
    if (speakerStatus != SYTTS_OK) {
        // The pack's first speaker speaks instead.
        std::fprintf(stderr, "TTS_fun: speaker %d refused by the voice pack (status %u); its first speaker speaks\n",
                     speaker, speakerStatus);
    }
    const void *spoken = text;
    if (const TtsEngineHook hook = g_engineHook.load(std::memory_order_acquire); hook != nullptr) {
        spoken = hook(engine, text);
    }
    const syStatus result = spoken != nullptr ? syTTS_SynthText(engine, spoken, -1) : SYTTS_ERR_ARGUMENT;
    syTTS_Destroy(engine);
    if (heapHook != nullptr) {
        heapHook(heap.get(), kHeapBytes, true);
    }
    return result == SYTTS_OK && !call.failed;
}

// Completes the head: the sizes from the file's length. The format was
// written when the first block came.
bool completeHead(FILE *wave)
{
    if (std::fflush(wave) != 0 || fseeko(wave, 0, SEEK_END) != 0) {
        return false;
    }
    const off_t length = ftello(wave);
    if (length < static_cast<off_t>(wave::kCanonicalHeadBytes) || length - 8 > static_cast<off_t>(UINT32_MAX)) {
        return false;
    }
    uint8_t size[4];
    putU32(size, static_cast<uint32_t>(length - 8));
    if (!writeAt(wave, static_cast<off_t>(wave::kCanonicalRiffSize), size, sizeof(size))) {
        return false;
    }
    putU32(size, static_cast<uint32_t>(length - static_cast<off_t>(wave::kCanonicalHeadBytes)));
    return writeAt(wave, static_cast<off_t>(wave::kCanonicalDataSize), size, sizeof(size)) && std::fflush(wave) == 0;
}

}  // namespace

bool TTS_hasSpeakableText(const char *text, int coding)
{
    if (text == nullptr) {
        return false;
    }
    // The characters of the text as code points (GBK's two-byte characters
    // as lead << 8 | trail), cut-short sequences left out.
    std::vector<uint32_t> chars;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p != 0) {
        uint32_t c = *p;
        if (coding != kUtf8Coding) {
            if (c < 0x80) {
                ++p;
            } else if (p[1] == 0) {
                break;
            } else {
                c = c << 8 | p[1];
                p += 2;
            }
            chars.push_back(c);
            continue;
        }
        const int more = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (more < 0) {
            ++p;  // a stray continuation byte
            continue;
        }
        if (more > 0) {
            c &= 0x3Fu >> more;
        }
        int taken = 1;
        for (; taken <= more && (p[taken] & 0xC0) == 0x80; ++taken) {
            c = (c << 6) | (p[taken] & 0x3Fu);
        }
        p += taken;
        if (taken > more) {
            chars.push_back(c);
        }
    }
    const bool gbk = coding != kUtf8Coding;
    const uint32_t open = gbk ? 0xA3DB : 0xFF3B, close = gbk ? 0xA3DD : 0xFF3D;
    auto asciiWord = [](uint32_t c) { return (c >= '0' && c <= '9') || ((c | 0x20u) >= 'a' && (c | 0x20u) <= 'z'); };
    auto speakable = [&](uint32_t c) {
        if (c < 0x80) {
            return asciiWord(c);
        }
        if (gbk) {
            // Han characters but for the symbol rows (lead 0xA1-0xA9; row
            // 0xA3 holds full-width letters and digits) and the user-defined
            // areas (0xAAA1-0xAFFE, 0xF8A1-0xFEFE).
            const uint32_t lead = c >> 8, trail = c & 0xFF;
            if (lead == 0xA3 && trail >= 0xA1) {
                return asciiWord(trail - 0x80);
            }
            const bool symbolRow = lead >= 0xA1 && lead <= 0xA9;
            const bool userArea = trail >= 0xA1 && ((lead >= 0xAA && lead <= 0xAF) || lead >= 0xF8);
            return lead >= 0x81 && lead <= 0xFE && !symbolRow && !userArea;
        }
        const bool latin = c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
        const bool han = (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
                         (c >= 0x20000 && c <= 0x3FFFF);
        const bool wide = (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
        return latin || han || wide;
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        // A control tag ("[...]" or its full-width form, closed) says nothing.
        if (chars[i] == '[' || chars[i] == open) {
            const uint32_t end = chars[i] == '[' ? ']' : close;
            size_t j = i + 1;
            while (j < chars.size() && chars[j] != end) {
                ++j;
            }
            if (j < chars.size()) {
                i = j;
                continue;
            }
        }
        if (speakable(chars[i])) {
            return true;
        }
    }
    return false;
}

void TTS_setEngineHook(TtsEngineHook hook) { g_engineHook.store(hook, std::memory_order_release); }

void TTS_setHeapHook(TtsHeapHook hook) { g_heapHook.store(hook, std::memory_order_release); }

extern "C" int getSpeakerName(char name[64], int role)
{
    if (name == nullptr) {
        return 0;
    }
    std::memset(name, 0, kSpeakerNameBytes);
    for (const Speaker &speaker : kSpeakers) {
        if (speaker.role == role) {
            std::memcpy(name, speaker.folder, std::strlen(speaker.folder));
            return 1;
        }
    }
    return 0;
}

extern "C" int ReadResCB(void *host, void *dest, uint32_t offset, uint32_t length)
{
    auto *call = static_cast<TtsCall *>(host);
    if (call == nullptr || call->pack == nullptr || dest == nullptr || offset > call->packSize) {
        return 0;
    }
    const uint64_t present = call->packSize - offset;
    const size_t n = static_cast<size_t>(length < present ? length : present);
    if (n > 0 && (fseeko(call->pack, static_cast<off_t>(offset), SEEK_SET) != 0 ||
                  std::fread(dest, 1, n, call->pack) != n)) {
        return 0;
    }
    // Only what lies past the end of the file reads as zeros.
    std::memset(static_cast<uint8_t *>(dest) + n, 0, length - n);
    return -1;
}

extern "C" int OutputCB(void *user, uint32_t code, const void *data, uint32_t length)
{
    auto *call = static_cast<TtsCall *>(user);
    if (call == nullptr || call->wave == nullptr || call->failed) {
        return 1;
    }
    if (code == SYTTS_FORMAT_NOTICE || data == nullptr || length == 0) {
        return 0;  // start notices carry no samples
    }
    auto fail = [call] {
        call->failed = true;
        return 1;
    };
    const uint32_t kind = syFormatKind(code);
    const uint32_t rate = syFormatSampleRate(code);
    if ((kind != SYTTS_KIND_U8 && kind != SYTTS_KIND_S16) || rate == 0 || code > 0xFFFFu) {
        return fail();
    }
    if (kind == SYTTS_KIND_S16 && length % 2 != 0) {
        return fail();  // half a sample
    }
    if (call->firstFormat == 0) {
        call->firstFormat = code;
        if (code != SYTTS_FORMAT_16K_S16) {
            uint8_t body[wave::kFormatMinBytes];
            putFormat(body, rate, kind == SYTTS_KIND_U8 ? 8 : 16);
            const size_t from = wave::kFmtChannels;
            if (!writeAt(call->wave, static_cast<off_t>(wave::kCanonicalFmtBody + from), body + from,
                         wave::kFormatMinBytes - from)) {
                return fail();
            }
        }
    } else if (code != call->firstFormat) {
        return fail();  // one file holds one format
    }
    if (std::fwrite(data, 1, length, call->wave) != length || std::fflush(call->wave) != 0) {
        return fail();
    }
    call->sampleBytes += length;
    return 0;
}

int TTS_funEx(const char *wavePath, const char *text, int coding, const char *resourceFolder, const TtsVoice *voice)
{
    if (wavePath == nullptr || wavePath[0] == '\0' || text == nullptr || resourceFolder == nullptr || voice == nullptr) {
        return 0;
    }
    char speaker[kSpeakerNameBytes];
    if (voice->folderName != nullptr && voice->folderName[0] != '\0') {
        if (!plainFolderName(voice->folderName)) {
            return 0;
        }
        std::memset(speaker, 0, sizeof(speaker));
        std::memcpy(speaker, voice->folderName, std::strlen(voice->folderName));
    } else {
        getSpeakerName(speaker, voice->role);  // no folder: the pack lies in the resource folder itself
    }
    const std::string packPath = std::string(resourceFolder) + "/" + speaker + "/" + navi::irf::kPackFileName;
    if (packPath.size() > kMaxPackPath) {
        return 0;
    }

    TtsCall call;
    File wave(std::fopen(wavePath, "wb"));
    if (!wave) {
        return 0;
    }
    call.wave = wave.get();
    uint8_t head[wave::kCanonicalHeadBytes];
    placeholderHead(head);
    if (std::fwrite(head, 1, sizeof(head), call.wave) != sizeof(head) || std::fflush(call.wave) != 0) {
        return 0;
    }
    File pack(std::fopen(packPath.c_str(), "rb"));
    if (!pack) {
        return 0;  // the wave keeps its placeholder head
    }
    if (fseeko(pack.get(), 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t packSize = ftello(pack.get());
    if (packSize < 0) {
        return 0;
    }
    call.pack = pack.get();
    call.packSize = static_cast<uint64_t>(packSize);

    const bool spoken = synthesize(call, text, coding, *voice);
    pack.reset();
    call.pack = nullptr;
    if (!spoken || !completeHead(call.wave)) {
        return 0;
    }
    // A text with something to say that gave no sound is a failed call (a
    // voice that cannot speak), not a silent success.
    if (call.sampleBytes == 0 && TTS_hasSpeakableText(text, coding)) {
        std::fprintf(stderr, "TTS_fun: the voice pack %s spoke no sound for a text with words in it\n",
                     packPath.c_str());
        return 0;
    }
    return std::fclose(wave.release()) == 0 ? 1 : 0;
}

extern "C" int TTS_fun(const char *wavePath, const char *text, int coding, const char *resourceFolder, int role,
                       int speed, int promptTones)
{
    const TtsVoice voice{role, speed, promptTones, 0, nullptr};
    return TTS_funEx(wavePath, text, coding, resourceFolder, &voice);
}
