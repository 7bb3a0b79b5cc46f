/*
 * 16.16 fixed-point numbers and the fixed-point trigonometry of the map view.
 *
 * The view engine (map object, camera rebuild, flat-view lookups) measures
 * the field of view, the tangent and sine of the pitch and side-plane
 * distances in 16.16 fixed point, with angles in the dependency's unit of
 * 256 per full turn. These are the dependency's own functions behind engine
 * names; gfixed.cpp is the only source that includes its header.
 *
 * Out-of-range results saturate at +-0x7FFFFFFF as the dependency does
 * (the tangent of a quarter turn is -0x7FFFFFFF: the flat view relies on it).
 */
#ifndef NAVI_ENGINE_SCENE_GFIXED_H
#define NAVI_ENGINE_SCENE_GFIXED_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

typedef int32_t gfixed;

/* Angles in 16.16 fixed point of 1/256 turns. */
#define GFIX_ONE 0x10000

gfixed gfix_itofix(int32_t x);
/* Rounds to the nearest 1/65536; saturates beyond +-32767. */
gfixed gfix_ftofix(double x);
double gfix_fixtof(gfixed x);
/* Table trigonometry with a resolution of half an angle unit. */
gfixed gfix_fixtan(gfixed angle);
gfixed gfix_fixsin(gfixed angle);
gfixed gfix_fixcos(gfixed angle);
/* Length of (x, y), saturating. */
gfixed gfix_fixhypot(gfixed x, gfixed y);
/* x - y, saturating. */
gfixed gfix_fixsub(gfixed x, gfixed y);
/* The dependency's own tables: 512 cosines a turn and 256 tangents a half
 * turn (16.16). The map labels keep tables of their own, equal to these. */
const gfixed *gfix_CosTable(void);
const gfixed *gfix_TanTable(void);

GEXTERN_C_END

#endif
