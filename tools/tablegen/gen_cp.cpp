// The input decoders' code-page tables (tablegen.h), all from ICU:
// - gbk2.bin: every two-byte pair (lead 81-FE, trail 40-FE) ICU's GB18030
//   converter decodes to one BMP character;
// - gb18030.bin: the four-byte sequences as ranges of the linear index over
//   which code point - index stays constant (offset 0: not mapped);
// - big5.bin: every pair ICU's windows-950 converter decodes to one BMP
//   character; big5ext.bin: the pairs it decodes to a character outside the
//   BMP (none with today's ICU).
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/tables.h"
#include "tools/tablegen/tablegen.h"

namespace navi::tablegen {
namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openDecoder(const char *name, std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        *error = std::string("ICU has no converter ") + name + ": " + u_errorName(status);
        return nullptr;
    }
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        *error = std::string("cannot set the callback of ") + name;
        return nullptr;
    }
    return c;
}

// The one code point the bytes decode to, or nothing.
std::optional<UChar32> decodeOne(UConverter *conv, const char *bytes, int32_t n)
{
    UChar units[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int32_t len = ucnv_toUChars(conv, units, 8, bytes, n, &status);
    if (U_FAILURE(status) || len <= 0)
        return std::nullopt;
    int32_t i = 0;
    UChar32 c;
    U16_NEXT(units, i, len, c);
    if (i != len || U_IS_SURROGATE(c))
        return std::nullopt;
    return c;
}

// Every pair of the two-byte table the converter decodes: BMP characters
// into *codes, the others into *wide (when given).
void twoBytePairs(UConverter *conv, std::vector<irf::TwoByteCode> *codes, std::vector<irf::Big5Extra> *wide)
{
    for (uint32_t lead = SY_CP_LEAD_FIRST; lead <= SY_CP_LEAD_LAST; ++lead) {
        for (uint32_t trail = SY_CP_TRAIL_FIRST; trail <= SY_CP_TRAIL_LAST; ++trail) {
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            std::optional<UChar32> c = decodeOne(conv, bytes, 2);
            if (!c)
                continue;
            if (*c <= 0xFFFF) {
                codes->push_back({static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), static_cast<uint16_t>(*c)});
            } else if (wide != nullptr) {
                wide->push_back({static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), static_cast<uint32_t>(*c)});
            }
        }
    }
}

// The four-byte sequence of a GB18030 linear index.
void fourBytes(uint32_t index, char bytes[4])
{
    bytes[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    bytes[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    bytes[1] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    bytes[0] = static_cast<char>(0x81 + index);
}

// Linear indexes of the four-byte sequences: lead bytes 81-84 (the BMP
// part) and 90-E3 (the supplementary planes).
constexpr uint32_t kBmpIndexEnd = 39420;            // 81308130 .. 8431A439
constexpr uint32_t kSupplementaryIndex = 189000;    // 90308130
constexpr uint32_t kSupplementaryIndexEnd = 1237576;  // after E3329A35

bool gb18030Ranges(UConverter *conv, std::vector<irf::Gb18030Range> *ranges, std::string *error)
{
    auto walk = [&](uint32_t from, uint32_t to) {
        for (uint32_t index = from; index < to; ++index) {
            char bytes[4];
            fourBytes(index, bytes);
            std::optional<UChar32> c = decodeOne(conv, bytes, 4);
            uint32_t offset = SY_CP_RANGE_DROPPED;
            if (c) {
                offset = static_cast<uint32_t>(*c) - index;
                if (offset == SY_CP_RANGE_DROPPED || offset == SY_CP_RANGE_CLASS4) {
                    *error = "GB18030 index " + std::to_string(index) + " has no storable offset";
                    return false;
                }
            }
            if (ranges->empty() || ranges->back().offset != offset)
                ranges->push_back({index, offset});
        }
        return true;
    };
    if (!walk(0, kBmpIndexEnd))
        return false;
    if (ranges->back().offset != SY_CP_RANGE_DROPPED)
        ranges->push_back({kBmpIndexEnd, SY_CP_RANGE_DROPPED});
    if (!walk(kSupplementaryIndex, kSupplementaryIndexEnd))
        return false;
    if (ranges->back().offset != SY_CP_RANGE_DROPPED)
        ranges->push_back({kSupplementaryIndexEnd, SY_CP_RANGE_DROPPED});
    return true;
}

}  // namespace

bool genCodePages(std::vector<SectionFile> *out, std::string *error)
{
    Converter gb18030 = openDecoder("gb18030", error);
    Converter big5 = gb18030 ? openDecoder("windows-950", error) : nullptr;
    if (!gb18030 || !big5)
        return false;

    std::vector<irf::TwoByteCode> gbkCodes;
    twoBytePairs(gb18030.get(), &gbkCodes, nullptr);
    std::optional<irf::Bytes> gbk = irf::writeTwoByteTable(gbkCodes, error);
    if (!gbk)
        return false;

    std::vector<irf::Gb18030Range> rangeList;
    if (!gb18030Ranges(gb18030.get(), &rangeList, error))
        return false;
    std::optional<irf::Bytes> ranges = irf::writeGb18030Ranges(rangeList, error);
    if (!ranges)
        return false;

    std::vector<irf::TwoByteCode> big5Codes;
    std::vector<irf::Big5Extra> big5Wide;
    twoBytePairs(big5.get(), &big5Codes, &big5Wide);
    std::optional<irf::Bytes> big5Table = irf::writeTwoByteTable(big5Codes, error);
    if (!big5Table)
        return false;
    std::optional<irf::Bytes> extension = irf::writeBig5Extension(big5Wide, error);
    if (!extension)
        return false;

    out->push_back({"gbk2.bin", std::move(*gbk)});
    out->push_back({"gb18030.bin", std::move(*ranges)});
    out->push_back({"big5.bin", std::move(*big5Table)});
    out->push_back({"big5ext.bin", std::move(*extension)});
    return true;
}

}  // namespace navi::tablegen
