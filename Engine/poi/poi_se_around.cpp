/*
 * The POI kernel's searches by place (see poi_se_around.h): the mesh grid and
 * its rings, the admin areas ordered by distance from a point, the around,
 * nearest and on-route walks, and their per-mesh workers.
 *
 * A walk finds the grid meshes near a point (or along a route), asks the data
 * library which admin areas hold data in each (the mesh's area pairs: admin
 * code and the mesh's 1-based position in that area's mesh table) and runs a
 * per-mesh worker on each pair. The workers read the area's mesh table, the
 * mesh's base records (category entry and position offsets) and, for a
 * keyword, its name texts through the data layer (dbl_poil_*); they compare
 * positions with the cheap box distance first and measure metres
 * (pub_CalcP2PDistance) only for what they keep. Every worker ends in the
 * kernel's post-processing (poi_se_SearchPoiSubsequent) and reports through
 * the result callback.
 *
 * Data the library hands out lies in its read buffers, which the next read of
 * the same kind overwrites: mesh records and area pairs are copied out field
 * by field before anything else is read, and every count and offset is
 * checked against the size the library reported.
 */
#include "Engine/poi/poi_se_around.h"

#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/poi/poi_parser.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poi_util.h"
#include "Engine/poi/poil_area_layout.h"

namespace {

// ---- The grid -------------------------------------------------------------------------------

// Rows of 5' of latitude counted southward from the north edge, columns of
// 7.5' of longitude counted eastward from the west edge (1-based), in
// millionths of a degree.
constexpr int32_t kGridNorth = 56000000;
constexpr int32_t kGridWest = 72000000;
constexpr int32_t kRowHeight = 83333;
constexpr int32_t kColumnWidth = 125000;
constexpr int32_t kGridRows = 576;
constexpr int32_t kGridColumns = 576;
constexpr int32_t kMeshLast = kGridRows * kGridColumns;  // 331,776
// Centre of row 0 and of column 1.
constexpr int32_t kRowCentre0 = 55958333;
constexpr int32_t kColumnCentre1 = 72062501;
// Half a cell past the centres: with the centres, they choose the two rows
// and columns around the cell corner nearest to a point.
constexpr int32_t kRowCentreBelow = 56041667;
constexpr int32_t kColumnCentreBefore = 71937499;
constexpr int32_t kRingsMax = 10;

int32_t meshNumber(int32_t row, int32_t column) { return row * kGridColumns + column; }

// Distance of a mesh centre from a point as the ring order counts it: the sum
// of the latitude and longitude differences.
int32_t centreDistance(int32_t x, int32_t y, int32_t row, int32_t column)
{
    const int64_t cy = int64_t{kRowCentre0} - int64_t{row} * kRowHeight;
    const int64_t cx = int64_t{kColumnCentre1} + int64_t{column - 1} * kColumnWidth;
    const int64_t d = (cx > x ? cx - x : x - cx) + (cy > y ? cy - y : y - cy);
    return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

// The mesh holding a point, 0 when the point lies off the grid.
int32_t meshOfPoint(int32_t x, int32_t y)
{
    if (y > kGridNorth || x < kGridWest) return 0;
    const int64_t row = (int64_t{kGridNorth} - y) / kRowHeight;
    const int64_t column = (int64_t{x} - kGridWest) / kColumnWidth + 1;
    if (row >= kGridRows || column > kGridColumns) return 0;
    return meshNumber(static_cast<int32_t>(row), static_cast<int32_t>(column));
}

// ---- Kernel state ---------------------------------------------------------------------------

bool running() { return poi_se_Stopped() == 0; }

int32_t resultLimit() { return g_pstPoiConfig != nullptr ? std::clamp(g_pstPoiConfig->lResultLimit, 0, POI_MAX_RESULTS) : 0; }

bool kernelReady()
{
    return poi_se_IsReady() == 1 && g_pstPoiParams->pstCandidates != nullptr && g_pstPoiParams->plIndexList != nullptr &&
           g_pstPoiOutParams != nullptr && g_pstPoiOutParams->pstResults != nullptr;
}

// The walks leave no area current, so that the next area search makes its
// area current again and loads its data.
void forgetArea()
{
    if (g_pstPoiParams == nullptr) return;
    g_pstPoiParams->lAreaCode = 0;
    g_pstPoiParams->lLoadedSubKind = -1;
}

// The special regions, listed and searched only with region flag 1.
bool areaShown(int32_t code)
{
    if (code != 710000 && code != 810000 && code != 820000) return true;
    return g_pstPoiConfig != nullptr && g_pstPoiConfig->lRegionFlag == POI_REGION_SHOWN;
}

bool categorySelected(const tagVMSEARCHCONDITION &c) { return c.lCategoryCount != 0; }

bool classWanted(int32_t cls) { return g_pstPoiParams->pucClassFlags != nullptr && g_pstPoiParams->pucClassFlags[cls] == 1; }

bool entryWanted(int32_t entry)
{
    return entry >= 0 && entry < POI_MAX_CATMAP && g_pstPoiParams->pucMapFlags != nullptr && g_pstPoiParams->pucMapFlags[entry] == 1;
}

// ---- Library reads --------------------------------------------------------------------------

int32_t le32(const uint8_t *p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }
int32_t le16s(const uint8_t *p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
int32_t le16u(const uint8_t *p) { return p[0] | p[1] << 8; }

// A read of the library: the data and its size in bytes, or false.
bool readData(int32_t type, int32_t id, int32_t adcode, int32_t meshId, int32_t group, const uint8_t **data, int32_t *size)
{
    const void *out = nullptr;
    if (poi_se_ReadData(type, id, adcode, meshId, group, &out, size) != 1) return false;
    *data = static_cast<const uint8_t *>(out);
    return true;
}

// An area pair of a grid mesh: the admin area and the mesh's 1-based position
// in that area's mesh table.
struct AreaPair {
    int32_t lAdCode;
    int32_t lAreaMesh;
};
// A mesh block holds at most 192 bytes.
constexpr int32_t kPairsMax = 24;
constexpr int32_t kPairBytes = 8;

// The area pairs of a grid mesh, copied out; 0 when it has none.
int32_t meshPairs(int32_t mesh, AreaPair *pairs)
{
    const uint8_t *data = nullptr;
    int32_t size = 0;
    if (mesh < 1 || mesh > kMeshLast || !readData(POIL_OBJ_MESH, POIL_DATA_INDEXEXIST, 0, mesh, 0, &data, &size)) return 0;
    const int32_t n = std::min(size / kPairBytes, kPairsMax);
    for (int32_t i = 0; i < n; ++i) pairs[i] = {le32(data + kPairBytes * i), le32(data + kPairBytes * i + 4)};
    return n;
}

// The fields of a mesh record the workers use.
struct MeshInfo {
    int32_t lOriginX, lOriginY;
    int32_t lPoiCount;
    int32_t lFirst;  // the mesh's first record index in the area
    int32_t lId;
    int32_t alClassCount[POILAREA_MESH_GROUPS];
};

// The condition's mesh (1-based position in its area's mesh table).
bool readMesh(const tagVMSEARCHCONDITION &c, MeshInfo *mesh)
{
    const uint8_t *data = nullptr;
    int32_t size = 0;
    if (!readData(POIL_OBJ_MESH, POIL_DATA_MESHBASE, c.lAdminCode, 0, 0, &data, &size)) return false;
    const int32_t index = c.lAreaMesh - 1;
    if (index < 0 || index >= size / POILAREA_MESH_BYTES) return false;
    const uint8_t *m = data + int64_t{POILAREA_MESH_BYTES} * index;
    mesh->lOriginX = le32(m + POILAREA_MESH_X_AT);
    mesh->lOriginY = le32(m + POILAREA_MESH_Y_AT);
    mesh->lPoiCount = le32(m + POILAREA_MESH_POIS_AT);
    mesh->lFirst = le32(m + POILAREA_MESH_FIRST_AT);
    mesh->lId = le32(m + POILAREA_MESH_ID_AT);
    for (int32_t g = 0; g < POILAREA_MESH_GROUPS; ++g) mesh->alClassCount[g] = le32(m + POILAREA_MESH_GROUPS_AT + 4 * g);
    return mesh->lPoiCount >= 0 && mesh->lFirst >= 0 && mesh->lId > 0;
}

// One base record: its category map entry and its world position.
struct BasePoi {
    int32_t lEntry;
    int32_t x, y;
};

BasePoi basePoi(const MeshInfo &mesh, const uint8_t *record)
{
    BasePoi p{le16s(record + POILAREA_INFO_CATEGORY_AT), 0, 0};
    pub_XYToWor(mesh.lOriginX, mesh.lOriginY, &p.x, &p.y, le16u(record + POILAREA_INFO_DX_AT), le16u(record + POILAREA_INFO_DY_AT),
                POILAREA_GRID_LEVEL);
    return p;
}

// ---- Box ------------------------------------------------------------------------------------

// Half sizes of the box around a centre for a radius in metres: about one
// metre of latitude, and one metre of longitude at 57.75 degrees, so that
// south of that latitude the box is never narrower than the radius.
constexpr double kLongitudePerMetre = 16.835742;
constexpr double kLatitudePerMetre = 8.983148;

struct Box {
    int32_t lHalfX, lHalfY;
};

Box boxOf(int32_t radius)
{
    const double r = static_cast<float>(radius);
    const double hx = std::clamp(r * kLongitudePerMetre, 0.0, 2.0e9);
    const double hy = std::clamp(r * kLatitudePerMetre, 0.0, 2.0e9);
    return {static_cast<int32_t>(hx) + 1, static_cast<int32_t>(hy) + 1};
}

// ---- Keyword --------------------------------------------------------------------------------

// The keyword of a worker in the form its matcher takes.
struct Keyword {
    bool present = false;
    bool english = false;
    bool pinyin = false;
    int32_t language = 0;
    GCHAR text[POI_KEYWORD_UNITS + 1] = {};  // the keyword, or its words laid end to end (and a separator)
    int32_t length = 0;
    uint8_t ends[POI_KEYWORD_UNITS] = {};
    int32_t words = 0;
};

Keyword keywordOf(const tagVMSEARCHCONDITION &c, bool pinyin)
{
    Keyword k;
    if (c.pszKeyword == nullptr || c.pszKeyword[0] == 0) return k;
    k.language = poi_se_GetParam(POI_PARAM_LANGUAGE);
    int32_t n = 0;
    while (n < POI_KEYWORD_UNITS - 1 && c.pszKeyword[n] != 0) ++n;
    if (k.language == POI_LANG_ENGLISH) {
        static constexpr GCHAR kSeparators[] = {' ', '(', ')', 0};
        k.length = poi_parser_DivideWord(c.pszKeyword, n, kSeparators, k.text, POI_KEYWORD_UNITS + 1, k.ends, &k.words);
        poi_parser_MakeLower(k.text, k.length);
        k.english = true;
        k.present = k.words > 0;
        return k;
    }
    std::memcpy(k.text, c.pszKeyword, sizeof(GCHAR) * static_cast<size_t>(n));
    k.text[n] = 0;
    k.length = n;
    k.pinyin = pinyin;
    k.present = true;
    return k;
}

// The names of a mesh: text flags (name length in their low bits) and the
// names' dictionary indexes laid end to end.
struct MeshNames {
    const uint8_t *pucFlags = nullptr;
    int32_t lFlagCount = 0;
    const uint8_t *pucText = nullptr;
    int32_t lTextUnits = 0;
};

bool readNames(const tagVMSEARCHCONDITION &c, const MeshInfo &mesh, MeshNames *names)
{
    const uint8_t *flags = nullptr, *text = nullptr;
    int32_t flagBytes = 0, textBytes = 0;
    if (!readData(POIL_OBJ_POI, POIL_DATA_TEXTFLAG, c.lAdminCode, mesh.lId, 0, &flags, &flagBytes) ||
        !readData(POIL_OBJ_POI, POIL_DATA_NAME, c.lAdminCode, mesh.lId, 0, &text, &textBytes))
        return false;
    names->pucFlags = flags;
    names->lFlagCount = flagBytes / POILAREA_TFLAG_BYTES;
    names->pucText = text;
    names->lTextUnits = textBytes / 2;
    return true;
}

int32_t nameLength(const MeshNames &names, int32_t index)
{
    if (index < 0 || index >= names.lFlagCount) return 0;
    return le16u(names.pucFlags + POILAREA_TFLAG_BYTES * index) & POILAREA_TFLAG_NAME_MASK;
}

// Matches the name of the record whose text starts at unit offset: the match
// value (0 none) and its mask.
int32_t matchName(const Keyword &k, const MeshNames &names, int32_t offset, int32_t length, uint64_t *mask)
{
    *mask = 0;
    if (length <= 0 || offset < 0 || offset + length > names.lTextUnits) return 0;
    uint16_t indexes[POI_KEYWORD_UNITS];
    const int32_t n = std::min(length, POI_KEYWORD_UNITS - 1);
    for (int32_t i = 0; i < n; ++i) indexes[i] = static_cast<uint16_t>(le16u(names.pucText + 2 * (offset + i)));
    GCHAR text[POI_KEYWORD_UNITS] = {};
    const int32_t capacity = POI_KEYWORD_UNITS - 1;
    int32_t L = k.pinyin ? dbl_poil_ChnGetPinyinByIndex(1, indexes, n, text, capacity)
                         : dbl_poil_GetTextByIndex(k.language, indexes, n, text, capacity);
    L = std::clamp(L, 0, capacity);
    if (L == 0) return 0;
    if (k.english) {
        poi_parser_MakeLower(text, L);
        return poi_parser_KeywordMatchWord(text, L, k.text, k.ends, k.words, mask, nullptr, nullptr);
    }
    return poi_parser_KeywordMatch(text, L, k.text, k.length, mask, nullptr, nullptr);
}

// ---- Candidates -----------------------------------------------------------------------------

tagPOICANDIDATE &candidate(int32_t i) { return g_pstPoiParams->pstCandidates[i]; }

void setCandidate(int32_t i, int32_t value, uint64_t mask, int32_t index, int32_t distance)
{
    tagPOICANDIDATE &e = candidate(i);
    e.lMatchValue = value;
    e.ulMaskLow = static_cast<uint32_t>(mask);
    e.ulMaskHigh = static_cast<uint32_t>(mask >> 32);
    e.lIndex = index;
    e.lDistance = distance;
}

// What stays of a full candidate table: the nearest half.
constexpr int32_t kKeptWhenFull = POI_MAX_CANDIDATES / 2;

// Reads the records of candidates 0..count-1 (sorted by index within the
// mesh) into the result buffer. The number read, or -1 when the read fails.
int32_t fetchRecords(const tagVMSEARCHCONDITION &c, const MeshInfo &mesh, int32_t count)
{
    const int32_t n = std::min({count, POI_MAX_RESULTS, POI_MAX_INDEXES});
    for (int32_t i = 0; i < n; ++i) g_pstPoiParams->plIndexList[i] = candidate(i).lIndex;
    tagPOILREQUEST r{};
    r.lObjType = POIL_OBJ_POI;
    r.lAdCode = c.lAdminCode;
    r.lMeshId = mesh.lId;
    r.lCount = n;
    r.plIndex = g_pstPoiParams->plIndexList;
    const int32_t read = dbl_poil_GetPoiData(&r, g_pstPoiOutParams->pstResults, POI_MAX_RESULTS);
    if (read <= 0) return -1;
    return std::min(read, n);
}

// Fills result i from candidate i.
void fillResult(const tagVMSEARCHCONDITION &c, const MeshInfo &mesh, int32_t i)
{
    tagVMPOI &poi = g_pstPoiOutParams->pstResults[i].stPoi;
    const tagPOICANDIDATE &e = candidate(i);
    poi.lHilightFlag = static_cast<int32_t>(e.ulMaskLow);
    poi.lMatchCode = e.lMatchValue;
    poi.lPoiIndex = e.lIndex + mesh.lFirst;
    poi.lDistance = pub_CalcP2PDistance(c.x, c.y, poi.x, poi.y);
}

// Post-processes the result buffer on a copy of the condition that names the
// mesh, and reports it when it holds records and the search goes on.
void finishMesh(const tagVMSEARCHCONDITION &c, const MeshInfo &mesh, MEK_POIRESULTCB callback)
{
    tagVMSEARCHCONDITION copy = c;
    copy.lAreaMesh = mesh.lId;
    poi_se_SearchPoiSubsequent(&copy);
    const int32_t count = g_pstPoiOutParams->lResultCount;
    if (count >= 1 && running() && callback != nullptr) callback(g_pstPoiOutParams->pstResults, count);
}

}  // namespace

// ---- Rings and areas ------------------------------------------------------------------------

int32_t poi_se_GetAroundMeshNo(int32_t x, int32_t y, [[maybe_unused]] int32_t ringWord, int32_t rings, int32_t *meshes)
{
    if (meshes == nullptr || g_pstPoiParams == nullptr || g_pstPoiParams->pstCandidates == nullptr) return 0;
    const int64_t c = std::clamp(rings, 1, kRingsMax);
    // The rows and columns around the cell corner nearest to the point, c - 1
    // more on every side, cut to the grid; a range that lies wholly off the
    // grid gives no meshes.
    const int64_t firstRow = std::max<int64_t>((int64_t{kRowCentre0} - y) / kRowHeight - c + 1, 0);
    const int64_t lastRow = std::min<int64_t>((int64_t{kRowCentreBelow} - y) / kRowHeight + c - 1, kGridRows - 1);
    const int64_t firstColumn = std::max<int64_t>((int64_t{x} - kColumnCentre1) / kColumnWidth - c + 2, 1);
    const int64_t lastColumn = std::min<int64_t>((int64_t{x} - kColumnCentreBefore) / kColumnWidth + c, kGridColumns);
    if (firstRow > lastRow || firstColumn > lastColumn) return 0;
    int32_t n = 0;
    for (int64_t row = firstRow; row <= lastRow; ++row)
        for (int64_t column = firstColumn; column <= lastColumn && n < POI_AROUND_MESHES_MAX; ++column) {
            const int32_t r = static_cast<int32_t>(row), col = static_cast<int32_t>(column);
            setCandidate(n++, centreDistance(x, y, r, col), 0, 0, meshNumber(r, col));
        }
    if (n >= 2) poi_util_SortUp_SearchMatchVal(g_pstPoiParams->pstCandidates, 0, n - 1);
    for (int32_t i = 0; i < n; ++i) meshes[i] = candidate(i).lDistance;
    return n;
}

int32_t poi_se_GetAroundAdarea(int32_t x, int32_t y, [[maybe_unused]] int32_t ringWord, int32_t parent, int32_t *codes)
{
    if (codes == nullptr || g_pstPoiParams == nullptr || g_pstPoiParams->pstCandidates == nullptr) return 0;
    tagPOILADAREAOUT *tree = nullptr;
    const int32_t provinces = dbl_poil_GetAdareaList(0, &tree);
    if (provinces <= 0 || tree == nullptr) return 0;
    // The areas to order: the provinces, or the children of one.
    const tagPOILADAREAOUT *areas = tree;
    int32_t count = provinces;
    if (parent != 0) {
        areas = nullptr;
        count = 0;
        for (int32_t i = 0; i < provinces; ++i)
            if (tree[i].lAdCode == parent) {
                areas = tree[i].pstFirstChild;
                count = areas != nullptr ? tree[i].lChildren : 0;
                break;
            }
    }
    count = std::min(count, POI_MAX_CANDIDATES);
    if (count <= 0) return 0;
    if (x < 1 || y < 1) {
        for (int32_t i = 0; i < count; ++i) codes[i] = areas[i].lAdCode;
        return count;
    }
    // The area at the point: the first area pair of the nearest ring mesh.
    int32_t here = 0;
    int32_t nearest[POI_AROUND_MESHES_MAX];
    AreaPair pairs[kPairsMax];
    if (poi_se_GetAroundMeshNo(x, y, 0, 1, nearest) >= 1 && meshPairs(nearest[0], pairs) >= 1) here = pairs[0].lAdCode;
    for (int32_t i = 0; i < count; ++i) {
        const tagPOILADAREAOUT &a = areas[i];
        bool atPoint = here != 0 && a.lAdCode == here;
        if (parent == 0 && here != 0)
            for (int32_t k = 0; k < a.lChildren && a.pstFirstChild != nullptr && !atPoint; ++k)
                atPoint = a.pstFirstChild[k].lAdCode == here;
        // The area's centre: the second and third words of its record.
        const int32_t cx = a.lE1, cy = a.lZero;
        int64_t d = int64_t{x} + y;
        if (atPoint)
            d = 0;
        else if (cx > 0 && cy > 0)
            d = (cx > x ? int64_t{cx} - x : int64_t{x} - cx) + (cy > y ? int64_t{cy} - y : int64_t{y} - cy);
        setCandidate(i, static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX)), 0, 0, a.lAdCode);
    }
    poi_util_SortUp_SearchMatchVal(g_pstPoiParams->pstCandidates, 0, count - 1);
    for (int32_t i = 0; i < count; ++i) codes[i] = candidate(i).lDistance;
    return count;
}

// ---- Around ---------------------------------------------------------------------------------

namespace {

// Rings searched for a radius in metres.
int32_t ringsFor(int32_t radius)
{
    if (radius <= 5000) return 1;
    if (radius <= 10000) return 2;
    if (radius <= 20000) return 3;
    if (radius <= 50000) return 4;
    if (radius <= 100000) return 5;
    if (radius <= 120000) return 8;
    return kRingsMax;
}

}  // namespace

int32_t poi_se_SearchPoiAround(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !kernelReady()) return 0;
    int32_t meshes[POI_AROUND_MESHES_MAX];
    const int32_t n = poi_se_GetAroundMeshNo(condition->x, condition->y, condition->lRingWord, ringsFor(condition->lRadius), meshes);
    int32_t sum = 0;
    for (int32_t m = 0; m < n && sum <= POI_WALK_LIMIT && running(); ++m) {
        AreaPair pairs[kPairsMax];
        const int32_t k = meshPairs(meshes[m], pairs);
        // The condition's own area first where the mesh is shared.
        if (condition->lAdminCode != 0 && k >= 2)
            for (int32_t i = 1; i < k; ++i)
                if (pairs[i].lAdCode == condition->lAdminCode) {
                    std::swap(pairs[0], pairs[i]);
                    break;
                }
        for (int32_t i = 0; i < k && running(); ++i) {
            if (!areaShown(pairs[i].lAdCode)) continue;
            tagVMSEARCHCONDITION copy = *condition;
            copy.lAdminCode = pairs[i].lAdCode;
            copy.lAreaMesh = pairs[i].lAreaMesh;
            if (poi_se_SetSearchAdarea(&copy, 0) != POI_SE_OK) continue;
            const int32_t r = poi_se_SearchMeshPoiAround(&copy, callback);
            if (r > 0) sum += r;
        }
    }
    forgetArea();
    return sum;
}

int32_t poi_se_SearchMeshPoiAround(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !kernelReady()) return 0;
    const tagVMSEARCHCONDITION &c = *condition;
    const Keyword key = keywordOf(c, (static_cast<uint32_t>(c.lSubKind) & 0xFFFF0000u) == POI_SUB_PINYIN);
    MeshInfo mesh{};
    MeshNames names;
    if (!readMesh(c, &mesh) || !readNames(c, mesh, &names)) return 0;
    if (!running()) return 0;
    const Box box = boxOf(c.lRadius);
    const bool selection = categorySelected(c);
    int32_t count = 0;
    bool full = false;
    int32_t nameAt = 0;  // unit offset of the next record's name
    int32_t first = 0;   // index within the mesh of the class's first record
    // One pass per wanted class with a selection, one over the whole mesh without.
    for (int32_t cls = 0; cls < (selection ? POILAREA_MESH_GROUPS : 1); ++cls) {
        const int32_t inClass = selection ? mesh.alClassCount[cls] : mesh.lPoiCount;
        if (inClass <= 0) continue;
        if (selection && !classWanted(cls)) {
            for (int32_t i = 0; i < inClass; ++i) nameAt += nameLength(names, first + i);
            first += inClass;
            continue;
        }
        const uint8_t *base = nullptr;
        int32_t size = 0;
        if (!readData(POIL_OBJ_POI, POIL_DATA_BASEINFO, c.lAdminCode, mesh.lId, selection ? cls + 1 : 0, &base, &size)) return 0;
        const int32_t records = std::min(inClass, size / POILAREA_INFO_BYTES);
        for (int32_t i = 0; i < records; ++i) {
            const int32_t index = first + i;
            const int32_t length = nameLength(names, index);
            const int32_t at = nameAt;
            nameAt += length;
            const BasePoi p = basePoi(mesh, base + POILAREA_INFO_BYTES * i);
            if (selection && !entryWanted(p.lEntry)) continue;
            const int32_t b = poi_util_IsInDistance(c.x, c.y, p.x, p.y, box.lHalfX, box.lHalfY);
            if (b == 0) continue;
            int32_t value = POI_MATCH_SCATTERED;
            uint64_t mask = 0;
            if (key.present) {
                value = matchName(key, names, at, length, &mask);
                if (value < 1) continue;
            }
            setCandidate(count++, value, mask, index, b);
            if (count == POI_MAX_CANDIDATES) {
                poi_util_SortUp_SearchDistacne(g_pstPoiParams->pstCandidates, 0, count - 1);
                count = kKeptWhenFull;
                full = true;
            }
        }
        // Records beyond what the library answered keep the name offsets in step.
        for (int32_t i = records; i < inClass; ++i) nameAt += nameLength(names, first + i);
        first += inClass;
    }
    g_pstPoiOutParams->lResultCount = 0;
    if (count == 0) return 0;
    const int32_t limit = resultLimit();
    if ((full && count != kKeptWhenFull) || (!full && count > limit))
        poi_util_SortUp_SearchDistacne(g_pstPoiParams->pstCandidates, 0, count - 1);
    const int32_t taken = std::min(count, limit);
    if (taken == 0) return 0;
    poi_util_SortUp_SearchIndex(g_pstPoiParams->pstCandidates, 0, taken - 1);
    const int32_t fetched = fetchRecords(c, mesh, taken);
    if (fetched < 0) return -1;
    // Records beyond the radius (inside the box's corners) go, and their
    // candidates with them, so that result i and candidate i stay one POI for
    // the post-processing; a kept candidate carries the metres.
    int32_t kept = 0;
    for (int32_t i = 0; i < fetched; ++i) {
        fillResult(c, mesh, i);
        const tagVMPOI &poi = g_pstPoiOutParams->pstResults[i].stPoi;
        if (poi.lDistance > c.lRadius) continue;
        if (kept != i) {
            g_pstPoiOutParams->pstResults[kept] = g_pstPoiOutParams->pstResults[i];
            candidate(kept) = candidate(i);
        }
        candidate(kept).lDistance = poi.lDistance;
        ++kept;
    }
    g_pstPoiOutParams->lResultCount = kept;
    finishMesh(c, mesh, callback);
    return fetched;
}

// ---- Nearest --------------------------------------------------------------------------------

namespace {

// The nearest search starts with this bound (metres) and the box limit (box
// distance units); the box limit follows the best box distance plus this.
constexpr int32_t kNearestStart = 500;
constexpr int32_t kNearestBoxLimit = 100000;
constexpr int32_t kNearestBoxSlack = 1000;
// A POI this near ends the search.
constexpr int32_t kNearestEnough = 3;
// The corners of the box around the point whose meshes are searched too.
constexpr int32_t kNearestCorner = 5000;

// A POI of the nearest scan: its index within the mesh, box distance and position.
struct NearCandidate {
    int32_t lIndex, lBox, x, y;
};

}  // namespace

int32_t poi_se_GetMeshPoiNearest(const tagVMSEARCHCONDITION *condition, int32_t *best, int32_t *boxLimit,
                                 tagVMPOIRESULT *record)
{
    if (condition == nullptr || best == nullptr || boxLimit == nullptr || record == nullptr) return 0;
    std::memset(record, 0, sizeof *record);
    if (!kernelReady()) return 0;
    const tagVMSEARCHCONDITION &c = *condition;
    int32_t limit = *boxLimit;
    MeshInfo mesh{};
    if (!readMesh(c, &mesh)) return 0;
    // Without a radius the box covers the distance bound.
    const Box box = boxOf(c.lRadius > 0 ? c.lRadius : *best);
    const bool selection = categorySelected(c);
    static NearCandidate found[POI_MAX_CANDIDATES];
    int32_t count = 0;
    int32_t bestIndex = -1, bestDistance = *best;
    auto measure = [&](const NearCandidate &n) {
        const int32_t d = pub_CalcP2PDistance(c.x, c.y, n.x, n.y);
        if (d < bestDistance) {
            bestDistance = d;
            bestIndex = n.lIndex;
        }
    };
    int32_t first = 0;
    for (int32_t cls = 0; cls < (selection ? POILAREA_MESH_GROUPS : 1); ++cls) {
        const int32_t inClass = selection ? mesh.alClassCount[cls] : mesh.lPoiCount;
        if (selection && (inClass <= 0 || !classWanted(cls))) {
            first += std::max(inClass, 0);
            continue;
        }
        const uint8_t *base = nullptr;
        int32_t size = 0;
        if (!readData(POIL_OBJ_POI, POIL_DATA_BASEINFO, c.lAdminCode, mesh.lId, selection ? cls + 1 : 0, &base, &size) ||
            size < POILAREA_INFO_BYTES)
            return 0;
        const int32_t records = std::min(selection ? inClass : mesh.lPoiCount, size / POILAREA_INFO_BYTES);
        for (int32_t i = 0; i < records; ++i) {
            const BasePoi p = basePoi(mesh, base + POILAREA_INFO_BYTES * i);
            if (selection && !entryWanted(p.lEntry)) continue;
            const int32_t b = poi_util_IsInDistance(c.x, c.y, p.x, p.y, box.lHalfX, box.lHalfY);
            if (b <= 0 || b > limit) continue;
            found[count++] = {first + i, b, p.x, p.y};
            limit = std::min(b + kNearestBoxSlack, limit);
            if (count < POI_MAX_CANDIDATES) continue;
            // Full: drop what the tightened limit excludes; when nothing
            // goes, measure them all and start again.
            int32_t kept = 0;
            for (int32_t k = 0; k < count; ++k)
                if (found[k].lBox <= limit) found[kept++] = found[k];
            if (kept == count) {
                for (int32_t k = 0; k < count; ++k) measure(found[k]);
                kept = 0;
            }
            count = kept;
        }
        first += selection ? inClass : records;
    }
    for (int32_t k = 0; k < count; ++k)
        if (found[k].lBox <= limit) measure(found[k]);
    if (bestIndex < 0) return 0;
    tagPOILREQUEST r{};
    r.lObjType = POIL_OBJ_POI;
    r.lAdCode = c.lAdminCode;
    r.lMeshId = mesh.lId;
    r.lCount = 1;
    r.plIndex = &bestIndex;
    if (dbl_poil_GetPoiData(&r, record, 1) < 1) {
        std::memset(record, 0, sizeof *record);
        return 0;
    }
    record->stPoi.lDistance = bestDistance;
    record->stPoi.lPoiIndex = bestIndex + mesh.lFirst;
    *best = bestDistance;
    *boxLimit = limit;
    return 1;
}

int32_t poi_se_GetPoiNearest(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !kernelReady()) return 0;
    const int32_t x = condition->x, y = condition->y;
    // The mesh of the point, then those of the four corners of the box
    // around it, each once.
    const int32_t points[5][2] = {{x, y},
                                  {x - kNearestCorner, y - kNearestCorner},
                                  {x - kNearestCorner, y + kNearestCorner},
                                  {x + kNearestCorner, y + kNearestCorner},
                                  {x + kNearestCorner, y - kNearestCorner}};
    int32_t meshes[5];
    int32_t n = 0;
    for (const auto &pt : points) {
        const int32_t m = meshOfPoint(pt[0], pt[1]);
        if (m >= 1 && m <= kMeshLast && std::find(meshes, meshes + n, m) == meshes + n) meshes[n++] = m;
    }
    int32_t bound = kNearestStart, boxLimit = kNearestBoxLimit;
    bool have = false;
    tagVMPOIRESULT kept{}, found{};
    for (int32_t m = 0; m < n && bound >= kNearestEnough && running(); ++m) {
        AreaPair pairs[kPairsMax];
        const int32_t k = meshPairs(meshes[m], pairs);
        for (int32_t i = 0; i < k && bound >= kNearestEnough; ++i) {
            if (!areaShown(pairs[i].lAdCode)) continue;
            tagVMSEARCHCONDITION copy = *condition;
            copy.lAdminCode = pairs[i].lAdCode;
            copy.lAreaMesh = pairs[i].lAreaMesh;
            poi_se_SetSearchAdarea(&copy, 0);
            int32_t limitCopy = bound;
            if (poi_se_GetMeshPoiNearest(&copy, &limitCopy, &boxLimit, &found) != 1) continue;
            if (!have || found.stPoi.lDistance < kept.stPoi.lDistance) {
                kept = found;
                bound = found.stPoi.lDistance;
                have = true;
            }
        }
    }
    forgetArea();
    if (!have || !running()) return 0;
    g_pstPoiOutParams->pstResults[0] = kept;
    g_pstPoiOutParams->lResultCount = 1;
    poi_utility_SearchResultProcess(g_pstPoiOutParams->pstResults, 1);
    if (callback != nullptr) callback(g_pstPoiOutParams->pstResults, 1);
    return 1;
}

// ---- On route -------------------------------------------------------------------------------

namespace {

constexpr int32_t kRouteLinksMax = 1024;
// POI indexes gathered for one (area, mesh) pair from its links' lists.
constexpr int32_t kRoutePoisMax = 2 * POI_MAX_CANDIDATES;

}  // namespace

int32_t poi_se_SearchPoiOnRoute(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback)
{
    if (condition == nullptr || !kernelReady() || condition->pstList == nullptr || condition->lListCount <= 0) return 0;
    const tagGVAEOBJECTID *route = condition->pstList;
    const int32_t entries = condition->lListCount;
    // The distinct meshes of the route, in route order.
    int32_t meshes[POI_AROUND_MESHES_MAX];
    int32_t meshCount = 0;
    for (int32_t i = 0; i < entries && meshCount < POI_AROUND_MESHES_MAX; ++i) {
        const int32_t m = static_cast<int32_t>(route[i].unMeshID);
        if (i > 0 && static_cast<int32_t>(route[i - 1].unMeshID) == m) continue;
        if (std::find(meshes, meshes + meshCount, m) == meshes + meshCount) meshes[meshCount++] = m;
    }
    // The stored category codes the lists are read for: those of the
    // selection, or every code of the category code map.
    static int32_t codes[POI_MAX_CATMAP];
    int32_t codeCount = 0;
    const bool selection = categorySelected(*condition);
    for (int32_t i = 0; i < std::min(g_pstPoiParams->lMapCount, POI_MAX_CATMAP) && g_pstPoiParams->pstMap != nullptr; ++i)
        if (!selection || entryWanted(i)) codes[codeCount++] = g_pstPoiParams->pstMap[i].lOriCode;
    int32_t sum = 0;
    static int32_t links[kRouteLinksMax];
    static int32_t pois[kRoutePoisMax];
    for (int32_t m = 0; m < meshCount && sum <= POI_WALK_LIMIT && running() && codeCount > 0; ++m) {
        int32_t linkCount = 0;
        for (int32_t i = 0; i < entries && linkCount < kRouteLinksMax; ++i)
            if (static_cast<int32_t>(route[i].unMeshID) == meshes[m]) links[linkCount++] = static_cast<int32_t>(route[i].unObjectID);
        AreaPair pairs[kPairsMax];
        const int32_t k = meshPairs(meshes[m], pairs);
        int32_t answered = 0;  // links whose lists were found so far
        for (int32_t i = 0; i < k && answered < linkCount && sum <= POI_WALK_LIMIT && running(); ++i) {
            if (!areaShown(pairs[i].lAdCode)) continue;
            // The lists of the mesh's links in this area, one read per link.
            int32_t poiCount = 0;
            for (int32_t l = 0; l < linkCount; ++l) {
                tagPOILREQUEST r{};
                r.lObjType = POIL_OBJ_POI;
                r.lDataId = POIL_DATA_ONROUTE;
                r.lAdCode = pairs[i].lAdCode;
                r.lMeshId = links[l];
                r.lCount = codeCount;
                r.plIndex = codes;
                void *out = nullptr;
                int32_t size = 0;
                if (dbl_poil_GetSearchData(&r, &out, &size) < 1 || out == nullptr) continue;
                ++answered;
                const auto *bytes = static_cast<const uint8_t *>(out);
                for (int32_t j = 0; j < size / 4 && poiCount < kRoutePoisMax; ++j) pois[poiCount++] = le32(bytes + 4 * j);
            }
            if (poiCount == 0) continue;
            tagVMSEARCHCONDITION copy = *condition;
            copy.lAdminCode = pairs[i].lAdCode;
            copy.lAreaMesh = pairs[i].lAreaMesh;
            if (poi_se_SetSearchAdarea(&copy, 0) != POI_SE_OK) continue;
            tagPOIONROUTEREQ request{poiCount, pois};
            const int32_t r = poi_se_SearchMeshPoiOnRoute(&request, &copy, callback);
            if (r > 0) sum += r;
        }
    }
    forgetArea();
    return sum;
}

int32_t poi_se_SearchMeshPoiOnRoute(tagPOIONROUTEREQ *request, const tagVMSEARCHCONDITION *condition,
                                    MEK_POIRESULTCB callback)
{
    if (request == nullptr || condition == nullptr || !kernelReady()) return 0;
    if (request->lCount > 0 && request->plIndexes == nullptr) return 0;
    const tagVMSEARCHCONDITION &c = *condition;
    const Keyword key = keywordOf(c, (static_cast<uint32_t>(c.lSubKind) & 0x0FFFF000u) == POI_SUB_PINYIN);
    const bool selection = categorySelected(c);
    const bool filtering = key.present || selection;
    MeshInfo mesh{};
    if (!readMesh(c, &mesh)) return 0;
    // The listed POIs of this mesh, each once, as indexes within the mesh.
    int32_t count = 0;
    for (int32_t i = 0; i < request->lCount && count < POI_MAX_CANDIDATES; ++i) {
        const int32_t listed = request->plIndexes[i];
        if (listed == -1) continue;
        const int32_t index = listed - mesh.lFirst;
        if (index < 0 || index >= mesh.lPoiCount) continue;
        bool seen = false;
        for (int32_t k = 0; k < count && !seen; ++k) seen = candidate(k).lIndex == index;
        if (!seen) setCandidate(count++, 0, 0, index, 0);
    }
    if (count >= 2) poi_util_SortUp_SearchIndex(g_pstPoiParams->pstCandidates, 0, count - 1);
    int32_t kept = 0;
    if (filtering) {
        MeshNames names;
        if (!readNames(c, mesh, &names)) return 0;
        int32_t next = 0;            // next candidate (index order)
        int32_t nameAt = 0, named = 0;  // name offset of record `named`
        int32_t first = 0;
        for (int32_t cls = 0; cls < POILAREA_MESH_GROUPS && next < count; ++cls) {
            const int32_t inClass = std::max(mesh.alClassCount[cls], 0);
            const int32_t end = first + inClass;
            if (inClass == 0 || candidate(next).lIndex >= end) {
                first = end;
                continue;
            }
            const uint8_t *base = nullptr;
            int32_t size = 0;
            if (!readData(POIL_OBJ_POI, POIL_DATA_BASEINFO, c.lAdminCode, mesh.lId, cls + 1, &base, &size)) return 0;
            for (; next < count && candidate(next).lIndex < end; ++next) {
                const int32_t index = candidate(next).lIndex;
                const int32_t i = index - first;
                if (i >= size / POILAREA_INFO_BYTES) continue;
                const BasePoi p = basePoi(mesh, base + POILAREA_INFO_BYTES * i);
                if (selection && !entryWanted(p.lEntry)) continue;
                for (; named < index; ++named) nameAt += nameLength(names, named);
                int32_t value = POI_MATCH_SCATTERED;
                uint64_t mask = 0;
                if (key.present) {
                    value = matchName(key, names, nameAt, nameLength(names, index), &mask);
                    if (value < 1) continue;
                }
                setCandidate(kept++, value, mask, index, pub_CalcP2PDistance(c.x, c.y, p.x, p.y));
            }
            first = end;
        }
    } else {
        const uint8_t *base = nullptr;
        int32_t size = 0;
        if (!readData(POIL_OBJ_POI, POIL_DATA_BASEINFO, c.lAdminCode, mesh.lId, 0, &base, &size)) return 0;
        const Box box = boxOf(c.lRadius);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t index = candidate(k).lIndex;
            if (index >= size / POILAREA_INFO_BYTES) continue;
            const BasePoi p = basePoi(mesh, base + POILAREA_INFO_BYTES * index);
            const int32_t b = poi_util_IsInDistance(c.x, c.y, p.x, p.y, box.lHalfX, box.lHalfY);
            if (b > 0) setCandidate(kept++, 0, 0, index, b);
        }
    }
    if (!running()) return 0;
    g_pstPoiOutParams->lResultCount = 0;
    if (kept == 0) return 0;
    const int32_t limit = resultLimit();
    if (kept > limit) {
        poi_util_SortUp_SearchDistacne(g_pstPoiParams->pstCandidates, 0, kept - 1);
        kept = limit;
    }
    if (kept == 0) return 0;
    poi_util_SortUp_SearchIndex(g_pstPoiParams->pstCandidates, 0, kept - 1);
    const int32_t fetched = fetchRecords(c, mesh, kept);
    if (fetched <= 0) return 0;
    for (int32_t i = 0; i < fetched; ++i) {
        fillResult(c, mesh, i);
        candidate(i).lDistance = g_pstPoiOutParams->pstResults[i].stPoi.lDistance;
    }
    g_pstPoiOutParams->lResultCount = fetched;
    finishMesh(c, mesh, callback);
    return g_pstPoiOutParams->lResultCount;
}
