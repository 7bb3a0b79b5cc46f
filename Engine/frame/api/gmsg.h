/*
 * Engine messages: the ids the engine posts to its host through
 * GPI_PostMessage (id, wParam, lParam), and the result codes it puts
 * into lParam for network results.
 */
#ifndef NAVI_ENGINE_GMSG_H
#define NAVI_ENGINE_GMSG_H

#define GMSG_MAPVIEW_DRAWN 1025
#define GMSG_ROUTE_CALC_DONE 1026
#define GMSG_ROUTE_GUIDE_SET 1027
#define GMSG_POI_SEARCH_DONE 1028
#define GMSG_TRACK_REPLAY 1029
#define GMSG_PARALLEL_ROAD 1030
#define GMSG_BUS_SEARCH_DONE 1031
#define GMSG_GPS_REPLAY 1032
#define GMSG_UGC_RESULT 1033
#define GMSG_ROUTE_CALC_DONE2 1034
#define GMSG_MCC_SEARCH_DONE 1035
#define GMSG_GUIDE_END 1036
#define GMSG_TMC_UPDATED 1037
#define GMSG_NETMAP_UPDATED 1038
#define GMSG_DAYNIGHT_AUTO 1039
#define GMSG_TRAFFIC_BOARD 1040
#define GMSG_WEATHER 1041
#define GMSG_AOS_TRAFFIC_EVENT 1042

/* lParam result codes of network results. */
#define GMSG_RES_NO_RESULT 3
#define GMSG_RES_NO_DATA 23
#define GMSG_RES_TIMEOUT 26
#define GMSG_RES_FAILED 27
#define GMSG_RES_NO_SUGGEST_AREA 28

/* The host drops every message carrying this lParam (an operation that has started). */
#define GMSG_LPARAM_STARTED 5

#endif
