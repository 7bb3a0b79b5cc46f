# Business-layer guidance (GGUD_*): the sound callback on the virtual clock,
# warning sounds and the wave worker (with the stress of two asking threads),
# the data set's tones, the locks under the engine's one order, and start
# and stop through the whole road of a spoken prompt.

# Prompts: the destination prompt's timer, muted and unreadable settings,
# the speech module's text road; parameter reads pass through a double.
navi_add_test(test_ggud_prompt
  SOURCES test_ggud_prompt.cpp
  DEPS navi_ggud navi_frame navi_platform navi_fakes)
target_link_options(test_ggud_prompt PRIVATE -Wl,--wrap=VMMID_GetParam)

# Warning sounds: paths by kind, drops, the worker's end, two threads without
# a torn path, the tones of the data set (target navi-wavtones).
navi_add_test(test_ggud_wave
  SOURCES test_ggud_wave.cpp
  DEPS navi_ggud navi_wavtones navi_frame navi_platform navi_fakes)
target_link_options(test_ggud_wave PRIVATE -Wl,--wrap=VMMID_GetParam -Wl,--wrap=GPI_PlayWaveFile)
target_compile_definitions(test_ggud_wave PRIVATE NAVI_DATA_DIR="${CMAKE_BINARY_DIR}/navi-data")
add_dependencies(test_ggud_wave navi-wavtones)

# Locks: the forwarders, the traffic bar, the road at a coordinate and the
# route worker under the engine's one order (lock doubles).
navi_add_test(test_ggud_locks
  SOURCES test_ggud_locks.cpp
  DEPS navi_ggud navi_routeworker navi_frame navi_platform navi_fakes)
target_link_options(test_ggud_locks PRIVATE -Wl,--wrap=GPI_Lock -Wl,--wrap=GPI_UnLock)

# Start and stop through the public API with the real middle layer and route
# module's start of guidance over the scripted kernel of the middle-layer
# suites (gud_a.cmake): the start prompt at the recording player, the guiding
# flag, 100 cycles of start-up, start, stop and clean-up. The frame comes
# before the map view: the business layer's application path brings in the
# frame's start-up, whose map references the real map view must answer.
if(TARGET navi_gud_fixture)
  navi_add_test(test_ggud_startstop
    SOURCES test_ggud_startstop.cpp
    DEPS navi_ggud navi_gud_fixture
         "$<LINK_GROUP:RESCAN,navi_gud,navi_journey,navi_guide,navi_routemap,navi_prompt,navi_routemiddle>"
         navi_frame navi_mapview navi_scene navi_data navi_graphics navi_frame navi_platform navi_fakes)
  target_link_options(test_ggud_startstop PRIVATE ${GUD_FIXTURE_WRAPS})
endif()
