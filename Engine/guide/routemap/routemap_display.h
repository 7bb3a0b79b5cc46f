// What the route display files share (internal, C++): the view of one
// frame, the staging of screen pieces before the frame arena is asked for
// their exact size, and the small road helpers.
//
// Every piece map_LineTrans cuts a road into is staged first; only when all
// records of an object are known is the block taken from the frame arena,
// so a road that leaves and re-enters the view many times can never make
// the builder write past its block.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/scene_services.h"

namespace navi::routemap::display {

// The view of one frame.
struct View {
    void *mapObj = nullptr;
    tagGMAPOBJINFO info{};
    float scale = 0.0f;         // the view's scale value
    int32_t level = 15;         // thinning level of the scale value
};
// false without object.
bool readView(void *mapObj, View *view);

struct StagedLine {
    uint8_t cls = 0;
    uint8_t attr = 0;
    uint8_t display = 0;
    bool overview = false;      // into the overview line list
    int32_t number = 0;
    int32_t value = 0;
    size_t first = 0;           // into Stage::points
    int32_t count = 0;
};

struct StagedMark {
    int32_t kind = 0;
    uint8_t attr = 0;
    tagGPOINT screen{};
};

struct Stage {
    std::vector<tagGPOINT> points;
    std::vector<StagedLine> lines;
    std::vector<StagedMark> marks;
    void clear()
    {
        points.clear();
        lines.clear();
        marks.clear();
    }
    // Projects map points (map_LineTrans) and stages every piece of at least
    // 2 points (consecutive equal screen points dropped first when dedup) as
    // a line like proto; the pieces staged.
    int32_t addProjected(const tagGPOINT *mapPoints, int32_t count, void *mapObj, const StagedLine &proto, bool dedup);
    // Stages a point object when the map point lies in the view.
    bool addMark(int32_t kind, uint8_t attr, const tagGPOINT &mapPoint, void *mapObj);
    int32_t lineCount(bool overview) const;
};

// Takes the staged lines of one list (overview or not) from the arena: the
// records and their points; null (count 0) when there are none or the arena
// is exhausted (*failed set then).
tagVMROUTELINEREC *commitLines(const Stage &stage, bool overview, tagGSEQALLOCATOR *arena, int32_t *count,
                               bool *failed);
tagVMROUTEPOINTOBJ *commitMarks(const Stage &stage, tagGSEQALLOCATOR *arena, int32_t *count, bool *failed);

// The arena given, else the view's frame arena.
tagGSEQALLOCATOR *arenaOf(void *mapObj, tagGSEQALLOCATOR *arena);

// Entry of road index i, null outside the route or without its road record.
tagGUIDEROADEX *entryAt(tagGUIDEROUTE *route, int32_t i);
// The road's cumulative point distances (decimetres), computed once.
const int32_t *pointDis(tagGUIDEROADEX *entry);
// A maneuver road other than start and end.
bool isManeuver(const tagGUIDEROADEX *entry);
// The 4-bit thinning level of point k (0 beyond the packed nibbles).
uint8_t nibbleOf(const tagGUIDEROAD *road, int32_t k);
// The attribute byte without the frame mark.
inline uint8_t plainAttr(const tagGUIDEROAD *road)
{
    return static_cast<uint8_t>(road->ucRoadFlags & ~ROUTEMAP_ROAD_FRAME_MARK);
}
// The thinning buffer holding at least n points; null when it cannot grow.
tagGPOINT *thinBuffer(int32_t n);

// The car on the guided route: road index (-1 none), point, matched
// position, metres driven; from the guidance state.
struct Car {
    int32_t road = -1;
    int32_t seg = 0;
    int32_t segDis = 0;
    tagGPOINT at{};
    int32_t dis = 0;
};
Car carOf(bool guided);

// Stages the line records of the marked roads first..last (marks cleared).
void stageLines(tagGUIDEROUTE *route, Stage &stage, int32_t first, int32_t last, const View &view, bool ahead,
                bool overview);
// Stages the car's road split at the car.
void stageCarRoad(tagGUIDEROUTE *route, Stage &stage, const View &view, const Car &car);
// Stages the journey-point lines and point objects.
void stageJourney(tagGUIDEROUTE *route, Stage &stage, const View &view, bool start, const Car &car);
// Builds the turn arrow of maneuver road into arrow (arena); 1 when built.
int32_t buildArrow(tagGUIDEROUTE *route, tagVMTURNARROW *arrow, int32_t road, int32_t tail, int32_t head,
                   const View &view, tagGSEQALLOCATOR *arena);

}  // namespace navi::routemap::display
