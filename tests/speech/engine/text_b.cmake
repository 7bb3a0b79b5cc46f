# Text intake suites: the input decoders and the code-page selector over
# writer-made tables, and over the data set's generated tables against ICU
# (navi_speech_text_test, defined in text.cmake).
navi_speech_text_test(test_sy_codepage SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_codepage.cpp)
find_package(nlohmann_json REQUIRED)
navi_speech_text_test(test_sy_codepage_icu SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_codepage_icu.cpp
  DEPS nlohmann_json::nlohmann_json)
