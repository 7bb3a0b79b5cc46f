# English phrase-break prediction and phrase labelling: fixture sections and
# trees written by tools/englex's rule writers inside packs held in memory,
# sentences built by hand.
navi_speech_english_test(test_sy_en_break
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_break.cpp
  DEPS navi_englex)
navi_speech_english_test(test_sy_en_label
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_label.cpp
  DEPS navi_englex)
