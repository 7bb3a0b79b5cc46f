# The unit tables, the class queries, the English phone tables and the unit
# sets.
navi_speech_voice_test(test_sy_units
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_units.cpp)
