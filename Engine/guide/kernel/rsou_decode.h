/*
 * Decoding of a maneuver code (the road record's word 40) into its fields,
 * as the driving-state tracking, the route preparation, the queries and the
 * prompt composition read them. The code table the map data carries is
 * Engine/guide/maneuvercodes.h; this is the reader's side.
 */
#ifndef NAVI_ENGINE_RSOU_DECODE_H
#define NAVI_ENGINE_RSOU_DECODE_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* The decoded record (16 bytes): aucField[0] the layout (the code's top two
 * bits), aucField[1..14] fields 1 to 14 (8-bit each); fields a layout does
 * not carry are 0. */
#define RSOU_FIELDS 16
typedef struct tagVMMANEUVERREC {
    uint8_t aucField[RSOU_FIELDS];
} tagVMMANEUVERREC;

/* Field 5 values that single out U-turns (entry mark 0x40, the kind-7/8
 * recalculation count, the two-way walk of the route preparation). */
#define RSOU_FIELD5_UTURN_LEFT 7
#define RSOU_FIELD5_UTURN_RIGHT 8

/* Fills out from code: layout 3, layouts 1 and 2, layout 0 as the decode
 * table gives them; the codes 21, 22 and 86-90 give an all-zero record.
 * 0; GUIDE_FAIL (0x0FFFFFFF) for a null out. */
int32_t RouteSou_GetRoadInfoFromSound(uint32_t code, tagVMMANEUVERREC *out);

GEXTERN_C_END

#endif
