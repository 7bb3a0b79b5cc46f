/*
 * Online 3D blocks: cache images, the download queue of task 80040 and its
 * receive callback. See netmap_block.h.
 */
#include "Engine/data/netmap_block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/data/dbl_io.h"
#include "Engine/data/netdb.h"
#include "Engine/data/netmap_loader.h"
#include "Engine/data/netmap_proto.h"
#include "Engine/data/netmap_queue.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_tools.h"

/* The online data root, set by the online map-data loader. */
extern GCHAR g_szPath[GMAX_PATH];

namespace {

int32_t i32At(const uint8_t *p) { return static_cast<int32_t>(navi::dbl::le32(p)); }

uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

struct UsedPack {
    int32_t offset;  // from the image head
    int32_t csize;
    int32_t usize;
};

}  // namespace

int32_t net_BlockL_GetInfoFromMem(tagBLOCKHANDLE *handle, const uint8_t *data, int32_t length,
                                  tagBLOCKSUBMESH *record)
{
    if (handle == nullptr || data == nullptr || record == nullptr || length < NETBLOCK_OFFSETS_AT) {
        return GD_ERR_FAILED;
    }
    const int32_t count = i32At(data + NETBLOCK_IMAGE_HEAD);
    if (count <= 0 || count > BLOCKL_MAX_PACKS || NETBLOCK_OFFSETS_AT + 4 * count >= length) {
        return GD_ERR_FAILED;  // no pack, too many, or nothing behind the offsets
    }
    UsedPack used[BLOCKL_MAX_PACKS];
    int32_t usedCount = 0;
    uint64_t total = 0;
    int32_t previous = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t offset = i32At(data + NETBLOCK_OFFSETS_AT + 4 * i);
        const bool ordered = i == 0 || offset > previous;
        previous = offset;
        if (offset <= 0 || !ordered || offset > length - NETBLOCK_IMAGE_HEAD - NETBLOCK_PACK_HEAD) {
            continue;  // absent, out of order, or its head is not inside the image
        }
        const uint8_t *pack = data + NETBLOCK_IMAGE_HEAD + offset;
        UsedPack &u = used[usedCount++];
        u.offset = offset;
        u.csize = i32At(pack + 16);
        u.usize = i32At(pack + 20);
        if (u.usize < 0 || u.csize < 0) {
            return GD_ERR_FAILED;
        }
        total += align4(static_cast<uint32_t>(u.usize));
    }
    if (total < 1 || total > NETBLOCK_MAX_TOTAL) {
        return GD_ERR_FAILED;
    }
    if (static_cast<uint64_t>(handle->lReadCapacity) < total || handle->pRead == nullptr) {
        auto *read = static_cast<uint8_t *>(std::malloc(total));
        if (read == nullptr) {
            return GD_ERR_FAILED;
        }
        std::free(handle->pRead);
        handle->pRead = read;
        handle->lReadCapacity = static_cast<int32_t>(total);
    }
    std::memset(handle->pRead, 0, total);
    uint32_t place = 0;
    int32_t copied = 0;
    for (int32_t i = 0; i < usedCount; ++i) {
        const UsedPack &u = used[i];
        const uint8_t *pack = data + NETBLOCK_IMAGE_HEAD + u.offset;
        if (u.csize == 0 && u.usize > 0) {
            const int64_t end = static_cast<int64_t>(NETBLOCK_IMAGE_HEAD) + u.offset + NETBLOCK_PACK_HEAD + u.usize;
            if (end > length) {
                return GD_ERR_FAILED;  // the pack's data runs past the image
            }
            std::memcpy(handle->pRead + place, pack + NETBLOCK_PACK_HEAD, static_cast<std::size_t>(u.usize));
            const uint32_t widths = static_cast<uint32_t>(i32At(pack));
            tagBLOCKSUBPACK &e = record->astPacks[copied++];
            e = tagBLOCKSUBPACK{};
            e.unPos = place;
            e.ucW0 = static_cast<uint8_t>((widths >> 4) & 3u);
            e.ucW1 = static_cast<uint8_t>((widths >> 2) & 3u);
            e.ucW2 = static_cast<uint8_t>(widths & 3u);
            e.lA = i32At(pack + 4);
            e.lB = i32At(pack + 8);
            e.lC = i32At(pack + 12);
            e.usRegion = handle->stObject.stKey.u16AdareaID;
        }
        // A compressed pack is not used, but its place is kept.
        place += align4(static_cast<uint32_t>(u.usize));
    }
    if (copied == 0) {
        return GD_ERR_FAILED;
    }
    record->lOriginX = i32At(data + NETBLOCK_IMAGE_HEAD + 4);
    record->lOriginY = i32At(data + NETBLOCK_IMAGE_HEAD + 8);
    record->lPackCount = copied;
    record->lBufSize = static_cast<int32_t>(total);
    record->pBuf = handle->pRead;
    return 0;
}

int32_t net_BlockL_ParseOneSubMesh(tagBLOCKSUBMESH *record)
{
    return BlockL_ParseOneSubMeshEx(record, BLOCKL_PARSE_INDEX_UNALIGNED | BLOCKL_PARSE_KEEP_SIZE);
}

int32_t net_BlockL_ReleaseMeshData(tagM3DRESULT *result)
{
    if (result != nullptr) {
        VMNet_free(result->pData);
        *result = tagM3DRESULT{};
    }
    return 0;
}

/* ---- Download ----------------------------------------------------------------- */

namespace {

// Sub-mesh ids of a mesh.
constexpr int32_t kFirstSubMesh = 1;
constexpr int32_t kLastSubMesh = BLOCKL_SUBMESHES;
// Single-byte forms: each UTF-16 unit may take two bytes.
constexpr int32_t kRootSize = GMAX_PATH * 2;
constexpr int32_t kListBytes = NETBLOCK_PATHLIST_SIZE * 2;
// Request body: the parameters and the path list.
constexpr int32_t kBodySize = kListBytes + 256;

const GCHAR kModeRead[] = {'r', 'b', 0};

/* One download task. */
struct BlockTask {
    int32_t nTaskId;  // list count + 1 on creation, 80001 once sent
    int32_t nReserved1;
    int32_t nState;   // NETMAP_TASK_WAITING or NETMAP_TASK_SENT
    int32_t nReserved2;
    int32_t nReserved3;
    GCHAR szPaths[NETBLOCK_PATHLIST_SIZE];
};

/* One sub-mesh in flight (24 bytes). */
struct BlockMeshId {
    int64_t llCode;  // the path's decimal code
    int32_t lIndex;  // sub-mesh id - 1
    int32_t alReserved[3];
};

std::mutex g_pNet_blcok_Task_List;      // g_pblockloadTaskList
std::mutex g_pNet_blcok_MeshID_List;    // g_pblockloadIDlist
std::mutex g_pNet_blcok_RecvCallback;   // one callback at a time, the receive buffer
netmap::TaskQueue<BlockTask> g_pblockloadTaskList;
std::list<BlockMeshId> g_pblockloadIDlist;
char g_szBlockParseBuff[NETBLOCK_PARSE_BUFF_SIZE];
int32_t g_iBlockParseBuffLen;
bool s_bBlockOverflow;  // a piece did not fit: the request fails at its end
// Touched by the drawing thread only.
tagGRECT g_stblockMapRect;
int32_t g_nLoadMeshIDCount;

/* The online data root as single-byte text; empty while the loader is stopped. */
std::string rootA()
{
    char root[kRootSize];
    Gwcstombs(root, kRootSize, g_szPath);
    return root;
}

std::string taskPaths(const BlockTask &task) { return netmap::narrowPaths(task.szPaths); }

void clearReceiveBuffer()
{
    netmap::clearPieces(g_szBlockParseBuff, g_iBlockParseBuffLen);
    s_bBlockOverflow = false;
}

/* Queues a task; the caller holds the task-list lock. */
int32_t addTaskLocked(const GCHAR *paths)
{
    if (paths == nullptr || Gstrlen(paths) >= NETBLOCK_PATHLIST_SIZE) {
        return GD_ERR_FAILED;
    }
    BlockTask *task = g_pblockloadTaskList.add();
    if (task == nullptr) {
        return GD_ERR_FAILED;
    }
    Gstrlcpy(task->szPaths, paths, NETBLOCK_PATHLIST_SIZE);
    return 0;
}

int32_t addTaskLocked(const char *paths)
{
    GCHAR wide[NETBLOCK_PATHLIST_SIZE];
    if (paths == nullptr || std::strlen(paths) >= NETBLOCK_PATHLIST_SIZE) {
        return GD_ERR_FAILED;
    }
    wide[0] = 0;
    Gmbstowcs(wide, NETBLOCK_PATHLIST_SIZE, paths);
    return addTaskLocked(wide);
}

/* Sends the first task when it waits; the caller holds the task-list lock. */
void sendFirstLocked()
{
    BlockTask *task = g_pblockloadTaskList.waiting();
    if (task == nullptr) {
        return;  // nothing to send, or a request is in flight
    }
    // A request the platform refuses to start stays waiting for the next load.
    char body[kBodySize];
    netmap::sendTask(*task, taskPaths(*task).c_str(), body, VMNET_TASK_MESH_3D);
}

/* The paths of the request in flight (empty when none). */
std::string requestedPaths()
{
    std::lock_guard<std::mutex> tasks(g_pNet_blcok_Task_List);
    const BlockTask *task = g_pblockloadTaskList.sent();
    return task != nullptr ? taskPaths(*task) : std::string();
}

/* Called for each stored file before it gets its final name: a file with
 * data is announced; the service's "no data" answer (kept as its 13 bytes) is
 * not. */
void onStoredFile(void *, const char *, const uint8_t *data, int32_t length)
{
    const bool marker = length == NETBLOCK_NODATA_LEN && data != nullptr &&
                        std::memcmp(data, NETBLOCK_NODATA_MARKER, NETBLOCK_NODATA_LEN) == 0;
    if (!marker && length > 0) {
        VMNET_NetRetNotifyCallback(VMNET_STATUS_SUCCESS, VMNET_TASK_MESH_3D);
    }
}

/* The record parser's view of this loader. */
tagNETMAPPARSECTX parseContext(const std::string &root, const std::string &requested, bool final)
{
    tagNETMAPPARSECTX ctx{};
    ctx.pszRoot = root.c_str();
    ctx.pszRequested = requested.c_str();
    ctx.nFactor = 0;  // inflate into 10 x the payload
    ctx.bFinal = final ? 1 : 0;
    ctx.pfnSink = onStoredFile;
    ctx.nEmptyLength = NETBLOCK_NODATA_LEN;
    return ctx;
}

/* Parses the receive buffer until no complete record is left; the caller
 * holds the receive lock. */
void parseBuffer(bool final)
{
    const std::string root = rootA();
    const std::string requested = requestedPaths();
    if (root.empty()) {
        return;
    }
    const tagNETMAPPARSECTX ctx = parseContext(root, requested, final);
    while (NetMap_FlowParseEx(&ctx, g_szBlockParseBuff, &g_iBlockParseBuffLen) == 0) {
    }
}

/* The paths of list that no task holds yet: a file already waiting or in
 * flight is not asked for twice while the view stays. The caller holds the
 * task-list lock. */
std::string notQueuedLocked(const char *list)
{
    std::vector<std::string> queued;
    for (const BlockTask &task : g_pblockloadTaskList) {
        queued.push_back(taskPaths(task));
    }
    std::string fresh;
    netmap::forEachPath(list, [&](const std::string &one) {
        for (const std::string &paths : queued) {
            if (NetMap_PathInList(one.c_str(), paths.c_str()) != 0) {
                return;
            }
        }
        fresh += (fresh.empty() ? "" : ",") + one;
    });
    return fresh;
}

/* Size of a file; -1 when it does not open. */
int32_t fileSize(const GCHAR *path)
{
    GFILE *file = Gfopen(path, kModeRead);
    if (file == nullptr) {
        return -1;
    }
    const int32_t size = Gflength(file);
    Gfclose(file);
    return size;
}

/* The cache file of one wanted sub-mesh and its file object; false when the
 * mesh has no type-55 file in the online tree or the id is out of range. */
bool cachePath(const tagGVAEOBJECTID &key, tagDBFILEOBJECT &object, GCHAR (&path)[GMAX_PATH])
{
    const auto sub = static_cast<int32_t>(key.unObjectID);
    if (sub < kFirstSubMesh || sub > kLastSubMesh) {
        return false;
    }
    tagGVAEOBJECTID world = key;
    world.u8LayerID = 4;  // the level of the block grid
    world.unObjectID = 0;
    tagDBFILEOBJECT objects[1] = {};
    const int32_t n = netdblpub_GetAreaMeshIDList(&world, BLOCKL_FILETYPE, 1, objects);
    if (n < 1 || n > 1) {
        return false;
    }
    object = objects[0];
    object.unObjectNo = static_cast<uint32_t>(sub);
    object.stKey.unObjectID = static_cast<uint32_t>(sub);
    GCHAR directory[GMAX_PATH] = {};
    if (netdblpub_GetFileDirByFileObjectID(&object, directory) != 0) {
        return false;
    }
    char dirA[kRootSize];
    char full[kRootSize];
    Gwcstombs(dirA, kRootSize, directory);
    const int32_t written = GsnprintfA(full, kRootSize, NETBLOCK_FILE_FORMAT, dirA, sub - 1);
    if (written < 0 || written >= GMAX_PATH) {
        return false;
    }
    GstrcpyGAn(path, GMAX_PATH, full);
    return true;
}

}  // namespace

int32_t net_BlockL_LoadMeshData(const tagGRECT *rect, int32_t count, const tagM3DWANT *wants, tagM3DRESULT *results)
{
    g_nLoadMeshIDCount = 0;
    if (rect == nullptr || wants == nullptr || results == nullptr || count <= 0 || g_szPath[0] == 0 ||
        netdblpub_IsOpen() != 1) {
        return GD_ERR_FAILED;
    }
    if (std::memcmp(rect, &g_stblockMapRect, sizeof g_stblockMapRect) != 0) {
        // A new view: what was queued for the old one and not yet sent goes.
        g_stblockMapRect = *rect;
        net_BlockL_FreeDownLoadTask();
    }
    char list[NETBLOCK_PATHLIST_SIZE] = {};
    int32_t filled = 0;
    for (int32_t k = 0; k < count; ++k) {
        tagM3DRESULT &result = results[k];
        result.lState = 0;
        result.stKey = wants[k].stKey;
        result.pData = nullptr;
        result.lLength = 0;
        tagDBFILEOBJECT object{};
        GCHAR path[GMAX_PATH];
        if (!cachePath(wants[k].stKey, object, path)) {
            continue;
        }
        const int32_t size = fileSize(path);
        if (size <= 0) {
            if (++g_nLoadMeshIDCount <= NETBLOCK_MAX_FILES) {
                net_BlockL_AddMeshID(path, &object, list, NETBLOCK_PATHLIST_SIZE);
            }
            continue;
        }
        if (size >= NETBLOCK_MIN_FILE && net_BlockL_OutPutOneSubMesh(path, &result) == 0) {
            result.lState = 1;
            result.usRegion = object.stKey.u16AdareaID;
            ++filled;
        }
    }
    {
        std::lock_guard<std::mutex> tasks(g_pNet_blcok_Task_List);
        const std::string fresh = notQueuedLocked(list);
        if (!fresh.empty()) {
            addTaskLocked(fresh.c_str());
        }
        sendFirstLocked();
    }
    return filled > 0 ? 0 : GD_ERR_FAILED;
}

int32_t net_BlockL_FreeDownLoadTask(void)
{
    // No lock is held here: the platform may call back at once.
    GPI_NetStopRequest(VMNET_TASK_MESH_3D, 1);
    std::lock_guard<std::mutex> tasks(g_pNet_blcok_Task_List);
    g_pblockloadTaskList.dropWaiting([](const BlockTask &) {});
    return 0;
}

int32_t net_BlockL_AddDownloadTask(const GCHAR *paths)
{
    std::lock_guard<std::mutex> tasks(g_pNet_blcok_Task_List);
    return addTaskLocked(paths);
}

void net_BlockL_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId)
{
    std::lock_guard<std::mutex> recv(g_pNet_blcok_RecvCallback);
    const auto task = static_cast<enum_vmnet_task>(taskId);
    netmap::reportEnd(status, task);
    std::printf("Mesh_DataRecvCallbackFunc nStatus:%d\n", status);
    if (status == GPI_NET_PIECE) {
        // A piece that does not fit fails the request at its end.
        if (netmap::appendPiece(g_szBlockParseBuff, g_iBlockParseBuffLen, s_bBlockOverflow, data, length)) {
            parseBuffer(false);
        }
        return;
    }
    // The request has ended.
    int32_t outcome = status;
    if (status == GPI_NET_FINISHED) {
        if (s_bBlockOverflow) {
            outcome = GPI_NET_FAILED;
            VMNET_NetRetNotifyCallback(VMNET_STATUS_FAILED, task);
        } else {
            parseBuffer(true);  // records whose end was taken for payload are settled now
        }
    }
    // Nothing of this reply is left for the next one.
    clearReceiveBuffer();
    const std::string root = rootA();
    std::lock_guard<std::mutex> tasks(g_pNet_blcok_Task_List);
    if (root.empty()) {
        // The online loader has stopped: nothing is asked for any more.
        g_pblockloadTaskList.clear();
        std::lock_guard<std::mutex> ids(g_pNet_blcok_MeshID_List);
        g_pblockloadIDlist.clear();
        return;
    }
    if (const BlockTask *sent = g_pblockloadTaskList.sent()) {
        const std::string paths = taskPaths(*sent);
        g_pblockloadTaskList.popFront();
        if (outcome == GPI_NET_FINISHED) {
            net_BlockL_ContrlMeshIDByTaskPath(paths.c_str(), GPI_NET_FINISHED);
        } else {
            // Only the files still missing are asked for again, ahead of the
            // waiting tasks (the task is queued even when none is missing).
            char missing[NETBLOCK_PATHLIST_SIZE] = {};
            NetMap_GetFailedTaskFileName(root.c_str(), paths.c_str(), missing, NETBLOCK_PATHLIST_SIZE);
            addTaskLocked(missing);
        }
        if (g_pblockloadTaskList.empty()) {
            std::lock_guard<std::mutex> ids(g_pNet_blcok_MeshID_List);
            g_pblockloadIDlist.clear();
        }
    }
    if (outcome != GPI_NET_STOPPED) {
        sendFirstLocked();
    }
}

int32_t net_BlockL_FlowParse(char *buffer, int32_t *length)
{
    const std::string root = rootA();
    if (buffer == nullptr || length == nullptr || root.empty()) {
        return 1;
    }
    const std::string requested = requestedPaths();
    const tagNETMAPPARSECTX ctx = parseContext(root, requested, false);
    return NetMap_FlowParseEx(&ctx, buffer, length);
}

int32_t net_BlockL_OutPutOneSubMesh(const GCHAR *path, tagM3DRESULT *result)
{
    if (path == nullptr || result == nullptr) {
        return GD_ERR_FAILED;
    }
    GFILE *file = Gfopen(path, kModeRead);
    if (file == nullptr) {
        return GD_ERR_FAILED;
    }
    const int32_t size = Gflength(file);
    uint8_t *data = size >= NETBLOCK_MIN_FILE ? static_cast<uint8_t *>(VMNet_malloc(static_cast<std::size_t>(size)))
                                              : nullptr;
    const bool ok = data != nullptr && Gfread(data, size, file) == size;
    Gfclose(file);
    if (!ok) {
        VMNet_free(data);
        return GD_ERR_FAILED;
    }
    result->pData = data;
    result->lLength = size;
    return 0;
}

int32_t net_BlockL_AddMeshID(const GCHAR *fullPath, const tagDBFILEOBJECT *object, char *list, int32_t listSize)
{
    if (fullPath == nullptr || list == nullptr || listSize <= 0) {
        return GD_ERR_FAILED;
    }
    const std::string root = rootA();
    char full[kRootSize];
    Gwcstombs(full, kRootSize, fullPath);
    const std::string_view path(full);
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) {
        return GD_ERR_FAILED;
    }
    const std::string relative(path.substr(root.size()));
    const std::size_t used = strnlen(list, static_cast<std::size_t>(listSize));
    const std::size_t add = relative.size() + (used > 0 ? 1 : 0);
    if (used + add >= static_cast<std::size_t>(listSize)) {
        return GD_ERR_FAILED;
    }
    std::snprintf(list + used, static_cast<std::size_t>(listSize) - used, "%s%s", used > 0 ? "," : "",
                  relative.c_str());
    BlockMeshId entry{};
    int32_t number = 0;
    if (net_BlockL_GetMeshIdBysubPath(relative.c_str(), &entry.llCode, &number) == 0) {
        entry.lIndex = object != nullptr ? static_cast<int32_t>(object->unObjectNo) - 1 : number;
        try {
            std::lock_guard<std::mutex> ids(g_pNet_blcok_MeshID_List);
            g_pblockloadIDlist.push_back(entry);
        } catch (const std::bad_alloc &) {
            // Only bookkeeping: the download goes ahead.
        }
    }
    return 0;
}

int32_t net_BlockL_GetMeshIdBysubPath(const char *path, int64_t *code, int32_t *index)
{
    if (path == nullptr || code == nullptr || index == nullptr) {
        return GD_ERR_FAILED;
    }
    std::string_view rest(path);
    std::string_view directory;
    std::string_view name;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (slash == std::string_view::npos) {
            name = part;
            break;
        }
        if (!part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos) {
            directory = part;
        }
        rest.remove_prefix(slash + 1);
    }
    const std::size_t underscore = name.rfind('_');
    const std::size_t dat = name.rfind(".dat");
    if (directory.empty() || underscore == std::string_view::npos || dat == std::string_view::npos ||
        dat <= underscore + 1 || dat + 4 != name.size()) {
        return GD_ERR_FAILED;
    }
    const std::string_view number = name.substr(underscore + 1, dat - underscore - 1);
    // At most 18 digits in all, so that the code fits.
    if (number.find_first_not_of("0123456789") != std::string_view::npos || directory.size() + number.size() > 18 ||
        number.size() > 9) {
        return GD_ERR_FAILED;
    }
    int64_t value = 0;
    for (const char c : directory) {
        value = value * 10 + (c - '0');
    }
    int32_t n = 0;
    for (const char c : number) {
        value = value * 10 + (c - '0');
        n = n * 10 + (c - '0');
    }
    *code = value;
    *index = n;
    return 0;
}

int32_t net_BlockL_ContrlMeshIDByTaskPath(const char *paths, int32_t status)
{
    if (paths == nullptr || status != GPI_NET_FINISHED) {
        return 0;
    }
    std::lock_guard<std::mutex> ids(g_pNet_blcok_MeshID_List);
    netmap::forEachPath(paths, [](const std::string &one) {
        int64_t code = 0;
        int32_t index = 0;
        if (net_BlockL_GetMeshIdBysubPath(one.c_str(), &code, &index) == 0) {
            g_pblockloadIDlist.remove_if([code](const BlockMeshId &e) { return e.llCode == code; });
        }
    });
    return 0;
}

int32_t net_BlockL_Clear(void)
{
    {
        std::lock_guard<std::mutex> recv(g_pNet_blcok_RecvCallback);
        clearReceiveBuffer();
    }
    std::lock_guard<std::mutex> tasks(g_pNet_blcok_Task_List);
    g_pblockloadTaskList.clear();
    std::lock_guard<std::mutex> ids(g_pNet_blcok_MeshID_List);
    g_pblockloadIDlist.clear();
    g_stblockMapRect = tagGRECT{};
    return 0;
}
