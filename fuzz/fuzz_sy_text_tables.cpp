// The speech engine's text tables as its readers open them: a rule pack,
// a character-mapper table, a GBK two-byte or GB18030 range table, a Big5
// two-byte or extension table, or a character-reading section, taken from
// the input and placed alone in a voice pack (the container writer of
// tools/irf), then opened and probed.
//
// Input: [kind][which][section body...]
//   kind % 5: 0 rule pack, 1 mapper table (which % 13: main 0-5, variant
//   0-5, general), 2 code page 936 (which % 2: two-byte table, range
//   table), 3 code page 950 (which % 2: two-byte table, extension table),
//   4 character readings (which % 6: section 0-5).
//
// Oracle: opening fails cleanly or every probe stays within bounds; a read
// never leaves the section (the pack is well formed, so the status word
// stays set unless the reader asked for bytes outside it); every walk
// ends (the checker's single visit; libFuzzer's -timeout catches a hang).
// Rule packs: chunk types are the defined ones, packing never touches the
// text of the tokens after the ones consumed.
//
// Seeds (fuzz/corpus/sy_text_tables/), each behind its kind and which
// bytes: the data set's rule pack and a rule source holding every statement
// (both compiled by `irf rules`), the hostile rule packs of
// tools/irf/hostile.h (hostileRulePacks()), and tables tablegen writes
// (mapper main 2, 3 and general, GB18030 ranges, Big5 extension, readings
// 2 and 4).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/api/sy_input.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "speech/engine/text/sy_readings.h"
#include "speech/engine/text/sy_rules.h"
#include "tools/irf/container.h"

namespace {

using navi::packfuzz::check;

const syResId *const kMapperIds[13] = {
    &syId_MapperMain0,    &syId_MapperMain1,    &syId_MapperMain2,    &syId_MapperMain3,    &syId_MapperMain4,
    &syId_MapperMain5,    &syId_MapperVariant0, &syId_MapperVariant1, &syId_MapperVariant2, &syId_MapperVariant3,
    &syId_MapperVariant4, &syId_MapperVariant5, &syId_MapperGeneral,
};
const syResId *const kReadingIds[6] = {&syId_Readings0, &syId_Readings1, &syId_Readings2,
                                       &syId_Readings3, &syId_Readings4, &syId_Readings5};

// Code points every mapper and reading probe asks for: ASCII, full-width
// forms, the edges of the CJK blocks, the ideographic zero, Taiwan forms,
// the supplementary planes and values past Unicode.
const uint32_t kCodePoints[] = {
    0x0000,   0x0009,   0x0041,   0x007A,   0x007F,   0x00E9,   0x01DA,   0x3000,   0x3007,   0x3400,
    0x4DBF,   0x4E00,   0x4E2D,   0x56FD,   0x9FA5,   0x9FA6,   0x9FFF,   0x5D01,   0x6F27,   0x823A,
    0x8914,   0xF900,   0xFE50,   0xFF01,   0xFF10,   0xFF21,   0xFF5E,   0xFFFF,   0x10000,  0x20000,
    0x2A6D6,  0x10FFFF, 0x110000, 0xD800,   0xDFFF,   0xFFFFFFFF,
};

// The text the 936 and 950 decoders read: ASCII, GB2312 and GBK pairs,
// symbols, Big5 pairs, four-byte GB18030 sequences, cut-off pairs.
const uint8_t kText[] = {
    'a',  '1',  ' ',  0xD6, 0xD0, 0xB9, 0xFA, 0xA3, 0xAC, 0x81, 0x40, 0xFE, 0xFE, 0xA4, 0x40, 0xC6, 0xA1,
    0xF9, 0xD5, 0x81, 0x30, 0x81, 0x30, 0x84, 0x31, 0xA4, 0x39, 0x95, 0x32, 0x82, 0x36, 0xE3, 0x32, 0x9A,
    0x33, 0x80, 0xFF, 0xA1, 0xA1, 0xA8, 0xA1, 0x81, 0x7F, 0x81,
};

// The byte source over kText (the engine's own promises: at least two
// bytes unless at the end).
struct TextSource {
    syByteSource base;
    uint32_t pos;

    static TextSource *self(syByteSource *s) { return reinterpret_cast<TextSource *>(s); }
    static uint32_t position(syByteSource *s) { return self(s)->pos; }
    static void seek(syByteSource *s, uint32_t p) { self(s)->pos = p < sizeof kText ? p : sizeof kText; }
    static uint32_t map(syByteSource *s, const uint8_t **bytes)
    {
        const uint32_t n = static_cast<uint32_t>(sizeof kText) - self(s)->pos;
        *bytes = n == 0 ? nullptr : kText + self(s)->pos;
        return n;
    }
    static void consume(syByteSource *s, uint32_t n)
    {
        const uint32_t left = static_cast<uint32_t>(sizeof kText) - self(s)->pos;
        self(s)->pos += n < left ? n : left;
    }
    static constexpr syByteSourceOps kOps = {&position, &seek, &map, &consume};
};

// ---- Rule packs ----

struct Tok {
    uint8_t type;
    const char *text;  // GBK or ASCII
};

// Windows the walk runs over: each token type, symbols, units and months,
// the shipped pack's patterns, long tokens, an end token.
const Tok kWindows[][6] = {
    {{6, "\xC7\xB0\xB7\xBD\xB5\xDA"}, {3, "2"}, {6, "\xB8\xF6\xC2\xB7\xBF\xDA"}, {0, ""}, {0, ""}, {0, ""}},
    {{3, "14"}, {2, "\xA3\xBA"}, {3, "05"}, {2, "\xA3\xBA"}, {3, "30"}, {0, ""}},
    {{3, "1"}, {2, "\xA3\xAC"}, {3, "000"}, {2, "\xA3\xAC"}, {3, "000"}, {5, "km"}},
    {{5, "G"}, {3, "104"}, {5, "May"}, {2, "\xA1\xA1"}, {3, "5"}, {4, "1.5"}},
    {{2, "\xA3\xAD"}, {4, "3.5"}, {5, "kg"}, {7, "bei3"}, {8, "jing"}, {1, "[s5]"}},
    {{3, "2003"}, {2, "\xA3\xAD"}, {3, "05"}, {2, "\xA3\xAD"}, {3, "07"}, {6, "\xC4\xEA"}},
    {{5, "abcdefghijklmnopqrstuvwxyzabcdefgh"}, {3, "99999999999999999999"}, {6, ""}, {5, "h"}, {5, "MIN"}, {2, "%"}},
};

constexpr uint32_t kBuffer = 384;

int32_t checkChunk(void *user, uint32_t type, const uint8_t *text, uint32_t length)
{
    (void)user;
    check(type == 2 || (type >= 3 && type <= 7) || type == 12);
    check(text != nullptr && length > 0 && length <= 512);
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + text[i]);
    (void)sum;
    return -1;
}

void probeRules(syEnv *env, syResPackList *packs)
{
    syResItem *item = syRes_Find(env, packs, &syId_RulesMode0);
    if (item == nullptr)
        return;
    const int valid = syRules_Check(env, item);
    check(syEnv_Ok(env));  // the section lies inside a well-formed pack
    if (valid == 1) {
        const uint32_t roots = syRules_RootCount(env, item);
        for (const auto &window : kWindows) {
            for (uint32_t start = 0; start < 6; start += 2) {
                // The texts back to back, from an offset, as the preprocessor keeps them.
                uint8_t text[kBuffer] = {};
                uint8_t types[6];
                uint16_t offsets[6], lengths[6];
                uint32_t at = 16;
                for (uint32_t i = 0; i < 6; ++i) {
                    const uint32_t n = static_cast<uint32_t>(std::strlen(window[i].text));
                    types[i] = window[i].type;
                    offsets[i] = static_cast<uint16_t>(at);
                    lengths[i] = static_cast<uint16_t>(n);
                    std::memcpy(text + at, window[i].text, n);
                    at += n;
                }
                const syTokenView view{6 - start, types + start, text, offsets + start, lengths + start};
                syRuleMatch match{};
                if (syRules_Walk(env, item, roots, &view, &match) == 0) {
                    check(match.priority == 0 && match.tokens == 0);
                    continue;
                }
                check(match.tokens >= 1 && match.tokens <= view.count);
                uint8_t before[kBuffer];
                std::memcpy(before, text, kBuffer);
                const uint32_t first = offsets[start];
                check(syRules_Execute(env, item, &view, &match, text + first, kBuffer - first, checkChunk, nullptr) ==
                      1);
                // Packing in place leaves the text of the tokens not consumed.
                const uint32_t kept = offsets[start + match.tokens - 1] + lengths[start + match.tokens - 1];
                check(std::memcmp(before + kept, text + kept, kBuffer - kept) == 0);
            }
        }
    }
    check(syEnv_Ok(env));
    syRes_FreeItem(env, item);
}

// ---- Mapper, decoders, readings ----

void probeMapper(syEnv *env, syResPackList *packs, syParamListener **params)
{
    syCharMap *map = syCharMap_Init(env, packs, params);
    if (map == nullptr)
        return;
    for (uint32_t cp : kCodePoints) {
        uint8_t out[4] = {};
        uint8_t cls = 0xEE;
        const uint32_t n = syCharMap_Map(map, cp, out, &cls);
        check(n <= 2);
        check((n == 0) == (cls == 0));
    }
    syCharMap_Release(env, map);
}

void probeDecoder(syEnv *env, syResPackList *packs, syParamListener **params, uint32_t codePage)
{
    syCharMap *map = syCharMap_Init(env, packs, params);
    if (map == nullptr)
        return;
    TextSource src{{&TextSource::kOps}, 0};
    syCpDecoder *dec = syCp_CreateDecoder(env, codePage, &src.base, map, packs);
    if (dec != nullptr) {
        uint32_t runs = 0;
        for (;;) {
            uint8_t out[256];
            uint32_t len = sizeof out;
            const uint32_t cls = dec->ops->readRun(dec, out, &len);
            check(len <= sizeof out);
            if (cls == SY_CP_CLASS_END)
                break;
            check(++runs <= 4 * sizeof kText + 8);  // every run moves on
        }
        dec->ops->release(dec);
    }
    syCharMap_Release(env, map);
}

void probeReadings(syEnv *env, syResPackList *packs)
{
    syCharReadings *table = openCharReadings(env, 1, packs);
    if (table == nullptr)
        return;
    for (uint32_t cp : kCodePoints) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(cp), static_cast<uint8_t>(cp >> 8),
                                  static_cast<uint8_t>(cp >> 16), static_cast<uint8_t>(cp >> 24)};
        int16_t syllables[SY_READINGS_MAX] = {};
        uint8_t tones[SY_READINGS_MAX] = {};
        uint32_t count = 0;
        getCharReadings(env, table, bytes, 4, syllables, tones, &count);
        check(count <= SY_READINGS_MAX);
        // An id past the inventory has no name (the callers' null).
        for (uint32_t i = 0; i < count; ++i)
            if (syllables[i] >= static_cast<int32_t>(syllableCount()))
                check(syllableName(static_cast<uint32_t>(syllables[i])) == nullptr);
    }
    closeCharReadings(env, table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 70000)
        return 0;
    const uint8_t kind = data[0] % 5, which = data[1];
    const syResId *id = &syId_RulesMode0;
    switch (kind) {
    case 1:
        id = kMapperIds[which % 13];
        break;
    case 2:
        id = which % 2 == 0 ? &syId_GbkTwoByte : &syId_Gb18030Ranges;
        break;
    case 3:
        id = which % 2 == 0 ? &syId_Big5TwoByte : &syId_Big5Extension;
        break;
    case 4:
        id = kReadingIds[which % 6];
        break;
    default:
        break;
    }
    navi::irf::PackWriter writer;
    writer.add(*id, std::vector<uint8_t>(data + 2, data + size));
    const std::vector<uint8_t> bytes = writer.bytes();
    navi::packfuzz::File file{bytes.data(), bytes.size()};

    static std::vector<uint64_t> heap(512 * 1024 / 8);
    syEnv *env = nullptr;
    syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
    check(env != nullptr);
    syResPackDesc desc{};
    desc.host = &file;
    desc.read = &navi::packfuzz::readFile;
    syResPack pack{};
    syRes_PackOpen(&pack, &desc);
    syResPackList *packs = syRes_OpenPackList(env, &pack, 1);
    check(packs != nullptr);
    syParamListener *params = nullptr;
    syParam_InitList(&params);

    switch (kind) {
    case 0:
        probeRules(env, packs);
        break;
    case 1:
        probeMapper(env, packs, &params);
        break;
    case 2:
        probeDecoder(env, packs, &params, 936);
        break;
    case 3:
        probeDecoder(env, packs, &params, 950);
        break;
    default:
        probeReadings(env, packs);
        break;
    }
    if (syEnv_Ok(env))
        syRes_ClosePackList(env, packs);
    return 0;
}
