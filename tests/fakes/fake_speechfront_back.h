// Stand-ins of the acoustic back end and of the Latin reader of the Chinese
// front end (fake_speechfront_back.cpp). Every definition is weak: a program
// that links the real module gets it instead.
//
// voiceHasModel: models 1 (Chinese) and 2 (Latin) are present when the
// speaker's sub-pack is in the packs (as probeVoice finds it), model 5 never.
// Each call is recorded ("voiceHasModel": model, speaker, answer); a scripted
// result or hook (navi::fake::setHook("voiceHasModel", ...), the call's args
// being model and speaker) replaces the answer.
//
// syBack_Create / syBack_Release / syBack_Speak: a recording back end. Speak
// keeps each sentence (sentences()): the text flags, language and style, the
// accessor answers, and per syllable the syCnUtt_Syllables view and the units
// read through the accessor table (firstUnit .. endUnit: unitCode and
// unitSyllable). So that the product still sounds, it writes one tone per
// syllable (the speech engine stand-in's tone, speechfront::speakTone) through
// the output channel, after the channel's start notice at the first sentence
// of a text.
//
// syCnLatin_Read / syCnLatin_Phones: a recording Latin reader. Read gives one
// slot per letter: script 2, tone 2 and word position 2 on the first letter of
// a word (the run's Latin text start or after a byte that is no letter or
// digit), else tone 1 and position 0; one unit, the letter's byte. Phones gives
// one slot per symbol (unit = the symbol's byte, tone 1, the first symbol word
// position 2); with reread it first drops the slots of the run's last Latin
// word and writes its own at that word's text offset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chinese/sy_cn_debug.h"

namespace navi::fake::speechback {

struct Unit {
    uint32_t code;
    uint32_t syllable;
};

struct Sentence {
    int32_t textStart = 0;
    int32_t textEnd = 0;
    uint32_t language = 0;    // the accessor table's language
    uint32_t uttLanguage = 0; // syCnUtt_Language
    uint32_t style = 0;
    uint32_t firstUnit = 0;
    uint32_t endUnit = 0;
    uint32_t slowDown = 0;
    std::vector<syCnSylView> syllables;
    std::vector<Unit> units;  // firstUnit .. endUnit
    std::vector<uint32_t> models;  // syllableModel of each real syllable
    uint32_t startEdgeModel = 0;   // syllableModel of the first unit's (start edge's) syllable
    uint32_t endEdgeModel = 0;     // and of the unit after the end unit (end edge)
    std::string text;         // the real syllables' characters (GBK), through syllableText
};

// The sentences spoken since the last navi::fake::reset().
std::vector<Sentence> sentences();

struct LatinCall {
    bool phones = false;      // syCnLatin_Phones (else syCnLatin_Read)
    std::string bytes;
    int32_t reread = 0;
};

// From now on syBack_Speak calls probe with the accessor table, after
// recording the sentence and before speaking it (the sentence is valid only
// during the call). Cleared by navi::fake::reset().
void onSpeak(std::function<void(const syBackAccess *)> probe);

// The Latin reader's calls since the last reset.
std::vector<LatinCall> latinCalls();

}  // namespace navi::fake::speechback
