# The English data builder (tools/englex): dictionary reader, phone map,
# primary-stress split, supplement, stress patterns and a small whole build.
navi_speech_english_test(test_englex_data
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_englex_data.cpp
  DEPS navi_englex)
