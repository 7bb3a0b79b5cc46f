// Stand-ins of the speech engine's later modules (fake_speechfront.cpp):
// the input decoders and code-page selector, the character mapper, the text
// preprocessor with its labelling passes, the Chinese and English processor
// classes and the back end's voice probe. Every definition is weak, so a
// program that links the real module gets it instead.
//
// Each creator records its call (name and arguments) in the fake log and
// makes a real object from the engine's heap that its release frees, in the
// reverse order of creation.
//
// Decoders and selector: one decoder per code page reads the text byte
// source byte by byte (map, consume) and delivers runs of one character
// class in GBK bytes, the characters converted with ICU: ASCII by the
// single-byte rule (blanks -> A1A1, line feed -> DC87, "$" -> A1E7, "~" ->
// A1AB, other controls dropped, digits class 3, letters class 5, other
// punctuation -> A3 + (byte | 0x80), class 2), the euro sign -> A2E3;
// full-width digits and letters (A3B0-A3B9, A3C1-A3DA, A3E1-A3FA) -> ASCII;
// GBK codes with a lead A1-AF one symbol each (class 2), other GBK codes
// Chinese (class 6); characters GBK has no code for are dropped. Code page
// 936 passes GBK pairs as they are, 23456 delivers every byte as class 8.
// The selector starts on 936; selecting another page continues at the same
// byte.
//
// Preprocessor ("preprocessor.*" in the log): its listener records every
// broadcast ("preprocessor.param": readable name, value, and for the
// language and speaker properties a readable third argument, "lang ff0101"
// or "speaker 3"). run reads the whole input through the selector and
// records "preprocessor.run" (the text as UTF-8, the input bytes read); the
// chunks are the script when one is set (scriptChunks), else the text cut
// up: with mark-up on a "［...］" of at most kMaxTagBytes bytes is one tag
// chunk (type 1); each symbol is a chunk of type 2; Chinese runs type 3;
// runs of ASCII letters and digits type 4; phonetic runs type 10. Each
// chunk is recorded ("preprocessor.chunk": type, text), reported as
// progress and fed to the router after the channel's exit poll; before the
// last chunk of type 3 or more the router's textEnd is set. Then the router
// is ended, the filter drained until it answers nonzero, and "TTS 状态" 0
// broadcast. The chunks stop as soon as the run state, the preprocessor's
// state or the status word is 0.
// Labelling: resetLabel answers 1 (a scripted result replaces it);
// collectLabelPinyin and checkLabelText read the input through the
// selector and record its text; alignLabel records exact; writeLabel copies
// the text into out (as much as fits). Each pass answers its scripted
// result (0 unless a test sets one).
//
// Chinese and English classes ("chinese.*", "english.*"): listeners that
// record every broadcast ("chinese.param", as the preprocessor's); bids by
// the table below unless scripted (setBid), each recorded ("chinese.bid":
// category, arg, answer); instances record create, begin, feed (type, text,
// result), end (textStart, textEnd) and release. begin sets the channel's
// format to 16 kHz 16-bit (0x0210) and sends the start notice; feed takes
// chunk types 3-7, 9, 10 and 12-14 and speaks one tone per GBK character or
// ASCII byte: the speech engine stand-in's tone (fake_speechengine.h:
// kToneMs of a sine at kAmplitude, then kGapMs of zeros, blocks of at most
// kMaxBlockBytes) through syOut_Write; other types are declined.
// Default bids: Chinese 12 -> 3, 13 -> 1, 11 with range setting 0x1xxxx ->
// 3; English 13 -> 2; everything else 0.
//
// probeVoice: 528 (16 kHz 16-bit) when the speaker's sub-pack is in the
// packs, else 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_out.h"

namespace navi::fake::speechfront {

// Longest tag the stand-in preprocessor cuts out, brackets included.
constexpr uint32_t kMaxTagBytes = 32;

// The readable name of a property name object of sy_props.h ("Speaker",
// "State", ...), or "?" for any other pointer.
const char *propName(const char *name);

// A chunk as the preprocessor feeds it to the router.
struct Chunk {
    uint32_t type;
    std::vector<uint8_t> bytes;
};

// The GBK bytes of a UTF-8 text (characters GBK has no code for are
// dropped), and the UTF-8 text of GBK bytes (bytes that are no GBK text
// are written as "\xNN").
std::vector<uint8_t> toGbk(const std::string &utf8);
std::string fromGbk(const uint8_t *bytes, size_t n);
inline std::string fromGbk(const std::vector<uint8_t> &bytes) { return fromGbk(bytes.data(), bytes.size()); }

// A chunk of type with the GBK bytes of a UTF-8 text.
Chunk gbkChunk(uint32_t type, const std::string &utf8);

// One tone for a character code through channel: the speech engine
// stand-in's tone (fake_speechengine.h: kToneMs of a sine whose pitch follows
// the code, then kGapMs of zeros, blocks of at most kMaxBlockBytes); nothing
// once the status word or the channel's run state is 0.
void speakTone(syEnv *env, syOutChannel *channel, uint32_t code);

// From now on every preprocessor run feeds these chunks instead of the text
// (the text is still read and recorded). Empty: the text again. Cleared by
// navi::fake::reset().
void scriptChunks(std::vector<Chunk> chunks);

enum class Language { Chinese, English };

// The class's bid for category (any argument) from now on, in place of the
// default. Cleared by navi::fake::reset().
void setBid(Language language, uint32_t category, uint32_t value);

// The Chinese class takes bytes more of the heap at its creation (a top-end
// block kept until its release): a way to exhaust a heap during creation.
// Cleared by navi::fake::reset().
void setCreateExtraBytes(uint32_t bytes);

}  // namespace navi::fake::speechfront
