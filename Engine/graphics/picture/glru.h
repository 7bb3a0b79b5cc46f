/*
 * Picture cache (LRU_): a fixed array of nodes on a most-recently-used list,
 * found through an open-addressing hash table keyed by picture id, with a
 * byte budget and two rules for very large pictures (big-picture slots and
 * one "huge" picture above the whole budget). Used by the picture facade
 * (general pictures) and the image manager (logo and mark pools).
 */
#ifndef NAVI_ENGINE_GLRU_H
#define NAVI_ENGINE_GLRU_H

#include "Engine/graphics/ggi_services.h"

GEXTERN_C_BEGIN

#define GLRU_MAX_NODES 100

typedef struct tagGLRUNODE {
    int32_t nIndex;
    tagGBITMAP *pstBitmap;   /* owned by the cache */
    tagGPICATTR stKey;       /* request the picture was put in under; pnAngle is the node's own copy */
    int32_t bFree;
    int32_t nPrev, nNext;
} tagGLRUNODE;

typedef struct tagGLRULIST {
    int32_t nMaxNode;
    int32_t nNodeCount;
    tagGLRUNODE astNode[GLRU_MAX_NODES];
    int32_t nFreeHead;
    int32_t nHead;           /* most recently used */
    int32_t nTail;           /* least recently used */
    int32_t nHashSize;
    int32_t anHash[GLRU_MAX_NODES];
    int32_t nUsedBytes;
    int32_t nMaxBytes;       /* -1: no budget */
    int32_t bHugeHeld;
    int32_t nHugeAux;
    int32_t nHugeNode;
    int32_t nBigSlotCount;
    int32_t nBigMinBytes;
    int32_t nBigUsed;
    int32_t *pnBigAge;
    int32_t *pnBigNode;
} tagGLRULIST;

/* Sets a zeroed list up with nodeCount nodes (at most 100), hashSize hash
 * entries (at most 100) and a byte budget (-1 none). 0. */
int32_t LRU_Initialize(tagGLRULIST *list, int32_t nodeCount, int32_t hashSize, int32_t maxBytes);
/* Frees every picture, texture and angle copy; the list is left empty. */
int32_t LRU_DeInitialize(tagGLRULIST *list);
/* 0 and the node (now most recently used) when id is cached under the
 * request's key; -1 otherwise. */
int32_t LRU_Inquiry(tagGLRULIST *list, int32_t id, const tagGPICATTR *request, tagGLRUNODE **node);
/* The first free node (still marked free); -1 and null when none. */
int32_t LRU_GetFree(tagGLRULIST *list, tagGLRUNODE **node);
/* Enters a filled node: hash, head of the list, byte and big/huge rules. 0. */
int32_t LRU_Insert(tagGLRULIST *list, tagGLRUNODE *node);
/* Removes a node and frees its picture: 0; 1 for a null list or node. */
int32_t LRU_DeleteNode(tagGLRULIST *list, tagGLRUNODE *node);
/* Removes the least recently used node: 0; -1 when empty. */
int32_t LRU_DeleteTail(tagGLRULIST *list);
void LRU_ResetHase(tagGLRULIST *list);
/* 1 when both requests carry equal angle lists (both none, or the same values). */
int32_t LRU_IsAngleEqual(const tagGPICATTR *a, const tagGPICATTR *b);
void LRU_SetHead(tagGLRULIST *list, tagGLRUNODE *node);

/* Copies the key members of a request, with an own copy of its angle list
 * (false when that copy cannot be allocated). */
int32_t LRU_CopyKey(tagGPICATTR *dst, const tagGPICATTR *src);
void LRU_FreeKey(tagGPICATTR *key);
/* 1 when the stored key matches id's request: unFlags, nDstWidth, nDstHeight,
 * nUserKey and the angle list. */
int32_t LRU_KeyEqual(const tagGPICATTR *stored, const tagGPICATTR *request);

GEXTERN_C_END

#endif
