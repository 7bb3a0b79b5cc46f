/*
 * Map public state (mappub.h): the shared record g_pstPub with its pools,
 * scale tables and host callbacks, the start-up and clean-up of every map
 * manager, the view rectangles and frame-buffer sizes, the scale rates and
 * the object-id conversions.
 */
#include "Engine/map/view/mappub.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"
#include "Engine/traffic/traffic_services.h"

using namespace navi::mapview;

namespace {

// The pool functions work on this record directly, not through g_pstPub. Once MAPPUB_Destroy has
// zeroed it, their null-buffer tests make allocations return null and frees do nothing.
tagGMAPPUB s_stPub;
tagGRANDOMALLOCATOR s_stRanAlloc;
tagGSEQALLOCATOR s_astSeqAlloc[2];
// Blocks handed out past a sequential pool's end (a frame with more objects
// than the pool holds): freed with the pool's next rewind.
std::vector<void *> s_aSeqOverflow[2];

// The blocks came from Gmalloc, so they go back one by one through Gfree. Clearing the list
// afterwards keeps the next rewind from freeing them again.
void seq_FreeOverflow(int32_t pool)
{
    for (void *p : s_aSeqOverflow[pool]) {
        Gfree(p);
    }
    s_aSeqOverflow[pool].clear();
}

// Scale table: metres the ruler stands for and its length in design pixels.
constexpr float kScaleMetres[GMAP_LEVEL_COUNT] = {500000, 200000, 100000, 40000, 20000, 10000, 5000, 2000,
                                                  1000,   500,    200,    100,   50,    25,    15};
// Paired with kScaleMetres by level: level 0 is 500000 m over 66 pixels, about 7576 m per pixel,
// and level 14 is 15 m over 56 pixels. Both arrays have to change together.
constexpr float kScalePixels[GMAP_LEVEL_COUNT] = {66, 50, 50, 50, 87, 87, 87, 70, 70, 70, 56, 56, 56, 56, 56};

// Pitched-view car factor at create (4/3 in single precision).
constexpr float kPitchCarFactor = 4.0f / 3.0f;
// Design resolution of the scale rates and the screen diagonal they assume.
constexpr float kDesignDpi = 72.0f;
constexpr float kDesignInches = 13.0f;
// Text measuring: entry 0 stands for a full-width character at 16 pixels.
constexpr int32_t kFullWidthEntry = 1024;
// 16 pixels times 64 gives the 1024 of kFullWidthEntry, the same 1/64-pixel unit that
// MAPPUB_SetAsciiWidth produces with its shift by 6.
constexpr int32_t kMeasureFont = 16;
// Map-module options.
constexpr int32_t kMapOptRenderMode = 2;
constexpr int32_t kMapOptTextSizes = 7;
constexpr int32_t kMapOptAsciiWidths = 8;
// Engine font table: 200 sizes filled from line-width rows (first entry,
// first row, row count).
struct FontRows {
    int32_t entry;
    int32_t row;
    int32_t count;
    bool oneRow;   // every entry from the same row
};
// The ranges do not overlap and end at entry 150, inside the 200-entry table. Entries that no
// range covers stay 0.
constexpr FontRows kFontRows[] = {
    {1, 87, 20, false}, {41, 107, 11, false}, {90, 122, 8, false}, {101, 131, 12, false}, {128, 143, 13, true},
    {150, 85, 1, false},
};
constexpr int32_t kFontTableSize = 200;
// Distinct text sizes: rows read with byte 0, with the font-size byte, and
// the label rows whose byte follows the language.
constexpr int32_t kTextRowsFirst = 68;
constexpr int32_t kTextRowsLast = 74;
constexpr int32_t kLabelRowsFirst = 144;
constexpr int32_t kLabelRowsLast = 156;
// One slot per possible byte value is enough, because sizes are kept once each and limited to
// 1..255.
constexpr int32_t kMaxTextSizes = 256;

// Reads a parameter and writes it back, so that its side effects run.
void pub_Reapply(int32_t id)
{
    int32_t value = 0;
    // A failed read skips the write, so the initial 0 is not stored as if it were the setting.
    if (CFG_GetParam(id, &value) == 0) {
        CFG_SetParam(id, &value);
    }
}

// Edges are inclusive, so right == left is a width of one pixel and passes. An all-zero rectangle
// therefore counts as 1 x 1, not as inverted.
bool pub_Inverted(const tagGRECT &r) { return r.right < r.left || r.bottom < r.top; }

// The font-size byte of a line-width entry: size 1 byte 0, 2 byte 1, 0 byte 2.
int32_t pub_FontByte(int32_t fontSize)
{
    switch (fontSize) {
    case 1: return 0;
    case 2: return 1;
    default: return 2;
    }
}

// Replaces a frame buffer's pixels by a cleared block of width x height.
bool pub_Reallocate(tagGBITMAP *bitmap, int32_t width, int32_t height)
{
    // The old picture is lost even when the size is unchanged. The pointer is nulled right after
    // the free so that a failed allocation cannot leave it pointing at released memory.
    Gfree(bitmap->pPixels);
    bitmap->pPixels = nullptr;
    bitmap->nPixelBytes = 0;
    bitmap->nWidth = width;
    bitmap->nHeight = height;
    bitmap->nBytesPerPixel = 2;
    bitmap->nBitsPerPixel = 16;
    // Two bytes per pixel without row padding: a width of 800 gives a pitch of 1600, and 800 x 480
    // needs 768000 bytes.
    bitmap->nPitch = width * 2;
    // An empty size counts as success and leaves the bitmap without pixels.
    if (width <= 0 || height <= 0) {
        return true;
    }
    return ClearedPixels(bitmap, static_cast<size_t>(width) * static_cast<size_t>(height) * 2u);
}

int32_t pub_ApplyRate(float rate)
{
    // The design lengths are restored before the rate is multiplied in, since
    // MAPPUB_SetScalePixels scales in place. Applying rate 2 twice thus gives 132 pixels for level
    // 0 both times, not 264 the second time.
    MAPPUB_InitScalePixels();
    MAPPUB_SetScalePixels(rate);
    if (g_pstPub != nullptr) {
        g_pstPub->stState.fMapRateRuler = GMAP_MAPRATE_RULER * rate;
    }
    // The ruler table and ruler rate are already changed when the kernel is told, so a result of
    // -1 means the kernel refused the rate, not that nothing happened.
    return MEK_GRA_SetBaseMapRate(rate) == 0 ? 0 : -1;
}

// Object id's five shared fields: layer, reserved, area, mesh, object.
struct SharedId {
    uint8_t layer;
    uint8_t reserved;
    uint16_t area;
    uint32_t mesh;
    uint32_t object;
};
// The fields add up to 1 + 1 + 2 + 4 + 4 bytes with no padding. The whole-record copies and the
// field offset used in MAPPUB_ObjectIDNET2BL depend on that.
static_assert(sizeof(SharedId) == 12);

// An even code copies first to second, the odd code after it copies back. With even = 6, direction
// 6 goes from business to graphics and 7 from graphics to business; other codes or a null pointer
// copy nothing and return 1.
int32_t pub_CopyId(int32_t direction, int32_t even, void *first, void *second)
{
    if ((direction != even && direction != even + 1) || first == nullptr || second == nullptr) {
        return 1;
    }
    if (direction == even) {
        std::memcpy(second, first, sizeof(SharedId));
    } else {
        std::memcpy(first, second, sizeof(SharedId));
    }
    return 0;
}

tagGMAPENVPENDING s_stEnvPending;

}  // namespace

tagGMAPPUB *g_pstPub = nullptr;
/* Set only while the host is in the background; the configuration reads and
 * clears the flags when it comes back. */
tagGMAPENVPENDING *g_pstMapEnvPending = &s_stEnvPending;

/* ---- Life cycle -------------------------------------------------------------------- */

int32_t MAPPUB_Create(void)
{
    // The pointer is set first because the scale-table functions called below write through
    // g_pstPub and do nothing while it is null. Returns 1 for success and 0 for failure, the
    // reverse of the pool initialisers.
    g_pstPub = &s_stPub;
    // This also wipes the pool buffer pointers, so pools of an earlier start have to be released
    // through MAPPUB_Destroy before this runs again.
    std::memset(&s_stPub, 0, sizeof(s_stPub));
    tagGMAPPUBSTATE &st = s_stPub.stState;
    st.lAreaCode = -1;
    st.bFirstAreaPending = 1;
    st.bAnnounceAllowed = 1;
    for (int32_t &word : st.alReserved) {
        word = -1;
    }
    st.afPitchCarFactor[0] = kPitchCarFactor;
    st.afPitchCarFactor[1] = kPitchCarFactor;
    st.fMapRateRuler = GMAP_MAPRATE_RULER;
    st.lLogoPixSet = -1;
    st.lMarkPixSet = -1;
    st.pRanAllocator = &s_stRanAlloc;
    st.apSeqAllocator[0] = &s_astSeqAlloc[0];
    st.apSeqAllocator[1] = &s_astSeqAlloc[1];
    // A failure here can leave some pools allocated. MAPPUB_Startup then calls MAPPUB_Destroy,
    // which releases them.
    if (Map_RanMEM_Initialize(GMAP_RANPOOL_BYTES) != 0 || Map_SeqMEM_Initialize(GMAP_SEQPOOL0_BYTES, 0) != 0 ||
        Map_SeqMEM_Initialize(GMAP_SEQPOOL1_BYTES, 1) != 0) {
        return 0;
    }
    MAPPUB_InitScalePixels();
    MAPPUB_InitScaleValue();
    st.bOpenGL = Param(G_MAP_ROAD_OPAQUE) == 1 ? 1 : 0;
    s_stPub.bAntialias = Param(G_MAP_ANTIALIAS) == 1 ? 1 : 0;
    return 1;
}

void MAPPUB_Destroy(void)
{
    // The pools go before the record is zeroed, because their buffer pointers live in it. g_pstPub
    // is left to the callers, which null it themselves.
    Map_RanMEM_DeInitialize();
    Map_SeqMEM_DeInitialize(0);
    Map_SeqMEM_DeInitialize(1);
    std::memset(&s_stPub, 0, sizeof(s_stPub));
}

int32_t MAPPUB_Startup(void)
{
    // If the shared record fails, g_pstPub goes back to null and MAPPUB_Cleanup has nothing to do.
    // On later failures it stays set, so MAPPUB_Cleanup still takes down whatever was started.
    if (MAPPUB_Create() == 0) {
        MAPPUB_Destroy();
        g_pstPub = nullptr;
        return GMAPPUB_ERR_MEMORY;
    }
    using CreateFn = int32_t (*)();
    static const CreateFn kManagers[] = {
        MAPDATA_Create,  MAPVIEW_Create, MAPAREA_Create, MAPROAD_Create, MAPROUTE_Create, MAPPOINT_Create,
        MAPPARAM_Create, MAPELE_Create,  MAPCTRL_Create, MAPMIS_Create,  MAPGUD_Create,   MAPBLDG_Create,
        MAPRCT_Create,
    };
    // The managers are created in table order after the shared record exists, and the first one to
    // return 0 ends the start-up.
    for (CreateFn create : kManagers) {
        if (create() == 0) {
            return GMAPPUB_ERR_MEMORY;
        }
    }
    // Comes after the managers because MAPPUB_SetMapSize works on g_pstViewData and its frame
    // buffer, and quietly does nothing without them.
    if (MAPPUB_SetMapRect(Param(G_SYS_ORIENTATION)) == 0) {
        return GMAPPUB_ERR_SETUP;
    }
    MAPPUB_InitGps();
    if (MAPPALETTE_Create() == 0) {
        return GMAPPUB_ERR_MEMORY;
    }
    const bool glTheme = g_pstPub->stState.bOpenGL == 1 || Param(G_MAP_ANTIALIAS) == 1;
    static const GCHAR kThemeGL[] = {'t', 'h', 'e', 'm', 'e', '_', 'g', 'l', '.', 'd', 'a', 't', 0};
    static const GCHAR kTheme[] = {'t', 'h', 'e', 'm', 'e', '.', 'd', 'a', 't', 0};
    // The palette has to be loaded before MAPPUB_SetEngineFont further down, which takes its text
    // sizes from the palette's line-width rows.
    if (MAPPALETTE_Load(CFG_GetResPath(), glTheme ? kThemeGL : kTheme) == 0) {
        return GMAPPUB_ERR_SETUP;
    }
    MEK_MAP_SetParam(kMapOptRenderMode, g_pstPub->stState.bOpenGL);
    if (g_pstViewData != nullptr) {
        g_pstViewData->stFrame.lFontSize = Param(G_MAP_FONT_SIZE);
        // The start mode is written to both the view data and the frame, the same pair that
        // MAPPUB_SetMainViewMode keeps equal.
        g_pstViewData->lScaleLevel = Param(G_MAP_START_SCALE_LEVEL);
        g_pstViewData->eViewMode = Param(G_MAP_START_VIEW_MODE);
        g_pstViewData->stFrame.eMainViewMode = g_pstViewData->eViewMode;
    }
    const int32_t off = 0;
    CFG_SetParam(G_MAP_PLAIN_MODE, &off);
    MAPPUB_SetEngineFont();
    MAPPARAM_SetVMMapParam(0, 0);
    MAPPUB_InitCarScaleFactor();
    pub_Reapply(G_MAP_DASH_ANTIALIAS);
    pub_Reapply(G_MAP_STYLE);
    MAPPUB_SetMapLogoSize();
    MAPPUB_SetMap25DMarkSize();
    pub_Reapply(G_GUIDE_MAP_OPTION2);
    pub_Reapply(G_MAP_PREDRAW);
    return 0;
}

int32_t MAPPUB_Cleanup(void)
{
    // A null pointer means not started or already cleaned up, so a repeated call is harmless to
    // the managers.
    if (g_pstPub == nullptr) {
        return 0;
    }
    MAPPALETTE_Destroy();
    MAPDATA_Destroy();
    MAPVIEW_Destroy();
    MAPAREA_Destroy();
    MAPROAD_Destroy();
    MAPPOINT_Destroy();
    MAPPARAM_Destroy();
    MAPELE_Destroy();
    MAPCTRL_Destroy();
    MAPROUTE_Destroy();
    MAPBLDG_Destroy();
    // The shared record goes after the managers above it, which can still reach g_pstPub while
    // they shut down. MAPRCT_Destroy is the exception and runs with the pointer already null.
    MAPPUB_Destroy();
    g_pstPub = nullptr;
    MAPRCT_Destroy();
    return 0;
}

void MAPPUB_InitScalePixels(void)
{
    if (g_pstPub != nullptr) {
        std::memcpy(g_pstPub->afScalePixels, kScalePixels, sizeof(kScalePixels));
    }
}

void MAPPUB_InitScaleValue(void)
{
    if (g_pstPub != nullptr) {
        std::memcpy(g_pstPub->afScaleValues, kScaleMetres, sizeof(kScaleMetres));
    }
}

/* ---- Pools --------------------------------------------------------------------------- */

int32_t Map_RanMEM_Initialize(int32_t size)
{
    tagGMAPPUBSTATE &st = s_stPub.stState;
    // An existing buffer is kept with its old size, and a size of 0 or less creates nothing. Both
    // return 0 like a success, so 0 alone does not prove that a pool of the requested size exists.
    if (st.pRanBuffer != nullptr || size <= 0) {
        return 0;
    }
    st.pRanBuffer = Gzalloc(static_cast<size_t>(size));
    if (st.pRanBuffer == nullptr) {
        return GMAPPUB_ERR_MEMORY;
    }
    mem_RanAllocator_Init(&s_stRanAlloc, st.pRanBuffer, static_cast<size_t>(size));
    return 0;
}

void Map_RanMEM_DeInitialize(void)
{
    tagGMAPPUBSTATE &st = s_stPub.stState;
    // Every block handed out from this pool becomes invalid here, since they all lie in the one
    // buffer.
    Gfree(st.pRanBuffer);
    st.pRanBuffer = nullptr;
    std::memset(&s_stRanAlloc, 0, sizeof(s_stRanAlloc));
}

void *Map_RanMEM_Malloc(int32_t size)
{
    if (s_stPub.stState.pRanBuffer == nullptr || size <= 0) {
        return nullptr;
    }
    return mem_RanAllocator_Malloc(&s_stRanAlloc, static_cast<size_t>(size));
}

void Map_RanMEM_Free(void *p)
{
    // Once the pool is gone its blocks went with the buffer, so a late free is ignored.
    if (s_stPub.stState.pRanBuffer != nullptr) {
        mem_RanAllocator_Free(&s_stRanAlloc, p);
    }
}

void Map_RanMEM_SafeFree(void **p)
{
    // The caller's pointer is nulled after the free, so a second call on the same variable does
    // nothing.
    if (p != nullptr && *p != nullptr) {
        Map_RanMEM_Free(*p);
        *p = nullptr;
    }
}

int32_t Map_SeqMEM_Initialize(int32_t size, int32_t pool)
{
    // A pool number other than 0 or 1 is ignored and returns 0, just like a pool that already
    // exists.
    if (pool != 0 && pool != 1) {
        return 0;
    }
    tagGMAPPUBSTATE &st = s_stPub.stState;
    if (st.apSeqBuffer[pool] != nullptr || size <= 0) {
        return 0;
    }
    st.apSeqBuffer[pool] = Gzalloc(static_cast<size_t>(size));
    if (st.apSeqBuffer[pool] == nullptr) {
        return GMAPPUB_ERR_MEMORY;
    }
    mem_SeqAllocator_Init(&s_astSeqAlloc[pool], st.apSeqBuffer[pool], static_cast<uint32_t>(size));
    st.alSeqSize[pool] = size;
    return 0;
}

void Map_SeqMEM_DeInitialize(int32_t pool)
{
    if (pool != 0 && pool != 1) {
        return;
    }
    tagGMAPPUBSTATE &st = s_stPub.stState;
    // The overflow blocks are separate heap blocks and would not be released with the pool buffer.
    seq_FreeOverflow(pool);
    Gfree(st.apSeqBuffer[pool]);
    st.apSeqBuffer[pool] = nullptr;
    st.alSeqSize[pool] = 0;
    std::memset(&s_astSeqAlloc[pool], 0, sizeof(s_astSeqAlloc[pool]));
}

void *Map_SeqMEM_Malloc(int32_t size, int32_t pool)
{
    if ((pool != 0 && pool != 1) || s_stPub.stState.apSeqBuffer[pool] == nullptr || size < 0) {
        return nullptr;
    }
    void *p = mem_SeqAllocator_Malloc(&s_astSeqAlloc[pool], static_cast<uint32_t>(size));
    // A size of 0 ends here with whatever the allocator answered, so an empty request never takes
    // a heap block. A null for a larger size means the pool is full.
    if (p != nullptr || size == 0) {
        return p;
    }
    // Past the pool's end: a block of its own until the rewind, so that a
    // frame with more objects than the pool holds still draws them all.
    p = Gmalloc(static_cast<size_t>(size));
    if (p == nullptr) {
        return nullptr;
    }
    // Cleared so that the caller gets zeros, not old heap contents.
    std::memset(p, 0, static_cast<size_t>(size));
    // This list is the sole record of the block. Callers must not free it themselves, and must not
    // keep it past the pool's next rewind.
    s_aSeqOverflow[pool].push_back(p);
    return p;
}

void Map_SeqMEM_Rewind(int32_t pool)
{
    // A rewind ends the life of everything handed out from the pool, both blocks inside the buffer
    // and overflow blocks. No pointer from before the call may be used after it.
    if ((pool == 0 || pool == 1) && s_stPub.stState.apSeqBuffer[pool] != nullptr) {
        mem_SeqAllocator_Rewind(&s_astSeqAlloc[pool]);
        seq_FreeOverflow(pool);
    }
}

int32_t Map_SeqMEM_Capacity(int32_t pool)
{
    // Reports the size of the pool's own buffer; overflow blocks do not count. 0 for a pool that
    // is not set up or a wrong number.
    return (pool == 0 || pool == 1) ? s_stPub.stState.alSeqSize[pool] : 0;
}

/* ---- Rectangles and sizes -------------------------------------------------------------- */

int32_t MAPPUB_SetMapRect(int32_t orientation)
{
    // 1 is portrait, and every other value is treated as landscape.
    const bool portrait = orientation == 1;
    const int32_t mainId = portrait ? G_VRECT_MAPVIEW : G_HRECT_MAPVIEW;
    const int32_t overviewId = portrait ? G_VRECT_OVERVIEW : G_HRECT_OVERVIEW;
    tagGRECT mainRect = {};
    tagGRECT overview = {};
    auto get = portrait ? CFG_GetVParam : CFG_GetHParam;
    get(mainId, &mainRect);
    // The orientation getters answer the main view's rectangle only; both
    // overview ids read the current orientation's rectangle.
    CFG_GetParam(overviewId, &overview);
    // Checked before anything is changed, so an inverted rectangle returns 0 with the old sizes
    // still in force, even if the map view is not started.
    if (pub_Inverted(mainRect) || pub_Inverted(overview)) {
        return 0;
    }
    if (g_pstPub == nullptr) {
        return 1;  // the map view is not started: start-up applies the rectangles
    }
    g_pstPub->stState.lZoomSizeKind = -1;
    // The edges are inclusive, hence the + 1: left 0 and right 799 make a width of 800.
    if (MAPPUB_SetMapSize(0, mainRect.right - mainRect.left + 1, mainRect.bottom - mainRect.top + 1) == 0) {
        return 0;
    }
    MAPDATA_CreateMainMapObj();
    // Written back so that their side effects (view sizes, host told) run.
    CFG_SetParam(mainId, &mainRect);
    CFG_SetParam(overviewId, &overview);
    return 1;
}

int32_t MAPPUB_SetMapDisOri(int32_t *orientation)
{
    // A null pointer selects landscape.
    return MAPPUB_SetMapRect(orientation != nullptr ? *orientation : 0);
}

int32_t MAPPUB_SetMapSize(int32_t which, int32_t width, int32_t height)
{
    // Returns 0 solely when new pixels could not be allocated. Bad arguments, a missing buffer and
    // a buffer left as it is all return 1, so 1 does not mean that a size was applied.
    if (g_pstViewData == nullptr || (which != 0 && which != 1) || width <= 0 || height <= 0) {
        return 1;
    }
    tagGMAPVIEWFRAME &frame = g_pstViewData->stFrame;
    tagGBITMAP *bitmap = which == 0 ? g_pstViewData->pstFrameBuffer : frame.pstZoomBuffer;
    if (bitmap == nullptr) {
        return 1;
    }
    // The main view's size is recorded even if the buffer itself stays unchanged below, as with a
    // buffer from the host.
    if (which == 0) {
        frame.lViewWidth = width;
        g_pstViewData->lViewHeight = height;
    }
    // Multiplied in 64 bits so that large sizes cannot overflow before the comparison.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    // With an equal pixel count the memory is reused and just the description changes, as in a
    // turn from 800 x 480 to 480 x 800, both 384000 pixels. The old picture is not cleared in this
    // case.
    if (pixels == static_cast<int64_t>(bitmap->nWidth) * bitmap->nHeight) {
        bitmap->nWidth = width;
        bitmap->nHeight = height;
        bitmap->nPitch = width * bitmap->nBytesPerPixel;
        return 1;
    }
    // A buffer the host supplied stays as the host described it.
    if (which == 0 && (g_bUseOutMemory == 1 || frame.bMainBufferOwned == 0)) {
        return 1;
    }
    // Under OpenGL the zoom buffer takes on the new dimensions alone; no pixels are allocated and
    // the pitch is not touched.
    if (which == 1 && OpenGL()) {
        bitmap->nWidth = width;
        bitmap->nHeight = height;
        return 1;
    }
    return pub_Reallocate(bitmap, width, height) ? 1 : 0;
}

void MAPPUB_InitCarScaleFactor(void)
{
    if (g_pstPub == nullptr) {
        return;
    }
    static const int32_t kLandscape[GMAP_CAR_FACTOR_KINDS] = {G_HCAR_SCALE0, G_HCAR_SCALE1, G_HCAR_SCALE2,
                                                              G_HCAR_SCALE3, G_TFB_PIC_SIZE_H};
    static const int32_t kPortrait[GMAP_CAR_FACTOR_KINDS] = {G_VCAR_SCALE0, G_VCAR_SCALE1, G_VCAR_SCALE2,
                                                             G_VCAR_SCALE3, G_TFB_PIC_SIZE_V};
    tagGRECT land = {};
    tagGRECT port = {};
    CFG_GetHParam(G_HRECT_MAPVIEW, &land);
    CFG_GetVParam(G_VRECT_MAPVIEW, &port);
    // Turns an offset into a fraction of the inclusive view size: 400 in a view from 0 to 799
    // gives 400 / 800 = 0.5. An inverted rectangle gives 0 instead of a division by zero or a
    // negative factor.
    auto factor = [](int32_t offset, int32_t first, int32_t last) {
        const int32_t size = last - first + 1;
        return size > 0 ? static_cast<float>(offset) / static_cast<float>(size) : 0.0f;
    };
    for (int32_t kind = 0; kind < GMAP_CAR_FACTOR_KINDS; ++kind) {
        int32_t pair[2] = {};
        // The row's four factors are landscape x, landscape y, portrait x, portrait y. Both
        // orientations are filled at once, so a turn needs no recalculation.
        float *out = g_pstPub->stState.aafCarFactor[kind];
        CFG_GetHParam(kLandscape[kind], pair);
        out[0] = factor(pair[0], land.left, land.right);
        out[1] = factor(pair[1], land.top, land.bottom);
        // Cleared so that a failed portrait read gives 0 and not the landscape offsets.
        pair[0] = pair[1] = 0;
        CFG_GetVParam(kPortrait[kind], pair);
        out[2] = factor(pair[0], port.left, port.right);
        out[3] = factor(pair[1], port.top, port.bottom);
    }
}

/* ---- Scale rates ------------------------------------------------------------------------- */

int32_t MAPPUB_SetScaleRate1(int32_t width, int32_t height, int32_t dpi)
{
    if (dpi <= 0) {
        return -1;
    }
    // The squares are summed as doubles to avoid integer overflow, and the division by dpi then
    // drops the fraction of an inch. For 800 x 480 at 72 dpi, 932 / 72 gives 12 inches and a rate
    // of 12 / 13, about 0.92. A diagonal under one inch gives rate 0.
    const int32_t diagonal = static_cast<int32_t>(std::sqrt(static_cast<double>(width) * width +
                                                            static_cast<double>(height) * height)) /
                             dpi;
    return pub_ApplyRate(static_cast<float>(dpi) / kDesignDpi * static_cast<float>(diagonal) / kDesignInches);
}

int32_t MAPPUB_SetScaleRate2(int32_t inches, int32_t dpi)
{
    // The rate is 1 at the design values of 72 dpi and 13 inches; 144 dpi with 13 inches gives 2.
    // Unlike the other two variants, this one passes on a dpi of 0 or less unchecked.
    return pub_ApplyRate(static_cast<float>(dpi) / kDesignDpi * static_cast<float>(inches) / kDesignInches);
}

int32_t MAPPUB_SetScaleRate3(int32_t width, int32_t height, float dpi)
{
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(dpi > 0.0f)) {
        return -1;
    }
    const double diagonal = std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
    // Whole inches again, but cut just once, after dividing the unrounded diagonal by the dpi.
    // MAPPUB_SetScaleRate1 also cuts the diagonal to whole pixels first.
    const int32_t inches = static_cast<int32_t>(diagonal / dpi);
    return pub_ApplyRate(dpi / kDesignInches * static_cast<float>(inches) / kDesignDpi);
}

void MAPPUB_SetScalePixels(float factor)
{
    if (g_pstPub != nullptr) {
        // Scales the current lengths, so repeated calls multiply up. Call MAPPUB_InitScalePixels
        // first to start from the design lengths, as pub_ApplyRate does.
        for (float &pixels : g_pstPub->afScalePixels) {
            pixels *= factor;
        }
    }
}

int32_t MAPPUB_GetRulerPixels(int32_t level, float scaleValue)
{
    // Both divisors must be above 0. The table entry can be 0 after a scale rate of 0, and the
    // negated comparisons also catch NaN.
    if (g_pstPub == nullptr || level < 0 || level >= GMAP_LEVEL_COUNT || !(scaleValue > 0.0f) ||
        !(g_pstPub->afScalePixels[level] > 0.0f)) {
        return 0;
    }
    // scaleValue divided by the level's ruler length gives metres per pixel, and the level's
    // metres divided by that give the length. At level 4 (20000 m, 87 pixels) a scaleValue of
    // 40000 gives 43.5, cut to 43.
    return static_cast<int32_t>(g_pstPub->afScaleValues[level] / (scaleValue / g_pstPub->afScalePixels[level]));
}

/* ---- Fonts and image sets -------------------------------------------------------------------- */

void MAPPUB_SetEngineFont(void)
{
    if (g_pstPub == nullptr) {
        return;
    }
    // Static because its address is handed to the kernel, so it stays valid after the return. Each
    // call refills the same table.
    static int32_t table[kFontTableSize];
    std::memset(table, 0, sizeof(table));
    const int32_t byteIndex = pub_FontByte(g_pstPub->stState.lFontSize);
    for (const FontRows &rows : kFontRows) {
        for (int32_t i = 0; i < rows.count && rows.entry + i < kFontTableSize; ++i) {
            // In a normal range the row moves with the entry, so entry 43 reads row 109. In the
            // oneRow range, entries 128 to 140 all read row 143.
            table[rows.entry + i] = MAPPALETTE_GetLineWidth(rows.oneRow ? rows.row : rows.row + i, byteIndex);
        }
    }
    MEK_MAP_SetParam(kMapOptTextSizes, reinterpret_cast<intptr_t>(table));
}

int32_t MAPPUB_SetGGIFont(void)
{
    uint8_t sizes[kMaxTextSizes];
    int32_t count = 0;
    // Collects distinct sizes in order of first appearance. Values outside 1..255 are dropped
    // because the list holds bytes, which also discards palette entries of 0.
    auto add = [&](int32_t value) {
        if (value <= 0 || value > 255) {
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (sizes[i] == value) {
                return;
            }
        }
        if (count < kMaxTextSizes) {
            sizes[count++] = static_cast<uint8_t>(value);
        }
    };
    const int32_t fontByte = pub_FontByte(g_pstPub != nullptr ? g_pstPub->stState.lFontSize : 0);
    for (int32_t row = kTextRowsFirst; row <= kTextRowsLast; ++row) {
        add(MAPPALETTE_GetLineWidth(row, 0));
    }
    // Covers all rows named in kFontRows with the same font-size byte, so the text sizes given to
    // the kernel reach the graphics list too.
    for (int32_t row = 84; row <= 143; ++row) {
        if (row != 86) {
            add(MAPPALETTE_GetLineWidth(row, fontByte));
        }
    }
    const int32_t labelByte = Param(G_SYS_LANGUAGE) == 1 ? 1 : 0;
    for (int32_t row = kLabelRowsFirst; row <= kLabelRowsLast; ++row) {
        add(MAPPALETTE_GetLineWidth(row, labelByte));
    }
    return GGI_SetFontInfo(sizes, count);
}

int32_t MAPPUB_SetAsciiWidth(void)
{
    if (g_pstPub == nullptr) {
        return -1;
    }
    int32_t *table = g_pstPub->stState.alAsciiWidth;
    table[0] = kFullWidthEntry;
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.stText.nFontWidth = kMeasureFont;
    attr.stText.nFontHeight = kMeasureFont;
    for (int32_t c = 1; c < 128; ++c) {
        // A one-character, zero-ended string, so that each ASCII code is measured by itself.
        const uint16_t text[2] = {static_cast<uint16_t>(c), 0};
        const int32_t width = GGI_GetTextPixelSize(&attr, text, 1);
        // The width is stored in 1/64 pixel: 8 pixels become 512, against 1024 for the full-width
        // entry. The mask keeps bits 6 to 13, which limits the stored width to 0..255 whole
        // pixels.
        table[c] = (width << 6) & 0x3FC0;
    }
    return MEK_MAP_SetParam(kMapOptAsciiWidths, reinterpret_cast<intptr_t>(table)) == 0 ? 0 : -1;
}

namespace {
// Selects an image-pixel set of the resource module's list by a parameter;
// an index outside the list leaves the selection alone.
void pub_SelectPixSet(int32_t kind, int32_t param, int32_t *selection)
{
    void *list = nullptr;
    const int32_t count = MEK_RES_GetImagePixs(kind, &list);
    const int32_t index = Param(param);
    // With three sets the parameters 0 to 2 are accepted. An empty list or an error count accepts
    // nothing, so the -1 from MAPPUB_Create remains until a valid index arrives.
    if (index >= 0 && index < count) {
        *selection = index;
    }
}
}  // namespace

int32_t MAPPUB_SetMapLogoSize(void)
{
    if (g_pstPub == nullptr) {
        return -1;
    }
    pub_SelectPixSet(1, G_MAP_ICON_PIXSET, &g_pstPub->stState.lLogoPixSet);
    return 0;
}

int32_t MAPPUB_SetMap25DMarkSize(void)
{
    if (g_pstPub == nullptr) {
        return -1;
    }
    pub_SelectPixSet(0, G_MAP_25DMARK_PIXSET, &g_pstPub->stState.lMarkPixSet);
    return 0;
}

int32_t MAPPUB_GetImagePixs(int32_t kind, void *sizes, int32_t *count)
{
    if (count == nullptr) {
        return 1;
    }
    if (kind != 0 && kind != 1) {
        return -1;
    }
    void *list = nullptr;
    const int32_t n = MEK_RES_GetImagePixs(kind, &list);
    if (n <= 0 || list == nullptr) {
        return -1;
    }
    // sizes is really the address of a pointer and receives the resource module's own list, not a
    // copy of the entries. It may be null when just the count is wanted.
    if (sizes != nullptr) {
        *static_cast<void **>(sizes) = list;
    }
    *count = n;
    return 0;
}

int32_t MAPPUB_IsUseAntialiasDash(void)
{
    // A parameter of 0 answers 1 whatever the renderer. With any other value the answer depends on
    // OpenGL or antialiasing being on.
    if (Param(G_MAP_DASH_ANTIALIAS) == 0) {
        return 1;
    }
    return g_pstPub != nullptr && (g_pstPub->stState.bOpenGL == 1 || g_pstPub->bAntialias == 1) ? 1 : 0;
}

int32_t MAPPUB_Is2Mode(void) { return Param(G_MAP_MODE2); }

int32_t MAPPUB_GetRenderMode(void)
{
    return OpenGL() ? 2 : 0;
}

void *MAPPUB_GetMainMapObj(void) { return MAPDATA_GetMainObject(); }

int32_t MAPPUB_SetMainViewMode(int32_t mode)
{
    if (g_pstViewData == nullptr) {
        return -1;
    }
    g_pstViewData->stFrame.eMainViewMode = mode;
    g_pstViewData->eViewMode = mode;
    return 0;
}

int32_t MAPPUB_GetViewFontSize(void)
{
    return g_pstViewData != nullptr ? g_pstViewData->stFrame.lFontSize : 0;
}

void MAPPUB_SetViewFontSize(int32_t size)
{
    if (g_pstViewData != nullptr) {
        g_pstViewData->stFrame.lFontSize = size;
    }
    // The size is held twice. The font tables read this shared copy, but they are not rebuilt
    // here: MAPPUB_SetEngineFont and MAPPUB_SetGGIFont see the new size when they next run.
    if (g_pstPub != nullptr) {
        g_pstPub->stState.lFontSize = size;
    }
}

/* ---- Palette and day/night ---------------------------------------------------------------------- */

void MAPPUB_SetPaletteInfo(int32_t mode, int32_t index)
{
    if (g_pstPub != nullptr) {
        g_pstPub->stState.lPaletteIndex = index;
    }
    if (g_pstViewData != nullptr) {
        g_pstViewData->stFrame.lPaletteMode = mode;
    }
    // Sent even if neither record exists yet, so guidance can learn the mode before the map view
    // has started.
    MEK_GUIDE_SetParam(27, mode);
}

int32_t MAPPUB_GetPaletteMode(int32_t *mode)
{
    if (mode == nullptr || g_pstViewData == nullptr) {
        return -1;
    }
    *mode = g_pstViewData->stFrame.lPaletteMode;
    return 0;
}

int32_t MAPPUB_GetMode(int32_t *mode) { return MAPPUB_GetPaletteMode(mode); }

int32_t MAPPUB_SetAutoModeCB(GAUTOMODECB callback)
{
    if (g_pstPub == nullptr) {
        return -1;
    }
    g_pstPub->stState.pfnAutoMode = callback;
    return 0;
}

int32_t MAPPUB_SetAutoModePalette(void)
{
    if (g_pstPub == nullptr) {
        return -1;
    }
    tagGMAPPUBSTATE &st = g_pstPub->stState;
    int32_t mode = -1;
    if (g_pModeChage != nullptr) {
        const int32_t decision = g_pModeChage(0, 0, 0, 0);
        // Result and palette mode are numbered differently: decision 1 gives result 1 and mode 0,
        // any other decision gives result 2 and mode 1. Without a callback the result is 0 and the
        // mode stays -1.
        st.lAutoModeResult = decision == 1 ? 1 : 2;
        mode = decision == 1 ? 0 : 1;
    } else {
        st.lAutoModeResult = 0;
    }
    return MAPPALETTE_SetAutoPaletteMode(st.lPaletteIndex, mode);
}

int32_t MAPPUB_CarModeChange(int32_t a, int32_t b, int32_t c)
{
    if (g_pstPub == nullptr) {
        return 0;
    }
    if (g_pModeChage == nullptr) {
        g_pstPub->stState.lAutoModeResult = 0;
        return 0;
    }
    // Records and returns the decision without switching the palette; that step belongs to
    // MAPPUB_SetAutoModePalette.
    g_pstPub->stState.lAutoModeResult = g_pModeChage(a, b, c, 0) == 1 ? 1 : 2;
    return g_pstPub->stState.lAutoModeResult;
}

namespace {

// A moment (seconds since 1970, universal time) as the device's local date
// and time.
void pub_LocalTime(time_t at, tagGDATETIME *out)
{
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    localtime_r(&at, &local);
    // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January
    // 2024.
    out->date.year = static_cast<uint16_t>(local.tm_year + 1900);
    out->date.month = static_cast<uint8_t>(local.tm_mon + 1);
    out->date.day = static_cast<uint8_t>(local.tm_mday);
    out->time.hour = static_cast<uint8_t>(local.tm_hour);
    out->time.minute = static_cast<uint8_t>(local.tm_min);
    out->time.second = static_cast<uint8_t>(local.tm_sec);
    out->time.reserved = 0;
}

// The moment of a GPS fix's date and time (universal time, as the receiver
// gives it); false for a date or time that is not one.
bool pub_GpsMoment(const tagGGPSINFO &gps, time_t *at)
{
    const tagGDATE &d = gps.stDate;
    const tagGTIME &t = gps.stTime;
    // Second 60 is let through for leap seconds. Day 31 passes in any month, and timegm then
    // carries it over: 31 February of a common year becomes 3 March.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60) {
        return false;
    }
    struct tm utc;
    std::memset(&utc, 0, sizeof(utc));
    utc.tm_year = d.year - 1900;
    utc.tm_mon = d.month - 1;
    utc.tm_mday = d.day;
    utc.tm_hour = t.hour;
    utc.tm_min = t.minute;
    utc.tm_sec = t.second;
    *at = timegm(&utc);
    // timegm reads the fields as universal time. mktime would take them as local time and shift
    // the result by the device's zone offset.
    return true;
}

}  // namespace

int32_t MAPPUB_Glocaltime(tagGDATETIME *out)
{
    if (out == nullptr) {
        return 0;
    }
    tagGGPSINFO gps;
    std::memset(&gps, 0, sizeof(gps));
    time_t at = 0;
    // The satellite time is used if the read succeeds, the data is marked valid and the date
    // passes the range check. The return value names the source: 2 satellite, 1 host clock, 0 for
    // a null output.
    if (VMMID_GetGpsInfo(&gps) == 0 && gps.ucValid == 1 && pub_GpsMoment(gps, &at)) {
        pub_LocalTime(at, out);
        return 2;
    }
    // The host's clock: the run loop's virtual clock under test.
    pub_LocalTime(static_cast<time_t>(GPI_GetTimeMs() / 1000), out);
    return 1;
}

/* ---- Host callbacks and small setters ---------------------------------------------------------- */

int32_t MAPPUB_SetReviseMapObjCB(GREVISEMAPOBJCB callback)
{
    if (g_pstPub == nullptr) {
        return -1;
    }
    g_pstPub->stState.pfnReviseMapObj = callback;
    return 0;
}

int32_t MAPPUB_ReviseMapObj(int32_t viewType, int32_t created)
{
    if (g_pstPub != nullptr && g_pstPub->stState.pfnReviseMapObj != nullptr) {
        return g_pstPub->stState.pfnReviseMapObj(viewType, created);
    }
    return 0;
}

void MAPPUB_SetBusLineData(void *data)
{
    if (g_pstPub != nullptr) {
        // Just the pointer is stored, so the data must stay alive until it is replaced or no
        // longer used.
        g_pstPub->stState.pBusLineData = data;
    }
}

int32_t MAPPUB_SetBusStationInfo(const tagBUSSTATIONINFO *station)
{
    if (g_pstPub == nullptr) {
        return 0;
    }
    tagGMAPPUBSTATE &st = g_pstPub->stState;
    // Null clears the stored station and returns 0, the same answer as before start-up; 1 means
    // that a station was stored.
    if (station == nullptr) {
        st.lBusStationKind = 0;
        st.stBusStation = {0, 0};
        std::memset(st.szBusStation, 0, sizeof(st.szBusStation));
        return 0;
    }
    static_assert(sizeof(st.szBusStation) == sizeof(station->szText), "station text of one size");
    st.lBusStationKind = station->lKind;
    st.stBusStation = {station->x, station->y};
    std::memcpy(st.szBusStation, station->szText, sizeof(st.szBusStation));
    // The text is read as a zero-ended name: the last unit always ends it.
    st.szBusStation[GBUS_STATION_TEXT_UNITS - 1] = 0;
    return 1;
}

void MAPPUB_SetMapDemo(int32_t flag)
{
    if (g_pstPub != nullptr) {
        g_pstPub->stState.bDemoMap = flag;
    }
}

int32_t MAPPUB_GetMapDemo(int32_t *flag)
{
    if (flag == nullptr) {
        return -1;
    }
    *flag = g_pstPub != nullptr ? g_pstPub->stState.bDemoMap : 0;
    return 0;
}

int32_t MAPPUB_ResetMapCtrlParam(void)
{
    if (g_pstPub != nullptr) {
        g_pstPub->stState.bSmoothStarted = 0;
        g_pstPub->stState.bNorthUpTurning = 0;
        g_pstPub->stState.bCarYSmoothing = 0;
    }
    return 0;
}

tagGBITMAP *MAPPUB_GetBuffer(void) { return g_pstViewData != nullptr ? g_pstViewData->pstFrameBuffer : nullptr; }

int32_t MAPPUB_GetPixel(void *request)
{
    if (request == nullptr) {
        return 1;
    }
    tagGBITMAP *bitmap = MAPPUB_GetBuffer();
    if (bitmap == nullptr) {
        return 1;
    }
    // Request: left, top, width, height. A block that does not lie inside the
    // frame buffer reads the whole buffer instead.
    int32_t *r = static_cast<int32_t *>(request);
    // Summed in 64 bits so that a large offset plus size cannot wrap and pass the test. In an 800
    // x 480 buffer the request {700, 0, 200, 100} ends at 900, so the whole buffer is read.
    const int64_t right = static_cast<int64_t>(r[0]) + r[2];
    const int64_t bottom = static_cast<int64_t>(r[1]) + r[3];
    if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || right > bitmap->nWidth || bottom > bitmap->nHeight) {
        // The caller's request is overwritten, so it can see which block was really read and how
        // large the result is.
        r[0] = 0;
        r[1] = 0;
        r[2] = bitmap->nWidth;
        r[3] = bitmap->nHeight;
    }
    // Right and bottom are exclusive, as the graphics read-back takes them.
    const tagGRECT rect = {r[0], r[1], r[0] + r[2], r[1] + r[3]};
    GGI_GetPixel(bitmap, &rect);
    return 0;
}

/* ---- Object ids ------------------------------------------------------------------------------------- */

int32_t MAPPUB_ObjectIDVAE_BL(int32_t d, void *kernel, void *business) { return pub_CopyId(d, 0, kernel, business); }
// Each pair of modules has its own two codes. A code that belongs to another pair is refused with
// 1, and neither id is changed.
int32_t MAPPUB_ObjectIDVAE_GGI(int32_t d, void *kernel, void *graphics) { return pub_CopyId(d, 2, kernel, graphics); }
int32_t MAPPUB_ObjectIDVAE_NET(int32_t d, void *kernel, void *network) { return pub_CopyId(d, 4, kernel, network); }
int32_t MAPPUB_ObjectIDBL_GGI(int32_t d, void *business, void *graphics)
{
    return pub_CopyId(d, 6, business, graphics);
}
int32_t MAPPUB_ObjectIDBL_NET(int32_t d, void *business, void *network) { return pub_CopyId(d, 8, business, network); }
int32_t MAPPUB_ObjectIDGGI_NET(int32_t d, void *graphics, void *network)
{
    return pub_CopyId(d, 10, graphics, network);
}

int32_t MAPPUB_ObjectIDJudge(const void *a, const void *b)
{
    // Null matches nothing, not even another null.
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    SharedId x;
    SharedId y;
    // Copied into locals because the ids come as untyped pointers that need not be aligned for
    // 32-bit reads.
    std::memcpy(&x, a, sizeof(x));
    std::memcpy(&y, b, sizeof(y));
    return x.layer == y.layer && x.reserved == y.reserved && x.area == y.area && x.mesh == y.mesh &&
                   x.object == y.object
               ? 1
               : 0;
}

int32_t MAPPUB_ObjectIDNET2BL(void *id, uint32_t value)
{
    if (id == nullptr) {
        return 1;
    }
    // Replaces just the last four bytes, at offset 8. Layer, reserved byte, area and mesh keep
    // their values, so they must be filled in separately.
    std::memcpy(static_cast<uint8_t *>(id) + offsetof(SharedId, object), &value, sizeof(value));
    return 0;
}
