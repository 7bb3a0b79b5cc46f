# Text intake suites: the English reading rules behind the preprocessor
# (navi_speech_text_test, defined in text.cmake).
navi_speech_text_test(test_sy_en_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_rules.cpp)
