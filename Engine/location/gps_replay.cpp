/*
 * The GPS replay (see gps_replay.h).
 *
 * Called by the location module's start-up and clean-up (GGPSRP_Create,
 * GGPSRP_Destroy), by its queue (GGPSRP_IsReplaying) and by the diagnostics
 * module (start, pause, continue, stop). Calls the receiver input
 * (LOC_ParseGpsInfo), the record builder (LOC_GetLocSignData) and the
 * location module's pool and queue (GLOC_MEM_*), and posts GMSG_GPS_REPLAY.
 *
 * The control calls are serialised by the module's own lock; the flags the
 * thread polls are atomics. The thread holds no lock of this module while it
 * reads, parses or sleeps, so a stop never waits for more than one poll.
 */
#include "Engine/location/gps_replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/location/gloc.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_nmea.h"
#include "Engine/location/locclock.h"
#include "Engine/location/locdata.h"

namespace {

// The records built from each replayed fix: kinds 1 to 11 (those the
// builder refuses are skipped).
constexpr int32_t kFirstKind = GLOCDATA_FIX;
constexpr int32_t kLastKind = GLOCDATA_SENSOR;
// UTF-8 bytes of a path of GMAX_PATH units, and the terminator.
constexpr int32_t kNativePathBytes = GMAX_PATH * 3 + 1;

struct ReplayState {
    std::mutex control;                 // start, stop, pause, continue
    std::atomic<int32_t> bStopped{1};
    std::atomic<int32_t> bPaused{1};
    GCHAR szPath[GMAX_PATH] = {};
    GHANDLE hThread = nullptr;          // guarded by control
    GHANDLE hDone = nullptr;            // triggered by the thread as it ends
    std::atomic<bool> bFinished{false}; // the thread has ended on its own
    std::atomic<GGPSRP_SLEEPPROC> pfnSleep{nullptr};
};
ReplayState s_stReplay;

int32_t ReadParam(int32_t id)
{
    int32_t value = 0;
    return VMMID_GetParam(id, &value) == 0 ? value : 0;
}

void LockApi() { GPI_Lock(g_stVMBLLock[GLOCK_API]); }
void UnlockApi() { GPI_UnLock(g_stVMBLLock[GLOCK_API]); }

// The thread's sleep: the test's, or the platform's in short slices that end
// early on a stop.
void Sleep(int32_t ms)
{
    if (GGPSRP_SLEEPPROC sleep = s_stReplay.pfnSleep.load()) {
        sleep(ms);
        return;
    }
    while (ms > 0 && s_stReplay.bStopped.load() == 0) {
        const int32_t slice = ms < GGPSRP_PAUSE_POLL_MS ? ms : GGPSRP_PAUSE_POLL_MS;
        GPI_Sleep(slice);
        ms -= slice;
    }
}

// Opens the replay file read-only; -1 when it cannot be opened or is not a
// regular file.
int OpenLog(const GCHAR *path)
{
    char native[kNativePathBytes];
    if (Gwcstoutf8(native, kNativePathBytes - 1, path) <= 0 || native[0] == 0) return -1;
    const int fd = open(native, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads up to count bytes; the bytes read (0 at the end or on an error).
int32_t ReadChunk(int fd, char *buffer, int32_t count)
{
    int32_t done = 0;
    while (done < count) {
        const ssize_t got = read(fd, buffer + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

// True when the read position has reached the file's end.
bool AtEnd(int fd)
{
    struct stat info;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at < 0 || fstat(fd, &info) != 0 || at >= info.st_size;
}

void *ReplayThread(void *arg)
{
    (void)arg;
    // BeiDou text is replayed like NMEA text, at the same pace; the parser
    // follows G_LOC_GPS_TYPE.
    const bool hippo = ReadParam(G_LOC_GPS_TYPE) == LOC_GPS_TYPE_HIPPO;
    const int fd = OpenLog(s_stReplay.szPath);
    bool reachedEnd = false;
    if (fd >= 0) {
        char chunk[GGPSRP_HIPPO_CHUNK];
        for (;;) {
            if (AtEnd(fd)) {
                reachedEnd = true;
                break;
            }
            if (s_stReplay.bStopped.load() != 0) break;
            if (s_stReplay.bPaused.load() != 0) {
                Sleep(GGPSRP_PAUSE_POLL_MS);
                continue;
            }
            if (hippo) {
                const int32_t count = ReadChunk(fd, chunk, GGPSRP_HIPPO_CHUNK);
                if (count > 0) GGPSRP_DeliverBytes(chunk, count);
                Sleep(GGPSRP_READ_PERIOD_MS);
            } else {
                Sleep(GGPSRP_READ_PERIOD_MS);
                if (s_stReplay.bStopped.load() != 0) break;
                // Paused during the sleep: the next read waits for continue.
                if (s_stReplay.bPaused.load() != 0) continue;
                const int32_t count = ReadChunk(fd, chunk, GGPSRP_TEXT_CHUNK);
                if (count > 0) {
                    GLOC_AppendNmeaDump(chunk, count);
                    GGPSRP_DeliverBytes(chunk, count);
                }
            }
        }
        close(fd);
    }
    s_stReplay.bStopped.store(1);
    // A stop that raced with the last read wins: no message after a stop.
    if (reachedEnd && s_stReplay.bFinished.exchange(true) == false) {
        GPI_PostMessage(GMSG_GPS_REPLAY, 0, GGPSRP_END_OF_FILE);
    }
    s_stReplay.bFinished.store(true);
    GPI_TriggerSemaphore(s_stReplay.hDone);
    return nullptr;
}

// Waits for the thread and gives its handles back (control held).
void JoinLocked()
{
    if (s_stReplay.hThread == nullptr) return;
    GPI_WaitForSemaphore(s_stReplay.hDone, -1);
    GPI_DestroyThread(s_stReplay.hThread);
    GPI_DestroySemaphore(s_stReplay.hDone);
    s_stReplay.hThread = nullptr;
    s_stReplay.hDone = nullptr;
}

}  // namespace

int32_t GGPSRP_DeliverBytes(char *bytes, int32_t count)
{
    if (bytes == nullptr || count <= 0) return 0;
    tagGGPSINFOEX fix;
    std::memset(&fix, 0, sizeof(fix));
    LockApi();
    const uint32_t now = LOCCLK_NowMs();
    const int32_t parsed = LOC_ParseGpsInfo(bytes, count, static_cast<int32_t>(now), &fix);
    UnlockApi();
    if (parsed <= 0) return 0;
    int32_t queued = 0;
    for (int32_t kind = kFirstKind; kind <= kLastKind; ++kind) {
        uint8_t record[GLOCDATA_KERNEL_RECORD];
        if (LOC_GetLocSignData(kind, static_cast<int32_t>(now), &fix, record) != LOC_OK) continue;
        const int32_t length = GLOCDATA_RecordLength(kind);
        LockApi();
        void *slot = GLOC_MEM_Malloc(nullptr, length);
        if (slot == nullptr) {
            UnlockApi();
            break;  // no pool (the module is gone): drop the rest of this fix
        }
        std::memcpy(slot, record, static_cast<size_t>(length));
        UnlockApi();
        if (GLOC_MEM_Queue(slot) == GLOC_QUEUED) {
            ++queued;
        } else {
            GLOC_MEM_Free(nullptr, slot);
        }
    }
    return queued;
}

void GGPSRP_SetSleepProc(GGPSRP_SLEEPPROC sleep) { s_stReplay.pfnSleep.store(sleep); }

int32_t GGPSRP_Create(void)
{
    std::lock_guard<std::mutex> guard(s_stReplay.control);
    s_stReplay.bStopped.store(1);
    JoinLocked();
    s_stReplay.bPaused.store(1);
    s_stReplay.bFinished.store(false);
    std::memset(s_stReplay.szPath, 0, sizeof(s_stReplay.szPath));
    return 1;
}

int32_t GGPSRP_Destroy(void) { return GGPSRP_StopGpsReplay(); }

int32_t GGPSRP_StopGpsReplay(void)
{
    std::lock_guard<std::mutex> guard(s_stReplay.control);
    // Marked finished first, so that a thread at its end posts nothing.
    if (s_stReplay.hThread != nullptr) s_stReplay.bFinished.store(true);
    s_stReplay.bStopped.store(1);
    JoinLocked();
    return 0;
}

int32_t GGPSRP_StatrGpsReplay(const GCHAR *path)
{
    if (path == nullptr || path[0] == 0 || Gstrnlen(path, GMAX_PATH) >= GMAX_PATH) return -1;
    std::lock_guard<std::mutex> guard(s_stReplay.control);
    // A replay that ended at its file's end leaves only its handles behind.
    if (s_stReplay.hThread != nullptr && s_stReplay.bStopped.load() != 0) JoinLocked();
    if (s_stReplay.hThread != nullptr) return -1;
    GHANDLE done = GPI_CreateSemaphore();
    if (done == nullptr) return -1;
    Gstrlcpy(s_stReplay.szPath, path, GMAX_PATH);
    s_stReplay.hDone = done;
    s_stReplay.bFinished.store(false);
    s_stReplay.bPaused.store(0);
    s_stReplay.bStopped.store(0);
    s_stReplay.hThread = GPI_CreateThread(ReplayThread, nullptr);
    if (s_stReplay.hThread == nullptr) {
        s_stReplay.bStopped.store(1);
        GPI_DestroySemaphore(done);
        s_stReplay.hDone = nullptr;
        return -1;
    }
    return 0;
}

int32_t GGPSRP_PauseGpsReplay(void)
{
    std::lock_guard<std::mutex> guard(s_stReplay.control);
    // Without a running replay, the flags stay as they are: touching the
    // stop flag would make the location module refuse the host's records.
    if (s_stReplay.hThread != nullptr && s_stReplay.bStopped.load() == 0) s_stReplay.bPaused.store(1);
    return 0;
}

int32_t GGPSRP_ContinueGpsReplay(void)
{
    std::lock_guard<std::mutex> guard(s_stReplay.control);
    if (s_stReplay.hThread != nullptr && s_stReplay.bStopped.load() == 0) s_stReplay.bPaused.store(0);
    return 0;
}

int32_t GGPSRP_IsReplaying(void) { return s_stReplay.bStopped.load() == 0 ? 1 : 0; }

int32_t GGPSRP_IsPaused(void)
{
    return s_stReplay.bStopped.load() == 0 && s_stReplay.bPaused.load() != 0 ? 1 : 0;
}
