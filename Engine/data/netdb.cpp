/*
 * The online description readers.
 *
 * The online data root has its own global.dat, dbconfig.dat and region
 * administrative-code files, in the installed formats with a few
 * differences. They are read by the installed readers (dbglobal, dbconfig,
 * dbadcode, dblpub) working on their second, online instance of state: every
 * function here selects that instance for the calling thread (DescScope,
 * dbglobal.h) and calls its installed namesake, whose options carry the
 * format differences. The few operations without a namesake (sub-mesh
 * centres, the widened view rectangle, the cache directory of a mesh) are
 * computed here over the same state.
 *
 * Called by the online map-data loader from its own thread while the
 * installed readers serve other threads: the instance selection is per
 * thread, so neither disturbs the other.
 */
#include "Engine/data/netdb.h"

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/frame/base/gstring.h"

namespace {

using navi::dbl::DescScope;
using navi::dbl::DescSet;

// A view rectangle is widened by this much on each side before its meshes are
// listed, then kept inside the world's coordinates.
constexpr int64_t kViewMargin = 10000;
constexpr int64_t kMaxLongitude = 180000000;
constexpr int64_t kMaxLatitude = 90000000;
constexpr double kNorth = 90000000.0;

// Cache directories of the file types that have one.
constexpr uint32_t kTypeMap2d = 40;
constexpr uint32_t kTypeMap2dAlt = 15;
constexpr uint32_t kType3dBlock = 55;
// Meshes are grouped into directories of this many numbers.
constexpr uint32_t kMeshesPerDir = 10000;

int32_t clampSigned(int64_t value, int64_t bound)
{
    if (value > bound) {
        return static_cast<int32_t>(bound);
    }
    if (value < -bound) {
        return static_cast<int32_t>(-bound);
    }
    return static_cast<int32_t>(value);
}

}  // namespace

/* ---- Start and stop ---------------------------------------------------- */

int32_t netdblpub_Init(const GCHAR *root)
{
    if (!root) {
        return GD_ERR_FAILED;
    }
    DescScope online(DescSet::kOnline);
    if (netdblpub_IsOpen()) {
        // Open already: on the same root there is nothing to do; another
        // root never replaces the data in use.
        return Gstrcmp(root, GLOBAL_GetDir()) == 0 ? 0 : GD_ERR_FAILED;
    }
    // What an earlier failed attempt left is released before reading afresh:
    // the files may have been downloaded since.
    GLOBAL_Uninit();
    return GLOBAL_Init(root) == 0 ? 0 : GD_ERR_FAILED;
}

int32_t netdblpub_Uninit(void)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_Uninit();
}

int32_t netdblpub_IsOpen(void)
{
    DescScope online(DescSet::kOnline);
    // The administrative-code tables are the last step of a successful open.
    return GLOBAL_IsLoaded() && navi::dbl::adCodeLoaded() ? 1 : 0;
}

int32_t netdbGlobal_Init(const GCHAR *root)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_Init(root);
}

int32_t netdbGlobal_ReadGlobal(const GCHAR *path)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_ReadGlobal(path);
}

int32_t netdbGlobal_Uninit(void)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_Uninit();
}

int32_t netdbConfig_Init(const GCHAR *path, int32_t regionCount)
{
    DescScope online(DescSet::kOnline);
    return dbConfig_Init(path, regionCount);
}

int32_t netdbConfig_Uninit(void)
{
    DescScope online(DescSet::kOnline);
    return dbConfig_Uninit();
}

int32_t netdbAdCode_Init(void)
{
    DescScope online(DescSet::kOnline);
    return dbAdCode_Init();
}

/* ---- Mesh grid --------------------------------------------------------- */

int32_t netdbGlobal_GetLayerGridInfo(int32_t level, tagDBLAYERGRID *grid)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_GetLayerGridInfo(level, grid);
}

int32_t netdbGlobal_GetWorldMeshIDNum(int32_t level, const tagGRECT *rect, tagDBMESHRANGE *range)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_GetWorldMeshIDNum(level, rect, range);
}

int32_t netdbGlobal_GetWorldMeshIIDArray(int32_t level, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_GetWorldMeshIIDArray(level, rect, max, keys);
}

int32_t netdbGlobal_GetRegionMeshID(int32_t index, const tagGVAEOBJECTID *worldKey, tagGVAEOBJECTID *areaKey)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_GetRegionMeshID(index, worldKey, areaKey);
}

int32_t netdbGlobal_GetWorldMeshID(const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *worldKey)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_GetWorldMeshID(areaKey, worldKey);
}

int32_t netdbGlobal_GetRegionDir(int32_t index, GCHAR *out)
{
    DescScope online(DescSet::kOnline);
    return GLOBAL_GetRegionDir(index, out);
}

int32_t netdbGlobal_GetMeshIDCenterPoint(const tagGVAEOBJECTID *worldKey, int32_t rows, int32_t cols, int32_t number,
                                         tagGPOINT *point)
{
    DescScope online(DescSet::kOnline);
    const tagDBLEVELINFO *li = worldKey ? GLOBAL_GetLevelInfo(worldKey->u8LayerID) : nullptr;
    if (!li || !point || rows <= 0 || cols <= 0 || number < 1 ||
        static_cast<int64_t>(number) > static_cast<int64_t>(rows) * cols || worldKey->unMeshID < 1 ||
        worldKey->unMeshID > li->unTotal) {
        return GD_ERR_FAILED;
    }
    // The mesh's row and column, then the sub-mesh's, numbered row by row
    // from the north-west corner.
    const uint32_t r = (worldKey->unMeshID - 1) / li->unCols;
    const uint32_t c = (worldKey->unMeshID - 1) % li->unCols;
    const int32_t sr = (number - 1) / cols;
    const int32_t sc = (number - 1) % cols;
    const double x = static_cast<int32_t>(c * li->dWidth) + li->dWidth / cols * (sc + 0.5);
    const double y = static_cast<int32_t>(kNorth - r * li->dHeight) - li->dHeight / rows * (sr + 0.5);
    point->x = static_cast<int32_t>(x);
    point->y = static_cast<int32_t>(y);
    return 0;
}

int32_t netdblpub_GetLayerGridInfo(int32_t level, tagDBLAYERGRID *grid)
{
    return netdbGlobal_GetLayerGridInfo(level, grid);
}

int32_t netdblpub_GetWorldMeshIDByAreaMeshID(const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *worldKey)
{
    return netdbGlobal_GetWorldMeshID(areaKey, worldKey);
}

int32_t netdblpub_GetWorldMeshIIDArray(int32_t level, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    if (!rect) {
        return 0;
    }
    tagGRECT wide;
    wide.left = clampSigned(static_cast<int64_t>(rect->left) - kViewMargin, kMaxLongitude);
    wide.top = clampSigned(static_cast<int64_t>(rect->top) + kViewMargin, kMaxLatitude);
    wide.right = clampSigned(static_cast<int64_t>(rect->right) + kViewMargin, kMaxLongitude);
    wide.bottom = clampSigned(static_cast<int64_t>(rect->bottom) - kViewMargin, kMaxLatitude);
    return netdbGlobal_GetWorldMeshIIDArray(level, &wide, max, keys);
}

int32_t netdblpub_RectIsCover(const tagGRECT *a, const tagGRECT *b) { return dblpub_RectIsCover(a, b); }

int32_t netdblpub_GetMeshIDCenterPoint(const tagDBFILEOBJECT *object, int32_t rows, int32_t cols, int32_t number,
                                       tagGPOINT *point)
{
    tagGVAEOBJECTID world{};
    if (!object || netdbGlobal_GetWorldMeshID(&object->stKey, &world) != 0) {
        return GD_ERR_FAILED;
    }
    return netdbGlobal_GetMeshIDCenterPoint(&world, rows, cols, number, point);
}

/* ---- File objects and paths -------------------------------------------- */

int32_t netdbAdCode_ReadRegionInfo(int32_t regionIndex)
{
    DescScope online(DescSet::kOnline);
    return dbAdCode_HasRegion(regionIndex) ? 0 : GD_ERR_FAILED;
}

const tagDBMESHRANGE *netdbAdCode_GetAreaLevelInfo(const tagDBFILEOBJECT *object)
{
    DescScope online(DescSet::kOnline);
    return dbAdCode_GetAreaLevelInfo(object);
}

int32_t netdbAdCode_GetFileObjectIDArray(uint32_t type, const tagGVAEOBJECTID *key, int32_t max,
                                         tagDBFILEOBJECT *objects)
{
    DescScope online(DescSet::kOnline);
    return dbAdCode_GetFileObjectIDArray(type, key, max, objects, nullptr);
}

int32_t netdbAdCode_GetAreaMeshIDList(const tagGVAEOBJECTID *worldKey, int32_t max, tagDBFILEOBJECT *objects,
                                      uint32_t type)
{
    DescScope online(DescSet::kOnline);
    return dbAdCode_GetAreaMeshIDList(worldKey, max, objects, type, nullptr);
}

int32_t netdbAdCode_GetFileStatus(tagDBFILEOBJECT *object)
{
    DescScope online(DescSet::kOnline);
    return object ? dbAdCode_GetFileStatus(object) : 0;
}

int32_t netdbAdCode_GetFileNameByFileObjectID(tagDBFILEOBJECT *object, GCHAR *dir, GCHAR *name)
{
    DescScope online(DescSet::kOnline);
    return dbAdCode_GetFileNameByFileObjectID(object, dir, name);
}

int32_t netdblpub_GetAreaMeshIDList(const tagGVAEOBJECTID *worldKey, uint32_t type, int32_t max,
                                    tagDBFILEOBJECT *objects)
{
    return netdbAdCode_GetAreaMeshIDList(worldKey, max, objects, type);
}

int32_t netdblpub_GetAreaMeshIDByFileObjectID(const tagDBFILEOBJECT *object, tagGVAEOBJECTID *key)
{
    return dblpub_GetAreaMeshIDByFileObjectID(object, key);
}

int32_t netdblpub_GetFileNameByAreaMeshID(tagDBFILEOBJECT *object, GCHAR *path)
{
    DescScope online(DescSet::kOnline);
    return dblpub_GetFileNameByAreaMeshID(object, path);
}

int32_t netdblpub_GetFileDirByFileObjectID(const tagDBFILEOBJECT *object, GCHAR *directory)
{
    if (!object || !directory) {
        return GD_ERR_FAILED;
    }
    directory[0] = 0;
    const uint32_t mesh = object->unCityMeshID;
    char tail[64];
    switch (object->unFileType) {
    case kTypeMap2d:
    case kTypeMap2dAlt:
        GsnprintfA(tail, sizeof tail, "bmd/map%u/%u/%u/", object->unLevel, mesh / kMeshesPerDir, mesh);
        break;
    case kType3dBlock:
        GsnprintfA(tail, sizeof tail, "3d/%u/%u/", mesh / kMeshesPerDir, mesh);
        break;
    default:
        return GD_ERR_FAILED;
    }
    GCHAR region[GMAX_PATH];
    GCHAR tailText[sizeof tail];
    GstrcpyGA(tailText, tail);
    if (netdbGlobal_GetRegionDir(static_cast<int32_t>(object->unRegionIdx), region) != 0 ||
        !navi::dbl::joinPath(directory, {region, tailText})) {
        directory[0] = 0;
        return GD_ERR_FAILED;
    }
    return 0;
}

const tagDBFILETYPEINFO *netdbConfig_GetFileInfo(uint32_t type)
{
    DescScope online(DescSet::kOnline);
    return dbConfig_GetFileInfo(type);
}

uint32_t netdbConfig_GetFileDirType(uint32_t type)
{
    DescScope online(DescSet::kOnline);
    return dbConfig_GetFileDirType(type);
}

uint32_t netdbConfig_GetLanguageFileType(int32_t row, int32_t column)
{
    DescScope online(DescSet::kOnline);
    return dbConfig_GetLanguageFileType(row, column);
}

int32_t netdbConfig_GetFileTotal(void)
{
    DescScope online(DescSet::kOnline);
    return dbConfig_GetFileTotal();
}

uint32_t netdbConfig_GetPoiType(int32_t index, int32_t i, uint32_t *value)
{
    DescScope online(DescSet::kOnline);
    return dbConfig_GetPoiType(index, i, value);
}

uint32_t netdblpub_GetPoiType(int32_t index, int32_t i, uint32_t *value)
{
    return netdbConfig_GetPoiType(index, i, value);
}
