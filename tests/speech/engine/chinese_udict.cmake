# The user-mode dictionary (navi_speech_chinese_test, defined in chinese.cmake).
navi_speech_chinese_test(test_sy_cn_udict SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_udict.cpp)
