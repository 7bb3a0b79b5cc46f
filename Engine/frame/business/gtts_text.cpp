/*
 * Plain text for speaking: the one cleaning every text from outside the
 * engine gets before it is spoken (names from map data, journey points,
 * texts from servers). The speech engine reads "[...]" and "［...］" as control
 * tags (speaker, speed, volume, pauses, code page); removing the brackets
 * leaves their content as words to be read, so no outside text can steer
 * the voice.
 */
#include "speech/tts_services.h"

namespace {

constexpr GCHAR kMarkupOpen = u'[';
constexpr GCHAR kMarkupClose = u']';
constexpr GCHAR kMarkupOpenWide = 0xFF3B;   // full-width "［"
constexpr GCHAR kMarkupCloseWide = 0xFF3D;  // full-width "］"

bool highSurrogate(GCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool lowSurrogate(GCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

extern "C" int32_t GTTS_PlainText(const GCHAR *in, GCHAR *out, int32_t units)
{
    if (out == nullptr || units <= 0) return 0;
    int32_t n = 0;
    for (int32_t k = 0; in != nullptr && in[k] != 0; ++k) {
        const GCHAR u = in[k];
        if (u == kMarkupOpen || u == kMarkupClose || u == kMarkupOpenWide || u == kMarkupCloseWide) continue;
        if (n + 1 >= units) {
            // Out of room: never end on the first half of a pair whose second half stays behind.
            if (n > 0 && highSurrogate(out[n - 1]) && lowSurrogate(u)) --n;
            break;
        }
        out[n++] = u;
    }
    out[n] = 0;
    return n;
}
