/*
 * The business-layer location module (see gloc.h).
 *
 * Called by the engine start-up (GLOC_Startup / GLOC_Cleanup), by the host
 * through VMBL_SetLocData, by the GPS replay and by the map view (refresh
 * flag). Calls the middle layer (LOC_SetLocData, the car step
 * LOC_SetGpsCarLoc and the queries of the tick) through VMMID_*, guidance,
 * the route worker, traffic boards and the map's business layer.
 *
 * The queue lives inside the record pool: each pool block holds a link, the
 * record's length and the record. The pool and the links are guarded by the
 * module's own lock, which is only ever held for a copy or a pointer change
 * and never around a call out of the module, so the host's location thread
 * never waits for a tick. The dispatch thread takes a record off the queue,
 * hands it on under the API lock, and only then gives its block back.
 */
#include "Engine/location/gloc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/locclock.h"
#include "Engine/location/locdata.h"
#include "Engine/map/map_services.h"
#include "Engine/poi/poi_adarea.h"
#include "Engine/route/grou.h"
#include "Engine/traffic/traffic_services.h"
#include "vmbl_calls_targets.h"

namespace {

// ---- Constants ------------------------------------------------------------------

constexpr int32_t kMsPerSecond = 1000;
constexpr uint32_t kDispatchPriority = 1;   // on the platform's 0..4 scale
// Administrative-area query of the tick: by coordinate, level 4 (city).
constexpr int32_t kAdminByCoordinate = 1;
constexpr int32_t kAdminLevelCity = 4;
constexpr int32_t kBoardsCarEntered = 2;    // GTFB_ReqTrafficBoardList kind
constexpr int32_t kRerouteAfterLeaving = 2; // GROU_StartRouteCalculation type
// VMBL_GetCarParallelRoads: at least one / none.
constexpr int32_t kParallelFound = 0;
constexpr int32_t kParallelNone = 3;
constexpr int32_t kParallelGoneParam = 3;   // lParam of 1030 when none is left
constexpr int32_t kDefaultZoomLevel = 13;
constexpr uint32_t kTurnKindMask = 0x7FFFFFFFu;
constexpr int32_t kKindWord = 4;
// Marks a pool block that GLOC_MEM_Malloc handed out and that is not queued.
constexpr int32_t kReservedMark = 0x52534556;
// Dump files and their folder are the user's alone.
constexpr mode_t kDumpFileMode = 0600;
constexpr mode_t kDumpFolderMode = 0700;
// UTF-8 bytes of a path of GMAX_PATH units, and the terminator.
constexpr int32_t kNativePathBytes = GMAX_PATH * 3 + 1;

// ---- State ----------------------------------------------------------------------

// One queued record inside the pool: the record's bytes follow the header.
struct QueueNode {
    QueueNode *pNext;
    int32_t lLength;
    int32_t lPad;
};
static_assert(sizeof(QueueNode) % 8 == 0, "records start 8-aligned");

struct LocState {
    tagGBLLOC stPublic;                     // first word: the refresh flag (g_pstBLLoc)
    // Dumps, guarded by dumpLock.
    std::mutex dumpLock;
    std::atomic<int32_t> bDumpOn{0};
    GCHAR szNmeaPath[GMAX_PATH];
    GCHAR szLogPath[GMAX_PATH];
    int32_t lLogTicks = 0;
    // Queue and pool, guarded by queueLock.
    std::mutex queueLock;
    bool bCreated = false;
    uint8_t *pPoolBuffer = nullptr;
    tagGRANDOMALLOCATOR stPool;
    QueueNode *pHead = nullptr;
    QueueNode *pTail = nullptr;
    int32_t lQueued = 0;
    int32_t lInHand = 0;                    // taken by the dispatch, not handed on yet
    GHANDLE hQueueSem = nullptr;            // signalled once per queued record
    int32_t lTimer = -1;
    // Auto-zoom: time of the last decision.
    bool bZoomTimeSet = false;
    uint32_t ulLastZoomMs = 0;
};
LocState s_stLoc;

// Dispatch state (g_stBLLocPositon).
struct DispatchState {
    std::atomic<int32_t> bStop{0};
    GHANDLE hThread = nullptr;
    GHANDLE hDone = nullptr;                // triggered by the thread as it ends
};
DispatchState s_stDispatch;

// Statics of the tick (main loop only).
bool s_bGpsLastRefresh = false;   // the car moved on a tick since the fix was last lost
bool s_bParallelRoad = false;     // the host was told a parallel road is available

int32_t ReadParam(int32_t id)
{
    int32_t value = 0;
    return VMMID_GetParam(id, &value) == 0 ? value : 0;
}

void Lock(int32_t slot) { GPI_Lock(g_stVMBLLock[slot]); }
void Unlock(int32_t slot) { GPI_UnLock(g_stVMBLLock[slot]); }

// ---- Queue (queueLock held) -------------------------------------------------------

QueueNode *PopLocked()
{
    QueueNode *node = s_stLoc.pHead;
    if (node == nullptr) return nullptr;
    s_stLoc.pHead = node->pNext;
    if (s_stLoc.pHead == nullptr) s_stLoc.pTail = nullptr;
    node->pNext = nullptr;
    --s_stLoc.lQueued;
    return node;
}

void PushLocked(QueueNode *node)
{
    node->pNext = nullptr;
    if (s_stLoc.pTail != nullptr) {
        s_stLoc.pTail->pNext = node;
    } else {
        s_stLoc.pHead = node;
    }
    s_stLoc.pTail = node;
    ++s_stLoc.lQueued;
}

// The dispatch's side: a record taken off the queue stays pending until it
// has been handed on and its block given back.
QueueNode *TakeForDispatch()
{
    std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
    QueueNode *node = PopLocked();
    if (node != nullptr) ++s_stLoc.lInHand;
    return node;
}

void HandedOn(QueueNode *node)
{
    std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
    mem_RanAllocator_Free(&s_stLoc.stPool, node);
    --s_stLoc.lInHand;
}

// A pool block for a record of length bytes, dropping the oldest queued
// records while it does not fit; null when even the empty pool has no room.
QueueNode *ReserveLocked(int32_t length)
{
    const size_t need = sizeof(QueueNode) + static_cast<size_t>(length);
    // A record larger than the empty pool would only empty the queue.
    if (need > s_stLoc.stPool.length) return nullptr;
    void *block = mem_RanAllocator_Malloc(&s_stLoc.stPool, need);
    while (block == nullptr) {
        QueueNode *oldest = PopLocked();
        if (oldest == nullptr) return nullptr;
        mem_RanAllocator_Free(&s_stLoc.stPool, oldest);
        block = mem_RanAllocator_Malloc(&s_stLoc.stPool, need);
    }
    auto *node = static_cast<QueueNode *>(block);
    node->pNext = nullptr;
    node->lLength = length;
    node->lPad = 0;
    return node;
}

// Copies a record into the pool and appends it, dropping the oldest records
// while it does not fit.
int32_t Queue(const void *data, int32_t length)
{
    if (data == nullptr || length < kKindWord) return GLOC_ERR_ARGUMENT;
    GHANDLE sem = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
        if (!s_stLoc.bCreated) return GLOC_ERR_REFUSED;
        QueueNode *node = ReserveLocked(length);
        if (node == nullptr) return GLOC_ERR_NOMEMORY;
        std::memcpy(node + 1, data, static_cast<size_t>(length));
        PushLocked(node);
        sem = s_stLoc.hQueueSem;
    }
    GPI_TriggerSemaphore(sem);
    return GLOC_QUEUED;
}

// The node of a record that GLOC_MEM_Malloc handed out of the module's pool
// and that is not queued yet; null for any other pointer.
QueueNode *ReservedNodeLocked(void *record)
{
    if (!s_stLoc.bCreated || record == nullptr) return nullptr;
    const auto at = reinterpret_cast<uintptr_t>(record);
    const auto first = reinterpret_cast<uintptr_t>(s_stLoc.pPoolBuffer) + sizeof(QueueNode);
    const auto end = reinterpret_cast<uintptr_t>(s_stLoc.pPoolBuffer) + GLOC_POOL_SIZE;
    if (at < first || at >= end || at % alignof(QueueNode) != 0) return nullptr;
    auto *node = reinterpret_cast<QueueNode *>(at - sizeof(QueueNode));
    return node->lPad == kReservedMark ? node : nullptr;
}

// ---- Dumps ------------------------------------------------------------------------

// Appends bytes to a dump file (created user-only); a file that cannot be
// opened is skipped for this write.
void AppendFile(const GCHAR *path, const char *bytes, size_t count)
{
    char native[kNativePathBytes];
    if (Gwcstoutf8(native, kNativePathBytes - 1, path) <= 0 || native[0] == 0) return;
    const int fd = open(native, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, kDumpFileMode);
    if (fd < 0) return;
    size_t done = 0;
    while (done < count) {
        const ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    close(fd);
}

// The NMEA text of a kind-2 record: at most 128 characters, never past the
// record's end.
void DumpNmea(const QueueNode *node)
{
    char text[GLOCDATA_NMEA_TEXT + 1] = {};
    const int32_t available = node->lLength - kKindWord;
    const int32_t take = available < GLOCDATA_NMEA_TEXT ? available : GLOCDATA_NMEA_TEXT;
    if (take <= 0) return;
    std::memcpy(text, reinterpret_cast<const char *>(node + 1) + kKindWord, static_cast<size_t>(take));
    std::lock_guard<std::mutex> guard(s_stLoc.dumpLock);
    if (s_stLoc.bDumpOn.load() != 1) return;
    AppendFile(s_stLoc.szNmeaPath, text, std::strlen(text));
}

// Pending positioning-log text to the log dump (API lock held by the caller).
void DumpLog()
{
    char text[GLOC_LOG_BLOCK + 1] = {};
    VMMID_GetLocLogString(text, GLOC_LOG_BLOCK);
    text[GLOC_LOG_BLOCK] = 0;
    const size_t count = strnlen(text, GLOC_LOG_BLOCK);
    if (count == 0) return;
    std::lock_guard<std::mutex> guard(s_stLoc.dumpLock);
    if (s_stLoc.bDumpOn.load() != 1) return;
    AppendFile(s_stLoc.szLogPath, text, count);
}

bool IsBareName(const GCHAR *name)
{
    if (name == nullptr || name[0] == 0) return false;
    const int32_t n = Gstrnlen(name, GMAX_PATH);
    if (n >= GMAX_PATH) return false;
    if ((n == 1 && name[0] == u'.') || (n == 2 && name[0] == u'.' && name[1] == u'.')) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (name[i] == u'/' || name[i] == u'\\') return false;
    }
    return true;
}

// Creates (or opens) a file user-only; true when it can be written.
bool CreateFile(const GCHAR *path)
{
    char native[kNativePathBytes];
    if (Gwcstoutf8(native, kNativePathBytes - 1, path) <= 0 || native[0] == 0) return false;
    const int fd = open(native, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, kDumpFileMode);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// ---- The tick ----------------------------------------------------------------------

// The administrative area at the car: a new one asks for its traffic boards.
void CheckAdminArea()
{
    tagGCARINFO car;
    std::memset(&car, 0, sizeof(car));
    if (VMMID_GetCarInfo(&car) != 0) return;
    tagGADMINCODEREQUEST request{kAdminByCoordinate, kAdminLevelCity, car.stCoord.x, car.stCoord.y};
    int32_t count = 0;
    const tagGADMINCODE *list = nullptr;
    if (VMMID_GetAdminCode(&request, &count, &list) != 0 || count <= 0 || list == nullptr) return;
    const int32_t code = list[0].lAdminCode;
    if (code != g_stTfbParam.lStartupCity) {
        g_stTfbParam.lStartupCity = code;
        GTFB_ReqTrafficBoardList(code, kBoardsCarEntered);
    }
}

// Tells the host once per change whether a parallel road is available.
void NoticeParallelRoads()
{
    tagGCARPARALLELROAD *roads = nullptr;
    uint32_t count = 0;
    const int32_t r = VMBL_GetCarParallelRoads(&roads, &count);
    if (r == kParallelFound && !s_bParallelRoad) {
        s_bParallelRoad = true;
        GPI_PostMessage(GMSG_PARALLEL_ROAD, 1, 0);
    } else if (r == kParallelNone && s_bParallelRoad) {
        s_bParallelRoad = false;
        GPI_PostMessage(GMSG_PARALLEL_ROAD, 0, kParallelGoneParam);
    }
}

// Zooms the main view to the level that suits the car's speed, at most once
// per G_AUTOZOOM_DELAY; the time is only stored once the level is reached (or
// a zoom animation runs), so the next tick confirms the level.
void AutoZoom(uint32_t now)
{
    const int32_t on = ReadParam(G_AUTOZOOM_ON);
    const uint32_t delay = static_cast<uint32_t>(ReadParam(G_AUTOZOOM_DELAY));
    tagGGPSINFO gps;
    std::memset(&gps, 0, sizeof(gps));
    VMMID_GetGpsInfo(&gps);
    if (on != 1) {
        s_stLoc.ulLastZoomMs = now;
        s_stLoc.bZoomTimeSet = true;
        return;
    }
    if (gps.ucValid != 1) return;
    if (s_stLoc.bZoomTimeSet && LOCCLK_Elapsed(now, s_stLoc.ulLastZoomMs) <= delay) return;
    void *view = nullptr;
    GMAP_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view);
    tagGCARINFO car;
    std::memset(&car, 0, sizeof(car));
    VMMID_GetCarInfo(&car);
    tagGMAPVIEWINFO info;
    std::memset(&info, 0, sizeof(info));
    GMAP_GetMapViewInfo(view, &info);
    int32_t level = kDefaultZoomLevel;
    VMMID_AutoZoomScale(car.stCoord.x, car.stCoord.y, gps.lSpeed, &level);
    const bool zooming = g_pstBLMapState != nullptr && g_pstBLMapState->bZoomRunning != 0;
    if (level == info.lScaleLevel || zooming) {
        s_stLoc.ulLastZoomMs = now;
        s_stLoc.bZoomTimeSet = true;
    } else {
        VMBL_ZoomMapView(nullptr, GZOOM_TO, level);
    }
}

void CheckArrival()
{
    if (g_IsStartGuiding != 1) return;
    tagGMANEUVERINFO *maneuver = nullptr;
    if (VMMID_GetManeuverInfo(&maneuver) != 0 || maneuver == nullptr) return;
    if ((maneuver->ulTurnKind & kTurnKindMask) == GMANEUVER_TURN_DESTINATION) {
        GPI_PostMessage(GMSG_GUIDE_END, 0, 0);
    }
}

void AfterCarPlaced(uint32_t now)
{
    CheckAdminArea();

    Lock(GLOCK_GUIDE);
    s_bGpsLastRefresh = true;
    VMMID_UpdateGuideRoadId();
    VMMID_UpdatePacketData();
    if (ReadParam(G_TMC_ON) == 1) GTMC_SelectCity(0);
    if (GROU_GetCheckCourse() == 1) {
        Lock(GLOCK_JOURNEY);
        const int32_t deviated = VMMID_CheckDeviate();
        Unlock(GLOCK_JOURNEY);
        if (deviated == 1) GROU_StartRouteCalculation(kRerouteAfterLeaving);
    }
    if (ReadParam(G_DEMO_RUNNING) == 0) NoticeParallelRoads();
    Unlock(GLOCK_GUIDE);

    if (s_stLoc.stPublic.bRefresh == 1) {
        AutoZoom(now);
        GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_MAIN);
    }
    CheckArrival();
}

// The fix was lost after driving: show it once and re-arm the parallel-road
// notice.
void AfterCarNotPlaced()
{
    if (!s_bGpsLastRefresh) return;
    tagGGPSINFO gps;
    std::memset(&gps, 0, sizeof(gps));
    if (VMMID_GetGpsInfo(&gps) != 0 || gps.ucValid != 0 || s_stLoc.stPublic.bRefresh != 1) return;
    GMAP_ShowMapView(nullptr, GMAPVIEW_TYPE_MAIN);
    s_bGpsLastRefresh = false;
    s_bParallelRoad = false;
}

// The platform timer passes the loop's wall clock; the tick runs on the
// engine clock, the one the records carry.
void TimerTick(uint32_t wallMs)
{
    (void)wallMs;
    GLOC_SetGpsCarLocTimerProc(LOCCLK_NowMs());
}

// ---- Dispatch thread ------------------------------------------------------------

int32_t StopDispatch()
{
    if (s_stDispatch.hThread == nullptr) return 0;
    s_stDispatch.bStop.store(1);
    // The thread may wait on an empty queue: wake it so that it sees the flag.
    GPI_TriggerSemaphore(s_stLoc.hQueueSem);
    GPI_WaitForSemaphore(s_stDispatch.hDone, -1);
    GPI_DestroyThread(s_stDispatch.hThread);
    GPI_DestroySemaphore(s_stDispatch.hDone);
    s_stDispatch.hThread = nullptr;
    s_stDispatch.hDone = nullptr;
    s_stDispatch.bStop.store(0);
    return 1;
}

}  // namespace

tagGBLLOC *g_pstBLLoc = &s_stLoc.stPublic;

int32_t GLOC_Startup(void)
{
    GGPSRP_Create();
    const int32_t dispatch = GLOCPOS_Create();
    const int32_t module = GLOC_Create();
    return dispatch == 1 && module == 1 ? 0 : -1;
}

int32_t GLOC_Cleanup(void)
{
    GGPSRP_Destroy();
    GLOCPOS_Destroy();
    GLOC_Destroy();
    return 0;
}

int32_t GLOC_Create(void)
{
    {
        std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
        if (s_stLoc.bCreated) return 1;
    }
    s_stLoc.stPublic.bRefresh = 0;
    s_stLoc.lLogTicks = 0;
    s_stLoc.bZoomTimeSet = false;
    s_stLoc.ulLastZoomMs = 0;
    s_bGpsLastRefresh = false;
    s_bParallelRoad = false;
    auto *buffer = static_cast<uint8_t *>(Gmalloc(GLOC_POOL_SIZE));
    if (buffer == nullptr) return 0;
    std::memset(buffer, 0, GLOC_POOL_SIZE);
    GHANDLE sem = GPI_CreateSemaphore();
    if (sem == nullptr) {
        Gfree(buffer);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
        s_stLoc.pPoolBuffer = buffer;
        mem_RanAllocator_Init(&s_stLoc.stPool, buffer, GLOC_POOL_SIZE);
        s_stLoc.pHead = nullptr;
        s_stLoc.pTail = nullptr;
        s_stLoc.lQueued = 0;
        s_stLoc.lInHand = 0;
        s_stLoc.hQueueSem = sem;
        s_stLoc.bCreated = true;
    }
    LOCCLK_Restart();

    const int32_t rate = ReadParam(G_LOC_UPDATE_RATE);
    const int32_t period = rate < 1 ? GLOC_DEFAULT_TICK_MS : kMsPerSecond / rate;
    if (ReadParam(G_LOC_TIMER_ON) == 1) {
        const int32_t id = GPI_CreateTimer(period > 0 ? period : 1, TimerTick);
        s_stLoc.lTimer = id > 0 ? id : -1;
        GLOCPOS_StartupDispathGps();
    }
    return 1;
}

void GLOC_Destroy(void)
{
    StopDispatch();
    if (s_stLoc.lTimer > 0) GPI_DestroyTimer(s_stLoc.lTimer);
    s_stLoc.lTimer = -1;
    GLOC_SetGpsDump(0, nullptr);
    uint8_t *buffer = nullptr;
    GHANDLE sem = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
        if (!s_stLoc.bCreated) return;
        while (QueueNode *node = PopLocked()) mem_RanAllocator_Free(&s_stLoc.stPool, node);
        mem_RanAllocator_Init(&s_stLoc.stPool, nullptr, 0);
        buffer = s_stLoc.pPoolBuffer;
        sem = s_stLoc.hQueueSem;
        s_stLoc.pPoolBuffer = nullptr;
        s_stLoc.hQueueSem = nullptr;
        s_stLoc.bCreated = false;
    }
    GPI_DestroySemaphore(sem);
    Gfree(buffer);
}

int32_t GLOC_SetLocData(int32_t kind, void *data, int32_t length)
{
    (void)kind;  // the record's first word is its kind
    if (data == nullptr || length <= 0) return GLOC_ERR_ARGUMENT;
    if (GGPSRP_IsReplaying() == 1) return GLOC_ERR_REFUSED;
    return Queue(data, length);
}

int32_t GLOC_ReplayLocData(const void *data, int32_t length)
{
    if (data == nullptr || length <= 0) return GLOC_ERR_ARGUMENT;
    return Queue(data, length);
}

int32_t GLOC_QueuedCount(void)
{
    std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
    return s_stLoc.lQueued;
}

int32_t GLOC_PendingCount(void)
{
    std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
    return s_stLoc.lQueued + s_stLoc.lInHand;
}

int32_t GLOC_GetGPSInfo(tagGGPSINFO *info)
{
    if (info == nullptr) return 1;
    return VMMID_GetGpsInfo(info);
}

int32_t GLOC_GetSatelliteInfo(tagGSATELLITEINFO *info)
{
    if (info == nullptr) return 1;
    return VMMID_GetSatelliteInfo(info);
}

void GLOC_SetRefresh(int32_t on) { s_stLoc.stPublic.bRefresh = on; }

int32_t GLOC_MEM_Initialize(tagGRANDOMALLOCATOR *allocator, void *buffer, int32_t bytes)
{
    if (allocator == nullptr || buffer == nullptr || bytes <= 0) return 1;
    mem_RanAllocator_Init(allocator, buffer, static_cast<size_t>(bytes));
    return 0;
}

void *GLOC_MEM_Malloc(tagGRANDOMALLOCATOR *allocator, int32_t bytes)
{
    if (bytes <= 0) return nullptr;
    if (allocator != nullptr) return mem_RanAllocator_Malloc(allocator, static_cast<size_t>(bytes));
    if (bytes < kKindWord) return nullptr;
    std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
    if (!s_stLoc.bCreated) return nullptr;
    QueueNode *node = ReserveLocked(bytes);
    if (node == nullptr) return nullptr;
    node->lPad = kReservedMark;
    std::memset(node + 1, 0, static_cast<size_t>(bytes));
    return node + 1;
}

void GLOC_MEM_Free(tagGRANDOMALLOCATOR *allocator, void *block)
{
    if (allocator != nullptr) {
        mem_RanAllocator_Free(allocator, block);
        return;
    }
    std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
    QueueNode *node = ReservedNodeLocked(block);
    if (node == nullptr) return;
    node->lPad = 0;
    mem_RanAllocator_Free(&s_stLoc.stPool, node);
}

int32_t GLOC_MEM_Queue(void *record)
{
    GHANDLE sem = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_stLoc.queueLock);
        if (!s_stLoc.bCreated) return GLOC_ERR_REFUSED;
        QueueNode *node = ReservedNodeLocked(record);
        if (node == nullptr) return GLOC_ERR_ARGUMENT;
        node->lPad = 0;
        PushLocked(node);
        sem = s_stLoc.hQueueSem;
    }
    GPI_TriggerSemaphore(sem);
    return GLOC_QUEUED;
}

int32_t GLOC_SetGpsDump(int32_t on, const GCHAR *name)
{
    std::lock_guard<std::mutex> guard(s_stLoc.dumpLock);
    s_stLoc.bDumpOn.store(0);
    s_stLoc.szNmeaPath[0] = 0;
    s_stLoc.szLogPath[0] = 0;
    if (on != 1) return 0;
    if (!IsBareName(name)) return -1;
    const GCHAR *app = VMMID_GetAppPath();
    if (app == nullptr || app[0] == 0) return -1;

    GCHAR folder[GMAX_PATH];
    if (Gstrlcpy(folder, app, GMAX_PATH) != 0) return -1;
    const int32_t n = Gstrlen(folder);
    if (folder[n - 1] != u'/' && Gstrlcat(folder, GSTR(u"/"), GMAX_PATH) != 0) return -1;
    if (Gstrlcat(folder, GSTR(u"gps"), GMAX_PATH) != 0) return -1;
    char native[kNativePathBytes];
    if (Gwcstoutf8(native, kNativePathBytes - 1, folder) <= 0) return -1;
    if (mkdir(native, kDumpFolderMode) != 0 && errno != EEXIST) return -1;
    if (Gstrlcat(folder, GSTR(u"/"), GMAX_PATH) != 0) return -1;

    GCHAR nmea[GMAX_PATH];
    GCHAR log[GMAX_PATH];
    if (Gstrlcpy(nmea, folder, GMAX_PATH) != 0 || Gstrlcat(nmea, name, GMAX_PATH) != 0 ||
        Gstrlcat(nmea, GSTR(u".nmea"), GMAX_PATH) != 0 || Gstrlcpy(log, folder, GMAX_PATH) != 0 ||
        Gstrlcat(log, name, GMAX_PATH) != 0 || Gstrlcat(log, GSTR(u".loc"), GMAX_PATH) != 0) {
        return -1;
    }
    if (!CreateFile(nmea) || !CreateFile(log)) return -1;
    Gstrlcpy(s_stLoc.szNmeaPath, nmea, GMAX_PATH);
    Gstrlcpy(s_stLoc.szLogPath, log, GMAX_PATH);
    s_stLoc.lLogTicks = 0;
    s_stLoc.bDumpOn.store(1);
    return 0;
}

void GLOC_AppendNmeaDump(const void *bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0) return;
    std::lock_guard<std::mutex> guard(s_stLoc.dumpLock);
    if (s_stLoc.bDumpOn.load() != 1) return;
    AppendFile(s_stLoc.szNmeaPath, static_cast<const char *>(bytes), static_cast<size_t>(length));
}

void GLOC_SetGpsCarLocTimerProc(uint32_t nowMs)
{
    Lock(GLOCK_API);
    Lock(GLOCK_GUIDE);
    const int32_t placed = VMMID_SetGpsCarLoc(static_cast<int32_t>(nowMs));
    Unlock(GLOCK_GUIDE);
    if (placed == 1) {
        AfterCarPlaced(nowMs);
    } else {
        AfterCarNotPlaced();
    }
    if (s_stLoc.bDumpOn.load() == 1) {
        if (s_stLoc.lLogTicks < GLOC_LOG_TICKS) {
            ++s_stLoc.lLogTicks;
        } else {
            s_stLoc.lLogTicks = 0;
            DumpLog();
        }
    }
    Unlock(GLOCK_API);
}

int32_t GLOCPOS_Create(void)
{
    s_stDispatch.bStop.store(0);
    return 1;
}

int32_t GLOCPOS_StartupDispathGps(void)
{
    if (s_stDispatch.hThread != nullptr) return 1;
    if (s_stLoc.hQueueSem == nullptr) return 0;
    s_stDispatch.bStop.store(0);
    s_stDispatch.hDone = GPI_CreateSemaphore();
    if (s_stDispatch.hDone == nullptr) return 0;
    s_stDispatch.hThread = GPI_CreateThread(GLOCPOS_DispatchGPSThread, nullptr);
    if (s_stDispatch.hThread == nullptr) {
        GPI_DestroySemaphore(s_stDispatch.hDone);
        s_stDispatch.hDone = nullptr;
        return 0;
    }
    GPI_SetThreadPriority(s_stDispatch.hThread, kDispatchPriority);
    return 1;
}

int32_t GLOCPOS_Destroy(void)
{
    StopDispatch();
    return 0;
}

int32_t GLOCPOS_EndDispatchGPS(void)
{
    StopDispatch();
    return 1;
}

void *GLOCPOS_DispatchGPSThread(void *arg)
{
    (void)arg;
    GHANDLE sem = s_stLoc.hQueueSem;
    while (GPI_WaitForSemaphore(sem, -1) == 1) {
        if (s_stDispatch.bStop.load() == 1) break;
        GLOCPOS_DispatchGPS();
    }
    GPI_TriggerSemaphore(s_stDispatch.hDone);
    return nullptr;
}

void GLOCPOS_DispatchGPS(void)
{
    const int32_t timerOn = ReadParam(G_LOC_TIMER_ON);
    while (QueueNode *node = TakeForDispatch()) {
        const int32_t length = node->lLength;
        int32_t kind = 0;
        std::memcpy(&kind, node + 1, sizeof(kind));
        if (timerOn == 1 && kind == GLOCDATA_NMEA && s_stLoc.bDumpOn.load() == 1) DumpNmea(node);
        Lock(GLOCK_API);
        VMMID_SetLocData(kind, node + 1, length);
        Unlock(GLOCK_API);
        HandedOn(node);
    }
    if (s_stLoc.bDumpOn.load() == 1) {
        Lock(GLOCK_API);
        DumpLog();
        Unlock(GLOCK_API);
    }
}
