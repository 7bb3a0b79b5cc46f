/*
 * Details around one POI and around the search box: the gates (entrances and
 * exits) of a POI with their icon, the POIs of its settlement area, its
 * related POIs, and the characters or words that may come next in the
 * keyword being typed.
 *
 * A middle-layer module, called through the middle facade on the caller's
 * thread. It asks the POI kernel (MEK_POI_*) and turns the kernel's outputs
 * into plain lists. Gate, settlement and related lists are allocated per call
 * and freed by their Free call; the candidate list is the module's own and
 * stays valid until the next request.
 */
#ifndef NAVI_ENGINE_POI_DETAIL_H
#define NAVI_ENGINE_POI_DETAIL_H

#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Units of a gate, settlement or related POI name. */
#define GPOI_DETAIL_NAME_UNITS 64
/* Units of a settlement entry's code text (its ordering key). */
#define GPOI_SETT_CODE_UNITS 4

/* ---- Kernel outputs ---------------------------------------------------------------- */

/* One gate of a POI as the kernel gives it. */
typedef struct tagVMPOIGATE {
    uint8_t u8LayerID;
    uint8_t u8Rev;
    uint16_t u16AdareaID;
    uint32_t unMeshID;
    int32_t lObjectID;
    int32_t lGateType;
    uint16_t usValue1;
    uint16_t usValue2;
    int32_t x;
    int32_t y;
    int32_t lReserved;
    GCHAR szName[GPOI_DETAIL_NAME_UNITS];
} tagVMPOIGATE;

/* The gates of a POI (MEK_POI_GetGateInfo): the object fields of the first
 * gate POI and the gate group (the icon's key), the count and the gates. */
typedef struct tagVMPOIGATEINFO {
    uint8_t u8LayerID;
    uint8_t u8Rev;
    uint16_t u16AdareaID;
    uint32_t unMeshID;
    int32_t lGroup;
    int32_t lGateCount;
    tagVMPOIGATE *pGate;
} tagVMPOIGATEINFO;

/* Flags of a kernel relation record. */
#define GVMPOI_REL_RELATED 0x01     /* a related POI */
#define GVMPOI_REL_SETTLEMENT 0x02  /* a POI of the same settlement area */

typedef struct tagVMPOIRELATION {
    uint8_t ucFlags;
    int32_t lValue1;
    int32_t lValue2;
    GCHAR szCode[GPOI_SETT_CODE_UNITS];
    GCHAR szName[GPOI_DETAIL_NAME_UNITS];
} tagVMPOIRELATION;

/* The relation records of a POI (MEK_POI_GetRelationInfo). */
typedef struct tagVMPOIRELATIONINFO {
    int32_t lCount;
    tagVMPOIRELATION *pRecord;
} tagVMPOIRELATIONINFO;


/* ---- Lists handed to the application ----------------------------------------------- */

typedef struct tagGPOIGATE {
    int32_t lGateType;
    int16_t sValue1;
    int16_t sValue2;
    int32_t x;
    int32_t y;
    GCHAR szName[GPOI_DETAIL_NAME_UNITS];
} tagGPOIGATE;

/* The gate icon: the map's picture of the gate group (held by the module). */
typedef struct tagGPOIGATEICON {
    void *pImage;
    int32_t lImageCount;
} tagGPOIGATEICON;

typedef struct tagGPOIGATELIST {
    int32_t lGateCount;
    tagGPOIGATE *pGate;
    tagGPOIGATEICON *pIcon;   /* null when the map has no icon */
} tagGPOIGATELIST;

typedef struct tagGSETTAREA {
    int32_t lValue1;
    int32_t lValue2;
    GCHAR szCode[GPOI_SETT_CODE_UNITS];
    GCHAR szName[GPOI_DETAIL_NAME_UNITS];
} tagGSETTAREA;

typedef struct tagGSETTAREAINFO {
    int32_t lReserved;
    int32_t lCount;
    tagGSETTAREA *pEntry;
} tagGSETTAREAINFO;

typedef struct tagGRELATIONSHIPPOI {
    int32_t lValue1;
    int32_t lValue2;
    GCHAR szName[GPOI_DETAIL_NAME_UNITS];
} tagGRELATIONSHIPPOI;

typedef struct tagGRELATIONSHIPPOILIST {
    int32_t lCount;
    tagGRELATIONSHIPPOI *pPoi;
} tagGRELATIONSHIPPOILIST;

/* The most candidates a candidate list holds. */
#define GPOI_MAX_CANDIDATES 512
/* Units of a candidate word: at most 17 and the terminator. */
#define GPOI_CANDIDATE_WORD_UNITS 18
#define GPOI_CANDIDATE_KEYWORD_UNITS 64

/* Item types of a candidate list. */
#define GPOI_CANDIDATE_CHARS 0
#define GPOI_CANDIDATE_WORDS 1

typedef struct tagGCANDIDATECHAR {
    GCHAR wChar;
    uint32_t unValue;     /* how often the character comes next */
} tagGCANDIDATECHAR;

typedef struct tagGCANDIDATEWORD {
    uint8_t ucLength;
    GCHAR szWord[GPOI_CANDIDATE_WORD_UNITS];
} tagGCANDIDATEWORD;

typedef struct tagGCANDIDATELIST {
    int16_t sCount;          /* candidates kept, at most 512 */
    int16_t sReported;       /* the kernel's count (saturated at 32,767) */
    void *pItems;            /* tagGCANDIDATECHAR or tagGCANDIDATEWORD items */
    uint8_t ucType;          /* GPOI_CANDIDATE_CHARS or GPOI_CANDIDATE_WORDS */
} tagGCANDIDATELIST;

/* Input types of a candidate request: 0, 1 names; 2 admin areas; 3, 4
 * addresses; 5 crossings; 6 roads. */
typedef struct tagGCANDIDATEREQUEST {
    int32_t lInputType;
    GCHAR szKeyword[GPOI_CANDIDATE_KEYWORD_UNITS];
} tagGCANDIDATEREQUEST;

/* The gates of poi: 0; 1 null argument; 2 out of memory (nothing allocated);
 * 3 no gates. Freed with POI_FreePOIGateInfo. */
int32_t POI_GetPOIGateInfo(const tagGPOI *poi, tagGPOIGATELIST **gates);
/* Frees a gate list and sets *gates to null: 0, 1 for a null argument. */
int32_t POI_FreePOIGateInfo(tagGPOIGATELIST **gates);
/* The POIs of poi's settlement area (possibly none of the kernel's records),
 * ordered by the value of their code text: 0; 1 null argument; 2 out of
 * memory; 3 kernel failure or no relation records at all. */
int32_t POI_GetSettAreaInfo(const tagGPOI *poi, tagGSETTAREAINFO **info);
int32_t POI_FreeSettAreaInfo(tagGSETTAREAINFO **info);
/* The related POIs of poi (possibly none): 0; 1 null argument or a negative
 * lAdminCode or lIndex; 2 out of memory; 3 kernel failure. */
int32_t POI_GetRelationshipPOI(const tagGPOI *poi, tagGRELATIONSHIPPOILIST **related);
int32_t POI_FreeRelationshipPOI(tagGRELATIONSHIPPOILIST **related);
/* Orders n settlement entries by the numeric value of their code text,
 * ascending, by insertion in front of every earlier entry not below it
 * (entries of equal value end in reverse order of arrival). */
void POI_SettSort(tagGSETTAREA *entries, int32_t n);
/* The candidates that may follow request's keyword: *list is set to null
 * first, then to the module's list. 0; 1 null argument or an input type
 * outside 0..6; 3 none; 9 no prediction data for the area. */
int32_t POI_GetCandidateList(const tagGCANDIDATEREQUEST *request, tagGCANDIDATELIST **list);

GEXTERN_C_END

#endif
