// VMBL_TTS: the class-side facade of the second prompt player.
//
// Every call acts on MWTTSService's shared player (created on first use).
// Callers: hosts that speak with the second player's voice; nothing in the
// engine calls it.
#pragma once

#include <cstdint>
#include <string>

class VMBL_TTS {
public:
    // Creates the shared player (or keeps the existing one) and stores path
    // as its resource folder; true when a player exists.
    static bool VMBL_TTSStartUpWithResourcePath(const std::string &path);
    // Shows the text to the driving record's over-speed counter, then
    // queues it (UTF-8).
    static void VMBL_TTSPlayByStr(const std::string &text, int32_t priority);
    // Queues a zero-terminated text in the coding set with
    // VMBL_TTSSetCodeType (0 engine text, 1 UTF-8; others dropped).
    static void VMBL_TTSPlayByCStr(const void *text, int32_t priority);
    static void VMBL_TTSPlayWavPath(const std::string &path, int32_t priority);
    static void VMBL_TTSStop();
    static bool VMBL_TTSStatus();
    // The speaker index (the synthesis role).
    static void VMBL_TTSChangeRole(int32_t role);
    static int32_t VMBL_TTSGetRole();
    // Nonzero selects the celebrity voice.
    static void VMBL_TTSSetDialectType(int32_t type);
    static void VMBL_TTSSetSpeed(int32_t speed);
    static void VMBL_TTSSetPrompts(int32_t prompts);
    static void VMBL_TTSSetResourseFolderName(const std::string &name);
    static void VMBL_TTSSetLanguageIndex(int32_t index);
    static void VMBL_TTSSetCodeType(int32_t coding);
};
