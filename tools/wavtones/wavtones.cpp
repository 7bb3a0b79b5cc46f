// The warning tones (see wavtones.h).
#include "tools/wavtones/wavtones.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Engine/guide/business/ggud.h"

namespace navi::wavtones {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 0.5 * 32767.0;
constexpr int kFadeMs = 5;

void put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::vector<uint8_t> &out, const char (&tag)[5])
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<Tone> warningTones()
{
    return {
        // Over-speed: three quick high beeps.
        {GGUD_WAVE_OVERSPEED_FILE, {{1320, 90}, {0, 60}, {1320, 90}, {0, 60}, {1320, 90}}},
        // Off the route: a falling pair.
        {GGUD_WAVE_SHEER_FILE, {{880, 160}, {0, 40}, {587, 220}}},
        // Camera ahead: two short ticks.
        {GGUD_WAVE_CAMERA_FILE, {{1000, 70}, {0, 50}, {1000, 70}}},
    };
}

std::vector<int16_t> toneSamples(const Tone &tone)
{
    std::vector<int16_t> samples;
    for (const Segment &s : tone.segments) {
        const int count = s.ms * kSampleRate / 1000;
        const int fade = kFadeMs * kSampleRate / 1000;
        for (int i = 0; i < count; ++i) {
            double v = 0.0;
            if (s.hz > 0) {
                double gain = 1.0;
                if (i < fade) gain = static_cast<double>(i) / fade;
                if (count - 1 - i < fade) gain = std::min(gain, static_cast<double>(count - 1 - i) / fade);
                v = kAmplitude * gain * std::sin(2.0 * kPi * s.hz * i / kSampleRate);
            }
            samples.push_back(static_cast<int16_t>(std::lround(v)));
        }
    }
    return samples;
}

std::vector<uint8_t> waveFile(const std::vector<int16_t> &samples)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + dataBytes);
    namespace wave = navi::platform::wave;
    putTag(out, "RIFF");
    put32(out, static_cast<uint32_t>(kHeaderBytes - wave::kChunkHeaderBytes) + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, static_cast<uint32_t>(wave::kFormatMinBytes));
    put16(out, wave::kFormatPcm);
    put16(out, 1);                 // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);   // bytes per second
    put16(out, 2);                 // bytes per frame
    put16(out, 16);                // bits per sample
    putTag(out, "data");
    put32(out, dataBytes);
    for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
    return out;
}

bool writeWarningTones(const std::string &folder, std::string *error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    for (const Tone &tone : warningTones()) {
        const std::filesystem::path path = std::filesystem::path(folder) / tone.file;
        const std::vector<uint8_t> bytes = waveFile(toneSamples(tone));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            if (error) *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace navi::wavtones
