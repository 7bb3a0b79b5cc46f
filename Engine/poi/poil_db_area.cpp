// The POI data library's per-area files: the data directory of an area, the
// selection of the current city and mesh, and the record readers the search
// kernel reaches through poil_GetSearchData, poil_GetPoiData,
// poil_GetRelationInfo and poil_GetGateInfo.
//
// Every byte of a file comes through readAt, which knows the file's length:
// an offset, a count or a length that points outside the file fails the read.
// What goes into a read buffer is checked against that buffer's size first.
// Texts are dictionary indexes turned into text by the dictionary module in
// the language of the admin-area table's view; positions are mesh origins
// plus offsets turned into map coordinates by the map scene's pub_XYToWor.
#include "Engine/poi/poil_db_area.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Engine/data/dblpub.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/poi/poil_db_shared.h"
#include "Engine/poi/poil_dict.h"

#include <cstddef>

// Serves one installed area's POI data out of binary files through a single global state. A reader
// first calls poil_db_SetCurRegion, which opens the area's files when needed, loads the city's
// heads and mesh tables and narrows the POI range to a mesh or the whole city. Loaders then fill
// shared buffers whose tags tell what they hold, so a repeated request skips the read. Raw readers
// hand out pointers into those buffers, while record builders decode them into the caller's
// structures. poil_db_AreaInit must run first, and since buffers, tags and scratch are shared,
// calls must not overlap.
tagPOILAREASTATE g_stPoilArea;

// The mesh record and the layout header describe one layout.
static_assert(sizeof(tagPOILMESH) == POILAREA_MESH_BYTES);
// The mesh buffer is filled with raw file bytes and read back by byte offset in meshField, while
// the struct describes the same bytes to users of poil_db_GetMeshBaseData. A member moved without
// its offset constant would make the two disagree, so the build stops here.
static_assert(offsetof(tagPOILMESH, x) == POILAREA_MESH_X_AT && offsetof(tagPOILMESH, y) == POILAREA_MESH_Y_AT);
static_assert(offsetof(tagPOILMESH, lPoiCount) == POILAREA_MESH_POIS_AT &&
              offsetof(tagPOILMESH, lFirstPoi) == POILAREA_MESH_FIRST_AT &&
              offsetof(tagPOILMESH, lMeshId) == POILAREA_MESH_ID_AT);
static_assert(offsetof(tagPOILMESH, lNaviOffset) == POILAREA_MESH_NAVI_AT &&
              offsetof(tagPOILMESH, lPhoneOffset) == POILAREA_MESH_PHONE_AT &&
              offsetof(tagPOILMESH, alGroup) == POILAREA_MESH_GROUPS_AT);
static_assert(sizeof(tagPOILCITYHEAD) == POILAREA_CITY_HEAD_BYTES && sizeof(tagPOILTEXTHEAD) == POILAREA_TEXT_HEAD_BYTES);

namespace {

tagPOILAREASTATE &S = g_stPoilArea;

constexpr GCHAR kModeRb[] = {'r', 'b', 0};
// Mesh id of a city just loaded: no request's mesh id equals it.
constexpr int32_t kNoMesh = INT32_MIN;

// Bytes are joined low byte first, which works at unaligned addresses and on hosts of either byte
// order. The cast through int16_t keeps the sign: FF FF gives -1 here and 65535 in le16u.
int32_t le16s(const uint8_t *p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }
int32_t le16u(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t le32(const uint8_t *p)
{
    // The shifts are done on uint32_t because a top byte of 0x80 or more shifted by 24 would not
    // fit a signed int. Bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// ---- Checked file reads ------------------------------------------------------

bool readAt(const tagPOILAREAFILE &f, int64_t offset, void *out, int64_t len)
{
    // The order of the tests matters: once offset is known to be at most lSize, lSize - offset
    // cannot be negative, and comparing len with it avoids a sum that could overflow. In a file of
    // 100 bytes, offset 96 with len 4 passes and with len 5 fails. A closed file fails here too,
    // through its null handle.
    if (f.pFile == nullptr || offset < 0 || len < 0 || offset > f.lSize || len > f.lSize - offset) return false;
    // An empty block succeeds without touching the file, even when it starts exactly at the file's
    // end.
    if (len == 0) return true;
    // With a mapping of the full length the bytes are copied from memory and the stream position
    // stays where it was. The stream is the fallback when no mapping was kept.
    if (f.stMap.data != nullptr && f.stMap.size == static_cast<size_t>(f.lSize)) {
        std::memcpy(out, f.stMap.data + offset, static_cast<size_t>(len));
        return true;
    }
    // The casts to int32_t lose nothing, since openFile takes lSize from an int32_t length and the
    // range test above keeps offset and len within it.
    if (Gfseek(f.pFile, static_cast<int32_t>(offset), GFILE_SEEK_SET) != 0) return false;
    // A short read counts as a failure, though out may already be partly overwritten. That is why
    // the loaders drop a buffer's tag before they read.
    return Gfread(out, static_cast<int32_t>(len), f.pFile) == static_cast<int32_t>(len);
}

bool readI32(const tagPOILAREAFILE &f, int64_t offset, int32_t *value)
{
    uint8_t b[4];
    // On failure *value keeps what the caller put there. fillPoi relies on this for an id that
    // stays 0.
    if (!readAt(f, offset, b, 4)) return false;
    *value = le32(b);
    return true;
}

// Works on a file that is already closed, so it can be called repeatedly. The null handle and zero
// size left behind make readAt refuse further reads.
void closeFile(tagPOILAREAFILE *f)
{
    if (f->pFile != nullptr) Gfclose(f->pFile);
    Gfunmap(&f->stMap);
    f->pFile = nullptr;
    f->lSize = 0;
}

bool openFile(const GCHAR *path, tagPOILAREAFILE *f)
{
    // The old file goes first, so a failure on the path below leaves f closed and not pointing at
    // the previous area.
    closeFile(f);
    GFILE *h = Gfopen(path, kModeRb);
    if (h == nullptr) return false;
    const int32_t size = Gflength(h);
    // A file shorter than the common head is rejected here, which also catches a negative length.
    if (size < POILAREA_HEAD_BYTES) {
        Gfclose(h);
        return false;
    }
    f->pFile = h;
    f->lSize = size;
    // A mapping of another length than the open stream (the file changed in
    // between) is not used.
    if (Gfmap(path, &f->stMap) != 0 || f->stMap.size != static_cast<size_t>(size)) Gfunmap(&f->stMap);
    return true;
}

// ---- Paths -------------------------------------------------------------------

size_t gcsLen(const GCHAR *s, size_t cap)
{
    // Tests the cap before it looks at s[n], so text without a terminator is not read past cap.
    // The result is then cap itself, which startPath refuses.
    size_t n = 0;
    while (n < cap && s[n] != 0) ++n;
    return n;
}

// Appends 8-bit text (widened) to path; false when it would not fit with its terminator.
bool append(GCHAR *path, size_t *len, const char *text, size_t maxLen = POIL_PATH_UNITS)
{
    // maxLen lets a fixed-width directory field be appended even when it fills its bytes without a
    // terminator.
    for (size_t i = 0; i < maxLen && text[i] != 0; ++i) {
        // One unit is kept back for the terminator: with a limit of 10 units the last character
        // goes to index 8 and the zero to index 9. On false the path holds an unfinished piece, so
        // callers clear it or drop it.
        if (*len + 1 >= POIL_PATH_UNITS) return false;
        // The step through uint8_t keeps bytes of 128 and more positive when they are widened.
        path[(*len)++] = static_cast<uint8_t>(text[i]);
    }
    path[*len] = 0;
    return true;
}

bool startPath(GCHAR *path, size_t *len, const GCHAR *root)
{
    *len = 0;
    path[0] = 0;
    if (root == nullptr) return false;
    const size_t n = gcsLen(root, POIL_PATH_UNITS);
    // Refuses a root that would leave no room for the terminator, as well as one with no
    // terminator inside POIL_PATH_UNITS. The path is then the empty string set above.
    if (n + 1 >= POIL_PATH_UNITS) return false;
    std::copy(root, root + n, path);
    path[n] = 0;
    *len = n;
    return true;
}

// ---- The admin-area tree -----------------------------------------------------

const tagPOILADAREA *area(const tagPOILAREATREE *t, int64_t i)
{
    // Returning null for a bad index lets callers pass the -1 of an unfound area straight through:
    // children, dataCode and areaName each test for it.
    if (t == nullptr || t->pstAreas == nullptr || i < 0 || i >= t->lCount) return nullptr;
    return &t->pstAreas[i];
}

int32_t dataByte(const tagPOILAREATREE *t, int64_t i)
{
    if (t == nullptr || t->pucDataBytes == nullptr || i < 0 || i >= t->lCount) return 0;
    // The data byte is a 1-based slot number in the area's code list and 0 means no data. Values
    // above 128 are read as 0 as well, so a byte of 200 counts as no data.
    const int32_t k = t->pucDataBytes[i];
    return k > 128 ? 0 : k;
}

// The code an area's data is installed under: the slot its data byte names,
// else the last code of its slot list.
int32_t dataCode(const tagPOILAREATREE *t, int64_t i)
{
    const tagPOILADAREA *a = area(t, i);
    if (a == nullptr) return 0;
    const int32_t k = dataByte(t, i);
    // The slot number is 1-based, so a data byte of 2 picks alCodes[1]. A slot that holds code 0
    // falls through to the last code of the list, as does an area without a data byte.
    if (k >= 1 && k <= POIL_AREA_CODES && a->alCodes[k - 1] != 0) return a->alCodes[k - 1];
    return poil_db_LastAreaCode(a);
}

// Children of area i as a table index range [first, first + count), clipped to the table.
bool children(const tagPOILAREATREE *t, int64_t i, int64_t *first, int64_t *count)
{
    // On this early return the outputs are not written, so callers preset them to 0. Otherwise the
    // count is cut at the table's end: with 10 areas, a first child of 8 and 5 children, the
    // result is 2. A first child beyond the table gives 0 and so false.
    const tagPOILADAREA *a = area(t, i);
    if (a == nullptr || a->lFirstChild < 0) return false;
    *first = a->lFirstChild;
    *count = std::min<int64_t>(a->ucChildren, std::max<int64_t>(0, t->lCount - *first));
    return *count > 0;
}

// Defaults mean "not found": level 0 and indexes of -1, which area() turns into null. The indexes
// point into the area table, while cityOrdinal counts from 0 within the province's children, as
// cityIndex uses it.
struct Located {
    int32_t level = 0; // 1 province, 2 city, 3 district
    int64_t province = -1, city = -1, district = -1;
    int32_t cityOrdinal = -1;
};

Located locate(const tagPOILAREATREE *t, int32_t code)
{
    Located r;
    tagPOILAREAPATH path;
    // Codes of 0 or less are refused before the lookup, and a lookup that does not return 1 leaves
    // the defaults, so callers can test level alone.
    if (code <= 0 || poil_db_LocateInTree(t, code, &path) != 1) return r;
    r.level = path.lDepth;
    r.province = path.lProvince;
    r.city = path.lCity;
    r.district = path.lDistrict;
    r.cityOrdinal = path.lCityOrdinal;
    return r;
}

// ---- Text --------------------------------------------------------------------

int32_t language() { return S.pstTree != nullptr ? S.pstTree->lLanguage : POIL_LANG_SIMPLIFIED; }

// Most dictionary indexes of one text: a length byte's reach.
constexpr int32_t kMaxTextUnits = 255;

// Reads units dictionary indexes at offset of the text file and turns them
// into at most capacity characters; the number written (0 on a failed read).
int32_t readText(int64_t offset, int32_t units, GCHAR *out, int32_t capacity)
{
    uint16_t idx[kMaxTextUnits];
    uint8_t raw[2 * kMaxTextUnits];
    // No units, too many units and a failed read all give 0, which callers treat as an empty text.
    // The upper limit also protects the two stack arrays, sized for 255 indexes of 2 bytes.
    if (units <= 0 || units > kMaxTextUnits || !readAt(S.stText, offset, raw, 2 * units)) return 0;
    for (int32_t i = 0; i < units; ++i) idx[i] = static_cast<uint16_t>(le16u(raw + 2 * i));
    const int32_t n = poil_GetTextByIndex(language(), idx, units, out, capacity);
    // The clamp matters because callers use the result as the index of the terminator. No
    // terminator is written here, so out needs capacity + 1 units when the caller adds one.
    return std::clamp(n, 0, capacity);
}

// The name of an admin area in the current language, at most capacity characters.
int32_t areaName(const tagPOILADAREA *a, GCHAR *out, int32_t capacity)
{
    if (a == nullptr) return 0;
    // The stored length is in bytes and an index takes two, so 8 bytes give 4 indexes. The count
    // is also capped at POIL_NAME_UNITS, whatever the length byte says.
    const int32_t units = std::min<int32_t>(a->ucNameBytes / 2, POIL_NAME_UNITS);
    if (units <= 0) return 0;
    return std::clamp(poil_GetTextByIndex(language(), a->awName, units, out, capacity), 0, capacity);
}

// ---- Region state ------------------------------------------------------------

void clearTags()
{
    // A tag of 0 means the buffer part holds nothing usable, so the next loader reads the file
    // again. The bytes themselves are left alone.
    S.lFlagTag = S.lTextFlagTag = S.lTextFlagRTag = 0;
    S.lTextTagType = S.lTextTagId = S.lTextQTagType = S.lTextQTagId = 0;
    // These lengths tell how far the data at the start of a shared buffer reaches. loadTextQ and
    // loadHouseFlags compare them with the offset of the second part before writing there.
    S.lTextFlagBytes = S.lTextBytes = 0;
}

// The start of the text buffer is about to take bytes: its tag goes, and so
// does the tag at Q when the new data reaches it.
void claimText(int64_t bytes)
{
    // Called before the read and not after it, so that a read that fails halfway leaves no tag
    // over mixed bytes.
    S.lTextTagType = S.lTextTagId = 0;
    S.lTextBytes = 0;
    // With the second part at 4096, a claim of 4096 bytes leaves its tag valid, while 4097 bytes
    // would overwrite its first byte and drop the tag.
    if (bytes > S.stBuf.stSizes.lTextAt) S.lTextQTagType = S.lTextQTagId = 0;
}

// The same for the start of the text-flag buffer and the part at R.
void claimTextFlags(int64_t bytes)
{
    S.lTextFlagTag = 0;
    S.lTextFlagBytes = 0;
    if (bytes > S.stBuf.stSizes.lRoadFlagAt) S.lTextFlagRTag = 0;
}

void forgetRegion()
{
    // Zeroed request and city codes send the next poil_db_SetCurRegion through the full selection.
    // lOpenCode stays, so files that are open for the right data code are used again without
    // reopening.
    S.lReqCode = 0;
    S.lCityCode = 0;
    S.lMeshId = 0;
    S.lMeshIndex = -1;
    S.lFirstPoi = 0;
    S.lPoiCount = 0;
    clearTags();
}

int64_t cityIndex()
{
    // The selection is kept as a province index plus an ordinal, and this turns it back into a
    // table index: first child 40 with ordinal 2 gives 42. An ordinal outside the province's
    // children gives -1.
    int64_t cf = 0, cn = 0;
    if (!children(S.pstTree, S.lProvince, &cf, &cn) || S.lCityOrdinal < 0 || S.lCityOrdinal >= cn) return -1;
    return cf + S.lCityOrdinal;
}

// The district of the current city with a 1-based ordinal: admin code and
// name (the city's for ordinal 0 or an ordinal it does not have).
void district(int32_t ordinal, int32_t *code, GCHAR *name, int32_t capacity)
{
    // A city index of -1 is harmless here, because children and area both refuse it. The result is
    // then the city's code with an empty name.
    const int64_t c = cityIndex();
    int64_t df = 0, dn = 0;
    const tagPOILADAREA *a = nullptr;
    if (ordinal >= 1 && children(S.pstTree, c, &df, &dn) && ordinal <= dn) {
        // The ordinal is 1-based, so ordinal 1 is the first child of the city at df itself.
        a = area(S.pstTree, df + ordinal - 1);
        *code = dataCode(S.pstTree, df + ordinal - 1);
    } else {
        a = area(S.pstTree, c);
        *code = S.lCityCode;
    }
    const int32_t n = areaName(a, name, capacity);
    // The terminator can land at index capacity, so the name buffer needs capacity + 1 units.
    name[n] = 0;
}

// H reads a word of the base file's city head and K, below, one of the text file's head. Both hold
// the words loadCity decoded last and check no range, so k must be a layout constant.
int32_t H(int32_t k) { return S.stCityHead.alWord[k]; }
int32_t K(int32_t k) { return S.stTextHead.alWord[k]; }
// After the mesh table the base file holds one flag byte per POI, then 4-byte ids, then the info
// records. With 100 POIs and flags at F, the ids start at F + 100 and the infos at F + 500, hence
// the factor 5 in infoAt. The sums are 64-bit, so large counts cannot wrap before readAt checks
// them.
int64_t flagsAt() { return static_cast<int64_t>(H(POILAREA_H_MESH_TABLE)) + int64_t{POILAREA_MESH_BYTES} * H(POILAREA_H_MESHES); }
int64_t idsAt() { return flagsAt() + H(POILAREA_H_POIS); }
int64_t infoAt() { return flagsAt() + int64_t{5} * H(POILAREA_H_POIS); }
int64_t textFlagsAt()
{
    // In the text file the POI text flags follow the text-mesh table directly.
    return static_cast<int64_t>(K(POILAREA_T_MESH_TABLE)) + int64_t{POILAREA_TEXTMESH_BYTES} * K(POILAREA_T_MESHES);
}

// Reads from the buffered mesh table, not from the file, and checks no index. m must be at least 0
// and below the city's mesh count, and loadCity must have filled the table.
int32_t meshField(int32_t m, int32_t at) { return le32(S.stBuf.pucMesh + int64_t{POILAREA_MESH_BYTES} * m + at); }
int32_t textMeshField(int32_t m, int32_t at)
{
    return le32(S.stBuf.pucTextMesh + int64_t{POILAREA_TEXTMESH_BYTES} * m + at);
}

// Takes a 64-bit size so that the comparison happens before a caller narrows it. Negative sizes do
// not fit.
bool fits(int64_t bytes, int32_t capacity) { return bytes >= 0 && bytes <= capacity; }

// What the city needs of the read buffers, measured from its heads and its
// mesh and text-mesh records in the files.
bool cityNeeds(tagPOILCITYNEEDS *n)
{
    *n = tagPOILCITYNEEDS{};
    n->lMeshes = H(POILAREA_H_MESHES);
    n->lPois = H(POILAREA_H_POIS);
    n->lRoads = H(POILAREA_H_ROADS);
    n->lCrossings = H(POILAREA_H_CROSSINGS);
    for (int32_t k = 0; k < 11; ++k) n->alTextHead[k] = K(k);
    n->lIndexPosition = S.lIndexPos;
    // The word index is measured for English, with a known index position and a hook to ask. If
    // the hook does not return 1, both sizes go back to 0 and the city is still measured without
    // it.
    if (language() == POIL_LANG_ENGLISH && S.lIndexPos >= 0 && S.stIndex.pfnWordIndexNeeds != nullptr &&
        S.stIndex.pfnWordIndexNeeds(S.lIndexPos, &n->lWordAreaBytes, &n->lWordListBytes) != 1) {
        n->lWordAreaBytes = 0;
        n->lWordListBytes = 0;
    }
    // The mesh records are read from the file here, because the mesh buffer may still be too small
    // for this city. That is the very thing being measured.
    const int64_t o = H(POILAREA_H_MESH_TABLE);
    // Starting from the road-coordinate offset makes a city without meshes need 0 telephone bytes.
    int32_t firstPhone = H(POILAREA_H_ROAD_COORDS);
    for (int32_t m = 0; m < n->lMeshes; ++m) {
        int32_t pois = 0;
        if (!readI32(S.stBase, o + int64_t{POILAREA_MESH_BYTES} * m + POILAREA_MESH_POIS_AT, &pois) || pois < 0)
            return false;
        n->lMeshPoisMax = std::max(n->lMeshPoisMax, pois);
        if (m == 0 && !readI32(S.stBase, o + POILAREA_MESH_PHONE_AT, &firstPhone)) return false;
    }
    // The telephone block runs from the first mesh's telephone offset to the road coordinates:
    // 9000 - 8200 gives 800 bytes. Offsets in the wrong order count as 0.
    n->lPhoneBytes = std::max(0, H(POILAREA_H_ROAD_COORDS) - firstPhone);
    const int64_t t = K(POILAREA_T_MESH_TABLE);
    int32_t prev = 0;
    // The loop runs one step past the last mesh: a block's size is the next start minus its own,
    // and the last block ends at the road flags. Address offsets 100 and 180 with road flags at
    // 300 give blocks of 80 and 120 bytes, so the maximum is 120.
    for (int32_t m = 0; m <= n->lMeshes; ++m) {
        int32_t at = K(POILAREA_T_ROAD_FLAGS);
        if (m < n->lMeshes &&
            !readI32(S.stText, t + int64_t{POILAREA_TEXTMESH_BYTES} * m + POILAREA_TEXTMESH_ADDR_AT, &at))
            return false;
        if (m > 0) n->lAddressBlockMax = std::max(n->lAddressBlockMax, at - prev);
        prev = at;
    }
    return true;
}

// 1 when the buffers hold what the city needs (grown through the start's
// hook when they do not), 0 when they cannot.
int32_t ensureBuffers()
{
    tagPOILCITYNEEDS needs;
    if (!cityNeeds(&needs)) return 0;
    tagPOILRANMAXIMA maxima{};
    maxima.lLanguage = language();
    maxima.lNewIndexFormat = 1;
    // The sizes are probed on a copy, so the live sizes stay as they are until it is clear whether
    // something has to grow.
    tagPOILRANSIZES probe = S.stBuf.stSizes;
    const int32_t grew = poil_mem_GrowRanSizes(&maxima, &needs, &probe);
    if (grew < 0) return 0;
    if (grew == 0) {
        // The road-data offset follows the city even when nothing grows.
        S.stBuf.stSizes.lTextAt = probe.lTextAt;
        return 1;
    }
    // This module allocates no buffers itself. Without the hook given at start, a city larger than
    // the present buffers cannot be loaded.
    if (S.pfnGrow == nullptr) return 0;
    // The hook works on a copy, and the live buffer set is replaced after it returns 1.
    tagPOILAREABUFFERS grown = S.stBuf;
    if (S.pfnGrow(S.pGrowContext, &needs, &grown) != 1) return 0;
    S.stBuf = grown;
    // The tags described what the former buffers held, so nothing in the new set may count as
    // loaded.
    clearTags();
    probe = S.stBuf.stSizes;
    // A second probe confirms that the hook grew far enough: anything but "nothing more to grow"
    // fails the city.
    if (poil_mem_GrowRanSizes(&maxima, &needs, &probe) != 0) return 0;
    S.stBuf.stSizes.lTextAt = probe.lTextAt;
    return 1;
}

bool buffersPresent()
{
    const tagPOILAREABUFFERS &b = S.stBuf;
    // The on-route buffer is not part of this test. poil_db_GetPoiOnRouteData checks it on its
    // own, so the other readers work without one.
    return b.pucMesh != nullptr && b.pucTextMesh != nullptr && b.pucFlag != nullptr && b.pucTextFlag != nullptr &&
           b.pucId != nullptr && b.pucBaseInfo != nullptr && b.pucText != nullptr;
}

// Loads the city with data code cityCode from the open files: city table
// entry, heads, buffers, mesh and text-mesh tables. 1 or 0.
int32_t loadCity(int32_t cityCode)
{
    // The city table holds pairs of data code and head offset, so entry 3 lies in words 6 and 7.
    // The first match wins, and the -1 here makes an unlisted city fail below.
    int32_t headAt = -1;
    for (int32_t i = 0; i < S.lCities; ++i)
        if (S.alCityTable[2 * i] == cityCode) {
            headAt = S.alCityTable[2 * i + 1];
            break;
        }
    if (headAt < 0) return 0;
    uint8_t raw[POILAREA_CITY_HEAD_BYTES];
    if (!readAt(S.stBase, headAt, raw, sizeof raw)) return 0;
    for (int32_t k = 0; k < POILAREA_CITY_HEAD_WORDS; ++k) S.stCityHead.alWord[k] = le32(raw + 4 * k);
    // The base head carries one text-head offset for each of the two language variants. The text
    // file that poil_db_OpenPdtFile opened was chosen by the same language test, and the two
    // choices must agree.
    const int32_t textAt = H(language() == POIL_LANG_ENGLISH ? POILAREA_H_ENG_TEXT : POILAREA_H_CHN_TEXT);
    uint8_t traw[POILAREA_TEXT_HEAD_BYTES];
    if (!readAt(S.stText, textAt, traw, sizeof traw)) return 0;
    for (int32_t k = 0; k < POILAREA_TEXT_HEAD_WORDS; ++k) S.stTextHead.alWord[k] = le32(traw + 4 * k);
    // Counts that the blocks of the files must hold.
    const int32_t nm = H(POILAREA_H_MESHES), np = H(POILAREA_H_POIS);
    // The text file must name the same number of meshes and roads as the base file, because later
    // loops use one mesh or road number for the tables of both.
    if (nm < 0 || np < 0 || H(POILAREA_H_ROADS) < 0 || H(POILAREA_H_CROSSINGS) < 0 ||
        H(POILAREA_H_HOUSE_FLAGLEN) < 0 || H(POILAREA_H_MESH_TABLE) < 0 || K(POILAREA_T_MESHES) != nm ||
        K(POILAREA_T_MESH_TABLE) < 0 || K(POILAREA_T_ROADS) != H(POILAREA_H_ROADS))
        return 0;
    // The info records are the last of the three per-POI blocks, so a city whose infos end inside
    // the file has its flags and ids inside it too.
    if (infoAt() + int64_t{POILAREA_INFO_BYTES} * np > S.stBase.lSize) return 0;
    if (textFlagsAt() + int64_t{POILAREA_TFLAG_BYTES} * np > S.stText.lSize) return 0;
    // The index position is set before the buffers are measured, because cityNeeds reads it for
    // the word-index sizes.
    S.lIndexPos = S.stIndex.pfnCityIndex != nullptr ? S.stIndex.pfnCityIndex(cityCode) : -1;
    // Every city is measured, not only one of another data version: a city
    // whose counts exceed what the buffers were sized for is read only after
    // the buffers grew.
    if (ensureBuffers() != 1) return 0;
    const int64_t meshBytes = int64_t{POILAREA_MESH_BYTES} * nm;
    const int64_t textMeshBytes = int64_t{POILAREA_TEXTMESH_BYTES} * nm;
    if (!fits(meshBytes, S.stBuf.stSizes.lMesh) || !fits(textMeshBytes, S.stBuf.stSizes.lTextMesh)) return 0;
    // From here on the buffers belong to the new city. If a later step fails, the caller must
    // forget the region, which poil_db_SetCurRegion does.
    if (!readAt(S.stBase, H(POILAREA_H_MESH_TABLE), S.stBuf.pucMesh, meshBytes)) return 0;
    if (!readAt(S.stText, K(POILAREA_T_MESH_TABLE), S.stBuf.pucTextMesh, textMeshBytes)) return 0;
    // Each mesh's POI range must lie within the city's count. selectMesh and walkOffsets use these
    // ranges without testing them again. The sum is 64-bit, so two large values cannot wrap into
    // range.
    for (int32_t m = 0; m < nm; ++m) {
        const int64_t first = meshField(m, POILAREA_MESH_FIRST_AT), count = meshField(m, POILAREA_MESH_POIS_AT);
        if (first < 0 || count < 0 || first + count > np) return 0;
    }
    // The word index is loaded last, once the city itself is known to be usable. This step does
    // not change the result.
    if (language() == POIL_LANG_ENGLISH && S.stIndex.pfnLoadWordIndex != nullptr && S.lIndexPos >= 0)
        S.stIndex.pfnLoadWordIndex(S.lIndexPos);
    return 1;
}

bool openAll(int32_t code)
{
    poil_db_CloseAreaFiles();
    // The base and text files are required. The files opened below are optional: a missing one
    // stays closed and its readers return 0.
    if (poil_db_OpenPdtFile(code) != 1) return false;
    poil_db_OpenPdtExtFile(code);
    if (S.stIndex.pfnOpenIndex != nullptr) S.stIndex.pfnOpenIndex(code);
    poil_db_OpenExtFile(code);
    poil_db_OpenPoiOnRouteIdxFile(code);
    // Must come after poil_db_OpenPdtFile, which closes the old pair first and thereby sets
    // lOpenCode to -1.
    S.lOpenCode = code;
    return true;
}

// Step 7: the request's mesh (0 or less: the whole city).
int32_t selectMesh(int32_t meshId)
{
    // An unchanged selection keeps the tags, so buffered data is used again. 0 and negative ids
    // both mean the whole city.
    if (meshId == S.lMeshId || (meshId <= 0 && S.lMeshId == 0)) return 1;
    // The per-POI buffers hold the range of the former mesh under tags that do not name the mesh.
    // Without this, a loader would take the old mesh's flags for the new one's.
    clearTags();
    S.lMeshId = 0;
    S.lMeshIndex = -1;
    S.lFirstPoi = 0;
    S.lPoiCount = H(POILAREA_H_POIS);
    if (meshId <= 0) return 1;
    for (int32_t m = 0; m < H(POILAREA_H_MESHES); ++m) {
        if (meshField(m, POILAREA_MESH_ID_AT) == meshId) {
            S.lMeshId = meshId;
            S.lMeshIndex = m;
            S.lFirstPoi = meshField(m, POILAREA_MESH_FIRST_AT);
            S.lPoiCount = meshField(m, POILAREA_MESH_POIS_AT);
            return 1;
        }
    }
    // An unknown mesh id fails the request but leaves a consistent whole-city selection behind.
    // The id is not remembered, so asking for it again searches again.
    return 0;
}

// Region selection and the output reset every reader starts with.
bool begin(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    // The outputs are cleared before the region is touched, so a reader that fails from here on
    // hands back null and 0 and not stale values.
    if (out != nullptr) *out = nullptr;
    if (size != nullptr) *size = 0;
    if (out == nullptr || size == nullptr) return false;
    // poil_db_SetCurRegion can also return -1, so the result is compared with 1 and not tested for
    // non-zero.
    return poil_db_SetCurRegion(request) == 1;
}

// Reads len bytes of a file into a buffer of capacity bytes at offset at.
bool readInto(const tagPOILAREAFILE &f, int64_t offset, int64_t len, uint8_t *buffer, int32_t capacity, int64_t at = 0)
{
    // As in readAt, the position is checked before the subtraction. With a capacity of 1000 and at
    // = 600, a length of 400 is accepted and 401 refused.
    if (buffer == nullptr || at < 0 || len < 0 || at > capacity || len > capacity - at) return false;
    return readAt(f, offset, buffer + at, len);
}

bool done(void **out, int32_t *size, uint8_t *buffer, int64_t bytes)
{
    *out = buffer;
    *size = static_cast<int32_t>(bytes);
    // The readers return this straight from an int32_t function, where true becomes their success
    // value 1.
    return true;
}

// ---- Buffer loaders (shared by the readers and the record builders) -----------

bool loadBaseFlags()
{
    // The flag buffer is shared between POI flags and the per-road counts of loadCounts, and the
    // tag tells which of them is in it. Loading one evicts the other.
    if (S.lFlagTag == POIL_OBJ_POI) return true;
    S.lFlagTag = 0;
    if (!readInto(S.stBase, flagsAt() + S.lFirstPoi, S.lPoiCount, S.stBuf.pucFlag, S.stBuf.stSizes.lFlag))
        return false;
    S.lFlagTag = POIL_OBJ_POI;
    return true;
}

bool loadTextFlags()
{
    if (S.lTextFlagTag == POIL_OBJ_POI) return true;
    // Covers the selected range, not the city, so entry 0 of the buffer belongs to POI lFirstPoi.
    // Users must subtract lFirstPoi from a global index.
    const int64_t len = int64_t{POILAREA_TFLAG_BYTES} * S.lPoiCount;
    claimTextFlags(len);
    if (!readInto(S.stText, textFlagsAt() + int64_t{POILAREA_TFLAG_BYTES} * S.lFirstPoi, len, S.stBuf.pucTextFlag,
                  S.stBuf.stSizes.lTextFlag))
        return false;
    S.lTextFlagTag = POIL_OBJ_POI;
    S.lTextFlagBytes = static_cast<int32_t>(len);
    return true;
}

bool loadRoadFlags()
{
    if (S.lTextFlagTag == POIL_OBJ_ROAD) return true;
    // Road flags are loaded for the whole city whatever mesh is selected, and they take the place
    // of POI text flags at the start of the same buffer.
    const int64_t len = int64_t{POILAREA_ROAD_TFLAG_BYTES} * K(POILAREA_T_ROADS);
    claimTextFlags(len);
    if (!readInto(S.stText, K(POILAREA_T_ROAD_FLAGS), len, S.stBuf.pucTextFlag, S.stBuf.stSizes.lTextFlag))
        return false;
    S.lTextFlagTag = POIL_OBJ_ROAD;
    S.lTextFlagBytes = static_cast<int32_t>(len);
    return true;
}

bool loadCounts(int32_t type)
{
    // The type serves both as the choice of block and as the tag: POIL_OBJ_CROSSING takes the
    // crossing counts, other values the house-number counts. Either way there is one count per
    // road of the city.
    if (S.lFlagTag == type) return true;
    S.lFlagTag = 0;
    const int32_t at = H(type == POIL_OBJ_CROSSING ? POILAREA_H_CROSS_COUNTS : POILAREA_H_HOUSE_COUNTS);
    if (!readInto(S.stBase, at, int64_t{POILAREA_COUNT_BYTES} * H(POILAREA_H_ROADS), S.stBuf.pucFlag,
                  S.stBuf.stSizes.lFlag))
        return false;
    S.lFlagTag = type;
    return true;
}

bool loadHouseFlags()
{
    if (S.lTextFlagRTag == POIL_OBJ_HOUSENO) return true;
    S.lTextFlagRTag = 0;
    // The house-number flags sit behind the road flags, which the house-number
    // records read at the same time.
    if (int64_t{POILAREA_ROAD_TFLAG_BYTES} * H(POILAREA_H_ROADS) > S.stBuf.stSizes.lRoadFlagAt) return false;
    // Longer data at the start, such as POI text flags, may reach into the part written below. Its
    // tag then goes first. Road flags pass this test, since the line above requires them to end
    // before that part.
    if (S.lTextFlagBytes > S.stBuf.stSizes.lRoadFlagAt) claimTextFlags(0);
    if (!readInto(S.stText, K(POILAREA_T_HOUSE_FLAGS), H(POILAREA_H_HOUSE_FLAGLEN), S.stBuf.pucTextFlag,
                  S.stBuf.stSizes.lTextFlag, S.stBuf.stSizes.lRoadFlagAt))
        return false;
    S.lTextFlagRTag = POIL_OBJ_HOUSENO;
    return true;
}

// Text buffer from its start: [from, to) of a file, tagged (type, id).
bool loadText(const tagPOILAREAFILE &f, int64_t from, int64_t to, int32_t type, int32_t id, int64_t *bytes)
{
    *bytes = to - from;
    // *bytes is already set at this point, so a caller gets the length without a read. The tag
    // does not say which mesh the text came from, which works because selectMesh clears the tags
    // on a change.
    if (S.lTextTagType == type && S.lTextTagId == id) return true;
    if (from < 0 || to < from) return false;
    claimText(*bytes);
    // The start of the text buffer ends where road data is placed.
    const int32_t cap = (type == POIL_OBJ_ROAD || type == POIL_OBJ_CROSSING || type == POIL_OBJ_HOUSENO)
                            ? std::min(S.stBuf.stSizes.lTextAt, S.stBuf.stSizes.lText)
                            : S.stBuf.stSizes.lText;
    // On failure the tag stays cleared by claimText, so the next call tries the file again.
    if (!readInto(f, from, *bytes, S.stBuf.pucText, cap)) return false;
    S.lTextTagType = type;
    S.lTextTagId = id;
    S.lTextBytes = static_cast<int32_t>(*bytes);
    return true;
}

// Text buffer at Q: len bytes of a file, tagged (type, id).
bool loadTextQ(const tagPOILAREAFILE &f, int64_t from, int64_t len, int32_t type, int32_t id)
{
    if (S.lTextQTagType == type && S.lTextQTagId == id) return true;
    S.lTextQTagType = S.lTextQTagId = 0;
    // Text at the start that reaches past lTextAt would have its tail overwritten, so it stops
    // counting as loaded. Shorter text, such as road names capped at lTextAt, stays valid beside
    // the new data.
    if (S.lTextBytes > S.stBuf.stSizes.lTextAt) claimText(0);
    if (!readInto(f, from, len, S.stBuf.pucText, S.stBuf.stSizes.lText, S.stBuf.stSizes.lTextAt)) return false;
    S.lTextQTagType = type;
    S.lTextQTagId = id;
    return true;
}

// ---- Records -----------------------------------------------------------------

void finish(GCHAR *text, int32_t n) { text[n] = 0; }

int32_t category(int32_t index)
{
    // The map is a list of pairs and the first value of a pair is returned: index 3 reads element
    // 6. Without a map, or with an index outside it, the category is 0.
    if (S.plCategoryMap == nullptr || index < 0 || index >= S.lCategoryPairs) return 0;
    return S.plCategoryMap[2 * static_cast<int64_t>(index)];
}

void toWorld(int32_t mesh, int32_t dx, int32_t dy, int32_t *x, int32_t *y)
{
    // The stored dx and dy are offsets from the mesh's origin, so the same pair means another
    // place in another mesh. The caller must pass a valid mesh number.
    pub_XYToWor(meshField(mesh, POILAREA_MESH_X_AT), meshField(mesh, POILAREA_MESH_Y_AT), x, y, dx, dy,
                POILAREA_GRID_LEVEL);
}

void phoneText(uint32_t w, const uint32_t *v, GCHAR *out)
{
    char buf[32];
    // The second number is padded to four digits, so 8888 with 42 becomes "88880042" and not
    // "888842". A second number above the limit is left out and the first stands alone.
    if (v != nullptr && *v <= POILAREA_PHONE_SECOND_MAX)
        std::snprintf(buf, sizeof buf, "%ld%04ld", static_cast<long>(static_cast<int32_t>(w)),
                      static_cast<long>(static_cast<int32_t>(*v)));
    else
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(static_cast<int32_t>(w)));
    // out must have room for 32 units, counting the terminator.
    int32_t i = 0;
    for (; buf[i] != 0 && i < 31; ++i) out[i] = static_cast<uint8_t>(buf[i]);
    out[i] = 0;
}

// The walk over the listed POIs: the mesh of each and the offsets of its
// name, address, navigation point and telephone in the mesh's streams, into
// the scratch. listed holds global POI indexes inside the current range.
bool walkOffsets(const int32_t *listed, int32_t n)
{
    const uint8_t *flags = S.stBuf.pucFlag;
    const uint8_t *tflags = S.stBuf.pucTextFlag;
    // The files store lengths and not positions, so a POI's offsets are the sums over the POIs
    // before it in its mesh. cursor is the first POI whose lengths are not yet in the sums.
    int32_t mesh = -1, cursor = 0;
    int64_t name = 0, addr = 0, navi = 0, phone = 0;
    const int32_t nm = H(POILAREA_H_MESHES);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t g = listed[k];
        // While the list ascends within a mesh, the sums carry on from the last POI. A smaller
        // index or one past the mesh starts over from a mesh's beginning. Ascending lists are
        // therefore cheap, and a repeated index gets the same offsets because the inner loop does
        // not run.
        if (mesh < 0 || g < cursor || g >= meshField(mesh, POILAREA_MESH_FIRST_AT) + meshField(mesh, POILAREA_MESH_POIS_AT)) {
            mesh = -1;
            for (int32_t m = 0; m < nm; ++m) {
                const int32_t first = meshField(m, POILAREA_MESH_FIRST_AT);
                if (g >= first && g < first + meshField(m, POILAREA_MESH_POIS_AT)) {
                    mesh = m;
                    break;
                }
            }
            // No mesh claims this POI, so no offset can be formed and the whole list fails.
            if (mesh < 0) return false;
            cursor = meshField(mesh, POILAREA_MESH_FIRST_AT);
            name = textMeshField(mesh, POILAREA_TEXTMESH_NAMES_AT);
            addr = textMeshField(mesh, POILAREA_TEXTMESH_ADDR_AT);
            navi = meshField(mesh, POILAREA_MESH_NAVI_AT);
            phone = meshField(mesh, POILAREA_MESH_PHONE_AT);
        }
        for (; cursor < g; ++cursor) {
            // The flags cover the selected range alone. If the walk would need a POI outside it,
            // the sums would be wrong, so the walk fails.
            const int32_t j = cursor - S.lFirstPoi;
            if (j < 0 || j >= S.lPoiCount) return false;
            // One 16-bit word packs the name length, the address length and the district ordinal.
            // A POI with 5 name and 3 address indexes moves name on by 5 text units and addr by 3.
            const int32_t tf = le16u(tflags + POILAREA_TFLAG_BYTES * j);
            name += POILAREA_TEXT_UNIT * (tf & POILAREA_TFLAG_NAME_MASK);
            addr += POILAREA_TEXT_UNIT * ((tf >> POILAREA_TFLAG_ADDR_SHIFT) & POILAREA_TFLAG_ADDR_MASK);
            // A navigation point is stored just for POIs with this flag, so the others do not
            // advance the offset. Telephones likewise take as many words as the count in the flag
            // byte.
            if (flags[j] & POILAREA_FLAG_NAVI) navi += POILAREA_NAVI_BYTES;
            phone += POILAREA_PHONE_WORD * ((flags[j] >> POILAREA_FLAG_PHONE_SHIFT) & POILAREA_FLAG_PHONE_MASK);
        }
        // The sums are kept in 64 bits and checked before they are narrowed to the 32-bit scratch
        // fields.
        if (name > INT32_MAX || addr > INT32_MAX || navi > INT32_MAX || phone > INT32_MAX) return false;
        S.astScratch[k] = {mesh, static_cast<int32_t>(name), static_cast<int32_t>(addr), static_cast<int32_t>(navi),
                           static_cast<int32_t>(phone)};
    }
    return true;
}

// Fills one POI record of global index g from its scratch offsets.
void fillPoi(int32_t g, const tagPOILPOIOFFSETS &o, tagVMPOIRESULT *rec)
{
    // Two numberings meet here: the buffered flags are indexed from the start of the selected
    // range by j, while ids and infos are read from the file by the city-wide index g.
    const int32_t j = g - S.lFirstPoi;
    const uint8_t flag = S.stBuf.pucFlag[j];
    const int32_t tf = le16u(S.stBuf.pucTextFlag + POILAREA_TFLAG_BYTES * j);
    tagVMPOI &p = rec->stPoi;
    p.lSource = POILAREA_SOURCE_INSTALLED;
    // Starts zeroed, so the lines below work on zeros and not on stack contents when the read does
    // not succeed.
    uint8_t info[POILAREA_INFO_BYTES] = {};
    readAt(S.stBase, infoAt() + int64_t{POILAREA_INFO_BYTES} * g, info, sizeof info);
    const uint8_t bits = info[POILAREA_INFO_BITS_AT];
    p.ucIndicatorA = (bits & POILAREA_INFO_A) ? 1 : 0;
    p.ucIndicatorB = (bits & POILAREA_INFO_B) ? 1 : 0;
    p.ucIndicatorC = (bits & POILAREA_INFO_C) ? 1 : 0;
    p.ucPriority = static_cast<uint8_t>(bits >> POILAREA_INFO_PRIORITY_SHIFT);
    int32_t id = 0;
    readI32(S.stBase, idsAt() + int64_t{POILAREA_ID_BYTES} * g, &id);
    p.stObjectID.u16AdareaID = POILAREA_OBJECT_AREA;
    p.stObjectID.unMeshID = static_cast<uint32_t>(meshField(o.lMesh, POILAREA_MESH_ID_AT));
    p.stObjectID.unObjectID = static_cast<uint32_t>(id);
    // A district ordinal of 0 yields the city's own code and name.
    district((tf >> POILAREA_TFLAG_DISTRICT_SHIFT) & POILAREA_TFLAG_DISTRICT_MASK, &p.lAdminCode, rec->szDistrict,
             POILAREA_DISTRICT_CHARS);
    // The category index is read as signed, so a stored negative value fails the range test in
    // category and gives 0.
    p.lCategory = category(le16s(info + POILAREA_INFO_CATEGORY_AT));
    toWorld(o.lMesh, le16u(info + POILAREA_INFO_DX_AT), le16u(info + POILAREA_INFO_DY_AT), &p.x, &p.y);
    // Without a navigation point both coordinates keep the 0 that poiRecords wrote.
    if (flag & POILAREA_FLAG_NAVI) {
        uint8_t nv[POILAREA_NAVI_BYTES];
        if (readAt(S.stBase, o.lNavi, nv, sizeof nv)) toWorld(o.lMesh, le16u(nv), le16u(nv + 2), &p.lNaviX, &p.lNaviY);
    }
    finish(p.szName, readText(o.lName, tf & POILAREA_TFLAG_NAME_MASK, p.szName, POILAREA_NAME_CHARS));
    finish(p.szAddr, readText(o.lAddr, (tf >> POILAREA_TFLAG_ADDR_SHIFT) & POILAREA_TFLAG_ADDR_MASK, p.szAddr,
                              POILAREA_NAME_CHARS));
    if (flag >= POILAREA_FLAG_PHONE_ANY) {
        int32_t w = 0, v = 0;
        if (readI32(S.stBase, o.lPhone, &w)) {
            // The second number lies 4 bytes after the first and is read when its flag is set. If
            // it is absent or unreadable, phoneText gets null and prints the first number alone.
            const bool second = (flag & POILAREA_FLAG_PHONE_SECOND) && readI32(S.stBase, o.lPhone + 4, &v);
            const uint32_t uv = static_cast<uint32_t>(v);
            phoneText(static_cast<uint32_t>(w), second ? &uv : nullptr, p.szTel);
        }
    }
}

// Global indexes of the request's list inside the current range; 0 when a
// listed value lies outside it.
int32_t listedPois(const tagPOILREQUEST *request, int32_t capacity, bool meshRelative, int32_t *out)
{
    if (request->plIndex == nullptr || request->lCount <= 0) return 0;
    // A list longer than the capacity, the range or POILAREA_MAX_READ is cut without an error, so
    // callers must go by the returned count.
    const int32_t n = std::min({capacity, request->lCount, S.lPoiCount, int32_t{POILAREA_MAX_READ}});
    for (int32_t k = 0; k < n; ++k) {
        const int32_t v = request->plIndex[k];
        // A mesh-relative value counts from the mesh's first POI: with lFirstPoi = 1200, a listed
        // 5 means POI 1205.
        const int32_t g = meshRelative ? S.lFirstPoi + v : v;
        // One bad value refuses the whole list, so that the records returned line up one to one
        // with the request.
        if (v < 0 || g < S.lFirstPoi || g >= S.lFirstPoi + S.lPoiCount) return 0;
        out[k] = g;
    }
    return n;
}

int32_t poiRecords(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity, bool meshRelative)
{
    if (request == nullptr || records == nullptr || capacity <= 0) return 0;
    // The region comes first because the range, the head words and the buffer tags used below all
    // depend on it.
    if (poil_db_SetCurRegion(request) != 1 || !buffersPresent()) return 0;
    // Clears the full capacity and not just the records filled later, so fields that fillPoi skips
    // read as 0 or empty text.
    std::memset(static_cast<void *>(records), 0, sizeof(tagVMPOIRESULT) * static_cast<size_t>(capacity));
    if (!loadBaseFlags() || !loadTextFlags()) return 0;
    // Static to keep the array off the stack, which means two calls must not run at the same time.
    static int32_t listed[POILAREA_MAX_READ];
    const int32_t n = listedPois(request, capacity, meshRelative, listed);
    if (n <= 0 || !walkOffsets(listed, n)) return 0;
    for (int32_t k = 0; k < n; ++k) fillPoi(listed[k], S.astScratch[k], &records[k]);
    return n;
}

// The name of road r (0-based) in the current language; road flags loaded.
int32_t roadName(int32_t r, GCHAR *out, int32_t capacity)
{
    const int32_t nr = H(POILAREA_H_ROADS);
    if (r < 0 || r >= nr) return 0;
    // The names lie directly behind the road flags, one after another. The second byte of each
    // flag entry is the name's length in units, so lengths 4, 3 and 5 put the name of road 2 at 7
    // units. The cost grows with the road number.
    int64_t at = K(POILAREA_T_ROAD_FLAGS) + int64_t{POILAREA_ROAD_TFLAG_BYTES} * nr;
    for (int32_t i = 0; i < r; ++i) at += POILAREA_TEXT_UNIT * S.stBuf.pucTextFlag[POILAREA_ROAD_TFLAG_BYTES * i + 1];
    const int32_t units = S.stBuf.pucTextFlag[POILAREA_ROAD_TFLAG_BYTES * r + 1];
    // The name block ends where the house-number flags begin. A name reaching past that gives an
    // empty text.
    if (at + POILAREA_TEXT_UNIT * units > K(POILAREA_T_HOUSE_FLAGS)) return 0;
    return readText(at, units, out, capacity);
}

// The road a crossing point or house number belongs to from the per-road
// counts in the flag buffer; -1 when the counts end before it.
int32_t roadOf(int64_t item)
{
    // Items are numbered straight through the roads. With counts 3, 0, 2 the items 0 to 2 belong
    // to road 0 and items 3 and 4 to road 2, since a road without items matches nothing.
    // loadCounts must have filled the buffer with the matching kind.
    int64_t sum = 0;
    for (int32_t r = 0; r < H(POILAREA_H_ROADS); ++r) {
        const int32_t c = le16s(S.stBuf.pucFlag + POILAREA_COUNT_BYTES * r);
        if (c < 0) return -1;
        if (item < sum + c) return r;
        sum += c;
    }
    return -1;
}

// Sorts [first, last] ascending by less: for each position the first
// smallest of the rest is swapped in (swap exchanges two positions).
template <typename Less, typename Swap>
void sortUp(int32_t first, int32_t last, Less less, Swap swap)
{
    // With one element, or with last = -1 for an empty list, the loop does not run.
    for (int32_t i = first; i < last; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j <= last; ++j)
            if (less(j, m)) m = j;
        if (m != i) swap(i, m);
    }
}

// Sorts (indexes, positions) by index ascending.
void sortUpPoiIndex(int32_t *indexes, int32_t first, int32_t last, int32_t *positions)
{
    // positions records where each value came from: 30, 10, 20 becomes 10, 20, 30 with positions
    // 1, 2, 0. readPoisOf uses it to put the results back in the caller's order.
    for (int32_t i = first; i <= last; ++i) positions[i] = i;
    sortUp(first, last, [&](int32_t a, int32_t b) { return indexes[a] < indexes[b]; },
           [&](int32_t a, int32_t b) {
               std::swap(indexes[a], indexes[b]);
               std::swap(positions[a], positions[b]);
           });
}

void sortUpRelPoiIndex(tagPOILRELPOI *records, int32_t first, int32_t last)
{
    sortUp(first, last, [&](int32_t a, int32_t b) { return records[a].lPoiIndex < records[b].lPoiIndex; },
           [&](int32_t a, int32_t b) { std::swap(records[a], records[b]); });
}

// Reads the POI records of n city POIs (any order) into S.astPois in list
// order; false when they cannot be read.
bool readPoisOf(const tagPOILREQUEST *request, const int32_t *indexes, int32_t n)
{
    // Sorting first lets walkOffsets move forward through each mesh instead of starting over. n
    // must not exceed POILAREA_MAX_RELATED, the size of these arrays.
    int32_t sorted[POILAREA_MAX_RELATED], pos[POILAREA_MAX_RELATED];
    std::copy(indexes, indexes + n, sorted);
    sortUpPoiIndex(sorted, 0, n - 1, pos);
    tagPOILREQUEST r = *request;
    r.lObjType = POIL_OBJ_POI;
    // Mesh 0 selects the whole city, because the relation file lists city-wide POI indexes. This
    // changes the current selection and drops the tags if a mesh was selected before.
    r.lMeshId = 0;
    r.lCount = n;
    r.plIndex = sorted;
    static tagVMPOIRESULT got[POILAREA_MAX_RELATED];
    // The count has to match exactly: a shortened result would leave some related POIs with old
    // contents of S.astPois.
    if (poil_db_GetCityPoiData(&r, got, POILAREA_MAX_RELATED) != n) return false;
    // Sorted place s came from list place pos[s], so S.astPois ends up in the order of indexes.
    for (int32_t s = 0; s < n; ++s) S.astPois[pos[s]] = got[s];
    return true;
}

// The group records of one kind of the city's relation block: first record
// offset and count, checked against the file.
bool relGroups(int32_t kindAt, int64_t *first, int32_t *count)
{
    // The city's relation block holds a pair for each kind: an offset and a group count. The
    // offset is used from the start of the file, not from the block. In front of the group records
    // lie count entries of POILAREA_REL_GROUP_SKIP bytes, which are stepped over.
    const int64_t block = H(POILAREA_H_RELATE);
    int32_t base = 0, n = 0;
    if (!readI32(S.stRelate, block + kindAt, &base) || !readI32(S.stRelate, block + kindAt + 4, &n)) return false;
    if (base < 0 || n < 0) return false;
    *first = base + int64_t{POILAREA_REL_GROUP_SKIP} * n;
    // The whole group table must lie in the file before its count is handed out, which bounds the
    // callers' loops over it.
    if (*first + int64_t{POILAREA_REL_GROUP_BYTES} * n > S.stRelate.lSize) return false;
    *count = n;
    return true;
}

bool relGroup(int64_t first, int32_t g, int32_t *head, int32_t *entries, int32_t *offset)
{
    // A group record starts with three words: the head POI, the number of entries and the file
    // offset of the entry list. Negative counts or offsets fail the read.
    const int64_t at = first + int64_t{POILAREA_REL_GROUP_BYTES} * g;
    return readI32(S.stRelate, at, head) && readI32(S.stRelate, at + 4, entries) &&
           readI32(S.stRelate, at + 8, offset) && *entries >= 0 && *offset >= 0;
}

// The first group whose entries (8 bytes each) list poi, or whose head is poi
// when byHead; -1 when none.
int32_t findRelGroup(int64_t first, int32_t count, int32_t poi, bool byHead, bool *asHead)
{
    for (int32_t g = 0; g < count; ++g) {
        int32_t head = 0, e = 0, off = 0;
        if (!relGroup(first, g, &head, &e, &off)) return -1;
        // The head is tested before the group's own entries, so a POI that is both counts as the
        // head. The scan stops at the first group that matches, in file order.
        if (byHead && head == poi) {
            *asHead = true;
            return g;
        }
        // Checks the extent of the list once, before the loop, so a huge entry count fails at
        // once. A broken group ends the search with the same -1 as "not found".
        if (off + int64_t{POILAREA_REL_ENTRY_BYTES} * e > S.stRelate.lSize) return -1;
        for (int32_t i = 0; i < e; ++i) {
            int32_t v = 0;
            if (!readI32(S.stRelate, off + int64_t{POILAREA_REL_ENTRY_BYTES} * i, &v)) return -1;
            if (v == poi) {
                *asHead = false;
                return g;
            }
        }
    }
    return -1;
}

// Position, reserved word and name of the records from their POIs.
int32_t fillRelRecords(const tagPOILREQUEST *request, tagPOILRELPOI *recs, int32_t n)
{
    int32_t idx[POILAREA_MAX_RELATED];
    for (int32_t i = 0; i < n; ++i) idx[i] = recs[i].lPoiIndex;
    // An empty list returns 0, which equals n. Callers comparing the result with n therefore treat
    // it as success and return no records.
    if (n <= 0 || !readPoisOf(request, idx, n)) return 0;
    for (int32_t i = 0; i < n; ++i) {
        const tagVMPOI &p = S.astPois[i].stPoi;
        recs[i].x = p.x;
        recs[i].y = p.y;
        recs[i].lReserved = p.lReserved1;
        std::copy(p.szName, p.szName + 64, recs[i].awName);
    }
    return n;
}

int32_t gateCountry(int32_t code)
{
    // Both the province-level and the city-level code of a region lead to the same value, and
    // codes not listed fall to the default. poil_db_GetGateData uses the answer to find out how
    // many bytes a gate takes in the file.
    switch (code) {
    case 710000:
    case 710100: return POILAREA_GATE_COUNTRY_TW;
    case 810000:
    case 810100: return POILAREA_GATE_COUNTRY_HK;
    case 820000:
    case 820100: return POILAREA_GATE_COUNTRY_MO;
    default: return POILAREA_GATE_COUNTRY_CN;
    }
}

bool firstListed(const tagPOILREQUEST *request, int32_t *poi)
{
    // The relation and gate readers look up a single POI, so further list entries are ignored.
    if (request == nullptr || request->plIndex == nullptr || request->lCount <= 0) return false;
    *poi = request->plIndex[0];
    return *poi >= 0;
}

}  // namespace

// ---- Start, paths, data bytes --------------------------------------------------

int32_t poil_db_AreaInit(const tagPOILAREASTART *start)
{
    // A second start first closes the files of the earlier one and clears its state. The call
    // fails without a tree, and the library then stays unstarted.
    poil_db_AreaUnInit();
    if (start == nullptr || start->pstTree == nullptr) return 0;
    // The tree is kept by pointer and read on later requests, so it has to stay alive until
    // poil_db_AreaUnInit.
    S.pstTree = start->pstTree;
    S.stBuf = start->stBuffers;
    S.plCategoryMap = start->plCategoryMap;
    S.lCategoryPairs = start->lCategoryPairs;
    S.pfnGrow = start->pfnGrow;
    S.pGrowContext = start->pGrowContext;
    S.stIndex = start->stIndex;
    S.lStarted = 1;
    return 1;
}

void poil_db_AreaUnInit(void)
{
    // The files must be closed before the state is cleared, since the handles and the
    // index-closing hook are lost with it.
    if (S.lStarted) poil_db_CloseAreaFiles();
    std::memset(static_cast<void *>(&S), 0, sizeof S);
    // These three get -1 because 0 is a usable value for a mesh index and an index position, and
    // zeroing would make them look set.
    S.lOpenCode = -1;
    S.lMeshIndex = -1;
    S.lIndexPos = -1;
}

void poil_db_AreaSetBuffers(const tagPOILAREABUFFERS *buffers)
{
    if (buffers != nullptr) S.stBuf = *buffers;
    // The new buffers hold no data of the current city, so the next request loads its tables
    // again. With a null argument the call just forgets the region.
    forgetRegion();
}

void poil_db_AreaForgetText(void)
{
    // Needed after something else has written into the text buffer: the next loadText or loadTextQ
    // then reads its file again. The flag buffers and the region stay as they are.
    S.lTextTagType = S.lTextTagId = S.lTextQTagType = S.lTextQTagId = 0;
    S.lTextBytes = 0;
}

int32_t poil_db_GetAdareaPdbPath(int32_t adminCode, GCHAR *path)
{
    if (path == nullptr) return 0;
    path[0] = 0;
    const tagPOILAREATREE *t = S.pstTree;
    if (t == nullptr) return 0;
    size_t len = 0;
    // Country data lies in a single directory, so the admin code is not looked at here.
    if (t->lDataKind == POIL_DATAKIND_COUNTRY) {
        if (!startPath(path, &len, t->pszRoot) || !append(path, &len, POILAREA_COUNTRY_DIR)) return path[0] = 0, 0;
        return 1;
    }
    auto match = [&](int64_t i) -> bool {
        const tagPOILADAREA *a = area(t, i);
        const int32_t k = dataByte(t, i);
        // Compares just the code in the slot the data byte names. An area without a data byte does
        // not match even if the code stands in its list, since no directory is known to hold its
        // data.
        if (a == nullptr || k < 1 || k > POIL_AREA_CODES || a->alCodes[k - 1] != adminCode) return false;
        if (!startPath(path, &len, t->pszRoot) || !append(path, &len, a->aacDir[k - 1], POIL_AREA_DIR_BYTES) ||
            !append(path, &len, "/")) {
            path[0] = 0;
            return false;
        }
        return true;
    };
    if (adminCode <= 0) return 0;
    const int64_t top = std::min<int64_t>(t->lTopCount, t->lCount);
    for (int64_t p = 0; p < top; ++p) {
        // For province data the top-level areas are compared, for city data the children of each.
        // Other kinds find nothing.
        if (t->lDataKind == POIL_DATAKIND_PROVINCE) {
            if (match(p)) return 1;
            continue;
        }
        if (t->lDataKind != POIL_DATAKIND_CITY) return 0;
        int64_t cf = 0, cn = 0;
        if (!children(t, p, &cf, &cn)) continue;
        for (int64_t c = 0; c < cn; ++c)
            if (match(cf + c)) return 1;
    }
    return 0;
}

int32_t poil_db_InitAdareaDataExistFlag(const tagPOILAREATREE *tree, uint8_t *dataBytes, tagPOILADAREA *areas)
{
    // Works from its arguments and not from the started state, so it can run before
    // poil_db_AreaInit. dataBytes needs one byte for each table entry, and areas may be null.
    if (tree == nullptr || dataBytes == nullptr) return 0;
    const bool english = tree->lLanguage == POIL_LANG_ENGLISH;
    auto scan = [&](int64_t i) -> int32_t {
        const tagPOILADAREA *a = area(tree, i);
        int32_t found = 0;
        if (a == nullptr) return 0;
        // The slot list ends at the first code of 0. A slot with an empty directory name is passed
        // over without ending the list.
        for (int32_t s = 0; s < POIL_AREA_CODES && a->alCodes[s] != 0; ++s) {
            if (a->aacDir[s][0] == 0) continue;
            GCHAR path[POIL_PATH_UNITS];
            size_t len = 0;
            if (!startPath(path, &len, tree->pszRoot) || !append(path, &len, a->aacDir[s], POIL_AREA_DIR_BYTES) ||
                !append(path, &len, "/") ||
                !append(path, &len, english ? POILAREA_ENG_FOLDER "/" POILAREA_ENG_FILE : POILAREA_CHN_FOLDER "/" POILAREA_CHN_FILE))
                continue;
            // Presence is tested by opening the text file of the tree's language. An area that has
            // just the other language's file counts as having no data.
            GFILE *f = Gfopen(path, kModeRb);
            if (f == nullptr) continue;
            Gfclose(f);
            // The scan goes on after a hit, so the last slot with a file wins: files in slots 1
            // and 3 give 3. The result is 1-based to match dataByte, with 0 for none.
            found = s + 1;
        }
        return found;
    };
    const int64_t top = std::min<int64_t>(tree->lTopCount, tree->lCount);
    for (int64_t p = 0; p < top; ++p) {
        if (tree->lDataKind == POIL_DATAKIND_PROVINCE) {
            const int32_t k = scan(p);
            // Bytes of areas without data are left as they were, so the caller has to clear the
            // array first if old marks must not survive.
            if (k > 0) {
                dataBytes[p] = static_cast<uint8_t>(k);
                if (areas != nullptr) areas[p].ucDataMarker = static_cast<uint8_t>(k);
            }
        } else if (tree->lDataKind == POIL_DATAKIND_CITY) {
            int64_t cf = 0, cn = 0;
            if (!children(tree, p, &cf, &cn)) continue;
            for (int64_t c = 0; c < cn; ++c) {
                const int32_t k = scan(cf + c);
                if (k <= 0) continue;
                dataBytes[cf + c] = static_cast<uint8_t>(k);
                if (areas != nullptr) {
                    areas[cf + c].ucDataMarker = static_cast<uint8_t>(k);
                    // The province is marked in areas when one of its cities has data, while its
                    // byte in dataBytes stays unchanged.
                    areas[p].ucDataMarker = 1;
                }
            }
        }
    }
    return 1;
}

int32_t poil_db_GetAvailableAdCode(int32_t code)
{
    // The level tells which index to use: a district code gives the district's data code, not its
    // city's. An unknown code gives 0.
    const Located l = locate(S.pstTree, code);
    switch (l.level) {
    case 1: return dataCode(S.pstTree, l.province);
    case 2: return dataCode(S.pstTree, l.city);
    case 3: return dataCode(S.pstTree, l.district);
    default: return 0;
    }
}

// ---- Files --------------------------------------------------------------------

namespace {

bool areaFilePath(int32_t adminCode, const char *folder, const char *file, GCHAR *path)
{
    size_t len = 0;
    if (poil_db_GetAdareaPdbPath(adminCode, path) != 1) return false;
    // poil_db_GetAdareaPdbPath returns just the text, so its length is measured again before
    // appending. The folder is added with no separator in front of it.
    len = gcsLen(path, POIL_PATH_UNITS);
    return append(path, &len, folder) && append(path, &len, "/") && append(path, &len, file);
}

bool openAreaFile(int32_t adminCode, const char *folder, const char *file, tagPOILAREAFILE *f)
{
    GCHAR path[POIL_PATH_UNITS];
    // Closed here as well as in openFile, because a path that cannot be built would otherwise
    // leave the previous area's file open.
    closeFile(f);
    return areaFilePath(adminCode, folder, file, path) && openFile(path, f);
}

}  // namespace

int32_t poil_db_OpenPdtFile(int32_t adminCode)
{
    poil_db_ClosePdtFile();
    const bool english = language() == POIL_LANG_ENGLISH;
    // The base and text files count as one unit: if either fails, both are closed.
    if (!openAreaFile(adminCode, POILAREA_POI_FOLDER, POILAREA_BASE_FILE, &S.stBase) ||
        !openAreaFile(adminCode, english ? POILAREA_ENG_FOLDER : POILAREA_CHN_FOLDER,
                      english ? POILAREA_ENG_FILE : POILAREA_CHN_FILE, &S.stText)) {
        poil_db_ClosePdtFile();
        return 0;
    }
    int32_t n = 0;
    uint8_t table[POILAREA_CITY_PAIR_BYTES * POILAREA_MAX_CITIES];
    // The count is checked before the table is read, because the read goes into a stack array
    // sized for POILAREA_MAX_CITIES pairs.
    if (!readI32(S.stBase, POILAREA_CITY_COUNT_AT, &n) || n < 0 || n > POILAREA_MAX_CITIES ||
        !readAt(S.stBase, POILAREA_CITY_TABLE_AT, table, int64_t{POILAREA_CITY_PAIR_BYTES} * n)) {
        poil_db_ClosePdtFile();
        return 0;
    }
    for (int32_t i = 0; i < 2 * n; ++i) S.alCityTable[i] = le32(table + 4 * i);
    // Set after the table is decoded, so loadCity sees either a complete table or, after a
    // failure, 0 cities.
    S.lCities = n;
    return 1;
}

void poil_db_ClosePdtFile(void)
{
    closeFile(&S.stBase);
    closeFile(&S.stText);
    S.lCities = 0;
    // The next city opens its files again, and its tables are read anew.
    S.lOpenCode = -1;
    S.lCityCode = 0;
    S.lReqCode = 0;
}

int32_t poil_db_OpenExtFile(int32_t adminCode)
{
    // On 0 the relation file stays closed. The relation and gate readers test its handle and then
    // find nothing.
    return openAreaFile(adminCode, POILAREA_POI_FOLDER, POILAREA_RELATE_FILE, &S.stRelate) ? 1 : 0;
}

void poil_db_CloseExtFile(void) { closeFile(&S.stRelate); }

int32_t poil_db_OpenPdtExtFile(int32_t adminCode)
{
    return openAreaFile(adminCode, POILAREA_POI_FOLDER, POILAREA_EXTERN_FILE, &S.stExtern) ? 1 : 0;
}

void poil_db_ClosePdtExtFile(void) { closeFile(&S.stExtern); }

int32_t poil_db_OpenPoiOnRouteIdxFile(int32_t adminCode)
{
    // Zeroed first, so after a failure the on-route search runs over an empty table and not over
    // the previous area's.
    S.lRouteAreas = 0;
    if (!openAreaFile(adminCode, POILAREA_POI_FOLDER, POILAREA_ONROUTE_FILE, &S.stRoute)) return 0;
    int32_t n = 0;
    uint8_t table[POILAREA_ROUTE_PAIR_BYTES * POILAREA_MAX_ROUTE_AREAS];
    if (!readI32(S.stRoute, POILAREA_ROUTE_COUNT_AT, &n) || n < 0 || n > POILAREA_MAX_ROUTE_AREAS ||
        !readAt(S.stRoute, POILAREA_ROUTE_TABLE_AT, table, int64_t{POILAREA_ROUTE_PAIR_BYTES} * n)) {
        closeFile(&S.stRoute);
        return 0;
    }
    for (int32_t i = 0; i < 2 * n; ++i) S.alRouteTable[i] = le32(table + 4 * i);
    S.lRouteAreas = n;
    return 1;
}

void poil_db_ClosePoiOnRouteIdxFile(void)
{
    closeFile(&S.stRoute);
    S.lRouteAreas = 0;
}

void poil_db_CloseAreaFiles(void)
{
    // Closing this pair also clears the city code. Whatever the buffers still hold is then not
    // used, since the next poil_db_SetCurRegion selects the city anew.
    poil_db_ClosePdtFile();
    poil_db_ClosePdtExtFile();
    poil_db_CloseExtFile();
    poil_db_ClosePoiOnRouteIdxFile();
    if (S.stIndex.pfnCloseIndex != nullptr) S.stIndex.pfnCloseIndex();
    S.lOpenCode = -1;
}

// ---- Region selection ----------------------------------------------------------

int32_t poil_db_SetCurRegion(const tagPOILREQUEST *request)
{
    if (!S.lStarted || request == nullptr) return 0;
    // A request without an area code forgets the region and returns -1, which sets it apart from
    // the 0 of a failed selection. Callers here accept 1 alone.
    if (request->lAdCode <= 0) {
        forgetRegion();
        return -1;
    }
    // The tree lookup is skipped while the same code is asked for and a city is loaded. In that
    // case just the mesh step runs.
    if (request->lAdCode != S.lReqCode || S.lCityCode == 0) {
        const Located l = locate(S.pstTree, request->lAdCode);
        // A province alone does not name a city to read. The former selection is left untouched by
        // such a request.
        if (l.level < 2) return 0;
        const int32_t city = dataCode(S.pstTree, l.city);
        // Two districts of one city lead to the same city code, so moving between them keeps the
        // loaded tables and the buffers.
        if (city != S.lCityCode || S.lCityCode == 0) {
            forgetRegion();
            const int32_t kind = S.pstTree->lDataKind;
            // For other kinds of data no file is opened here, so the files must already be open
            // when the request comes.
            if (kind == POIL_DATAKIND_CITY || kind == POIL_DATAKIND_PROVINCE) {
                const int32_t code = kind == POIL_DATAKIND_CITY ? city : dataCode(S.pstTree, l.province);
                // With province data, cities of one province share the open files, and a change of
                // city reads just the new city's tables.
                if (code != S.lOpenCode && !openAll(code)) {
                    poil_db_CloseAreaFiles();
                    return 0;
                }
            }
            S.lProvince = static_cast<int32_t>(l.province);
            S.lCityOrdinal = l.cityOrdinal;
            if (!buffersPresent() || loadCity(city) != 1) {
                // Files opened by this function are closed again after a failure, so a later
                // request starts with a fresh open. Files of other kinds stay open.
                if (kind == POIL_DATAKIND_CITY || kind == POIL_DATAKIND_PROVINCE) poil_db_CloseAreaFiles();
                forgetRegion();
                return 0;
            }
            S.lCityCode = city;
            S.lMeshId = kNoMesh; // forces the mesh step
            S.lMeshIndex = -1;
        }
        // Repeated for the case where the city did not change and the block above was skipped.
        S.lProvince = static_cast<int32_t>(l.province);
        S.lCityOrdinal = l.cityOrdinal;
        // Stored after the city has loaded, so a failed code is not mistaken for the current one.
        S.lReqCode = request->lAdCode;
    }
    return selectMesh(request->lMeshId);
}

// ---- Readers of one kind of data -----------------------------------------------

int32_t poil_db_GetPoiBaseFlagData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size) || !loadBaseFlags()) return 0;
    // The pointer leads into a shared buffer, here one byte per POI of the range. It holds its
    // contents until another request loads something else there, so a caller that needs them
    // longer must copy them. The same goes for the readers below.
    return done(out, size, S.stBuf.pucFlag, S.lPoiCount);
}

int32_t poil_db_GetPoiIdData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size)) return 0;
    const int64_t len = int64_t{POILAREA_ID_BYTES} * S.lPoiCount;
    const int64_t at = idsAt() + int64_t{POILAREA_ID_BYTES} * S.lFirstPoi;
    // Example: an id buffer of 4000 bytes serves a range of up to 1000 POIs at 4 bytes each. A
    // larger range takes the path below.
    if (len <= S.stBuf.stSizes.lId) {
        if (!readInto(S.stBase, at, len, S.stBuf.pucId, S.stBuf.stSizes.lId)) return 0;
        return done(out, size, S.stBuf.pucId, len);
    }
    // The id buffer holds one mesh; the ids of a whole city go to the text
    // buffer, which is sized for 4 bytes per POI of the largest city.
    claimText(len);
    if (!readInto(S.stBase, at, len, S.stBuf.pucText, S.stBuf.stSizes.lText)) return 0;
    return done(out, size, S.stBuf.pucText, len);
}

int32_t poil_db_GetPoiBaseInfoData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    // Works for a selected mesh and refuses a whole city.
    if (!begin(request, out, size) || S.lMeshIndex < 0) return 0;
    int64_t at = infoAt() + int64_t{POILAREA_INFO_BYTES} * S.lFirstPoi;
    int64_t count = S.lPoiCount;
    // Groups are numbered from 1, and 0 or less means the whole mesh. The records lie group after
    // group, so the sizes of the earlier groups are added up: with sizes 10, 4 and 7, group 3
    // starts at record 14 and has 7.
    if (request->lGroup >= 1) {
        if (request->lGroup > POILAREA_MESH_GROUPS) return 0;
        int64_t before = 0;
        for (int32_t g = 0; g < request->lGroup - 1; ++g) {
            const int32_t c = meshField(S.lMeshIndex, POILAREA_MESH_GROUPS_AT + 4 * g);
            if (c < 0) return 0;
            before += c;
        }
        count = meshField(S.lMeshIndex, POILAREA_MESH_GROUPS_AT + 4 * (request->lGroup - 1));
        // A group reaching past the mesh's POIs would return records of the next mesh, so it is
        // refused.
        if (count < 0 || before + count > S.lPoiCount) return 0;
        at += int64_t{POILAREA_INFO_BYTES} * before;
    }
    const int64_t len = int64_t{POILAREA_INFO_BYTES} * count;
    if (!readInto(S.stBase, at, len, S.stBuf.pucBaseInfo, S.stBuf.stSizes.lBaseInfo)) return 0;
    return done(out, size, S.stBuf.pucBaseInfo, len);
}

int32_t poil_db_GetPoiTelData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size) || H(POILAREA_H_MESHES) <= 0) return 0;
    // For a whole city the block starts at the first mesh. It ends at the road coordinates, as it
    // does for the last mesh, while other meshes end where the next one starts.
    const int32_t m = S.lMeshIndex < 0 ? 0 : S.lMeshIndex;
    const int64_t from = meshField(m, POILAREA_MESH_PHONE_AT);
    const int64_t to = (S.lMeshIndex >= 0 && m + 1 < H(POILAREA_H_MESHES)) ? meshField(m + 1, POILAREA_MESH_PHONE_AT)
                                                                           : H(POILAREA_H_ROAD_COORDS);
    int64_t bytes = 0;
    if (!loadText(S.stBase, from, to, POIL_OBJ_POI, POIL_DATA_TELEPHONE, &bytes)) return 0;
    return done(out, size, S.stBuf.pucText, bytes);
}

int32_t poil_db_GetPoiTxtFlagData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size) || !loadTextFlags()) return 0;
    return done(out, size, S.stBuf.pucTextFlag, int64_t{POILAREA_TFLAG_BYTES} * S.lPoiCount);
}

int32_t poil_db_GetPoiNameData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size)) return 0;
    const int32_t m = S.lMeshIndex;
    // The whole city takes the limits of the name block from the text head. A mesh starts at its
    // own offset, and the last one ends with the block.
    const int64_t from = m < 0 ? K(POILAREA_T_NAMES) : textMeshField(m, POILAREA_TEXTMESH_NAMES_AT);
    const int64_t to = (m >= 0 && m + 1 < H(POILAREA_H_MESHES)) ? textMeshField(m + 1, POILAREA_TEXTMESH_NAMES_AT)
                                                                : K(POILAREA_T_NAMES_END);
    int64_t bytes = 0;
    if (!loadText(S.stText, from, to, POIL_OBJ_POI, POIL_DATA_NAME, &bytes)) return 0;
    return done(out, size, S.stBuf.pucText, bytes);
}

int32_t poil_db_GetPoiAddrData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    // Addresses are served for one mesh at a time, matching the buffer need that cityNeeds
    // measures as the largest single address block.
    if (!begin(request, out, size) || S.lMeshIndex < 0) return 0;
    const int32_t m = S.lMeshIndex;
    const int64_t from = textMeshField(m, POILAREA_TEXTMESH_ADDR_AT);
    const int64_t to = m + 1 < H(POILAREA_H_MESHES) ? textMeshField(m + 1, POILAREA_TEXTMESH_ADDR_AT)
                                                    : K(POILAREA_T_ROAD_FLAGS);
    int64_t bytes = 0;
    if (!loadText(S.stText, from, to, POIL_OBJ_POI, POIL_DATA_ADDRESS, &bytes)) return 0;
    return done(out, size, S.stBuf.pucText, bytes);
}

int32_t poil_db_GetRoadTxtFlagData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size) || !loadRoadFlags()) return 0;
    return done(out, size, S.stBuf.pucTextFlag, int64_t{POILAREA_ROAD_TFLAG_BYTES} * K(POILAREA_T_ROADS));
}

int32_t poil_db_GetRoadNameData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size)) return 0;
    // Road names have no offset word of their own: they fill the space between the road flags and
    // the house-number flags.
    const int64_t from = K(POILAREA_T_ROAD_FLAGS) + int64_t{POILAREA_ROAD_TFLAG_BYTES} * H(POILAREA_H_ROADS);
    int64_t bytes = 0;
    if (!loadText(S.stText, from, K(POILAREA_T_HOUSE_FLAGS), POIL_OBJ_ROAD, POIL_DATA_NAME, &bytes)) return 0;
    return done(out, size, S.stBuf.pucText, bytes);
}

int32_t poil_db_GetRoadCoordData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size)) return 0;
    const int64_t len = int64_t{POILAREA_ROAD_COORD_BYTES} * H(POILAREA_H_ROADS);
    // Placed at lTextAt and not at the start, so road names loaded before stay usable beside the
    // coordinates. The returned pointer is shifted by the same amount.
    if (!loadTextQ(S.stBase, H(POILAREA_H_ROAD_COORDS), len, POIL_OBJ_ROAD, POIL_DATA_BASEINFO)) return 0;
    return done(out, size, S.stBuf.pucText + S.stBuf.stSizes.lTextAt, len);
}

int32_t poil_db_GetCrossRoadCountData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size) || !loadCounts(POIL_OBJ_CROSSING)) return 0;
    return done(out, size, S.stBuf.pucFlag, int64_t{POILAREA_COUNT_BYTES} * H(POILAREA_H_ROADS));
}

int32_t poil_db_GetCrossRoadPointData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size)) return 0;
    const int64_t len = int64_t{POILAREA_CROSS_BYTES} * H(POILAREA_H_CROSSINGS);
    // The crossing points follow the per-road counts directly, so their offset is derived from
    // that block's start and size.
    const int64_t at = H(POILAREA_H_CROSS_COUNTS) + int64_t{POILAREA_COUNT_BYTES} * H(POILAREA_H_ROADS);
    if (!loadTextQ(S.stBase, at, len, POIL_OBJ_CROSSING, POIL_DATA_BASEINFO)) return 0;
    return done(out, size, S.stBuf.pucText + S.stBuf.stSizes.lTextAt, len);
}

int32_t poil_db_GetHouseNoCountData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size) || !loadCounts(POIL_OBJ_HOUSENO)) return 0;
    return done(out, size, S.stBuf.pucFlag, int64_t{POILAREA_COUNT_BYTES} * H(POILAREA_H_ROADS));
}

int32_t poil_db_GetHouseNoTxtFlagData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size) || !loadHouseFlags()) return 0;
    return done(out, size, S.stBuf.pucTextFlag + S.stBuf.stSizes.lRoadFlagAt, H(POILAREA_H_HOUSE_FLAGLEN));
}

int32_t poil_db_GetHouseNoNameData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size)) return 0;
    const int64_t from = int64_t{K(POILAREA_T_HOUSE_FLAGS)} + H(POILAREA_H_HOUSE_FLAGLEN);
    // The names run from the end of the length flags to the house-number end. Limits in the wrong
    // order give a negative length, refused here.
    const int64_t len = K(POILAREA_T_HOUSE_END) - from;
    if (len < 0 || !loadTextQ(S.stText, from, len, POIL_OBJ_HOUSENO, POIL_DATA_NAME)) return 0;
    return done(out, size, S.stBuf.pucText + S.stBuf.stSizes.lTextAt, len);
}

int32_t poil_db_GetMeshBaseData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size)) return 0;
    // loadCity has already put this table in memory, so no file is read.
    return done(out, size, S.stBuf.pucMesh, int64_t{POILAREA_MESH_BYTES} * H(POILAREA_H_MESHES));
}

int32_t poil_db_GetMeshTextData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size)) return 0;
    return done(out, size, S.stBuf.pucTextMesh, int64_t{POILAREA_TEXTMESH_BYTES} * H(POILAREA_H_MESHES));
}

int32_t poil_db_GetPoiOnRouteData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    // The mesh id field carries a link id here: the region is the whole city.
    tagPOILREQUEST city{};
    if (request != nullptr) {
        city = *request;
        city.lMeshId = 0;
    }
    if (!begin(request != nullptr ? &city : nullptr, out, size) || S.stBuf.plRoute == nullptr || request->plIndex == nullptr ||
        request->lCount <= 0)
        return 0;
    int32_t block = -1;
    // The table is searched with the code as it stands in the request, not with the city's data
    // code.
    for (int32_t i = 0; i < S.lRouteAreas; ++i)
        if (S.alRouteTable[2 * i] == request->lAdCode) {
            block = S.alRouteTable[2 * i + 1];
            break;
        }
    int32_t links = 0;
    if (block < 0 || !readI32(S.stRoute, block, &links) || links < 0) return 0;
    const int64_t linksAt = int64_t{block} + POILAREA_ROUTE_BLOCK_HEAD;
    // The whole link table must fit the file before its count drives the search below.
    if (linksAt + int64_t{POILAREA_ROUTE_LINK_BYTES} * links > S.stRoute.lSize) return 0;
    // -1 marks a link that was not found, which keeps it apart from a link with 0 category pairs.
    int32_t pairs = -1, pairsAt = 0;
    for (int32_t i = 0; i < links; ++i) {
        int32_t id = 0;
        const int64_t at = linksAt + int64_t{POILAREA_ROUTE_LINK_BYTES} * i;
        if (!readI32(S.stRoute, at, &id)) return 0;
        if (id == request->lMeshId) {
            if (!readI32(S.stRoute, at + 4, &pairs) || !readI32(S.stRoute, at + 8, &pairsAt)) return 0;
            break;
        }
    }
    if (pairs < 0) return 0;
    // The category pairs go to the text buffer, the POI indexes to the
    // on-route buffer: the output never overwrites the pairs being read.
    const int64_t pairBytes = int64_t{POILAREA_ROUTE_CAT_BYTES} * pairs;
    // No tag is set for the pairs, so the next text loader does not take them for its own data.
    claimText(pairBytes);
    if (!readInto(S.stRoute, pairsAt, pairBytes, S.stBuf.pucText, S.stBuf.stSizes.lText)) return 0;
    int32_t matched = 0, written = 0;
    for (int32_t c = 0; c < request->lCount; ++c) {
        // The index lists lie behind the pairs in pair order, with no offsets stored. The list of
        // a pair is found by skipping those before it: with counts 3 and 5, the second list starts
        // 3 indexes after the pairs.
        int64_t listAt = int64_t{pairsAt} + pairBytes;
        for (int32_t k = 0; k < pairs; ++k) {
            const int32_t code = le32(S.stBuf.pucText + POILAREA_ROUTE_CAT_BYTES * k);
            const int32_t n = le32(S.stBuf.pucText + POILAREA_ROUTE_CAT_BYTES * k + 4);
            if (n < 0) return 0;
            if (code == request->plIndex[c]) {
                // A list that does not fit the rest of the on-route buffer fails the request and
                // is not cut short. The outputs are still null and 0 then.
                if (n > S.stBuf.lRouteCount - written) return 0;
                uint8_t raw[4];
                for (int32_t i = 0; i < n; ++i) {
                    if (!readAt(S.stRoute, listAt + int64_t{POILAREA_ROUTE_INDEX_BYTES} * i, raw, 4)) return 0;
                    S.stBuf.plRoute[written++] = le32(raw);
                }
                // The return value counts the requested categories that were found, while *size
                // tells the bytes of all their indexes together. A category found with an empty
                // list still counts.
                ++matched;
                break;
            }
            listAt += int64_t{POILAREA_ROUTE_INDEX_BYTES} * n;
        }
    }
    *out = S.stBuf.plRoute;
    *size = POILAREA_ROUTE_INDEX_BYTES * written;
    return matched;
}

int32_t poil_db_GetPoiNameLen(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    if (!begin(request, out, size) || !loadBaseFlags() || !loadTextFlags()) return 0;
    static int32_t listed[POILAREA_MAX_READ];
    // The list is read as mesh-relative when a mesh is selected and as city-wide otherwise.
    const int32_t n = listedPois(request, POILAREA_MAX_READ, S.lMeshIndex >= 0, listed);
    if (n <= 0 || !fits(int64_t{4} * n, S.stBuf.stSizes.lText) || !walkOffsets(listed, n)) return 0;
    // The lengths written below replace whatever text was loaded, so its tag has to go.
    claimText(int64_t{4} * n);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t tf = le16u(S.stBuf.pucTextFlag + POILAREA_TFLAG_BYTES * (listed[k] - S.lFirstPoi));
        GCHAR text[POILAREA_NAME_CHARS + 1];
        // The text is built just to count its characters: the flag word holds the number of
        // dictionary indexes, which need not be the length of the resulting text.
        const int32_t len = readText(S.astScratch[k].lName, tf & POILAREA_TFLAG_NAME_MASK, text, POILAREA_NAME_CHARS);
        // Copied bytewise because pucText is a byte buffer. The caller gets one 32-bit length per
        // listed POI, in list order.
        std::memcpy(S.stBuf.pucText + 4 * k, &len, 4);
    }
    *out = S.stBuf.pucText;
    *size = 4 * n;
    return n;
}

// ---- Records ---------------------------------------------------------------------

int32_t poil_db_GetCityPoiData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity)
{
    // The listed indexes are city-wide. If the request also names a mesh, indexes outside that
    // mesh's range fail the list.
    return poiRecords(request, records, capacity, false);
}

int32_t poil_db_GetCityMeshPoiData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity)
{
    if (request == nullptr || request->lMeshId <= 0) return 0;
    return poiRecords(request, records, capacity, true);
}

int32_t poil_db_GetCityRoadData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity)
{
    if (request == nullptr || records == nullptr || capacity <= 0 || request->plIndex == nullptr) return 0;
    if (poil_db_SetCurRegion(request) != 1 || !buffersPresent() || !loadRoadFlags()) return 0;
    std::memset(static_cast<void *>(records), 0, sizeof(tagVMPOIRESULT) * static_cast<size_t>(capacity));
    // A negative lCount makes n negative, so the loop is skipped and the final max returns 0.
    const int32_t n = std::min({capacity, request->lCount, H(POILAREA_H_ROADS)});
    for (int32_t k = 0; k < n; ++k) {
        const int32_t r = request->plIndex[k];
        // One bad road number fails the call, even though earlier records may already be filled
        // in.
        if (r < 0 || r >= H(POILAREA_H_ROADS)) return 0;
        tagVMPOI &p = records[k].stPoi;
        p.lSource = POILAREA_SOURCE_INSTALLED;
        // The first byte of a road's flag entry is its district ordinal. The second is the name
        // length that roadName adds up.
        district(S.stBuf.pucTextFlag[POILAREA_ROAD_TFLAG_BYTES * r], &p.lAdminCode, records[k].szDistrict,
                 POILAREA_DISTRICT_CHARS);
        uint8_t xy[POILAREA_ROAD_COORD_BYTES];
        if (readAt(S.stBase, H(POILAREA_H_ROAD_COORDS) + int64_t{POILAREA_ROAD_COORD_BYTES} * r, xy, sizeof xy)) {
            // Road coordinates are stored as full 32-bit values and taken as they are, without the
            // mesh-origin step that POIs need.
            p.x = le32(xy);
            p.y = le32(xy + 4);
        }
        finish(p.szName, roadName(r, p.szName, POILAREA_NAME_CHARS));
    }
    return std::max(n, 0);
}

int32_t poil_db_GetCityCrossRoadData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity)
{
    if (request == nullptr || records == nullptr || capacity <= 0 || request->plIndex == nullptr) return 0;
    if (poil_db_SetCurRegion(request) != 1 || !buffersPresent()) return 0;
    // The counts sit in the flag buffer, the road flags in the text-flag buffer.
    if (!loadCounts(POIL_OBJ_CROSSING) || !loadRoadFlags()) return 0;
    std::memset(static_cast<void *>(records), 0, sizeof(tagVMPOIRESULT) * static_cast<size_t>(capacity));
    const int32_t n = std::min({capacity, request->lCount, H(POILAREA_H_CROSSINGS)});
    const int64_t pointsAt = H(POILAREA_H_CROSS_COUNTS) + int64_t{POILAREA_COUNT_BYTES} * H(POILAREA_H_ROADS);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t pt = request->plIndex[k];
        // The range is tested before roadOf, whose sum would accept a negative item for the first
        // road.
        const int32_t road = pt >= 0 && pt < H(POILAREA_H_CROSSINGS) ? roadOf(pt) : -1;
        uint8_t raw[POILAREA_CROSS_BYTES];
        if (road < 0 || !readAt(S.stBase, pointsAt + int64_t{POILAREA_CROSS_BYTES} * pt, raw, sizeof raw)) return 0;
        tagVMPOI &p = records[k].stPoi;
        p.lSource = POILAREA_SOURCE_INSTALLED;
        p.lCategory = POILAREA_CROSS_CATEGORY;
        district(raw[POILAREA_CROSS_DISTRICT_AT], &p.lAdminCode, records[k].szDistrict, POILAREA_DISTRICT_CHARS);
        const int32_t mesh = le16u(raw + POILAREA_CROSS_MESH_AT);
        // A crossing names its mesh by table position. A value outside the table leaves position
        // and mesh id at 0 while the rest of the record is still filled.
        if (mesh < H(POILAREA_H_MESHES)) {
            toWorld(mesh, le16u(raw + POILAREA_CROSS_DX_AT), le16u(raw + POILAREA_CROSS_DY_AT), &p.x, &p.y);
            p.stObjectID.unMeshID = static_cast<uint32_t>(meshField(mesh, POILAREA_MESH_ID_AT));
        }
        p.stObjectID.u16AdareaID = POILAREA_OBJECT_AREA;
        p.stObjectID.unObjectID = static_cast<uint32_t>(le32(raw + POILAREA_CROSS_ID_AT));
        int32_t len = roadName(road, p.szName, POILAREA_NAME_CHARS);
        // The hyphen needs one free unit, and the second name gets what is left after it. A first
        // name that fills the capacity stands alone.
        if (len < POILAREA_NAME_CHARS) {
            p.szName[len++] = '-';
            // The other road is stored 1-based. A stored 0 becomes -1, which roadName answers with
            // no text, so the name ends in the hyphen.
            len += roadName(le32(raw + POILAREA_CROSS_OTHER_AT) - 1, p.szName + len, POILAREA_NAME_CHARS - len);
        }
        finish(p.szName, len);
    }
    return std::max(n, 0);
}

int32_t poil_db_GetCityHouseNoData(const tagPOILREQUEST *request, tagVMPOIRESULT *records, int32_t capacity)
{
    if (request == nullptr || records == nullptr || capacity <= 0 || request->plIndex == nullptr) return 0;
    if (poil_db_SetCurRegion(request) != 1 || !buffersPresent()) return 0;
    // The three blocks are in use together: the counts in the flag buffer, the road flags at the
    // start of the text-flag buffer and the house-number flags at lRoadFlagAt in the same buffer.
    if (!loadCounts(POIL_OBJ_HOUSENO) || !loadRoadFlags() || !loadHouseFlags()) return 0;
    std::memset(static_cast<void *>(records), 0, sizeof(tagVMPOIRESULT) * static_cast<size_t>(capacity));
    // There is one length byte per house number, so the length of the flag block is also the
    // number of house numbers.
    const int32_t houses = H(POILAREA_H_HOUSE_FLAGLEN);
    const int32_t n = std::min({capacity, request->lCount, houses});
    const uint8_t *lens = S.stBuf.pucTextFlag + S.stBuf.stSizes.lRoadFlagAt;
    const int64_t entriesAt = H(POILAREA_H_HOUSE_COUNTS) + int64_t{POILAREA_COUNT_BYTES} * H(POILAREA_H_ROADS);
    int64_t textAt = int64_t{K(POILAREA_T_HOUSE_FLAGS)} + houses;
    int32_t cursor = 0;
    const bool english = language() == POIL_LANG_ENGLISH;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t h = request->plIndex[k];
        const int32_t road = h >= 0 && h < houses ? roadOf(h) : -1;
        uint8_t raw[POILAREA_HOUSE_BYTES];
        if (road < 0 || !readAt(S.stBase, entriesAt + int64_t{POILAREA_HOUSE_BYTES} * h, raw, sizeof raw)) return 0;
        // The text position can just move forward by adding lengths. When the list steps back, the
        // sum starts again at the first house number, so ascending lists are cheapest.
        if (h < cursor) {
            cursor = 0;
            textAt = int64_t{K(POILAREA_T_HOUSE_FLAGS)} + houses;
        }
        // With lengths 4, 2 and 3, house number 2 starts 6 units into the text.
        for (; cursor < h; ++cursor) textAt += POILAREA_TEXT_UNIT * lens[cursor];
        tagVMPOI &p = records[k].stPoi;
        p.lSource = POILAREA_SOURCE_INSTALLED;
        district(raw[POILAREA_HOUSE_DISTRICT_AT], &p.lAdminCode, records[k].szDistrict, POILAREA_DISTRICT_CHARS);
        const int32_t mesh = le16u(raw + POILAREA_HOUSE_MESH_AT);
        if (mesh < H(POILAREA_H_MESHES))
            toWorld(mesh, le16u(raw + POILAREA_HOUSE_DX_AT), le16u(raw + POILAREA_HOUSE_DY_AT), &p.x, &p.y);
        GCHAR number[POILAREA_NAME_CHARS + 1];
        int32_t nlen = 0;
        // A text that would end past the block is skipped, and the record then carries the road
        // name without a number.
        if (textAt + POILAREA_TEXT_UNIT * lens[h] <= K(POILAREA_T_HOUSE_END))
            nlen = readText(textAt, lens[h], number, POILAREA_NAME_CHARS);
        int32_t len = 0;
        // English puts the number first, with a space before the road name. Otherwise the road
        // name comes first and the number follows with no space. In both orders the second part is
        // cut to the room left.
        if (english) {
            std::copy(number, number + nlen, p.szName);
            len = nlen;
            if (len < POILAREA_NAME_CHARS) {
                p.szName[len++] = ' ';
                len += roadName(road, p.szName + len, POILAREA_NAME_CHARS - len);
            }
        } else {
            len = roadName(road, p.szName, POILAREA_NAME_CHARS);
            const int32_t take = std::min(nlen, POILAREA_NAME_CHARS - len);
            std::copy(number, number + take, p.szName + len);
            len += take;
        }
        finish(p.szName, len);
    }
    return std::max(n, 0);
}

// ---- Related POIs, buildings, gates -----------------------------------------------

namespace {

// The group of a relation list (the list whose directory lies at listAt) that
// holds the request's first listed POI: the city's request (its whole city,
// selected), the group's head, entry count and entry offset, and whether the
// POI is the group's head. false when the arguments, the city or the group
// are missing.
struct RelGroupFound {
    tagPOILREQUEST city{};
    int32_t head = 0, entries = 0, offset = 0;
    bool asHead = false;
};
bool findRequestGroup(const tagPOILREQUEST *request, const void *out, int32_t capacity, int32_t listAt,
                      bool headOrEntry, RelGroupFound *found)
{
    int32_t poi = 0;
    // Arguments are checked before the region is selected, so a bad call does not change the
    // current city.
    if (out == nullptr || capacity <= 0 || !firstListed(request, &poi)) return false;
    found->city = *request;
    found->city.lMeshId = 0;
    // The relation file is optional, so a loaded city does not imply an open file here.
    if (poil_db_SetCurRegion(&found->city) != 1 || S.stRelate.pFile == nullptr) return false;
    int64_t first = 0;
    int32_t groups = 0;
    if (!relGroups(listAt, &first, &groups)) return false;
    const int32_t g = findRelGroup(first, groups, poi, headOrEntry, &found->asHead);
    // findRelGroup returns just the group number, so the record is read once more for its entry
    // count and offset.
    return g >= 0 && relGroup(first, g, &found->head, &found->entries, &found->offset);
}

}  // namespace

int32_t poil_db_GetRelshipPoiData(const tagPOILREQUEST *request, tagPOILRELPOI *out, int32_t capacity)
{
    RelGroupFound f;
    if (!findRequestGroup(request, out, capacity, POILAREA_REL_RELATED_AT, true, &f)) return 0;
    tagPOILREQUEST &city = f.city;
    const int32_t head = f.head, e = f.entries, off = f.offset;
    const bool asHead = f.asHead;
    const int32_t cap = std::min(capacity, int32_t{POILAREA_MAX_RELATED});
    tagPOILRELPOI recs[POILAREA_MAX_RELATED] = {};
    int32_t n = 0;
    // A POI found as an entry gets the group's head as a related POI too. A POI that is itself the
    // head is not listed as its own relation.
    const bool headAdded = !asHead;
    if (headAdded) recs[n++].lPoiIndex = head;
    for (int32_t i = 0; i < e && n < cap; ++i) {
        int32_t idx = 0, code = 0;
        const int64_t at = off + int64_t{POILAREA_REL_ENTRY_BYTES} * i;
        if (!readI32(S.stRelate, at, &idx) || !readI32(S.stRelate, at + 4, &code)) return 0;
        // The second word of an entry is an admin code, and entries of other areas are passed
        // over. The comparison uses the request's code as given.
        if (code == request->lAdCode) recs[n++].lPoiIndex = idx;
    }
    for (int32_t i = 0; i < n; ++i) recs[i].lKind = POILAREA_RELATED_KIND;
    sortUpRelPoiIndex(recs, 0, n - 1);
    // The sort has moved the head to its place by index, so it is swapped back to the front. With
    // 10, 20 and head 30 the order becomes 30, 20, 10, so the rest need not stay ascending.
    if (headAdded)
        for (int32_t i = 0; i < n; ++i)
            if (recs[i].lPoiIndex == head) {
                std::swap(recs[0], recs[i]);
                break;
            }
    if (fillRelRecords(&city, recs, n) != n) return 0;
    // Copied once all records are complete, so out is left untouched when a read fails.
    std::copy(recs, recs + n, out);
    return n;
}

int32_t poil_db_GetFloorPoiData(const tagPOILREQUEST *request, tagPOILRELPOI *out, int32_t capacity)
{
    RelGroupFound f;
    // Passing false for the head match means the POI must be among the group's entries. Being the
    // head is not enough here.
    if (!findRequestGroup(request, out, capacity, POILAREA_REL_FLOORS_AT, false, &f)) return 0;
    tagPOILREQUEST &city = f.city;
    const int32_t e = f.entries, off = f.offset;
    // Entries beyond the capacity or POILAREA_MAX_RELATED are dropped in file order, before the
    // sort.
    const int32_t n = std::min({e, capacity, int32_t{POILAREA_MAX_RELATED}});
    tagPOILRELPOI recs[POILAREA_MAX_RELATED] = {};
    for (int32_t i = 0; i < n; ++i) {
        uint8_t raw[POILAREA_REL_ENTRY_BYTES];
        if (!readAt(S.stRelate, off + int64_t{POILAREA_REL_ENTRY_BYTES} * i, raw, sizeof raw)) return 0;
        recs[i].lPoiIndex = le32(raw);
        recs[i].lKind = POILAREA_FLOOR_KIND;
        // The bytes after the POI index are signed attributes, so FF is stored as -1 and not 255.
        for (int32_t a = 0; a < POILAREA_REL_FLOOR_ATTRS; ++a) recs[i].asAttr[a] = static_cast<int8_t>(raw[4 + a]);
    }
    sortUpRelPoiIndex(recs, 0, n - 1);
    if (fillRelRecords(&city, recs, n) != n) return 0;
    std::copy(recs, recs + n, out);
    return n;
}

int32_t poil_db_GetRelationInfo(const tagPOILREQUEST *request, tagPOILRELATION *out)
{
    if (out == nullptr) return 0;
    out->lCount = 0;
    // The caller gets a pointer into the shared state, which the next call overwrites.
    out->pstPois = S.astRel;
    std::memset(static_cast<void *>(S.astRel), 0, sizeof S.astRel);
    const int32_t related = poil_db_GetRelshipPoiData(request, S.astRel, POILAREA_MAX_RELATED);
    // The floor records are appended right behind the related ones. S.astRel must therefore hold
    // twice POILAREA_MAX_RELATED, as each of the two calls may fill that many.
    const int32_t floors = poil_db_GetFloorPoiData(request, S.astRel + related, POILAREA_MAX_RELATED);
    out->lCount = related + floors;
    // One of the two lists may be empty or fail with 0, and the other still makes the call
    // succeed.
    return out->lCount > 0 ? 1 : 0;
}

int32_t poil_db_GetGateData(const tagPOILREQUEST *request, tagPOILGATEINFO *out)
{
    int32_t poi = 0;
    if (out == nullptr) return 0;
    *out = tagPOILGATEINFO{};
    out->pstGates = S.astGates;
    if (!firstListed(request, &poi)) return 0;
    tagPOILREQUEST city = *request;
    city.lMeshId = 0;
    if (poil_db_SetCurRegion(&city) != 1 || S.stRelate.pFile == nullptr) return 0;
    int64_t first = 0;
    int32_t groups = 0;
    if (!relGroups(POILAREA_REL_GATES_AT, &first, &groups)) return 0;
    // Whether the gate lists carry an extra block depends on the country of the requested area. A
    // wrong answer here would shift the offset of the value pairs below.
    const bool extra = dblpub_GetPoiGateSize(static_cast<uint32_t>(gateCountry(request->lAdCode))) ==
                       POILAREA_GATE_MODE_EXTRA;
    // The bytes one gate takes across the group's parallel lists: its index, a type byte, the
    // extra bytes if present and the value pair.
    const int64_t perGate = POILAREA_ID_BYTES + 1 + (extra ? POILAREA_GATE_EXTRA_BYTES : 0) + POILAREA_GATE_PAIR_BYTES;
    int32_t found = -1, e = 0, off = 0;
    // The loop ends as soon as a group matches, which leaves e and off holding that group's values
    // for the code below.
    for (int32_t g = 0; g < groups && found < 0; ++g) {
        int32_t head = 0;
        if (!relGroup(first, g, &head, &e, &off)) return 0;
        // A group begins with one value word, hence the 4. This test covers all its lists at once.
        if (off + 4 + perGate * e > S.stRelate.lSize) return 0;
        if (head == poi) found = g;
        for (int32_t i = 0; i < e && found < 0; ++i) {
            int32_t v = 0;
            if (!readI32(S.stRelate, off + 4 + int64_t{4} * i, &v)) return 0;
            if (v == poi) found = g;
        }
    }
    if (found < 0) return 0;
    int32_t value = 0;
    if (!readI32(S.stRelate, off, &value)) return 0;
    const int32_t n = std::min(e, int32_t{POILAREA_MAX_RELATED});
    if (n <= 0) return 0;
    int32_t idx[POILAREA_MAX_RELATED];
    uint8_t types[POILAREA_MAX_RELATED];
    uint8_t pairs[POILAREA_MAX_RELATED * POILAREA_GATE_PAIR_BYTES];
    // The lists lie one after another and are sized by the full count e, not by the shortened n.
    // With off = 1000 and e = 3 the indexes start at 1004, the types at 1016 and, without extra
    // bytes, the pairs at 1019.
    const int64_t typesAt = off + 4 + int64_t{4} * e;
    const int64_t pairsAt = typesAt + e + (extra ? int64_t{POILAREA_GATE_EXTRA_BYTES} * e : 0);
    for (int32_t i = 0; i < n; ++i)
        if (!readI32(S.stRelate, off + 4 + int64_t{4} * i, &idx[i])) return 0;
    if (!readAt(S.stRelate, typesAt, types, n) || !readAt(S.stRelate, pairsAt, pairs, int64_t{POILAREA_GATE_PAIR_BYTES} * n))
        return 0;
    // Results come back in the order of idx, so S.astPois[i], types[i] and pair i describe the
    // same gate.
    if (!readPoisOf(&city, idx, n)) return 0;
    std::memset(static_cast<void *>(S.astGates), 0, sizeof S.astGates);
    for (int32_t i = 0; i < n; ++i) {
        const tagVMPOI &p = S.astPois[i].stPoi;
        tagPOILGATE &gt = S.astGates[i];
        gt.ucLayer = p.stObjectID.u8LayerID;
        gt.ucRev = p.stObjectID.u8Rev;
        gt.wAdarea = p.stObjectID.u16AdareaID;
        gt.ulMeshId = p.stObjectID.unMeshID;
        gt.lObjectId = static_cast<int32_t>(p.stObjectID.unObjectID);
        gt.lType = types[i];
        gt.awValue[0] = static_cast<uint16_t>(le16u(pairs + POILAREA_GATE_PAIR_BYTES * i));
        gt.awValue[1] = static_cast<uint16_t>(le16u(pairs + POILAREA_GATE_PAIR_BYTES * i + 2));
        gt.x = p.x;
        gt.y = p.y;
        gt.lReserved = p.lReserved1;
        std::copy(p.szName, p.szName + 64, gt.awName);
    }
    int32_t lowest = 0; // the first record read is the one of the lowest POI index
    for (int32_t i = 1; i < n; ++i)
        if (idx[i] < idx[lowest]) lowest = i;
    // The ids in the header are those of the POI with the lowest index, while the gate list itself
    // stays in file order. With indexes 30, 10, 20 the header describes the second gate.
    const tagVMPOI &p0 = S.astPois[lowest].stPoi;
    out->ucLayer = p0.stObjectID.u8LayerID;
    out->ucRev = p0.stObjectID.u8Rev;
    out->wAdarea = p0.stObjectID.u16AdareaID;
    out->ulMeshId = p0.stObjectID.unMeshID;
    out->lGroupValue = value;
    out->lCount = n;
    return n;
}
