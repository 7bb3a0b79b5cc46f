# The voice-prompt player: queue, synthesis thread and playback over the
# audio sink. The synthesis function is handed in, so the driver is not linked.
navi_add_library(navi_speech_player
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tts_queue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tts_player_base.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MWTTS.cpp
  DEPS navi_platform navi_mw_common navi_carlink_bridge Threads::Threads)
