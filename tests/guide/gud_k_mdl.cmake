# Demo journeys and model demos: both demo files written by the demo-file
# writer (tools/demoini) and read back, the model demo and its business-layer
# timer, loading and stopping a demo journey. The map view's calls are the
# test's wraps; the kernel, binding and area look-up the scripted kernel of
# the middle-layer suites (gud_a.cmake); the car step is the real one.
if(TARGET navi_mdl AND TARGET navi_gud_fixture)
  navi_add_test(test_mdl
    SOURCES test_mdl.cpp
    DEPS navi_mdl navi_demoini navi_gud_fixture
         "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle,navi_routeworker,navi_loccarstep,navi_locinput>"
         navi_mapview navi_scene navi_data navi_graphics navi_frame navi_platform navi_fakes)
  target_link_options(test_mdl PRIVATE ${GUD_FIXTURE_WRAPS}
    -Wl,--wrap=MAPDATA_GetViewObject -Wl,--wrap=MAPDATA_CreateModelDemoMapObj
    -Wl,--wrap=MAPDATA_CreateJourneyDemoMapObj -Wl,--wrap=MAPDATA_DestroyModelDemoMapObj
    -Wl,--wrap=MAPDATA_DestroyJourneyDmoMapObj -Wl,--wrap=MAPPUB_SetMapDemo -Wl,--wrap=MAPCTRL_GetLevelScale
    -Wl,--wrap=MEK_GRA_ScaleMap -Wl,--wrap=MEK_GRA_PitchMap -Wl,--wrap=MEK_GRA_RotateMap -Wl,--wrap=MEK_GRA_MoveMap
    -Wl,--wrap=MEK_MAP_SetParam -Wl,--wrap=GMAP_ShowMapView -Wl,--wrap=VMMID_GetMapViewHandle
    -Wl,--wrap=GPI_CreateTimer -Wl,--wrap=GPI_DestroyTimer -Wl,--wrap=GUD_LoadGuideRouteInfo)
  # The files the build writes into the default data set (target navi-demo-ini).
  if(TARGET navi-demo-ini)
    target_compile_definitions(test_mdl PRIVATE NAVI_DEMO_RES="${CMAKE_BINARY_DIR}/navi-data/PathorRes/")
    add_dependencies(test_mdl navi-demo-ini)
  endif()
endif()
