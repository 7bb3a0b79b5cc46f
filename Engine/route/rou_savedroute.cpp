/*
 * Saved route file: writer and loader (see rou_savedroute.h). The records
 * are serialised field by field; the in-memory records are never copied
 * whole.
 */
#include "Engine/route/rou_savedroute.h"

#include <cstring>
#include <new>
#include <vector>

#include "Engine/frame/base/gtext.h"
#include "Engine/route/avoid_io.h"

namespace rf = navi::routefile;

namespace {

// The head is 120 bytes: zeros at 0-3, the version text from 4, zeros up to 112, the checksum at
// 112 and the point count at 116.
constexpr size_t kVersionAt = 4;
constexpr char kVersion[] = "V 7.0.01";             // with its terminator: 9 bytes
// sizeof counts the terminator, so the loader's comparison also rejects a longer text that merely
// starts with this version.
constexpr size_t kVersionBytes = sizeof(kVersion);
constexpr size_t kChecksumAt = 112;
constexpr size_t kCountAt = 116;
constexpr size_t kRecordsAt = 120;                  // also the head's size
constexpr size_t kPointBytes = 456;                 // journey point record
constexpr size_t kRoutePointBytes = 36;             // route point record
// 456 + 36 = 492 bytes per point, though the two records of a point are not adjacent in the file.
constexpr size_t kPerPoint = kPointBytes + kRoutePointBytes;
// With 7 points this is 120 + 7 * 492 = 3564 bytes. It sizes the loader's stack buffer.
constexpr size_t kMaxFileBytes = kRecordsAt + ROUDM_MAX_POINTS * kPerPoint;

/* Journey point record fields. */
constexpr size_t kPtSource = 0, kPtIndicators = 4, kPtIndex = 8, kPtMatch = 12, kPtHilight = 16, kPtDistance = 20,
                 kPtIndicators2 = 24, kPtId = 28, kPtAdmin = 40, kPtCategory = 44, kPtX = 48, kPtY = 52,
                 kPtReserved1 = 56, kPtNaviX = 60, kPtNaviY = 64, kPtReserved2 = 68, kPtName = 72, kPtAddr = 200,
                 kPtTel = 328, kPtTown = 392;
/* Route point record fields. */
constexpr size_t kRpLink = 0, kRpSense = 12, kRpPosition = 16, kRpX = 20, kRpY = 24, kRpNext = 28, kRpRule = 32;

// Copies exactly the given number of units, neither stopping at a terminator nor adding one, so
// every text field has a fixed width of two bytes per unit.
void putUnits(uint8_t *p, const GCHAR *s, size_t units)
{
    for (size_t i = 0; i < units; ++i) rf::put16(p + 2 * i, s[i]);
}
void getUnits(const uint8_t *p, GCHAR *s, size_t units)
{
    for (size_t i = 0; i < units; ++i) s[i] = rf::get16(p + 2 * i);
}

// Must mirror decodePoint offset for offset. A changed layout needs a new kVersion as well, or
// files in the old layout would still pass the loader's version test.
void encodePoint(uint8_t *p, const tagVMPOIRESULT &r)
{
    const tagVMPOI &v = r.stPoi;
    rf::put32(p + kPtSource, static_cast<uint32_t>(v.lSource));
    // Four single-byte values share one 4-byte slot, stored one by one so that byte order plays no
    // part.
    p[kPtIndicators] = v.ucIndicatorA;
    p[kPtIndicators + 1] = v.ucIndicatorB;
    p[kPtIndicators + 2] = v.ucIndicatorC;
    p[kPtIndicators + 3] = v.ucPriority;
    rf::put32(p + kPtIndex, static_cast<uint32_t>(v.lPoiIndex));
    rf::put32(p + kPtMatch, static_cast<uint32_t>(v.lMatchCode));
    rf::put32(p + kPtHilight, static_cast<uint32_t>(v.lHilightFlag));
    rf::put32(p + kPtDistance, static_cast<uint32_t>(v.lDistance));
    p[kPtIndicators2] = v.ucIndicatorD;
    p[kPtIndicators2 + 1] = v.ucIndicatorE;
    p[kPtIndicators2 + 2] = v.aucReserved[0];
    p[kPtIndicators2 + 3] = v.aucReserved[1];
    // The id has the 12 bytes from 28 up to kPtAdmin at 40.
    rf::putId(p + kPtId, v.stObjectID);
    rf::put32(p + kPtAdmin, static_cast<uint32_t>(v.lAdminCode));
    rf::put32(p + kPtCategory, static_cast<uint32_t>(v.lCategory));
    rf::put32(p + kPtX, static_cast<uint32_t>(v.x));
    rf::put32(p + kPtY, static_cast<uint32_t>(v.y));
    rf::put32(p + kPtReserved1, static_cast<uint32_t>(v.lReserved1));
    rf::put32(p + kPtNaviX, static_cast<uint32_t>(v.lNaviX));
    rf::put32(p + kPtNaviY, static_cast<uint32_t>(v.lNaviY));
    rf::put32(p + kPtReserved2, static_cast<uint32_t>(v.lReserved2));
    // 64 units take 128 bytes, so the name runs from 72 to 199 and the address starts at 200.
    putUnits(p + kPtName, v.szName, 64);
    putUnits(p + kPtAddr, v.szAddr, 64);
    putUnits(p + kPtTel, v.szTel, 32);
    // The district belongs to the outer result record, not to stPoi. It fills bytes 392 to 455,
    // the end of the record.
    putUnits(p + kPtTown, r.szDistrict, 32);
}

void decodePoint(const uint8_t *p, tagVMPOIRESULT *r)
{
    // Clears the record first, so a member the file does not carry reads as zero.
    std::memset(r, 0, sizeof(*r));
    tagVMPOI &v = r->stPoi;
    v.lSource = rf::geti32(p + kPtSource);
    v.ucIndicatorA = p[kPtIndicators];
    v.ucIndicatorB = p[kPtIndicators + 1];
    v.ucIndicatorC = p[kPtIndicators + 2];
    v.ucPriority = p[kPtIndicators + 3];
    v.lPoiIndex = rf::geti32(p + kPtIndex);
    v.lMatchCode = rf::geti32(p + kPtMatch);
    v.lHilightFlag = rf::geti32(p + kPtHilight);
    v.lDistance = rf::geti32(p + kPtDistance);
    v.ucIndicatorD = p[kPtIndicators2];
    v.ucIndicatorE = p[kPtIndicators2 + 1];
    v.aucReserved[0] = p[kPtIndicators2 + 2];
    v.aucReserved[1] = p[kPtIndicators2 + 3];
    rf::getId(p + kPtId, &v.stObjectID);
    v.lAdminCode = rf::geti32(p + kPtAdmin);
    v.lCategory = rf::geti32(p + kPtCategory);
    v.x = rf::geti32(p + kPtX);
    v.y = rf::geti32(p + kPtY);
    v.lReserved1 = rf::geti32(p + kPtReserved1);
    v.lNaviX = rf::geti32(p + kPtNaviX);
    v.lNaviY = rf::geti32(p + kPtNaviY);
    v.lReserved2 = rf::geti32(p + kPtReserved2);
    getUnits(p + kPtName, v.szName, 64);
    getUnits(p + kPtAddr, v.szAddr, 64);
    getUnits(p + kPtTel, v.szTel, 32);
    getUnits(p + kPtTown, r->szDistrict, 32);
}

// Same pairing as the journey point: decodeRoutePoint reads these offsets back, and the last field
// ends at byte 36.
void encodeRoutePoint(uint8_t *p, const tagVMLEGEND &r)
{
    rf::putId(p + kRpLink, r.stLink);
    rf::put32(p + kRpSense, r.unSense);
    rf::put32(p + kRpPosition, r.unPosition);
    rf::put32(p + kRpX, static_cast<uint32_t>(r.nX));
    rf::put32(p + kRpY, static_cast<uint32_t>(r.nY));
    rf::put32(p + kRpNext, static_cast<uint32_t>(r.nNext));
    rf::put32(p + kRpRule, static_cast<uint32_t>(r.nRule));
}

void decodeRoutePoint(const uint8_t *p, tagVMLEGEND *r)
{
    std::memset(r, 0, sizeof(*r));
    rf::getId(p + kRpLink, &r->stLink);
    r->unSense = rf::get32(p + kRpSense);
    r->unPosition = rf::get32(p + kRpPosition);
    r->nX = rf::geti32(p + kRpX);
    r->nY = rf::geti32(p + kRpY);
    r->nNext = rf::geti32(p + kRpNext);
    r->nRule = rf::geti32(p + kRpRule);
}

}  // namespace

// Builds the whole file image in memory and hands it over in a single write. With n = 0 the result
// is a valid file of just the 120-byte head.
int32_t roudm_SaveData(const GCHAR *path, const tagVMPOIRESULT *points, const tagVMLEGEND *routePoints, int32_t n)
{
    // Null arrays are accepted only when n is 0, since nothing is read from them then.
    if (path == nullptr || n < 0 || n > ROUDM_MAX_POINTS || (n > 0 && (points == nullptr || routePoints == nullptr)))
        return 0;
    const size_t count = static_cast<size_t>(n);
    std::vector<uint8_t> bytes;
    try {
        // The zero fill also sets the unused head bytes; the loader insists that byte 0 is zero.
        bytes.assign(kRecordsAt + count * kPerPoint, 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    std::memcpy(bytes.data() + kVersionAt, kVersion, kVersionBytes);
    for (size_t i = 0; i < count; ++i) encodePoint(bytes.data() + kRecordsAt + i * kPointBytes, points[i]);
    // All journey points come first, then all route points. For n = 2 the route points start at
    // 120 + 2 * 456 = 1032.
    const size_t routeAt = kRecordsAt + count * kPointBytes;
    for (size_t i = 0; i < count; ++i)
        encodeRoutePoint(bytes.data() + routeAt + i * kRoutePointBytes, routePoints[i]);
    // Must follow both encoding loops, as it sums the finished records. The head, and so the
    // count, is not covered.
    rf::put32(bytes.data() + kChecksumAt, rf::byteSum(bytes.data() + kRecordsAt, bytes.size() - kRecordsAt));
    rf::put32(bytes.data() + kCountAt, static_cast<uint32_t>(n));
    return rf::writeFile(path, bytes, GSTR(u"w+b")) ? 1 : 0;
}

int32_t roudm_LoadData(const GCHAR *path, tagVMPOIRESULT *points, tagVMLEGEND *routePoints)
{
    GPI_FILE f = path != nullptr ? GPI_FileOpen(path, GSTR(u"rb")) : nullptr;
    if (f == nullptr) return 0;
    const int64_t length = GPI_FileLength(f);
    uint8_t bytes[kMaxFileBytes];
    // More than a full file is never needed: only the records of n points are read.
    const int64_t want = length < static_cast<int64_t>(kMaxFileBytes) ? length : static_cast<int64_t>(kMaxFileBytes);
    // The length test comes first, so a file shorter than the head, or a negative length, is never
    // read.
    const bool read = length >= static_cast<int64_t>(kRecordsAt) && GPI_FileRead(bytes, static_cast<int32_t>(want), f) == 1;
    GPI_FileClose(f);
    if (!read) return 0;
    if (bytes[0] != 0 || std::memcmp(bytes + kVersionAt, kVersion, kVersionBytes) != 0) return 0;
    const uint32_t checksum = rf::get32(bytes + kChecksumAt);
    const int32_t n = rf::geti32(bytes + kCountAt);
    // This range check keeps the size computed next, and every later offset, within the buffer.
    if (n < 0 || n > ROUDM_MAX_POINTS) return 0;
    const uint64_t need = kRecordsAt + static_cast<uint64_t>(n) * kPerPoint;
    // Extra bytes after the records are tolerated; for n = 2 at least 120 + 2 * 492 = 1104 are
    // required.
    if (static_cast<uint64_t>(length) < need) return 0;
    if (points == nullptr || routePoints == nullptr) return n;
    const size_t count = static_cast<size_t>(n);
    // Sums only the records of n points, so trailing bytes do not affect the result.
    const uint32_t sum = rf::byteSum(bytes + kRecordsAt, count * kPerPoint);
    if (sum != checksum) return 0;
    // Decoding starts only after every check has passed, so a rejected file leaves the caller's
    // buffers untouched.
    for (size_t i = 0; i < count; ++i) decodePoint(bytes + kRecordsAt + i * kPointBytes, &points[i]);
    // The offset follows from the stored count, not from the maximum, just as in roudm_SaveData.
    const size_t routeAt = kRecordsAt + count * kPointBytes;
    for (size_t i = 0; i < count; ++i) decodeRoutePoint(bytes + routeAt + i * kRoutePointBytes, &routePoints[i]);
    return n;
}
