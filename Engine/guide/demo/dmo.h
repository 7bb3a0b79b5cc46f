/*
 * The demo drive: guidance shown on the current guide route with a
 * simulated car.
 *
 * - Business layer (GDMO_*, behind VMBL_StartDemo, VMBL_PauseDemo,
 *   VMBL_ContinueDemo, VMBL_StopDemo): owns the demo timer, pauses and
 *   resumes, redraws the map after each tick and reports the end of the
 *   drive (message GMSG_GUIDE_END, wParam 1).
 * - Middle layer (DMO_*, behind VMMID_StartDemo, VMMID_Demoing,
 *   VMMID_ContinueDemo, VMMID_StopDemo, VMMID_GenNMEAByCurRoute): each tick
 *   asks the route simulation (sim.h, through MEK_DEMO_*) for the car and
 *   feeds it to everything real positioning feeds: guidance, positioning's
 *   current location, the map view, voice prompts, safety alerts, traffic
 *   prompts; and writes the positions as NMEA sentences when asked
 *   (DMONMA_*).
 *
 * Ticks and sentence times come from the engine clock (the run loop's, so a
 * virtual clock drives the demo in tests and tools). Everything runs on the
 * main thread; only the middle-layer start is taken under the business
 * layer's guidance lock.
 */
#ifndef NAVI_ENGINE_GUIDE_DMO_H
#define NAVI_ENGINE_GUIDE_DMO_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* ---- Codes and figures --------------------------------------------------------------- */
#define DMO_ERR_NO_ROUTE 6              /* no current guide route */
#define DMO_ERR_STARTED 7               /* a demo is already started */
#define DMO_ERR_NOT_RUNNING 10          /* stop without a running simulation */
#define DMO_ERR_NULL_PATH 1             /* NMEA output without a path */
#define DMO_FAIL (-1)                   /* simulation failure; NMEA file not opened */
#define DMO_DEFAULT_PERIOD_MS 200       /* timer period when the demo rate is below 1 */
#define DMO_SECOND_MS 1000u             /* a full guidance tick once a second */
#define DMO_SMOOTH_MAX_STEPS 8          /* real-scene rotation smoothing */
#define DMO_SMOOTH_DEG_PER_S 30
#define DMO_JOURNEY_VIEW 14             /* the journey-demo view type */
#define DMO_PROMPT_UNITS 261            /* the middle layer's prompt text buffers */
#define DMO_SAFE_ALERT_BYTES 100        /* the safety alerts' current-alert block */

/* ---- Business-layer state (g_stBLDemo, reached through g_pstBLDemo) ----------------- */
typedef struct tagGBLDEMO {
    int32_t bStarted;           /* 1 from a successful start until stop */
    int32_t bRunning;           /* 1 while ticks are processed, 0 paused */
    int32_t bDrawOnTick;        /* 1 when each tick redraws the map */
} tagGBLDEMO;
extern tagGBLDEMO g_stBLDemo;
extern tagGBLDEMO *g_pstBLDemo;

/* ---- Middle-layer state (g_stDemo; g_pstDemo of gud_services.h points at its
 * head, whose second word the map reads as the safety pictures' blink flag) -- */
typedef struct tagGDEMODATA {
    tagGDEMOSTATE stHead;       /* lState: ms of the last once-a-second step; bSafeBlink: flips at each */
    int32_t anSavedCar[3];      /* the car as the map showed it at the start: x, y, third word */
    float fSavedHeading;        /* kernel convention: degrees counter-clockwise from east */
    float fSavedRotation;       /* map rotation angle at the start (map object information) */
    int32_t nSavedViewMode;     /* tagGMAPVIEWMODE at the start */
    int32_t bSmoothing;         /* 1 while the real-scene rotation smoothing runs */
    float fCurRotation;         /* current map rotation */
    float fPrevRotation;        /* previous map rotation */
    int32_t bRealScene;         /* real-scene flag decided at the start */
} tagGDEMODATA;
extern tagGDEMODATA g_stDemo;

/* ---- NMEA writer state --------------------------------------------------------------- */
#define DMONMA_SENTENCE_UNITS 260       /* 16-bit sentence buffer (520 bytes) */
#define DMONMA_SENTENCE_BYTES 1024      /* its 8-bit copy */
#define DMONMA_KNOTS_PER_KMH 0.539956803
/* The fixed satellite status written after each fix, in this order. */
#define DMONMA_GSA "$GPGSA,A,3,19,06,13,03,16,11,30,,,,,,4.18,2.58,3.29*03\r\n"
#define DMONMA_GSV1 "$GPGSV,3,1,11,19,82,295,52,03,58,021,48,06,42,034,47,13,42,271,25*72\r\n"
#define DMONMA_GSV2 "$GPGSV,3,2,11,23,38,224,24,11,35,186,42,16,35,049,46,07,30,324,23*71\r\n"
#define DMONMA_GSV3 "$GPGSV,3,3,11,30,18,077,27,01,15,184,26,31,04,135,,,,,*4B\r\n"
typedef struct tagGDEMONMEA {
    int32_t nWritten;           /* sentences written since the file was opened */
} tagGDEMONMEA;
extern int32_t g_bGenNMEA;      /* 1 while sentences are to be written */
extern void *g_fpGenNMEA;       /* the open output file (GPI_FILE), null none */
extern tagGDEMONMEA g_stDemoNEMA;
extern tagGDEMONMEA *g_pstDemoNEMA;

/* ---- Business layer (0 on success) --------------------------------------------------- */
int32_t GDMO_Startup(void);
int32_t GDMO_Create(void);              /* returns 1 */
int32_t GDMO_Cleanup(void);
int32_t GDMO_Destroy(void);
/* 7 when already started; else the middle-layer start's code under the
 * guidance lock; then the timer (1000 / G_DEMO_RATE ms) and a redraw. */
int32_t GDMO_StartDemo(void);
int32_t GDMO_PauseDemo(void);
/* running and draw-on-tick 1, then VMMID_ContinueDemo with the engine clock's tick. */
int32_t GDMO_ContinueDemo(void);
int32_t GDMO_StopDemo(void);
/* The timer procedure (GPI_TIMERPROC). */
void GDMO_DemoTimerProc(uint32_t nowMs);
/* The timer period for a demo rate: 1000 / rate ms, 200 below 1. */
int32_t GDMO_PeriodMs(int32_t rate);

/* ---- Middle layer -------------------------------------------------------------------- */
int32_t DMO_Startup(void);              /* 0, -1 when the NMEA writer cannot be created */
int32_t DMO_Create(void);               /* returns 1 */
int32_t DMO_Cleanup(void);
int32_t DMO_Destroy(void);
/* 6 without a guide route, -1 when the simulation gives no first position, else 0. */
int32_t DMO_StartDemo(void);
/* One tick at tick ms: -1 when the simulation gives no position (also at the end). */
int32_t DMO_Demoing(uint32_t tick);
int32_t DMO_ContinueDemo(uint32_t tick);
/* 10 when no simulation runs, else 0 (saved car, map angle and position restored). */
int32_t DMO_StopDemo(void);
/* 1 for a null path, -1 when the file cannot be opened ("w+"), else 0 (writing on). */
int32_t DMO_GenNMEAByCurRoute(const GCHAR *path);

/* ---- NMEA writer --------------------------------------------------------------------- */
int32_t DMONMA_Create(void);            /* returns 1 */
int32_t DMONMA_Destroy(void);
/* Appends the RMC sentence of the fix to text (capacity units, terminator
 * included): UTC from utcMs (ms since 1970 of the engine clock), position
 * from car (or car3D when car is null; zeros with neither), signed
 * hemispheres, speed in knots, course = compass course. 0 when written,
 * -1 without text or when it would not fit. */
int32_t DMONMA_CreateNMEA(const tagVMCARLOC *car, const tagVMCARLOC3D *car3D, int64_t utcMs, GCHAR *text,
                          int32_t units);
/* The GGA sentence of the same fix (quality 1), appended likewise. */
int32_t DMONMA_CreateGGA(const tagVMCARLOC *car, int64_t utcMs, GCHAR *text, int32_t units);
/* Writes the fix's sentences and the fixed satellite status when writing is
 * on and the file open; a failed write closes the file and ends writing. */
int32_t DMONMA_GenNMEA(const tagVMCARLOC *car);
/* XOR of the characters after "$" up to "*": 0-255; 1 for null, -1 without "$". */
int32_t DMONMA_CalculateCheckSum(const GCHAR *text);
/* One day back from (year, month, day). */
int32_t DMONMA_GetProDay(int32_t *year, int32_t *month, int32_t *day);
/* 1 for a leap year. */
int32_t DMONMA_Leap(int32_t year);

GEXTERN_C_END

#endif
