# Text intake suites: character readings and phonetic labelling (package F adds them here with
# navi_speech_text_test, defined in text.cmake).

# Character readings over writer-made sections.
navi_speech_text_test(test_sy_readings SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_readings.cpp)

# Labelling: alignment and writing over a record filled by hand, then through
# syTTS_SymbolLabel over the data set's pack.
navi_speech_text_test(test_sy_label SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_label.cpp)

# Every admin name labelled through the interface over the data set's pack.
navi_speech_text_test(test_readings_sweep SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_readings_sweep.cpp)
