# English part-of-speech tagging: toy cost cubes written by tools/irf inside
# a pack held in memory, sentences built by hand, and the cube and word
# classes the data builder makes from the Debian tagging files (skipped when
# they are not installed).
navi_speech_english_test(test_sy_en_pos
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_pos.cpp
  DEPS navi_englex)
