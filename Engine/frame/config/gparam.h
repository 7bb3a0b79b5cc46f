/*
 * Engine parameter ids (read with VMBL_GetParam / CFG_GetParam, written with
 * VMBL_SetParam / CFG_SetParam).
 *
 * Ids are grouped in blocks of 0x100 by owner: 0x000 system, 0x100 landscape
 * rectangles, 0x200 portrait rectangles, 0x300 car scale factors, 0x400 map
 * display, 0x500 palette, 0x600 traffic, 0x700 guidance kernel, 0x800 demo,
 * 0x900 favourites and tracks, 0xA00 guidance, 0xB00 route, 0xC00 speech,
 * 0xD00 logo, 0xE00 sound, 0xF00 safety, 0x1000 one value, 0x1100
 * positioning and map extras, 0x4000 online services, 0x5000 automatic zoom,
 * 0x6000 POI, 0x7000 map drawing.
 *
 * Value types (the caller's buffer): a 32-bit integer unless noted; "int16"
 * two bytes; "rect" four int32 (left, top, right, bottom; width is right -
 * left + 1); "pair" two int32; "text16" 260 UTF-16 units; "text8" 260 bytes.
 *
 * Several modules of the engine know a parameter under another name; those
 * names are kept below as aliases of the same id, each with the module's
 * meaning.
 */
#ifndef NAVI_ENGINE_GPARAM_H
#define NAVI_ENGINE_GPARAM_H

/* ---- 0x000 system -------------------------------------------------------- */
#define G_SYS_ORIENTATION 0          /* 0 landscape, 1 portrait */
#define G_SYS_LANGUAGE 1             /* 0 Simplified Chinese, 1 English, 2 Traditional Chinese */
#define G_SYS_BACKGROUND 2           /* 1 while the application is in the background */
#define G_LOC_GPS_TYPE 3             /* 0 NMEA, 1 satellite NMEA variant, 2 binary receiver format */
#define G_LOC_TIMER_ON 4             /* 1 = car-location timer and position thread run */
#define G_PATH_MAP 5                 /* text16, read only */
#define G_PATH_POI 6                 /* text16, read only */
#define G_PATH_NET 7                 /* text16, read only */

/* ---- 0x100 landscape rectangles (rect) ------------------------------------ */
#define G_HRECT_MAPVIEW 256
#define G_HRECT_OVERVIEW 257
#define G_HRECT_ZOOM 258
#define G_HRECT_ZOOM2 259
#define G_HRECT_ZOOM1 260
#define G_HRECT_GUIDEPOST 261
#define G_HRECT_SIGNPOST 262
#define G_HRECT_SCREEN 263

/* ---- 0x200 portrait rectangles (rect) ------------------------------------- */
#define G_VRECT_MAPVIEW 512
#define G_VRECT_OVERVIEW 513
#define G_VRECT_ZOOM 514
#define G_VRECT_ZOOM2 515
#define G_VRECT_ZOOM1 516
#define G_VRECT_GUIDEPOST 517
#define G_VRECT_SIGNPOST 518
#define G_VRECT_SCREEN 519

/* ---- 0x300 car-position scale factors (pair) ------------------------------ */
#define G_HCAR_SCALE0 768
#define G_HCAR_SCALE1 769
#define G_HCAR_SCALE2 770
#define G_VCAR_SCALE0 771
#define G_VCAR_SCALE1 772
#define G_VCAR_SCALE2 773
#define G_HCAR_SCALE3 774
#define G_VCAR_SCALE3 775

/* ---- 0x400 map display ----------------------------------------------------- */
#define G_MAP_START_VIEW_MODE 1024   /* 0, 1 flat views, 2 the 3D car view */
#define G_MAP_0401 1025              /* int16 */
#define G_MAP_START_PITCH 1026       /* int16, degrees; 90 is straight down */
#define G_MAP_START_SCALE_LEVEL 1027 /* 0..14 */
#define G_MAP_0404 1028
#define G_MAP_FONT_SIZE 1029         /* 0..2 */
#define G_MAP_OPTION0 1030
#define G_MAP_POI_PRIORITY 1031
#define G_MAP_OPTION4 1032
#define G_MAP_SHOW_BLOCKS 1033
#define G_MAP_CAR_POSITION 1034
#define G_MAP_040B 1035
#define G_MAP_SHOW_SIGNPOST 1036
#define G_MAP_SHOW_GUIDEPOST 1037
#define G_MAP_ANIMATION 1038
#define G_MAP_ICON_PIXSET 1039
#define G_MAP_MULTIROUTE 1040
#define G_MAP_0412 1042              /* known to the getter only: reads 0 */
#define G_MAP_SHOW_CURSOR 1043
#define G_MAP_OPTION7 1044
#define G_MAP_SHOW_GPSDIR 1045
#define G_MAP_MATCHROAD_MODE 1046    /* bit rules: 1/0 set/clear bit 0, 2/3 set/clear bit 1 */
#define G_MAP_PLAIN_MODE 1047
#define G_MAP_GRAY 1048
#define G_MAP_STYLE 1049             /* 0..4 */
#define G_MAP_STYLE_SUB 1056
#define G_MAP_FONT_KIND 1057

/* ---- 0x500 palette ---------------------------------------------------------- */
#define G_PALETTE_MODE 1280          /* 0 day, 1 night, 2 automatic */
#define G_PALETTE_DAY 1281           /* int16 */
#define G_PALETTE_NIGHT 1282         /* int16 */
#define G_PALETTE_0503 1283          /* int16 */
#define G_PALETTE_0504 1284          /* int16 */
#define G_PALETTE_IS_NIGHT 1285      /* read only: the map's current palette mode */

/* ---- 0x600 traffic ---------------------------------------------------------- */
#define G_TMC_ON 1536
#define G_TMC_SHOW 1537
#define G_TMC_FREQUENCY 1538
#define G_TMC_TEXT4 1539             /* text8 */
#define G_TMC_0604 1540
#define G_TPEG_RADIUS1 1541
#define G_TPEG_RADIUS2 1542
#define G_TMC_0607 1543
#define G_TMC_0608 1544
#define G_TMC_0609 1545
#define G_TMC_0610 1552
#define G_TMC_SOURCE 1553            /* 1 TPEG, 0 the HTTP traffic client */
#define G_TPEG_SPEAK_OFF 1554
#define G_TMC_CITY_TRAFFIC_STYLE 1555

/* ---- 0x700 guidance kernel -------------------------------------------------- */
#define G_GUIDEK_OPTION4 1792        /* int16 */
#define G_GUIDEK_OPTION5 1793        /* int16 */
#define G_GUIDEK_OPTION6 1794

/* ---- 0x800 demo ------------------------------------------------------------- */
#define G_DEMO_RUNNING 2048
#define G_DEMO_SPEED 2049
#define G_DEMO_RATE 2050

/* ---- 0x900 favourites and tracks -------------------------------------------- */
#define G_FAV_OPTION0 2304
#define G_TRACK_RECORD 2305
#define G_FAV_0902 2306
#define G_FAV_0903 2307
#define G_FAV_0904 2308
#define G_FAV_DRAW_CATEGORIES 2309
#define G_TRACK_REPLAY_INTERVAL 2310

/* ---- 0xA00 guidance --------------------------------------------------------- */
#define G_GUIDE_HAS_ROUTE 2560       /* read only */
#define G_GUIDE_OPTION1 2561
#define G_GUIDE_ROUTE_STYLE 2562
#define G_GUIDE_OPTION15 2563
#define G_GUIDE_PROMPT_FREQ 2564
#define G_GUIDE_VOICE_ON 2565
#define G_GUIDE_SPEAK_REROUTE 2566
#define G_GUIDE_OPTION22 2567
#define G_GUIDE_OPTION23 2568
#define G_GUIDE_OPTION24 2569
#define G_GUIDE_0A0A 2570
#define G_GUIDE_0A0B 2571
#define G_GUIDE_OVERVIEW_PARAM 2572
#define G_GUIDE_OPTION13 2573
#define G_GUIDE_OPTION26 2574
#define G_GUIDE_ROUTE_HIGHLIGHT 2575
#define G_GUIDE_MAP_OPTION2 2576
#define G_GUIDE_CTRL_LEVEL 2577
#define G_GUIDE_MAP_OPTION8 2578
#define G_GUIDE_MAINROAD 2579

/* ---- 0xB00 route ------------------------------------------------------------ */
#define G_ROUTE_OPTION0 2816
#define G_ROUTE_RULE 2817
#define G_ROUTE_OPTION2 2818
#define G_ROUTE_AVOID_FLAGS 2819
#define G_ROUTE_AVOID_TRAFFIC 2820   /* 15 on, 0 off */
#define G_ROUTE_TRAFFIC_REPLAN 2821

/* ---- 0xC00 speech, 0xD00 logo, 0xE00 sound ---------------------------------- */
#define G_TTS_ROLE 3072
#define G_LOGO_0D00 3328
#define G_LOGO_PATH2 3329            /* text16 */
#define G_LOGO_PATH 3330             /* text16 */
#define G_SOUND_MUTE 3584
#define G_SOUND_VOLUME 3585          /* 0..10 */
#define G_SOUND_0E02 3586
#define G_SOUND_VOLUME_ON 3587
#define G_SOUND_CROSSAREA 3588
#define G_SOUND_CROSSAREA2 3589
#define G_SOUND_FRONT_TRAFFIC 3590

/* ---- 0xF00 safety ----------------------------------------------------------- */
#define G_SAFE_ON 3840
#define G_SAFE_DANGER_MASK1 3841
#define G_SAFE_DANGER_MASK2 3842
#define G_SAFE_SPEEDLIMIT_MODE 3843
#define G_SAFE_CAMERA_MODE 3844
#define G_SAFE_DANGER_MODE 3845
#define G_SAFE_OPTION6 3849
#define G_SAFE_OPTION7 3850
#define G_SAFE_OPTION8 3851
#define G_SAFE_CAMERA_ALERT 3852

/* ---- 0x1000, 0x1100 positioning and map extras ------------------------------ */
#define G_EXT_1000 4096
#define G_LOC_MODE 4352
#define G_LOC_COMPASS_OFF 4353
#define G_LOC_MATCH_OFF 4354
#define G_LOC_1103 4355
#define G_POI_AROUND_RANGE 4356
#define G_MAP_BUS_MODE 4357
#define G_LOC_GYRO 4358
#define G_MAP_CAR_ICON 4359
#define G_EXT_1108 4360
#define G_MAP_ROAD_OPAQUE 4361
#define G_LOC_UPDATE_RATE 4362
#define G_TMC_FCD_ON 4363
#define G_EXT_110C 4364
#define G_GUIDE_110D 4365
#define G_GUIDE_110E 4366
#define G_MAP_ANTIALIAS 4367
#define G_MAP_1110 4368
#define G_MAP_1111 4369
#define G_MAP_SHOW_COMPASS 4370
#define G_MAP_SHOW_ROUTE_EVENTS 4371
#define G_MAP_SHOW_TRAFFIC_EVENTS 4372
#define G_MAP_DASH_ANTIALIAS 4374
#define G_TFB_PIC_RECT 4375          /* rect */
#define G_TFB_PIC_RECT_V 4376        /* rect */
#define G_TFB_SHOW_COUNT 4377
#define G_TFB_DISTANCE 4384
#define G_PCD_INTERVAL 4385
#define G_TFB_PIC_SIZE_H 4386        /* pair */
#define G_TFB_PIC_SIZE_V 4387        /* pair */
#define G_TFB_SHOW_PIC 4388
#define G_MAP_PREDRAW 4389

/* ---- 0x4000 online services ------------------------------------------------- */
#define G_PCD_ON 16384               /* probe-car upload */
#define G_NET_4001 16385
#define G_POI_NET_SUPPLEMENT 16386
#define G_UGC_ON 16387
#define G_TFB_ON 16388               /* traffic boards */
#define G_NET_DATA_ON 16389          /* online map data */

/* ---- 0x5000 automatic zoom, 0x6000 POI, 0x7000 map drawing ------------------- */
#define G_AUTOZOOM_ON 20483
#define G_AUTOZOOM_DELAY 20484
#define G_POI_OPTION3 24577
#define G_MAP_MODE2 28673
#define G_MAP_CAR_MODEL 28674
#define G_MAP_NOLOCK 28675
#define G_MAP_CITY_TRAFFIC 28676
#define G_MAP_ROUTE_COLOR 28677
#define G_MAP_25DMARK_PIXSET 28678
#define G_MAP_EXTRA_CLASSES 28679    /* 1: roads of class 28 and above are drawn and named; default 0
                                        (the switch had no id: it takes the group's next free one) */

/* ---- Names other modules use for the same ids ------------------------------- */

/* Map view: the main view's stored view mode, pitch and scale level. */
#define G_MAP_VIEW_MODE G_MAP_START_VIEW_MODE        /* 1024: the stored view mode */
#define G_MAP_3D_SCALE G_MAP_START_PITCH             /* 1026: the stored 16-bit pitch */
#define G_MAP_SCALE_LEVEL G_MAP_START_SCALE_LEVEL    /* 1027: the stored scale level */

/* Guidance: the options its module keeps under these numbers. */
#define G_OVERSPEED_LIMIT_HIGHWAY G_GUIDEK_OPTION4   /* 1792: km/h on road class 1 (option 4) */
#define G_OVERSPEED_LIMIT_OTHER G_GUIDEK_OPTION5     /* 1793: km/h on other roads (option 5) */
#define G_OVERSPEED_ON G_GUIDEK_OPTION6              /* 1794: over-speed check on (option 6) */
#define G_GUIDE_POST_KINDS G_GUIDE_OPTION15          /* 2563: guide-post kinds shown, bits (option 15) */
#define G_GUIDE_ZOOM_DIST1 G_GUIDE_OPTION22          /* 2567: junction view distance, class 1 (option 22) */
#define G_GUIDE_ZOOM_DIST2 G_GUIDE_OPTION23          /* 2568: junction view distance, class 2 (option 23) */
#define G_GUIDE_ZOOM_DIST3 G_GUIDE_OPTION24          /* 2569: junction view distance, others (option 24) */
#define G_GUIDE_BRANCH_ROADS G_GUIDE_OPTION13        /* 2573: collect branch roads before a re-plan (option 13) */
#define G_GUIDE_VALUE26 G_GUIDE_OPTION26             /* 2574: guidance option 26, stored only */

/* Traffic: how far ahead TPEG events are spoken, in metres. */
#define G_TPEG_WARN_DIST_ROUTE_MAIN G_TMC_0607       /* 1543: with a route, on a main road */
#define G_TPEG_WARN_DIST_ROUTE G_TMC_0608            /* 1544: with a route */
#define G_TPEG_WARN_DIST_MAIN G_TMC_0609             /* 1545: without a route, on a main road */
#define G_TPEG_WARN_DIST G_TMC_0610                  /* 1552: without a route */

/* Map view: direction of the junction-zoom progress bar. */
#define G_ZOOM_BAR_H G_GUIDE_110D                    /* 4365: landscape, 0 vertical, 1 horizontal, else none */
#define G_ZOOM_BAR_V G_GUIDE_110E                    /* 4366: portrait */

#endif
