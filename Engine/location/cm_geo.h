/*
 * Positioning geometry: the shared geometric operations of the positioning
 * kernel's common layer.
 *
 * Units are the kernel's: coordinates in millionths of a degree (x longitude,
 * y latitude, both signed: south and west are negative); headings in
 * 1/10,000 degree, 0 = east, counter-clockwise, kept in 0 ... 3,599,999;
 * distances in metres (double). Distances on the ground all come from
 * cmCalDistanceP2P (rhumb line on a sphere of radius 6,371,000 m).
 * Projections are computed in raw coordinates (no latitude scaling) and then
 * measured with cmCalDistanceP2P. Headings of lines use the longitude scale
 * table, so that 45 degrees on the map is 45 degrees on the ground; the table
 * is looked up by the absolute latitude, so both hemispheres are served alike.
 *
 * Used by the kernel's signal input, road data, turn detection and matching
 * modules; calls only the engine's maths primitives (gnumeric.h). The road
 * operations (cmCalcRoadAzi, cmCalcDistTo*, cmCalcNextPos) read the kernel's
 * road data g_stRoadData, which the road data refresh fills.
 *
 * Failure values: operations on roads give -1 (or -1.0) for a road or segment
 * that is not in the road data; a missing pointer argument gives the same
 * failure value as a bad road (distances -1.0, positions -1, headings -1).
 * Coordinates are differenced in 64 bits, so no input can wrap.
 *
 * The shown-heading operations keep a turn mode each (and the GPS one its
 * last heading); cmInitLngPerLat resets them. Everything else is reentrant.
 * Single-threaded under the engine API lock like the rest of the kernel.
 */
#ifndef NAVI_ENGINE_CM_GEO_H
#define NAVI_ENGINE_CM_GEO_H

#include "Engine/data/m2dl_types.h"
#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* A full turn, a half turn and a quarter turn in heading units. */
#define CM_AZI_FULL 3600000
#define CM_AZI_HALF 1800000
#define CM_AZI_QUARTER 900000

/* Longitude scale table: entry i holds, for latitude i x CM_LNGPERLAT_STEP,
 * the ground length of CM_LNGPERLAT_SPAN units of longitude over that of
 * CM_LNGPERLAT_SPAN units of latitude (both truncated to whole metres). */
#define CM_LNGPERLAT_COUNT 540
#define CM_LNGPERLAT_STEP 166666
#define CM_LNGPERLAT_SPAN 2777777
/* Absolute latitudes above this have no entry: their scale is 1.0. */
#define CM_LNGPERLAT_MAX_Y 89999639
extern double g_fLngPerLat[CM_LNGPERLAT_COUNT];

/* Sectors of a point seen from the car with a heading (cmCalcRelativePosition). */
#define CM_REL_RIGHT 0
#define CM_REL_AHEAD_RIGHT 1
#define CM_REL_AHEAD 2
#define CM_REL_AHEAD_LEFT 3
#define CM_REL_LEFT 4
#define CM_REL_BEHIND_LEFT 5
#define CM_REL_BEHIND 6
#define CM_REL_BEHIND_RIGHT 7

/* A point with double coordinates (cmCalPointOnLineEx). */
typedef struct tagCMPOINTF {
    double x;
    double y;
} tagCMPOINTF;

/* The kernel's road data: road line records of the map data's area-line query
 * (pBuffer holds unCount tagGAREALINE records, unSize bytes in all; each
 * record's shape points are x, y, level triples). Filled by the road data
 * refresh around the car; the road operations below take an index into it. */
extern tagGAREALINERESULT g_stRoadData;

/* Fills the longitude scale table and resets the shown-heading state. The
 * table is also filled once when the program starts. */
void cmInitLngPerLat(void);
/* The longitude scale at latitude y, by |y|: entry |y| / CM_LNGPERLAT_STEP
 * when |y| <= CM_LNGPERLAT_MAX_Y, else 1.0. */
double cmGetLngPerLat(int32_t y);

/* ---- Heading arithmetic ------------------------------------------------- */

/* The heading brought into 0 ... 3,599,999. */
int32_t cmRegulateAzi(int32_t azi);
/* Signed smallest turn from a to b, in (-1,800,000, 1,800,000]: positive when
 * b lies counter-clockwise of a. Inline: the candidate searches ask it for
 * every segment they look at. */
static inline int32_t cmCalAziDiff(int32_t a, int32_t b) {
    int32_t ra = a % CM_AZI_FULL;
    int32_t rb = b % CM_AZI_FULL;
    if (ra < 0) ra += CM_AZI_FULL;
    if (rb < 0) rb += CM_AZI_FULL;
    int32_t d = rb - ra;
    if (d > CM_AZI_HALF) {
        d -= CM_AZI_FULL;
    } else if (d <= -CM_AZI_HALF) {
        d += CM_AZI_FULL;
    }
    return d;
}
/* 0 when a and b are the same heading, -1 when b lies counter-clockwise of a,
 * else 1. */
int32_t cmCalcAziTurn(int32_t a, int32_t b);
/* The current heading turned towards the target by a limited step: a quarter
 * of the gap above 30 degrees, 4 degrees above 20, 3 above 10, else 2; the
 * target itself once the gap is below the step. */
int32_t cmRotateAzi(int32_t current, int32_t target);
/* Shown heading n moved towards a with a hysteresis on b: outside the turn
 * mode a change |a - b| above enter starts it, inside it a change below
 * leave ends it; the heading followed is b in the turn mode, else a. n moves
 * only when more than 2 degrees off, by at most maxStep. Result normalised. */
int32_t cmCalShowAzi(int32_t a, int32_t b, int32_t n, int32_t enter, int32_t leave, int32_t maxStep);
/* The same for the GPS heading b, with its own turn mode; the step is
 * |rate x (change of b since the previous different b)| / 1,000, written to
 * *step when step is not NULL. */
int32_t cmCalGpsShowAzi(int32_t a, int32_t b, int32_t n, int32_t enter, int32_t leave, int32_t rate,
                        int32_t *step);

/* ---- Distances ---------------------------------------------------------- */

/* Rhumb-line distance in metres; exactly 0 for equal points. Latitudes are
 * taken within +-90 degrees. The level is not used. */
double cmCalDistanceP2P(int32_t x1, int32_t y1, int32_t level, int32_t x2, int32_t y2);
/* Distance from p to its foot on a-b (computed in raw coordinates): flag 0
 * clamps the foot to the segment, flag 1 takes the infinite line. */
double cmCalDistanceP2L(const tagGPOINT *p, const tagGPOINT *a, const tagGPOINT *b, int32_t flag);
/* Length of a polyline of count points (0 for fewer than two). */
double cmCalDistanceLine(const tagGPOINT *points, int32_t count);

/* ---- Points on lines ---------------------------------------------------- */

/* The point d metres from a towards b into *out: a when d <= 0 (result 0),
 * b when d exceeds |ab| (result |ab|), else a moved by the truncated share
 * of b - a (result d). out takes a's level. */
double cmCalPointOnLine(const tagGPOINT *a, const tagGPOINT *b, double d, tagGPOINT *out);
/* The same with a double point and no truncation. */
double cmCalPointOnLineEx(const tagGPOINT *a, const tagGPOINT *b, double d, tagCMPOINTF *out);
/* The point d metres from (x, y) in the heading azi, rounded, into *out (with
 * the level). */
void cmCalExtensionPoint(int32_t x, int32_t y, int32_t level, double d, int32_t azi, tagGPOINT *out);
/* Projects *p on the infinite line a-b (rounded): -1 when the foot lies
 * before a or a = b (then *p becomes a), 1 beyond b, 0 on the segment. */
int32_t cmCalProjLine(tagGPOINT *p, const tagGPOINT *a, const tagGPOINT *b);
/* Replaces *p by its foot on the segment a-b (clamped, rounded) and returns
 * the distance from the point given to that foot. */
double cmCalMinDistance(tagGPOINT *p, const tagGPOINT *a, const tagGPOINT *b);
/* Nudges a projected point *p (up to 5 units along the line's steep axis, 2
 * across) so that its directions to a and to b match the line's slope best;
 * unchanged when it shares an x or a y with a or b. */
void cmCalcProjPointRejust(tagGPOINT *p, const tagGPOINT *a, const tagGPOINT *b);

/* Dot product ax*bx + ay*by and cross product ax*by - ay*bx. */
double cmCalDP(double ax, double ay, double bx, double by);
double cmCalCP(double ax, double ay, double bx, double by);
/* 1 when p3 and p4 are not strictly on the same side of the line p1-p2 and
 * not both on it, else 0 (exact integer arithmetic). */
int32_t cmTestCross(const tagGPOINT *p1, const tagGPOINT *p2, const tagGPOINT *p3, const tagGPOINT *p4);

/* ---- Headings of lines and roads ---------------------------------------- */

/* Heading of the line from point 1 to point 2, with the longitude scale at
 * y1: 900,000 when x1 = x2 and y2 >= y1 (so also for equal points), 2,700,000
 * when x1 = x2 and y2 < y1. */
int32_t cmCalAziOfLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Heading of segment seg of road data entry road, from its first to its
 * second point (backward 1: the reverse); -1 for no such road or segment. */
int32_t cmCalcRoadAzi(int32_t road, int32_t seg, int32_t backward);
/* From point p on segment seg along the road's shape to its first point
 * (backward 1) or last point (backward 0); -1.0 for no road. */
double cmCalcDistToRoadEnd(int32_t road, int32_t seg, int32_t backward, const tagGPOINT *p);
/* From p to the segment's first point (backward 1) or second point (0). */
double cmCalcDistToSegEnd(int32_t road, int32_t seg, int32_t backward, const tagGPOINT *p);
/* Moves *p along the road by d metres in the travel direction (backward 1:
 * towards the first point), crossing shape points and updating *seg; stops
 * at the road's end. Returns the distance moved, -1.0 for no road. */
double cmCalcNextPos(int32_t road, int32_t *seg, tagGPOINT *p, double d, int32_t backward);

/* ---- Relative position -------------------------------------------------- */

/* Sector (CM_REL_*) of point 2 seen from point 1 heading azi. */
int32_t cmCalcRelativePosition(int32_t x1, int32_t y1, int32_t azi, int32_t x2, int32_t y2);
/* Side of a sector. reverse 0: the right-hand sectors (right, ahead right,
 * behind right) give 1, the left-hand ones 0, straight ahead or behind -1.
 * reverse 1: the sectors behind give 1, those ahead 0, straight right or left
 * -1. A sector outside 0-7 gives -1. */
int32_t cmCheckRelative4P(int32_t sector, int32_t reverse);
/* Lateral offset in metres of point 2 from the line through point 1 along
 * the heading azi (0 for a point straight ahead or behind, the full distance
 * for one straight to the side). */
double cmCalcRelativeDist(int32_t x1, int32_t y1, int32_t level, int32_t azi, int32_t x2, int32_t y2);

GEXTERN_C_END

#endif
