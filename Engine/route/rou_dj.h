/*
 * Search queue of route planning: one priority queue of search elements per
 * search direction, ordered by cost (u32, saturating at UINT32_MAX; every
 * cost up to and including UINT32_MAX orders correctly).
 *
 * The cheapest elements sit sorted in a 256-slot ring; everything dearer sits
 * unsorted in blocks of up to 256 elements, each with a cost range, ordered by
 * range. Every element in the ring costs less than the lowest cost of the
 * first block. An insert is a bisection and an append; only the block that
 * comes to the front is ever sorted. Block arrays come from a shared pool of
 * element arrays (recycle mode, rou_mem.h), so a warm search takes nothing
 * from the system.
 *
 * Used by the bidirectional search (two queues in its search handle) and the
 * plan driver; calls only rou_mem. Nothing here locks.
 */
#ifndef NAVI_ENGINE_ROU_DJ_H
#define NAVI_ENGINE_ROU_DJ_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/route/rou_mem.h"

GEXTERN_C_BEGIN

struct tagVMPATHELEMENT;

/* Search element: one link reached by a search front. */
typedef struct tagVMDJELEMENT {
    tagGVAEOBJECTID link;            /* the link reached */
    uint8_t direction;               /* 0 forward search, 1 backward search */
    uint8_t sense;                   /* 0 along the link's direction, 1 against it, 4 no arc record */
    uint16_t flags;                  /* ROU_DJ_FLAG_* and the road type in bits 4-7 */
    uint32_t cost;                   /* cost from the origin to the end of this link: the queue key */
    uint32_t distance;               /* length from the origin, 0.1 m */
    uint32_t length;                 /* length of this link taken into account, 0.1 m */
    struct tagVMPATHELEMENT *path;   /* path element of the previous link */
    uint32_t run;                    /* run length handed between turn costs */
} tagVMDJELEMENT;

#define ROU_DJ_SENSE_ALONG 0
#define ROU_DJ_SENSE_AGAINST 1
#define ROU_DJ_SENSE_NO_ARC 4

#define ROU_DJ_FLAG_TURN_VALUE 0x0002u   /* a turn value applied */
#define ROU_DJ_FLAG_VIOLATION 0x0004u    /* the cost function reported a violation */
#define ROU_DJ_FLAG_TOLL 0x0008u         /* toll link */
#define ROU_DJ_FLAG_ROAD_TYPE_SHIFT 4    /* bits 4-7: road type */
#define ROU_DJ_FLAG_ROAD_TYPE_MASK 0x00F0u
#define ROU_DJ_FLAG_NO_LENGTH 0x8000u    /* the element covers no length */

/* Path element: the chain of links back to the origin (reversed when the path
 * is assembled). */
typedef struct tagVMPATHELEMENT {
    tagGVAEOBJECTID link;
    uint32_t flags;                  /* bit 0 sense, bits 1-11 element flags; level 0: length / 16 in bits 12-31 */
    struct tagVMPATHELEMENT *next;   /* towards the origin while searching */
} tagVMPATHELEMENT;

#define ROU_PATH_FLAG_SENSE 0x1u
#define ROU_PATH_FLAG_CROSSING 0x2u      /* inserted by the crossing expansion */
#define ROU_PATH_FLAG_ELEMENT_MASK 0xFFEu
#define ROU_PATH_LENGTH_SHIFT 12

#define ROU_DJ_RING_SIZE 256             /* slots of the sorted ring */
#define ROU_DJ_BLOCK_ELEMENTS 256        /* elements of one block array */
#define ROU_DJ_FIRST_BLOCKS 128          /* block descriptors at start */
#define ROU_DJ_MIN_BLOCKS 64             /* smallest capacity of a grown block array */
#define ROU_DJ_QUEUES 2                  /* one queue per search direction */

/* Bytes of one element array of the array pool. */
#define ROU_DJ_ARRAY_BYTES ((uint32_t)(sizeof(tagVMDJELEMENT *) * ROU_DJ_BLOCK_ELEMENTS))

/* Block descriptor: every element costs at least lowest; within the block the
 * elements are in no order. */
typedef struct tagVMDJBLOCK {
    uint32_t lowest;
    uint32_t highest;
    int32_t count;
    tagVMDJELEMENT **elements;       /* array of ROU_DJ_BLOCK_ELEMENTS pointers from the array pool */
} tagVMDJBLOCK;

typedef struct tagVMDJQUEUE {
    int32_t blockCapacity;           /* descriptors the block array can hold */
    int32_t blockCount;              /* blocks in use */
    tagVMDJBLOCK *blocks;            /* ordered by cost range */
    int32_t blockTotal;              /* elements held in blocks */
    tagVMDJELEMENT *ring[ROU_DJ_RING_SIZE];  /* sorted by cost from head to tail */
    int32_t head;
    int32_t tail;
    int32_t ringCount;
    int32_t iterPos;                 /* walk: 0 in the ring, n in block n - 1 */
    int32_t iterIndex;               /* walk: index of the element last returned */
    tagVMELEMENTPOOL *arrayPool;     /* element arrays, shared by both queues */
    tagVMDJELEMENT *mark[ROU_DJ_BLOCK_ELEMENTS];  /* scratch for block splits */
    /* Beyond the 32-bit record: */
    int32_t iterCurrent;             /* walk: the element last returned is still queued */
} tagVMDJQUEUE;

/* queues: the search handle's two queues (forward, backward). Allocates their
 * block arrays (ROU_DJ_FIRST_BLOCKS descriptors each), clears rings and
 * scratch and binds arrayPool, a recycle-mode pool of ROU_DJ_ARRAY_BYTES
 * elements. 0, or ROU_MEM_FAILED (nothing is left allocated). */
int32_t rou_DjInit(tagVMDJQUEUE *queues, tagVMELEMENTPOOL *arrayPool);
/* Empties both queues, clears the scratch and resets the array pool. */
void rou_DjReset(tagVMDJQUEUE *queues);
/* Frees both block arrays (the array pool belongs to the caller). */
void rou_DjUnInit(tagVMDJQUEUE *queues);

/* Inserts element by its cost. In the ring an element goes before the
 * elements of equal cost. 0, or ROU_MEM_FAILED when the queue needed memory
 * that the system refused: the element is then not queued and the queue is
 * as it was. */
int32_t rou_DjInsert(tagVMDJQUEUE *queue, tagVMDJELEMENT *element);
/* Inserts a copy of descriptor at index (0 to blockCount), doubling the block
 * array when it is full (to at least ROU_DJ_MIN_BLOCKS). 0, or ROU_MEM_FAILED
 * (queue unchanged, also for an index out of range). */
int32_t rou_InsertNewBlock(tagVMDJQUEUE *queue, const tagVMDJBLOCK *descriptor, int32_t index);
/* Removes and returns the cheapest element; NULL when the queue is empty. */
tagVMDJELEMENT *rou_DjDeleteMin(tagVMDJQUEUE *queue);

/* Walk over every queued element: the ring from head to tail, then the blocks
 * in order, each in array order. NULL at the end. */
tagVMDJELEMENT *rou_FirstDj(tagVMDJQUEUE *queue);
tagVMDJELEMENT *rou_NextDj(tagVMDJQUEUE *queue);
/* Removes the element the walk returned last; the next step of the walk goes
 * on with the element after it. Does nothing when there is none. */
void rou_RemoveCurrentDj(tagVMDJQUEUE *queue);

/* Number of queued elements. */
int32_t rou_DjCount(const tagVMDJQUEUE *queue);

/* ---- The search handle's memory -------------------------------------------- */

/* Pools, arena and queues created with a search handle, with the sizes the
 * planner fixes: the queues and the search-element pool are reset before each
 * search pass, the path-element pool and the arena before each plan. */
typedef struct tagVMSEARCHMEMORY {
    tagVMCHUNKARENA arena;           /* ROU_SEARCH_ARENA_FIRST, growth ROU_SEARCH_ARENA_GROWTH */
    tagVMELEMENTPOOL pathPool;       /* tagVMPATHELEMENT, bump mode */
    tagVMELEMENTPOOL upLinkPool;     /* up-link records, recycle mode */
    tagVMELEMENTPOOL elementPool;    /* tagVMDJELEMENT, recycle mode */
    tagVMELEMENTPOOL arrayPool;      /* queue element arrays, recycle mode */
    tagVMDJQUEUE queues[ROU_DJ_QUEUES];
} tagVMSEARCHMEMORY;

/* 0, or ROU_MEM_FAILED with everything already freed. */
int32_t rou_SearchMem_Init(tagVMSEARCHMEMORY *memory);
/* Before a search pass: queues (with their arrays) and search elements. */
void rou_SearchMem_ResetPass(tagVMSEARCHMEMORY *memory);
/* Before a plan: the pass's memory, path elements, up-link records and the
 * whole arena. */
void rou_SearchMem_ResetPlan(tagVMSEARCHMEMORY *memory);
void rou_SearchMem_UnInit(tagVMSEARCHMEMORY *memory);

GEXTERN_C_END

#endif
