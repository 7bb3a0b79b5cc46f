navi_speech_text_test(test_sy_numbers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_numbers.cpp)
