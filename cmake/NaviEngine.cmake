# navi_link_engine(<target>): links a program with the whole engine.
#
# The engine frame's facades reach every module, so a program that links the
# frame links every module with it: the real ones, and for subsystems that
# are not built yet their product stand-ins, which answer "not available"
# (Engine/<subsystem>/standin). The modules call each other in every
# direction, so they are one link group, scanned until nothing more
# resolves. The speech engine follows (navi_link_speech_engine marks its
# entry points so that they come from its libraries). Nothing of the test
# tree is linked: a product never carries a fake.
set(NAVI_ENGINE_LIBS
    navi_frame navi_gpi
    navi_locinput navi_locnmea navi_locreplay navi_loccarstep navi_lockernel navi_locgeo navi_locroaddata
    navi_maplayers navi_maptheme navi_mapview navi_scene
    navi_routeworker navi_routemiddle navi_routepoint navi_routekernel navi_routedata navi_routemem navi_routeavoid navi_routenet
    navi_journey navi_guide navi_soundconfig navi_prompt navi_routemap navi_routemap_display navi_routemap_zoom
    navi_gud navi_ggud navi_gtts navi_sim navi_demo navi_mdl
    navi_poi navi_poil navi_poil_dictfile navi_poi_convert navi_userdata
    navi_poi_standin navi_traffic_standin navi_userdata_standin
    navi_data navi_graphics navi_gl navi_platform
    CACHE INTERNAL "the engine's libraries, linked as one group")
string(JOIN "," NAVI_ENGINE_GROUP ${NAVI_ENGINE_LIBS})
function(navi_link_engine target)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${NAVI_ENGINE_GROUP}>" navi_speech_host)
  navi_link_speech_engine(${target})
endfunction()
