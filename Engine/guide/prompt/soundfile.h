/*
 * Byte layout of the sound configuration files (simplesoundinfo.dat and
 * frequentsoundinfo.dat). The engine's reader (prompt/rsx_config.cpp) and
 * the writer of tools/soundcfg both use these numbers and no others.
 */
#ifndef NAVI_ENGINE_PROMPT_SOUNDFILE_H
#define NAVI_ENGINE_PROMPT_SOUNDFILE_H

/* Little-endian; numbers unsigned unless said; offsets absolute from the file start. */
#define RSXF_HEAD_BYTES 112             /* file head, not interpreted by the reader */
/* Twelve u32 section offsets, at these head offsets: */
#define RSXF_AT_LANGUAGES 112
#define RSXF_AT_CODEMAP 116
#define RSXF_AT_ROADTYPES 120
#define RSXF_AT_RULES 124
#define RSXF_AT_STEPS 128
#define RSXF_AT_ACTIONS 132
#define RSXF_AT_PHRASES 136
#define RSXF_AT_FOLLOW 140
#define RSXF_AT_REPEAT 144
#define RSXF_AT_WAY_ARRIVE 148
#define RSXF_AT_DEST_ARRIVE 152
#define RSXF_AT_ARRIVE_DIS 156
#define RSXF_SECTIONS 12
#define RSXF_FIRST_SECTION 160          /* the writer's first section starts here */
/* The reader's order of the head offsets. */
#define RSXF_READ_ORDER { 112, 120, 128, 116, 124, 132, 136, 140, 144, 148, 152, 156 }
/* Sections. Counts are u32 except phrases (u16) and repeat distances (u16). */
/* languages:  u32 n; n x u32 language value (the writer: 0 Chinese, 1 English). n = length bytes before every text. */
/* road types: u32 n; n x (u32 class mask, u32 kind mask); bit k-1 = value k (k 1..31); 1-based; read-time only. */
#define RSXF_ROADTYPE_BYTES 8
/* steps:      u32 n; n x step, 1-based, read-time only:
 *             u16 distance, u16 window, u16 phrase, u8 flags (bit 0 follow-on, bits 1-7 level), u8 m,
 *             m x (u16 speed, u16 low, u16 high). */
#define RSXF_STEP_HEAD_BYTES 8
#define RSXF_EXTRA_BYTES 6
#define RSXF_STEP_FOLLOW_BIT 0x01u
#define RSXF_STEP_LEVEL_SHIFT 1
/* code map:   u32 n; n x (u32 code, u16 action id). */
#define RSXF_CODEMAP_BYTES 6
/* rules:      u32 sections; each: u16 type, u16 count; for types 1 2 4 6 8 9 10 11 12 count rules, each
 *             u16 road type A, u16 road type B (0 none), u16 k, k x i16 step index (<= 0: zero step);
 *             any other type: nothing more (next section head follows). A repeated type replaces the earlier list. */
#define RSXF_SECTION_HEAD_BYTES 4
#define RSXF_RULE_HEAD_BYTES 6
/* actions:    u32 n; n x (u16 type, u16 turn image, one u8 length per language, text 0, text 1 ... UTF-8). */
#define RSXF_ACTION_HEAD_BYTES 4
/* phrases:    u16 n; n x (one u8 length per language, texts UTF-8). */
/* follow-on:  u32 n; n x (u16 type = action type announced, u16 road type A, u16 k, k x (u16 distance, u16 phrase)). */
#define RSXF_FOLLOW_HEAD_BYTES 6
#define RSXF_FOLLOW_STEP_BYTES 4
/* repeat:     u16 n; n x 13 bytes (u8 group, i32 threshold, i32 band limit, i32 repeat distance). */
#define RSXF_REPEAT_BYTES 13
/* arrival steps (way point, destination): u16 distance, u16 follow-on flag, u32 phrase. */
#define RSXF_ARRIVE_STEP_BYTES 8
/* arrival distances: i32 first, i32 second, i32 place. */
#define RSXF_ARRIVE_DIS_BYTES 12
/* Limits (a file beyond any of them is refused like a missing file). */
#define RSXF_MAX_RULE_STEPS 10
#define RSXF_MAX_EXTRA 3
#define RSXF_MAX_PHRASE 255             /* phrase indexes 0..255 */
#define RSXF_MAX_LANGUAGES 2            /* 1 or 2 languages */
#define RSXF_MASK_VALID 0x7FFFFFFFu     /* bit 31 refused */
#define RSXF_MAX_RULES_OF_TYPE 255      /* the configuration counts rules in a byte */
#define RSXF_MAX_FILE_BYTES (4u << 20)
/* The head the writer writes (the reader ignores it): "SNDCFG01", byte 8 = 1 frequent file, rest 0. */
#define RSXF_MAGIC "SNDCFG01"
#define RSXF_HEAD_AT_FREQUENT 8

#endif
