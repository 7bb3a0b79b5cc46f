/*
 * global.dat and the world mesh grid.
 *
 * overall/global.dat describes the levels of the world mesh grid and the
 * regions with their rectangles, region codes (below 1000) and directory
 * names. GLOBAL_Init reads it once and then opens dbconfig.dat
 * and the administrative-code tables.
 *
 * The same readers serve the installed data and the online data, each over
 * its own state (DescSet below).
 *
 * Safe forms: a file whose region codes reach 1000, whose level steps
 * or sizes are 0, whose grid does not fit 32 bits, whose counts or
 * offsets reach past the end, or whose region directory names are not plain
 * folder names (empty, a separator, ":" or ".."), is refused as a whole.
 */
#ifndef NAVI_ENGINE_DBGLOBAL_H
#define NAVI_ENGINE_DBGLOBAL_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

#define DB_REGION_CODE_LIMIT 1000
#define DB_GLOBAL_MAX_LEVELS 16

typedef struct tagDBLEVELINFO {
    uint32_t a0;  /* latitude step */
    uint32_t a1;  /* longitude size (eighths of a degree) */
    uint32_t a2;  /* latitude size (twelfths of a degree) */
    uint32_t a3;  /* longitude step */
    uint32_t unRows;
    uint32_t unCols;
    uint32_t unTotal;
    double dWidth;
    double dHeight;
} tagDBLEVELINFO;

typedef struct tagDBREGIONINFO {
    int32_t lStatus;
    uint32_t unKept;
    uint32_t unCode;
    tagGRECT stRect;
    tagDBMESHRANGE astCover[DB_GLOBAL_MAX_LEVELS]; /* levels 1..L at [0..L-1] */
    GCHAR szDir[GMAX_PATH];                         /* with "/" */
} tagDBREGIONINFO;

int32_t GLOBAL_Init(const GCHAR *root);
int32_t GLOBAL_ReadGlobal(const GCHAR *path);
int32_t GLOBAL_Uninit(void);
/* 1 when global.dat is loaded. */
int32_t GLOBAL_IsLoaded(void);
const tagDBLEVELINFO *GLOBAL_GetLevelInfo(int32_t level);
int32_t GLOBAL_GetLevelCount(void);
const tagDBREGIONINFO *GLOBAL_GetRegionDirInfo(int32_t index);
const tagDBMESHRANGE *GLOBAL_GetRegionLevelInfo(int32_t index, int32_t level);
int32_t GLOBAL_GetLayerGridInfo(int32_t level, tagDBLAYERGRID *grid);
int32_t GLOBAL_GetDataLayer(int32_t scale);
int32_t GLOBAL_GetGridInfoByCoord(int32_t x, int32_t y, int32_t level, int32_t *row, int32_t *col);
uint32_t GLOBAL_GetWorldMeshIDByCoord(int32_t x, int32_t y, int32_t level);
int32_t GLOBAL_GetWorldMeshGridPos(const tagGVAEOBJECTID *key, int32_t *row, int32_t *col);
int32_t GLOBAL_GetAreaMeshGridPos(const tagDBMESHRANGE *cover, uint32_t id, int32_t *row, int32_t *col);
int32_t GLOBAL_GetMapRectByMeshID(const tagGVAEOBJECTID *key, tagGRECT *rect);
int32_t GLOBAL_GetWorldMeshIDNum(int32_t level, const tagGRECT *rect, tagDBMESHRANGE *range);
int32_t GLOBAL_GetWorldMeshIIDArray(int32_t level, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t GLOBAL_GetSubMeshID(const tagGVAEOBJECTID *key, const tagGRECT *rect, int32_t rows, int32_t cols,
                            int32_t *ids, int32_t max);
int32_t GLOBAL_GetWorldSubMeshIIDArray(int32_t level, const tagGRECT *rect, int32_t rows, int32_t cols, int32_t max,
                                       tagGVAEOBJECTID *keys);
int32_t GLOBAL_GetRegionMeshID(int32_t index, const tagGVAEOBJECTID *worldKey, tagGVAEOBJECTID *areaKey);
int32_t GLOBAL_GetWorldMeshID(const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *worldKey);
int32_t GLOBAL_GetAreaLayerMapID(int32_t level, const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *out);
int32_t GLOBAL_GetRegionIdx(uint32_t code);
int32_t GLOBAL_GetRegionCount(void);
int32_t GLOBAL_GetRegionCodeList(const uint32_t **list);
int32_t GLOBAL_RegionIsCover(const tagGRECT *rect, int32_t index);
const GCHAR *GLOBAL_GetDir(void);
int32_t GLOBAL_GetRegionDir(int32_t index, GCHAR *out);
int32_t GLOBAL_SetFileStatus(int32_t index, int32_t status);
int32_t GLOBAL_GetFileStatus(int32_t index);

GEXTERN_C_END

#ifdef __cplusplus
namespace navi::dbl {

// The description readers (GLOBAL_, dbConfig_, dbAdCode_ and the dblpub_
// functions over them) keep two independent instances of their state: the
// installed data's and the online data's. Each thread works on the installed
// instance unless a DescScope selects the online one for the calls it makes
// while the scope lives; the online netdb functions open such a scope.
enum class DescSet : uint8_t { kInstalled = 0, kOnline = 1 };

// What the two instances do differently over the same file formats.
struct DescOptions {
    bool regionStatus;          // region records carry an availability status
    bool regionCodeFallback;    // codes 158, 344 and 446 without an entry use 156's
    bool worldKeyCopiesAreaKey; // the world key takes the area key's words (else only the level byte)
    bool emptyCityInfoDir;      // the directory of file type 34 loses its name
    uint32_t adcodeHeaderWords; // header words of the region administrative-code file
    uint32_t adcodeSectionBias; // bias of the level section offsets in that file
    bool fullFileStatus;        // file status consults region, city and description (else the type byte only)
};

DescSet currentDescSet();
const DescOptions &descOptions(DescSet set);
inline const DescOptions &currentDescOptions() { return descOptions(currentDescSet()); }

// Selects the instance of the calling thread's description reads until it is
// destroyed; scopes nest. The online instance is read by the drawing thread
// and the online loader's worker and fills some tables on first use, so a
// scope on it also holds that instance's lock (recursive; taken last, after
// any lock of the loader).
class DescScope {
public:
    explicit DescScope(DescSet set);
    ~DescScope();
    DescScope(const DescScope &) = delete;
    DescScope &operator=(const DescScope &) = delete;

private:
    DescSet saved_;
    bool locked_;
};

}  // namespace navi::dbl
#endif

#endif
