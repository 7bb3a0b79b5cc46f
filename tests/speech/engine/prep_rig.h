// Rigs of the preprocessor tests (tokenizer and run): a scripted code-page
// selector that hands out the runs a decoder would make of a UTF-8 text
// (GBK bytes from ICU's GBK converter, classes as the decoders give them,
// each character's input width its UTF-8 length), and readable views of
// the token window.
#pragma once

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "speech/engine/text/sy_codepage.h"
#include "speech/engine/text/sy_prep_private.h"
#include "speech/engine/text/sy_single_byte.h"

namespace navi::speechtest {

// The GBK bytes of a UTF-8 text (ICU), as a byte string.
inline std::string gbkString(const std::string &utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string out(utf8.size() * 2 + 8, '\0');
    const int32_t n = ucnv_convert("GBK", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << utf8;
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return out;
}

// Decoders' runs of a text, scripted: every character is (class, GBK bytes,
// input bytes). ASCII goes through the single-byte rule; a GBK pair is
// Chinese (class 6) in the GB2312 character rows B0-F7 with a trail byte
// from A1, else a symbol (class 2). readRun gives what a decoder gives: a
// run of one class up to the capacity, one symbol alone, dropped characters
// skipped, class 0 at the end.
struct ScriptSource {
    struct Char {
        uint8_t cls;
        std::string bytes;
        uint32_t width;  // input bytes
    };

    syCpSelector base;  // ops first
    std::vector<Char> chars;
    size_t next = 0;
    uint32_t pos = 0;
    uint32_t codePage = SYTTS_CP_GBK;
    std::vector<uint32_t> selected;  // every selectCodePage
    uint32_t rewinds = 0;
    uint32_t reads = 0;
    std::function<void()> onRead;  // before each readRun

    explicit ScriptSource(const std::string &utf8 = {}) : base{&kOps} { setText(utf8); }
    ScriptSource(const ScriptSource &) = delete;
    ScriptSource &operator=(const ScriptSource &) = delete;

    syCpSelector *selector() { return &base; }

    void setText(const std::string &utf8)
    {
        chars.clear();
        next = 0;
        pos = 0;
        for (size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<uint8_t>(utf8[i]);
            const uint32_t w = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            const std::string one = utf8.substr(i, w);
            i += w;
            Char c{0, {}, w};
            if (b < 0x80) {
                uint8_t out[2];
                const uint32_t n = sySingleByte_Map(b, out, &c.cls);
                c.bytes.assign(reinterpret_cast<const char *>(out), n);
            } else {
                c.bytes = gbkString(one);
                const auto lead = static_cast<uint8_t>(c.bytes.size() == 2 ? c.bytes[0] : 0);
                const auto trail = static_cast<uint8_t>(c.bytes.size() == 2 ? c.bytes[1] : 0);
                c.cls = c.bytes.size() != 2 ? SY_CP_CLASS_END
                        : lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 ? SY_CP_CLASS_CHINESE
                                                                         : SY_CP_CLASS_SYMBOL;
            }
            chars.push_back(c);
        }
    }

    static ScriptSource *self(syCpSelector *s) { return reinterpret_cast<ScriptSource *>(s); }
    static void release(syCpSelector *) {}
    static uint32_t currentCodePage(syCpSelector *s) { return self(s)->codePage; }
    static int selectCodePage(syCpSelector *s, uint32_t cp)
    {
        self(s)->selected.push_back(cp);
        self(s)->codePage = cp;
        return 1;
    }
    static void rewind(syCpSelector *s)
    {
        ++self(s)->rewinds;
        self(s)->next = 0;
        self(s)->pos = 0;
    }
    static uint32_t position(syCpSelector *s) { return self(s)->pos; }
    static void seek(syCpSelector *s, uint32_t p)
    {
        ScriptSource *t = self(s);
        t->next = 0;
        t->pos = 0;
        while (t->next < t->chars.size() && t->pos + t->chars[t->next].width <= p)
            t->pos += t->chars[t->next++].width;
    }
    static uint32_t readRun(syCpSelector *s, uint8_t *out, uint32_t *len)
    {
        ScriptSource *t = self(s);
        ++t->reads;
        if (t->onRead)
            t->onRead();
        const uint32_t cap = *len;
        *len = 0;
        while (t->next < t->chars.size() && t->chars[t->next].cls == SY_CP_CLASS_END)
            t->pos += t->chars[t->next++].width;
        if (t->next >= t->chars.size() || cap < 2)
            return SY_CP_CLASS_END;
        const uint8_t cls = t->chars[t->next].cls;
        while (t->next < t->chars.size()) {
            const Char &c = t->chars[t->next];
            if (c.cls != cls || *len + c.bytes.size() > cap || (cls == SY_CP_CLASS_SYMBOL && *len > 0))
                break;
            std::memcpy(out + *len, c.bytes.data(), c.bytes.size());
            *len += static_cast<uint32_t>(c.bytes.size());
            t->pos += c.width;
            ++t->next;
        }
        return cls;
    }

    static constexpr syCpSelectorOps kOps = {&ScriptSource::release,  &ScriptSource::currentCodePage,
                                             &ScriptSource::selectCodePage, &ScriptSource::rewind,
                                             &ScriptSource::position, &ScriptSource::seek,
                                             &ScriptSource::readRun};
};

// A token of the window: type, text bytes, input range.
struct Tok {
    uint8_t type;
    std::string text;
    uint32_t start = 0;
    uint32_t end = 0;
};

// The window's tokens, from its start.
inline std::vector<Tok> windowTokens(const SyPrep &p)
{
    std::vector<Tok> v;
    for (uint32_t i = 0; i < p.count; ++i) {
        const uint32_t s = p.windowStart + i;
        v.push_back({p.types[s], std::string(reinterpret_cast<const char *>(p.text) + p.offsets[s], p.lengths[s]),
                     p.starts[s], p.ends[s]});
    }
    return v;
}

// "type:text" per token (text as its bytes), for readable comparisons.
inline std::vector<std::string> typed(const std::vector<Tok> &tokens)
{
    std::vector<std::string> v;
    for (const Tok &t : tokens)
        v.push_back(std::to_string(t.type) + ":" + t.text);
    return v;
}

}  // namespace navi::speechtest
