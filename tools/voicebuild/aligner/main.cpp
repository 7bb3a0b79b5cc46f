// voicebuild-align: speaks a text with one espeak-ng voice and writes the
// samples and the synthesiser's own event times.
//
//   voicebuild-align [--data DIR] VOICE TEXT OUT.wav OUT.times
//
// VOICE is any espeak-ng voice name (cmn-latn-pinyin for Mandarin read as
// tone-numbered pinyin, en-us with [[...]] phoneme input for English), TEXT
// is UTF-8; --data names the directory holding espeak-ng-data (default: the
// library's own). The WAV is mono 16-bit at the library's native rate
// (22,050 Hz in Debian's build), the samples exactly as synthesised.
//
// The times file is text, one record a line:
//   voicebuild-align 1           format line
//   voice <name>
//   rate <Hz>
//   samples <count>
//   sentence <ms> <number>
//   word <ms> <text position> <length>     position in characters, from 1
//   phoneme <ms> <mnemonic>                mnemonic: the rest of the line
//   end <ms>                               end of a sentence or clause
// Event times are the library's audio positions in milliseconds from the
// first sample, in the order reported (never decreasing). Phoneme events
// include the pauses ("_", "_|", "_:"). analysis.h reads this file and maps
// the events to the voice's units.
//
// espeak-ng is GPL-3.0: this program is a separate process the voice trainer
// runs; nothing the product ships links it (see analysis.cmake).
#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/wave_reader.h"

namespace {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

struct Event {
    espeak_EVENT_TYPE type;
    int ms;
    int textPosition;
    int length;
    int number;
    std::string name;
};

// espeak-ng's callback has no context pointer of its own: the one synthesis
// of this process collects here.
struct Collected {
    std::vector<int16_t> samples;
    std::vector<Event> events;
};
Collected g_collected;

int onSynth(short *wav, int count, espeak_EVENT *events)
{
    for (espeak_EVENT *e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        Event ev{e->type, e->audio_position, e->text_position, e->length, 0, {}};
        if (e->type == espeakEVENT_PHONEME) {
            // Up to 8 bytes, terminated only when shorter.
            ev.name.assign(e->id.string, strnlen(e->id.string, sizeof e->id.string));
        } else if (e->type == espeakEVENT_WORD || e->type == espeakEVENT_SENTENCE) {
            ev.number = e->id.number;
        } else if (e->type != espeakEVENT_END) {
            continue;
        }
        g_collected.events.push_back(std::move(ev));
    }
    if (wav != nullptr && count > 0)
        g_collected.samples.insert(g_collected.samples.end(), wav, wav + count);
    return 0;
}

void putU16(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v & 0xFFu);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFFu);
}

void putU32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFFu);
}

bool writeWave(const std::string &path, const std::vector<int16_t> &samples, uint32_t rate)
{
    namespace w = navi::platform::wave;
    const size_t dataBytes = samples.size() * 2u;
    std::vector<uint8_t> bytes(w::kCanonicalHeadBytes + dataBytes);
    memcpy(bytes.data(), "RIFF", 4);
    putU32(bytes, w::kCanonicalRiffSize, static_cast<uint32_t>(bytes.size() - 8u));
    memcpy(bytes.data() + 8, "WAVE", 4);
    memcpy(bytes.data() + w::kRiffHeaderBytes, "fmt ", 4);
    putU32(bytes, w::kRiffHeaderBytes + 4, static_cast<uint32_t>(w::kFormatMinBytes));
    const size_t fmt = w::kCanonicalFmtBody;
    putU16(bytes, fmt + w::kFmtFormatCode, w::kFormatPcm);
    putU16(bytes, fmt + w::kFmtChannels, 1);
    putU32(bytes, fmt + w::kFmtSampleRate, rate);
    putU32(bytes, fmt + w::kFmtByteRate, rate * 2u);
    putU16(bytes, fmt + w::kFmtBlockAlign, 2);
    putU16(bytes, fmt + w::kFmtBitsPerSample, 16);
    memcpy(bytes.data() + w::kCanonicalDataSize - 4, "data", 4);
    putU32(bytes, w::kCanonicalDataSize, static_cast<uint32_t>(dataBytes));
    for (size_t i = 0; i < samples.size(); ++i)
        putU16(bytes, w::kCanonicalHeadBytes + 2 * i, static_cast<uint16_t>(samples[i]));
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

bool writeTimes(const std::string &path, const std::string &voice, uint32_t rate, const Collected &c)
{
    FILE *f = fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    fprintf(f, "voicebuild-align 1\nvoice %s\nrate %u\nsamples %zu\n", voice.c_str(), rate, c.samples.size());
    for (const Event &e : c.events) {
        switch (e.type) {
        case espeakEVENT_SENTENCE:
            fprintf(f, "sentence %d %d\n", e.ms, e.number);
            break;
        case espeakEVENT_WORD:
            fprintf(f, "word %d %d %d\n", e.ms, e.textPosition, e.length);
            break;
        case espeakEVENT_PHONEME:
            fprintf(f, "phoneme %d %s\n", e.ms, e.name.c_str());
            break;
        default:
            fprintf(f, "end %d\n", e.ms);
            break;
        }
    }
    const bool ok = !ferror(f);
    return fclose(f) == 0 && ok;
}

int usage(const char *message)
{
    fprintf(stderr, "voicebuild-align: %s\nusage: voicebuild-align [--data DIR] VOICE TEXT OUT.wav OUT.times\n",
            message);
    return kUsage;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *dataDir = nullptr;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--data") == 0) {
            if (i + 1 >= argc)
                return usage("--data needs a directory");
            dataDir = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return usage((std::string("unknown option ") + argv[i]).c_str());
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.size() != 4)
        return usage("four arguments expected");
    const std::string &voice = args[0];
    const std::string &text = args[1];
    if (voice.empty())
        return usage("empty voice name");
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return usage("empty text");

    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, dataDir,
                                       espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        fprintf(stderr, "voicebuild-align: espeak-ng cannot start (data in %s?)\n",
                dataDir != nullptr ? dataDir : "its default place");
        return kFailed;
    }
    espeak_SetSynthCallback(onSynth);
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
        fprintf(stderr, "voicebuild-align: no voice %s\n", voice.c_str());
        espeak_Terminate();
        return kUsage;
    }
    // [[...]] in the text is phoneme input (the English route's).
    const espeak_ERROR said = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                           espeakCHARS_UTF8 | espeakPHONEMES, nullptr, nullptr);
    const espeak_ERROR synced = espeak_Synchronize();
    espeak_Terminate();
    if (said != EE_OK || synced != EE_OK) {
        fprintf(stderr, "voicebuild-align: synthesis failed (%d)\n", static_cast<int>(said));
        return kFailed;
    }
    if (!writeWave(args[2], g_collected.samples, static_cast<uint32_t>(rate))) {
        fprintf(stderr, "voicebuild-align: cannot write %s\n", args[2].c_str());
        return kFailed;
    }
    if (!writeTimes(args[3], voice, static_cast<uint32_t>(rate), g_collected)) {
        fprintf(stderr, "voicebuild-align: cannot write %s\n", args[3].c_str());
        return kFailed;
    }
    return kOk;
}
