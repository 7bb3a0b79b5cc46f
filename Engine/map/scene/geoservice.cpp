/*
 * Geometry services of the map scene's public layer (see geoservice.h).
 *
 * Callers: subsystems 4 to 12 directly and through the kernel facade
 * (MEK_GRA_*, MEK_MATH_*). Forwards to the engine frame's geometry, mesh
 * grid and scrambler, to the data layer's version functions and to zlib.
 */
#include "Engine/map/scene/geoservice.h"

#include "Engine/data/dbinfo.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gscrambler.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/pitch.h"
#include "mek_forward_targets.h"

#include <zlib.h>

#include <cmath>

namespace {

constexpr int32_t kFullTurn = 360;
/* Arc-second units: 1/1024 arc-second. */
constexpr double kUnitsPerArcSecond = 1024.0;
constexpr double kArcSecondsPerDegree = 3600.0;
constexpr double kMapUnitsPerDegree = 1000000.0;
// This is 1/1024, the reciprocal of kUnitsPerArcSecond. pub_WGSToVM multiplies by it and
// pub_VMToWGS multiplies by the other, so the two constants must change together.
constexpr double kArcUnitScale = 0.0009765625;

int32_t Trunc(double v) { return scene_Trunc(v); }

}  // namespace

/* ---- Forwarders ---------------------------------------------------------------- */

int32_t pub_CalcP2PDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return Math_CalcDistance(x1, y1, x2, y2); }

int32_t pub_CalcP2PDistanceDM(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return Math_CalcDistanceDM(x1, y1, x2, y2);
}

int32_t pub_CalcLineDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    /* The rounded direction can reach a full turn: that is east again. */
    const int32_t direction = Math_CalcLineDir(x1, y1, x2, y2);
    // One subtraction maps 360 to 0 and leaves 0 to 359 as they are; it would not be enough for a
    // direction of 720 or more.
    return direction >= kFullTurn ? direction - kFullTurn : direction;
}

// The heights az and bz are accepted only because points arrive as three words each. The
// projection is flat: p needs room for two values, and this function passes on no address for a
// third.
int32_t pub_CalcProjPoint(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t *p)
{
    (void)az;
    (void)bz;
    return p != nullptr ? math_CalcProjPoint(ax, ay, bx, by, &p[0], &p[1]) : GSCENE_FAIL;
}

int32_t pub_CalcProjPointEx(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t *p)
{
    (void)az;
    (void)bz;
    return p != nullptr ? math_CalcProjPointEx(ax, ay, bx, by, &p[0], &p[1]) : GSCENE_FAIL;
}

int32_t pub_CalcProjPointRejust(const tagGPOINT *a, const tagGPOINT *b, int32_t *p)
{
    // a and b are read here, so all three pointers are tested before the first access.
    if (a == nullptr || b == nullptr || p == nullptr) {
        return GSCENE_FAIL;
    }
    return math_CalcProjPointRejust(a->x, a->y, b->x, b->y, &p[0], &p[1]);
}

int32_t pub_GetMultAreaSize(int32_t count, void *points)
{
    return Math_GetMultAreaSize(static_cast<const tagGGEOPOINT *>(points), count);
}

int32_t pub_PntInPolygon(const tagGPOINT *points, int32_t count, int32_t qx, int32_t qy, int32_t qz)
{
    // The query point goes first and the polygon after it, the reverse of this function's own
    // order. The cast relies on tagGPOINT and tagGGEOPOINT having the same layout; a field added
    // to one of them would break it.
    return math_PntInPolygon(qx, qy, qz, reinterpret_cast<const tagGGEOPOINT *>(points), count);
}

int32_t pub_PointOnLine(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int32_t *out,
                        int32_t distance)
{
    (void)z1;
    (void)z2;
    // A null out gives 0 here, not the GSCENE_FAIL that the projection functions return.
    if (out == nullptr) {
        return 0;
    }
    return Math_PointOnLine(x1, y1, x2, y2, &out[0], &out[1], distance);
}

int32_t pub_PosSideChk(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t x, int32_t y)
{
    (void)az;
    (void)bz;
    return Math_PosSideChk(ax, ay, bx, by, x, y);
}

int32_t pub_RoadCarDirChk(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t kind,
                          int32_t heading)
{
    (void)az;
    (void)bz;
    // The heading is narrowed to 16 bits, so it has to lie within -32768..32767 to arrive
    // unchanged.
    return Math_RoadCarDirChk(ax, ay, bx, by, kind, static_cast<int16_t>(heading));
}

int32_t pub_Coords2SP(int32_t x, int32_t y, GCHAR *code)
{
    /* Exactly the code's 14 units: the callers' buffers are not sized here. */
    return Global_WorldToSPCode(x, y, code, GEO_SPCODE_LENGTH);
}

int32_t pub_SP2Coords(const GCHAR *code, int32_t *x, int32_t *y)
{
    if (code == nullptr || x == nullptr || y == nullptr) {
        return GD_ERR_FAILED;
    }
    return Global_SPCodeToWorld(x, y, code);
}

int32_t pub_GetAreaGrid(int32_t level, int32_t x1, int32_t y1, int32_t x2, int32_t y2, tagGAREAGRID *grid)
{
    return grid != nullptr ? Geo_GetAreaGrid(grid, level, x1, y1, x2, y2) : 0;
}

int32_t pub_GetAreaMeshID(int32_t id, int32_t level, int32_t firstRow, int32_t firstColumn, int32_t rows,
                          int32_t columns)
{
    return Geo_GetAreaMeshID(id, level, firstRow, firstColumn, rows, columns);
}

int32_t pub_GetWorldLayerMeshID(int32_t level, int32_t id) { return Geo_GetWorldLayerMeshID(level, id); }

int32_t pub_GetWorldMeshBnd(int32_t level, int32_t id, int32_t *bounds)
{
    if (bounds == nullptr) {
        return 0;
    }
    // bounds must have room for four int32 values; each is handed on as a separate output.
    return Geo_GetWorldMeshBnd(level, id, &bounds[0], &bounds[1], &bounds[2], &bounds[3]);
}

int32_t pub_GetWorldMeshIDArray(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t level,
                                int32_t **out)
{
    (void)az;
    (void)bz;
    // The ids are returned in the shared point buffer, not in memory of the caller's own, so they
    // must be used or copied before anything else writes to that buffer. On this early return *out
    // is left untouched, while a refused rectangle sets it to null.
    if (out == nullptr || g_stPointBuf.pOut == nullptr) {
        return 0;
    }
    /* The ids go to the output buffer, which holds three ids per point; a
     * rectangle of more meshes is refused. */
    auto *ids = reinterpret_cast<int32_t *>(g_stPointBuf.pOut);
    const int32_t n = Geo_GetWorldMeshIDArray(level, ax, ay, bx, by, ids, GSCENE_MAX_MESH_IDS);
    if (n < 0) {
        *out = nullptr;
        return 0;
    }
    *out = ids;
    return n;
}

int32_t pub_GetWorldMeshIDByCoord(int32_t x, int32_t y, int32_t z, int32_t level)
{
    (void)z;
    return Geo_GetWorldMeshIDByCoord(x, y, level);
}

int32_t pub_Uncompress(uint8_t *dest, uint32_t *destLength, const uint8_t *source, uint32_t sourceLength)
{
    if (dest == nullptr || destLength == nullptr || source == nullptr) {
        return Z_STREAM_ERROR;
    }
    // uLongf can be wider than 32 bits, so zlib gets a local variable; handing it destLength
    // directly could make it write past the caller's word. The value is the capacity of dest on
    // entry and the size produced on return.
    uLongf length = *destLength;
    const int status = uncompress(dest, &length, source, sourceLength);
    *destLength = static_cast<uint32_t>(length);
    return status;
}

void pub_EncryptCode(uint8_t *buffer, int32_t length, int32_t mode)
{
    if (buffer != nullptr) {
        Encrypt_Code(buffer, length, mode);
    }
}

int32_t pub_GetPLYScaleLevel(void *mapObj, void *points, int32_t count, void *rect)
{
    if (mapObj == nullptr) {
        return 0;
    }
    const float value = Graph_GetPLYScaleLevel(scene_Obj(mapObj), static_cast<const tagGPOINT *>(points), count,
                                               static_cast<const tagGRECT *>(rect));
    return scene_Trunc(value);
}

/* ---- Own computations ----------------------------------------------------------- */

GCHAR pub_GetSlash(const GCHAR *path)
{
    for (const GCHAR *p = path; p != nullptr && *p != 0; ++p) {
        if (*p == '/' || *p == '\\') {
            return *p;
        }
    }
    return '/';
}

int32_t pub_GetChecksum(const uint8_t *bytes, int32_t length, int32_t seed)
{
    // The sum is unsigned so that it wraps modulo 2^32 instead of overflowing a signed integer:
    // seed -1 and a single byte 2 give 1. A null buffer or a length of 0 or less returns the seed
    // unchanged.
    uint32_t sum = static_cast<uint32_t>(seed);
    for (int32_t i = 0; bytes != nullptr && i < length; ++i) {
        sum += bytes[i];
    }
    return static_cast<int32_t>(sum);
}

int32_t pub_StandPointOnLine(uint32_t a, uint32_t b, int32_t originX, int32_t originY, int32_t cellWidth,
                             int32_t cellHeight, int16_t *out, int32_t distance)
{
    if (out == nullptr || cellWidth == 0 || cellHeight == 0) {
        return GSCENE_FAIL;
    }
    // Rows count downwards from originY, hence the minus. With origin (1000, 5000) and cells of 10
    // by 20, packed 0x00020003 is column 3, row 2, which gives x = 1030 and y = 4960. The products
    // are taken in double because a 16-bit index times a cell size can exceed 32 bits.
    auto toMap = [&](uint32_t packed, int32_t *x, int32_t *y) {
        *x = scene_Trunc(static_cast<double>(originX) + static_cast<double>(cellWidth) * (packed & 0xFFFFu));
        *y = scene_Trunc(static_cast<double>(originY) - static_cast<double>(cellHeight) * (packed >> 16));
    };
    int32_t ax = 0;
    int32_t ay = 0;
    int32_t bx = 0;
    int32_t by = 0;
    toMap(a, &ax, &ay);
    toMap(b, &bx, &by);
    // The result starts at a because the status of Math_PointOnLine is not looked at; if that call
    // leaves the outputs unwritten, the answer is a's own cell.
    int32_t x = ax;
    int32_t y = ay;
    Math_PointOnLine(ax, ay, bx, by, &x, &y, distance);
    // This is the inverse of toMap, with the difference widened to 64 bits so that it cannot
    // overflow. The division drops the remainder towards zero: with originX 1000 and cells 10
    // wide, x = 1034 gives column 3.
    out[0] = static_cast<int16_t>((int64_t{x} - originX) / cellWidth);
    out[1] = static_cast<int16_t>((int64_t{originY} - y) / cellHeight);
    return out[1];
}

void pub_WGSToVM(const int32_t *srcX, const int32_t *srcY, int32_t *dstX, int32_t *dstY)
{
    if (srcX == nullptr || srcY == nullptr || dstX == nullptr || dstY == nullptr) {
        return;
    }
    /* Through float first: the input keeps 24 bits of precision. */
    auto convert = [](int32_t v) {
        // Above 16,777,216 a float cannot hold every integer, so large inputs are rounded first;
        // around 427,622,400 (116 degrees) the step is 32 units. Worked example: 3,686,400 / 1024
        // = 3600 arc-seconds, / 3600 = 1 degree, times 1,000,000 = 1,000,000 map units.
        const double f = static_cast<float>(v);
        return Trunc(f * kArcUnitScale / kArcSecondsPerDegree * kMapUnitsPerDegree);
    };
    // Both values are converted before either is stored, so the destinations may be the same
    // variables as the sources.
    const int32_t x = convert(*srcX);
    const int32_t y = convert(*srcY);
    *dstX = x;
    *dstY = y;
}

// The destinations come first here, the opposite of pub_WGSToVM.
void pub_VMToWGS(int32_t *dstX, int32_t *dstY, const int32_t *srcX, const int32_t *srcY)
{
    if (srcX == nullptr || srcY == nullptr || dstX == nullptr || dstY == nullptr) {
        return;
    }
    auto convert = [](int32_t v) {
        // Both operands are float, so the quotient is formed in float and only then widened; a
        // round trip through pub_WGSToVM need not return the exact input. 500,000 gives 0.5
        // degrees, then 1800 arc-seconds, then 1,843,200 units.
        const double degrees = static_cast<float>(v) / static_cast<float>(kMapUnitsPerDegree);
        return Trunc(degrees * kArcSecondsPerDegree * kUnitsPerArcSecond);
    };
    const int32_t x = convert(*srcX);
    const int32_t y = convert(*srcY);
    *dstX = x;
    *dstY = y;
}

/* pub_XYToWor is defined in gridconv.cpp. */

int32_t pub_GetNaviEngineVer(void *version) { return dbl_GetNaviEngineVer(version); }

int32_t pub_CheckEngineData(const void *versionA, const void *versionB)
{
    return dbl_CheckEngineData(versionA, versionB);
}

int32_t pub_CheckDataData(const void *versionA, const void *versionB) { return dbl_CheckDataData(versionA, versionB); }

int32_t pub_SetGDIRenderType(void *mapObj, int32_t type)
{
    if (mapObj == nullptr) {
        return GSCENE_FAIL;
    }
    // The type is stored as given, and 0 reports success.
    scene_Obj(mapObj)->nGDIRenderType = type;
    return 0;
}
