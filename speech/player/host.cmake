# The host's choice of synthesis function (navi_tts_select) comes with it.
include(${CMAKE_CURRENT_LIST_DIR}/../driver/tts_select.cmake)

# The voice-prompt player installed in a host: the engine's speech hooks,
# the preferences' speaker role and the driving record's over-speed count
# wired to the app's one player. The synthesis function comes from the host
# or navi_tts_select; programs link the speech engine (or its stand-in)
# after this library.
navi_add_library(navi_speech_host
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_host.cpp
  DEPS navi_speech_player navi_tts_select navi_mw_common navi_driving_record_share navi_frame navi_gpi navi_platform)
