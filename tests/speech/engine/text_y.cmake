# The Chinese syllable tables: the engine's rows, the surname and Taiwan
# readings, and tablegen's generator of the rows (compiled in to compare).
navi_speech_text_test(test_sy_cn_syllables
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_syllables.cpp
          ${PROJECT_SOURCE_DIR}/tools/tablegen/gen_cn_syllables.cpp)
