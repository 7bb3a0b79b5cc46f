/*
 * Online traffic-location data: city bundles over the online map-data
 * service. See netmap_traffic.h.
 */
#include "Engine/data/netmap_traffic.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <new>
#include <string>
#include <string_view>

#include "Engine/data/dbl_io.h"
#include "Engine/data/netmap_hold.h"
#include "Engine/data/netmap_loader.h"
#include "Engine/data/netmap_proto.h"
#include "Engine/data/netmap_queue.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_tools.h"

// Downloads one bundle per city and unpacks it into table files in that city's folder.
// net_traf_LoadData lists a city and queues its task; when the reply ends, the network callback
// parses it, removes task and city, and sends the next task. The task list and the city list have
// a lock each, and where locks nest the order is receive, task, city. net_traf_Start must run
// first because it creates these locks; net_traf_Stop destroys them.
GHANDLE g_pnet_traf_Task_List;
GHANDLE g_pnet_traf_MeshID_List;
GHANDLE g_pnet_traf_RecvCallback;

namespace {

constexpr char kTrafficPath[] = "chn/traffic/%d.dat";
// The tables of a city: the first must hold data, the others only when they exist.
constexpr const char *kTables[] = {"location.dat", "roadidx.dat", "tmcmapdata2.dat", "tmcmapdata3.dat",
                                   "tmcmapdata4.dat"};
// The longest path built here, for city 2147483647, takes 12 + 10 + 4 = 26 characters plus the
// terminator.
constexpr int32_t kTaskPathSize = 64;

const GCHAR kModeWrite[] = {'w', 'b', '+', 0};
const GCHAR kModeRead[] = {'r', 'b', 0};

using netmap::Hold;

// A city stays listed from net_traf_LoadData until its request ends, which keeps it from being
// queued twice. dir is the folder its bundle is unpacked into.
struct TrafficCity {
    int32_t code;
    char dir[NETTRAF_DIR_SIZE];
};

struct TrafficTask {
    int32_t city;
    int32_t nTaskId;
    int32_t nState;
    char path[kTaskPathSize];
};

std::list<TrafficCity> s_cities;         // traffic city lock
netmap::TaskQueue<TrafficTask> s_tasks;  // traffic task lock
std::atomic<bool> s_running{false};

/* Size of a file by single-byte path; -1 when it does not open. */
int32_t fileSize(const char *path)
{
    GCHAR wide[GMAX_PATH];
    if (GstrlenA(path) >= GMAX_PATH) {
        return -1;
    }
    GstrcpyGAn(wide, GMAX_PATH, path);
    GPI_FILE file = GPI_FileOpen(wide, kModeRead);
    if (file == nullptr) {
        return -1;
    }
    const int32_t size = GPI_FileLength(file);
    GPI_FileClose(file);
    return size;
}

/* A bundle entry name that may become a file of the city's folder: a plain
 * name ending ".dat" (letters, digits, "_", "-" and "."; not starting with
 * "."; no ".."), like the tables the traffic modules read. */
bool plainName(std::string_view name)
{
    constexpr std::string_view kExtension = ".dat";
    // The size test also refuses a bare ".dat". With no separator or colon among the allowed
    // characters, the name cannot lead out of the city's folder.
    if (name.size() <= kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension ||
        name.front() == '.' || name.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

/* Sends the first task when it waits; the caller holds the task lock. */
void sendFirstLocked()
{
    if (TrafficTask *task = s_tasks.waiting()) {
        char body[NETMAP_BODY_SIZE];
        netmap::sendTask(*task, task->path, body, VMNET_TASK_MESH_TRAFFIC);
    }
}

}  // namespace

void net_traf_Start(void)
{
    for (GHANDLE *lock : {&g_pnet_traf_Task_List, &g_pnet_traf_MeshID_List, &g_pnet_traf_RecvCallback}) {
        if (*lock == nullptr) {
            *lock = GPI_CreateLock();
        }
    }
    s_running = true;
}

void net_traf_Clear(void)
{
    // Task lock before city lock, as in the receive callback and net_traf_FlowParse; nesting them
    // the other way round could deadlock.
    Hold tasks(g_pnet_traf_Task_List);
    s_tasks.clear();
    Hold cities(g_pnet_traf_MeshID_List);
    s_cities.clear();
}

void net_traf_Stop(void)
{
    // Lowered before the locks are destroyed, so that later loads and callbacks return at their
    // check instead of using a null lock.
    s_running = false;
    net_traf_Clear();
    for (GHANDLE *lock : {&g_pnet_traf_Task_List, &g_pnet_traf_MeshID_List, &g_pnet_traf_RecvCallback}) {
        if (*lock != nullptr) {
            GPI_DestroyLock(*lock);
            *lock = nullptr;
        }
    }
}

// Creates the folder, then asks for the bundle only when net_traf_DataIsExist finds the tables
// incomplete. A return of 0 does not mean that data is there or that a request went out; only bad
// arguments give GD_ERR_FAILED.
int32_t net_traf_LoadData(int32_t city, const GCHAR *path)
{
    if (city <= 0 || path == nullptr) {
        GNNLog("net_traf_LoadData lTrafficCityCode or pczDataPath Null\n");
        return GD_ERR_FAILED;
    }
    char dir[NETTRAF_DIR_SIZE];
    Gwcstombs(dir, NETTRAF_DIR_SIZE, path);
    GNNLog("net_traf_LoadData lTrafficCityCode = %d, download path:%s\n", city, dir);
    if (!s_running) {
        return 0;
    }
    net_traf_MkdirPath(dir, NETTRAF_DIR_SIZE);
    if (net_traf_DataIsExist(dir) == 0) {
        return 0;
    }
    // Stays empty when the city is already listed, so no second task is added; the first waiting
    // task is still given another chance to be sent.
    char request[kTaskPathSize] = {};
    {
        Hold cities(g_pnet_traf_MeshID_List);
        bool listed = false;
        for (const TrafficCity &c : s_cities) {
            listed = listed || c.code == city;
        }
        if (!listed) {
            try {
                TrafficCity &c = s_cities.emplace_back();
                c.code = city;
                GstrncpyA(c.dir, dir, NETTRAF_DIR_SIZE - 1);
                c.dir[NETTRAF_DIR_SIZE - 1] = '\0';
                std::snprintf(request, sizeof request, kTrafficPath, city);
            } catch (const std::bad_alloc &) {
                return 0;
            }
        }
    }
    // Taken only after the city lock is released, since elsewhere the city lock is taken inside
    // the task lock.
    Hold tasks(g_pnet_traf_Task_List);
    if (request[0] != '\0') {
        net_traf_AddDownloadTask(request, city);
    }
    sendFirstLocked();
    return 0;
}

// Takes no lock itself, so the caller must hold the task lock. It only queues the task; sending is
// left to sendFirstLocked.
int32_t net_traf_AddDownloadTask(const char *path, int32_t city)
{
    if (path == nullptr || std::strlen(path) >= static_cast<std::size_t>(kTaskPathSize)) {
        return GD_ERR_FAILED;
    }
    TrafficTask *task = s_tasks.add();
    if (task == nullptr) {
        return GD_ERR_FAILED;
    }
    task->city = city;
    GstrcpyA(task->path, path);
    return 0;
}

// Handles three cases: a finished request is parsed, a failed, stopped or timed-out one is
// reported, and any other status is ignored. The task lock is taken only after parsing, because
// net_traf_FlowParse takes it as well.
void net_traf_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId)
{
    if (!s_running) {
        return;
    }
    Hold recv(g_pnet_traf_RecvCallback);
    if (status == GPI_NET_FINISHED) {
        if (data != nullptr && length > 0) {
            int32_t n = length;
            net_traf_FlowParse(data, &n);
        }
    } else if (!netmap::reportEnd(status, static_cast<enum_vmnet_task>(taskId))) {
        return;  // pieces: the whole body comes with the end
    }
    // The request is over, whatever its outcome: its city leaves the list so
    // that a later check may ask again, and the next city goes out.
    Hold tasks(g_pnet_traf_Task_List);
    if (const TrafficTask *sent = s_tasks.sent()) {
        // Copied because popFront destroys the task that sent points to.
        const int32_t city = sent->city;
        {
            Hold cities(g_pnet_traf_MeshID_List);
            s_cities.remove_if([city](const TrafficCity &c) { return c.code == city; });
        }
        s_tasks.popFront();
    }
    // After a stop the waiting tasks stay queued; a later net_traf_LoadData that finds its tables
    // incomplete sends the first one.
    if (status != GPI_NET_STOPPED) {
        sendFirstLocked();
    }
}

// Expects one whole reply and handles a single record in it. The result is 1 on every path and
// *length is left as it was, so success shows only through the VMNET_STATUS_SUCCESS notification.
int32_t net_traf_FlowParse(const char *data, int32_t *length)
{
    if (data == nullptr || length == nullptr || *length <= 0) {
        return 1;
    }
    // The path asked for, and the folder of its city (ours, never the reply's).
    std::string requested;
    std::string dir;
    int32_t city = 0;
    {
        Hold tasks(g_pnet_traf_Task_List);
        const TrafficTask *sent = s_tasks.sent();
        if (sent == nullptr) {
            return 1;
        }
        // Copied out so that both locks are free again while the payload is inflated and files are
        // written.
        requested = sent->path;
        city = sent->city;
        Hold cities(g_pnet_traf_MeshID_List);
        for (const TrafficCity &c : s_cities) {
            if (c.code == city) {
                dir = c.dir;
            }
        }
    }
    const int32_t total = *length;
    const char *begin = NetMap_FindBinary(data, total, NETMAP_BEGIN, NETMAP_BEGIN_LEN);
    if (begin == nullptr || dir.empty()) {
        return 1;
    }
    const int32_t at = static_cast<int32_t>(begin - data) + NETMAP_BEGIN_LEN;
    const char *end = NetMap_FindBinary(data + at, total - at, NETMAP_END, NETMAP_END_LEN);
    const void *semi = end ? std::memchr(data + at, ';', static_cast<std::size_t>(end - (data + at))) : nullptr;
    if (semi == nullptr) {
        return 1;
    }
    const auto *semicolon = static_cast<const char *>(semi);
    const std::string path(data + at, semicolon);
    int32_t code = 0;
    if (path != requested || net_traf_GetCityCodeByPath(path.c_str(), &code) != 0 || code != city) {
        return 1;  // not the bundle asked for
    }
    // The first end marker whose record checks: a payload may hold the marker.
    while (end != nullptr) {
        // Leaves out the ";" and the checksum: with the semicolon at offset 30 and the end marker
        // at 133, the payload is 133 - 30 - 1 - 2 = 100 bytes. A record without payload is passed
        // over, so the "no data" marker is not unpacked here.
        const int32_t payload = static_cast<int32_t>(end - semicolon) - 1 - NETMAP_CRC_LEN;
        if (payload > 0) {
            uint8_t *file = nullptr;
            int32_t fileLength = 0;
            const int32_t record = static_cast<int32_t>(end - begin) + NETMAP_END_LEN;
            if (NetMap_GetMeshData(begin, record, 0, &file, &fileLength) == 1) {
                if (fileLength > 0) {
                    net_traf_DataParse(file, &fileLength, dir.c_str());
                    if (code > 0) {
                        NetMap_AddTrafficCity(code);
                    }
                    VMNET_NetRetNotifyCallback(VMNET_STATUS_SUCCESS, VMNET_TASK_MESH_TRAFFIC);
                }
                // NetMap_GetMeshData may leave a buffer on failure too, so it is released on both
                // paths.
                VMNet_free(file);
                return 1;
            }
            VMNet_free(file);
        }
        const char *from = end + NETMAP_END_LEN;
        end = NetMap_FindBinary(from, static_cast<int32_t>(data + total - from), NETMAP_END, NETMAP_END_LEN);
    }
    return 1;
}

// Walks entries laid end to end, each a fixed-width name, a little-endian length and that many
// bytes. Each accepted entry is written under a temporary name and renamed once complete, so
// "location.dat" is first "locationcopy.dat". The result is 1 even when the walk stops early, and
// files already stored remain.
int32_t net_traf_DataParse(const uint8_t *payload, const int32_t *length, const char *directory)
{
    if (payload == nullptr || length == nullptr || directory == nullptr) {
        return 0;
    }
    const int32_t total = *length;
    int32_t pos = 0;
    while (total - pos >= NETTRAF_ENTRY_HEAD) {
        const char *field = reinterpret_cast<const char *>(payload + pos);
        // A name that fills its field has no terminator, so the scan is bounded by the field's
        // width.
        const std::string_view name(field, strnlen(field, NETTRAF_NAME_SIZE));
        const uint8_t *word = payload + pos + NETTRAF_NAME_SIZE;
        const int32_t size = static_cast<int32_t>(navi::dbl::le32(word));
        // Comparing with the bytes left, rather than adding size to pos, cannot overflow when size
        // is huge.
        if (size < 0 || size > total - pos - NETTRAF_ENTRY_HEAD) {
            break;  // a length past the payload: the rest cannot be trusted
        }
        const std::string plain(name);
        char temporaryName[NETTRAF_NAME_SIZE + 16];
        char full[NETTRAF_DIR_SIZE];
        char temporary[NETTRAF_DIR_SIZE];
        if (plainName(name) && NetMap_RenameDat(plain.c_str(), temporaryName, sizeof temporaryName) == 1 &&
            GsnprintfA(full, NETTRAF_DIR_SIZE, "%s%s", directory, plain.c_str()) < NETTRAF_DIR_SIZE &&
            GsnprintfA(temporary, NETTRAF_DIR_SIZE, "%s%s", directory, temporaryName) < NETTRAF_DIR_SIZE) {
            GCHAR from[GMAX_PATH];
            GCHAR to[GMAX_PATH];
            GstrcpyGAn(from, GMAX_PATH, temporary);
            GstrcpyGAn(to, GMAX_PATH, full);
            GPI_FILE file = GPI_FileOpen(from, kModeWrite);
            if (file != nullptr) {
                const bool written = size == 0 || GPI_FileWrite(payload + pos + NETTRAF_ENTRY_HEAD, size, file) == 1;
                GPI_FileClose(file);
                if (written) {
                    GPI_RenameFile(from, to);
                } else {
                    GPI_DeleteFile(from);
                }
            }
        }
        // Runs for refused or unwritable entries as well, so one bad entry does not stop those
        // behind it.
        pos += NETTRAF_ENTRY_HEAD + size;
    }
    return 1;
}

// Returns 0 when the tables are usable and GD_ERR_FAILED when they must be downloaded. fileSize
// gives -1 for a file that does not open: this fails for location.dat but passes for the other
// tables, whereas a size of 0 fails for all of them.
int32_t net_traf_DataIsExist(const char *directory)
{
    if (directory == nullptr) {
        return GD_ERR_FAILED;
    }
    bool first = true;
    for (const char *table : kTables) {
        char path[NETTRAF_DIR_SIZE];
        if (GsnprintfA(path, NETTRAF_DIR_SIZE, "%s%s", directory, table) >= NETTRAF_DIR_SIZE) {
            return GD_ERR_FAILED;
        }
        const int32_t size = fileSize(path);
        if ((first && size <= 0) || (!first && size == 0)) {
            return GD_ERR_FAILED;
        }
        first = false;
    }
    return 0;
}

// Creates each folder level in turn, then ends the path with "/" in place. For "a/b" it creates
// "a/" at i = 1 and "a/b/" at i = 3, where the end of the text counts as a separator. Doubled
// separators are skipped, and the results of creation are ignored.
void net_traf_MkdirPath(char *path, int32_t size)
{
    if (path == nullptr || size <= 1) {
        return;
    }
    const int32_t length = static_cast<int32_t>(strnlen(path, static_cast<std::size_t>(size)));
    if (length >= size) {
        return;
    }
    for (int32_t i = 1; i <= length; ++i) {
        if (i < length && path[i] != '/' && path[i] != '\\') {
            continue;
        }
        if (path[i - 1] == '/' || path[i - 1] == '\\') {
            continue;
        }
        char so_far[NETTRAF_DIR_SIZE + 1];
        if (GsnprintfA(so_far, static_cast<int32_t>(sizeof so_far), "%.*s/", static_cast<int>(i), path) >=
            static_cast<int32_t>(sizeof so_far)) {
            return;
        }
        GCHAR wide[GMAX_PATH];
        if (GstrlenA(so_far) < GMAX_PATH) {
            GstrcpyGAn(wide, GMAX_PATH, so_far);
            GPI_CreateDirectory(wide);
        }
    }
    // The other functions join folder and file name with nothing between them, so the slash has to
    // be here. It is added only if it fits with the terminator.
    if (length > 0 && path[length - 1] != '/' && length + 1 < size) {
        path[length] = '/';
        path[length + 1] = '\0';
    }
}

// Uses the last path component that contains ".dat" and reads the digits before it, so
// "chn/traffic/131.dat" gives 131. *code is written only on success.
int32_t net_traf_GetCityCodeByPath(const char *path, int32_t *code)
{
    if (path == nullptr || code == nullptr) {
        return GD_ERR_FAILED;
    }
    std::string_view rest(path);
    std::string_view last;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.find(".dat") != std::string_view::npos) {
            last = part;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    const std::string digits(last.substr(0, last.find(".dat")));
    // Nine digits at most keep the value within int32_t. The empty check is needed because
    // Net_dbl_isAllInt accepts empty text.
    if (last.empty() || digits.empty() || digits.size() > 9 || Net_dbl_isAllInt(digits.c_str()) == 0) {
        return GD_ERR_FAILED;
    }
    *code = Net_dbl_atol(digits.c_str());
    return 0;
}
