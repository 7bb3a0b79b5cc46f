// The single-byte decoders.
//
// Code page 437: each byte through the single-byte rule (sy_single_byte.h):
// digits, letters and bytes above 128 as themselves, spaces and other
// printable ASCII as their full-width GBK symbols.
//
// Code page 23456, phonetic notation: each byte from 40 to 160 is replaced
// through a fixed table (punctuation, letters, tone-marked vowels to their
// bare letters, phonetic symbols to the bytes of the English phone notation)
// into a class-8 run. A byte outside the table, or whose entry is 0, ends a
// run already begun; it is dropped, and reading goes on, so that no such
// byte can stop the text.
//
// Run logic, position and seek are the decoders' shared ones
// (sy_cp_select.cpp).

#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_cp_private.h"
#include "speech/engine/text/sy_single_byte.h"

namespace {

// The phonetic notation's table covers bytes 40 to 160.
constexpr uint32_t kPhoneticFirst = 40;
constexpr uint32_t kPhoneticLast = 160;

// Output byte of each input byte from 40 on; 0: not part of a phonetic run.
constexpr uint8_t kPhonetic[kPhoneticLast - kPhoneticFirst + 1] = {
    /*  40 */ '(', ')', 0, 0, ',', '-', '.', '/',
    /*  48 */ 0, 0, 0, 0, 0xCF, 0xCD, '!', 0xCE,
    /*  56 */ '?', 0xCE, 0xCF, ';', 0, 0, 0, 'U',
    /*  64 */ 'S', 0xE6, 'a', 0xC3, 0, 0xC1, 0xC5, 0,
    /*  72 */ 0, 'i', 'u', 0, 0, 0, 0xC0, 0,
    /*  80 */ 0xCC, 0xC6, 0xC3, 0xC3, 0xF0, 'u', 0xC7, 0xCC,
    /*  88 */ 0, 0xC4, 0xC4, 0xC1, 0, 0, 'g', 0,
    /*  96 */ 0xCD, 'a', 'b', 'c', 'd', 'e', 'f', 'g',
    /* 104 */ 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    /* 112 */ 'p', 'q', 'r', 's', 't', 'u', 'v', 'w',
    /* 120 */ 'x', 'y', 'z', '-', '|', '\\', 0, 0,
    /* 128 */ 0, 'a', 'a', 'a', 'a', 'e', 'e', 'e',
    /* 136 */ 'e', 'i', 'i', 'i', 'i', 'o', 'o', 'o',
    /* 144 */ 'o', 'u', 'u', 'u', 'u', 'u', 'u', 'u',
    /* 152 */ 'u', 'm', 'm', 'm', 'm', 'n', 'n', 'n',
    /* 160 */ 'n',
};

struct ByteDecoder {
    syCpCore core;  // first
};

uint32_t usStep(syCpCore *core, syCpChar *ch)
{
    uint8_t b = 0;
    if (syCpCore_NextByte(core, &b) == 0)
        return 0;
    uint8_t bytes[2] = {0, 0};
    uint8_t cls = SY_CP_CLASS_END;
    const uint32_t n = sySingleByte_Map(b, bytes, &cls);
    syCpCore_SetBytes(ch, cls, bytes[0], bytes[1], n);
    return 1;
}

uint32_t phoneticStep(syCpCore *core, syCpChar *ch)
{
    uint8_t b = 0;
    if (syCpCore_NextByte(core, &b) == 0)
        return 0;
    const uint8_t out = b >= kPhoneticFirst && b <= kPhoneticLast ? kPhonetic[b - kPhoneticFirst] : 0;
    if (out == 0) {
        syCpCore_SetBytes(ch, SY_CP_CLASS_END, 0, 0, 0);
        ch->flags = SY_CP_CHAR_BREAK;
        return 1;
    }
    syCpCore_SetBytes(ch, SY_CP_CLASS_PHONETIC, out, 0, 1);
    return 1;
}

void byteRelease(syCpDecoder *dec)
{
    syCpCore_Delete(reinterpret_cast<syCpCore *>(dec), sizeof(ByteDecoder));
}

}  // namespace

extern "C" {

const syCpDecoderOps syCp_UsOps = {byteRelease, syCpCore_Position, syCpCore_Seek, syCpCore_ReadRun};
const syCpDecoderOps syCp_PhoneticOps = {byteRelease, syCpCore_Position, syCpCore_Seek, syCpCore_ReadRun};

syCpDecoder *syCp_CreateByte(syEnv *env, uint32_t codePage, syByteSource *src, syCharMap *map)
{
    if (!syEnv_Ok(env))
        return nullptr;
    const bool phonetic = codePage == SYTTS_CP_PHONETIC;
    if (src == nullptr || (!phonetic && codePage != SYTTS_CP_US)) {
        syEnv_Fail(env);
        return nullptr;
    }
    // These decoders map nothing; the mapper is kept so that the selector
    // finds it through any decoder.
    return reinterpret_cast<syCpDecoder *>(syCpCore_New(env, sizeof(ByteDecoder),
                                                        phonetic ? &syCp_PhoneticOps : &syCp_UsOps, src, map,
                                                        phonetic ? phoneticStep : usStep, nullptr));
}

}  // extern "C"
