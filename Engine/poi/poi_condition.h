/*
 * The public POI search condition: what the application fills in to start a
 * local or an online POI search, and the category filter inside it.
 *
 * The business layer (gpoi.h) keeps a copy of it in its request slot; the
 * middle module turns it into the kernel's condition on the POI worker.
 */
#ifndef NAVI_ENGINE_POI_CONDITION_H
#define NAVI_ENGINE_POI_CONDITION_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Groups of a category filter. */
#define GPOI_MAX_CATCODE 200

/* Category filter of a search: the codes of all groups one after another in
 * vnCatCode; entry i of vnCatCodeCnt is the number of codes of group i; the
 * groups end at the first count that is 0 or negative. */
typedef struct tagGPOICATCODE {
    int32_t vnCatCodeCnt[GPOI_MAX_CATCODE];
    int32_t vnCatCode[GPOI_MAX_CATCODE];
} tagGPOICATCODE;

/* Search types (operatorType). */
#define GPOI_SEARCH_KEYWORD 0
#define GPOI_SEARCH_CATEGORY 1
#define GPOI_SEARCH_TELEPHONE 2
#define GPOI_SEARCH_AROUND 3
#define GPOI_SEARCH_ADDRESS 4
#define GPOI_SEARCH_ROUTE 5
#define GPOI_SEARCH_CROSSING 6
#define GPOI_SEARCH_HOUSE_NUMBER 7
#define GPOI_SEARCH_ROAD 8
#define GPOI_SEARCH_LAST GPOI_SEARCH_ROAD

/* Units of the keyword. */
#define GPOI_KEYWORD_UNITS 64

/* The public search condition. */
typedef struct tagGSEARCHCONDITION {
    int32_t operatorType;        /* GPOI_SEARCH_*: 0..8 */
    tagGPOICATCODE stCatCode;    /* category, around and route searches */
    int32_t aroundRange;         /* metres; 0 or negative: the default */
    int32_t lRoadFlag;           /* 1: crossing or house number on road lRoadIndex only */
    int32_t lRoadIndex;
    int32_t longitude;           /* search centre; 0 or less: car or map centre */
    int32_t latitude;
    GCHAR keyWord[GPOI_KEYWORD_UNITS];
    int32_t routePoiTpe;         /* along the route from: 0 its start, 1 the car, 2 the whole route */
} tagGSEARCHCONDITION;

GEXTERN_C_END

#endif
