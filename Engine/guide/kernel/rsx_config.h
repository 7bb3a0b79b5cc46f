/*
 * The sound configuration: which voice prompt is spoken at which distance
 * before a maneuver and with which words, read from simplesoundinfo.dat or
 * frequentsoundinfo.dat in the resource directory (RouteSouEx_ReadSoundCfig,
 * loaded by the kernel at start-up and when the prompt frequency changes),
 * and the small look-ups over it that the prompt composers, the turn panels,
 * junction views, maneuver lists and guide posts use.
 *
 * The loaded configuration (g_pstGuideSouConfig, guide_types.h) lies at the
 * start of one block of RSX_CONFIG_BYTES carved with the sequential
 * allocator; freeing the block frees every table. Records keep the fields
 * in the order of the format's description; pointers are native.
 *
 * Maneuver codes and the action ids of the fixed codes come from
 * Engine/guide/maneuvercodes.h (the writer of the configuration files uses
 * the same rows).
 */
#ifndef NAVI_ENGINE_RSX_CONFIG_H
#define NAVI_ENGINE_RSX_CONFIG_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmem.h"

GEXTERN_C_BEGIN

#define RSX_CONFIG_BYTES 430080
#define RSX_FILE_SIMPLE "simplesoundinfo.dat"
#define RSX_FILE_FREQUENT "frequentsoundinfo.dat"
#define RSX_MAX_RULE_STEPS 10
#define RSX_MAX_EXTRA 3
#define RSX_LANGUAGES 2
#define RSX_RULE_TYPE_FOLLOW 18         /* rule type of the follow-on list */

/* Action sound types. */
#define RSX_ACTION_SINGLE 1
#define RSX_ACTION_TURN 2
#define RSX_ACTION_WAYPOINT 4
#define RSX_ACTION_DESTINATION 6
#define RSX_ACTION_TOLL 8
#define RSX_ACTION_SERVICE_AREA 9

/* Rule lists of the configuration, in their order. */
#define RSX_RULES_TURN 0                /* type 2 */
#define RSX_RULES_SINGLE 1              /* type 1 */
#define RSX_RULES_WAYPOINT 2            /* type 4 */
#define RSX_RULES_DESTINATION 3         /* type 6 */
#define RSX_RULES_TYPE9 4
#define RSX_RULES_TYPE8 5
#define RSX_RULES_TYPE10 6
#define RSX_RULES_TYPE11 7
#define RSX_RULES_TYPE12 8
#define RSX_RULES_FOLLOW 9              /* the follow-on list */
#define RSX_RULE_LISTS 10

/* An extra, speed-dependent window of a step. */
typedef struct tagVMSOUEXTRA {
    uint16_t usSpeed;           /* km/h */
    uint16_t usLow;             /* inclusive distance range, metres */
    uint16_t usHigh;
} tagVMSOUEXTRA;

/* One prompt step. */
typedef struct tagVMSOUSTEP {
    uint8_t ucUnused;
    uint16_t usDistance;        /* lower edge of the step's band, metres */
    uint16_t usWindow;          /* main prompt only while distance >= usDistance + usWindow; 0 never */
    tagVMSOUEXTRA astExtra[RSX_MAX_EXTRA];
    uint8_t ucLevel;            /* into the first word of the prompt record */
    uint8_t ucPhrase;           /* index into the phrase table */
    uint8_t ucFollowOn;         /* 1: append the prompt of the following maneuver */
    uint8_t ucExtraCount;       /* 0 to 3 */
} tagVMSOUSTEP;

/* One prompt rule. A list of length 0 matches nothing. */
typedef struct tagVMSOURULE {
    uint8_t *pucClassesA;       /* road classes (1-31) of the road tested first */
    uint8_t *pucKindsA;
    uint8_t *pucClassesB;       /* of the second road (turn rules only) */
    uint8_t *pucKindsB;
    uint8_t ucClassesACount;
    uint8_t ucKindsACount;
    uint8_t ucClassesBCount;
    uint8_t ucKindsBCount;
    int32_t nType;              /* section type; follow-on rules: the action type they announce */
    uint8_t ucStepCount;
    tagVMSOUSTEP *pstSteps;     /* in file order */
} tagVMSOURULE;

/* One action sound (addressed by action sound id). */
typedef struct tagVMSOUACTION {
    uint16_t usImage;           /* turn image id */
    int32_t nType;              /* action sound type */
    GCHAR *apszWord[RSX_LANGUAGES]; /* action word per language */
} tagVMSOUACTION;

/* One phrase: a template per language (language 1 when the kernel's language is English). */
typedef struct tagVMSOUPHRASE {
    GCHAR *apszText[RSX_LANGUAGES];
} tagVMSOUPHRASE;

/* One repeat-distance entry. */
typedef struct tagVMSOUREPDIS {
    uint8_t ucGroup;            /* road-class group: 1, 2, or 3 for every other class */
    int32_t nThreshold;         /* metres */
    int32_t nBandLimit;
    int32_t nRepeat;
} tagVMSOUREPDIS;

/* One entry of the maneuver-code map. */
typedef struct tagVMSOUCODEMAP {
    uint32_t unCode;
    uint16_t usAction;
} tagVMSOUCODEMAP;

/* One road type of the file (used while reading): bit k - 1 allows value k. */
typedef struct tagVMSOUROADTYPE {
    uint32_t unClassMask;
    uint32_t unKindMask;
} tagVMSOUROADTYPE;

/* The loaded configuration. */
typedef struct tagVMSOUCONFIG {
    uint8_t ucTurnRules;        /* rule counts: type 2 */
    uint8_t ucSingleRules;      /* type 1 */
    uint8_t ucWayPointRules;    /* type 4 */
    uint8_t ucDestinationRules; /* type 6 */
    uint8_t ucFollowRules;      /* the follow-on list */
    uint8_t ucType9Rules;
    uint8_t ucType8Rules;
    uint8_t ucType10Rules;
    uint8_t ucType11Rules;
    uint8_t ucType12Rules;
    uint8_t ucFrequent;         /* 1 read from the frequent-prompt file */
    uint16_t usActionCount;
    uint16_t usPhraseCount;
    uint16_t usCodeMapCount;
    uint16_t usRepDisCount;
    tagVMSOURULE *apstRules[RSX_RULE_LISTS]; /* RSX_RULES_* */
    tagVMSOUSTEP stWayArrive;   /* way-point arrival step (distance, follow-on, phrase) */
    tagVMSOUSTEP stDestArrive;  /* destination arrival step; its distance is the final-approach distance */
    tagVMSOUACTION *pstActions;
    tagVMSOUPHRASE *pstPhrases;
    tagVMSOUREPDIS *pstRepDis;
    int32_t nArriveDis1;        /* first arrival distance, metres */
    int32_t nArriveDis2;        /* second arrival distance */
    int32_t nPlaceDis;          /* place distance */
    tagVMSOUCODEMAP *pstCodeMap;
    int32_t nLanguageCount;
    int32_t *pnLanguages;
} tagVMSOUCONFIG;

/* Loads the configuration from the resource directory (8-bit path ending
 * with a separator); 1 read, 0 not opened or refused (an empty configuration stays). */
int32_t RouteSouEx_ReadSoundCfig(const char *resDir);
/* Parses a whole file image into a new configuration (the previous one freed first); frequent is stored in the
 * frequent field. 1 read; 0 refused (bad bytes, a broken limit, no memory): an empty configuration stays. */
int32_t RouteSouEx_ParseSoundCfig(const uint8_t *bytes, uint32_t size, int32_t frequent);
/* Reads the file at path and parses it; 0 when it cannot be opened or is refused (empty configuration). */
int32_t RouteSouEx_ReadSoundCfigFile(const char *path, int32_t frequent);
/* Frees the configuration block; g_pstGuideSouConfig becomes null. */
void RouteSouEx_FreeSoundCfig(void);
/* Step count of the first matching rule of the rule type (1, 2, 4, 6, 8-12,
 * or 18) with its steps through *steps; 0 none. */
int32_t RouteSouEx_FindRoadSouProp(uint8_t classA, uint8_t kindA, uint8_t classB, uint8_t kindB, uint8_t ruleType,
                                   int32_t typeKey, tagVMSOUSTEP **steps);
/* Action sound id of a maneuver code (fixed part, then the code map); 0 none. */
uint16_t RouteSouEx_GetActionSouID(uint32_t code);
/* Action sound type / turn image id of an action id; 0 when the id is not
 * below the action count or nothing is loaded. */
int32_t RouteSouEx_GetActionSouType(int32_t action);
uint16_t RouteSouEx_GetTurnImgID(int32_t action);
/* Repeat-distance index of a road class and distance; 0 none. */
int32_t RouteSouEx_GetRepDisIdx(uint8_t roadClass, int32_t distance);
/* Fills the four lists of a rule from road types a and b (1-based, within the table; 0 or less: empty
 * lists); 1, or 0 when the allocator has no room left. */
int32_t RouteSouEx_ParseRoadType(int32_t a, int32_t b, const tagVMSOUROADTYPE *types, tagGSEQALLOCATOR *alloc,
                                 tagVMSOURULE *rule);
/* Number of set bits. */
int32_t RouteSouEx_Get1Num(uint32_t value);

GEXTERN_C_END

#endif
