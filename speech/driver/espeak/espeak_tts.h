// A speech engine behind the synthesis driver's seam, for test and benchmark
// builds: espeak-ng speaks the prompt, its samples are resampled to 16 kHz and
// written as the same 16-bit mono wave file TTS_fun writes.
//
// Built only with the NAVI_WITH_ESPEAK option; programs reach it through the
// speech function chosen by the host, never through the engine libraries.
#pragma once

#include <string>

#include "speech/driver/tts_fun.h"

// TtsFunction's contract: 1 when wavePath holds the complete wave file, else 0
// (empty or null path, null text, text that is not valid in its coding, an
// engine or file error). coding 1: text is UTF-8; else GBK. Roles 17 and 20
// speak English, every other role Chinese (pinyin); speed -32768..32767 maps
// to the speaking rate (0 normal). resourceFolder and promptTones are not
// used. Calls from several threads are served one at a time.
int TTS_funEspeak(const char *wavePath, const char *text, int coding, const char *resourceFolder, int role, int speed,
                  int promptTones);

namespace navi::speech {

// The UTF-8 text without the engine-only markup espeak-ng would read aloud:
// every span from "[" to its "]" and from "［" to its "］" (nested spans go
// with the outer one), and every bracket without a partner on its own, the
// text around it kept.
std::string espeakPlainText(const std::string &utf8);

}  // namespace navi::speech
