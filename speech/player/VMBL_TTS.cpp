// VMBL_TTS: the facade of the second prompt player (see VMBL_TTS.h).
#include "speech/player/VMBL_TTS.h"

#include "MobilePhone/Plugins/Plugin_DrivingRecord/Share/DringTracksManage.h"
#include "speech/player/MWTTSService.h"

// Forwards each call to the one shared MWTTSService, so the facade keeps no state of its own. Play
// calls only post the prompt to the player's loop and return before the queue rules accept or drop
// it. Voice settings are read when a synthesis starts, so a change made during one reaches the
// next prompt.
bool VMBL_TTS::VMBL_TTSStartUpWithResourcePath(const std::string &path)
{
    return MWTTSService::sharedInstanceWithResourcePath(path) != nullptr;
}

void VMBL_TTS::VMBL_TTSPlayByStr(const std::string &text, int32_t priority)
{
    // The counter gets the text before the queue rules run, so a prompt dropped later, such as one
    // of priority 0 while another plays, has been passed to it too.
    DringTracksManage::sharedInstance().countHypervelocityWithTTSString(text);
    MWTTSService::sharedInstance()->TTSPlayByStr(text, priority);
}

void VMBL_TTS::VMBL_TTSPlayByCStr(const void *text, int32_t priority)
{
    // The coding is read during this call, so it must be set beforehand.
    MWTTSService::sharedInstance()->TTSPlayByCStr(text, priority);
}

void VMBL_TTS::VMBL_TTSPlayWavPath(const std::string &path, int32_t priority)
{
    MWTTSService::sharedInstance()->TTSPlayWavByPath(path, priority);
}

void VMBL_TTS::VMBL_TTSStop() { MWTTSService::sharedInstance()->stop(); }

bool VMBL_TTS::VMBL_TTSStatus() { return MWTTSService::sharedInstance()->status(); }

void VMBL_TTS::VMBL_TTSChangeRole(int32_t role) { MWTTSService::sharedInstance()->setSpeakerIndex(role); }

int32_t VMBL_TTS::VMBL_TTSGetRole() { return MWTTSService::sharedInstance()->getSpeakerIndex(); }

// The speaker index is kept, so going back to 0 restores it.
void VMBL_TTS::VMBL_TTSSetDialectType(int32_t type) { MWTTSService::sharedInstance()->setBeQuendraDialect(type); }

void VMBL_TTS::VMBL_TTSSetSpeed(int32_t speed) { MWTTSService::sharedInstance()->setVoiceSpeed(speed); }

void VMBL_TTS::VMBL_TTSSetPrompts(int32_t prompts) { MWTTSService::sharedInstance()->setUsePrompts(prompts); }

void VMBL_TTS::VMBL_TTSSetResourseFolderName(const std::string &name)
{
    MWTTSService::sharedInstance()->setTtsFolderName(name);
}

void VMBL_TTS::VMBL_TTSSetLanguageIndex(int32_t index) { MWTTSService::sharedInstance()->setLanguageIndex(index); }

void VMBL_TTS::VMBL_TTSSetCodeType(int32_t coding) { MWTTSService::sharedInstance()->setCodingType(coding); }
