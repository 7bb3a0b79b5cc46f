// navi-say's library (see say.h).
#include "tools/navi-say/say.h"

#include <stdlib.h>
#include <unistd.h>
#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/audio/file_sink.h"
#include "platform/audio/wave_reader.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "speech/driver/tts_fun.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/irf_format.h"
#include "speech/engine/sytts.h"
#include "speech/player/MWTTS.h"

// The observer is the real back end's; an engine still on the recording
// stand-in has none, and the tool then counts no units. A weak reference
// does not pull the back end into the link by itself.
#pragma weak syBack_SetObserver

namespace navi::say {

namespace {

namespace fs = std::filesystem;
using platform::RunLoop;

// How far the virtual clock moves per step while the player works.
constexpr int64_t kStepMs = 20;
// Wall time a synthesis and its playback may take.
constexpr int64_t kWaitLimitMs = 120000;
// The name of the kept copy under the process's keep folder.
constexpr const char *kKeptName = "say.wav";

struct CodePageName {
    int32_t codePage;
    const char *converter;  // ICU's name
};
// Phonetic notation (23456) is read byte by byte from ASCII.
constexpr CodePageName kCodePages[] = {
    {SYTTS_CP_GBK, "windows-936"},       {SYTTS_CP_BIG5, "windows-950"},     {SYTTS_CP_US, "ibm-437"},
    {SYTTS_CP_PHONETIC, "US-ASCII"},     {SYTTS_CP_UTF8, "UTF-8"},           {SYTTS_CP_UTF16LE, "UTF-16LE"},
    {SYTTS_CP_UTF16BE, "UTF-16BE"},
};

const char *converterName(int32_t codePage)
{
    for (const CodePageName &c : kCodePages) {
        if (c.codePage == codePage) return c.converter;
    }
    return nullptr;
}

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte or character it cannot take.
Converter strictConverter(const char *name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    return c;
}

// ---- What reaches the driver: the engine hook ----------------------------------------

struct HookState {
    std::mutex mutex;
    std::optional<int32_t> pitch;
    std::optional<int32_t> volume;
    int32_t codePage = kDefaultCodePage;
    std::string spoken;  // the text of the running synthesis in the code page
};

HookState &hookState()
{
    static HookState state;
    return state;
}

const void *EngineHook(void *engine, const char *text)
{
    HookState &s = hookState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto *handle = static_cast<syHandle>(engine);
    if (s.pitch && syTTS_SetParam(handle, SYTTS_PARAM_PITCH, *s.pitch) != SYTTS_OK) return nullptr;
    if (s.volume && syTTS_SetParam(handle, SYTTS_PARAM_VOLUME, *s.volume) != SYTTS_OK) return nullptr;
    if (syTTS_SetParam(handle, SYTTS_PARAM_CODE_PAGE, s.codePage) != SYTTS_OK) return nullptr;
    std::optional<std::string> converted = convertText(text, s.codePage);
    if (!converted) return nullptr;
    s.spoken = std::move(*converted);
    return s.spoken.data();
}

// ---- The player's side: synthesis result, outcomes, units ---------------------------

// The state of the say() in progress, shared with the synthesis thread and
// the loop's callbacks.
struct CallState {
    std::atomic<bool> synthesised{false};
    std::atomic<int> synthesisResult{0};
    std::atomic<bool> playing{false};
    std::atomic<bool> dropped{false};
    std::atomic<int64_t> units{0};
    // The observer's records (guarded by g_callMutex, as the call itself).
    std::vector<SayUnit> unitRecords;
    std::vector<SayFrame> frameRecords;
    uint32_t pass = 0;
    bool passHasUnit = false;
    bool passHasFrame = false;
    uint32_t lastUnit = 0;
    uint64_t lastFirstSample = 0;
    uint64_t lastFrame = 0;
};

std::mutex g_callMutex;
CallState *g_call = nullptr;  // guarded by g_callMutex

template <typename F>
void withCall(F &&f)
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    if (g_call != nullptr) f(*g_call);
}

// The player's synthesis function: the driver, with its result noted.
int SayTts(const char *wavePath, const char *text, int coding, const char *resourceFolder, int role, int speed,
           int promptTones)
{
    const int result = TTS_fun(wavePath, text, coding, resourceFolder, role, speed, promptTones);
    withCall([result](CallState &c) {
        c.synthesisResult = result;
        c.synthesised = true;
    });
    return result;
}

// A pass starts again at unit positions and sample 0: a unit that does not
// move forward from the previous one, or a frame number that does not, opens
// the next pass.
void OnUnit(void *, const syBackUnitInfo *info)
{
    if (info == nullptr) return;
    withCall([info](CallState &c) {
        if (c.passHasUnit && (info->unit <= c.lastUnit || info->firstSample < c.lastFirstSample)) {
            ++c.pass;
            c.passHasFrame = false;
        }
        c.passHasUnit = true;
        c.lastUnit = info->unit;
        c.lastFirstSample = info->firstSample;
        SayUnit u;
        u.model = info->model;
        u.unit = info->unit;
        u.code = info->code;
        u.syllable = info->syllable;
        for (int j = 0; j < 5; ++j) u.durations[j] = info->durations[j];
        u.firstSample = info->firstSample;
        u.pass = c.pass;
        c.unitRecords.push_back(u);
        if (countsAsUnit(info->code)) ++c.units;
    });
}

void OnFrame(void *, const syBackFrameInfo *info)
{
    if (info == nullptr) return;
    withCall([info](CallState &c) {
        if (c.passHasFrame && info->index <= c.lastFrame) {
            ++c.pass;
            c.passHasUnit = false;
        }
        c.passHasFrame = true;
        c.lastFrame = info->index;
        SayFrame f;
        f.index = info->index;
        f.unit = info->unit;
        f.state = info->state;
        f.voiced = info->voiced;
        f.pitchAim = info->pitchAim;
        f.gain = info->gain;
        f.pass = c.pass;
        c.frameRecords.push_back(f);
    });
}

// The player is the process's one and keeps the sink of its first install:
// that sink, and the folder its copies go to, live as long as the process.
struct ProcessSink {
    std::string keepFolder;
    std::shared_ptr<platform::FileSink> sink;
    ~ProcessSink()
    {
        if (!keepFolder.empty()) {
            std::error_code ec;
            fs::remove_all(keepFolder, ec);
        }
    }
};

std::string makeTempFolder(const char *stem)
{
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    // The process id in the name tells a process's folders from those of
    // others speaking at the same time.
    std::string pattern =
        ((ec ? fs::path("/tmp") : base) / (std::string(stem) + "-" + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    return pattern;
}

ProcessSink *processSink()
{
    static ProcessSink sink;
    static std::once_flag once;
    std::call_once(once, [] {
        sink.keepFolder = makeTempFolder("navi-say-kept");
        if (!sink.keepFolder.empty()) {
            sink.sink = std::make_shared<platform::FileSink>(RunLoop::main(), sink.keepFolder);
        }
    });
    return sink.sink ? &sink : nullptr;
}

// The voice-prompt player over the process's file sink, made on first use.
// Every parameter it reads answers 0: speech on, the app in the foreground.
MWTTS *processPlayer(ProcessSink &sink)
{
    static std::unique_ptr<MWTTS> player;
    static std::once_flag once;
    std::call_once(once, [&sink] {
        speech::PlayerSeams seams;
        seams.synthesis = &SayTts;
        seams.sink = sink.sink;
        std::weak_ptr<platform::FileSink> weakSink = sink.sink;
        seams.outcomes.playing = [weakSink](const std::string &, int type, const std::string &) {
            auto s = weakSink.lock();
            if (!s || type != MWTTSItem::kText) return;
            s->setKeepName(kKeptName);
            withCall([](CallState &c) { c.playing = true; });
        };
        seams.outcomes.dropped = [](const std::string &, int type, int) {
            if (type == MWTTSItem::kText) withCall([](CallState &c) { c.dropped = true; });
        };
        player = std::make_unique<MWTTS>(std::move(seams));
    });
    return player.get();
}

// The folder of links the player reads the voice from; removed when done.
class LinkFolder {
public:
    ~LinkFolder()
    {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);  // removes the links, never what they point to
        }
    }
    // The player's folders: <path>/Dialect for the built-in voices,
    // <path>/Documents (its wave file, and Dialect for downloaded voices);
    // the role's pack linked into both speaker folders.
    bool create(const fs::path &pack, const std::string &speaker, std::string *error)
    {
        path_ = makeTempFolder("navi-say");
        if (path_.empty()) {
            *error = "cannot make a temporary folder";
            return false;
        }
        std::error_code ec;
        const fs::path target = fs::absolute(pack, ec);
        for (const fs::path &dir : {fs::path(path_) / "Dialect" / speaker,
                                    fs::path(path_) / "Documents" / "Dialect" / speaker}) {
            fs::create_directories(dir, ec);
            if (!ec) fs::create_symlink(target, dir / irf::kPackFileName, ec);
            if (ec) {
                *error = "cannot link the voice pack into " + dir.string() + ": " + ec.message();
                return false;
            }
        }
        return true;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

SayResult failure(SayError error, std::string message)
{
    SayResult r;
    r.error = error;
    r.message = std::move(message);
    return r;
}

bool inRange(int32_t v) { return v >= kMinValue && v <= kMaxValue; }

// Valid UTF-8 holds a character beyond U+FFFF exactly where a byte opens a
// four-byte sequence.
bool beyondBmp(const std::string &utf8)
{
    for (unsigned char c : utf8) {
        if (c >= 0xF0) return true;
    }
    return false;
}

}  // namespace

bool knownCodePage(int32_t codePage) { return converterName(codePage) != nullptr; }

std::optional<std::string> convertText(const std::string &utf8, int32_t codePage)
{
    const char *name = converterName(codePage);
    if (name == nullptr) return std::nullopt;
    Converter from = strictConverter("UTF-8");
    Converter to = strictConverter(name);
    if (!from || !to) return std::nullopt;
    // UTF-8 to UTF-16, then to the code page; each step refuses what it
    // cannot convert.
    std::u16string units(utf8.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(from.get(), reinterpret_cast<UChar *>(units.data()),
                                    static_cast<int32_t>(units.size()), utf8.data(),
                                    static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<size_t>(n) * 4 + 4, '\0');
    status = U_ZERO_ERROR;
    const int32_t bytes = ucnv_fromUChars(to.get(), out.data(), static_cast<int32_t>(out.size()),
                                          reinterpret_cast<const UChar *>(units.data()), n, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    out.resize(static_cast<size_t>(bytes));
    out.append(2, '\0');
    return out;
}

std::string resultLine(const SayResult &r)
{
    return "wav " + std::to_string(r.samples.size()) + " " + std::to_string(r.rate) + " " + std::to_string(r.ms) +
           " units " + std::to_string(r.units);
}

SayResult say(const SayOptions &o)
{
    // ---- The request ----
    if (!inRange(o.speed)) return failure(SayError::BadValue, "--speed outside -32768..32767");
    if (o.pitch && !inRange(*o.pitch)) return failure(SayError::BadValue, "--pitch outside -32768..32767");
    if (o.volume && !inRange(*o.volume)) return failure(SayError::BadValue, "--volume outside -32768..32767");
    if (o.text.empty()) return failure(SayError::EmptyText, "the text is empty");
    if (!knownCodePage(o.codePage)) {
        return failure(SayError::UnknownCodePage, "code page " + std::to_string(o.codePage) + " is not one the engine reads");
    }
    if (!convertText(o.text, o.codePage)) {
        return failure(SayError::TextInvalid, o.codePage == kDefaultCodePage
                                                  ? "the text is not valid UTF-8"
                                                  : "the text has characters code page " + std::to_string(o.codePage) +
                                                        " cannot hold (or is not valid UTF-8)");
    }
    // The engine's text is 16-bit: characters beyond U+FFFF cannot take its road.
    if (beyondBmp(o.text)) {
        return failure(SayError::TextInvalid, "the text has characters beyond U+FFFF, which engine text cannot hold");
    }
    char speaker[64];
    if (getSpeakerName(speaker, o.role) == 0) {
        return failure(SayError::NoPackForRole, "role " + std::to_string(o.role) + " has no voice pack");
    }
    std::error_code ec;
    if (!fs::is_directory(o.data, ec)) return failure(SayError::MissingData, "data folder " + o.data + " does not exist");
    const fs::path pack = fs::path(o.data) / "Dialect" / speaker / irf::kPackFileName;
    if (!fs::is_regular_file(pack, ec)) {
        return failure(SayError::MissingData, "data folder " + o.data + " has no voice pack for role " +
                                                  std::to_string(o.role) + " (" + pack.string() + ")");
    }

    if (!o.out.empty()) {
        // A file in a folder that is not there cannot be written: said before the engine starts.
        const fs::path parent = fs::absolute(fs::path(o.out), ec).parent_path();
        if (ec || !fs::is_directory(parent, ec)) {
            return failure(SayError::OutputFailed, "cannot write " + o.out + ": no folder " + parent.string());
        }
    }

    // ---- The folders, the player ----
    ProcessSink *sink = processSink();
    if (sink == nullptr) return failure(SayError::EngineFailed, "cannot make the folder of the kept wave files");
    std::error_code removeEc;
    const fs::path kept = fs::path(sink->keepFolder) / kKeptName;
    fs::remove(kept, removeEc);
    std::string why;
    LinkFolder links;
    if (!links.create(pack, speaker, &why)) return failure(SayError::EngineFailed, why);

    RunLoop &loop = RunLoop::main();
    loop.reset(RunLoop::ClockMode::Virtual);
    loop.bindToCurrentThread();
    platform::setDocumentsFolder(links.path() + "/Documents");
    platform::setNaviDataFolder(links.path());

    CallState call;
    {
        std::lock_guard<std::mutex> lock(g_callMutex);
        g_call = &call;
    }
    {
        HookState &h = hookState();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.pitch = o.pitch;
        h.volume = o.volume;
        h.codePage = o.codePage;
        h.spoken.clear();
    }
    TTS_setEngineHook(&EngineHook);
    syBackObserver observer{};
    observer.unit = &OnUnit;
    observer.frame = &OnFrame;
    const bool observed = &syBack_SetObserver != nullptr;
    if (observed) syBack_SetObserver(&observer);

    MWTTS *player = processPlayer(*sink);
    player->SetTTSRole(o.role);
    player->SetTTSSpeed(o.speed);

    struct Restore {
        bool observed;
        ~Restore()
        {
            TTS_setEngineHook(nullptr);
            if (observed) syBack_SetObserver(nullptr);
            std::lock_guard<std::mutex> lock(g_callMutex);
            g_call = nullptr;
        }
    } restore{observed};

    // ---- The text, as the engine's speech hands it to the player ----
    player->playText(o.text, 0);

    const auto wallStart = std::chrono::steady_clock::now();
    loop.runUntilIdle();
    while (!call.dropped && !(call.synthesised && player->status() == 0)) {
        if (std::chrono::steady_clock::now() - wallStart > std::chrono::milliseconds(kWaitLimitMs)) {
            player->stop();
            return failure(SayError::EngineFailed, "the player did not finish the text");
        }
        if (!call.synthesised) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loop.advance(kStepMs);
    }
    loop.runUntilIdle();
    if (call.dropped) return failure(SayError::EngineFailed, "the player dropped the text");
    if (call.synthesisResult == 0) {
        return failure(SayError::EngineFailed, "the synthesis driver failed (engine error or bad voice pack)");
    }
    if (!call.playing || !fs::is_regular_file(kept, ec)) {
        return failure(SayError::EngineFailed, "the player kept no wave file");
    }

    // ---- The kept file ----
    std::vector<uint8_t> bytes;
    platform::WaveInfo info;
    const platform::WaveError waveError = platform::readWaveFile(kept.string(), &bytes, &info);
    if (waveError != platform::WaveError::None || info.channels != 1 || info.bitsPerSample != 16) {
        return failure(SayError::EngineFailed, std::string("the kept wave file is no 16-bit mono wave (") +
                                                   platform::waveErrorName(waveError) + ")");
    }
    SayResult r;
    r.rate = info.sampleRate;
    r.ms = info.durationMs();
    r.units = call.units;
    {
        std::lock_guard<std::mutex> lock(g_callMutex);
        r.unitRecords = std::move(call.unitRecords);
        r.frameRecords = std::move(call.frameRecords);
    }
    r.samples.resize(info.frames);
    for (uint32_t i = 0; i < info.frames; ++i) {
        const uint8_t *p = bytes.data() + info.dataOffset + 2 * static_cast<size_t>(i);
        r.samples[i] = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
    if (!o.out.empty()) {
        fs::copy_file(kept, o.out, fs::copy_options::overwrite_existing, ec);
        if (ec) return failure(SayError::OutputFailed, "cannot write " + o.out + ": " + ec.message());
    }
    return r;
}

}  // namespace navi::say
