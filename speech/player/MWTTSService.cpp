// MWTTSService: the second prompt player (see MWTTSService.h).
#include "speech/player/MWTTSService.h"

#include <utility>

#include "Engine/GPI_CODE/gpi_text.h"
#include "MobilePhone/MiddleWare/Common/MWApp.h"
#include "platform/host/host_env.h"

using navi::platform::AudioSession;
using navi::speech::PlayerSeams;

namespace {

// Input coding of the texts handed to the synthesis: UTF-8.
constexpr int kSynthesisUtf8 = 1;

struct SharedState {
    std::mutex mutex;  // the class-wide lock
    std::shared_ptr<MWTTSService> instance;
    PlayerSeams seams;
};

SharedState &shared()
{
    // Never destroyed: a host may still call the class side during exit.
    static SharedState *state = new SharedState;
    return *state;
}

}  // namespace

MWTTSService::MWTTSService(PlayerSeams seams, std::string resourcePath)
    : TtsPlayerBase(std::move(seams)), ttsResourcePath(std::move(resourcePath))
{
}

MWTTSService::~MWTTSService() = default;

namespace {

// The shared player, made under the class-wide lock when there is none; a
// path, when given, is stored in it (also when it exists already).
std::shared_ptr<MWTTSService> sharedPlayer(const std::string *path)
{
    SharedState &state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.instance) {
        state.instance = std::make_shared<MWTTSService>(state.seams, path != nullptr ? *path : std::string());
        // The player speaks in the background and lowers other apps' audio.
        AudioSession &session = AudioSession::shared();
        session.setCategory(AudioSession::Category::Playback);
        session.setProperty(AudioSession::Property::DuckOthers, 1);
        session.setActive(true);
    } else if (path != nullptr) {
        state.instance->setTtsResourcePath(*path);
    }
    return state.instance;
}

}  // namespace

std::shared_ptr<MWTTSService> MWTTSService::sharedInstance() { return sharedPlayer(nullptr); }

std::shared_ptr<MWTTSService> MWTTSService::sharedInstanceWithResourcePath(const std::string &path)
{
    return sharedPlayer(&path);
}

void MWTTSService::releaseInstance()
{
    std::shared_ptr<MWTTSService> released;  // destroyed after the lock is let go
    SharedState &state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    released = std::move(state.instance);
}

void MWTTSService::setDefaultSeams(PlayerSeams seams)
{
    SharedState &state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.seams = std::move(seams);
}

void MWTTSService::TTSPlayByCStr(const void *text, int32_t priority)
{
    if (text == nullptr) return;
    switch (codingType.load()) {
    case kCodingEngineText: {
        std::string utf8;
        if (!navi::gpi::detail::utf8FromEngineText(static_cast<const GCHAR *>(text), utf8)) return;
        playSoundWithString(utf8, priority);
        break;
    }
    case kCodingUtf8:
        playSoundWithString(static_cast<const char *>(text), priority);
        break;
    default:
        break;  // a coding the player does not read
    }
}

void MWTTSService::setDelegate(std::weak_ptr<MWTTSServiceDelegate> newDelegate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    delegate = std::move(newDelegate);
}

std::shared_ptr<MWTTSServiceDelegate> MWTTSService::liveDelegate() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate.lock();
}

void MWTTSService::setTtsResourcePath(const std::string &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ttsResourcePath = path;
}

std::string MWTTSService::getTtsResourcePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ttsResourcePath;
}

void MWTTSService::setTtsFolderName(const std::string &name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ttsFolderName = name;
}

std::string MWTTSService::getTtsFolderName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ttsFolderName;
}

std::string MWTTSService::wavePath() const { return navi::platform::documentsFolder() + "/VoiceDataService.wav"; }

MWTTSService::SynthesisCall MWTTSService::synthesize(const SynthesisRequest &request)
{
    // The voice as it is now: later changes reach the next prompt only.
    const int32_t language = languageIndex.load();
    const int32_t role = beQuendraDialect.load() != 0 ? kRoleCelebrity : speakerIndex.load();
    return [synthesis = seams().synthesisEx, request, role, speed = voiceSpeed.load(), prompts = usePrompts.load(),
            language = (language == kLanguageChinese || language == kLanguageEnglish) ? language : 0,
            folder = getTtsFolderName()] {
        // No resource folder: there is no voice to speak with.
        if (synthesis == nullptr || request.resourceFolder.empty()) return 0;
        const TtsVoice voice{role, speed, prompts, language, folder.c_str()};
        return synthesis(request.wavePath.c_str(), request.text.c_str(), kSynthesisUtf8,
                         request.resourceFolder.c_str(), &voice);
    };
}

AudioSession::Category MWTTSService::playbackCategory() const { return AudioSession::Category::Playback; }

bool MWTTSService::backgroundCondition() { return isEngineInit.load() == 1 && hasGuideRoute() && !interrupted(); }

void MWTTSService::willTransform()
{
    if (auto d = liveDelegate()) d->transformWillBegin();
}

void MWTTSService::didTransform(bool succeeded)
{
    if (auto d = liveDelegate()) {
        if (succeeded) {
            d->transformDidFinished();
        } else {
            d->transformDidFailed();
        }
    }
}

void MWTTSService::willPlay()
{
    if (auto d = liveDelegate()) d->playerWillBeginPlaying();
}

void MWTTSService::didStop()
{
    if (auto d = liveDelegate()) d->playerDidStopPlaying();
}

void MWTTSService::didFinish(bool successfully)
{
    if (auto d = liveDelegate()) d->playerDidFinishPlaying(successfully);
}
