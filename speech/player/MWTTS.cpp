// MWTTS: the application's voice-prompt player (see MWTTS.h).
#include "speech/player/MWTTS.h"

#include <mutex>
#include <utility>

#include "MobilePhone/MiddleWare/CarLinkBridge/OrbecListener.h"
#include "MobilePhone/MiddleWare/Common/MWApp.h"
#include "MobilePhone/MiddleWare/Common/MWPreference.h"
#include "platform/host/host_env.h"

using navi::platform::AudioSession;
using navi::speech::PlayerSeams;

namespace {

// MWPreference's UILanguage value of English.
constexpr int kUILanguageEnglish = 2;
// Input coding of the texts handed to the synthesis: UTF-8.
constexpr int kCodingUtf8 = 1;

// Function-local static, built on first use, so setDefaultSeams can run even during another file's
// static initialisation.
std::mutex &defaultSeamsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to shared state: hold defaultSeamsMutex for as long as it is read or
// written.
PlayerSeams &defaultSeams()
{
    static PlayerSeams seams;
    return seams;
}

}  // namespace

MWTTS::MWTTS(PlayerSeams seams) : TtsPlayerBase(std::move(seams)) {}

MWTTS::~MWTTS() = default;

std::shared_ptr<MWTTS> MWTTS::SharedInstance()
{
    static std::once_flag once;
    // Never destroyed: the engine may still speak while the process exits.
    static std::shared_ptr<MWTTS> *instance = nullptr;
    // Runs once per process, so the instance keeps the seams that were set at the first
    // SharedInstance call.
    std::call_once(once, [] {
        PlayerSeams seams;
        {
            // Held only for the copy; the player is constructed after the lock is released.
            std::lock_guard<std::mutex> lock(defaultSeamsMutex());
            seams = defaultSeams();
        }
        instance = new std::shared_ptr<MWTTS>(std::make_shared<MWTTS>(std::move(seams)));
    });
    return *instance;
}

// Must come before the first SharedInstance call to reach the shared player; later calls change
// only the stored defaults.
void MWTTS::setDefaultSeams(PlayerSeams seams)
{
    std::lock_guard<std::mutex> lock(defaultSeamsMutex());
    defaultSeams() = std::move(seams);
}

// Reads the preference on each call; any UILanguage value other than 2 gives the Chinese role.
int32_t MWTTS::defaultRole() const
{
    return MWPreference::sharedInstance().getValue(MWPreference::UILanguage) == kUILanguageEnglish
               ? kRoleEnglishDefault
               : kRoleChineseDefault;
}

// Role 0 is resolved here and the result stored, so a later language change does not alter it.
void MWTTS::SetTTSRole(int32_t role) { rolePlayer = role == 0 ? defaultRole() : role; }

int32_t MWTTS::GetTTSRole() const
{
    const int32_t role = rolePlayer.load();
    return role == 0 ? defaultRole() : role;
}

std::string MWTTS::wavePath() const { return navi::platform::documentsFolder() + "/VoiceData.wav"; }

std::string MWTTS::resourceFolder() const
{
    // Built-in voices live with the navigation data, downloaded voice packs
    // in Documents.
    const int32_t role = rolePlayer.load();
    // 0 belongs here because defaultRole can only yield one of the two built-in roles.
    if (role == kRoleEnglishDefault || role == kRoleChineseDefault || role == 0) {
        return navi::platform::naviDataFolder() + "/Dialect";
    }
    return navi::platform::documentsFolder() + "/Dialect/";
}

MWTTS::SynthesisCall MWTTS::synthesize(const SynthesisRequest &request)
{
    // Captures copies, so later changes to role, speed or prompts affect only the next request,
    // and the c_str pointers stay valid throughout the call.
    return [synthesis = seams().synthesis, request, role = rolePlayer.load(), speed = playerSpeed.load(),
            prompts = ttsUsePrompts.load() ? 1 : 0] {
        if (synthesis == nullptr) return 0;
        return synthesis(request.wavePath.c_str(), request.text.c_str(), kCodingUtf8, request.resourceFolder.c_str(),
                         role, speed, prompts);
    };
}

AudioSession::Category MWTTS::playbackCategory() const
{
    return MWPreference::sharedInstance().getValue(MWPreference::backgroundNavi) != 0 ? AudioSession::Category::Playback
                                                                                     : AudioSession::Category::Ambient;
}

void MWTTS::carLink(int status) { OrbecListener::setOrbecSoundStatus(status); }

bool MWTTS::backgroundCondition()
{
    // Needs an engine state of exactly 1, and reads the preference only once the other conditions
    // hold.
    return isEngineInit.load() == 1 && hasGuideRoute() && !interrupted() &&
           MWPreference::sharedInstance().getValue(MWPreference::backgroundNavi) != 0;
}
