# The voice-prompt player on the virtual clock: scripted synthesis, a
# recording sink and a table of engine parameters.
navi_add_test(test_speech_player
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mwtts_queue.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_mwtts_events.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_mwtts_cut.cpp
          ${CMAKE_CURRENT_LIST_DIR}/scripted_tts.cpp
  DEPS navi_speech_player navi_platform navi_mw_common navi_carlink_bridge)
