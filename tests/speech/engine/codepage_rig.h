// The input decoders' test rig: runs as (class, bytes), readers over a
// decoder or the selector, ICU as the encoder of test texts, and the intake
// (mapper, the seven decoders and the selector over one byte source) on a
// TextRig (text_fixture.h).
#pragma once

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/result.h"

namespace navi::speechtest {

constexpr uint32_t kPages[SY_CP_COUNT] = {SYTTS_CP_GBK,  SYTTS_CP_BIG5,    SYTTS_CP_US,     SYTTS_CP_PHONETIC,
                                          SYTTS_CP_UTF8, SYTTS_CP_UTF16LE, SYTTS_CP_UTF16BE};

// ---- Runs ----

struct Run {
    uint32_t cls;
    std::vector<uint8_t> bytes;
    bool operator==(const Run &o) const { return cls == o.cls && bytes == o.bytes; }
};

inline void PrintTo(const Run &r, std::ostream *os)
{
    *os << r.cls << ":";
    for (uint8_t b : r.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        *os << hex;
    }
}

inline Run R(uint32_t cls, const std::string &ascii)
{
    return Run{cls, std::vector<uint8_t>(ascii.begin(), ascii.end())};
}

inline Run R(uint32_t cls, std::vector<uint8_t> bytes)
{
    return Run{cls, std::move(bytes)};
}

// A run of listed bytes: RB(2, {0xA3, 0xAC}).
inline Run RB(uint32_t cls, std::vector<uint8_t> bytes)
{
    return Run{cls, std::move(bytes)};
}

using Runs = std::vector<Run>;
using ReadFn = std::function<uint32_t(uint8_t *, uint32_t *)>;

// Every run up to the end (class 0); capacity picks each call's capacity.
inline Runs readAll(const ReadFn &read, const std::function<uint32_t()> &capacity)
{
    Runs out;
    std::vector<uint8_t> buf(300);
    for (int guard = 0; guard < 100000; ++guard) {
        const uint32_t cap = capacity();
        uint32_t len = cap;
        const uint32_t cls = read(buf.data(), &len);
        EXPECT_LE(len, cap);
        if (cls == SY_CP_CLASS_END) {
            EXPECT_EQ(len, 0u);
            return out;
        }
        out.push_back({cls, std::vector<uint8_t>(buf.begin(), buf.begin() + len)});
    }
    ADD_FAILURE() << "the runs never end";
    return out;
}

inline ReadFn reader(syCpDecoder *d)
{
    return [d](uint8_t *out, uint32_t *len) { return d->ops->readRun(d, out, len); };
}

inline ReadFn reader(syCpSelector *s)
{
    return [s](uint8_t *out, uint32_t *len) { return s->ops->readRun(s, out, len); };
}

// The characters of runs, one per entry (bytes per character by class;
// codePoints: Chinese characters are 4-byte code points).
inline Runs characters(const Runs &runs, bool codePoints = false)
{
    Runs out;
    for (const Run &r : runs) {
        size_t width = r.cls == SY_CP_CLASS_DIGITS || r.cls == SY_CP_CLASS_LETTERS || r.cls == SY_CP_CLASS_PHONETIC
                           ? 1
                           : 2;
        if (r.cls == SY_CP_CLASS_GB4)
            width = 0;
        if (r.cls == SY_CP_CLASS_CHINESE && codePoints)
            width = 4;
        if (width == 0) {
            out.push_back(r);
            continue;
        }
        for (size_t i = 0; i + width <= r.bytes.size(); i += width)
            out.push_back({r.cls, std::vector<uint8_t>(r.bytes.begin() + i, r.bytes.begin() + i + width)});
    }
    return out;
}

// ---- ICU as the encoder and the source of the fixture codes ----

inline std::vector<uint8_t> encode(const char *converter, const std::string &utf8)
{
    std::vector<char> out(utf8.size() * 4 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_convert(converter, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << converter << ": " << u_errorName(status);
    if (U_FAILURE(status))
        return {};
    return std::vector<uint8_t>(out.begin(), out.begin() + n);
}

// Text in a code page, as ICU encodes it.
inline std::vector<uint8_t> inPage(uint32_t cp, const std::string &utf8)
{
    switch (cp) {
    case SYTTS_CP_GBK:
        return encode("GBK", utf8);
    case SYTTS_CP_BIG5:
        return encode("windows-950", utf8);
    case SYTTS_CP_UTF16LE:
        return encode("UTF-16LE", utf8);
    case SYTTS_CP_UTF16BE:
        return encode("UTF-16BE", utf8);
    default:
        return std::vector<uint8_t>(utf8.begin(), utf8.end());
    }
}

// The bytes of text in converter's encoding, or nothing when it has no
// code for some character (no substitution, no fallback).
inline std::optional<std::vector<uint8_t>> encodeExactly(const char *converter, const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(converter, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<char> out(utf8.size() * 4 + 16);
    const int32_t n = ucnv_fromAlgorithmic(cnv, UCNV_UTF8, out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                           static_cast<int32_t>(utf8.size()), &status);
    ucnv_close(cnv);
    if (U_FAILURE(status))
        return std::nullopt;
    return std::vector<uint8_t>(out.begin(), out.begin() + n);
}

inline uint32_t codePointOf(const std::string &utf8)
{
    return static_cast<uint32_t>(icu::UnicodeString::fromUTF8(utf8).char32At(0));
}

// The GBK bytes of one character by ICU.
inline std::vector<uint8_t> gbk(const std::string &utf8)
{
    return encode("GBK", utf8);
}

inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<uint8_t> ascii(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::vector<uint8_t> unwrap(const std::optional<navi::irf::Bytes> &bytes, const std::string &error)
{
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or(navi::irf::Bytes{});
}

// ---- The intake: mapper, seven decoders, selector over one byte source ----

struct Intake {
    TextRig rig;
    BufferSource src;
    syCharMap *map = nullptr;
    syCpDecoder *dec[SY_CP_COUNT] = {};
    syCpSelector *sel = nullptr;
    bool opened = false;

    ~Intake() { close(); }

    // Over a pack of the sections (none: no pack at all).
    void open(const std::vector<Section> &sections)
    {
        openPack(sections.empty() ? std::vector<uint8_t>{} : textPack(sections));
    }

    // Over a container's bytes (empty: no pack at all), read through cache
    // when one is given.
    void openPack(std::vector<uint8_t> packBytes, PackCache *cache = nullptr)
    {
        rig.open(std::move(packBytes), cache);
        opened = true;
        map = syCharMap_Init(rig.env(), rig.packs, rig.params());
        ASSERT_NE(map, nullptr);
        for (uint32_t i = 0; i < SY_CP_COUNT; ++i) {
            dec[i] = syCp_CreateDecoder(rig.env(), kPages[i], src.source(), map, rig.packs);
            ASSERT_NE(dec[i], nullptr) << kPages[i];
        }
        sel = syCp_CreateSelector(rig.env(), dec, kPages, SY_CP_COUNT);
        ASSERT_NE(sel, nullptr);
    }

    void close()
    {
        if (!opened)
            return;
        if (sel != nullptr)
            sel->ops->release(sel);
        for (uint32_t i = SY_CP_COUNT; i-- > 0;)
            if (dec[i] != nullptr)
                dec[i]->ops->release(dec[i]);
        if (map != nullptr)
            syCharMap_Release(rig.env(), map);
        sel = nullptr;
        map = nullptr;
        rig.close();
        opened = false;
    }

    syCpDecoder *decoder(uint32_t cp)
    {
        for (uint32_t i = 0; i < SY_CP_COUNT; ++i)
            if (kPages[i] == cp)
                return dec[i];
        return nullptr;
    }

    // The runs of text in code page cp (the decoder seeked to 0 first).
    Runs runs(uint32_t cp, const std::vector<uint8_t> &text, uint32_t capacity = 256, uint32_t step = 0)
    {
        src.setText(text);
        src.step = step;
        syCpDecoder *d = decoder(cp);
        d->ops->seek(d, 0);
        return readAll(reader(d), [capacity] { return capacity; });
    }
};

}  // namespace navi::speechtest
