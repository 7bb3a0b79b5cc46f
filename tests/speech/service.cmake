# The second prompt player and its facade on the virtual clock (scripted
# synthesis, recording sinks), and beside the first player through the real
# driver over the speech engine's stand-in (linked after the driver).
navi_add_test(test_speech_service
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mwttsservice.cpp
          ${CMAKE_CURRENT_LIST_DIR}/scripted_tts.cpp
  DEPS navi_speech_service navi_speech_player navi_tts_driver navi_irfpack navi_platform navi_mw_common
       navi_carlink_bridge navi_driving_record_share navi_fake_speechengine navi_fake_core)
