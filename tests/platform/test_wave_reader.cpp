// The wave reader: well-formed PCM files of every supported shape read back
// with the writer's parameters, and hostile files each give their error
// without a read past the bytes present (ASan watches exact-size copies).
#include "platform/audio/wave_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/platform/wave_writer.h"

namespace {

using navi::platform::readWave;
using navi::platform::readWaveFile;
using navi::platform::WaveError;
using navi::platform::WaveInfo;
using navi::test::chunk;
using navi::test::formatBody;
using navi::test::riff;
using navi::test::sampleBytes;
using navi::test::waveFile;
using navi::test::WaveParams;
using Bytes = std::vector<uint8_t>;

// Reads from a heap block of exactly the file's size, so that any read past
// the end is an ASan report.
WaveError readExact(const Bytes &bytes, WaveInfo *info) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return readWave(copy.get(), bytes.size(), info);
}

WaveParams params(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames, uint16_t format = 1) {
    WaveParams p;
    p.formatCode = format;
    p.channels = channels;
    p.sampleRate = rate;
    p.bitsPerSample = bits;
    p.frames = frames;
    return p;
}

struct GoodCase {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint32_t frames;
    int64_t durationMs;  // by hand: frames / rate, rounded up to whole ms
    int64_t durationUs;  // by hand: frames / rate, rounded down to whole us
};

TEST(WaveReader, ReadsEveryPcmShapeWithItsDuration) {
    const GoodCase cases[] = {
        {1, 8000, 8, 4000, 500, 500000},      {2, 8000, 16, 8001, 1001, 1000125},
        {1, 16000, 16, 1601, 101, 100062},    {2, 16000, 8, 16000, 1000, 1000000},
        {1, 22050, 8, 1001, 46, 45396},       {2, 22050, 16, 22050, 1000, 1000000},
        {1, 44100, 16, 441, 10, 10000},       {2, 44100, 8, 44101, 1001, 1000022},
        {1, 16000, 16, 0, 0, 0},
    };
    for (const GoodCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.rate) + " Hz " + std::to_string(c.bits) +
                     " bit " + std::to_string(c.frames) + " frames");
        const WaveParams p = params(c.channels, c.rate, c.bits, c.frames);
        const Bytes file = waveFile(p);
        WaveInfo info;
        ASSERT_EQ(readExact(file, &info), WaveError::None);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.bitsPerSample, c.bits);
        EXPECT_EQ(info.blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(info.frames, c.frames);
        EXPECT_EQ(info.dataOffset, 44u);  // RIFF header 12, fmt 8 + 16, data header 8
        EXPECT_EQ(info.dataBytes, size_t{c.frames} * c.channels * c.bits / 8);
        EXPECT_EQ(info.durationMs(), c.durationMs);
        EXPECT_EQ(info.durationUs(), c.durationUs);
        const Bytes samples = sampleBytes(p);
        ASSERT_LE(info.dataOffset + info.dataBytes, file.size());
        EXPECT_EQ(Bytes(file.begin() + static_cast<long>(info.dataOffset),
                        file.begin() + static_cast<long>(info.dataOffset + info.dataBytes)),
                  samples);
    }
}

// Layouts other writers make: extra chunks around the two, odd chunks with
// their pad byte, a longer "fmt ", bytes after the RIFF, an odd "data" at the
// end without its pad.
TEST(WaveReader, SkipsOtherChunksAndPadding) {
    const WaveParams p = params(1, 8000, 8, 7);  // 7 bytes of samples: odd
    Bytes fmt18 = formatBody(p);
    fmt18.push_back(0);
    fmt18.push_back(0);  // extension size 0
    struct Case {
        const char *name;
        Bytes file;
        size_t dataOffset;
    };
    Bytes trailing = waveFile(p);
    trailing.insert(trailing.end(), {1, 2, 3});
    const Case cases[] = {
        {"odd LIST with pad before fmt",
         riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", formatBody(p)), chunk("data", sampleBytes(p))}), 12 + 12 + 24 + 8},
        {"chunk between fmt and data",
         riff({chunk("fmt ", formatBody(p)), chunk("fact", {0, 0, 0, 0}), chunk("data", sampleBytes(p))}), 12 + 24 + 12 + 8},
        {"odd data with pad, then LIST",
         riff({chunk("fmt ", formatBody(p)), chunk("data", sampleBytes(p)), chunk("LIST", {9})}), 44},
        {"odd data last, pad missing", riff({chunk("fmt ", formatBody(p)), chunk("data", sampleBytes(p), -1, false)}), 44},
        {"18-byte fmt", riff({chunk("fmt ", fmt18), chunk("data", sampleBytes(p))}), 46},
        {"bytes after the RIFF", trailing, 44},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveInfo info;
        ASSERT_EQ(readExact(c.file, &info), WaveError::None);
        EXPECT_EQ(info.frames, 7u);
        EXPECT_EQ(info.dataOffset, c.dataOffset);
        EXPECT_EQ(info.dataBytes, 7u);
        EXPECT_EQ(Bytes(c.file.begin() + static_cast<long>(c.dataOffset), c.file.begin() + static_cast<long>(c.dataOffset + 7)),
                  sampleBytes(p));
    }
}

struct HostileCase {
    const char *name;
    Bytes file;
    WaveError error;
};

std::vector<HostileCase> hostileCases() {
    const WaveParams p = params(2, 16000, 16, 10);
    const Bytes fmt = chunk("fmt ", formatBody(p));
    const Bytes data = chunk("data", sampleBytes(p));
    const Bytes good = waveFile(p);
    auto withFormat = [&](const WaveParams &q) { return riff({chunk("fmt ", formatBody(q)), data}); };
    auto fieldSet = [&](size_t fmtOffset, uint32_t value, int bytes) {
        Bytes f = formatBody(p);
        for (int i = 0; i < bytes; ++i) f[fmtOffset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return riff({chunk("fmt ", f), data});
    };
    Bytes rifx = good;
    rifx[3] = 'X';
    Bytes avi = good;
    avi[8] = 'A';
    Bytes fmt14 = formatBody(p);
    fmt14.resize(14);
    return {
        {"empty", {}, WaveError::NotRiff},
        {"11 bytes", Bytes(good.begin(), good.begin() + 11), WaveError::NotRiff},
        {"RIFX", rifx, WaveError::NotRiff},
        {"not WAVE", avi, WaveError::NotRiff},
        {"RIFF size 3", riff({}, 3), WaveError::NotRiff},
        {"RIFF size past the file", riff({fmt, data}, static_cast<int64_t>(good.size() - 8 + 1)), WaveError::Truncated},
        {"RIFF size 0xFFFFFFFF", riff({fmt, data}, 0xFFFFFFFF), WaveError::Truncated},
        {"stray bytes after the last chunk", riff({fmt, data, {1, 2, 3, 4}}), WaveError::Truncated},
        {"data size past the end", riff({fmt, chunk("data", sampleBytes(p), 41)}), WaveError::ChunkPastEnd},
        {"data size 0xFFFFFFFF", riff({fmt, chunk("data", sampleBytes(p), 0xFFFFFFFF)}), WaveError::ChunkPastEnd},
        {"fmt size past the end", riff({chunk("fmt ", formatBody(p), 0x7FFFFFF0)}), WaveError::ChunkPastEnd},
        {"0 channels", withFormat(params(0, 16000, 16, 10)), WaveError::BadChannels},
        {"3 channels", withFormat(params(3, 16000, 16, 10)), WaveError::BadChannels},
        {"24-bit", withFormat(params(2, 16000, 24, 10)), WaveError::BadBitsPerSample},
        {"32-bit", withFormat(params(2, 16000, 32, 10)), WaveError::BadBitsPerSample},
        {"0 bits", fieldSet(navi::platform::wave::kFmtBitsPerSample, 0, 2), WaveError::BadBitsPerSample},
        {"0 Hz", fieldSet(navi::platform::wave::kFmtSampleRate, 0, 4), WaveError::BadSampleRate},
        {"ADPCM", withFormat(params(2, 16000, 16, 10, 2)), WaveError::NotPcm},
        {"float", withFormat(params(2, 16000, 16, 10, 3)), WaveError::NotPcm},
        {"extensible", withFormat(params(2, 16000, 16, 10, 0xFFFE)), WaveError::NotPcm},
        {"block align off", fieldSet(navi::platform::wave::kFmtBlockAlign, 2, 2), WaveError::InconsistentFormat},
        {"byte rate off", fieldSet(navi::platform::wave::kFmtByteRate, 32000, 4), WaveError::InconsistentFormat},
        {"byte rate 0", fieldSet(navi::platform::wave::kFmtByteRate, 0, 4), WaveError::InconsistentFormat},
        {"fmt of 14 bytes", riff({chunk("fmt ", fmt14), data}), WaveError::BadFormatChunk},
        {"data before fmt", riff({data, fmt}), WaveError::DataBeforeFormat},
        {"two fmt", riff({fmt, fmt, data}), WaveError::DuplicateChunk},
        {"two data", riff({fmt, data, data}), WaveError::DuplicateChunk},
        {"no fmt", riff({chunk("LIST", {1, 2})}), WaveError::NoFormat},
        {"no data", riff({fmt}), WaveError::NoData},
        {"no chunks", riff({}), WaveError::NoFormat},
        {"half a frame", riff({fmt, chunk("data", {1, 2, 3, 4, 5, 6})}), WaveError::PartialFrame},
        // Without its pad byte, the "fmt " after an odd chunk is read one
        // byte late: its id is lost and the size read runs past the end.
        {"odd chunk without pad", riff({chunk("LIST", {1, 2, 3}, -1, false), fmt, data}), WaveError::ChunkPastEnd},
    };
}

TEST(WaveReader, HostileFilesGiveTheirErrorAndLeaveInfoAlone) {
    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        WaveInfo info;
        info.frames = 12345;
        EXPECT_EQ(readExact(c.file, &info), c.error);
        EXPECT_EQ(info.frames, 12345u);
    }
    WaveInfo info;
    EXPECT_EQ(readWave(nullptr, 0, &info), WaveError::NotRiff);
}

// Every cut of good files (an odd chunk, two chunks after the data) fails:
// the RIFF size no longer fits.
TEST(WaveReader, EveryTruncationIsAnError) {
    const WaveParams p = params(1, 22050, 8, 5);
    const Bytes files[] = {
        waveFile(params(2, 44100, 16, 6)),
        riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", formatBody(p)), chunk("data", sampleBytes(p)), chunk("id3 ", {7})}),
    };
    for (const Bytes &file : files) {
        WaveInfo info;
        ASSERT_EQ(readExact(file, &info), WaveError::None);
        for (size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE(n);
            const WaveError e = readExact(Bytes(file.begin(), file.begin() + static_cast<long>(n)), &info);
            EXPECT_EQ(e, n < 12 ? WaveError::NotRiff : WaveError::Truncated);
        }
    }
}

TEST(WaveReader, ReadsFiles) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("navi-wave-reader-" + std::to_string(::getpid()) + ".wav")).string();
    const Bytes file = waveFile(params(2, 22050, 16, 300));
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    Bytes bytes;
    WaveInfo info;
    ASSERT_EQ(readWaveFile(path, &bytes, &info), WaveError::None);
    EXPECT_EQ(bytes, file);
    EXPECT_EQ(info.frames, 300u);
    std::filesystem::remove(path);
    bytes = {9};
    EXPECT_EQ(readWaveFile(path, &bytes, &info), WaveError::CannotRead);
    EXPECT_EQ(bytes, Bytes{9});
}

// Writes the wave reader's fuzz seeds (good files of each shape and a few
// hostile ones) into $NAVI_FUZZ_SEEDS:
//   NAVI_FUZZ_SEEDS=fuzz/corpus/wave test_platform_audio
//     --gtest_also_run_disabled_tests --gtest_filter='WaveSeeds.*'
TEST(WaveSeeds, DISABLED_WriteFuzzSeeds) {
    const char *dir = std::getenv("NAVI_FUZZ_SEEDS");
    ASSERT_NE(dir, nullptr) << "set NAVI_FUZZ_SEEDS to the corpus folder";
    std::vector<Bytes> seeds;
    for (uint16_t channels : {1, 2})
        for (uint16_t bits : {8, 16}) seeds.push_back(waveFile(params(channels, channels == 1 ? 8000 : 22050, bits, 9)));
    const WaveParams p = params(1, 16000, 8, 3);
    seeds.push_back(riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", formatBody(p)), chunk("data", sampleBytes(p)),
                          chunk("fact", {4})}));
    const std::vector<HostileCase> hostile = hostileCases();
    for (size_t i = 0; i < hostile.size(); i += 4) seeds.push_back(hostile[i].file);
    // What a failed synthesis leaves: the synthesis driver's head with the
    // sizes it writes before any sample (RIFF 424,636, data 424,600) and the
    // few samples that came before the failure.
    const WaveParams left = params(1, 16000, 16, 6);
    seeds.push_back(riff({chunk("fmt ", formatBody(left)), chunk("data", sampleBytes(left), 424600)}, 424636));
    std::filesystem::create_directories(dir);
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seed_%02zu.wav", i);
        std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        ASSERT_TRUE(out.good());
    }
}

}  // namespace
