/*
 * Engine parameter ids (read with VMBL_GetParam, written with VMBL_SetParam).
 */
#ifndef NAVI_ENGINE_GPARAM_H
#define NAVI_ENGINE_GPARAM_H

#define G_PATH_MAP 5             /* UTF-16 text of 260 units, read only */
#define G_PATH_POI 6
#define G_PATH_NET 7
#define G_DEMO_RUNNING 2048      /* 0x800 */
#define G_GUIDE_HAS_ROUTE 2560   /* 0xA00 */
#define G_PCD_ON 16384           /* 0x4000 probe-car upload */
#define G_UGC_ON 16387
#define G_TFB_ON 16388           /* traffic boards */
#define G_NET_DATA_ON 16389      /* online map data */

#endif
