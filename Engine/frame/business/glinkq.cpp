/*
 * Link queues (see glinkq.h).
 *
 * All queues share one 2,048-byte random-access arena. A queue's lock only
 * serialises that queue, while the main thread, the position-input thread and
 * the position-dispatch thread use different queues at the same time, so the
 * arena has a lock of its own, always taken innermost (queue lock, then arena
 * lock).
 */
#include "Engine/frame/business/glinkq.h"

#include <cstring>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gmem.h"

namespace {

tagGRANDOMALLOCATOR s_stArena;
void *s_pArenaBuffer = nullptr;
GHANDLE s_hArenaLock = nullptr;

// Queue headers and nodes both come from here, so a full arena shows up as a null queue in
// GLINKQ_InitQueue and as result 2 in GLINKQ_EnQueue.
void *linkq_Alloc(size_t size)
{
    GPI_Lock(s_hArenaLock);
    void *p = s_pArenaBuffer ? mem_RanAllocator_Malloc(&s_stArena, size) : nullptr;
    GPI_UnLock(s_hArenaLock);
    return p;
}

void linkq_Free(void *p)
{
    GPI_Lock(s_hArenaLock);
    // After GLINKQ_Cleanup there is nothing to return: the block went away with the arena buffer.
    if (s_pArenaBuffer) {
        mem_RanAllocator_Free(&s_stArena, p);
    }
    GPI_UnLock(s_hArenaLock);
}

}  // namespace

int32_t GLINKQ_Startup(void)
{
    std::memset(&s_stArena, 0, sizeof(s_stArena));
    s_pArenaBuffer = Gmalloc(GLINKQ_ARENA_SIZE);
    if (!s_pArenaBuffer) {
        return -1;
    }
    s_hArenaLock = GPI_CreateLock();
    if (!s_hArenaLock) {
        // A non-null s_pArenaBuffer is what tells the other functions that the arena is usable, so
        // it is taken back when the lock is missing.
        Gfree(s_pArenaBuffer);
        s_pArenaBuffer = nullptr;
        return -1;
    }
    // Clearing comes first; done after mem_RanAllocator_Init it would erase whatever the allocator
    // keeps in the buffer.
    std::memset(s_pArenaBuffer, 0, GLINKQ_ARENA_SIZE);
    mem_RanAllocator_Init(&s_stArena, s_pArenaBuffer, GLINKQ_ARENA_SIZE);
    return 0;
}

int32_t GLINKQ_Create(void)
{
    return GLINKQ_Startup() == 0 ? 1 : 0;
}

void GLINKQ_Cleanup(void)
{
    if (s_pArenaBuffer) {
        Gfree(s_pArenaBuffer);
        s_pArenaBuffer = nullptr;
    }
    std::memset(&s_stArena, 0, sizeof(s_stArena));
    GPI_DestroyLock(s_hArenaLock);
    s_hArenaLock = nullptr;
}

void GLINKQ_Destroy(void)
{
    GLINKQ_Cleanup();
}

tagGLINKQUEUE *GLINKQ_InitQueue(void)
{
    auto *queue = static_cast<tagGLINKQUEUE *>(linkq_Alloc(sizeof(tagGLINKQUEUE)));
    if (!queue) {
        return nullptr;
    }
    queue->pHead = nullptr;
    queue->pTail = nullptr;
    queue->hSemaphore = GPI_CreateSemaphore();
    queue->hLock = GPI_CreateLock();
    // If either handle is missing, both are given up and the header goes back, so a failed call
    // uses up no arena space.
    if (!queue->hSemaphore || !queue->hLock) {
        GPI_DestroySemaphore(queue->hSemaphore);
        GPI_DestroyLock(queue->hLock);
        linkq_Free(queue);
        return nullptr;
    }
    return queue;
}

// The caller must make sure that no other thread still uses the queue, because its lock and header
// are gone on return. The header is freed last since both handles are read from it.
int32_t GLINKQ_DestroyQueue(tagGLINKQUEUE *queue)
{
    if (!queue) {
        return 1;
    }
    GPI_Lock(queue->hLock);
    tagGLINKQNODE *node = queue->pHead;
    while (node) {
        tagGLINKQNODE *next = node->pNext;
        linkq_Free(node);
        node = next;
    }
    queue->pHead = queue->pTail = nullptr;
    GPI_UnLock(queue->hLock);
    GPI_DestroyLock(queue->hLock);
    GPI_DestroySemaphore(queue->hSemaphore);
    linkq_Free(queue);
    return 0;
}

int32_t GLINKQ_EnQueue(tagGLINKQUEUE *queue, void *msg, uint32_t len)
{
    if (!queue) {
        return 2;
    }
    GPI_Lock(queue->hLock);
    auto *node = static_cast<tagGLINKQNODE *>(linkq_Alloc(sizeof(tagGLINKQNODE)));
    if (!node) {
        GPI_UnLock(queue->hLock);
        return 2;
    }
    node->pMsg = msg;
    node->nLen = len;
    node->pNext = nullptr;
    if (queue->pTail) {
        queue->pTail->pNext = node;
    } else {
        queue->pHead = node;
    }
    queue->pTail = node;
    // Linking and signalling share one hold of the lock, as do the empty check and the reset in
    // GLINKQ_DeQueue. A reset therefore cannot wipe out the signal of a node that is still queued.
    GPI_TriggerSemaphore(queue->hSemaphore);
    GPI_UnLock(queue->hLock);
    return 0;
}

int32_t GLINKQ_DeQueue(tagGLINKQUEUE *queue, void **msg, uint32_t *len)
{
    if (!queue) {
        return 0;
    }
    GPI_Lock(queue->hLock);
    tagGLINKQNODE *node = queue->pHead;
    if (!node) {
        // This call does not wait. The semaphore is reset when the queue is found empty, not when
        // the last message is taken, so a consumer that drains the queue calls until it gets 0.
        GPI_ResetSemaphore(queue->hSemaphore);
        GPI_UnLock(queue->hLock);
        return 0;
    }
    queue->pHead = node->pNext;
    // Without this the tail would point at the node freed below, and the next GLINKQ_EnQueue would
    // link behind it.
    if (!queue->pHead) {
        queue->pTail = nullptr;
    }
    if (msg) {
        *msg = node->pMsg;
    }
    if (len) {
        *len = node->nLen;
    }
    linkq_Free(node);
    GPI_UnLock(queue->hLock);
    return 1;
}

int32_t GLINKQ_QueueEmpty(tagGLINKQUEUE *queue)
{
    if (!queue) {
        return 1;
    }
    // Taken under the queue's lock: producers on other threads write the head.
    GPI_Lock(queue->hLock);
    const int32_t empty = queue->pHead ? 0 : 1;
    GPI_UnLock(queue->hLock);
    return empty;
}

// Walks the whole list under the lock. The count can be out of date as soon as the lock is
// released.
int32_t GLINKQ_QueueLength(tagGLINKQUEUE *queue)
{
    if (!queue) {
        return 0;
    }
    GPI_Lock(queue->hLock);
    int32_t count = 0;
    for (const tagGLINKQNODE *node = queue->pHead; node; node = node->pNext) {
        ++count;
    }
    GPI_UnLock(queue->hLock);
    return count;
}

void GLINKQ_MEM_Initialize(void *buffer, size_t size)
{
    GPI_Lock(s_hArenaLock);
    mem_RanAllocator_Init(&s_stArena, buffer, size);
    GPI_UnLock(s_hArenaLock);
}

// Blocks taken here come out of the arena the queues use and so leave less room for waiting
// messages.
void *GLINKQ_MEM_Malloc(size_t size)
{
    return linkq_Alloc(size);
}

void GLINKQ_MEM_Free(void *p)
{
    linkq_Free(p);
}
