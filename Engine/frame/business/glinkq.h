/*
 * Link queues: the business layer's thread-safe message queues (the main
 * message queue, the location input queue). Every queue header and node of
 * the process comes from one 2,048-byte arena, so the arena bounds how many
 * messages wait in all link queues together. A node does not own its
 * message: the producer allocates it and the consumer frees it.
 */
#ifndef NAVI_ENGINE_GLINKQ_H
#define NAVI_ENGINE_GLINKQ_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define GLINKQ_ARENA_SIZE 2048

typedef struct tagGLINKQNODE {
    void *pMsg;
    uint32_t nLen;
    struct tagGLINKQNODE *pNext;
} tagGLINKQNODE;

typedef struct tagGLINKQUEUE {
    tagGLINKQNODE *pHead;
    tagGLINKQNODE *pTail;
    GHANDLE hSemaphore;   /* signalled once per enqueued message */
    GHANDLE hLock;
} tagGLINKQUEUE;

/* Takes the node arena; 0, or -1 when it cannot be allocated. */
int32_t GLINKQ_Startup(void);
/* Same work as GLINKQ_Startup; 1 on success, 0 on failure. */
int32_t GLINKQ_Create(void);
void GLINKQ_Cleanup(void);
void GLINKQ_Destroy(void);

/* A new empty queue; null when the arena is full. */
tagGLINKQUEUE *GLINKQ_InitQueue(void);
/* Frees the nodes (not the messages), the lock, the semaphore and the header;
 * 1 for a null queue, else 0. */
int32_t GLINKQ_DestroyQueue(tagGLINKQUEUE *queue);
/* Appends a message and signals the semaphore; 0, or 2 when no node can be
 * allocated (nothing changes). */
int32_t GLINKQ_EnQueue(tagGLINKQUEUE *queue, void *msg, uint32_t len);
/* Takes the oldest message; 1, or 0 when the queue is empty. Outs may be null. */
int32_t GLINKQ_DeQueue(tagGLINKQUEUE *queue, void **msg, uint32_t *len);
/* 1 when null or empty. */
int32_t GLINKQ_QueueEmpty(tagGLINKQUEUE *queue);
int32_t GLINKQ_QueueLength(tagGLINKQUEUE *queue);

void GLINKQ_MEM_Initialize(void *buffer, size_t size);
void *GLINKQ_MEM_Malloc(size_t size);
void GLINKQ_MEM_Free(void *p);

GEXTERN_C_END

#endif
