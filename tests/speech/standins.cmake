# The app shell's, car link's and driving record's stand-ins the prompt
# players read and report to.
navi_add_test(test_speech_standins
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_standins.cpp
  DEPS navi_mw_common navi_carlink_bridge navi_driving_record_share)
