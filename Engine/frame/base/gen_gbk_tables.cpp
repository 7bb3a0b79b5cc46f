/*
 * gen_gbk_tables OUTPUT.cpp
 *
 * Build-time generator of the engine's GBK conversion tables (declared in
 * gbk_tables.h, read by gstring.cpp). It asks ICU's converters for every
 * code and writes a C++ source that defines gbk_2_unicode and
 * unicode_2_gbk. The output is written to a temporary file and renamed, so
 * a failed run never leaves a half-written table behind. Any surprise in the
 * converter data (an unmapped two-byte code, a clash in the reverse table)
 * stops the build with a message instead of producing a wrong table.
 *
 * Decoding (gbk_2_unicode) is the two-byte plane of GB 18030 in its 2000
 * edition: GBK, with the user-defined and unassigned positions mapped into
 * the Private Use Area U+E000..U+E864. Apart from that plane:
 *   - every code with lead byte 0x80 gives U+20AC (the byte is the euro sign
 *     of code page 936), every code with lead byte 0xFF gives U+F8F5; these
 *     whole rows take precedence over the trail rule below;
 *   - trail bytes 0x7F and 0xFF are not trail bytes and give '?'.
 *
 * Encoding (unicode_2_gbk) is the reverse of the decoding plane; a unit the
 * plane lacks takes the best-fit replacement of code page 936 when the
 * converter has one (U+00A6 -> '|', U+00B2 -> '2', U+00C0 -> the code of
 * U+00E0), and '?' otherwise.
 */
#include "gbk_tables.h"

#include <unicode/ucnv.h>
#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kLeads = 128;
constexpr uint16_t kQuestion = 0x003F;

/* Rows outside the two-byte plane of GB 18030 (see the file comment). */
constexpr uint8_t kEuroLead = 0x80;
constexpr uint16_t kEuroUnit = 0x20AC;
constexpr uint8_t kLastLead = 0xFF;
constexpr uint16_t kLastLeadUnit = 0xF8F5;

/* The last unit of the Private Use Area range (from U+E000) that the 2000
 * edition uses for GBK's user-defined and unassigned positions. */
constexpr uint16_t kPuaLast = 0xE864;

/* Where ICU's "gb18030" follows the 2005 edition instead of 2000: 0xA8BC
 * moved from U+E7C7 to U+1E3F. The table keeps the 2000 mapping (it also
 * keeps the character inside the encodable ranges, so it round-trips). */
struct EditionFix {
    uint16_t code;      /* lead byte in the high 8 bits here, as written */
    uint16_t icuUnit;   /* what ICU gives */
    uint16_t unit2000;  /* what the table holds */
};
constexpr EditionFix kEdition2000[] = {{0xA8BC, 0x1E3F, 0xE7C7}};

/* Units that later editions give to codes that were Private Use in 2000 (the
 * presentation forms for vertical text and a few ideographs). ICU 72 follows
 * 2005 and never produces them from the two-byte plane; a newer ICU would,
 * and then its data no longer describes the 2000 plane. */
constexpr uint16_t kLaterEditionFirst[] = {0xFE10, 0x9FB4};
constexpr uint16_t kLaterEditionLast[] = {0xFE19, 0x9FBB};

/* Best-fit replacements the engine's text relies on. ICU's code page 936
 * data has them; the list makes sure a converter build without them still
 * yields them. */
struct BestFit {
    uint16_t unit;
    uint16_t code;
};
constexpr BestFit kRequiredBestFit[] = {{0x00A6, '|'}, {0x00B2, '2'}};

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter Open(const char *name, bool fallback)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status) || !c) {
        std::fprintf(stderr, "gen_gbk_tables: cannot open converter %s: %s\n", name, u_errorName(status));
        return nullptr;
    }
    // Stop at anything unmapped: a substitution character must never pass
    // for a mapping.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(c.get(), fallback ? true : false);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "gen_gbk_tables: cannot set up converter %s: %s\n", name, u_errorName(status));
        return nullptr;
    }
    return c;
}

bool IsPlaneCode(int lead, int trail)
{
    return lead > kEuroLead && lead < kLastLead && trail >= GBK_TRAIL_FIRST && trail != 0x7F && trail != 0xFF;
}

bool InLaterEdition(uint16_t u)
{
    for (size_t i = 0; i < std::size(kLaterEditionFirst); ++i) {
        if (u >= kLaterEditionFirst[i] && u <= kLaterEditionLast[i]) {
            return true;
        }
    }
    return false;
}

/* Decodes one two-byte code of the plane; false when ICU has no single BMP unit for it. */
bool DecodePlane(UConverter *gb18030, int lead, int trail, uint16_t *unit)
{
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(gb18030);
    const int32_t n = ucnv_toUChars(gb18030, out, 4, bytes, 2, &status);
    if (U_FAILURE(status) || n != 1 || U16_IS_SURROGATE(out[0]) || out[0] == 0) {
        return false;
    }
    *unit = out[0];
    return true;
}

bool BuildDecoding(UConverter *gb18030, std::array<uint16_t, GBK_2_UNICODE_ENTRIES> &table)
{
    for (int i = 0; i < kLeads; ++i) {
        const int lead = GBK_LEAD_FIRST + i;
        for (int j = 0; j < GBK_TRAILS_PER_LEAD; ++j) {
            const int trail = GBK_TRAIL_FIRST + j;
            uint16_t unit = kQuestion;
            if (lead == kEuroLead) {
                unit = kEuroUnit;
            } else if (lead == kLastLead) {
                unit = kLastLeadUnit;
            } else if (IsPlaneCode(lead, trail)) {
                if (!DecodePlane(gb18030, lead, trail, &unit)) {
                    std::fprintf(stderr, "gen_gbk_tables: code %02X%02X has no mapping\n", lead, trail);
                    return false;
                }
                const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
                for (const EditionFix &fix : kEdition2000) {
                    if (fix.code == code && unit == fix.icuUnit) {
                        unit = fix.unit2000;
                    }
                }
                if (InLaterEdition(unit) || (unit > kPuaLast && unit <= 0xF8FF)) {
                    std::fprintf(stderr,
                                 "gen_gbk_tables: code %02X%02X gives U+%04X, outside the 2000 edition's plane\n",
                                 lead, trail, unit);
                    return false;
                }
            }
            table[static_cast<size_t>(i * GBK_TRAILS_PER_LEAD + j)] = unit;
        }
    }
    return true;
}

/* Best-fit replacement by code page 936 (converter with fallbacks on), or '?'. */
uint16_t BestFitFor(UConverter *cp936, uint16_t unit)
{
    const UChar in = unit;
    char out[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(cp936);
    const int32_t n = ucnv_fromUChars(cp936, out, sizeof out, &in, 1, &status);
    if (U_FAILURE(status)) {
        return kQuestion;
    }
    const auto b0 = static_cast<uint8_t>(out[0]);
    const auto b1 = static_cast<uint8_t>(out[1]);
    // A printable ASCII byte only: the converter also "fits" a few arrows and
    // shapes to control bytes (0x09, 0x18..0x1B; 0x1A is its own substitution
    // byte), which would put control codes into paths and requests.
    if (n == 1 && b0 >= 0x20 && b0 < 0x7F) {
        return b0;
    }
    if (n == 2 && IsPlaneCode(b0, b1)) {
        return static_cast<uint16_t>(b0 | b1 << 8);
    }
    return kQuestion;
}

bool BuildEncoding(const std::array<uint16_t, GBK_2_UNICODE_ENTRIES> &decoding, UConverter *cp936,
                   std::array<uint16_t, UNICODE_2_GBK_ENTRIES> &table)
{
    table.fill(0);
    for (uint16_t u = 1; u < 0x80; ++u) {
        table[static_cast<size_t>(u)] = u;
    }
    for (int lead = kEuroLead + 1; lead < kLastLead; ++lead) {
        for (int trail = GBK_TRAIL_FIRST; trail < 0xFF; ++trail) {
            if (!IsPlaneCode(lead, trail)) {
                continue;
            }
            const uint16_t unit =
                decoding[static_cast<size_t>((lead - GBK_LEAD_FIRST) * GBK_TRAILS_PER_LEAD + trail - GBK_TRAIL_FIRST)];
            const int32_t index = gbk_unicode_index(unit);
            if (index < 0) {
                continue;  // decodable, but outside the encodable ranges
            }
            uint16_t &slot = table[static_cast<size_t>(index)];
            if (slot != 0) {
                std::fprintf(stderr, "gen_gbk_tables: U+%04X has two codes (%04X and %02X%02X)\n", unit, slot, lead,
                             trail);
                return false;
            }
            slot = static_cast<uint16_t>(lead | trail << 8);
        }
    }
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        const int32_t index = gbk_unicode_index(static_cast<uint16_t>(u));
        if (index >= 0 && table[static_cast<size_t>(index)] == 0) {
            table[static_cast<size_t>(index)] = BestFitFor(cp936, static_cast<uint16_t>(u));
        }
    }
    for (const BestFit &fit : kRequiredBestFit) {
        uint16_t &slot = table[static_cast<size_t>(gbk_unicode_index(fit.unit))];
        if (slot == kQuestion) {
            slot = fit.code;
        }
    }
    return true;
}

template <size_t N>
bool WriteArray(FILE *f, const char *name, const char *size, const std::array<uint16_t, N> &table)
{
    std::fprintf(f, "const uint16_t %s[%s] = {\n", name, size);
    for (size_t i = 0; i < N; i += 16) {
        std::fputs("   ", f);
        for (size_t k = i; k < i + 16 && k < N; ++k) {
            std::fprintf(f, " 0x%04X,", table[k]);
        }
        std::fputc('\n', f);
    }
    std::fputs("};\n", f);
    return !std::ferror(f);
}

bool WriteSource(const std::string &path, const std::array<uint16_t, GBK_2_UNICODE_ENTRIES> &decoding,
                 const std::array<uint16_t, UNICODE_2_GBK_ENTRIES> &encoding)
{
    const std::string temp = path + ".tmp";
    FILE *f = std::fopen(temp.c_str(), "w");
    if (!f) {
        std::perror(temp.c_str());
        return false;
    }
    std::fprintf(f,
                 "/* GBK conversion tables, generated by gen_gbk_tables from ICU %s converter data. "
                 "Do not edit. */\n"
                 "#include \"Engine/frame/base/gbk_tables.h\"\n\n"
                 "extern \"C\" {\n\n",
                 U_ICU_VERSION);
    bool ok = WriteArray(f, "gbk_2_unicode", "GBK_2_UNICODE_ENTRIES", decoding);
    std::fputc('\n', f);
    ok = ok && WriteArray(f, "unicode_2_gbk", "UNICODE_2_GBK_ENTRIES", encoding);
    std::fputs("\n}\n", f);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_gbk_tables OUTPUT.cpp\n");
        return 2;
    }
    const Converter gb18030 = Open("gb18030", false);
    // "GBK" is ICU's name for its code page 936 table; its fallback mappings
    // are the best-fit replacements.
    const Converter cp936 = Open("GBK", true);
    if (!gb18030 || !cp936) {
        return 1;
    }
    auto decoding = std::make_unique<std::array<uint16_t, GBK_2_UNICODE_ENTRIES>>();
    auto encoding = std::make_unique<std::array<uint16_t, UNICODE_2_GBK_ENTRIES>>();
    if (!BuildDecoding(gb18030.get(), *decoding) || !BuildEncoding(*decoding, cp936.get(), *encoding)) {
        return 1;
    }
    return WriteSource(argv[1], *decoding, *encoding) ? 0 : 1;
}
