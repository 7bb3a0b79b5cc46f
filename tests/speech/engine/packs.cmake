# Voice packs for the speech engine's interface and chain tests, made in
# memory by the project's own writers (navi_irf): the minimal pack and its
# variants (speakers, user modes, prompt sounds, letter sounds, announcement
# records, filler, broken heads).
include(${CMAKE_CURRENT_LIST_DIR}/packs_lib.cmake)

# Each variant opened by the engine's own pack reader.
navi_add_test(test_api_packs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_api_packs.cpp
  DEPS navi_test_speech_packs navi_speech_frame navi_speech_data navi_irf)
