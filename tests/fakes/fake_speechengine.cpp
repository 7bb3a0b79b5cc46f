// Stand-in of the speech engine (speech/engine/sytts.h) for the driver's,
// player's and service's own suites, which test their side of the protocol
// without the engine: it keeps the engine's protocol and speaks every
// character outside in-text tags as one short tone (fake_speechengine.h).
//
// Like the engine, it allocates nothing for an instance: the instance record
// sits at the top of the caller's heap and carries a signature that every
// call checks, so a destroyed or foreign handle is refused. State lives in the
// instance; the call log is the recorder's (locked), so instances on several
// threads run at once.
#include "tests/fakes/fake_speechengine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include "speech/engine/irf_format.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {

namespace se = navi::fake::speechengine;

// Imitates a speech engine's C interface and turns text into tones that a test can predict.
// syTTS_CreateG checks the resource packs and places an Instance in the caller's heap; parameters
// then fill it, above all the output callback and the code page. syTTS_SynthText and syTTS_Run
// both go through run() and speak(), which decode the text, drop its tags and send a start notice
// and then sound blocks through send(). The refused speakers, block formats and mute switch are
// shared by all instances, guarded by one mutex and cleared at each fake reset.
constexpr uint8_t kSignature[16] = {'n', 'a', 'v', 'i', '-', 't', 'o', 'n', 'e', '-', 's', 't', 'a', 'n', 'd', 'n'};
constexpr uint32_t kHeadReadBytes = 512;   // the cache's first block
constexpr int kMaxParams = 48;
constexpr uint32_t kStartNoticeValue = 1;
// The tone of a character is the base plus its code modulo the steps, times the step width, so
// tones lie between 300 and 930 Hz.
constexpr uint32_t kToneBaseHz = 300;
constexpr uint32_t kToneStepHz = 10;
constexpr uint32_t kToneSteps = 64;
constexpr uint8_t kVersionMajor = 5;
constexpr uint8_t kVersionMinor = 0;
constexpr uint16_t kVersionBuild = 28;
constexpr double kPi = 3.14159265358979323846;

// Lives in the caller's heap and is found again only by its signature. It holds no owned
// resources, so destroying it needs no destructor call.
struct Instance {
    uint8_t signature[16];
    void *userData;
    syOutputCB output;
    uint32_t codePage;
    // Only the pointer is kept, so the caller's buffer must stay valid and unchanged until
    // syTTS_Run has returned.
    const void *text;         // SYTTS_PARAM_TEXT / _TEXT_LENGTH, for syTTS_Run
    int32_t textLength;
    // Atomic because syTTS_Exit may come from another thread, or from inside the output callback,
    // while run() is at work.
    std::atomic<int32_t> running;
    std::atomic<int32_t> exitRequested;
    int paramCount;
    uint32_t paramIds[kMaxParams];
    intptr_t paramValues[kMaxParams];
};

// Guards the test controls below. Each helper copies what it needs and unlocks before returning,
// so the mutex is never held while an output callback runs and a callback may change the controls.
std::mutex s_controlMutex;
std::vector<int> s_refused;
std::vector<unsigned> s_blockFormats;
bool s_mute = false;
// Declared after the state it clears, so that state is already built when the resetter is
// registered.
const bool s_registered = onReset([] {
    std::lock_guard<std::mutex> lock(s_controlMutex);
    s_refused.clear();
    s_blockFormats.clear();
    s_mute = false;
});

bool mute()
{
    std::lock_guard<std::mutex> lock(s_controlMutex);
    return s_mute;
}

// Blocks past the end of the list keep its last format: with two codes set, blocks 0 and 1 use one
// each and block 5 uses the second again. An empty list means 16 kHz s16 throughout.
uint32_t blockFormat(size_t block)
{
    std::lock_guard<std::mutex> lock(s_controlMutex);
    if (s_blockFormats.empty()) {
        return SYTTS_FORMAT_16K_S16;
    }
    return s_blockFormats[std::min(block, s_blockFormats.size() - 1)];
}

bool refused(intptr_t speaker)
{
    std::lock_guard<std::mutex> lock(s_controlMutex);
    for (int id : s_refused) {
        if (id == speaker) {
            return true;
        }
    }
    return false;
}

// Reads sizeof(kSignature) bytes through the handle before it knows what it is, so even a foreign
// handle must point at readable memory. Null, foreign and destroyed handles all come back as null.
Instance *instanceOf(syHandle handle)
{
    auto *instance = static_cast<Instance *>(handle);
    if (instance == nullptr || std::memcmp(instance->signature, kSignature, sizeof(kSignature)) != 0) {
        return nullptr;
    }
    return instance;
}

bool powerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// A cache is all or nothing: either both pointers are null, and the block sizes are then ignored,
// or both are set and both sizes are powers of two. A block size of 512 passes, 0 and 768 do not.
bool descriptorAccepted(const syResPackDesc &desc)
{
    if (desc.read == nullptr) {
        return false;
    }
    if (desc.cacheTags == nullptr && desc.cacheBlocks == nullptr) {
        return true;
    }
    return desc.cacheTags != nullptr && desc.cacheBlocks != nullptr && powerOfTwo(desc.blockSize) &&
           powerOfTwo(desc.blockCount);
}

uint32_t readU32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Reads a pack's head as the engine opens it: through its cache's first block
// when it has one, else the head alone.
syStatus openPack(const syResPackDesc &desc, bool first)
{
    uint8_t head[navi::irf::kHeadBytes];
    const uint8_t *bytes = head;
    if (desc.cacheBlocks != nullptr && desc.blockSize >= navi::irf::kHeadBytes) {
        // Reads into the caller's own cache memory, never beyond its first block: a block size of
        // 256 reads 256 bytes, one of 4096 reads 512. Blocks too small for the head fall back to
        // the local buffer.
        const uint32_t block = desc.blockSize < kHeadReadBytes ? desc.blockSize : kHeadReadBytes;
        if (desc.read(desc.host, desc.cacheBlocks, 0, block) == 0) {
            return SYTTS_ERR_STATUS;
        }
        bytes = desc.cacheBlocks;
    } else if (desc.read(desc.host, head, 0, sizeof(head)) == 0) {
        return SYTTS_ERR_STATUS;
    }
    // Checked before the magic number, so a first pack whose size field is zero reports a resource
    // error even if its magic is wrong as well.
    if (readU32(bytes + navi::irf::kPackSizeOffset) == 0) {
        return SYTTS_ERR_RESOURCE;
    }
    const uint16_t magic = static_cast<uint16_t>(bytes[navi::irf::kMagicOffset] | (bytes[navi::irf::kMagicOffset + 1] << 8));
    // Only the first pack has to carry the magic number; later ones pass with any value there.
    if (first && magic != navi::irf::kMagic) {
        return SYTTS_ERR_MAGIC;
    }
    return SYTTS_OK;
}

// Values of these parameters are addresses. syTTS_SetParam logs them as "ptr" or "null", and
// busyParam() locks them during synthesis.
bool isPointerParam(uint32_t id)
{
    switch (id) {
    case SYTTS_PARAM_CHANGE_CB:
    case SYTTS_PARAM_TEXT:
    case SYTTS_PARAM_INPUT_CB:
    case SYTTS_PARAM_PROGRESS_CB:
    case SYTTS_PARAM_OUTPUT_CB:
    case SYTTS_PARAM_PULL_NOTIFY_CB:
    case SYTTS_PARAM_PULL_BUFFER:
        return true;
    default:
        return false;
    }
}

// Parameters that may not change while the instance is speaking. Others, such as speed, volume and
// the speakers, can still be set from inside the output callback.
bool busyParam(uint32_t id)
{
    return isPointerParam(id) || id == SYTTS_PARAM_LANGUAGE || id == SYTTS_PARAM_CODE_PAGE ||
           id == SYTTS_PARAM_INPUT_MODE || id == SYTTS_PARAM_TEXT_LENGTH || id == SYTTS_PARAM_PULL_BUFFER_SIZE ||
           id == SYTTS_PARAM_PULL_PREFETCH;
}

bool inRange(intptr_t value, intptr_t low, intptr_t high) { return value >= low && value <= high; }

// The status a parameter value gets (the engine's checks, speakers by the
// refused list).
syStatus checkParam(uint32_t id, intptr_t value)
{
    switch (id) {
    case SYTTS_PARAM_LANGUAGE:
        return value == 3 ? SYTTS_ERR_UNSUPPORTED : inRange(value, 0, 2) ? SYTTS_OK : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_CODE_PAGE:
        switch (value) {
        case SYTTS_CP_US: case SYTTS_CP_GBK: case SYTTS_CP_BIG5: case SYTTS_CP_UTF16LE:
        case SYTTS_CP_UTF16BE: case SYTTS_CP_PHONETIC: case SYTTS_CP_UTF8:
            return SYTTS_OK;
        default:
            return SYTTS_ERR_PARAM_VALUE;
        }
    case SYTTS_PARAM_TEXT_MARKUP:
        return value == 2 ? SYTTS_ERR_UNSUPPORTED : inRange(value, 0, 1) ? SYTTS_OK : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_SPEAKER:
    case SYTTS_PARAM_CN_SPEAKER:
    case SYTTS_PARAM_EN_SPEAKER:
        // Speakers 1 to 25, 51 to 56 and 99 exist unless a test refuses them. The gaps, such as 26
        // or 57, answer "not present", the same as a refused speaker, while 0 and 100 are bad
        // values.
        if (inRange(value, 1, 25) || inRange(value, 51, 56) || value == 99) {
            return refused(value) ? SYTTS_ERR_NOT_PRESENT : SYTTS_OK;
        }
        return inRange(value, 26, 98) ? SYTTS_ERR_NOT_PRESENT : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_SPEED:
    case SYTTS_PARAM_PITCH:
    case SYTTS_PARAM_VOLUME:
        return inRange(value, -32768, 32767) ? SYTTS_OK : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_GAIN:
        return inRange(value, 0, 10) ? SYTTS_OK : SYTTS_ERR_PARAM_VALUE;
    case SYTTS_PARAM_PROGRESS_POS:
    case SYTTS_PARAM_PROGRESS_LEN:
    case 768: case 1026: case 1027:
        return SYTTS_ERR_NOT_PRESENT;
    default:
        if (inRange(id, 1536, 1541)) {
            return SYTTS_ERR_NOT_PRESENT;
        }
        // Known parameters whose value is not checked. An id that matches none of these ranges is
        // the only way to get SYTTS_ERR_PARAM_ID, which syTTS_GetParam relies on to tell unknown
        // ids from known ones.
        if (id == SYTTS_PARAM_CHANGE_CB || inRange(id, 256, 261) || inRange(id, 512, 518) || inRange(id, 769, 774) ||
            id == SYTTS_PARAM_OUTPUT_VOICE || id == SYTTS_PARAM_OUTPUT_CB || inRange(id, 1280, 1285) ||
            id == SYTTS_PARAM_USER_MODE || inRange(id, 4097, 4100)) {
            return SYTTS_OK;
        }
        return SYTTS_ERR_PARAM_ID;
    }
}

// Keeps one entry per id, so setting an id again overwrites its value and takes no new slot. Once
// kMaxParams ids are held a new one is left out, while those already held can still be changed.
void storeParam(Instance *instance, uint32_t id, intptr_t value)
{
    for (int i = 0; i < instance->paramCount; ++i) {
        if (instance->paramIds[i] == id) {
            instance->paramValues[i] = value;
            return;
        }
    }
    if (instance->paramCount < kMaxParams) {
        instance->paramIds[instance->paramCount] = id;
        instance->paramValues[instance->paramCount] = value;
        ++instance->paramCount;
    }
}

// Length in bytes of a NUL-terminated text in a code page (16-bit units for
// the UTF-16 pages).
int32_t measure(const void *text, uint32_t codePage)
{
    // A single zero byte does not end UTF-16 text, since "A" already contains one; both bytes of a
    // unit must be zero. The bytes 41 00 00 00 measure 2. The terminator is not counted.
    if (codePage == SYTTS_CP_UTF16LE || codePage == SYTTS_CP_UTF16BE) {
        const auto *bytes = static_cast<const uint8_t *>(text);
        int32_t units = 0;
        while (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0) {
            ++units;
        }
        return 2 * units;
    }
    return static_cast<int32_t>(std::strlen(static_cast<const char *>(text)));
}

const char *converterName(uint32_t codePage)
{
    switch (codePage) {
    case SYTTS_CP_GBK: return "GBK";
    case SYTTS_CP_BIG5: return "windows-950";
    case SYTTS_CP_US: return "ibm-437";
    case SYTTS_CP_UTF16LE: return "UTF-16LE";
    case SYTTS_CP_UTF16BE: return "UTF-16BE";
    case SYTTS_CP_UTF8: return "UTF-8";
    default: return nullptr;  // phonetic symbols: one byte, one symbol
    }
}

// The code points of length bytes of text in a code page (undecodable bytes
// become U+FFFD).
std::u32string decode(const void *text, int32_t length, uint32_t codePage)
{
    std::u32string out;
    const auto *bytes = static_cast<const uint8_t *>(text);
    const char *name = converterName(codePage);
    if (name == nullptr) {
        for (int32_t i = 0; i < length; ++i) {
            out += static_cast<char32_t>(bytes[i]);
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        return out;
    }
    // No converter used here makes more UTF-16 units than it reads bytes, so length units are
    // enough; the extra one leaves room for the terminator.
    std::u16string units(static_cast<size_t>(length) + 1, u'\0');
    // ucnv_open may leave a warning in status, so it is cleared before the next call.
    status = U_ZERO_ERROR;
    const int32_t count = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                        reinterpret_cast<const char *>(bytes), length, &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        return out;
    }
    for (int32_t i = 0; i < count;) {
        UChar32 c;
        // Advances i by one unit, or by two for a surrogate pair, which is why the loop header has
        // no increment.
        U16_NEXT(units.data(), i, count, c);
        out += static_cast<char32_t>(c);
    }
    return out;
}

// Used for the logged text, which is thus UTF-8 whatever the instance's code page. U+1F600 takes
// the last branch and becomes F0 9F 98 80.
std::string toUtf8(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The characters spoken: everything outside complete tags; an opening
// bracket without its closing one is a character.
std::u32string spoken(const std::u32string &text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // An ASCII bracket is closed only by an ASCII one, a full-width bracket only by a
        // full-width one.
        const char32_t close = c == U'[' ? U']' : c == U'\uFF3B' ? U'\uFF3D' : 0;
        if (close != 0) {
            const size_t end = text.find(close, i + 1);
            if (end != std::u32string::npos) {
                // Jumps to the closing bracket, and the loop's increment then steps past it:
                // "[x]a" leaves "a". Tags do not nest, so "[a[b]c]" ends its tag at the first "]"
                // and leaves "c]".
                i = end;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Sends one block; false when synthesis stops (callback result or exit).
bool send(Instance *instance, uint32_t code, const void *data, uint32_t length, syStatus *result)
{
    // Leaves result alone, so a run ended by syTTS_Exit still returns SYTTS_OK. Only a callback's
    // nonzero answer becomes the status, cut to its low 16 bits: -1 gives 0xFFFF.
    if (instance->exitRequested.load()) {
        return false;
    }
    const int answer = instance->output(instance->userData, code, data, length);
    if (answer != 0) {
        *result = static_cast<syStatus>(answer) & 0xFFFFu;
        return false;
    }
    return true;
}

// The samples of one character: a tone, then silence, little-endian s16.
std::vector<uint8_t> characterBytes(char32_t c)
{
    constexpr int toneSamples = se::kSampleRate / 1000 * se::kToneMs;
    constexpr int gapSamples = se::kSampleRate / 1000 * se::kGapMs;
    // Two bytes a sample, all zero at first. The loop below fills just the tone, so the gap after
    // it is silence already.
    std::vector<uint8_t> bytes(2 * (toneSamples + gapSamples), 0);
    // 'A' (65) gives 65 % 64 = 1 and so 310 Hz; U+4E2D gives 45 and so 750 Hz. Characters whose
    // codes differ by a multiple of 64 sound alike.
    const double hz = kToneBaseHz + (static_cast<uint32_t>(c) % kToneSteps) * kToneStepHz;
    for (int i = 0; i < toneSamples; ++i) {
        const auto s = static_cast<int16_t>(std::lround(se::kAmplitude * std::sin(2 * kPi * hz * i / se::kSampleRate)));
        bytes[2 * i] = static_cast<uint8_t>(s & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    return bytes;
}

// Without an output callback there is nobody to send to, so the call succeeds without a notice or
// any sound.
syStatus speak(Instance *instance, const void *text, int32_t length)
{
    if (instance->output == nullptr) {
        return SYTTS_OK;
    }
    const std::u32string characters = spoken(decode(text, length, instance->codePage));
    syStatus result = SYTTS_OK;
    const uint32_t notice = kStartNoticeValue;
    // The notice goes out even when muted or when no characters are left to speak. mute() is read
    // only after it was sent, so a callback that turns mute on during the notice stops the sound.
    if (!send(instance, SYTTS_FORMAT_NOTICE, &notice, sizeof(notice), &result) || mute()) {
        return result;
    }
    // Counts sound blocks over the whole text, not per character, and leaves out the notice;
    // blockFormat() picks the format by this number.
    size_t block = 0;
    for (char32_t c : characters) {
        const std::vector<uint8_t> bytes = characterBytes(c);
        // Each character is cut up on its own, so its last block may be short and no block holds
        // samples of two characters.
        for (size_t at = 0; at < bytes.size(); at += se::kMaxBlockBytes) {
            const size_t n = std::min<size_t>(se::kMaxBlockBytes, bytes.size() - at);
            if (!send(instance, blockFormat(block++), bytes.data() + at, static_cast<uint32_t>(n), &result)) {
                return result;
            }
        }
    }
    return result;
}

syStatus run(Instance *instance, const void *text, int32_t length)
{
    instance->running.store(1);
    // Clears an exit left over from an earlier run, which would otherwise stop this one before its
    // start notice.
    instance->exitRequested.store(0);
    const syStatus result = speak(instance, text, length);
    instance->running.store(0);
    return result;
}

}  // namespace

namespace navi::fake::speechengine {

void setRefusedSpeakers(const std::vector<int> &speakers)
{
    std::lock_guard<std::mutex> lock(s_controlMutex);
    s_refused = speakers;
}

// One code per sound block, in sending order; the last one then repeats.
void setBlockFormats(const std::vector<unsigned> &codes)
{
    std::lock_guard<std::mutex> lock(s_controlMutex);
    s_blockFormats = codes;
}

void setMute(bool on)
{
    std::lock_guard<std::mutex> lock(s_controlMutex);
    s_mute = on;
}

}  // namespace navi::fake::speechengine

// A nonzero scripted result wins over every check here and leaves the handle unwritten. Otherwise
// the order is arguments, heap size, all descriptors, then the heads of the packs; the first
// failure is returned.
syStatus syTTS_CreateG(syHandle *handle, void *heap, uint32_t heapSize, void *userData, const syResPackDesc *packs,
                       uint32_t packCount, uint32_t reserved)
{
    // Stands in for a missing first pack, so that the call can be logged before the arguments are
    // checked.
    const syResPackDesc none{};
    const syResPackDesc &first = packs != nullptr && packCount > 0 ? packs[0] : none;
    const int32_t scripted = record(__func__, {arg(heapSize), argPtr(userData), arg(packCount), arg(first.blockSize),
                                               arg(first.blockCount), arg(first.extraBlocks), argPtr(first.cacheTags),
                                               argPtr(first.cacheBlocks), argPtr(first.host), argPtr(
                                                   reinterpret_cast<const void *>(first.read)),
                                               argPtr(reinterpret_cast<const void *>(first.map)),
                                               arg(static_cast<int64_t>(first.reserved)), arg(reserved)});
    if (scripted != 0) {
        return static_cast<syStatus>(scripted);
    }
    if (handle == nullptr || heap == nullptr || packs == nullptr || packCount == 0) {
        return SYTTS_ERR_ARGUMENT;
    }
    if (heapSize < SYTTS_MIN_HEAP) {
        return SYTTS_ERR_HEAP_SMALL;
    }
    // All descriptors are checked before any pack is read, so a bad later one is refused without a
    // single read callback.
    for (uint32_t i = 0; i < packCount; ++i) {
        if (!descriptorAccepted(packs[i])) {
            return SYTTS_ERR_ARGUMENT;
        }
    }
    for (uint32_t i = 0; i < packCount; ++i) {
        const syStatus status = openPack(packs[i], i == 0);
        if (status != SYTTS_OK) {
            return status;
        }
    }
    // The record at the top of the heap, aligned down.
    auto top = reinterpret_cast<uintptr_t>(heap) + heapSize - sizeof(Instance);
    // Rounds down so that the record stays inside the heap: with an alignment of 8, 0x1007 becomes
    // 0x1000. The mask works because an alignment is a power of two.
    top &= ~static_cast<uintptr_t>(alignof(Instance) - 1);
    // Builds the record in place with every field zero or null, so nothing is allocated and the
    // heap stays the caller's, to be freed only after the last use of the handle.
    auto *instance = new (reinterpret_cast<void *>(top)) Instance{};
    std::memcpy(instance->signature, kSignature, sizeof(kSignature));
    instance->userData = userData;
    // Not entered in the parameter list; syTTS_GetParam has the same default of its own, so the
    // two must change together.
    instance->codePage = SYTTS_CP_GBK;
    *handle = instance;
    return SYTTS_OK;
}

syStatus syTTS_Destroy(syHandle handle)
{
    const int32_t scripted = record(__func__, {argPtr(handle)});
    Instance *instance = instanceOf(handle);
    if (instance == nullptr) {
        return SYTTS_ERR_HANDLE;
    }
    // A bad handle outranks the script here, unlike in syTTS_CreateG. A nonzero scripted result
    // then returns early and leaves the instance alive.
    if (scripted != 0) {
        return static_cast<syStatus>(scripted);
    }
    if (instance->running.load()) {
        return SYTTS_ERR_BUSY;
    }
    // One changed byte is enough for instanceOf() to refuse the handle from now on. The memory
    // itself goes back to the caller untouched otherwise.
    instance->signature[0] = 0;
    return SYTTS_OK;
}

syStatus syTTS_SetParam(syHandle handle, uint32_t id, intptr_t value)
{
    const int32_t scripted =
        record(__func__, {argPtr(handle), arg(id), isPointerParam(id) ? argPtr(reinterpret_cast<const void *>(value))
                                                                      : arg(static_cast<int64_t>(value))});
    Instance *instance = instanceOf(handle);
    if (instance == nullptr) {
        return SYTTS_ERR_HANDLE;
    }
    if (scripted != 0) {
        return static_cast<syStatus>(scripted);
    }
    // Checked before the value, so a locked parameter reports busy during a run even if its value
    // is bad as well.
    if (instance->running.load() && busyParam(id)) {
        return SYTTS_ERR_BUSY;
    }
    const syStatus status = checkParam(id, value);
    if (status != SYTTS_OK) {
        return status;
    }
    // Only these four parameters affect synthesis. The rest, speed, pitch and volume included, are
    // kept just for syTTS_GetParam and do not alter the tones.
    switch (id) {
    case SYTTS_PARAM_OUTPUT_CB:
        instance->output = reinterpret_cast<syOutputCB>(value);
        break;
    case SYTTS_PARAM_CODE_PAGE:
        instance->codePage = static_cast<uint32_t>(value);
        break;
    case SYTTS_PARAM_TEXT:
        instance->text = reinterpret_cast<const void *>(value);
        break;
    case SYTTS_PARAM_TEXT_LENGTH:
        instance->textLength = static_cast<int32_t>(value);
        break;
    default:
        break;
    }
    storeParam(instance, id, value);
    return SYTTS_OK;
}

syStatus syTTS_GetParam(syHandle handle, uint32_t id, intptr_t *value)
{
    const int32_t scripted = record(__func__, {argPtr(handle), arg(id), argPtr(value)});
    Instance *instance = instanceOf(handle);
    if (instance == nullptr) {
        return SYTTS_ERR_HANDLE;
    }
    // A null value pointer is refused before the script is looked at, so a scripted result cannot
    // hide it.
    if (value == nullptr) {
        return SYTTS_ERR_ARGUMENT;
    }
    if (scripted != 0) {
        return static_cast<syStatus>(scripted);
    }
    for (int i = 0; i < instance->paramCount; ++i) {
        if (instance->paramIds[i] == id) {
            *value = instance->paramValues[i];
            return SYTTS_OK;
        }
    }
    *value = id == SYTTS_PARAM_CODE_PAGE ? SYTTS_CP_GBK : 0;
    // Only an unknown id fails here. A speaker never set yields 0 and SYTTS_OK, although
    // checkParam() would refuse 0 as a value to set. The output has been written in either case.
    return checkParam(id, *value) == SYTTS_ERR_PARAM_ID ? SYTTS_ERR_PARAM_ID : SYTTS_OK;
}

syStatus syTTS_SynthText(syHandle handle, const void *text, int32_t length)
{
    // Looked up before logging, since the text can be decoded for the log only with the instance's
    // code page. A bad handle therefore logs "?" for its text, and a scripted result is ignored on
    // this path.
    Instance *instance = instanceOf(handle);
    if (instance == nullptr || text == nullptr) {
        record(__func__, {argPtr(handle), text == nullptr ? "null" : "?", arg(length)});
        return instance == nullptr ? SYTTS_ERR_HANDLE : SYTTS_ERR_ARGUMENT;
    }
    // A negative length means the text is terminated and gets measured; the log still shows the
    // length as it was passed.
    const int32_t bytes = length < 0 ? measure(text, instance->codePage) : length;
    const int32_t scripted = record(__func__, {argPtr(handle), toUtf8(decode(text, bytes, instance->codePage)), arg(length)});
    if (scripted != 0) {
        return static_cast<syStatus>(scripted);
    }
    if (instance->running.load()) {
        return SYTTS_ERR_BUSY;
    }
    return run(instance, text, bytes);
}

syStatus syTTS_Run(syHandle handle)
{
    const int32_t scripted = record(__func__, {argPtr(handle)});
    Instance *instance = instanceOf(handle);
    if (instance == nullptr) {
        return SYTTS_ERR_HANDLE;
    }
    if (scripted != 0) {
        return static_cast<syStatus>(scripted);
    }
    if (instance->running.load()) {
        return SYTTS_ERR_BUSY;
    }
    // With no text set the run succeeds without even a start notice, so the output callback is not
    // called.
    if (instance->text == nullptr) {
        return SYTTS_OK;
    }
    // A length never set is 0, not negative, so such a run sends the start notice and no sound.
    // Set a negative length to have the text measured.
    const int32_t bytes = instance->textLength < 0 ? measure(instance->text, instance->codePage) : instance->textLength;
    return run(instance, instance->text, bytes);
}

syStatus syTTS_Exit(syHandle handle)
{
    const int32_t scripted = record(__func__, {argPtr(handle)});
    Instance *instance = instanceOf(handle);
    if (instance == nullptr) {
        return SYTTS_ERR_HANDLE;
    }
    if (scripted != 0) {
        return static_cast<syStatus>(scripted);
    }
    // With nothing running there is nothing to stop, and this too is reported as SYTTS_ERR_BUSY.
    if (!instance->running.load()) {
        return SYTTS_ERR_BUSY;
    }
    // Only raises the flag and does not wait. send() looks at it before each block, so a block
    // already handed to the callback is finished first.
    instance->exitRequested.store(1);
    return SYTTS_OK;
}

syStatus syTTS_GetVersion(uint8_t *major, uint8_t *minor, uint16_t *build)
{
    // The result is dropped, so a script cannot change what this call returns; a hook set for it
    // still runs.
    record(__func__, {argPtr(major), argPtr(minor), argPtr(build)});
    if (major == nullptr || minor == nullptr || build == nullptr) {
        return SYTTS_ERR_ARGUMENT;
    }
    *major = kVersionMajor;
    *minor = kVersionMinor;
    *build = kVersionBuild;
    return SYTTS_OK;
}
