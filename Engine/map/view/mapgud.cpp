/*
 * The guidance overlays' shared state (g_stMapGuide, reached through
 * g_pstMapGuide): set up and released with the map managers, and the hit
 * results of the last tap that the host reads after the hit test.
 */
#include <cstring>

#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mappub.h"

namespace {

void gud_ResetState(tagGMAPGUIDESTATE &st)
{
    std::memset(&st, 0, sizeof(st));
    st.lProgressRange = 200;
    st.lRoundJunctionId = -1;
    st.lFirstDistance = -1;
    st.stServiceRow = {-1, -1, -1, -1};
    st.bLastFlag = 1;
    st.alSpare[0] = -1;
    st.alSpare[1] = -1;
}

}  // namespace

tagGMAPGUIDE g_stMapGuide;
tagGMAPGUIDE *g_pstMapGuide = &g_stMapGuide;

int32_t MAPGUD_Create(void)
{
    g_pstMapGuide = &g_stMapGuide;
    std::memset(&g_stMapGuide.stRoadID, 0, sizeof(g_stMapGuide.stRoadID));
    std::memset(&g_stMapGuide.stRoadCoord, 0, sizeof(g_stMapGuide.stRoadCoord));
    g_stMapGuide.lCarValue = 0;
    gud_ResetState(g_stMapGuide.stState);
    return 1;
}

void MAPGUD_Destroy(void)
{
    tagGMAPGUIDESTATE &st = g_stMapGuide.stState;
    Map_RanMEM_SafeFree(&st.pHitRoutes);
    Map_RanMEM_SafeFree(&st.pHitEvents);
    // The main-road lists are guidance's own cache (gud_MainRoadEntry); the
    // slots here only refer to them.
    const int32_t mainRoadOn = st.bMainRoadOn;
    gud_ResetState(st);
    st.bMainRoadOn = mainRoadOn;
}

int32_t MAPGUD_SetMainRoad(int32_t on)
{
    g_stMapGuide.stState.bMainRoadOn = on != 0 ? 1 : 0;
    return 0;
}

int32_t MAPGUD_GetMainRoad(void) { return g_stMapGuide.stState.bMainRoadOn; }

void *MAPGUD_GetHitRoutes(void) { return g_stMapGuide.stState.pHitRoutes; }

void *MAPGUD_GetHitEvents(void) { return g_stMapGuide.stState.pHitEvents; }
