# The English processor (class, instance, text buffer, accessor table) over
# packs the suite writes, through the real back end: its sentence observer
# records every hand-off (the suite's voices carry no spectrum, so nothing is
# synthesised).
navi_speech_english_test(test_sy_en_class PROCESSOR
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_class.cpp)
