# The second prompt player and its class-side facade. The synthesis entry is
# handed in (TTS_funEx's shape), so the driver is not linked; engine text is
# converted to UTF-8 by the platform interface's text layer.
navi_add_library(navi_speech_service
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MWTTSService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VMBL_TTS.cpp
  DEPS navi_speech_player navi_gpi navi_platform navi_mw_common navi_driving_record_share Threads::Threads)
