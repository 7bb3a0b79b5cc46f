/* Internal property names of the speech engine (the texts in props.txt, as
 * GBK bytes, NUL-terminated). Each name is ONE object, defined in sy_props.cpp
 * of the engine-data library: syParam_Broadcast and the listeners compare
 * names by address, so a module must pass and compare these objects, never a
 * copy of their bytes. The library is linked once per program. C-compatible. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

extern const char syProp_Language[];
extern const char syProp_InternalLanguage[];
extern const char syProp_TextMarkup[];
extern const char syProp_TextRange[];
extern const char syProp_PromptTones[];
extern const char syProp_Pinyin[];
extern const char syProp_NameReading[];
extern const char syProp_NumberStrategy[];
extern const char syProp_ChineseOne[];
extern const char syProp_GivenProsody[];
extern const char syProp_EnglishZero[];
extern const char syProp_EnglishWords[];
extern const char syProp_OutputVoice[];
extern const char syProp_Speaker[];
extern const char syProp_ChineseSpeaker[];
extern const char syProp_EnglishSpeaker[];
extern const char syProp_Style[];
extern const char syProp_Speed[];
extern const char syProp_SpeedCE[];
extern const char syProp_SpeedPE[];
extern const char syProp_Pitch[];
extern const char syProp_PitchCE[];
extern const char syProp_PitchPE[];
extern const char syProp_Volume[];
extern const char syProp_Timbre[];
extern const char syProp_TimbreCE[];
extern const char syProp_TimbrePE[];
extern const char syProp_UserMode[];
extern const char syProp_State[];
extern const char syProp_TaiwanRules[];
extern const char syProp_TaiwanTextRules[];
extern const char syProp_HongKongRules[];
extern const char syProp_SoundEffect[];
extern const char syProp_VoiceChange[];
extern const char syProp_VoiceChangeSpeaker[];
extern const char syProp_VoiceChangeChineseSpeaker[];
extern const char syProp_VoiceChangeEnglishSpeaker[];
extern const char syProp_DisableL3[];
extern const char syProp_ReadPunctuation[];
extern const char syProp_ReadingView[];

#ifdef __cplusplus
}
#endif
