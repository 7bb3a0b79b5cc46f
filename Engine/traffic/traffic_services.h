/*
 * What the engine frame uses of traffic and the online services: the
 * business-layer modules for traffic (GTMC_*), buses (GBUS_*), probe upload
 * (GPCD_*), traffic boards (GTFB_*), user traffic events (GTIR_*), weather
 * (GWTH_*) and the user-POI layer (GUGC_*); their middle-layer managers; the
 * online services' result getters (VMNET_UGC_*, VMNET_POI_*, VMNET_BUS_*);
 * and what the network core calls of the online services: their reply
 * handlers, the release of their results and their parameters.
 */
#ifndef NAVI_ENGINE_TRAFFIC_SERVICES_H
#define NAVI_ENGINE_TRAFFIC_SERVICES_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/business/gpub.h"

GEXTERN_C_BEGIN

/* ---- Traffic (TMC, TPEG) ------------------------------------------------- */

int32_t GTMC_Startup(void);
int32_t GTMC_Cleanup(void);
/* Applies a queued traffic result; 0, or non-zero when nothing was applied. */
int32_t GTMC_TMCUpdate(const tagGMAINMSG *result);
int32_t TMC_Startup(void);
int32_t TMC_Cleanup(void);
int32_t TPEG_Startup(void);
int32_t TPEG_Cleanup(void);
/* Free the event lists when real-time traffic is switched off. */
int32_t TMC_CloseReleaseEventInfo(void);
int32_t TPEG_CloseReleaseEventInfo(void);
/* Resets the live-traffic module's state (guidance stops). */
void TPEG_InitGloableVariable(void);
/* The traffic manager's selected city (-1: select again at the next request). */
void TMC_SetSelectedCity(int32_t city);
/* The map data's update notice (the map module passes it on): when the key's
 * third word is the traffic module's current city, that city's traffic
 * information is dropped and loaded again; the reload's result. */
int32_t traf_NotifyTmcUpdated(const tagGVAEOBJECTID *key);

/* A traffic event in the traffic layer's layout (436 bytes). */
typedef struct tagTRAFEVENTREC {
    int32_t nFirst;             /* not 0 for a real event; a congestion section: its traffic state */
    int32_t nX, nY, nZ;         /* position */
    tagGVAEOBJECTID stRoadID;   /* the fifth word */
    GCHAR aszText[3][64];
    int32_t anTime[4], nSpare;
    int32_t nDistance;          /* metres, the last word */
} tagTRAFEVENTREC;
typedef struct tagGROADSTATE { int32_t nSpeed; int8_t cState; uint8_t aucPad[3]; } tagGROADSTATE;
/* Live state of one road: first id word with its second byte = direction flag, words 2 and 3; 0 known. */
int32_t traf_GetRoadState(uint32_t word0, uint32_t word1, uint32_t word2, tagGROADSTATE *out);
/* The current traffic events: events receives a pointer to the list
 * (tagTRAFEVENTREC, owned by the traffic module), count their number; 0. */
int32_t traf_GetEventInfo(void *events, int32_t *count);

/* ---- Buses --------------------------------------------------------------- */

int32_t GBUS_Startup(void);
int32_t GBUS_Clearup(void);
int32_t BUS_Startup(void);
int32_t BUS_Cleanup(void);

/* A bus route as the map draws it: the bus module's travel scheme seen
 * through the fields the map reads. Legs (rides) in order, each with its
 * stations in order and its shape; coordinates in millionths of a degree.
 * The bus module owns the memory; the map view only reads it while it is
 * set as the public state's bus line data. */
#define GBUS_STATION_FIRST 0      /* first boarding stop of the route */
#define GBUS_STATION_LAST 1       /* final alighting stop */
#define GBUS_STATION_PASSED 2     /* a stop passed, or the alighting stop before a transfer */
#define GBUS_STATION_TRANSFER 3   /* boarding stop of a transfer */
typedef struct tagGBUSSTATION {
    uint8_t u8Kind;               /* GBUS_STATION_* */
    int32_t x;
    int32_t y;
} tagGBUSSTATION;
typedef struct tagGBUSLEG {
    int32_t lStationCount;
    tagGBUSSTATION *pstStations;
    int32_t lPointCount;
    tagGPOINT *pstPoints;         /* the leg's shape: x, y, z */
} tagGBUSLEG;
typedef struct tagGBUSROUTE {
    int16_t nLegCount;
    tagGBUSLEG *pstLegs;
} tagGBUSROUTE;

/* The station shown on the map with its text (140 bytes in the bus module's
 * display list; one record of it is handed to MAPPUB_SetBusStationInfo). */
#define GBUS_STATION_TEXT_UNITS 64
typedef struct tagBUSSTATIONINFO {
    int32_t lKind;                /* GBUS_STATION_* */
    int32_t x;
    int32_t y;
    GCHAR szText[GBUS_STATION_TEXT_UNITS];
} tagBUSSTATIONINFO;

/* Start and destination of the last bus query (read by the map's bus
 * drawers): 0, or non-zero when an output is null. */
int32_t BUS_GetBusStartAndDest(tagGCOORD *start, tagGCOORD *dest);

/* ---- Probe upload -------------------------------------------------------- */

int32_t GPCD_Startup(void);
int32_t GPCD_Clearup(void);
void GPCD_ResultCallBack(int32_t status, int32_t task);
int32_t PCD_Startup(void);
int32_t PCD_Cleanup(void);

/* ---- Traffic boards ------------------------------------------------------ */

#define TFB_TEXT_UNITS 512

typedef struct tagTFBBOARD {
    int32_t lId;
    int32_t x;                        /* millionths of a degree */
    int32_t y;
    int32_t lDistance;                /* metres from the car, set by the sort */
    GCHAR szDescription[TFB_TEXT_UNITS];
    int32_t lType;                    /* type 1 boards are listed first */
} tagTFBBOARD;

typedef struct tagTFBBOARDLIST {
    int32_t nCount;
    tagTFBBOARD *pstBoards;
} tagTFBBOARDLIST;

/* A board picture ready for display (the picture itself is the board module's). */
typedef struct tagTFBBOARDPIC {
    int32_t lBoardId;
    tagGDATETIME stTime;
    GCHAR szStatus[TFB_TEXT_UNITS];
    void *pPicture;
} tagTFBBOARDPIC;

/* Business state of the traffic boards. */
typedef struct tagTFBPARAM {
    int32_t lUserListCity;            /* rounded admin code of the last user list request */
    int32_t bPicShown;
    uint32_t uRequestTime;
    uint32_t uRepeatTime;
    tagTFBBOARDPIC stShownPic;        /* board picture on the map */
    tagTFBBOARDLIST stProbeList;      /* boards of the car's city */
    tagTFBBOARDPIC stStatusPic;       /* last user-side picture */
    tagTFBBOARDLIST stUserList;       /* boards of the requested city */
    int32_t lClosestDist;
    int32_t lFirstDist;
    int32_t lRecedingDist;
    int32_t lStartupCity;
    int32_t lPicWidth;
    int32_t lPicHeight;
    uint32_t uStatusTick;             /* tick when the status picture arrived */
    int32_t lSortX;
    int32_t lSortY;
    int32_t bUserListValid;
} tagTFBPARAM;
extern tagTFBPARAM g_stTfbParam;

int32_t GTFB_Startup(void);
int32_t GTFB_Cleanup(void);
/* Mode 0: city board status; mode 1: board picture for the map. 0 when converted. */
int32_t GTFB_BoardNetToBl(const tagGMAINMSG *result, tagTFBBOARDPIC *picture, int32_t mode);
int32_t GTFB_BoardListNetToBl(const tagGMAINMSG *result, tagTFBBOARDLIST *list);
int32_t GTFB_SortTrafficBoardList(tagTFBBOARDLIST *list);
void GTFB_PcdRoadDescription(const tagGMAINMSG *result, uint32_t nowMs);
/* 1 while the board picture should stay on show, 0 when it should go. */
int32_t GTFB_bShowTrafficBoardPic(uint32_t nowMs);
void GTFB_ShowTrafficBoardPic(tagTFBBOARDPIC *picture);
/* 0 when the picture was hidden. */
int32_t GTFB_TrafficboardPicDisappear(void);
int32_t TFB_Startup(void);
int32_t TFB_Cleanup(void);

/* ---- User traffic events and weather -------------------------------------- */

typedef struct tagGTIREVENTLIST {
    int32_t nCount;
    void *pEvents;
} tagGTIREVENTLIST;
extern tagGTIREVENTLIST g_stTirEventList;

int32_t GTIR_Startup(void);
int32_t GTIR_Cleanup(void);
int32_t GTIR_TrafficEventNetToBl(const tagGMAINMSG *result, tagGTIREVENTLIST *events);
int32_t TIR_Startup(void);
int32_t TIR_Cleanup(void);
int32_t GWTH_Startup(void);
int32_t GWTH_Cleanup(void);

/* ---- User-POI layer ------------------------------------------------------ */

/* Account of the user-POI service (login kind 1 user name, 2 e-mail, 3 telephone). */
typedef struct tagVMNETUGCACCOUNT {
    int32_t lLoginKind;
    char szIdentity[64];
    char szPassword[64];
} tagVMNETUGCACCOUNT;

typedef struct tagGBLUGC {
    int32_t bLoggedIn;
    int32_t bRequestPending;          /* a sync was requested before the login */
} tagGBLUGC;
extern tagGBLUGC *g_pstBLUGC;

int32_t GUGC_Startup(void);
int32_t GUGC_Cleanup(void);
int32_t GUGC_RequestUgcData(void);
int32_t GUGC_SetDataVerion(void *serverTime);
int32_t GUGC_CheckDownLoad(void *pois);
int32_t GFreeUGCTemp(void);
int32_t UGC_Startup(void);
int32_t UGC_Cleanup(void);

/* ---- Online services: start, stop and result getters ---------------------- */

/* Result getters: 1 when data of that kind is present. */
int32_t VMNET_UGC_Init(const tagVMNETUGCACCOUNT *account);
int32_t VMNET_UGC_Uninit(void);
int32_t VMNET_UGC_GetUGCData(void **data, uint32_t *count, uint32_t kind);
int32_t VMNET_POI_Init(void);
int32_t VMNET_POI_Uninit(void);
int32_t VMNET_POI_GetData(void **data, uint32_t *count, uint32_t kind);

/* An online POI search request, filled by the POI middle module from a
 * public search condition; the POI worker sets the language. */
typedef struct tagNETPOISEARCHREQ {
    int32_t lPageSize;
    int32_t lPageNum;
    GCHAR szCity[64];            /* admin code in decimal, or empty */
    int32_t lDataType;           /* bit 0 POI, bit 1 road, bit 2 crossing; 0: POI */
    GCHAR szField[64];           /* "name", "address" or empty */
    GCHAR szCategory[128];       /* category codes joined by '|', or empty */
    GCHAR szKeywords[128];
    int32_t lCenterX;            /* millionths of a degree */
    int32_t lCenterY;
    int32_t lReserved;
    int32_t lRange;              /* metres */
    int32_t lSortRule;
    GCHAR szId[64];              /* POI id of a detail request */
    int32_t lLanguage;           /* 1 English, otherwise Chinese */
} tagNETPOISEARCHREQ;

/* Sends one online POI search (task VMNET_TASK_POI_SEARCH: by keyword,
 * VMNET_TASK_POI_SEARCH2: around a point). Non-zero when sent; the outcome
 * (a failure to send too) is reported through VMNET_NetRetNotifyCallback. */
int32_t VMNET_POI_Search(int32_t task, const tagNETPOISEARCHREQ *request);
int32_t VMNET_BUS_Init(void);
int32_t VMNET_BUS_Uninit(void);
int32_t VMNET_BUS_GetData(void **data, uint32_t *count, uint32_t kind);

/* ---- Online services: what the network core calls ------------------------- */

/* Reply handlers, by task range. Each gets a finished reply once (data valid
 * during the call, NUL-terminated, null when the request brought none) with
 * the platform status (1 finished, 0 failed, 5 timed out, 2 stopped) and
 * reports its result upward through VMNET_NetRetNotifyCallback. */
void InetBus_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task);
void T_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task);
void UGC_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task);
void AOS_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task);
void WEATHER_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task);
/* TPEG replies, with the response header text (null when none came). */
void RT_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task,
                             const char *headers);

/* The traffic-over-HTTP client (tasks 10001-10009). Each does nothing (the
 * state query gives -1) while the client does not exist. */
void VMNET_TMC_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task);
void VMNET_TMC_FreeData(tagVMNETDATA *data);
void VMNET_TMC_SetValue(const void *value);
int32_t VMNET_TMC_GetState(void);
int32_t VMNET_TMC_Uninit(void);

/* The MTR parser (probe upload, front traffic, traffic boards; tasks
 * 40001-40098). Each does nothing (0) while the parser does not exist. */
void MTR_ResultDataParse(const char *data, int32_t length, int32_t status, uint32_t task, const char *headers);
void MTR_FreeNotifyData(tagVMNETDATA **data, int32_t task);
int32_t MTR_SetParam(int32_t id, const void *value);
void VMNET_MTR_Uninit(void);

/* Release of result contents: TPEG messages, downloaded traffic events. */
int32_t RT_TpegFreeContent(void *content);
int32_t AOS_FreeGetTraffic(void *content);

GEXTERN_C_END

#endif
